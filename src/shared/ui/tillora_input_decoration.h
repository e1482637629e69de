#pragma once

#include "core/theme/app_text_styles.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <optional>

class QWidget;

namespace mirvanto {

struct TilloraInputDecorationOptions
{
    QString label;
    QString hint;
    QWidget *prefixIcon = nullptr;          // a leading view (glyphs of 18-20 px)
    QWidget *suffixIcon = nullptr;          // a trailing view (clear button, date button)
    std::optional<QMargins> contentPadding; // none: 14 on all sides
    bool alignLabelWithHint = false;
};

struct TilloraInputBorder
{
    qreal width = 1;
    QColor color;
};

// The frame every text input of the client shares, resolved for the active theme: outlined,
// filled with the surface, radius 10, dense, 13 px labels and hints.
struct TilloraInputDecoration
{
    QString label;
    TilloraTextStyle labelStyle;         // 13 px w400, on-surface-variant
    TilloraTextStyle floatingLabelStyle; // 13 px w400, on-surface (drawn at 3/4 size on the border)
    QString hint;
    TilloraTextStyle hintStyle; // 13 px w400, 0xFF98A2B3 (dark 0xFF8794A5)
    bool dense = true;
    QMargins contentPadding{14, 14, 14, 14};
    QWidget *prefixIcon = nullptr;
    QWidget *suffixIcon = nullptr;
    bool filled = true;
    QColor fillColor;
    qreal radius = 10;
    TilloraInputBorder enabledBorder;      // 1 px 0xFFE1E6EF (dark 0xFF3B4655)
    TilloraInputBorder focusedBorder;      // 1.4 px palette primary
    TilloraInputBorder disabledBorder;     // 1 px, the border colour at alpha 0.75
    TilloraInputBorder errorBorder;        // 1 px 0xFFDC2626
    TilloraInputBorder focusedErrorBorder; // 1.4 px 0xFFDC2626
    TilloraTextStyle errorStyle;           // 12 px, 0xFFDC2626
    bool alignLabelWithHint = false;

    // The border for a state.
    const TilloraInputBorder &borderFor(bool enabled, bool focused, bool error) const;
};

// The kit's input decoration for the active theme (`context` is where it is used; the theme is
// the application's). "Dark" means a dark colour scheme; eye comfort counts as light.
TilloraInputDecoration tilloraInputDecoration(const QWidget *context = nullptr,
                                              const TilloraInputDecorationOptions &options = {});

} // namespace mirvanto
