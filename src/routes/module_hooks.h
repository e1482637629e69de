#pragma once

namespace mirvanto {

// Installs the screens modules embed from one another (through each consumer's hooks), once
// per run; the route tables call it when they are installed.
void installModuleHooks();

} // namespace mirvanto
