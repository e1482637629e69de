// What the returns read of invoices, returns and failures: returnable quantities, the quantity
// a ticked line gets, the request items, exact totals, the list's row texts and error texts.

#include "core/network/http_failure.h"
#include "features/admin/sales/returns/sales_return_line.h"
#include "features/admin/sales/returns/sales_return_texts.h"
#include "sales/returns/sales_returns_fixture.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Dereferences the parse result unchecked, so pass only literals that are valid decimals.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// The message "HTTP 400" is what approvalErrors expects back when the body is empty, so the two
// must change together.
HttpFailure refusal(const QByteArray &body)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, QStringLiteral("HTTP 400"), 400, body);
}

} // namespace

// Calls the parsing and text functions directly on built values, so it starts no server and needs
// no set-up; the fixture is used only for invoiceDetail and returnsDisplay.
class TestSalesReturnsData : public TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // The invoice's lines: what is left is what the server says, 0 included; only a line
    // without the figure counts all it sold. Lines with nothing sold are left out.
    void invoiceLinesKeepWhatIsLeft()
    {
        const QList<SalesReturnLine> lines = SalesReturnLine::fromInvoice(invoiceDetail());
        // Four items go in; item 504, with qty 0, is dropped.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].saleItemId, 501);
        // The server sent "product" in lower case, so the type is normalised to upper case on
        // reading.
        QCOMPARE(lines[0].lineType, QStringLiteral("PRODUCT"));
        QCOMPARE(lines[0].remaining, dec("1"));
        QCOMPARE(lines[0].returned, dec("2"));
        // Separates a figure of 0 from a missing one: if 0 were taken as missing, this line would
        // offer the 2 it sold.
        QCOMPARE(lines[1].remaining, Decimal());
        QVERIFY(!lines[1].returnable());
        // This item has no product_name; its name comes from service_item_name.
        QCOMPARE(lines[2].name, QStringLiteral("Delivery"));
        QCOMPARE(lines[2].remaining, dec("4"));
        // Loading ticks nothing and fills in no quantity; that is left to setSelected.
        QVERIFY(!lines[0].selected);
        QVERIFY(lines[0].qtyText.isEmpty());
    }

    void lineWithoutIdFailsTheLoad()
    {
        // The qty of 1 matters: with 0 the item could be dropped as unsold before its missing id
        // is noticed. The whole load throws rather than skipping the line, since a return item
        // refers to its sale line by id.
        const QJsonObject invoice{{"items", QJsonArray{QJsonObject{{"qty", 1}}}}};
        QVERIFY_THROWS_EXCEPTION(std::exception, SalesReturnLine::fromInvoice(invoice));
    }

    void tickingFillsAQuantity_data()
    {
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("qty");
        // The filled quantity is the smaller of 1 and what is left: 3 left gives 1, and 0.25 left
        // gives 0.25.
        QTest::newRow("3 left: 1") << "3"
                                   << "" << true << "1";
        QTest::newRow("0.25 left: all of it") << "0.25"
                                              << "" << true << "0.25";
        QTest::newRow("typed stays") << "3"
                                     << "2" << true << "2";
        // The tick is refused and the quantity stays empty, so a line with nothing left cannot
        // reach the request.
        QTest::newRow("nothing left: stays unticked") << "0"
                                                      << "" << false << "";
    }
    void tickingFillsAQuantity()
    {
        QFETCH(QString, remaining);
        QFETCH(QString, typed);
        QFETCH(bool, selected);
        QFETCH(QString, qty);
        SalesReturnLine line;
        // What is left and the typed text are set before the tick, because setSelected decides
        // from both.
        line.remaining = *Decimal::parse(remaining);
        line.qtyText = typed;
        line.setSelected(true);
        QCOMPARE(line.selected, selected);
        QCOMPARE(line.qtyText, qty);
    }

    void requestItems_data()
    {
        QTest::addColumn<QStringList>("typed"); // per line; "-" leaves it unticked
        QTest::addColumn<QString>("items");     // compact JSON, or "too high: <index>"
        // The limit is inclusive: 3 typed with 3 left passes. The expected keys are in
        // alphabetical order because QJsonObject keeps them sorted.
        QTest::newRow("equal to what is left, three decimals")
            << QStringList{"3", "0.5"}
            << R"([{"note":"","qty":"3.000","sale_item":1},)"
               R"({"note":"","qty":"0.500","sale_item":2}])";
        // A comma is not a decimal point: "1,5" reads as 15, above the 3 that are left, so the
        // line is reported instead of 1.5 being sent.
        QTest::newRow("commas are dropped: 1,5 is 15") << QStringList{"1,5", "-"} << "too high: 0";
        QTest::newRow("the first line too high is named") << QStringList{"1", "9"} << "too high: 1";
        // Both lines are ticked, yet neither yields an item, and this is an empty list rather than
        // an error. The dialog answers that case with "Select at least one item."
        QTest::newRow("empty, zero and unreadable are left out") << QStringList{"", "abc"} << "[]";
        QTest::newRow("unticked lines are left out") << QStringList{"-", "-"} << "[]";
    }
    void requestItems()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, items);
        QList<SalesReturnLine> lines;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            SalesReturnLine l;
            // Ids start at 1 while the index in "too high" starts at 0, so a mix-up of the two
            // would show.
            l.saleItemId = i + 1;
            l.remaining = dec("3");
            // Sets the field directly, because setSelected(true) would fill an empty quantity with
            // 1 and the empty row would no longer test anything.
            l.selected = typed[i] != QStringLiteral("-");
            l.qtyText = l.selected ? typed[i] : QString();
            lines << l;
        }
        const SalesReturnItems built = salesReturnItems(lines);
        // tooHigh holds the index of the offending line, and when it is set the items are not
        // looked at.
        if (built.tooHigh)
            QCOMPARE(QStringLiteral("too high: %1").arg(*built.tooHigh), items);
        else
            QCOMPARE(QString::fromUtf8(QJsonDocument(built.items).toJson(QJsonDocument::Compact)),
                     items);
    }

    // Totals are exact decimals: three lines of 0.10 make 0.30, not 0.30000000000000004.
    void totalsAreExact()
    {
        // Only the ticked delivery line counts, at 3 x 0.10; the oil at 12.50 and the rice at 30
        // stay unticked and add nothing.
        QList<SalesReturnLine> lines = SalesReturnLine::fromInvoice(invoiceDetail());
        lines[2].setSelected(true);
        // Ticking has already filled in 1, so the quantity is overwritten afterwards.
        lines[2].qtyText = QStringLiteral("3");
        QCOMPARE(salesReturnTotalUsd(lines), dec("0.3"));
        // An SLSH line without a USD price counts at the typed rate, and nothing without one.
        SalesReturnLine slsh;
        slsh.unitCurrency = QStringLiteral("SLSH");
        slsh.unitPriceSlsh = dec("9000");
        // Must be set before the tick below, which is refused when nothing is left.
        slsh.remaining = dec("5");
        slsh.setSelected(true);
        slsh.qtyText = QStringLiteral("3");
        lines << slsh;
        // 3 x 9000 SLSH is 27000, which at a rate of 9000 is 3 USD; with the 0.3 of the delivery
        // line that makes 3.3.
        QCOMPARE(salesReturnPreviewUsd(lines, QStringLiteral("9000"), "USD"), dec("3.3"));
        QCOMPARE(salesReturnPreviewUsd(lines, QString(), "USD"), dec("0.3"));
        // In a shilling business the shilling line is the base one and the dollar lines convert.
        // ("_usd" keys hold base amounts, whatever the base is.)
        SalesReturnLine shilling = slsh;
        // The copy keeps its tick and its quantity of 3, so the total is 3 x 9000 = 27000, and the
        // empty rate does no harm as nothing is converted.
        shilling.unitPriceUsd = dec("9000");
        QCOMPARE(salesReturnPreviewUsd({shilling}, QString(), "SLSH"), dec("27000"));
        // Currency codes compare without regard to case.
        QVERIFY(slsh.inBaseCurrency("slsh"));
        QVERIFY(!slsh.inBaseCurrency("USD"));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected"); // number | status | items | account | refund
        // Shows the defaults for missing keys: the number is built from the id without zero
        // padding, and the status is DRAFT.
        QTest::newRow("bare row") << QByteArray(R"({"id":12})") << "RET-12|DRAFT|0|-|0.00$";
        // The three entries of the list are counted and items_count is ignored. The status is put
        // in upper case.
        QTest::newRow("items list wins over the count")
            << QByteArray(R"({"id":1,"return_no":"R-1","status":"approved",)"
                          R"("items":[{},{},{}],"items_count":9})")
            << "R-1|APPROVED|3|-|0.00$";
        // An empty name counts as given, so "Till" is not used and the dash appears; only a null
        // or missing name falls back, as the next row shows for null.
        QTest::newRow("empty account name is not replaced")
            << QByteArray(R"({"id":1,"refund_account_name":"","refund_bucket_name":"Till"})")
            << "RET-1|DRAFT|0|-|0.00$";
        QTest::newRow("null account name falls back")
            << QByteArray(R"({"id":1,"refund_account_name":null,"refund_bucket_name":"Till"})")
            << "RET-1|DRAFT|0|Till|0.00$";
        // The bracket shows the server's native total, 850.5 rounded to 851, not a conversion:
        // 0.10 at the fixture's rate of 8500 would be 850. The lower-case currency code is
        // recognised as well.
        QTest::newRow("SLSH refund shows the native total rounded")
            << QByteArray(R"({"id":1,"refund_account_currency":"slsh","total_amount_usd":"0.10",)"
                          R"("total_refund_native":850.5})")
            << "RET-1|DRAFT|0|-|0.10$ (SLSH 851)";
        // The currency is found under refund_bucket_currency here, as the account's own key is
        // absent.
        QTest::newRow("SLSH refund of 0 shows the base alone")
            << QByteArray(R"({"id":1,"refund_bucket_currency":"SLSH","total_amount_usd":"5",)"
                          R"("total_refund_native":0})")
            << "RET-1|DRAFT|0|-|5.00$";
        QTest::newRow("USD refund never shows a bracket")
            << QByteArray(R"({"id":1,"refund_account_currency":"USD","total_amount_usd":"5",)"
                          R"("total_refund_native":5})")
            << "RET-1|DRAFT|0|-|5.00$";
    }
    void rowTexts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        const QJsonObject r = QJsonDocument::fromJson(row).object();
        // Joins the five texts in the order of the expected column, so one comparison covers a
        // whole row and a failure prints all of it.
        const QString shown =
            QStringList{SalesReturnTexts::returnNo(r), SalesReturnTexts::status(r),
                        QString::number(SalesReturnTexts::itemsCount(r)),
                        SalesReturnTexts::refundAccount(r),
                        SalesReturnTexts::refundAmount(r, returnsDisplay())}
                .join(QLatin1Char('|'));
        QCOMPARE(shown, expected);
    }

    void approvalErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // A detail text wins over the other keys, so "x" is not shown.
        QTest::newRow("detail alone")
            << QByteArray(R"({"detail":"Session is closed.","x":1})") << "Session is closed.";
        // A message may be a list or a plain string. The expected text follows the order of the
        // body, refund_account before qty; a QJsonObject would sort its keys and put qty first.
        QTest::newRow("fields by key")
            << QByteArray(R"({"refund_account":["Account is inactive."],"qty":"Too many."})")
            << "refund_account: Account is inactive. | qty: Too many.";
        QTest::newRow("no body: the failure's own text") << QByteArray() << "HTTP 400";
    }
    void approvalErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Wrapped in an exception_ptr because that is the form in which the function takes a
        // failure.
        QCOMPARE(SalesReturnTexts::approvalError(std::make_exception_ptr(refusal(body))), expected);
    }

    // A refused create names the nested field, one line per field.
    void saveErrorsNameNestedFields()
    {
        // Unlike approvalError, which joins fields with a bar, this gives each field its own line.
        const QString text = SalesReturnTexts::saveError(std::make_exception_ptr(
            refusal(R"({"items":[{"qty":["More than is left to return."]}],)"
                    R"("drawer_session":["This field is required."]})")));
        // Looks only for the end of the field's path; the full form, such as items[0].qty, is
        // checked by the create dialog's tests.
        QVERIFY2(text.contains(QStringLiteral("qty: More than is left to return.")),
                 qPrintable(text));
        // The leading line break proves that this field starts a new line after the items error,
        // in the order of the body.
        QVERIFY2(text.contains(QStringLiteral("\ndrawer_session: This field is required.")),
                 qPrintable(text));
    }
};

// The .moc include has to follow, because the Q_OBJECT class is defined in this .cpp and not in a
// header.
MIRVANTO_TEST_MAIN(TestSalesReturnsData)
#include "tst_sales_returns_data.moc"
