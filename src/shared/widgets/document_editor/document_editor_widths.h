#pragma once

class QWidget;

namespace mirvanto {

// Which form each piece of the document editor takes at a width. The page, the items panel,
// the table, the items footer and the footer bar measure their own width; the compact bottom
// bars measure the window. Every piece asks here, from its resizeEvent.
class DocumentEditorWidths
{
public:
    DocumentEditorWidths() = delete;

    static constexpr int kNarrow = 720;        // page, footer bar, window
    static constexpr int kWide = 1440;         // side rail beside the lines
    static constexpr int kConceptTable = 1000; // concept lines give way to the table
    static constexpr int kTableUnitColumns = 760;
    static constexpr int kTableDiscountColumn = 850;
    static constexpr int kItemsFooterRow = 680;

    // The page at its width W.
    struct Page
    {
        bool narrow = false;  // W < 720
        bool compact = false; // compact layouts allowed and narrow
        bool wide = false;    // W >= 1440
        int padding = 24;     // 12 when narrow
    };
    static Page page(int width, bool allowCompactLayout);
    // The "Invoice Details" button: not compact, not wide, and side sections exist.
    static bool showsDetailsButton(const Page &page, bool hasSideSections);
    // The side rail beside the lines: wide and side sections exist.
    static bool showsSideRail(const Page &page, bool hasSideSections);
    // The items header: always when wide; otherwise unless compact without header content.
    static bool showsItemsHeader(const Page &page, bool hasHeaderInfo);

    // The items panel at its own width: the narrow list (true) or the table.
    static bool narrowLines(int panelWidth, bool invoiceConcept);

    // The table's optional columns at its own width.
    static bool tableShowsUnitColumns(int tableWidth);
    static bool tableShowsDiscountColumn(int tableWidth, bool anyDiscount);

    // The items footer at its own width: one row (true) or a column.
    static bool itemsFooterRow(int footerWidth);

    // How the footer bar draws its actions.
    enum class FooterForm {
        none,          // no actions: no bar at all
        row,           // bar >= 720: left group, space, right group
        wrap,          // bar < 720: left wrap above a right-aligned wrap
        gradientBar,   // bar < 720, every right action compact: left wrap above the gradient bar
        navigationBar, // compact footer, every right action compact
        conceptBar,    // the same with the invoice concept
    };
    static FooterForm footerForm(int barWidth, bool hasActions, bool compactFooter,
                                 bool invoiceConcept, bool allCompact);

    // A widget's own width, and the width of the window it is in (its own without one).
    static int ownWidth(const QWidget *widget);
    static int windowWidth(const QWidget *widget);
    // The window is narrower than 720.
    static bool narrowWindow(const QWidget *widget);
};

} // namespace mirvanto
