#pragma once

// Small widget helpers the wallet's screens share. Its labels take their colour from the palette
// and the application's font family, not the module kit's style sheet and font, so they are its
// own rather than the kit's label.

#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QWidget;

namespace mirvanto {
class TilloraButton;
}

namespace mirvanto::wallet {

QFont pxFont(int px, int weight);
// A label in `color`: a role (module_kit::text, module_kit::muted, ...) is read again whenever the
// theme changes.
QLabel *label(const QString &text, int px, int weight, const module_kit::KitColor &color,
              QWidget *parent);
// The outline "Load more" button named `objectName`; it runs `loadMore`.
TilloraButton *loadMoreButton(const QString &objectName, std::function<void()> loadMore);
// A drop-down in the kit's input style.
QComboBox *choiceBox(const QString &objectName, QWidget *parent);

} // namespace mirvanto::wallet
