/*
 * Paints the closed field in two steps, frame first and label second, and puts its own shortened
 * text into the style option between them. The text is worked out afresh on each call, so it
 * follows the field's width with nothing stored.
 */
#include "shared/ui/tillora_eliding_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace mirvanto {

TilloraElidingComboBox::TilloraElidingComboBox(QWidget *parent)
    : QComboBox(parent)
{}

bool TilloraElidingComboBox::showsPlaceholder() const
{
    return currentIndex() < 0 && !placeholderText().isEmpty();
}

QString TilloraElidingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QString text = showsPlaceholder() ? placeholderText() : option.currentText;
    // Two pixels are held back: a 100 px field leaves 98 for the text, and one under 2 px leaves 0
    // instead of a negative width.
    return fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, field.width() - 2));
}

void TilloraElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (showsPlaceholder())
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace mirvanto
