#pragma once

#include "shared/ui/tillora_module_kit.h"

class QWidget;

namespace mirvanto::services_ui {

using module_kit::box;
using module_kit::label;
using module_kit::spinner;
using module_kit::styleBox;
using module_kit::withAlpha;

// "Business could not be resolved. Select a business and try again." in orange, centred.
QWidget *businessMissing(QWidget *parent = nullptr);

} // namespace mirvanto::services_ui
