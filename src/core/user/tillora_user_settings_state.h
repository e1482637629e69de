#pragma once

// The signed-in user's display settings for the whole client (`TilloraUserSettingsState`,
// static): compact money, automatic exchange and the dashboard mode ("pro" or "lite"), read from
// and saved to "accounts/profile/", mirrored in the preferences store, with a change counter
// that moves only after the mirror is written.

#include "core/utils/change_counter.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoroTask>

namespace mirvanto {

struct TilloraUserSettingsSnapshot
{
    bool compactMoneyDisplay = false;
    bool autoExchangeMoneyDisplay = false;
    QString dashboardMode = QStringLiteral("lite");

    // "pro" when the value's text, trimmed and lower-cased, is "pro"; "lite" otherwise.
    static QString normalizeDashboardMode(const QJsonValue &value);
    static QString normalizeDashboardMode(const QString &value);

    bool isDefault() const { return *this == TilloraUserSettingsSnapshot{}; }
    bool operator==(const TilloraUserSettingsSnapshot &other) const = default;
};

class TilloraUserSettingsState
{
public:
    TilloraUserSettingsState() = delete;

    static constexpr const char *kCompactKey = "user_compact_money_display";
    static constexpr const char *kAutoExchangeKey = "user_auto_exchange_money_display";
    static constexpr const char *kDashboardModeKey = "user_dashboard_mode";

    static TilloraUserSettingsSnapshot snapshot();
    static bool isRestored();
    static bool isLoaded();
    // +1 per real change, after the three stored keys are written.
    static ChangeCounter &changes();

    // Reads the mirror once per run (a failing read leaves the flag clear). Never moves the
    // counter.
    static QCoro::Task<> restore();
    // Applies a profile map: only the keys present; a map with none of them changes nothing.
    static QCoro::Task<> apply(QJsonObject profile);
    // GET "accounts/profile/" once per run; concurrent callers share the running load.
    static QCoro::Task<TilloraUserSettingsSnapshot> load();

    // PATCH "accounts/profile/" with the one key, then apply the reply (or the sent value when
    // the reply is not a map).
    static QCoro::Task<TilloraUserSettingsSnapshot> setCompactMoneyDisplay(bool value);
    static QCoro::Task<TilloraUserSettingsSnapshot> setAutoExchangeMoneyDisplay(bool value);
    static QCoro::Task<TilloraUserSettingsSnapshot> setDashboardMode(QString mode);

    // Default snapshot, flags and running load cleared, the three stored keys removed; moves
    // the counter when the snapshot was not the default.
    static QCoro::Task<> reset();
    // The same, synchronous, for the local session wipe.
    static void resetForSessionWipe();
    // Tests only: initial values, counter at 0, nothing announced.
    static void resetForTests();
};

} // namespace mirvanto
