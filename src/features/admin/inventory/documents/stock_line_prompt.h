#pragma once

#include "features/admin/inventory/documents/stock_document_lines.h"
#include "features/admin/inventory/inventory_dialog.h"

#include <QJsonObject>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// Asks for the line of a picked product on a transfer or an adjustment: the quantity, the unit
// cost (only for users who see costs) and a note. "Add" closes it with the line only when the
// quantity reads as a number the document takes; otherwise it stays open without a word.
class StockLinePrompt : public InventoryDialog
{
    Q_OBJECT
public:
    struct Options
    {
        QString qtyLabel;
        QString qtyInitial;
        // Adjustments: any number but 0 (a negative one removes stock). Transfers: above 0.
        bool signedQty = false;
        bool showCost = false;
    };

    // `picked` is the inventory picker's line ("product", "product_name", "standing_raw", ...).
    StockLinePrompt(QWidget *context, const QJsonObject &picked, const Options &options);

    TilloraTextField *qtyField() const { return m_qty; }
    TilloraTextField *costField() const { return m_cost; }
    TilloraTextField *noteField() const { return m_note; }
    // The line "Add" closes with, or none while the quantity is not acceptable.
    std::optional<StockDocumentLine> line() const;
    // Presses "Add". With a submit, the line goes to it and the prompt stays open and busy until
    // it answers: true closes the prompt, false keeps every field as typed.
    QCoro::Task<> add();
    void setSubmit(std::function<QCoro::Task<bool>(StockDocumentLine)> submit);
    bool isSaving() const { return m_saving; }
    void reject() override;

    // The quantity the prompt takes from `text`: a number (trimmed), above 0, or not 0 when
    // signed; else none.
    static std::optional<Decimal> acceptedQty(const QString &text, bool signedQty);

private:
    QJsonObject m_picked;
    Options m_options;
    TilloraTextField *m_qty = nullptr;
    TilloraTextField *m_cost = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraButton *m_add = nullptr;
    TilloraButton *m_cancel = nullptr;
    std::function<QCoro::Task<bool>(StockDocumentLine)> m_submit;
    bool m_saving = false;
};

// Opens the prompt over `context`: the line, or none when it was cancelled. With `submit`, the
// prompt closes only once the submit took the line.
QCoro::Task<std::optional<StockDocumentLine>>
promptStockLine(QWidget *context, QJsonObject picked, StockLinePrompt::Options options,
                std::function<QCoro::Task<bool>(StockDocumentLine)> submit = {});

} // namespace mirvanto
