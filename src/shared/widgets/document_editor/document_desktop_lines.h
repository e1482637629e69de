#pragma once

#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <array>
#include <optional>

#include <QMenu>

class QStyledItemDelegate;

namespace mirvanto {

class DocumentHighlightFades;
class DocumentLinesModel;

// The head row of the lines table: 46 high in the header colour, upper-cased muted captions,
// the grid's top border and column lines.
class DocumentTableHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit DocumentTableHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
};

// The lines as a table (wide items panel): one model row per line, painted by a delegate (no
// widget per row), every row 52 high, the whole table as high as its rows (the page scrolls it).
// Lines appended repaint only the rows they add: the table and its rows have static contents,
// so growing at the bottom leaves what is painted above as it is.
// Taps on cells become the line callbacks; the currency chip opens the line's currency menu;
// the actions cell holds the remove button.
class DocumentDesktopLines : public QTableView
{
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 46;
    static constexpr int kRowHeight = 52;
    static constexpr double kGridWidth = 1.35;

    DocumentDesktopLines(DocumentLinesModel *model, DocumentHighlightFades *fades,
                         QWidget *parent = nullptr);

    DocumentLinesModel *linesModel() const { return m_model; }
    DocumentHighlightFades *fades() const { return m_fades; }
    void setStripedRows(bool striped);
    bool stripedRows() const { return m_striped; }

    // Shows the optional columns that fit the table's width and its lines.
    void updateColumns();
    void fitFigureColumns();
    bool showsColumn(int column) const { return !isColumnHidden(column); }

    // Where things are, in viewport coordinates.
    QRect cellRect(int row, int column) const;
    QRect removeButtonRect(int row) const;
    // The chip (code and chevron) of the currency cell; empty when the line has no currency.
    QRect currencyChipRect(int row) const;

    // The currency menu open now (or the last one opened), for tests.
    QMenu *currencyMenu() const { return m_menu; }

    QPersistentModelIndex hoveredIndex() const { return m_hovered; }
    QPersistentModelIndex pressedIndex() const { return m_pressed; }
    QPoint hoverPos() const { return m_hoverPos; }
    // The cell reacts to a tap (press feedback).
    bool cellTappable(const QModelIndex &index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void doItemsLayout() override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void tap(const QModelIndex &index, const QPoint &pos);
    void openCurrencyMenu(int row);
    void updateHeight();
    void setHovered(const QModelIndex &index, const QPoint &pos);

    DocumentLinesModel *m_model;
    DocumentHighlightFades *m_fades;
    DocumentTableHeader *m_header;
    bool m_striped = false;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressed;
    QPoint m_hoverPos;
    QPointer<QMenu> m_menu;
    QStyledItemDelegate *m_delegate = nullptr;
    // The first row appended since the view last laid its rows out (-1: none, or something
    // else changed as well).
    int m_appendedFrom = -1;
    // Each row's widest figures, measured when the row comes or changes (none: not yet).
    QList<std::optional<std::array<qreal, 5>>> m_rowFigures;
};

} // namespace mirvanto
