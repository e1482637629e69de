// The sales list screen: wide and narrow layouts, the bar, the summary, the table and pager, and
// the texts of rows and sessions; it saves screenshots wide and narrow, light and dark.

#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/list/invoice_mobile_delegate.h"
#include "features/admin/sales/list/invoice_pager.h"
#include "features/admin/sales/list/invoice_row_texts.h"
#include "features/admin/sales/list/invoice_summary_cards.h"
#include "features/admin/sales/list/invoice_table_delegate.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/list/sales_list_table_model.h"
#include "features/admin/sales/list/sales_session_texts.h"
#include "platform/preferences_store.h"
#include "sales/list/sales_list_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Makes the same invoices on each run, varied by remainders of i: the status by 6, the customer by
// 5, the currency by 3 and 7. The minute of "created_at" is i, so up to 59 rows sort in the order
// of their ids; from 60 on the minute starts again at 00.
QJsonArray invoices(int count)
{
    static const char *const names[] = {"Amina Hassan", "Bile Trading", "Hodan Ali", "Farah & Sons",
                                        "Guled Omar"};
    static const char *const statuses[] = {"APPROVED",  "DRAFT", "APPROVED",
                                           "CANCELLED", "DRAFT", "VOID"};
    QJsonArray rows;
    for (int i = 1; i <= count; ++i) {
        QJsonObject row{
            {"id", i},
            {"session", 1},
            {"invoice_no", QStringLiteral("INV-%1").arg(1000 + i)},
            {"status", statuses[i % 6]},
            {"customer_name", names[i % 5]},
            {"customer_phone", QStringLiteral("+000 000 %1").arg(1000 + i)},
            {"created_by_name", i % 2 ? "cashier" : "manager"},
            {"created_at",
             QStringLiteral("2024-05-01T08:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))},
            {"items_count", i % 4}};
        // Every third invoice is in SLSH and worth i + 3 dollars at its own rate: for i = 3 it is
        // 8500 * 6 = 51000. It has no USD total, so the screen must convert it.
        if (i % 3 == 0) {
            row.insert("currency", "SLSH");
            row.insert("fx_rate_used", 8500);
            row.insert("grand_total", QString::number(8500 * (i + 3)));
        } else {
            // Sevens that are not also threes are in euros, such as 7 and 14. They carry a USD
            // total as well, since no rate for euros is given.
            row.insert("currency", i % 7 == 0 ? "EUR" : "USD");
            row.insert("grand_total", QString::number(i * 12.5, 'f', 2));
            row.insert("grand_total_usd", QString::number(i * 12.5, 'f', 2));
        }
        // Both paid amounts are present in each row, so the status decides which one the PAID cell
        // shows.
        row.insert("amount_paid_usd", QString::number(i * 5));
        row.insert("draft_amount_paid_usd", QString::number(i * 2));
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// The tests work on a real screen fed by m_server. setUp() registers a full set of good replies,
// and a test that needs another answer registers the same path again before the screen is shown,
// because showing it starts the loads. Layout checks come after the data has arrived.
class TestSalesListScreen : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // The outermost widget of a test: the display scope holds the access scope, which holds the
    // screen. Resizing it is how the tests change the window's width, and a screen pointer is used
    // only while it stands.
    std::unique_ptr<TilloraCurrencyDisplayScope> m_scope;

    // Two sessions dated today, so they count as recent on whatever day the test runs. It is a
    // function because both setUp() and wrongRepliesShowAFailure() need the same reply.
    static FakeReply sessionsReply()
    {
        return FakeReply::json(
            200,
            QJsonArray{QJsonObject{{"id", 1},
                                   {"status", "OPEN"},
                                   {"opening_note", "Morning till"},
                                   {"session_date", QDate::currentDate().toString(Qt::ISODate)},
                                   {"user_username", "cashier"}},
                       sessionRow(2, QDate::currentDate().toString(Qt::ISODate))});
    }

protected:
    void setUp() override
    {
        startServer(m_server);
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"enabled_currencies",
                                                      QJsonArray{"USD", "SLSH", "EUR"}}}));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, QJsonObject{{"compact_money_display", false}}));
        m_server.on("GET", "sessions/", sessionsReply());
        // Names session 1 as the current one; layouts() expects the screen to have selected it
        // without being told.
        m_server.on(
            "GET", "sessions/current/",
            FakeReply::json(
                200, QJsonObject{{"id", 1}, {"status", "OPEN"}, {"opening_note", "Morning till"}}));
        // 45 invoices fill two pages of 20 and leave 5 for a third, the numbers that the pager
        // checks rely on.
        m_server.on("GET", "sales/", FakeReply::json(200, invoices(45)));
        // A draft payment on invoice 2, which layouts() looks for in the second row.
        m_server.on("GET", "customer-payments/",
                    FakeReply::json(
                        200, QJsonArray{QJsonObject{
                                 {"id", 9},
                                 {"allocations",
                                  QJsonArray{QJsonObject{{"sale", 2}, {"amount_usd", "4.00"}}}}}}));
    }
    void tearDown() override
    {
        // The screen goes first, while the server it talks to still runs.
        m_scope.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Builds the screen inside its scopes, shows it and waits until it can be checked. It returns
    // null when that takes too long, so callers verify the pointer first. It waits for at least
    // one row, so tests with an empty or failing list build the screen themselves.
    SalesListScreen *show(int width, int height = 900)
    {
        auto *screen = new SalesListScreen;
        auto *access = new SalesAccessScope(SalesAccess::admin(), screen);
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>(access);
        m_scope->resize(width, height);
        m_scope->show();
        // Three loads run side by side and may end in any order: the display settings, the
        // invoices and the sessions. Checking before the last one is in would read a half-filled
        // screen.
        if (!waitFor([&] {
                return m_scope->data().loaded && !screen->state()->rows.isEmpty() &&
                       !screen->state()->sessionsLoading;
            }))
            return nullptr;
        return screen;
    }

private slots:
    // A reply of the wrong shape or a failing server, for the invoices or for the sessions,
    // shows the failure with Retry, never the text of an empty list nor a summary of zeros;
    // Retry loads again.
    void wrongRepliesShowAFailure_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("width");
        QTest::newRow("object for the list")
            << QByteArray("sales/") << FakeReply::json(200, R"({"detail":"ok"})") << 1280;
        QTest::newRow("page without rows")
            << QByteArray("sales/") << FakeReply::json(200, R"({"next":null})") << 1280;
        QTest::newRow("server error")
            << QByteArray("sales/") << FakeReply::json(500, R"({"detail":"boom"})") << 1280;
        QTest::newRow("html 500") << QByteArray("sales/")
                                  << FakeReply::json(500, "<html><body>Bad gateway</body></html>")
                                  << 1280;
        QTest::newRow("html 200") << QByteArray("sales/")
                                  << FakeReply::json(200, "<html><body>proxy</body></html>")
                                  << 1280;
        // Here the invoices themselves could be had, but without the sessions there is none to
        // load them for, so the same failure is expected.
        QTest::newRow("sessions failing")
            << QByteArray("sessions/") << FakeReply::json(500, R"({"detail":"boom"})") << 1280;
        QTest::newRow("sessions unreachable")
            << QByteArray("sessions/") << FakeReply::dropped() << 1280;
        QTest::newRow("server error, narrow")
            << QByteArray("sales/") << FakeReply::json(500, R"({"detail":"boom"})") << 420;
    }
    void wrongRepliesShowAFailure()
    {
        QFETCH(QByteArray, path);
        QFETCH(FakeReply, reply);
        QFETCH(int, width);
        // The answer given after Retry. It has the shape that belongs to the failing path: three
        // invoices, or the usual sessions.
        const FakeReply good =
            path == "sales/" ? FakeReply::json(200, invoices(3)) : sessionsReply();
        // Replaces the good route before the screen exists, so its very first load meets the bad
        // reply.
        m_server.on("GET", path, reply);
        auto *screen = new SalesListScreen;
        auto *access = new SalesAccessScope(SalesAccess::admin(), screen);
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>(access);
        m_scope->resize(width, 900);
        m_scope->show();
        // Waits for both the error and the end of loading, since the panel is to be judged once
        // the load is over.
        QTRY_VERIFY(screen->state()->loadError.has_value() && !screen->state()->loading);
        auto *failure = findByName<TilloraLoadFailurePanel>(screen, "invoiceLoadFailure");
        QVERIFY(failure);
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(screen->state()->rows.isEmpty());
        // Neither text of an empty list may show, and "0.00$" would give away a summary that added
        // up nothing.
        for (const char *empty : {"No sales found.", "No invoices to show.", "0.00$"})
            QVERIFY2(!showsText(screen, QString::fromLatin1(empty)), empty);
        QVERIFY(!screen->summaryCards()->isVisible());
        // New invoices can still be made (offline, when the server is away).
        QVERIFY(findByName<QWidget>(screen, "newInvoiceButton")->isVisible());
        // The good reply must be in place before the click, because Retry asks the server at once.
        m_server.on("GET", path, good);
        click(failure->retryButton());
        // A failing invoice load gets the 3 good rows. After failing sessions the untouched
        // "sales/" route of setUp() answers, hence 45.
        QTRY_COMPARE(screen->state()->rows.size(), path == "sales/" ? 3 : 45);
        QTRY_VERIFY(!failure->isVisible());
        QVERIFY(screen->summaryCards()->isVisible());
    }

    void layouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Two narrow and three wide windows, each light and dark: ten rows, and as many
        // screenshots.
        for (const int width : {420, 700, 1280, 1440, 1600})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void layouts()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Set before the screen is built, so it is drawn in this appearance from the start.
        useAppearance(dark);
        SalesListScreen *screen = show(width);
        QVERIFY(screen);
        const bool narrow = width < 900;
        QCOMPARE(screen->isNarrowLayout(), narrow);
        // A narrow screen offers the latest sessions instead of a range of dates, so this mode
        // must go along with the layout.
        QCOMPARE(screen->state()->latestSessionsMode, narrow);
        QCOMPARE(screen->state()->selectedSessionId, std::optional<qint64>(1));
        QCOMPARE(screen->state()->rows.size(), 45);
        // The model holds the shown page, not the whole list: 20 of the 45 rows, and 5 once page 3
        // is chosen below.
        QCOMPARE(screen->model()->rowCount(), 20);
        QCOMPARE(screen->pager()->summaryText(), QStringLiteral("Showing 1 to 20 of 45 invoices"));
        QCOMPARE(widgetText(findByName<QWidget>(screen, "newInvoiceButton")),
                 narrow ? QStringLiteral("New") : QStringLiteral("New Invoice"));
        QCOMPARE(findByName<QWidget>(screen, "sessionField")->property("value").isValid(), false);
        if (!narrow) {
            QCOMPARE(
                screen->model()->headerData(SalesListTableModel::Total, Qt::Horizontal).toString(),
                QStringLiteral("TOTAL (USD)"));
            // Row 2 has a draft payment: the PAID cell carries its line.
            const QModelIndex paid = screen->model()->index(1, SalesListTableModel::Paid);
            QVERIFY(paid.data(SalesListTableModel::SecondLineRole)
                        .toString()
                        .startsWith(QStringLiteral("Draft Pay ")));
            QVERIFY(screen->summaryCards()->miniCards().size() >= 5);
            // The card at index 1 is the first of the currency totals, and the base currency leads
            // them.
            QCOMPARE(screen->summaryCards()->miniCards()[1].label, QStringLiteral("USD Total"));
        }
        QVERIFY(findByName<QWidget>(screen->pager(), "pagerPage2")->isVisible());
        QCOMPARE(screen->pager()->shownPages(), (QList<int>{1, 2, 3}));
        // Both the text and the model follow the state's page: page 3 starts after 40 rows and
        // ends with the 45th.
        screen->state()->goToPage(3);
        QCOMPARE(screen->pager()->summaryText(), QStringLiteral("Showing 41 to 45 of 45 invoices"));
        QCOMPARE(screen->model()->rowCount(), 5);
        // Back to the first page, so the measuring and the screenshot below see a full one.
        screen->state()->goToPage(1);
        QVERIFY(QTest::qWaitForWindowExposed(m_scope.get()));
        // Exposure says that the window is on show; the short wait lets the layout passes queued
        // behind it run before anything is measured.
        QTest::qWait(50);
        if (!narrow) {
            // At the common desktop widths every column shows, Actions included, without a
            // sideways scroll.
            auto *table = findByName<QTableView>(screen, "invoiceTable");
            QVERIFY(table);
            // A maximum of 0 means there is nothing to scroll to. The checks that follow make sure
            // this was not reached by squeezing columns below the width of their headings.
            QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
            int sum = 0;
            for (int c = 0; c < SalesListTableModel::ColumnCount; ++c) {
                QVERIFY(table->columnWidth(c) >= table->horizontalHeader()->sectionSizeHint(c));
                sum += table->columnWidth(c);
            }
            // The added widths are compared with the viewport and not with the table, whose frame
            // and scroll bar take room too.
            QVERIFY(sum <= table->viewport()->width());
        }
        if (narrow) {
            // The summary tiles share the width (two rows of two where four do not fit): none
            // lies past the edge, and nothing scrolls sideways under them.
            auto *strip = findByName<QWidget>(screen, "invoiceSummaryStrip");
            QVERIFY(strip);
            // A strip that scrolled would also keep its tiles inside, so the absence of scroll
            // bars is checked apart from their places.
            QVERIFY(strip->findChildren<QScrollBar *>().isEmpty());
            const auto tiles = strip->findChildren<QWidget *>(QStringLiteral("summaryTile"));
            QCOMPARE(tiles.size(), 4);
            for (QWidget *tile : tiles) {
                QVERIFY(tile->isVisible());
                // QRect::right() is the last column inside the rectangle, left + width - 1, so
                // "less than the width" is the exact limit: a tile ending flush with the strip
                // passes.
                QVERIFY2(tile->geometry().right() < strip->width(),
                         qPrintable(QStringLiteral("%1 past %2")
                                        .arg(tile->geometry().right())
                                        .arg(strip->width())));
                // The strip itself could stick out of the screen, so the corner is checked once
                // more in the screen's own coordinates.
                QVERIFY(strip->mapTo(screen, tile->geometry().topRight()).x() < screen->width());
            }
        }
        // The path comes back empty when nothing was saved, so this fails the test instead of
        // leaving a picture out unnoticed.
        QVERIFY(!saveScreenshot(
                     m_scope.get(),
                     QStringLiteral("sales_list_%1_%2").arg(width).arg(dark ? "dark" : "light"))
                     .isEmpty());
    }

    // The list fits its window at every width in both appearances: narrow cards and the wide
    // table alike.
    // Opened in light, the invoice list (table and cards) follows a switch to dark and back.
    void followsThemeSwitch()
    {
        SalesListScreen *screen = show(1300);
        QVERIFY(screen);
        // A failed check inside a helper does not end the calling test, so the result is looked at
        // here and the second half is left out.
        if (!checkFollowsTheme(m_scope.get(), QStringLiteral("sales_list"))) return;
        // The same window is narrowed, not a new one opened, so the cards are checked in a screen
        // that has already been through a change of theme.
        m_scope->resize(420, 900);
        QTRY_VERIFY(screen->isNarrowLayout());
        checkFollowsTheme(m_scope.get(), QStringLiteral("sales_list_cards"));
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // A named local, so it lasts to the end of the test and covers both the building of the
        // screen and the checks at each width.
        const InAppearance appearance(dark);
        // Opened at the first of the widths; the check then resizes this one window through the
        // others.
        QVERIFY(show(fitWidths().first()));
        checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_sales_list"), 900, dark);
    }

    // Long invoice numbers (an offline one, a big one) show whole: in the table's column at
    // desktop widths, and on the narrow cards, with or without the creator's line.
    void invoiceNumbersShowWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("creator");
        // 420 gives the cards, 900 is the narrowest window that gets the table, where its columns
        // are tightest, and 1280 is a usual desktop.
        for (const int width : {420, 900, 1280})
            for (const bool creator : {true, false})
                QTest::addRow("%d_%s", width, creator ? "creator" : "no creator")
                    << width << creator;
    }
    void invoiceNumbersShowWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, creator);
        QJsonArray rows = invoices(3);
        // One number for each of the three rows, matched by index, so a change to the count above
        // needs a change here as well.
        const QStringList numbers{"OFF-261218005342", "INV-0031245", "OFF-261218005343"};
        for (int i = 0; i < rows.size(); ++i) {
            // toObject() gives a copy, so the changes reach the reply only when the object is
            // written back to rows[i] at the end of the loop.
            QJsonObject row = rows[i].toObject();
            row.insert("invoice_no", numbers[i]);
            row.insert("issue_date", "2026-12-18T09:30:00Z");
            if (!creator) row.remove("created_by_name");
            rows[i] = row;
        }
        m_server.on("GET", "sales/", FakeReply::json(200, rows));
        SalesListScreen *screen = show(width);
        QVERIFY(screen);
        QVERIFY(QTest::qWaitForWindowExposed(m_scope.get()));
        QTest::qWait(50);
        if (width >= 900) {
            auto *table = findByName<QTableView>(screen, "invoiceTable");
            QFont semi = table->font();
            // The width is measured in the heavier face, where the same digits need more room than
            // in the table's plain font.
            semi.setWeight(QFont::DemiBold);
            const QRect cell(0, 0, table->columnWidth(SalesListTableModel::InvoiceNo), 54);
            // The room is what textBox() leaves of the cell, not the whole column, because the
            // padding at the sides is not available to the text.
            for (const QString &number : numbers)
                QVERIFY2(QFontMetrics(semi).horizontalAdvance(number) <=
                             InvoiceTableDelegate::textBox(cell).width(),
                         qPrintable(QStringLiteral("%1 in %2 px").arg(number).arg(cell.width())));
        } else {
            auto *list = findByName<QListView>(screen, "invoiceMobileList");
            QVERIFY(list && list->isVisible());
            // Until the list is laid out its rows have empty rectangles, and the measurements
            // below would be made against a width of nothing.
            QTRY_VERIFY(!list->visualRect(list->model()->index(0, list->modelColumn())).isEmpty());
            const QFont small = InvoiceTableDelegate::smallFont(list->font());
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QModelIndex index = list->model()->index(r, list->modelColumn());
                // Sets up the option by hand with the row's rectangle and the list's font, because
                // boxes() works out the places in a card from them.
                QStyleOptionViewItem option;
                option.initFrom(list->viewport());
                option.rect = list->visualRect(index);
                option.font = list->font();
                const int room = InvoiceMobileDelegate::boxes(option, index).middle.width();
                // The meta line joins its parts with "  |  " and has the number first, so the part
                // at 0 is the text that must appear uncut.
                const QString number = index.data(SalesListTableModel::MetaLineRole)
                                           .toString()
                                           .section(QStringLiteral("  |  "), 0, 0);
                // Asks the delegate for the lines it would show in this room, so the check and the
                // card go by the same rule for cutting and wrapping.
                const QStringList lines = InvoiceMobileDelegate::linesShown(index, small, room);
                QVERIFY(lines.size() <= 4);
                // The number opens the line at index 2. Its size is checked first, because reading
                // lines[2] of a shorter list is not allowed, and then the whole line must fit the
                // room.
                QVERIFY2(lines.size() > 2 && lines[2].startsWith(number) &&
                             QFontMetrics(small).horizontalAdvance(lines[2]) <= room,
                         qPrintable(lines.join(u'/') + QStringLiteral(" in %1 px").arg(room)));
                // The date stays in sight, on its own line when there is one free.
                if (!creator)
                    QVERIFY2(lines[2].endsWith(QStringLiteral("2026-12-18")) ||
                                 lines.value(3) == QStringLiteral("2026-12-18"),
                             qPrintable(lines.join(u'/')));
            }
        }
        saveScreenshot(m_scope.get(), QStringLiteral("sales_list_numbers_%1_%2")
                                          .arg(width)
                                          .arg(creator ? "creator" : "bare"));
    }

    // The narrow cards follow the window: opened at the cards' widest width, narrowed to a
    // phone's, then widened back, each card and its figures at the right stand inside the list.
    void cardsFollowTheWindow()
    {
        // 20 px below the limit still gives the cards, at nearly the largest width they can have.
        SalesListScreen *screen = show(SalesListScreen::kNarrowBelow - 20);
        QVERIFY(screen);
        auto *list = findByName<QListView>(screen, "invoiceMobileList");
        // Gives the rectangle of a card's figures for a row's rectangle. rowsPastViewport() uses
        // it to test the figures too, since a card can lie inside the list while its amounts do
        // not.
        const auto figures = [list](const QModelIndex &index, const QRect &row) {
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.rect = row;
            option.font = list->font();
            return InvoiceMobileDelegate::boxes(option, index).right;
        };
        const QModelIndex first = list->model()->index(0, list->modelColumn());
        // Both directions are taken, and the narrow one twice: places kept from the wide layout
        // would push the figures past the edge, and ones kept from the narrow layout would leave
        // the cards too small.
        for (const int width :
             {SalesListScreen::kNarrowBelow - 20, 420, SalesListScreen::kNarrowBelow - 20, 420}) {
            m_scope->resize(width, 900);
            // This and the next line wait until the list has taken on the new width. At 420 its
            // viewport must lie between 301 and 419 px, so a list still at its old wide size fails
            // the first limit, and after widening one still narrow fails the second.
            QTRY_VERIFY(list->isVisible() && list->viewport()->width() < width);
            QTRY_VERIFY(list->viewport()->width() > width - 120);
            QTRY_VERIFY2(rowsPastViewport(list, figures).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    rowsPastViewport(list, figures).join(u'\n')));
            // Being inside the list is not enough: a card must also fill it, which a width left
            // over from a narrower window would not do.
            QCOMPARE(list->visualRect(first).width(), list->viewport()->width());
            if (width == 420)
                saveScreenshot(m_scope.get(), QStringLiteral("sales_list_narrowed_420"));
        }
    }

    // At 420 px a card's amounts stand whole beside its lines, however long ("1,234,567.89$",
    // never "1,234,5…").
    void cardAmountsAreWholeAt420()
    {
        // Session 1 is the one the screen selects by itself, so the row belongs to the list on
        // show.
        QJsonObject row = invoiceRow(9, 1);
        row.insert("grand_total_usd", "1234567.89");
        row.insert("amount_due_usd", "1234567.89");
        // A long name beside long amounts, so the two compete for the width and the amounts must
        // win.
        row.insert("customer_name", "Amina Hassan Mohamed Abdillahi");
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{row}));
        SalesListScreen *screen = show(420);
        QVERIFY(screen);
        auto *list = findByName<QListView>(screen, "invoiceMobileList");
        QTRY_VERIFY(list->isVisible());
        const QModelIndex index = list->model()->index(0, list->modelColumn());
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(index);
        option.font = list->font();
        // The box for the amounts is worked out for this very index, so it can grow with the text
        // that it has to hold.
        const QRect right = InvoiceMobileDelegate::boxes(option, index).right;
        QFont semi = list->font();
        semi.setWeight(QFont::DemiBold);
        QFont bold = list->font();
        bold.setBold(true);
        const QString total = index.data(SalesListTableModel::TotalTextRole).toString();
        const QString balance = index.data(SalesListTableModel::BalanceTextRole).toString();
        // The total is measured in bold and the balance in semi-bold, each against the same box.
        // Measuring in the plain font would pass texts that are cut on screen.
        QVERIFY2(QFontMetrics(bold).horizontalAdvance(total) <= right.width(), qPrintable(total));
        QVERIFY2(QFontMetrics(semi).horizontalAdvance(balance) <= right.width(),
                 qPrintable(balance));
        saveScreenshot(m_scope.get(), QStringLiteral("sales_list_card_amounts_420"));
    }

    // A customer's name from the server is cut and isolated in the table and on the cards, so
    // a right-to-left override in it turns neither the phone nor the invoice number.
    void hostileCustomerNamesStayInTheirPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        // The widest of the usual letters, 100,000 times: far more than any cell can show, so the
        // cut must happen in the text and not just in the painting.
        const QString longName = QString(100000, QLatin1Char('W'));
        // U+202E turns the direction of what follows it until it is ended, and this name never
        // ends it. That is how it could reach the texts beside it.
        const QString override = QStringLiteral("\u202EAcme Traders");
        QTest::newRow("100,000 characters, table") << longName << 1400;
        QTest::newRow("100,000 characters, cards") << longName << 420;
        QTest::newRow("right-to-left override, table") << override << 1400;
        QTest::newRow("right-to-left override, cards") << override << 420;
    }
    void hostileCustomerNamesStayInTheirPlace()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QJsonObject row = invoiceRow(9, 1);
        row.insert("customer_name", name);
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{row}));
        SalesListScreen *screen = show(width);
        QVERIFY(screen);
        // The list and its model are there at both widths, even when the table is the one on show,
        // so the texts can be read the same way in each case.
        auto *list = findByName<QListView>(screen, "invoiceMobileList");
        QAbstractItemModel *model = list->model();
        const QString shown =
            model->index(0, SalesListTableModel::Customer).data(Qt::DisplayRole).toString();
        QVERIFY2(shown.size() < 400, qPrintable(QString::number(shown.size())));
        // U+2068 opens an isolated stretch and U+2069 closes it. The closing mark must survive the
        // cut of a long name; without it the stretch would run on into the text after the name.
        QVERIFY(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069)));
        const QString card = InvoiceMobileDelegate::linesShown(
                                 model->index(0, SalesListTableModel::Customer), list->font(), 300)
                                 .first();
        // The card's first line is the model's text unchanged. Cutting it a second time could take
        // off the closing mark.
        QCOMPARE(card, shown);
    }

    // Invoices kept for another server are named above the list, by their business and
    // address, at every width.
    void invoicesForAnotherServerAreNamed()
    {
        // The invoice names another server than the one the test runs against, so it is held back
        // and announced. It stays in the store through both rounds of the loop below.
        SalesOfflineStore::upsertPendingInvoice(
            QJsonObject{{"offline_client_id", "offline-h1"},
                        {"invoice_no", "OFF-261225101500"},
                        {"business", 1},
                        {"offline_server", "https://harbour.example"},
                        {"offline_business_name", "Harbour Traders"}});
        const QString text =
            QStringLiteral("1 invoice waits for Harbour Traders at https://harbour.example.");
        for (const int width : {420, 1400}) {
            SalesListScreen *screen = show(width);
            QVERIFY(screen);
            auto *notice = findByName<TilloraLabel>(screen, "heldBackNotice");
            // The pointer is tested before isVisible(), as the label may be missing altogether,
            // and the check is repeated until the notice has come up.
            QTRY_VERIFY(notice && notice->isVisible());
            QCOMPARE(notice->plainText(), text);
            QVERIFY(notice->geometry().right() <= screen->width());
            saveScreenshot(m_scope.get(),
                           QStringLiteral("sales_list_queue_elsewhere_%1").arg(width));
            // Takes the first screen down before the next round builds its own, so one screen at a
            // time is alive and looking at the store.
            m_scope.reset();
        }
    }

    void emptyAndWidthBoundary()
    {
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{}));
        // No current session and an empty list of them: nothing can be selected, so the body asks
        // for a session instead of saying that there are no invoices.
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        auto *screen = new SalesListScreen;
        // An account with no permission codes, which is why the button for a new invoice is
        // expected to be hidden below. The screen is built here because show() would wait for rows
        // that never come.
        auto *access = new SalesAccessScope(SalesAccess::fromPermissionCodes(false, {}), screen);
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>(access);
        m_scope->resize(900, 820);
        m_scope->show();
        // narrowViewport is empty until the screen has measured its window. Waiting for it keeps
        // the layout check from reading a default.
        QTRY_VERIFY(!screen->state()->sessionsLoading &&
                    screen->state()->narrowViewport.has_value());
        // 900 px is still wide and 899 px, below, is narrow: the two sides of the limit.
        QVERIFY(!screen->isNarrowLayout());
        QCOMPARE(screen->bodyMessage(), QStringLiteral("Select a session to view invoices."));
        QVERIFY(!findByName<QWidget>(screen, "newInvoiceButton")->isVisible());
        QVERIFY(!screen->pager()->isVisible());
        QCOMPARE(SalesSessionTexts::sessionFilterLabel(*screen->state()),
                 QStringLiteral("No sessions in range"));
        m_scope->resize(899, 820);
        // Crossing the limit changes the mode of the session filter and loads the sessions anew,
        // so the label is read once both are done.
        QTRY_VERIFY(screen->state()->latestSessionsMode && !screen->state()->sessionsLoading);
        QVERIFY(screen->isNarrowLayout());
        QCOMPARE(SalesSessionTexts::sessionFilterLabel(*screen->state()),
                 QStringLiteral("No recent sessions"));
    }

    void pagerWindow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("shown");
        // Five pages at most, with the current one in the middle where possible. Page 3 gives 1 to
        // 5 and page 4 gives 2 to 6.
        QTest::newRow("7 pages, page 3") << 3 << 7 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("7 pages, page 4") << 4 << 7 << QList<int>{2, 3, 4, 5, 6};
        // At the end the window stops at the last page and reaches further back, so it still has
        // five entries: 3 to 7.
        QTest::newRow("7 pages, page 7") << 7 << 7 << QList<int>{3, 4, 5, 6, 7};
        // With fewer than five pages the window shows what there is and adds no pages that do not
        // exist.
        QTest::newRow("3 pages") << 3 << 3 << QList<int>{1, 2, 3};
    }
    void pagerWindow()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QTEST(InvoicePager::pageWindow(page, pages), "shown");
    }

    void cardRows()
    {
        // Compact second row 1200 wide: 7 would fit, 5 at most.
        QCOMPARE(InvoiceSummaryCards::rowColumns(1200, 8, 158, 5, 7), 5);
        // Three cards of 270 with two gaps of 16 need 842 px, more than the 830 available; two
        // need 556, so 2.
        QCOMPARE(InvoiceSummaryCards::rowColumns(830, 16, 270, 3, 3), 2);
        // Not even one card fits into 100 px, but the answer stays at 1: a row of 0 columns could
        // hold no card.
        QCOMPARE(InvoiceSummaryCards::rowColumns(100, 16, 270, 3, 3), 1);
        // Being short on either side is enough: 1279 wide is compact, and so is 819 high. A window
        // of exactly 1280 by 820 is not.
        QVERIFY(InvoiceSummaryCards::isCompactWindow({1279, 900}));
        QVERIFY(InvoiceSummaryCards::isCompactWindow({1280, 819}));
        QVERIFY(!InvoiceSummaryCards::isCompactWindow({1280, 820}));
        // A fixed time, passed in with each call, so the results do not depend on the clock.
        const QDateTime now(QDate(2024, 5, 2), QTime(12, 0));
        QCOMPARE(InvoiceSummaryCards::lastUpdatedLabel(now.addSecs(-59), now),
                 QStringLiteral("Just now"));
        // 61 minutes are cut to whole hours, not rounded. The next check has the same rule at its
        // far end: 23 hours and 59 minutes are still "23h ago".
        QCOMPARE(InvoiceSummaryCards::lastUpdatedLabel(now.addSecs(-61 * 60), now),
                 QStringLiteral("1h ago"));
        QCOMPARE(InvoiceSummaryCards::lastUpdatedLabel(now.addSecs(-(23 * 60 + 59) * 60), now),
                 QStringLiteral("23h ago"));
        // From 24 hours on the date is shown instead.
        QCOMPARE(InvoiceSummaryCards::lastUpdatedLabel(now.addSecs(-24 * 3600), now),
                 QStringLiteral("2024-05-01"));
        QCOMPARE(InvoiceSummaryCards::sessionMetricLabel(0), QStringLiteral("-"));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("initials");
        // The creator is an object with an id and no name, so the id is used. The initials come
        // from the first and last word, A and G, after the blanks round the name are taken off.
        QTest::newRow("timestamp, map creator")
            << QByteArray(
                   R"({"issue_date":"2024-05-01T09:30:00Z","created_by":{"id":7},"customer_name":" alpha beta gamma "})")
            << "2024-05-01"
            << "User #7"
            << "-"
            << "AG";
        // Two fallbacks that differ. A blank creator's name moves on to "created_by", but a blank
        // "customer_phone" does not move on to "phone": it gives the dash although 555 is there. A
        // name of one word gives one letter.
        QTest::newRow("basic date, blank name falls through")
            << QByteArray(
                   R"({"created_at":"20240501","created_by_name":"  ","created_by":3,"customer_phone":" ","phone":"555","customer_name":"alpha"})")
            << "2024-05-01"
            << "User #3"
            << "-"
            << "A";
        // A date that cannot be read is shown as it came. A creator of 0 is nobody, and since
        // "customer_phone" is missing here, not blank, the 555 of "phone" is used. No name gives
        // "?".
        QTest::newRow("short unparsable date, no creator")
            << QByteArray(R"({"issue_date":"2024-3-5","created_by":0,"phone":"555"})") << "2024-3-5"
            << "-"
            << "555"
            << "?";
    }
    void rowTexts()
    {
        QFETCH(QByteArray, row);
        const QJsonObject r = QJsonDocument::fromJson(row).object();
        QTEST(InvoiceRowTexts::pickDate(r), "date");
        QTEST(InvoiceRowTexts::createdUser(r), "user");
        QTEST(InvoiceRowTexts::customerPhone(r), "phone");
        // The initials are taken from the result of customerName(), so this also covers what that
        // gives for a row without a name.
        QTEST(InvoiceRowTexts::customerInitials(InvoiceRowTexts::customerName(r)), "initials");
    }

    // Back on the list from an invoice approved in its editor, its row reads "Approved"
    // without a refresh.
    void rowsAreReadAgainOnReturn()
    {
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow(7, 1)}));
        SalesListScreen *screen = show(1400);
        QVERIFY(screen);
        QCOMPARE(screen->state()->rows.first().value("status").toString(), QStringLiteral("DRAFT"));
        // Hiding and showing the same screen stands for going to the editor and back.
        screen->hide();
        // Changed while the screen is hidden, so the new status can only have come from a load
        // made on its return.
        m_server.on("GET", "sales/",
                    FakeReply::json(200, QJsonArray{invoiceRow(7, 1, {}, "APPROVED")}));
        screen->show();
        // The new load runs in the background, so the check is repeated until the status has
        // changed.
        QTRY_COMPARE(screen->state()->rows.first().value("status").toString(),
                     QStringLiteral("APPROVED"));
    }

    // Each currency's total card: the dollar sign marks a dollar total only.
    void currencyTotalIcons()
    {
        // The cards are used without a screen or a server: setData() is all they need to fill
        // their labels and icons.
        InvoiceSummaryCards cards;
        InvoiceSummaryCards::Data data;
        data.display.loaded = true;
        data.display.baseCurrency = data.display.displayCurrency = QStringLiteral("KES");
        data.summary.nativeTotals = {{QStringLiteral("KES"), Decimal::fromInt(1200)}};
        cards.setData(data);
        QCOMPARE(cards.miniCards()[1].label, QStringLiteral("KES Total"));
        QCOMPARE(cards.miniCards()[1].icon, QStringLiteral("payments"));
        // The same object is given other data, so the icon must be worked out anew and not kept
        // from the KES total.
        data.display.baseCurrency = data.display.displayCurrency = QStringLiteral("USD");
        data.summary.nativeTotals = {{QStringLiteral("USD"), Decimal::fromInt(12)}};
        cards.setData(data);
        QCOMPARE(cards.miniCards()[1].icon, QStringLiteral("attach_money"));
    }

    // A pending offline invoice was made on this device: its creator is the cashier signed in.
    void pendingRowNamesTheCashier()
    {
        // The name is read from the preferences, so it has to be there before the text is asked
        // for.
        PreferencesStore::setString(QStringLiteral("full_name"), QStringLiteral("Amina Cashier"));
        QCOMPARE(InvoiceRowTexts::createdUser(QJsonObject{{"offline_pending_sync", true}}),
                 QStringLiteral("Amina Cashier"));
        // The name is still stored at this point, yet a row without the pending mark gives the
        // dash: somebody else may have made that invoice.
        QCOMPARE(InvoiceRowTexts::createdUser(QJsonObject{}), QStringLiteral("-"));
        // Taken out again, so that the name does not stay behind for other tests.
        PreferencesStore::remove(QStringLiteral("full_name"));
    }

    void statusAndSessionTexts()
    {
        QCOMPARE(InvoiceRowTexts::statusLabel("approved"), QStringLiteral("Approved"));
        // A status that is not approved gets the general text; the word "VOID" itself is not
        // shown.
        QCOMPARE(InvoiceRowTexts::statusLabel("VOID"), QStringLiteral("Not Approved"));
        QCOMPARE(InvoiceRowTexts::statusIcon("VOID"), QStringLiteral("info_outline"));
        // Without a first date the filter is open, and the last date given here does not change
        // that.
        QCOMPARE(SalesSessionTexts::selectedDateLabel(std::nullopt, QDate(2024, 5, 1)),
                 QStringLiteral("All dates"));
        // A range that starts and ends on one day is written as that single day.
        QCOMPARE(SalesSessionTexts::selectedDateLabel(QDate(2024, 5, 1), QDate(2024, 5, 1)),
                 QStringLiteral("2024-05-01"));
        QCOMPARE(SalesSessionTexts::selectedDateLabel(QDate(2024, 5, 1), QDate(2024, 5, 3)),
                 QStringLiteral("2024-05-01 - 2024-05-03"));
        // A blank note counts as no note, so the shift's name takes its place, without the blanks
        // round it.
        const QJsonObject session{{"id", 4},
                                  {"note", "  "},
                                  {"shift_name", " Night "},
                                  {"session_date", "2024-05-01"},
                                  {"status", "OPEN"}};
        QCOMPARE(SalesSessionTexts::noteLabel(session), QStringLiteral("Night"));
        // The parts are the date, the label from noteLabel() and the status, joined by the same "
        // |  " as the meta line of an invoice card.
        QCOMPARE(SalesSessionTexts::subtitle(session),
                 QStringLiteral("2024-05-01  |  Night  |  OPEN"));
        // When a session has nothing but its id, the id makes the label, so it can still be told
        // from the others.
        QCOMPARE(SalesSessionTexts::fallbackLabel(QJsonObject{{"id", 4}}),
                 QStringLiteral("Session #4"));
    }
};

MIRVANTO_TEST_MAIN(TestSalesListScreen)
#include "tst_sales_list_screen.moc"
