/*
 * The content and buttons are made before the base class is constructed; the constructor then
 * fills the empty row with two combo boxes and wires the buttons to accept and reject. In both
 * boxes the index equals the value, so times are set and read through the index alone and seconds
 * are not kept. showTilloraTimePicker creates the dialog, waits for its result in a coroutine and
 * hands back the time, or nothing once the context is gone.
 */
#include "shared/widgets/tillora_time_picker.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Leaves an empty row as item 0 of the column; the constructor looks it up by that position, so
// nothing may be added above it.
QWidget *buildContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    return content;
}

// Entries run from 0 to count - 1 in order, so index and value agree: with count 24, index 7 shows
// "07".
QComboBox *numberChoice(int count, const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (int i = 0; i < count; ++i)
        box->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), i);
    box->setMaxVisibleItems(12);
    styleTilloraInput(box, 16, 600);
    box->setMinimumWidth(88);
    return box;
}

} // namespace

QString tilloraTimeText(const QTime &time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// The lambda runs before the base is constructed, so the buttons start with empty callbacks and
// get their real ones at the end of the body.
TilloraTimeDialog::TilloraTimeDialog(QWidget *context, const QTime &initial, const QString &title)
    : TilloraTitledDialog(context, [&] {
        Options o;
        o.title = title;
        o.icon = QStringLiteral("schedule");
        o.maxWidth = 320;
        o.content = buildContent();
        auto *cancel = new TilloraButton(
            QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
        cancel->setObjectName(QStringLiteral("timePickerCancel"));
        auto *ok = new TilloraButton(
            QStringLiteral("OK"), [] {}, TilloraButtonVariant::primary, QStringLiteral("check"));
        ok->setObjectName(QStringLiteral("timePickerOk"));
        o.actions = {cancel, ok};
        return o;
    }())
{
    setObjectName(QStringLiteral("tilloraTimeDialog"));
    auto *row = qobject_cast<QHBoxLayout *>(content()->layout()->itemAt(0)->layout());
    m_hour = numberChoice(24, QStringLiteral("timePickerHour"), content());
    m_minute = numberChoice(60, QStringLiteral("timePickerMinute"), content());
    auto *colon = new TilloraLabel(QStringLiteral(":"), TilloraTextStyle{}.withSize(18),
                                   TilloraLabel::onSurface(), content());
    row->addWidget(m_hour, 1);
    row->addWidget(colon);
    row->addWidget(m_minute, 1);
    setSelectedTime(initial.isValid() ? initial : QTime(8, 0));
    // The choices come after the buttons in the tab chain; the dialog opens on the hour.
    setTabOrder(m_hour, m_minute);
    if (auto *cancel = findChild<TilloraButton *>(QStringLiteral("timePickerCancel")))
        setTabOrder(m_minute, cancel);
    m_hour->setFocus();

    QPointer<QDialog> guard(this);
    if (auto *cancel = findChild<TilloraButton *>(QStringLiteral("timePickerCancel")))
        cancel->setOnPressed([guard] {
            if (guard) guard->reject();
        });
    if (auto *ok = findChild<TilloraButton *>(QStringLiteral("timePickerOk")))
        ok->setOnPressed([guard] {
            if (guard) guard->accept();
        });
}

QTime TilloraTimeDialog::selectedTime() const
{
    // A box with no selection has index -1, which counts as 0 here, since a negative hour or
    // minute would make the QTime invalid.
    return QTime(qMax(0, m_hour->currentIndex()), qMax(0, m_minute->currentIndex()));
}

void TilloraTimeDialog::setSelectedTime(const QTime &time)
{
    m_hour->setCurrentIndex(time.hour());
    m_minute->setCurrentIndex(time.minute());
}

QCoro::Task<std::optional<QTime>> showTilloraTimePicker(QWidget *context, QTime initial,
                                                        QString title)
{
    // The context can be destroyed while the coroutine is suspended; the picked time is then
    // dropped, even if OK was pressed.
    QPointer<QWidget> guard(context);
    auto *dialog = new TilloraTimeDialog(context, initial, title);
    QCoro::Task<std::optional<QTime>> picking =
        awaitDialogResult(dialog, [](TilloraTimeDialog *d) { return d->selectedTime(); });
    std::optional<QTime> picked = co_await picking;
    if (!guard) co_return std::nullopt;
    co_return picked;
}

} // namespace mirvanto
