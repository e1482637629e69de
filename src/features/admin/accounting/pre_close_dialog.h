#pragma once

#include "features/admin/accounting/models/accounting_period.h"
#include "features/admin/accounting/models/accounting_pre_close_checklist.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// How the reviewed period is to be closed.
struct PreCloseDecision
{
    bool autoCorrectNegativeStock = false;
    QString reason;
};

// One line of the records dialog of a check.
struct CheckRecordLine
{
    QString title;
    QString detail;
    QString value;
    bool nonZero = false;
};

// "Closing Review": whether the period can close, its blocking items, warnings and information
// with their records, a preview of the closing figures, and the fixes: recalculating approved
// sale totals and posting the depreciation due (both keep the review open and show the
// server's re-run checklist), and closing with an automatic negative-stock correction. It
// answers a decision; the page closes the period. While a fix runs the dialog stays open.
class PreCloseDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    using RepairAction = std::function<QCoro::Task<AccountingPreCloseChecklist>(QString reason)>;
    using DepreciationAction = std::function<QCoro::Task<AccountingPreCloseChecklist>()>;

    PreCloseDialog(QWidget *context, AccountingPeriod period, AccountingPreCloseChecklist checklist,
                   RepairAction repair, DepreciationAction depreciation, QString baseCurrency);

    const AccountingPreCloseChecklist &checklist() const { return m_checklist; }
    PreCloseDecision decision() const { return m_decision; }
    std::optional<QString> notice() const { return m_notice; }
    std::optional<QString> error() const { return m_error; }
    bool isRecalculating() const { return m_recalculating; }
    bool isPostingDepreciation() const { return m_posting; }
    TilloraTextField *recalculateReasonField() const { return m_recalculateReason; }
    TilloraTextField *correctionReasonField() const { return m_correctionReason; }

    // The first uncleared blocker of a code, or none.
    std::optional<AccountingCloseCheck> blocker(const QString &code) const;
    // Negative stock is the only kind of blocker left.
    bool autoCorrectOffered() const;

    QCoro::Task<> recalculateSaleTotals();
    QCoro::Task<> postAssetDepreciation();
    void closeNormally();
    void autoCorrectAndClose();

    // The records dialog's line for one record of a check of `code`; its "_usd" figures are in
    // the business's `base` currency ("$" for the dollar, the code otherwise, nothing unknown).
    static CheckRecordLine recordLine(const QString &code, const QJsonObject &record,
                                      const QString &base);

    static QCoro::Task<std::optional<PreCloseDecision>>
    ask(QWidget *context, AccountingPeriod period, AccountingPreCloseChecklist checklist,
        RepairAction repair, DepreciationAction depreciation, QString baseCurrency);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildReview();
    void refresh();
    QWidget *checklistGroup(const QString &title, const QString &emptyText,
                            const QList<AccountingCloseCheck> &checks, const QColor &accent,
                            bool includeCleared, QWidget *parent);
    QWidget *reportPreview(QWidget *parent);
    void showRecords(const AccountingCloseCheck &check);

    AccountingPeriod m_period;
    AccountingPreCloseChecklist m_checklist;
    RepairAction m_repair;
    DepreciationAction m_depreciation;
    QString m_base;
    PreCloseDecision m_decision;
    bool m_recalculating = false;
    bool m_posting = false;
    std::optional<QString> m_notice;
    std::optional<QString> m_error;

    QLabel *m_summaryText = nullptr;
    QWidget *m_summary = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_noticeBox = nullptr;
    QLabel *m_errorBox = nullptr;
    QWidget *m_saleTotalsBox = nullptr;
    QLabel *m_saleTotalsCount = nullptr;
    QWidget *m_depreciationBox = nullptr;
    QLabel *m_depreciationCount = nullptr;
    QWidget *m_autoCorrectBox = nullptr;
    QLabel *m_autoCorrectCount = nullptr;
    TilloraTextField *m_recalculateReason = nullptr;
    TilloraTextField *m_correctionReason = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_recalculate = nullptr;
    TilloraButton *m_post = nullptr;
    TilloraButton *m_close = nullptr;
    QWidget *m_closeIcon = nullptr;
};

} // namespace mirvanto
