#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

// The summary of one sales return (number, invoice, customer, date, reason, refund account,
// lines and totals) with one "Approve Return" request. Accepted with approved() true once the
// server approved the return; "Close" rejects it. A failure stays in the dialog in a red box.
// When the approval does not answer within its limit the outcome is unknown: the dialog reloads
// the return and says what the server holds now (closing as approved when it is).
class ApproveSalesReturnDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ApproveSalesReturnDialog(qint64 returnId, QWidget *parent = nullptr);

    qint64 returnId() const { return m_returnId; }
    bool isLoading() const { return m_loading; }
    bool isApproving() const { return m_approving; }
    bool approved() const { return m_approved; }
    const std::optional<QJsonObject> &detail() const { return m_detail; }
    // The text of the red box (a failure or an unknown outcome); empty when none.
    QString errorText() const { return m_error; }
    QString status() const;

    QCoro::Task<> load();
    QCoro::Task<> approve();

public Q_SLOTS:
    // Ignored while the approval runs.
    void reject() override;

private:
    void rebuild();
    QString baseMoney(const QJsonValue &value) const;

    qint64 m_returnId = 0;
    bool m_loading = true;
    bool m_approving = false;
    bool m_approved = false;
    std::optional<QJsonObject> m_detail;
    QString m_error;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QPointer<TilloraButton> m_approveButton;
};

} // namespace mirvanto
