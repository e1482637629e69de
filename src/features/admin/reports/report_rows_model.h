#pragma once

#include "features/admin/reports/models/report_reply.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <vector>

namespace mirvanto {

// The rows of a report section as a table: one column per label, cell texts as the report
// views write them; headings, subtotals and totals in bold.
class ReportRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ReportRowsModel(const QJsonObject &section, const TilloraCurrencyDisplayData &data,
                    QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QStringList &labels() const { return m_labels; }
    // The text of a cell, as the table shows it.
    QString text(int row, int column) const;
    // Headings, subtotals and totals, whose cells are bold.
    bool isStrongRow(int row) const;
    // The font of a row's cells.
    const QFont &font(int row) const { return isStrongRow(row) ? m_strongFont : m_plainFont; }
    // "subtotal"/"total" rows and "heading" rows.
    static bool isTotalRow(const QJsonObject &row);
    static bool isHeadingRow(const QJsonObject &row);

private:
    QJsonObject row(int row) const;

    // The section's rows as the reply holds them, read when a cell is asked for; `m_objects`
    // maps a row to its element when the list holds other values than objects, which count
    // as no row.
    QJsonArray m_rows;
    QList<qsizetype> m_objects;
    bool m_mapped = false;
    qsizetype m_rowCount = 0;
    QStringList m_labels;
    QList<report_reply::CellColumn> m_columns;
    TilloraCurrencyDisplayData m_data;
    QFont m_plainFont;
    QFont m_strongFont;
    // Whether a row is strong: unknown (-1) until asked.
    mutable std::vector<signed char> m_strong;
    // The cell texts of the first rows, which the table measures for its widths and shows
    // first, each made when it is first asked for (a column whose first cell already fills
    // the widest a column is given needs no other text of it but those shown), and those
    // rows' objects, read once.
    static constexpr int kKeptRows = 256;
    const QJsonObject &keptRow(int row) const;
    mutable std::vector<QString> m_texts;
    mutable std::vector<bool> m_textsMade;
    mutable std::vector<QJsonObject> m_keptRows;
    mutable std::vector<bool> m_keptRowsRead;
};

} // namespace mirvanto
