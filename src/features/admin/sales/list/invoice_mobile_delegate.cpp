/*
 * Paints one invoice as a card of fixed height in the narrow list. boxes measures the figures of
 * the row and divides the card into columns, linesShown chooses the texts for the middle column,
 * and paint draws both. The figures come first, because their width decides how much room the
 * customer's lines have. Nothing is kept between rows except the accent colour, which paints a
 * balance still owed.
 */
#include "features/admin/sales/list/invoice_mobile_delegate.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/list/invoice_row_texts.h"
#include "features/admin/sales/list/invoice_table_delegate.h"
#include "features/admin/sales/list/sales_list_palette.h"
#include "features/admin/sales/list/sales_list_table_model.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_list_rows.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirvanto {

InvoiceMobileDelegate::InvoiceMobileDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

QSize InvoiceMobileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height is the same for each row and does not depend on the index. paint relies on it: 92
    // less 8 above and below leaves 76, which gives four text lines of 19 or three figure lines of
    // 25.
    return tilloraListRowSize(92);
}

// Works from right to left: the button, then the figures, then whatever is left for the texts. In
// a row 360 wide, r runs from 12 to 355, the button starts at 320, figures 80 wide start at 234,
// and the middle gets 162 pixels from 64. It must be given the same option as paint, since the
// widths depend on its font.
InvoiceMobileDelegate::Boxes InvoiceMobileDelegate::boxes(const QStyleOptionViewItem &option,
                                                          const QModelIndex &index)
{
    // paint repeats these margins for the avatar, so a change here has to be made there too.
    const QRect r = option.rect.adjusted(12, 8, -4, -8);
    QFont semi = option.font;
    semi.setWeight(QFont::DemiBold);
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics sm(InvoiceTableDelegate::smallFont(option.font));
    // The figures' column is as wide as its widest text, so the invoice number and date beside
    // it keep what is left.
    const QString statusText =
        InvoiceRowTexts::statusLabel(index.data(SalesListTableModel::StatusRole).toString());
    // Each text is measured in the font paint may use for it; the balance counts as semi-bold even
    // when it is drawn small. The 18 added to the status is room for its 14 pixel icon and a gap,
    // and paint uses the same 18 to place the icon.
    const int figures = std::max({QFontMetrics(bold).horizontalAdvance(
                                      index.data(SalesListTableModel::TotalTextRole).toString()),
                                  QFontMetrics(semi).horizontalAdvance(
                                      index.data(SalesListTableModel::BalanceTextRole).toString()),
                                  sm.horizontalAdvance(statusText) + 18});
    // Amounts are never cut ("50.73K…" tells nothing): wider ones take up to half the row, and
    // the customer and invoice lines beside them give way (they elide).
    const int rightWidth = std::min(figures + 2, r.width() / 2);
    Boxes out;
    out.actions = QRect(r.right() - kActionsWidth + 1, r.top(), kActionsWidth, r.height());
    out.right = QRect(out.actions.left() - rightWidth - 6, r.top(), rightWidth, r.height());
    // The 52 skips the 42 pixel avatar and a gap of 10. The 60 is that same 52 plus 8 pixels kept
    // free before the figures.
    out.middle = QRect(r.left() + 52, r.top(), out.right.left() - r.left() - 60, r.height());
    return out;
}

// Gives three or four lines, never more, and paint counts on that because it divides the column by
// four. The creator line and a date on its own line exclude each other: the date gets its line
// only when there is no creator.
QStringList InvoiceMobileDelegate::linesShown(const QModelIndex &index, const QFont &small,
                                              int width)
{
    // The customer's name and second line are read from the Customer column, whatever column the
    // index is in; the other texts come from the index itself.
    const QModelIndex customer = index.siblingAtColumn(SalesListTableModel::Customer);
    const QString by = index.data(SalesListTableModel::ByLineRole).toString();
    const QString meta = index.data(SalesListTableModel::MetaLineRole).toString();
    QStringList lines{customer.data(Qt::DisplayRole).toString(),
                      customer.data(SalesListTableModel::SecondLineRole).toString()};
    const QFontMetrics fm(small);
    const QString bar = QStringLiteral("  |  ");
    const qsizetype cut = meta.indexOf(bar);
    // A meta line that fits is kept whole. So is one without a bar, or with nothing before it, as
    // there is no number to split off; paint then elides it if it is too wide.
    if (fm.horizontalAdvance(meta) <= width || cut <= 0) {
        lines << meta;
    } else {
        // The number is what tells one invoice from another: it stays whole.
        const QString number = meta.left(cut);
        const QString date = meta.mid(cut + bar.size());
        if (by.isEmpty()) {
            lines << number << date;
        } else {
            // The creator line takes the fourth place, so the date has to share with the number.
            // It gets the width left after the number and the bar.
            const int room = width - fm.horizontalAdvance(number + bar);
            // A remainder under five characters, ellipsis included, is dropped together with the
            // bar.
            const QString rest = fm.elidedText(date, Qt::ElideRight, room);
            // A date cut to its ellipsis says nothing: then the number stands alone.
            lines << (rest.size() >= 5 ? number + bar + rest : number);
        }
    }
    if (!by.isEmpty()) lines << by;
    return lines;
}

void InvoiceMobileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QColor text = OperationsThemeColors::operationsText();
    const QColor muted = OperationsThemeColors::operationsMuted();
    // The painter belongs to the view and serves the other rows too, so the pens and fonts set
    // here are undone by the restore at the end.
    painter->save();
    painter->fillRect(option.rect, OperationsThemeColors::operationsSurface());
    painter->setPen(OperationsThemeColors::operationsBorder());
    // The line is drawn at the top of each row but the first, so it separates rows without edging
    // the list.
    if (index.row() > 0) painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    const QRect r = option.rect.adjusted(12, 8, -4, -8);
    InvoiceTableDelegate::paintAvatar(painter, QRect(r.left(), r.center().y() - 21, 42, 42),
                                      index.data(SalesListTableModel::InitialsRole).toString());

    QFont base = option.font;
    QFont semi = base;
    semi.setWeight(QFont::DemiBold);
    const QFont small = InvoiceTableDelegate::smallFont(base);
    QFont bold = base;
    bold.setBold(true);
    const QFontMetrics sm(small);
    const Boxes box = boxes(option, index);
    const QRect &middle = box.middle;
    const QRect &right = box.right;
    const QRect &actions = box.actions;

    // The lines are chosen with the font and width they are drawn in; other values here would make
    // the fit test in linesShown wrong.
    const QStringList lines = linesShown(index, small, middle.width());
    const int lineHeight = middle.height() / 4;
    // Centres the block when there are fewer than four lines: three lines of 19 start 9 pixels
    // down, four start at the top.
    int y = middle.top() + (4 - int(lines.size())) * lineHeight / 2;
    for (int i = 0; i < lines.size(); ++i) {
        painter->setFont(i == 0 ? semi : small);
        painter->setPen(i == 0 ? text : muted);
        const QFontMetrics fm(painter->font());
        painter->drawText(QRect(middle.left(), y, middle.width(), lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(lines[i], Qt::ElideRight, middle.width()));
        y += lineHeight;
    }

    // Total, balance and status take one third each, all aligned to the right edge.
    const int third = right.height() / 3;
    painter->setFont(bold);
    painter->setPen(text);
    painter->drawText(
        QRect(right.left(), right.top(), right.width(), third), Qt::AlignRight | Qt::AlignVCenter,
        QFontMetrics(bold).elidedText(index.data(SalesListTableModel::TotalTextRole).toString(),
                                      Qt::ElideRight, right.width()));
    // A positive balance stands out in semi-bold and the accent colour; otherwise it is small and
    // muted like the secondary texts.
    const bool owing = index.data(SalesListTableModel::BalancePositiveRole).toBool();
    painter->setFont(owing ? semi : small);
    painter->setPen(owing ? m_accent : muted);
    painter->drawText(QRect(right.left(), right.top() + third, right.width(), third),
                      Qt::AlignRight | Qt::AlignVCenter,
                      QFontMetrics(painter->font())
                          .elidedText(index.data(SalesListTableModel::BalanceTextRole).toString(),
                                      Qt::ElideRight, right.width()));
    const QString status = index.data(SalesListTableModel::StatusRole).toString();
    const QString label = InvoiceRowTexts::statusLabel(status);
    painter->setFont(small);
    painter->setPen(text);
    // The label is aligned right, so its measured width tells where it begins, and the icon is set
    // just before it.
    const int labelWidth = sm.horizontalAdvance(label);
    const QRect statusBox(right.left(), right.top() + 2 * third, right.width(), third);
    painter->drawText(statusBox, Qt::AlignRight | Qt::AlignVCenter, label);
    const QColor iconColor =
        status == QStringLiteral("APPROVED") ? sales_list_palette::approvedIcon() : text;
    painter->drawPixmap(
        QRect(statusBox.right() - labelWidth - 18, statusBox.center().y() - 7, 14, 14),
        TilloraIcons::pixmap(InvoiceRowTexts::statusIcon(status), iconColor, 14));
    // Only the picture of the button is drawn here. Its column comes from boxes, which is public
    // and static, so other code can find the same area without painting.
    painter->drawPixmap(QRect(actions.center().x() - 10, actions.center().y() - 10, 20, 20),
                        TilloraIcons::pixmap(QStringLiteral("more_vert"), muted, 20));
    painter->restore();
}

} // namespace mirvanto
