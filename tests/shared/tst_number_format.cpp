/*
 * Checks how numbers become text and how typed text becomes numbers again. Most slots are driven
 * by tables: the `_data` slot fills the rows and Qt Test runs its partner once for each, so column
 * names and types must agree between the two. Formatting is expected to round halves away from
 * zero, judged on the decimal digits a value is written with, and to use comma and point whatever
 * the locale. Compact forms and parsed amounts come back as optionals, empty when there is no
 * short form or the text is refused.
 */
#include "core/utils/number_format.h"

#include "core/money/decimal.h"

#include "support/test_main.h"

#include <cmath>
#include <limits>

using namespace mirvanto;

class NumberFormatTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void patterns_data();
    void patterns();
    void fixedDecimals_data();
    void fixedDecimals();
    void compact_data();
    void compact();
    void compactExact();
    void ignoresSystemLocale();
    void parseAmount_data();
    void parseAmount();
    void parseDecimalIsStricter();
};

void NumberFormatTest::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    const QString money = QStringLiteral("#,##0.00");
    QTest::newRow("grouped") << money << 1234567.891 << "1,234,567.89";
    // The double nearest 1.005 lies slightly below it, so rounding the stored binary value would
    // give 1.00. Expecting 1.01 means the decimal digits 1.005 are what gets rounded.
    QTest::newRow("half up 1.005") << money << 1.005 << "1.01";
    QTest::newRow("half up 2.675") << money << 2.675 << "2.68";
    QTest::newRow("half up 1.115") << money << 1.115 << "1.12";
    QTest::newRow("half away negative") << money << -2.675 << "-2.68";
    QTest::newRow("below half") << money << 2.674999 << "2.67";
    QTest::newRow("0.1+0.2") << money << (0.1 + 0.2) << "0.30";
    // Rounding .995 up carries through all six nines, which adds a digit and with it a second
    // comma.
    QTest::newRow("carry into new digit") << money << 999999.995 << "1,000,000.00";
    // The sign is decided after rounding: -0.004 becomes 0.00 and must not keep its minus.
    QTest::newRow("no negative zero") << money << -0.004 << "0.00";
    QTest::newRow("negative zero input") << money << -0.0 << "0.00";
    QTest::newRow("tiny") << money << 1e-12 << "0.00";
    QTest::newRow("negative") << money << -1234.5 << "-1,234.50";
    // Too large for a 64-bit integer, which ends near 9.2e18, so formatting cannot go through one.
    QTest::newRow("large") << money << 1e21 << "1,000,000,000,000,000,000,000.00";
    QTest::newRow("nan is zero") << money << std::numeric_limits<double>::quiet_NaN() << "0.00";
    QTest::newRow("inf is zero") << money << std::numeric_limits<double>::infinity() << "0.00";

    // Each # after the point is a digit shown only if needed: at most four decimals, no trailing
    // zeros, and no point when nothing follows it.
    const QString optional = QStringLiteral("#,##0.####");
    QTest::newRow("optional trims zeros") << optional << 1234.5 << "1,234.5";
    QTest::newRow("optional whole") << optional << 12.0 << "12";
    QTest::newRow("optional rounds") << optional << 0.123456 << "0.1235";
    QTest::newRow("optional round to whole") << optional << 2.99999 << "3";

    // Rounding halves to the even digit would give 2 here.
    QTest::newRow("whole") << QStringLiteral("#,##0") << 2.5 << "3";
    QTest::newRow("whole negative half") << QStringLiteral("#,##0") << -2.5 << "-3";
    QTest::newRow("whole rounds to zero") << QStringLiteral("#,##0") << -0.4 << "0";
    QTest::newRow("ungrouped") << QStringLiteral("0.00") << 1234567.0 << "1234567.00";
    // 99.95 rounds to 100.0 at one decimal, and the optional zero then goes together with the
    // point.
    QTest::newRow("one optional") << QStringLiteral("#,##0.#") << 99.95 << "100";
    QTest::newRow("literal prefix suffix")
        << QStringLiteral("$ #,##0.00 USD") << 5.0 << "$ 5.00 USD";
    QTest::newRow("no integer digits") << QStringLiteral("#.##") << 0.5 << ".5";
    // With no 0 in the pattern the leading zero is dropped, as in .5, but a value of zero must
    // still show a digit.
    QTest::newRow("no integer digits zero") << QStringLiteral("#.##") << 0.0 << "0";
    QTest::newRow("padded integer") << QStringLiteral("000") << 7.0 << "007";
}

void NumberFormatTest::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The object and the static shortcut have to agree on every row.
    QCOMPARE(NumberFormat(pattern).format(value), expected);
    QCOMPARE(NumberFormat::formatPattern(value, pattern), expected);
}

void NumberFormatTest::fixedDecimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero decimals") << 0 << 12345000.4 << "12,345,000";
    QTest::newRow("zero decimals half") << 0 << 1234.5 << "1,235";
    QTest::newRow("three decimals") << 3 << 1.0005 << "1.001";
    QTest::newRow("two decimals") << 2 << 0.125 << "0.13";
    QTest::newRow("negative clamps") << -1 << 2.5 << "3";
}

void NumberFormatTest::fixedDecimals()
{
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberFormat::formatFixed(value, decimals), expected);
    // The pattern has one 0 before the point and one for each decimal, so 2 decimals give three. A
    // negative count is left out because it formats as zero decimals.
    if (decimals >= 0) QCOMPARE(NumberFormat::fixedPattern(decimals).count(u'0'), decimals + 1);
}

void NumberFormatTest::compact_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected"); // empty: no compact form
    QTest::newRow("below 1000") << 999.0 << "";
    // The limit is tested on the size before rounding: 999.5 is under 1000 and gets no short form,
    // though it would round to 1000.
    QTest::newRow("negative below 1000") << -999.5 << "";
    QTest::newRow("1000") << 1000.0 << "1K";
    QTest::newRow("1234.5") << 1234.5 << "1.2K";
    QTest::newRow("negative") << -2500.0 << "-2.5K";
    QTest::newRow("99950") << 99950.0 << "100K";
    // The unit is chosen before rounding. 999999 is under a million, so it is divided by 1000, and
    // 999.999 rounds to 1,000K instead of moving on to 1M.
    QTest::newRow("999999") << 999999.0 << "1,000K";
    QTest::newRow("millions") << 12345000.0 << "12.3M";
    QTest::newRow("250M") << 250000000.0 << "250M";
    QTest::newRow("billions") << 1250000000.0 << "1.3B";
    // B is the largest unit, so 2.5e12 / 1e9 stays as 2,500 with grouping.
    QTest::newRow("trillions stay B") << 2.5e12 << "2,500B";
}

void NumberFormatTest::compact()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    const auto result = NumberFormat::compact(value);
    // An exact amount abbreviates the same way.
    const auto exact = NumberFormat::compact(*Decimal::fromDouble(value));
    if (expected.isEmpty()) {
        QVERIFY(!result);
        QVERIFY(!exact);
    } else {
        QVERIFY(result);
        QCOMPARE(*result, expected);
        QVERIFY(exact);
        QCOMPARE(*exact, expected);
    }
}

// An exact amount is divided exactly: one just under 99.95 million is not rounded up through a
// double first.
void NumberFormatTest::compactExact()
{
    // Divided by a million this is just under 99.95, so one decimal gives 99.9. Doubles of this
    // size are about 1.5e-8 apart, so a conversion would land on 99950000 and show 100M.
    QCOMPARE(NumberFormat::compact(*Decimal::parse(u"99949999.999999999999")),
             std::optional<QString>(QStringLiteral("99.9M")));
    QCOMPARE(NumberFormat::compact(Decimal::invalid()), std::nullopt);
}

void NumberFormatTest::ignoresSystemLocale()
{
    const QLocale previous;
    // German swaps the two separators and would write 1.234,50, so any use of the default locale
    // shows up in both directions.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(NumberFormat().format(1234.5), QStringLiteral("1,234.50"));
    QCOMPARE(NumberFormat::parseAmount(u"1,234.5"), std::optional<double>(1234.5));
    // The default locale belongs to the whole process, so later tests would otherwise run in
    // German.
    QLocale::setDefault(previous);
}

void NumberFormatTest::parseAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "12.5" << true << 12.5;
    QTest::newRow("grouped") << "1,234.50" << true << 1234.5;
    // Blanks are dropped inside the number as well as around it, since they may serve as group
    // separators.
    QTest::newRow("blanks") << " 1 234.5\t" << true << 1234.5;
    QTest::newRow("no-break space") << QStringLiteral("1\u00A0000") << true << 1000.0;
    QTest::newRow("negative") << "-2,500" << true << -2500.0;
    QTest::newRow("unicode minus") << QStringLiteral("\u22123.5") << true << -3.5;
    QTest::newRow("plus") << "+7" << true << 7.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("lone sign") << "-" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    // Common text-to-double conversions accept inf and nan; an amount must be finite, which also
    // rules out 1e999 below.
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "NaN" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("double sign") << "--5" << false << 0.0;
}

void NumberFormatTest::parseAmount()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    const auto value = NumberFormat::parseAmount(text);
    QCOMPARE(bool(value), ok);
    if (ok) QCOMPARE(*value, expected);
    // No row expects -1, so getting it back can only mean the fallback was used.
    QCOMPARE(NumberFormat::parseAmountOr(text, -1), ok ? expected : -1.0);
}

void NumberFormatTest::parseDecimalIsStricter()
{
    QCOMPARE(NumberFormat::parseDecimal(u" 2.5 "), std::optional<double>(2.5));
    // parseAmount takes commas and inner blanks as grouping; here only the blanks around the
    // number are forgiven.
    QVERIFY(!NumberFormat::parseDecimal(u"1,234"));
    QVERIFY(!NumberFormat::parseDecimal(u"1 234"));
}

MIRVANTO_TEST_MAIN(NumberFormatTest)
#include "tst_number_format.moc"
