#pragma once

#include "core/money/decimal.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// How the purchase lists read one document row.
namespace purchase_rows {
// "supplier_invoice_no", else "po_number" (trimmed, not blank), else "PO#<id>", else "-".
QString invoiceNo(const QJsonObject &row);
// "po_date", else "created_at": its first 10 characters; "-" when there is none.
QString shortDate(const QJsonObject &row);
// "status" upper-cased ("DRAFT" when missing); cancelled and pending show as themselves, every
// other non-draft status as "APPROVED".
QString invoiceStatus(const QJsonObject &row);
// "payment_status" upper-cased ("UNPAID" when missing).
QString paymentStatus(const QJsonObject &row);
// "RECEIVED", "PARTIAL" or "NOT RECEIVED".
QString receiveStatus(const QJsonObject &row);
// "items_count", else "item_count", else "items" (a number, a list's size or a whole text).
int itemsCount(const QJsonObject &row);
bool canDelete(const QJsonObject &row);
// "<key>_base", else "<key>": a number, or a text with "," removed; 0 otherwise.
Decimal baseAmount(const QJsonObject &row, const QString &key);
// Red from 1, amber above 0; none otherwise.
std::optional<QColor> balanceColor(const QJsonObject &row);
// "APPROVED", "PARTIAL" or "RECEIVED" (trimmed, any case).
bool isApproved(const QJsonObject &row);
QColor paymentStatusColor(const QString &status);
} // namespace purchase_rows

// One page of purchase documents for the list's table.
class PurchaseDocumentsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { No, Date, Supplier, Number, Payment, Status, Received, Total, Paid, Balance };

    explicit PurchaseDocumentsModel(bool invoices, QObject *parent = nullptr);

    void setRows(const QList<QJsonObject> &rows, int firstNumber);
    void setDisplay(const TilloraCurrencyDisplayData &display);
    void setHeadings(const QString &numberHeading, const QString &statusHeading);
    const QList<QJsonObject> &rows() const { return m_rows; }
    QList<Column> columns() const { return m_columns; }
    // The text of one cell of a row as the table shows it (also for the narrow cards).
    QString cellText(int row, Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString text(const QJsonObject &row, int rowIndex, Column column) const;

    bool m_invoices = true;
    QList<Column> m_columns;
    QList<QJsonObject> m_rows;
    int m_firstNumber = 1;
    TilloraCurrencyDisplayData m_display;
    QString m_numberHeading = QStringLiteral("INVOICE NO.");
    QString m_statusHeading = QStringLiteral("INVOICE STATUS");
};

} // namespace mirvanto
