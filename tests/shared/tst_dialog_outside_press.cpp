// A press outside a dialog's card: on the dimmed window it was opened from, or beside the card
// in the dialog's own window. A dismissible dialog closes (cancelled); one that is not (busy
// saving) stays, and the press reaches nothing under the dim either way.

#include "shared/ui/tillora_dialog_shell.h"

#include "shared/ui/tillora_confirm_dialog.h"

#include "platform/dialogs.h"
#include "platform/window_translucency.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>

class TestDialogOutsidePress : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    QWidget *m_window = nullptr;
    QPushButton *m_under = nullptr;

    mirvanto::TilloraDialogShell *openShell(bool dismissible, bool outsideCloses = true)
    {
        auto *shell = new mirvanto::TilloraDialogShell(m_window);
        shell->setClosesOnOutsidePress(outsideCloses);
        auto *column = new QVBoxLayout(shell->card());
        auto *inside = new QPushButton(QStringLiteral("Inside"), shell->card());
        inside->setObjectName(QStringLiteral("inside"));
        inside->setMinimumSize(240, 120);
        column->addWidget(inside);
        shell->setDismissible(dismissible);
        shell->open();
        if (!QTest::qWaitForWindowExposed(shell)) return nullptr;
        return shell;
    }

    QWidget *barrier() const
    {
        return m_window->findChild<QWidget *>(QStringLiteral("tilloraDialogBarrier"));
    }

protected:
    void setUp() override
    {
        mirvanto::WindowTranslucency::setForTests(true); // a shadow margin beside the card
        m_window = new QWidget;
        m_window->resize(900, 600);
        m_under = new QPushButton(QStringLiteral("Under"), m_window);
        m_under->setGeometry(10, 10, 120, 40);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void tearDown() override
    {
        delete m_window;
        m_window = nullptr;
        mirvanto::WindowTranslucency::setForTests(std::nullopt);
    }

private Q_SLOTS:

    void outsidePress_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("outsideCloses");
        QTest::addColumn<bool>("onTheDim"); // else beside the card, in the dialog's window
        QTest::newRow("dismissible, on the dim") << true << true << true;
        QTest::newRow("dismissible, beside the card") << true << true << false;
        QTest::newRow("busy, on the dim") << false << true << true;
        QTest::newRow("busy, beside the card") << false << true << false;
        QTest::newRow("a question, on the dim") << true << false << true;
        QTest::newRow("a question, beside the card") << true << false << false;
    }
    void outsidePress()
    {
        QFETCH(bool, dismissible);
        QFETCH(bool, outsideCloses);
        QFETCH(bool, onTheDim);
        QPointer<mirvanto::TilloraDialogShell> shell = openShell(dismissible, outsideCloses);
        QVERIFY(shell);
        QSignalSpy rejected(shell.data(), &QDialog::rejected);
        QSignalSpy underPressed(m_under, &QPushButton::pressed);
        if (onTheDim) {
            QWidget *dim = barrier();
            QVERIFY(dim && dim->isVisible());
            // The press lands where the window's own button is: the dim takes it.
            QWidget *hit = m_window->childAt(m_under->geometry().center());
            QCOMPARE(hit, dim);
            QTest::mouseClick(hit, Qt::LeftButton, {}, m_under->geometry().center());
        } else {
            const QRect card = shell->card()->geometry();
            QVERIFY(card.left() > 2);
            QTest::mouseClick(shell, Qt::LeftButton, {},
                              QPoint(card.left() / 2, card.center().y()));
        }
        QCOMPARE(underPressed.count(), 0);
        if (dismissible && outsideCloses) {
            QTRY_COMPARE(rejected.count(), 1);
            QVERIFY(!shell->isVisible());
        } else {
            QCOMPARE(rejected.count(), 0);
            QVERIFY(shell->isVisible());
        }
        if (dismissible && !outsideCloses) {
            // Escape still cancels a question.
            QTest::keyClick(shell, Qt::Key_Escape);
            QTRY_COMPARE(rejected.count(), 1);
        }
        delete shell;
    }

    // A confirmation (an approval's, say) stays until one of its buttons is pressed: a quick
    // second press on what opened it lands on the dim and leaves it open.
    void aConfirmationWaitsForItsButton()
    {
        auto asking = mirvanto::showTilloraConfirmDialog(m_window, QStringLiteral("Approve?"),
                                                         QStringLiteral("Approve it?"),
                                                         QStringLiteral("Approve"));
        QWidget *dialog = nullptr;
        const auto find = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("tilloraConfirmDialog") && w->isVisible())
                    return w;
            return static_cast<QWidget *>(nullptr);
        };
        QTRY_VERIFY(dialog = find());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QWidget *dim = barrier();
        QVERIFY(dim);
        QTest::mouseClick(dim, Qt::LeftButton, {}, m_under->geometry().center());
        QApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QVERIFY(!asking.isReady());
        mirvanto::test::click(
            mirvanto::test::findByName<QWidget>(dialog, QStringLiteral("confirmButton")));
        QVERIFY(mirvanto::test::waitForTask(std::move(asking)));
    }

    // With a dialog open over a dialog, a press on the window under both is the top one's:
    // the dialog under it stays.
    void aPressBelowTwoDialogsLeavesTheLowerOne()
    {
        QPointer<mirvanto::TilloraDialogShell> lower = openShell(true);
        QVERIFY(lower);
        auto *upper = new mirvanto::TilloraDialogShell(lower->card());
        new QVBoxLayout(upper->card());
        upper->card()->layout()->addWidget(new QPushButton(QStringLiteral("Top"), upper->card()));
        upper->open();
        QVERIFY(QTest::qWaitForWindowExposed(upper));
        QSignalSpy lowerRejected(lower.data(), &QDialog::rejected);
        QWidget *dim = barrier();
        QVERIFY(dim);
        QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(lowerRejected.count(), 0);
        QVERIFY(lower->isVisible());
        delete upper;
        delete lower;
    }

    // On X11 the press on the window under a modal dialog comes from the window system, which
    // Qt keeps from every widget: the dialog hears of it all the same. Runs where the platform
    // is xcb and xdotool is at hand (a virtual display: xvfb-run).
    void aWindowSystemPressOnTheBlockedWindow()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs the xcb platform");
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty()) QSKIP("needs xdotool");
        QPointer<mirvanto::TilloraDialogShell> shell = openShell(true);
        QVERIFY(shell);
        QSignalSpy rejected(shell.data(), &QDialog::rejected);
        QSignalSpy underPressed(m_under, &QPushButton::pressed);
        const QPoint at = m_window->mapToGlobal(m_under->geometry().center());
        QProcess::execute(xdotool,
                          {QStringLiteral("mousemove"), QString::number(at.x()),
                           QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(rejected.count(), 1);
        QCOMPARE(underPressed.count(), 0);
        delete shell;
    }

    // Once something was typed into one of its fields, a press outside or Escape asks before
    // the dialog throws it away: "Cancel" keeps the dialog and the text, "Discard" closes it.
    // A search field's query is no edit; a busy dialog closes on neither.
    void typedEditsAskBeforeDiscarding()
    {
        QPointer<mirvanto::TilloraDialogShell> shell = openShell(true);
        QVERIFY(shell);
        auto *search = new QLineEdit(shell->card());
        search->setPlaceholderText(QStringLiteral("Search products"));
        auto *name = new QLineEdit(shell->card());
        shell->card()->layout()->addWidget(search);
        shell->card()->layout()->addWidget(name);
        search->show();
        name->show();
        QSignalSpy rejected(shell.data(), &QDialog::rejected);
        QTest::keyClicks(search, QStringLiteral("soap"));
        QVERIFY(!shell->hasTypedEdits());
        QTest::keyClick(name, Qt::Key_Tab); // moves on, types nothing
        QVERIFY(!shell->hasTypedEdits());
        QTest::keyClicks(name, QStringLiteral("Amina"));
        QVERIFY(shell->hasTypedEdits());

        int asked = 0;
        QString answer = QStringLiteral("cancelButton");
        mirvanto::DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("tilloraConfirmDialog")) return;
            ++asked;
            auto *button = dialog->findChild<QAbstractButton *>(answer);
            if (button) button->click();
        });
        QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(asked, 1);
        QTest::qWait(20);
        QVERIFY(shell->isVisible());
        QCOMPARE(name->text(), QStringLiteral("Amina"));
        QCOMPARE(rejected.count(), 0);

        shell->setBusy(true);
        QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(name, Qt::Key_Escape);
        QTest::qWait(20);
        QCOMPARE(asked, 1);
        QVERIFY(shell->isVisible());
        shell->setBusy(false);

        answer = QStringLiteral("confirmButton");
        QTest::keyClick(name, Qt::Key_Escape);
        QTRY_COMPARE(rejected.count(), 1);
        QCOMPARE(asked, 2);
        delete shell;
    }

    // A press on the card's own controls is the dialog's, never a cancel.
    void aPressOnTheCardKeepsItOpen()
    {
        QPointer<mirvanto::TilloraDialogShell> shell = openShell(true);
        QVERIFY(shell);
        QSignalSpy rejected(shell.data(), &QDialog::rejected);
        auto *inside = shell->findChild<QPushButton *>(QStringLiteral("inside"));
        QSignalSpy clicked(inside, &QPushButton::clicked);
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QTest::mouseClick(shell->card(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(rejected.count(), 0);
        QVERIFY(shell->isVisible());
        delete shell;
    }
};

MIRVANTO_TEST_MAIN(TestDialogOutsidePress)
#include "tst_dialog_outside_press.moc"
