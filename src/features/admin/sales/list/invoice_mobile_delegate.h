#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

namespace mirvanto {

// Draws one invoice of the narrow list: avatar, customer, phone, number and date, creator and
// items; the total, the balance and the status at the right; the actions button last.
class InvoiceMobileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 36;

    explicit InvoiceMobileDelegate(QObject *parent = nullptr);

    void setAccent(const QColor &accent) { m_accent = accent; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card's columns: the texts beside the avatar, the figures at the right, the button.
    struct Boxes
    {
        QRect middle;
        QRect right;
        QRect actions;
    };
    static Boxes boxes(const QStyleOptionViewItem &option, const QModelIndex &index);
    // The lines beside the avatar as drawn: customer, phone, number and date, creator and
    // items. A number and date too long for `width` in `small` keep the number whole: the
    // date takes a line of its own when there is one free, else what is left beside it.
    static QStringList linesShown(const QModelIndex &index, const QFont &small, int width);

private:
    QColor m_accent;
};

} // namespace mirvanto
