/*
 * Serves a section's rows as a read-only table and writes a cell's text only when it is asked for.
 * The constructor fixes the row count and one CellColumn per label; text() and isStrongRow() then
 * fill their caches as they go. Those caches are mutable and changed by const methods without a
 * lock, so a model must be used from one thread. Nothing clears them, as the rows never change: a
 * new section needs a new model.
 */
#include "features/admin/reports/report_rows_model.h"

#include "shared/ui/tillora_kit_style.h"

#include <algorithm>

namespace mirvanto {

using namespace report_reply;

namespace {

QString rowType(const QJsonObject &row)
{
    return textOf(row.value(QLatin1String("row_type")));
}

} // namespace

ReportRowsModel::ReportRowsModel(const QJsonObject &section, const TilloraCurrencyDisplayData &data,
                                 QObject *parent)
    : QAbstractTableModel(parent)
    , m_labels(asStringList(section.value(QLatin1String("columns"))))
    , m_data(data)
    , m_plainFont(tilloraFont(13, 400))
    , m_strongFont(tilloraFont(13, 700))
{
    const QJsonValue rows = section.value(QLatin1String("rows"));
    if (rows.isArray()) m_rows = rows.toArray();
    qsizetype i = 0;
    // For an object, a number and an object, the map starts at the number with element 0, then
    // takes element 2, so row 1 reads element 2. A list of objects alone needs no map.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it, ++i) {
        const bool object = (*it).type() == QJsonValue::Object;
        if (!object && !m_mapped) {
            m_mapped = true;
            m_objects.reserve(m_rows.size());
            for (qsizetype j = 0; j < i; ++j)
                m_objects.push_back(j);
        } else if (object && m_mapped) {
            m_objects.push_back(i);
        }
    }
    m_rowCount = m_mapped ? m_objects.size() : m_rows.size();
    m_strong.assign(size_t(m_rowCount), -1);
    m_columns.reserve(m_labels.size());
    for (const QString &label : std::as_const(m_labels))
        m_columns.push_back(CellColumn::of(label, m_data));
}

int ReportRowsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_rowCount);
}

int ReportRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_labels.size());
}

QVariant ReportRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    // The tooltip repeats the cell's text, so a text cut off by a narrow column can still be read
    // in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    if (role == Qt::FontRole) return font(index.row());
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QJsonObject ReportRowsModel::row(int row) const
{
    return m_rows.at(m_mapped ? m_objects[row] : row).toObject();
}

// Valid only for rows below both kKeptRows and the row count. The vector is sized once, to 256 for
// 1000 rows or 40 for 40, and never grows, so the returned reference stays good as long as the
// model.
const QJsonObject &ReportRowsModel::keptRow(int row) const
{
    if (m_keptRows.empty()) {
        const size_t kept = size_t(std::min<qsizetype>(kKeptRows, m_rowCount));
        m_keptRows.resize(kept);
        m_keptRowsRead.assign(kept, false);
    }
    if (!m_keptRowsRead[size_t(row)]) {
        m_keptRows[size_t(row)] = this->row(row);
        m_keptRowsRead[size_t(row)] = true;
    }
    return m_keptRows[size_t(row)];
}

QString ReportRowsModel::text(int row, int column) const
{
    // Later rows are written afresh at each call, which bounds the memory a long report takes.
    if (row >= kKeptRows) return cellText(m_data, this->row(row), m_columns[column]);
    const size_t columns = size_t(m_columns.size());
    if (m_texts.empty()) {
        const size_t kept = size_t(std::min<qsizetype>(kKeptRows, m_rowCount));
        m_texts.resize(kept * columns);
        m_textsMade.assign(kept * columns, false);
    }
    // Cells lie row by row: with 5 columns, row 2 and column 3 is entry 13. A separate flag marks
    // a made text, since an empty one is a valid result.
    const size_t cell = size_t(row) * columns + size_t(column);
    if (!m_textsMade[cell]) {
        m_texts[cell] = cellText(m_data, keptRow(row), m_columns[column]);
        m_textsMade[cell] = true;
    }
    return m_texts[cell];
}

bool ReportRowsModel::isStrongRow(int row) const
{
    signed char &strong = m_strong[size_t(row)];
    if (strong < 0) {
        const QString type = rowType(row < kKeptRows ? keptRow(row) : this->row(row));
        // Headings count here, unlike in isTotalRow. The answer replaces the -1, so the row's type
        // is read once.
        strong = type == QLatin1String("subtotal") || type == QLatin1String("total") ||
                 type == QLatin1String("heading");
    }
    return strong;
}

QVariant ReportRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_labels.value(section);
    if (orientation == Qt::Horizontal && role == Qt::FontRole) return tilloraFont(12, 700);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ReportRowsModel::isTotalRow(const QJsonObject &row)
{
    const QString type = rowType(row);
    return type == QLatin1String("subtotal") || type == QLatin1String("total");
}

bool ReportRowsModel::isHeadingRow(const QJsonObject &row)
{
    return rowType(row) == QLatin1String("heading");
}

} // namespace mirvanto
