#pragma once

#include <QList>
#include <QPointer>
#include <QRgb>
#include <QWidget>

#include <climits>
#include <memory>
#include <optional>

class QPixmap;
class QScrollBar;
class QStyleOptionHeader;
class QStyleOptionViewItem;

namespace mirvanto {

class ReportRowsModel;
class ReportCellDelegate;
struct ReportHeaderHintKey;

// The table of a report section's rows (a ReportRowsModel): one widget that lays out and paints
// its header and the rows in view itself, looking as a QTableView does under the same style
// sheet (rules for this widget are written as the table's: `#name::item`, `#name::section`).
// It is as tall as its rows (the page around it scrolls), its last column takes the width left,
// and it scrolls sideways with a scroll bar of its own when its columns do not fit.
//
// - Column widths: like QTableView's resizeColumnsToContents, the widest of the header label
//   and the cells' size hints over the first rows, a cell measured only when its text could be
//   the widest, the texts being ranked first by their characters' own advances (kerning moves
//   a shaped line by a pixel or two from that sum, and the ranking leaves room for much more).
// - Cells: painted as the style paints them, with the text laid out once; a line of plain
//   characters is elided and drawn from its glyphs and advances, without being shaped at all.
// - Keyboard: it takes focus and has a current cell, moved by the arrows, Home, End, PageUp
//   and PageDown, drawn as the style draws a focused cell; the scroll area around it keeps the
//   current cell in view.
// - A cell's text is its tooltip; the table is an accessible table of header and cells.
class ReportRowsView : public QWidget
{
    Q_OBJECT
public:
    // Every row is `rowHeight` high, the header `headerHeight`.
    ReportRowsView(ReportRowsModel *model, int rowHeight, int headerHeight,
                   QWidget *parent = nullptr);
    ~ReportRowsView() override;

    ReportRowsModel *model() const { return m_model; }
    int rowHeight(int row = 0) const;
    int headerHeight() const { return m_headerHeight; }
    // The width a column is given (the last one's before it takes what is left).
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // The width a column is drawn at, the last one taking the width left.
    int shownColumnWidth(int column) const;

    // Column hints at or below `floor` count as `floor`, at or above `cap` as `cap`: the table
    // clamps its widths to that range, so cells beyond it need no exact measure.
    void setHintRange(int floor, int cap);
    // The widest cell of a column among the first `rows` rows, as QTableView's size hint of
    // a hidden table's column.
    int sizeHintForColumn(int column, int rows) const;
    // A header label's size hint, as QHeaderView's.
    int headerSizeHint(int column) const;
    // Each column as wide as the widest of its label and first `rows` cells, clamped to
    // `floor`..`cap` once `gap` is added.
    void fitColumns(int rows, int gap, int floor, int cap);

    // The height that holds the header, every row and the scroll bar under them.
    int fullHeight() const;

    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    void setCurrentCell(int row, int column);
    // A cell's rectangle in the table, or an empty one.
    QRect cellRect(int row, int column) const;
    // A header label's rectangle in the table.
    QRect headerRect(int column) const;
    // The cell at a point of the table, or (-1, -1).
    QPair<int, int> cellAt(QPoint point) const;
    // The scroll bar shown when the columns are wider than the table, or none.
    QScrollBar *horizontalScrollBar() const { return m_bar; }
    int horizontalOffset() const { return m_offset; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void initItemOption(QStyleOptionViewItem *option) const;
    void initHeaderOption(QStyleOptionHeader *option, int column) const;
    void paintHeader(QPainter &painter, const QRect &exposed) const;
    // The header's picture when it is opaque, kept for headers alike; or a null one.
    QPixmap headerPicture() const;
    void drawHeader(QPainter &painter, const QRect &exposed) const;
    void paintRows(QPainter &painter, const QRect &exposed) const;
    // What the style's panel of a cell paints: nothing, or a line along the cell's bottom, of
    // an opaque colour, when `usable`.
    struct RowLine
    {
        bool usable = false;
        bool drawn = false;
        QRgb colour = 0;
    };
    const RowLine &rowLine(const QStyleOptionViewItem &option) const;
    void paintRow(QPainter &painter, const QRect &area, const QStyleOptionViewItem &option, int row,
                  int y, const RowLine &line) const;
    // Calls `cell(column, rect)` for each column of the row at `y` that reaches into `area`.
    template <typename Cell> void forEachCellIn(const QRect &area, int y, Cell &&cell) const;
    // Where the rows are drawn: under the header, above the scroll bar when there is one.
    QRect rowsArea() const;
    int totalWidth() const;
    void placeScrollBar();
    void setOffset(int offset);
    // The current cell brought into view: sideways in the table, up and down by the scroll
    // area around it.
    void showCurrent();
    int rowsPerPage() const;
    void forgetMeasures();
    // The view's part of what its labels' and cells' sizes are measured from, the table
    // polished.
    const ReportHeaderHintKey &measureScope() const;

    ReportRowsModel *m_model = nullptr;
    std::unique_ptr<ReportCellDelegate> m_delegate;
    int m_rowHeight = 0;
    int m_headerHeight = 0;
    QList<int> m_widths;
    int m_floor = 0;
    int m_cap = INT_MAX;
    int m_offset = 0;
    int m_currentRow = -1;
    int m_currentColumn = -1;
    QScrollBar *m_bar = nullptr;
    // Whether the table has had a resize event (its first size).
    bool m_resized = false;
    // What the cell style adds to a one-line text's shaped width, once measured.
    mutable std::optional<int> m_extra;
    mutable QList<int> m_headerHints;
    // What the labels' sizes (and what the cell style adds to a text) depend on besides the
    // labels (the cells' font), once the table is polished.
    mutable std::shared_ptr<const ReportHeaderHintKey> m_measureScope;
    mutable std::optional<int> m_minimumSection;
    mutable std::optional<RowLine> m_rowLine;
};

// The height of a horizontal scroll bar under the application's style and style sheet.
int reportScrollBarHeight();
// An item view's palette under the application's style and style sheet.
const QPalette &reportItemViewPalette();

} // namespace mirvanto
