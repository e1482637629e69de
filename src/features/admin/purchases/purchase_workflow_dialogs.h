#pragma once

#include "features/admin/purchases/purchases_api.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QLineEdit;

namespace mirvanto {

class TilloraButton;

// One labelled figure of a dialog's summary: the label muted at the left, the value semi-bold
// at the right (in `color` when given).
struct PurchaseSummaryLine
{
    QString label;
    QString value;
    std::optional<QColor> color;
};
QWidget *purchaseSummaryLine(const PurchaseSummaryLine &line, QWidget *parent);
// The summary lines in a bordered box.
QWidget *purchaseSummaryBox(const QList<PurchaseSummaryLine> &lines, QWidget *parent,
                            const QString &caption = {});

// "Approve Purchase": what the invoice is worth and what is paid, and, when offered, whether
// to receive at once (ticked at the start).
class PurchaseApproveDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    PurchaseApproveDialog(QWidget *context, const QList<PurchaseSummaryLine> &summary,
                          bool offerReceive, bool inventory);

    bool receiveAfter() const;
    QCheckBox *receiveBox() const { return m_receive; }

private:
    QCheckBox *m_receive = nullptr;
};

// A question with two answers: a plain one that says no and a confirm button.
class PurchaseChoiceDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    struct Options
    {
        QString objectName;
        QString title;
        QString icon;
        QString text;
        QString cancelLabel = QStringLiteral("Cancel");
        QString confirmLabel;
        QString confirmIcon;
        bool danger = false;
        bool enabled = true;
    };
    PurchaseChoiceDialog(QWidget *context, const Options &options);
};

// "Confirm Return to Draft": says what the server will do and is confirmed only by typing
// RETURN. It cannot be dismissed by tapping outside.
class PurchaseReturnConfirmDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    PurchaseReturnConfirmDialog(QWidget *context, const QString &label,
                                std::optional<QString> refundTotal);

    // Trimmed and upper-cased it is exactly RETURN.
    static bool confirmationCounts(const QString &text);
    static QString message(const QString &label, bool withRefunds);

    QLineEdit *confirmation() const { return m_confirmation; }
    TilloraButton *confirmButton() const { return m_confirm; }

private:
    QLineEdit *m_confirmation = nullptr;
    TilloraButton *m_confirm = nullptr;
};

// "Select Account": every money account with its currency and balance; a tap chooses it.
class PurchaseAccountChooserDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    PurchaseAccountChooserDialog(QWidget *context, const QList<PurchaseMoneyAccount> &accounts,
                                 std::function<QString(const PurchaseMoneyAccount &)> name,
                                 std::function<QString(const PurchaseMoneyAccount &)> currency,
                                 std::function<QString(const PurchaseMoneyAccount &)> balance);

    std::optional<PurchaseMoneyAccount> chosen() const { return m_chosen; }
    void choose(int row);

private:
    QList<PurchaseMoneyAccount> m_accounts;
    std::optional<PurchaseMoneyAccount> m_chosen;
};

} // namespace mirvanto
