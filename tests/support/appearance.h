#pragma once

#include "core/theme/theme_controller.h"
#include "support/task_wait.h"

namespace mirvanto::test {

// Puts the application in the dark or the light appearance and waits until it is applied;
// nothing happens when it is in that appearance already.
inline void useAppearance(bool dark)
{
    if (dark == ThemeController::isDark()) return;
    waitForTask(ThemeController::instance()->setAppearanceMode(
        dark ? TilloraAppearanceMode::dark : TilloraAppearanceMode::light));
}

} // namespace mirvanto::test
