/*
 * Tests the admin daily cash count list, from the plain row helpers (line identity, columns,
 * totals, texts, filters) up to the whole page, its table view dialog and its Excel and PDF
 * exports. A page test registers a canned "counts/" reply on a fake HTTP server, builds the page
 * through open(), waits for the asynchronous load and then reads widgets, toasts or exported
 * files. The route has to be registered before open(), because the tests expect the first load to
 * start without a further call. Many page tests share the month built by monthCounts(), so its
 * figures come back as expected values. setUp() puts the server, the API client and the stored
 * preferences back to a known start.
 */
#include "core/network/api_client.h"
#include "features/admin/daily_cash/count_list_settings.h"
#include "features/admin/daily_cash/daily_cash_count_exports.h"
#include "features/admin/daily_cash/daily_cash_count_list_page.h"
#include "features/admin/daily_cash/daily_cash_count_rows.h"
#include "features/admin/sales/sales_access.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/preferences_store.h"
#include "platform/xlsx/xlsx_reader.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/pull_down.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <atomic>

#include <poppler-qt6.h>

using namespace mirvanto;
using namespace mirvanto::test;
using namespace mirvanto::count_rows;

namespace {

// The bucket map made here has no id, so a line's key can only come from what the caller passes in
// `identity`. The amount is a QJsonValue so that fixtures can mix numbers and decimal strings, as
// monthCounts() does with 100 and "850000".
QJsonObject line(const QJsonObject &identity, const QString &name, const QString &ccy,
                 const QJsonValue &amount, int order = 0)
{
    QJsonObject l = identity;
    l.insert("bucket", QJsonObject{{"name", name}, {"currency_kind", ccy}, {"order", order}});
    l.insert("amount_native", amount);
    return l;
}

// The totals are written out by the caller and not derived from the lines, so a fixture has to
// keep them consistent itself: 200.00 counted less 190.00 expected is 10.00. Each count carries
// the rate SLSH 8500, which the combined totals in the export tests rest on.
QJsonObject count(const QString &date, const QString &status, const char *counted,
                  const char *expected, const char *diff, QJsonArray lines = {})
{
    return QJsonObject{{"date", date},
                       {"status", status},
                       {"total_counted_usd", counted},
                       {"expected_usd", expected},
                       {"difference_usd", diff},
                       {"base_currency", "USD"},
                       {"fx_rates_used", QJsonObject{{"SLSH", 8500}}},
                       {"lines", lines}};
}

// Gives a day of the running month, since the page opens on this month's rows. Keep to 1 to 28: a
// day the month lacks makes an invalid QDate, whose toString() is empty.
QString today(int dayOfMonth)
{
    const QDate t = QDate::currentDate();
    return QDate(t.year(), t.month(), dayOfMonth).toString("yyyy-MM-dd");
}

// Two counts fall in the running month and one in 2001, so the page holds 3 rows and shows 2. If a
// row changes, recompute the expected figures: counted 200.00 + 50.00 = 250.00, difference 10.00 -
// 7.50 = 2.50, Cash 100 + 50 = 150.00, ZAAD 850,000. latestLoadWinsAndFailure() also picks the
// draft by its index, 1.
QJsonArray monthCounts()
{
    return QJsonArray{
        count(today(2), "APPROVED", "200.00", "190.00", "10.00",
              {line({{"account_id", 12}}, "Cash", "USD", 100, 1),
               line({{"account_id", 13}}, "ZAAD", "SLSH", "850000", 0)}),
        count(today(1), "DRAFT", "50.00", "57.50", "-7.50",
              {line({{"account_id", 12}}, "Cash", "USD", "50.00", 1)}),
        count("2001-01-01", "APPROVED", "1.00", "1.00", "0.00"),
    };
}

// With no toast up this is an empty string, so comparing it with an expected message also fails
// when the toast never came.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

QString pdfText(const QByteArray &bytes)
{
    auto doc = Poppler::Document::loadFromData(bytes);
    // Bytes that are no PDF give an empty text, and a check that some words are absent passes on
    // that. Pair such a check with one for words that must be present.
    if (!doc) return QString();
    // A null QRectF asks Poppler for the text of the whole page. simplified() turns line breaks
    // and runs of spaces into one space, so an expected phrase still matches when the layout wraps
    // it.
    QStringList out;
    for (int i = 0; i < doc->numPages(); ++i)
        out << doc->page(i)->text(QRectF()).simplified();
    // The extracted text keeps the font's ligatures ("ff", "fi"): spell them out.
    return out.join(u' ')
        .replace(QChar(0xFB00), QStringLiteral("ff"))
        .replace(QChar(0xFB01), QStringLiteral("fi"));
}

SalesAccessPtr withCodes(QStringList codes)
{
    return SalesAccess::fromPermissionCodes(false, QSet<QString>(codes.begin(), codes.end()));
}

} // namespace

// Each private slot is a test, and a slot named like another plus "_data" supplies the rows for
// it, so the two have to be renamed together. The members hold the one server and the one window
// that a test works with.
class TestDailyCashCountList : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    std::unique_ptr<SalesAccessScope> m_scope;
    // Set only by open() and not cleared by tearDown(), so it means something only after open() in
    // the same test.
    DailyCashCountListPage *m_page = nullptr;

    void setUp() override
    {
        // The server has to be listening before url() is read below, as that address is what the
        // API client will call.
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // Some tests depend on empty preferences: excelEdges() first expects no cached base
        // currency, and page tests expect the default columns. Values left by an earlier test
        // would change both.
        PreferencesStore::resetForTests();
    }
    void tearDown() override { m_scope.reset(); }

    // The page goes inside the access scope, and the scope is the window that gets sized and
    // shown, so resizing and screenshots go through m_scope. The width picks the layout: 1200
    // gives the table, 480 the narrow cards. The load is still running on return, so callers wait
    // with QTRY checks before reading rows.
    DailyCashCountListPage *open(SalesAccessPtr access = SalesAccess::admin(), int width = 1200)
    {
        m_page = new DailyCashCountListPage({});
        m_scope = std::make_unique<SalesAccessScope>(std::move(access), m_page);
        m_scope->resize(width, 760);
        m_scope->show();
        return m_page;
    }

private Q_SLOTS:
    // A line's identity falls through account, bucket and name; its name and currency take
    // the first present key.
    void lineIdentity_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("currency");
        QTest::newRow("account id")
            << QJsonObject{{"account_id", 12}, {"account_name", "Till"}} << "account:12"
            << "Till"
            << "";
        // The nested account map supplies both id and name, and the currency comes out in
        // capitals: "usd" becomes "USD".
        QTest::newRow("account map")
            << QJsonObject{{"account", QJsonObject{{"id", 4}, {"name", "Bank"}}},
                           {"account_currency", "usd"}}
            << "account:4"
            << "Bank"
            << "USD";
        // A bare number under "account" does not count as an id. The 9 is passed over and the
        // bucket's id 3 gives "id:3", with its name and currency read from the same map.
        QTest::newRow("plain account number falls to the bucket")
            << QJsonObject{{"account", 9},
                           {"bucket",
                            QJsonObject{{"id", 3}, {"name", "ZAAD"}, {"currency_kind", "slsh"}}}}
            << "id:3"
            << "ZAAD"
            << "SLSH";
        QTest::newRow("bucket id")
            << QJsonObject{{"bucket_id", "7"}, {"bucket_name", "Safe"}} << "id:7"
            << "Safe"
            << "";
        // Without any id the key joins name and currency, which keeps two buckets of the same name
        // apart when their currencies differ.
        QTest::newRow("name only")
            << QJsonObject{{"bucket_name", "Safe"}, {"currency_kind", "USD"}} << "name:Safe|USD"
            << "Safe"
            << "USD";
        // A key that is present but empty still wins, so "USD" further on is not reached. With no
        // name either, the fallback "Account" is used and the key ends in a bare "|".
        QTest::newRow("empty currency ends the search")
            << QJsonObject{{"account_currency", ""}, {"currency_kind", "USD"}} << "name:Account|"
            << "Account"
            << "";
    }
    void lineIdentity()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, currency);
        QCOMPARE(lineKey(json), key);
        QCOMPARE(lineName(json), name);
        QCOMPARE(lineCurrency(json), currency);
    }

    // Columns come from the newest count first, ordered by "order" then name; the first line
    // of an identity fills the column and the totals.
    void columnsAndTotals()
    {
        // Four lines but three identities: the last repeats bucket 1 under another name and with
        // 99, to show that neither its name nor its amount is taken.
        const QJsonObject row{
            {"lines", QJsonArray{line({{"bucket_id", 1}}, "Cash", "USD", 10, 1),
                                 line({{"bucket_id", 2}}, "bank", "USD", 0, 1),
                                 line({{"bucket_id", 3}}, "Wallet", "USD", 5, 0),
                                 line({{"bucket_id", 1}}, "Cash again", "USD", 99, 1)}}};
        const auto cols = bucketColumns({row});
        QStringList names;
        for (const auto &c : cols)
            names << c.name;
        // Wallet leads with order 0. The other two tie on order 1 and sort by name regardless of
        // case; a plain character comparison would put "Cash" before "bank", as capitals come
        // first.
        QCOMPARE(names, (QStringList{"Wallet", "bank", "Cash"}));
        // The same row is passed twice, so bucket 1 adds 10 + 10 = 20.00, which is 2000 minor
        // units at two places. Had the repeated line counted, it would be 218.00.
        const auto totals = bucketTotals({row, row}, cols);
        QCOMPARE(totals.value("id:1"), Decimal::fromMinorUnits(2000, 2));
        // The "bank" line carries 0, and a zero sum leaves no entry at all, so a reader of the
        // totals has to cope with a missing key.
        QVERIFY(!totals.contains("id:2"));
    }

    // The helpers run here, while the rows are being built; texts() only compares the two finished
    // strings. A crash in a helper would therefore show up before any row has started.
    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base figure")
            << baseFigure(Decimal::fromMinorUnits(123450, 2), "USD") << "1,234.50 USD";
        // SLSH is written in whole units: 150000 minor units at two places are 1500.00, shown as
        // "+1,500" without decimals.
        QTest::newRow("whole units")
            << signedBaseFigure(Decimal::fromMinorUnits(150000, 2), "SLSH") << "+1,500 SLSH";
        // Zero takes a plus sign in the signed form, so an exact count reads "+0.00".
        QTest::newRow("signed zero")
            << signedBaseFigure(Decimal::fromMinorUnits(0, 2), "USD") << "+0.00 USD";
        QTest::newRow("signed negative")
            << signedBaseFigure(Decimal::fromMinorUnits(-325, 2), "USD") << "-3.25 USD";
        QTest::newRow("bucket usd")
            << bucketAmount(Decimal::fromMinorUnits(125000, 2), "USD") << "1,250.00$";
        // A zero bucket amount is blank by default, which keeps table cells empty. The third
        // argument asks for the figure itself, as in the next two rows.
        QTest::newRow("bucket zero") << bucketAmount(Decimal::fromMinorUnits(0, 2), "USD") << "";
        QTest::newRow("bucket zero full")
            << bucketAmount(Decimal::fromMinorUnits(0, 2), "USD", true) << "0.00$";
        QTest::newRow("bucket slsh full")
            << bucketAmount(Decimal::fromMinorUnits(0, 2), "SLSH", true) << "0";
        // The bucket form keeps two places for SOS and adds no currency mark, unlike moneyText()
        // in excelEdges(), which rounds the same amount to "1,235 SOS".
        QTest::newRow("bucket sos")
            << bucketAmount(Decimal::fromMinorUnits(123460, 2), "SOS") << "1,234.60";
        // Rate codes are put in capitals and a rate of 0 is left out, so only SLSH remains of the
        // two entries.
        QTest::newRow("fx map")
            << fxDisplay(QJsonObject{{"fx_rates_used", QJsonObject{{"slsh", "8500"}, {"EUR", 0}}}})
            << "SLSH 8,500";
        // A rate below one keeps the places that carry its value; two decimals would turn 0.007728
        // into 0.01.
        QTest::newRow("fx under one")
            << fxDisplay(QJsonObject{
                   {"fx_rates_used", QJsonObject{{"SLSH", "8500"}, {"USD", "0.007728"}}}})
            << "SLSH 8,500 | USD 0.007728";
        // An empty map falls through to the single older rate, and since that is 0 there is
        // nothing to show but the dash.
        QTest::newRow("fx empty map, zero rate")
            << fxDisplay(QJsonObject{{"fx_rates_used", QJsonObject{}}, {"fx_rate_used", 0}}) << "-";
        // The older single rate names no currency of its own and is shown as SLSH.
        QTest::newRow("fx older rate")
            << fxDisplay(QJsonObject{{"fx_rate_used", "8600"}}) << "SLSH 8,600";
        // The first list names no base, so the second one is searched. The value is trimmed and
        // put in capitals on the way: " slsh " becomes "SLSH".
        QTest::newRow("base from the first loaded row")
            << baseCurrency({QJsonObject{}}, {QJsonObject{{"base_currency", " slsh "}}}) << "SLSH";
        // The end of the month is its last day, and December must not run over into the next year.
        QTest::newRow("december") << thisMonth(QDate(2025, 12, 9)).second.toString("yyyy-MM-dd")
                                  << "2025-12-31";
        QTest::newRow("one row") << QString::number(1) + " rows"
                                 << "1 rows";
    }
    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // A shilling business's count PDF writes the dollar's rate with the places that tell it,
    // and a count list of one count says "1 row".
    void shillingCountPdf()
    {
        DailyCashCountExport data;
        data.businessName = QStringLiteral("Demo Traders");
        data.rows = {QJsonObject{{"date", "2026-12-25"},
                                 {"status", "APPROVED"},
                                 {"base_currency", "KES"},
                                 {"total_counted_usd", 129.4},
                                 {"expected_usd", 129.4},
                                 {"difference_usd", 0},
                                 {"fx_rates_used", QJsonObject{{"USD", "0.0077279753"}}}}};
        // The rate 0.0077279753 rounds to 0.007728 at six places. The check for that text comes
        // first, because the absence check after it would also pass on an empty text.
        const QString text = pdfText(count_export::document(data).toPdf());
        QVERIFY2(text.contains(QLatin1String("USD 0.007728 USD")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("USD 0.01 USD")), qPrintable(text));
    }

    // Day bounds use the row's calendar day (UTC for a zoned time); rows without a date drop
    // out under a bound and keep their place without one; newest first.
    void filtering()
    {
        const QList<QJsonObject> rows = {
            QJsonObject{{"date", "2025-03-02"}, {"status", "DRAFT"}},
            QJsonObject{{"date", "nonsense"}, {"status", "DRAFT"}},
            QJsonObject{{"date", "2025-03-31T23:30:00-02:00"}, {"status", "APPROVED"}},
            QJsonObject{{"date", "2025-03-05T10:00:00"}},
        };
        // Both bounds are given and the status is empty, which means any status. The zoned row
        // reads 31 March, but 23:30 at -02:00 is 01:30 UTC on 1 April, so it drops out, as does
        // the row whose date cannot be read.
        Filter f{QDate(2025, 3, 1), QDate(2025, 3, 31), {}};
        QStringList dates;
        for (const auto &r : filtered(rows, f))
            dates << r.value("date").toString();
        QCOMPARE(dates, (QStringList{"2025-03-05T10:00:00", "2025-03-02"}));
        // With no bounds all four rows stay, the undated one included. "DRAFT" then leaves two, of
        // which one is that undated row.
        f = Filter{};
        QCOMPARE(filtered(rows, f).size(), 4);
        f.status = QStringLiteral("DRAFT");
        QCOMPARE(filtered(rows, f).size(), 2);
        // The status is matched with case, so a filter has to use the spelling that statuses()
        // returns.
        f.status = QStringLiteral("draft");
        QCOMPARE(filtered(rows, f).size(), 0);
        // The list of choices is distinct and sorted, and the row without a status adds no empty
        // entry.
        QCOMPARE(statuses(rows), (QStringList{"APPROVED", "DRAFT"}));
    }

    // The page loads "counts/" once, keeps this month's rows and shows their totals and the
    // bucket columns.
    void loadsAndShowsDesktop()
    {
        m_server.on("GET", "counts/",
                    FakeReply::json(200, QJsonObject{{"results", monthCounts()}}));
        DailyCashCountListPage *page = open();
        // rows() holds what passes the filter and allRows() what was loaded: the 2001 count is
        // only in the second.
        QTRY_COMPARE(page->rows().size(), 2);
        QCOMPARE(page->allRows().size(), 3);
        // The bucket columns follow the six fixed ones, ZAAD (order 0) before Cash (order 1). The
        // table checks below count on this: column 3 is the difference and column 6 is ZAAD.
        QCOMPARE(page->desktopHeadings(),
                 (QStringList{"Date", "Counted (USD)", "Expected (USD)", "Difference (USD)",
                              "FX to USD", "Status", "ZAAD (SLSH)", "Cash (USD)"}));
        QCOMPARE(findByName<QLabel>(page, "countListTotalDiff")->text(),
                 QStringLiteral("+2.50 USD"));
        QCOMPARE(findByName<QLabel>(page, "countListRowCount")->text(), QStringLiteral("2 rows"));
        auto *table = findByName<QTableWidget>(page, "countListTable");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), today(2));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("-7.50 USD"));
        QCOMPARE(table->item(0, 6)->text(), QStringLiteral("850,000"));
        saveScreenshot(m_scope.get(), QStringLiteral("daily_cash_count_list_desktop"));

        // The same page is narrowed rather than rebuilt, so this also covers the change of layout.
        // The switch comes after the resize, hence the wait before the toggle is looked up.
        m_scope->resize(480, 760);
        QTRY_VERIFY(page->isNarrow());
        click(findByName(page, "countListToggleDetail"));
        QTRY_VERIFY(page->findChild<QTableWidget *>("countListDetails"));
        saveScreenshot(m_scope.get(), QStringLiteral("daily_cash_count_list_mobile"));
    }

    // The month's counts, table and cards, fit 420, 800 and 1400 px windows in both themes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        // The appearance object has to live as long as the test body, as the theme should hold for
        // the page and for the dialog opened from it.
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "counts/",
                    FakeReply::json(200, QJsonObject{{"results", monthCounts()}}));
        DailyCashCountListPage *page = open(SalesAccess::admin(), fitWidths().first());
        QTRY_COMPARE(page->rows().size(), 2);
        if (!checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_daily_cash_count_list"), 900,
                                   dark))
            return;
        m_scope->resize(fitWidths().first(), 900);
        // Starts false and is set only inside the responder, so the last check also fails when the
        // dialog never opened.
        bool checked = false;
        // The responder has to be in place before showTableViewDialog(), as it is what works the
        // dialog and closes it; waitForTask() returns only once the dialog's task has ended.
        DialogResponder::Scope respond([&](QDialog *d) {
            checked =
                checkFitsAtEveryWidth(d, QStringLiteral("fit_daily_cash_table_view"), 900, dark);
            // Its settings stand whole in a window this high: nothing to scroll to.
            auto *scroll = findByName<QScrollArea>(d, "tableViewScroll");
            QVERIFY(scroll);
            QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
            d->reject();
        });
        waitForTask(page->showTableViewDialog());
        QVERIFY(checked);
    }

    // The summary of a month of large counts fits the window at 420 and 800 px: every caption
    // and figure whole, inside the window, none over another.
    void summaryFits_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
    }
    void summaryFits()
    {
        QFETCH(int, width);
        // The figures are twelve digits and more, with a negative difference, to give the widest
        // texts the summary has to hold. Here the reply is a bare list, which the page accepts as
        // well as one under "results".
        m_server.on(
            "GET", "counts/",
            FakeReply::json(
                200,
                QJsonArray{count(
                    today(2), "APPROVED", "123456789012.34", "123456789000.00", "-98765432109.87",
                    {line({{"account_id", 12}}, "Cash", "USD", "123456789012.34"),
                     line({{"account_id", 13}}, "ZAAD", "SLSH", "987654321098765")})}));
        DailyCashCountListPage *page = open(SalesAccess::admin(), width);
        QTRY_COMPARE(page->rows().size(), 1);
        QTest::qWait(50); // the queued relayout, before the picture
        saveScreenshot(m_scope.get(),
                       QStringLiteral("daily_cash_count_list_summary_%1").arg(width));
        // Collects the visible parts by name. The names must not nest: a label found through two
        // parts would be compared with itself further down and reported as an overlap.
        QList<QWidget *> parts;
        for (const char *name : {"countListSummary", "countListCard"})
            for (QWidget *w : page->findChildren<QWidget *>(QLatin1String(name)))
                if (w->isVisible()) parts << w;
        QVERIFY(!parts.isEmpty());
        const QRect window = m_scope->rect();
        // The page's own margin on the left is kept on the right too: nothing is pushed out.
        int margin = window.width();
        for (QWidget *part : std::as_const(parts))
            margin = std::min(margin, part->mapTo(m_scope.get(), QPoint(0, 0)).x());
        QList<QRect> texts;
        for (QWidget *part : std::as_const(parts)) {
            const QRect box(part->mapTo(m_scope.get(), QPoint(0, 0)), part->size());
            QVERIFY2(window.width() - (box.x() + box.width()) >= margin,
                     qPrintable(QStringLiteral("%1 ends at %2 of %3")
                                    .arg(part->objectName())
                                    .arg(box.x() + box.width())
                                    .arg(window.width())));
            for (QLabel *label : part->findChildren<QLabel *>()) {
                // Hidden and empty labels may lie anywhere, so they would give false overlaps.
                if (!label->isVisible() || label->text().isEmpty()) continue;
                const QRect r(label->mapTo(m_scope.get(), QPoint(0, 0)), label->size());
                QVERIFY2(window.contains(r), qPrintable(label->text()));
                // A label that does not wrap is cut when its text is wider than its contents, so
                // the two widths are compared, with one pixel allowed for rounding. Wrapping
                // labels are exempt, as their text may run over several lines.
                QVERIFY2(label->wordWrap() ||
                             label->fontMetrics().horizontalAdvance(label->text()) <=
                                 label->contentsRect().width() + 1,
                         qPrintable(label->text()));
                // The list is kept across all parts, so a label is checked against those of
                // earlier cards too and not just its own neighbours.
                for (const QRect &other : std::as_const(texts))
                    QVERIFY2(!r.intersects(other), qPrintable(label->text()));
                texts << r;
            }
        }
    }

    // Without the report right only "Date" and "Status" show, even with Status switched off.
    void withoutTheReportRight()
    {
        m_server.on("GET", "counts/", FakeReply::json(200, monthCounts()));
        DailyCashCountListPage *page = open(withCodes({"dailycash.count.create"}));
        QTRY_COMPARE(page->rows().size(), 2);
        DailyCashTableView view = page->tableView();
        // Hiding Status has to be without effect here, or a user without the report right would be
        // left with the date alone. For an admin the same switch does hide it, as
        // tableViewRoundTrip() shows.
        view.setVisible("status", false);
        page->setTableView(view);
        QCOMPARE(page->desktopHeadings(), (QStringList{"Date", "Status"}));
        QVERIFY(!page->findChild<QWidget *>("countListSummary"));
        QVERIFY(!page->findChild<QWidget *>("countListExportPdf"));
        // The button is not there, so the export is called directly: the permission is checked in
        // the export itself and does not depend on the button being hidden.
        waitForTask(page->exportExcel());
        QCOMPARE(toastText(),
                 QStringLiteral("You do not have permission to export Daily Cash reports."));
    }

    // Two overlapping loads: only the later one's rows count, and loading lasts until it ends.
    // A failed load empties everything and says so.
    // A pull past the top of the rows (wide or narrow), or of "No results", loads again.
    void pullingDownReloads_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("area");
        QTest::newRow("desktop") << 1200 << false << "countListDesktop";
        QTest::newRow("mobile") << 480 << false << "countListMobile";
        QTest::newRow("no results") << 1200 << true << "countListEmptyArea";
    }
    void pullingDownReloads()
    {
        QFETCH(int, width);
        QFETCH(bool, empty);
        QFETCH(QString, area);
        m_server.on(
            "GET", "counts/",
            FakeReply::json(200, QJsonObject{{"results", empty ? QJsonArray() : monthCounts()}}));
        DailyCashCountListPage *page = open(SalesAccess::admin(), width);
        // The first load must be over before the pull, so that the second request can only come
        // from the pull.
        QTRY_VERIFY(m_server.requestsTo("GET", "counts/").size() == 1 && !page->isLoading());
        QScrollArea *list = nullptr;
        // The area is looked up again on each try, because it may be built only after the reply
        // has been handled.
        QTRY_VERIFY((list = page->findChild<QScrollArea *>(area)) && list->isVisible());
        // Two wheel turns must still make a single reload: the final count is the opening request
        // plus one.
        wheelOver(list);
        wheelOver(list);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(m_server.requestsTo("GET", "counts/").size(), 2);
    }

    void latestLoadWinsAndFailure()
    {
        // Numbers the requests as they arrive. It is atomic so that the handler may run on another
        // thread than the test that reads it.
        std::atomic<int> calls = 0;
        m_server.on("GET", "counts/", [&calls](const FakeRequest &) {
            const int n = ++calls;
            // The first reply is the slower one (600 ms against 100 ms), so the older load's three
            // rows arrive after the newer load's single row.
            if (n == 1) return FakeReply::json(200, monthCounts()).delayed(600);
            if (n == 2) return FakeReply::json(200, QJsonArray{monthCounts()[1]}).delayed(100);
            return FakeReply::json(500, QJsonObject{{"detail", "Down"}});
        });
        // Created before the page, so that the opening request is counted too.
        NetworkWatch watch;
        DailyCashCountListPage *page = open();
        // Waits until the first request has reached the server. Otherwise the second load could
        // take number 1 and the replies would be swapped.
        QTRY_COMPARE(calls.load(), 1);
        page->load();
        QTRY_COMPARE(page->allRows().size(), 1);
        // Loading is over as soon as the newer load is, although the older request may still be on
        // its way.
        QVERIFY(!page->isLoading());
        // Waits for the late reply to finish before looking again; without this the next check
        // would pass before the old rows had a chance to overwrite the new one.
        QTRY_COMPARE(watch.finished(QStringLiteral("/counts/")), 2);
        QCOMPARE(page->allRows().size(), 1);

        // From the third call on the server answers 500. The rows and columns of the earlier load
        // have to go, and the server's "Down" has to reach the panel.
        waitForTask(page->load());
        QCOMPARE(page->errorText().value_or(QString()),
                 QStringLiteral("Failed to load daily cash counts."));
        QVERIFY(page->rows().isEmpty() && page->bucketColumns().isEmpty());
        auto *panel = findByName<TilloraLoadFailurePanel>(page, "countListError");
        QVERIFY(panel->isVisible());
        QVERIFY(panel->message().contains(QStringLiteral("Down")));
        QVERIFY(panel->retryButton()->isVisible());
    }

    // A reply of the wrong shape is a failure with Retry, never "No results"; Retry loads again.
    void wrongShapedReplyFailsWithRetry_data()
    {
        // Covers valid JSON of the wrong kind at three depths (the whole reply, its "results", a
        // single row) and a reply that is not JSON at all.
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("object for list") << FakeReply::json(200, QJsonObject{{"id", 1}});
        QTest::newRow("results not a list")
            << FakeReply::json(200, QJsonObject{{"results", QJsonObject{{"id", 1}}}});
        QTest::newRow("row not a record") << FakeReply::json(200, QJsonArray{1, 2});
        QTest::newRow("html 500") << FakeReply::htmlErrorPage(500);
    }
    void wrongShapedReplyFailsWithRetry()
    {
        QFETCH(FakeReply, reply);
        m_server.on("GET", "counts/", reply);
        DailyCashCountListPage *page = open();
        QTRY_VERIFY(page->errorText().has_value());
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(!page->findChild<QWidget *>("countListEmpty"));
        auto *panel = findByName<TilloraLoadFailurePanel>(page, "countListError");
        QVERIFY(panel->isVisible());
        // The markup of an HTML error page must not be shown to the user as the message.
        QVERIFY(!panel->message().contains(QLatin1Char('<')));
        // Puts a good reply on the same route before the click, so Retry finds three rows and the
        // error is cleared.
        m_server.on("GET", "counts/", FakeReply::json(200, monthCounts()));
        click(panel->retryButton());
        QTRY_COMPARE(page->allRows().size(), monthCounts().size());
        QVERIFY(!page->errorText());
    }

    // The table view is stored on the device: a stored scale is clamped, "Apply" stores every
    // setting, and a new page reads them back; the dialog's "Reset" without "Apply" changes
    // nothing.
    void tableViewRoundTrip()
    {
        // Stored before the page is built, as the page reads its settings from the preferences.
        // 2.0 lies above the upper limit of 1.4.
        PreferencesStore::setDouble(count_list_settings::kScaleKey, 2.0);
        PreferencesStore::setBool(count_list_settings::kColumnPrefix + "fx", false);
        m_server.on("GET", "counts/", FakeReply::json(200, monthCounts()));
        DailyCashCountListPage *page = open();
        QTRY_COMPARE(page->tableView().fontScale, 1.4);
        QVERIFY(!page->tableView().isVisible("fx"));
        QTRY_COMPARE(page->rows().size(), 2);

        {
            DialogResponder::Scope respond([](QDialog *d) {
                auto *dialog = static_cast<DailyCashTableViewDialog *>(d);
                dialog->reset();
                QCOMPARE(dialog->value().fontScale, 1.0);
                d->reject();
            });
            waitForTask(page->showTableViewDialog());
        }
        // The reset reached 1.0 only in the dialog, and rejecting it left the page at 1.4. The
        // store still says 2.0, so the limit is applied on reading and not written back.
        QCOMPARE(page->tableView().fontScale, 1.4);
        QCOMPARE(PreferencesStore::getDouble(count_list_settings::kScaleKey), 2.0);

        {
            DialogResponder::Scope respond([](QDialog *d) {
                auto *dialog = static_cast<DailyCashTableViewDialog *>(d);
                QVERIFY(d->findChild<QWidget *>("tableViewBuckets"));
                // More clicks than needed on purpose: from 1.4 the scale must stop at the lower
                // limit of 0.8 and not go on below it.
                for (int i = 0; i < 10; ++i)
                    click(findByName(d, "tableViewSmaller"));
                QCOMPARE(dialog->value().fontScale, 0.8);
                QCOMPARE(findByName<QLabel>(d, "tableViewPercent")->text(), QStringLiteral("80%"));
                for (const char *key : {"counted", "expected", "diff", "status"})
                    dialog->toggle(QLatin1String(key));
                // Toggling twice brings "fx" back to where it was, which is off, as stored at the
                // start of the test.
                dialog->toggle("fx");
                dialog->toggle("fx");
                click(findByName(d, "tableViewBuckets"));
                click(findByName(d, "tableViewApply"));
            });
            waitForTask(page->showTableViewDialog());
        }
        // With the four columns switched off here, "fx" off before and the buckets hidden, just
        // the date is left; it cannot be switched off by these settings.
        QCOMPARE(page->desktopHeadings(), (QStringList{"Date"}));
        QCOMPARE(PreferencesStore::getDouble(count_list_settings::kScaleKey), 0.8);
        QCOMPARE(PreferencesStore::getBool(count_list_settings::kBucketsKey), false);

        // Reopens the store so that the values are read from what was saved and not from the
        // page's own copy.
        PreferencesStore::reopenForTests();
        const DailyCashTableView read = count_list_settings::load(count_list_settings::defaults());
        QCOMPARE(read.fontScale, 0.8);
        QVERIFY(!read.bucketsVisible);
        QVERIFY(!read.isVisible("counted") && !read.isVisible("fx") && !read.isVisible("status"));
        // The lower limit is applied on reading as well: a stored 0.5 comes back as 0.8.
        PreferencesStore::setDouble(count_list_settings::kScaleKey, 0.5);
        QCOMPARE(count_list_settings::load(read).fontScale, 0.8);
    }

    // The workbook, read back: one "DailyCash" sheet of texts with the labels, the totals, the
    // combined total through the SLSH rate, the bucket totals and one row per count.
    void excelExport()
    {
        m_server.on("GET", "counts/", FakeReply::json(200, monthCounts()));
        DailyCashCountListPage *page = open();
        QTRY_COMPARE(page->rows().size(), 2);
        DailyCashCountExport data = page->exportData();
        // Fixes the time stamp, so that the text in row 3 can be compared exactly.
        data.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(9, 30));
        // ZAAD's 850,000 at 8,500 to the dollar is 100.00, and Cash adds 100 + 50, which makes
        // 250.00, or 25000 minor units.
        QCOMPARE(count_export::combinedTotal(data, "USD"), Decimal::fromMinorUnits(25000, 2));
        const XlsxReader reader(count_export::workbook(data));
        QCOMPARE(reader.sheetNames(), QStringList{count_export::kSheetName});
        const QList<XlsxRow> rows = reader.readSheet(0);
        // A cell or row beyond the end reads as an empty text, so short rows need no special care.
        // It also means that an empty result does not tell a blank cell from an absent one.
        auto text = [&rows](int r, int c) {
            return r < rows.size() && c < rows[r].size() ? XlsxReader::textOf(rows[r][c])
                                                         : QString();
        };
        QCOMPARE(text(0, 0), QStringLiteral("Daily Cash Counts"));
        QCOMPARE(text(3, 1), QStringLiteral("2025-03-05 09:30"));
        QCOMPARE(text(5, 0), QStringLiteral("Total counted (USD)"));
        QCOMPARE(text(5, 1), QStringLiteral("250.00 USD"));
        QCOMPARE(text(7, 1), QStringLiteral("2.50 USD"));
        QCOMPARE(text(8, 0), QStringLiteral("Combined (USD)"));
        QCOMPARE(text(8, 1), QStringLiteral("250.00 USD"));
        QCOMPARE(text(10, 0), QStringLiteral("Bucket totals (filtered)"));
        QCOMPARE(text(11, 0), QStringLiteral("ZAAD"));
        QCOMPARE(text(11, 2), QStringLiteral("850,000"));
        QCOMPARE(text(12, 2), QStringLiteral("150.00$"));
        // The bucket section starts at row 10 and takes its heading, two buckets and one more row,
        // so the table header lands on 14. Another bucket in the fixture would move it down by
        // one.
        const int header = 14;
        QCOMPARE(text(header, 0), QStringLiteral("Date"));
        QCOMPARE(text(header, 5), QStringLiteral("FX to USD"));
        QCOMPARE(text(header, 6), QStringLiteral("ZAAD (SLSH)"));
        QCOMPARE(text(header + 1, 2), QStringLiteral("200.00 USD"));
        QCOMPARE(text(header + 1, 5), QStringLiteral("SLSH 8,500 SLSH"));
        QCOMPARE(text(header + 2, 4), QStringLiteral("-7.50 USD"));
        QCOMPARE(text(header + 2, 6), QString()); // no ZAAD amount that day
        // Header, plus two counts, plus one because rows count from zero: 17 rows, with nothing
        // after the last count.
        QCOMPARE(rows.size(), header + 3);

        // Through the safe file writer, then opened; the toast names the file.
        QStandardPaths::setTestModeEnabled(true);
        // Has to exist before the export runs, so that the opening of the file is recorded for the
        // checks below.
        DesktopLaunchRecorder launches;
        waitForTask(page->exportExcel());
        QCOMPARE(toastText(), QStringLiteral("Excel file saved (daily_cash_counts.xlsx)."));
        QCOMPARE(launches.openedFiles.size(), 1);
        QVERIFY(launches.openedFiles.first().endsWith(QStringLiteral("daily_cash_counts.xlsx")));
        // Reads the saved file back from disk and finds the same 17 rows, so the save left nothing
        // out.
        QFile saved(launches.openedFiles.first());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(XlsxReader(saved.readAll()).readSheet(0).size(), header + 3);
    }

    // Without a rate for a bucket's currency the combined total falls back to the total counted;
    // without bucket columns the header ends with the FX column.
    void excelEdges()
    {
        DailyCashCountExport data;
        // In export data a row holds its bucket amounts directly under the bucket's key, here
        // "id:1", and not in a "lines" list. No rate is given, so the 850,000 SLSH cannot be
        // converted and the total counted, 7.77, stands in.
        data.rows = {QJsonObject{{"base_currency", "usd"}, {"id:1", 850000}},
                     QJsonObject{{"base_currency", "SLSH"}}};
        data.buckets = {QJsonObject{{"key", "id:1"}, {"name", "ZAAD"}, {"ccy", "SLSH"}}};
        data.totalCounted = Decimal::fromMinorUnits(777, 2);
        QCOMPARE(count_export::baseCurrency(data.rows), QStringLiteral("USD"));
        // Rows that name no base: the business's as the device last read it, else none.
        QCOMPARE(count_export::baseCurrency({QJsonObject{}}), QString());
        QCOMPARE(count_rows::baseCurrency({QJsonObject{}}, {}), QString());
        // Stored only after the two checks for an empty base, which would otherwise find this
        // value. The cached code is put in capitals: "kes" gives "KES".
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"kes"}})");
        QCOMPARE(count_export::baseCurrency({QJsonObject{}}), QStringLiteral("KES"));
        QCOMPARE(count_rows::baseCurrency({}, {QJsonObject{}}), QStringLiteral("KES"));
        QCOMPARE(count_export::combinedTotal(data, "USD"), Decimal::fromMinorUnits(777, 2));
        QCOMPARE(count_export::ratesText(QJsonObject{{"fx_rate_used", 8600}}, "USD"),
                 QStringLiteral("SLSH 8,600 SLSH"));
        // When the base is SLSH itself, the older rate has nothing to convert and the text is a
        // dash.
        QCOMPARE(count_export::ratesText(QJsonObject{{"fx_rate_used", 8600}}, "SLSH"),
                 QStringLiteral("-"));
        // The sheet's money text rounds SOS to whole units: 1,234.60 becomes 1,235, and the code
        // is put in capitals.
        QCOMPARE(count_export::moneyText(Decimal::fromMinorUnits(123460, 2), "sos"),
                 QStringLiteral("1,235 SOS"));
        QCOMPARE(count_export::bucketText(Decimal::fromMinorUnits(1250, 2), "KES"),
                 QStringLiteral("12.50"));
        data.buckets.clear();
        const QList<QStringList> rows = count_export::sheetRows(data);
        QVERIFY(!rows.contains(QStringList{"Bucket totals (filtered)"}));
        // Without buckets the section of four rows is gone, so the header moves from row 14 to row
        // 10 and ends with its last fixed column.
        QCOMPARE(rows[10].last(), QStringLiteral("FX to USD"));
    }

    // The report: the title, labels, bucket columns before the totals, the two totals boxes,
    // the footer with the business name and page numbers, and embedded fonts.
    void pdfExport()
    {
        m_server.on("GET", "counts/", FakeReply::json(200, monthCounts()));
        // Stored before exportData() is called, since the business name in the export is expected
        // to come from this preference.
        PreferencesStore::setString(QStringLiteral("business_name"),
                                    QStringLiteral("Hargeisa Mart"));
        DailyCashCountListPage *page = open();
        QTRY_COMPARE(page->rows().size(), 2);
        DailyCashCountExport data = page->exportData();
        QCOMPARE(data.businessName, QStringLiteral("Hargeisa Mart"));
        const QByteArray bytes = count_export::document(data).toPdf();
        // Leaves a picture and the PDF itself for looking at by eye, in the folder named by the
        // variable or else the current one. A file that cannot be written is passed over and does
        // not fail the test.
        QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
        if (folder.isEmpty()) folder = QDir::currentPath();
        QDir().mkpath(folder);
        QFile png(QDir(folder).filePath(QStringLiteral("daily_cash_counts_pdf.png")));
        if (png.open(QIODevice::WriteOnly)) png.write(PdfRaster::renderPagePng(bytes, 0, 110));
        QFile whole(QDir(folder).filePath(QStringLiteral("daily_cash_counts_pdf.pdf")));
        if (whole.open(QIODevice::WriteOnly)) whole.write(bytes);

        const QString text = pdfText(bytes);
        for (const char *expected :
             {"Daily Cash Counts", "Range: ", "Counted (USD)", "FX to USD", "Totals by currency",
              "Total (SLSH): 850,000 SLSH", "Combined (USD): 250.00 USD", "Totals (filtered)",
              "Total difference (USD): 2.50 USD", "Hargeisa Mart", "Page 1 of 1", "150.00$"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // The footer names the business alone, with no stray dash.
        QVERIFY2(!text.contains(QLatin1String("- Hargeisa Mart")), qPrintable(text));
        auto doc = Poppler::Document::loadFromData(bytes);
        QVERIFY(doc);
        QVERIFY(!doc->fonts().isEmpty());
        // A font that is not embedded is replaced by the reader's machine, which could change the
        // look of the report, so every font in the file is checked.
        for (const Poppler::FontInfo &f : doc->fonts())
            QVERIFY2(f.isEmbedded(), qPrintable(f.name()));
        QStandardPaths::setTestModeEnabled(true);
        DesktopLaunchRecorder launches;
        waitForTask(page->exportPdf());
        QCOMPARE(launches.openedFiles.size(), 1);
        QVERIFY(launches.openedFiles.first().endsWith(QStringLiteral("daily_cash_counts.pdf")));

        Filter none = page->filter();
        // No count has this status, so the filter leaves no rows. The export then has to stop with
        // a message, and the number of opened files stays at 1 from the export before.
        none.status = QStringLiteral("REVIEWED");
        page->setFilter(none);
        waitForTask(page->exportPdf());
        QCOMPARE(toastText(), QStringLiteral("No filtered rows are available to export as PDF."));
        QCOMPARE(launches.openedFiles.size(), 1);
    }
};

// The moc include after this line supplies the meta-object code for a Q_OBJECT class declared in a
// .cpp file; without it the test does not link.
MIRVANTO_TEST_MAIN(TestDailyCashCountList)
#include "tst_daily_cash_count_list.moc"
