#pragma once

// State and readers shared by the two halves of SalesOfflineSync (the run and the push).

#include "features/admin/sales/data/sales_offline_sync.h"

#include <QDateTime>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace mirvanto::sales_sync {

struct State
{
    // Moves at every sign-out and wipe; work started under another value stops.
    quint64 generation = 0;
    bool pushRunning = false; // a push is alive (it may be one that is stopping)
    bool runRunning = false;  // a full run is alive
    quint64 runGeneration = 0;
    bool startQueued = false; // a run asked for while a stopping run drains
    std::optional<qint64> queuedBusiness;
    std::optional<QDateTime> lastStart;
    std::optional<qint64> rememberedBusiness;
    QPointer<QTimer> retryTimer;
    SalesOfflineSync::Timing timing;
    SalesOfflineSync::Clock clock;
    SalesOfflineSync::CatalogueWarmer warmer;
    bool hooksInstalled = false;
};

State &state();
QDateTime now();

// Thrown when the session the work was started for has ended.
struct Stopped
{
};

inline void checkAlive(quint64 generation)
{
    if (generation != state().generation) throw Stopped{};
}

// The business a pending invoice was made in, if it says.
std::optional<qint64> invoiceBusiness(const QJsonObject &invoice);
// The business pushes run for: the given one, else the remembered one, else the session's.
std::optional<qint64> currentBusiness(std::optional<qint64> given);
// An invoice made for another server, or of another business (or of an unknown one while it
// names its own), stays queued.
bool belongsTo(const QJsonObject &invoice, std::optional<qint64> business);

// The push with the back-off of the retry timer.
QCoro::Task<SalesOfflineSyncResult> pushPending(std::optional<qint64> businessId,
                                                bool respectBackoff);

} // namespace mirvanto::sales_sync
