#pragma once

namespace mirvanto {

// Wires the screens one module shows but another builds (the product picker, the sale editor
// in the customers module, the daily cash pages in the sales module, the notification bell...).
// Modules never include each other's screens; the app installs each factory here, once, at
// start-up (tests do the same before their first test function). Calling it again changes
// nothing.
void installModuleSeams();

} // namespace mirvanto
