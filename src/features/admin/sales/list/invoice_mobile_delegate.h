#pragma once

#include <QColor>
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

private:
    QColor m_accent;
};

} // namespace mirvanto
