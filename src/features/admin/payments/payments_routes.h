#pragma once

namespace mirvanto {

// The sections of the payments module and the legacy tab numbers older callers pass.
class PaymentsRoutes
{
public:
    PaymentsRoutes() = delete;

    static constexpr int kAccounts = 0;
    static constexpr int kTransactions = 1;
    static constexpr int kFxRates = 2;

    // 0 and 1 (and any negative number) give the accounts, 2 the transactions, 3 and 4 (and
    // any number above 4) the FX rates.
    static constexpr int fromLegacyTab(int tab)
    {
        if (tab <= 1) return kAccounts;
        if (tab == 2) return kTransactions;
        return kFxRates;
    }
};

} // namespace mirvanto
