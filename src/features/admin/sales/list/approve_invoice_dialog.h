#pragma once

#include "features/admin/sales/list/approve_invoice_detail.h"

#include <QDialog>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

// The approval dialog of one draft invoice: a short summary (customer, number, dates, base
// figures, what is paid and what is left) and one "Approve" request. It is accepted with
// approved() true after the server approved the invoice, and rejected on "Cancel".
//
// The approval waits at most 25 s for the server's answer. When that limit (or the HTTP
// client's own) runs out, the outcome is unknown: the dialog reloads the invoice and shows the
// status the server holds (closing as approved when it is), instead of calling it a failure.
class ApproveInvoiceDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kApprovalLimitMs = 25000;

    explicit ApproveInvoiceDialog(qint64 saleId, QWidget *parent = nullptr);

    qint64 saleId() const { return m_saleId; }
    bool isLoading() const { return m_loading; }
    bool isApproving() const { return m_approving; }
    bool approved() const { return m_approved; }
    const std::optional<ApproveInvoiceDetail> &detail() const { return m_detail; }
    // The message under the figures (a time-out's outcome), empty when none.
    QString notice() const;

    QCoro::Task<> load();
    QCoro::Task<> approve();

    // Card width for a window width: the window below 700, 620 below 1000, else 520.
    static int dialogWidth(int windowWidth);
    // Tests: a shorter approval limit (none: the real one).
    static void setApprovalLimitForTests(std::optional<int> ms);

public Q_SLOTS:
    // Ignored while the approval runs: the dialog cannot be dismissed then.
    void reject() override;

private:
    void rebuild();
    QCoro::Task<> reloadAfterUnknownOutcome();
    // The business's base currency from the scope above, blank until it is known.
    QString businessBase() const;
    // "Subtotal (KES)"; the label alone without a currency.
    static QString caption(const QString &label, const QString &currency);

    qint64 m_saleId = 0;
    bool m_loading = true;
    bool m_approving = false;
    bool m_approved = false;
    bool m_narrow = false;
    std::optional<ApproveInvoiceDetail> m_detail;
    QString m_notice;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QPointer<TilloraButton> m_approveButton;
    QPointer<TilloraButton> m_cancelButton;
};

} // namespace mirvanto
