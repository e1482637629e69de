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
        QCOMPARE(json_text::parse(" \n" + text + "\t "), std::optional(value));
    }

    // Anything but exactly one JSON value reads as none; undefined writes nothing.
    void notOneValue_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  ");
        QTest::newRow("two values") << QByteArray("1,2");
        QTest::newRow("bracket trick") << QByteArray("1],[2");
        QTest::newRow("unquoted word") << QByteArray("ok");
        QTest::newRow("html page") << QByteArray("<html></html>");
        QTest::newRow("cut object") << QByteArray(R"({"id":)");
    }
    void notOneValue()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!json_text::parse(text));
        QVERIFY(json_text::write(QJsonValue(QJsonValue::Undefined)).isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestJsonText)
#include "tst_json_text.moc"
