/*
 * Keeps a stack of pages built from named routes and shows the top one. Pushes and replacements
 * run through one coroutine, which builds the page, changes the stack, tells the observers and
 * then waits on the completion object of that page. Whatever takes a page off, be it a pop, a
 * replacement, its deletion from outside or the end of the navigator, completes that object, and
 * the push returns its result. A busy count makes navigation asked for during a build or a
 * notification wait, and guarded pages can hold back a pop or a checked replacement.
 */
#include "platform/navigator.h"

#include <QLoggingCategory>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>
#include <utility>

Q_LOGGING_CATEGORY(lcNavigator, "mirvanto.navigator")

namespace mirvanto {

namespace detail {

// The result of one pushed page. Owned together by the stack entry and the awaiting push, so
// it outlives the page and the navigator until the push has resumed.
class RouteCompletion : public QObject
{
    Q_OBJECT
public:
    void complete(const QVariant &result)
    {
        // The first result wins. The flag is set before the signal, so a nested call from a slot
        // does nothing.
        if (m_done) return;
        m_done = true;
        Q_EMIT completed(result);
    }

Q_SIGNALS:
    void completed(const QVariant &result);

private:
    bool m_done = false;
};

} // namespace detail

namespace {

// Adds `widget` and the widgets inside it that do not let go to `held`: a guarded page may sit
// inside the page of its route (a role guard, a gate wrapping it), and inside a navigator
// nested in it only its top page counts.
void addHoldingBack(QWidget *widget, QList<QPointer<QWidget>> &held)
{
    if (!widget) return;
    auto *guard = dynamic_cast<NavigatorLeaveGuard *>(widget);
    if (guard && !guard->mayLeaveNow() && !held.contains(widget)) held.append(widget);
    // Stops at a nested navigator: the pages beneath its top one are not asked.
    if (auto *navigator = qobject_cast<Navigator *>(widget)) {
        addHoldingBack(navigator->currentPage(), held);
        return;
    }
    // Direct children only, since the recursion goes down itself; a full search would also reach
    // the covered pages of a nested navigator.
    const QList<QWidget *> children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        addHoldingBack(child, held);
}

// The pages among `pages` (and the guarded widgets inside them) that do not let go.
QList<QPointer<QWidget>> holdingBack(const QList<QWidget *> &pages)
{
    QList<QPointer<QWidget>> held;
    for (QWidget *page : pages)
        addHoldingBack(page, held);
    return held;
}

// Asks each held-back page in turn; false as soon as one wants to stay.
QCoro::Task<bool> askHeldBack(QList<QPointer<QWidget>> held)
{
    for (const QPointer<QWidget> &page : held) {
        // A page deleted while an earlier one was being asked is null here and is skipped. The
        // guard is checked again, as its state may have changed meanwhile.
        auto *guard = dynamic_cast<NavigatorLeaveGuard *>(page.data());
        if (!guard || guard->mayLeaveNow()) continue;
        auto confirm = guard->confirmLeave();
        if (!co_await confirm) co_return false;
    }
    co_return true;
}

} // namespace

// Marks the navigator busy for the length of a block. It holds a weak pointer because an observer
// or a factory may delete the navigator before the block ends.
class Navigator::BusyScope
{
public:
    explicit BusyScope(Navigator *navigator)
        : m_navigator(navigator)
    {
        ++navigator->m_busy;
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    ~BusyScope()
    {
        if (m_navigator) --m_navigator->m_busy;
    }

private:
    QPointer<Navigator> m_navigator;
};

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator()
{
    // The pages go with the widget; their pushes resume with no result.
    const QList<Entry> stack = std::exchange(m_stack, {});
    for (const Entry &entry : stack) {
        // The base class deletes the pages later, when onPageDestroyed must no longer run on this
        // object.
        disconnect(entry.page, &QObject::destroyed, this, nullptr);
        entry.completion->complete(QVariant());
    }
}

void Navigator::registerRoute(const QString &name, RouteFactory factory)
{
    // An empty factory takes the route away; a name already there gets the new factory.
    if (!factory) {
        m_routes.remove(name);
        return;
    }
    m_routes.insert(name, std::move(factory));
}

void Navigator::setUnknownRouteFactory(RouteFactory factory)
{
    m_unknownRoute = std::move(factory);
}

bool Navigator::hasRoute(const QString &name) const
{
    return m_routes.contains(name);
}

QStringList Navigator::registeredRoutes() const
{
    QStringList names = m_routes.keys();
    names.sort();
    return names;
}

QCoro::Task<QVariant> Navigator::push(QString name, QVariantMap args)
{
    return navigate(Mode::Push, std::move(name), std::move(args));
}

QCoro::Task<QVariant> Navigator::pushReplacement(QString name, QVariantMap args)
{
    return navigate(Mode::ReplaceTop, std::move(name), std::move(args));
}

QCoro::Task<QVariant> Navigator::replaceAll(QString name, QVariantMap args)
{
    return navigate(Mode::ReplaceAll, std::move(name), std::move(args));
}

QCoro::Task<QVariant> Navigator::navigate(Mode mode, QString name, QVariantMap args)
{
    QPointer<Navigator> self(this);
    // Asked for while a page is being built or observers are being told: after that.
    while (m_busy > 0) {
        // A zero wait goes back to the event loop, which lets the work in progress finish.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) co_return QVariant();
    }

    QWidget *page = nullptr;
    {
        // The page is built before the stack is touched, so a route that gives no page leaves
        // everything as it was.
        BusyScope busy(this);
        page = buildPage(name, args);
    }
    if (!page) co_return QVariant();
    if (!self) {
        // The navigator went away during the build and never adopted the page, so it is dropped
        // here.
        page->deleteLater();
        co_return QVariant();
    }

    auto completion = std::make_shared<detail::RouteCompletion>();
    // Listen before anyone can pop the page.
    auto result = qCoro(completion.get(), &detail::RouteCompletion::completed);
    {
        BusyScope busy(this);
        const QString previous = currentRouteName();
        // With A, B, C on the stack and D asked for, Push leaves A, B, C, D; ReplaceTop leaves A,
        // B, D; ReplaceAll leaves D alone. On an empty stack ReplaceTop adds the page and still
        // reports a replacement, with an empty previous name.
        QList<Entry> removed;
        if (mode == Mode::ReplaceAll)
            removed = std::exchange(m_stack, {});
        else if (mode == Mode::ReplaceTop && !m_stack.isEmpty())
            removed.append(m_stack.takeLast());

        adopt(page);
        m_stack.append(Entry{name, page, completion});
        // The new page is shown before the old ones are removed; removing the current page first
        // would bring up one in between.
        showTop();
        for (const Entry &entry : std::as_const(removed))
            discard(entry, QVariant());

        if (mode == Mode::Push)
            Q_EMIT didPush(name, previous);
        else
            Q_EMIT didReplace(name, previous);
        // A slot of the signal before may have deleted the navigator.
        if (self) Q_EMIT routeChanged(name);
    }
    // The busy scope has ended by now, so other navigation goes on while this push waits for its
    // page to leave.
    co_return co_await result;
}

bool Navigator::pop(QVariant result)
{
    if (m_busy > 0) {
        // The navigator is the context of the timer, so the postponed pop is dropped if it is
        // deleted first. The value returned is only a forecast from the present stack.
        QTimer::singleShot(0, this, [this, result] { pop(result); });
        return canPop();
    }
    if (!canPop()) return false;
    QList<QPointer<QWidget>> held = holdingBack({currentPage()});
    if (!held.isEmpty()) {
        // The task starts at once and is not awaited. False means the page has not gone yet; it
        // may still go once the user agrees.
        popWhenAgreed(std::move(held), std::move(result));
        return false;
    }
    takeTop(result);
    return true;
}

QCoro::Task<> Navigator::popWhenAgreed(QList<QPointer<QWidget>> held, QVariant result)
{
    // One question at a time: a further pop while one is open is dropped.
    if (m_confirming) co_return;
    QPointer<Navigator> self(this);
    const QPointer<QWidget> page = currentPage();
    m_confirming = true;
    auto asked = askHeldBack(std::move(held));
    const bool agreed = co_await asked;
    if (!self) co_return;
    m_confirming = false;
    while (m_busy > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) co_return;
    }
    // The stack may have changed during the question, so the pop happens only if the page asked
    // about is still on top and is not the last one.
    if (agreed && page && currentPage() == page && canPop()) takeTop(result);
}

// Asks the held-back pages of the whole stack, from the top down. With none held back it agrees at
// once; while another question is open it answers false, so the caller stays where it is.
QCoro::Task<bool> Navigator::confirmLeave()
{
    QList<QPointer<QWidget>> held = holdingBack(stackPagesTopFirst());
    if (held.isEmpty()) co_return true;
    if (m_confirming) co_return false;
    QPointer<Navigator> self(this);
    m_confirming = true;
    auto asked = askHeldBack(std::move(held));
    const bool agreed = co_await asked;
    if (self) m_confirming = false;
    // A navigator deleted during the question counts as a refusal.
    co_return agreed && !self.isNull();
}

QCoro::Task<QVariant> Navigator::replaceAllIfAllowed(QString name, QVariantMap args)
{
    QPointer<Navigator> self(this);
    auto asked = confirmLeave();
    if (!co_await asked || !self) co_return QVariant();
    auto replaced = replaceAll(std::move(name), std::move(args));
    co_return co_await replaced;
}

QList<QWidget *> Navigator::stackPagesTopFirst() const
{
    QList<QWidget *> pages;
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        pages.append(it->page);
    return pages;
}

// Takes the top page off without asking. The stack must hold at least two pages, which the callers
// check with canPop.
void Navigator::takeTop(const QVariant &result)
{
    QPointer<Navigator> self(this);
    // Navigation asked for by an observer of the signals below waits until this scope ends.
    BusyScope busy(this);
    const Entry top = m_stack.takeLast();
    // The page beneath is shown before the old one is removed from the widget.
    showTop();
    discard(top, result);
    const QString newTop = currentRouteName();
    Q_EMIT didPop(top.name, newTop);
    if (self) Q_EMIT routeChanged(newTop);
}

bool Navigator::canPop() const
{
    return m_stack.size() > 1;
}

int Navigator::depth() const
{
    return int(m_stack.size());
}

QString Navigator::currentRouteName() const
{
    return m_stack.isEmpty() ? QString() : m_stack.constLast().name;
}

QWidget *Navigator::currentPage() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.constLast().page;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    names.reserve(m_stack.size());
    for (const Entry &entry : m_stack)
        names.append(entry.name);
    return names;
}

// The search starts at the widget itself, so a navigator passed in is its own answer; nullptr when
// there is none above.
Navigator *Navigator::of(const QWidget *widget)
{
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) return navigator;
    }
    return nullptr;
}

Navigator *Navigator::rootOf(const QWidget *widget)
{
    // Overwritten at each navigator on the way up, so the last one found is the outermost.
    Navigator *outermost = nullptr;
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) outermost = navigator;
    }
    return outermost;
}

// An unregistered name goes to the unknown-route factory, which receives the name asked for.
// Without that factory the result is nullptr and a warning.
QWidget *Navigator::buildPage(const QString &name, const QVariantMap &args)
{
    const auto it = m_routes.constFind(name);
    const RouteFactory *factory = nullptr;
    if (it != m_routes.constEnd())
        factory = &it.value();
    else if (m_unknownRoute)
        factory = &m_unknownRoute;
    if (!factory) {
        qCWarning(lcNavigator) << "no route" << name;
        return nullptr;
    }
    // Copy: a factory may register routes while it runs.
    const RouteFactory build = *factory;
    QWidget *page = build(RouteArgs{name, args});
    if (!page) qCWarning(lcNavigator) << "route" << name << "built no page";
    return page;
}

void Navigator::adopt(QWidget *page)
{
    addWidget(page);
    // Catches a page deleted by other code, so that no dangling pointer stays on the stack.
    connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
}

void Navigator::discard(const Entry &entry, const QVariant &result)
{
    // Cut first: the deletion below is expected and must not reach onPageDestroyed.
    disconnect(entry.page, &QObject::destroyed, this, nullptr);
    removeWidget(entry.page);
    entry.page->hide();
    // Deferred, because the call may come from a slot of this very page.
    entry.page->deleteLater();
    entry.completion->complete(result);
}

void Navigator::onPageDestroyed(QObject *page)
{
    for (qsizetype i = 0; i < m_stack.size(); ++i) {
        // Compared by address only: the page is already in its QObject destructor and must not be
        // used as a widget.
        if (m_stack.at(i).page != page) continue;
        const bool wasTop = i == m_stack.size() - 1;
        const Entry entry = m_stack.takeAt(i);
        entry.completion->complete(QVariant());
        // A covered page goes without signals, as the page shown stays the same; its push still
        // completes.
        if (!wasTop) return;
        QPointer<Navigator> self(this);
        showTop();
        // Unlike pop, this can take the last page; the name is then empty.
        const QString newTop = currentRouteName();
        Q_EMIT didPop(entry.name, newTop);
        if (self) Q_EMIT routeChanged(newTop);
        return;
    }
}

void Navigator::showTop()
{
    if (QWidget *top = currentPage()) setCurrentWidget(top);
}

} // namespace mirvanto

#include "navigator.moc"
