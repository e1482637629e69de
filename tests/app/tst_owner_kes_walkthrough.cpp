// The owner of a business whose base currency is the Kenyan shilling opens the money screens in
// the program's window against the demo backend: purchases, expenses, services, inventory and
// the sales dashboard. Every amount they show is in the business's base, once: no dollar figure and
// no dollar sign anywhere on them.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/login_screen.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_text_field.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QRegularExpression>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Runs the demo backend with KES as its base currency, signs the owner in once through the login
// screen, and then visits one money screen per data row in that same window. A row pushes its
// route over /admin, waits until the network is idle and an amount in the base can be read, then
// searches the shown texts for dollars. The rows share the backend, the window and the session, so
// each starts from /admin and goes back to it. Nothing here works before initTestCase() has signed
// in.
class TestOwnerKesWalkthrough : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    TestOwnerKesWalkthrough()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    // Made in initTestCase() and released in cleanupTestCase() before the backend stops; null when
    // the case was skipped.
    std::unique_ptr<MirvantoBootstrap> m_window;

    // Null until the window and its app exist, so the sign-in wait tests it before use. The data
    // rows use it unchecked, because they run only after that wait has passed.
    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // What a person reads on the window: its labels, buttons and fields, and the cells of its
    // tables.
    QStringList shownTexts() const
    {
        // Goes through every widget under the window and drops the ones hidden within it, so a
        // screen kept hidden beneath the current one adds nothing.
        QStringList texts;
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(m_window.get())) continue;
            const QString text = widgetText(w).trimmed();
            if (!text.isEmpty()) texts << text;
            // Table cells are painted by the view and are no widgets of their own, so their text
            // is read from the model. At most 40 top rows are taken: a table of 100 rows gives its
            // first 40.
            if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
                const QAbstractItemModel *model = view->model();
                for (int r = 0; r < std::min(model->rowCount(), 40); ++r)
                    for (int c = 0; c < model->columnCount(); ++c)
                        texts << model->index(r, c).data().toString();
            }
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(
            m_backend.start(&error, {QStringLiteral("--base-currency"), QStringLiteral("KES")}),
            qPrintable(error));
        // The backend's address can be asked for only once it has started, and the session must
        // point there before the window is built.
        resetSession(m_backend.url());
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1400, 950);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isReady());
        LoginScreen *screen = nullptr;
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), "owner");
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), "demo-owner");
        click(findByName(screen, "loginButton"));
        // The list must be exactly /admin, so a login screen left beneath the home would fail
        // here. The sign-in waits on the backend, hence 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/admin"}, 15000);
        QVERIFY(waitForTheSignedInBranch());
    }

    void cleanupTestCase()
    {
        // QtTest calls this even when initTestCase() skipped, which is why the window and the
        // backend are both checked. The logout needs the server, so it comes before the stop.
        if (m_window) waitForTask(authProvider()->logout());
        m_window.reset();
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    void eachAmountIsInTheBase_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("sales dashboard") << "/admin/sales";
        QTest::newRow("purchases") << "/admin/purchases";
        QTest::newRow("expenses") << "/admin/expenses";
        QTest::newRow("services") << "/admin/services";
        QTest::newRow("inventory") << "/admin/inventory";
    }
    void eachAmountIsInTheBase()
    {
        QFETCH(QString, route);
        // A check that fails leaves its row before the pop() at the end, with its screen still on
        // the stack. This brings the next row back to /admin, so one failure does not spread.
        if (nav()->currentRouteName() != QStringLiteral("/admin"))
            nav()->replaceAll(QStringLiteral("/admin"));
        QTRY_COMPARE(nav()->currentRouteName(), QStringLiteral("/admin"));
        nav()->push(route);
        QTRY_COMPARE(nav()->currentRouteName(), route);
        // The screen's figures have come: an amount in the base currency is on it.
        static const QRegularExpression base(QStringLiteral("KES|KSh"));
        // Either half alone could pass too soon: the network is also idle before the first request
        // goes out, and a first KES amount may show while others are loading.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle() && shownTexts().join(' ').contains(base),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        // Matches the sign anywhere and USD as a whole word: "$12" and "USD 12.00" are caught,
        // "USDT" is not.
        static const QRegularExpression dollars(QStringLiteral("\\$|\\bUSD\\b"));
        QStringList wrong;
        for (const QString &text : shownTexts())
            if (text.contains(dollars)) wrong << text;
        // Taken before the check, so a failing row leaves a picture too.
        saveScreenshot(m_window.get(),
                       QStringLiteral("owner_kes_%1").arg(QString(QTest::currentDataTag())));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 8).join(QStringLiteral(" | "))));
        nav()->pop();
        QTRY_COMPARE(nav()->currentRouteName(), QStringLiteral("/admin"));
    }
};

MIRVANTO_TEST_MAIN(TestOwnerKesWalkthrough)
#include "tst_owner_kes_walkthrough.moc"
