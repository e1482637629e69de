/*
 * Lets the user choose a date range from presets or by tapping days, and hands the answer to a
 * waiting caller. showTilloraDateRangePickerResult() loads the accounting periods, opens the
 * dialog and reads result() from it. Inside, presets and day taps both change m_current and
 * m_awaitingEnd and then call refresh(), which redraws the header, the calendar and the preset
 * buttons from that state. buildBody() creates one of two layouts, and refresh() serves whichever
 * calendar exists. Only Apply and Clear write m_result, so it keeps its default after Cancel.
 */
#include "shared/widgets/tillora_date_range_dialog.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_theme_button.h"
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_calendar_parts.h"
#include "shared/widgets/tillora_year_calendar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

TilloraDateRangeDialog::TilloraDateRangeDialog(QWidget *context,
                                               std::optional<TilloraDateRange> initial,
                                               const QDate &first, const QDate &last,
                                               QList<TilloraDateRangePreset> periods,
                                               const QString &title)
    : TilloraDateDialogFrame(context, title.isEmpty() ? QStringLiteral("Date Range") : title,
                             kCompactBelow, QSize(1180, 720))
    , m_first(first)
    , m_last(last)
    , m_periods(std::move(periods))
{
    setObjectName(QStringLiteral("tilloraDateRangeDialog"));
    m_header->setShowsRange(true);

    // From here on m_current holds a range: nothing in the dialog empties it, and Clear speaks
    // through m_result instead. Without an initial range, opening on 7 March 2025 gives 1 March to
    // 7 March, as far as the bounds allow.
    m_current = initial ? normalizeTilloraRange(*initial, first, last)
                        : defaultTilloraRange(TilloraCalendar::today(), first, last);
    m_awaitingEnd = false;
    setVisiblePeriodForRange(*m_current);

    QHBoxLayout *footer = addFooter();
    auto *clear =
        new TilloraThemeButton(TilloraThemeButton::Kind::text, QStringLiteral("Clear"), [this] {
            // The result is stored before accept() ends the dialog. Apply closes through accept()
            // too, so `cleared` is what tells "no range wanted" from an applied range.
            m_result = TilloraDateRangeResult{std::nullopt, true};
            accept();
        });
    clear->setObjectName(QStringLiteral("clearButton"));
    auto *cancel = new TilloraThemeButton(TilloraThemeButton::Kind::outlined,
                                          QStringLiteral("Cancel"), [this] { reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_apply =
        new TilloraThemeButton(TilloraThemeButton::Kind::filled, QStringLiteral("Apply"), [this] {
            if (!m_current) return;
            m_result = TilloraDateRangeResult{m_current, false};
            accept();
        });
    m_apply->setObjectName(QStringLiteral("applyButton"));
    footer->addWidget(clear);
    footer->addStretch(1);
    footer->addWidget(cancel);
    footer->addWidget(m_apply);
    m_apply->setFocus(); // Enter applies

    // Comes after everything else, because buildBody() and refresh() rely on the members set
    // above; refresh() uses m_apply without a null check.
    startBody();
}

// Reads the clock and m_current on each call, so a list taken before a change of range has an
// outdated "Custom Range" entry.
QList<TilloraDateRangePreset> TilloraDateRangeDialog::presets() const
{
    return tilloraDateRangePresets(TilloraCalendar::today(), m_first, m_last, m_periods, m_current);
}

QString TilloraDateRangeDialog::activePresetLabel() const
{
    return tilloraActivePresetLabel(presets(), m_current);
}

// Chooses what the calendar shows for a range: today's period when the range contains today,
// otherwise the period of its start. With today at 20 March 2025, the range 3 February to 9
// February 2025 shows the year 2025 and the month of February. Year and month are both set, so
// either layout opens at the right place.
void TilloraDateRangeDialog::setVisiblePeriodForRange(const TilloraDateRange &range)
{
    // Clamping keeps the view inside the bounds: if they end on 31 December 2024 and today is
    // later, that last day stands in for today.
    const QDate today = TilloraCalendar::clampToBounds(TilloraCalendar::today(), m_first, m_last);
    const QDate focus = range.contains(today)
                            ? today
                            : TilloraCalendar::clampToBounds(range.start, m_first, m_last);
    // std::clamp requires that the year of m_first is not after the year of m_last.
    m_calendarYear = std::clamp(focus.year(), m_first.year(), m_last.year());
    m_visibleMonth = TilloraCalendar::firstOfMonth(focus);
}

void TilloraDateRangeDialog::applyPreset(const TilloraDateRangePreset &preset)
{
    // "Custom Range" carries m_current, so choosing it leaves the dates as they are, ends a
    // pending wait for an end date and brings the view back to the range.
    if (preset.range) {
        m_current = normalizeTilloraRange(*preset.range, m_first, m_last);
        m_awaitingEnd = false;
        setVisiblePeriodForRange(*m_current);
    } else {
        // Without a range the dates stay, and the next tapped day closes a range that begins at
        // the present start.
        m_awaitingEnd = true;
    }
    refresh();
}

bool TilloraDateRangeDialog::applyPresetLabel(const QString &label)
{
    // Labels need not be unique, since period names come from the server; the first match is
    // applied.
    for (const auto &preset : presets()) {
        if (preset.label == label) {
            applyPreset(preset);
            return true;
        }
    }
    return false;
}

// Two taps make a range, in either order. Tapping 10 March gives 10 March to 10 March and waits;
// tapping 4 March then gives 4 March to 10 March and ends the wait. A third tap starts over. The
// range is complete after the first tap already, so Apply can return a single day. The visible
// month or year does not move.
void TilloraDateRangeDialog::selectDate(const QDate &tapped)
{
    const QDate day = TilloraCalendar::clampToBounds(tapped, m_first, m_last);
    if (!m_current || !m_awaitingEnd) {
        m_current = TilloraDateRange{day, day};
        m_awaitingEnd = true;
    } else {
        const QDate start = m_current->start;
        m_current = day < start ? TilloraDateRange{day, start} : TilloraDateRange{start, day};
        m_awaitingEnd = false;
    }
    refresh();
}

// With bounds from 2020 to 2026 and 2026 on show, a delta of 1 gives 2027 and is refused. The same
// test drives shiftYear() and the enabled state of the year buttons.
bool TilloraDateRangeDialog::canShiftYear(int delta) const
{
    const int target = m_calendarYear + delta;
    return target >= m_first.year() && target <= m_last.year();
}

void TilloraDateRangeDialog::shiftYear(int delta)
{
    if (!canShiftYear(delta)) return;
    m_calendarYear += delta;
    refresh();
}

void TilloraDateRangeDialog::buildBody()
{
    // refresh() tells the layouts apart by these pointers, so they are emptied before one calendar
    // is created. The year buttons are not reset here, because refresh() touches them only when
    // m_year is set.
    m_year = nullptr;
    m_month = nullptr;
    m_yearTitle = nullptr;

    if (m_compact) {
        auto *row = new QHBoxLayout(m_presetBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *presetScroll = new QScrollArea;
        presetScroll->setObjectName(QStringLiteral("presetRow"));
        presetScroll->setFrameShape(QFrame::NoFrame);
        presetScroll->setWidgetResizable(true);
        presetScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        presetScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        presetScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        presetScroll->setWidget(m_presetBox);
        presetScroll->viewport()->setAutoFillBackground(false);
        m_presetBox->setAutoFillBackground(false);
        presetScroll->setFixedHeight(38 + 10);

        m_month = new TilloraMonthCalendar;
        m_month->setObjectName(QStringLiteral("monthCalendar"));
        connect(m_month, &TilloraMonthCalendar::dayTapped, this,
                &TilloraDateRangeDialog::selectDate);
        // Only remembers the month the user paged to. Without it the next refresh(), after a day
        // tap for instance, would put the calendar back to the earlier month.
        connect(m_month, &TilloraMonthCalendar::monthChanged, this,
                [this](const QDate &month) { m_visibleMonth = month; });
        auto *content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(m_month);
        auto *scroll = new TilloraFitScrollArea(content);

        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(14, 14, 14, 18);
        column->setSpacing(0);
        column->addWidget(presetScroll);
        column->addSpacing(14);
        column->addWidget(scroll, 1);
    } else {
        auto *rail = new QVBoxLayout(m_presetBox);
        rail->setContentsMargins(18, 18, 18, 18);
        rail->setSpacing(4);
        auto *railScroll = new TilloraFitScrollArea(m_presetBox);
        railScroll->setObjectName(QStringLiteral("presetRail"));
        railScroll->setFitHeight(false);
        railScroll->setFixedWidth(228);

        auto *calendar = new QWidget;
        auto *calendarColumn = new QVBoxLayout(calendar);
        calendarColumn->setContentsMargins(28, 26, 28, 26);
        calendarColumn->setSpacing(0);
        auto *nav = new QHBoxLayout;
        auto *previous =
            new TilloraCalendarNavButton(TilloraCalendarNavButton::Direction::previous);
        auto *next = new TilloraCalendarNavButton(TilloraCalendarNavButton::Direction::next);
        connect(previous, &QAbstractButton::clicked, this, [this] { shiftYear(-1); });
        connect(next, &QAbstractButton::clicked, this, [this] { shiftYear(1); });
        m_previousYear = previous;
        m_nextYear = next;
        m_yearTitle =
            new TilloraLabel(QString(), tilloraTextStyle(20, 600, 1.25), TilloraLabel::onSurface());
        m_yearTitle->setObjectName(QStringLiteral("yearTitle"));
        m_yearTitle->setAlignment(Qt::AlignCenter);
        nav->addWidget(previous);
        nav->addWidget(m_yearTitle, 1);
        nav->addWidget(next);
        calendarColumn->addLayout(nav);
        calendarColumn->addSpacing(18);
        m_year = new TilloraYearCalendar;
        m_year->setObjectName(QStringLiteral("yearCalendar"));
        connect(m_year, &TilloraYearCalendar::dayTapped, this, &TilloraDateRangeDialog::selectDate);
        auto *yearScroll = new TilloraFitScrollArea(m_year);
        calendarColumn->addWidget(yearScroll, 1);

        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(railScroll);
        row->addWidget(new TilloraDivider(Qt::Vertical));
        row->addWidget(calendar, 1);
    }
}

QString TilloraDateRangeDialog::title() const
{
    return m_header->title();
}

void TilloraDateRangeDialog::refresh()
{
    m_header->setDisplayText(m_current ? tilloraRangeText(*m_current)
                                       : QStringLiteral("Select date range"));
    m_apply->setEnabled(m_current.has_value());

    // Both calendars get the same bounds and range. The year calendar takes its year as a separate
    // argument, while the month calendar finds its month inside the state.
    TilloraDayGridState state;
    state.first = m_first;
    state.last = m_last;
    if (m_current) {
        state.rangeStart = m_current->start;
        state.rangeEnd = m_current->end;
    }
    state.awaitingEnd = m_awaitingEnd;
    if (m_year) {
        m_year->setState(m_calendarYear, state);
        m_yearTitle->setPlainText(QString::number(m_calendarYear));
        m_previousYear->setEnabled(canShiftYear(-1));
        m_nextYear->setEnabled(canShiftYear(1));
    }
    if (m_month) {
        state.month = m_visibleMonth;
        m_month->setState(state);
    }

    // Presets are rebuilt from the clock and the range on every change.
    QLayout *layout = clearPresets();
    const auto list = presets();
    // Uses the list just built instead of activePresetLabel(), so buttons and active label come
    // from one reading of the clock. On Sunday 9 March 2025 "This Week" and "Last 7 Days" can both
    // be 3 March to 9 March; the earlier one, "This Week", is marked.
    const QString active = tilloraActivePresetLabel(list, m_current);
    for (const TilloraDateRangePreset &preset : list) {
        auto *button = new TilloraDatePresetButton(preset.label, m_compact);
        button->setObjectName(QStringLiteral("preset_") + preset.label);
        button->setSelected(preset.label == active);
        if (m_compact) {
            // The row scrolls sideways: buttons keep their width (at most 220).
            button->setMaximumWidth(220);
            // The minimum stops the layout from squeezing the buttons instead of scrolling: a hint
            // of 150 gives a minimum of 150, a hint of 300 gives 220.
            button->setMinimumWidth(std::min(button->sizeHint().width(), 220));
        }
        // The preset is captured by value, because `list` ends with this call while the button
        // lives on.
        connect(button, &QAbstractButton::clicked, this, [this, preset] { applyPreset(preset); });
        layout->addWidget(button);
    }
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) box->addStretch(1);
}

QCoro::Task<std::optional<TilloraDateRangeResult>>
showTilloraDateRangePickerResult(QWidget *context, std::optional<QDate> firstDate,
                                 std::optional<TilloraDateRange> initialRange,
                                 std::optional<QDate> lastDate, QString helpText)
{
    // The caller's widget may be destroyed while the periods load; the QPointer then turns null,
    // which the raw pointer cannot show.
    QPointer<QWidget> guard(context);
    const QDate today = TilloraCalendar::today();
    // Opened in March 2025 without bounds, the picker runs from 1 January 2020 to 31 December
    // 2026.
    const QDate first = firstDate.value_or(QDate(today.year() - 5, 1, 1));
    const QDate last = lastDate.value_or(QDate(today.year() + 1, 12, 31));
    QList<TilloraDateRangePreset> periods = co_await loadAccountingPeriodPresets(first, last);
    // A null `context` from the start is allowed and goes on; only one that vanished during the
    // wait ends the call.
    if (context && !guard) co_return std::nullopt;
    auto *dialog = new TilloraDateRangeDialog(context, initialRange, first, last,
                                              std::move(periods), helpText);
    co_return co_await awaitDialogResult(dialog,
                                         [](TilloraDateRangeDialog *d) { return d->result(); });
}

} // namespace mirvanto
