#pragma once

#include "features/admin/inventory/documents/stock_document_dialog.h"

namespace mirvanto {

// One stock transfer in its dialog: its route from source to destination, date, lines and
// approval. Lines are picked from the source warehouse; failed writes show the server's word.
class TransferDetailPage : public StockDocumentDialog
{
    Q_OBJECT
public:
    TransferDetailPage(QWidget *context, qint64 transferId, bool mayTransfer, bool mayViewCost);

protected:
    QCoro::Task<QJsonObject> fetch() const override;
    QCoro::Task<> saveItems(QJsonArray items) const override;
    QCoro::Task<> sendApproval() const override;
    QString subtitleText() const override;
    QList<QPair<QString, QString>> metaPairs() const override;
    std::optional<qint64> pickerWarehouse() const override;
    QString writeFailureText(std::exception_ptr failure) const override;
};

} // namespace mirvanto
