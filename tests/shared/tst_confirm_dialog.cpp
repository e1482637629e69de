/*
 * Opens the confirm dialog over a shown window and checks its answer, its texts and the look of
 * its buttons. In each test a responder is installed first and acts on the dialog while
 * waitForTask waits for the result. Values the responder saw are kept in locals of the test and
 * compared once the task has ended. One case destroys the parent window in the middle of the
 * question, so the window pointer is shared between the fixture and that test.
 */
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"

#include "platform/dialogs.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPointer>

using namespace mirvanto;

class TestConfirmDialog : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    QWidget *m_window = nullptr;

protected:
    void setUp() override
    {
        m_window = new QWidget;
        m_window->resize(900, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void tearDown() override
    {
        // Does nothing when the test has already deleted the window and set the pointer to null.
        delete m_window;
        m_window = nullptr;
    }

private Q_SLOTS:
    void answers_data()
    {
        // Holds the object name of the button to click, or one of the words "escape" and "reject",
        // which the responder handles without a button.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "confirmButton" << false << true;
        QTest::newRow("confirm (danger)") << "confirmButton" << true << true;
        QTest::newRow("cancel") << "cancelButton" << false << false;
        QTest::newRow("cancel (danger)") << "cancelButton" << true << false;
        QTest::newRow("escape") << "escape" << false << false;
        // Rejecting from code must give the same answer as Cancel: false.
        QTest::newRow("closed by its owner") << "reject" << false << false;
    }

    void answers()
    {
        QFETCH(QString, action);
        QFETCH(bool, danger);
        QFETCH(bool, expected);
        QString seenTitle;
        QString seenMessage;
        // The texts are copied out here because the dialog may no longer exist when the task has
        // given its answer.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            seenTitle = dialog->findChild<QLabel *>(QStringLiteral("confirmTitle"))->text();
            seenMessage = dialog->findChild<QLabel *>(QStringLiteral("confirmMessage"))->text();
            if (action == QStringLiteral("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (action == QStringLiteral("reject"))
                dialog->reject();
            else
                QTest::mouseClick(dialog->findChild<QWidget *>(action), Qt::LeftButton);
        });
        const bool answer = test::waitForTask(showTilloraConfirmDialog(
            m_window, QStringLiteral("Delete invoice?"), QStringLiteral("This cannot be undone."),
            QStringLiteral("Delete"), danger));
        QCOMPARE(answer, expected);
        QCOMPARE(seenTitle, QStringLiteral("Delete invoice?"));
        // Tests for containment, so the label may hold more than the bare message, such as markup.
        QVERIFY(seenMessage.contains(QStringLiteral("This cannot be undone.")));
    }

    void dangerLooksRed_data()
    {
        QTest::addColumn<bool>("danger");
        // The variant travels as an int, so both the rows and the comparison cast the enum.
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("icon");
        QTest::newRow("plain") << false << int(TilloraButtonVariant::primary) << "check";
        QTest::newRow("danger") << true << int(TilloraButtonVariant::danger) << "logout";
    }

    void dangerLooksRed()
    {
        QFETCH(bool, danger);
        QFETCH(int, variant);
        QFETCH(QString, icon);
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *confirm = dialog->findChild<TilloraButton *>(QStringLiteral("confirmButton"));
            auto *cancel = dialog->findChild<TilloraButton *>(QStringLiteral("cancelButton"));
            QCOMPARE(int(confirm->variant()), variant);
            QCOMPARE(confirm->iconName(), icon);
            QCOMPARE(confirm->label(), QStringLiteral("Log out"));
            QCOMPARE(confirm->buttonHeight(), 40);
            // Cancel keeps its outline look in both rows; danger changes the confirm button alone.
            QCOMPARE(cancel->variant(), TilloraButtonVariant::outline);
            QCOMPARE(cancel->label(), QStringLiteral("Cancel"));
            // Checked for danger only, since the plain row states no expected colour. The value is
            // opaque, with red DC and 26 for both green and blue.
            if (danger) QCOMPARE(confirm->visual().background.color(), QColor(0xFFDC2626));
            // Ends the dialog once the look is checked; without an answer the task below would go
            // on waiting.
            dialog->reject();
        });
        test::waitForTask(showTilloraConfirmDialog(m_window, QStringLiteral("Log out?"),
                                                   QStringLiteral("You will be signed out."),
                                                   QStringLiteral("Log out"), danger));
    }

    void dialogGoneWithItsWindowAnswersNo()
    {
        // A QPointer turns null when its widget is destroyed, so it can prove at the end that the
        // window has really gone.
        QPointer<QWidget> window = m_window;
        DialogResponder::Scope responder([&](QDialog *) {
            // Deletes the parent instead of answering. The member is cleared at once so that
            // tearDown doesn't delete the same window twice.
            delete m_window;
            m_window = nullptr;
        });
        const bool answer = test::waitForTask(
            showTilloraConfirmDialog(window, QStringLiteral("Leave?"),
                                     QStringLiteral("Unsaved changes."), QStringLiteral("Leave")));
        // The task must still finish, and with false, so that losing the window never counts as
        // consent.
        QVERIFY(!answer);
        QVERIFY(!window);
    }
};

MIRVANTO_TEST_MAIN(TestConfirmDialog)
#include "tst_confirm_dialog.moc"
