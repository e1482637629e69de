/*
 * Paints and measures the cells of the invoice table, choosing by column what goes into each one.
 * paint draws the background, hover tint and bottom line for every column, then the column's
 * content inside textBox; sizeHint asks for the width that content needs. The two are tied: fonts,
 * margins and paddings used in one must match the other, or texts get cut. The texts come from the
 * model through its roles, and the only state kept here is the accent colour of the hover tint.
 */
#include "features/admin/sales/list/invoice_table_delegate.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/list/sales_list_palette.h"
#include "features/admin/sales/list/sales_list_table_model.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_initials_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirvanto {

InvoiceTableDelegate::InvoiceTableDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

// The result keeps the unit of the base font. A 13 pixel font gives 11.18, rounded to 11, and the
// floor of 1 keeps a tiny pixel size from reaching zero, which Qt rejects.
QFont InvoiceTableDelegate::smallFont(const QFont &base)
{
    QFont small = base;
    // The window's font may be sized in pixels (then it has no point size): scale what it has.
    if (base.pixelSize() > 0)
        small.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * 0.86))));
    else
        small.setPointSizeF(base.pointSizeF() * 0.86);
    return small;
}

void InvoiceTableDelegate::paintAvatar(QPainter *painter, const QRect &box, const QString &initials)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(TilloraInitialsAvatar::colorFor(initials));
    painter->drawEllipse(box);
    QFont f = painter->font();
    f.setBold(true);
    // The letters take two fifths of the box height: a 30 pixel box gives 12. The floor of 9 takes
    // over for boxes below 23 pixels.
    f.setPixelSize(std::max(9, box.height() * 2 / 5));
    painter->setFont(f);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, TilloraInitialsAvatar::displayText(initials));
    painter->restore();
}

QSize InvoiceTableDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), 54));
    // The cells drawn here in semi-bold (and the pill) ask for what they draw, inside the
    // text box's margins: the plain size asks for the text in the regular weight, which
    // cut a long number ("OFF-2612180053...").
    QFont semi = option.font;
    semi.setWeight(QFont::DemiBold);
    const QFontMetrics fm(semi);
    const QString display = index.data(Qt::DisplayRole).toString();
    int text = 0;
    switch (index.column()) {
    case SalesListTableModel::InvoiceNo:
    case SalesListTableModel::Balance:
        text = fm.horizontalAdvance(display);
        break;
    case SalesListTableModel::Paid:
        text = std::max(
            fm.horizontalAdvance(display),
            QFontMetrics(smallFont(option.font))
                .horizontalAdvance(index.data(SalesListTableModel::SecondLineRole).toString()));
        break;
    case SalesListTableModel::Status:
        text = fm.horizontalAdvance(display) + 20;
        break;
    default:
        return s;
    }
    // The 1000 is arbitrary: only the difference to textBox counts, here 1000 - 982 = 18 pixels of
    // margin. A status text 60 wide thus asks for 60 + 20 + 18 = 98.
    const QRect cell(0, 0, 1000, s.height());
    s.setWidth(std::max(s.width(), text + cell.width() - textBox(cell).width()));
    return s;
}

// The base class's paint is not called, so anything a cell is to show has to be drawn here. The
// cases end in break and not return, because the restore at the end must balance the save.
void InvoiceTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const QColor text = OperationsThemeColors::operationsText();
    const QColor muted = OperationsThemeColors::operationsMuted();
    const QRect r = textBox(option.rect);
    painter->save();
    // The stripe goes first, then the tint, whose alpha of 14 lets the stripe show through, then
    // the line; a later fill would cover what is already drawn.
    painter->fillRect(option.rect, OperationsThemeColors::operationsTableStripe(index.row()));
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect,
                          QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 14));
    painter->setPen(OperationsThemeColors::operationsBorder());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    QFont base = option.font;
    QFont semi = base;
    semi.setWeight(QFont::DemiBold);
    const QFont small = smallFont(base);
    const QString display = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(SalesListTableModel::SecondLineRole).toString();
    const QFontMetrics fm(semi);
    switch (index.column()) {
    case SalesListTableModel::Customer: {
        const QRect avatar(r.left(), r.center().y() - 15, 30, 30);
        paintAvatar(painter, avatar, index.data(SalesListTableModel::InitialsRole).toString());
        const QRect nameBox = r.adjusted(40, 0, 0, 0);
        painter->setFont(semi);
        painter->setPen(text);
        // The two texts meet at the middle: the name sits at the bottom of the upper half, the
        // second line at the top of the lower one. In a row 54 high the upper half ends after 27
        // pixels and the lower box starts at 28.
        painter->drawText(nameBox.adjusted(0, 0, 0, -nameBox.height() / 2),
                          Qt::AlignLeft | Qt::AlignBottom,
                          fm.elidedText(display, Qt::ElideRight, nameBox.width()));
        painter->setFont(small);
        painter->setPen(muted);
        painter->drawText(nameBox.adjusted(0, nameBox.height() / 2 + 1, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(small).elidedText(second, Qt::ElideRight, nameBox.width()));
        break;
    }
    case SalesListTableModel::Paid: {
        painter->setFont(semi);
        painter->setPen(text);
        // Without a second line the amount is centred vertically and elided; with one, both lines
        // are drawn whole and rely on the width sizeHint asked for.
        if (second.isEmpty()) {
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                              fm.elidedText(display, Qt::ElideRight, r.width()));
        } else {
            painter->drawText(r.adjusted(0, 0, 0, -r.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                              display);
            painter->setFont(small);
            painter->setPen(sales_list_palette::draftPaid());
            painter->drawText(r.adjusted(0, r.height() / 2 + 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                              second);
        }
        break;
    }
    case SalesListTableModel::Balance:
        painter->setFont(semi);
        painter->setPen(index.data(SalesListTableModel::ToneRole).value<QColor>());
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, display);
        break;
    case SalesListTableModel::InvoiceNo:
        painter->setFont(semi);
        painter->setPen(text);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(display, Qt::ElideRight, r.width()));
        break;
    case SalesListTableModel::Status: {
        const QColor tone = index.data(SalesListTableModel::ToneRole).value<QColor>();
        painter->setFont(semi);
        const QFontMetrics pm(semi);
        // The 20 is the pill's inner padding and must equal the one in sizeHint. A column narrower
        // than that cuts the pill at the text box, so it does not run into the next cell.
        const int w = std::min(r.width(), pm.horizontalAdvance(display) + 20);
        const QRect pill(r.left(), r.center().y() - 12, w, 24);
        painter->setRenderHint(QPainter::Antialiasing);
        QColor fill = tone;
        fill.setAlpha(28);
        QColor line = tone;
        line.setAlpha(90);
        painter->setBrush(fill);
        painter->setPen(line);
        painter->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter->setPen(tone);
        painter->drawText(pill, Qt::AlignCenter, display);
        break;
    }
    case SalesListTableModel::Actions: {
        const QRect button(r.left(), r.center().y() - 14, 28, 28);
        // Taking 4 off each side of the 28 pixel box leaves 20, the size asked of the icon.
        painter->drawPixmap(button.adjusted(4, 4, -4, -4),
                            TilloraIcons::pixmap(QStringLiteral("more_vert"), muted, 20));
        break;
    }
    default:
        painter->setFont(base);
        painter->setPen(text);
        painter->drawText(r, index.data(Qt::TextAlignmentRole).toInt(),
                          QFontMetrics(base).elidedText(display, Qt::ElideRight, r.width()));
    }
    painter->restore();
}

} // namespace mirvanto
