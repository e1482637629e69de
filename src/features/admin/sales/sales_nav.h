#pragma once

#include "platform/module_nav.h"

namespace mirvanto {

// The sales workspace's nested navigator, for the sidebar and the new-invoice flow.
class SalesNav : public ModuleNav<SalesNav>
{
};

} // namespace mirvanto
