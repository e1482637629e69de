#pragma once

// The two business flags that change how money is shown, for the whole client
// (`TilloraBusinessSettingsState`, static): "services_enabled" and
// "auto_currency_exchange_enabled" of "business-settings/me/", mirrored in the preferences store,
// asked from the server once per run, with a change counter that moves only after the mirror is
// written.

#include "core/utils/change_counter.h"

#include <QJsonObject>

#include <QCoroTask>

namespace mirvanto {

struct TilloraBusinessSettingsSnapshot
{
    bool servicesEnabled = false;
    bool autoCurrencyExchangeEnabled = true;

    // servicesEnabled only for the boolean true; autoCurrencyExchangeEnabled false only for the
    // boolean false.
    static TilloraBusinessSettingsSnapshot fromMap(const QJsonObject &map);

    bool operator==(const TilloraBusinessSettingsSnapshot &other) const = default;
};

class TilloraBusinessSettingsState
{
public:
    TilloraBusinessSettingsState() = delete;

    static constexpr const char *kServicesEnabledKey = "business_services_enabled";
    static constexpr const char *kAutoExchangeKey = "business_auto_currency_exchange_enabled";

    static TilloraBusinessSettingsSnapshot snapshot();
    static bool autoCurrencyExchangeEnabled();
    static bool isRestored();
    static bool isLoaded();
    // +1 per real change of either flag, after both stored flags are written.
    static ChangeCounter &changes();

    // Reads the mirror once per run (a failing read leaves the flag clear). Never moves the
    // counter; never puts older stored values over values applied meanwhile.
    static QCoro::Task<> restore();
    // Applies a settings map from the server (sets the restored and loaded flags).
    static QCoro::Task<> apply(QJsonObject settings);
    // The server's values, asked once per run (again with force); concurrent callers share the
    // running load, a forced call starts a new one.
    static QCoro::Task<TilloraBusinessSettingsSnapshot> load(bool force = false);

    // The local session wipe: default snapshot, flags clear, running load dropped (its late
    // reply is not applied); moves the counter when the snapshot was not the default.
    static void resetForSessionWipe();
    // Tests only: initial values, counter at 0, nothing announced.
    static void resetForTests();
};

} // namespace mirvanto
