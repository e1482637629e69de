/*
 * Copies the line callbacks and flags out of the editor's inputs and turns a tap into one callback
 * at most. Each report method checks its own condition first and does nothing when that fails.
 * Read-only stops field, removal and currency reports, but not a tap on the line.
 */
#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"

namespace mirvanto {

DocumentLineActions DocumentLineActions::from(const TilloraDocumentEditorInputs &inputs)
{
    DocumentLineActions a;
    a.onEditLine = inputs.onEditLine;
    a.onEditLineField = inputs.onEditLineField;
    a.onRemoveLine = inputs.onRemoveLine;
    a.onChangeLineCurrency = inputs.onChangeLineCurrency;
    a.lineCurrencyOptions = inputs.lineCurrencyOptions;
    a.readOnly = inputs.readOnly;
    return a;
}

void DocumentLineActions::tapLine(const TilloraDocumentLine &line) const
{
    if (!onEditLine) return;
    const DocumentLineCallback callback = onEditLine;
    const TilloraDocumentLine copy = line;
    callback(copy);
}

void DocumentLineActions::tapField(const TilloraDocumentLine &line,
                                   TilloraDocumentLineField field) const
{
    // A tap on a read-only cell therefore reports the whole line through onEditLine, or nothing if
    // that is not set either.
    if (!reportsFields()) {
        tapLine(line);
        return;
    }
    const DocumentLineFieldCallback callback = onEditLineField;
    const TilloraDocumentLine copy = line;
    callback(copy, field);
}

void DocumentLineActions::remove(const TilloraDocumentLine &line) const
{
    if (!canRemove()) return;
    const DocumentLineCallback callback = onRemoveLine;
    const TilloraDocumentLine copy = line;
    callback(copy);
}

void DocumentLineActions::changeCurrency(const TilloraDocumentLine &line, const QString &code) const
{
    // A field callback also turns this off, even when onChangeLineCurrency is set.
    if (!currencyMenu()) return;
    const DocumentLineCurrencyCallback callback = onChangeLineCurrency;
    const TilloraDocumentLine copy = line;
    callback(copy, currencyLabel(code));
}

} // namespace mirvanto
