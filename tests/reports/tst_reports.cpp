// The reports page: its client against the fake server, the reply readers and text rules, the
// dispatch by report key, the statements and panels, the page's loads, exports and layouts.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_content.h"
#include "features/admin/reports/report_metric_grid.h"
#include "features/admin/reports/report_panels.h"
#include "features/admin/reports/report_rows_view.h"
#include "features/admin/reports/report_statements.h"
#include "features/admin/reports/report_tables.h"
#include "features/admin/reports/report_text_widths.h"
#include "features/admin/reports/reports_api.h"
#include "features/admin/reports/reports_page.h"
#include "features/admin/reports/reports_ui.h"
#include "platform/app_folders.h"
#include "platform/preferences_store.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;
using namespace mirvanto::report_reply;

namespace {

// Turns each single quote into a double one, so that JSON can be written in C++ literals without
// escapes. The price is that no fixture text may contain an apostrophe: it would end the JSON
// string early.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Wraps the text in an array before parsing and takes the first element out again, because
// QJsonDocument is built around an array or an object at the top. That way a bare value such as
// 'x' can be read by the same helper.
QJsonValue parse(const char *text)
{
    const QByteArray raw = j(text);
    return QJsonDocument::fromJson("[" + raw + "]").array().first();
}

// Anything but an object, malformed text included, comes back as an empty object. A typing slip in
// a fixture therefore shows up as missing fields in a test, not as a parse error.
QJsonObject obj(const char *text)
{
    return parse(text).toObject();
}

// Reads the rows through asRows, the reader the reports themselves use, so the rows handed to the
// functions under test have passed the same filter as rows from a server reply.
QList<QJsonObject> rowsOf(const char *text)
{
    return asRows(parse(text));
}

// A dollar business whose display figures are not read yet.
TilloraCurrencyDisplayData dollarsNotLoaded()
{
    TilloraCurrencyDisplayData d;
    d.baseCurrency = d.displayCurrency = QStringLiteral("USD");
    return d;
}

// Rates are units for one unit of the base. With 130 for KES, a row of 1300 KES is shown as 10.00$
// in cellTexts. Exchange is switched on only when the display currency differs from the base, as
// in the test that shows a dollar business in SLSH.
TilloraCurrencyDisplayData loadedData(const QString &base = QStringLiteral("USD"),
                                      const QString &display = QStringLiteral("USD"))
{
    TilloraCurrencyDisplayData d;
    d.loaded = true;
    d.autoExchange = base != display;
    d.baseCurrency = base;
    d.displayCurrency = display;
    d.rates = {{base, Decimal::fromInt(1)},
               {QStringLiteral("KES"), Decimal::fromInt(130)},
               {QStringLiteral("SLSH"), Decimal::fromInt(8500)}};
    return d;
}

// Five reports, the last of them not available. Tests count on the number and the order: the
// sidebar has six entries with "Back Home" added, and entry 4 is the locked one.
QJsonObject reportList()
{
    return obj("{'results':[{'key':'profit-loss','title':'Profit & Loss','available':true},"
               "{'key':'financial-position','title':'Financial Position','available':true},"
               "{'key':'sales','title':'Sales by Customer','available':true},"
               "{'key':'general-ledger','title':'General Ledger','available':true},"
               "{'key':'fixed-assets','title':'Fixed Assets','available':false}]}");
}

// The figures agree with each other, so ratios can be checked by hand: 12000 less 7200 is 4800
// gross profit, and less 1000 and 800 leaves 3000. One summary label carries "(USD)" and one value
// is a number instead of a text, to exercise the lookup and the reader. The branch name in the
// filters differs from the names serveList() gives its branches.
QJsonObject profitLossReply()
{
    return obj(
        "{'report':{'title':'Profit & Loss'},'filters':{'branch_name':'Main Store'},"
        "'summary':[{'label':'Net revenue (USD)','value':'12000'},"
        "{'label':'Gross profit','value':4800},{'label':'Operating expenses','value':'1800'},"
        "{'label':'Profit for the period','value':'3000'}],"
        "'sections':[{'title':'Statement of Profit or Loss','columns':['Account','Amount (USD)'],"
        "'rows':[{'account':'Revenue','row_type':'heading'},"
        "{'account':'Sales','amount_usd':'12000'},"
        "{'account':'Net revenue','amount_usd':'12000','row_type':'subtotal'},"
        "{'account':'Less: Cost of sales','amount_usd':'-7200'},"
        "{'account':'Gross profit','amount_usd':'4800','row_type':'subtotal'},"
        "{'account':'Less: Rent','amount_usd':'-1000'},"
        "{'account':'Less: Wages','amount_usd':'-800'},"
        "{'account':'Profit for the period','amount_usd':'3000','row_type':'total'}]}]}");
}

// Current assets are 3000 + 5000 = 8000, total assets 13000, and less 4000 of liabilities the net
// assets are 9000. "Inventory" has a supporting schedule while "Inventories", with an amount of
// zero, has none. The supplier's row holds two different balances, so a test can tell which field
// was read.
QJsonObject financialPositionReply()
{
    return obj(
        "{'report':{'title':'Balance Sheet'},"
        "'summary':[{'label':'Non-current assets','value':'5000'},"
        "{'label':'Total current assets','value':'8000'},{'label':'Total assets','value':'13000'},"
        "{'label':'Total liabilities','value':'4000'},{'label':'Net assets','value':'9000'}],"
        "'sections':[{'title':'Statement of Financial Position','rows':["
        "{'account':'Current assets','row_type':'heading'},"
        "{'account':'Cash and cash equivalents','amount_usd':'3000'},"
        "{'account':'Inventory','amount_usd':'5000'},"
        "{'account':'Inventories','amount_usd':'0'},"
        "{'account':'Total current assets','amount_usd':'8000','row_type':'subtotal'},"
        "{'account':'Trade payables','amount_usd':'4000'},"
        "{'account':'Net assets','amount_usd':'9000','row_type':'total'}]},"
        "{'title':'Cash Schedule','columns':['Account','Balance (USD)'],"
        "'rows':[{'account':'Till','balance_usd':'3000'}]},"
        "{'title':'Inventory Valuation','columns':['Product','Valuation (USD)'],"
        "'rows':[{'product':'Rice','valuation_usd':'5000'}]},"
        "{'title':'Trade Payables','columns':['Supplier','Remaining (USD)'],"
        "'rows':[{'supplier':'Acacia','remaining_usd':'4000','outstanding_usd':'-6000'}]}]}");
}

// Built from edge cases. The summary has five entries for four cards, a count without a value and
// an entry without a label. The customer rows end with a negative total that names nobody. The
// invoices have eight columns, one more than the compact view shows.
QJsonObject salesReply()
{
    return obj(
        "{'summary':[{'label':'Net "
        "sales','value':'900'},{'label':'Invoices','kind':'count','value':12},"
        "{'label':'Customers','kind':'count'},{'value':'5','detail':''},{'label':'Fifth','value':'"
        "1'}],"
        "'sections':[{'title':'Revenue by "
        "Customer','rows':[{'customer':'Amina','total_usd':'600','sales_count':3},"
        "{'customer':'Omar','total_usd':'300'},{'total_usd':'-20'}]},"
        "{'title':'Sales Invoices','columns':['Date','Invoice Number','Customer','Branch','Status',"
        "'Currency','Description','Outstanding (USD)'],'rows':[{'date':'2026-12-01',"
        "'invoice_number':'INV-1','customer':'Amina','branch':'Main','status':'APPROVED',"
        "'currency':'USD','description':'A rather long description','outstanding_usd':'20'}]}]}");
}

// Nine ledger entries with a true running balance: entry i credits i * 125, and the balance i * (i
// + 1) * 62.5 is the sum so far. At i = 9 that gives 5625, the closing balance in the summary. The
// second section has neither columns nor rows, and the ledger view is expected to leave it out.
QJsonObject ledgerReply()
{
    QJsonArray rows;
    for (int i = 1; i <= 9; ++i)
        rows.push_back(
            QJsonObject{{"date", QStringLiteral("2026-03-%1").arg(i, 2, 10, QLatin1Char('0'))},
                        {"reference", QStringLiteral("INV-%1").arg(1000 + i)},
                        {"account", "Sales revenue"},
                        {"description", QStringLiteral("Sale to customer %1").arg(i)},
                        {"debit_usd", "0"},
                        {"credit_usd", QString::number(i * 125)},
                        {"balance_usd", QString::number(i * (i + 1) * 62.5)},
                        {"row_type", i == 9 ? "total" : "detail"}});
    return QJsonObject{
        {"summary", QJsonArray{QJsonObject{{"label", "Entries"}, {"kind", "count"}, {"value", 9}},
                               QJsonObject{{"label", "Closing balance"}, {"value", "5625"}}}},
        {"sections",
         QJsonArray{
             QJsonObject{{"title", "Sales revenue (4000)"},
                         {"columns", QJsonArray{"Date", "Reference", "Account", "Description",
                                                "Debit (USD)", "Credit (USD)", "Balance (USD)"}},
                         {"rows", rows}},
             QJsonObject{{"title", "Cash (1000)"}}}}};
}

// A journal section of `count` rows; with `mixed`, rows whose texts take the table's other ways:
// bold headings and totals, two lines, another script, tabs, blanks, trailing spaces, texts
// whose glyphs change with their neighbours ("2x4", "A->B"), amounts in another currency.
QJsonObject journalSection(int count, bool mixed)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // Even rows carry a debit and odd rows a credit, the other side being 0.00: row 4 debits
        // 14.00 and row 5 credits 15.00. The account numbers repeat after 40 rows and the dates
        // after 28, while descriptions and references stay different from row to row.
        QJsonObject row{
            {"date", QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QChar('0'))},
            {"account", QStringLiteral("1%1 Cash at bank").arg(i % 40, 3, 10, QChar('0'))},
            {"description", QStringLiteral("Sale invoice INV-%1 to a walk-in customer").arg(i)},
            {"reference", QStringLiteral("JE-%1").arg(70000 + i)},
            {"debit", QString::number(i % 2 ? 0 : 10 + i % 300, 'f', 2)},
            {"credit", QString::number(i % 2 ? 10 + i % 300 : 0, 'f', 2)},
            {"balance", QString::number(1000 + i * 1.5, 'f', 2)}};
        // Later assignments win where the conditions overlap. Row 0 is first a subtotal and then a
        // heading, and row 27 first loses its reference and then gets "Box 2x4 #27". Moving these
        // lines changes which texts the comparison with the plain table sees.
        if (mixed) {
            if (i % 7 == 0) row["row_type"] = "subtotal";
            if (i % 11 == 0) row["row_type"] = "heading";
            if (i % 5 == 0) row["description"] = QStringLiteral("Two\nlines %1").arg(i);
            if (i % 6 == 0) row["account"] = QStringLiteral("ሂሳብ %1 Cash").arg(i);
            if (i % 9 == 0) row["reference"] = QJsonValue();
            if (i % 4 == 0) row["currency"] = "KES";
            if (i % 8 == 3) row["reference"] = QStringLiteral("Box 2x4 #%1").arg(i);
            if (i % 8 == 5) row["reference"] = QStringLiteral("A->B %1   ").arg(i);
            if (i == 8) row["reference"] = QStringLiteral("x\ty\tz");
            if (i == 10) row["balance"] = "-123456789.5";
        }
        rows.append(row);
    }
    return QJsonObject{{"title", "Journal lines"},
                       {"columns", QJsonArray{"Date", "Account", "Description", "Reference",
                                              "Debit", "Credit", "Balance"}},
                       {"rows", rows}};
}

// A journal section of 16 rows whose texts take other glyphs with their neighbours: raised
// hyphens, brackets and colons between capitals or digits (also across blanks), a smiley, and
// long ones, elided.
QJsonObject contextSection()
{
    const QStringList texts{
        "JE-70001",        "2024-05-01 - 02",
        "0 - 4 Cash",      "(a0)",
        ":-) fees",        "AB-",
        "E-7 / V-1 (A)",   "4-a and 0- a",
        "Q3: 12-14",       "Fees & dues &",
        "(VAT) 16% - net", "-5 and N/A - B",
        "A - b, a - B",    "INV-12 (retail) walk-in customer of the week, paid in cash",
        "R&D: 2 - 3 (x)",  "Sale invoice INV-9 to a walk-in customer-"};
    QJsonObject section = journalSection(int(texts.size()), false);
    QJsonArray rows = section.value("rows").toArray();
    // The shifts of 3, 5 and 9 places, wrapped at 16, give each row a different mix and bring each
    // text into all three columns. Row 0 has "JE-70001" as account, "AB- Fees & dues &" as
    // description and "(a0)" as reference.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QJsonObject row = rows[i].toObject();
        row["account"] = texts[i];
        row["description"] = texts[(i + 5) % texts.size()] + " " + texts[(i + 9) % texts.size()];
        row["reference"] = texts[(i + 3) % texts.size()];
        // The row was taken out as a copy, so it has to be written back, just as the array goes
        // back into the section below.
        rows[i] = row;
    }
    section["rows"] = rows;
    return section;
}

// A plain QTableView set up as a section table's rows are, styled by the sheet of its card,
// with QTableView's own delegate and column sizing.
std::unique_ptr<QTableView> plainTwin(const ReportRowsView &view)
{
    auto twin = std::make_unique<QTableView>();
    // The twin reads the same model, so any difference in width or pixels comes from the view. A
    // view does not own its model: the section table has to outlive the twin.
    twin->setModel(view.model());
    twin->setFrameShape(QFrame::NoFrame);
    twin->setSelectionMode(QAbstractItemView::NoSelection);
    twin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twin->setWordWrap(false);
    twin->setShowGrid(false);
    twin->setTextElideMode(Qt::ElideRight);
    twin->verticalHeader()->hide();
    twin->verticalHeader()->setDefaultSectionSize(46);
    twin->horizontalHeader()->setFixedHeight(44);
    twin->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    twin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    twin->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rules belong to the card around the rows, not to the rows view itself, so the sheet is
    // taken from the parent.
    twin->setStyleSheet(view.parentWidget()->styleSheet());
    // QTableView measures only a limited number of rows for a column's width. Giving it the count
    // the section table uses makes both consider the same texts; otherwise a wide text further
    // down would set the widths apart.
    twin->horizontalHeader()->setResizeContentsPrecision(ReportSectionTable::fitRows(&view));
    twin->resizeColumnsToContents();
    // The measured width gets 16 px of air and is then held between 80 and 240: 50 becomes 66 and
    // is raised to 80, 100 becomes 116, and 300 is cut to 240.
    for (int c = 0; c < view.model()->columnCount(); ++c)
        twin->setColumnWidth(c, std::clamp(twin->columnWidth(c) + 16, 80, 240));
    twin->horizontalHeader()->setStretchLastSection(true);
    return twin;
}

// The balance sheet of financialPositionReply() for branch "Main" as at 31 March 2026, shown.
std::unique_ptr<QWidget> showFinancialPosition()
{
    // Splits the reply as the page's dispatch does: the first section is the statement, the others
    // are its supporting schedules. The dashboard is made without a parent, so the returned
    // pointer owns it and the caller must keep it for as long as its lines are used.
    const QJsonObject reply = financialPositionReply();
    const QList<QJsonObject> sections = asRows(reply.value("sections"));
    std::unique_ptr<QWidget> fp(report_statements::financialPositionDashboard(
        asRows(reply.value("summary")), sections.first(), sections.mid(1), QDate(2026, 3, 31),
        QStringLiteral("Main"), loadedData()));
    fp->resize(1300, 1400);
    fp->show();
    return fp;
}

} // namespace

// Each page test takes the same path: serveList() sets up good replies, a test replaces the ones
// it is about, openPage() builds a page in m_host, and settled() is polled before anything is
// read. The tests of readers, figures and widgets need no page and call the code directly.
class TestReports : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // A new temporary place for each test. Checks such as "Downloads is empty" rely on nothing
    // being left from an earlier export.
    std::unique_ptr<QTemporaryDir> m_folders;
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        // The address is read only after the server has started, and both address and token are in
        // place before a test makes its first client.
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_folders = std::make_unique<QTemporaryDir>();
        // Exports then land in the temporary folder and never among the files of whoever runs the
        // tests.
        AppFolders::setOverridesForTests(m_folders->filePath("Downloads"),
                                         m_folders->filePath("Documents"));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD'}")));
    }
    void tearDown() override
    {
        // The page goes before the folders and the server it uses, so that nothing still running
        // in it meets a missing folder or a stopped server.
        m_host.reset();
        AppFolders::resetForTests();
        m_folders.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        // Appearance belongs to the whole application. Going back to light keeps a test that ended
        // in dark from colouring the next one.
        useAppearance(false);
    }

    // Sets up a complete set of good replies. A route set again replaces its earlier reply, which
    // the tests use in both directions: they call this first and then break one route, and call it
    // again to mend the server before a retry. The number of branches decides whether the page
    // offers a branch filter.
    void serveList(int branches = 2, bool exportRight = true)
    {
        m_server.on("GET", "reports/", FakeReply::json(200, reportList()));
        QJsonArray rows;
        for (int i = 1; i <= branches; ++i)
            rows.push_back(QJsonObject{{"id", i}, {"name", QStringLiteral("Branch %1").arg(i)}});
        m_server.on("GET", "branches/", FakeReply::json(200, QJsonObject{{"results", rows}}));
        // Full access is denied in both cases, so the list of codes alone decides whether exports
        // are open.
        m_server.on("GET", "hr/permissions/me/",
                    FakeReply::json(200, QJsonObject{{"is_full_access", false},
                                                     {"permissions",
                                                      exportRight ? QJsonArray{"reports.export"}
                                                                  : QJsonArray{"reports.view"}}}));
        m_server.on("GET", "reports/profit-loss/", FakeReply::json(200, profitLossReply()));
        m_server.on("GET", "reports/financial-position/",
                    FakeReply::json(200, financialPositionReply()));
        m_server.on("GET", "reports/sales/", FakeReply::json(200, salesReply()));
        m_server.on("GET", "reports/general-ledger/", FakeReply::json(200, ledgerReply()));
    }

    // Opening a second page replaces the host and destroys the first page with it. Pointers from
    // an earlier call are dead afterwards, which is why tests that compare two pages keep the
    // first one's texts and not its widgets.
    ReportsPage *openPage(QSize size = QSize(1400, 900))
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ReportsPage(m_host.get());
        layout->addWidget(page);
        m_host->show();
        return page;
    }

    // True once the lists, the current report and the permissions have stopped loading. It says
    // nothing about success: a page showing an error is settled too, so tests check error() or
    // report() afterwards.
    static bool settled(ReportsPage *page)
    {
        return !page->isLoading() && !page->isLoadingReport() &&
               page->permissionsState() != ReportsPage::Permissions::Loading;
    }

private Q_SLOTS:
    // ---- Client --------------------------------------------------------------------------

    void listShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("keys");
        // Elements that are not objects are passed over, so the 3 and the 'x' between the two
        // reports leave just a and b.
        QTest::newRow("bare list") << j("[{'key':'a'},3,'x',{'key':'b'}]") << QStringList{"a", "b"};
        QTest::newRow("results") << j("{'results':[{'key':'a'}]}") << QStringList{"a"};
        QTest::newRow("null results")
            << j("{'results':null,'reports':[{'key':'r'}]}") << QStringList{"r"};
        // An empty "results" is still a list and is taken as the answer. Only when it is null, as
        // in the row above, does the reader go on to "reports".
        QTest::newRow("empty results win")
            << j("{'results':[],'reports':[{'key':'r'}]}") << QStringList{};
        QTest::newRow("neither") << j("{'rows':[{'key':'a'}]}") << QStringList{};
        QTest::newRow("a text") << j("'reports'") << QStringList{};
    }
    void listShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, keys);
        m_server.on("GET", "reports/", FakeReply::json(200, body));
        ReportsApi api;
        QStringList got;
        for (const QJsonObject &row : waitForTask(api.reports()))
            got.push_back(row.value("key").toString());
        QCOMPARE(got, keys);
    }

    void branchesAndReportQueries()
    {
        m_server.on("GET", "branches/",
                    FakeReply::json(200, j("[{'id':'2','name':'B','extra':1},'x',7]")));
        m_server.on("GET", "reports/sales/",
                    FakeReply::json(200, j("{'summary':[{'label':'Sales','value':1}]}")));
        ReportsApi api;
        const auto branches = waitForTask(api.branches());
        // The text and the number in the served list are dropped, and the one object left keeps
        // fields the client does not know, such as "extra".
        QCOMPARE(branches.size(), 1);
        QCOMPARE(branches.first().value("extra").toInt(), 1);
        QCOMPARE(m_server.lastRequest().queryValue("page_size"), QStringLiteral("200"));

        // Without a branch the query consists of the two dates alone. The exact count of two items
        // also proves that no empty branch parameter is sent.
        const ReportsQuery all{std::nullopt, QDate(2026, 3, 1), QDate(2026, 3, 5)};
        QVERIFY(!waitForTask(api.report(QStringLiteral("sales"), all)).isEmpty());
        FakeRequest sent = m_server.lastRequest();
        QCOMPARE(sent.query.queryItems().size(), 2);
        QCOMPARE(sent.queryValue("start_date"), QStringLiteral("2026-03-01"));
        QCOMPARE(sent.queryValue("end_date"), QStringLiteral("2026-03-05"));
        QCOMPARE(sent.header("Authorization"), QStringLiteral("Bearer token"));
        waitForTask(api.report(QStringLiteral("sales"), {3, all.start, all.end}));
        QCOMPARE(m_server.lastRequest().queryValue("branch"), QStringLiteral("3"));
        // A list where the report is due is a failure to read it.
        m_server.on("GET", "reports/sales/", FakeReply::json(200, j("[1,2]")));
        QVERIFY_THROWS_EXCEPTION(HttpFailure,
                                 waitForTask(api.report(QStringLiteral("sales"), all)));
    }

    // A report key must stay a single segment of the path. In "a/b?c" a bare slash would open
    // another segment and a bare question mark would start the query, so they travel as %2F and
    // %3F. The raw path is compared, because a decoded one would hide the difference.
    void keyIsOneEncodedSegment()
    {
        m_server.on("GET", "/api/reports/a%2Fb%3Fc/", FakeReply::json(200, j("{'summary':[1]}")));
        ReportsApi api;
        waitForTask(api.report(QStringLiteral("a/b?c"),
                               {std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 2)}));
        QCOMPARE(m_server.lastRequest().rawPath, QByteArray("/api/reports/a%2Fb%3Fc/"));
        // Percent-encoding leaves dots as they are, so ".." would still mean the parent folder.
        // The key is refused with an exception instead.
        QVERIFY_THROWS_EXCEPTION(UserFacingError, ReportsApi::reportPath(QStringLiteral("..")));
    }

    void exportNames_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted with spaces")
            << QByteArray("attachment; filename=\"Trial balance March.xlsx\"") << "excel"
            << "Trial balance March.xlsx";
        // An unquoted name ends at the semicolon, so the size parameter does not become part of
        // it.
        QTest::newRow("unquoted then params")
            << QByteArray("attachment; filename=tb.xlsx; size=10") << "excel"
            << "tb.xlsx";
        // The extended form is not read. The name then falls back to the report's key followed by
        // "_report" and the extension of the format.
        QTest::newRow("extended form only")
            << QByteArray("attachment; filename*=UTF-8''tb.xlsx") << "excel"
            << "trial-balance_report.xlsx";
        // Only the part after the last separator remains, whether that is a slash or a backslash,
        // so a name from the server cannot choose a folder.
        QTest::newRow("directories")
            << QByteArray("attachment; filename=\"../../x/y\\\\tb.pdf\"") << "pdf"
            << "tb.pdf";
        QTest::newRow("none for pdf") << QByteArray() << "pdf"
                                      << "trial-balance_report.pdf";
    }
    void exportNames()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, format);
        QFETCH(QString, name);
        FakeReply reply = FakeReply::bytes(200, "PK-bytes");
        // The row without a header leaves the header out altogether instead of sending an empty
        // one.
        if (!disposition.isEmpty()) reply = reply.withHeader("Content-Disposition", disposition);
        m_server.on("GET", "reports/trial-balance/export/", reply);
        ReportsApi api;
        const ReportsExport file = waitForTask(
            api.exportReport(QStringLiteral("trial-balance"),
                             {std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 31)}, format));
        QCOMPARE(file.fileName, name);
        QCOMPARE(file.bytes, QByteArray("PK-bytes"));
        const FakeRequest sent = m_server.lastRequest();
        QCOMPARE(sent.header("Accept"), QStringLiteral("*/*"));
        // Excel is the server's default and is asked for by leaving the parameter out; only
        // another format is named in the query.
        QCOMPARE(sent.hasQuery("file_format"), format != QLatin1String("excel"));
        if (format == QLatin1String("pdf"))
            QCOMPARE(sent.queryValue("file_format"), QStringLiteral("pdf"));
    }

    void exportEdges()
    {
        ReportsApi api;
        const ReportsQuery q{std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 31)};
        // An empty body with status 200 is not a failure at this level: the export comes back with
        // no bytes and the name made from the key.
        m_server.on("GET", "reports/sales/export/", FakeReply::empty(200));
        const ReportsExport empty = waitForTask(api.exportReport(QStringLiteral("sales"), q));
        QVERIFY(empty.bytes.isEmpty());
        QCOMPARE(empty.fileName, QStringLiteral("sales_report.xlsx"));
        // With two Content-Disposition headers there is no telling which name is meant, so the
        // client is expected to fail and not pick one of them.
        m_server.on("GET", "reports/sales/export/",
                    FakeReply::bytes(200, "x")
                        .withHeader("Content-Disposition", "attachment; filename=a.xlsx")
                        .withHeader("Content-Disposition", "attachment; filename=b.xlsx"));
        QVERIFY_THROWS_EXCEPTION(HttpFailure,
                                 waitForTask(api.exportReport(QStringLiteral("sales"), q)));
    }

    void messages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        // The server's own explanation is shown, trimmed at both ends. The next row has no detail
        // and gets the page's standard sentence for a refusal.
        QTest::newRow("403 detail")
            << 403 << FakeReply::json(403, j("{'detail':' Plan only '}")) << "Plan only";
        QTest::newRow("403 bare") << 403 << FakeReply::json(403, j("{'code':1}"))
                                  << "You do not have permission to open this report.";
        // An HTML error page and a JSON error with an empty detail lead to the same sentence, so
        // no markup or blank message reaches the user.
        QTest::newRow("502 page") << 502 << FakeReply::htmlErrorPage(502)
                                  << "This report could not be loaded. Please retry.";
        QTest::newRow("500 json") << 500 << FakeReply::json(500, j("{'detail':''}"))
                                  << "This report could not be loaded. Please retry.";
        QTest::newRow("404") << 404 << FakeReply::json(404, j("{}"))
                             << "Unable to load this report. Please retry.";
        // A dropped connection has no HTTP status at all and is told as a connection problem.
        // otherMessages() expects the same words for a timeout.
        QTest::newRow("dropped") << 0 << FakeReply::dropped()
                                 << "Unable to connect to the server. Check your connection and "
                                    "retry.";
    }
    void messages()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        m_server.on("GET", "reports/x/", reply);
        ReportsApi api;
        // The failure is caught by hand because its text is what matters. The message function
        // takes an exception pointer, and current_exception() gives one only inside the handler.
        // If nothing is thrown, QFAIL ends the test.
        try {
            waitForTask(api.report(QStringLiteral("x"),
                                   {std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 2)}));
            QFAIL("the report loaded");
        } catch (...) {
            QCOMPARE(ReportsPage::message(std::current_exception()), text);
        }
    }

    void otherMessages()
    {
        // Packs any error type into the exception pointer message() expects, so these cases need
        // neither a server nor a throw.
        const auto of = [](auto error) {
            return ReportsPage::message(std::make_exception_ptr(error));
        };
        QCOMPARE(
            of(HttpFailure(HttpFailure::Kind::Timeout, QStringLiteral("late"))),
            QStringLiteral("Unable to connect to the server. Check your connection and retry."));
        // The leading "Exception: " and the blank at the end are removed. In the next check
        // nothing remains after that, and the general sentence takes the place of an empty
        // message.
        QCOMPARE(of(UserFacingError(QStringLiteral("Exception: disk full "))),
                 QStringLiteral("disk full"));
        QCOMPARE(of(UserFacingError(QStringLiteral("Exception: "))),
                 QStringLiteral("Unable to load report."));
    }

    // ---- Readers and texts ---------------------------------------------------------------

    void fieldKeysAndMoneyColumns_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("money");
        // The key is the label in lower case with each run of other characters turned into one
        // underscore and none left at the ends: "--Due   date--" gives due_date, and "&" is
        // spelled out as and. The money flag is checked on the same labels, as both depend on the
        // words in them.
        QTest::newRow("amount usd") << "Amount (USD)"
                                    << "amount_usd" << true;
        // A balance by name, yet not an amount: this column is kept out of the money columns and
        // its cells are shown as plain text.
        QTest::newRow("normal balance") << "Normal Balance"
                                        << "normal_balance" << false;
        QTest::newRow("total") << " Total "
                               << "total" << true;
        QTest::newRow("paid") << "Paid"
                              << "paid" << true;
        QTest::newRow("ampersand") << "Cash & Bank"
                                   << "cash_and_bank" << false;
        QTest::newRow("runs") << "--Due   date--"
                              << "due_date" << false;
        QTest::newRow("cost") << "Weighted Average Cost"
                              << "weighted_average_cost" << true;
        QTest::newRow("quantity") << "Quantity On Hand"
                                  << "quantity_on_hand" << false;
    }
    void fieldKeysAndMoneyColumns()
    {
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(bool, money);
        QCOMPARE(fieldKey(label), key);
        QCOMPARE(isCompactMoneyColumn(label), money);
    }

    void summaryAndFormatters()
    {
        const auto items = rowsOf("[{'label':'Non-current assets','value':'5'},"
                                  "{'label':'Total current assets','value':'8'},"
                                  "{'label':'Net revenue (USD)','value':'1,250.50'},"
                                  "{'label':'Gross profit','value':' 12.5 '},{'value':'3'}]");
        // A contained key counts only where a word starts: never inside "Non-current".
        QCOMPARE(summaryValue(items, QStringLiteral("current assets")), Decimal::fromInt(8));
        QCOMPARE(summaryValue(items, QStringLiteral("non-current assets")), Decimal::fromInt(5));
        // The entry is found in spite of the "(USD)" in its label, but "1,250.50" has a thousands
        // separator and is not read as a number. The result is zero, not 1.
        QCOMPARE(summaryValue(items, QStringLiteral("net revenue")), Decimal());
        // Letter case in the key does not matter, and blanks around the amount are trimmed: 125
        // with one decimal place is 12.5.
        QCOMPARE(summaryValue(items, QStringLiteral("GROSS PROFIT")),
                 Decimal::fromMinorUnits(125, 1));
        QCOMPARE(summaryValue(items, QStringLiteral("missing")), Decimal());
        // An exact label is preferred wherever it stands. Here it comes second, after one that
        // also ends in the words looked for, and its 7 is returned.
        const auto exact = rowsOf("[{'label':'Non-current assets','value':'5'},"
                                  "{'label':'Current assets','value':'7'}]");
        QCOMPARE(summaryValue(exact, QStringLiteral("current assets")), Decimal::fromInt(7));

        // One decimal place, with neither grouping nor a limit at 100: 1234.56 is rounded to
        // 1234.6%.
        QCOMPARE(percent(Decimal()), QStringLiteral("0.0%"));
        QCOMPARE(percent(*Decimal::parse(u"1234.56")), QStringLiteral("1234.6%"));
        QCOMPARE(percent(*Decimal::parse(u"-4")), QStringLiteral("-4.0%"));
        QCOMPARE(shortDate(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));

        // Nothing read and nothing on the device: the amount alone, never a dollar.
        TilloraCurrencyDisplayData notLoaded;
        QCOMPARE(money(notLoaded, QJsonValue(1234.5)), QStringLiteral("1234.50"));
        QCOMPARE(money(notLoaded, QJsonValue(-7)), QStringLiteral("-7.00"));
        // With nothing loaded, the currency is looked up in the settings kept on the device. The
        // same amount, -7, is then shown in the cached base, first KES and then dollars, and
        // without any code while the cache is missing.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"KES"}})");
        QCOMPARE(money(notLoaded, QJsonValue(-7)), QStringLiteral("-7.00KES"));
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"USD"}})");
        QCOMPARE(money(notLoaded, QJsonValue(-7)), QStringLiteral("-7.00$"));
        // The store outlasts this test, so the entry is removed. From here on the data's own base
        // is used, trimmed and in capitals: " etb " becomes ETB.
        PreferencesStore::remove(QStringLiteral("business_currency_settings_cache"));
        notLoaded.baseCurrency = QStringLiteral(" etb ");
        QCOMPARE(money(notLoaded, QJsonValue(1234.5)), QStringLiteral("1234.50ETB"));
        QCOMPARE(fallbackMoneyText(QJsonValue("x"), QString()), QStringLiteral("0.00"));
        TilloraCurrencyDisplayData plain = dollarsNotLoaded();
        // Accounting style puts a negative amount in brackets in place of its sign. A missing
        // value and one with a thousands separator both come out as zero.
        QCOMPARE(accountingMoney(plain, QJsonValue("-1250.5")), QStringLiteral("(1250.50$)"));
        QCOMPARE(accountingMoney(plain, QJsonValue()), QStringLiteral("0.00$"));
        QCOMPARE(accountingMoney(plain, QJsonValue("1,250.50")), QStringLiteral("0.00$"));
    }

    void cellTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain text") << j("{'customer':'Amina'}") << "Customer" << true << "Amina";
        // The field is stored under the label itself, not under the key ref_no made from it, and
        // is still found. The number is shown as text, without decimals or a currency.
        QTest::newRow("by label") << j("{'Ref No':7}") << "Ref No" << true << "7";
        QTest::newRow("absent") << j("{}") << "Customer" << true << "";
        // This row and the next hold the same 1300 KES. Under "Amount" it is in the row's
        // currency, and 1300 / 130 is 10.00$. Under "Balance (USD)" it already is a base figure
        // and stays 1,300.00$.
        QTest::newRow("own currency")
            << j("{'amount':'1300','currency':'KES'}") << "Amount" << true << "10.00$";
        QTest::newRow("usd column is base") << j("{'balance_usd':'1300','currency':'KES'}")
                                            << "Balance (USD)" << true << "1,300.00$";
        // Without loaded rates nothing is converted. The amount keeps the row's own code, put in
        // capitals, and the thousands are not grouped.
        QTest::newRow("not loaded, own code")
            << j("{'amount':'5','currency':'kes'}") << "Amount" << false << "5.00KES";
        QTest::newRow("not loaded, no base known")
            << j("{'total':'5'}") << "Total" << false << "5.00";
        // Amount texts as the money columns read them, plain or not.
        QTest::newRow("plain negative")
            << j("{'amount':'-1250.5'}") << "Amount" << true << "-1,250.50$";
        // The sign of a zero is dropped, so no cell reads -0.00$.
        QTest::newRow("negative zero") << j("{'amount':'-0.00'}") << "Amount" << true << "0.00$";
        QTest::newRow("thousands separators unread")
            << j("{'amount':'1,250.50'}") << "Amount" << true << "0.00$";
        QTest::newRow("blanks around") << j("{'amount':' 12.5 '}") << "Amount" << true << "12.50$";
        QTest::newRow("exponent") << j("{'amount':'1.5e3'}") << "Amount" << true << "1,500.00$";
        // Past what Decimal holds, a plain text is still read as the number it is: not as 0,
        // and not rounded twice (to 0.005, then up).
        QTest::newRow("past fifteen digits") << j("{'amount':'1000000000000000'}") << "Amount"
                                             << true << "1,000,000,000,000,000.00$";
        QTest::newRow("past twelve decimals")
            << j("{'amount':'0.0049999999999999'}") << "Amount" << true << "0.00$";
        QTest::newRow("number") << j("{'amount':12.345}") << "Amount" << true << "12.35$";
    }
    void cellTexts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(bool, loaded);
        QFETCH(QString, text);
        // The data of the unloaded rows is left at its defaults, so it knows no base either. Only
        // a currency in the row itself can then name the amount.
        TilloraCurrencyDisplayData data = loaded ? loadedData() : TilloraCurrencyDisplayData();
        QCOMPARE(cellText(data, QJsonDocument::fromJson(row).object(), label), text);
    }

    // A column named for the business's base holds base figures, whatever the row's currency;
    // one named for another code, or none, is in the row's currency.
    void columnsNamedForTheBase_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // 17.44 is already in the base and must not be divided by the rate of SLSH although the
        // row names that currency. The row with plain "Amount" is converted: 150000 / 8600 is
        // 17.44 as well.
        QTest::newRow("base named")
            << j("{'amount_kes':'17.44','currency':'SLSH'}") << "Amount (KES)"
            << "17.44KSh";
        QTest::newRow("any case") << j("{'total_kes':'17.44','currency':'SLSH'}") << "Total (kes)"
                                  << "17.44KSh";
        QTest::newRow("row currency") << j("{'amount':'150000','currency':'SLSH'}") << "Amount"
                                      << "17.44KSh";
        // "Kesho" begins with the letters of the code, but the code has to stand as a word of its
        // own. The column is not one for money either, so the text is shown as it came.
        QTest::newRow("code inside a word") << j("{'kesho':'150000','currency':'SLSH'}") << "Kesho"
                                            << "150000";
        // A key ending in _usd means the base figure even when the base is KES, which is why the
        // dollar label still shows shillings here.
        QTest::newRow("usd key is base")
            << j("{'amount_usd':'17.44','currency':'SLSH'}") << "Amount (USD)"
            << "17.44KSh";
    }
    void columnsNamedForTheBase()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(QString, text);
        TilloraCurrencyDisplayData data;
        data.loaded = true;
        data.baseCurrency = data.displayCurrency = QStringLiteral("KES");
        data.rates = {{QStringLiteral("KES"), Decimal::fromInt(1)},
                      {QStringLiteral("SLSH"), Decimal::fromInt(8600)}};
        QCOMPARE(cellText(data, QJsonDocument::fromJson(row).object(), label), text);
    }

    void compactColumns_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("shown");
        // One label too many for the seven places: "Description" has the lowest rank and goes, and
        // the others keep the order they had in the section.
        QTest::newRow("eight labels")
            << QStringList{"Date",   "Invoice Number", "Customer",    "Branch",
                           "Status", "Currency",       "Description", "Outstanding (USD)"}
            << QStringList{"Date",   "Invoice Number", "Customer",         "Branch",
                           "Status", "Currency",       "Outstanding (USD)"};
        // Ranks count only when something has to go. Seven labels fit, so even "Note" stays.
        QTest::newRow("seven whatever their rank")
            << QStringList{"A", "B", "C", "D", "E", "F", "Note"}
            << QStringList{"A", "B", "C", "D", "E", "F", "Note"};
        // Two of nine have to go. "Note" and "Remark" do, while "Zeta" stays for being first,
        // though its name says nothing about its rank.
        QTest::newRow("first and last money kept")
            << QStringList{"Zeta",     "Amount", "Note",  "Qty",   "Status",
                           "Currency", "Branch", "Price", "Remark"}
            << QStringList{"Zeta", "Amount", "Note", "Qty", "Status", "Currency", "Branch", "Price"}
                       .mid(0, 0) +
                   QStringList{"Zeta", "Amount", "Qty", "Status", "Currency", "Branch", "Price"};
    }
    void compactColumns()
    {
        QFETCH(QStringList, labels);
        QFETCH(QStringList, shown);
        const QJsonObject section{{"columns", QJsonArray::fromStringList(labels)}};
        QCOMPARE(compactReportColumns(section), shown);
    }

    void popupWidthAndColumnRules()
    {
        // The expected widths show the limits: 1296 is 90% of 1440, while 90% of 2400 would be
        // 2160 and is held at 1760. On small windows 652 leaves 48 px of 700 free, and 484 leaves
        // 16 px of 500.
        QCOMPARE(reportPopupWidth(1440, {}), 1296.0);
        QCOMPARE(reportPopupWidth(700, {"Amount", "Status", "Date", "Currency"}), 652.0);
        QCOMPARE(reportPopupWidth(500, {"Amount"}), 484.0);
        QCOMPARE(reportPopupWidth(2400, {}), 1760.0);
        QCOMPARE(compactColumnWidth(QStringLiteral("Due Date")), 118.0);
        // "count" inside "account" does not make a quantity column.
        QCOMPARE(compactColumnWidth(QStringLiteral("Account Type")), 150.0);
        QCOMPARE(compactColumnWidth(QStringLiteral("Account")), 230.0);
        QCOMPARE(compactColumnWidth(QStringLiteral("Sales Count")), 104.0);
        // Quantity columns rank below amounts and categories, 70 against 120 and 96 here, so they
        // give up their place sooner when a section has too many columns.
        QCOMPARE(compactColumnPriority(QStringLiteral("Item Count")), 70);
        QCOMPARE(compactCellMaxLines(QStringLiteral("Supplier")), 2);
        QCOMPARE(compactCellMaxLines(QStringLiteral("Status")), 1);
        QCOMPARE(compactColumnPriority(QStringLiteral("Carrying Amount")), 120);
        QCOMPARE(compactColumnPriority(QStringLiteral("Category")), 96);
        // The limit for a tooltip lies between 18 and 19 characters; these two checks hold both
        // sides of it.
        QVERIFY(!CompactReportSection::wantsTooltip(QString(18, QLatin1Char('x'))));
        QVERIFY(CompactReportSection::wantsTooltip(QString(19, QLatin1Char('x'))));
        QCOMPARE(financialDetailIcon(QStringLiteral("Property, Plant")), QStringLiteral("domain"));
        QCOMPARE(financialDetailIcon(QStringLiteral("Cash receivables")),
                 QStringLiteral("account_balance_wallet"));
    }

    void statementDetailRows()
    {
        const auto rows =
            rowsOf("[{'account':'Revenue','row_type':'heading'},{'account':'A','amount_usd':'1'},"
                   "{'account':'B','amount_usd':'  "
                   "'},{'account':'C','amount_usd':'2','row_type':'subheading'},"
                   "{'account':'Sub','amount_usd':'3','row_type':'subtotal'},"
                   "{'account':'Total','amount_usd':'3','row_type':'total'},"
                   "{'account':'D','amount_usd':'4'},{'account':'T2','amount_usd':'4','row_type':'"
                   "total'}]");
        const auto names = [&](int index) {
            QStringList out;
            for (const QJsonObject &r : statementDetailRowsFor(index, rows))
                out.push_back(r.value("account").toString());
            return out;
        };
        QCOMPARE(names(0), QStringList{});
        // Goes back from the subtotal to the start of its block. B is left out because its amount
        // is only blanks, and the heading has no amount. C counts although it is marked as a
        // subheading, since it carries one.
        QCOMPARE(names(4), (QStringList{"A", "C"}));
        // A total right under a subtotal lists the block above it.
        QCOMPARE(names(5), (QStringList{"A", "C"}));
        // The block of the second total ends at the total before it, so A and C are not counted
        // twice.
        QCOMPARE(names(7), QStringList{"D"});
        // An index past the end gives an empty list, not a failure.
        QCOMPARE(names(99), QStringList{});
    }

    void scheduleMatchingAndBalances()
    {
        // The first section is the statement itself. Leaving it out keeps its own lines from being
        // matched as their own schedule.
        const QList<QJsonObject> sections =
            asRows(financialPositionReply().value("sections")).mid(1);
        QVERIFY(financialPositionSupportSectionFor(QStringLiteral("Inventory"), sections));
        QCOMPARE(financialPositionSupportSectionFor(QStringLiteral("INVENTORY"), sections)
                     ->value("title")
                     .toString(),
                 QStringLiteral("Inventory Valuation"));
        // Matching goes by the words of the line, not by similar spelling: "Inventories" does not
        // find "Inventory Valuation". Receivables have no schedule in this reply at all.
        QVERIFY(!financialPositionSupportSectionFor(QStringLiteral("Inventories"), sections));
        QVERIFY(!financialPositionSupportSectionFor(QStringLiteral("Trade receivables"), sections));
        // The payables schedule's outstanding figure is the largest of every supporting row.
        const auto largest = largestSupportingBalance(sections);
        QVERIFY(largest);
        QCOMPARE(largest->label, QStringLiteral("Acacia"));
        // Size is compared without the sign but returned with it: 6000 beats the 5000 of rice, the
        // supplier's own 4000 and the till's 3000, and the result is -6000.
        QCOMPARE(largest->amount, Decimal::fromInt(-6000));
        QJsonArray list;
        for (const QJsonObject &s : sections)
            list.push_back(s);
        // Here the caller names the field to read. With remaining_usd alone the same supplier
        // comes out at 4000, and the larger outstanding figure is not looked at.
        const auto payable =
            largestSectionBalance(list, QStringLiteral("trade payables"),
                                  {QStringLiteral("remaining_usd")}, {QStringLiteral("supplier")});
        QCOMPARE(payable->amount, Decimal::fromInt(4000));
        // The values 2 and -2 are equally large, and the first one found is kept. Its name is only
        // blanks, so the label falls back to "Detail" and does not borrow the name of the later
        // row.
        const auto noLabel = largestSectionBalance(
            obj("{'rows':[{'v':'0'},{'v':'2','name':'  '},{'v':'-2','name':'later'}]}"), {},
            {QStringLiteral("v")}, {QStringLiteral("name")});
        QCOMPARE(noLabel->label, QStringLiteral("Detail"));
    }

    void statementFigures()
    {
        // An empty summary makes revenue zero. The ratio then has to be 0.0% and the margin a
        // sentence, as there is nothing to divide by. A profit of exactly zero is worded as
        // positive.
        const auto none = ProfitLossFigures::fromSummary({});
        QCOMPARE(percent(none.expenseRatio), QStringLiteral("0.0%"));
        QCOMPARE(none.grossMarginText, QStringLiteral("No revenue recorded"));
        QCOMPARE(none.metrics(TilloraCurrencyDisplayData()).at(3).detail,
                 QStringLiteral("Profitability is positive"));
        // The cards name no currency by their icons: the business's may be any.
        for (const ReportMetric &m : none.metrics(TilloraCurrencyDisplayData()))
            QVERIFY2(!m.icon.contains(QLatin1String("money")), qPrintable(m.icon));
        const auto pl = ProfitLossFigures::fromSummary(asRows(profitLossReply().value("summary")));
        QCOMPARE(pl.revenue, Decimal::fromInt(12000));
        // 1800 of expenses over 12000 of revenue is 15.0%, and 4800 of gross profit over the same
        // revenue is 40.0%.
        QCOMPARE(percent(pl.expenseRatio), QStringLiteral("15.0%"));
        QCOMPARE(pl.grossMarginText, QStringLiteral("40.0% gross margin"));
        // Only lines starting with "Less:" are expenses, so X is passed over in spite of its
        // larger -9. The other three are all 5 in size, and the first of them wins.
        const auto expense = highestExpenseRow(rowsOf(
            "[{'account':'Less: A','amount_usd':'-5'},{'account':'less: B','amount_usd':'5'},"
            "{'account':'Less: C','amount_usd':'-5'},{'account':'X','amount_usd':'-9'}]"));
        QCOMPARE(expense->value("account").toString(), QStringLiteral("Less: A"));

        const auto fp = FinancialPositionFigures::fromSummary(
            asRows(financialPositionReply().value("summary")));
        QCOMPARE(fp.currentAssets, Decimal::fromInt(8000));
        QCOMPARE(fp.nonCurrentAssets, Decimal::fromInt(5000));
        // Current assets over liabilities, 8000 / 4000, is shown as 2.00x. Liabilities over total
        // assets, 4000 / 13000, is 30.8%. With an empty summary both divisors are zero, and
        // sentences are expected in place of numbers.
        QCOMPARE(fp.liquidityText(), QStringLiteral("2.00x"));
        QCOMPARE(percent(fp.liabilityRatio), QStringLiteral("30.8%"));
        const auto empty = FinancialPositionFigures::fromSummary({});
        QCOMPARE(empty.liquidityText(), QStringLiteral("No liabilities"));
        QCOMPARE(empty.equityText, QStringLiteral("No asset base recorded"));
    }

    void dispatchByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("sections");
        QTest::addColumn<int>("view");
        QTest::addColumn<QStringList>("supporting");
        using V = ReportDispatch::View;
        // Payables are laid out the other way round: the first section is the supporting one and
        // the second the main table. With a single section there is no main table, which the test
        // checks at its end.
        QTest::newRow("payables, one section")
            << "purchases-payables" << 1 << int(V::Payables) << QStringList{"s0"};
        QTest::newRow("payables, two")
            << "purchases-payables" << 2 << int(V::Payables) << QStringList{"s0"};
        // The inventory view lists each section as supporting detail, the first included, although
        // its panel is drawn from one of them too.
        QTest::newRow("inventory")
            << "inventory" << 2 << int(V::Inventory) << QStringList{"s0", "s1"};
        QTest::newRow("ledger") << "general-ledger" << 3 << int(V::GeneralLedger) << QStringList{};
        // Of three sections only the second is offered as supporting detail; the third is left
        // out. Sales, in the next row, passes on both sections after its first.
        QTest::newRow("cash") << "cash-bank" << 3 << int(V::CashBank) << QStringList{"s1"};
        QTest::newRow("sales") << "sales" << 3 << int(V::Sales) << QStringList{"s1", "s2"};
        QTest::newRow("generic") << "expenses" << 2 << int(V::Table) << QStringList{"s1"};
        QTest::newRow("generic, none") << "trial-balance" << 0 << int(V::Table) << QStringList{};
        QTest::newRow("position") << "financial-position" << 3 << int(V::FinancialPosition)
                                  << QStringList{"s1", "s2"};
    }
    void dispatchByKey()
    {
        QFETCH(QString, key);
        QFETCH(int, sections);
        QFETCH(int, view);
        QFETCH(QStringList, supporting);
        // The sections carry nothing but a title, s0, s1 and so on, so the expected lists show
        // exactly which ones were passed on and in which order.
        QList<QJsonObject> list;
        for (int i = 0; i < sections; ++i)
            list.push_back(QJsonObject{{"title", QStringLiteral("s%1").arg(i)}});
        const ReportDispatch d = ReportDispatch::forKey(key, list);
        QCOMPARE(int(d.view), view);
        QStringList titles;
        for (const QJsonObject &s : d.supporting)
            titles.push_back(s.value("title").toString());
        QCOMPARE(titles, supporting);
        if (key == QLatin1String("purchases-payables"))
            QCOMPARE(d.main.value("title").toString(),
                     sections > 1 ? QStringLiteral("s1") : QString());
    }

    void panelsSortAndBars()
    {
        // With no positive value there is no longest bar to measure against. The fractions are all
        // zero instead of a division by zero or a bar for a negative amount.
        QCOMPARE(report_panels::barFractions(rowsOf("[{'t':'-5'},{'t':'0'}]"), "t"),
                 (QList<double>{0, 0}));
        // Bars are measured against the largest value, so 50 of 100 is half. A negative total and
        // a row without the field get no bar but keep their place in the list.
        QCOMPARE(report_panels::barFractions(rowsOf("[{'t':'50'},{'t':'100'},{'t':'-3'},{}]"), "t"),
                 (QList<double>{0.5, 1, 0, 0}));
        QList<QJsonObject> stock;
        // Multiplying by 7 modulo 12 yields each value from 0 to 11 once, in mixed order. The
        // eight largest are then 11 down to 4, which proves both the sorting and the cut.
        for (int i = 0; i < 12; ++i)
            stock.push_back(QJsonObject{{"product", QStringLiteral("P%1").arg(i)},
                                        {"valuation_usd", QString::number((i * 7) % 12)}});
        const auto top = report_panels::topInventoryRows(stock);
        QCOMPARE(top.size(), 8);
        QCOMPARE(top.first().value("valuation_usd").toString(), QStringLiteral("11"));
        QCOMPARE(top.last().value("valuation_usd").toString(), QStringLiteral("4"));
        QCOMPARE(accountTypeLabel(QStringLiteral("PETTY_CASH")), QStringLiteral("PETTY CASH"));
        QCOMPARE(accountTypeLabel(std::nullopt), QStringLiteral("Account"));
        QCOMPARE(accountTypeLabel(QStringLiteral("bank")), QStringLiteral("bank"));
        QCOMPARE(accountTypeIcon(QStringLiteral("bank")), QStringLiteral("account_balance_wallet"));

        // The closing balance "1,500" has a thousands separator and is read as zero. The base
        // figure of -4 below it is written in accounting style, as (4.00$).
        std::unique_ptr<QWidget> cash(report_panels::cashBankBalances(
            obj("{'rows':[{'account':'Till','closing_balance':'1,500','balance_usd':'-4'}]}"),
            QDate(2026, 3, 5), QStringLiteral("Main"), dollarsNotLoaded()));
        QCOMPARE(findByName<QLabel>(cash.get(), "reportPanelRowValue")->text(),
                 QStringLiteral(" 0.00"));
        QCOMPARE(findByName<QLabel>(cash.get(), "reportPanelRowValueSub")->text(),
                 QStringLiteral("(4.00$)"));
        QCOMPARE(findByName<QLabel>(cash.get(), "reportPanelSubtitle")->text(),
                 QStringLiteral("Closing balances as at 2026-03-05 · Main"));
        // An empty section must give a sentence, not a bare panel.
        std::unique_ptr<QWidget> payables(report_panels::accountsPayable(
            {}, QDate(2026, 3, 5), QStringLiteral("Main"), TilloraCurrencyDisplayData()));
        QCOMPARE(findByName<QLabel>(payables.get(), "reportPanelEmpty")->text(),
                 QStringLiteral("No outstanding supplier balances were recorded."));
    }

    void layoutWidths()
    {
        // The widths on both sides of each step are checked: two columns start at 700 px and four
        // at 1100.
        QCOMPARE(ReportMetricGrid::columnsFor(699), 1);
        QCOMPARE(ReportMetricGrid::columnsFor(700), 2);
        QCOMPARE(ReportMetricGrid::columnsFor(1099), 2);
        QCOMPARE(ReportMetricGrid::columnsFor(1100), 4);
        std::unique_ptr<QWidget> pl(report_statements::profitLossDashboard(
            asRows(profitLossReply().value("summary")),
            asRows(profitLossReply().value("sections")).first(), QDate(2026, 3, 1),
            QDate(2026, 3, 31), QStringLiteral("Main"), loadedData()));
        QWidget *grid = findByName(pl.get(), "reportMetricGrid");
        QWidget *statement = findByName(pl.get(), "profitLossStatement");
        QWidget *insights = findByName(pl.get(), "profitLossInsights");
        QWidget *minis = findByName(pl.get(), "reportMiniGrid");
        // Gives the dashboard a width and lets the layout run. The height is ample, so only the
        // width decides how the parts are arranged.
        const auto at = [&](int width) {
            pl->resize(width, 2000);
            pl->show();
            QCoreApplication::processEvents();
        };
        // Below 720 px the metric cards are left out and the statement stands alone; one pixel
        // more brings them back.
        at(719);
        QVERIFY(grid->isHidden());
        at(720);
        QTRY_VERIFY(!grid->isHidden());
        // At 979 px the insights still lie under the statement. From 980 both share a row, and the
        // small cards, now in a narrow column, have less than 520 px.
        at(979);
        QTRY_VERIFY(insights->y() > statement->y());
        at(980);
        QTRY_COMPARE(insights->y(), statement->y());
        QVERIFY(insights->x() > statement->x());
        QVERIFY(minis->width() < 520);
        at(1400);
        QTRY_VERIFY(minis->width() >= 520);
        const QList<QWidget *> cards = minis->findChildren<QWidget *>("reportMiniCard");
        QCOMPARE(cards.size(), 4);
        // With 520 px or more the small cards stand side by side, so the first two share a top
        // edge.
        QCOMPARE(cards[1]->y(), cards[0]->y());
        QCOMPARE(findByName<QLabel>(pl.get(), "reportStatementAmountHead")->text(),
                 QStringLiteral("Amount (USD)"));
    }

    void statementHeaderNamesDisplayCurrency()
    {
        // The business keeps its books in dollars but shows SLSH, and the heading has to name the
        // currency the amounts appear in. With no rows at all the statement still has its heading,
        // followed by a sentence.
        std::unique_ptr<QWidget> fp(report_statements::financialPositionDashboard(
            {}, {}, {}, QDate(2026, 3, 31), QStringLiteral("All allowed branches"),
            loadedData(QStringLiteral("USD"), QStringLiteral("SLSH"))));
        QCOMPARE(findByName<QLabel>(fp.get(), "reportStatementAmountHead")->text(),
                 QStringLiteral("Amount (SLSH)"));
        QCOMPARE(findByName<QLabel>(fp.get(), "reportStatementEmpty")->text(),
                 QStringLiteral("No balances were available as at the selected date."));
    }

    void statementLinesOpenWhatExplainsThem()
    {
        const std::unique_ptr<QWidget> fp = showFinancialPosition();
        // The lines are looked up by the caption each one carries as a property, so the checks do
        // not depend on their position.
        QHash<QString, QWidget *> lines;
        for (QWidget *line : fp->findChildren<QWidget *>("reportStatementLine"))
            lines.insert(line->property("caption").toString(), line);
        // A line with a matching schedule opens that section. A total without one can be tapped
        // too, but shows the rows it adds up. Headings, and a zero line without a schedule, do
        // nothing.
        QVERIFY(lines["Inventory"]->property("opensSection").toBool());
        QVERIFY(!lines["Inventories"]->property("tappable").toBool());
        QVERIFY(!lines["Current assets"]->property("tappable").toBool());
        QVERIFY(lines["Total current assets"]->property("tappable").toBool());
        QVERIFY(!lines["Total current assets"]->property("opensSection").toBool());

        click(lines["Inventory"]);
        // Popups are looked for across the application instead of under the dashboard they were
        // opened from.
        auto *popup = findInApp<QWidget>("reportSectionPopup");
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->property("sectionTitle").toString(), QStringLiteral("Inventory Valuation"));
        click(findByName(popup, "reportPopupClose"));
        QTRY_VERIFY(!popup->isVisible());

        click(lines["Total current assets"]);
        auto *summary = findInApp<QWidget>("statementLineSummary");
        QVERIFY(summary);
        QTRY_VERIFY(summary->isVisible());
        // Three rows count between the heading and the total: cash, inventory and "Inventories".
        // The last has an amount of 0, which is a value and not a blank.
        QCOMPARE(findByName<QLabel>(summary, "lineSummaryCount")->text(),
                 QStringLiteral("3 supporting detail row(s)"));
        QCOMPARE(findByName<QLabel>(summary, "lineSummaryAmount")->text(),
                 QStringLiteral("8,000.00$"));
        click(findByName(summary, "lineSummaryClose"));
        QTRY_VERIFY(!summary->isVisible());
    }

    // Opened in light, a statement line's summary and the section it opens follow a switch to
    // dark and back.
    void statementPopupsFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("popup");
        QTest::newRow("summary") << QStringLiteral("Total current assets")
                                 << QStringLiteral("statementLineSummary");
        QTest::newRow("section") << QStringLiteral("Inventory")
                                 << QStringLiteral("reportSectionPopup");
    }
    void statementPopupsFollowThemeSwitch()
    {
        QFETCH(QString, line);
        QFETCH(QString, popup);
        useAppearance(false);
        const std::unique_ptr<QWidget> fp = showFinancialPosition();
        for (QWidget *l : fp->findChildren<QWidget *>("reportStatementLine"))
            if (l->property("caption").toString() == line) click(l);
        auto *shown = findInApp<QWidget>(popup);
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        checkFollowsTheme(shown, QStringLiteral("reports_") + popup);
        // The popup is closed in the light appearance it was opened in, whichever one the theme
        // check ended with.
        useAppearance(false);
        click(findByName(shown, popup == QStringLiteral("statementLineSummary")
                                    ? "lineSummaryClose"
                                    : "reportPopupClose"));
        QTRY_VERIFY(!shown->isVisible());
    }

    // ---- The page ------------------------------------------------------------------------

    void firstLoadPicksTheReport_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("key");
        // The default report is kept when the list offers it, even though another available one
        // stands before it.
        QTest::newRow("default kept") << j("[{'key':'sales','available':true},"
                                           "{'key':'profit-loss','available':true}]")
                                      << "profit-loss";
        QTest::newRow("first available") << j("[{'key':'profit-loss','available':false},"
                                              "{'key':'sales','available':true},"
                                              "{'key':'inventory','available':true}]")
                                         << "sales";
        // Only a true boolean makes a report available; the text 'true' does not count. With none
        // available the first of the list is read. With an empty list, in the next row, the
        // default key stays.
        QTest::newRow("none available") << j("[{'key':'x','available':'true'},{'key':'y'}]") << "x";
        QTest::newRow("empty") << j("[]") << "profit-loss";
    }
    void firstLoadPicksTheReport()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, key);
        serveList();
        m_server.on("GET", "reports/", FakeReply::json(200, list));
        // The same body is served under whichever key the row expects, as this test is about the
        // choice of the report and not about its content.
        m_server.on("GET", "reports/" + key + "/", FakeReply::json(200, salesReply()));
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        QCOMPARE(page->selectedKey(), key);
        QVERIFY(page->report());
        // Exactly one read: the report is asked for once the choice is made, not first for a guess
        // and then again.
        QCOMPARE(m_server.requestsTo("GET", "reports/" + key + "/").size(), 1);
    }

    void firstLoadFailures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("list") << "reports/";
        QTest::newRow("branches") << "branches/";
    }
    void firstLoadFailures()
    {
        QFETCH(QString, failing);
        serveList();
        m_server.on("GET", failing, FakeReply::json(500, j("{}")));
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        QCOMPARE(page->error(), QStringLiteral("This report could not be loaded. Please retry."));
        QVERIFY(!page->report());
        QCOMPARE(page->frame()->entries().size(), 1); // "Back Home" only
        // The report is not read until the reports and the branches are both there, so a failure
        // of either list leaves the report's route untouched.
        QVERIFY(m_server.requestsTo("GET", "reports/profit-loss/").isEmpty());

        // While the list is missing, Retry runs the first load again.
        serveList();
        click(findByName(page, "reportsRetryButton"));
        QTRY_VERIFY(page->report().has_value());
        QTRY_VERIFY(settled(page));
        // The five reports and "Back Home" make six entries, where the failed page had only the
        // last.
        QCOMPARE(page->reports().size(), 5);
        QCOMPARE(page->frame()->entries().size(), 6);
        QVERIFY(!page->error());
    }

    // A list of reports or branches of nulls names no report to read: a failure whose Retry, and
    // the header's refresh, read the list again; Retry after fair replies shows what a first
    // load shows.
    void listOfNullsIsReadAgain_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("reports") << "reports/"
                                 << j("{'results':[{'key':null,'title':null,'available':null},"
                                      "{'key':null,'title':null,'available':null}]}");
        QTest::newRow("branches") << "branches/" << j("{'results':[{'id':null,'name':null}]}");
    }
    void listOfNullsIsReadAgain()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        serveList();
        m_server.on("GET", path, FakeReply::json(200, body));
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        // The reply is valid JSON with status 200, yet it names no key or id that could be read.
        // The page must treat this as a failure and not show an empty list.
        QVERIFY(page->error().has_value());
        QVERIFY(!page->report());
        QVERIFY(findByName(page, "reportsRetryButton")->isVisible());

        // The requests are counted before the click, because the page still looks settled and
        // failed just after it. Only a higher count proves that the list was asked for again.
        int asked = int(m_server.requestsTo("GET", path).size());
        click(findByName(page, "reportsRetryButton"));
        QTRY_VERIFY(int(m_server.requestsTo("GET", path).size()) > asked);
        QTRY_VERIFY(settled(page) && page->error().has_value());
        asked = int(m_server.requestsTo("GET", path).size());
        // A page may hold more than one refresh button, so the one that can be seen is picked.
        // Null while none is visible lets the caller poll.
        const auto headerRefresh = [page]() -> QWidget * {
            for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("moduleHeaderRefresh")))
                if (w->isVisible()) return w;
            return nullptr;
        };
        QTRY_VERIFY(headerRefresh());
        click(headerRefresh());
        QTRY_VERIFY(int(m_server.requestsTo("GET", path).size()) > asked);
        QTRY_VERIFY(settled(page));

        serveList();
        click(findByName(page, "reportsRetryButton"));
        QTRY_VERIFY(page->report().has_value() && settled(page));
        QVERIFY(!page->error());
        QCoreApplication::sendPostedEvents();
        // Kept as plain texts because opening the next page destroys this one. The two lists must
        // be equal: a page that recovered through Retry may not differ from one that loaded well
        // from the start.
        const QStringList retried = shownTexts(page);
        ReportsPage *first = openPage();
        QTRY_VERIFY(first->report().has_value() && settled(first));
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // A list where the report is due, or a report of nulls, is a failure with Retry, never
    // "No accounting activity was recorded for this reporting period."; Retry after a fair
    // reply shows the report as a first load does.
    void unreadableReportFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list for the report") << QByteArray(R"([{"summary":[]}])");
        // The shape is right and every value is null. Without a check this would look like a
        // report for a period without activity, which is why the test also looks for that
        // sentence.
        QTest::newRow("every field null")
            << QByteArray(R"({"report":null,"filters":null,"summary":[{"label":null,)"
                          R"("value":null}],"sections":[{"title":null,"rows":[{"account":null,)"
                          R"("amount_usd":null}]}]})");
        QTest::newRow("truncated json") << QByteArray("{\"summary\":[{\"label\":\"Net");
        QTest::newRow("html 500") << QByteArray("<html><body>Server Error</body></html>");
    }
    void unreadableReportFails()
    {
        QFETCH(QByteArray, body);
        serveList();
        // Only the HTML row begins with "<" and is served with status 500. The other bodies come
        // with 200, so the page has to notice the problem in the content itself.
        m_server.on("GET", "reports/profit-loss/",
                    body.startsWith('<') ? FakeReply::html(500, body) : FakeReply::json(200, body));
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        QVERIFY(page->error().has_value());
        QVERIFY(!page->report());
        QVERIFY(!showsText(
            page,
            QStringLiteral("No accounting activity was recorded for this reporting period.")));
        // The failure must offer a way on, as the next steps mend the reply and recover through
        // this very button.
        QVERIFY(findByName(page, "reportsRetryButton")->isVisible());

        m_server.on("GET", "reports/profit-loss/", FakeReply::json(200, profitLossReply()));
        click(findByName(page, "reportsRetryButton"));
        QTRY_VERIFY(page->report().has_value());
        QTRY_VERIFY(settled(page));
        QVERIFY(!page->error());
        QCOMPARE(page->frame()->entries().size(), 6);
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(page);
        ReportsPage *first = openPage();
        QTRY_VERIFY(first->report().has_value() && settled(first));
        QTRY_COMPARE(shownTexts(first), retried);
    }

    void exportsNeedTheRight_data()
    {
        QTest::addColumn<int>("permissions"); // 0 granted, 1 missing, 2 read fails
        QTest::addColumn<QString>("excelText");
        QTest::newRow("granted") << 0 << "Export Excel";
        QTest::newRow("missing") << 1 << "Export Locked";
        QTest::newRow("read fails") << 2 << "Export Locked";
    }
    void exportsNeedTheRight()
    {
        QFETCH(int, permissions);
        QFETCH(QString, excelText);
        serveList(2, permissions == 0);
        if (permissions == 2)
            m_server.on("GET", "hr/permissions/me/", FakeReply::json(503, j("{}")));
        // The export is served whether or not the right is granted. When no request arrives, it is
        // because the page held it back, not because the route was missing.
        m_server.on(
            "GET", "reports/profit-loss/export/",
            FakeReply::bytes(200, "PK\x03\x04 workbook")
                .withHeader("Content-Disposition", "attachment; filename=\"pl march.xlsx\""));
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        auto *excel = findByName<TilloraButton>(page, "reportsExportExcel");
        auto *pdf = findByName<TilloraButton>(page, "reportsExportPdf");
        QCOMPARE(excel->label(), excelText);
        QCOMPARE(pdf->label(),
                 permissions == 0 ? QStringLiteral("Download PDF") : QStringLiteral("PDF Locked"));
        QCOMPARE(excel->isEnabled(), permissions == 0);
        QCOMPARE(page->canExportReports(), permissions == 0);
        if (permissions == 0) {
            click(excel);
            QTRY_VERIFY(!page->isExporting(false));
            // The name comes from the Content-Disposition header, blank included, and the file
            // must be in the folder set up for this test.
            const QString saved = QDir(m_folders->filePath("Downloads")).filePath("pl march.xlsx");
            QTRY_VERIFY(QFile::exists(saved));
            QVERIFY(showsText(m_host.get(), QStringLiteral("Report exported.")) ||
                    activeTilloraSnackBar(page));
            QCOMPARE(m_server.requestsTo("GET", "reports/profit-loss/export/").size(), 1);
            return;
        }
        // The button is disabled, so the export is called directly. The page must check the right
        // itself and return without asking the server.
        waitForTask(page->exportReport());
        QVERIFY(m_server.requestsTo("GET", "reports/profit-loss/export/").isEmpty());
        // Permissions that could not be read count as not granted, but unlike a missing right this
        // can be mended: the retry reads them again and opens both exports.
        if (permissions == 2) {
            // The rights can be read again; once they load, exports open.
            serveList(2, true);
            click(findByName(page, "reportsPermissionRetry"));
            QTRY_VERIFY(page->canExportReports());
            QTRY_COMPARE(findByName<TilloraButton>(page, "reportsExportExcel")->label(),
                         QStringLiteral("Export Excel"));
        }
    }

    void failedExportIsToldAndClears()
    {
        serveList();
        m_server.on("GET", "reports/profit-loss/export/",
                    FakeReply::json(403, j("{'detail':'Exports are off'}")));
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        // The task ends normally although the server refuses: the page takes the failure itself
        // and tells it in a snack bar. An exception leaving the task would end the test here.
        waitForTask(page->exportReport(QStringLiteral("pdf")));
        QVERIFY(!page->isExporting(true));
        QWidget *bar = activeTilloraSnackBar(page);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Exports are off"));
        QCOMPARE(m_server.lastRequest().queryValue("file_format"), QStringLiteral("pdf"));
        // A refused export may not leave a file behind, not even an empty one.
        QVERIFY(QDir(m_folders->filePath("Downloads")).isEmpty());
    }

    void latestSelectionWins()
    {
        serveList();
        // The first report is held back for 600 ms, long enough for another to be chosen while it
        // is still on its way.
        m_server.on("GET", "reports/profit-loss/",
                    FakeReply::json(200, profitLossReply()).delayed(600));
        ReportsPage *page = openPage();
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->isLoadingReport());
        page->selectReport(QStringLiteral("sales"));
        QTRY_VERIFY(!page->isLoadingReport());
        QCOMPARE(page->selectedKey(), QStringLiteral("sales"));
        QCOMPARE(page->summaryRows().first().value("label").toString(),
                 QStringLiteral("Net sales"));
        QTest::qWait(800); // the slow profit-and-loss reply arrives now and is dropped
        // The late reply has arrived by now. Had it been taken, the first summary row would be the
        // net revenue of the other report, under a heading that still says sales.
        QCOMPARE(page->summaryRows().first().value("label").toString(),
                 QStringLiteral("Net sales"));
        QVERIFY(!page->isLoadingReport());
    }

    void filtersAndSidebar()
    {
        serveList(1);
        ReportsPage *page = openPage();
        QTRY_VERIFY(settled(page));
        // With a single branch there is nothing to choose. The filter is left out, the date range
        // takes 360 px instead of 330, and the request names no branch.
        QVERIFY(!page->findChild<QComboBox *>("reportsBranchFilter"));
        QCOMPARE(findByName(page, "reportsDateRange")->width(), 360);
        QVERIFY(!m_server.requestsTo("GET", "reports/profit-loss/").first().hasQuery("branch"));
        const auto entries = page->frame()->entries();
        QCOMPARE(entries.last().title, QStringLiteral("Back Home"));
        QCOMPARE(entries[4].icon, QStringLiteral("lock_outline"));
        // Tapping the locked report must leave the selection as it was.
        entries[4].onTap();
        QCOMPARE(page->selectedKey(), QStringLiteral("profit-loss"));
        m_server.clearRequests();
        // Choosing the report already shown is no reason to read it again. The requests were
        // cleared first, so a count of zero is exact.
        page->selectReport(QStringLiteral("profit-loss"));
        QCOMPARE(m_server.requestCount(), 0);

        serveList(3);
        m_host.reset();
        page = openPage();
        QTRY_VERIFY(settled(page));
        auto *branch = findByName<QComboBox>(page, "reportsBranchFilter");
        // Three branches and one entry for all of them. That entry comes first, so index 2 is the
        // branch with id 2.
        QCOMPARE(branch->count(), 4);
        QCOMPARE(findByName(page, "reportsDateRange")->width(), 330);
        branch->setCurrentIndex(2);
        // Qt emits activated only when a person picks an entry, not when the index is set in code,
        // so the signal is sent by hand.
        Q_EMIT branch->activated(2);
        QCOMPARE(page->branchId(), std::optional<qint64>(2));
        QTRY_VERIFY(settled(page));
        QCOMPARE(m_server.lastRequest().queryValue("branch"), QStringLiteral("2"));
        // The name comes from the filters of the report's reply. The branch list would have said
        // "Branch 2".
        QCOMPARE(page->branchName(), QStringLiteral("Main Store"));
    }

    // Opened in light, a report's dashboard and the general ledger follow a switch to dark and
    // back.
    void followsThemeSwitch()
    {
        serveList();
        ReportsPage *page = openPage(QSize(1200, 900));
        QTRY_VERIFY(settled(page));
        // The check reports failure through its result, since a failed macro inside it would not
        // end this test. Stopping here keeps the ledger from adding further failures.
        if (!checkFollowsTheme(page->window(), QStringLiteral("reports_page"))) return;
        page->selectReport(QStringLiteral("general-ledger"));
        QTRY_VERIFY(settled(page));
        checkFollowsTheme(page->window(), QStringLiteral("reports_general_ledger"));
    }

    void layoutsByWidth()
    {
        serveList();
        ReportsPage *page = openPage(QSize(1200, 900));
        QTRY_VERIFY(settled(page));
        QVERIFY(page->frame()->isWide());
        QVERIFY(!page->frame()->sidebarHidden());
        auto *header = qobject_cast<TilloraModuleHeader *>(page->frame()->header());
        QVERIFY(header);
        // With the sidebar in view the header needs no menu button. The ledger hides the sidebar
        // to gain width and must offer the menu in its place.
        QVERIFY(!header->fields().onMenu);
        page->selectReport(QStringLiteral("general-ledger"));
        QTRY_VERIFY(settled(page));
        QVERIFY(page->frame()->sidebarHidden());
        // The header is fetched again, as choosing another report may have replaced the one held
        // before.
        header = qobject_cast<TilloraModuleHeader *>(page->frame()->header());
        QVERIFY(header->fields().onMenu);
        // The ledger shows its first section alone, without details.
        QVERIFY(page->content()->findChild<QWidget *>("reportSectionTable"));
        QVERIFY(!page->content()->findChild<QWidget *>("reportDetailsPanel"));
    }

    void genericDashboard()
    {
        std::unique_ptr<QWidget> generic(report_content::build(
            QStringLiteral("trial-balance"), asRows(salesReply().value("summary")), {},
            QDate(2026, 1, 1), QDate(2026, 1, 31), QStringLiteral("Main"), dollarsNotLoaded()));
        const auto cards = generic->findChildren<QWidget *>("reportMetricCard");
        // The summary has five entries and four cards are shown. The third is a count without a
        // value and reads 0; the fourth has neither label nor detail and gets "Total" and "Report
        // summary".
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[0]->property("metricValue").toString(), QStringLiteral("900.00$"));
        QCOMPARE(cards[1]->property("metricValue").toString(), QStringLiteral("12"));
        QCOMPARE(cards[2]->property("metricValue").toString(), QStringLiteral("0"));
        QCOMPARE(cards[3]->property("metricLabel").toString(), QStringLiteral("Total"));
        QCOMPARE(cards[3]->property("metricDetail").toString(), QStringLiteral("Report summary"));
        // Without any section the report still shows a table box, titled "Details" and with its
        // note for no rows.
        QCOMPARE(findByName<QLabel>(generic.get(), "reportSectionTitle")->text(),
                 QStringLiteral("Details"));
        QVERIFY(findByName(generic.get(), "reportSectionEmpty"));
        QVERIFY(!generic->findChild<QWidget *>("reportDetailsPanel"));

        // The sales panel with its invoices listed under the supporting details.
        std::unique_ptr<QWidget> sales(report_content::build(
            QStringLiteral("sales"), {}, asRows(salesReply().value("sections")), QDate(2026, 1, 1),
            QDate(2026, 1, 31), QStringLiteral("Main"), loadedData()));
        QVERIFY(!sales->findChild<QWidget *>("reportMetricGrid"));
        const auto bars = sales->findChildren<reports_ui::ValueBar *>("reportPanelBar");
        // The totals are 600, 300 and -20, so the bars are full, half and empty. The negative row
        // keeps its line and only its bar is missing.
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars[0]->fraction(), 1.0);
        QCOMPARE(bars[1]->fraction(), 0.5);
        QCOMPARE(bars[2]->fraction(), 0.0);
        // Two of the customers come without a sales_count, and a missing count is worded as zero.
        QVERIFY(showsText(sales.get(), QStringLiteral("0 sales invoice(s)")));
        const auto tiles = sales->findChildren<QWidget *>("reportDetailTile");
        QCOMPARE(tiles.size(), 1);
        sales->resize(1300, 900);
        sales->show();
        click(tiles.first());
        auto *popup = findInApp<QWidget>("reportSectionPopup");
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        auto *compact = findByName<CompactReportSection>(popup, "compactReportSection");
        // The invoices have eight columns for seven places. The column that was left out is named
        // by the popup and not silently lost.
        QCOMPARE(compact->hiddenColumns(), QStringList{"Description"});
        QCOMPARE(compact->shownColumns().size(), 7);
        click(findByName(popup, "reportPopupClose"));
        QTRY_VERIFY(!popup->isVisible());
    }

    // Elements of the rows list that are not objects are no rows, wherever they stand; the
    // rows keep their order, bold rows their weight and every row the same height.
    void sectionTableRowsAreTheListsObjects_data()
    {
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QStringList>("references");
        QTest::addColumn<QList<bool>>("strong");
        // The two marked rows are the ones expected in bold: a heading and a total are strong, a
        // row without a type is not.
        const QJsonObject a{{"reference", "A"}};
        const QJsonObject b{{"reference", "B"}, {"row_type", "heading"}};
        const QJsonObject c{{"reference", "C"}, {"row_type", "total"}};
        QTest::newRow("objects only")
            << QJsonArray{a, b, c} << QStringList{"A", "B", "C"} << QList<bool>{false, true, true};
        QTest::newRow("others first")
            << QJsonArray{1, "x", a, b} << QStringList{"A", "B"} << QList<bool>{false, true};
        // A null, a nested array and a boolean stand among the objects. The array contains a row,
        // but only direct elements of the list count, so that B is not shown twice.
        QTest::newRow("others between and last")
            << QJsonArray{a, QJsonValue(), c, QJsonArray{b}, b, true} << QStringList{"A", "C", "B"}
            << QList<bool>{false, true, true};
        QTest::newRow("no objects") << QJsonArray{1, 2} << QStringList{} << QList<bool>{};
    }
    void sectionTableRowsAreTheListsObjects()
    {
        QFETCH(QJsonArray, rows);
        QFETCH(QStringList, references);
        QFETCH(QList<bool>, strong);
        const QJsonObject section{{"columns", QJsonArray{"Reference"}}, {"rows", rows}};
        ReportSectionTable table(section, loadedData(), false);
        ReportRowsModel *model = table.model();
        QCOMPARE(model->rowCount(), references.size());
        QStringList texts;
        QList<bool> bold;
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.push_back(model->index(row, 0).data().toString());
            // The weight is asked for twice: through the model's font, which the painting uses,
            // and through isStrongRow(). The two must not drift apart.
            bold.push_back(model->index(row, 0).data(Qt::FontRole).value<QFont>().bold());
            QCOMPARE(model->isStrongRow(row), strong[row]);
        }
        QCOMPARE(texts, references);
        QCOMPARE(bold, strong);
        // A section without rows makes no table at all, only the note, so the checks on row
        // heights cannot run.
        if (references.isEmpty()) {
            QVERIFY(!table.table());
            QVERIFY(findByName(&table, "reportSectionEmpty"));
            return;
        }
        // Bold rows have the same 46 px as the others, which lets positions be worked out by
        // multiplication.
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(table.table()->rowHeight(row), 46);
    }

    // The section table's columns are as wide, and its rows painted as, a plain QTableView's
    // with the same settings: it measures and lays out fewer texts, not other ones.
    void sectionTableAsPlainTable_data()
    {
        QTest::addColumn<QJsonObject>("section");
        QTest::addColumn<bool>("focused");
        QTest::newRow("journal") << journalSection(300, false) << false;
        QTest::newRow("mixed texts") << journalSection(260, true) << false;
        QTest::newRow("glyphs in context") << contextSection() << false;
        QTest::newRow("a focused cell") << journalSection(40, true) << true;
    }
    void sectionTableAsPlainTable()
    {
        QFETCH(QJsonObject, section);
        QFETCH(bool, focused);
        ReportSectionTable section_table(section, loadedData(), false);
        ReportRowsView *table = section_table.table();
        QVERIFY(table);
        const std::unique_ptr<QTableView> twin = plainTwin(*table);
        // The widths are compared before anything is shown, while both tables still have the
        // widths fitted to their texts.
        for (int c = 0; c < table->model()->columnCount(); ++c)
            QCOMPARE(table->columnWidth(c), twin->columnWidth(c));
        for (int c = 0; c < table->model()->columnCount(); ++c)
            QCOMPARE(table->headerSizeHint(c), twin->horizontalHeader()->sectionSizeHint(c));

        // The first rows, shown alike.
        const QSize size(1300, 44 + 16 * 46);
        table->setMinimumSize(size);
        table->setMaximumSize(size);
        twin->setFixedSize(size);
        section_table.show();
        twin->show();
        QCoreApplication::processEvents();
        // Only one window can be active at a time, and a focused cell looks different in an
        // inactive one. So each table is activated, focused and photographed in turn, ours before
        // the twin.
        if (focused) {
            QApplication::setActiveWindow(table->window());
            table->setFocus();
            table->setCurrentCell(3, 1);
        }
        QCoreApplication::processEvents();
        const QImage ours = table->grab().toImage();
        if (focused) {
            QApplication::setActiveWindow(twin->window());
            twin->setFocus();
            twin->setCurrentIndex(twin->model()->index(3, 1));
        }
        QCoreApplication::processEvents();
        const QImage theirs = twin->grab().toImage();
        // The pictures are compared pixel by pixel. Any difference in placing, shortening or
        // colour fails the test, also in rows with tabs, two lines or another script.
        QCOMPARE(ours, theirs);
    }

    // The section's card paints its rounded box as a frame of its style sheet does, at its
    // ends and down its sides however tall it is.
    void sectionCardAsStyledFrame_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("short") << 300;
        QTest::newRow("tall") << 40000;
    }
    void sectionCardAsStyledFrame()
    {
        QFETCH(int, height);
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: #dde3ea;"));
        auto *ours = new ReportSectionTable(journalSection(30, false), loadedData(), true, &host);
        auto *theirs = new QFrame(&host);
        // The sheet selects the card by its object name, so the plain frame needs the same name
        // for the rules to reach it.
        theirs->setObjectName(QStringLiteral("reportSectionTable"));
        theirs->setStyleSheet(ours->styleSheet());
        // Hiding the children leaves the bare box, which is what the two have to share.
        for (QWidget *child : ours->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->hide();
        const QSize size(420, height);
        // Both boxes stand at the same height, the second 20 px to the right of where the first
        // ends, so the strips taken around them do not meet.
        ours->setGeometry(QRect(QPoint(10, 10), size));
        theirs->setGeometry(QRect(QPoint(450, 10), size));
        host.resize(900, height + 30);
        host.show();
        QCoreApplication::processEvents();
        // Each strip reaches 4 px beyond the box to include the outside of its edge. A tall card
        // is checked at the top, around its middle and at the bottom: with 40000 px the last strip
        // starts at 39704 and ends 4 px below the card.
        QList<QRect> areas{QRect(-4, -4, size.width() + 8, std::min(height, 300) + 8)};
        if (height > 300)
            areas << QRect(-4, height / 2 - 37, size.width() + 8, 150)
                  << QRect(-4, height - 296, size.width() + 8, 300);
        for (const QRect &area : std::as_const(areas))
            QCOMPARE(host.grab(area.translated(ours->pos())).toImage(),
                     host.grab(area.translated(theirs->pos())).toImage());
    }

    // The rows' table takes the focus, moves its current cell with the keys and keeps it in
    // view of the page's scroll area; a cell's text is its tooltip.
    void sectionTableKeyboardAndTooltips()
    {
        QScrollArea page;
        page.setWidgetResizable(true);
        page.resize(900, 400);
        auto *section_table = new ReportSectionTable(journalSection(60, false), loadedData());
        // The scroll area takes ownership of the table, which is therefore made with new and never
        // deleted here.
        page.setWidget(section_table);
        page.show();
        QApplication::setActiveWindow(&page);
        ReportRowsView *table = section_table->table();
        QVERIFY(table);
        // The table is as tall as its 60 rows: 44 + 2760 + 2 is 2806 px plus the scroll bar. It
        // does not scroll downwards itself; the page around it does.
        QCOMPARE(table->height(), 44 + 60 * 46 + reportScrollBarHeight() + 2);
        QCOMPARE(table->focusPolicy(), Qt::StrongFocus);
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        // Taking the focus makes the first cell current, so the keys have a place to start from.
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(table->currentColumn(), 0);

        // Sends one key and gives back the cell that is current afterwards. The calls below build
        // on each other, so their order matters.
        const auto press = [table](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(table, key, modifiers);
            return QPair<int, int>(table->currentRow(), table->currentColumn());
        };
        using Cell = QPair<int, int>;
        QCOMPARE(press(Qt::Key_Down), Cell(1, 0));
        QCOMPARE(press(Qt::Key_Right), Cell(1, 1));
        QCOMPARE(press(Qt::Key_End), Cell(1, 6));
        // At the last column the cell stays where it is and does not wrap to the next row. The
        // second Up in the first row below checks the same for the rows.
        QCOMPARE(press(Qt::Key_Right), Cell(1, 6));
        QCOMPARE(press(Qt::Key_Home), Cell(1, 0));
        QCOMPARE(press(Qt::Key_Up), Cell(0, 0));
        QCOMPARE(press(Qt::Key_Up), Cell(0, 0));
        // A page is the number of whole rows the surrounding viewport can hold, not what the table
        // could, as the table itself is far taller than the window.
        const int page_rows = page.viewport()->height() / 46;
        QCOMPARE(press(Qt::Key_PageDown), Cell(page_rows, 0));
        QCOMPARE(press(Qt::Key_End, Qt::ControlModifier), Cell(59, 6));
        // The last row in view of the page.
        const QRect last = table->cellRect(59, 6);
        // A point just inside the cell's lower left corner is mapped into the viewport. If the
        // page had not scrolled along, it would lie far below it.
        const QPoint bottom = table->mapTo(page.viewport(), QPoint(last.left() + 1, last.bottom()));
        QVERIFY(page.viewport()->rect().contains(bottom));
        QCOMPARE(press(Qt::Key_Home, Qt::ControlModifier), Cell(0, 0));
        const QRect first = table->cellRect(0, 0);
        QVERIFY(page.viewport()->rect().contains(table->mapTo(page.viewport(), first.topLeft())));

        // A click makes a cell current.
        const QRect cell = table->cellRect(2, 3);
        QTest::mouseClick(table, Qt::LeftButton, {}, cell.center());
        QCOMPARE(Cell(table->currentRow(), table->currentColumn()), Cell(2, 3));

        // The event is made by hand, which avoids moving a real pointer and waiting for the
        // tooltip's delay.
        QHelpEvent help(QEvent::ToolTip, cell.center(), table->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(table, &help);
        QTRY_COMPARE(QToolTip::text(), table->model()->text(2, 3));
        // The tooltip belongs to the application, so it is taken down before the next test looks
        // at one.
        QToolTip::hideText();
    }

    // Columns wider than the table scroll sideways, with the bar and with the wheel.
    void sectionTableScrollsSideways()
    {
        {
            // As wide as its columns from its first layout: no bar is made.
            QWidget host;
            auto *wide =
                new ReportSectionTable(journalSection(8, false), loadedData(), false, &host);
            auto *layout = new QVBoxLayout(&host);
            layout->addWidget(wide);
            host.resize(2000, 900);
            host.show();
            QCoreApplication::processEvents();
            QVERIFY(!wide->table()->horizontalScrollBar());
        }
        ReportSectionTable section_table(journalSection(8, false), loadedData(), false);
        ReportRowsView *table = section_table.table();
        // Seven columns of at least 80 px need 560 px or more, so 300 px is surely too narrow and
        // the bar has to appear.
        section_table.resize(300, section_table.sizeHint().height());
        section_table.show();
        QCoreApplication::processEvents();
        QScrollBar *bar = table->horizontalScrollBar();
        QVERIFY(bar && bar->isVisible());
        int total = 0;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            total += table->shownColumnWidth(c);
        // The bar's range is what does not fit: the sum of the shown widths less the width of the
        // table.
        QCOMPARE(bar->maximum(), total - table->width());
        QCOMPARE(bar->geometry().bottom(), table->height() - 1);
        const QRect before = table->cellRect(0, 2);
        // One notch of an ordinary wheel, turned downwards with Shift held, which here means
        // sideways. The event must be accepted, or the page around the table would scroll as well.
        QWheelEvent wheel(QPointF(50, 60), table->mapToGlobal(QPointF(50, 60)), {}, QPoint(0, -120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(table, &wheel);
        QVERIFY(wheel.isAccepted());
        QVERIFY(bar->value() > 0);
        // Cells and header move left by the bar's value together; otherwise the titles would no
        // longer stand over their columns.
        QCOMPARE(table->cellRect(0, 2), before.translated(-bar->value(), 0));
        QCOMPARE(table->headerRect(2).left(), before.left() - bar->value());
        bar->setValue(bar->maximum());
        QCOMPARE(table->cellRect(0, 6).right(), table->width() - 1);

        // A wide enough table has no bar and stretches its last column.
        section_table.resize(2000, section_table.height());
        QCoreApplication::processEvents();
        // The bar is hidden and not deleted, so the pointer taken earlier may still be used. The
        // offset returns to zero, and the last column takes up the spare width.
        QVERIFY(bar->isHidden());
        QCOMPARE(table->horizontalOffset(), 0);
        QCOMPARE(table->cellRect(0, 6).right(), table->width() - 1);
    }

    // Screen readers reach the table's cells, each with its column's header.
    void sectionTableIsAccessible()
    {
        ReportSectionTable section_table(journalSection(5, false), loadedData(), false);
        ReportRowsView *table = section_table.table();
        section_table.show();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(table);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Table);
        QAccessibleTableInterface *grid = iface->tableInterface();
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->columnCount(), 7);
        // The header counts as a row of its own: one plus five rows, times seven columns, is 42
        // children.
        QCOMPARE(iface->childCount(), 6 * 7);
        QAccessibleInterface *cell = grid->cellAt(2, 1);
        QVERIFY(cell);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->text(QAccessible::Name), table->model()->text(2, 1));
        QCOMPARE(cell->parent(), iface);
        // Children are numbered row by row with the header first. The cell in row 2, column 1 is
        // therefore number (2 + 1) * 7 + 1 = 22, while its own row index below is still 2.
        QCOMPARE(iface->indexOfChild(cell), 3 * 7 + 1);
        QAccessibleTableCellInterface *place = cell->tableCellInterface();
        QVERIFY(place);
        QCOMPARE(place->rowIndex(), 2);
        QCOMPARE(place->columnIndex(), 1);
        const QList<QAccessibleInterface *> headers = place->columnHeaderCells();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->role(), QAccessible::ColumnHeader);
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("Account"));
        QCOMPARE(iface->child(1), headers.first());
        const QRect at = cell->rect();
        // Looking up the centre of the cell's rectangle must lead back to the same cell, which
        // ties the reported place to the hit test.
        QCOMPARE(iface->childAt(at.center().x(), at.center().y()), cell);
        // There are rows 0 to 4, so asking for row 5 gives null and not a cell without content.
        QVERIFY(!grid->cellAt(5, 0));
    }

    // A report label sizes and paints as the kit's QLabel of the same text, font and colour:
    // lines it draws from their glyphs (large, small, raised hyphens, clipped to its margins,
    // centred in a taller box, inside margins) and lines it leaves to QLabel.
    void labelAsQLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("margin");
        // An invalid size stands for the label's own size hint. The rows with a size force the
        // text to be clipped in a narrow box or centred in a tall one.
        QTest::newRow("key figure") << "385,000.00$" << 22 << 700 << QSize() << 0;
        QTest::newRow("caption") << "TOTAL DEBIT" << 11 << 700 << QSize() << 0;
        QTest::newRow("raised hyphens") << "INV-12 / JE-7 2024-05-01" << 14 << 600 << QSize() << 0;
        QTest::newRow("narrow") << "Report summary" << 12 << 400 << QSize(48, 23) << 4;
        QTest::newRow("tall, with margins") << "Journal lines" << 14 << 700 << QSize(160, 41) << 3;
        QTest::newRow("left to QLabel") << "(a0) :-) 2x4 ->" << 13 << 500 << QSize() << 0;
    }
    void labelAsQLabel()
    {
        QFETCH(QString, text);
        QFETCH(int, px);
        QFETCH(int, weight);
        QFETCH(QSize, size);
        QFETCH(int, margin);
        QWidget host;
        host.resize(400, 120);
        QLabel *ours = reports_ui::label(text, px, weight, reports_ui::primary(), &host);
        QLabel *theirs = module_kit::label(text, px, weight, reports_ui::primary(), &host);
        // Makes sure the first label really is the reports' own class. If the helper returned a
        // plain QLabel, the comparison would hold without testing anything.
        QCOMPARE(QString::fromLatin1(ours->metaObject()->className()),
                 QStringLiteral("mirvanto::reports_ui::TextLabel"));
        QList<QImage> frames;
        // Both labels get the same place and so lie on top of each other. That does no harm, since
        // each one is grabbed by itself.
        for (QLabel *l : {ours, theirs}) {
            l->setMargin(margin);
            l->setMinimumWidth(10);
            l->setGeometry(QRect(QPoint(8, 8), size.isValid() ? size : l->sizeHint()));
        }
        host.show();
        QCOMPARE(ours->sizeHint(), theirs->sizeHint());
        QCOMPARE(ours->minimumSizeHint(), theirs->minimumSizeHint());
        for (QLabel *l : {ours, theirs})
            frames.push_back(l->grab().toImage());
        QCOMPARE(frames[0], frames[1]);
    }

    // A header label's size follows the style sheets the table lies under.
    void sectionTableLabelsUnderOtherSheets()
    {
        const QJsonObject section = journalSection(3, false);
        ReportSectionTable first(section, loadedData(), false);
        QWidget host;
        host.setStyleSheet(QStringLiteral("#reportSectionRows::section { min-width: 150px; }"));
        auto *second = new ReportSectionTable(section, loadedData(), false, &host);
        // Built after the table under another sheet, so a measurement wrongly shared between
        // tables of equal labels would show up in this one.
        ReportSectionTable third(section, loadedData(), false);
        // Under a host alike but for its sheet.
        QWidget plainHost;
        auto *fourth = new ReportSectionTable(section, loadedData(), false, &plainHost);
        QVERIFY(first.table() && second->table() && third.table() && fourth->table());
        for (int c = 0; c < first.model()->columnCount(); ++c) {
            const int plain = first.table()->headerSizeHint(c);
            // The plain headers must be narrower than the 150 px the other sheet demands, or the
            // following checks would pass without that sheet having any effect.
            QVERIFY(plain < 150);
            QCOMPARE_GE(second->table()->headerSizeHint(c), 150);
            // The column follows its header: at least 150 px and the usual 16 px of air.
            QCOMPARE_GE(second->table()->columnWidth(c), 150 + 16);
            QCOMPARE(third.table()->headerSizeHint(c), plain);
            QCOMPARE(fourth->table()->headerSizeHint(c), plain);
            QCOMPARE(third.table()->columnWidth(c), first.table()->columnWidth(c));
            QCOMPARE(fourth->table()->columnWidth(c), first.table()->columnWidth(c));
        }
        // The cells as well: wider by another sheet's margins under it.
        QWidget spacedHost;
        spacedHost.setStyleSheet(QStringLiteral("#reportSectionRows::item { margin: 0 30px; }"));
        auto *spaced = new ReportSectionTable(section, loadedData(), false, &spacedHost);
        QVERIFY(spaced->table());
        // The two margins of 30 px add 60. This first makes sure the wider column stays under the
        // limit of 240, where the difference would be cut and the exact comparison would fail.
        QCOMPARE_LT(first.table()->columnWidth(1) + 60, 240);
        QCOMPARE(spaced->table()->columnWidth(1), first.table()->columnWidth(1) + 60);
    }

    // The columns fit the rows the table's screen shows at once: a wider text in the last of
    // them widens its column, one in the row after does not (it is cut, whole in its tooltip).
    void sectionTableFitsTheRowsItsScreenShows()
    {
        ReportSectionTable plain(journalSection(80, false), loadedData(), false);
        QVERIFY(plain.table());
        const int rows = ReportSectionTable::fitRows(plain.table());
        // The rows measured are those that fit the screen, plus one that may be cut off, up to a
        // fixed limit. On a screen with 1040 px available that is 1040 / 46 + 1 = 23, if the limit
        // is not lower.
        QCOMPARE(rows, std::min(ReportSectionTable::kFitRows,
                                plain.table()->screen()->availableGeometry().height() / 46 + 1));
        const int narrow = plain.table()->columnWidth(3);
        // The reference column needs room to grow below the limit of 240 px, or the wide text
        // would make no difference.
        QCOMPARE_LT(narrow, 200);
        // Gives the reference of a single row a much longer text. Rows are counted from 0, so the
        // index rows - 1 is the last one measured and the index rows the first one that is not.
        const auto withWideReference = [](int at) {
            QJsonObject section = journalSection(80, false);
            QJsonArray list = section.value("rows").toArray();
            QJsonObject row = list[at].toObject();
            row["reference"] = QStringLiteral("JE-70000 reversed, see the note of May");
            list[at] = row;
            section["rows"] = list;
            return section;
        };
        ReportSectionTable within(withWideReference(rows - 1), loadedData(), false);
        ReportSectionTable beyond(withWideReference(rows), loadedData(), false);
        QCOMPARE_GT(within.table()->columnWidth(3), narrow);
        QCOMPARE(beyond.table()->columnWidth(3), narrow);
    }

    // A header looks as the style sheets it lies under say, at each paint: two tables of the
    // same labels and widths, one under a sheet of its own, each show their own header, and the
    // other's looks as the first's once its sheet is taken away.
    void sectionHeaderFollowsItsSheets()
    {
        const QJsonObject section = journalSection(3, false);
        QWidget host;
        host.resize(900, 260);
        auto *first = new ReportSectionTable(section, loadedData(), false, &host);
        auto *second = new ReportSectionTable(section, loadedData(), false, &host);
        first->setGeometry(10, 10, 420, 240);
        second->setGeometry(450, 10, 420, 240);
        host.show();
        QCoreApplication::processEvents();
        // Reads one pixel of the card's first header cell, 4 px in from its corner. It is taken
        // from a picture of the whole host, so the colour is the one finally painted with each
        // sheet applied.
        const auto headerColor = [&host](ReportSectionTable *card) {
            ReportRowsView *table = card->table();
            const QPoint at = table->mapTo(&host, table->headerRect(0).topLeft() + QPoint(4, 4));
            // The picture has the screen's pixel ratio: a logical point is that many pixels in.
            const QImage shot = host.grab().toImage();
            return shot.pixelColor((QPointF(at) * shot.devicePixelRatio()).toPoint());
        };
        const QColor plain = headerColor(first);
        QCOMPARE(headerColor(second), plain);
        // The sheet is set on the second table alone. Its header must turn red while the first, of
        // the same labels and widths, keeps its colour: a header picture kept for both would fail
        // here.
        second->table()->setStyleSheet(
            QStringLiteral("#reportSectionRows::section { background: #ff0000; }"));
        QCoreApplication::processEvents();
        QCOMPARE(headerColor(second), QColor(0xff, 0, 0));
        QCOMPARE(headerColor(first), plain);
        second->table()->setStyleSheet(QString());
        QCoreApplication::processEvents();
        QCOMPARE(headerColor(second), plain);
    }

    // Key figure cards made in one appearance take, once it is switched, the box of cards made
    // in the other.
    void metricCardsFollowTheTheme()
    {
        const QList<ReportMetric> metrics{
            ReportMetric{QStringLiteral("Total debit"), QStringLiteral("385,000.00$"),
                         QStringLiteral("Report summary"), QColor(0x25, 0x63, 0xeb),
                         QStringLiteral("attach_money")}};
        QWidget host;
        host.resize(800, 200);
        auto *before = new ReportMetricGrid(metrics, &host);
        before->setGeometry(0, 0, 400, 200);
        host.show();
        QCoreApplication::processEvents();
        // Takes two pixels at half the card's height, one from its background and one from its
        // border, as a theme change has to reach both.
        const auto boxColors = [](ReportMetricGrid *grid) {
            const auto *card = grid->findChild<QWidget *>(QStringLiteral("reportMetricCard"));
            const QImage shot = grid->grab().toImage();
            // Inside the box, left of its lines; and on its border.
            return QList<QColor>{
                shot.pixelColor(card->geometry().left() + 8, card->geometry().center().y()),
                shot.pixelColor(card->geometry().left(), card->geometry().center().y())};
        };
        const QList<QColor> light = boxColors(before);
        useAppearance(true);
        QCoreApplication::processEvents();
        auto *after = new ReportMetricGrid(metrics, &host);
        after->setGeometry(400, 0, 400, 200);
        after->show();
        QCoreApplication::processEvents();
        // Shows first that the appearances differ in these pixels. Without this, the equality
        // below would also hold for a card that ignored the switch.
        QVERIFY(boxColors(after) != light);
        QCOMPARE(boxColors(before), boxColors(after));
    }

    // The lines of a font keep being placed from their glyphs when the font cache has made the
    // font's engine anew, as it does when the application's fonts change.
    void textWidthsAfterTheFontCacheIsCleared()
    {
        // The same object is used before and after the fonts change. A new one would start with a
        // fresh engine and would not show whether the old one is still relied upon.
        ReportTextWidths widths(reports_ui::TextLine::labelFont(tilloraFont(17, 600)));
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal advance = 0;
        qreal overhang = 0;
        QVERIFY(widths.glyphs(QStringLiteral("Cash"), glyphs, positions, advance, overhang));
        // Adding and removing a font is only a means to have Qt clear its cache; the font itself
        // is not used for the text.
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Ubuntu-Bold.ttf"));
        QVERIFY(id >= 0);
        QFontDatabase::removeApplicationFont(id);
        QVERIFY(widths.glyphs(QStringLiteral("Bank lines"), glyphs, positions, advance, overhang));
        // The expected glyphs come from Qt's own text layout in the same font. The line is 10000
        // px wide so that the text cannot break, and a single run means that one font covers it.
        QTextLayout layout(QStringLiteral("Bank lines"),
                           reports_ui::TextLine::labelFont(tilloraFont(17, 600)));
        layout.beginLayout();
        layout.createLine().setLineWidth(10000);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(glyphs, runs.first().glyphIndexes());
        QCOMPARE(positions.size(), runs.first().positions().size());
        // Only the horizontal places are compared, because the layout's positions also contain the
        // line's baseline in y.
        for (qsizetype i = 0; i < positions.size(); ++i)
            QCOMPARE(positions[i].x(), runs.first().positions()[i].x());
    }

    // A key figure's card paints its lines where labels of them would lie, as those labels
    // paint them, over the shadow its grid paints under it as a drop shadow effect would: lines
    // of plain characters, one left to a label, and lines cut with an ellipsis at the card's
    // side; in cards of two sizes.
    void metricCardAsLabels_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("labelled");
        QTest::newRow("plain") << "385,000.00$"
                               << "Total debit" << QSize(330, 125) << false;
        // Of the same size and caption as the first, so a card does not show another's figure.
        QTest::newRow("another figure") << "385,100.00$"
                                        << "Total debit" << QSize(330, 125) << false;
        // The euro sign is outside the characters the card draws itself, so this value is left to
        // a real label, which the last column expects to find.
        QTest::newRow("a label for other characters") << "1,250.00\u20ac"
                                                      << "Net sales" << QSize(330, 125) << true;
        QTest::newRow("cut short") << "385,000.00$"
                                   << "Total credit for the period" << QSize(180, 96) << false;
    }
    void metricCardAsLabels()
    {
        QFETCH(QString, value);
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(bool, labelled);
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: #eeeeee;"));
        // Room for two cards with 20 px at the sides and 40 px between them, so that neither
        // shadow reaches the other card.
        host.resize(2 * size.width() + 80, size.height() + 60);
        const QColor color = reports_ui::primary();
        // The grid paints the card's shadow; the card is placed by hand in it.
        auto *grid =
            new ReportMetricGrid({ReportMetric{caption, value, QStringLiteral("Report summary"),
                                               color, QStringLiteral("attach_money")}},
                                 &host);
        grid->setGeometry(host.rect());
        auto *ours = grid->findChild<QFrame *>(QStringLiteral("reportMetricCard"));
        QVERIFY(ours);
        // Taken out of the layout, the card keeps the place given to it by hand further down.
        grid->layout()->removeWidget(ours);
        // The card as it is made of labels.
        auto *theirs = reports_ui::box(QStringLiteral("reportMetricCard"), 16, {}, {}, &host);
        // This card has a real shadow effect, while the shadow of the other is painted by its
        // grid. Blur, offset and colour have to match those of the grid for the pictures to agree.
        auto *shadow = new TilloraDropShadowEffect(theirs);
        shadow->setBlurRadius(14);
        shadow->setOffset(0, 4);
        shadow->setColor(reports_ui::fade(TilloraKitColors::current().shadow, 0.06));
        theirs->setGraphicsEffect(shadow);
        auto *row = new QHBoxLayout(theirs);
        row->setContentsMargins(16, 12, 14, 12);
        row->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addStretch();
        // Caption, value and detail in the order the card draws them. Each may shrink to 10 px and
        // is shortened with an ellipsis, which the narrow row of the data needs.
        for (QLabel *l :
             {reports_ui::label(caption.toUpper(), 11, 700, reports_ui::muted(), theirs),
              reports_ui::label(value, 22, 700, color, theirs),
              reports_ui::label(QStringLiteral("Report summary"), 12, 400, reports_ui::muted(),
                                theirs)}) {
            module_kit::elide(l);
            l->setMinimumWidth(10);
            texts->addWidget(l);
        }
        texts->addStretch();
        row->addLayout(texts, 1);
        row->addWidget(
            reports_ui::badge(QStringLiteral("attach_money"), color, 56, 0.15, 30, theirs), 0,
            Qt::AlignVCenter);
        ours->setGeometry(QRect(QPoint(20, 20), size));
        theirs->setGeometry(QRect(QPoint(size.width() + 60, 20), size));
        host.show();
        QCoreApplication::processEvents();
        // The area reaches 20 px beyond the card. The blur of 14 and the offset of 4 end within
        // it, so the shadow is compared along with the card.
        const QRect area(-20, -20, size.width() + 40, size.height() + 40);
        QCOMPARE(host.grab(area.translated(ours->pos())).toImage(),
                 host.grab(area.translated(theirs->pos())).toImage());
        // A value left to a label keeps its name.
        QCOMPARE(bool(ours->findChild<QLabel *>(QStringLiteral("reportMetricValue"))), labelled);
        // Lines painted without labels are invisible to screen readers. The card therefore has to
        // speak for them, with the caption as given and not in the capitals it is drawn in.
        QCOMPARE(ours->accessibleName(), caption + QStringLiteral(": ") + value);
    }

    // The report cards' shadow paints as QGraphicsDropShadowEffect does, the second card of a
    // size and every later paint from the first one's shadow.
    void cardShadowAsDropShadowEffect()
    {
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: #eeeeee;"));
        host.resize(760, 200);
        // Makes two cards that differ only in their place and in the effect they are given. The
        // frame takes ownership of the effect.
        const auto card = [&host](int x, QGraphicsDropShadowEffect *effect) {
            auto *frame = new QFrame(&host);
            frame->setObjectName(QStringLiteral("card"));
            frame->setStyleSheet(QStringLiteral("QFrame#card { background: white; border: 1px "
                                                "solid #dddddd; border-radius: 16px; }"));
            frame->setGeometry(x, 30, 320, 120);
            auto *text = new QLabel(QStringLiteral("Total debit"), frame);
            text->move(16, 16);
            effect->setBlurRadius(14);
            effect->setOffset(0, 4);
            effect->setColor(QColor(0, 0, 0, 15));
            frame->setGraphicsEffect(effect);
            return frame;
        };
        QWidget *own = card(20, new TilloraDropShadowEffect);
        QWidget *qt = card(400, new QGraphicsDropShadowEffect);
        host.show();
        // 20 px to the left, right and top, and 30 px below, where the shadow is moved to. The two
        // areas cover x from 0 to 360 and from 380 to 740, so they do not overlap.
        const QRect area(-20, -20, 360, 170);
        // The second round matters as much as the first: it compares a repaint, where the shadow
        // is already there and not blurred anew.
        for (int paint = 0; paint < 2; ++paint) {
            const QImage ours = host.grab(area.translated(own->pos())).toImage();
            const QImage theirs = host.grab(area.translated(qt->pos())).toImage();
            QCOMPARE(ours, theirs);
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Four reports, two widths and two appearances make 16 rows, each named by its three
        // values.
        for (const char *key : {"profit-loss", "financial-position", "sales", "general-ledger"})
            for (int width : {700, 1400})
                for (bool dark : {false, true})
                    QTest::addRow("%s-%d-%s", key, width, dark ? "dark" : "light")
                        << QString::fromLatin1(key) << width << dark;
    }
    void screenshots()
    {
        QFETCH(QString, key);
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Set before the page is built, so that the pictures show a page made in this appearance
        // and not one switched to it.
        useAppearance(dark);
        serveList();
        ReportsPage *page = openPage(QSize(width, 1000));
        QTRY_VERIFY(settled(page));
        // The profit and loss report is already loaded as the default; only the others have to be
        // chosen.
        if (key != page->selectedKey()) {
            page->selectReport(key);
            QTRY_VERIFY(settled(page));
        }
        QVERIFY(page->content());
        QCoreApplication::processEvents();
        // Nothing is compared with an earlier picture: the check is that the page builds and the
        // picture could be saved.
        QVERIFY(!saveScreenshot(m_host.get(),
                                QStringLiteral("reports_%1_%2_%3")
                                    .arg(key)
                                    .arg(width)
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))
                     .isEmpty());
        // Only the sales report has its popup photographed too, opened from its one detail tile
        // and closed again before the test ends.
        if (key == QLatin1String("sales")) {
            click(page->content()->findChild<QWidget *>("reportDetailTile"));
            auto *popup = findInApp<QWidget>("reportSectionPopup");
            QTRY_VERIFY(popup && popup->isVisible());
            QVERIFY(!saveScreenshot(
                         popup, QStringLiteral("reports_popup_%1_%2")
                                    .arg(width)
                                    .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))
                         .isEmpty());
            click(findByName(popup, "reportPopupClose"));
            QTRY_VERIFY(!popup->isVisible());
        }
    }

    // Each report page (profit and loss, financial position, sales, general ledger) fits the
    // window at 420, 800 and 1400 px in both appearances.
    void reportPagesFit_data() { addFitRows(FitRows::widthsInOne); }
    void reportPagesFit()
    {
        QFETCH(bool, dark);
        // Holds the appearance for the length of this test through an object on the stack, so
        // leaving early by a failed check is covered too.
        const InAppearance appearance(dark);
        serveList();
        ReportsPage *page = openPage({1400, 900});
        QTRY_VERIFY(settled(page));
        for (const QString &key :
             {QStringLiteral("profit-loss"), QStringLiteral("financial-position"),
              QStringLiteral("sales"), QStringLiteral("general-ledger")}) {
            page->selectReport(key);
            // The key is checked along with the settled state, so that the page of the report
            // before cannot be measured in place of the chosen one.
            QTRY_VERIFY(settled(page) && page->selectedKey() == key);
            QTest::qWait(100);
            // A failed check inside the helper does not leave this loop by itself. The result ends
            // it at the first report that does not fit.
            if (!checkFitsAtEveryWidth(m_host.get(), QStringLiteral("reports_") + key, 900, dark))
                return;
        }
    }
};

MIRVANTO_TEST_MAIN(TestReports)
#include "tst_reports.moc"
