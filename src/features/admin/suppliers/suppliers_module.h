#pragma once

#include "features/admin/suppliers/suppliers_access.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace mirvanto {

class Navigator;
class TilloraModuleFrame;

// The suppliers module: its sidebar ("New Supplier", "Suppliers", "Statements", "Supplier
// Payments", "Back Home", as the access allows), a header with the title of the route opened
// last and the nested navigator with the directory, the statement and the payments screen, all
// inside one currency display scope.
class SuppliersModule : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 600;

    explicit SuppliersModule(SuppliersAccess access, QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }
    TilloraModuleFrame *frame() const { return m_frame; }
    QString title() const { return m_title; }
    const SuppliersAccess &access() const { return m_access; }

    // The title of a route with the access it opens under ("Suppliers" when it is refused).
    static QString titleFor(const QString &route, const SuppliersAccess &access);
    // The supplier a statement route asks for: an integer, or a map's "supplierId" as an
    // integer or a text of one; else none.
    static std::optional<qint64> initialSupplierId(const QVariant &arguments);

private:
    QWidget *generate(const QString &route, const QVariantMap &args);
    void setTitle(const QString &title);
    void rebuildChrome();

    SuppliersAccess m_access;
    QPointer<Navigator> m_navigator;
    TilloraModuleFrame *m_frame = nullptr;
    QString m_title = QStringLiteral("Suppliers");
};

// The admin route "/admin/suppliers": every right.
QWidget *createSuppliersModule(QWidget *parent = nullptr);
// The employee page "/employee/suppliers": the employee's rights.
QWidget *createEmployeeSuppliersModule(const QSet<QString> &codes, bool fullAccess,
                                       QWidget *parent = nullptr);

} // namespace mirvanto
