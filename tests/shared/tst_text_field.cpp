#include "shared/ui/tillora_text_field.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QTest>

using namespace mirvanto;

// The shared text field as a person reads and types in it.
class TestTextField : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // A long value the form fills in is read from its start; typing goes on at its end, even
    // when the field rewrites what is typed.
    void showsAGivenValueFromItsStart()
    {
        const QString name = QStringLiteral("Wanjiku Kamau Hardware Supplies and Fittings & Sons");
        TilloraTextField field(TilloraTextField::Options{.label = QStringLiteral("Name")});
        field.resize(220, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QLineEdit *edit = field.lineEdit();
        edit->setFocus();
        field.setText(name);
        QCOMPARE(edit->cursorPosition(), 0);

        // The field upper-cases each edit by setting the text again: the cursor stays where the
        // typing is.
        QObject::connect(&field, &TilloraTextField::changed, &field,
                         [&field](const QString &text) { field.setText(text.toUpper()); });
        field.setText(QString());
        QTest::keyClicks(edit, QStringLiteral("acme"));
        QCOMPARE(field.text(), QStringLiteral("ACME"));
        QCOMPARE(edit->cursorPosition(), 4);
    }
};

MIRVANTO_TEST_MAIN(TestTextField)
#include "tst_text_field.moc"
