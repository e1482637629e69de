#pragma once

#include "features/admin/payments/payments_api.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;

namespace mirvanto {

class TilloraButton;

// Asks to approve one transaction, with the choice to let it overdraw an account; the server
// decides, and its refusal shows in the dialog so the user can allow the overdraft and retry.
class ApproveDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    ApproveDialog(QWidget *context, QJsonObject transaction, TxnApi api);

    bool isBusy() const { return m_busy; }
    bool allowOverdraft() const { return m_allowOverdraft; }
    void setAllowOverdraft(bool allow);
    // "Error: " and the text form of what the last attempt reported; empty when none.
    QString errorLine() const;
    QStringList detailLines() const;
    QJsonObject result() const { return m_result; }

    QCoro::Task<> submit();

public:
    // Ignored while a request runs.
    void reject() override;

private:
    void setBusy(bool busy);

    QJsonObject m_transaction;
    TxnApi m_api;
    bool m_busy = false;
    bool m_allowOverdraft = false;
    QString m_error;
    QJsonObject m_result;

    QCheckBox *m_overdraft = nullptr;
    QLabel *m_errorLabel = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_approve = nullptr;
};

// The approved transaction as the server returned it, or none when the dialog was closed.
QCoro::Task<std::optional<QJsonObject>> showApproveDialog(QWidget *context, QJsonObject transaction,
                                                          TxnApi api);

} // namespace mirvanto
