#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace mirvanto {

// What a route's factory is given: the route name as asked for and its arguments.
struct RouteArgs
{
    QString name;
    QVariantMap arguments;

    QVariant value(const QString &key, const QVariant &fallback = {}) const
    {
        return arguments.value(key, fallback);
    }
};

using RouteFactory = std::function<QWidget *(const RouteArgs &)>;

namespace detail {
class RouteCompletion;
}

// A page that may hold back leaving its navigator (unsaved work) implements this next to
// QWidget. pop() asks the top page, and confirmLeave() / replaceAllIfAllowed() ask every page on
// the stack, together with the top page of any navigator nested inside it (a module's own).
class NavigatorLeaveGuard
{
public:
    virtual ~NavigatorLeaveGuard() = default;
    // True when the page may leave now without asking anyone.
    virtual bool mayLeaveNow() const = 0;
    // Asked only when mayLeaveNow() is false: completes true when the page may leave after all
    // (the user agreed), false to stay.
    virtual QCoro::Task<bool> confirmLeave() = 0;
};

// A stack of pages built from a table of named routes ("/admin", "/sale-editor", ...).
//
// The window owns the root navigator; a module screen owns its own nested one. Pages are
// parented to the navigator; a page taken off the stack is deleteLater()'d.
//
// push() completes with the result its page gives to pop(). It completes with an invalid
// QVariant when the page leaves the stack any other way: replaced (pushReplacement,
// replaceAll), deleted, or its navigator destroyed. Whoever awaits a push must check its own
// QPointer afterwards, as after any co_await.
//
// Navigating while a page is being built (from its constructor or its factory) is safe: the
// request runs after the current build. Pages that want to navigate as soon as they open
// ("navigate after the current build") do so from QTimer::singleShot(0, this, ...).
class Navigator : public QStackedWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void registerRoute(const QString &name, RouteFactory factory);
    // Builds the page for a name that has no route (it receives the name asked for).
    void setUnknownRouteFactory(RouteFactory factory);
    bool hasRoute(const QString &name) const;
    QStringList registeredRoutes() const;

    // Puts the page of `name` on top. Completes with the page's pop() result. Nothing is pushed
    // (and the task completes at once with no result) when no factory builds a page.
    QCoro::Task<QVariant> push(QString name, QVariantMap args = {});
    // Puts the page of `name` in place of the top page (or on an empty stack).
    QCoro::Task<QVariant> pushReplacement(QString name, QVariantMap args = {});
    // Clears the whole stack and makes the page of `name` its only page.
    QCoro::Task<QVariant> replaceAll(QString name, QVariantMap args = {});
    // Takes the top page off and completes its push() with `result`. The last page stays:
    // returns false then, as when there is nothing to pop. A top page that holds back leaving
    // (NavigatorLeaveGuard) is asked first: pop() returns false and the page is taken off, with
    // `result`, once it agreed and is still on top. Only one such question runs at a time.
    bool pop(QVariant result = {});
    // Asks the pages on the stack that guard their leaving (top first) whether they may go:
    // true at once when none holds back. Callers that replace the stack for the user (a
    // sidebar entry, "Home") ask this first; the replacement calls themselves do not ask.
    QCoro::Task<bool> confirmLeave();
    // replaceAll() once confirmLeave() agreed; completes with no result when it did not.
    QCoro::Task<QVariant> replaceAllIfAllowed(QString name, QVariantMap args = {});

    bool canPop() const;
    int depth() const;
    QString currentRouteName() const;
    QWidget *currentPage() const;
    // The route names on the stack, bottom first.
    QStringList routeNames() const;

    // The nearest navigator at or above `widget` along the parent chain (dialogs included),
    // or nullptr.
    static Navigator *of(const QWidget *widget);
    // The outermost navigator above `widget`, or nullptr.
    static Navigator *rootOf(const QWidget *widget);

Q_SIGNALS:
    // The top route changed (push, pop, replacement); `name` is the new top, empty when the
    // stack became empty.
    void routeChanged(const QString &name);
    void didPush(const QString &name, const QString &previousName);
    void didPop(const QString &name, const QString &newTopName);
    void didReplace(const QString &name, const QString &replacedName);

private:
    struct Entry
    {
        QString name;
        QWidget *page = nullptr; // cleared from the stack as soon as it is destroyed
        std::shared_ptr<detail::RouteCompletion> completion;
    };
    enum class Mode { Push, ReplaceTop, ReplaceAll };
    class BusyScope;

    QCoro::Task<QVariant> navigate(Mode mode, QString name, QVariantMap args);
    void takeTop(const QVariant &result);
    QCoro::Task<> popWhenAgreed(QList<QPointer<QWidget>> held, QVariant result);
    QList<QWidget *> stackPagesTopFirst() const;
    QWidget *buildPage(const QString &name, const QVariantMap &args);
    void adopt(QWidget *page);
    void discard(const Entry &entry, const QVariant &result);
    void onPageDestroyed(QObject *page);
    void showTop();

    QHash<QString, RouteFactory> m_routes;
    RouteFactory m_unknownRoute;
    QList<Entry> m_stack;
    // > 0 while a page is built or observers are told: requests made then run afterwards.
    int m_busy = 0;
    // A leave question of a guarded page is open.
    bool m_confirming = false;
};

} // namespace mirvanto
