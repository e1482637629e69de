/*
 * Builds the calendar card of a plan report and the sheet that opens for one of its days. The
 * grid's constructor works the stats out once into a list of days, and painting, clicks and counts
 * then read that list instead of the stats. Cards have no widgets of their own: cardRect gives the
 * place of a day for painting and for finding the day under a click, so the two agree. A click
 * passes the day's date to a handler that can be replaced and by default opens the sheet from a
 * shared copy of the stats. Card and sheet take their tasks from tasksOfDay and their colours from
 * calendarStatusColor.
 */
#include "features/admin/plans/plan_report_calendar.h"

#include "features/admin/plans/plan_report_views.h"
#include "features/admin/plans/plans_palette.h"
#include "features/admin/plans/plans_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

namespace mirvanto::plan_report {

namespace ui = plans_ui;

namespace {

// Formats in the C locale, so month and day names are English whatever the system's language.
QString day(const QDate &d, const char *format)
{
    return QLocale::c().toString(d, QLatin1String(format));
}

QWidget *bare(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

QWidget *tinyLegend(const QColor &color, const QString &label, QWidget *parent)
{
    auto *item = bare(parent);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *dot = ui::box(QStringLiteral("reportLegendDot"), 4, color, color, item);
    dot->setFixedSize(8, 8);
    row->addWidget(dot);
    row->addWidget(ui::label(label, 11.5, 400, ui::muted, item));
    return item;
}

} // namespace

// A missing status becomes an empty string and matches none of the three, so it gets the caller's
// fallback, as does an unknown one. Case does not matter here: "done" and "DONE" give the same
// colour.
QColor calendarStatusColor(const std::optional<QString> &status, const QColor &fallback)
{
    const QString s = status.value_or(QString()).toUpper();
    if (s == QStringLiteral("DONE")) return plans_palette::done();
    if (s == QStringLiteral("MISSED")) return plans_palette::missed();
    if (s == QStringLiteral("SKIPPED")) return plans_palette::skipped();
    return fallback;
}

// Whatever is not done, missed or skipped reads as "Pending", a missing status included.
QString calendarStatusLabel(const std::optional<QString> &status)
{
    const QString s = status.value_or(QString()).toUpper();
    if (s == QStringLiteral("DONE")) return QStringLiteral("Done");
    if (s == QStringLiteral("MISSED")) return QStringLiteral("Missed");
    if (s == QStringLiteral("SKIPPED")) return QStringLiteral("Skipped");
    return QStringLiteral("Pending");
}

// Checks each task against the one day, so filling the grid costs days times tasks checks: 90 days
// with 20 tasks make 1800. That is why the constructor does it once and paintEvent does not call
// it.
QList<TaskItem> tasksOfDay(const PlanReportStats &stats, const QDate &d)
{
    QList<TaskItem> out;
    for (const TaskItem &t : stats.tasks())
        if (stats.isScheduled(t, d)) out.push_back(t);
    return out;
}

// Takes a snapshot: the tasks, their statuses and today's date are read here and not again, so a
// change in the stats needs a new grid to show.
CalendarGridView::CalendarGridView(const PlanReportStats &stats, QWidget *parent)
    : QWidget(parent)
    , m_today(stats.today())
{
    setObjectName(QStringLiteral("reportCalendarGrid"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of columns, and with it the number of rows, hangs on the width, so no single
    // preferred height would fit. The layout has to ask heightForWidth instead.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Plan days count from 1 and cards from 0, so card 0 is day 1. A duration of 0 leaves the grid
    // without cards.
    for (int n = 1; n <= stats.durationDays(); ++n) {
        Day d;
        d.date = stats.dayDate(n);
        d.tasks = tasksOfDay(stats, d.date);
        for (const TaskItem &t : d.tasks)
            d.statuses.push_back(stats.statusOnDate(t, d.date));
        // The two lists run in step: statuses.at(k) belongs to tasks.at(k). paintEvent relies on
        // this when it picks a dot's colour, so neither list may be sorted or filtered alone.
        m_days.push_back(std::move(d));
    }
    // The constructor's argument is only a reference and may be gone by the time of a click, so
    // the handler holds its own copy. Behind a shared pointer, copying the handler does not copy
    // the stats.
    const auto copy = std::make_shared<const PlanReportStats>(stats);
    QPointer<CalendarGridView> self(this);
    m_onDay = [self, copy](const QDate &date) {
        // The returned task is dropped on purpose of no result: a QCoro task starts at once and
        // runs on without its handle. The stats are passed by value, so the sheet does not depend
        // on this handler either.
        if (self) showDaySheet(self, *copy, date);
    };
}

// The result is at least 1, which cardRect and heightForWidth need because they divide by it. The
// steps are exact: 639 gives 1, 640 and 819 give 4, 820 gives 7.
int CalendarGridView::columnsFor(int width)
{
    if (width < 640) return 1;
    if (width < 820) return 4;
    return 7;
}

// Rounds the rows up and puts 8 px between them. For 30 days at 700 px: 4 columns, (30 + 3) / 4 =
// 8 rows, 8 * 118 + 7 * 8 = 1000 px. Without days the sum would be -8, hence the lower bound of 0.
// The card heights and the gap must match those in cardRect, or the last row is cut off or leaves
// a blank strip.
int CalendarGridView::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    const int cardHeight = width < 640 ? 84 : 118;
    const int rows = (dayCount() + columns - 1) / columns;
    return std::max(0, rows * cardHeight + (rows - 1) * 8);
}

// Shares the width left after the gaps equally among the columns. At 832 px, seven columns get
// (832 - 48) / 7 = 112 px each, so card 9 is in row 1, column 2, at x = 240 and y = 126. The 8 px
// gaps belong to no card, and a click there does nothing.
QRectF CalendarGridView::cardRect(int index) const
{
    const int columns = this->columns();
    const double w = (width() - (columns - 1) * 8.0) / columns;
    const double h = isCompact() ? 84 : 118;
    const int row = index / columns;
    const int col = index % columns;
    return QRectF(col * (w + 8), row * (h + 8), w, h);
}

// A wide card has room for three lines under its date. Three tasks fill them, while four show two
// titles and leave the third line to "+2 more". An index out of range counts as a day without
// tasks, since value() returns an empty one.
int CalendarGridView::shownCount(int index) const
{
    const int n = int(m_days.value(index).tasks.size());
    if (n == 0) return 0;
    if (isCompact()) return 1;
    return n <= 3 ? n : 2;
}

// Unlike shownCount this needs a valid index, because at() does not check it for the caller. The
// inner at(i) stays in range, as shownCount never exceeds the number of tasks.
QStringList CalendarGridView::shownTitles(int index) const
{
    QStringList titles;
    const Day &d = m_days.at(index);
    for (int i = 0; i < shownCount(index); ++i)
        titles << d.tasks.at(i).title;
    return titles;
}

// On a wide card this is 0 up to three tasks and then at least 2; on a compact one it is every
// task after the first, so three tasks give 2.
int CalendarGridView::moreCount(int index) const
{
    return int(m_days.value(index).tasks.size()) - shownCount(index);
}

// Counts over all the day's tasks, also those hidden behind "+n more", so the numbers in the
// footer can be higher than the dots on the card suggest.
int CalendarGridView::doneCount(int index) const
{
    const Day &d = m_days.at(index);
    return int(std::count(d.statuses.begin(), d.statuses.end(),
                          std::optional<QString>(QStringLiteral("DONE"))));
}

int CalendarGridView::missedCount(int index) const
{
    const Day &d = m_days.at(index);
    return int(std::count(d.statuses.begin(), d.statuses.end(),
                          std::optional<QString>(QStringLiteral("MISSED"))));
}

void CalendarGridView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::primary();
    const bool compact = isCompact();
    const QFont dateFont = tilloraFont(compact ? 12 : 12.5, 700);
    const QFont lineFont = tilloraFont(11.5, 500);
    const QFont smallFont = tilloraFont(11, 600);
    for (int i = 0; i < dayCount(); ++i) {
        const QRectF r = cardRect(i);
        // A partial repaint, as when the report scrolls, draws just the cards it touches.
        if (!r.intersects(event->rect())) continue;
        const Day &d = m_days.at(i);
        const bool today = d.date == m_today;
        p.setPen(QPen(today ? accent : ui::border(), 1));
        p.setBrush(today ? ui::withAlpha(accent, 0.08) : ui::tableHeader());
        // A 1 px pen is centred on its path, so moving the edge in by half a pixel keeps the whole
        // line within the card and sharp.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QRectF inner = r.adjusted(10, 8, -10, -8);
        // Header: the date and the count of the day's tasks.
        p.setFont(dateFont);
        p.setPen(today ? accent : ui::text());
        const QString count = QString::number(d.tasks.size());
        // The count's width is set aside first and the date is cut to what remains, so a narrow
        // card shortens the date and the two do not overlap.
        const double countWidth = QFontMetricsF(smallFont).horizontalAdvance(count) + 4;
        const QFontMetricsF dm(dateFont);
        const QRectF dateRect(inner.left(), inner.top(), inner.width() - countWidth, dm.height());
        p.drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(day(d.date, "ddd, MMM d"), Qt::ElideRight, dateRect.width()));
        p.setFont(smallFont);
        p.setPen(ui::muted());
        p.drawText(QRectF(inner.right() - countWidth, inner.top(), countWidth, dm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, count);
        // Body.
        double y = inner.top() + dm.height() + 4;
        const QFontMetricsF lm(lineFont);
        p.setFont(lineFont);
        if (d.tasks.isEmpty()) {
            p.setPen(ui::muted());
            p.drawText(QRectF(inner.left(), y, inner.width(), lm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No tasks"));
        }
        // An empty day has a shown count of 0, so "No tasks" stays its only line.
        const int shown = shownCount(i);
        for (int k = 0; k < shown; ++k) {
            const QColor dot = calendarStatusColor(d.statuses.at(k), ui::muted());
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QPointF(inner.left() + 3.5, y + lm.height() / 2), 3.5, 3.5);
            p.setPen(ui::text());
            const QRectF line(inner.left() + 12, y, inner.width() - 12, lm.height());
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                       lm.elidedText(d.tasks.at(k).title, Qt::ElideRight, line.width()));
            y += lm.height() + 2;
        }
        const int more = moreCount(i);
        const QString moreText = QStringLiteral("+%1 more").arg(more);
        if (!compact && more > 0) {
            p.setPen(accent);
            p.setFont(smallFont);
            p.drawText(QRectF(inner.left(), y, inner.width(), lm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, moreText);
        }
        // Footer: done and missed counts.
        const QFontMetricsF sm(smallFont);
        const double pillHeight = sm.height() + 4;
        double x = inner.left();
        // The footer is measured from the bottom of the card, not from the last title, so the
        // pills line up across a row whatever the number of tasks.
        const double footer = inner.bottom() - pillHeight;
        for (const auto &[color, value] : {std::pair{plans_palette::done(), doneCount(i)},
                                           std::pair{plans_palette::missed(), missedCount(i)}}) {
            // A count of 0 gets its pill too, so the done pill is first on each card and the
            // missed one second.
            const QString text = QString::number(value);
            const double w = sm.horizontalAdvance(text) + 14;
            const QRectF pill(x, footer, w, pillHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::withAlpha(color, 0.10));
            p.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
            p.setPen(color);
            p.setFont(smallFont);
            p.drawText(pill, Qt::AlignCenter, text);
            x += w + 6;
        }
        // A compact card has one task line and no room for another, so the rest is told at the
        // right of the footer, in the space after the pills. The small font is still set from the
        // last pill.
        if (compact && more > 0) {
            p.setPen(accent);
            p.drawText(QRectF(x, footer, inner.right() - x, pillHeight),
                       Qt::AlignRight | Qt::AlignVCenter, moreText);
        }
    }
}

// Looks for the card under the release position, which is in the same widget coordinates as
// cardRect. Cards do not overlap, so the first hit is the only one.
void CalendarGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < dayCount(); ++i) {
        if (cardRect(i).contains(event->position())) {
            if (m_onDay) m_onDay(m_days.at(i).date);
            return;
        }
    }
}

QWidget *calendarReport(const PlanReportStats &stats, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportCalendar"), 14, &column, parent);
    column->addWidget(cardTitle(QStringLiteral("Calendar"), frame));
    // The year stands only with the last day, as in "Mar 3 - Mar 30, 2025".
    column->addWidget(ui::label(day(stats.startDay(), "MMM d") + QStringLiteral(" - ") +
                                    day(stats.endDay(), "MMM d, yyyy"),
                                12, 400, ui::muted, frame));
    auto *legend = bare(frame);
    legend->setObjectName(QStringLiteral("reportCalendarLegend"));
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 2, 0, 2);
    legendRow->setSpacing(14);
    legendRow->addWidget(tinyLegend(plans_palette::done(), QStringLiteral("Done"), legend));
    legendRow->addWidget(tinyLegend(plans_palette::missed(), QStringLiteral("Missed"), legend));
    legendRow->addWidget(tinyLegend(ui::border(), QStringLiteral("Pending"), legend));
    legendRow->addStretch(1);
    column->addWidget(legend);
    auto *grid = new CalendarGridView(stats, frame);
    column->addWidget(grid);
    // The legend shows from 640 px of grid.
    class LegendFollower : public QObject
    {
    public:
        LegendFollower(QWidget *legend, QObject *parent)
            : QObject(parent)
            , m_legend(legend)
        {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Qt sends this event after the new size is set, so width() is already the new one.
            // The cast holds because the filter is installed on the grid alone.
            if (event->type() == QEvent::Resize)
                m_legend->setVisible(static_cast<QWidget *>(watched)->width() >= 640);
            // Returning false lets the grid handle its own resize as well.
            return false;
        }

    private:
        QWidget *m_legend;
    };
    grid->installEventFilter(new LegendFollower(legend, grid));
    return frame;
}

// The whole sheet is built before the first suspension, so it shows the statuses as they stood
// when it was opened. The coroutine ends once the sheet is closed.
QCoro::Task<> showDaySheet(QWidget *context, PlanReportStats stats, QDate d)
{
    auto *sheet = new TilloraDialogShell(context);
    sheet->setObjectName(QStringLiteral("reportDaySheet"));
    sheet->setFillWidth(true);
    sheet->setCardRadius(18);
    sheet->setMaximumCardSize([](const QSize &window) {
        // A 500 px window gives the sheet its full width, a 1000 px one 560 px. The height is
        // capped at three quarters: 600 px in a window of 800.
        const int width =
            window.width() < 640 ? window.width() : std::min(560, window.width() - 48);
        return QSize(width, window.height() * 3 / 4);
    });
    auto *column = new QVBoxLayout(sheet->card());
    column->setContentsMargins(18, 10, 18, 18);
    column->setSpacing(8);
    auto *handle = new QFrame(sheet->card());
    handle->setFixedSize(40, 4);
    ui::themedSheet(handle, [=] {
        return QStringLiteral("background: %1; border-radius: 2px;").arg(ui::border().name());
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = ui::label(day(d, "dddd, MMMM d, yyyy"), 16, 700, {}, sheet->card());
    title->setObjectName(QStringLiteral("reportDaySheetTitle"));
    column->addWidget(title);
    const QList<TaskItem> tasks = tasksOfDay(stats, d);
    if (tasks.isEmpty()) {
        column->addWidget(
            ui::label(QStringLiteral("No scheduled tasks."), 13, 400, ui::muted, sheet->card()));
    } else {
        auto *scroll = new QScrollArea(sheet->card());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The rows stand on the sheet's own surface, in either theme.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        // The list starts without a parent; setWidget below hands it to the scroll area, which
        // then owns it.
        auto *list = bare(nullptr);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int i = 0; i < tasks.size(); ++i) {
            const TaskItem &t = tasks.at(i);
            const std::optional<QString> status = stats.statusOnDate(t, d);
            // Dividers stand between rows only, so three tasks get two.
            if (i > 0) {
                QWidget *divider = module_kit::divider(list);
                rows->addWidget(divider);
            }
            auto *row = bare(list);
            row->setObjectName(QStringLiteral("reportDaySheetTask"));
            row->setProperty("taskId", t.id);
            // Holds the label rather than the raw status, so a task without one carries "Pending".
            row->setProperty("status", calendarStatusLabel(status));
            auto *r = new QHBoxLayout(row);
            r->setContentsMargins(0, 8, 0, 8);
            r->setSpacing(10);
            const QColor typeColor = PlanReportStats::typeColor(t.taskType, ui::primary());
            auto *bar = ui::box(QStringLiteral("reportTypeBar"), 2, typeColor, typeColor, row);
            bar->setFixedWidth(4);
            bar->setMinimumHeight(30);
            r->addWidget(bar);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // A long title wraps: the status pill at the right keeps its place in the sheet.
            auto *name = ui::label(t.title, 13.5, 600, {}, row);
            name->setWordWrap(true);
            texts->addWidget(name);
            // A description of blanks gets no label, which would otherwise leave an empty line
            // under the title.
            if (!t.description.trimmed().isEmpty()) {
                auto *desc = ui::label(t.description, 12, 400, ui::muted, row);
                desc->setWordWrap(true);
                // Caps the description at two lines: with a line spacing of 15 px that is 32 px.
                desc->setMaximumHeight(desc->fontMetrics().lineSpacing() * 2 + 2);
                texts->addWidget(desc);
            }
            r->addLayout(texts, 1);
            auto *pill = ui::label(calendarStatusLabel(status), 12, 600, {}, row);
            // A pending task's pill is in the muted text of the theme now.
            ui::themedSheet(pill, [status] {
                const QColor color = calendarStatusColor(status, ui::muted());
                return QStringLiteral("QLabel { color: %1; background: %2; "
                                      "border-radius: 9px; padding: 2px 9px; }")
                    .arg(color.name(), ui::withAlpha(color, 0.10).name(QColor::HexArgb));
            });
            r->addWidget(pill, 0, Qt::AlignVCenter);
            rows->addWidget(row);
        }
        scroll->setWidget(list);
        // Has to follow setWidget, which turns the widget's background filling on; set earlier, it
        // would be undone.
        list->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
    }
    // Waits until the sheet closes; its result code is not used, since the sheet only shows.
    QCoro::Task<int> showing = awaitDialog(sheet);
    co_await std::move(showing);
}

} // namespace mirvanto::plan_report
