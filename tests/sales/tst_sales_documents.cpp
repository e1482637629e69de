/*
 * Checks how a sale or quotation in JSON becomes a printed document, from the raw fields to a
 * saved file. The first cases feed InvoiceDocumentData and its helpers directly, the next ones
 * render PDFs and read them back with Poppler, and the last ones run the loader and the download
 * calls against two local fake servers. One server plays the API and the other a foreign host, so
 * that the headers sent to each can be compared. Both servers, the client's address and the output
 * folder are shared state that is prepared anew before each function.
 */
#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "core/network/image_cache.h"
#include "core/theme/tillora_theme_palette.h"
#include "features/admin/sales/documents/invoice_document_data.h"
#include "features/admin/sales/documents/invoice_document_loader.h"
#include "features/admin/sales/documents/invoice_pdf.h"
#include "features/admin/sales/documents/standard_invoice_pdf.h"
#include "platform/app_folders.h"
#include "platform/desktop.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_toasts.h"

#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <memory>

using namespace mirvanto;

namespace {

// A fixed print time makes the printed date and the QR text predictable, here "2024-07-01 09:30",
// and lets two renderings of the same sale be compared pixel by pixel.
const QDateTime kPrinted(QDate(2024, 7, 1), QTime(9, 30));

QJsonObject item(const QString &name, double qty, const QString &currency, double price,
                 double total)
{
    return QJsonObject{{QStringLiteral("product_name"), name},
                       {QStringLiteral("qty"), qty},
                       {QStringLiteral("unit_name"), QStringLiteral("pcs")},
                       {QStringLiteral("unit_currency"), currency},
                       {QStringLiteral("unit_price"), QString::number(price, 'f', 2)},
                       {QStringLiteral("line_total"), QString::number(total, 'f', 2)}};
}

QJsonObject business()
{
    // The two phones, the two currencies and the theme are each checked later: the phones are
    // joined into one line and the theme decides the accent colour.
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("Hargeisa Home Supplies")},
                       {QStringLiteral("address"), QStringLiteral("Road 1, Hargeisa")},
                       {QStringLiteral("phone1"), QStringLiteral("+252 63 444 1000")},
                       {QStringLiteral("phone2"), QStringLiteral("+252 63 444 2000")},
                       {QStringLiteral("email"), QStringLiteral("sales@example.com")},
                       {QStringLiteral("website"), QStringLiteral("www.example.com")},
                       {QStringLiteral("base_currency"), QStringLiteral("USD")},
                       {QStringLiteral("secondary_currency"), QStringLiteral("SLSH")},
                       {QStringLiteral("sales_invoice_theme_name"), QStringLiteral("ocean_blue")}};
}

// A three-line invoice in USD with an SLSH line, a discount and a part payment.
QJsonObject threeLineSale()
{
    // Amounts are mixed on purpose, some as text with thousands separators and some as numbers.
    // They agree with each other: 1,300 - 65 = 1,235, less 500 paid leaves 735, and 65 of 1,300 is
    // 5%. The lines add up to something else, 120 + 1,114.50 = 1,234.50 USD plus 25,000 SLSH, so a
    // test can tell whether a figure came from the lines or from the totals.
    return QJsonObject{
        {QStringLiteral("id"), 57},
        {QStringLiteral("invoice_no"), QStringLiteral("INV-000123")},
        {QStringLiteral("issue_date"), QStringLiteral("2024-06-30T10:00:00Z")},
        {QStringLiteral("due_date"), QStringLiteral("2024-07-15")},
        {QStringLiteral("customer_name"), QStringLiteral("Amina Yusuf")},
        {QStringLiteral("customer_phone"), QStringLiteral("+252 63 555 0101")},
        {QStringLiteral("warehouse_name"), QStringLiteral("Main Store")},
        {QStringLiteral("status"), QStringLiteral("approved")},
        {QStringLiteral("payment_status"), QStringLiteral("PARTIAL")},
        {QStringLiteral("currency"), QStringLiteral("USD")},
        {QStringLiteral("subtotal_usd"), QStringLiteral("1,300.00")},
        {QStringLiteral("discount_total_usd"), 65},
        {QStringLiteral("tax_total_usd"), 0},
        {QStringLiteral("grand_total_usd"), QStringLiteral("1,235.00")},
        {QStringLiteral("amount_paid_usd"), 500},
        {QStringLiteral("balance_usd"), 735},
        {QStringLiteral("fx_rates"),
         QJsonObject{{QStringLiteral("slsh"), QStringLiteral("8,600")}}},
        {QStringLiteral("items"),
         QJsonArray{
             item(QStringLiteral("Rice 25 kg"), 4, QStringLiteral("USD"), 30, 120),
             item(QStringLiteral("Cooking oil 5 L"), 10, QStringLiteral("USD"), 111.45, 1114.5),
             item(QStringLiteral("Sugar 1 kg"), 5, QStringLiteral("SLSH"), 5000, 25000)}}};
}

QJsonObject manyLineSale(int lines)
{
    QJsonObject sale = threeLineSale();
    sale.insert(QStringLiteral("invoice_no"), QStringLiteral("INV-000900"));
    QJsonArray items;
    for (int i = 1; i <= lines; ++i) {
        const QString name =
            i % 7 == 0 ? QStringLiteral("Line %1 stainless steel cooking pot with glass lid, "
                                        "induction base and two heat-proof handles, 28 cm")
                             .arg(i)
                       : QStringLiteral("Line %1 household item").arg(i);
        items.append(item(name, i % 5 + 1,
                          i % 4 == 0 ? QStringLiteral("SLSH") : QStringLiteral("USD"),
                          i % 4 == 0 ? 8500 : 2.5 + i,
                          i % 4 == 0 ? 8500 * (i % 5 + 1) : (2.5 + i) * (i % 5 + 1)));
    }
    sale.insert(QStringLiteral("items"), items);
    return sale;
}

// Gives null for bytes that are no PDF and for a locked document, so callers check the pointer
// before they read pages.
std::unique_ptr<Poppler::Document> openPdf(const QByteArray &bytes)
{
    auto document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked()) return nullptr;
    return document;
}

QString pageText(Poppler::Document &document, int index)
{
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    return page ? page->text(QRectF()).simplified() : QString();
}

QString allText(Poppler::Document &document)
{
    QStringList pages;
    for (int i = 0; i < document.numPages(); ++i)
        pages << pageText(document, i);
    // The space keeps the last word of one page from running into the first word of the next.
    return pages.join(u' ');
}

// The options are needed twice, once when the data is read and once when the page is drawn.
// Passing them through here keeps the two steps in agreement.
QByteArray render(const QJsonObject &b, const QJsonObject &sale, const QImage &logo = {},
                  const QList<QImage> &pictures = {}, const StandardInvoicePdfOptions &options = {})
{
    return renderStandardInvoicePdf(InvoiceDocumentData::from(b, sale, options, kPrinted), logo,
                                    pictures, options);
}

// A coloured field with a white block of half its size in the middle: 200 x 120 gets a block of
// 100 x 60 at (50, 30). The contrast makes it easy to see in a saved shot whether a picture was
// cropped or stretched.
QImage picture(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), Qt::white);
    return image;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The page as PNG (and the whole PDF beside it) under the screenshots folder.
void saveShot(const QByteArray &pdf, const QString &name, int page = 0)
{
    // Falls back to the working directory when the variable is unset. A file that cannot be opened
    // is passed over without a word, so the shots are an aid for the eye and never fail a test.
    QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QDir::currentPath();
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (file.open(QIODevice::WriteOnly)) file.write(PdfRaster::renderPagePng(pdf, page, 144));
    QFile whole(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    if (whole.open(QIODevice::WriteOnly)) whole.write(pdf);
}

// Reads as empty when no toast is showing, which lets the silent cases simply check for empty
// text.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

} // namespace

// Private slots are what Qt Test runs as cases, so the two hooks that run around each function
// stand apart as protected overrides. The servers live as long as the case, while routes, recorded
// requests and the folder last for one function.
class TestSalesDocuments : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    test::FakeServer m_server;
    // Listens as a server of its own, so its address differs from the API's origin and pictures
    // from it count as foreign.
    test::FakeServer m_otherHost;
    // Held by pointer so that setUp can replace it: the new folder takes over and the old one is
    // deleted with the files in it.
    std::unique_ptr<QTemporaryDir> m_folder;

    // API paths are given without a leading slash, in contrast to the media routes, which are
    // written from the server's root.
    void serveSale(const QJsonObject &sale, qint64 id)
    {
        m_server.on("GET", QStringLiteral("sales/%1/").arg(id), test::FakeReply::json(200, sale));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QVERIFY(m_otherHost.start());
    }

protected:
    void setUp() override
    {
        TilloraToasts::setTimeScaleForTests(100);
        // Several cases count requests, and data rows reuse a path with another status, so a
        // leftover route or request from the row before would give a wrong result.
        m_server.clearRoutes();
        m_server.clearRequests();
        m_otherHost.clearRoutes();
        m_otherHost.clearRequests();
        // Set before each function and not once, because the last case points the client at an
        // address where nothing should answer.
        ApiClient::setServerAddress(m_server.url());
        // The loading cases look for exactly this token and branch 3 in the headers sent to the
        // API, and for the lack of both at the other host.
        ApiClient::setAuthToken(QStringLiteral("secret-token"));
        ApiClient::setBranchId(3);
        m_folder = std::make_unique<QTemporaryDir>();
        // Both overrides lead to the same temporary folder, so the exports can find a saved file
        // there and the failure case can check that it is still empty.
        AppFolders::setOverridesForTests(m_folder->path(), m_folder->path());
    }

    void tearDown() override { AppFolders::resetForTests(); }

private Q_SLOTS:
    void cleanupTestCase()
    {
        m_server.stop();
        m_otherHost.stop();
    }

    // ---- Document data --------------------------------------------------------------------

    void multiCurrencyLines()
    {
        QJsonObject sale = threeLineSale();
        QJsonArray items = sale.value(QStringLiteral("items")).toArray();
        items.append(item(QStringLiteral("Phone card"), 1, QStringLiteral("KES"), 300, 300));
        // An entry that is no object is dropped, not turned into a blank line: five entries go in
        // and four items come out.
        items.append(QStringLiteral("not a line")); // skipped
        sale.insert(QStringLiteral("items"), items);
        const InvoiceDocumentData d = InvoiceDocumentData::from(business(), sale, {}, kPrinted);
        QCOMPARE(d.items.size(), 4);
        // The totals follow the order in which the currencies first appear on the lines. USD is
        // 120 + 1,114.50 = 1,234.50; nothing is converted, so SLSH and KES stay in their own
        // units.
        const QList<QPair<QString, Decimal>> expected{
            {QStringLiteral("USD"), *Decimal::parse(u"1234.5")},
            {QStringLiteral("SLSH"), Decimal::fromInt(25000)},
            {QStringLiteral("KES"), Decimal::fromInt(300)}};
        QCOMPARE(d.totalsByCurrency, expected);
        // KES has no rate, and with two foreign currencies the rate used is no guess.
        QCOMPARE(d.fxReference, std::optional<QString>(QStringLiteral("1 USD = 8,600 SLSH")));
        QCOMPARE(d.businessName, QStringLiteral("Hargeisa Home Supplies"));
        QCOMPARE(d.phonesLine, QStringLiteral("+252 63 444 1000 / +252 63 444 2000"));
        // Of the ISO date-time just the date part is kept.
        QCOMPARE(d.issueDate, QStringLiteral("2024-06-30"));
        QCOMPARE(d.status, QStringLiteral("APPROVED"));
        QCOMPARE(d.subtotal, Decimal::fromInt(1300));
        // Worked out from the amounts, as the sale carries no percentage: 65 / 1,300 x 100 = 5.
        QCOMPARE(d.discountPercent, Decimal::fromInt(5));
        QCOMPARE(d.balance, Decimal::fromInt(735));
        QCOMPARE(d.printDate, QStringLiteral("2024-07-01 09:30"));
        QCOMPARE(d.accent, AppColors::palette(TilloraThemeName::oceanBlue).primary);
        // The total in the QR text comes from the line sums, so it says 1,234.50 USD and not the
        // grand total of 1,235.00. SLSH is written without decimals, USD and KES with two.
        QCOMPARE(d.qrText, QStringLiteral("Hargeisa Home Supplies\nInvoice Number: INV-000123\n"
                                          "Total: 1,234.50 USD | 25,000 SLSH | 300.00 KES\n"
                                          "FX Rate: 1 USD = 8,600 SLSH\n"
                                          "Print Date: 2024-07-01 09:30"));
    }

    // Line totals add up exactly and each total is rounded once, half away from zero: 0.035 and
    // 0.3 make 0.335, printed 0.34 (added as binary fractions they make 0.33499... and 0.33).
    void lineTotalsSumExactly()
    {
        // One line total is text and the other a JSON number, so 0.3 arrives as a binary double
        // and still has to add up exactly with "0.035".
        const QJsonObject b{{"base_currency", "USD"}, {"name", "Shop"}};
        const QJsonObject sale{
            {"invoice_no", "INV-9"},
            {"grand_total_usd", "2.675"},
            {"items", QJsonArray{QJsonObject{{"currency", "USD"}, {"line_total", "0.035"}},
                                 QJsonObject{{"currency", "USD"}, {"line_total", 0.3}}}}};
        const InvoiceDocumentData d = InvoiceDocumentData::from(b, sale, {}, kPrinted);
        // The sum keeps its three decimals in the data; rounding belongs to printing, which the QR
        // text shows with 0.34.
        QCOMPARE(d.totalsByCurrency, (QList<QPair<QString, Decimal>>{
                                         {QStringLiteral("USD"), *Decimal::parse(u"0.335")}}));
        QVERIFY2(d.qrText.contains(QStringLiteral("Total: 0.34 USD\n")), qPrintable(d.qrText));
        // Both amounts sit exactly on a half. 2.675 goes up to 2.68, and -1234567.5 moves away
        // from zero to -1,234,568, since SLSH has no decimals. The currency code may come in lower
        // case.
        QCOMPARE(invoiceMoney(d.grandTotal, QStringLiteral("usd")), QStringLiteral("2.68 USD"));
        QCOMPARE(invoiceMoney(*Decimal::parse(u"-1234567.5"), QStringLiteral("SLSH")),
                 QStringLiteral("-1,234,568 SLSH"));
    }

    void itemCurrencyAndFigures_data()
    {
        QTest::addColumn<QJsonObject>("line");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("price");
        // No currency is named here, so the filled _slsh columns decide that the line is in SLSH.
        QTest::newRow("secondary by its column")
            << QJsonObject{{"line_total_slsh", 5000}, {"unit_price_slsh", 2500}} << "SLSH" << 5000.0
            << 2500.0;
        // Columns that hold 0 count as unused and do not pull the line into the secondary
        // currency. It falls to the base currency and takes its total from the plain column.
        QTest::newRow("zero columns: base")
            << QJsonObject{{"line_total_slsh", 0}, {"unit_price_slsh", 0}, {"line_total", "12"}}
            << "USD" << 12.0 << 0.0;
        // When both are there, the column that carries the currency in its name is taken: 7.5 and
        // not 9.
        QTest::newRow("base column wins over plain")
            << QJsonObject{{"currency", "usd"}, {"line_total_usd", "7.5"}, {"line_total", 9}}
            << "USD" << 7.5 << 0.0;
        // The currency keys are tried in turn, and a blank or a dash does not end the search, so
        // "kes" is found at the third key and put in capitals. The comma in "1,200" is a thousands
        // separator.
        QTest::newRow("blank and dash passed over") << QJsonObject{{"unit_currency", " "},
                                                                   {"price_currency", "-"},
                                                                   {"currency", "kes"},
                                                                   {"line_total", "1,200"}}
                                                    << "KES" << 1200.0 << 0.0;
        // Text without a number reads as 0, and so does a boolean: true must not turn into a price
        // of 1.
        QTest::newRow("unreadable numbers are 0")
            << QJsonObject{{"currency", "USD"}, {"line_total", "abc"}, {"unit_price", true}}
            << "USD" << 0.0 << 0.0;
    }

    void itemCurrencyAndFigures()
    {
        QFETCH(QJsonObject, line);
        QFETCH(QString, currency);
        QFETCH(double, total);
        QFETCH(double, price);
        const QJsonObject sale{{"items", QJsonArray{line}}};
        const QJsonObject b{{"base_currency", "USD"}, {"secondary_currency", "SLSH"}};
        const InvoiceDocumentData d = InvoiceDocumentData::from(b, sale);
        QCOMPARE(d.items.first().currency, currency);
        // The table holds doubles for ease of writing; they become Decimals here so that the
        // comparison is between exact values.
        QCOMPARE(d.items.first().lineTotal, *Decimal::fromDouble(total));
        QCOMPARE(d.items.first().unitPrice, *Decimal::fromDouble(price));
        // None of the rows gives a product name, so this also covers the name a line gets by
        // default.
        QCOMPARE(d.items.first().name, QStringLiteral("Item"));
    }

    void fxReference_data()
    {
        QTest::addColumn<QJsonObject>("sale");
        QTest::addColumn<QString>("reference");
        // A bare rate does not say which currency it belongs to. With one foreign currency on the
        // lines it can only be that one; with two it could be either, and the rows below expect no
        // reference then.
        const QJsonArray slshLine{QJsonObject{{"currency", "SLSH"}, {"line_total", 8600}}};
        const QJsonArray twoForeign{QJsonObject{{"currency", "SLSH"}, {"line_total", 8600}},
                                    QJsonObject{{"currency", "KES"}, {"line_total", 100}}};
        // The key is matched without regard to spaces around it or to case, and the rate may hold
        // a thousands separator.
        QTest::newRow("rates map")
            << QJsonObject{{"items", slshLine}, {"fx_rates", QJsonObject{{" slsh ", "8,600"}}}}
            << "1 USD = 8,600 SLSH";
        QTest::newRow("rate used")
            << QJsonObject{{"items", slshLine}, {"fx_rate_used", 8600}} << "1 USD = 8,600 SLSH";
        // Rates are cut to six decimals by rounding, so 0.1234567 prints as 0.123457.
        QTest::newRow("fractional rate")
            << QJsonObject{{"items", slshLine}, {"fx_rate", "0.1234567"}}
            << "1 USD = 0.123457 SLSH";
        QTest::newRow("two foreign, no map")
            << QJsonObject{{"items", twoForeign}, {"fx_rate_used", 8600}} << "";
        // The reference lists KES before SLSH although the lines come the other way round. EUR has
        // a rate but no line uses it, so it is left out.
        QTest::newRow("two foreign, both rates")
            << QJsonObject{{"items", twoForeign},
                           {"fx_rates", QJsonObject{{"KES", 129.5}, {"SLSH", 8600}, {"EUR", 0.9}}}}
            << "1 USD = 129.5 KES | 1 USD = 8,600 SLSH";
        // A line that names no currency counts as one in the base currency, so a rate is there but
        // nothing needs it.
        QTest::newRow("base only")
            << QJsonObject{{"items", QJsonArray{QJsonObject{{"line_total", 1}}}},
                           {"fx_rate_used", 8600}}
            << "";
    }

    void fxReference()
    {
        QFETCH(QJsonObject, sale);
        QFETCH(QString, reference);
        const InvoiceDocumentData d =
            InvoiceDocumentData::from(QJsonObject{{"base_currency", "USD"}}, sale);
        QCOMPARE(d.fxReference.value_or(QString()), reference);
        // The QR text has room for a rate only when there is one. Otherwise the status line is
        // looked for, with the dash that a sale without a payment status gets.
        QVERIFY(d.qrText.contains(reference.isEmpty() ? QStringLiteral("Status: -")
                                                      : QStringLiteral("FX Rate: ") + reference));
    }

    void textRules_data()
    {
        QTest::addColumn<QJsonObject>("business");
        QTest::addColumn<QJsonObject>("sale");
        QTest::addColumn<QStringList>("expected"); // number, business, issue, due, customer
        QTest::newRow("ISO date-time and compact date")
            << QJsonObject{}
            << QJsonObject{{"id", 9},
                           {"created_at", "2024-05-01T10:00:00Z"},
                           {"valid_until", "20240501"}}
            << QStringList{"INV#9", "Business", "2024-05-01", "2024-05-01", "-"};
        // A date that cannot be read is printed as it was sent, which is better than losing it,
        // and the spaces around the number are trimmed.
        QTest::newRow("unreadable short date as sent, missing date a dash")
            << QJsonObject{} << QJsonObject{{"invoice_no", " INV-1 "}, {"issue_date", "5/1/24"}}
            << QStringList{"INV-1", "Business", "5/1/24", "-", "-"};
        // A key that is present wins even when it is blank. The empty name gives the default
        // "Business" and not "Sale Co", and the blank display name gives a dash and not "Late".
        QTest::newRow("empty business name wins over the sale's")
            << QJsonObject{{"name", ""}}
            << QJsonObject{{"invoice_no", "A"},
                           {"business_name", "Sale Co"},
                           {"customer_name_display", "  "},
                           {"customer_name", "Late"}}
            << QStringList{"A", "Business", "-", "-", "-"};
        // With no business object at hand, the sale's own keys are used, and quote_no can supply
        // the document number.
        QTest::newRow("sale's own business keys")
            << QJsonObject{}
            << QJsonObject{{"quote_no", "Q-1"},
                           {"businessName", "Camel Co"},
                           {"customer_name", "Hodan"}}
            << QStringList{"Q-1", "Camel Co", "-", "-", "Hodan"};
    }

    void textRules()
    {
        QFETCH(QJsonObject, business);
        QFETCH(QJsonObject, sale);
        QFETCH(QStringList, expected);
        const InvoiceDocumentData d = InvoiceDocumentData::from(business, sale);
        QCOMPARE(
            (QStringList{d.documentNumber, d.businessName, d.issueDate, d.dueDate, d.customerName}),
            expected);
        // No row carries a status of either kind, so these two checks fix the defaults: DRAFT for
        // the document and a dash for the payment.
        QCOMPARE(d.status, QStringLiteral("DRAFT"));
        QCOMPARE(d.paymentStatus, QStringLiteral("-"));
        QCOMPARE(d.baseCurrency, QString()); // nothing names it: no currency, never a dollar
    }

    // A document that names no base takes the business's from the device's copy of its
    // settings; with none the rates are not quoted against a guessed currency.
    void baseCurrencyOfADocumentThatNamesNone()
    {
        // Names the currency of its line but not its base, and carries a bare rate, so the rate
        // can be quoted only once the base is known from somewhere else.
        const QJsonObject sale{
            {"items", QJsonArray{QJsonObject{{"currency", "USD"}, {"line_total", 10}}}},
            {"fx_rate_used", "0.0077"},
            {"grand_total_usd", "1298.70"}};
        InvoiceDocumentData d = InvoiceDocumentData::from(QJsonObject{}, sale, {}, kPrinted);
        QCOMPARE(d.baseCurrency, QString());
        QCOMPARE(d.fxReference, std::nullopt);
        // Written between the two readings on purpose: the first must find no settings on the
        // device, and the second must pick up these without being handed them.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"KES"}})");
        d = InvoiceDocumentData::from(QJsonObject{}, sale, {}, kPrinted);
        QCOMPARE(d.baseCurrency, QStringLiteral("KES"));
        // With KES as the base, USD is the foreign currency, so the rate is quoted from KES to
        // USD. The grand total below is printed in KES too, although the key it came from ends in
        // "usd".
        QCOMPARE(d.fxReference, std::optional<QString>(QStringLiteral("1 KES = 0.0077 USD")));
        QCOMPARE(d.baseTotalText, QStringLiteral("Base Total (KES): 1,298.70 KES"));
    }

    void quotationMapping()
    {
        // Has an id but no number of its own, no payment status and an empty list of lines, so the
        // mapping has to fill each of them: "QT#42" from the id, and the status in capitals as the
        // payment status.
        const QJsonObject quotation{{"id", 42},
                                    {"status", "accepted"},
                                    {"valid_until", "2024-07-31"},
                                    {"total_usd", "150.5"},
                                    {"quotation_theme_name", "emerald_green"},
                                    {"items", QJsonArray{}}};
        const QJsonObject mapped = mapQuotationForInvoiceLayout(business(), quotation);
        QCOMPARE(mapped.value("invoice_no").toString(), QStringLiteral("QT#42"));
        QCOMPARE(mapped.value("payment_status").toString(), QStringLiteral("ACCEPTED"));
        const auto options = StandardInvoicePdfOptions::quotation(QStringLiteral("ACCEPTED"));
        const InvoiceDocumentData d = InvoiceDocumentData::from(business(), mapped, options);
        QCOMPARE(d.dueDate, QStringLiteral("2024-07-31"));
        QCOMPARE(d.grandTotal, *Decimal::parse(u"150.5"));
        // A quotation has nothing paid, and the amount must come out as a plain zero.
        QCOMPARE(d.amountPaid, Decimal());
        // Without lines, the native summary falls back to the quotation's total.
        QCOMPARE(d.totalsByCurrency, (QList<QPair<QString, Decimal>>{
                                         {QStringLiteral("USD"), *Decimal::parse(u"150.5")}}));
        // The quotation's own theme goes before the business's, which is ocean_blue in this
        // fixture.
        QCOMPARE(d.accent, AppColors::palette(TilloraThemeName::emeraldGreen).primary);
        QVERIFY(d.qrText.contains(QStringLiteral("Quotation Number: QT#42")));

        // The smallest input that still works: an empty business and a quotation with just a
        // number. The number is kept as it is and the missing status becomes DRAFT.
        const QJsonObject bare =
            mapQuotationForInvoiceLayout({}, QJsonObject{{"quote_no", "QT-7"}});
        QCOMPARE(bare.value("payment_status").toString(), QStringLiteral("DRAFT"));
        QCOMPARE(bare.value("invoice_no").toString(), QStringLiteral("QT-7"));
    }

    void mergeOfBusinessAndSettings()
    {
        const QJsonObject b{{"name", "Shop"},
                            {"theme_name", "soft_red"},
                            {"quotation_theme_name", "teal_clean"},
                            {"base_currency", "KES"}};
        // Overlaps the business in base_currency alone and leaves out theme_name and
        // secondary_currency, so one merge shows what is replaced, what is kept and what is filled
        // in.
        const QJsonObject s{{"sales_invoice_theme_name", "dark_navy"},
                            {"base_currency", "USD"},
                            {"currency_symbols", QJsonObject{{"USD", "$"}}}};
        const QJsonObject merged = mergeBusinessInvoiceSettings(b, s);
        QCOMPARE(merged.value("theme_name").toString(), QStringLiteral("soft_red"));
        QCOMPARE(merged.value("sales_invoice_theme_name").toString(), QStringLiteral("dark_navy"));
        // The invoice theme from the settings is used for quotations as well: it replaces
        // teal_clean, although the settings have no quotation theme of their own.
        QCOMPARE(merged.value("quotation_theme_name").toString(), QStringLiteral("dark_navy"));
        QCOMPARE(merged.value("base_currency").toString(), QStringLiteral("USD"));
        // A key that neither side has is still there, as null. The contains check is needed
        // because a missing key reads as undefined, which is a different thing from null.
        QVERIFY(merged.contains("secondary_currency"));
        QVERIFY(merged.value("secondary_currency").isNull());
        // Without settings the business comes back unchanged, with no null keys added.
        QCOMPARE(mergeBusinessInvoiceSettings(b, std::nullopt), b);
    }

    void mediaAddresses_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        const QString origin = QStringLiteral("http://127.0.0.1:%1");
        QTest::newRow("relative") << QJsonValue("media/logo.png") << "/media/logo.png";
        QTest::newRow("rooted") << QJsonValue(" /media/logo.png ") << "/media/logo.png";
        QTest::newRow("absolute") << QJsonValue("https://cdn.example.com/a.png")
                                  << "https://cdn.example.com/a.png";
        // Values that stand for "nothing" in the data, such as the word NULL or a dash, must give
        // no address rather than a path to a file of that name.
        QTest::newRow("null text") << QJsonValue("NULL") << "";
        QTest::newRow("dash") << QJsonValue("-") << "";
        QTest::newRow("empty") << QJsonValue("") << "";
        QTest::newRow("json null") << QJsonValue() << "";
    }

    void mediaAddresses()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = resolveMediaUrl(value);
        // Empty text in the table stands for "no address at all", which is an empty optional and
        // not an empty URL.
        if (expected.isEmpty()) {
            QVERIFY(!url);
        } else {
            QVERIFY(url);
            // The API's own path ("/api/") is not part of a media address.
            const QString want = expected.startsWith(u'/') ? m_server.url() + expected : expected;
            QCOMPARE(url->toString(), want);
        }
    }

    void itemPictureAddresses()
    {
        // A dash in the first key does not end the search; the next key that holds a picture is
        // used. Just the path is compared, so the server's port does not matter.
        QCOMPARE(itemImageUrl(QJsonObject{{"image_url", "-"}, {"photo", "p/1.jpg"}})->path(),
                 QStringLiteral("/p/1.jpg"));
        QCOMPARE(
            itemImageUrl(QJsonObject{{"product", QJsonObject{{"thumbnail", "t.png"}}}})->path(),
            QStringLiteral("/t.png"));
        // A product that is a number has no fields to search, and the empty image counts as none,
        // so the result is an empty optional and not an error.
        QVERIFY(!itemImageUrl(QJsonObject{{"product", 5}, {"image", ""}}));
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept") << "INV-000123"
                              << "INV-000123";
        QTest::newRow("hash") << "INV#57"
                              << "INV_57";
        // Space and slash are replaced by an underscore, while letters, digits and the hyphen are
        // kept, as the first row shows.
        QTest::newRow("spaces and slashes") << "QT 2024/07"
                                            << "QT_2024_07";
        // A run of replaced characters gives one underscore, so the three between A and B do not
        // become three.
        QTest::newRow("one run") << "A / B"
                                 << "A_B";
        // The accented letter and the space after it form one run, hence a single underscore
        // before the 1.
        QTest::newRow("non-ASCII run") << "Fakt\u00FCr\u00E9 1"
                                       << "Fakt_r_1";
        // The leading dots and slashes are one run and leave one underscore. No separator remains,
        // so the name cannot lead out of the folder the file is saved in.
        QTest::newRow("path escape") << "../../etc/passwd"
                                     << "_etc_passwd";
        // Nothing is left to build a name from, so a fixed word keeps the file from being called
        // just ".pdf".
        QTest::newRow("empty") << ""
                               << "invoice";
    }

    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeDocumentFileName(name), expected);
    }

    // ---- The PDF --------------------------------------------------------------------------

    void threeLineInvoice()
    {
        const QImage logo = picture(QSize(200, 120), QColor(0x2563EB));
        const QByteArray bytes = render(business(), threeLineSale(), logo);
        const auto pdf = openPdf(bytes);
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), 1);
        const QString text = pageText(*pdf, 0);
        for (const char *expected : {"INVOICE",
                                     "INV-000123",
                                     "Hargeisa Home Supplies",
                                     "Bill To",
                                     "Amina Yusuf",
                                     "Invoice Details",
                                     "Issue: 2024-06-30",
                                     "Due: 2024-07-15",
                                     "Warehouse: Main Store",
                                     "Status: APPROVED",
                                     "Rice 25 kg",
                                     "4 pcs",
                                     "30.00 USD",
                                     "1,114.50 USD",
                                     "5,000 SLSH",
                                     "25,000 SLSH",
                                     "Subtotal",
                                     "1,300.00 USD",
                                     "Discount 5%",
                                     "65.00 USD",
                                     "Total",
                                     "1,235.00 USD",
                                     "Amount Paid",
                                     "500.00 USD",
                                     "Balance",
                                     "735.00 USD",
                                     "Payment",
                                     "PARTIAL",
                                     "FX reference: 1 USD = 8,600 SLSH",
                                     "Print date: 2024-07-01 09:30",
                                     "Page 1 of 1"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // The tax of this sale is 0, and a zero tax gets no row.
        QVERIFY(!text.contains(QStringLiteral("Tax")));
        // Embedded fonts make the page look the same on a machine that does not have them. The
        // name check notices when a fallback font has been used instead of Ubuntu.
        for (const Poppler::FontInfo &font : pdf->fonts()) {
            QVERIFY2(font.isEmbedded(), qPrintable(font.name()));
            QVERIFY2(font.name().contains(QStringLiteral("Ubuntu")), qPrintable(font.name()));
        }
        const QImage page = PdfRaster::renderPage(bytes, 0, 144);
        // A4 is about 595.3 x 841.9 points. At 144 dots per inch a point is two pixels, which
        // gives 1190.6 x 1683.8; the one pixel of leeway allows for either way of rounding.
        QVERIFY(std::abs(page.width() - 1191) <= 1);
        QVERIFY(std::abs(page.height() - 1684) <= 1);
        saveShot(bytes, QStringLiteral("sales_invoice_3_lines"));
        // The PNG export paints the same first page: it matches Poppler's rendering of the PDF.
        const StandardInvoicePdfOptions options;
        const QImage png = QImage::fromData(renderStandardInvoicePng(
            InvoiceDocumentData::from(business(), threeLineSale(), options, kPrinted), logo, {},
            options));
        QVERIFY(std::abs(png.width() - page.width()) <= 1 &&
                std::abs(png.height() - page.height()) <= 1);
        // Takes each second pixel in both directions and averages the difference in grey. Two
        // renderers smooth edges differently, so they are not expected to be equal, but a mean
        // under 3 on a scale of 255 leaves no room for a moved or missing block.
        double difference = 0;
        // The two images may differ by a pixel in size, so the smaller of each side keeps the
        // loops inside both.
        const int w = std::min(png.width(), page.width());
        const int h = std::min(png.height(), page.height());
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2)
                difference += std::abs(qGray(png.pixel(x, y)) - qGray(page.pixel(x, y)));
        difference /= double(w / 2) * (h / 2);
        QVERIFY2(difference < 3, qPrintable(QString::number(difference)));
    }

    void manyLinesBreakPages()
    {
        QJsonObject b = business();
        // A long name puts extra strain on the header of the first page, where the table also
        // starts.
        b.insert(QStringLiteral("name"),
                 QStringLiteral("Berbera Coast Trading and General Household Supplies Company"));
        const QByteArray bytes = render(b, manyLineSale(100));
        const auto pdf = openPdf(bytes);
        QVERIFY(pdf);
        const int pages = pdf->numPages();
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        for (int i = 0; i < pages; ++i) {
            const QString text = pageText(*pdf, i);
            // The footer needs the number of pages, which is known only once the lines are laid
            // out, so a wrong count shows up here on each page.
            QVERIFY(text.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages)));
            // The header row only where the table starts.
            QCOMPARE(text.contains(QStringLiteral("Price")), i == 0);
        }
        const QString text = allText(*pdf);
        QVERIFY(text.contains(QStringLiteral("Line 1 household item")));
        QVERIFY(text.contains(QStringLiteral("Line 100 household item")));
        QVERIFY(text.contains(QStringLiteral("Balance")));
        saveShot(bytes, QStringLiteral("sales_invoice_100_lines"));
        // Page indexes start at 0, so the last page is one below the count. It shows how the
        // totals end up after a long table.
        saveShot(bytes, QStringLiteral("sales_invoice_100_lines_last_page"), pages - 1);
    }

    void totalsRows_data()
    {
        QTest::addColumn<QJsonObject>("sale");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // An empty sale still prints a full summary. The base currency gets a row with 0.00, and
        // the discount is 0% although there is no subtotal to divide by.
        QTest::newRow("no items") << QJsonObject{{"id", 3}}
                                  << QStringList{"No items", "USD 0.00 USD", "Discount 0%"}
                                  << QStringList{"Tax"};
        // Not zero, but far below a cent: a row would read "Tax 0.00", so it is left out.
        QTest::newRow("tiny tax") << QJsonObject{{"tax_total_usd", 0.000001}} << QStringList{}
                                  << QStringList{"Tax"};
        // The row depends on the size of the amount and not on its sign, so a negative tax is
        // shown.
        QTest::newRow("negative tax")
            << QJsonObject{{"tax_total_usd", -2}} << QStringList{"Tax -2.00 USD"} << QStringList{};
        QTest::newRow("discount") << QJsonObject{{"subtotal_usd", 100}, {"discount_total_usd", 5}}
                                  << QStringList{"Discount 5% 5.00 USD"} << QStringList{};
    }

    void totalsRows()
    {
        QFETCH(QJsonObject, sale);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const auto pdf = openPdf(render(QJsonObject{{"base_currency", "USD"}}, sale));
        QVERIFY(pdf);
        const QString text = pageText(*pdf, 0);
        for (const QString &s : present)
            QVERIFY2(text.contains(s), qPrintable(s + " in " + text));
        for (const QString &s : absent)
            QVERIFY2(!text.contains(s), qPrintable(s));
    }

    void quotationLayout()
    {
        QJsonObject quotation = threeLineSale();
        // Taken out so that the number on the page can come only from quote_no.
        quotation.remove(QStringLiteral("invoice_no"));
        quotation.insert(QStringLiteral("quote_no"), QStringLiteral("QT-2024-07"));
        quotation.insert(QStringLiteral("valid_until"), QStringLiteral("2024-07-31"));
        // Differs from the 1,235.00 that the copied sale still carries in grand_total_usd, so the
        // base total of 1,234.50 expected below shows that this amount was not used.
        quotation.insert(QStringLiteral("total_usd"), 1234.5);
        quotation.insert(QStringLiteral("status"), QStringLiteral("sent"));
        const QByteArray bytes =
            test::waitForTask(buildStandardQuotationPdf(business(), QImage(), false, quotation));
        const auto pdf = openPdf(bytes);
        QVERIFY(pdf);
        const QString text = pageText(*pdf, 0);
        // Saved before the text checks, so the picture is there to look at when one of them fails.
        saveShot(bytes, QStringLiteral("sales_quotation"));
        for (const char *expected :
             {"QUOTATION", "QT-2024-07", "Quotation Details", "Valid Until: 2024-07-31",
              "Status: SENT", "Base Total (USD): 1,234.50 USD", "25,000 SLSH"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // The copied sale does hold a subtotal, a discount and payments, so these words are
        // missing because of the quotation layout and not for want of data.
        for (const char *absent : {"Subtotal", "Amount Paid", "Balance", "Discount"})
            QVERIFY2(!text.contains(QLatin1String(absent)), absent);
    }

    void picturesAndMissingOnes()
    {
        // Pictures for some lines only; the rest keep their place empty.
        const QList<QImage> pictures{picture(QSize(300, 200), QColor(0xDC2626)), QImage(),
                                     picture(QSize(80, 160), QColor(0x16A34A))};
        // Pictures go with the lines by position. The null image in the middle holds the place of
        // the second line; without it the third picture would move up to the wrong product.
        const QByteArray bytes = render(business(), threeLineSale(), QImage(), pictures);
        const auto pdf = openPdf(bytes);
        QVERIFY(pdf);
        QVERIFY(pageText(*pdf, 0).contains(QStringLiteral("Cooking oil 5 L")));
        saveShot(bytes, QStringLiteral("sales_invoice_pictures"));
    }

    // ---- Loading and export ---------------------------------------------------------------

    void loadsTheBusinessOfTheSale()
    {
        QJsonObject sale = threeLineSale();
        // The id in the sale decides which business is loaded: settings and business are both
        // asked for under 7, not under the signed-in user's own.
        sale.insert(QStringLiteral("business"), QJsonObject{{"id", 7}});
        serveSale(sale, 5);
        m_server.on("GET", "business-settings/7/",
                    test::FakeReply::json(200, QJsonObject{{"theme_name", "soft_pink"}}));
        QJsonObject b = business();
        b.insert(QStringLiteral("logo"), QStringLiteral("media/logo.png"));
        m_server.on("GET", "businesses/7/", test::FakeReply::json(200, b));
        m_server.on(
            "GET", "/media/logo.png",
            test::FakeReply::bytes(200, pngBytes(picture(QSize(64, 64), Qt::red)), "image/png"));
        const LoadedInvoice loaded = test::waitForTask(InvoiceDocumentLoader::loadInvoiceData(5));
        QCOMPARE(loaded.sale.value("invoice_no").toString(), QStringLiteral("INV-000123"));
        QCOMPARE(loaded.business.value("name").toString(),
                 QStringLiteral("Hargeisa Home Supplies"));
        // The name comes from the business and the theme from its settings, so both replies have
        // to be merged into one object.
        QCOMPARE(loaded.business.value("theme_name").toString(), QStringLiteral("soft_pink"));
        QVERIFY(!loaded.logo.isNull());
        // The logo was given as "media/logo.png" without a slash, and it is fetched once from the
        // server's root.
        const QList<test::FakeRequest> logo = m_server.requestsTo("GET", "/media/logo.png");
        QCOMPARE(logo.size(), 1);
        // The API's own origin gets the session's headers.
        QCOMPARE(logo.first().header("Authorization"), QStringLiteral("Bearer secret-token"));
        QCOMPARE(logo.first().header("X-Branch-ID"), QStringLiteral("3"));
    }

    void businessFallbacks_data()
    {
        QTest::addColumn<int>("settingsStatus");
        QTest::addColumn<int>("businessStatus");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("businessRequests");
        QTest::newRow("settings name the business") << 200 << 200 << "From businesses" << 1;
        QTest::newRow("business fails: settings' name") << 200 << 500 << "From settings" << 1;
        // The business id is known only from the settings here. When they fail there is no id to
        // ask with, so no request is made and the second status plays no part.
        QTest::newRow("both fail: the sale's keys") << 500 << 500 << "From sale" << 0;
    }

    void businessFallbacks()
    {
        QFETCH(int, settingsStatus);
        QFETCH(int, businessStatus);
        QFETCH(QString, name);
        QFETCH(int, businessRequests);
        // A sale without "business": the signed-in user's settings name the business.
        serveSale(QJsonObject{{"id", 5},
                              {"business_name", "From sale"},
                              {"business_logo", "-"},
                              {"business_phone1", "111"}},
                  5);
        m_server.on(
            "GET", "business-settings/me/",
            test::FakeReply::json(settingsStatus, QJsonObject{{"business_name", "From settings"},
                                                              {"business", QJsonObject{{"id", 9}}},
                                                              {"base_currency", "KES"}}));
        m_server.on(
            "GET", "businesses/9/",
            test::FakeReply::json(businessStatus, QJsonObject{{"name", "From businesses"}}));
        const LoadedInvoice loaded = test::waitForTask(InvoiceDocumentLoader::loadInvoiceData(5));
        QCOMPARE(loaded.business.value("name").toString(), name);
        QCOMPARE(m_server.requestsTo("GET", "businesses/9/").size(), businessRequests);
        // The settings are the sole source of the base currency. When they fail, the sale's own
        // business keys are used without their prefix, so business_phone1 turns up as phone1.
        if (settingsStatus == 200)
            QCOMPARE(loaded.business.value("base_currency").toString(), QStringLiteral("KES"));
        else
            QCOMPARE(loaded.business.value("phone1").toString(), QStringLiteral("111"));
        // The sale's logo is a dash, which is no address, so no picture is loaded in any of the
        // rows.
        QVERIFY(loaded.logo.isNull());
    }

    void sameBusinessIsAskedTwice()
    {
        // The business is a bare number here, where the other cases give an object with an id;
        // both forms must lead to the same address.
        serveSale(QJsonObject{{"id", 5}, {"business", 7}}, 5);
        m_server.on(
            "GET", "business-settings/7/",
            test::FakeReply::json(200, QJsonObject{{"business_name", "Seven"}, {"business", 7}}));
        m_server.on("GET", "businesses/7/", test::FakeReply::json(503, QJsonObject{}));
        const LoadedInvoice loaded = test::waitForTask(InvoiceDocumentLoader::loadInvoiceData(5));
        // Both the sale and the settings point to business 7, and the failing reply is asked for
        // twice. The load still succeeds, with the name taken from the settings.
        QCOMPARE(m_server.requestsTo("GET", "businesses/7/").size(), 2);
        QCOMPARE(loaded.business.value("name").toString(), QStringLiteral("Seven"));
        // The merge adds the theme keys even when the settings that were read do not have them.
        QVERIFY(loaded.business.contains("sales_invoice_theme_name"));
    }

    // Pictures on another host get no credentials; one that fails or is no picture leaves its
    // place empty and the document is still made.
    void picturesElsewhereGetNoCredentials()
    {
        QJsonObject sale = threeLineSale();
        sale.insert(QStringLiteral("business_logo"), m_otherHost.url() + "/logo.png");
        QJsonArray items = sale.value("items").toArray();
        QJsonObject first = items[0].toObject();
        first.insert("image_url", m_otherHost.url() + "/rice.png");
        // Elements read from a QJsonArray are copies, so each changed line has to be written back
        // into the array, and the array into the sale.
        items[0] = first;
        QJsonObject second = items[1].toObject();
        second.insert("image_url", "media/broken.png");
        items[1] = second;
        QJsonObject third = items[2].toObject();
        third.insert("image_url", "media/missing.png");
        items[2] = third;
        sale.insert("items", items);
        serveSale(sale, 5);
        const QByteArray png = pngBytes(picture(QSize(60, 60), QColor(0x9A57D3)));
        m_otherHost.on("GET", "/logo.png", test::FakeReply::bytes(200, png, "image/png"));
        m_otherHost.on("GET", "/rice.png", test::FakeReply::bytes(200, png, "image/png"));
        // Answers with success but sends no image, while missing.png below has no route at all.
        // The two ways to fail must end the same, with an empty place on the page.
        m_server.on("GET", "/media/broken.png", test::FakeReply::bytes(200, "not a picture"));

        QWidget view;
        view.show();
        DesktopLaunchRecorder launches;
        // Here the flag is true and the item pictures are fetched; the export cases pass false and
        // then check that no media request was made.
        test::waitForTask(downloadStandardInvoicePdf(&view, true, 5));
        QCOMPARE(launches.openedFiles.size(), 1);
        QCOMPARE(QFileInfo(launches.openedFiles.first()).fileName(),
                 QStringLiteral("INV-000123.pdf"));

        const QList<test::FakeRequest> elsewhere = m_otherHost.requests();
        // Just the logo and the first line's picture point to this host. Any more requests would
        // mean something was fetched twice or sent to the wrong place.
        QCOMPARE(elsewhere.size(), 2);
        for (const test::FakeRequest &request : elsewhere) {
            QVERIFY(!request.hasHeader("Authorization"));
            QVERIFY(!request.hasHeader("X-Branch-ID"));
        }
        QCOMPARE(m_server.requestsTo("GET", "/media/missing.png").size(), 1);
        QFile file(launches.openedFiles.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto pdf = openPdf(file.readAll());
        QVERIFY(pdf);
        QVERIFY(pageText(*pdf, 0).contains(QStringLiteral("Sugar 1 kg")));
        // Pictures that fail are not worth a message to the user, since the document was made.
        QVERIFY(toastText().isEmpty());
    }

    void exports_data()
    {
        QTest::addColumn<bool>("quotation");
        QTest::addColumn<bool>("png");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("toast");
        // The document has no number, so the name is built from its id: "INV#57" becomes "INV_57"
        // in the file name. A PDF gives no toast, a PNG does.
        QTest::newRow("invoice PDF") << false << false << "INV_57.pdf"
                                     << "";
        QTest::newRow("invoice PNG") << false << true << "INV_57.png"
                                     << "Invoice PNG downloaded.";
        QTest::newRow("quotation PDF") << true << false << "QT_2024_07.pdf"
                                       << "";
        QTest::newRow("quotation PNG") << true << true << "QT_2024_07.png"
                                       << "Quotation PNG downloaded.";
    }

    void exports()
    {
        QFETCH(bool, quotation);
        QFETCH(bool, png);
        QFETCH(QString, file);
        QFETCH(QString, toast);
        // Forty lines do not fit on one page, which shows the difference between the formats: the
        // PDF has two pages or more and the PNG holds the first alone.
        QJsonObject document = manyLineSale(40);
        document.remove("invoice_no");
        if (quotation) {
            document.insert("quote_no", "QT 2024/07");
            m_server.on("GET", "sales/quotations/57/", test::FakeReply::json(200, document));
        } else {
            serveSale(document, 57);
        }
        QWidget view;
        view.show();
        DesktopLaunchRecorder launches;
        if (quotation && png)
            test::waitForTask(downloadStandardQuotationPng(&view, false, 57));
        else if (quotation)
            test::waitForTask(downloadStandardQuotationPdf(&view, false, 57));
        else if (png)
            test::waitForTask(downloadStandardInvoicePng(&view, false, 57));
        else
            test::waitForTask(downloadStandardInvoicePdf(&view, false, 57));

        const QString path = QDir(m_folder->path()).filePath(file);
        QVERIFY2(QFile::exists(path), qPrintable(QDir(m_folder->path()).entryList().join(',')));
        QCOMPARE(toastText(), toast);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        if (png) {
            // A PNG is saved and left alone, while a PDF is opened right after it is saved.
            QVERIFY(launches.openedFiles.isEmpty());
            const QImage image = QImage::fromData(bytes, "PNG");
            // The first page only, at 144 dots per inch.
            QVERIFY(std::abs(image.width() - 1191) <= 1);
            QVERIFY(std::abs(image.height() - 1684) <= 1);
        } else {
            QCOMPARE(launches.openedFiles, QStringList{path});
            QVERIFY(PdfRaster::pageCount(bytes) >= 2);
        }
        // Where the file went is said, with a way to open it.
        QWidget *bar = activeTilloraSnackBar(&view);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(),
                 (png ? QStringLiteral("PNG saved to ") : QStringLiteral("PDF saved to ")) + path);
        // Emptied first, because the PDF has already been opened once. What is recorded after the
        // click is then the work of the button alone.
        launches.openedFiles.clear();
        test::click(test::findByName<QWidget>(bar, QStringLiteral("tilloraSnackBarAction")));
        QCOMPARE(launches.openedFiles, QStringList{path});
        // No item pictures were asked for.
        for (const test::FakeRequest &r : m_server.requests())
            QVERIFY2(!r.path.startsWith("/media"), qPrintable(r.path));
    }

    void failuresAreToasts_data()
    {
        QTest::addColumn<bool>("quotation");
        QTest::addColumn<bool>("png");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("invoice PDF") << false << false << "PDF download failed: ";
        QTest::newRow("invoice PNG") << false << true << "PNG download failed: ";
        QTest::newRow("quotation PDF") << true << false << "Quotation PDF download failed: ";
        QTest::newRow("quotation PNG") << true << true << "Quotation PNG download failed: ";
    }

    void failuresAreToasts()
    {
        QFETCH(bool, quotation);
        QFETCH(bool, png);
        QFETCH(QString, prefix);
        m_server.on("GET", "sales/5/",
                    test::FakeReply::json(404, QJsonObject{{"detail", "Sale not found."}}));
        // The request succeeds, but the body is a list where an object is expected. So the
        // quotation rows cover an unusable reply, and the invoice rows a refusal whose own text
        // reaches the user.
        m_server.on("GET", "sales/quotations/5/", test::FakeReply::json(200, QJsonArray{}));
        QWidget view;
        view.show();
        if (quotation && png)
            test::waitForTask(downloadStandardQuotationPng(&view, false, 5));
        else if (quotation)
            test::waitForTask(downloadStandardQuotationPdf(&view, false, 5));
        else if (png)
            test::waitForTask(downloadStandardInvoicePng(&view, false, 5));
        else
            test::waitForTask(downloadStandardInvoicePdf(&view, false, 5));
        QCOMPARE(toastText(),
                 prefix + (quotation ? QStringLiteral("The server sent an unexpected reply.")
                                     : QStringLiteral("Sale not found.")));
        // The failure comes before anything is written, so no empty or half-made file may be left
        // behind.
        QVERIFY(QDir(m_folder->path()).isEmpty());
    }

    void closedViewStaysSilent()
    {
        serveSale(threeLineSale(), 5);
        auto view = std::make_unique<QWidget>();
        view->show();
        // The task is already under way and waiting for the server when the view is deleted on the
        // next line, so the rest of the work runs with its view gone.
        QCoro::Task<> running = downloadStandardInvoicePng(view.get(), false, 5);
        view.reset();
        test::waitForTask(std::move(running));
        QVERIFY(toastText().isEmpty());
        // Closing the view takes away the messages but not the work: the file is still saved.
        QVERIFY(QFile::exists(QDir(m_folder->path()).filePath("INV-000123.png")));

        // Nothing is expected to listen on port 1, so the request fails at the connection. This is
        // the second half of the rule: with the view gone, an error is dropped just as quietly as
        // a success, and must not surface from the awaited task.
        ApiClient::setServerAddress(QStringLiteral("http://127.0.0.1:1"));
        auto other = std::make_unique<QWidget>();
        other->show();
        QCoro::Task<> failing = downloadStandardInvoicePdf(other.get(), false, 5);
        other.reset();
        test::waitForTask(std::move(failing));
        QVERIFY(toastText().isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestSalesDocuments)
#include "tst_sales_documents.moc"
