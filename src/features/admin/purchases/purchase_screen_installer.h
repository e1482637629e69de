#pragma once

namespace mirvanto {

// Installs the purchase screens that other modules embed (the supplier payment screen, and the
// purchase editor once it stands) in PurchaseScreenHooks. The app calls it once at start-up.
void installPurchaseScreens();

} // namespace mirvanto
