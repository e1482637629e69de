/*
 * Lets the user pick one day and wraps the dialog in two awaitable calls. The constructor clamps
 * the starting day, fills the footer and then calls startBody(), which comes back through
 * buildBody() and refresh(). A tap on a day or a preset goes through selectDate(), which changes
 * m_selected and has refresh() write it to the header, calendar and presets. The picker functions
 * read the selection once the dialog is accepted.
 */
#include "shared/widgets/tillora_date_dialog.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_theme_button.h"
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_calendar_parts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

TilloraDateDialog::TilloraDateDialog(QWidget *context, const QDate &initial, const QDate &first,
                                     const QDate &last)
    : TilloraDateDialogFrame(context, QStringLiteral("Date"), kCompactBelow, QSize(680, 640))
    , m_first(first)
    , m_last(last)
{
    setObjectName(QStringLiteral("tilloraDateDialog"));
    // The selection and month must be set before startBody() below, because the first refresh()
    // reads both.
    m_selected = TilloraCalendar::clampToBounds(initial, first, last);
    m_visibleMonth = TilloraCalendar::firstOfMonth(m_selected);

    QHBoxLayout *footer = addFooter();
    footer->addStretch(1);
    auto *cancel = new TilloraThemeButton(TilloraThemeButton::Kind::outlined,
                                          QStringLiteral("Cancel"), [this] { reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *apply = new TilloraThemeButton(TilloraThemeButton::Kind::filled, QStringLiteral("Apply"),
                                         [this] { accept(); });
    apply->setObjectName(QStringLiteral("applyButton"));
    footer->addWidget(cancel);
    footer->addWidget(apply);
    apply->setFocus(); // Enter applies

    startBody();
}

QList<TilloraDatePreset> TilloraDateDialog::presets() const
{
    // Asks for the current day on each call, so a dialog left open past midnight offers fresh
    // dates at its next refresh.
    return tilloraDatePresets(TilloraCalendar::today(), m_first, m_last);
}

// Fills the empty m_body and m_presetBox that the frame has just made. Both branches must give
// m_presetBox a layout, since refresh() adds the preset buttons to it, and must hang everything
// under m_body, which the frame deletes as a whole on the next rebuild.
void TilloraDateDialog::buildBody()
{
    m_calendar = new TilloraMonthCalendar;
    m_calendar->setObjectName(QStringLiteral("monthCalendar"));
    connect(m_calendar, &TilloraMonthCalendar::dayTapped, this, &TilloraDateDialog::selectDate);
    // Paging the calendar changes the stored month but not the selection. Storing it lets a
    // rebuild at the compact width open the new calendar on the month being browsed.
    connect(m_calendar, &TilloraMonthCalendar::monthChanged, this,
            [this](const QDate &month) { m_visibleMonth = month; });

    if (m_compact) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(14, 14, 14, 18);
        column->setSpacing(0);
        new TilloraFlowLayout(m_presetBox, 8);
        column->addWidget(m_presetBox);
        column->addSpacing(18);
        column->addWidget(m_calendar);
        auto *scroll = new TilloraFitScrollArea(content);
        auto *layout = new QVBoxLayout(m_body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
    } else {
        auto *rail = new QVBoxLayout(m_presetBox);
        rail->setContentsMargins(18, 18, 18, 18);
        rail->setSpacing(4);
        auto *railScroll = new TilloraFitScrollArea(m_presetBox);
        railScroll->setFitHeight(false);
        railScroll->setFixedWidth(192);
        auto *content = new QWidget;
        auto *padded = new QVBoxLayout(content);
        padded->setContentsMargins(28, 24, 28, 26);
        padded->addWidget(m_calendar);
        padded->addStretch(1);
        auto *scroll = new TilloraFitScrollArea(content);
        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(railScroll);
        row->addWidget(new TilloraDivider(Qt::Vertical));
        row->addWidget(scroll, 1);
    }
}

// Also moves the browsed month: with March on show, a preset in May turns the calendar to May. The
// bounds are applied first, so the month follows the clamped day.
void TilloraDateDialog::selectDate(const QDate &date)
{
    m_selected = TilloraCalendar::clampToBounds(date, m_first, m_last);
    m_visibleMonth = TilloraCalendar::firstOfMonth(m_selected);
    refresh();
}

void TilloraDateDialog::refresh()
{
    m_header->setDisplayText(tilloraDateText(m_selected));
    TilloraDayGridState state;
    state.month = m_visibleMonth;
    state.first = m_first;
    state.last = m_last;
    // A single day is passed as a range that starts and ends on it.
    state.rangeStart = m_selected;
    state.rangeEnd = m_selected;
    m_calendar->setState(state);

    // The presets follow the clock and the selection: rebuilt each time.
    QLayout *layout = clearPresets();
    for (const TilloraDatePreset &preset : presets()) {
        auto *button = new TilloraDatePresetButton(preset.label, m_compact);
        button->setObjectName(QStringLiteral("preset_") + preset.label);
        button->setSelected(preset.date == m_selected);
        // The handler keeps its own copy of the date, as the preset list is gone once the loop
        // ends.
        const QDate date = preset.date;
        connect(button, &QAbstractButton::clicked, this, [this, date] { selectDate(date); });
        layout->addWidget(button);
    }
    // clearPresets() took the stretch out with the buttons, so the vertical rail needs a new one
    // to keep its buttons at the top.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout)) box->addStretch(1);
}

QCoro::Task<std::optional<QDate>> showTilloraDatePicker(QWidget *context,
                                                        std::optional<QDate> firstDate,
                                                        std::optional<QDate> initialDate,
                                                        std::optional<QDate> lastDate)
{
    const QDate today = TilloraCalendar::today();
    // On a day in 2025 the default bounds are 1 January 2020 and 31 December 2030.
    const QDate first = firstDate.value_or(QDate(today.year() - 5, 1, 1));
    const QDate last = lastDate.value_or(QDate(today.year() + 5, 12, 31));
    const QDate initial = TilloraCalendar::clampToBounds(initialDate.value_or(today), first, last);
    auto *dialog = new TilloraDateDialog(context, initial, first, last);
    co_return co_await awaitDialogResult(dialog,
                                         [](TilloraDateDialog *d) { return d->selectedDate(); });
}

QCoro::Task<std::optional<QDateTime>> showTilloraDateTimePicker(QWidget *context,
                                                                std::optional<QDateTime> value,
                                                                std::optional<QDate> firstDate)
{
    QPointer<QWidget> guard(context);
    const QDate today = TilloraCalendar::today();
    const QDate first = firstDate.value_or(QDate(today.year() - 5, 1, 1));
    const QDate last(today.year() + 5, 12, 31);
    const QDate initial = value ? value->date() : today;
    const std::optional<QDate> picked =
        co_await showTilloraDatePicker(context, first, initial, last);
    // The context can be deleted during the await. A null guard shows that only if context was not
    // null to begin with; a call made without a context still returns its date.
    if (!picked || (context && !guard)) co_return std::nullopt;
    // The time of day in value is dropped: 12 March 15:40 comes back as 12 March 00:00 if that day
    // is kept.
    co_return QDateTime(*picked, QTime(0, 0));
}

} // namespace mirvanto
