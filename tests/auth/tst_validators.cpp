/*
 * Data-driven checks of the login field validators: a _data slot fills a table of inputs and
 * expected messages, and the slot of the same name runs once for each row. Inputs travel as
 * QVariant, so an invalid one can stand for a missing value and is turned into nullopt before the
 * validator is called. A validator answers with an optional message, and no message means the
 * input passed.
 */
#include "features/auth/validators.h"
#include "support/test_main.h"

using namespace mirvanto;

namespace {
const QString kUsernameMessage =
    QStringLiteral("Username must be 3+ characters and can include letters, numbers, underscores, "
                   "dots, and hyphens.");
const QString kEmailMessage = QStringLiteral("Enter a valid email (e.g., name@example.com).");
// Stands for "no message" in the tables, so passing and failing rows are compared as plain strings
// and a mismatch prints something readable.
const QString kNone = QStringLiteral("<none>");
} // namespace

class TestValidators : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void usernameOrEmail_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // A default QVariant is invalid and becomes nullopt in the test slot. The blank row is a
        // valid string, yet must end in the same message.
        const QVariant absent;
        QTest::newRow("absent") << absent << "Please enter your username or email.";
        QTest::newRow("blank") << QVariant("   ") << "Please enter your username or email.";
        QTest::newRow("two characters") << QVariant("ab") << kUsernameMessage;
        QTest::newRow("three letters") << QVariant("abc") << kNone;
        QTest::newRow("digits, underscore, dot, hyphen") << QVariant("a_1.b-2") << kNone;
        QTest::newRow("blank inside") << QVariant("ab cd") << kUsernameMessage;
        QTest::newRow("plus sign") << QVariant("ab+cd") << kUsernameMessage;
        QTest::newRow("surrounding blanks ignored") << QVariant("  abc  ") << kNone;
        QTest::newRow("e-mail") << QVariant("olivia@example.com") << kNone;
        // An at sign selects the e-mail rules: this row and the next two expect the e-mail
        // message, whereas "ab+cd", without one, gets the username message.
        QTest::newRow("e-mail without full stop") << QVariant("olivia@example") << kEmailMessage;
        QTest::newRow("two at signs") << QVariant("a@b@c.d") << kEmailMessage;
        QTest::newRow("nothing before the at sign") << QVariant("@example.com") << kEmailMessage;
    }
    void usernameOrEmail()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        const auto input = value.isValid() ? std::optional(value.toString()) : std::nullopt;
        QCOMPARE(validators::usernameOrEmail(input).value_or(kNone), expected);
    }

    void passwordMin_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QVariant() << "Please enter your password.";
        QTest::newRow("empty") << QVariant("") << "Please enter your password.";
        QTest::newRow("five characters")
            << QVariant("12345") << "Password must be at least 6 characters.";
        QTest::newRow("six characters") << QVariant("123456") << kNone;
        // Blanks count as characters here, unlike in the username field, where "   " is treated as
        // missing.
        QTest::newRow("six blanks pass, not trimmed") << QVariant("      ") << kNone;
    }
    void passwordMin()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        const auto input = value.isValid() ? std::optional(value.toString()) : std::nullopt;
        QCOMPARE(validators::passwordMin(input).value_or(kNone), expected);
    }
};

MIRVANTO_TEST_MAIN(TestValidators)
#include "tst_validators.moc"
