#pragma once

#include "platform/navigator.h"

#include <QString>

namespace mirvanto {

// The public site's pages.
enum class LandingPage {
    Home,
    Features,
    Pricing,
    Solutions,
    Industries,
    Security,
    Partners,
    Blog,
    Contact,
    Faq,
};

// The public site's route table: every name the app's own tables do not serve comes here, and
// a name it does not list (or none) opens the home page under that name.
class LandingRouter
{
public:
    LandingRouter() = delete;

    // The page a route name opens: names compared exactly, each page also under "/landing/".
    static LandingPage pageFor(const QString &name);
    // The page's own number in the site navigation (home 0 ... FAQ 9).
    static int navIndexOf(LandingPage page);
    static QWidget *onGenerateRoute(const RouteArgs &args);
};

} // namespace mirvanto
