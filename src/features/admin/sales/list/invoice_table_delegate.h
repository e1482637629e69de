#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

namespace mirvanto {

// Draws the cells of the invoice table that are more than one text: the customer (avatar, name,
// phone), PAID with its draft payments line, the status pill and the actions button.
class InvoiceTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit InvoiceTableDelegate(QObject *parent = nullptr);

    void setAccent(const QColor &accent) { m_accent = accent; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Draws a round avatar with initials in the avatar colour of the text.
    static void paintAvatar(QPainter *painter, const QRect &box, const QString &initials);
    // The rows' second line: `base` at 86 %, in pixels or points as `base` is sized.
    static QFont smallFont(const QFont &base);
    // Where a cell's texts are drawn inside the cell.
    static QRect textBox(const QRect &cell) { return cell.adjusted(10, 0, -8, 0); }

private:
    QColor m_accent;
};

} // namespace mirvanto
