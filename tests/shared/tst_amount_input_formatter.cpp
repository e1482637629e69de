/*
 * Checks what the formatter makes of an edit, first as a plain function call and then inside a
 * live line edit. Each data row gives the text before the edit, the edited text and the text that
 * must remain, and one test function runs every row through formatEditUpdate. The second test
 * attaches a formatter to a QLineEdit and sends key presses, so the order of its steps matters:
 * each one starts from the text and caret the last one left.
 */
#include "shared/ui/tillora_amount_input_formatter.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QTest>

using namespace mirvanto;
using Formatter = TilloraAmountInputFormatter;

// Lets the enum be stored as a test data column and fetched again. The macro has to stand at
// global scope and ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(TilloraAmountInputFormatter::Kind)

class TestAmountInputFormatter : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // What the field keeps after an edit from `before` to `typed`.
    void formats_data()
    {
        // Every row must stream its values in this column order and with these types, since Qt
        // Test checks them against the columns at run time.
        QTest::addColumn<Formatter::Kind>("kind");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");

        const auto grouped = Formatter::Kind::groupedDecimal;
        QTest::newRow("grouped: seven digits") << grouped << 4 << "123,456"
                                               << "1234567"
                                               << "1,234,567";
        QTest::newRow("grouped: decimals") << grouped << 4 << "1,234"
                                           << "1,234.5"
                                           << "1,234.5";
        // A point with no digits after it has to survive, or decimals could not be typed one key
        // at a time. The thousands kind drops it instead.
        QTest::newRow("grouped: trailing point stays") << grouped << 4 << "1,234"
                                                       << "1,234."
                                                       << "1,234.";
        QTest::newRow("grouped: leading point") << grouped << 4 << ""
                                                << ".5"
                                                << "0.5";
        QTest::newRow("grouped: leading zeros") << grouped << 4 << "0"
                                                << "0012"
                                                << "12";
        // Cut, not rounded: rounding 1.234567 to four places would give 1.2346.
        QTest::newRow("grouped: cut to four") << grouped << 4 << "1.2345"
                                              << "1.234567"
                                              << "1.2345";
        QTest::newRow("grouped: second point") << grouped << 4 << "1.2"
                                               << "1.2.3"
                                               << "1.2";
        QTest::newRow("grouped: letter") << grouped << 4 << "12"
                                         << "12a"
                                         << "12";
        QTest::newRow("grouped: empty") << grouped << 4 << "1"
                                        << ""
                                        << "";
        QTest::newRow("grouped: trailing zero kept") << grouped << 4 << "12.5"
                                                     << "12.50"
                                                     << "12.50";
        // With no decimals allowed the point goes as well, and 12.75 becomes 12, not 13.
        QTest::newRow("grouped: no decimals") << grouped << 0 << "12"
                                              << "12.75"
                                              << "12";
        // Twenty digits exceed a signed 64-bit integer, whose maximum is
        // 9,223,372,036,854,775,807. The expected text is "0", not the empty text from before the
        // edit.
        QTest::newRow("grouped: too long") << grouped << 4 << ""
                                           << "12345678901234567890"
                                           << "0";
        // This value still fits in a signed 64-bit integer but lies far above 2^53, so a pass
        // through double would change its last digits.
        QTest::newRow("grouped: 19 digits exact") << grouped << 4 << ""
                                                  << "1234567890123456789"
                                                  << "1,234,567,890,123,456,789";
        QTest::newRow("grouped: minus refused") << grouped << 4 << "5"
                                                << "-5"
                                                << "5";

        const auto thousands = Formatter::Kind::thousands;
        // Commas are put in, but the decimals are not padded: 1,234.5 does not turn into 1,234.50.
        QTest::newRow("thousands: decimals") << thousands << 2 << "1,234"
                                             << "1234.5"
                                             << "1,234.5";
        QTest::newRow("thousands: lone point dropped") << thousands << 2 << "1,234"
                                                       << "1,234."
                                                       << "1,234";
        QTest::newRow("thousands: cut to two") << thousands << 2 << "1,234.56"
                                               << "1,234.567"
                                               << "1,234.56";
        QTest::newRow("thousands: second point") << thousands << 2 << "1.2"
                                                 << "1.2.3"
                                                 << "1.2";
        QTest::newRow("thousands: no decimals") << thousands << 0 << "99"
                                                << "99.9"
                                                << "99";
        QTest::newRow("thousands: empty") << thousands << 2 << "9"
                                          << ""
                                          << "";

        const auto check = Formatter::Kind::moneyCheck;
        // For this kind each row expects either the typed text or the text before it, unchanged,
        // so the caret check in formats() does not apply to these rows.
        QTest::newRow("check: as typed") << check << 2 << "1,234.5"
                                         << "1,234.56"
                                         << "1,234.56";
        QTest::newRow("check: three decimals") << check << 2 << "1.23"
                                               << "1.234"
                                               << "1.23";
        QTest::newRow("check: letter") << check << 2 << "12"
                                       << "12a"
                                       << "12";
        QTest::newRow("check: empty") << check << 2 << "12"
                                      << ""
                                      << "";
    }
    void formats()
    {
        QFETCH(Formatter::Kind, kind);
        QFETCH(int, decimals);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        const Formatter f(kind, decimals);
        // The typed value carries its caret at 1, away from the end, so a caret found at the end
        // must have been put there by the formatter.
        const auto result =
            f.formatEditUpdate(Formatter::Value::caretAtEnd(before), Formatter::Value{typed, 1, 1});
        QTEST(result.text, "kept");
        // The caret is checked only when the formatter produced a text of its own. For 1234567
        // turned into 1,234,567 it must be at 9.
        if (result.text != typed && result.text != before)
            QCOMPARE(result.selectionEnd, int(result.text.size()));
    }

    // In a field the caret ends up at the end of a reshaped text, also after typing in the
    // middle; a refused key leaves the text as it was.
    void inField()
    {
        QLineEdit field;
        Formatter(Formatter::Kind::groupedDecimal, 2).attach(&field);
        field.setFocus();
        // The keys arrive one by one, so the text is regrouped on the way: 1234 becomes 1,234,
        // then 1,2345 becomes 12,345.
        QTest::keyClicks(&field, QStringLiteral("12345"));
        QCOMPARE(field.text(), QStringLiteral("12,345"));
        QCOMPARE(field.cursorPosition(), 6);
        // Typing 9 after the leading 1 gives 192,345, which is already grouped correctly. The
        // caret must still go to 7, where a plain line edit would leave it at 2.
        field.setCursorPosition(1);
        QTest::keyClicks(&field, QStringLiteral("9"));
        QCOMPARE(field.text(), QStringLiteral("192,345"));
        QCOMPARE(field.cursorPosition(), 7);
        QTest::keyClicks(&field, QStringLiteral("x"));
        QCOMPARE(field.text(), QStringLiteral("192,345"));
        // Needs the caret still at the end after the refused x. The point is kept while it stands
        // alone, 1 and 2 fill the two decimals, and the 5 is dropped.
        QTest::keyClicks(&field, QStringLiteral(".125"));
        QCOMPARE(field.text(), QStringLiteral("192,345.12"));
        // Text set by the program must become the new fallback: the refused key has to bring back
        // 7, not the 192,345.12 typed earlier.
        field.setText(QStringLiteral("7"));
        QTest::keyClicks(&field, QStringLiteral("a"));
        QCOMPARE(field.text(), QStringLiteral("7"));
    }
};

MIRVANTO_TEST_MAIN(TestAmountInputFormatter)
#include "tst_amount_input_formatter.moc"
