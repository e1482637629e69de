/*
 * Builds a small form and runs the shared widget helpers on it, checking both what they return and
 * how they fail. Each test makes its own form, so text typed in one is not seen by another. The
 * lookups are tested for a wrong type and for hidden text as well as for a hit, and the screenshot
 * helper is pointed at a temporary folder through an environment variable.
 */
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace mirvanto::test;

// The widget-test helpers are a test tool: these prove they find, drive and report as relied on.
class TestWidgetHelpers : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // A small form: a rich-text title, a line edit, a button and a hidden label.
    static std::unique_ptr<QWidget> makeForm()
    {
        // The caller owns the form, and the form owns its children, so raw pointers to them hold
        // until the unique_ptr goes.
        auto form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("form"));
        auto *layout = new QVBoxLayout(form.get());
        auto *title = new QLabel(QStringLiteral("<b>New</b> product"), form.get());
        auto *name = new QLineEdit(QStringLiteral("old"), form.get());
        name->setObjectName(QStringLiteral("nameField"));
        // The ampersand marks the shortcut letter and is not drawn. The lookup by text below asks
        // for plain "Save" and must still find this button.
        auto *save = new QPushButton(QStringLiteral("&Save"), form.get());
        save->setObjectName(QStringLiteral("saveButton"));
        auto *hidden = new QLabel(QStringLiteral("Secret"), form.get());
        // Hidden explicitly, so showing the form does not reveal it and its text must not count as
        // shown.
        hidden->hide();
        layout->addWidget(title);
        layout->addWidget(name);
        layout->addWidget(save);
        layout->addWidget(hidden);
        return form;
    }

private Q_SLOTS:
    void findsAndDrivesWidgets()
    {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        auto *save = findByName<QPushButton>(form.get(), "saveButton");
        QVERIFY(save);
        QSignalSpy clicked(save, &QPushButton::clicked);
        click(save);
        QCOMPARE(clicked.count(), 1);

        auto *name = findByName<QLineEdit>(form.get(), "nameField");
        QVERIFY(name);
        QSignalSpy edited(name, &QLineEdit::textEdited);
        // The field starts with "old", so ending at exactly "Tea" proves that the default replaces
        // the text instead of adding to it.
        typeText(name, "Tea");
        QCOMPARE(name->text(), QStringLiteral("Tea"));
        QVERIFY(!edited.isEmpty());
        // Replacing with nothing empties the field.
        typeText(name, "", true);
        QCOMPARE(name->text(), QString());
        // With false the present text is kept. The field is empty here, so "ab" less one Backspace
        // leaves "a".
        typeText(name, "ab", false);
        pressKey(name, Qt::Key_Backspace);
        QCOMPARE(name->text(), QStringLiteral("a"));

        QCOMPARE(findByText(form.get(), "Save"), save);
        QVERIFY(showsText(form.get(), "New product"));
        QVERIFY(!showsText(form.get(), "Secret"));

        bool fired = false;
        QTimer::singleShot(50, [&fired] { fired = true; });
        QVERIFY(waitFor([&fired] { return fired; }));
        // A condition that never holds must give false once the 30 ms are over, not hang.
        QVERIFY(!waitFor([] { return false; }, 30));
    }

    void missingWidgetFailsWithItsName()
    {
        auto form = makeForm();
        // The expected failure is used up by the check inside the lookup; the outer QVERIFY then
        // passes on the null result. If the lookup failed silently, that pass would itself meet
        // the expectation and fail the test as an unexpected pass.
        QEXPECT_FAIL("", "a missing widget fails the test", Continue);
        // A widget named saveButton exists, but it is a QPushButton: the type has to match as well
        // as the name.
        QVERIFY(!findByName<QLineEdit>(form.get(), "saveButton"));
        QEXPECT_FAIL("", "missing text fails the test", Continue);
        QVERIFY(!findByText(form.get(), "Secret"));
    }

    void savesScreenshotUnderTheFolder()
    {
        const QTemporaryDir dir;
        qputenv("MIRVANTO_SCREENSHOT_DIR", dir.filePath("shots").toUtf8());
        auto form = makeForm();
        form->resize(240, 160);
        const QString path = saveScreenshot(form.get(), "helpers/form");
        // Unset before the comparisons, because a failed one returns and would leave the variable
        // set for later tests.
        qunsetenv("MIRVANTO_SCREENSHOT_DIR");
        // The slash in the name becomes an underscore, and the shots folder, which did not exist,
        // has been made.
        QCOMPARE(path, dir.filePath("shots/helpers_form.png"));
        QCOMPARE(QImage(path).size(), QSize(240, 160));
    }
};

MIRVANTO_TEST_MAIN(TestWidgetHelpers)
#include "tst_widget_helpers.moc"
