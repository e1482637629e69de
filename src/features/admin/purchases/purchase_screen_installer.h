#pragma once

namespace mirvanto {

// Installs the purchase screens that other modules embed (the supplier payment screen and the
// purchase editor) in PurchaseScreenHooks. installModuleSeams calls it at start-up.
void installPurchaseScreens();

} // namespace mirvanto
