/*
 * Holds the app's one accounts maker in a function static and builds save handlers that compute
 * their body when pressed, not when the button is made.
 */
#include "features/admin/settings/business_settings_parts.h"

namespace mirvanto::business_settings_ui {

BusinessSettingsPage::SectionFactory &accountsFactory()
{
    static BusinessSettingsPage::SectionFactory f;
    return f;
}

std::function<void()> saving(QPointer<BusinessSettingsPage> self,
                             QJsonObject (BusinessSettingsValues::*body)() const)
{
    return [self, body] {
        if (self) self->saveSettings((self->values().*body)());
    };
}

} // namespace mirvanto::business_settings_ui
