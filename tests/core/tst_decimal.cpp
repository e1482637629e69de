/*
 * Pins down the exact decimal arithmetic that amounts and rates rely on. A value keeps twelve
 * decimals, stays below 10^15 in size, rounds halves away from zero and turns invalid when a
 * result leaves that range. Reading is tested first, then rounding and grouped text, then
 * conversion and plain arithmetic, and last a pass from JSON in to JSON out. Expected results are
 * mostly written as text or as decimals built from text, so a double's error cannot hide in the
 * expectation itself.
 */
#include "core/money/decimal.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace mirvanto;

namespace {

// Builds a value from a literal that must parse. A bad literal ends the run through qFatal, so a
// typing slip in a test cannot pass for an invalid result that some checks expect.
Decimal d(const char *text)
{
    const auto v = Decimal::parse(QString::fromLatin1(text));
    if (!v) qFatal("bad test literal %s", text);
    return *v;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class TestDecimal : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stripCommas");
        // The word "none" stands for a parse that returned no value, which keeps refusal apart
        // from a parsed zero.
        QTest::addColumn<QString>("expected"); // toText(), or "none"

        QTest::newRow("plain") << "12.5" << false << "12.5";
        QTest::newRow("trimmed, signed") << "  -3.250 " << false << "-3.25";
        QTest::newRow("plus sign") << "+7" << false << "7";
        QTest::newRow("leading point") << ".5" << false << "0.5";
        QTest::newRow("trailing point") << "5." << false << "5";
        QTest::newRow("exponent") << "1e3" << false << "1000";
        QTest::newRow("negative exponent") << "2.5E-2" << false << "0.025";
        QTest::newRow("negative zero") << "-0.000" << false << "0";
        // This is the smallest step a value can hold. The next rows sit just under it:
        // 0.0000000000005 is half a step and goes up to a full one, 0.0000000000004 falls to zero.
        QTest::newRow("twelve decimals kept") << "0.000000000001" << false << "0.000000000001";
        QTest::newRow("thirteenth rounds up") << "0.0000000000005" << false << "0.000000000001";
        QTest::newRow("thirteenth rounds down") << "0.0000000000004" << false << "0";
        QTest::newRow("negative rounds away") << "-0.0000000000005" << false << "-0.000000000001";
        // An exponent far too small is still a number and rounds to zero, while 1e400 below is
        // refused because nothing in range comes near it.
        QTest::newRow("tiny exponent") << "1e-400" << false << "0";
        QTest::newRow("largest") << "999999999999999.999999999999" << false
                                 << "999999999999999.999999999999";
        QTest::newRow("too large") << "1000000000000000" << false << "none";
        QTest::newRow("huge exponent") << "1e400" << false << "none";
        // The range is checked after rounding. The text is below 10^15, but its thirteenth 9
        // carries through every digit and gives 10^15, one step past the largest value.
        QTest::newRow("rounds out of range") << "999999999999999.9999999999999" << false << "none";
        QTest::newRow("commas rejected") << "1,234.5" << false << "none";
        QTest::newRow("commas stripped") << "1,234.5" << true << "1234.5";
        QTest::newRow("empty") << "" << false << "none";
        QTest::newRow("blank") << "   " << false << "none";
        QTest::newRow("sign only") << "-" << false << "none";
        QTest::newRow("point only") << "." << false << "none";
        QTest::newRow("two points") << "1.2.3" << false << "none";
        QTest::newRow("letters") << "12abc" << false << "none";
        QTest::newRow("bare exponent") << "1e" << false << "none";
        QTest::newRow("nan") << "nan" << false << "none";
        QTest::newRow("inner blank") << "1 000" << false << "none";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, stripCommas);
        QFETCH(QString, expected);
        // Both comma modes are named outright, so the rows do not depend on which one parse takes
        // by default.
        const auto v =
            Decimal::parse(text, stripCommas ? Decimal::Commas::Strip : Decimal::Commas::Reject);
        QCOMPARE(v ? v->toText() : QStringLiteral("none"), expected);
    }

    void fromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "0.1"
                                << "0.1";
        QTest::newRow("integer") << "42"
                                 << "42";
        QTest::newRow("negative number") << "-19.99"
                                         << "-19.99";
        QTest::newRow("a few decimals, large") << "99999999.125"
                                               << "99999999.125";
        QTest::newRow("a millionth") << "-0.000001"
                                     << "-0.000001";
        QTest::newRow("seven decimals") << "0.1234567"
                                        << "0.1234567";
        QTest::newRow("past a hundred million") << "123456789.5"
                                                << "123456789.5";
        // A JSON number reaches the reader as a double, so stray digits at the far end are
        // expected. Here the 4 stands in the seventeenth decimal, and rounding to twelve leaves
        // 0.3.
        QTest::newRow("no short decimal") << "0.30000000000000004"
                                          << "0.3";
        QTest::newRow("below the last decimal") << "1e-13"
                                                << "0";
        QTest::newRow("text") << "\"8500\""
                              << "8500";
        // A finite double, so the JSON itself is valid. It is the decimal's own range that refuses
        // it, as it does for the text form below.
        QTest::newRow("out of range number") << "1e308"
                                             << "none";
        QTest::newRow("out of range text") << "\"1e400\""
                                           << "none";
        QTest::newRow("flag") << "true"
                              << "none";
        QTest::newRow("null") << "null"
                              << "none";
        QTest::newRow("object") << "{}"
                                << "none";
    }
    void fromJson()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto parsed = json_text::parse(json.toUtf8());
        // Stops the row here if the JSON did not parse, because the next line dereferences the
        // result.
        QVERIFY(parsed.has_value());
        const auto v = Decimal::fromJson(*parsed);
        QCOMPARE(v ? v->toText() : QStringLiteral("none"), expected);
        // The lenient reader has to accept and refuse the same inputs as fromJson. Only the
        // presence of a value is compared, not the value.
        QCOMPARE(lenient::toDecimalOrNull(*parsed).has_value(), v.has_value());
    }

    void sumsOfManyCentsStayExact()
    {
        Decimal total;
        double drift = 0;
        const Decimal cent = d("0.01");
        for (int i = 0; i < 10000; ++i) {
            // One hundredth has no exact binary form, so the double gathers a small error over
            // 10000 additions. The decimal adds whole steps and lands on 100 exactly.
            total += cent;
            drift += 0.01;
        }
        QCOMPARE(total, Decimal::fromInt(100));
        QCOMPARE(total.fixed(2), QStringLiteral("100.00"));
        QVERIFY(drift != 100.0); // what a double would have kept
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("half up") << "2.345" << 2 << "2.35";
        QTest::newRow("half away negative") << "-2.345" << 2 << "-2.35";
        // Rounding looks at the full value once. Going digit by digit would first make 2.345 and
        // then 2.35, which is wrong for a value below the half.
        QTest::newRow("below half") << "2.3449999" << 2 << "2.34";
        QTest::newRow("to whole") << "2.5" << 0 << "3";
        QTest::newRow("negative to whole") << "-2.5" << 0 << "-3";
        // A value that rounds to zero loses its minus sign, so "-0.00" must not appear.
        QTest::newRow("tiny negative is zero") << "-0.004" << 2 << "0.00";
        QTest::newRow("pads") << "1.5" << 3 << "1.500";
        QTest::newRow("three decimals") << "1.0005" << 3 << "1.001";
        QTest::newRow("carry") << "9.995" << 2 << "10.00";
    }
    void rounding()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, fixed);
        // Dereferenced without a check, so each value in the table must be one that parses.
        const Decimal v = *Decimal::parse(value);
        QCOMPARE(v.fixed(decimals), fixed);
        // toText() drops trailing zeros while fixed() pads them. Passing the expected text through
        // d() brings both to the same form: "1.500" becomes "1.5".
        QCOMPARE(v.rounded(decimals).toText(), d(fixed.toLatin1().constData()).toText());
        QCOMPARE(v.toJsonText(decimals), QJsonValue(fixed));
        QCOMPARE(v.toJsonNumber(decimals), QJsonValue(fixed.toDouble()));
    }

    void groupedFixed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("under a thousand") << "999.5" << 2 << "999.50";
        // Rounding has to come before grouping: 999.995 becomes 1000.00 first, and only then is
        // there a fourth whole digit that needs a comma.
        QTest::newRow("carry into a group") << "999.995" << 2 << "1,000.00";
        QTest::newRow("negative") << "-1234567.891" << 2 << "-1,234,567.89";
        QTest::newRow("tiny negative is zero") << "-0.004" << 2 << "0.00";
        QTest::newRow("no decimals") << "17200" << 0 << "17,200";
        QTest::newRow("every digit of 10^12") << "999999999999.995" << 2 << "1,000,000,000,000.00";
    }
    void groupedFixed()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, grouped);
        QCOMPARE(Decimal::parse(value)->groupedFixed(decimals), grouped);
        // An invalid value gives empty text, so it cannot be read as an amount of zero.
        QVERIFY(Decimal::invalid().groupedFixed(decimals).isEmpty());
    }

    void groupedUpTo_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("whole") << "8600" << 4 << "8,600";
        QTest::newRow("zeros dropped") << "129.4000" << 4 << "129.4";
        QTest::newRow("rounded at the last place") << "0.00012345" << 6 << "0.000123";
        // Here decimals is an upper limit, not a fixed width. Four decimals give -2000.0000, and
        // then the zeros and the point are dropped.
        QTest::newRow("rounded up to whole") << "-1999.99999" << 4 << "-2,000";
        QTest::newRow("tiny negative is zero") << "-0.00001" << 4 << "0";
        QTest::newRow("past a double's digits")
            << "123456789012.3456" << 4 << "123,456,789,012.3456";
    }
    void groupedUpTo()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, grouped);
        QCOMPARE(Decimal::parse(value)->groupedUpTo(decimals), grouped);
        QVERIFY(Decimal::invalid().groupedUpTo(decimals).isEmpty());
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("decimals"); // of the target currency
        QTest::addColumn<QString>("multiplied");
        QTest::addColumn<QString>("divided");
        // USD to SLSH at 8500 and back.
        QTest::newRow("usd to slsh") << "12.34"
                                     << "8500" << 2 << "104890.00"
                                     << "0.00";
        QTest::newRow("slsh to usd") << "104890"
                                     << "8500" << 2 << "891565000.00"
                                     << "12.34";
        // A zero-decimal currency.
        QTest::newRow("usd to jpy") << "19.99"
                                    << "151.37" << 0 << "3026"
                                    << "0";
        QTest::newRow("jpy to usd") << "3026"
                                    << "151.37" << 2 << "458045.62"
                                    << "19.99";
        // A three-decimal currency.
        QTest::newRow("usd to kwd") << "100"
                                    << "0.3071" << 3 << "30.710"
                                    << "325.627";
        QTest::newRow("negative") << "-12.34"
                                  << "8500" << 2 << "-104890.00"
                                  << "0.00";
        // The rate is 1 / 8500 cut at twelve decimals. Multiplying hides the cut, but dividing a
        // million by it gives 8500000059.50 instead of 8500000000.
        QTest::newRow("fine rate") << "1000000"
                                   << "0.000117647058" << 2 << "117.65"
                                   << "8500000059.50";
    }
    void conversions()
    {
        QFETCH(QString, amount);
        QFETCH(QString, rate);
        QFETCH(int, decimals);
        QFETCH(QString, multiplied);
        QFETCH(QString, divided);
        const Decimal a = *Decimal::parse(amount);
        const Decimal r = *Decimal::parse(rate);
        const Decimal m = Decimal::convert(a, r, Decimal::RateDirection::Multiply);
        const Decimal q = Decimal::convert(a, r, Decimal::RateDirection::Divide);
        // convert() is not told the currency's decimals, so rounding to them is left to the caller
        // as the last step.
        QCOMPARE(m.fixed(decimals), multiplied);
        QCOMPARE(q.fixed(decimals), divided);
    }

    void roundTripsUseTheRateAsGiven()
    {
        // USD -> SLSH -> USD with the server's one rate: multiply one way, divide the other.
        const Decimal rate = d("8500");
        for (const char *usd : {"0.01", "1.00", "12.34", "999999.99", "0.07"}) {
            const Decimal slsh = Decimal::convert(d(usd), rate, Decimal::RateDirection::Multiply);
            const Decimal back = Decimal::convert(slsh, rate, Decimal::RateDirection::Divide);
            QCOMPARE(back.rounded(2), d(usd));
        }
        // A rate with an inexact inverse: dividing by it is exact where multiplying by a rounded
        // inverse is not.
        const Decimal odd = d("3.7");
        const Decimal amount = d("37");
        QCOMPARE(Decimal::convert(amount, odd, Decimal::RateDirection::Divide), d("10"));
        // 1 / 3.7 rounded to four decimals is 0.2703, and 37 × 0.2703 = 10.0011, not 10.
        const Decimal roundedInverse = (Decimal::fromInt(1) / odd).rounded(4);
        QVERIFY(Decimal::convert(amount, roundedInverse, Decimal::RateDirection::Multiply) !=
                d("10"));
        // A rate must be above zero in both directions. A default value is zero and fails as a
        // divisor, and -1 is refused even for multiplying, where plain arithmetic would have an
        // answer.
        QVERIFY(!Decimal::convert(amount, Decimal(), Decimal::RateDirection::Divide).isValid());
        QVERIFY(!Decimal::convert(amount, d("-1"), Decimal::RateDirection::Multiply).isValid());
    }

    void arithmetic()
    {
        QCOMPARE(d("0.1") + d("0.2"), d("0.3"));
        QCOMPARE(d("3") * d("19.99"), d("59.97"));
        QCOMPARE(d("-2.5") * d("4"), d("-10"));
        QCOMPARE(d("1") / d("3"), d("0.333333333333"));
        QCOMPARE(d("2") / d("3"), d("0.666666666667"));
        QCOMPARE(d("-2") / d("3"), d("-0.666666666667"));
        QCOMPARE(d("0.000001") * d("0.000001"), d("0.000000000001"));
        // The exact product is 10^-13, below half of the smallest step, so it rounds to zero and
        // equals a default value.
        QCOMPARE(d("0.0000001") * d("0.000001"), Decimal());
        QCOMPARE(d("10").truncated(0), d("10"));
        // Truncating cuts toward zero. Rounding the same value to one decimal would give -2.
        QCOMPARE(d("-1.99").truncated(1), d("-1.9"));
        // Minor units are rounded like other results: 12.345 is 1234.5 hundredths, and the half
        // goes up to 1235.
        QCOMPARE(d("12.345").toMinorUnits(2), qint64(1235));
        QCOMPARE(Decimal::fromMinorUnits(-150, 2), d("-1.5"));
        QCOMPARE(d("-4").abs(), d("4"));
        QCOMPARE(sum({d("1.1"), d("2.2"), d("-0.3")}), d("3"));
        QVERIFY(d("1") < d("1.000000000001"));
        QVERIFY(d("-5") < d("0"));
    }

    void largestAmounts()
    {
        // 10^12 in any currency times a rate or a quantity, and sums of many of them.
        const Decimal trillion = d("1000000000000");
        QCOMPARE((trillion * d("999.5")).toText(), QStringLiteral("999500000000000"));
        QCOMPARE((trillion / d("8500")).fixed(2), QStringLiteral("117647058.82"));
        QCOMPARE((trillion * d("0.000117647058")).fixed(4), QStringLiteral("117647058.0000"));
        Decimal total;
        // 999 additions are the most that fit: the total is 999 × 10^12, and one more would reach
        // 10^15 and turn invalid.
        for (int i = 0; i < 999; ++i)
            total += trillion;
        QCOMPARE(total.toText(), QStringLiteral("999000000000000"));
        QCOMPARE(Decimal::maxValue().toText(), QStringLiteral("999999999999999.999999999999"));
        // Past the range, the result is invalid and stays invalid: never a wrapped number.
        const Decimal over = trillion * d("1000");
        QVERIFY(!over.isValid());
        QVERIFY(!(over + d("1")).isValid());
        // Adding the smallest step to the largest value gives exactly 10^15, the first number out
        // of range.
        QVERIFY(!(Decimal::maxValue() + d("0.000000000001")).isValid());
        QVERIFY(!(d("1") / Decimal()).isValid());
        QVERIFY(!(Decimal::maxValue() / d("0.5")).isValid());
        QVERIFY(!(d("999999999999999") * d("999999999999999")).isValid());
        // An invalid value leaves as empty text or JSON null, so a failed calculation cannot be
        // sent on as a number.
        QCOMPARE(over.toText(), QString());
        QCOMPARE(over.fixed(2), QString());
        QVERIFY(over.toJsonNumber(2).isNull());
        // Unlike a floating-point NaN, an invalid value can be ordered and equals another invalid
        // one. Here it sorts below a negative amount.
        QVERIFY(over < Decimal::fromInt(-1000));
        QCOMPARE(over, Decimal::invalid());
    }

    void readersKeepWireFormsUnchanged()
    {
        // What comes in as a number goes back out as the same number.
        const QJsonObject row =
            json_text::parse("{\"price\": 19.99, \"qty\": \"3.000\"}")->toObject();
        const Decimal price = lenient::toDecimal(row, QStringLiteral("price"));
        const Decimal qty = lenient::toDecimal(row, QStringLiteral("qty"));
        QJsonObject out;
        out.insert(QStringLiteral("price"), price.toJsonNumber(2));
        out.insert(QStringLiteral("qty"), qty.toJsonText(3));
        out.insert(QStringLiteral("total"), (price * qty).toJsonNumber(2));
        // The bytes can be compared because QJsonObject writes its keys in sorted order, whatever
        // the order of insertion. The total is 19.99 × 3 = 59.97, and qty stays text with its
        // three decimals.
        QCOMPARE(QJsonDocument(out).toJson(QJsonDocument::Compact),
                 QByteArray("{\"price\":19.99,\"qty\":\"3.000\",\"total\":59.97}"));
        // The last argument is what a missing key yields.
        QCOMPARE(lenient::toDecimal(row, QStringLiteral("missing"), d("7")), d("7"));
        QCOMPARE(lenient::toDecimalStrippingCommas(QJsonValue(QStringLiteral("1,000.5"))),
                 d("1000.5"));
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated moc source included after the
// class, which is what the line below does.
MIRVANTO_TEST_MAIN(TestDecimal)
#include "tst_decimal.moc"
