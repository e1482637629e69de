/*
 * Drop-down whose closed field shortens a long choice while its open list widens to show it, with
 * the full text kept as tooltip.
 */
#include "features/admin/daily_cash/session_choice_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScreen>

namespace mirvanto {

namespace {

// Room the open list keeps beside a choice's text: the item's padding and a scroll bar.
constexpr int kListAllowance = 40;

} // namespace

SessionChoiceBox::SessionChoiceBox(QWidget *parent)
    : TilloraElidingComboBox(parent)
{
    // The closed field's own tooltip follows the selection, so a shortened text stays readable.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

void SessionChoiceBox::addChoice(const QString &text, qint64 sessionId)
{
    addItem(text, sessionId);
    setItemData(count() - 1, text, Qt::ToolTipRole);
}

void SessionChoiceBox::showPopup()
{
    // Measured on each opening, so newly added choices count: a 300-pixel text in a 200-pixel
    // field asks for 340.
    view()->setTextElideMode(Qt::ElideRight);
    const QFontMetrics metrics(view()->font());
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(itemText(i)) + kListAllowance);
    if (const QScreen *shown = screen()) widest = qMin(widest, shown->availableGeometry().width());
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

} // namespace mirvanto
