#pragma once

// What the client knows about the branches: the list, the selection (none = all branches), the
// server's primary branch, loading and error (`BranchState`).

#include "core/branch/branch_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

struct BranchState
{
    bool loading = false;
    QList<BranchModel> branches;
    std::optional<qint64> selectedBranchId; // none: all branches
    std::optional<qint64> primaryBranchId;
    std::optional<QString> error;

    // Each argument optional: an outer none keeps the old value; for error and selection an
    // inner none sets none. Branches and primary id are always kept.
    BranchState
    copyWith(std::optional<std::optional<QString>> error = std::nullopt,
             std::optional<bool> loading = std::nullopt,
             std::optional<std::optional<qint64>> selectedBranchId = std::nullopt) const;
    // The branch whose id is selectedBranchId, else none.
    std::optional<BranchModel> selectedBranch() const;
    int activeCount() const;

    bool operator==(const BranchState &other) const = default;
};

} // namespace mirvanto
