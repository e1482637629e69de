#pragma once

#include "features/admin/sales/quotations/quotation_editor_state.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QPointer>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;

namespace mirvanto {

class QuotationEditorScreen;
class TilloraButton;
class TilloraTextField;

// Sets up one quotation line: quantity, unit price and total (each recomputed from the others
// as the user types), the currency and a note. Switching the currency carries the price over
// through the base currency, fetching the new currency's rate when the editor has none. It
// builds a new line and leaves the one it was opened on alone.
class QuotationLineDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    QuotationLineDialog(QuotationEditorScreen *editor, QuotationLine line, bool addMode);

    std::optional<QuotationLine> result() const { return m_result; }
    QString currency() const { return m_currency; }
    bool isFxLoading() const { return m_fxLoading; }
    QString fxText() const;
    QString lineTotalText() const;
    QString baseTotalText() const;
    TilloraTextField *quantityField() const { return m_qty; }
    TilloraTextField *priceField() const { return m_price; }
    TilloraTextField *totalField() const { return m_total; }
    TilloraTextField *noteField() const { return m_note; }
    QComboBox *currencyBox() const { return m_currencyBox; }

    QCoro::Task<> changeCurrency(QString code);
    // Validates; on success closes the dialog with the new line.
    void apply();

    void done(int result) override;

private:
    Decimal qty() const;
    Decimal price() const;
    Decimal total() const;
    QString moneyInput(Decimal amount, const QString &code) const;
    void syncTotal();
    void syncPrice();
    void setText(TilloraTextField *field, const QString &text);
    void attachFormatters();
    // The rule of the unit price and total inputs in the dialog's currency now.
    TilloraAmountInputFormatter amountFormatter() const;
    void refresh();
    void fillCurrencies();
    bool isOpen() const { return !m_closed; }

    QPointer<QuotationEditorScreen> m_editor;
    QuotationLine m_line;
    bool m_addMode = false;
    QString m_currency;
    bool m_fxLoading = false;
    bool m_closed = false;
    bool m_syncing = false;
    std::optional<QuotationLine> m_result;

    QLabel *m_lineTotal = nullptr;
    QLabel *m_baseTotal = nullptr;
    QLabel *m_fx = nullptr;
    QComboBox *m_currencyBox = nullptr;
    TilloraTextField *m_qty = nullptr;
    TilloraTextField *m_price = nullptr;
    TilloraTextField *m_total = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraButton *m_apply = nullptr;
};

// Opens the dialog over the editor; the new line, or none when it was cancelled or dismissed.
QCoro::Task<std::optional<QuotationLine>> showQuotationLineDialog(QuotationEditorScreen *editor,
                                                                  QuotationLine line, bool addMode);

} // namespace mirvanto
