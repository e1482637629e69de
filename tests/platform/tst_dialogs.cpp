/*
 * Checks the coroutine helpers that show a dialog and resume with its code or a value read from
 * it. A DialogResponder::Scope supplies a callback that plays the user on the open dialog, while
 * waitForTask blocks the test until the awaited task ends. The responder is shared state that
 * lasts as long as its scope, so it has to be set before the dialog is awaited. The remaining
 * tests cover dialog lifetime, nested responders and mouse presses that follow a closing click.
 */
#include "support/test_main.h"

#include "platform/dialogs.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include <memory>

using namespace mirvanto;

namespace {

// A small dialog with a text field and OK / Cancel.
class NameDialog : public QDialog
{
public:
    explicit NameDialog(QWidget *parent = nullptr)
        : QDialog(parent)
    {
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        // The responders find the field by this name, so a change here must be made in their
        // findChild calls too.
        field->setObjectName("nameField");
        layout->addWidget(field);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QString name() const { return field->text(); }

    // Both widgets are children of the dialog, which deletes them; name() is therefore valid only
    // while the dialog lives.
    QLineEdit *field = nullptr;
    QDialogButtonBox *buttons = nullptr;
};

} // namespace

class DialogsTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void awaitDialogReturnsCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("deleteOnClose");
        QTest::newRow("accepted") << int(QDialog::Accepted) << false;
        QTest::newRow("rejected") << int(QDialog::Rejected) << false;
        // 7 is neither Rejected (0) nor Accepted (1), so the code must come through unchanged
        // rather than as a yes or no.
        QTest::newRow("custom code") << 7 << false;
        QTest::newRow("accepted, had WA_DeleteOnClose") << int(QDialog::Accepted) << true;
        QTest::newRow("rejected, had WA_DeleteOnClose") << int(QDialog::Rejected) << true;
    }
    void awaitDialogReturnsCode()
    {
        QFETCH(int, code);
        QFETCH(bool, deleteOnClose);
        QWidget parent;
        auto *dialog = new QDialog(&parent);
        // With this attribute Qt would delete the dialog on close by itself; the rows that set it
        // expect the same lifetime as the others.
        dialog->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        QPointer<QDialog> guard(dialog);
        DialogResponder::Scope responder([code](QDialog *d) { d->done(code); });

        QCOMPARE(test::waitForTask(awaitDialog(dialog)), code);
        QVERIFY(guard); // deleted later, not before the awaiting code resumed
        QVERIFY(!guard->isVisible());
        // Retries while running the event loop, which the deferred deletion needs before it can
        // happen.
        QTRY_VERIFY(guard.isNull());
    }

    void responderClicksButtonsAndResultIsRead()
    {
        QWidget parent;
        int seen = 0;
        DialogResponder::Scope responder([&seen](QDialog *d) {
            ++seen;
            QVERIFY(d->isVisible());
            auto *field = d->findChild<QLineEdit *>("nameField");
            QVERIFY(field);
            QTest::keyClicks(field, "Amina");
            auto *box = d->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });

        // The reader runs on the accepted dialog while it still exists, and its QString comes back
        // wrapped in an optional.
        auto name = test::waitForTask(
            awaitDialogResult(new NameDialog(&parent), [](NameDialog *d) { return d->name(); }));
        QCOMPARE(seen, 1);
        QCOMPARE(name, std::optional<QString>("Amina"));
    }

    void rejectedDialogGivesNoResult()
    {
        QWidget parent;
        DialogResponder::Scope responder([](QDialog *d) {
            auto *box = d->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        // Tells "never read" apart from "read, then thrown away", which the empty result alone
        // can't do.
        bool read = false;
        auto name =
            test::waitForTask(awaitDialogResult(new NameDialog(&parent), [&read](NameDialog *) {
                read = true;
                return 1;
            }));
        QCOMPARE(name, std::nullopt);
        QVERIFY(!read);
    }

    // An optional result comes back flat: the value read on accept, none for a cancel or a
    // read that gave none.
    void optionalResultIsFlattened_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("accepted") << true << "Amina" << std::optional<QString>("Amina");
        QTest::newRow("accepted, read none") << true << "" << std::optional<QString>();
        QTest::newRow("cancelled") << false << "Amina" << std::optional<QString>();
    }
    void optionalResultIsFlattened()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, expected);
        QWidget parent;
        DialogResponder::Scope responder([&](QDialog *d) {
            QTest::keyClicks(d->findChild<QLineEdit *>("nameField"), typed);
            auto *box = d->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        const std::optional<QString> name =
            test::waitForTask(awaitDialogValue(new NameDialog(&parent), [](NameDialog *d) {
                // The reader itself returns an optional. An accepted dialog with an empty field
                // must give plain nullopt, the same as a cancel, and not an outer optional that
                // holds an empty one.
                return d->name().isEmpty() ? std::nullopt : std::optional<QString>(d->name());
            }));
        QCOMPARE(name, expected);
    }

    // The second press of a double click whose first press closed the dialog does not reach
    // the window under it; a press after the double-click time does.
    void closingPressDoesNotReachTheWindowUnder_data()
    {
        QTest::addColumn<QDialogButtonBox::StandardButton>("button");
        QTest::newRow("ok") << QDialogButtonBox::Ok;
        QTest::newRow("cancel") << QDialogButtonBox::Cancel;
    }
    void closingPressDoesNotReachTheWindowUnder()
    {
        QFETCH(QDialogButtonBox::StandardButton, button);
        QWidget window;
        window.resize(400, 300);
        auto *row = new QPushButton(QStringLiteral("Row"), &window);
        // The button fills the window, so a click at its centre lands on it wherever the dialog
        // was.
        row->setGeometry(window.rect());
        int opened = 0;
        connect(row, &QPushButton::clicked, this, [&opened] { ++opened; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogResponder::Scope responder([button](QDialog *d) {
            auto *box = d->findChild<QDialogButtonBox *>();
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        });
        test::waitForTask(awaitDialog(new NameDialog(&window)));
        // The test clock keeps clicks apart by more than the double-click time: this press
        // follows the first at once, as in a double click.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        // Sent to the window rather than to the button, so it takes Qt's normal path for window
        // input. With the clock moved back it falls within the double-click time of the press that
        // closed the dialog, and the count stays 0.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->geometry().center());
        QCOMPARE(opened, 0);
        // Qt Test moves its mouse clock on after each release, so without another step back this
        // click counts as a separate one and gets through.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->geometry().center());
        QCOMPARE(opened, 1);
    }

    // A press that only led to the dialog (a field, before the key that closed it) keeps none.
    void keyClosedDialogKeepsNoPress()
    {
        QWidget window;
        window.resize(400, 300);
        auto *row = new QPushButton(QStringLiteral("Row"), &window);
        row->setGeometry(window.rect());
        int opened = 0;
        connect(row, &QPushButton::clicked, this, [&opened] { ++opened; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogResponder::Scope responder([](QDialog *d) {
            auto *field = d->findChild<QLineEdit *>("nameField");
            QTest::mouseClick(field, Qt::LeftButton);
            // Return triggers the dialog's default button, OK, so a key closes the dialog although
            // a mouse press came just before.
            QTest::keyClick(field, Qt::Key_Return);
        });
        test::waitForTask(awaitDialog(new NameDialog(&window)));
        // Puts the next click within the double-click time of the press on the field. It must
        // still reach the button, because that press didn't close the dialog.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->geometry().center());
        QCOMPARE(opened, 1);
    }

    void dialogDestroyedWhileOpenCompletesRejected()
    {
        auto parent = std::make_unique<QWidget>();
        auto *dialog = new QDialog(parent.get());
        // No responder: the dialog's parent goes away while it is open.
        QTimer::singleShot(0, [&parent] { parent.reset(); });
        // The timer fires once waitForTask runs the event loop, and deleting the parent deletes
        // the dialog with it. The wait must still end, with Rejected, instead of hanging on a
        // dialog that is gone.
        QCOMPARE(test::waitForTask(awaitDialog(dialog)), int(QDialog::Rejected));
    }

    void responderScopesNest()
    {
        QVERIFY(!DialogResponder::isSet());
        {
            DialogResponder::Scope outer([](QDialog *d) { d->accept(); });
            {
                // The inner responder takes over until its scope ends; the outer one then answers
                // again, so the next dialog is accepted.
                DialogResponder::Scope inner([](QDialog *d) { d->reject(); });
                QCOMPARE(test::waitForTask(awaitDialog(new QDialog)), int(QDialog::Rejected));
            }
            QCOMPARE(test::waitForTask(awaitDialog(new QDialog)), int(QDialog::Accepted));
        }
        QVERIFY(!DialogResponder::isSet());
        // A null dialog completes as Rejected with no responder set.
        QCOMPARE(test::waitForTask(awaitDialog(nullptr)), int(QDialog::Rejected));
    }
};

MIRVANTO_TEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
