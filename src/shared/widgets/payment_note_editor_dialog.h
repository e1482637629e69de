#pragma once

#include "core/money/decimal.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QVBoxLayout;

namespace mirvanto {

class TilloraLabel;
class TilloraTextField;

// One paid amount: `amount` in `currency` (upper case) into or out of `account`. As a starting
// row the currency may be blank and the amount 0.
struct PaymentNoteDraftEntry
{
    QVariant account; // the caller's account record; invalid for none
    QString currency;
    Decimal amount{}; // exactly as the row holds it (a filled rest rounded once)
};

enum class PaymentNoteEditorAction { primary, secondary };

struct PaymentNoteEditorResult
{
    QString reference;
    QList<PaymentNoteDraftEntry> entries; // the rows with an amount, in row order; never empty
    bool fullPaid = false;
    PaymentNoteEditorAction action = PaymentNoteEditorAction::primary;
};

// What the summary shows, in the base currency.
struct PaymentNoteEditorTotals
{
    Decimal remainingBase;
};

// Everything the payment-note dialog needs from its caller. It never looks inside an account:
// the callbacks tell its currency, id and label. Amount texts use "." as the decimal point and
// "," only between thousands.
struct PaymentNoteEditorOptions
{
    std::function<QString(const QVariant &account)> accountCurrency; // blank: the base currency
    std::function<QVariant(const QVariant &account)> accountId; // invalid: cannot take payments
    std::function<QString(const QVariant &account)> accountLabel;
    std::function<QString(const Decimal &amount, const QString &currency)> amountInputText;
    QString baseCurrency;
    Decimal availableBase;
    // Conversions between an account's currency and the base; none when the rate is missing.
    std::function<std::optional<Decimal>(const Decimal &base, const QString &currency)>
        baseToNative;
    std::function<std::optional<Decimal>(const Decimal &amount, const QString &currency)>
        nativeToBase;
    std::function<QCoro::Task<>(QString currency)> ensureFxRate; // failures are ignored
    QVariant fallbackAccount;
    bool initialFullPaid = false;
    QList<PaymentNoteDraftEntry> initialEntries;
    std::function<QString(const Decimal &amount, const QString &currency)> moneyText;
    std::function<QCoro::Task<QVariant>()> chooseAccount; // invalid: cancelled
    QString initialReference;
    std::function<bool(const QString &currency)> zeroDecimalCurrency;
    // The decimals of a currency; none: 0 for a zero-decimal currency, else the currency's own
    // (at least 2). The rest "Full paid" fills is rounded once, half away from zero, to them.
    std::function<int(const QString &currency)> currencyDecimals;

    QString title = QStringLiteral("Payment Note");
    QString referenceHint = QStringLiteral("Optional receipt or mobile reference...");
    QString primaryLabel = QStringLiteral("Done");
    QString primaryIcon = QStringLiteral("check");
    std::optional<QString> secondaryLabel;
    QString secondaryIcon = QStringLiteral("check");
    // The rows may exceed the available amount by 0.05 at most.
    bool limitToAvailable = true;
    bool showFullPaid = true;
    QString fullPaidLabel = QStringLiteral("Full paid");
    QString addAnotherLabel = QStringLiteral("Add another payment");
    QString limitExceededMessage =
        QStringLiteral("Payment note cannot exceed the invoice balance.");
    QString missingAccountMessage = QStringLiteral("Select an account for each payment.");
    QString missingAmountMessage = QStringLiteral("Enter at least one payment amount.");
    std::function<std::optional<QString>(const QVariant &account)> accountSubtitle;
    // The live available amount, asked at every redraw; none falls back to availableBase.
    std::function<std::optional<Decimal>()> availableBaseBuilder;
    // A panel under the title; its argument redraws the dialog (and refills the full-paid rest).
    std::function<QWidget *(std::function<void()> refresh)> headerBuilder;
    // The same, built again at every redraw with the current totals; wins over headerBuilder.
    std::function<QWidget *(std::function<void()> refresh, PaymentNoteEditorTotals totals)>
        liveHeaderBuilder;
    // With a submit, finishing hands the result to it and the dialog stays open and busy (it
    // cannot be closed) until it answers: true closes it, false keeps the rows as typed.
    std::function<QCoro::Task<bool>(PaymentNoteEditorResult)> submit;
    // The row that takes the rest ("Full paid") is rounded up to its currency's decimals so the
    // rows cover the amount, and a total over it by less than one smallest unit of a row's
    // currency counts as exact: every split over accounts in other currencies can balance.
    bool remainderCovers = false;
    // The amount in `currency` the row that takes the rest (`restBase` in the base) is filled
    // with; none, or no answer: the rules above.
    std::function<std::optional<Decimal>(const Decimal &restBase, const QString &currency)>
        remainderNative;
};

// Records how an amount owed is paid: rows of an amount in an account's currency, a reference,
// and "Full paid", which fills the last row with the rest. The summary compares the rows,
// converted to the base currency, with the available amount; a total within 0.05 of it counts
// as exact.
class PaymentNoteEditorDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    PaymentNoteEditorDialog(QWidget *context, PaymentNoteEditorOptions options);
    ~PaymentNoteEditorDialog() override;

    std::optional<PaymentNoteEditorResult> result() const { return m_result; }

    struct Summary
    {
        Decimal available;
        Decimal total; // zero when a rate is missing
        bool rateMissing = false;
        bool overLimit = false;
        bool overpaid = false;
        Decimal remaining;
        QString payingText;
        QString remainingCaption; // "Remaining" or "Overpaid"
        QString remainingText;
    };
    Summary summary() const;

    int rowCount() const { return int(m_rows.size()); }
    QString amountText(int row) const;
    QVariant rowAccount(int row) const;
    bool fullPaid() const { return m_fullPaid; }
    QString reference() const;

    // The user's actions.
    void editAmount(int row, const QString &text);
    void setFullPaid(bool on);
    void addRow();
    void removeRow(int row);
    void clear();
    QCoro::Task<> pickAccount(int row);
    void finish(PaymentNoteEditorAction action);
    void refreshHeader();
    // While the submit step of the options runs.
    bool isSaving() const { return m_saving; }
    bool isSubmitting() const { return m_saving; }
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        QVariant account;
        QString amount;
    };
    struct RowWidgets;

    QString currencyOf(const QVariant &account) const;
    static Decimal toAmount(const QString &text);
    std::optional<Decimal> toBase(const Decimal &amount, const QString &currency) const;
    std::optional<Decimal> toNative(const Decimal &base, const QString &currency) const;
    QString inputText(const Decimal &amount, const QString &currency) const;
    int decimalsOf(const QString &currency) const;
    // None when a row's rate is missing.
    std::optional<Decimal> rowsBaseTotal(int except = -1) const;
    Decimal availableBase() const;
    // How far the rows may pass the available amount and still count as exact.
    Decimal overTolerance() const;
    void applyRemainder(int preferred = -1);
    void formatRowAmount(int row);
    void setRowAmount(int row, const QString &text);
    void rebuildRows();
    void layoutRows();
    void redraw();
    QCoro::Task<> submit(PaymentNoteEditorResult result);

    PaymentNoteEditorOptions m_o;
    QList<Row> m_rows;
    bool m_fullPaid = false;
    bool m_closed = false;
    bool m_saving = false;
    int m_generation = 0; // of the row widgets
    std::optional<PaymentNoteEditorResult> m_result;

    QWidget *m_content = nullptr;
    TilloraTextField *m_reference = nullptr;
    QCheckBox *m_fullPaidBox = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QList<RowWidgets *> m_rowWidgets;
    QWidget *m_summaryBox = nullptr;
    QBoxLayout *m_summaryLayout = nullptr;
    TilloraLabel *m_balanceValue = nullptr;
    TilloraLabel *m_payingValue = nullptr;
    TilloraLabel *m_remainingCaption = nullptr;
    TilloraLabel *m_remainingValue = nullptr;
};

// Loads the rates of the starting accounts' currencies, then shows the dialog. None when the
// user closes it without finishing, or when the calling screen is gone.
QCoro::Task<std::optional<PaymentNoteEditorResult>>
showPaymentNoteEditorDialog(QWidget *context, PaymentNoteEditorOptions options);

} // namespace mirvanto
