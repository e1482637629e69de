#pragma once

#include "features/admin/inventory/documents/stock_document_dialog.h"

namespace mirvanto {

class TilloraIconButton;

// One stock adjustment in its dialog: its warehouse, creation and posting dates, signed line
// changes and approval. While it is an editable draft the posting date can be changed; lines
// are picked from its warehouse; failed writes show "Error: " and the failure's text.
class AdjustmentDetailPage : public StockDocumentDialog
{
    Q_OBJECT
public:
    AdjustmentDetailPage(QWidget *context, qint64 adjustmentId, bool mayAdjust, bool mayViewCost);

    // The calendar button: picks a day and PATCHes "effective_date" with it.
    QCoro::Task<> editEffectiveDate();

protected:
    QCoro::Task<QJsonObject> fetch() const override;
    QCoro::Task<> saveItems(QJsonArray items) const override;
    QCoro::Task<> sendApproval() const override;
    QString subtitleText() const override;
    QList<QPair<QString, QString>> metaPairs() const override;
    std::optional<qint64> pickerWarehouse() const override;
    QString writeFailureText(std::exception_ptr failure) const override;
    QWidget *metaAction() override;
};

} // namespace mirvanto
