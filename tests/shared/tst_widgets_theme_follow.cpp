// The shared widgets' dialogs and floating pieces, opened in light, follow a switch to dark and
// back: none keeps a colour of the theme it was built in.

#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/widgets/tillora_account_entries.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_currency_picker.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_sidebar_item.h"
#include "shared/widgets/tillora_time_picker.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// A single data-driven case builds the piece named in its row and passes it to checkFollowsTheme.
// Pieces opened by an awaited call are reached through a DialogResponder while the call is
// pending; the date range, date and time dialogs are built on the stack and checked directly.
class TestWidgetsThemeFollow : public mirvanto::test::TestCase
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    // Opens the dialog that `open` awaits and checks it while it is shown.
    template <typename Open> void checkDialog(const QString &name, Open open)
    {
        // Stays false if no dialog ever opens, so a call that returns early fails the test and
        // does not pass unchecked.
        bool checked = false;
        // Must be in place before open() runs, because the dialog appears inside the wait below.
        // Rejecting the dialog ends the awaited call, and without that waitForTask would have
        // nothing to return for.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            checked = true;
            checkFollowsTheme(dialog, name);
            dialog->reject();
        });
        waitForTask(open());
        QVERIFY(checked);
    }

protected:
    void setUp() override
    {
        // Fixes today, so the calendars look the same on whatever day the test runs. The date
        // dialog below opens on this same day.
        TilloraCalendar::setTodayForTests(QDate(2025, 3, 12));
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void tearDown() override { m_window.reset(); }

private Q_SLOTS:
    void followsThemeSwitch_data()
    {
        QTest::addColumn<QString>("piece");
        // The value picks the branch in followsThemeSwitch and also becomes part of the name given
        // to the check. The date_dialog value has no branch of its own and falls into the final
        // else, as a misspelt value would, so a new piece needs its branch added there.
        QTest::newRow("module frame menu button") << "module_frame_menu";
        QTest::newRow("account selector") << "account_selector";
        QTest::newRow("currency picker") << "currency_picker";
        QTest::newRow("date range dialog") << "date_range_dialog";
        QTest::newRow("date dialog") << "date_dialog";
        QTest::newRow("time dialog") << "time_dialog";
        QTest::newRow("search picker") << "search_picker";
        QTest::newRow("search picker, nothing found") << "search_picker_empty";
    }
    void followsThemeSwitch()
    {
        QFETCH(QString, piece);
        const QString name = QStringLiteral("widgets_") + piece;
        QWidget *window = m_window.get();
        if (piece == "module_frame_menu") {
            // A narrow frame: the raised square of the menu button over its header.
            TilloraModuleFrame::Options options;
            options.name = QStringLiteral("themed");
            options.sidebarTitle = QStringLiteral("Themed");
            options.floatingMenuButton = true;
            // A child of the window, so it goes when tearDown resets the window.
            auto *frame = new TilloraModuleFrame(options, window);
            frame->setContent(new QLabel(QStringLiteral("pages")));
            frame->setHeaders(new QLabel(QStringLiteral("wide")),
                              new QLabel(QStringLiteral("narrow")));
            frame->setEntries({sidebarItem(QStringLiteral("home"), QStringLiteral("Home"), [] {})});
            // No layout ties the frame to the window, so both are resized by hand to the narrow
            // width.
            window->resize(420, 700);
            frame->resize(420, 700);
            frame->show();
            // The button may not exist, or not be visible, right after show(), so both are waited
            // for. Checking earlier could miss the very piece this row is about.
            QTRY_VERIFY(frame->menuButton() && frame->menuButton()->isVisible());
            checkFollowsTheme(window, name);
        } else if (piece == "account_selector") {
            checkDialog(name, [window] {
                // The second account has a null text where the first has its balance, so an entry
                // with that text and one without it are both checked.
                return tillora_accounts::selectAccount(
                    window,
                    {{QStringLiteral("Cash drawer"), QStringLiteral("Balance 120.00 USD"),
                      QStringLiteral("USD")},
                     {QStringLiteral("Harbour bank"), QString(), QStringLiteral("SLSH")}},
                    QStringLiteral("themedAccounts"), QStringLiteral("themedAccountList"));
            });
        } else if (piece == "currency_picker") {
            checkDialog(name, [window] {
                return showTilloraCurrencyPicker(window, TilloraCurrencies::builtIn(),
                                                 QStringLiteral("USD"));
            });
        } else if (piece == "date_range_dialog") {
            // Lives on the stack and is opened with show(), which returns at once, so the check
            // can run right after it. No answer is awaited, and the dialog is destroyed when the
            // branch ends.
            TilloraDateRangeDialog dialog(window, std::nullopt, QDate(2020, 1, 1),
                                          QDate(2030, 12, 31), {});
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            checkFollowsTheme(&dialog, name);
        } else if (piece == "time_dialog") {
            TilloraTimeDialog dialog(window, QTime(9, 30), QStringLiteral("Choose time"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            checkFollowsTheme(&dialog, name);
        } else if (piece.startsWith("search_picker")) {
            // Both search rows come through here, and the suffix alone decides whether the loader
            // finds anything: search_picker gives two people, search_picker_empty an empty list.
            const bool empty = piece.endsWith("empty");
            // The argument is unnamed and ignored, so every load gives the same rows. The captured
            // flag lives in the lambda object and not in the coroutine's frame, so a lambda must
            // stay alive while its load runs.
            const auto loader = [empty](std::optional<QString>) -> QCoro::Task<QList<QJsonObject>> {
                if (empty) co_return QList<QJsonObject>{};
                co_return QList<QJsonObject>{QJsonObject{{"name", "Amina Yusuf"},
                                                         {"phone", "+252 63 456 7890"},
                                                         {"initials", "AY"}},
                                             QJsonObject{{"name", "Bile Trading"},
                                                         {"phone", "+252 63 000 1006"},
                                                         {"initials", "BT"}}};
            };
            // Builds a reader for one key of a row; a row without that key gives an empty string.
            // Only the pointer is captured, which is fine for the string literals passed below but
            // would dangle for a temporary string.
            const auto field = [](const char *key) {
                return [key](const QJsonObject &row) { return row.value(key).toString(); };
            };
            bool checked = false;
            DialogResponder::Scope responder([&](QDialog *dialog) {
                // The cast is not checked at run time and relies on the dialog being the picker
                // that the call below opens.
                auto *picker = static_cast<TilloraAsyncSearchPicker *>(dialog);
                // The rows, or the notice that nothing was found, have to be in place first.
                // Otherwise the check would see the picker while it is still loading.
                QTRY_VERIFY(!picker->isLoading());
                // Unlike in checkDialog, the flag takes the check's own result, so the final
                // QVERIFY fails both when the picker never opened and when it kept an old colour.
                checked = checkFollowsTheme(dialog, name);
                dialog->reject();
            });
            waitForTask(showAsyncSearchPicker(window, QStringLiteral("person"), field("name"),
                                              loader, QStringLiteral("Select Customer"),
                                              field("phone"), field("initials")));
            QVERIFY(checked);
        } else {
            TilloraDateDialog dialog(window, QDate(2025, 3, 12), QDate(2020, 1, 1),
                                     QDate(2030, 12, 31));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            checkFollowsTheme(&dialog, name);
        }
    }
};

MIRVANTO_TEST_MAIN(TestWidgetsThemeFollow)
#include "tst_widgets_theme_follow.moc"
