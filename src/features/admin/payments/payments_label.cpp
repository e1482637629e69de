#include "features/admin/payments/payments_label.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

namespace mirvanto {

QLabel *paymentsLabel(const QString &text, int px, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace mirvanto
