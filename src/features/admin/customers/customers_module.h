#pragma once

#include "features/admin/customers/customers_access.h"
#include "platform/navigator.h"

#include "core/money/decimal.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace mirvanto {

class SalesAccessScope;
class TilloraModuleFrame;
class TilloraModuleHeader;

// The customers module: its nested navigator (directory, form, statement, invoices, payments,
// the sale editor and the sales list) in the module frame, with the sidebar docked from 600 px
// of width and in a drawer below, a header showing the title of the route opened last, and one
// currency display scope and one sales access scope around every screen.
class CustomersModule : public QWidget
{
    Q_OBJECT
public:
    explicit CustomersModule(CustomersAccess access, QWidget *parent = nullptr);

    const CustomersAccess &access() const { return m_access; }
    Navigator *navigator() const { return m_navigator; }
    TilloraModuleFrame *frame() const { return m_frame; }
    QString title() const { return m_title; }

    static constexpr int kWideBreakpoint = 600;
    static constexpr int kSidebarWidth = 250;

    // The route a name resolves to with these rights, and its title (for the header).
    static QString resolveRoute(const CustomersAccess &access, const QString &name);
    static QString titleFor(const QString &route, const QVariantMap &args);
    // Route argument readers: an integer or whole-number text; a trimmed non-empty text; a number
    // or numeric text with "," removed.
    static std::optional<qint64> intOrNull(const QVariant &value);
    static std::optional<QString> stringOrNull(const QVariant &value);
    // An amount as a route argument: a number, or a text with "," allowed; none otherwise.
    static std::optional<Decimal> decimalOrNull(const QVariant &value);

private:
    QWidget *generate(const RouteArgs &route);
    QList<struct TilloraSidebarItem> entries();
    void rebuildHeader();
    void setTitle(const QString &title);
    void reloadListAfterPop();

    CustomersAccess m_access;
    QString m_title = QStringLiteral("Customers");
    QPointer<Navigator> m_navigator;
    TilloraModuleFrame *m_frame = nullptr;
};

// "/admin/customers": every right, home "/admin".
QWidget *createCustomersModule(QWidget *parent = nullptr);
// "/employee/customers": the rights of the employee's permission snapshot, home "/employee".
QWidget *createEmployeeCustomersModule(bool fullAccess, const QSet<QString> &codes,
                                       QWidget *parent = nullptr);

} // namespace mirvanto
