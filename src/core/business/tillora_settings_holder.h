#pragma once

// What the static settings holders (business flags, user display settings) keep for one run: the
// snapshot, whether the stored mirror was read and the server answered, the running load that
// concurrent callers share, and a generation that moves at each reset so that late replies of an
// older session are dropped.

#include "core/business/shared_load_signal.h"
#include "core/network/api_client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoroTask>

namespace mirvanto {

template <typename Snapshot> struct TilloraSettingsHolder
{
    Snapshot snapshot;
    bool restored = false;
    bool loaded = false;
    SharedLoad<Snapshot> loading;
    int generation = 0;

    // A copy to co_return: QCoro 0.8 moves out of a non-const lvalue given to co_return.
    Snapshot copy() const { return snapshot; }

    // Takes the values read from the stored mirror, unless values were applied while the store
    // was read: those win over the older mirror.
    void takeRestored(const Snapshot &stored)
    {
        if (restored) return;
        snapshot = stored;
        restored = true;
    }

    // Takes values from the server (restored and loaded from now on). Whether they differ from
    // the snapshot held before.
    bool takeLoaded(const Snapshot &next)
    {
        const bool differs = !(next == snapshot);
        snapshot = next;
        restored = true;
        loaded = true;
        return differs;
    }

    // Back to the initial values; the running load is dropped and its late reply not applied.
    // Whether the snapshot was not the default before.
    bool clear()
    {
        const bool differs = !(snapshot == Snapshot{});
        snapshot = {};
        restored = false;
        loaded = false;
        loading.clear();
        ++generation;
        return differs;
    }

    // Joins the running load (unless `force`) or starts `run(generation)` as the new one.
    template <typename Run> QCoro::Task<Snapshot> load(bool force, Run run)
    {
        if (!force && loading.isRunning()) co_return co_await loading.join();
        // A named maker: a capturing lambda made inside the co_await expression is unsafe with
        // GCC 12.
        const int current = generation;
        auto make = [run, current] { return run(current); };
        co_return co_await loading.start(make);
    }

    // One load: the stored mirror first (`restore`), then, unless loaded already and not
    // `force`, GET `path` and `apply` its map (an empty map when the reply is not one), except
    // when a reset moved the generation meanwhile.
    template <typename Restore, typename Apply>
    QCoro::Task<Snapshot> fetch(QString path, bool force, int generationAtStart, Restore restore,
                                Apply apply)
    {
        co_await restore();
        if (!force && loaded) co_return copy();
        co_await ApiClient::ensureInitialized();
        const HttpResponse reply = co_await ApiClient::client().get(path);
        const QJsonValue body = reply.json();
        // A reset while the request ran: the reply belongs to the previous session.
        if (generationAtStart != generation) co_return copy();
        // A named map: GCC mishandles temporaries of a conditional inside co_await.
        const QJsonObject map = body.isObject() ? body.toObject() : QJsonObject();
        co_await apply(map);
        co_return copy();
    }
};

} // namespace mirvanto
