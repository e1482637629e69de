#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace mirvanto {

// One section of the settings page, by index.
struct SettingsSection
{
    QString key;
    QString icon;
    QString label;
};

// The nine sections in order; the index is the section number.
const QList<SettingsSection> &settingsSections();

// What the signed-in user may open on the settings page: the owner-like roles everything,
// everyone else what the permission snapshot holds.
struct SettingsAccess
{
    bool fullAccess = false;
    QSet<QString> codes;

    bool can(const QString &code) const { return fullAccess || codes.contains(code); }
    bool canManageSettings() const { return can(QStringLiteral("settings.manage")); }
    bool needsBusinessSettings() const { return canManageSettings(); }
    bool canManageEmployees() const { return can(QStringLiteral("employees.manage")); }
    bool canManageWarehouses() const { return can(QStringLiteral("inventory.warehouses")); }
    bool canViewWarehouses() const;
    bool canViewMoney() const;
    bool canManageDailyCashSettings() const { return can(QStringLiteral("dailycash.settings")); }
    bool canOpenGeneral() const;
    bool canOpenSessionShifts() const;
    bool canOpen(const QString &key) const;
    bool canOpenSection(int index) const;

    // The sections it may open, in table order (the wizard's steps).
    QList<int> openSections() const;
    // `index` when it is a section it may open, else the first such, else 0.
    int coerce(int index) const;

    static bool roleHasFullAccess(const QString &role);
    static SettingsAccess full();
};

} // namespace mirvanto
