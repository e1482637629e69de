/*
 * Derives values from a branch state without changing it: an altered copy, the selected branch
 * found by its id, and the number of active branches.
 */
#include "core/branch/branch_state.h"

#include <algorithm>

namespace mirvanto {

BranchState BranchState::copyWith(std::optional<std::optional<QString>> error,
                                  std::optional<bool> loading,
                                  std::optional<std::optional<qint64>> selectedBranchId) const
{
    BranchState next = *this;
    if (error) next.error = *error;
    if (loading) next.loading = *loading;
    if (selectedBranchId) next.selectedBranchId = *selectedBranchId;
    return next;
}

std::optional<BranchModel> BranchState::selectedBranch() const
{
    if (!selectedBranchId) return std::nullopt;
    for (const BranchModel &b : branches) {
        if (b.id == *selectedBranchId) return b;
    }
    // A selection can be missing from the list, for example when a first load failed and the
    // controller fell back on the stored id.
    return std::nullopt;
}

int BranchState::activeCount() const
{
    return int(std::count_if(branches.begin(), branches.end(),
                             [](const BranchModel &b) { return b.isActive; }));
}

} // namespace mirvanto
