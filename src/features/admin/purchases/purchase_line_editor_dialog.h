#pragma once

#include "features/admin/purchases/purchase_draft_line.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace mirvanto {

class PurchaseInvoiceCreateScreen;
class TilloraButton;
class TilloraLabel;
class TilloraPickerField;

// The expiry date dialog: from 1 January five years ago to 31 December thirty years ahead,
// opened on the text's date (none: today). A picked date, as "yyyy-MM-dd", goes to `onPicked`
// while `context` is open; true when one was picked.
QCoro::Task<bool> pickPurchaseExpiryDate(QWidget *context, QString expiryText,
                                         std::function<void(const QString &)> onPicked);

// The line editor of the purchase editor: currency, purchase unit, quantity, unit cost and
// total (each following the other), batch and expiry, the line's rate for a foreign line. It
// works on the line itself: what is typed stays in the line, "Add"/"Apply" closes it as done.
class PurchaseLineEditorDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    PurchaseLineEditorDialog(PurchaseInvoiceCreateScreen *screen,
                             std::shared_ptr<PurchaseDraftLine> line, bool addMode);

    bool applied() const { return m_applied; }
    QLineEdit *qtyField() const { return m_qty; }
    QLineEdit *unitCostField() const { return m_unitCost; }
    QLineEdit *totalField() const { return m_total; }
    QLineEdit *fxRateField() const { return m_fxRate; }
    QComboBox *unitBox() const { return m_unit; }
    TilloraPickerField *expiryField() const { return m_expiry; }
    TilloraButton *applyButton() const { return m_apply; }
    QString message() const;

    // The user's actions.
    QCoro::Task<> chooseCurrency(QString code);
    void chooseUnit(const QString &code);
    void apply();
    QCoro::Task<> pickExpiry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One row at 470 px of content and more, stacked below.
    void layoutFields();
    void redraw();
    void fillFields();

    QPointer<PurchaseInvoiceCreateScreen> m_screen;
    std::shared_ptr<PurchaseDraftLine> m_line;
    bool m_addMode = false;
    bool m_editable = true;
    bool m_applied = false;
    bool m_filling = false;
    QHBoxLayout *m_currencies = nullptr;
    QComboBox *m_unit = nullptr;
    QLineEdit *m_qty = nullptr;
    QLineEdit *m_unitCost = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_batch = nullptr;
    TilloraPickerField *m_expiry = nullptr;
    QBoxLayout *m_amounts = nullptr;
    QBoxLayout *m_extra = nullptr;
    QLineEdit *m_fxRate = nullptr;
    QWidget *m_fxRow = nullptr;
    TilloraLabel *m_unitCostLabel = nullptr;
    TilloraLabel *m_totalLabel = nullptr;
    QLabel *m_message = nullptr;
    TilloraButton *m_apply = nullptr;
};

} // namespace mirvanto
