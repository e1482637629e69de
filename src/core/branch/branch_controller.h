#pragma once

// The branch controller of the application: loads the branches the user may see, decides and
// remembers the selection ("selected_branch_id"; 0 = all branches) and pushes it into the HTTP
// client (ApiClient::setBranchId), whose branch-change counter tells screens to reload.

#include "core/branch/branch_api.h"
#include "core/branch/branch_state.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class BranchController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kSelectedBranchKey = "selected_branch_id";

    // The one controller of the application (branchProvider).
    static BranchController *instance();

    const BranchState &state() const { return m_state; }

    // Loads the branches and resolves the selection.
    QCoro::Task<> load();
    // An id below 1 means all branches. An id not in a non-empty list only sets the error.
    QCoro::Task<> selectBranchId(qint64 id);
    // Removes the stored selection, clears the HTTP client's branch, back to the initial state.
    QCoro::Task<> clear();

    // Resolution of the selection (exposed for tests): candidates are the active branches (all
    // when none is active); a stored 0 or no candidates give none; then the stored id, the
    // primary id, the first head office, the first candidate.
    static std::optional<qint64> resolveSelection(const QList<BranchModel> &branches,
                                                  std::optional<qint64> stored,
                                                  std::optional<qint64> primaryId);

    // Tests only: initial state, nothing announced.
    static void resetForTests();

Q_SIGNALS:
    void stateChanged(const mirvanto::BranchState &state);

private:
    explicit BranchController(QObject *parent = nullptr);
    void setState(BranchState state);

    BranchApi m_api;
    BranchState m_state;
};

// branchProvider: the controller of the application.
inline BranchController *branchProvider()
{
    return BranchController::instance();
}

} // namespace mirvanto
