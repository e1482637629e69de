#pragma once

// What every currency scope reads before it asks for rates: the user's money display settings
// and the business's currency settings, with the codes in use, the display currency and the
// symbols. The scopes differ only in the rates they load and in what a failure leaves.

#include "core/user/tillora_user_settings_state.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace mirvanto {

struct TilloraCurrencyContext
{
    TilloraUserSettingsSnapshot user;
    TilloraBusinessCurrencySettings settings;
    // Trimmed and upper-case; blank when neither the settings nor the device name one.
    QString base;
    // The base, the secondary and the enabled codes, normalised, the base first.
    QStringList codes;
    // Both the business and the user turned automatic exchange on.
    bool autoExchange = false;
    // The user's pick among the codes with automatic exchange, else the base.
    QString display;
    // The business's symbols, with its base symbol (when not blank) for the base.
    QHash<QString, QString> symbols;
};

class TilloraCurrencyContextReader
{
public:
    TilloraCurrencyContextReader() = delete;

    // Restores the saved currency, business and user states, reads the user's settings (the
    // saved ones when the read fails) and makes sure the client is initialised.
    static QCoro::Task<TilloraUserSettingsSnapshot> readUser();
    // Reads the business settings (`joinRunning`: the read already running, if any, else a new
    // one), applies its flags and works out the rest. Throws when the settings cannot be read.
    static QCoro::Task<TilloraCurrencyContext> read(TilloraUserSettingsSnapshot user,
                                                    bool joinRunning);
    // readUser, then a new read of the business settings.
    static QCoro::Task<TilloraCurrencyContext> readAll();
};

} // namespace mirvanto
