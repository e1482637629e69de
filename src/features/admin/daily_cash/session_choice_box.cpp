#include "features/admin/daily_cash/session_choice_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace mirvanto {

namespace {

// Room the open list keeps beside a choice's text: the item's padding and a scroll bar.
constexpr int kListAllowance = 40;

} // namespace

SessionChoiceBox::SessionChoiceBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

void SessionChoiceBox::addChoice(const QString &text, qint64 sessionId)
{
    addItem(text, sessionId);
    setItemData(count() - 1, text, Qt::ToolTipRole);
}

QString SessionChoiceBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, qMax(0, field.width() - 2));
}

void SessionChoiceBox::showPopup()
{
    view()->setTextElideMode(Qt::ElideRight);
    const QFontMetrics metrics(view()->font());
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(itemText(i)) + kListAllowance);
    if (const QScreen *shown = screen()) widest = qMin(widest, shown->availableGeometry().width());
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

void SessionChoiceBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace mirvanto
