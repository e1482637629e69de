#pragma once

// The stateless client of "branches/me/".

#include "core/branch/branch_model.h"

#include <QCoroTask>

namespace mirvanto {

class BranchApi
{
public:
    // GET "branches/me/" through the shared client; failures reach the caller.
    QCoro::Task<BranchSnapshot> fetchMine() const;
};

} // namespace mirvanto
