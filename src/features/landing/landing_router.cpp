/*
 * Turns a route name into one of the public site's pages and builds the widget for it. pageFor()
 * maps the name to a LandingPage and onGenerateRoute() switches on the result, so a new page needs
 * a place in the enum, a row in the table and a case in the switch.
 */
#include "features/landing/landing_router.h"

#include "features/landing/landing_contact_page.h"
#include "features/landing/landing_faq_page.h"
#include "features/landing/landing_home_page.h"
#include "features/landing/landing_marketing_page.h"
#include "features/landing/landing_pricing_page.h"

#include <array>
#include <utility>

namespace mirvanto {

LandingPage LandingRouter::pageFor(const QString &name)
{
    static const std::array<std::pair<const char *, LandingPage>, 9> kPages = {{
        {"pricing", LandingPage::Pricing},
        {"contact", LandingPage::Contact},
        {"faq", LandingPage::Faq},
        {"features", LandingPage::Features},
        {"solutions", LandingPage::Solutions},
        {"industries", LandingPage::Industries},
        {"security", LandingPage::Security},
        {"partners", LandingPage::Partners},
        {"blog", LandingPage::Blog},
    }};
    // "/faq" and "/landing/faq" both give Faq, while "faq" and "/FAQ" match nothing.
    for (const auto &[key, page] : kPages) {
        const QString slug = QLatin1String(key);
        if (name == QLatin1Char('/') + slug || name == QStringLiteral("/landing/") + slug)
            return page;
    }
    // "/landing" itself arrives here too, as the table has no slug for home.
    return LandingPage::Home;
}

// Relies on the enum's declaration order: reordering LandingPage would part these numbers from the
// indexes in landingNavEntries().
int LandingRouter::navIndexOf(LandingPage page)
{
    return int(page);
}

QWidget *LandingRouter::onGenerateRoute(const RouteArgs &args)
{
    switch (pageFor(args.name)) {
    case LandingPage::Home:
        return new LandingHomePage;
    case LandingPage::Pricing:
        return new LandingPricingPage;
    case LandingPage::Contact:
        return new LandingContactPage;
    case LandingPage::Faq:
        return new LandingFaqPage;
    case LandingPage::Features:
    case LandingPage::Solutions:
    case LandingPage::Industries:
    case LandingPage::Security:
    case LandingPage::Partners:
    case LandingPage::Blog:
        return new LandingMarketingPage(LandingMarketingSpec::of(pageFor(args.name)));
    }
    return new LandingHomePage;
}

} // namespace mirvanto
