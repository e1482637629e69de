/*
 * Turns purchase records held as JSON objects into the cells of a table, for either invoices or
 * orders. The functions in purchase_rows each read one fact from a row, with fallbacks for fields
 * that are absent or spelt differently, and keep no state. The model picks one of them per column
 * in text(), and data() decides colours and fonts from that same text or from the row itself.
 * Amounts stay in the base currency until text() formats them through m_display. The column list
 * is set at construction, and a change of rows or of display currency resets the whole model.
 */
#include "features/admin/purchases/purchase_documents_model.h"

#include "core/utils/lenient.h"
#include "features/admin/purchases/purchase_palette.h"

#include <QBrush>
#include <QFont>

#include <cmath>

namespace mirvanto {

namespace purchase_rows {

namespace {

// The order of the keys is their priority. A value that is blank after trimming is passed over, so
// a first key holding only spaces still lets the second one answer.
QString firstText(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString t = lenient::toString(row.value(QLatin1String(key))).trimmed();
        if (!t.isEmpty()) return t;
    }
    return QString();
}

// Makes spellings comparable: "partially received" and "Partially-Received" both become
// "PARTIALLY_RECEIVED".
QString normalisedState(QString text)
{
    text = text.trimmed().toUpper();
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    return text;
}

} // namespace

QString invoiceNo(const QJsonObject &row)
{
    const QString inv =
        lenient::toString(row.value(QStringLiteral("supplier_invoice_no"))).trimmed();
    if (!inv.isEmpty()) return inv;
    const QString po = lenient::toString(row.value(QStringLiteral("po_number"))).trimmed();
    if (!po.isEmpty()) return po;
    // With neither number filled in, the row's id stands in, so id 12 reads "PO#12"; a row without
    // a usable id shows a dash.
    const auto id = lenient::toIntFromDecimalOrNull(row.value(QStringLiteral("id")));
    return id ? QStringLiteral("PO#") + QString::number(*id) : QStringLiteral("-");
}

QString shortDate(const QJsonObject &row)
{
    QJsonValue v = row.value(QStringLiteral("po_date"));
    // Only an absent or null "po_date" gives way to "created_at"; one holding empty text ends as
    // "-".
    if (v.isUndefined() || v.isNull()) v = row.value(QStringLiteral("created_at"));
    const QString t = lenient::toString(v);
    if (t.isEmpty()) return QStringLiteral("-");
    // Ten characters are the date part of an ISO timestamp, so the time is cut off; shorter text
    // is shown whole.
    return t.size() >= 10 ? t.left(10) : t;
}

QString invoiceStatus(const QJsonObject &row)
{
    const QString s =
        lenient::toString(row.value(QStringLiteral("status")), QStringLiteral("DRAFT")).toUpper();
    if (s == QStringLiteral("DRAFT") || s.isEmpty()) return QStringLiteral("DRAFT");
    const QString t = s.trimmed();
    // Matching on a part of the word takes in both "CANCELED" and "CANCELLED". Whatever is not
    // recognised by the end, including PARTIAL and RECEIVED, reads as APPROVED, since progress of
    // the delivery is receiveStatus()'s concern.
    if (t.contains(QStringLiteral("CANCEL"))) return QStringLiteral("CANCELLED");
    if (t == QStringLiteral("PENDING")) return QStringLiteral("PENDING");
    return QStringLiteral("APPROVED");
}

QString paymentStatus(const QJsonObject &row)
{
    const QString s = lenient::toString(row.value(QStringLiteral("payment_status"))).toUpper();
    return s.isEmpty() ? QStringLiteral("UNPAID") : s;
}

// Asks three sources in turn: an explicit receiving status, then the row's general status, then
// the quantities. An explicit status that matches no known spelling does not stop the search, it
// falls through to the next source.
QString receiveStatus(const QJsonObject &row)
{
    const QString given =
        normalisedState(firstText(row, {"receive_status", "receiving_status", "receipt_status"}));
    if (given == QStringLiteral("RECEIVED") || given == QStringLiteral("FULLY_RECEIVED"))
        return QStringLiteral("RECEIVED");
    if (given == QStringLiteral("PARTIAL") || given == QStringLiteral("PARTIALLY_RECEIVED"))
        return QStringLiteral("PARTIAL");
    if (given == QStringLiteral("NOT_RECEIVED") || given == QStringLiteral("UNRECEIVED"))
        return QStringLiteral("NOT RECEIVED");
    const QString status = normalisedState(
        lenient::toString(row.value(QStringLiteral("status")), QStringLiteral("DRAFT")));
    if (status == QStringLiteral("RECEIVED")) return QStringLiteral("RECEIVED");
    if (status == QStringLiteral("PARTIAL")) return QStringLiteral("PARTIAL");
    // The second key counts only when the first is absent or null, so a stored 0 under the first
    // key is kept.
    auto amount = [&row](const char *a, const char *b) {
        QJsonValue v = row.value(QLatin1String(a));
        if (v.isUndefined() || v.isNull()) v = row.value(QLatin1String(b));
        return lenient::toDecimalStrippingCommas(v, Decimal());
    };
    const Decimal ordered = amount("ordered_qty_total", "qty_ordered_total");
    const Decimal received = amount("received_qty_total", "qty_received_total");
    // Ordered must be above zero, or a row with no quantities would pass as received because 0 >=
    // 0. Ordered 10 with received 10 gives RECEIVED, 10 with 4 gives PARTIAL, and 0 with 3 also
    // gives PARTIAL.
    if (ordered.isPositive() && received >= ordered) return QStringLiteral("RECEIVED");
    if (received.isPositive()) return QStringLiteral("PARTIAL");
    return QStringLiteral("NOT RECEIVED");
}

// The count may come as a number, as the array of items itself, or as another value that reads as
// an integer; failing all of these it is 0.
int itemsCount(const QJsonObject &row)
{
    QJsonValue v = lenient::firstPresent(row, {"items_count", "item_count", "items"});
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound keeps the value inside the range of int, as converting a larger double is
        // undefined behaviour. 3.9 becomes 3.
        return std::isfinite(d) && std::abs(d) < 2e9 ? int(std::trunc(d)) : 0;
    }
    if (v.isArray()) return int(v.toArray().size());
    return lenient::toIntOrNull(v).value_or(0);
}

// Both conditions must hold: the row is a draft and has no items. An empty status counts as a
// draft, as in invoiceStatus().
bool canDelete(const QJsonObject &row)
{
    const QString s =
        lenient::toString(row.value(QStringLiteral("status")), QStringLiteral("DRAFT")).toUpper();
    return (s.isEmpty() || s == QStringLiteral("DRAFT")) && itemsCount(row) == 0;
}

// Prefers the field with the "_base" suffix, so "grand_total" looks for "grand_total_base" first.
// A base amount of 0 is a real value and does not fall back to the plain field.
Decimal baseAmount(const QJsonObject &row, const QString &key)
{
    QJsonValue v = row.value(key + QStringLiteral("_base"));
    if (v.isUndefined() || v.isNull()) v = row.value(key);
    return lenient::toDecimalStrippingCommas(v, Decimal());
}

// The limits apply to the base amount, so the colour does not change with the display currency. A
// balance of 1 or more takes the unpaid colour, 0.40 the partial one, and zero or a negative
// balance none.
std::optional<QColor> balanceColor(const QJsonObject &row)
{
    const Decimal balance = baseAmount(row, QStringLiteral("balance_amount"));
    if (balance >= Decimal::fromInt(1)) return purchase_palette::unpaid();
    if (balance.isPositive()) return purchase_palette::partial();
    return std::nullopt;
}

// Accepts only the statuses named here, unlike invoiceStatus(), which shows APPROVED for any text
// it does not recognise.
bool isApproved(const QJsonObject &row)
{
    const QString s = lenient::toString(row.value(QStringLiteral("status"))).trimmed().toUpper();
    return s == QStringLiteral("APPROVED") || s == QStringLiteral("PARTIAL") ||
           s == QStringLiteral("RECEIVED");
}

// Expects upper-case text as paymentStatus() returns it. The palette names do not follow the
// statuses: PARTIAL takes count() and UNPAID takes partial().
QColor paymentStatusColor(const QString &status)
{
    if (status == QStringLiteral("PAID")) return purchase_palette::paid();
    if (status == QStringLiteral("PARTIAL")) return purchase_palette::count();
    if (status == QStringLiteral("UNPAID")) return purchase_palette::partial();
    return purchase_palette::none();
}

} // namespace purchase_rows

PurchaseDocumentsModel::PurchaseDocumentsModel(bool invoices, QObject *parent)
    : QAbstractTableModel(parent)
    , m_invoices(invoices)
{
    // The order here is the order on screen. Cells and headings look their column up in this list,
    // so section numbers must not be compared with Column values directly.
    if (invoices)
        m_columns = {No, Date, Supplier, Number, Payment, Status, Received, Total, Paid, Balance};
    else
        m_columns = {No, Date, Supplier, Number, Status, Total};
    if (!invoices) {
        m_numberHeading = QStringLiteral("ORDER NO.");
        m_statusHeading = QStringLiteral("ORDER STATUS");
    }
}

// `firstNumber` is the number shown on the first row, so numbering can continue across pages: with
// 21, the third row shows 23.
void PurchaseDocumentsModel::setRows(const QList<QJsonObject> &rows, int firstNumber)
{
    beginResetModel();
    m_rows = rows;
    m_firstNumber = firstNumber;
    endResetModel();
}

void PurchaseDocumentsModel::setDisplay(const TilloraCurrencyDisplayData &display)
{
    // A reset makes views drop their selection, so an unchanged display must not cause one. A real
    // change needs it because both the amounts and the money headings depend on the currency.
    if (display == m_display) return;
    beginResetModel();
    m_display = display;
    endResetModel();
}

void PurchaseDocumentsModel::setHeadings(const QString &numberHeading, const QString &statusHeading)
{
    m_numberHeading = numberHeading;
    m_statusHeading = statusHeading;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int PurchaseDocumentsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so any valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PurchaseDocumentsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// `rowIndex` serves only the No column; the other columns depend on the row and, for money, on
// m_display.
QString PurchaseDocumentsModel::text(const QJsonObject &row, int rowIndex, Column column) const
{
    using namespace purchase_rows;
    switch (column) {
    case No:
        return QString::number(m_firstNumber + rowIndex);
    case Date:
        return shortDate(row);
    case Supplier: {
        const QString s = lenient::toString(row.value(QStringLiteral("supplier_name")));
        return s.isEmpty() ? QStringLiteral("-") : s;
    }
    case Number:
        return invoiceNo(row);
    case Payment:
        return paymentStatus(row);
    case Status:
        return invoiceStatus(row);
    case Received:
        return receiveStatus(row);
    case Total:
        return m_display.moneyFromBase(baseAmount(row, "grand_total"), true);
    case Paid:
        return m_display.moneyFromBase(baseAmount(row, "paid_amount"), true);
    case Balance:
        return m_display.moneyFromBase(baseAmount(row, "balance_amount"), true);
    }
    return QString();
}

QVariant PurchaseDocumentsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QJsonObject &row = m_rows.at(index.row());
    const Column column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(row, index.row(), column);
    case Qt::TextAlignmentRole:
        return int((column == Total || column == Paid || column == Balance ? Qt::AlignRight
                                                                           : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    // Colours are chosen by comparing the shown text, so rewording a status in purchase_rows means
    // changing the comparisons here too. Text without a match, such as "NOT RECEIVED", keeps the
    // view's own colour.
    case Qt::ForegroundRole: {
        const QString t = text(row, index.row(), column);
        if (column == Status || column == Received) {
            if (t == QStringLiteral("APPROVED") || t == QStringLiteral("RECEIVED"))
                return QBrush(purchase_palette::paid());
            if (t == QStringLiteral("PARTIAL")) return QBrush(purchase_palette::count());
            if (t == QStringLiteral("CANCELLED")) return QBrush(purchase_palette::unpaid());
            if (t == QStringLiteral("DRAFT") || t == QStringLiteral("PENDING"))
                return QBrush(purchase_palette::partial());
        }
        if (column == Payment) return QBrush(purchase_rows::paymentStatusColor(t));
        if (column == Balance)
            if (const auto c = purchase_rows::balanceColor(row)) return QBrush(*c);
        return {};
    }
    case Qt::FontRole:
        // Payment is always emphasised, a balance only while something is owed, and receiving only
        // while it is partial.
        if (column == Payment || (column == Balance && purchase_rows::balanceColor(row)) ||
            (column == Received && text(row, index.row(), column) == QStringLiteral("PARTIAL"))) {
            QFont f;
            f.setWeight(QFont::DemiBold);
            return f;
        }
        return {};
    case Qt::UserRole:
        // Hands out the whole record, so code holding an index can reach fields that have no
        // column.
        return row;
    default:
        return {};
    }
}

QVariant PurchaseDocumentsModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    const Column column = m_columns.at(section);
    // Must match the alignment in data(), so that money headings stand above their right-aligned
    // figures.
    if (role == Qt::TextAlignmentRole)
        return int((column == Total || column == Paid || column == Balance ? Qt::AlignRight
                                                                           : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case No:
        return QStringLiteral("NO");
    case Date:
        return QStringLiteral("DATE");
    case Supplier:
        return QStringLiteral("SUPPLIER");
    case Number:
        return m_numberHeading;
    case Payment:
        return QStringLiteral("PAYMENT STATUS");
    case Status:
        return m_statusHeading;
    case Received:
        return QStringLiteral("ITEMS RECEIVED");
    case Total:
        return m_display.columnLabel(QStringLiteral("TOTAL"));
    case Paid:
        return m_display.columnLabel(QStringLiteral("PAID"));
    case Balance:
        return m_display.columnLabel(QStringLiteral("BALANCE"));
    }
    return {};
}

// Takes a Column rather than a section number, so it also answers for a column this table does not
// show, such as Balance in an order list. A row out of range gives empty text.
QString PurchaseDocumentsModel::cellText(int row, Column column) const
{
    if (row < 0 || row >= m_rows.size()) return QString();
    return text(m_rows.at(row), row, column);
}

} // namespace mirvanto
