#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace mirvanto {

// The screens of other modules that the sales module shows in its own navigator: the daily
// cash pages of its "Sessions", "Session Closing" and "Buckets" entries. The app installs the
// factory at start-up; unwired, those routes log an error and say they could not be opened.
class SalesScreenHooks
{
public:
    using PageFactory = std::function<QWidget *(const QString &route, QWidget *parent)>;

    SalesScreenHooks() = delete;

    // "/sessions", "/daily-cash-finalize", "/daily-cash-buckets".
    static const QStringList &dailyCashRoutes();
    static void setDailyCashPageFactory(PageFactory factory);
    // The installed factory's page for one of dailyCashRoutes(); nullptr when unwired, for
    // another route, or when the factory builds none.
    static QWidget *dailyCashPage(const QString &route, QWidget *parent);
};

} // namespace mirvanto
