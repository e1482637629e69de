/*
 * Drives a stack of page widgets by route name and checks what each change does to the stack, the
 * signals and the pushes still waiting. A push is a coroutine that finishes when its page leaves:
 * with the popped value, or with an invalid QVariant when the page is replaced or deleted. Guarded
 * pages add a question that the test answers by emitting a signal, and a module screen nests a
 * second navigator, so lookups and leave questions are checked across levels. Stack changes are
 * mostly visible at once, while results and deletions need the event loop and are polled.
 */
#include "support/test_main.h"

#include "platform/module_nav.h"
#include "platform/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>

using namespace mirvanto;

namespace {

// A page that shows its route and remembers its arguments.
class Page : public QLabel
{
public:
    explicit Page(const RouteArgs &args)
        : QLabel(args.name)
        , arguments(args.arguments)
    {
        setObjectName(args.name);
    }
    QVariantMap arguments;
};

// Builds pages without a parent: the navigator takes them over and deletes them once they leave
// the stack, which the QPointer checks below rely on.
RouteFactory pageFactory()
{
    return [](const RouteArgs &args) { return new Page(args); };
}

// Starts a push and keeps its outcome, so a test can check it once the page went.
struct PendingPush
{
    // Tells a push that finished without a result from one that still waits, as `result` is
    // invalid in both cases.
    bool done = false;
    QVariant result;
};

// The state is shared by the callback and the caller, so it stays valid whichever of them goes
// first. `nav` is the context of the callback, so nothing is recorded once the navigator is
// destroyed; tests that destroy it keep the task itself instead.
std::shared_ptr<PendingPush> startPush(Navigator &nav, const QString &name,
                                       const QVariantMap &args = {})
{
    auto pending = std::make_shared<PendingPush>();
    QCoro::connect(nav.push(name, args), &nav, [pending](const QVariant &result) {
        pending->done = true;
        pending->result = result;
    });
    return pending;
}

// A module screen: a page that owns a nested navigator.
class ModuleScreen : public QWidget
{
public:
    // Fills the nested navigator while the screen is being built, so `inner` already has
    // "/dashboard" as its current page when a route factory returns the screen.
    explicit ModuleScreen(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        inner = new Navigator(this);
        inner->setObjectName("moduleNavigator");
        inner->registerRoute("/dashboard", pageFactory());
        layout->addWidget(inner);
        inner->replaceAll("/dashboard");
    }
    Navigator *inner = nullptr;
};

// A page with unsaved work: holds back leaving while `dirty`; its question stays open until the
// test answers it.
class GuardedPage : public QLabel, public NavigatorLeaveGuard
{
    Q_OBJECT
public:
    explicit GuardedPage(const RouteArgs &args)
        : QLabel(args.name)
    {}
    // The quick answer: while it is true the page may go without confirmLeave() being called, so
    // `asked` stays as it is.
    bool mayLeaveNow() const override { return !dirty; }
    // Counts the question first and then suspends until answered() is emitted, whose argument
    // becomes the result. A QCoro task starts running when it is called, so a test can check
    // `asked` right after the call that led to the question, before it emits an answer.
    QCoro::Task<bool> confirmLeave() override
    {
        ++asked;
        const bool yes = co_await qCoro(this, &GuardedPage::answered);
        co_return yes;
    }
    bool dirty = false;
    int asked = 0;

Q_SIGNALS:
    void answered(bool yes);
};

// Gives the tests a type to call the static pop(), go() and goRoot() through; they act on the
// navigator handed to setNav(). That navigator is a local of the test, so the tests that set one
// put null back at their end.
struct GuardedNav : ModuleNav<GuardedNav>
{
};

} // namespace

class NavigatorTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void pushCompletesWithPopResult()
    {
        Navigator nav;
        nav.registerRoute("/", pageFactory());
        nav.registerRoute("/sale-editor", pageFactory());
        nav.replaceAll("/");

        // The page is built and on the stack when push() returns, since the coroutine runs on
        // until it has to wait for the page to leave. The checks that follow therefore need no
        // event loop.
        auto pending = startPush(nav, "/sale-editor", {{"saleId", 42}});
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.currentRouteName(), QString("/sale-editor"));
        QCOMPARE(nav.routeNames(), (QStringList{"/", "/sale-editor"}));
        auto *page = static_cast<Page *>(nav.currentPage());
        QCOMPARE(nav.currentWidget(), page);
        QCOMPARE(page->arguments.value("saleId").toInt(), 42);
        QVERIFY(nav.canPop());

        // The route changes at once, but the waiting push and the deletion of the page may need
        // events to run, so those two are polled with QTRY.
        QPointer<QWidget> gone(page);
        QVERIFY(nav.pop(QVariantMap{{"saved", true}}));
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->result.toMap().value("saved").toBool(), true);
        QCOMPARE(nav.currentRouteName(), QString("/"));
        QVERIFY(!nav.canPop());
        QTRY_VERIFY(gone.isNull());

        // The last page stays.
        QVERIFY(!nav.pop());
        QCOMPARE(nav.depth(), 1);
    }

    void pushAwaitedInCoroutine()
    {
        Navigator nav;
        nav.registerRoute("/", pageFactory());
        nav.registerRoute("/pick", pageFactory());
        nav.replaceAll("/");
        // Queued before the push and run by the event loop while waitForTask() blocks; by then
        // "/pick" is on top. A direct pop() here would find only the last page and be refused.
        QTimer::singleShot(0, &nav, [&nav] { nav.pop(QString("picked")); });
        const QVariant result = test::waitForTask(nav.push("/pick"));
        QCOMPARE(result.toString(), QString("picked"));
        QCOMPARE(nav.depth(), 1);
    }

    void replacementsResolvePushesWithNoResult()
    {
        Navigator nav;
        nav.registerRoute("/a", pageFactory());
        nav.registerRoute("/b", pageFactory());
        nav.registerRoute("/c", pageFactory());
        nav.registerRoute("/landing", pageFactory());

        // There is no replaceAll() first: a push onto an empty stack makes "/a" the bottom page,
        // and its push waits like the others.
        auto a = startPush(nav, "/a");
        auto b = startPush(nav, "/b");
        QPointer<QWidget> pageB(nav.currentPage());
        auto c = startPush(nav, "/c");
        QPointer<QWidget> pageC(nav.currentPage());

        // pushReplacement swaps the top page only.
        nav.pushReplacement("/b");
        // The two "/b" entries are different pages. The lower one is the page pushed before, whose
        // push still waits; the upper one took the place of "/c".
        QCOMPARE(nav.routeNames(), (QStringList{"/a", "/b", "/b"}));
        QTRY_VERIFY(c->done);
        QVERIFY(!c->result.isValid());
        QTRY_VERIFY(pageC.isNull());
        QVERIFY(!a->done && !b->done);

        nav.replaceAll("/landing");
        QCOMPARE(nav.routeNames(), QStringList{"/landing"});
        QCOMPARE(nav.depth(), 1);
        QVERIFY(!nav.canPop());
        // Clearing the stack resolves the waiting pushes at both depths, and as no pop gave them a
        // value, their results are invalid.
        QTRY_VERIFY(a->done && b->done);
        QVERIFY(!a->result.isValid() && !b->result.isValid());
        QTRY_VERIFY(pageB.isNull());
        QCOMPARE(nav.count(), 1); // only the new page is left in the stacked widget
    }

    void pagesGoWithNavigatorAndPushesResolve()
    {
        // The navigator goes while a push waits: its pages go with it, the push resumes.
        auto nav = std::make_unique<Navigator>();
        nav->registerRoute("/a", pageFactory());
        auto task = nav->push("/a");
        QPointer<QWidget> page(nav->currentPage());
        nav.reset();
        QVERIFY(page.isNull());
        // The test holds the task, not the navigator, so it can still be awaited after reset().
        // What matters is that it finishes at all, with an invalid result, instead of waiting for
        // a page that is gone.
        QVERIFY(!test::waitForTask(std::move(task)).isValid());

        // A page deleted from outside leaves the stack and its push resumes.
        Navigator other;
        other.registerRoute("/a", pageFactory());
        other.registerRoute("/b", pageFactory());
        other.replaceAll("/a");
        auto pushB = other.push("/b");
        // Created after the push, so the single routeChanged counted below belongs to the
        // deletion.
        QSignalSpy changed(&other, &Navigator::routeChanged);
        delete other.currentPage();
        QCOMPARE(other.routeNames(), QStringList{"/a"});
        QCOMPARE(other.currentWidget(), other.currentPage());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!test::waitForTask(std::move(pushB)).isValid());
    }

    void unknownRouteFallback()
    {
        Navigator nav;
        nav.registerRoute("/", pageFactory());
        // Without a fallback, an unknown route pushes nothing and gives no result.
        QVERIFY(!test::waitForTask(nav.push("/nowhere")).isValid());
        QCOMPARE(nav.depth(), 0);

        QStringList asked;
        nav.setUnknownRouteFactory([&asked](const RouteArgs &args) {
            asked << args.name;
            return new QLabel("Not found");
        });
        nav.replaceAll("/admin/missing", {{"x", 1}});
        QCOMPARE(asked, QStringList{"/admin/missing"});
        // The stack keeps the name that was asked for, even though the fallback built the page.
        QCOMPARE(nav.currentRouteName(), QString("/admin/missing"));
        QCOMPARE(qobject_cast<QLabel *>(nav.currentPage())->text(), QString("Not found"));

        // A factory that builds nothing pushes nothing.
        nav.registerRoute("/empty", [](const RouteArgs &) -> QWidget * { return nullptr; });
        QVERIFY(!test::waitForTask(nav.push("/empty")).isValid());
        QCOMPARE(nav.depth(), 1);
    }

    void observerSignals()
    {
        Navigator nav;
        nav.registerRoute("/", pageFactory());
        nav.registerRoute("/x", pageFactory());
        QSignalSpy changed(&nav, &Navigator::routeChanged);
        QSignalSpy pushed(&nav, &Navigator::didPush);
        QSignalSpy popped(&nav, &Navigator::didPop);
        QSignalSpy replaced(&nav, &Navigator::didReplace);

        nav.replaceAll("/");
        // The returned task is dropped, but the coroutine runs on without its handle until the pop
        // resolves it.
        nav.push("/x");
        nav.pop();
        nav.pushReplacement("/x");

        // One routeChanged for each of the four calls, with the name of the route that is on top
        // afterwards: "/", "/x", "/" again after the pop, then "/x".
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.at(0).at(0).toString(), QString("/"));
        QCOMPARE(changed.at(1).at(0).toString(), QString("/x"));
        QCOMPARE(changed.at(2).at(0).toString(), QString("/"));
        QCOMPARE(changed.at(3).at(0).toString(), QString("/x"));
        QCOMPARE(pushed.size(), 1);
        // The route that moved comes first: a push gives the new route and the one it covers, a
        // pop the route that left and the one uncovered.
        QCOMPARE(pushed.at(0), (QVariantList{"/x", "/"}));
        QCOMPARE(popped.size(), 1);
        QCOMPARE(popped.at(0), (QVariantList{"/x", "/"}));
        QCOMPARE(replaced.size(), 2);
        // replaceAll() reports through didReplace as well. The stack was empty before this first
        // call, so the old name is empty; the later pushReplacement() names "/" as the route it
        // replaced.
        QCOMPARE(replaced.at(0), (QVariantList{"/", ""}));
        QCOMPARE(replaced.at(1), (QVariantList{"/x", "/"}));
    }

    void nestedNavigatorsLookup()
    {
        Navigator root;
        root.setObjectName("rootNavigator");
        root.registerRoute("/admin", [](const RouteArgs &) { return new ModuleScreen; });
        root.replaceAll("/admin");

        auto *module = static_cast<ModuleScreen *>(root.currentPage());
        QWidget *dashboard = module->inner->currentPage();
        QVERIFY(dashboard);
        QCOMPARE(module->inner->currentRouteName(), QString("/dashboard"));
        // of() gives the nearest navigator up the parent chain and rootOf() the outermost. The
        // module screen itself belongs to `root`, because the navigator it contains is its child,
        // not its parent.
        QCOMPARE(Navigator::of(dashboard), module->inner);
        QCOMPARE(Navigator::rootOf(dashboard), &root);
        QCOMPARE(Navigator::of(module), &root);
        QCOMPARE(Navigator::rootOf(module), &root);
        // The search starts at the widget itself, so a navigator finds itself.
        QCOMPARE(Navigator::of(&root), &root);

        // A dialog parented to a page finds that page's navigator.
        auto *dialogLike = new QWidget(dashboard, Qt::Dialog);
        QCOMPARE(Navigator::of(dialogLike), module->inner);

        QWidget loose;
        // A widget outside of any navigator, like a null one, gives null rather than some default
        // navigator.
        QCOMPARE(Navigator::of(&loose), nullptr);
        QCOMPARE(Navigator::rootOf(&loose), nullptr);
        QCOMPARE(Navigator::of(nullptr), nullptr);
    }

    void navigationFromPageConstructorRunsAfterBuild()
    {
        Navigator nav;
        nav.registerRoute("/landing", pageFactory());
        nav.registerRoute("/x", pageFactory());
        // A redirecting page: asks for another route while it is being built.
        nav.registerRoute("/", [&nav](const RouteArgs &args) {
            auto *page = new Page(args);
            nav.replaceAll("/landing");
            return page;
        });
        nav.registerRoute("/closing", [&nav](const RouteArgs &args) {
            auto *page = new Page(args);
            nav.pop(QString("closed at once"));
            return page;
        });

        nav.replaceAll("/");
        // The redirect asked for inside the factory waits until its page is in place: right after
        // the call the stack still holds "/", and "/landing" follows once events run.
        QCOMPARE(nav.routeNames(), QStringList{"/"});
        QTRY_COMPARE(nav.routeNames(), QStringList{"/landing"});

        // The page pops itself while it is being built. Run at once, that pop would meet
        // "/landing" as the last page and be refused, and the push would go on waiting; put off,
        // it closes the new page and carries its value to the push.
        QCOMPARE(test::waitForTask(nav.push("/closing")).toString(), QString("closed at once"));
        QCOMPARE(nav.routeNames(), QStringList{"/landing"});

        // An observer that navigates from a signal does not break the stack either.
        connect(&nav, &Navigator::didPush, &nav, [&nav](const QString &name) {
            // The name check ends the chain: the push of "/landing" emits didPush too, and without
            // the check it would push again without end.
            if (name == "/x") nav.push("/landing");
        });
        nav.push("/x");
        QTRY_COMPARE(nav.routeNames(), (QStringList{"/landing", "/x", "/landing"}));
    }

    // A page with unsaved work holds back a pop until it agrees; the pop then happens with the
    // result it carried. A clean page goes at once; one question runs at a time.
    void guardedPageHoldsBackPop()
    {
        Navigator nav;
        nav.registerRoute("/", pageFactory());
        nav.registerRoute("/edit", [](const RouteArgs &args) { return new GuardedPage(args); });
        nav.replaceAll("/");

        // Not dirty, so pop() succeeds at once and returns true, in contrast to the guarded case
        // below.
        auto clean = startPush(nav, "/edit");
        QVERIFY(nav.pop(QString("clean")));
        QTRY_COMPARE(clean->result.toString(), QString("clean"));
        QCOMPARE(nav.routeNames(), QStringList{"/"});

        auto pending = startPush(nav, "/edit");
        auto *page = static_cast<GuardedPage *>(nav.currentPage());
        page->dirty = true;
        // False means that the page has not left yet: its question is now open, and the pop waits
        // for the answer.
        QVERIFY(!nav.pop(QString("first")));
        QVERIFY(!GuardedNav::pop()); // not the module's navigator: nothing
        GuardedNav::setNav(&nav);
        // The question is still open, so this pop is turned away: `asked` stays at 1 and "second"
        // does not become a result.
        QVERIFY(!GuardedNav::pop(QString("second")));
        QCOMPARE(page->asked, 1);
        QCOMPARE(nav.currentPage(), page);

        Q_EMIT page->answered(false);
        // A refusal changes nothing that could be polled for, so events get 10 ms to run before
        // the test checks that the page and its push are as before.
        QTest::qWait(10);
        QCOMPARE(nav.currentPage(), page);
        QVERIFY(!pending->done);

        // The refusal closed the first question, so this pop opens a new one and `asked` goes from
        // 1 to 2. The push then gets the value of the pop that was agreed to, "third", and nothing
        // of the refused "first".
        QVERIFY(!GuardedNav::pop(QString("third")));
        QCOMPARE(page->asked, 2);
        Q_EMIT page->answered(true);
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->result.toString(), QString("third"));
        QCOMPARE(nav.routeNames(), QStringList{"/"});
        GuardedNav::setNav(nullptr);
    }

    // Replacing the stack for the user asks a guarded page, also one on top of a navigator
    // nested in a page of the stack; the plain replacements do not ask.
    void replacementAsksNestedGuard()
    {
        Navigator root;
        root.registerRoute("/home", pageFactory());
        root.registerRoute("/admin", [](const RouteArgs &) {
            auto *module = new ModuleScreen;
            module->inner->registerRoute(
                "/edit", [](const RouteArgs &args) { return new GuardedPage(args); });
            module->inner->registerRoute("/list", pageFactory());
            return module;
        });
        root.replaceAll("/admin");
        auto *module = static_cast<ModuleScreen *>(root.currentPage());
        GuardedNav::setNav(module->inner);
        GuardedNav::go("/edit");
        auto *page = static_cast<GuardedPage *>(module->inner->currentPage());
        // The page on top of the nested navigator is clean, so the outer one agrees without a
        // question.
        QVERIFY(test::waitForTask(root.confirmLeave()));
        QCOMPARE(page->asked, 0);

        page->dirty = true;
        // A sidebar entry inside the module, refused.
        GuardedNav::goRoot("/list");
        QCOMPARE(page->asked, 1);
        Q_EMIT page->answered(false);
        QTest::qWait(10);
        // The refusal keeps the whole inner stack, with "/dashboard" still below "/edit".
        QCOMPARE(module->inner->routeNames(), (QStringList{"/dashboard", "/edit"}));

        // "Home" on the outer navigator, agreed.
        root.replaceAllIfAllowed("/home");
        // The guard sits in the nested navigator, yet the outer one finds it. "/admin" stays the
        // current route while the question is open and goes only after the answer.
        QCOMPARE(page->asked, 2);
        QCOMPARE(root.currentRouteName(), QString("/admin"));
        Q_EMIT page->answered(true);
        QTRY_COMPARE(root.routeNames(), QStringList{"/home"});
        GuardedNav::setNav(nullptr);

        // The plain calls stay as they were: no question.
        root.registerRoute("/edit", [](const RouteArgs &args) {
            auto *p = new GuardedPage(args);
            p->dirty = true;
            return p;
        });
        // This page is dirty from the moment it is built, so a question from replaceAll() would
        // show in its `asked` count.
        root.push("/edit");
        auto *top = static_cast<GuardedPage *>(root.currentPage());
        root.replaceAll("/home");
        // `top` has already left the stack and is deleted later, so it may only be read before
        // events run again.
        QCOMPARE(top->asked, 0);
        QCOMPARE(root.routeNames(), QStringList{"/home"});
    }

    // A guarded page inside the page of a route, as a role guard wraps the page it shows, is
    // asked too; one on a page a nested navigator keeps below its top is not.
    void replacementAsksAWrappedGuard()
    {
        Navigator root;
        root.registerRoute("/home", pageFactory());
        root.registerRoute("/settings", [](const RouteArgs &args) {
            auto *wrapper = new QWidget;
            auto *layout = new QVBoxLayout(wrapper);
            auto *inner = new QWidget(wrapper);
            layout->addWidget(inner);
            auto *page = new GuardedPage(args);
            // Puts the guard two levels below the widget that the factory returns, so it is found
            // only by searching the children, not by looking at the route's page alone.
            page->setParent(inner);
            page->setObjectName("wrapped");
            page->dirty = true;
            return wrapper;
        });
        root.replaceAll("/settings");
        // The current page is the plain wrapper, so the guard inside it is looked up by its object
        // name.
        auto *page = root.currentPage()->findChild<GuardedPage *>("wrapped");
        QVERIFY(page);
        root.replaceAllIfAllowed("/home");
        QCOMPARE(page->asked, 1);
        Q_EMIT page->answered(false);
        QTest::qWait(10);
        QCOMPARE(root.currentRouteName(), QString("/settings"));
        root.replaceAllIfAllowed("/home");
        QCOMPARE(page->asked, 2);
        Q_EMIT page->answered(true);
        QTRY_COMPARE(root.routeNames(), QStringList{"/home"});

        root.registerRoute("/admin", [](const RouteArgs &) {
            auto *module = new ModuleScreen;
            module->inner->registerRoute("/edit", [](const RouteArgs &args) {
                auto *p = new GuardedPage(args);
                p->dirty = true;
                return p;
            });
            module->inner->registerRoute("/list", pageFactory());
            return module;
        });
        root.replaceAll("/admin");
        auto *module = static_cast<ModuleScreen *>(root.currentPage());
        module->inner->push("/edit");
        // Taken before "/list" covers it, as currentPage() gives the top page from then on.
        auto *below = static_cast<GuardedPage *>(module->inner->currentPage());
        module->inner->push("/list");
        // Nobody would answer a question here, so the task finishing with true already shows that
        // the dirty page below was passed over.
        QVERIFY(test::waitForTask(root.confirmLeave()));
        QCOMPARE(below->asked, 0);
    }
};

MIRVANTO_TEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
