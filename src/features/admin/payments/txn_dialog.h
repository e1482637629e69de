#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/payments/payments_api.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// The scope of an account in the account choices: "Shared", its branch's name, or "Branch #n".
QString txnAccountScopeLabel(const QJsonObject &account);
// "branch" as a whole number (a map's "id"; numbers cut to whole; texts read as whole numbers).
std::optional<qint64> txnAccountBranchId(const QJsonObject &account);

// Records one receipt, payment or transfer. A transfer across currencies asks the server for
// the rate and previews the amount received; the server computes what it stores.
class TxnDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    TxnDialog(QWidget *context, QList<QJsonObject> accounts, TxnApi api);

    std::optional<QString> type() const { return m_type; }
    QString title() const;
    std::optional<qint64> fromAccount() const { return m_from; }
    std::optional<qint64> toAccount() const { return m_to; }
    std::optional<QString> fromCurrency() const;
    std::optional<QString> toCurrency() const;
    bool sameCurrency() const;
    bool crossCurrency() const;
    bool hasRate() const { return m_rate.has_value(); }
    std::optional<Decimal> rate() const { return m_rate; }
    QString rateTime() const { return m_rateTime.value_or(QString()); }
    QString rateSource() const { return m_rateSource.value_or(QString()); }
    bool isRateLoading() const { return m_rateLoading; }
    bool isSaving() const { return m_saving; }
    QString errorText() const { return m_error; }
    // "FX auto: ..." as shown now.
    QString fxLine() const;
    QString amountToHelp() const;

    TilloraTextField *amountFrom() const { return m_amountFrom; }
    TilloraTextField *amountTo() const { return m_amountTo; }
    TilloraTextField *exchangeRate() const { return m_rateInput; }
    TilloraTextField *reference() const { return m_reference; }
    TilloraTextField *note() const { return m_note; }

    void chooseType(const QString &type);
    void changeType();
    QCoro::Task<> setFromAccount(std::optional<qint64> id);
    QCoro::Task<> setToAccount(std::optional<qint64> id);
    // The first rule the form breaks, or none.
    std::optional<QString> validate() const;
    QJsonObject body() const;
    QCoro::Task<> submit();
    QJsonObject result() const { return m_result; }

public:
    // Ignored while a request runs.
    void reject() override;

private:
    void build();
    void refresh();
    void fillChoices(QComboBox *box, std::optional<qint64> current);
    QCoro::Task<> loadLatestPairFx();
    // The pair of accounts changed: the rate read for the old pair is gone, and a transfer
    // across currencies reads the new pair's.
    QCoro::Task<> pairChanged();
    void forgetRate();
    void syncTransferAmounts();
    std::optional<QString> currencyOf(std::optional<qint64> id) const;
    void setSaving(bool saving);

    QList<QJsonObject> m_accounts;
    TxnApi m_api;
    std::optional<QString> m_type;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    bool m_saving = false;
    QString m_error;
    bool m_rateLoading = false;
    std::optional<Decimal> m_rate;
    QString m_rateText; // as the server wrote it
    std::optional<QString> m_rateTime;
    std::optional<QString> m_rateSource;
    LoadSerial m_rateLookups;
    QJsonObject m_result;

    QLabel *m_title = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_selector = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_fromRow = nullptr;
    QWidget *m_toRow = nullptr;
    QComboBox *m_fromBox = nullptr;
    QComboBox *m_toBox = nullptr;
    QLabel *m_fromLabel = nullptr;
    QLabel *m_toLabel = nullptr;
    QWidget *m_fxRow = nullptr;
    QLabel *m_fxText = nullptr;
    QWidget *m_spinner = nullptr;
    TilloraTextField *m_amountFrom = nullptr;
    TilloraTextField *m_amountTo = nullptr;
    QLabel *m_amountToHelp = nullptr;
    TilloraTextField *m_rateInput = nullptr;
    TilloraTextField *m_reference = nullptr;
    TilloraTextField *m_note = nullptr;
    QLabel *m_errorLabel = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_save = nullptr;
};

// Opens the dialog; the created transaction as the server returned it, or none.
QCoro::Task<std::optional<QJsonObject>> showTxnDialog(QWidget *context, QList<QJsonObject> accounts,
                                                      TxnApi api);

} // namespace mirvanto
