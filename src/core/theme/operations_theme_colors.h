#pragma once

// The neutral colours of the business-module screens (`OperationsThemeColors`), computed from a
// theme (by default the active one), and the module theme those screens wrap their content in
// (`operationsModuleTheme`, `applyOperationsModuleTheme`).

#include "core/theme/app_theme.h"

#include <QColor>

class QWidget;

namespace mirvanto {

class OperationsThemeColors
{
public:
    OperationsThemeColors() = delete;

    static QColor operationsText(const TilloraTheme &theme);
    // on-surface-variant; on-surface when the scheme has none.
    static QColor operationsMuted(const TilloraTheme &theme);
    static QColor operationsSurface(const TilloraTheme &theme);
    static QColor operationsBackground(const TilloraTheme &theme);
    // on-surface at 0.16 (dark) / 0.10 over surface.
    static QColor operationsBorder(const TilloraTheme &theme);
    // primary at 0.10 (dark) / 0.06 over surface.
    static QColor operationsTableHeader(const TilloraTheme &theme);
    // even rows: surface; odd rows: primary at 0.045 (dark) / 0.025 over surface.
    static QColor operationsTableStripe(const TilloraTheme &theme, int rowIndex);

    // The same, from the active theme.
    static QColor operationsText();
    static QColor operationsMuted();
    static QColor operationsSurface();
    static QColor operationsBackground();
    static QColor operationsBorder();
    static QColor operationsTableHeader();
    static QColor operationsTableStripe(int rowIndex);
};

// `theme` with the module screens' changes: background, compact density, flat bordered cards
// with radius 8, dialogs and dividers in the module colours. Everything else is kept.
TilloraTheme operationsModuleTheme(const TilloraTheme &theme);

// Paints `content` in the module background (palette Window/Base/Text roles of the module
// theme) and keeps it so when the theme changes.
void applyOperationsModuleTheme(QWidget *content);

} // namespace mirvanto
