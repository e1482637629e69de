#pragma once

// The accents of the report figures (the key-figure cards, the statements' insight lines), the
// same in light and dark: each reads on either theme's card.

#include <QColor>

namespace mirvanto::report_colors {

inline const QColor blue{0xFF0B63CE};
inline const QColor green{0xFF078C4B};
inline const QColor violet{0xFF5F3DC4};
inline const QColor teal{0xFF0B8793};
inline const QColor red{0xFFD92D20};
inline const QColor purple{0xFF6D4AFF};

} // namespace mirvanto::report_colors
