/*
 * Fills the page edge to edge with one BusinessSettingsPage, given the starting section and home
 * route from the header, and adds no behaviour of its own.
 */
#include "features/onboarding/business_setup_wizard.h"

#include "features/admin/settings/business_settings_page.h"

#include <QVBoxLayout>

namespace mirvanto {

BusinessSetupWizard::BusinessSetupWizard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("businessSetupWizard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BusinessSettingsPage(kInitialSection, kHomeRoute, true, this));
}

} // namespace mirvanto
