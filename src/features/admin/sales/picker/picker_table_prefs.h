#pragma once

#include <QString>

namespace mirvanto {

// How the user tuned the picker's tables: font size, row height and the optional columns. Kept in
// the preferences store under "pick_products_font", "pick_products_row_h" and the
// "pick_products_col_*" flags. Without the cost right the cost column is off and its key is
// neither read nor written.
struct PickerTablePrefs
{
    static constexpr double kMinFont = 15;
    static constexpr double kMaxFont = 20;
    static constexpr double kMinRowHeight = 58;
    static constexpr double kMaxRowHeight = 76;

    double fontSize = 16;
    double rowHeight = 60;
    bool showSku = true;
    bool showBarcode = true;
    bool showCategory = true;
    bool showCost = true;
    bool showSelling = true;

    // The stored values (defaults where none is stored), the two sizes clamped to their bounds.
    static PickerTablePrefs load(bool allowCostView);
    void save(bool allowCostView) const;

    bool operator==(const PickerTablePrefs &) const = default;
};

} // namespace mirvanto
