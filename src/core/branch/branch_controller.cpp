/*
 * Keeps the selected branch in step in three places: the stored preference, the branch id held by
 * ApiClient and the state announced by stateChanged. A successful load resolves the selection
 * against the returned list, then updates preference, client and state in that order; a failed one
 * falls back on the stored id. Selecting and clearing use the same order, so a receiver of the new
 * selection finds the other two already updated. A generation counter lets a load notice, once its
 * request returns, that the session was cleared.
 */
#include "core/branch/branch_controller.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>

namespace mirvanto {

namespace {

QString storeKey()
{
    return QString::fromLatin1(BranchController::kSelectedBranchKey);
}

// Bumped by clear(): a load that was running then belongs to a finished session and drops its
// result.
int g_generation = 0;

// An HTTP failure gives the body's "detail", else its own message, else a fixed sentence. Other
// exceptions give their own text without the first "Exception: ", so "Exception: offline" becomes
// "offline".
QString failureText(const std::exception &e)
{
    if (const auto *http = dynamic_cast<const HttpFailure *>(&e)) {
        ErrorTextRules rules;
        rules.messageKeys = {QStringLiteral("detail")};
        rules.reading = ErrorTextRules::Reading::Flat;
        rules.firstPresentDecides = true;
        rules.fieldLines = false;
        rules.bareText = false;
        if (const auto text = errorBodyText(*http, rules)) return *text;
        if (!http->message().trimmed().isEmpty()) return http->message();
        return QStringLiteral("Unable to load branches.");
    }
    QString text;
    if (const auto *user = dynamic_cast<const UserFacingError *>(&e))
        text = user->message();
    else
        text = QString::fromUtf8(e.what());
    const int at = text.indexOf(QStringLiteral("Exception: "));
    // 11 is the length of "Exception: " with its blank; text in front of the marker stays.
    if (at >= 0) text.remove(at, 11);
    return text;
}

// A stored 0 means all branches, so it comes back as none, just like a missing key.
std::optional<qint64> storedSelection()
{
    const auto stored = PreferencesStore::getInt(storeKey());
    if (!stored || *stored < 1) return std::nullopt;
    return stored;
}

} // namespace

BranchController::BranchController(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("branchController"));
}

BranchController *BranchController::instance()
{
    // The application object becomes the parent, so the first call has to come after
    // QCoreApplication is constructed.
    static BranchController *controller = new BranchController(QCoreApplication::instance());
    return controller;
}

void BranchController::setState(BranchState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

std::optional<qint64> BranchController::resolveSelection(const QList<BranchModel> &branches,
                                                         std::optional<qint64> stored,
                                                         std::optional<qint64> primaryId)
{
    QList<BranchModel> candidates;
    for (const BranchModel &b : branches) {
        if (b.isActive) candidates.append(b);
    }
    if (candidates.isEmpty()) candidates = branches;
    // A stored 0 is a choice of all branches and ends the search, while a missing value goes on to
    // the fallbacks. With active ids 4 and 7 and primary 7, a stored 9 gives 7 and a stored 0
    // gives none.
    if (candidates.isEmpty() || (stored && *stored == 0)) return std::nullopt;
    auto isCandidate = [&candidates](std::optional<qint64> id) {
        if (!id) return false;
        for (const BranchModel &b : candidates) {
            if (b.id == *id) return true;
        }
        return false;
    };
    if (isCandidate(stored)) return stored;
    if (isCandidate(primaryId)) return primaryId;
    for (const BranchModel &b : candidates) {
        if (b.isHeadOffice) return b.id;
    }
    return candidates.first().id;
}

QCoro::Task<> BranchController::load()
{
    const int generation = g_generation;
    // The empty QString optional is an outer value holding none, which erases the old error;
    // std::nullopt would keep it.
    setState(m_state.copyWith(std::optional<QString>(), true));
    try {
        const BranchSnapshot snapshot = co_await m_api.fetchMine();
        if (generation != g_generation) co_return;
        // Read after the request, so a branch selected while it ran is the one that gets resolved.
        const std::optional<qint64> stored = PreferencesStore::getInt(storeKey());
        const std::optional<qint64> selected =
            resolveSelection(snapshot.branches, stored, snapshot.primaryBranchId);
        // An empty list (a branch being set up, a reply cut short) says nothing about the
        // user's choice: keep the stored selection for the next load instead of storing
        // "all branches" over it.
        if (!snapshot.branches.isEmpty()) {
            PreferencesStore::setInt(storeKey(), selected.value_or(0));
            PreferencesStore::sync();
        }
        ApiClient::setBranchId(selected);
        BranchState next;
        next.loading = false;
        next.branches = snapshot.branches;
        next.selectedBranchId = selected;
        next.primaryBranchId = snapshot.primaryBranchId;
        setState(std::move(next));
        co_return;
    } catch (const std::exception &e) {
        if (generation != g_generation) co_return;
        const QString message = failureText(e);
        // There is no fresh list to check the stored id against, so it is used as it is;
        // copyWith() keeps the branches of the last good load.
        const std::optional<qint64> stored = storedSelection();
        ApiClient::setBranchId(stored);
        setState(m_state.copyWith(std::optional<QString>(message), false,
                                  std::optional<qint64>(stored)));
    }
}

QCoro::Task<> BranchController::selectBranchId(qint64 id)
{
    const std::optional<qint64> next = id < 1 ? std::nullopt : std::optional<qint64>(id);
    // With no list there is nothing to check against, so a positive id is accepted and left for a
    // later load() to resolve.
    if (next && !m_state.branches.isEmpty()) {
        const bool known = std::any_of(m_state.branches.begin(), m_state.branches.end(),
                                       [&](const BranchModel &b) { return b.id == *next; });
        if (!known) {
            setState(m_state.copyWith(
                std::optional<QString>(QStringLiteral("Selected branch is not available."))));
            co_return;
        }
    }
    PreferencesStore::setInt(storeKey(), next.value_or(0));
    PreferencesStore::sync();
    ApiClient::setBranchId(next);
    setState(m_state.copyWith(std::optional<QString>(), std::nullopt,
                              std::optional<std::optional<qint64>>(next)));
    co_return;
}

QCoro::Task<> BranchController::clear()
{
    ++g_generation;
    PreferencesStore::remove(storeKey());
    PreferencesStore::sync();
    ApiClient::setBranchId(std::nullopt);
    setState(BranchState{});
    co_return;
}

void BranchController::resetForTests()
{
    ++g_generation;
    // Assigned directly because setState() would emit. The stored preference and the client's
    // branch are not touched.
    instance()->m_state = BranchState{};
}

} // namespace mirvanto
