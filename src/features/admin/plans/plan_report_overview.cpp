/*
 * Builds the two task cards of a plan report from one PlanReportStats: an overview with a dot for
 * each plan day, and a plain list with edit and delete buttons. The overview is a wide table or a
 * stack of cards, as its responsive box asks. In the table, a resize of the scroller sets the day
 * width through overviewDayWidth, and a changed width rebuilds heading and rows, so that day
 * numbers and dots share one cell width. DayDotsView paints the dots in both layouts and takes
 * their look from dotLook. Widgets copy the stats, tasks and callbacks they need, so the caller's
 * objects may go once the card is built.
 */
#include "features/admin/plans/plan_report_overview.h"

#include "features/admin/plans/plan_report_views.h"
#include "features/admin/plans/plans_palette.h"
#include "features/admin/plans/plans_ui.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirvanto::plan_report {

namespace ui = plans_ui;

namespace {

// The days get what is left of the width after these columns. A column width changed in rebuild()
// must be changed here too, or the table's computed width no longer matches its cells.
constexpr double kFixedColumns = 562; // 220 + 90 + 90 + 90 + 56 and 8 on each side

QWidget *bare(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// The primary colour goes in as an argument, read at the time of the call, so the result belongs
// to the theme in force then.
QColor typeColorOf(const TaskItem &task)
{
    return PlanReportStats::typeColor(task.taskType, ui::primary());
}

// Upper-casing makes the match ignore case. A type other than the two tested, including an empty
// one, falls through to the sun icon.
QString taskIcon(const TaskItem &task)
{
    const QString type = task.taskType.toUpper();
    if (type == QStringLiteral("WEEKLY")) return QStringLiteral("event_repeat");
    if (type == QStringLiteral("ONE_TIME")) return QStringLiteral("emoji_events");
    return QStringLiteral("wb_sunny");
}

QLabel *small(const QString &text, QWidget *parent)
{
    return ui::label(text, 11.5, 600, ui::muted, parent);
}

// A flow layout lets the entries wrap where the card is narrow. The first three colours explain
// filled dots by task type, the last one the border colour of a dot on a day without a schedule.
QWidget *legend(QWidget *parent)
{
    auto *row = bare(parent);
    row->setObjectName(QStringLiteral("reportLegend"));
    auto *flow = new TilloraFlowLayout(row, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QColor, QString>> items{{ui::primary(), QStringLiteral("Daily")},
                                              {plans_palette::weekly(), QStringLiteral("Weekly")},
                                              {plans_palette::once(), QStringLiteral("Once")},
                                              {ui::border(), QStringLiteral("Not completed")}};
    for (const auto &[color, text] : items) {
        auto *item = bare(row);
        auto *layout = new QHBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // Fill and border get the same colour, and a radius of 5 on a 10 px square makes the box a
        // circle.
        auto *dot = ui::box(QStringLiteral("reportLegendDot"), 5, color, color, item);
        dot->setFixedSize(10, 10);
        layout->addWidget(dot);
        layout->addWidget(ui::label(text, 11.5, 400, ui::muted, item));
        flow->addWidget(item);
    }
    return row;
}

// The table of the overview: heading and rows, laid out for a day width.
class OverviewTable : public QWidget
{
public:
    // Only the empty layout is made here. The heading and rows come with the first fit(), since
    // they can't be laid out before the day width is known.
    OverviewTable(const PlanReportStats &stats, bool canManage, TaskAction edit, QWidget *parent)
        : QWidget(parent)
        , m_stats(stats)
        , m_canManage(canManage)
        , m_edit(std::move(edit))
    {
        setObjectName(QStringLiteral("reportOverviewTable"));
        setAutoFillBackground(true);
        // Sets only the Window role, which auto-fill paints behind the rows. The rows themselves
        // are transparent, so this is the colour seen through them.
        const auto paint = [this] {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, ui::surface());
            setPalette(pal);
        };
        paint();
        followTheme(this, paint);
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        layout()->setSpacing(0);
    }

    // Sizes the table for a viewport `available` px wide. The total width is set each time, but
    // the children are rebuilt only when the day width moves. With 7 days, 956 px and 1000 px both
    // give the 26 px maximum, so only the outer width changes and the stretch at the end of each
    // row takes up the difference.
    void fit(double available)
    {
        const int days = m_stats.durationDays();
        const double dayWidth = overviewDayWidth(available, days);
        const int width = int(std::ceil(overviewTableWidth(available, days)));
        setFixedWidth(width);
        // m_dayWidth starts at -1, which no clamped width can equal, so the first call gets past
        // this test. Later it spares the rebuild of every row on resizes that leave the cells as
        // they were.
        if (std::abs(dayWidth - m_dayWidth) < 0.01 && layout()->count() > 0) return;
        m_dayWidth = dayWidth;
        setProperty("dayWidth", dayWidth);
        rebuild();
    }

private:
    // Drops all children and makes heading and rows again from m_stats and m_dayWidth, so
    // m_dayWidth must be set before the call. Each row repeats the heading's fixed widths and its
    // 8 px side margins, which is what keeps the columns aligned without a grid.
    void rebuild()
    {
        // takeAt hands over the layout item but leaves its widget a child of the table, so both
        // must be released. The widget goes through deleteLater because a rebuild runs inside a
        // resize event, where its own events may still be pending.
        while (QLayoutItem *item = layout()->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        const int days = m_stats.durationDays();
        // Rounded up so the last cell is not cut: 30 days of 13.13 px need 394 px. The heading and
        // the dots both use this value.
        const int daysWidth = int(std::ceil(days * m_dayWidth));
        // Heading.
        auto *head = ui::box(QStringLiteral("reportOverviewHeader"), 6, ui::tableHeader,
                             QColor(Qt::transparent), this);
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(8, 7, 8, 7);
        headRow->setSpacing(0);
        auto fixed = [](QWidget *w, int width) {
            w->setFixedWidth(width);
            return w;
        };
        headRow->addWidget(fixed(small(QStringLiteral("Task"), head), 220));
        headRow->addWidget(fixed(small(QStringLiteral("Frequency"), head), 90));
        headRow->addWidget(fixed(small(QStringLiteral("Progress"), head), 90));
        auto *daysHead = bare(head);
        daysHead->setFixedWidth(daysWidth);
        auto *daysColumn = new QVBoxLayout(daysHead);
        daysColumn->setContentsMargins(0, 0, 0, 0);
        daysColumn->setSpacing(4);
        daysColumn->addWidget(small(QStringLiteral("Days"), daysHead));
        daysColumn->addWidget(new DayNumbers(days, m_dayWidth, daysHead));
        headRow->addWidget(daysHead);
        headRow->addWidget(fixed(small(QStringLiteral("Completion"), head), 90));
        // Without manage rights the heading is blank but keeps its 56 px, so the fixed columns add
        // up the same in both cases.
        auto *editHead = small(m_canManage ? QStringLiteral("Edit") : QString(), head);
        editHead->setObjectName(QStringLiteral("reportOverviewEditHeading"));
        editHead->setAlignment(Qt::AlignCenter);
        headRow->addWidget(fixed(editHead, 56));
        // Takes the width beyond the fixed columns when the day cells are at their maximum, and so
        // keeps the columns packed to the left.
        headRow->addStretch(1);
        layout()->addWidget(head);
        // Rows.
        int number = 0;
        for (const TaskItem &task : m_stats.tasks()) {
            ++number;
            const QColor color = typeColorOf(task);
            auto *row = new QFrame(this);
            row->setObjectName(QStringLiteral("reportOverviewRow"));
            row->setProperty("taskId", task.id);
            // The selector names the object so that the bottom line belongs to the row alone. A
            // bare QFrame rule would also reach the labels inside, as QLabel derives from QFrame.
            ui::themedSheet(row, [=] {
                return QStringLiteral("QFrame#reportOverviewRow { background: "
                                      "transparent; border: none; border-bottom: 1px "
                                      "solid %1; }")
                    .arg(ui::border().name());
            });
            auto *r = new QHBoxLayout(row);
            r->setContentsMargins(8, 9, 8, 9);
            r->setSpacing(0);
            auto *name = bare(row);
            name->setFixedWidth(220);
            auto *nameRow = new QHBoxLayout(name);
            // The 8 px on the right lie inside the 220 px column, so a long title stops short of
            // the frequency pill without shifting the next column.
            nameRow->setContentsMargins(0, 0, 8, 0);
            nameRow->setSpacing(6);
            nameRow->addWidget(ui::glyph(taskIcon(task), color, 16, name));
            auto *title = ui::label(QString::number(number) + QStringLiteral(". ") + task.title, 13,
                                    600, {}, name);
            ui::elide(title);
            nameRow->addWidget(title, 1);
            r->addWidget(name);
            auto *freq = bare(row);
            freq->setFixedWidth(90);
            auto *freqRow = new QHBoxLayout(freq);
            freqRow->setContentsMargins(0, 0, 0, 0);
            freqRow->addWidget(
                frequencyPill(PlanReportStats::typeLabel(task.taskType), color, freq));
            freqRow->addStretch(1);
            r->addWidget(freq);
            auto *prog = bare(row);
            prog->setFixedWidth(90);
            auto *progColumn = new QVBoxLayout(prog);
            progColumn->setContentsMargins(0, 0, 0, 0);
            progColumn->setSpacing(0);
            auto *pct = ui::label(percentText(m_stats.taskProgress(task)), 13, 700, {}, prog);
            pct->setObjectName(QStringLiteral("reportOverviewProgress"));
            progColumn->addWidget(pct);
            auto *ticks = ui::label(QStringLiteral("(%1/%2)")
                                        .arg(m_stats.doneTicks(task))
                                        .arg(m_stats.expectedTicks(task)),
                                    11.5, 400, ui::muted, prog);
            ticks->setObjectName(QStringLiteral("reportOverviewTicks"));
            progColumn->addWidget(ticks);
            r->addWidget(prog);
            // Gets the same m_dayWidth as DayNumbers in the heading, so dot n stands under number
            // n.
            auto *dots =
                new DayDotsView(m_stats, task, color, DayDotsView::Form::Row, m_dayWidth, row);
            dots->setFixedWidth(daysWidth);
            r->addWidget(dots);
            auto *completion = bare(row);
            completion->setFixedWidth(90);
            auto *compRow = new QHBoxLayout(completion);
            compRow->setContentsMargins(6, 0, 0, 0);
            compRow->addWidget(percentBox(m_stats.taskProgress(task), color, completion));
            compRow->addStretch(1);
            r->addWidget(completion);
            auto *editCell = bare(row);
            editCell->setFixedWidth(56);
            auto *editRow = new QHBoxLayout(editCell);
            editRow->setContentsMargins(0, 0, 0, 0);
            // The button needs the report-wide right, the task's own right and a callback. The
            // cell is added either way, so rows without a button stay aligned.
            if (m_canManage && task.canEdit && m_edit)
                editRow->addWidget(iconCircleButton(
                                       QStringLiteral("reportEditTask"),
                                       QStringLiteral("Edit task"), QStringLiteral("edit"),
                                       [edit = m_edit, task] { edit(task); }, false, editCell),
                                   0, Qt::AlignCenter);
            r->addWidget(editCell);
            r->addStretch(1);
            layout()->addWidget(row);
        }
    }

    // The day numbers of the heading, one per cell, painted.
    class DayNumbers : public QWidget
    {
    public:
        DayNumbers(int days, double width, QWidget *parent)
            : QWidget(parent)
            , m_days(days)
            , m_width(width)
        {
            setFixedHeight(14);
        }

    protected:
        // Each number is measured and shrunk by itself, so a two-digit day may come out smaller
        // than a one-digit one in the same heading.
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setPen(ui::muted());
            // A 7 px cell gives 4.76, raised to 5.5; 13 px gives 8.84; 26 px gives 17.68, cut to
            // 10.
            const double size = std::clamp(0.68 * m_width, 5.5, 10.0);
            for (int n = 1; n <= m_days; ++n) {
                const QRectF cell((n - 1) * m_width, 0, m_width, height());
                const QString text = QString::number(n);
                double px = size;
                QFont font = tilloraFont(px, 500);
                // Steps down by half a pixel until the text fits its cell. The limit of 4 ends the
                // loop for cells too narrow for any readable size, where the text may then overlap
                // its neighbours.
                while (px > 4 && QFontMetricsF(font).horizontalAdvance(text) > m_width) {
                    px -= 0.5;
                    font = tilloraFont(px, 500);
                }
                p.setFont(font);
                p.drawText(cell, Qt::AlignCenter, text);
            }
        }

    private:
        int m_days;
        double m_width;
    };

    // A copy, because rebuild() reads it on later resizes, after the constructor's reference may
    // have ended.
    PlanReportStats m_stats;
    bool m_canManage;
    TaskAction m_edit;
    double m_dayWidth = -1;
};

// The horizontal scroller around the table; fits the table to its own width.
class TableScroller : public QScrollArea
{
public:
    TableScroller(OverviewTable *table, QWidget *parent)
        : QScrollArea(parent)
        , m_table(table)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The table sets its own width in fit(). If the area resized it to the viewport, a table
        // wider than the viewport could not scroll sideways.
        setWidgetResizable(false);
        // The scroll area takes ownership of the table here, which is why it can be created
        // without a parent and m_table can be a plain pointer.
        setWidget(table);
        const auto paint = [this] {
            QPalette pal = viewport()->palette();
            pal.setColor(QPalette::Window, ui::surface());
            viewport()->setPalette(pal);
        };
        paint();
        followTheme(viewport(), paint);
        viewport()->setAutoFillBackground(true);
    }
    // Asks for the full height of the table, plus the scroll bar when it shows, since vertical
    // scrolling is off and rows beyond the height would be out of reach. The minimum size uses the
    // same height for that reason.
    QSize sizeHint() const override
    {
        const int extra = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
        return QSize(600, m_table->sizeHint().height() + extra + 2);
    }
    QSize minimumSizeHint() const override { return QSize(100, sizeHint().height()); }

protected:
    // The order matters: fit() may replace the rows, so the height can be read only afterwards,
    // and updateGeometry then makes the parent layout ask for the new sizeHint. When only the
    // horizontal bar appears or goes, the width is unchanged, fit() returns early and just the
    // height is renewed.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // The event carries the size of the viewport, so frame and scroll bars are already left
        // out.
        m_table->fit(event->size().width());
        m_table->adjustSize();
        m_table->setFixedHeight(m_table->sizeHint().height());
        updateGeometry();
    }

private:
    OverviewTable *m_table;
};

} // namespace

// Fill and ring are independent: a day marked DONE is filled even if the task was not scheduled
// then, and a scheduled day without a status is an empty tinted ring.
DotLook dotLook(bool scheduled, const std::optional<QString> &status, double cellSize)
{
    DotLook look;
    // An empty optional compares unequal to a string, so a day without a status is not filled. The
    // match is exact, including case.
    look.filled = status == QStringLiteral("DONE");
    look.tintedRing = scheduled;
    // Leaves 3 px between neighbours within the limits: a 7 px cell gives 4, the 9 px wrapped cell
    // gives 6, a 26 px cell gives 13.
    look.diameter = std::clamp(cellSize - 3, 4.0, 13.0);
    return look;
}

// Splits the width left by the fixed columns evenly among the days, between 7 and 26 px. At 956
// px, 394 px remain: 30 days get about 13.13 each, 7 days would get 56 and are cut to 26, and 90
// days would get 4.4 and are raised to 7. An infinite or NaN width counts as 956.
double overviewDayWidth(double available, int days)
{
    const double w = std::isfinite(available) ? available : 956.0;
    // The test for days guards the division; a plan without days gets 24.
    const double width = days > 0 ? (w - kFixedColumns) / days : 24.0;
    return std::clamp(width, 7.0, 26.0);
}

// Never less than the available width, and more when the cells are at their minimum. At 956 px, 90
// days need 90 * 7 + 562 = 1192 px, so the table scrolls sideways.
double overviewTableWidth(double available, int days)
{
    const double w = std::isfinite(available) ? available : 956.0;
    return std::max(w, days * overviewDayWidth(w, days) + kFixedColumns);
}

// Joins type, priority, schedule and due date with bars. A task with no priority, the days MON and
// WED and a due date of March 5 reads, after its type, "Medium  |  Mon, Wed  |  Mar 5".
QString taskDetailLine(const TaskItem &task)
{
    QStringList parts;
    parts << PlanReportStats::typeLabel(task.taskType);
    parts << (task.priority.isEmpty() ? QStringLiteral("Medium") : task.priority);
    // Named weekdays win over a weekly count: a task that has both shows only the days. A count of
    // 3 alone reads "3 / week".
    if (!task.daysOfWeek.isEmpty()) {
        static const QHash<QString, QString> names{{"MON", "Mon"}, {"TUE", "Tue"}, {"WED", "Wed"},
                                                   {"THU", "Thu"}, {"FRI", "Fri"}, {"SAT", "Sat"},
                                                   {"SUN", "Sun"}};
        QStringList days;
        // A code not in the table is shown as it is, so it stays visible instead of leaving a gap
        // in the list.
        for (const QString &code : task.daysOfWeek)
            days << names.value(code, code);
        parts << days.join(QStringLiteral(", "));
    } else if (task.timesPerWeek) {
        parts << QString::number(*task.timesPerWeek) + QStringLiteral(" / week");
    }
    // The C locale keeps the month in English, like the rest of the text, whatever the system
    // language is. An invalid date adds nothing.
    if (task.dueDate.isValid())
        parts << QLocale::c().toString(task.dueDate.date(), QStringLiteral("MMM d"));
    // Blank parts are dropped before joining, so an empty type label can't leave a bar at the
    // start.
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty()) kept << p;
    return kept.join(QStringLiteral("  |  "));
}

// Works out schedule and status for every day up front, so painting needs neither the stats nor
// the task, and later changes to them do not show in this view. The wrapped form ignores
// `cellWidth` and uses 9 px dots.
DayDotsView::DayDotsView(const PlanReportStats &stats, const TaskItem &task, const QColor &color,
                         Form form, double cellWidth, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_form(form)
    , m_cell(form == Form::Wrapped ? 9.0 : cellWidth)
{
    setObjectName(QStringLiteral("reportDayDots"));
    setProperty("taskId", task.id);
    setAttribute(Qt::WA_TranslucentBackground);
    const int days = stats.durationDays();
    // Plan days count from 1 and the lists from 0, so day n is stored at index n - 1. Both lists
    // must grow together, as lookOfDay() reads them with one index.
    for (int n = 1; n <= days; ++n) {
        const QDate d = stats.dayDate(n);
        m_scheduled.push_back(stats.isScheduled(task, d));
        m_statuses.push_back(stats.statusOnDate(task, d));
    }
    if (form == Form::Wrapped) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The number of lines depends on the width, so the layout has to ask heightForWidth() for
        // the height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        // At least 14 px high even when the cells are narrower; paintEvent centres the dots in
        // that height.
        setFixedHeight(std::max(14, int(std::ceil(m_cell))));
    }
}

DotLook DayDotsView::lookOfDay(int index) const
{
    // value() gives a default for an index out of range, so such a day looks unscheduled and not
    // done.
    return dotLook(m_scheduled.value(index), m_statuses.value(index), m_cell);
}

QSize DayDotsView::sizeHint() const
{
    if (m_form == Form::Row) return QSize(int(std::ceil(dayCount() * m_cell)), height());
    return QSize(300, heightForWidth(300));
}

int DayDotsView::heightForWidth(int width) const
{
    if (m_form == Form::Row) return height();
    // Dots are 9 px wide with 3 px between them, a pitch of 12. The last dot needs no gap, hence
    // the + 3: a width of 33 holds (33 + 3) / 12 = 3 dots. At least one per line keeps the next
    // division valid.
    const int perLine = std::max(1, (width + 3) / 12);
    const int lines = (dayCount() + perLine - 1) / perLine;
    // Lines are 9 px high with 4 px between them: 30 days at 300 px make 25 per line, two lines
    // and 22 px. Without days the sum is -4, which the max turns into 0.
    return std::max(0, lines * 9 + (lines - 1) * 4);
}

void DayDotsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must stay the same formula as in heightForWidth(), or the dots would wrap at another place
    // than the height was computed for.
    const int perLine = m_form == Form::Row ? dayCount() : std::max(1, (width() + 3) / 12);
    for (int i = 0; i < dayCount(); ++i) {
        QRectF cell;
        if (m_form == Form::Row) {
            cell = QRectF(i * m_cell, (height() - m_cell) / 2.0, m_cell, m_cell);
        } else {
            const int line = i / perLine;
            const int col = i % perLine;
            // The steps are dot plus gap: 9 + 3 across and 9 + 4 down.
            cell = QRectF(col * 12.0, line * 13.0, 9, 9);
        }
        const DotLook look = lookOfDay(i);
        const double d = look.diameter;
        const QRectF circle(cell.center().x() - d / 2, cell.center().y() - d / 2, d, d);
        // Pen and brush are set anew for each dot, because the tick below leaves a white pen and
        // no brush behind.
        p.setPen(QPen(look.tintedRing ? ui::withAlpha(m_color, 0.45) : ui::border(), 1.2));
        p.setBrush(look.filled ? m_color : ui::surface());
        p.drawEllipse(circle);
        if (look.filled) {
            // The tick scales with the dot but is never laid out for less than 4 px, so it stays
            // visible: a 13 px dot gives 9.1, the smallest dot 4. Its points are fractions of this
            // size around the centre.
            const double t = std::max(4.0, 0.7 * d);
            const QPointF c = circle.center();
            QPainterPath tick;
            tick.moveTo(c.x() - t * 0.38, c.y() + t * 0.02);
            tick.lineTo(c.x() - t * 0.1, c.y() + t * 0.3);
            tick.lineTo(c.x() + t * 0.4, c.y() - t * 0.28);
            p.setPen(
                QPen(Qt::white, std::max(1.0, d / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
}

QWidget *tasksOverviewReport(const PlanReportStats &stats, bool canManage,
                             std::function<void()> add, TaskAction edit, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportTasksOverview"), 14, &column, parent);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(cardTitle(QStringLiteral("Tasks Overview"), frame), 1);
    if (canManage) titleRow->addWidget(miniActionButton(QStringLiteral("Task"), add, frame));
    column->addLayout(titleRow);
    QWidget *divider = module_kit::divider(frame);
    column->addWidget(divider);
    // The builder below is kept by the box and can run after this function has returned, when
    // `stats` may be gone. Sharing one constant copy also keeps copies of the builder cheap.
    const auto s = std::make_shared<const PlanReportStats>(stats);
    column->addWidget(new ui::ResponsiveBox(
        640,
        [s, canManage, edit](bool wide, QWidget *host) -> QWidget * {
            auto *content = bare(host);
            auto *area = new QVBoxLayout(content);
            area->setContentsMargins(0, 0, 0, 0);
            if (wide) {
                area->setSpacing(8);
                // The table starts without a parent because the scroller adopts it.
                area->addWidget(
                    new TableScroller(new OverviewTable(*s, canManage, edit, nullptr), content));
            } else {
                // Spacing is off here because the gaps between the cards are added by hand after
                // each one.
                area->setSpacing(0);
                int number = 0;
                for (const TaskItem &task : s->tasks()) {
                    ++number;
                    const QColor color = typeColorOf(task);
                    auto *box = ui::box(QStringLiteral("reportOverviewCard"), 9, ui::tableHeader,
                                        ui::border, content);
                    box->setProperty("taskId", task.id);
                    auto *col = new QVBoxLayout(box);
                    col->setContentsMargins(10, 10, 10, 10);
                    col->setSpacing(8);
                    auto *top = new QHBoxLayout;
                    top->setSpacing(8);
                    auto *bar = ui::box(QStringLiteral("reportTypeBar"), 2, color, color, box);
                    bar->setFixedSize(4, 34);
                    top->addWidget(bar);
                    auto *title =
                        ui::label(QString::number(number) + QStringLiteral(". ") + task.title, 13,
                                  600, {}, box);
                    title->setWordWrap(true);
                    // Room for two lines of text and 2 px to spare; a longer title is cut off
                    // there, so one task can't stretch its card.
                    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
                    top->addWidget(title, 1);
                    if (canManage && task.canEdit && edit)
                        top->addWidget(iconCircleButton(
                            QStringLiteral("reportEditTask"), QStringLiteral("Edit task"),
                            QStringLiteral("edit"), [edit, task] { edit(task); }, false, box));
                    col->addLayout(top);
                    auto *figures = new QHBoxLayout;
                    figures->setSpacing(8);
                    figures->addWidget(
                        frequencyPill(PlanReportStats::typeLabel(task.taskType), color, box));
                    figures->addWidget(percentBox(s->taskProgress(task), color, box));
                    figures->addStretch(1);
                    figures->addWidget(ui::label(
                        QStringLiteral("%1/%2").arg(s->doneTicks(task)).arg(s->expectedTicks(task)),
                        11.5, 400, ui::muted, box));
                    col->addLayout(figures);
                    // The bar takes a share and the progress is in percent, so 50 becomes 0.5.
                    col->addWidget(ui::shareBar(s->taskProgress(task) / 100.0, color, 4, box));
                    col->addSpacing(1);
                    col->addWidget(
                        new DayDotsView(*s, task, color, DayDotsView::Form::Wrapped, 9, box));
                    area->addWidget(box);
                    area->addSpacing(8);
                }
                area->addSpacing(-4);
            }
            area->addWidget(legend(content));
            return content;
        },
        frame));
    return frame;
}

// Builds its rows once from `stats` and keeps no reference to it; a changed plan needs a new card.
// Unlike the overview it has a single layout, in which long titles and details are elided.
QWidget *tasksListReport(const PlanReportStats &stats, bool canManage, std::function<void()> add,
                         TaskAction edit, TaskAction remove, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportTasksList"), 14, &column, parent);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(cardTitle(QStringLiteral("Tasks"), frame), 1);
    if (canManage) titleRow->addWidget(miniActionButton(QStringLiteral("Task"), add, frame));
    column->addLayout(titleRow);
    column->addSpacing(2);
    // The title row is already in place, so an empty plan still offers the add button to those who
    // can manage it.
    if (stats.tasks().isEmpty()) {
        column->addWidget(ui::label(QStringLiteral("No tasks yet."), 13, 400, ui::muted, frame));
        return frame;
    }
    for (const TaskItem &task : stats.tasks()) {
        const QColor color = typeColorOf(task);
        auto *row = ui::box(QStringLiteral("reportTaskRow"), 9, ui::tableHeader, ui::border, frame);
        row->setProperty("taskId", task.id);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(10, 8, 10, 8);
        r->setSpacing(0);
        auto *bar = ui::box(QStringLiteral("reportTypeBar"), 2, color, color, row);
        bar->setFixedSize(4, 36);
        r->addWidget(bar);
        r->addSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = ui::label(task.title, 13.5, 600, {}, row);
        ui::elide(title);
        texts->addWidget(title);
        auto *detail = ui::label(taskDetailLine(task), 11.5, 400, ui::muted, row);
        detail->setObjectName(QStringLiteral("reportTaskDetail"));
        ui::elide(detail);
        texts->addWidget(detail);
        r->addLayout(texts, 1);
        r->addSpacing(8);
        r->addWidget(percentBox(stats.taskProgress(task), color, row));
        // Editing and deleting are granted separately per task, so a row may have one button, both
        // or none. The handlers hold copies of the callback and the task, because a click comes
        // long after this loop's reference has ended.
        if (canManage && task.canEdit) {
            r->addSpacing(6);
            r->addWidget(iconCircleButton(
                QStringLiteral("reportEditTask"), QStringLiteral("Edit task"),
                QStringLiteral("edit"), [edit, task] { edit(task); }, false, row));
        }
        if (canManage && task.canDelete) {
            r->addSpacing(4);
            r->addWidget(iconCircleButton(
                QStringLiteral("reportDeleteTask"), QStringLiteral("Delete task"),
                QStringLiteral("delete"), [remove, task] { remove(task); }, true, row));
        }
        column->addWidget(row);
    }
    return frame;
}

} // namespace mirvanto::plan_report
