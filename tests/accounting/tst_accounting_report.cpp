/*
 * Runs the admin accounting screens against a fake HTTP server and checks the figures, texts,
 * layouts and requests they produce. Canned JSON is either turned straight into report and account
 * objects or served as replies, and the dialogs, the page and the ledger service are then driven
 * as a user or a caller would drive them. The server, a temporary folder tree and one host window
 * are shared state: setUp prepares the first two, a case makes its window through host(), and
 * tearDown drops them all. Much of the interface works across event-loop turns, so cases wait with
 * the QTRY macros or waitForTask before reading a result.
 */
#include "core/network/api_client.h"
#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_ledger_service.h"
#include "features/admin/accounting/accounting_period_dialogs.h"
#include "features/admin/accounting/accounting_report_details.h"
#include "features/admin/accounting/accounting_report_dialog.h"
#include "features/admin/accounting/accounting_ui.h"
#include "features/admin/accounting/chart_of_accounts_page.h"
#include "features/admin/accounting/ledger_account_dialog.h"
#include "features/admin/accounting/sales_trend_chart.h"
#include "platform/app_folders.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON be written in C++ literals without escaped quotes: {'a':'1'} becomes {"a":"1"}. Each
// apostrophe is replaced, so a text value passed through here cannot contain one.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Takes the reply as text, not as a QJsonObject, because the parser behind it keeps the order of
// the keys and the financial lines follow that order.
AccountingClosingReport readReport(const QByteArray &text)
{
    // Text that does not parse falls back to an empty node, so a typing slip in a literal shows up
    // as empty figures and not as a parse failure.
    const OrderedJson node = OrderedJson::parse(text).value_or(OrderedJson());
    return AccountingClosingReport::fromJson(AccountingJson(node), QStringLiteral("USD"));
}

// The id 3 is part of the export route that the workbook cases register,
// accounting-periods/3/report-export-excel/; change both together.
AccountingPeriod closedPeriod()
{
    AccountingPeriod p;
    p.id = 3;
    p.name = QStringLiteral("2026-05");
    p.startDate = QDate(2026, 5, 1);
    p.endDate = QDate(2026, 5, 31);
    p.status = AccountingPeriod::kClosed;
    p.openedByName = QStringLiteral("Olivia Owner");
    p.closedByName = QStringLiteral("Omar Ali");
    p.closedAt = QDateTime(QDate(2026, 6, 2), QTime(15, 5));
    return p;
}

// A report with something in each area the cases look at. Its odd values are deliberate inputs for
// later checks: a net position of -100 for the negative last line, a net profit of -50 on gross
// sales of 200 for the -25.00% share, and the counts 2 and 3 for the two notes about unconverted
// currencies.
QByteArray fullReport()
{
    QJsonArray trend;
    // One point for each of the 31 days of May 2026. The amounts move between 500 and 899 without
    // randomness: day index 10 gives 500 + 370 = 870, and index 11 gives 500 + 407 % 400 = 507.
    // Screenshots therefore show the same curve on each run.
    for (int i = 0; i < 31; ++i)
        trend.push_back(QJsonObject{{"date", QDate(2026, 5, 1).addDays(i).toString(Qt::ISODate)},
                                    {"net_sales_usd", QString::number(500 + (i * 37) % 400)}});
    const QJsonObject report{
        {"captured_at", "2026-06-02T15:05:00Z"},
        {"balances",
         QJsonDocument::fromJson(
             j("{'base_currency':'USD','financial_position':{'account_balances_usd':'13350.5',"
               "'account_type_totals_usd':{'CASH_DRAWER':'2350.5','BANK':'11000'},"
               "'receivables_usd':'6320','customer_credits_usd':'410.25',"
               "'inventory_value_usd':'48230.75','fixed_assets_value_usd':'21500',"
               "'supplier_payables_usd':'9100','net_position_usd':'-100',"
               "'unconverted_currency_count':2}}"))
             .object()},
        {"activity",
         QJsonDocument::fromJson(
             j("{'sales':{'count':180,'grand_total_usd':'200'},'purchases':{'count':7,"
               "'total_usd':'15840','totals_by_currency':{'USD':'14200','SLSH':'13940000'}},"
               "'profit_and_loss':{'gross_sales_usd':'200','net_profit_usd':'-50',"
               "'unconverted_expense_count':3}}"))
             .object()
             .value("activity")
             .toObject()},
        {"details",
         QJsonDocument::fromJson(
             j("{'expenses':{'operating':{'rows':[{'date':'2025-03-03T14:05:00','category':'Rent',"
               "'currency':'SOS','amount':'12500','amount_usd':'12.5'}]}},"
               "'account_movements':{'transactions':[{'type':'RECEIPT','to_account':'Safe',"
               "'to_currency':'USD','amount_to':'20'}]},"
               "'audit':{'checks':[{'label':'Stock','cleared':true},{'label':'Cash'}],"
               "'events':[{'type':'OPENED','created_at':'2025-03-03T14:05:00'},{'type':'X'}]}}"))
             .object()},
    };
    // The copy is independent of the first object as soon as it is changed, because QJsonObject
    // copies on write.
    QJsonObject withTrend = report;
    QJsonObject activity =
        QJsonDocument::fromJson(j("{'sales':{'count':180,'grand_total_usd':'200'},'purchases':{"
                                  "'count':7,'total_usd':'15840','totals_by_currency':{'USD':"
                                  "'14200','SLSH':'13940000'}},'profit_and_loss':{"
                                  "'gross_sales_usd':'200','net_profit_usd':'-50',"
                                  "'unconverted_expense_count':3}}"))
            .object();
    // The trend has to go into the activity object before that object is put into the report:
    // insert stores a copy, so a later change to the local variable would not reach the report.
    activity.insert("sales_trend", trend);
    // Inserting under a key that exists replaces its value, so this object is the whole of the
    // report's activity section.
    withTrend.insert("activity", activity);
    return QJsonDocument(withTrend).toJson(QJsonDocument::Compact);
}

// Builds one ledger account as the server would send it. A default QJsonValue is JSON null, so
// leaving out the parent gives a top-level account; pass a number to place it under the account
// with that id.
QJsonObject account(int id, const char *code, const char *type, QJsonValue parent = {},
                    bool system = false, bool posting = true)
{
    return QJsonObject{{"id", id},
                       {"code", code},
                       {"name", QString("Account %1").arg(id)},
                       {"account_type", type},
                       {"parent", parent},
                       {"is_system", system},
                       {"is_posting", posting}};
}

} // namespace

// The closing report (overview, chart, detail tables, workbook) and the chart of accounts (its
// client, page and account dialog).
class TestAccountingReport : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Holds the Downloads and Documents folders for one case. Deleting the QTemporaryDir removes
    // the files saved in it, so nothing carries over to the next case.
    std::unique_ptr<QTemporaryDir> m_folders;
    // Owns the window the widgets of a case hang on. Qt deletes child widgets with their parent,
    // so dialogs created with new and this parent need no delete of their own.
    std::unique_ptr<QWidget> m_host;

protected:
    // The client address, token and folder overrides are set through static functions, not on an
    // object of the case, which is why they are set again for each case.
    void setUp() override
    {
        // The server has to run before its address is handed to the client in the next line.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_folders = std::make_unique<QTemporaryDir>();
        AppFolders::setOverridesForTests(m_folders->filePath("Downloads"),
                                         m_folders->filePath("Documents"));
    }
    // Undoes setUp in an order that matters: widgets go first, while the server and folders they
    // may still use exist, and the folder overrides are reset before the directory they point to
    // is deleted.
    void tearDown() override
    {
        // Responders set by a case capture its local variables by reference. Those are gone by
        // now, so the responder must not stay for a dialog shown by the next case.
        DialogResponder::clear();
        m_host.reset();
        AppFolders::resetForTests();
        m_folders.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        // Several cases end in dark; going back to light gives the next one the appearance it
        // expects to start from.
        useAppearance(false);
    }

    // Shows a fresh window of the given size and keeps it in m_host. A second call within a case
    // deletes the earlier window with its child widgets, so pointers to dialogs opened on it must
    // not be used afterwards.
    QWidget *host(QSize size)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        m_host->show();
        return m_host.get();
    }

    // Returns an empty string when no snack bar is active, so a comparison with the expected text
    // fails plainly where a null pointer would crash.
    QString snackText(QWidget *context)
    {
        QWidget *bar = activeTilloraSnackBar(context);
        return bar ? bar->property("text").toString() : QString();
    }

private Q_SLOTS:
    void compactAmounts_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions") << 1500000.0 << "1.5M";
        QTest::newRow("thousands") << 2500.0 << "2.5K";
        // The unit is chosen before rounding: 999,999 is below a million, so it is divided by
        // 1,000, and 999.999 rounded to one decimal gives 1000.0K, not 1.0M.
        QTest::newRow("almost a million") << 999999.0 << "1000.0K";
        // Pins the two forms used below a thousand: 999 has no decimal, while 9.5 and 0 keep one.
        // The axis labels in chartScale rely on the same forms.
        QTest::newRow("hundreds") << 999.0 << "999";
        QTest::newRow("small") << 9.5 << "9.5";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void compactAmounts()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(accounting_format::compactAmount(x), text);
    }

    void chartSamplesAndLabels_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("sampled");
        QTest::addColumn<QList<int>>("labels");
        // A single point is both the first and the last, so the repeated label positions fold into
        // one. With two points they fold into 0 and 1.
        QTest::newRow("one") << 1 << 1 << QList<int>{0};
        QTest::newRow("two") << 2 << 2 << QList<int>{0, 1};
        // 45 is the largest count drawn point for point. The labels stand at whole quarters of n
        // plus the last index: 45 / 4 = 11.25 gives 11, then 22 and 33, and 44 closes the row.
        QTest::newRow("forty-five") << 45 << 45 << QList<int>{0, 11, 22, 33, 44};
        // One more point halves the sampling: each second index from 0 to 44 makes 23, and the
        // last index, 45, is added to make 24.
        QTest::newRow("forty-six") << 46 << 24 << QList<int>{0, 11, 23, 34, 45};
        // Each third index from 0 to 99 makes 34, and the last one is already among them, so none
        // is added. The labels are 25, 50 and 75 between 0 and 99.
        QTest::newRow("hundred") << 100 << 34 << QList<int>{0, 25, 50, 75, 99};
    }
    void chartSamplesAndLabels()
    {
        QFETCH(int, n);
        QFETCH(int, sampled);
        QFETCH(QList<int>, labels);
        const QList<int> indices = SalesTrendChart::sampledIndices(n);
        QCOMPARE(indices.size(), sampled);
        // The last day must be kept whatever the step, or the curve would end before the period
        // does.
        QCOMPARE(indices.last(), n - 1);
        // The bound is 46 and not 45 because the last index can be added on top of 45 sampled
        // ones.
        QVERIFY(indices.size() <= 46);
        QCOMPARE(SalesTrendChart::dateLabelIndices(n), labels);
        // With 100 points the second sample is index 3, which shows the points are evenly stepped
        // and not simply cut off after the first 34.
        if (n == 100) QCOMPARE(indices.at(1), 3);
    }

    void chartScale()
    {
        QList<AccountingDailySalesPoint> points(3);
        // Three values that must all count as 0: a negative amount, text that is not a number, and
        // a plain zero. None of them may pull the curve below the base line.
        points[0].netSalesUsd = QStringLiteral("-5");
        points[1].netSalesUsd = QStringLiteral("x");
        points[2].netSalesUsd = QStringLiteral("0");
        const QList<double> values = SalesTrendChart::valuesOf(points);
        QCOMPARE(values, (QList<double>{0, 0, 0}));
        // With no value above zero the top of the scale is 1, so heights can still be worked out
        // as a share of it.
        QCOMPARE(SalesTrendChart::topOf(values), 1.0);
        // The expected positions follow from margins of 54 left, 16 right, 12 top and 28 bottom
        // inside this size.
        const QSizeF size(600, 240);
        // Everything on the bottom line; one point stands in the middle.
        QCOMPARE(SalesTrendChart::pointAt(1, 3, 0, 1, size).y(), 240.0 - 28);
        // The plot is 600 - 70 = 530 wide, so a lone point stands at x = 54 + 265 = 319. Its value
        // equals the top of the scale, which puts it at the upper margin, y = 12.
        QCOMPARE(SalesTrendChart::pointAt(0, 1, 1, 1, size), QPointF(54 + (600 - 70) / 2.0, 12));
        // Five labels run from the top down in quarters of the scale: 2000, 1500, 1000, 500 and 0,
        // each written in the compact form.
        QCOMPARE(SalesTrendChart::axisLabels(2000),
                 (QStringList{"2.0K", "1.5K", "1.0K", "500", "0.0"}));
    }

    // The metric grid lays 4, 2 or 1 tiles a row by its width, 12 apart; a long value or caption
    // takes two lines at most, the second cut with an ellipsis.
    void metricGridByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tile");
        QTest::newRow("400: one") << 400 << 400;
        // Two tiles share what one gap leaves: (600 - 12) / 2 = 294.
        QTest::newRow("600: two") << 600 << 294;
        // The widest window that still has two columns: (919 - 12) / 2 = 453.5, and the tile width
        // is the whole number 453.
        QTest::newRow("919: still two") << 919 << 453;
        // One pixel more switches to four columns with three gaps: (920 - 36) / 4 = 221. The pair
        // 919 and 920 fixes the exact place of the change.
        QTest::newRow("920: four") << 920 << 221;
    }
    void metricGridByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, tile);
        // Long enough to need more than two lines in a narrow tile, and used for both value and
        // caption, so the limit on lines is put to work in each.
        const QString longText =
            QStringLiteral("SLSH 1,250,000 | USD 12,500.5 | EUR 9,100 | KES 45,000 | ETB 8,000 | "
                           "DJF 75,000 | AED 3,400 | GBP 1,200");
        QList<accounting_ui::MetricData> metrics;
        // Five tiles do not fill whole rows of four or two, so the grid also has to cope with a
        // last row that is only partly used.
        for (int i = 0; i < 5; ++i)
            metrics.push_back({QStringLiteral("Money accounts"), longText, longText});
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *grid = accounting_ui::metricGrid(metrics, &host);
        layout->addWidget(grid);
        // The stretch takes the spare height of the 900 px window. Without it the layout could
        // hand that height to the tiles and the height checks would say little about their
        // content.
        layout->addStretch(1);
        host.resize(width, 900);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QList<QFrame *> tiles =
            grid->findChildren<QFrame *>(QStringLiteral("accountingMetric"));
        QCOMPARE(tiles.size(), 5);
        // Waited for because the grid settles its columns through layout and resize events. The
        // height checks below need the final width, since wrapping depends on it.
        QTRY_COMPARE(tiles.first()->width(), tile);
        auto *value = tiles.first()->findChild<QLabel *>(QStringLiteral("accountingMetricValue"));
        auto *caption =
            tiles.first()->findChild<QLabel *>(QStringLiteral("accountingMetricCaption"));
        QVERIFY(value && caption);
        for (QLabel *line : {value, caption}) {
            // Taken from each label's own font, so the limit holds for value and caption alike
            // whatever font the platform supplies. The 4 px added below allow for rounding and
            // small margins.
            const int lineHeight = QFontMetrics(line->font()).lineSpacing();
            QVERIFY2(line->height() <= 2 * lineHeight + 4,
                     qPrintable(QStringLiteral("%1 px for lines of %2 px")
                                    .arg(line->height())
                                    .arg(lineHeight)));
        }
        QVERIFY(tiles.first()->height() >= 82);
        saveScreenshot(&host, QStringLiteral("accounting_metric_grid_%1").arg(width));
    }

    // Checks the lines and panels of the overview directly from report objects, without the
    // dialog, once with a full report and once with one that has hardly any figures.
    void overviewFigures()
    {
        const AccountingClosingReport report = readReport(fullReport());
        const auto lines = accounting_report::financialLines(report, "USD");
        // In the reply's order (this reply was written by QJsonObject, so sorted by key).
        QCOMPARE(lines.first().label, QStringLiteral("BANK"));
        // The per-type totals are listed as separate lines, and the amount is shown with thousands
        // separated and no empty decimals: '11000' becomes USD 11,000.
        QCOMPARE(lines.first().value, QStringLiteral("USD 11,000"));
        QCOMPARE(lines.at(1).label, QStringLiteral("Cash Drawers"));
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [](const auto &l) { return l.label == "Customer Credits"; }));
        // The net position closes the list. It is emphasised as the result, and its -100 marks it
        // negative.
        QVERIFY(lines.last().emphasised && lines.last().negative);

        // A report without totals per account type and with customer credits of exactly 0, to
        // bring out the fallbacks.
        const AccountingClosingReport plain =
            readReport(j("{'balances':{'financial_position':{'customer_credits_usd':'0'}}}"));
        const auto plainLines = accounting_report::financialLines(plain, "SLSH");
        // With no totals per type a single line for all balances stands in, and its absent amount
        // reads as 0 in the currency passed in.
        QCOMPARE(plainLines.first().label, QStringLiteral("Account Balances"));
        QCOMPARE(plainLines.first().value, QStringLiteral("SLSH 0"));
        // Customer credits appear only when there are some: 410.25 in the full report gives a
        // line, 0 gives none.
        QVERIFY(std::none_of(plainLines.begin(), plainLines.end(),
                             [](const auto &l) { return l.label == "Customer Credits"; }));

        // Gross sales of 0: every share is 0.00%.
        QWidget *parent = host({1400, 900});
        // The empty callback stands for nowhere to go, so the panel leaves out its open button.
        // The full panel below gets a callback, even though it does nothing, and shows the button.
        QWidget *zero = accounting_report::profitAndLossPanel(plain, "USD", {}, parent);
        QVERIFY(showsText(zero, QStringLiteral("0.00%")));
        QVERIFY(!zero->findChild<QWidget *>(QStringLiteral("openProfitLossButton")));
        QVERIFY(!showsText(zero, QStringLiteral("could not be converted")));
        QWidget *full = accounting_report::profitAndLossPanel(
            report, "USD", [] {}, parent);
        // Shares are measured against gross sales: -50 / 200 is -25.00%, and gross sales against
        // themselves are 100.00%.
        QVERIFY(showsText(full, QStringLiteral("-25.00%")));
        QVERIFY(showsText(full, QStringLiteral("100.00%")));
        QVERIFY(showsText(full, QStringLiteral("3 expense(s) could not be converted to USD and are "
                                               "not included in net profit.")));
        QVERIFY(full->findChild<QWidget *>(QStringLiteral("openProfitLossButton")));
        QWidget *position = accounting_report::financialPositionPanel(report, "USD", {}, parent);
        QVERIFY(
            showsText(position, QStringLiteral("2 non-USD balance bucket(s) are not included in "
                                               "the USD net position.")));
        QWidget *trend = accounting_report::dailySalesTrendPanel(plain, parent);
        QVERIFY(showsText(trend,
                          QStringLiteral("Daily sales trend is not available for this period.")));
    }

    // Opens the same report in a wide and in a narrow window. The width of the window decides
    // between the full layout with an export button and the compact one with an export icon.
    void reportDialogWideAndCompact()
    {
        QWidget *parent = host({1440, 900});
        auto *dialog =
            new AccountingReportDialog(parent, closedPeriod(), readReport(fullReport()), "USD");
        // The task is not awaited here: the case goes on while the dialog is open and acts on it
        // as a user would. The dialog then stays open until the case calls reject.
        awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialog->isCompact());
        QVERIFY(dialog->findChild<TilloraButton *>(QStringLiteral("exportExcelButton")));
        // The panels follow, one an event-loop turn.
        QTRY_VERIFY(dialog->isComplete());
        QVERIFY(dialog->findChild<SalesTrendChart *>());
        // Purchases in several currencies are shown currency by currency next to the USD total:
        // 13,940,000 SLSH comes before 14,200 USD, in the order of the keys in the report.
        QTRY_VERIFY(showsText(dialog, QStringLiteral("USD 15,840")));
        QVERIFY(showsText(dialog, QStringLiteral("SLSH 13,940,000 | USD 14,200")));
        saveScreenshot(dialog, QStringLiteral("accounting_report_wide_light"));
        // Closed before the next host() call, which deletes the window this dialog was opened on.
        dialog->reject();
        useAppearance(true);
        QWidget *narrow = host({600, 900});
        auto *compact =
            new AccountingReportDialog(narrow, closedPeriod(), readReport(fullReport()), "USD");
        awaitDialog(compact);
        QTRY_VERIFY(compact->isVisible());
        QVERIFY(compact->isCompact());
        QVERIFY(compact->findChild<QWidget *>(QStringLiteral("exportExcelIcon")));
        saveScreenshot(compact, QStringLiteral("accounting_report_compact_dark"));
        compact->reject();
    }

    // Opened in light, the period report and its detail follow a switch to dark and back.
    void reportFollowsThemeSwitch()
    {
        QWidget *parent = host({1400, 900});
        auto *dialog =
            new AccountingReportDialog(parent, closedPeriod(), readReport(fullReport()), "USD");
        awaitDialog(dialog);
        // The theme check needs the complete body. Panels still being added during the switch
        // would change the picture for reasons other than the theme.
        QTRY_VERIFY(dialog->isVisible() && dialog->isComplete());
        // The helper reports its own failure and returns false; stopping here avoids a second
        // failure that only follows from the first.
        if (!checkFollowsTheme(dialog, QStringLiteral("accounting_report"))) return;
        // A QPointer turns null when the dialog is deleted, so the checks below cannot reach a
        // dialog that has already gone.
        QPointer<QDialog> detail;
        // The detail dialog is opened from inside the report, which leaves the case no pointer to
        // it. The responder picks it out by its object name and lets other dialogs pass.
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("accountingDetailDialog")) detail = d;
        });
        dialog->showDetailedReport(AccountingReportTab::audit);
        QTRY_VERIFY(detail && detail->isVisible());
        checkFollowsTheme(detail, QStringLiteral("accounting_report_detail"));
        detail->reject();
        dialog->reject();
    }

    // The period report and its detail fit windows of 420, 800 and 1400 px in both themes.
    void reportFits_data() { addFitRows(FitRows::widthsInOne); }
    void reportFits()
    {
        QFETCH(bool, dark);
        // Sets light or dark for the life of this object, so it has to exist before the window and
        // dialogs are built.
        const InAppearance appearance(dark);
        QWidget *parent = host({fitWidths().first(), 900});
        auto *dialog =
            new AccountingReportDialog(parent, closedPeriod(), readReport(fullReport()), "USD");
        awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible() && dialog->isComplete());
        if (!checkFitsAtEveryWidth(dialog, QStringLiteral("fit_accounting_report"), 900, dark))
            return;
        QPointer<QDialog> detail;
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("accountingDetailDialog")) detail = d;
        });
        // The first check has taken the window through the other widths. The detail must start
        // from the first width as the report did.
        parent->resize(fitWidths().first(), 900);
        dialog->showDetailedReport(AccountingReportTab::audit);
        QTRY_VERIFY(detail && detail->isVisible());
        checkFitsAtEveryWidth(detail, QStringLiteral("fit_accounting_report_detail"), 900, dark);
        detail->reject();
        dialog->reject();
    }

    // The body's panels are made one an event-loop turn, in their order; a rebuild for another
    // width while they are being made starts over and leaves one set of them.
    void reportPanelsComeInOrder()
    {
        // Starts wide, so that the later step to 600 px forces a rebuild for the compact layout
        // while panels are still outstanding.
        QWidget *parent = host({1400, 900});
        auto *dialog =
            new AccountingReportDialog(parent, closedPeriod(), readReport(fullReport()), "USD");
        awaitDialog(dialog);
        // No event-loop turn has passed since the dialog was opened, so only the first panel, the
        // period bar, can exist, and the chart cannot.
        QVERIFY(!dialog->isComplete());
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("reportPeriodBar")));
        QVERIFY(!dialog->findChild<SalesTrendChart *>());
        parent->resize(600, 900);
        // Delivers the resize at once. A longer wait could let the wide body finish first, and the
        // case would no longer interrupt the building.
        QCoreApplication::processEvents();
        QVERIFY(dialog->isCompact());
        QTRY_VERIFY(dialog->isComplete());
        // Exactly one chart shows that the interrupted build neither went on beside the new one
        // nor left its panels behind. The count is waited for, since the old body may need another
        // turn to go.
        QTRY_COMPARE(dialog->findChildren<SalesTrendChart *>().size(), 1);
        QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("reportPeriodBar")).size(), 1);
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("exportExcelIcon")));
        QTRY_VERIFY(showsText(dialog, QStringLiteral("USD 15,840")));
        dialog->reject();
    }

    // Between two panels the window serves its timers (and so its input and painting): a timer
    // firing every millisecond sees the body after each panel, not two panels made in one go.
    void reportPanelsLeaveTheWindowServed()
    {
        QWidget *parent = host({1400, 900});
        // Null until the dialog is made below, because the probe starts earlier; the lambda holds
        // it by reference and checks it on each tick.
        AccountingReportDialog *dialog = nullptr;
        QStringList seen;
        // The body is made anew when the dialog takes another width: looked up each time.
        const auto look = [&] {
            const auto *scroll =
                dialog ? dialog->findChild<QScrollArea *>(QStringLiteral("accountingReportScroll"))
                       : nullptr;
            const QWidget *list = scroll ? scroll->widget() : nullptr;
            if (!list) return;
            // Panels are the direct children of the scrolled widget, so counting only those leaves
            // out the labels and buttons inside them.
            const QString panels =
                QString::number(list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
            // Notes a count only when it differs from the last one, so many ticks between two
            // panels leave one entry. Had two panels come in one go, a number would be skipped, as
            // in 1 2 4.
            if (seen.isEmpty() || seen.constLast() != panels) seen.push_back(panels);
        };
        // Declared after the variables the lambda refers to, so it is destroyed before them and
        // cannot fire into variables that are gone.
        QTimer probe;
        // The default coarse timer may shift its ticks to save wake-ups; the precise type keeps to
        // the millisecond, which the count of single panels depends on.
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        connect(&probe, &QTimer::timeout, look);
        // Started first, so that it is due before the dialog's next panel.
        probe.start();
        dialog =
            new AccountingReportDialog(parent, closedPeriod(), readReport(fullReport()), "USD");
        awaitDialog(dialog);
        QTRY_VERIFY(dialog->isComplete());
        probe.stop();
        // The wait can end right after the last panel, before the probe has ticked again, so the
        // final count is taken by hand.
        look();
        // The first panel is made with the dialog; each of the six after it is seen on its own.
        QCOMPARE(seen.join(u' '), QStringLiteral("1 2 3 4 5 6 7"));
        dialog->reject();
    }

    // A dialog's opaque card paints over its shadow as the kit's shadow and the card's fill,
    // painted whole, would: only the shadow around the card and under its edge is needed.
    void shellPaintsItsCardOverItsShadow_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::newRow("square") << qreal(0);
        QTest::newRow("rounded") << qreal(16);
    }
    void shellPaintsItsCardOverItsShadow()
    {
        QFETCH(qreal, radius);
        QWidget *parent = host({900, 700});
        auto *shell = new TilloraDialogShell(parent);
        const QColor fill(250, 250, 252);
        const QColor shadow(0, 0, 0, 46);
        shell->setCardRadius(radius);
        shell->setCardColor(fill);
        // The shadow lies 6 px lower than the card and is blurred by 18. The reference picture
        // below has to use the same numbers.
        shell->setCardShadow(shadow, QPointF(0, 6), 18);
        // Limits the card to half the window, 450 by 350 here, so that there is room around it for
        // the whole shadow to be seen.
        shell->setMaximumCardSize([](const QSize &window) { return window / 2; });
        shell->setFillWidth(true);
        (new QVBoxLayout(shell->card()))->addSpacing(300);
        awaitDialog(shell);
        QTRY_VERIFY(shell->isVisible());
        // Both pictures are brought to one premultiplied format, because QImage compares pixel by
        // pixel and images of different formats do not count as equal.
        const QImage painted =
            shell->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage whole(painted.size(), QImage::Format_ARGB32_Premultiplied);
        // Gives the reference the same scale as the grabbed picture, so the painter can use the
        // card's geometry in logical pixels on high-density screens too.
        whole.setDevicePixelRatio(painted.devicePixelRatio());
        whole.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // comparison reads it.
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF card(shell->card()->geometry());
            // The reference paints the complete shadow first and the opaque card over it. The
            // shell may skip the hidden part of the shadow only as long as the result is the same
            // to the pixel.
            paintBoxShadow(p, card, radius, shadow, QPointF(0, 6), 18);
            QPainterPath path;
            path.addRoundedRect(card, radius, radius);
            p.fillPath(path, fill);
        }
        // Makes sure the card has really been laid out at its content's height; with a collapsed
        // card, equal pictures would prove little.
        QVERIFY(shell->card()->height() >= 300);
        QCOMPARE(painted, whole);
        shell->reject();
    }

    // Checks the tables of the detail tabs as plain data, cell by cell. Rows are lists of texts in
    // column order, so moving a column means changing the indexes used here.
    void detailTablesPerTab()
    {
        const AccountingClosingReport report = readReport(fullReport());
        using accounting_report::detailTables;
        const auto profit = detailTables(AccountingReportTab::profitLoss, report, "USD");
        QCOMPARE(profit.size(), 2);
        QCOMPARE(profit.at(0).rows.first().at(0), QStringLiteral("Mar 3, 2025"));
        // An expense in another currency shows the amount as it was entered and the USD amount
        // side by side, each with its own currency code.
        QCOMPARE(profit.at(0).rows.first().at(4), QStringLiteral("SOS 12,500"));
        QCOMPARE(profit.at(0).rows.first().at(5), QStringLiteral("USD 12.5"));
        // The report has operating expenses only. The second table is still present, without rows,
        // and carries a sentence to show in their place.
        QVERIFY(profit.at(1).rows.isEmpty());
        QCOMPARE(profit.at(1).emptyText,
                 QStringLiteral("No service expenses were recorded for this period."));
        const auto cash = detailTables(AccountingReportTab::cashBank, report, "USD");
        // The movement names only the receiving side. The cells it has no data for show "-"
        // instead of staying blank, while its amount is still written with its currency.
        QCOMPARE(cash.at(1).rows.first().at(2), QStringLiteral("-"));
        QCOMPARE(cash.at(1).rows.first().at(3), QStringLiteral("-"));
        QCOMPARE(cash.at(1).rows.first().at(5), QStringLiteral("USD 20"));
        const auto audit = detailTables(AccountingReportTab::audit, report, "USD");
        // A check counts as cleared only when the report says so; the second one has no flag at
        // all and therefore asks for review.
        QCOMPARE(audit.at(0).rows.at(0).at(3), QStringLiteral("Cleared"));
        QCOMPARE(audit.at(0).rows.at(1).at(3), QStringLiteral("Review"));
        QCOMPARE(audit.at(1).rows.at(0).at(0), QStringLiteral("Mar 3, 2025 2:05 PM"));
        // An event without a time shows "-" and keeps its row, so an incomplete entry is not lost
        // from the list.
        QCOMPARE(audit.at(1).rows.at(1).at(0), QStringLiteral("-"));
        QCOMPARE(detailTables(AccountingReportTab::inventory, report, "USD").size(), 3);
        QCOMPARE(detailTables(AccountingReportTab::receivables, report, "USD").size(), 3);
        // The overview is drawn with panels in the report itself, so it has no detail tables.
        QVERIFY(detailTables(AccountingReportTab::overview, report, "USD").isEmpty());
        // A row shorter than its columns shows "-" in the missing cells.
        ReportTableModel model({QStringLiteral("T"), {}, {}, {{"A", 10}, {"B", 10}}, {{"x"}}});
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("-"));
    }

    void detailDialogShowsItsTables()
    {
        QWidget *parent = host({1400, 900});
        auto *dialog =
            new AccountingReportDialog(parent, closedPeriod(), readReport(fullReport()), "USD");
        awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QPointer<QDialog> detail;
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() == QStringLiteral("accountingDetailDialog")) detail = d;
        });
        dialog->showDetailedReport(AccountingReportTab::audit);
        QTRY_VERIFY(detail && detail->isVisible());
        // The detail dialog reuses parts of the report, but the button that leads to the audit
        // details would be pointless inside them.
        QVERIFY(!detail->findChild<QWidget *>(QStringLiteral("openAuditButton")));
        QCOMPARE(detail->findChildren<QTableView *>(QStringLiteral("reportDetailTable")).size(), 2);
        saveScreenshot(detail, QStringLiteral("accounting_report_detail_light"));
        detail->reject();
        dialog->reject();
    }

    void exportsTheWorkbook_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("saved");
        // Each row pairs the Content-Disposition header with the file name expected in Downloads.
        QTest::newRow("named") << QByteArray("attachment; filename=\"may.xlsx\"") << "may.xlsx";
        // Without the header the file gets a fixed default name.
        QTest::newRow("unnamed") << QByteArray() << "accounting_period_report.xlsx";
        // Only the last part of the server's name is used: ../../evil.xlsx is written as evil.xlsx
        // in Downloads, and the folders in front of it are dropped.
        QTest::newRow("hostile") << QByteArray("attachment; filename=\"../../evil.xlsx\"")
                                 << "evil.xlsx";
    }
    void exportsTheWorkbook()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, saved);
        // The delay of 200 ms keeps the export running long enough for the busy state to be seen
        // and for the second press to fall within it.
        FakeReply reply = FakeReply::bytes(200, "PK-workbook").delayed(200);
        if (!disposition.isEmpty()) reply = reply.withHeader("Content-Disposition", disposition);
        m_server.on("GET", "accounting-periods/3/report-export-excel/", reply);
        QWidget *parent = host({1400, 900});
        auto *dialog = new AccountingReportDialog(parent, closedPeriod(), readReport("{}"), "USD");
        awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // Goes through the real button once, so its connection to the export is covered; the
        // direct call below stands for the second press.
        click(findByName<TilloraButton>(dialog, "exportExcelButton"));
        QVERIFY(dialog->isExporting());
        // A second press while busy starts nothing.
        dialog->exportExcel();
        QTRY_VERIFY(!dialog->isExporting());
        // The count is taken after the export has ended, so a second request started by the
        // repeated press would have been recorded.
        QCOMPARE(m_server.requestsTo("GET", "accounting-periods/3/report-export-excel/").size(), 1);
        QCOMPARE(snackText(dialog), QStringLiteral("Accounting report downloaded."));
        const QString path = QDir(m_folders->filePath("Downloads")).filePath(saved);
        // The dialog's own record of the path and the file on disk are both checked, since either
        // could be wrong alone.
        QCOMPARE(dialog->savedPath(), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("PK-workbook"));
        dialog->reject();
    }

    void failedExports_data()
    {
        QTest::addColumn<FakeReply>("reply");
        // A success status with no content is still a failure: saving it would leave a workbook
        // that cannot be opened.
        QTest::newRow("empty body") << FakeReply::empty(200);
        QTest::newRow("refused") << FakeReply::json(403, j("{'detail':'No.'}"));
    }
    void failedExports()
    {
        QFETCH(FakeReply, reply);
        m_server.on("GET", "accounting-periods/3/report-export-excel/", reply);
        QWidget *parent = host({1400, 900});
        auto *dialog = new AccountingReportDialog(parent, closedPeriod(), readReport("{}"), "USD");
        awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        waitForTask(dialog->exportExcel());
        // Both failures give the same general text; the 'No.' in the refusal's detail is not what
        // the user sees.
        QCOMPARE(snackText(dialog), QStringLiteral("Unable to export accounting period report."));
        QVERIFY(dialog->savedPath().isEmpty());
        // A failed export must not leave an empty or partial file behind.
        QVERIFY(QDir(m_folders->filePath("Downloads")).isEmpty());
        dialog->reject();
    }

    void ledgerListsEveryPage()
    {
        // Out of order on purpose and with a stray number among the accounts. The entry that is
        // not an object is passed over, so two from this page and one from the next make the three
        // expected below.
        QJsonArray first{account(2, "2000", "LIABILITY"), account(1, "1000", "ASSET"), 7};
        m_server.on("GET", "ledger/accounts/?page=1",
                    FakeReply::json(200, QJsonObject{{"results", first}, {"next", "page=2"}}));
        m_server.on(
            "GET", "ledger/accounts/?page=2",
            FakeReply::json(200, QJsonObject{{"results", QJsonArray{account(3, "200", "ASSET")}},
                                             {"next", QJsonValue()}}));
        AccountingLedgerService service;
        // The blanks around the search text are cut off before it is sent, as the check on q
        // shows.
        const auto accounts = waitForTask(service.list(QStringLiteral("  cash ")));
        // One call returns the accounts of both pages in a single list; the caller does not see
        // the paging.
        QCOMPARE(accounts.size(), 3);
        // Sorted by the code's characters: "1000", "200", "2000".
        QCOMPARE(accounts.at(1).code, QStringLiteral("200"));
        QCOMPARE(m_server.requestCount(), 2);
        QCOMPARE(m_server.lastRequest().queryValue("q"), QStringLiteral("cash"));
        QCOMPARE(m_server.lastRequest().queryValue("ordering"), QStringLiteral("code"));

        m_server.clearRequests();
        // A bare array is accepted too. It names no next page, so one request is enough.
        m_server.on("GET", "ledger/accounts/",
                    FakeReply::json(200, QJsonArray{account(1, "1", "ASSET")}));
        QCOMPARE(waitForTask(service.list(QStringLiteral("   "))).size(), 1);
        QCOMPARE(m_server.requestCount(), 1);
        // A search of blanks only counts as no search, and the parameter is left out instead of
        // being sent empty.
        QVERIFY(!m_server.lastRequest().hasQuery("q"));

        // Defaults without a list in the reply: one full listing follows.
        m_server.on("POST", "ledger/accounts/ensure-defaults/",
                    FakeReply::json(200, j("{'ok':1}")));
        m_server.clearRequests();
        QCOMPARE(waitForTask(service.ensureDefaults()).size(), 1);
        // One POST for the defaults and one GET for the listing that follows it.
        QCOMPARE(m_server.requestCount(), 2);
    }

    // However many pages the chart has, every one is read, each told to the caller; a listing
    // that does not end in time fails with how far it got, and a reply without a list fails.
    void ledgerReadsEveryPageOrSaysItIsCut()
    {
        // Answers by the page number in the query and names a next page up to 150, where next
        // becomes null and ends the listing.
        m_server.on("GET", "ledger/accounts/", [](const FakeRequest &r) {
            const int page = r.queryValue("page").toInt();
            const QJsonValue next =
                page < 150 ? QJsonValue(QStringLiteral("page=%1").arg(page + 1)) : QJsonValue();
            return FakeReply::json(
                200, QJsonObject{
                         {"results",
                          QJsonArray{account(page, QByteArray::number(page).constData(), "ASSET")}},
                         {"next", next}});
        });
        AccountingLedgerService service;
        int told = 0;
        const auto accounts =
            waitForTask(service.list({}, [&](int pages, int) { told = pages; }), 60000);
        QCOMPARE(accounts.size(), 150);
        QCOMPARE(told, 150);

        // Here each reply points to another page, so only the deadline can stop the reading.
        m_server.on("GET", "ledger/accounts/", [](const FakeRequest &r) {
            const int page = r.queryValue("page").toInt();
            return FakeReply::json(200,
                                   QJsonObject{{"results", QJsonArray{account(page, "1", "ASSET")}},
                                               {"next", QStringLiteral("page=%1").arg(page + 1)}})
                .delayed(5);
        });
        // The delay of 5 ms a page against a deadline of 100 ms lets some pages arrive before time
        // runs out, so the failure comes in the middle of a listing.
        AccountingLedgerService::setListDeadlineMsForTests(100);
        try {
            waitForTask(service.list());
            QFAIL("a listing without end was taken whole");
        } catch (...) {
            // Only the start of the message is compared, because how many pages were read in the
            // time differs from run to run.
            QVERIFY(ledgerErrorMessage(std::current_exception())
                        .startsWith(QStringLiteral("The chart of accounts could not be read in "
                                                   "time: ")));
        }
        // The deadline is static and would otherwise stay at 100 ms for later listings.
        AccountingLedgerService::setListDeadlineMsForTests(120000);

        // A valid object without results must not pass as an empty chart, which would look to the
        // user as if there were no accounts.
        m_server.on("GET", "ledger/accounts/", FakeReply::json(200, j("{'detail':'ok'}")));
        try {
            waitForTask(service.list());
            QFAIL("a reply without a list read as an empty chart");
        } catch (...) {
            QCOMPARE(ledgerErrorMessage(std::current_exception()),
                     QStringLiteral("The server's answer holds no list of ledger accounts."));
        }
    }

    // A search that lists an account and its grandchild but not the child between them does
    // not let the grandchild become the account's parent.
    void searchedChartOffersNoDescendantAsParent()
    {
        // The chain is 1000, then 1100 under it, then 1110 under that, with 1200 standing apart.
        const QJsonArray chart{account(1, "1000", "ASSET"), account(2, "1100", "ASSET", 1),
                               account(3, "1110", "ASSET", 2), account(4, "1200", "ASSET")};
        m_server.on("GET", "ledger/accounts/",
                    FakeReply::json(200, QJsonObject{{"results", chart}, {"next", QJsonValue()}}));
        m_server.on(
            "GET", "ledger/accounts/?q=cash",
            FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{chart.at(0), chart.at(2), chart.at(3)}},
                                 {"next", QJsonValue()}}));
        QWidget *parent = host({1200, 800});
        auto *layout = new QVBoxLayout(parent);
        auto *page = new ChartOfAccountsPage;
        layout->addWidget(page);
        // The page loads by itself when it appears. That first listing has to end before the
        // search, or its reply could be mixed up with the searched one.
        QTRY_VERIFY(!page->isLoading());
        typeText(page->searchField()->editor(), QStringLiteral("cash"));
        waitForTask(page->load());
        QCOMPARE(page->accounts().size(), 3);
        QStringList offered;
        // Collects the parents offered and closes the dialog at once; without the reject the task
        // awaited below would not end.
        DialogResponder::Scope responder([&](QDialog *d) {
            auto *dialog = qobject_cast<LedgerAccountDialog *>(d);
            if (!dialog) return;
            for (const LedgerAccount &a : dialog->parentOptions())
                offered << a.code;
            dialog->reject();
        });
        // The first account is 1000, the one being edited. It cannot be its own parent and 1110
        // lies beneath it, which leaves only 1200.
        waitForTask(page->openAccountDialog(page->accounts().first()));
        QCOMPARE(offered, (QStringList{"1200"}));
    }

    // Pins how loosely typed replies are read: absent keys, flags and numbers sent as text, and
    // codes sent as numbers.
    void readsLedgerAccounts()
    {
        const auto read = [](const char *text) {
            return LedgerAccount::fromJson(QJsonDocument::fromJson(j(text)).object());
        };
        const LedgerAccount blank = read("{}");
        // An empty object still gives a usable account: an active posting account of type ASSET
        // with a debit balance, and id 0 for one without an id.
        QCOMPARE(blank.id, 0);
        QCOMPARE(blank.accountType, QStringLiteral("ASSET"));
        QCOMPARE(blank.normalBalance, QStringLiteral("DEBIT"));
        QVERIFY(blank.isActive && blank.isPosting && !blank.isSystem && !blank.parent);
        QVERIFY(!read("{'is_posting':'FALSE'}").isPosting);
        QVERIFY(!read("{'is_posting':0}").isPosting);
        // Text is not read as a number here: the number 0 switches posting off, while the text '0'
        // leaves it on.
        QVERIFY(read("{'is_posting':'0'}").isPosting);
        QVERIFY(!read("{'is_system':'no'}").isSystem);
        QVERIFY(!read("{'parent':''}").parent);
        // A parent id may come as text or with a fraction, which is cut off and not rounded: 7.9
        // gives 7. Text that holds no number gives no parent.
        QCOMPARE(*read("{'parent':'7'}").parent, 7);
        QCOMPARE(*read("{'parent':7.9}").parent, 7);
        QVERIFY(!read("{'parent':'seven'}").parent);
        QCOMPARE(read("{'code':1010}").code, QStringLiteral("1010"));
    }

    void ledgerFailureTexts_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("detail") << FakeReply::json(400, j("{'detail':'Locked chart.'}"))
                                << "Locked chart.";
        // The null field is passed over, and the first entry of the first field with something to
        // say is shown after the field's name.
        QTest::newRow("first field") << FakeReply::json(400, j("{'x':null,'code':['Exists.','b'],"
                                                               "'name':['Blank.']}"))
                                     << "code: Exists.";
        // An empty list has no first entry, so the list itself is written out.
        QTest::newRow("empty list") << FakeReply::json(400, j("{'code':[]}")) << "code: []";
        // When all fields are null no field can be shown, and the body is given as it came.
        QTest::newRow("all null") << FakeReply::json(400, j("{'code':null}")) << "{\"code\":null}";
        QTest::newRow("text body") << FakeReply::text(400, "Bad request") << "Bad request";
    }
    void ledgerFailureTexts()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        m_server.on("POST", "ledger/accounts/", reply);
        AccountingLedgerService service;
        try {
            waitForTask(service.create({}));
            QFAIL("no failure");
        } catch (...) {
            QCOMPARE(ledgerErrorMessage(std::current_exception()), text);
        }
    }

    void chartOfAccountsPage()
    {
        // This listing stays empty for the whole case. The four accounts seen later can therefore
        // come only from the reply to the defaults request.
        m_server.on(
            "GET", "ledger/accounts/",
            FakeReply::json(200, QJsonObject{{"results", QJsonArray()}, {"next", QJsonValue()}}));
        QWidget *parent = host({1200, 800});
        auto *layout = new QVBoxLayout(parent);
        auto *page = new ChartOfAccountsPage;
        layout->addWidget(page);
        QTRY_VERIFY(!page->isLoading());
        QTRY_VERIFY(showsText(page, QStringLiteral("No ledger accounts found")));
        QCOMPARE(findByName<QLabel>(page, "ledgerChipCount")->text(), QStringLiteral("0"));

        // Covers the combinations of the system and posting flags, and ends with a type the page
        // does not know, MEMO.
        QJsonArray chart{account(1, "1000", "ASSET", {}, true, false),
                         account(2, "1100", "ASSET", 1, false, true),
                         account(3, "4000", "INCOME", {}, true, true), account(4, "9000", "MEMO")};
        m_server.on("POST", "ledger/accounts/ensure-defaults/",
                    FakeReply::json(200, QJsonObject{{"results", chart}}));
        // A search text that matches none of the default accounts. The defaults are shown in full
        // all the same, and the text stays in the field.
        typeText(page->searchField()->editor(), QStringLiteral("zzz"));
        click(findByName<TilloraButton>(page, "ledgerDefaultsButton"));
        QTRY_COMPARE(page->accounts().size(), 4);
        QCOMPARE(snackText(page), QStringLiteral("Default chart of accounts is ready."));
        QCOMPARE(page->searchField()->text(), QStringLiteral("zzz"));
        const auto counts = page->typeCounts();
        QCOMPARE(counts.value("ASSET"), 2);
        // An unknown type is counted under its own name, not dropped or added to another, and it
        // gets the general icon checked below.
        QCOMPARE(counts.value("MEMO"), 1);
        // An account that takes no postings is a header, and the system mark is added to it. For a
        // system account that does take postings only the mark is shown, and Posting is left for
        // the ordinary ones.
        QCOMPARE(ChartOfAccountsPage::kindsText(page->accounts().at(0)),
                 QStringLiteral("Header / System"));
        QCOMPARE(ChartOfAccountsPage::kindsText(page->accounts().at(1)), QStringLiteral("Posting"));
        QCOMPARE(ChartOfAccountsPage::kindsText(page->accounts().at(2)), QStringLiteral("System"));
        QCOMPARE(ChartOfAccountsPage::typeIcon("MEMO"), QStringLiteral("account_tree"));
        LedgerAccount child;
        child.parentName = QStringLiteral("Cash");
        // The parent's name alone is not enough: without its code the line stays empty.
        QCOMPARE(ChartOfAccountsPage::accountSubline(child), QString());
        child.parentCode = QStringLiteral("1000");
        child.description = QStringLiteral("Tills");
        QCOMPARE(ChartOfAccountsPage::accountSubline(child),
                 QStringLiteral("Parent: 1000 Cash | Tills"));
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("ledgerTable")));
        // An account name shows its full text after 450 ms of resting on it, not before,
        // and hides when the pointer leaves.
        QToolTip::hideText();
        // A tip still showing from before would satisfy the wait below at once, so it has to be
        // gone first.
        QTRY_VERIFY(!QToolTip::isVisible());
        auto *name = findByName<QLabel>(page, "ledgerName");
        QElapsedTimer rested;
        // Started before the pointer enters, so the measured time cannot come out shorter than the
        // delay that really passed.
        rested.start();
        // The event is made and sent by hand, which keeps the case independent of where the real
        // pointer is.
        QEnterEvent enter(QPointF(4, 4), name->mapToGlobal(QPointF(4, 4)),
                          name->mapToGlobal(QPointF(4, 4)));
        QCoreApplication::sendEvent(name, &enter);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(rested.elapsed() >= ChartOfAccountsPage::kNameTipMs);
        QCOMPARE(QToolTip::text(), name->text());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(name, &leave);
        // Waited for because a tooltip may take a moment to disappear after the pointer has left.
        QTRY_VERIFY(!QToolTip::isVisible());
        saveScreenshot(parent, QStringLiteral("accounting_chart_light"));
        useAppearance(true);
        saveScreenshot(parent, QStringLiteral("accounting_chart_dark"));
    }

    void accountDialogRules()
    {
        QWidget *parent = host({1200, 800});
        // Four ASSET accounts, with 1100 and 1200 under the header 1000 and 1110 under 1100, and
        // one LIABILITY. Each list of parents expected below follows from this tree.
        const QList<LedgerAccount> accounts{
            LedgerAccount::fromJson(account(1, "1000", "ASSET", {}, true, false)),
            LedgerAccount::fromJson(account(2, "1100", "ASSET", 1)),
            LedgerAccount::fromJson(account(3, "1110", "ASSET", 2)),
            LedgerAccount::fromJson(account(4, "1200", "ASSET", 1)),
            LedgerAccount::fromJson(account(5, "2000", "LIABILITY")),
        };
        // The dialogs here live on the stack. They are destroyed when the function ends, before
        // tearDown deletes their parent window, so they are not deleted twice.
        LedgerAccountDialog fresh(parent, AccountingLedgerService(), std::nullopt, accounts);
        QCOMPARE(fresh.accountType(), QStringLiteral("ASSET"));
        QCOMPARE(fresh.normalBalance(), QStringLiteral("DEBIT"));
        // Only accounts of the chosen type are offered as parents: the four ASSET ones now, and
        // the single LIABILITY one after the type changes.
        QCOMPARE(fresh.parentOptions().size(), 4);
        fresh.chooseParent(1);
        // Changing the type sets the balance that belongs to it and drops the chosen parent,
        // because 1000 is an ASSET and cannot hold a LIABILITY account.
        fresh.chooseType(QStringLiteral("LIABILITY"));
        QCOMPARE(fresh.normalBalance(), QStringLiteral("CREDIT"));
        QVERIFY(!fresh.parentId());
        QCOMPARE(fresh.parentOptions().size(), 1);
        // The balance that comes with the type is a suggestion, and the user may choose the other
        // side.
        fresh.chooseNormalBalance(QStringLiteral("DEBIT"));
        QCOMPARE(fresh.normalBalance(), QStringLiteral("DEBIT"));
        fresh.chooseType(QStringLiteral("EXPENSE"));
        QCOMPARE(fresh.normalBalance(), QStringLiteral("DEBIT"));

        // Editing 1100: neither itself nor 1110 under it can be its parent.
        LedgerAccountDialog edit(parent, AccountingLedgerService(), accounts.at(1), accounts);
        QStringList codes;
        for (const LedgerAccount &a : edit.parentOptions())
            codes << a.code;
        // The header 1000 stays on offer because an account that takes no postings may still hold
        // others; 1200 beside it is allowed as well.
        QCOMPARE(codes, (QStringList{"1000", "1200"}));

        LedgerAccountDialog system(parent, AccountingLedgerService(), accounts.at(0), accounts);
        // A system account keeps its code, type and normal balance, while its place in the tree
        // can still be changed.
        QVERIFY(system.editingSystemAccount());
        QVERIFY(!system.typeBox()->isEnabled());
        QVERIFY(!system.normalBox()->isEnabled());
        QVERIFY(system.parentBox()->isEnabled());
        QVERIFY(!system.codeField()->editor()->isEnabled());
    }

    // Opened in light, the account dialog (new, and refused by the server), the new period
    // dialog with its end before its start and the reopen reason follow a switch to dark and
    // back.
    void dialogsFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *d : {"account", "account_refused", "new_period", "reopen_reason"})
            QTest::newRow(d) << QString::fromLatin1(d);
    }
    void dialogsFollowThemeSwitch()
    {
        QFETCH(QString, dialog);
        useAppearance(false);
        QWidget *parent = host({1200, 800});
        // Owns whichever dialog the row asks for and deletes it at the end of the function, before
        // the host window goes.
        std::unique_ptr<TilloraDialogShell> shown;
        // Covers both account rows; they differ only in whether the form is sent and refused
        // before the theme switches.
        if (dialog.startsWith(QStringLiteral("account"))) {
            m_server.on("POST", "ledger/accounts/",
                        FakeReply::json(400, j("{'code':['An account with this code exists.']}")));
            auto *account =
                new LedgerAccountDialog(parent, AccountingLedgerService(), std::nullopt, {});
            shown.reset(account);
            account->show();
            QVERIFY(QTest::qWaitForWindowExposed(account));
            if (dialog == QStringLiteral("account_refused")) {
                typeText(account->codeField()->editor(), QStringLiteral("AB-1"));
                typeText(account->nameField()->editor(), QStringLiteral("Petty Cash"));
                click(account->saveButton());
                QTRY_VERIFY(account->error().has_value());
                // The button is enabled again only once the request is over, so the check starts
                // from a settled dialog and not from its busy state.
                QTRY_VERIFY(account->saveButton()->isEnabled());
            }
        } else if (dialog == QStringLiteral("new_period")) {
            auto *period = new NewPeriodDialog(parent);
            shown.reset(period);
            period->show();
            QVERIFY(QTest::qWaitForWindowExposed(period));
            period->setStartDate(QDate(2026, 6, 1));
            // The end lies one day before the start, which brings up the dialog's warning, so its
            // colours are checked too.
            period->setEndDate(QDate(2026, 5, 31));
            QVERIFY(period->showsReversedDates());
        } else {
            shown.reset(new ReasonDialog(parent, QStringLiteral("2026-05")));
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        }
        // The card is checked only if the dialog as a whole followed the theme; otherwise it would
        // report the same failure again.
        if (checkFollowsTheme(shown.get(), QStringLiteral("accounting_switch_") + dialog))
            checkCardFollowsTheme(shown.get());
    }

    // Takes one new account through the dialog's three outcomes in turn: stopped by the form,
    // refused by the server, and saved.
    void accountDialogSaves()
    {
        m_server.on(
            "POST", "ledger/accounts/",
            FakeReply::json(400, j("{'code':['An account with this code already exists.']}")));
        QWidget *parent = host({1200, 800});
        auto *dialog = new LedgerAccountDialog(parent, AccountingLedgerService(), std::nullopt, {});
        bool saved = false;
        bool done = false;
        // The coroutine gets the dialog and flags as parameters, not as captures. Parameters are
        // kept in the coroutine's frame, while captures would be gone with the temporary lambda
        // once this statement ends. The flags are references, so they must outlive the wait.
        QCoro::Task<> waiting = [](LedgerAccountDialog *d, bool &savedOut,
                                   bool &doneOut) -> QCoro::Task<> {
            const int code = co_await awaitDialog(d);
            savedOut = code == QDialog::Accepted;
            doneOut = true;
        }(dialog, saved, done);
        QTRY_VERIFY(dialog->isVisible());
        // A blank name is refused before anything is sent.
        typeText(dialog->codeField()->editor(), QStringLiteral(" ab-1 "));
        typeText(dialog->nameField()->editor(), QStringLiteral("   "));
        click(dialog->saveButton());
        QCOMPARE(dialog->nameField()->errorText().value_or(QString()),
                 QStringLiteral("Enter an account name."));
        // The blank name stops the form on its own; a request here would mean the check came after
        // the sending.
        QCOMPARE(m_server.requestCount(), 0);
        typeText(dialog->nameField()->editor(), QStringLiteral("  Petty Cash "));
        saveScreenshot(dialog, QStringLiteral("accounting_account_dialog_light"));
        click(dialog->saveButton());
        QTRY_VERIFY(dialog->error().has_value());
        QCOMPARE(*dialog->error(),
                 QStringLiteral("code: An account with this code already exists."));
        // The body is compared as bytes, so the order of the keys counts along with the values.
        // The code is trimmed and put in capitals, ' ab-1 ' to AB-1, the name is only trimmed, and
        // a top-level account sends its parent as null.
        QCOMPARE(
            m_server.lastRequest().body,
            j("{'parent':null,'code':'AB-1','name':'Petty Cash','account_type':'ASSET',"
              "'normal_balance':'DEBIT','description':'','is_posting':true,'is_active':true}"));
        // A refusal leaves the dialog open with what was typed, so the same form can be sent again
        // below once the server accepts it.
        QVERIFY(dialog->isVisible());
        m_server.on("POST", "ledger/accounts/", FakeReply::json(201, account(9, "AB-1", "ASSET")));
        click(dialog->saveButton());
        // Success closes the dialog with Accepted; the coroutine then resumes and sets saved
        // before done, so saved is settled once done is seen.
        QTRY_VERIFY(done);
        QVERIFY(saved);

        useAppearance(true);
        LedgerAccount system =
            LedgerAccount::fromJson(account(1, "1000", "ASSET", {}, true, false));
        auto *dark = new LedgerAccountDialog(parent, AccountingLedgerService(), system, {system});
        awaitDialog(dark);
        QTRY_VERIFY(dark->isVisible());
        saveScreenshot(dark, QStringLiteral("accounting_account_dialog_dark"));
        dark->reject();
    }
};

// Supplies the program's entry point for the class above. The moc output has to be included in
// this source because a class with Q_OBJECT is defined here and not in a header.
MIRVANTO_TEST_MAIN(TestAccountingReport)
#include "tst_accounting_report.moc"
