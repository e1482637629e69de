#pragma once

#include "platform/pdf/pdf_element.h"

#include <QColor>
#include <QList>
#include <QMarginsF>

#include <optional>

namespace mirvanto {

struct PdfTableCell
{
    PdfElementPtr content;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

struct PdfTableStyle
{
    QColor gridColor = Qt::black;
    double outerWidth = 0.8; // the table's outer edges
    double innerWidth = 0.7; // between rows and between columns
    QMarginsF headerPadding{6, 5, 6, 5};
    QMarginsF cellPadding{6, 4, 6, 4};
    std::optional<QColor> headerBackground;
    // Print the header row again on every page the table continues on.
    bool repeatHeader = false;
};

// A grid of cells whose columns share the width in proportion to their flex. In a page flow it
// breaks between rows, closing its grid at the foot of each page.
class PdfTable : public PdfElement
{
public:
    PdfTable(QList<double> columnFlex, PdfTableStyle style = {});

    void setHeader(QList<PdfTableCell> cells);
    void addRow(QList<PdfTableCell> cells, std::optional<QColor> background = std::nullopt);
    int rowCount() const { return int(m_rows.size()); }

    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;
    PdfSlices slices(double width) override;

private:
    struct Row
    {
        QList<PdfTableCell> cells;
        std::optional<QColor> background;
        bool header = false;
        double height = 0;
    };

    void layoutRow(Row &row);
    void paintRow(QPainter &painter, const Row &row, const QRectF &rect, bool first,
                  bool last) const;

    QList<double> m_flex;
    PdfTableStyle m_style;
    std::optional<Row> m_header;
    QList<Row> m_rows;
    QList<double> m_widths;
    double m_width = 0;
};

} // namespace mirvanto
