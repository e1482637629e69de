/*
 * Builds a complete single-day dialog, from card to footer, and offers it as two awaitable calls.
 * The constructor sets the selection, the fixed parts and m_compact, then buildBody() makes the
 * calendar and presets and calls refresh() to fill them. Crossing 640 px runs buildBody() again,
 * while selectDate() needs just refresh(). The selection and the browsed month are kept in the
 * dialog, so they survive a rebuilt body.
 */
#include "shared/widgets/tillora_date_picker.h"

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
    : TilloraDialogShell(context)
    , m_first(first)
    , m_last(last)
{
    setObjectName(QStringLiteral("tilloraDateDialog"));
    setWindowTitle(QStringLiteral("Date"));
    setCardRadius(8);
    setBarrierColor(QColor(0, 0, 0, 46));
    setFillWidth(true);
    // A 600 × 700 window is compact and allows 580 × 676. At 640 × 600 the wide rule applies and
    // gives 592 × 552.
    setMaximumCardSize([](const QSize &window) {
        if (window.width() < kCompactBelow) return window - QSize(20, 24);
        return QSize(std::min(680, window.width() - 48), std::min(640, window.height() - 48));
    });
    m_selected = TilloraCalendar::clampToBounds(initial, first, last);
    m_visibleMonth = TilloraCalendar::firstOfMonth(m_selected);

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new TilloraDateDialogHeader(QStringLiteral("Date"));
    connect(m_header, &TilloraDateDialogHeader::closeRequested, this, &QDialog::reject);
    column->addWidget(m_header);
    m_bodyHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_bodyHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bodyHolder, 1);
    column->addWidget(new TilloraDivider);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 14, 18, 14);
    footer->setSpacing(12);
    footer->addStretch(1);
    auto *cancel = new TilloraThemeButton(TilloraThemeButton::Kind::outlined,
                                          QStringLiteral("Cancel"), [this] { reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *apply = new TilloraThemeButton(TilloraThemeButton::Kind::filled, QStringLiteral("Apply"),
                                         [this] { accept(); });
    apply->setObjectName(QStringLiteral("applyButton"));
    footer->addWidget(cancel);
    footer->addWidget(apply);
    column->addLayout(footer);
    apply->setFocus(); // Enter applies

    m_compact = hostSize().width() < kCompactBelow;
    // The header and m_bodyHolder must exist by now: buildBody() adds to the holder and, through
    // refresh(), writes the header.
    buildBody();
    connect(this, &TilloraDialogShell::hostResized, this, [this](const QSize &size) {
        const bool compact = size.width() < kCompactBelow;
        // Resizing within one form keeps the body and its scroll position; going from 641 to 639
        // px rebuilds it.
        if (compact == m_compact) return;
        m_compact = compact;
        buildBody();
    });
}

// Worked out from today's date at each call, so refresh() can bring the presets up to date without
// stored state.
QList<TilloraDatePreset> TilloraDateDialog::presets() const
{
    return tilloraDatePresets(TilloraCalendar::today(), m_first, m_last);
}

// Replaces the whole body to suit m_compact. The calendar, the preset box and their connections
// are new each time; the selection is not, and refresh() puts it into them once both layouts are
// in place.
void TilloraDateDialog::buildBody()
{
    if (m_body) {
        // The old body lives until the event loop runs, so hiding it keeps it from sharing the
        // holder with the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(m_compact ? QStringLiteral("compactBody") : QStringLiteral("wideBody"));
    m_calendar = new TilloraMonthCalendar;
    m_calendar->setObjectName(QStringLiteral("monthCalendar"));
    connect(m_calendar, &TilloraMonthCalendar::dayTapped, this, &TilloraDateDialog::selectDate);
    // Without this, a rebuild would jump from a browsed month back to the month of the selected
    // day.
    connect(m_calendar, &TilloraMonthCalendar::monthChanged, this,
            [this](const QDate &month) { m_visibleMonth = month; });
    m_presetBox = new QWidget;
    m_presetBox->setObjectName(QStringLiteral("presets"));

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
    m_bodyHolder->layout()->addWidget(m_body);
    refresh();
    if (isVisible()) refit();
}

// Shared by calendar taps and preset clicks. With a last date of 31 December 2030, a date in 2031
// selects that day and shows December 2030.
void TilloraDateDialog::selectDate(const QDate &date)
{
    m_selected = TilloraCalendar::clampToBounds(date, m_first, m_last);
    m_visibleMonth = TilloraCalendar::firstOfMonth(m_selected);
    refresh();
}

// Header, calendar and presets are all derived here from m_selected and m_visibleMonth, so callers
// change those fields first. buildBody() must already have made the calendar and the preset
// layout.
void TilloraDateDialog::refresh()
{
    m_header->setDisplayText(tilloraDateText(m_selected));
    TilloraDayGridState state;
    state.month = m_visibleMonth;
    state.first = m_first;
    state.last = m_last;
    state.rangeStart = m_selected;
    state.rangeEnd = m_selected;
    m_calendar->setState(state);

    // The presets follow the clock and the selection: rebuilt each time.
    QLayout *layout = m_presetBox->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A click on a preset leads here while its button is still handling the signal, so the
        // button is deleted later. The layout item is not in use and goes at once.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const TilloraDatePreset &preset : presets()) {
        auto *button = new TilloraDatePresetButton(preset.label, m_compact);
        button->setObjectName(QStringLiteral("preset_") + preset.label);
        button->setSelected(preset.date == m_selected);
        const QDate date = preset.date;
        connect(button, &QAbstractButton::clicked, this, [this, date] { selectDate(date); });
        layout->addWidget(button);
    }
    // The loop that emptied the layout removed the rail's stretch as well, so one is put back
    // below the buttons. The compact layout fails the cast and gets none.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout)) box->addStretch(1);
}

QCoro::Task<std::optional<QDate>> showTilloraDatePicker(QWidget *context,
                                                        std::optional<QDate> firstDate,
                                                        std::optional<QDate> initialDate,
                                                        std::optional<QDate> lastDate)
{
    const QDate today = TilloraCalendar::today();
    // Missing bounds span whole years: in 2026 they are 1 January 2021 and 31 December 2031.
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
    // The widget may have been deleted while the dialog was open. Testing context too keeps a call
    // without a widget working, as its guard is null from the start.
    if (!picked || (context && !guard)) co_return std::nullopt;
    // Local midnight of the chosen day; the time in value is not carried over.
    co_return QDateTime(*picked, QTime(0, 0));
}

} // namespace mirvanto
