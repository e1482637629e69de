#pragma once

#include <QList>
#include <QMargins>
#include <QSize>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace mirvanto {

// The style's cell painting for a cell of one line of plain text: the item's panel (the style
// sheet's item rule), then the text vertically placed in the item's text box, elided when it
// does not fit. Cells in another state (selected, focused, hovered, checkable, with an icon,
// wrapped, right to left, several lines) are left to the style.
class ReportCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // A cell's options as paint() gives them to the style.
    QStyleOptionViewItem cellOption(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const;

    // Paints a cell whose item panel, a line along its bottom, the table has drawn across the
    // row already: the text alone, or, for a cell the style has to draw, the style's cell
    // above that line. `cell` is the cell's options as cellOption() makes them.
    void paintOverRowLine(QPainter *painter, const QStyleOptionViewItem &cell) const;

    // The text boxes found so far no longer hold once the style or its rules change.
    void forgetTextBoxes() { m_boxes.clear(); }

private:
    // What a cell's text box is worked out from, besides where the cell is, and how far in
    // from the cell's sides the box lies.
    struct TextBox
    {
        QSize size;
        QStyle::State state;
        QStyleOptionViewItem::ViewItemPosition position;
        QStyleOptionViewItem::Position decorationPosition;
        QSize decorationSize;
        Qt::Alignment alignment;
        const QWidget *widget;
        const QStyle *style;
        QMargins margins;

        bool fits(const QStyleOptionViewItem &opt, const QStyle *s) const
        {
            return size == opt.rect.size() && state == opt.state &&
                   position == opt.viewItemPosition &&
                   decorationPosition == opt.decorationPosition &&
                   decorationSize == opt.decorationSize && alignment == opt.displayAlignment &&
                   widget == opt.widget && style == s;
        }
    };

    static bool isPlainText(const QStyleOptionViewItem &opt);

    // The box a cell's text is placed in: with the decoration shown selected, the item's box
    // less the item rule's padding and border and the focus frame's margin, whatever the text;
    // asked of the style once for the cells of one size and state.
    QRect textBox(const QStyleOptionViewItem &opt, QStyle *style) const;

    // False, having painted nothing, when the text takes more than one line. The item's panel
    // is painted under the text when `panel` is set.
    bool paintText(QPainter *painter, const QStyleOptionViewItem &opt, QStyle *style,
                   bool panel) const;

    mutable QList<TextBox> m_boxes;
};

} // namespace mirvanto
