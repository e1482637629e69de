#include "features/onboarding/business_setup_wizard.h"

#include "features/placeholder/placeholder_page.h"

#include <QVBoxLayout>

namespace mirvanto {

BusinessSetupWizard::BusinessSetupWizard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("businessSetupWizard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The business settings page stands here in setup mode once it is built.
    PlaceholderPage::Options options;
    options.detail = tr("Business settings in setup mode, section %1; then %2")
                         .arg(kInitialSection)
                         .arg(kHomeRoute);
    options.signOut = true;
    layout->addWidget(new PlaceholderPage(tr("Set up your business"), options, this));
}

} // namespace mirvanto
