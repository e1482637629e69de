#pragma once

#include "features/admin/wallet/wallet_api.h"
#include "features/admin/wallet/wallet_format.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// Records one deposit ("RECEIPT"), withdrawal ("PAYMENT") or transfer ("TRANSFER") from the
// wallet's home tab; a transfer may cross between the base currency and the one the latest rate
// converts it into. Closes accepted once the server took the transaction.
class WalletMoneyDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    WalletMoneyDialog(QWidget *context, QString type, QList<QJsonObject> accounts,
                      WalletHomeApi api, wallet::Currencies currencies);

    QString type() const { return m_type; }
    QString title() const;
    // The home tab's rows as they are now; the choices keep their ids.
    void setAccounts(const QList<QJsonObject> &accounts);
    std::optional<qint64> fromAccount() const { return m_from; }
    std::optional<qint64> toAccount() const { return m_to; }
    void setFromAccount(std::optional<qint64> id);
    void setToAccount(std::optional<qint64> id);
    TilloraTextField *amount() const { return m_amount; }
    TilloraTextField *reference() const { return m_reference; }
    TilloraTextField *note() const { return m_note; }
    QComboBox *fromBox() const { return m_fromBox; }
    QComboBox *toBox() const { return m_toBox; }
    bool isSaving() const { return m_saving; }
    QString errorText() const { return m_error; }

    // The first rule the form breaks, or none.
    std::optional<QString> validate() const;
    QJsonObject body() const;
    // Sends the transaction once: when its answer is lost it is read back before anything may
    // be sent again.
    QCoro::Task<> submit();
    // Whether `row`, a transaction the server holds, is the one `sent` asked for.
    static bool holdsBody(const QJsonObject &row, const QJsonObject &sent);

    // Ignored while saving.
    void reject() override;

private:
    void build();
    void fillChoices(QComboBox *box, std::optional<qint64> current);
    void refresh();
    QString currencyOf(std::optional<qint64> id) const;
    // Units of the to account's currency for one of the from account's; none when unknown.
    std::optional<Decimal> transferRate() const;

    QString m_type;
    QList<QJsonObject> m_accounts;
    WalletHomeApi m_api;
    wallet::Currencies m_currencies;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    bool m_saving = false;
    QString m_error;
    // A send went unanswered: the next one reads back first. The transactions known before the
    // first send (none: they could not be read), so a read-back tells the one made here from
    // like ones made earlier.
    bool m_sendUnsure = false;
    std::optional<QSet<qint64>> m_knownBefore;

    QComboBox *m_fromBox = nullptr;
    QComboBox *m_toBox = nullptr;
    TilloraTextField *m_amount = nullptr;
    TilloraTextField *m_reference = nullptr;
    TilloraTextField *m_note = nullptr;
    QLabel *m_errorLabel = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_save = nullptr;
};

// The rate of a cross-currency transfer as it is sent: six decimals when that is exact, else
// every decimal the amount type holds, so the amount received is not shifted by a cut rate.
QString walletRateText(Decimal rate);

} // namespace mirvanto
