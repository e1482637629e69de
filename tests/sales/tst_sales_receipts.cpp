/*
 * Checks sales receipts in four stages: the text composed from a sale's JSON, the PDF page drawn
 * for a paper roll, print jobs sent through a private CUPS daemon, and the screens and dialogs
 * that start a print. The tests alter copies of one sample sale, whose figures are chosen so that
 * discount, payments and change add up. A printing test serves the sale from the fake server or
 * puts it in the offline store, saves the device's printer settings, prints, and then reads the
 * file the daemon wrote or the message in the snack bar. Server and daemon live for the whole run,
 * while routes and requests are cleared before each test, so each test sets up what it needs and
 * puts back any queue it stopped.
 */
#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/documents/receipt_data.h"
#include "features/admin/sales/documents/receipt_printer_dialog.h"
#include "features/admin/sales/documents/receipt_printing.h"
#include "features/admin/sales/documents/receipt_settings.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/list/sales_list_state.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/preferences_store.h"
#include "platform/print_queues.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_toasts.h"

#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/private_cups.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRegularExpression>

#include <poppler-qt6.h>

#include <memory>

using namespace mirvanto;

namespace {

// Fixed clock for the receipts, in local time. A sale without a creation time prints this moment,
// so the expected text "2025-03-14 16:05" holds whenever and wherever the tests run.
const QDateTime kNow(QDate(2025, 3, 14), QTime(16, 5));

// Quantities and amounts are text, and the total is taken as given, not multiplied out. Callers
// have to keep the three in step, as in 3 x 65.50 = 196.50.
QJsonObject line(const QString &name, const QString &qty, const QString &price,
                 const QString &total)
{
    return QJsonObject{{"product_name", name},
                       {"qty", qty},
                       {"unit_currency", "KES"},
                       {"unit_price", price},
                       {"line_total", total}};
}

// A KES business: the receipt never names a currency it was not given.
QJsonObject kesBusiness()
{
    // The address, phone and tax number come back word for word in headerAndDetails, behind "Tel:
    // " and "Tax ID: ", so a change here has to be made there too.
    return QJsonObject{{"name", "Nyeri Fresh Mart"},   {"address", "Kimathi Way 12, Nyeri"},
                       {"phone1", "+254 700 100 200"}, {"tax_id", "P051234567X"},
                       {"base_currency", "KES"},       {"secondary_currency", "USD"}};
}

// Builds one payment line. An empty account name, a null base amount or a null rate leaves its key
// out altogether instead of writing an empty value, which is how the tests reach the receipt's
// fallbacks. The account id is 4 unless the caller overwrites it.
QJsonObject payment(const QString &account, const QString &currency, const QString &amount,
                    const QJsonValue &baseAmount, const QJsonValue &rate = {})
{
    QJsonObject p{{"account", 4}, {"currency", currency}, {"amount_native", amount}};
    if (!account.isEmpty()) p.insert("account_name", account);
    // Despite the key's name this is the amount in the business's base currency: the 10 USD
    // payment of the sample sale carries 1,295.00, which is KES.
    if (!baseAmount.isNull()) p.insert("amount_usd", baseAmount);
    if (!rate.isNull()) p.insert("fx_rate_used", rate);
    return p;
}

// Three lines, a discount, and a cashier who took more than the total: change is due.
QJsonObject threeLineSale()
{
    // The figures agree with each other: 900 + 196.50 + 120 = 1,216.50, less 16.50 discount is
    // 1,200.00. Payments of 500 and 1,295 make 1,795.00, so 595.00 is due back. The "_usd" keys
    // hold KES here, and the thousands separators are part of the input.
    return QJsonObject{
        {"id", 81},
        {"business", 1},
        {"invoice_no", "INV-00081"},
        {"created_at", "2025-03-14T13:05:00Z"},
        {"status", "APPROVED"},
        {"customer_name", "Wanjiru Kamau"},
        {"created_by_name", "Peter Otieno"},
        {"branch_name", "Nyeri Town"},
        {"subtotal_usd", "1,216.50"},
        {"discount_total_usd", "16.50"},
        {"grand_total_usd", "1,200.00"},
        {"amount_paid_usd", "1,795.00"},
        {"items", QJsonArray{line("Pishori rice 2 kg", "2", "450", "900"),
                             line("Fresh milk 500 ml", "3", "65.50", "196.50"),
                             line("Brown bread", "1", "120", "120")}},
        {"payment_lines", QJsonArray{payment("Front Till", "KES", "500", "500"),
                                     payment("Dollar Drawer", "USD", "10", "1,295.00")}}};
}

// A sale of any length, paid in full by one KES payment. Each item costs 40, so 30 lines come to
// 1,200. No USD amount is left in its payments, which rollPage relies on when it looks for that
// word.
QJsonObject manyLineSale(int count)
{
    QJsonObject sale = threeLineSale();
    QJsonArray items;
    // Every sixth name is long, five of them in 30 lines, so that the roll has to cope with names
    // that do not fit beside an amount.
    for (int i = 1; i <= count; ++i)
        items.append(line(i % 6 == 0 ? QStringLiteral("Line %1 stainless steel cooking pot with "
                                                      "glass lid and two handles, 28 cm")
                                           .arg(i)
                                     : QStringLiteral("Line %1 grocery item").arg(i),
                          "1", "40", "40"));
    sale.insert("items", items);
    sale.insert("subtotal_usd", QString::number(40 * count));
    sale.insert("discount_total_usd", "0");
    sale.insert("grand_total_usd", QString::number(40 * count));
    sale.insert("payment_lines",
                QJsonArray{payment("Front Till", "KES", QString::number(40 * count), {})});
    return sale;
}

// The context is taken by value because its clock is overwritten here: whatever time a caller had
// set is replaced by kNow, and the caller's own object stays as it was.
ReceiptData receiptOf(const QJsonObject &sale, ReceiptData::Context context = {})
{
    context.now = kNow;
    return ReceiptData::from(kesBusiness(), sale, context);
}

// The value of the first row of the sheet labelled `label` (details and figures), or "<none>".
QString rowValue(const ReceiptSheet &sheet, const QString &label)
{
    // Details are searched before the figures and the first match wins, so a label used in both
    // places gives the detail.
    for (const ReceiptRow &row : sheet.details)
        if (row.label == label) return row.value;
    // A figure's note is joined to its value with a space, so one comparison covers both, as in
    // "10.00 USD = 1,295.00 KES".
    for (const QList<ReceiptRow> &section : sheet.sections)
        for (const ReceiptRow &row : section)
            if (row.label == label)
                return row.value +
                       (row.note.isEmpty() ? QString() : QStringLiteral(" ") + row.note);
    // A marker instead of an empty string lets a test tell a row that is not on the receipt from a
    // row with an empty value.
    return QStringLiteral("<none>");
}

// Bytes that are no PDF and a PDF locked by a password both give null, so the caller has one thing
// to check before it asks for pages.
std::unique_ptr<Poppler::Document> openPdf(const QByteArray &bytes)
{
    auto document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked()) return nullptr;
    return document;
}

QString screenshotFolder()
{
    // Without the variable the pictures go to the working directory. mkpath creates missing parent
    // folders too and does nothing when the folder is already there.
    QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QDir::currentPath();
    QDir().mkpath(folder);
    return folder;
}

// The page width of a PDF file in millimetres, as pdfinfo reads it.
double pdfinfoWidthMm(const QString &path)
{
    const QString info = test::runTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    // PDF sizes are in points, 72 to the inch of 25.4 mm: 226.77 pts x 25.4 / 72 is 80 mm. Without
    // a size line the result is -1, which is far from any roll width and fails the comparison.
    return m.hasMatch() ? m.captured(1).toDouble() * 25.4 / 72.0 : -1;
}

// Looks through all widgets of the application, so the caller need not know which window the bar
// was put in. Hidden bars are passed over, and null means no message is showing.
QWidget *snackBar()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("tilloraSnackBar") && w->isVisible()) return w;
    return nullptr;
}

// Gives an empty string when no bar is showing, so a check that some text is absent also passes
// without a message, while a check for a text fails.
QString snackText()
{
    QWidget *bar = snackBar();
    return bar ? bar->property("text").toString() : QString();
}

} // namespace

// The daemon's output files are shared by the whole run. A printing test therefore notes the
// number of files before it prints and waits for that number to grow, instead of expecting a fixed
// count.
class TestSalesReceipts : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    test::FakeServer m_server;
    test::PrivateCups m_cups;
    bool m_cupsUp = false;

    // Sets up the three reads a receipt or the editor may need. The sale's address is built from
    // its id, "sales/81/" for the sample, and the business is number 1 as in the sample. Routes
    // are cleared before each test, so each test that prints from the server calls this itself.
    void serveSale(const QJsonObject &sale)
    {
        m_server.on("GET", QStringLiteral("sales/%1/").arg(sale.value("id").toInt()),
                    test::FakeReply::json(200, sale));
        m_server.on("GET", "business-settings/1/",
                    test::FakeReply::json(
                        200, QJsonObject{{"base_currency", "KES"}, {"secondary_currency", "USD"}}));
        m_server.on("GET", "businesses/1/", test::FakeReply::json(200, kesBusiness()));
    }

    // Starts from fresh settings, so every other option goes back to its default on each call. A
    // test that wants printing on approval has to load, change and save the settings after this
    // call, not before it. Any width other than 58 gives the 80 mm roll.
    void useQueue(const QString &queue, int widthMm)
    {
        ReceiptSettings settings;
        settings.printerName = queue;
        settings.paper = widthMm == 58 ? ReceiptPaper::roll58() : ReceiptPaper::roll80();
        settings.footer = QStringLiteral("Asante! Goods sold are not returnable after 7 days.");
        settings.save();
    }

    // Prints the sale's receipt through the client's own road and gives whether it printed.
    bool printOn(QWidget *view, const QJsonObject &sale)
    {
        // What goes in is a reference made from the sale, so callers first serve the sale or store
        // it offline. The minute allowed covers drawing the page and the daemon's handling of the
        // job.
        return test::waitForTask(ReceiptPrinting::printReceipt(view, ReceiptSource::of(sale)),
                                 60000);
    }

    // Every request the sale's receipt made only read.
    void verifyOnlyReads()
    {
        // Requests are cleared before each test, so only the current test's are looked at. A
        // mismatch marks the test as failed and leaves this helper, while the calling test carries
        // on with its next line.
        for (const test::FakeRequest &request : m_server.requests())
            QCOMPARE(request.method, QByteArray("GET"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: queues can be added only once the daemon runs. A failure here makes
        // Qt Test skip all the tests, which could not print anyway.
        QVERIFY(m_server.start());
        m_cupsUp = m_cups.start();
        QVERIFY2(m_cupsUp, qPrintable(m_cups.error()));
        qInfo("private CUPS daemon, %s queues", qPrintable(m_cups.mode()));
        QVERIFY2(m_cups.addRollQueue(QStringLiteral("receipt80"), 80), qPrintable(m_cups.error()));
        QVERIFY2(m_cups.addRollQueue(QStringLiteral("receipt58"), 58), qPrintable(m_cups.error()));
        // The queues that get paused or closed are separate from receipt80 and receipt58, so
        // stopping them cannot hold up the tests that expect paper to come out.
        QVERIFY2(m_cups.addRollQueue(QStringLiteral("pausedRoll"), 80), qPrintable(m_cups.error()));
        QVERIFY2(m_cups.addRollQueue(QStringLiteral("closedRoll"), 80), qPrintable(m_cups.error()));
        QVERIFY2(m_cups.addOutOfPaperQueue(QStringLiteral("emptyRoll")),
                 qPrintable(m_cups.error()));
    }

    void cleanupTestCase()
    {
        m_server.stop();
        m_cups.stop();
    }

protected:
    void setUp() override
    {
        // Old routes would answer requests a test did not plan for, and old requests would spoil
        // the checks that a print only read or sent nothing at all.
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("secret-token"));
        TilloraToasts::setTimeScaleForTests(100);
    }

    // An answer set by a test can hold a reference to that test's local variables, as the counter
    // in printerIsChosenOnceAndRemembered. It has to go before another print could call it.
    void tearDown() override { ReceiptPrinting::setSettingsAnswerForTests({}); }

private Q_SLOTS:
    // ---- What the receipt says ------------------------------------------------------------

    void figures_data()
    {
        QTest::addColumn<QJsonArray>("payments");
        QTest::addColumn<QString>("paidFigure");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("balance");

        // 500 + 1,295 = 1,795 against a total of 1,200 leaves 595 to give back, and the balance is
        // still printed, as zero.
        QTest::newRow("paid over the total: change")
            << threeLineSale().value("payment_lines").toArray() << QString("1,795.00")
            << "1,795.00 KES"
            << "595.00 KES"
            << "0.00 KES";
        // 1,200 - 700.50 leaves 499.50 to pay, and no change row is printed.
        QTest::newRow("part paid: balance due")
            << QJsonArray{payment("Front Till", "KES", "700.50", {})} << QString("700.50")
            << "700.50 KES"
            << "<none>"
            << "499.50 KES";
        // A foreign payment without the server's base figure is converted with its own rate
        // (native = base x rate), never a rounded inverse.
        QTest::newRow("foreign payment by its rate")
            << QJsonArray{payment("Dollar Drawer", "USD", "10", {}, "0.0080")} << QString("0")
            << "1,250.00 KES"
            << "50.00 KES"
            << "0.00 KES";
        // With no lines to add up, the sale's own paid figure counts. In the row before, that
        // figure is 0 and the payment line wins with 10 / 0.0080 = 1,250.
        QTest::newRow("no payment lines: the sale's paid figure")
            << QJsonArray{} << QString("1,200.00") << "1,200.00 KES"
            << "<none>"
            << "0.00 KES";
    }

    void figures()
    {
        QFETCH(QJsonArray, payments);
        QFETCH(QString, paidFigure);
        // Only the payment fields change from row to row, so subtotal, discount and total are the
        // same constants for all of them.
        QJsonObject sale = threeLineSale();
        sale.insert("payment_lines", payments);
        sale.insert("amount_paid_usd", paidFigure);
        const ReceiptSheet sheet = receiptOf(sale).sheet();
        QCOMPARE(rowValue(sheet, "Subtotal"), QStringLiteral("1,216.50 KES"));
        QCOMPARE(rowValue(sheet, "Discount"), QStringLiteral("-16.50 KES"));
        QCOMPARE(rowValue(sheet, "TOTAL"), QStringLiteral("1,200.00 KES"));
        QTEST(rowValue(sheet, "Paid"), "paid");
        QTEST(rowValue(sheet, "Change"), "change");
        QTEST(rowValue(sheet, "Balance due"), "balance");
    }

    void paymentsByAccountAndCurrency()
    {
        QJsonObject sale = threeLineSale();
        // This payment has no name of its own but an account id the device knows, so the name
        // comes from the context's accountNames.
        QJsonObject byId = payment({}, "KES", "200", {});
        byId.insert("account", 9);
        // Neither a name nor a known id: account 77 is not in accountNames, so the label falls
        // back to the currency, "KES Account".
        QJsonObject unnamed = payment({}, "KES", "100", {});
        unnamed.insert("account", 77);
        sale.insert("payment_lines",
                    QJsonArray{payment("Dollar Drawer", "USD", "10", "1,295.00"), byId, unnamed,
                               payment("Front Till", "KES", "0", {})});
        ReceiptData::Context context;
        context.accountNames.insert(9, QStringLiteral("M-Pesa Till"));
        const ReceiptSheet sheet = receiptOf(sale, context).sheet();
        QCOMPARE(rowValue(sheet, "Dollar Drawer (USD)"),
                 QStringLiteral("10.00 USD = 1,295.00 KES"));
        QCOMPARE(rowValue(sheet, "M-Pesa Till (KES)"), QStringLiteral("200.00 KES"));
        QCOMPARE(rowValue(sheet, "KES Account (KES)"), QStringLiteral("100.00 KES"));
        // A payment of nothing is no payment.
        QCOMPARE(rowValue(sheet, "Front Till (KES)"), QStringLiteral("<none>"));
        // 1,295 + 200 + 100 = 1,595 paid against 1,200. The unnamed payment counts towards the sum
        // like the others.
        QCOMPARE(rowValue(sheet, "Change"), QStringLiteral("395.00 KES"));
    }

    void headerAndDetails()
    {
        // Cashier and branch differ on purpose from those in the sale, so the checks below show
        // that the sale's own values win over the device's. The footer's outer spaces are there to
        // be trimmed.
        ReceiptData::Context context;
        context.cashier = QStringLiteral("Signed-in User");
        context.branch = QStringLiteral("Selected Branch");
        context.footer = QStringLiteral("  Karibu tena!  ");
        const ReceiptSheet sheet = receiptOf(threeLineSale(), context).sheet();
        QCOMPARE(sheet.title, QStringLiteral("Nyeri Fresh Mart"));
        QCOMPARE(sheet.headerLines, (QStringList{"Nyeri Town", "Kimathi Way 12, Nyeri",
                                                 "Tel: +254 700 100 200", "Tax ID: P051234567X"}));
        QCOMPARE(rowValue(sheet, "Invoice"), QStringLiteral("INV-00081"));
        // The expected text is worked out through local time, so the check holds in any time zone.
        // At UTC+3, for instance, 13:05Z prints as 16:05.
        QCOMPARE(rowValue(sheet, "Date"), QDateTime::fromString("2025-03-14T13:05:00Z", Qt::ISODate)
                                              .toLocalTime()
                                              .toString("yyyy-MM-dd HH:mm"));
        QCOMPARE(rowValue(sheet, "Cashier"), QStringLiteral("Peter Otieno"));
        QCOMPARE(rowValue(sheet, "Customer"), QStringLiteral("Wanjiru Kamau"));
        QCOMPARE(sheet.footer, QStringLiteral("Karibu tena!"));
        QVERIFY(sheet.notice.isEmpty());
        QCOMPARE(sheet.items.size(), 3);
        QCOMPARE(sheet.items[1].name, QStringLiteral("Fresh milk 500 ml"));
        QCOMPARE(sheet.items[1].detail, QStringLiteral("3 \u00d7 65.50 KES"));
        QCOMPARE(sheet.items[1].amount, QStringLiteral("196.50 KES"));

        // What the sale leaves out comes from the device: the signed-in cashier, the branch;
        // a sale without a customer is a walk-in's.
        QJsonObject bare = threeLineSale();
        for (const char *key : {"created_by_name", "branch_name", "customer_name", "created_at"})
            bare.remove(QLatin1String(key));
        // receiptOf always uses the full business, so this case calls ReceiptData::from directly
        // with one that has no tax number. The tax line must then vanish, not stand there with an
        // empty value.
        QJsonObject business = kesBusiness();
        business.remove("tax_id");
        ReceiptData::Context ctx = context;
        // With created_at removed the date comes from this clock, and since receiptOf is not used
        // here it has to be set by hand.
        ctx.now = kNow;
        const ReceiptSheet fallback = ReceiptData::from(business, bare, ctx).sheet();
        QCOMPARE(rowValue(fallback, "Cashier"), QStringLiteral("Signed-in User"));
        QCOMPARE(rowValue(fallback, "Customer"), QStringLiteral("Walk-in Customer"));
        QCOMPARE(rowValue(fallback, "Date"), QStringLiteral("2025-03-14 16:05"));
        QCOMPARE(fallback.headerLines.first(), QStringLiteral("Selected Branch"));
        QVERIFY(!fallback.headerLines.join(u'|').contains(QStringLiteral("Tax ID")));
    }

    void offlineInvoiceIsMarked()
    {
        QJsonObject sale = threeLineSale();
        // A kept invoice has a negative id, which is no sale number on the server. The receipt's
        // source must therefore carry the client id and no sale id.
        sale.insert("id", -3);
        sale.insert("status", "PENDING_SYNC");
        sale.insert("offline_pending_sync", true);
        sale.insert("offline_client_id", "offline-abc");
        const ReceiptSheet sheet = receiptOf(sale).sheet();
        QVERIFY(sheet.notice.contains(QStringLiteral("NOT YET SYNCED")));
        QCOMPARE(ReceiptSource::of(sale).offlineClientId, QStringLiteral("offline-abc"));
        QVERIFY(!ReceiptSource::of(sale).saleId);
    }

    // ---- The page on the roll -------------------------------------------------------------

    void rollPage_data()
    {
        // Both roll widths with a short and a long receipt. The value 3 also selects the sample
        // sale in rollPage, while other counts are generated.
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("lines");
        QTest::newRow("80 mm, 3 lines") << 80 << 3;
        QTest::newRow("58 mm, 3 lines") << 58 << 3;
        QTest::newRow("80 mm, 30 lines") << 80 << 30;
        QTest::newRow("58 mm, 30 lines") << 58 << 30;
    }

    void rollPage()
    {
        QFETCH(int, widthMm);
        QFETCH(int, lines);
        const QJsonObject sale = lines == 3 ? threeLineSale() : manyLineSale(lines);
        ReceiptData::Context context;
        context.footer = QStringLiteral("Asante! Goods sold are not returnable after 7 days.");
        const ReceiptData receipt = receiptOf(sale, context);
        // The page is drawn straight to bytes without a printer, so layout faults show here apart
        // from anything CUPS does to the job.
        const QByteArray pdf = ReceiptPrinting::renderPdf(
            receipt, widthMm == 58 ? ReceiptPaper::roll58() : ReceiptPaper::roll80());
        const auto document = openPdf(pdf);
        QVERIFY(document);
        // One page, as wide as the roll and as long as its content: never a sheet size.
        QCOMPARE(document->numPages(), 1);
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        const QSizeF size = page->pageSizeF();
        // Page sizes are in points: 80 mm is about 226.8 and 58 mm about 164.4.
        QVERIFY2(qAbs(size.width() * 25.4 / 72 - widthMm) < 0.2,
                 qPrintable(QString::number(size.width())));
        // In points, 500 is about 176 mm and 2400 about 847 mm. A three-line receipt on an A4-long
        // page, 842 points, would fail.
        QVERIFY(size.height() < (lines == 3 ? 500 : 2400));
        QVERIFY(size.height() > size.width());
        // Nothing is cut: every word lies on the page, inside its side margins.
        const auto words = page->textList();
        QVERIFY(!words.empty());
        // The side margin asked for is 5 points, a little under 2 mm. At the bottom a word only
        // has to end on the page.
        for (const auto &word : words) {
            const QRectF box = word->boundingBox();
            QVERIFY2(box.left() >= 5 && box.right() <= size.width() - 5 &&
                         box.bottom() <= size.height(),
                     qPrintable(word->text()));
        }
        const QString text = page->text(QRectF()).simplified();
        for (const ReceiptItem &item : receipt.sheet().items) {
            QVERIFY2(text.contains(item.amount), qPrintable(item.amount));
            QVERIFY2(text.contains(item.name.left(12)), qPrintable(item.name));
        }
        // The amounts stand in one column: each right edge on the same line.
        double edge = -1;
        for (const auto &word : words) {
            // (the words of a line's "quantity x price" stand at its left)
            if (word->text() != QStringLiteral("KES") ||
                word->boundingBox().right() < size.width() * 0.6)
                continue;
            // Amounts end in the word KES, so its right edge marks the column. The first one past
            // 60 % of the width, about 136 points on the 80 mm roll, sets the edge, and the others
            // may differ from it by less than 1.5 points.
            if (edge < 0) edge = word->boundingBox().right();
            QVERIFY2(qAbs(word->boundingBox().right() - edge) < 1.5,
                     qPrintable(QStringLiteral("%1 at %2, column at %3")
                                    .arg(word->text())
                                    .arg(word->boundingBox().right())
                                    .arg(edge)));
        }
        // Only the sample sale has a USD payment. The business's secondary currency is USD too,
        // but that alone must not bring the word onto a receipt.
        QVERIFY(!text.contains(QStringLiteral("USD")) || lines == 3);
    }

    // ---- Printing through the system ------------------------------------------------------

    void printsThroughCups_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<bool>("offline");
        QTest::newRow("80 mm roll") << "receipt80" << 80 << false;
        QTest::newRow("58 mm roll") << "receipt58" << 58 << false;
        // Kept on this device: printed from the offline store and the cached business, with no
        // request, and marked.
        QTest::newRow("offline invoice") << "receipt80" << 80 << true;
    }

    void printsThroughCups()
    {
        QFETCH(QString, queue);
        QFETCH(int, widthMm);
        QFETCH(bool, offline);
        QJsonObject sale = threeLineSale();
        if (offline) {
            // Nothing is served in this case. The invoice goes into the offline store under its
            // client id and the business into the preferences, which are the places the print has
            // to find them.
            sale.insert("id", -81);
            sale.insert("status", "PENDING_SYNC");
            sale.insert("offline_pending_sync", true);
            sale.insert("offline_client_id", "offline-receipt-81");
            QVERIFY(SalesOfflineStore::upsertPendingInvoice(sale));
            PreferencesStore::setString("business_json",
                                        QString::fromUtf8(QJsonDocument(kesBusiness()).toJson()));
        } else {
            serveSale(sale);
        }
        useQueue(queue, widthMm);
        const int before = m_cups.outputs().size();
        QWidget view;
        view.resize(800, 600);
        view.show();
        QVERIFY(printOn(&view, sale));
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.outputs().size() > before, 30000);
        // The last entry is taken as the file just printed. That holds only if no earlier job is
        // still coming out, which is why tests wait for their own prints before they end.
        const QString out = m_cups.outputs().last();
        // The file may still be being written when it first shows.
        QTRY_VERIFY_WITH_TIMEOUT(!test::runTool("pdfinfo", {out}).isEmpty(), 30000);
        // The tolerance is 1 mm here against 0.2 mm in rollPage, because this file has passed
        // through the print system.
        QVERIFY2(qAbs(pdfinfoWidthMm(out) - widthMm) < 1.0,
                 qPrintable(test::runTool("pdfinfo", {out})));
        // "-layout" keeps label and amount on one line as on the paper, and the final "-" sends
        // the text to standard output.
        const QString text = test::runTool("pdftotext", {"-layout", out, "-"});
        for (const char *expected :
             {"INV-00081", "Pishori rice 2 kg", "Fresh milk 500 ml", "Brown bread", "900.00 KES",
              "196.50 KES", "120.00 KES", "1,200.00 KES", "Front Till (KES)", "500.00 KES",
              "Dollar Drawer (USD)", "10.00 USD", "1,295.00 KES", "Change", "595.00 KES",
              "Peter Otieno", "Wanjiru Kamau", "Asante!"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     qPrintable(QString::fromUtf8(expected) + QStringLiteral("\n") + text));
        QVERIFY(snackText().isEmpty() || !snackText().contains(QStringLiteral("not printed")));
        verifyOnlyReads();
        // Compared both ways: the mark must be on the offline receipt and must not be on a synced
        // one.
        QCOMPARE(text.contains(QStringLiteral("NOT YET SYNCED")), offline);
        if (offline) {
            // The offline case also stops here because it uses the 80 mm roll as well, and would
            // write over the picture of the ordinary 80 mm receipt.
            QVERIFY(m_server.requests().isEmpty());
            return;
        }
        const QString png =
            QDir(screenshotFolder()).filePath(QStringLiteral("receipt_%1mm").arg(widthMm));
        // Any picture from an earlier run is removed first, so that the check below proves this
        // run made one. pdftoppm adds ".png" itself, hence the name without it in the call.
        QFile::remove(png + QStringLiteral(".png"));
        test::runTool("pdftoppm", {"-png", "-r", "150", "-singlefile", out, png});
        QVERIFY(QFile::exists(png + QStringLiteral(".png")));
    }

    void printerProblems_data()
    {
        // "prepare" is the CUPS command that puts the queue into the wanted state. It is empty
        // where the state is there from the start: receiptGone is never added, and emptyRoll is
        // created out of paper. "problem" needs to be only a part of the message.
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("problem");
        QTest::newRow("missing") << "receiptGone"
                                 << ""
                                 << "The printer \u201creceiptGone\u201d is not connected";
        QTest::newRow("paused") << "pausedRoll"
                                << "cupsdisable"
                                << "The printer \u201cpausedRoll\u201d is paused";
        QTest::newRow("not accepting") << "closedRoll"
                                       << "cupsreject"
                                       << "is not accepting jobs";
        QTest::newRow("out of paper") << "emptyRoll"
                                      << ""
                                      << "The printer \u201cemptyRoll\u201d is out of paper";
    }

    void printerProblems()
    {
        QFETCH(QString, queue);
        QFETCH(QString, prepare);
        QFETCH(QString, problem);
        const QJsonObject sale = threeLineSale();
        serveSale(sale);
        useQueue(queue, 80);
        if (!prepare.isEmpty()) QVERIFY2(m_cups.run(prepare, {queue}), qPrintable(m_cups.error()));
        QWidget view;
        view.resize(800, 600);
        view.show();
        // The print must report failure itself, besides showing a message that names the reason. A
        // job that the queue merely swallowed would return true here.
        QVERIFY(!printOn(&view, sale));
        QVERIFY2(snackText().startsWith(QStringLiteral("Receipt not printed. ")),
                 qPrintable(snackText()));
        QVERIFY2(snackText().contains(problem), qPrintable(snackText()));
        // The same again is the same text: an out-of-paper job was cancelled, not left to
        // print twice once paper is in.
        QVERIFY(!printOn(&view, sale));
        QVERIFY2(snackText().contains(problem), qPrintable(snackText()));
        verifyOnlyReads();
        // The daemon outlives this test, so the queue is put back to work for the tests that
        // follow.
        if (prepare == QStringLiteral("cupsdisable")) QVERIFY(m_cups.run("cupsenable", {queue}));
        if (prepare == QStringLiteral("cupsreject")) QVERIFY(m_cups.run("cupsaccept", {queue}));
    }

    void retryPrintsOnceThePrinterIsBack()
    {
        const QJsonObject sale = threeLineSale();
        serveSale(sale);
        useQueue(QStringLiteral("pausedRoll"), 80);
        QVERIFY(m_cups.run("cupsdisable", {"pausedRoll"}));
        QWidget view;
        view.resize(800, 600);
        view.show();
        QVERIFY(!printOn(&view, sale));
        QVERIFY(snackText().contains(QStringLiteral("is paused")));
        QVERIFY(m_cups.run("cupsenable", {"pausedRoll"}));
        // Counted after the queue is running again and just before the click, so that the growth
        // waited for below belongs to the retry.
        const int before = m_cups.outputs().size();
        auto *retry =
            snackBar()->findChild<QAbstractButton *>(QStringLiteral("tilloraSnackBarAction"));
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        // A click gives no task to wait on, so the test watches for the new file and then for
        // printing to end. The second wait keeps a print from still being under way when the local
        // view is destroyed.
        retry->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.outputs().size() > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ReceiptPrinting::isPrinting(), 30000);
    }

    // ---- Where a receipt is printed from ----------------------------------------------------

    // "Print receipt" of the editor reprints an approved invoice; the list's entry does the same
    // for its row, with the window never held while it prints.
    void editorAndListPrint()
    {
        const QJsonObject sale = threeLineSale();
        serveSale(sale);
        useQueue(QStringLiteral("receipt80"), 80);
        // The editor opens sale 81 by id and loads it from the fake server. The scope around it
        // supplies administrator access and is the window that gets shown and resized.
        auto *screen = new SaleEditorScreen([] {
            SaleEditorScreen::Params p;
            p.saleId = 81;
            return p;
        }());
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1600, 900);
        scope.show();
        QTRY_VERIFY(screen->state()->rows.size() == 3 && !screen->state()->busy);
        QAbstractButton *button = nullptr;
        QTRY_VERIFY((button = screen->findChild<QAbstractButton *>("printReceiptButton")));
        test::saveScreenshot(&scope, QStringLiteral("receipt_editor_approved_1600"));
        scope.resize(420, 800);
        // The button is looked up again on every poll, since a narrow window may lay the editor
        // out anew and the earlier pointer need not be the one on show. Its label is the shorter
        // "Receipt" at this width.
        QTRY_VERIFY((button = screen->findChild<QAbstractButton *>("printReceiptButton")) &&
                    button->isVisible() && button->text() == QStringLiteral("Receipt"));
        test::saveScreenshot(&scope, QStringLiteral("receipt_editor_approved_420"));
        int before = m_cups.outputs().size();
        // The event loop keeps turning while the receipt is drawn and printed.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer tick;
        tick.setInterval(5);
        // Each tick records the time since the one before. If drawing held the loop for 1.2
        // seconds, the next tick would measure about 1,200 ms and break the limit of 1,000 below,
        // although the timer is set to 5 ms.
        connect(&tick, &QTimer::timeout, &tick,
                [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        tick.start();
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.outputs().size() > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ReceiptPrinting::isPrinting(), 30000);
        tick.stop();
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY(!snackText().contains(QStringLiteral("not printed")));

        SalesListState list(&scope, &scope);
        // Taken anew because the editor's print has added a file. With the old count the wait
        // would pass before the list had printed anything.
        before = m_cups.outputs().size();
        list.runAction(QStringLiteral("print_receipt"), sale);
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.outputs().size() > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ReceiptPrinting::isPrinting(), 30000);
        verifyOnlyReads();
    }

    // Approval prints the receipt when the device prints on every approval; otherwise the
    // cashier is offered "Print receipt".
    void afterApproval_data()
    {
        QTest::addColumn<bool>("onEveryApproval");
        QTest::newRow("print on every approval") << true;
        QTest::newRow("offered") << false;
    }

    void afterApproval()
    {
        QFETCH(bool, onEveryApproval);
        serveSale(threeLineSale());
        useQueue(QStringLiteral("receipt80"), 80);
        // Loaded after useQueue has saved, so the chosen queue and paper stay and only the
        // approval option changes.
        ReceiptSettings settings = ReceiptSettings::load();
        settings.printOnApproval = onEveryApproval;
        settings.save();
        QWidget view;
        view.resize(800, 600);
        view.show();
        const int before = m_cups.outputs().size();
        // Only the sale's id is handed over, so the receipt's content has to come from the served
        // sale.
        ReceiptPrinting::afterApproval(&view, 81);
        if (!onEveryApproval) {
            QTRY_VERIFY(snackBar());
            auto *offer = snackBar()->findChild<QAbstractButton *>("tilloraSnackBarAction");
            QVERIFY(offer);
            QCOMPARE(offer->text(), QStringLiteral("Print receipt"));
            // Beside the approval's own message, not a second "Invoice approved.".
            QCOMPARE(snackText(), QStringLiteral("The receipt is ready to print."));
            // An offer must not print by itself: the count stays the same until the button is
            // clicked. From there both rows go through the same waits.
            QCOMPARE(m_cups.outputs().size(), before);
            offer->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.outputs().size() > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ReceiptPrinting::isPrinting(), 30000);
    }

    // The settings list the system's queues, keep the device's choice (named when the system no
    // longer has it), and give what was set.
    void settingsDialog()
    {
        QWidget host;
        host.resize(900, 700);
        host.show();
        ReceiptSettings saved;
        saved.printerName = QStringLiteral("receiptGone");
        saved.paper = ReceiptPaper::roll58();
        saved.footer = QStringLiteral("Karibu tena");
        auto *dialog = new ReceiptPrinterDialog(&host, saved);
        dialog->open();
        auto *printer = dialog->findChild<QComboBox *>("receiptPrinterChoice");
        // The choice is not usable straight after open(), so the test waits for it before it looks
        // for any queue.
        QTRY_VERIFY(printer->isEnabled());
        QVERIFY(printer->findData(QStringLiteral("receipt80")) >= 0);
        // A printer that is gone stays selected and marked, so opening the settings does not
        // silently switch the device to another one. Queues are looked up by their data because
        // the visible text can carry such a mark.
        QCOMPARE(printer->currentText(), QStringLiteral("receiptGone (not found)"));
        QVERIFY(dialog->findChild<QWidget *>("receiptPrinterNote")->isVisible());
        printer->setCurrentIndex(printer->findData(QStringLiteral("receipt80")));
        dialog->findChild<QCheckBox *>("receiptPrintOnApproval")->setChecked(true);
        dialog->findChild<QLineEdit *>("receiptFooterText")->setText(QStringLiteral(" Asante "));
        // Read from the open dialog without accepting it. The paper was not touched and must still
        // be the saved 58 mm, while the footer loses its outer spaces.
        const ReceiptSettings chosen = dialog->settings();
        QCOMPARE(chosen.printerName, QStringLiteral("receipt80"));
        QCOMPARE(chosen.paper.widthMm, 58);
        QVERIFY(chosen.printOnApproval);
        QCOMPARE(chosen.footer, QStringLiteral("Asante"));
        delete dialog;
    }

    // The rows supply the "dark" column, and each row goes through the widths within a single run
    // of the test.
    void settingsDialogFits_data() { test::addFitRows(test::FitRows::widthsInOne); }
    void settingsDialogFits()
    {
        QFETCH(bool, dark);
        const test::InAppearance appearance(dark);
        QWidget host;
        host.resize(test::fitWidths().first(), 800);
        host.show();
        // Declared after the host, so it is destroyed first. The other way round, a host that owns
        // the dialog would delete it before the unique_ptr does.
        auto dialog = std::make_unique<ReceiptPrinterDialog>(&host, ReceiptSettings::load());
        dialog->open();
        QTRY_VERIFY(dialog->findChild<QComboBox *>("receiptPrinterChoice")->isEnabled());
        test::checkFitsAtEveryWidth(dialog.get(), QStringLiteral("fit_receipt_printer"), 800, dark);
    }

    // Approving in the editor prints on a device that prints on every approval.
    void editorApprovalPrints()
    {
        QJsonObject draft = threeLineSale();
        draft.insert("status", "DRAFT");
        QJsonObject approved = threeLineSale();
        serveSale(draft);
        m_server.on("PATCH", "sales/81/", test::FakeReply::json(200, draft));
        // Registered after serveSale because it has to take the place of the fixed answer for the
        // same address. The sale reads as a draft until the approval has been posted and as
        // approved afterwards, so a reload and the receipt see the same state. Both versions are
        // captured by copy, since the route stays in the server after this test returns.
        m_server.on("GET", "sales/81/", [this, draft, approved](const test::FakeRequest &) {
            const bool sent = !m_server.requestsTo("POST", "sales/81/approve/").isEmpty();
            return test::FakeReply::json(200, sent ? approved : draft);
        });
        m_server.on("POST", "sales/81/approve/", test::FakeReply::json(200, approved));
        useQueue(QStringLiteral("receipt80"), 80);
        ReceiptSettings settings = ReceiptSettings::load();
        settings.printOnApproval = true;
        settings.save();
        auto *screen = new SaleEditorScreen([] {
            SaleEditorScreen::Params p;
            p.saleId = 81;
            return p;
        }());
        SalesAccessScope scope(SalesAccess::admin(), screen);
        scope.resize(1600, 900);
        scope.show();
        QTRY_VERIFY(screen->state()->rows.size() == 3 && !screen->state()->busy);
        // In place before approve() is called, because approval waits for the summary dialog to be
        // answered. Other dialogs are left alone.
        DialogResponder::Scope responder([](QDialog *dialog) {
            if (dialog->objectName() == "saleEditorApproveSummary")
                test::click(test::findByName<QWidget>(dialog, "approveSummaryApprove"));
        });
        const int before = m_cups.outputs().size();
        test::waitForTask(screen->approval()->approve());
        QVERIFY(screen->state()->isApprovedInvoice());
        QTRY_VERIFY_WITH_TIMEOUT(m_cups.outputs().size() > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ReceiptPrinting::isPrinting(), 30000);
    }

    void printerIsChosenOnceAndRemembered()
    {
        const QJsonObject sale = threeLineSale();
        serveSale(sale);
        // Without a saved name the first print has to ask for a printer. The answer below stands
        // in for the dialog and counts how often it is asked.
        PreferencesStore::remove(QStringLiteral("receipt_printer_name"));
        int asked = 0;
        ReceiptPrinting::setSettingsAnswerForTests([&asked](const ReceiptSettings &current) {
            ++asked;
            ReceiptSettings chosen = current;
            chosen.printerName = QStringLiteral("receipt80");
            return std::optional<ReceiptSettings>(chosen);
        });
        QWidget view;
        view.resize(800, 600);
        view.show();
        QVERIFY(printOn(&view, sale));
        QVERIFY(printOn(&view, sale));
        // Two prints and one question: the first answer was saved, and the second print used it.
        QCOMPARE(asked, 1);
        QCOMPARE(ReceiptSettings::load().printerName, QStringLiteral("receipt80"));
        // A choice not made prints nothing and asks again next time.
        PreferencesStore::remove(QStringLiteral("receipt_printer_name"));
        // An empty optional stands for a dialog closed without a choice. The print then reports
        // failure and no printer name is stored.
        ReceiptPrinting::setSettingsAnswerForTests(
            [](const ReceiptSettings &) { return std::optional<ReceiptSettings>(); });
        QVERIFY(!printOn(&view, sale));
        QVERIFY(ReceiptSettings::load().printerName.isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output is included after the class;
// without it the program would not link.
MIRVANTO_TEST_MAIN(TestSalesReceipts)
#include "tst_sales_receipts.moc"
