/*
 * Drives chooseInTitledDialog from opening to answer, checking the rows and dividers it lays out
 * and the index it returns. A responder is installed before the dialog is asked for; it notes the
 * list's column and then clicks a row or rejects the dialog. Waiting for the task lets that
 * exchange run, and the recorded column and the answer are compared afterwards. Each case gets a
 * fresh, exposed window as the dialog's parent.
 */
#include "shared/ui/tillora_choice_dialog.h"

#include "platform/dialogs.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QLayout>
#include <QPushButton>

using namespace mirvanto;

class TestChoiceDialog : public mirvanto::test::TestCase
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
        delete m_window;
        m_window = nullptr;
    }

private Q_SLOTS:
    void picksTheTappedRow_data()
    {
        QTest::addColumn<int>("dividers");
        QTest::addColumn<int>("tapped"); // -1: dismissed
        QTest::addColumn<QStringList>("column");
        const QStringList between{"row0", "divider", "row1", "divider", "row2"};
        const QStringList afterEach{"row0", "divider", "row1", "divider", "row2", "divider"};
        QTest::newRow("between, last row") << int(TilloraChoiceDividers::Between) << 2 << between;
        // The enum is cast because the column is an int. A tapped value of -1 stands for a
        // dismissal, which must come back as no index.
        QTest::newRow("between, dismissed") << int(TilloraChoiceDividers::Between) << -1 << between;
        QTest::newRow("after each, first row")
            << int(TilloraChoiceDividers::AfterEach) << 0 << afterEach;
    }

    void picksTheTappedRow()
    {
        QFETCH(int, dividers);
        QFETCH(int, tapped);
        QFETCH(QStringList, column);
        QStringList seen;
        // Must be in place before the dialog opens, and stay alive until the task has ended,
        // because the lambda refers to this function's locals.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("chooser"));
            auto *list = dialog->findChild<QWidget *>(QStringLiteral("chooserList"));
            QVERIFY(list);
            for (int i = 0; i < list->layout()->count(); ++i) {
                QWidget *w = list->layout()->itemAt(i)->widget();
                // Whatever isn't named as a row counts as a divider, so the dividers need no name
                // of their own.
                seen << (w->objectName().startsWith(QLatin1String("row"))
                             ? w->objectName()
                             : QStringLiteral("divider"));
            }
            if (tapped < 0)
                dialog->reject();
            else
                list->findChild<QPushButton *>(QStringLiteral("row%1").arg(tapped))->click();
        });
        TilloraTitledDialog::Options options;
        options.title = QStringLiteral("Select account");
        TilloraChoiceRow makeRow = [](int index, QWidget *list, const std::function<void()> &pick) {
            auto *row = new QPushButton(QStringLiteral("Account %1").arg(index), list);
            row->setObjectName(QStringLiteral("row%1").arg(index));
            // The row reports its own tap by calling pick; the test passes no index back, so the
            // answer shows which row each pick was made for.
            QObject::connect(row, &QPushButton::clicked, row, pick);
            return row;
        };
        const std::optional<int> picked = test::waitForTask(chooseInTitledDialog(
            m_window, options, QStringLiteral("chooser"), QStringLiteral("chooserList"), 3, makeRow,
            TilloraChoiceDividers(dividers)));
        QCOMPARE(seen, column);
        // Compares optionals, so a dismissal can't be mistaken for row 0.
        QCOMPARE(picked, tapped < 0 ? std::nullopt : std::optional<int>(tapped));
    }
};

MIRVANTO_TEST_MAIN(TestChoiceDialog)

#include "tst_choice_dialog.moc"
