/*
 * Turns widths and a few flags into layout choices. page() comes first, and its result feeds the
 * button, rail and items header checks; the other choices take a width directly. No state is kept,
 * and a width equal to a breakpoint counts as the wider side.
 */
#include "shared/widgets/document_editor/document_editor_widths.h"

#include <QWidget>

namespace mirvanto {

// With compact allowed, 719 is narrow and compact with padding 12, while 720 is neither and gets
// 24.
DocumentEditorWidths::Page DocumentEditorWidths::page(int width, bool allowCompactLayout)
{
    Page p;
    p.narrow = width < kNarrow;
    p.compact = allowCompactLayout && p.narrow;
    p.wide = width >= kWide;
    p.padding = p.narrow ? 12 : 24;
    return p;
}

bool DocumentEditorWidths::showsDetailsButton(const Page &page, bool hasSideSections)
{
    return !page.compact && !page.wide && hasSideSections;
}

bool DocumentEditorWidths::showsSideRail(const Page &page, bool hasSideSections)
{
    return page.wide && hasSideSections;
}

bool DocumentEditorWidths::showsItemsHeader(const Page &page, bool hasHeaderInfo)
{
    if (page.wide) return true;
    return !(page.compact && !hasHeaderInfo);
}

bool DocumentEditorWidths::narrowLines(int panelWidth, bool invoiceConcept)
{
    // A panel 800 wide still gets the list with the invoice concept (800 < 1000) but the table
    // without it.
    return panelWidth < (invoiceConcept ? kConceptTable : kNarrow);
}

bool DocumentEditorWidths::tableShowsUnitColumns(int tableWidth)
{
    return tableWidth >= kTableUnitColumns;
}

bool DocumentEditorWidths::tableShowsDiscountColumn(int tableWidth, bool anyDiscount)
{
    return tableWidth >= kTableDiscountColumn && anyDiscount;
}

bool DocumentEditorWidths::itemsFooterRow(int footerWidth)
{
    return footerWidth >= kItemsFooterRow;
}

DocumentEditorWidths::FooterForm DocumentEditorWidths::footerForm(int barWidth, bool hasActions,
                                                                  bool compactFooter,
                                                                  bool invoiceConcept,
                                                                  bool allCompact)
{
    if (!hasActions) return FooterForm::none;
    // Tested before the width, so even a bar 900 wide takes a compact form when both flags are
    // set.
    if (compactFooter && allCompact)
        return invoiceConcept ? FooterForm::conceptBar : FooterForm::navigationBar;
    if (barWidth >= kNarrow) return FooterForm::row;
    return allCompact ? FooterForm::gradientBar : FooterForm::wrap;
}

int DocumentEditorWidths::ownWidth(const QWidget *widget)
{
    return widget ? widget->width() : 0;
}

int DocumentEditorWidths::windowWidth(const QWidget *widget)
{
    if (!widget) return 0;
    const QWidget *window = widget->window();
    return window ? window->width() : widget->width();
}

// A null widget counts as narrow, since its window width is 0.
bool DocumentEditorWidths::narrowWindow(const QWidget *widget)
{
    return windowWidth(widget) < kNarrow;
}

} // namespace mirvanto
