#pragma once

#include "features/admin/sales/editor/combined_row.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QDateTimeEdit;

namespace mirvanto {

class SaleEditorLineSaver;
class SaleEditorState;
class TilloraButton;
class TilloraLabel;
class TilloraTextField;

// The dialog in which the cashier edits one line, or confirms a line about to be added: its
// currency, the money account that receives its payment, its unit, quantity, unit price and
// total, and for a saved line the time of its payment. It edits the line itself: in edit mode
// every change asks for the line's autosave and Apply saves at once; in add mode nothing is
// saved and the caller keeps the line (`line()`) only when the dialog was accepted.
//
// Controls: "lineCurrency_<code>", "lineAccount", "lineUnit", "lineQty", "linePrice",
// "lineTotal", "lineRegistered", "lineDiscount", "lineTime", "lineInvalid", "lineCancel",
// "lineSubmit".
class SaleLineEditorDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    // Edit mode: the line `key` of the state. Add mode: `added`, not yet among the lines.
    SaleLineEditorDialog(QWidget *context, SaleEditorState *state, SaleEditorLineSaver *saver,
                         quint64 key, std::optional<CombinedRow> added = std::nullopt);

    bool addMode() const { return m_own.has_value(); }
    // The line edited (none when it went away meanwhile).
    CombinedRow *line();
    void submitLine();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // "This branch has no USD account." when the accounts are loaded and none is in `currency`.
    std::optional<QString> missingAccountText(const QString &currency) const;
    void build();
    // Compact below 600 px of window: the footer's buttons share its row.
    bool compact() const;
    void placeFooter();
    // The price above the total on a body narrower than 380 px, else side by side.
    void placeMoneyFields();
    void refresh();
    void syncTotal();
    void syncPrice();
    void changed(int delayMs = 650);
    // Moves the line to another currency once the rates it needs are loaded.
    QCoro::Task<> changeCurrency(QString code);
    // The decimals a price or total may have in the line's currency.
    int moneyDecimals();
    static void shapeWhileTyping(TilloraTextField *field, std::function<int()> decimals,
                                 std::function<void(const QString &)> onEdited);
    bool readOnly() const;

    QPointer<SaleEditorState> m_state;
    QPointer<SaleEditorLineSaver> m_saver;
    quint64 m_key;
    std::optional<CombinedRow> m_own;
    QList<TilloraButton *> m_currencyButtons;
    QComboBox *m_account = nullptr;
    QComboBox *m_unit = nullptr;
    TilloraTextField *m_qty = nullptr;
    TilloraTextField *m_price = nullptr;
    TilloraTextField *m_total = nullptr;
    QDateTimeEdit *m_time = nullptr;
    TilloraLabel *m_priceLabel = nullptr;
    QLabel *m_invalid = nullptr;
    QLabel *m_noAccount = nullptr;
    TilloraButton *m_submit = nullptr;
    TilloraButton *m_cancel = nullptr;
    QLabel *m_registered = nullptr;
    QLabel *m_discount = nullptr;
    QGridLayout *m_money = nullptr;
    QHBoxLayout *m_footer = nullptr;
    std::optional<bool> m_moneyStacked;
    std::optional<bool> m_footerCompact;
    bool m_updating = false;
    bool m_changingCurrency = false;
};

} // namespace mirvanto
