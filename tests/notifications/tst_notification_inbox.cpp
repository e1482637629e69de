/*
 * Checks how a notification's JSON turns into an icon, colour, label, list of actions and detail
 * rows, and how the inbox panel and the action sheet show the result. No server takes part: make()
 * parses literal JSON, and the notification goes straight to the rules functions or into a widget.
 * Data functions hold the expected values row by row, and the slot of the same name compares them.
 * Two pieces of shared state matter: the appearance, set to light in setUp because colours are
 * compared with the live palette, and the auth provider, which the role test fills before it asks
 * for the current route context.
 */
#include "core/theme/theme_controller.h"
#include "features/admin/notifications/notification_rules.h"
#include "features/admin/notifications/tillora_notification_inbox.h"
#include "features/auth/auth_notifier.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_icon_button.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonDocument>

using namespace mirvanto;
namespace rules = mirvanto::notification_rules;

namespace {

// Text that is not a JSON object gives an empty object here and so a notification made of
// defaults. A typo in a literal therefore shows up as a failed comparison, not as a parse error.
TilloraNotification make(const char *json)
{
    return TilloraNotification::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Keeps the order of the actions, so comparing the result checks which actions come and also in
// which order they stand.
QStringList labelsOf(const QList<rules::Action> &actions)
{
    QStringList out;
    for (const auto &a : actions)
        out << a.label;
    return out;
}

// The action sheet of an overdue invoice's notification, an admin's, shown over `window`.
NotificationActionSheet *showOverdueInvoiceSheet(QWidget *window)
{
    // Both ids are set on purpose: sale_id lets the invoice be opened and rescheduled, and
    // customer_id adds the payment action. The sheet then carries its fullest set of buttons and a
    // details block.
    const auto n =
        make(R"({"id":4,"title":"Invoice INV-1042 is overdue","message":"Amina owes 245.50$.",
        "notification_type":"INVOICE_OVERDUE","is_read":true,"created_at":"2026-03-05T15:07:00",
        "metadata":{"sale_id":41,"customer_id":7,"customer_name":"Amina","invoice_no":"INV-1042"}})");
    // Comes back already shown. Both callers delete it themselves before their stack window goes
    // out of scope.
    auto *sheet = new NotificationActionSheet(window, n, rules::adminActions(n),
                                              rules::canRescheduleInvoice(n));
    sheet->show();
    return sheet;
}

} // namespace

class TestNotificationInbox : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    // The switch runs as a task and is waited for, so that no test reads the palette or grabs a
    // picture halfway through it.
    void setUp() override { waitForTaskTheme(TilloraAppearanceMode::light); }

private Q_SLOTS:
    // Rows vary type, category and priority to show what each one alone decides. The first three
    // share one type: with a category the colour is the category's, with a critical priority it is
    // red, and with neither it is the palette's primary, while icon, label and action stay the
    // same.
    void kindRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRgb>("color"); // 0: the palette's primary
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("shift in cash session")
            << QByteArray(
                   R"({"notification_type":"SHIFT_SESSION_NOT_OPENED_ON_TIME","category":"CASH_SESSION"})")
            << QStringLiteral("point_of_sale") << QRgb(0xFF0F766E)
            << QStringLiteral("Session not opened") << QStringList{"Open Sessions"};
        QTest::newRow("shift without category, critical")
            << QByteArray(
                   R"({"notification_type":"SHIFT_SESSION_NOT_OPENED_ON_TIME","priority":"critical"})")
            << QStringLiteral("point_of_sale") << QRgb(0xFFD32F2F)
            << QStringLiteral("Session not opened") << QStringList{"Open Sessions"};
        QTest::newRow("shift without category or priority")
            << QByteArray(R"({"notification_type":"SHIFT_SESSION_NOT_OPENED_ON_TIME"})")
            << QStringLiteral("point_of_sale") << QRgb(0) << QStringLiteral("Session not opened")
            << QStringList{"Open Sessions"};
        QTest::newRow("credit limit")
            << QByteArray(
                   R"({"notification_type":"CUSTOMER_CREDIT_LIMIT_EXCEEDED","category":"CUSTOMER_RECEIVABLE"})")
            << QStringLiteral("receipt_long") << QRgb(0xFF2563EB) << QStringLiteral("Credit limit")
            << QStringList{"Open Customers", "Open Payments"};
        // The type matches in lower case and customer_id counts even as text. With a customer
        // known, "Record payment" leads the list. The type alone brings no colour of its own, so
        // the primary stays.
        QTest::newRow("overdue, lower case")
            << QByteArray(
                   R"({"notification_type":"invoice_overdue","metadata":{"sale_id":41,"customer_id":"7"}})")
            << QStringLiteral("receipt_long") << QRgb(0) << QStringLiteral("Invoice overdue")
            << QStringList{"Record payment", "Open invoice", "Open Customers"};
        // Without a customer there is nobody to take a payment from, so that action drops out;
        // sale_id alone still opens the invoice.
        QTest::newRow("overdue without customer")
            << QByteArray(R"({"notification_type":"INVOICE_OVERDUE","metadata":{"sale_id":41}})")
            << QStringLiteral("receipt_long") << QRgb(0) << QStringLiteral("Invoice overdue")
            << QStringList{"Open invoice", "Open Customers"};
        // A category is enough for icon, colour and label, here too in lower case. Without ids
        // just the general customers action is left.
        QTest::newRow("receivable without ids")
            << QByteArray(R"({"category":"customer_receivable"})") << QStringLiteral("receipt_long")
            << QRgb(0xFF2563EB) << QStringLiteral("Receivable") << QStringList{"Open Customers"};
        QTest::newRow("security") << QByteArray(R"({"category":"SECURITY"})")
                                  << QStringLiteral("security") << QRgb(0xFF7C3AED)
                                  << QStringLiteral("Security") << QStringList{"Open Settings"};
        // A login type changes where the action leads, to the settings, but keeps the generic icon
        // and label.
        QTest::newRow("login type")
            << QByteArray(R"({"notification_type":"NEW_LOGIN"})")
            << QStringLiteral("notifications_none") << QRgb(0) << QStringLiteral("Notification")
            << QStringList{"Open Settings"};
        // Here the type alone decides the colour, unlike an overdue invoice, whose row without a
        // category falls back to the primary.
        QTest::newRow("accounting")
            << QByteArray(R"({"notification_type":"ACCOUNTING_PERIOD_CLOSING"})")
            << QStringLiteral("event_note") << QRgb(0xFF4F46E5)
            << QStringLiteral("Accounting period") << QStringList{"Open Accounting"};
        QTest::newRow("low stock")
            << QByteArray(R"({"notification_type":"LOW_STOCK_WARNING","category":"Inventory"})")
            << QStringLiteral("inventory_2") << QRgb(0xFF15803D) << QStringLiteral("Low stock")
            << QStringList{"Open Inventory"};
        // A type the rules do not know gets the generic icon, label and dashboard action; the
        // priority still gives the colour.
        QTest::newRow("unknown, warning")
            << QByteArray(R"({"notification_type":"X","priority":"warning"})")
            << QStringLiteral("notifications_none") << QRgb(0xFFFF8F00)
            << QStringLiteral("Notification") << QStringList{"Open Dashboard"};
    }
    void kindRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, icon);
        QFETCH(QRgb, color);
        QFETCH(QString, label);
        QFETCH(QStringList, actions);
        const TilloraNotification n = make(json.constData());
        QCOMPARE(rules::iconName(n), icon);
        // 0 can stand for "the primary" because each colour named in the rows is opaque, with FF
        // as its alpha. The primary is looked up here, at the moment of the check, since it
        // depends on the appearance in force.
        QCOMPARE(rules::color(n),
                 color ? QColor::fromRgba(color) : ThemeController::palette().primary);
        QCOMPARE(rules::typeLabel(n), label);
        QCOMPARE(labelsOf(rules::adminActions(n)), actions);
    }

    void rescheduleAndPaymentArguments()
    {
        // A payment due today can be rescheduled as well as an overdue one, and a sale id written
        // as text is accepted.
        QVERIFY(rules::canRescheduleInvoice(
            make(R"({"notification_type":"payment_due_today","metadata":{"sale_id":"41"}})")));
        // An id that does not read as a number counts as absent: no reschedule, no "Open invoice",
        // just the customers action.
        const auto badSale =
            make(R"({"notification_type":"INVOICE_OVERDUE","metadata":{"sale_id":"x41"}})");
        QVERIFY(!rules::canRescheduleInvoice(badSale));
        QCOMPARE(labelsOf(rules::adminActions(badSale)), QStringList{"Open Customers"});

        // The second argument is the business id, which must come back among the action's
        // arguments. A fractional customer id is cut, not rounded: 7.9 becomes 7. There is no
        // sale_id, yet the payment action still comes first.
        const auto payment =
            rules::adminActions(
                make(R"({"notification_type":"INVOICE_OVERDUE","metadata":{"customer_id":7.9}})"),
                12)
                .first();
        QCOMPARE(payment.routeName, QStringLiteral("/admin/sales"));
        // Compared as a set because the order of the keys does not matter, while one key too many
        // or too few fails. Name and balance are absent since the metadata has neither.
        QCOMPARE(QSet<QString>(payment.arguments.keyBegin(), payment.arguments.keyEnd()),
                 QSet<QString>({"initialRoute", "customerId", "autoOpenPayment",
                                "filterHistoryBySelectedCustomer", "businessId"}));
        QCOMPARE(payment.arguments.value("customerId").toLongLong(), 7);
        QCOMPARE(payment.arguments.value("businessId").toLongLong(), 12);
        // The customer's name is trimmed, the balance is passed on as the text it was, and without
        // a business id the key is left out instead of being sent as 0.
        const auto named = rules::adminActions(make(
            R"({"category":"CUSTOMER_RECEIVABLE","metadata":{"customer_id":7,"customer_name":" Amina ","balance_usd":"245.50"}})"));
        QCOMPARE(named.first().arguments.value("customerName").toString(), QStringLiteral("Amina"));
        QCOMPARE(named.first().arguments.value("customerBalanceUsd").toString(),
                 QStringLiteral("245.50"));
        QVERIFY(!named.first().arguments.contains("businessId"));
    }

    // The signed-in role decides where the actions lead.
    void actionsFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("routes");
        // The owner and the employee get the same notification, so the difference in routes can
        // come from the role alone: three admin routes against one employee route.
        const QByteArray overdue =
            R"({"notification_type":"INVOICE_OVERDUE","metadata":{"sale_id":4,"customer_id":7}})";
        QTest::newRow("owner") << QStringLiteral("business_owner") << overdue
                               << QStringList{"/admin/sales", "/admin/sales", "/admin/customers"};
        QTest::newRow("employee") << QStringLiteral("employee") << overdue
                                  << QStringList{"/employee/customers"};
        QTest::newRow("cashier, stock")
            << QStringLiteral("cashier") << QByteArray(R"({"category":"INVENTORY"})")
            << QStringList{"/employee/inventory"};
        // An employee has no place to go for accounting, so the list is empty and does not fall
        // back to the employee home page, as the row with an empty object does.
        QTest::newRow("employee, accounting")
            << QStringLiteral("employee") << QByteArray(R"({"category":"ACCOUNTING"})")
            << QStringList{};
        QTest::newRow("employee, security")
            << QStringLiteral("employee") << QByteArray(R"({"category":"SECURITY"})")
            << QStringList{"/employee/settings"};
        QTest::newRow("employee, other")
            << QStringLiteral("employee") << QByteArray("{}") << QStringList{"/employee"};
        QTest::newRow("operator") << QStringLiteral("platform_operator") << QByteArray("{}")
                                  << QStringList{};
        // An empty role is this table's sign for nobody being signed in; the slot then leaves the
        // role field at its default.
        QTest::newRow("signed out") << QStringLiteral("") << QByteArray("{}") << QStringList{};
    }
    void actionsFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, json);
        QFETCH(QStringList, routes);
        AuthState state;
        state.isAuthenticated = !role.isEmpty();
        if (!role.isEmpty()) state.role = role;
        state.businessId = 3;
        // Must come before RouteContext::current(), which is expected to reflect the state set
        // here.
        authProvider()->setStateForTests(state);
        QStringList got;
        for (const auto &a : rules::actions(make(json.constData()), rules::RouteContext::current()))
            got << a.routeName;
        QCOMPARE(got, routes);
    }

    void detailRows()
    {
        // created_at has no zone and reads as local time, so 15:07 shows as 3:07 PM wherever the
        // test runs. due_date holds blanks and must give no row.
        const auto n = make(R"({"created_at":"2026-03-05T15:07:00","branch_name":"Main",
            "accounting_period_name":"March","accounting_period_end_date":"2026-03-31",
            "metadata":{"qty":12,"base_unit":"pcs","due_date":"  ","balance_usd":"10.00"}})");
        const auto rows = rules::details(n);
        QStringList labels;
        for (const auto &r : rows)
            labels << r.first;
        // The order is part of the check: time first, then the period, the branch and the
        // metadata.
        QCOMPARE(labels, QStringList({"Time", "Period", "Period end", "Branch", "Qty", "Balance"}));
        QCOMPARE(rows.at(0).second, QStringLiteral("Mar 5, 3:07 PM"));
        // A period end is a day and shows with its year, where a moment shows with its time and no
        // year.
        QCOMPARE(rows.at(2).second, QStringLiteral("Mar 31, 2026"));
        // Quantity and unit share one row; without a unit the number stands alone, as the next
        // check shows.
        QCOMPARE(rows.at(4).second, QStringLiteral("12 pcs"));
        QCOMPARE(rules::details(make(R"({"metadata":{"qty":12}})")).first().second,
                 QStringLiteral("12"));
        QVERIFY(rules::details(make("{}")).isEmpty());
    }

    // Narrow windows leave 32 px, with 300 as the least: 331 - 32 = 299 becomes 300, 360 gives 328
    // and 419 gives 387. That last width is more than the 380 of a 1000 px window, so 380 is the
    // width for wide windows and not a cap on the narrow rule.
    void panelWidths_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("width");
        QTest::newRow("300") << 300 << 300;
        QTest::newRow("331") << 331 << 300;
        QTest::newRow("360") << 360 << 328;
        QTest::newRow("419") << 419 << 387;
        QTest::newRow("1000") << 1000 << 380;
    }
    void panelWidths()
    {
        QFETCH(int, window);
        QFETCH(int, width);
        QCOMPARE(NotificationInboxPanel::panelWidth(window), width);
    }

    void panelStates()
    {
        // The callbacks hold this list by reference; it is declared before the panel and so
        // outlives it.
        QStringList calls;
        NotificationInboxActions actions;
        actions.markAllRead = [&] { calls << QStringLiteral("all"); };
        actions.selectTab = [&](NotificationInboxTab tab) {
            calls << (tab == NotificationInboxTab::inventory ? "inventory" : "alerts");
        };
        actions.markRead = [&](const TilloraNotification &n) {
            calls << QStringLiteral("read %1").arg(n.id);
        };
        actions.open = [&](const TilloraNotification &n) {
            calls << QStringLiteral("open %1").arg(n.id);
        };
        NotificationInboxPanel panel(actions);
        panel.setFixedWidth(380);
        panel.show();

        NotificationInboxState state;
        panel.setState(state);
        // Rebuilds on the spot, so that the texts can be read straight after setState without
        // waiting for the event loop.
        panel.rebuildNow();
        QVERIFY(test::showsText(&panel, QStringLiteral("You are all caught up.")));
        QVERIFY(!panel.findChild<QWidget *>(QStringLiteral("markAllReadButton")));

        // The same state goes on with one field changed at a time: first the tab, whose empty text
        // differs, then an error, which takes the place of the empty text.
        state.tab = NotificationInboxTab::inventory;
        panel.setState(state);
        panel.rebuildNow();
        QVERIFY(test::showsText(&panel, QStringLiteral("Stock alerts will appear here silently.")));

        state.error = QStringLiteral("Server down");
        panel.setState(state);
        panel.rebuildNow();
        QVERIFY(test::showsText(&panel, QStringLiteral("Notifications unavailable")));
        QVERIFY(test::showsText(&panel, QStringLiteral("Server down")));

        // Starting from a fresh state also clears the error and the tab; with the error left in,
        // the entries would not be what is tested.
        state = {};
        state.unreadCount = 1;
        state.items = {
            make(
                R"({"id":4,"title":"Invoice overdue","message":"Pay","created_at":"2026-03-05T15:07:00",
                                "notification_type":"INVOICE_OVERDUE"})"),
            make(R"({"id":5,"title":"Seen","is_read":true})")};
        panel.setState(state);
        panel.rebuildNow();
        const auto tiles = panel.tiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.first()->timeText(), QStringLiteral("Mar 5, 3:07 PM"));
        QVERIFY(tiles.first()->markReadButton());
        QVERIFY(!tiles.last()->markReadButton()); // read entries have no check
        // The second entry is clicked before the two buttons, yet "open 5" is expected last:
        // opening is reported later than the button clicks, hence the waiting comparison. The
        // exact list also shows that the check button of entry 4 does not open that entry as well.
        test::click(tiles.first()->markReadButton());
        test::click(tiles.last());
        test::click(test::findByName(&panel, QStringLiteral("markAllReadButton")));
        test::click(test::findByName(&panel, QStringLiteral("inventoryTab")));
        QTRY_COMPARE(calls, QStringList({"read 4", "all", "inventory", "open 5"}));
        test::saveScreenshot(&panel, QStringLiteral("notification_inbox_light"));
        test::checkFollowsTheme(&panel, QStringLiteral("notification_inbox"));
    }

    void sheetFits_data() { test::addFitRows(test::FitRows::widthsInOne); }
    void sheetFits()
    {
        QFETCH(bool, dark);
        // A named object, so that it lasts until the test ends; a temporary would be gone at the
        // end of this statement.
        const test::InAppearance appearance(dark);
        QWidget window;
        window.resize(test::fitWidths().first(), 900);
        window.show();
        auto *sheet = showOverdueInvoiceSheet(&window);
        test::checkFitsAtEveryWidth(sheet, QStringLiteral("fit_notification_sheet"), 900, dark);
        delete sheet;
    }

    void sheetShowsDetailsAndButtons()
    {
        QWidget window;
        window.resize(420, 700);
        window.show();
        auto *sheet = showOverdueInvoiceSheet(&window);
        QVERIFY(sheet->hasDetails());
        // The due date button comes first and "Done" last, whatever actions the rules put between
        // them.
        QCOMPARE(sheet->buttonLabels().first(), QStringLiteral("Set due date"));
        QCOMPARE(sheet->buttonLabels().last(), QStringLiteral("Done"));
        // Narrow window: the sheet sits on the window's bottom edge.
        QTRY_VERIFY(sheet->card()->mapToGlobal(QPoint(0, sheet->card()->height())).y() >=
                    window.mapToGlobal(QPoint(0, window.height())).y() - 2);
        test::saveScreenshot(sheet, QStringLiteral("notification_sheet_light"));
        delete sheet;

        // With no metadata and no creation time there are no detail rows, and the block is not
        // built at all, not just hidden. Passing false keeps the due date button away.
        const auto bare = make(R"({"id":5,"title":"Hello"})");
        NotificationActionSheet plain(&window, bare, rules::adminActions(bare), false);
        QVERIFY(!plain.hasDetails());
        QVERIFY(!plain.findChild<QWidget *>(QStringLiteral("notificationDetails")));
        QCOMPARE(plain.buttonLabels(), QStringList({"Open Dashboard", "Done"}));
    }

private:
    static void waitForTaskTheme(TilloraAppearanceMode mode)
    {
        test::waitForTask(ThemeController::instance()->setAppearanceMode(mode));
    }
};

// The include that follows brings in the code moc generates for a Q_OBJECT class declared in a
// .cpp file. It has to stay below the class, which that code needs to see in full.
MIRVANTO_TEST_MAIN(TestNotificationInbox)
#include "tst_notification_inbox.moc"
