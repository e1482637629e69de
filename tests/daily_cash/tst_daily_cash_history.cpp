/*
 * Checks the session history from the JSON row to the printed page: reading rows, filtering and
 * sorting them, formatting amounts, showing them in the tab and exporting them as a PDF. The plain
 * functions are called directly on rows built by the helpers, while the tab runs against a fake
 * server with prepared replies. The tab starts loading by itself once it is opened, so a case must
 * register its routes before calling open(). PDF output is read back with Poppler, so the checks
 * see the text and fonts that really reached the document.
 */
#include "core/network/api_client.h"
#include "features/admin/daily_cash/session_history.h"
#include "features/admin/daily_cash/session_history_pdf.h"
#include "features/admin/daily_cash/session_history_tab.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/network_watch.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include <poppler-qt6.h>

using namespace mirvanto;
using namespace mirvanto::test;
using namespace mirvanto::session_history;

namespace {

// Sends times in UTC, so a local time near midnight may carry another date in the JSON and must
// come back to the local day when read.
QString iso(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate);
}

QJsonObject session(int id, const QDateTime &opened, const QString &status = "CLOSED")
{
    return QJsonObject{{"id", id},
                       {"session_count", id},
                       {"status", status},
                       {"opened_at", iso(opened)},
                       {"user_username", "cashier1"},
                       {"shift_name", "Morning"},
                       {"opening_expected_usd", "10.00"},
                       {"closing_total_counted_usd", "105.00"},
                       {"closing_expected_usd", "100.00"},
                       {"closing_difference_usd", "5.00"}};
}

// Throws UserFacingError when the JSON breaks the reading rules, which readsRows relies on.
DailyCashSessionHistory row(const QJsonObject &json)
{
    return DailyCashSessionHistory::fromJson(json);
}

// Gives an empty text when no toast is up, so a case can also check that nothing was said.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Returns the text of all pages as one line. Runs of white space are collapsed, so a phrase is
// found even where the layout broke it over two lines. Bytes that don't load as a PDF give an
// empty text and leave the page count as it was.
QString pdfText(const QByteArray &bytes, int *pages = nullptr)
{
    auto doc = Poppler::Document::loadFromData(bytes);
    if (!doc) return QString();
    if (pages) *pages = doc->numPages();
    QStringList out;
    for (int i = 0; i < doc->numPages(); ++i)
        out << doc->page(i)->text(QRectF()).simplified();
    // The extracted text keeps the font's ligatures ("ff", "fi"): spell them out.
    return out.join(u' ')
        .replace(QChar(0xFB00), QStringLiteral("ff"))
        .replace(QChar(0xFB01), QStringLiteral("fi"));
}

// A document without any fonts fails too; otherwise one that lost all its text would pass.
bool fontsEmbedded(const QByteArray &bytes)
{
    auto doc = Poppler::Document::loadFromData(bytes);
    if (!doc) return false;
    const auto fonts = doc->fonts();
    if (fonts.isEmpty()) return false;
    for (const Poppler::FontInfo &f : fonts) {
        if (!f.isEmbedded()) return false;
    }
    return true;
}

// Leaves the first page as an image and the whole report as a PDF for people to look at. A file
// that can't be opened is skipped, so this never decides a test.
void savePng(const QByteArray &pdf, const QString &name)
{
    QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QDir::currentPath();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (file.open(QIODevice::WriteOnly)) file.write(PdfRaster::renderPagePng(pdf, 0, 110));
    QFile whole(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    if (whole.open(QIODevice::WriteOnly)) whole.write(pdf);
}

} // namespace

class TestDailyCashHistory : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    std::unique_ptr<SalesAccessScope> m_scope;
    // Set anew by each case that shows a tab. The tab is handed to m_scope and nothing in this
    // class deletes it directly.
    SessionHistoryTab *m_tab = nullptr;

    // The server starts first because its address is needed for the client, and the client is
    // reset before it gets the address and token, so nothing set by an earlier case carries over.
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // By default no session is open. A case that needs one registers its own reply for this
        // path.
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
    }
    // The print hook set in exportFromTheTab holds a reference to a local variable of that case,
    // so it must not outlive the case. exportOpensThePrintDialog also needs it gone to reach the
    // real dialog.
    void tearDown() override
    {
        m_scope.reset();
        SessionHistoryPrintSeam::clear();
    }

    // Shows a new tab inside a scope that gives it its access rights. The default width gets the
    // table; the card layout appears when the window is narrow, as at 480 in loadsAndShowsWide.
    SessionHistoryTab *open(SalesAccessPtr access = SalesAccess::admin(), int width = 1200)
    {
        m_tab = new SessionHistoryTab;
        m_scope = std::make_unique<SalesAccessScope>(std::move(access), m_tab);
        m_scope->resize(width, 760);
        m_scope->show();
        return m_tab;
    }

private Q_SLOTS:
    // The lighter session reading: required integer id, strict texts, lenient counts, amounts
    // in exact hundredths, and the label rule.
    void readsRows_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("opening");
        QTest::addColumn<int>("counts");
        // A label of spaces counts as missing, and the session count 3 is preferred to the id 41.
        QTest::newRow("blank label, count 3")
            << QJsonObject{{"id", 41}, {"session_label", "   "}, {"session_count", 3}}
            << "Session 3" << qint64(0) << 0;
        // The count written as the text "2" is still read as 2, and 125.50 becomes 12550
        // hundredths.
        QTest::newRow("no count: the id")
            << QJsonObject{{"id", 41}, {"counts_count", "2"}, {"opening_expected_usd", "125.50"}}
            << "Session 41" << qint64(12550) << 2;
        // An amount that isn't a number becomes zero instead of failing the row, and a count of
        // 2.9 is cut to 2, not rounded to 3.
        QTest::newRow("trimmed label, bad amount") << QJsonObject{{"id", 1},
                                                                  {"session_label", " Late "},
                                                                  {"opening_expected_usd", "x"},
                                                                  {"counts_count", 2.9}}
                                                   << "Late" << qint64(0) << 2;
    }
    void readsRows()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, label);
        QFETCH(qint64, opening);
        QFETCH(int, counts);
        const DailyCashSessionHistory s = row(json);
        QCOMPARE(s.sessionLabel(), label);
        QCOMPARE(s.openingExpected, Decimal::fromMinorUnits(opening, 2));
        QCOMPARE(s.countsCount, counts);
        // None of the rows has a status, so a missing one reads as OPEN.
        QCOMPARE(s.status, QStringLiteral("OPEN"));
        QVERIFY(!s.closedAt);
        // An id given as text, a status given as a number and a missing id each reject the whole
        // row.
        for (const QJsonObject &bad :
             {QJsonObject{{"id", "7"}}, QJsonObject{{"id", 7}, {"status", 3}}, QJsonObject{}})
            QVERIFY_THROWS_EXCEPTION(UserFacingError, row(bad));
    }

    // Day range with inclusive ends whatever the times; open sessions first, newest first;
    // cashier choices trimmed, distinct and in character-code order.
    void viewFiltersAndSorts()
    {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        // The range is asked for at 08:00, yet session 3, opened today at 23:00, must still fall
        // inside it: the last day counts to its end.
        const auto [from, to] = thisMonth(QDateTime(today, QTime(8, 0)));
        // Session 1 opens five minutes after the month begins and session 2 five minutes before
        // it, so they stand on either side of the range's start. The lower-case "open" of session
        // 4 must count as open too.
        QList<DailyCashSessionHistory> all = {
            row(session(1, QDateTime(first, QTime(0, 5)))),
            row(session(2, QDateTime(first.addDays(-1), QTime(23, 55)))),
            row(session(3, QDateTime(today, QTime(23, 0)))),
            row(session(4, QDateTime(first, QTime(9, 0)), "open")),
        };
        // A padded name and one that differs only in case: the first must merge with "cashier1",
        // the second must stay apart.
        all[1].cashier = QStringLiteral(" cashier1 ");
        all[2].cashier = QStringLiteral("Cashier1");
        Filter f{from, to, {}, {}};
        QList<qint64> ids;
        for (const auto &s : inView(all, f))
            ids << s.id;
        // Session 4 leads because it is open, though it was opened before session 3; the closed
        // ones follow from newest to oldest, and session 2 is out of the month.
        QCOMPARE(ids, (QList<qint64>{4, 3, 1}));
        // Capital letters have lower character codes than small ones, so "Cashier1" comes first.
        QCOMPARE(cashiers(all), (QStringList{"Cashier1", "cashier1"}));
        f.from.reset();
        f.cashier = QStringLiteral("cashier1");
        ids.clear();
        for (const auto &s : inView(all, f))
            ids << s.id;
        // Without a start, session 2 comes back, and its padded cashier name still matches the
        // filter. Session 3 drops out because the case of the name counts.
        QCOMPARE(ids, (QList<qint64>{4, 1, 2}));
        // A start after the end gives an empty view and not an error.
        f.from = QDateTime(today.addDays(1), QTime(0, 0));
        f.cashier.clear();
        QVERIFY(inView(all, f).isEmpty());
        QCOMPARE(rangeLabel(std::nullopt, std::nullopt), QStringLiteral("All dates"));
        // An end that isn't set is written as three dots.
        QCOMPARE(rangeLabel(QDateTime(QDate(2025, 3, 1), QTime()), std::nullopt),
                 QStringLiteral("2025-03-01 - ..."));
        QCOMPARE(filtersLabel("ann", "Morning"), QStringLiteral("Cashier: ann | Shift: Morning"));
    }

    void amounts_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << qint64(123450) << false << "1234.50";
        // Without the sign option the minus is dropped as well, so -12.50 reads 12.50. The opening
        // total in printedReport relies on this.
        QTest::newRow("negative unsigned") << qint64(-1250) << false << "12.50";
        QTest::newRow("negative signed") << qint64(-250) << true << "-2.50";
        QTest::newRow("positive signed") << qint64(500) << true << "+5.00";
        // Zero gets no plus sign.
        QTest::newRow("zero signed") << qint64(0) << true << "0.00";
    }
    void amounts()
    {
        QFETCH(qint64, cents);
        QFETCH(bool, sign);
        QFETCH(QString, text);
        QCOMPARE(formatAmount(Decimal::fromMinorUnits(cents, 2), sign), text);
    }

    // The tab loads the history and the open session; the wide view shows this month's
    // sessions, their count and totals; hiding columns narrows the table.
    void loadsAndShowsWide()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QJsonObject other = session(2, now.addSecs(-60));
        // With the 5.00 of session 1 this makes a total difference of -2.50, which shows that the
        // signs are kept in the sum.
        other.insert("closing_difference_usd", "-7.50");
        other.insert("closed_at", QJsonValue::Null);
        m_server.on("GET", "sessions/",
                    FakeReply::json(200, QJsonArray{session(1, now.addSecs(-120)), other}));
        // The open session is answered once the test has seen it loading.
        auto seenLoading = std::make_shared<std::promise<void>>();
        // The handler waits on a future while the test goes on checking the tab, and the promise
        // is held through a shared pointer so that it lives as long as it is needed.
        m_server.on("GET", "sessions/current/",
                    [answer = FakeReply::json(200, session(9, now, "OPEN")),
                     held = seenLoading->get_future().share()](const FakeRequest &) {
                        // The wait has a limit, so a check that fails before the promise is set
                        // can't block the handler for good.
                        held.wait_for(std::chrono::seconds(30));
                        return answer;
                    });
        SessionHistoryTab *tab = open();
        QTRY_COMPARE(tab->sessions().size(), 2);
        // The history is asked for without a status filter, so open and closed sessions come in
        // one list.
        QVERIFY(!m_server.requestsTo("GET", "sessions/").first().hasQuery("status"));
        // The list is already there while the open session is still awaited: the two loads don't
        // wait for each other.
        QCOMPARE(tab->openSessionLabel(), QStringLiteral("Loading..."));
        seenLoading->set_value();
        QTRY_VERIFY(tab->currentOpen());
        QCOMPARE(tab->openSessionLabel(),
                 QStringLiteral("Session 9 - Morning - ") + now.toString("yyyy-MM-dd"));
        QCOMPARE(findByName<QLabel>(tab, "sessionHistoryRowCount")->text(),
                 QStringLiteral("2 rows"));
        QCOMPARE(findByName<QLabel>(tab, "sessionHistoryTotalDiff")->text(),
                 QStringLiteral("-2.50"));
        auto *table = findByName<QTableWidget>(tab, "sessionHistoryTable");
        QCOMPARE(table->columnCount(), 13);
        // Session 2 was opened a minute after session 1, so it takes the first row.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Session 2"));
        saveScreenshot(m_scope.get(), QStringLiteral("daily_cash_session_history_wide"));

        DailyCashTableView view = tab->tableView();
        // Switches off every column that can be hidden. The two that remain are the session and
        // its date, the same pair sessionHistoryHeadings gives for an empty choice.
        for (auto &entry : view.columns)
            entry.second = false;
        tab->setTableView(view);
        // Looked up again rather than reusing the earlier pointer, as a change of columns may put
        // a new table in place.
        table = findByName<QTableWidget>(tab, "sessionHistoryTable");
        QCOMPARE(table->columnCount(), 2);

        m_scope->resize(480, 760);
        QTRY_VERIFY(tab->isNarrow());
        QCOMPARE(findByName<QLabel>(tab, "sessionHistoryCardSessions")->text(),
                 QStringLiteral("2"));
        saveScreenshot(m_scope.get(), QStringLiteral("daily_cash_session_history_narrow"));
    }

    // The sessions' history, table and cards, fits 420, 800 and 1400 px windows in both themes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before the tab is built and kept until the case ends, so the whole check runs in one
        // theme.
        const InAppearance appearance(dark);
        const QDateTime now = QDateTime::currentDateTime();
        m_server.on("GET", "sessions/",
                    FakeReply::json(200, QJsonArray{session(1, now.addSecs(-120)),
                                                    session(2, now.addSecs(-60))}));
        SessionHistoryTab *tab = open(SalesAccess::admin(), fitWidths().first());
        QTRY_COMPARE(tab->sessions().size(), 2);
        // Waits for outstanding requests, since a late reply could change the layout while it is
        // being measured.
        QTRY_VERIFY(NetworkWatch::idle());
        checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_daily_cash_session_history"), 900,
                              dark);
    }

    // The totals' captions name the business's base currency, never "USD" by default; before
    // the currency is known they name none.
    void captionsNameTheBase()
    {
        m_server.on("GET", "sessions/",
                    FakeReply::json(200, QJsonArray{session(1, QDateTime::currentDateTime())}));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "KES"},
                                                     {"enabled_currencies", QJsonArray{"KES"}},
                                                     {"auto_currency_exchange_enabled", false}}));
        auto *bare = new SessionHistoryTab;
        // This tab has no parent, so the pointer owns it and frees it even when a check fails.
        std::unique_ptr<QWidget> unscoped(bare);
        // Outside a currency scope there is no currency to name, and the label stays empty.
        QCOMPARE(bare->summaryCurrencyLabel(), QString());
        m_tab = new SessionHistoryTab;
        // Built by hand instead of through open(), because the currency scope has to sit between
        // the tab and the access scope.
        auto *currency = new TilloraCurrencyDisplayScope(m_tab);
        m_scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), currency);
        m_scope->resize(1200, 760);
        m_scope->show();
        // The currency is known only after the settings reply has come in, so this has to be
        // waited for.
        QTRY_COMPARE(m_tab->summaryCurrencyLabel(), QStringLiteral("KES"));
        QTRY_VERIFY(showsText(m_tab, QStringLiteral("Opening expected (KES)")));
        QVERIFY(!showsText(m_tab, QStringLiteral("Opening expected (USD)")));
    }

    // What a failed or odd load shows in place of the list; the list already held stays.
    void failedLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The server's own detail text isn't shown; the user gets the fixed message.
        QTest::newRow("server error")
            << 500 << QByteArray("{\"detail\":\"x\"}") << "Could not load sessions history.";
        // The list must be a bare array. A page object with results inside is treated as no data,
        // even with status 200.
        QTest::newRow("page object")
            << 200 << QByteArray("{\"results\":[],\"next\":null}") << "No data found for sessions.";
        // The id is text, which the row reader refuses, and one such row fails the whole load.
        QTest::newRow("bad row") << 200 << QByteArray("[{\"id\":\"1\"}]")
                                 << "Connection failed: Unexpected session data.";
        // An empty message marks the row that is no failure: the tab shows its empty state instead
        // of the error panel.
        QTest::newRow("empty list") << 200 << QByteArray("[]") << QString();
    }
    void failedLoads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server.on("GET", "sessions/", FakeReply::json(status, body));
        // Created before the tab opens so that it counts the first load as well.
        NetworkWatch watch;
        SessionHistoryTab *tab = open();
        QTRY_COMPARE(watch.finished(QStringLiteral("/sessions/")), 1);
        // The request can be finished before the tab has dealt with its reply, so the loading
        // state is awaited separately.
        QTRY_VERIFY(!tab->isLoading());
        if (message.isEmpty()) {
            QVERIFY(!tab->errorText());
            QVERIFY(findByName<QLabel>(tab, "sessionHistoryEmpty")->isVisible());
            return;
        }
        QCOMPARE(tab->errorText().value_or(QString()), message);
        auto *failure = findByName<TilloraLoadFailurePanel>(tab, "sessionHistoryError");
        QCOMPARE(failure->message(), message);
        // Retry loads again.
        m_server.on("GET", "sessions/", FakeReply::json(200, QByteArray("[]")));
        click(failure->retryButton());
        QTRY_COMPARE(watch.finished(QStringLiteral("/sessions/")), 2);
        // A good reply after a retry must also clear the earlier error.
        QTRY_VERIFY(!tab->isLoading() && !tab->errorText());
    }

    // A slow first load that answers after a later one changes nothing.
    void latestLoadWins()
    {
        // Atomic because the server's handler doesn't run in step with the test that reads the
        // count.
        std::atomic<int> calls = 0;
        const QDateTime now = QDateTime::currentDateTime();
        m_server.on("GET", "sessions/", [&calls, now](const FakeRequest &) {
            const int n = ++calls;
            // The first call answers last and with one row, the second at once with two, so the
            // number of rows tells which reply the tab kept.
            if (n == 1) return FakeReply::json(200, QJsonArray{session(1, now)}).delayed(600);
            return FakeReply::json(200, QJsonArray{session(2, now), session(3, now)});
        });
        NetworkWatch watch;
        SessionHistoryTab *tab = open();
        // The first request must have reached the server before the second is sent, or the two
        // could swap their replies.
        QTRY_COMPARE(calls.load(), 1);
        tab->fetchSessionsHistory();
        QTRY_COMPARE(tab->sessions().size(), 2);
        // Only when the slow reply has arrived as well does the next check prove anything; before
        // that, two rows would be there in either case.
        QTRY_COMPARE(watch.finished(QStringLiteral("/sessions/")), 2);
        QCOMPARE(tab->sessions().size(), 2);
        QVERIFY(!tab->isLoading());
    }

    // Without a sessions right the tab says so and asks the server nothing.
    void checksItsRight()
    {
        // The route would answer normally, so an empty request log means that the tab didn't ask,
        // not that a request failed.
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        SessionHistoryTab *tab =
            open(SalesAccess::fromPermissionCodes(false, {QStringLiteral("sales.create")}));
        NetworkWatch watch;
        QTRY_VERIFY(findByName<QLabel>(tab, "sessionHistoryDenied")->isVisible());
        // An explicit refresh must respect the missing right as well, not just the load on
        // opening.
        waitForTask(tab->refresh());
        QVERIFY(m_server.requestsTo("GET", "sessions/").isEmpty());
        QCOMPARE(watch.finished(), 0);
    }

    // The printed report: the visible columns, the labels and totals in plain USD with the
    // difference coloured by its text, every page's fonts embedded, two hundred sessions over
    // several landscape pages.
    void printedReport()
    {
        // All times are fixed so that the dates in the report can be compared as text.
        const QDateTime opened(QDate(2025, 3, 4), QTime(8, 15));
        SessionHistoryReport report;
        report.columns = {{"closedAt", true}, {"closeNote", true}, {"diff", true}};
        report.baseCurrency = QStringLiteral("USD");
        report.openSessionLabel = QStringLiteral("None");
        report.rangeLabel = QStringLiteral("2025-03-01 - 2025-03-31");
        report.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(9, 30));
        // Each session opens an hour before the previous one, and each has a difference of 5.00,
        // so the total is 200 x 5.00 = 1000.00.
        for (int i = 0; i < 200; ++i)
            report.sessions << row(session(i + 1, opened.addSecs(-i * 3600)));
        report.totals = totalsOf(report.sessions);
        // Replaces the real sum with -12.50 to show that the opening total is printed without its
        // sign, as 12.50.
        report.totals.opening = Decimal::fromMinorUnits(-1250, 2);
        // Session and date always lead, and the chosen columns follow in the report's own order:
        // the difference stands before the closing note although it was listed after it.
        QCOMPARE(sessionHistoryHeadings(report.columns),
                 (QStringList{"Session", "Date", "Closed at", "Diff", "Closing note"}));
        // A missing closing time and a missing note are each printed as a dash, so no cell is left
        // blank.
        QCOMPARE(sessionHistoryCells(report).first(),
                 (QStringList{"Session 1", "2025-03-04", "-", "+5.00", "-"}));
        QCOMPARE(sessionHistoryHeadings({}), (QStringList{"Session", "Date"}));

        const QByteArray bytes = sessionHistoryDocument(report).toPdf();
        savePng(bytes, QStringLiteral("daily_cash_session_history_pdf"));
        int pages = 0;
        const QString text = pdfText(bytes, &pages);
        QVERIFY(pages > 2);
        // "Session 200" is the last row, so finding it shows that no rows were lost at the page
        // breaks. A failed check names the text that wasn't found.
        for (const char *expected :
             {"Mirvanto - Daily Cash Sessions", "Open session: None",
              "Date range: 2025-03-01 - 2025-03-31", "Generated: 2025-03-05 09:30",
              "Total sessions: 200", "Opening expected (USD)", "12.50", "Closing difference (USD)",
              "+1000.00", "Powered by Mirvanto", "Session 200"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // The closing line appears once in the whole document and isn't repeated on each page.
        QCOMPARE(text.count(QStringLiteral("Powered by Mirvanto")), 1);
        QVERIFY(fontsEmbedded(bytes));
        // The captions name the business's base currency.
        report.baseCurrency = QStringLiteral("kes");
        // Two rows are enough for the captions, and the lower-case code must be printed in
        // capitals.
        report.sessions = report.sessions.mid(0, 2);
        const QString kes = pdfText(sessionHistoryDocument(report).toPdf(), &pages);
        QVERIFY(kes.contains(QLatin1String("Opening expected (KES)")));
        QVERIFY(!kes.contains(QLatin1String("(USD)")));

        // The colour is chosen from the formatted text: "-3.46" is red, "+0.01" green and zero
        // grey.
        QCOMPARE(sessionHistoryDiffColor(formatAmount(Decimal::fromMinorUnits(-346, 2), true)),
                 QColor(0xB7, 0x1C, 0x1C));
        QCOMPARE(sessionHistoryDiffColor(formatAmount(Decimal(), true)), QColor(0x42, 0x42, 0x42));
        // A plus sign alone doesn't make the figure green; the amount behind it has to differ from
        // zero.
        QCOMPARE(sessionHistoryDiffColor(QStringLiteral("+0.00")), QColor(0x42, 0x42, 0x42));
        QCOMPARE(sessionHistoryDiffColor(formatAmount(Decimal::fromMinorUnits(1, 2), true)),
                 QColor(0x1B, 0x5E, 0x20));
    }

    // Export PDF from the tab: nothing in view warns; otherwise the report of the sessions in
    // view goes to the printer.
    void exportFromTheTab()
    {
        const QDateTime now = QDateTime::currentDateTime();
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{session(5, now)}));
        QByteArray printed;
        // Catches the finished PDF in place of the printer, so the export can run without a
        // dialog.
        SessionHistoryPrintSeam::set([&printed](const QByteArray &pdf) { printed = pdf; });
        SessionHistoryTab *tab = open();
        // The export takes the sessions the tab already holds, so the load has to be done first.
        QTRY_COMPARE(tab->sessions().size(), 1);
        waitForTask(tab->exportPdf());
        QVERIFY(pdfText(printed).contains(QStringLiteral("Session 5")));
        Filter none = tab->filter();
        // The only session belongs to the shift "Morning", so this filter leaves nothing in view
        // though the list itself is still loaded.
        none.shift = QStringLiteral("Night");
        tab->setFilter(none);
        // Emptied so that the bytes of the first export can't be taken for a second one.
        printed.clear();
        waitForTask(tab->exportPdf());
        QVERIFY(printed.isEmpty());
        QCOMPARE(toastText(), QStringLiteral("No sessions found in this filter to export."));
    }

    // Without the seam the report goes to the system print dialog over the tab; cancelling it
    // prints nothing and says nothing.
    void exportOpensThePrintDialog()
    {
        QWidget window;
        window.show();
        SessionHistoryReport report;
        report.sessions << row(session(1, QDateTime::currentDateTime()));
        QByteArray shown;
        QWidget *parent = nullptr;
        // Answers the dialog when it appears: it notes the class and parent while the dialog
        // exists, then rejects it so that the awaited export can end.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            shown = dialog->metaObject()->className();
            parent = dialog->parentWidget();
            dialog->reject();
        });
        waitForTask(exportSessionHistoryPdf(&window, report));
        QCOMPARE(shown, QByteArray("QPrintDialog"));
        // The dialog must belong to the window that was passed in, so that it opens over it.
        QCOMPARE(parent, &window);
        // Cancelling is the user's choice and no failure, so no toast may appear.
        QVERIFY(toastText().isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestDailyCashHistory)
#include "tst_daily_cash_history.moc"
