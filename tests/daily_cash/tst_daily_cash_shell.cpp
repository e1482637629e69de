#include "core/network/api_client.h"
#include "features/admin/daily_cash/daily_cash_access.h"
#include "features/admin/daily_cash/daily_cash_closing_page.h"
#include "features/admin/daily_cash/daily_cash_count_list_page.h"
#include "features/admin/daily_cash/daily_cash_module.h"
#include "features/admin/daily_cash/daily_cash_nav.h"
#include "features/admin/daily_cash/daily_count_page.h"
#include "features/admin/daily_cash/new_session_tab.h"
#include "features/admin/daily_cash/session_history_tab.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <optional>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

SalesAccessPtr withCodes(QStringList codes)
{
    return SalesAccess::fromPermissionCodes(false, QSet<QString>(codes.begin(), codes.end()));
}

QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// A page inside a sales access scope, the way the sales workspace hosts it.
template <class Page> struct Scoped
{
    explicit Scoped(SalesAccessPtr access)
        : page(new Page)
        , scope(std::move(access), page)
    {
        scope.resize(1200, 800);
        scope.show();
    }
    Page *page;
    SalesAccessScope scope;
};

// The module's sessions screen once its history shows the open session and the closed one;
// null when it does not come.
SessionScreen *sessionsShown(DailyCashModule &module)
{
    if (!waitFor([&] { return module.findChild<SessionScreen *>() != nullptr; })) return nullptr;
    SessionScreen *screen = module.findChild<SessionScreen *>();
    SessionHistoryTab *history = screen->history();
    if (!waitFor([&] {
            return !history->isLoading() && !history->isCurrentLoading() &&
                   history->inView().size() == 2;
        }))
        return nullptr;
    return screen;
}

// Goes to the closing page and waits until its count list has loaded; null when it does not.
DailyCashCountListPage *closingShown(DailyCashModule &module)
{
    module.go(DailyCashNav::kClosing);
    DailyCashCountListPage *counts = nullptr;
    if (!waitFor([&] {
            auto *closing = module.findChild<DailyCashSessionClosingPage *>();
            return closing && (counts = closing->countList());
        }))
        return nullptr;
    if (!waitFor([&] { return !counts->isLoading(); })) return nullptr;
    return counts;
}

// Answers the closing page's new count dialog: once its count has loaded, `check` sees it, then
// it is dismissed; any other dialog is accepted.
void answerNewCountDialog(const std::function<void(QDialog *)> &check)
{
    DialogResponder::set([check](QDialog *d) {
        if (d->objectName() != QStringLiteral("newCountDialog")) {
            d->accept();
            return;
        }
        if (auto *count = d->findChild<DailyCountPage *>())
            QTRY_VERIFY(!count->isLoading() && count->selectedSessionId());
        check(d);
        d->reject();
    });
}

} // namespace

class TestDailyCashShell : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "counts/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
    }

    // An open session with two counts, today's approved count, one cash drawer in USD.
    void serveAnOpenSession()
    {
        const QJsonObject session{
            {"id", 7},
            {"business", 1},
            {"user", 2},
            {"business_name", "Demo Traders"},
            {"shift", 1},
            {"user_username", "amina"},
            {"status", "open"},
            {"opened_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
            {"shift_name", "Morning Shift of the main branch"},
            {"shift_start_time", "08:00:00"},
            {"shift_end_time", "16:00:00"},
            {"session_label", "Till A, ground floor by the entrance"},
            {"counts_count", "2"},
            {"opening_expected_usd", "125.50"},
            {"closing_difference_usd", -3.5}};
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{session, session}));
        m_server.on("GET", "sessions/current/", FakeReply::json(200, session));
        m_server.on("GET", "counts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"date", today},
                                                                {"status", "APPROVED"},
                                                                {"total_counted_usd", "200.00"},
                                                                {"expected_usd", "190.00"},
                                                                {"difference_usd", "10.00"},
                                                                {"base_currency", "USD"}}}));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                     {"enabled_currencies", QJsonArray{"USD"}}}));
        m_server.on("GET", "countable-accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Main Store cash drawer"},
                                                                {"currency", "USD"},
                                                                {"type", "CASH_DRAWER"},
                                                                {"is_active", true}}}));
        m_server.on("GET", "expected-preview/",
                    FakeReply::json(200, QJsonObject{{"expected_usd", "200.00"}}));
    }

private Q_SLOTS:
    // Approval closes the session on the server, so in the admin shell it needs its own right:
    // only the owner holds it by role; the other admitted roles need it in their snapshot, and
    // a role the shell does not admit gets nothing.
    void approvalNeedsItsOwnRight_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("snapshot"); // 0 none, 1 without approval, 2 with it
        QTest::addColumn<bool>("count");
        QTest::addColumn<bool>("approve");
        QTest::newRow("owner") << "business_owner" << 0 << true << true;
        QTest::newRow("manager spelling") << "manager" << 0 << true << true;
        QTest::newRow("staff, no snapshot") << "staff" << 0 << true << false;
        QTest::newRow("admin, snapshot without") << "business_admin" << 1 << true << false;
        QTest::newRow("admin, snapshot with") << "business_admin" << 2 << true << true;
        QTest::newRow("branch manager with") << "branch_manager" << 2 << true << true;
        QTest::newRow("cashier") << "cashier" << 2 << false << false;
        QTest::newRow("no role") << "" << 2 << false << false;
    }
    void approvalNeedsItsOwnRight()
    {
        QFETCH(QString, role);
        QFETCH(int, snapshot);
        QFETCH(bool, count);
        QFETCH(bool, approve);
        EmployeePermissionSnapshot snap;
        if (snapshot == 2) snap.permissions.insert(DailyCashAccess::kApprove);
        const std::optional<QString> r = role.isEmpty() ? std::nullopt : std::optional(role);
        const SalesAccessPtr access = DailyCashAccess::forAdminRole(r, snapshot ? &snap : nullptr);
        QCOMPARE(access->can(QStringLiteral("dailycash.count.create")), count);
        QCOMPARE(access->can(QStringLiteral("dailycash.count.report")), count);
        QCOMPARE(access->can(QStringLiteral("dailycash.sessions.create")), count);
        QCOMPARE(access->can(DailyCashAccess::kApprove), approve);
    }

    // The sidebar switches sections and builds each page anew; choosing the shown section only
    // closes the drawer; the window's width decides between the docked sidebar and the drawer.
    void shellSectionsAndDrawer()
    {
        DailyCashModule module(SalesAccess::admin(), QString());
        module.resize(1000, 700);
        module.show();
        QTRY_VERIFY(module.frame()->isWide());
        QCOMPARE(module.currentRoute(), DailyCashNav::kSessions);
        QTRY_VERIFY(module.findChild<SessionScreen *>());
        QPointer<SessionScreen> first = module.findChild<SessionScreen *>();
        module.go(DailyCashNav::kClosing);
        QTRY_VERIFY(module.findChild<DailyCashSessionClosingPage *>());
        QTRY_VERIFY(!first);
        QVERIFY(showsText(&module, QStringLiteral("Session Closing")));
        module.go(DailyCashNav::kSessions);
        QTRY_VERIFY(module.findChild<SessionScreen *>());
        saveScreenshot(&module, QStringLiteral("daily_cash_shell_sessions"));

        module.resize(999, 700);
        QTRY_VERIFY(!module.frame()->isWide());
        module.frame()->openDrawer();
        QTRY_VERIFY(module.frame()->isDrawerOpen());
        QPointer<SessionScreen> shown = module.findChild<SessionScreen *>();
        module.go(DailyCashNav::kSessions);
        QTRY_VERIFY(!module.frame()->isDrawerOpen());
        QCOMPARE(module.findChild<SessionScreen *>(), shown.data());
    }

    // The sessions screen and its New Session sheet, and the closing page and its count dialog,
    // fit at every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        serveAnOpenSession();
        DailyCashModule module(SalesAccess::admin(), QString());
        module.resize(fitWidths().first(), 900);
        module.show();
        QVERIFY(sessionsShown(module));
        if (!checkFitsAtEveryWidth(&module, QStringLiteral("fit_daily_cash_sessions"), 900, dark))
            return;
        QStringList checked;
        DialogResponder::set([&](QDialog *d) {
            if (auto *count = d->findChild<DailyCountPage *>())
                QTRY_VERIFY(!count->isLoading() && count->selectedSessionId());
            if (checkFitsAtEveryWidth(d, QStringLiteral("fit_") + d->objectName(), 800, dark))
                checked << d->objectName();
            d->reject();
        });
        module.resize(fitWidths().first(), 900);
        waitForTask(module.findChild<SessionScreen *>()->openNewSession());
        QVERIFY(closingShown(module));
        DialogResponder::clear();
        if (!checkFitsAtEveryWidth(&module, QStringLiteral("fit_daily_cash_closing"), 900, dark))
            return;
        answerNewCountDialog([&](QDialog *d) {
            if (checkFitsAtEveryWidth(d, QStringLiteral("fit_") + d->objectName(), 800, dark))
                checked << d->objectName();
        });
        module.resize(fitWidths().first(), 900);
        waitForTask(module.findChild<DailyCashSessionClosingPage *>()->openNewCountDialog());
        DialogResponder::clear();
        QCOMPARE(checked, (QStringList{QStringLiteral("newSessionSheet"),
                                       QStringLiteral("newCountDialog")}));
    }

    // Opened in light, the sessions screen and the closing page follow a switch to dark and
    // back.
    void followsThemeSwitch()
    {
        serveAnOpenSession();
        DailyCashModule module(SalesAccess::admin(), QString());
        module.resize(1200, 800);
        module.show();
        QVERIFY(sessionsShown(module));
        if (!checkFollowsTheme(&module, QStringLiteral("daily_cash_sessions"))) return;
        QVERIFY(closingShown(module));
        if (!checkFollowsTheme(&module, QStringLiteral("daily_cash_closing"))) return;
        bool followed = false;
        answerNewCountDialog([&](QDialog *d) {
            followed = checkFollowsTheme(d, QStringLiteral("daily_cash_count"));
        });
        waitForTask(module.findChild<DailyCashSessionClosingPage *>()->openNewCountDialog());
        DialogResponder::clear();
        QVERIFY(followed);
    }

    // Opened in light, the new session sheet (showing the open session), the history's table
    // settings, filters and a session's details, and the counts' filters and a count's details
    // follow a switch to dark and back.
    void dialogsFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("new session") << "daily_cash_new_session";
        QTest::newRow("table settings") << "daily_cash_table_settings";
        QTest::newRow("history filters") << "daily_cash_history_filters";
        QTest::newRow("session details") << "daily_cash_session_details";
        QTest::newRow("count filters") << "daily_cash_count_filters";
        QTest::newRow("count details") << "daily_cash_count_details";
    }
    void dialogsFollowThemeSwitch()
    {
        QFETCH(QString, dialog);
        serveAnOpenSession();
        DailyCashModule module(SalesAccess::admin(), QString());
        module.resize(1200, 800);
        module.show();
        SessionScreen *screen = sessionsShown(module);
        QVERIFY(screen);
        SessionHistoryTab *history = screen->history();
        DailyCashCountListPage *counts = nullptr;
        if (dialog.startsWith(QStringLiteral("daily_cash_count"))) {
            counts = closingShown(module);
            QVERIFY(counts);
            QTRY_VERIFY(!counts->rows().isEmpty());
        }
        bool followed = false;
        DialogResponder::Scope respond([&](QDialog *d) {
            if (auto *tab = d->findChild<NewSessionTab *>())
                QTRY_VERIFY(!tab->isLoading() && tab->findChild<QWidget *>("newSessionStatus"));
            followed = checkFollowsTheme(d, dialog);
            d->reject();
        });
        if (dialog == QStringLiteral("daily_cash_new_session"))
            waitForTask(screen->openNewSession());
        else if (dialog == QStringLiteral("daily_cash_table_settings"))
            waitForTask(history->showColumnSettings());
        else if (dialog == QStringLiteral("daily_cash_history_filters"))
            waitForTask(history->showFilterDialog());
        else if (dialog == QStringLiteral("daily_cash_session_details"))
            waitForTask(history->showSessionDetailsDialog(history->inView().first()));
        else if (dialog == QStringLiteral("daily_cash_count_filters"))
            waitForTask(counts->showFilterDialog());
        else
            waitForTask(counts->showCountDetailsDialog(counts->rows().first()));
        QVERIFY(followed);
    }

    // "New Session" shows only with the right to open sessions; its sheet holds the open-session
    // tab. A press without the right warns and opens nothing.
    void sessionScreenNewSession()
    {
        {
            Scoped<SessionScreen> denied(withCodes({QStringLiteral("dailycash.sessions.view")}));
            auto *fab = findByName<TilloraButton>(denied.page, QStringLiteral("sessionScreenNew"));
            QTRY_VERIFY(!fab->isVisible());
            waitForTask(denied.page->openNewSession());
            QCOMPARE(toastText(),
                     QStringLiteral("You do not have permission to open Daily Cash sessions."));
        }
        Scoped<SessionScreen> allowed(withCodes({QStringLiteral("dailycash.sessions.create")}));
        auto *fab = findByName<TilloraButton>(allowed.page, QStringLiteral("sessionScreenNew"));
        QTRY_VERIFY(fab->isVisible());
        bool sawTab = false;
        DialogResponder::Scope respond([&](QDialog *d) {
            QCOMPARE(d->objectName(), QStringLiteral("newSessionSheet"));
            sawTab = d->findChild<NewSessionTab *>() != nullptr;
            auto *shell = static_cast<TilloraDialogShell *>(d);
            QVERIFY(shell->card()->height() <= int(shell->hostSize().height() * 0.68) + 1);
            click(findByName(d, QStringLiteral("newSessionSheetClose")));
        });
        waitForTask(allowed.page->openNewSession());
        QVERIFY(sawTab);
    }

    // The count dialog's size: narrow screens keep 9 px a side and 92 % of the height; wide
    // ones hold 720..980 px and 86 %.
    void countDialogSize_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("wide") << QSize(1200, 800) << QSize(980, 688);
        QTest::newRow("narrow") << QSize(500, 800) << QSize(482, 736);
        QTest::newRow("just wide") << QSize(600, 700) << QSize(584, 602);
    }
    void countDialogSize()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, maximum);
        QCOMPARE(DailyCashSessionClosingPage::dialogMaximum(screen), maximum);
    }

    // Without the count right there is no "New Session Closing" and the list's own "New Count"
    // warns. With it the dialog holds the count editor, and closing it without saving still
    // builds the list anew, which loads again.
    void closingPageNewCount()
    {
        {
            Scoped<DailyCashSessionClosingPage> denied(
                withCodes({QStringLiteral("dailycash.count.report")}));
            QTRY_VERIFY(!findByName(denied.page, QStringLiteral("closingPageNew"))->isVisible());
            waitForTask(denied.page->countList()->newCountPressed());
            QCOMPARE(toastText(),
                     QStringLiteral("You do not have permission to create Daily Cash counts."));
        }
        Scoped<DailyCashSessionClosingPage> allowed(SalesAccess::admin());
        QTRY_VERIFY(findByName(allowed.page, QStringLiteral("closingPageNew"))->isVisible());
        QTRY_COMPARE(m_server.requestsTo("GET", "counts/").size(), 1);
        QPointer<DailyCashCountListPage> before = allowed.page->countList();
        bool sawEditor = false;
        DialogResponder::Scope respond([&](QDialog *d) {
            QCOMPARE(d->objectName(), QStringLiteral("newCountDialog"));
            sawEditor = d->findChild<DailyCountPage *>() != nullptr;
            QVERIFY(showsText(d, QStringLiteral("Session Closing")));
            d->reject();
        });
        waitForTask(allowed.page->openNewCountDialog());
        QVERIFY(sawEditor);
        QCOMPARE(allowed.page->rebuildCounter(), 1);
        QTRY_VERIFY(!before);
        QVERIFY(allowed.page->countList());
        QTRY_COMPARE(m_server.requestsTo("GET", "counts/").size(), 2);

        allowed.scope.resize(560, 800);
        QTRY_COMPARE(
            findByName<TilloraButton>(allowed.page, QStringLiteral("closingPageNew"))->label(),
            QString());
    }

    // While the count saves, its dialog stays open: neither its close button nor Escape takes
    // away the figures on their way to the server.
    void closingDialogStaysOpenWhileSaving()
    {
        serveAnOpenSession();
        // No count of the day yet: the one served above is approved, and a page that read it
        // first would refuse to save at all.
        m_server.on("GET", "counts/", FakeReply::json(200, QJsonArray{}));
        m_server.on(
            "POST", "counts/",
            FakeReply::json(201, QJsonObject{{"id", 41}, {"status", "DRAFT"}}).delayed(1500));
        Scoped<DailyCashSessionClosingPage> page(SalesAccess::admin());
        bool stayedOpen = false;
        DialogResponder::Scope respond([&](QDialog *d) {
            if (d->objectName() != QStringLiteral("newCountDialog")) {
                d->accept(); // the open session, chosen
                return;
            }
            QPointer<QDialog> dialog(d);
            // A check that fails closes the dialog, so the test ends instead of waiting on it.
            auto closeOnExit = qScopeGuard([&dialog] {
                if (dialog && dialog->isVisible()) dialog->reject();
            });
            auto *count = d->findChild<DailyCountPage *>();
            QVERIFY(count);
            QTRY_VERIFY(!count->isLoading() && count->selectedSessionId());
            // The save starts once the page has what it needs (its rates may come after the
            // session's figures): ask again until it does.
            std::optional<QCoro::Task<bool>> saving;
            QTRY_VERIFY([&] {
                if (!count->isBusy()) saving.emplace(count->saveDraft(true));
                return count->isBusy();
            }());
            QPointer<QWidget> close = findByName<QWidget>(d, QStringLiteral("newCountDialogClose"));
            QTest::mouseClick(close, Qt::LeftButton);
            if (dialog) QTest::keyClick(dialog, Qt::Key_Escape);
            QTest::qWait(50);
            stayedOpen = dialog && dialog->isVisible() && dialog->result() == 0;
            waitForTask(std::move(*saving));
            if (!dialog) return;
            QVERIFY(!count->isBusy());
            QVERIFY(close->isEnabled());
        });
        waitForTask(page.page->openNewCountDialog());
        QVERIFY(stayedOpen);
        QCOMPARE(m_server.requestsTo("POST", "counts/").size(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestDailyCashShell)
#include "tst_daily_cash_shell.moc"
