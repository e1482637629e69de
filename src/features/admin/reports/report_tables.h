#pragma once

#include "features/admin/reports/models/report_reply.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <vector>

class QListView;

namespace mirvanto {

struct CompactReportGeometry;
class ReportRowsView;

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
    // first, each row's made together when a cell of it is first asked for.
    static constexpr int kKeptRows = 256;
    mutable std::vector<QString> m_texts;
    mutable std::vector<bool> m_textsMade;
};

// A section as a full table in a card: the title (optional), then a table that scrolls
// sideways, or "No rows for the selected filters.".
class ReportSectionTable : public QFrame
{
    Q_OBJECT
public:
    ReportSectionTable(const QJsonObject &section, const TilloraCurrencyDisplayData &data,
                       bool showTitle = true, QWidget *parent = nullptr);
    ReportRowsView *table() const { return m_table; }
    ReportRowsModel *model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The style's rounded box of a card as wide as this one but only as tall as its rounded
    // ends and a few rows between them, painted once for a width.
    const QImage &endsSample() const;
    // The style's rounded box of the card, painted in `box`.
    void paintBox(QPainter &painter, const QRect &box) const;
    // The sample's sides, left then right, down a band of rows.
    const QImage &sidesStrip() const;

    ReportRowsView *m_table = nullptr;
    ReportRowsModel *m_model = nullptr;
    mutable QImage m_ends;
    mutable QImage m_sides;
    mutable bool m_sidesOpaque = false;
};

// A section as a compact table that fills the height it is given: at most seven columns scaled
// to the width, the other columns' values in a detail line under each row, rows made as they
// scroll into view.
class CompactReportSection : public QFrame
{
    Q_OBJECT
public:
    CompactReportSection(const QJsonObject &section, const TilloraCurrencyDisplayData &data,
                         bool showTitle = false, QWidget *parent = nullptr);
    ~CompactReportSection() override;

    const QStringList &shownColumns() const { return m_shown; }
    const QStringList &hiddenColumns() const { return m_hidden; }
    // The shown columns' widths at the present width.
    QList<double> columnWidths() const;
    QListView *list() const { return m_list; }
    // Whether a cell of this text shows the whole text on hover.
    static bool wantsTooltip(const QString &text) { return text.size() > 18; }
    // It takes all the height it is given.
    QSize sizeHint() const override { return QSize(600, 100000); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateScale();

    QStringList m_shown;
    QStringList m_hidden;
    QList<double> m_base;
    double m_scale = 1;
    QWidget *m_header = nullptr;
    QListView *m_list = nullptr;
    std::unique_ptr<CompactReportGeometry> m_geometry;
};

// "Supporting Details": one tile per section, each opening the section's popup. Nothing when
// there are no sections.
class ReportDetailsPanel : public QFrame
{
    Q_OBJECT
public:
    ReportDetailsPanel(const QList<QJsonObject> &sections, const TilloraCurrencyDisplayData &data,
                       QWidget *parent = nullptr);
};

// Opens a section as a compact table in a popup over the window of `context`.
QCoro::Task<> showReportSectionPopup(QWidget *context, QJsonObject section,
                                     TilloraCurrencyDisplayData data);

} // namespace mirvanto
