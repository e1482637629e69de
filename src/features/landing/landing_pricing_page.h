#pragma once

#include "features/landing/landing_subpage.h"

#include <QWidget>

namespace mirvanto {

// The public site's pricing page: four plans, each leading to the contact page. Display only.
class LandingPricingPage : public LandingSubpage
{
    Q_OBJECT
public:
    explicit LandingPricingPage(QWidget *parent = nullptr);

private:
    void build() override;
};

} // namespace mirvanto
