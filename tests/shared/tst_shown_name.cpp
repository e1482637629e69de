#include "shared/ui/tillora_shown_name.h"
#include "support/test_main.h"

#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

class TestShownName : public TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // A name is cut to what a screen shows, with an ellipsis, never inside a character.
    void cut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QStringLiteral("Amina") << 10 << QStringLiteral("Amina");
        QTest::newRow("exactly the room")
            << QStringLiteral("Abcde") << 5 << QStringLiteral("Abcde");
        QTest::newRow("one past") << QStringLiteral("Abcdef") << 5 << QStringLiteral("Abcd\u2026");
        // An emoji is two UTF-16 units; a base with its mark is one character.
        QTest::newRow("surrogate pair at the cut")
            << QStringLiteral("Abc\U0001F600xyz") << 5 << QStringLiteral("Abc\u2026");
        QTest::newRow("mark at the cut")
            << QStringLiteral("Abce\u0301xyz") << 5 << QStringLiteral("Abc\u2026");
        QTest::newRow("empty") << QString() << 5 << QString();
    }
    void cut()
    {
        QFETCH(QString, name);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(shown_name::cut(name, max), shown);
    }

    // A name of 100,000 characters comes back at the longest a screen shows.
    void cutsAHugeName()
    {
        const QString huge(100000, QLatin1Char('W'));
        const QString shown = shown_name::cut(huge);
        QCOMPARE(shown.size(), shown_name::kMaxLength);
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }

    // The isolate holds every direction mark of the name: a pop it did not open is dropped,
    // an isolate it opened is closed inside it.
    void isolated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Amina") << QStringLiteral("\u2068Amina\u2069");
        QTest::newRow("override") << QStringLiteral("\u202EAcme")
                                  << QStringLiteral("\u2068\u202EAcme\u2069");
        QTest::newRow("stray pop")
            << QStringLiteral("\u2069\u202EAcme") << QStringLiteral("\u2068\u202EAcme\u2069");
        QTest::newRow("open isolate")
            << QStringLiteral("Ac\u2067me") << QStringLiteral("\u2068Ac\u2067me\u2069\u2069");
        QTest::newRow("empty") << QString() << QString();
    }
    void isolated()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shown_name::isolated(name), shown);
    }
};

MIRVANTO_TEST_MAIN(TestShownName)
#include "tst_shown_name.moc"
