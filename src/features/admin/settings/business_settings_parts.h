#pragma once

#include "features/admin/settings/business_settings_page.h"

#include <QJsonObject>
#include <QPointer>

#include <functional>

// What the settings page and its sections share.
namespace mirvanto::business_settings_ui {

// The money accounts section's maker, set by the app (setMoneyAccountsFactory).
BusinessSettingsPage::SectionFactory &accountsFactory();

// Keeps what a control changed in the page's values; nothing once the page is gone.
template <typename T>
std::function<void(T)> keep(QPointer<BusinessSettingsPage> self, T BusinessSettingsValues::*member)
{
    return [self, member](T value) {
        if (self) self->values().*member = std::move(value);
    };
}

// Saves the body the page's values give for one panel.
std::function<void()> saving(QPointer<BusinessSettingsPage> self,
                             QJsonObject (BusinessSettingsValues::*body)() const);

} // namespace mirvanto::business_settings_ui
