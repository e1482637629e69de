/*
 * Decides which sections of the settings page a user may open, from a full-access flag and a set
 * of permission codes. canOpen() holds the rule for each section key; the index methods look the
 * key up in the settingsSections() table and then ask canOpen(). Table and rules are tied by the
 * key strings alone, so both must change together.
 */
#include "features/admin/settings/settings_access.h"

namespace mirvanto {

const QList<SettingsSection> &settingsSections()
{
    static const QList<SettingsSection> sections{
        {QStringLiteral("profile"), QStringLiteral("person_outline"), QStringLiteral("My Profile")},
        {QStringLiteral("business"), QStringLiteral("business"), QStringLiteral("Company Profile")},
        {QStringLiteral("general"), QStringLiteral("settings"), QStringLiteral("General")},
        {QStringLiteral("money"), QStringLiteral("account_balance_wallet"),
         QStringLiteral("Money")},
        {QStringLiteral("operations"), QStringLiteral("tune"), QStringLiteral("Operations")},
        {QStringLiteral("session_shifts"), QStringLiteral("schedule"),
         QStringLiteral("Session Shifts")},
        {QStringLiteral("appearance"), QStringLiteral("palette"),
         QStringLiteral("Appearance & Documents")},
        {QStringLiteral("backup_restore"), QStringLiteral("restore"),
         QStringLiteral("Backup & Restore")},
        {QStringLiteral("security"), QStringLiteral("security"), QStringLiteral("Security")},
    };
    return sections;
}

bool SettingsAccess::canViewWarehouses() const
{
    return can(QStringLiteral("settings.manage")) || can(QStringLiteral("inventory.view")) ||
           can(QStringLiteral("inventory.warehouses"));
}

bool SettingsAccess::canViewMoney() const
{
    // Wider than the rule for the "money" section: payments.view passes here, while
    // canOpen("money") asks for settings.manage.
    return can(QStringLiteral("settings.manage")) || can(QStringLiteral("payments.view")) ||
           can(QStringLiteral("payments.manage"));
}

bool SettingsAccess::canOpenGeneral() const
{
    return can(QStringLiteral("settings.manage")) || can(QStringLiteral("employees.manage")) ||
           can(QStringLiteral("inventory.warehouses"));
}

bool SettingsAccess::canOpenSessionShifts() const
{
    return can(QStringLiteral("settings.manage")) || can(QStringLiteral("dailycash.settings"));
}

bool SettingsAccess::canOpen(const QString &key) const
{
    if (key == QStringLiteral("profile") || key == QStringLiteral("security")) return true;
    if (key == QStringLiteral("general")) return canOpenGeneral();
    if (key == QStringLiteral("session_shifts")) return canOpenSessionShifts();
    static const QSet<QString> managed{QStringLiteral("business"), QStringLiteral("money"),
                                       QStringLiteral("operations"), QStringLiteral("appearance"),
                                       QStringLiteral("backup_restore")};
    if (managed.contains(key)) return canManageSettings();
    // A key with no rule above is refused even with fullAccess, so a new table entry stays closed
    // until it gets one.
    return false;
}

bool SettingsAccess::canOpenSection(int index) const
{
    // The range test must come first: QList::at() needs a valid index, and -1 or 9 simply gives
    // false here.
    return index >= 0 && index < settingsSections().size() &&
           canOpen(settingsSections().at(index).key);
}

QList<int> SettingsAccess::openSections() const
{
    // A user holding just dailycash.settings gets 0, 5 and 8: profile, session shifts and
    // security.
    QList<int> out;
    for (int i = 0; i < settingsSections().size(); ++i)
        if (canOpenSection(i)) out.append(i);
    return out;
}

int SettingsAccess::coerce(int index) const
{
    if (canOpenSection(index)) return index;
    const QList<int> open = openSections();
    // For that same user coerce(3) gives 0, the profile, while coerce(5) stays 5.
    return open.isEmpty() ? 0 : open.first();
}

bool SettingsAccess::roleHasFullAccess(const QString &role)
{
    static const QSet<QString> roles{QStringLiteral("platform_operator"),
                                     QStringLiteral("operator"),
                                     QStringLiteral("superuser"),
                                     QStringLiteral("business_owner"),
                                     QStringLiteral("business_admin"),
                                     QStringLiteral("branch_manager"),
                                     QStringLiteral("admin"),
                                     QStringLiteral("manager"),
                                     QStringLiteral("staff")};
    // Outer spaces and case are ignored but the whole name must match: " Manager " passes, "sales
    // manager" does not.
    return roles.contains(role.trimmed().toLower());
}

SettingsAccess SettingsAccess::full()
{
    SettingsAccess access;
    // codes stays empty, since can() answers from the flag first; read permissions through can(),
    // not from the set.
    access.fullAccess = true;
    return access;
}

} // namespace mirvanto
