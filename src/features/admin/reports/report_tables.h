#pragma once

#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_rows_model.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

class QListView;

namespace mirvanto {

struct CompactReportGeometry;
class ReportRowsView;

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
    // The rows the columns are fitted to: the first ones, as many as the table's screen shows
    // at once, at most kFitRows.
    static constexpr int kFitRows = 50;
    static int fitRows(const ReportRowsView *table);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The inside's colour, opaque, or none.
    static std::optional<QColor> insideColor();
    // The widget that paints the inside when its colour is opaque, placed over the inside.
    void placeInside();
    // The style's rounded box of a card as wide as this one but only as tall as its rounded
    // ends and a few rows between them, painted once for a width.
    const QImage &endsSample() const;
    // The style's rounded box of the card, painted in `box`.
    void paintBox(QPainter &painter, const QRect &box) const;
    // The sample's sides, left then right, down a band of rows.
    const QImage &sidesStrip() const;

    ReportRowsView *m_table = nullptr;
    ReportRowsModel *m_model = nullptr;
    QWidget *m_inside = nullptr;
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
