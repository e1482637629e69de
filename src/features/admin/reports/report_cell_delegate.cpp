#include "features/admin/reports/report_cell_delegate.h"

#include "features/admin/reports/report_text_widths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace mirvanto {

namespace {

// Lays a text out in lines of `width`, one under the other, as the style does for a cell.
void layOut(QTextLayout &layout, int width)
{
    qreal height = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

// Whether a one-line text is wider than `width` beyond doubt, told from its characters' widths
// without laying it out. Trailing blanks do not count, as in a laid out line's width.
bool surelyWider(const QFont &font, const QString &text, int width)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    const QString shown = end == text.size() ? text : text.left(end);
    const std::optional<qreal> estimate = reportTextWidthsOf(font).estimate(shown);
    return estimate && *estimate - reportEstimateAllowance(font, shown.size()) > width;
}

} // namespace

void ReportCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (!isPlainText(opt) || !paintText(painter, opt, style, true))
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QStyleOptionViewItem ReportCellDelegate::cellOption(const QStyleOptionViewItem &option,
                                                    const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return opt;
}

void ReportCellDelegate::paintOverRowLine(QPainter *painter, const QStyleOptionViewItem &cell) const
{
    const QWidget *widget = cell.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (isPlainText(cell) && paintText(painter, cell, style, false)) return;
    painter->save();
    painter->setClipRect(cell.rect.adjusted(0, 0, 0, -1), Qt::IntersectClip);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    painter->restore();
}

bool ReportCellDelegate::isPlainText(const QStyleOptionViewItem &opt)
{
    constexpr QStyle::State other = QStyle::State_Selected | QStyle::State_HasFocus |
                                    QStyle::State_MouseOver | QStyle::State_Editing;
    return !(opt.state & other) && opt.features == QStyleOptionViewItem::HasDisplay &&
           opt.showDecorationSelected && opt.direction == Qt::LeftToRight && !opt.text.isEmpty() &&
           !opt.text.contains(QChar::LineSeparator) && !opt.text.contains(QLatin1Char('\x9c'));
}

QRect ReportCellDelegate::textBox(const QStyleOptionViewItem &opt, QStyle *style) const
{
    for (const TextBox &box : std::as_const(m_boxes))
        if (box.fits(opt, style)) return opt.rect.marginsRemoved(box.margins);
    const QWidget *widget = opt.widget;
    // Asked without the text, which spares its layout.
    QStyleOptionViewItem bare = opt;
    bare.text.clear();
    bare.features = QStyleOptionViewItem::None;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, widget)
                               .adjusted(margin, 0, -margin, 0);
    // A few sizes and states at most (the columns' widths); more are not kept.
    if (m_boxes.size() < 64)
        m_boxes.push_back(
            {opt.rect.size(), opt.state, opt.viewItemPosition, opt.decorationPosition,
             opt.decorationSize, opt.displayAlignment, widget, style,
             QMargins(textRect.left() - opt.rect.left(), textRect.top() - opt.rect.top(),
                      opt.rect.right() - textRect.right(), opt.rect.bottom() - textRect.bottom())});
    return textRect;
}

bool ReportCellDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &opt,
                                   QStyle *style, bool panel) const
{
    const QWidget *widget = opt.widget;
    const QRect textRect = textBox(opt, style);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    // A text that will be elided is laid out only in its elided form.
    const bool elide = surelyWider(opt.font, opt.text, textRect.width());
    // Most cells hold a line of plain characters, whose glyphs are placed without shaping
    // it; the others are laid out (and kept shaped for drawing: the style lays the text out
    // anew to draw it).
    ReportTextWidths &widths = reportTextWidthsOf(opt.font);
    std::optional<QString> cut;
    if (elide && opt.textElideMode == Qt::ElideRight)
        cut = widths.elidedRight(opt.text, textRect.width());
    const QString shown =
        !elide ? opt.text
        : cut  ? *cut
               : QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width());
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal advance = 0;
    qreal overhang = 0;
    const bool plain = widths.glyphs(shown, glyphs, positions, advance, overhang) &&
                       (elide || advance + overhang <= textRect.width());
    std::optional<QTextLayout> layout;
    QSize size;
    if (plain) {
        size = QSize(0, widths.lineHeight());
    } else {
        layout.emplace(shown, opt.font);
        layout->setTextOption(textOption);
        layout->setCacheEnabled(true);
        layOut(*layout, textRect.width());
        if (layout->lineCount() != 1) return false;
        size = layout->boundingRect().size().toSize();
    }
    const QRect placed =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment, size, textRect);
    const QPointF position(textRect.x(), placed.top());

    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    // A line of glyphs placed in the text box, with room in the cell for its glyphs' ink
    // beyond their advances, needs no clip.
    const bool inside = plain && placed.top() >= opt.rect.top() &&
                        placed.top() + size.height() <= opt.rect.bottom() &&
                        textRect.left() - opt.rect.left() >= 2 &&
                        opt.rect.right() - textRect.right() >= 2 + std::ceil(overhang);
    if (inside && !panel) {
        painter->setPen(opt.palette.color(group, QPalette::Text));
        QGlyphRun run;
        run.setRawFont(widths.rawFont());
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter->drawGlyphRun(position + QPointF(0, widths.ascent()), run);
        return true;
    }
    painter->save();
    painter->setClipRegion(painter->hasClipping() ? painter->clipRegion() & opt.rect
                                                  : QRegion(opt.rect));
    if (panel) style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    if (plain) {
        QGlyphRun run;
        run.setRawFont(widths.rawFont());
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter->drawGlyphRun(position + QPointF(0, widths.ascent()), run);
    } else if (elide || layout->lineAt(0).naturalTextWidth() <= textRect.width()) {
        layout->draw(painter, position);
    } else {
        QTextLayout elided(
            QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()),
            opt.font);
        elided.setTextOption(textOption);
        elided.setCacheEnabled(true);
        layOut(elided, textRect.width());
        elided.draw(painter, position);
    }
    painter->restore();
    return true;
}

} // namespace mirvanto
