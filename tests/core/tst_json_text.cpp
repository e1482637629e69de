/*
 * Checks json_text, which writes and parses a single JSON value of any kind and gives an upper
 * bound for the length of its compact text. Round trips pin the exact bytes in both directions, a
 * second table lists texts that must be refused, and a third compares the bound with what write
 * really produces. The tests share no state, so each data row stands alone.
 */
#include "core/utils/json_text.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace mirvanto;

class TestJsonText : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Any one value, bare scalars included, is written and read back unchanged.
    void roundTrip_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("text") << QJsonValue(QStringLiteral("ok \"quoted\""))
                              << QByteArray("\"ok \\\"quoted\\\"\"");
        QTest::newRow("whole number") << QJsonValue(42) << QByteArray("42");
        QTest::newRow("fraction") << QJsonValue(2.5) << QByteArray("2.5");
        QTest::newRow("flag") << QJsonValue(false) << QByteArray("false");
        QTest::newRow("null") << QJsonValue() << QByteArray("null");
        QTest::newRow("list") << QJsonValue(QJsonArray{1, QStringLiteral("a")})
                              << QByteArray(R"([1,"a"])");
        QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("id"), 3}})
                                << QByteArray(R"({"id":3})");
    }
    void roundTrip()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, text);
        QCOMPARE(json_text::write(value), text);
        QCOMPARE(json_text::parse(text), std::optional(value));
        // Blanks around the value are allowed, although blanks alone are no value.
        QCOMPARE(json_text::parse(" \n" + text + "\t "), std::optional(value));
    }

    // Anything but exactly one JSON value reads as none; undefined writes nothing.
    void notOneValue_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  ");
        // Put in square brackets to let bare scalars through, this would become the valid list
        // [1,2], so a parser working that way must also check that it holds one element.
        QTest::newRow("two values") << QByteArray("1,2");
        // In brackets this turns into [1],[2], two lists side by side, which must not be taken for
        // one value.
        QTest::newRow("bracket trick") << QByteArray("1],[2");
        QTest::newRow("unquoted word") << QByteArray("ok");
        QTest::newRow("html page") << QByteArray("<html></html>");
        QTest::newRow("cut object") << QByteArray(R"({"id":)");
    }
    void notOneValue()
    {
        QFETCH(QByteArray, text);
        // No value is distinct from JSON null, which roundTrip reads back as a real value.
        QVERIFY(!json_text::parse(text));
        QVERIFY(json_text::write(QJsonValue(QJsonValue::Undefined)).isEmpty());
    }

    // The bound is never below the written text's length, whatever its strings escape and its
    // numbers spell, and stays near it for plain rows.
    void sizeBound_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("plain");
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("controls") << QJsonValue(controls + QStringLiteral("\"\\/")) << false;
        // Mixes characters of one, two, three and four UTF-8 bytes with a lone surrogate, which
        // has no valid UTF-8 form.
        QTest::newRow("beyond ascii")
            << QJsonValue(QStringLiteral("\u007f\u00e9\u2028\u2029\U0001F600") + QChar(0xd800))
            << false;
        // The first number is among the longest a double can need: sign, 17 digits, point and
        // e-308 make 24 characters.
        QTest::newRow("numbers") << QJsonValue(QJsonArray{-2.2250738585072014e-308, -1.0 / 3.0,
                                                          9007199254740993.0, -1e300,
                                                          qint64(-9223372036854775807LL), 0})
                                 << false;
        // Covers the parts that add length without much content: a key that needs escaping, empty
        // containers, null and a flag.
        QTest::newRow("nesting") << QJsonValue(
                                        QJsonObject{{QStringLiteral("a\"b"),
                                                     QJsonArray{QJsonArray{}, QJsonObject{}}},
                                                    {QStringLiteral("c"), QJsonValue()},
                                                    {QStringLiteral("d"), true}})
                                 << false;
        QTest::newRow("product row")
            << QJsonValue(
                   QJsonArray{QJsonObject{{QStringLiteral("id"), 5001},
                                          {QStringLiteral("name"), QStringLiteral("Tea")},
                                          {QStringLiteral("selling_price"), QStringLiteral("3.00")},
                                          {QStringLiteral("is_active"), true}}})
            << true;
    }
    void sizeBound()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, plain);
        // Measured in UTF-16 units, not bytes: é counts as one here but takes two bytes in UTF-8.
        const qsizetype written = QString::fromUtf8(json_text::write(value)).size();
        const qsizetype bound = json_text::compactSizeBound(value);
        QVERIFY2(bound >= written, qPrintable(QStringLiteral("%1 < %2").arg(bound).arg(written)));
        // The product row is written in 66 characters, so its bound must stay below 132. Reserving
        // six characters for every one in a string would not pass.
        if (plain) QVERIFY(bound < written * 2);
    }
};

MIRVANTO_TEST_MAIN(TestJsonText)
#include "tst_json_text.moc"
