#pragma once

#include "shared/widgets/document_editor/tillora_document_action.h"
#include "shared/widgets/document_editor/tillora_document_kind.h"
#include "shared/widgets/document_editor/tillora_document_line.h"
#include "shared/widgets/document_editor/tillora_document_side_section.h"
#include "shared/widgets/document_editor/tillora_document_status.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace mirvanto {

// What the user asked for on a line; the caller makes every change and then passes new lines.
using DocumentLineCallback = std::function<void(const TilloraDocumentLine &line)>;
using DocumentLineFieldCallback =
    std::function<void(const TilloraDocumentLine &line, TilloraDocumentLineField field)>;
using DocumentLineCurrencyCallback =
    std::function<void(const TilloraDocumentLine &line, const QString &code)>;

// Everything a TilloraDocumentEditor shows and reports. The editor shows exactly this and
// changes none of it: a tap becomes a callback with the line the caller gave, and what is shown
// changes only when the caller passes new inputs.
//
// Widgets given here (header info, items footer, side section controls) are taken over by the
// editor; one that a later set of inputs no longer holds is deleted.
struct TilloraDocumentEditorInputs
{
    TilloraDocumentKind kind = TilloraDocumentKind::salesInvoice;
    QString title;          // carried, not shown
    QString subtitle;       // carried, not shown
    QString documentNumber; // carried, not shown (callers show it in a side section)
    TilloraDocumentStatus status = TilloraDocumentStatus::draft;
    QList<TilloraDocumentLine> lines;
    QList<TilloraDocumentSideSection> sideSections; // empty: no side rail, no details button
    QList<TilloraDocumentAction> footerActions;     // empty: no footer bar
    QWidget *itemsHeaderInfo = nullptr;             // replaces the kind and status labels
    QWidget *itemsFooter = nullptr;                 // totals, FX rates, a save hint
    std::function<void()> onBack; // carried, not called (callers offer a footer action)

    std::function<void()> onAddItem;           // none: no add control
    DocumentLineCallback onEditLine;           // a tap on a line (also when read-only)
    DocumentLineFieldCallback onEditLineField; // a tap on one cell (not when read-only)
    // The user asked to remove a line; the caller confirms and removes. Not awaited: a caller
    // that runs a dialog starts its own task from here.
    DocumentLineCallback onRemoveLine;
    DocumentLineCurrencyCallback onChangeLineCurrency; // a pick in a line's currency menu
    QStringList lineCurrencyOptions;

    QString addItemLabel = QStringLiteral("Add Item");
    // The add control's tooltip (its key, say); empty: none.
    QString addItemTooltip;
    QString emptyItemsText = QStringLiteral("No items added yet.");
    bool readOnly = false;
    bool busy = false;
    bool isNewDocument = false; // carried, not used
    bool addItemInHeader = false;
    bool stripedRows = false;
    bool allowCompactLayout = true;
    bool cardMobileLines = true;
    bool invoiceConcept = false;
    bool showFooterAddItem = true;
    bool wideFooterAddButton = true;
    bool compactFooter = false;
    double maxContentWidth = 2200;
    int itemsFlex = 5;
    int sideRailFlex = 1;
};

// The line callbacks and the flags that decide which taps the lines report, shared by the
// table and the narrow list.
struct DocumentLineActions
{
    DocumentLineCallback onEditLine;
    DocumentLineFieldCallback onEditLineField;
    DocumentLineCallback onRemoveLine;
    DocumentLineCurrencyCallback onChangeLineCurrency;
    QStringList lineCurrencyOptions;
    bool readOnly = false;

    static DocumentLineActions from(const TilloraDocumentEditorInputs &inputs);

    // A tap on a cell with a field of its own reports the field.
    bool reportsFields() const { return !readOnly && bool(onEditLineField); }
    // A tap on such a cell does something (the field, or else the line).
    bool fieldCellTappable() const { return reportsFields() || bool(onEditLine); }
    bool lineTappable() const { return bool(onEditLine); }
    bool canRemove() const { return !readOnly && bool(onRemoveLine); }
    bool currencyMenu() const
    {
        return !readOnly && bool(onChangeLineCurrency) && !bool(onEditLineField);
    }

    // Each calls a copy of the callback with a copy of the line, so a caller may pass new
    // inputs from inside its callback.
    void tapLine(const TilloraDocumentLine &line) const;
    void tapField(const TilloraDocumentLine &line, TilloraDocumentLineField field) const;
    void remove(const TilloraDocumentLine &line) const;
    void changeCurrency(const TilloraDocumentLine &line, const QString &code) const;
};

} // namespace mirvanto
