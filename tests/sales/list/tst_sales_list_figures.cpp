// The money figures of the sales list: totals, paid and balance in the base currency, totals per
// currency, and the list summary, all held exactly.

#include "core/money/decimal.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/list/sales_list_figures.h"
#include "sales/sales_test_support.h"
#include "shared/data/tillora_currency_display_data.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace mirvanto;

namespace {

// Builds a row from JSON text. Text that does not parse gives an empty object without a word, so a
// typing error in a row shows up as figures of 0, not as a parse failure.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Turns an amount into its exact text, so the comparisons are between strings and no rounding of
// doubles can hide a difference.
QString units(Decimal a)
{
    return a.toText();
}

// Writes the totals as "USD=4 EUR=9". The order of the list is kept, so the comparisons check the
// order of the currencies as well as the sums.
QString totalsText(const CurrencyTotals &totals)
{
    QStringList out;
    for (const CurrencyTotal &t : totals)
        out << t.code + QLatin1Char('=') + t.amount.toText();
    return out.join(QLatin1Char(' '));
}

} // namespace

// The figures are worked out from a row and an InvoiceFigureContext, which carries what a row
// cannot know: the base and second currency, the latest rate and the draft payments by sale. The
// tests fill just the parts of the context they need, so no server is involved.
class TestSalesListFigures : public mirvanto::test::TestCase
{
    Q_OBJECT

private slots:
    void amountsAreExact()
    {
        // Ten invoices of 0.10 sum to exactly 1 (binary doubles give 0.9999999999999999).
        Decimal sum;
        for (int i = 0; i < 10; ++i)
            sum += *lenient::toDecimalOrNull(QJsonValue(0.1));
        QCOMPARE(sum, Decimal::fromInt(1));
        // Five decimals survive the reading: the rounding to four decimals tested below belongs to
        // conversion, not to parsing.
        QCOMPARE(lenient::toDecimalOrNull(QJsonValue("1234.56789"))->toText(),
                 QStringLiteral("1234.56789"));
        // An exponent is accepted as a number, while a grouping comma or a boolean gives no amount
        // at all. "1,234" is refused rather than read as 1 or 1234.
        QCOMPARE(lenient::toDecimalOrNull(QJsonValue("1e3"))->toText(), QStringLiteral("1000"));
        QVERIFY(!lenient::toDecimalOrNull(QJsonValue("1,234")));
        QVERIFY(!lenient::toDecimalOrNull(QJsonValue(true)));
        // A total in the sale's other currency is converted at the sale's own rate, rounded half
        // away from zero to the fourth decimal.
        InvoiceFigureContext context;
        context.baseCurrency = "USD";
        context.secondaryCurrency = "SLSH";
        // Total in SLSH divided by the rate, that is SLSH per USD: 900 / 90 = 10, 100 / 3 =
        // 33.3333. With 0.00005 / 1 the fifth decimal is exactly a half, so it goes up to 0.0001.
        const auto converted = [&context](const char *total, const char *rate) {
            QJsonObject row{{"currency", "SLSH"}, {"grand_total", total}, {"fx_rate_used", rate}};
            return SalesListFigures::totalUsd(row, context).toText();
        };
        QCOMPARE(converted("900", "90"), QStringLiteral("10"));
        QCOMPARE(converted("100", "3"), QStringLiteral("33.3333"));
        QCOMPARE(converted("0.00005", "1"), QStringLiteral("0.0001"));
    }

    // Rows of JSON with the expected total, paid and balance in the base currency, and the totals
    // per currency as totalsText() writes them. The amounts are texts because the comparison must
    // be exact.
    void totals_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<double>("latestRate"); // 0: none
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("native");

        // A candidate of 0 does not end the search: the lines are added up instead and give 10.
        // With nothing paid the balance is the same 10.
        QTest::newRow("combined 0 falls to items")
            << QByteArray(
                   R"({"combined_grand_usd":0,"items":[{"unit_currency":"USD","line_total_usd":"10"}]})")
            << 0.0 << "10"
            << "0"
            << "10"
            << "USD=10";
        // 900 / 90 = 10 for the base figures, while the total per currency keeps the 900 that the
        // customer was charged.
        QTest::newRow("SLSH converted with the invoice rate")
            << QByteArray(R"({"currency":"SLSH","grand_total":900,"fx_rate_used":90})") << 0.0
            << "10"
            << "0"
            << "10"
            << "SLSH=900";
        // With no "fx_rate_used", the rate inside "fx_preview" serves: 17000 / 8500 = 2. Both
        // values are texts here.
        QTest::newRow("SLSH with the preview rate")
            << QByteArray(
                   R"({"currency":"SLSH","grand_total":"17000","fx_preview":{"rate":"8500"}})")
            << 0.0 << "2"
            << "0"
            << "2"
            << "SLSH=17000";
        // The row has no rate of its own, so the context's latest rate is used: 8500 / 8500 = 1.
        // The code arrives as "slsh" and is matched and shown in capitals.
        QTest::newRow("SLSH with the list rate")
            << QByteArray(R"({"currency":"slsh","grand_total":8500})") << 8500.0 << "1"
            << "0"
            << "1"
            << "SLSH=8500";
        // Without a rate the amount cannot be expressed in USD. It counts as 0 there rather than
        // as 900, and the SLSH total still shows it.
        QTest::newRow("SLSH without any rate")
            << QByteArray(R"({"currency":"SLSH","grand_total":900})") << 0.0 << "0"
            << "0"
            << "0"
            << "SLSH=900";
        // A latest rate is given on purpose: it belongs to SLSH, the second currency, and must not
        // be applied to euros.
        QTest::newRow("third currency without usd totals")
            << QByteArray(R"({"currency":"EUR","grand_total":50})") << 8500.0 << "0"
            << "0"
            << "0"
            << "EUR=50";
        // The line cannot be converted, but it names its own USD value, so 1.5 is used for the
        // base figures and 8500 for the SLSH total.
        QTest::newRow("SLSH line with no rate uses its usd")
            << QByteArray(
                   R"({"currency":"SLSH","items":[{"unit_currency":"SLSH","line_total_slsh":"8500","line_total_usd":"1.5"}]})")
            << 0.0 << "1.5"
            << "0"
            << "1.5"
            << "SLSH=8500";
        // The base total takes the 4 and leaves out the 9 euros, for which there is no USD value.
        // The totals per currency list both, in the order of the lines.
        QTest::newRow("USD line without usd uses line_total; other currency counts 0")
            << QByteArray(
                   R"({"items":[{"currency":"USD","line_total":"4"},{"unit_currency":"EUR","line_total":"9"}]})")
            << 0.0 << "4"
            << "0"
            << "4"
            << "USD=4 EUR=9";
        // A balance sent by the server is taken as it is, except that it cannot go below 0: -3
        // becomes 0.
        QTest::newRow("server balance below 0 shows 0")
            << QByteArray(R"({"grand_total_usd":"20","balance_usd":-3})") << 0.0 << "20"
            << "0"
            << "0"
            << "USD=20";
        // A draft's paid figure is the draft amount, 30, so the balance is 100 - 30 = 70. That it
        // equals the "amount_paid_usd" of 70 is a coincidence of the numbers; that key is not used
        // for a draft.
        QTest::newRow("draft shows draft paid; computed balance")
            << QByteArray(
                   R"({"status":"draft","grand_total_usd":"100","amount_paid_usd":"70","draft_amount_paid_usd":"30"})")
            << 0.0 << "100"
            << "30"
            << "70"
            << "USD=100";
        // The same amounts as the draft above with another status: now 70 is paid and 100 - 70 =
        // 30 is left. The status is matched whatever its letter case.
        QTest::newRow("approved shows amount paid")
            << QByteArray(
                   R"({"status":"Approved","grand_total_usd":"100","amount_paid_usd":"70","draft_amount_paid_usd":"30"})")
            << 0.0 << "100"
            << "70"
            << "30"
            << "USD=100";
        // Here the two figures come from different keys. The line adds up to 0, so the totals per
        // currency use the item totals, 5 and 42500, while the base total uses the grand total,
        // 10.
        QTest::newRow("zero items fall to item totals then grand total")
            << QByteArray(
                   R"({"items":[{"line_total_usd":0}],"usd_items_total":"5","slsh_items_total":"42500","secondary_currency":"slsh","grand_total_usd":"10"})")
            << 0.0 << "10"
            << "0"
            << "10"
            << "USD=5 SLSH=42500";
        // An amount of 0 makes no entry, so the list of currencies is empty and does not read
        // "USD=0".
        QTest::newRow("every candidate 0 gives no currency")
            << QByteArray(R"({"grand_total":0})") << 0.0 << "0"
            << "0"
            << "0"
            << "";
    }
    void totals()
    {
        QFETCH(QByteArray, row);
        QFETCH(double, latestRate);
        InvoiceFigureContext context;
        context.baseCurrency = "USD";
        context.secondaryCurrency = "SLSH";
        // A rate of 0 in the table means that there is none: latestRate stays empty, which is not
        // the same as a rate of 0 that would be divided by.
        if (latestRate > 0) context.latestRate = Decimal::fromDouble(latestRate);
        const QJsonObject r = json(row.constData());
        QTEST(units(SalesListFigures::totalUsd(r, context)), "total");
        // paidUsd() takes no context: what was paid is read from the row's own "_usd" keys and
        // needs neither a rate nor a base currency.
        QTEST(units(SalesListFigures::paidUsd(r)), "paid");
        QTEST(units(SalesListFigures::balanceUsd(r, context)), "balance");
        QTEST(totalsText(SalesListFigures::nativeTotalsByCurrency(r, context)), "native");
    }

    // In a business whose base is not the dollar, a base invoice without "_usd" keys counts
    // its own total, and its second currency is the one converted.
    void anotherBaseCurrency()
    {
        InvoiceFigureContext context;
        context.baseCurrency = "KES";
        context.secondaryCurrency = "USD";
        // The latest rate counts units of the second currency for one of the base, here 0.0077 USD
        // for 1 KES. An amount in USD is therefore divided by it.
        context.latestRate = Decimal::parse(u"0.0077");
        QCOMPARE(units(SalesListFigures::totalUsd(
                     json(R"({"currency":"KES","grand_total":"1500"})"), context)),
                 QStringLiteral("1500"));
        // The KES line counts as it stands and the USD line is converted: 200 + 7.7 / 0.0077 = 200
        // + 1000 = 1200.
        QCOMPARE(
            units(SalesListFigures::totalUsd(
                json(R"({"currency":"KES","items":[{"unit_currency":"KES","line_total":"200"},)"
                     R"({"unit_currency":"USD","line_total":"7.7"}]})"),
                context)),
            QStringLiteral("1200"));
        // A row that names no currency is taken to be in the base, so its 90 is the balance here
        // and appears under KES below.
        QCOMPARE(units(SalesListFigures::balanceUsd(json(R"({"grand_total":"90"})"), context)),
                 QStringLiteral("90"));
        QCOMPARE(totalsText(SalesListFigures::nativeTotalsByCurrency(
                     json(R"({"grand_total":"90"})"), context)),
                 QStringLiteral("KES=90"));
    }

    void draftPaymentsReduceOnlyAComputedBalance()
    {
        InvoiceFigureContext context;
        // The sum and the ids of a sale's draft payments are held in two maps under the same sale
        // id, so a test that needs both must fill both.
        context.draftPaymentUsdBySale.insert(7, *Decimal::parse(u"15"));
        context.draftPaymentIdsBySale.insert(7, {31});
        const QJsonObject computed = json(R"({"id":7,"grand_total_usd":"40"})");
        // The row brings no balance, so it is computed: 40 less the 15 in draft payments leaves
        // 25.
        QCOMPARE(units(SalesListFigures::balanceUsd(computed, context)), QStringLiteral("25"));
        // The server's "amount_due_usd" stands unchanged at 40: taking the 15 off it as well would
        // alter a figure the server has already settled. The id is the text "7" here and still
        // finds the entries under 7.
        const QJsonObject server =
            json(R"({"id":"7","grand_total_usd":"40","amount_due_usd":"40"})");
        QCOMPARE(units(SalesListFigures::balanceUsd(server, context)), QStringLiteral("40"));
        QVERIFY(SalesListFigures::hasDraftCustomerPayment(server, context));
        QVERIFY(!SalesListFigures::hasDraftCustomerPayment(json(R"({"id":8})"), context));
    }

    void itemsCount()
    {
        // A count that is present but unreadable gives 0; it does not fall back to counting the
        // two items. That fallback is for rows without the key, as in the third check.
        QCOMPARE(SalesListFigures::itemsCount(json(R"({"items_count":"x","items":[{},{}]})")), 0);
        // A fraction is cut off, not rounded: 3.9 gives 3.
        QCOMPARE(SalesListFigures::itemsCount(json(R"({"items_count":3.9})")), 3);
        QCOMPARE(SalesListFigures::itemsCount(json(R"({"items":[{},{}]})")), 2);
        QCOMPARE(SalesListFigures::itemsCount(json(R"({})")), 0);
    }

    // A page of invoices in three currencies and what the summary cards add up.
    void summaryAcrossCurrencies()
    {
        // Row 2 is worth 425000 / 8500 = 50, and row 4 is 85000 / 8500 + 0.2 = 10.2. Row 3 is in
        // euros but brings its USD total and balance, so it needs no rate.
        const QList<QJsonObject> rows = {
            json(
                R"({"id":1,"status":"APPROVED","currency":"USD","grand_total_usd":"120.10","amount_paid_usd":"100.05"})"),
            json(
                R"({"id":2,"currency":"SLSH","fx_rate_used":8500,"grand_total":"425000","draft_amount_paid_usd":"10"})"),
            json(
                R"({"id":3,"currency":"EUR","grand_total":"46","grand_total_usd":"50","balance_usd":"50"})"),
            json(
                R"({"id":4,"currency":"SLSH","items":[{"unit_currency":"SLSH","line_total_slsh":"85000"},{"unit_currency":"USD","line_total_usd":"0.2"}],"fx_rate_used":8500})"),
            json(R"({"id":5,"currency":"USD","grand_total_usd":"0.1"})"),
            json(R"({"id":6,"currency":"USD","grand_total_usd":"0.2"})"),
        };
        InvoiceFigureContext context;
        // Naming the base is enough here, since both SLSH rows carry the rate of their own
        // invoice.
        context.baseCurrency = QStringLiteral("USD");
        const InvoiceListSummary s = SalesListFigures::summaryForRows(rows, context);
        QCOMPARE(s.count, 6);
        // 120.10 + 50 + 50 + (10 + 0.2) + 0.1 + 0.2
        QCOMPARE(units(s.totalUsd), QStringLiteral("230.6"));
        // 100.05 from the approved row 1 and the draft amount of 10 from row 2, which has no
        // status; the other rows name no payment.
        QCOMPARE(units(s.paidUsd), QStringLiteral("110.05"));
        // 20.05 computed + 40 + 50 from the server + 10.2 + 0.1 + 0.2
        QCOMPARE(units(s.balanceUsd), QStringLiteral("120.55"));
        // USD is 120.10 + 0.2 + 0.1 + 0.2 and SLSH is 425000 + 85000. The base currency is put
        // first, then EUR before SLSH, although the SLSH invoice stands before the euro one in the
        // rows.
        QCOMPARE(totalsText(
                     SalesListFigures::sortedCurrencyTotals(s.nativeTotals, QStringLiteral("USD"))),
                 QStringLiteral("USD=120.6 EUR=46 SLSH=510000"));
    }

    // Totals that add up past what the exact amount type holds read as a dash on the cards,
    // never as a number; the rows' own figures stay readable.
    void summaryPastTheRangeIsADash()
    {
        // Each amount fits the exact type, but their sum of 1.8 million thousand millions does
        // not, so the overflow happens in the adding and not in the reading.
        const QList<QJsonObject> rows = {
            json(R"({"id":1,"currency":"USD","grand_total_usd":"900000000000000"})"),
            json(R"({"id":2,"currency":"USD","grand_total_usd":"900000000000000"})"),
        };
        InvoiceFigureContext context;
        const InvoiceListSummary s = SalesListFigures::summaryForRows(rows, context);
        // The sum is marked invalid instead of wrapping round to some other number, and the mark
        // stays with it until the formatting.
        QVERIFY(!s.totalUsd.isValid());
        TilloraCurrencyDisplayData display;
        display.loaded = true;
        display.baseCurrency = display.displayCurrency = QStringLiteral("USD");
        const QString dash = QStringLiteral("\u2014");
        QCOMPARE(SalesListFigures::baseMoney(s.totalUsd, display), dash);
        // The formatting for a single currency treats an invalid amount the same way, so both
        // kinds of card show the dash.
        QCOMPARE(SalesListFigures::nativeMoney(Decimal::invalid(), QStringLiteral("USD"), display),
                 dash);
        QVERIFY(SalesListFigures::baseMoney(SalesListFigures::totalUsd(rows.first(), context),
                                            display) != dash);
    }

    // The list's figures reach the screen exactly: 17 digits, more than a double keeps, round
    // once to the currency's decimals (as a double 12345678901234.0049 reads 12345678901234.006).
    void baseMoneyKeepsEveryDigit()
    {
        TilloraCurrencyDisplayData display;
        display.loaded = true;
        display.baseCurrency = display.displayCurrency = QStringLiteral("KES");
        display.symbols.insert(QStringLiteral("KES"), QStringLiteral("KSh"));
        // The rest of .0049 is below half a hundredth, so the right text ends in .00. A detour
        // through a double would read .006 and show .01, which is how this amount exposes it.
        QCOMPARE(SalesListFigures::baseMoney(*Decimal::parse(u"12345678901234.0049"), display),
                 QStringLiteral("12,345,678,901,234.00KSh"));
    }

    // Offline the display's settings could not be read: the cards still name the base the
    // device keeps ("1,600.00KSh", not "1.6K"), and a display that names one keeps its own.
    void offlineCardsNameTheKeptBase()
    {
        // Comes before the store is touched, so that the settings written below go to the test's
        // own storage. The reset then removes what an earlier test may have kept there.
        test::usePrivateStorage();
        SalesOfflineStore::resetForTests();
        SalesOfflineStore::cacheBusinessSettings(QJsonObject{
            {"base_currency", "KES"}, {"currency_symbols", QJsonObject{{"KES", "KSh"}}}});
        // Loaded, yet with no base currency: the state of a display whose settings could not be
        // read.
        TilloraCurrencyDisplayData offline;
        offline.loaded = true;
        QCOMPARE(SalesListFigures::baseMoney(*Decimal::parse(u"1600"),
                                             SalesListFigures::withKeptBase(offline)),
                 QStringLiteral("1,600.00KSh"));
        // A copy that names USD while the device still keeps KES, to show that the kept base fills
        // a gap and does not override.
        TilloraCurrencyDisplayData online = offline;
        online.baseCurrency = online.displayCurrency = QStringLiteral("USD");
        QCOMPARE(SalesListFigures::withKeptBase(online).baseCurrency, QStringLiteral("USD"));
        // Removes the kept KES again, so later tests do not find a base they did not set.
        SalesOfflineStore::resetForTests();
    }

    void nativeMoney_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // SLSH is shown without decimals, so 1234567.6 is rounded to the whole 1,234,568.
        QTest::newRow("no decimals") << "1234567.6"
                                     << "SLSH"
                                     << "1,234,568Sh";
        QTest::newRow("two decimals") << "1234.5"
                                      << "USD"
                                      << "1,234.50$";
        // A code with no symbol is written itself, in capitals, after the amount and with two
        // decimals.
        QTest::newRow("unknown code") << "3"
                                      << "xyz"
                                      << "3.00XYZ";
    }
    void nativeMoney()
    {
        QFETCH(QString, amount);
        QFETCH(QString, code);
        TilloraCurrencyDisplayData display;
        display.loaded = true;
        display.baseCurrency = display.displayCurrency = QStringLiteral("USD");
        // The symbols map has entries for SLSH and USD alone; that is what makes "xyz" the unknown
        // code of the table.
        display.symbols.insert(QStringLiteral("SLSH"), QStringLiteral("Sh"));
        display.symbols.insert(QStringLiteral("USD"), QStringLiteral("$"));
        QTEST(SalesListFigures::nativeMoney(*Decimal::parse(amount), code, display), "text");
    }
};

MIRVANTO_TEST_MAIN(TestSalesListFigures)
#include "tst_sales_list_figures.moc"
