/*
 * Builds the widgets of a plan report from a PlanReportStats, a PlanItem or plain values, and
 * hands each one back under the parent it was given. Figures flow one way: the stats are turned
 * into text by small formatters, placed in labels and rows, and framed by card(). Clicks leave
 * through the std::function arguments, so navigation and editing stay with the caller. No widget
 * is kept or updated here after it is built, so changed figures or another selected tab need newly
 * built widgets. Style sheets are passed to themedSheet as functions that compute their text when
 * called.
 */
#include "features/admin/plans/plan_report_views.h"

#include "core/theme/theme_roles.h"
#include "features/admin/plans/plan_report_charts.h"
#include "features/admin/plans/plans_palette.h"
#include "features/admin/plans/plans_ui.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace mirvanto::plan_report {

namespace ui = plans_ui;

namespace {

// Uses the C locale, so month names come out in English whatever the system language is. An
// invalid date gives an empty string.
QString day(const QDate &d, const char *format)
{
    return QLocale::c().toString(d, QLatin1String(format));
}

// Writes #AARRGGBB, which style sheets accept. Plain name() drops the alpha, so a faint tint
// written with it would be painted as a solid colour.
QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// A container that paints no background of its own, so the card or window behind it shows between
// its children.
QWidget *bare(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

} // namespace

QString tabLabel(Tab tab)
{
    switch (tab) {
    case Tab::Overview:
        return QStringLiteral("Overview");
    case Tab::Tasks:
        return QStringLiteral("Tasks");
    case Tab::Calendar:
        return QStringLiteral("Calendar");
    case Tab::Reports:
        return QStringLiteral("Reports");
    }
    // The switch has no default case, so a compiler can warn when a new Tab is left out. Only a
    // value outside the enum gets here, and it yields an empty label.
    return {};
}

QString percentText(double percent)
{
    // Converting NaN or infinity to int is undefined, so both become 0 first. Finite values are
    // rounded but not clamped: 62.5 gives "63%" and 104.6 gives "105%".
    return QString::number(std::isfinite(percent) ? int(std::round(percent)) : 0) +
           QLatin1Char('%');
}

// Creates the frame and installs a column layout on it. The caller adds its content through
// `layout`, which may be null when the column is not needed. Frame, shadow and column belong
// together and are deleted with the frame.
QFrame *card(const QString &objectName, int padding, QVBoxLayout **layout, QWidget *parent)
{
    auto *frame = ui::box(objectName, 10, ui::surface, ui::border, parent);
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 6);
    // The alpha works out at 0.018 * 4 = 0.072, a very faint version of the text colour.
    shadow->setColor(ui::withAlpha(ui::text(), 0.018 * 4));
    frame->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    if (layout) *layout = column;
    return frame;
}

QLabel *cardTitle(const QString &text, QWidget *parent)
{
    auto *l = ui::label(text, 15, 600, {}, parent);
    l->setObjectName(QStringLiteral("reportCardTitle"));
    return l;
}

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = bare(parent);
    row->setObjectName(QStringLiteral("reportDetailRow"));
    // The row carries its texts as dynamic properties too, so they can be read from the row itself
    // without searching its child labels.
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto *l = ui::label(label, 13, 400, ui::muted, row);
    // The stretch gives the label all the spare width, which pushes the value against the right
    // edge and lines up the values of stacked rows.
    layout->addWidget(l, 1);
    auto *v = ui::label(value, 13, 600, {}, row);
    v->setObjectName(QStringLiteral("reportDetailValue"));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(v);
    return row;
}

// The icon is drawn into a pixmap in the chosen colour, while the circle around it comes from the
// style sheet: a radius of 14 is half of the fixed 28 px side.
QWidget *iconCircleButton(const QString &objectName, const QString &tooltip, const QString &icon,
                          std::function<void()> action, bool danger, QWidget *parent)
{
    const QColor color = danger ? theme_role::danger() : ui::primary();
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    b->setFixedSize(28, 28);
    b->setIcon(QIcon(TilloraIcons::pixmap(icon, color, 15)));
    b->setIconSize(QSize(15, 15));
    b->setCursor(Qt::PointingHandCursor);
    // Only the flag is captured. The colour is looked up inside the function, so each run of it
    // uses the colour valid at that moment.
    ui::themedSheet(b, [danger] {
        const QColor color = danger ? theme_role::danger() : ui::primary();
        return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; "
                              "border-radius: 14px; }")
            .arg(hex(ui::withAlpha(color, 0.08)), hex(ui::withAlpha(color, 0.16)));
    });
    // The button is also the context object, so the connection ends with it. The action is called
    // without a check, and an empty std::function would throw on the click, so callers must pass a
    // real one.
    QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

// Unlike iconCircleButton it sets no fixed size, so the button grows with its label. The action
// must not be empty, since the click calls it directly.
QWidget *miniActionButton(const QString &label, std::function<void()> action, QWidget *parent)
{
    const QColor accent = ui::primary();
    auto *b = new QPushButton(label, parent);
    b->setObjectName(QStringLiteral("reportAddTask"));
    b->setIcon(QIcon(TilloraIcons::pixmap(QStringLiteral("add"), accent, 16)));
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(tilloraFont(12.5, 600));
    // The three uses of the accent differ in strength: full for the text, 0.08 for the fill and
    // 0.22 for the border. The tints need hex() to keep their alpha, while the solid text colour
    // does not.
    ui::themedSheet(b, [] {
        const QColor c = ui::primary();
        return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid "
                              "%3; border-radius: 8px; padding: 4px 10px; }")
            .arg(c.name(), hex(ui::withAlpha(c, 0.08)), hex(ui::withAlpha(c, 0.22)));
    });
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

QLabel *frequencyPill(const QString &label, const module_kit::KitColor &color, QWidget *parent)
{
    auto *l = ui::label(label, 11.5, 600, color, parent);
    l->setObjectName(QStringLiteral("reportFrequencyPill"));
    l->setAlignment(Qt::AlignCenter);
    // Captures a copy of the KitColor rather than a resolved QColor. `color` is a reference that
    // may be gone when the function runs again, and resolving inside lets the pill pick up the
    // current shade.
    ui::themedSheet(l, [color] {
        const QColor c = color.resolve(&ui::text);
        return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; "
                              "padding: 2px 8px; }")
            .arg(c.name(), hex(ui::withAlpha(c, 0.10)));
    });
    // Maximum keeps the pill from growing past its size hint, so in a wide row the tint stays
    // tight around the text instead of stretching.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

// Differs from frequencyPill in its text, which goes through percentText, and in its outline. A
// value such as 33.4 is shown as "33%", and a value that is not finite as "0%".
QLabel *percentBox(double percent, const module_kit::KitColor &color, QWidget *parent)
{
    auto *l = ui::label(percentText(percent), 12, 700, color, parent);
    l->setObjectName(QStringLiteral("reportPercentBox"));
    l->setAlignment(Qt::AlignCenter);
    // As in frequencyPill, the colour is resolved inside the function from a captured copy, so
    // text, fill and border are derived from the same shade on each run.
    ui::themedSheet(l, [color] {
        const QColor c = color.resolve(&ui::text);
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                              "border-radius: 7px; padding: 2px 7px; }")
            .arg(c.name(), hex(ui::withAlpha(c, 0.08)), hex(ui::withAlpha(c, 0.26)));
    });
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

// `compact` only picks the smaller sizes; the parts and their order stay the same. `close` is
// called on the click without a check, so it must not be empty, and the header itself closes
// nothing.
QWidget *popupHeader(const QString &title, bool compact, std::function<void()> close,
                     QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("reportHeader"));
    bar->setFixedHeight(compact ? 46 : 50);
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // also reach the title label and draw the bottom border under it.
    ui::themedSheet(bar, [=] {
        return QStringLiteral("QFrame#reportHeader { background: %1; border: none; "
                              "border-bottom: 1px solid %2; }")
            .arg(ui::surface().name(), ui::border().name());
    });
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(compact ? 12 : 16, 0, compact ? 10 : 14, 0);
    row->setSpacing(10);
    row->addWidget(ui::glyph(QStringLiteral("insights"), ui::primary(), compact ? 18 : 20, bar));
    auto *t = ui::label(title, compact ? 15 : 16.5, 700, {}, bar);
    t->setObjectName(QStringLiteral("reportTitle"));
    ui::elide(t);
    // The title takes the spare width, which keeps the close button at the right edge. Being
    // elided, it is the part that gives way when the window is narrow.
    row->addWidget(t, 1);
    const int side = compact ? 30 : 32;
    auto *b = new QToolButton(bar);
    b->setObjectName(QStringLiteral("reportClose"));
    b->setToolTip(QStringLiteral("Close"));
    b->setFixedSize(side, side);
    b->setIcon(QIcon(TilloraIcons::pixmap(QStringLiteral("close"), ui::text(), compact ? 16 : 18)));
    b->setCursor(Qt::PointingHandCursor);
    // The radius is half the side, 15 for 30 px and 16 for 32 px, which makes a circle. It needs
    // an arg() call of its own because the form that fills several places at once takes strings
    // only, and it then fills %3, the lowest place left.
    ui::themedSheet(b, [=] {
        return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; "
                              "border-radius: %3px; }")
            .arg(ui::tableHeader().name(), ui::border().name())
            .arg(side / 2);
    });
    QObject::connect(b, &QToolButton::clicked, b, [close = std::move(close)] { close(); });
    row->addWidget(b);
    return bar;
}

// Shows the plan's name, its description when there is one, and the edit button when `edit` holds
// a function. Both texts are elided so that long ones do not push the button out of the bar.
QWidget *mobileToolbar(const PlanItem &plan, std::function<void()> edit, QWidget *parent)
{
    auto *bar = bare(parent);
    bar->setObjectName(QStringLiteral("reportMobileToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = ui::label(plan.name, 15, 700, {}, bar);
    ui::elide(name);
    texts->addWidget(name);
    // Trimming is only for the test: a description made of spaces adds no blank second line, but a
    // real one is shown just as it was stored.
    if (!plan.description.trimmed().isEmpty()) {
        auto *desc = ui::label(plan.description, 12.5, 400, ui::muted, bar);
        desc->setObjectName(QStringLiteral("reportToolbarDescription"));
        ui::elide(desc);
        texts->addWidget(desc);
    }
    row->addLayout(texts, 1);
    // An empty `edit` means no button at all, so the click below needs no check. The test has to
    // come before the move into the connection, which leaves `edit` unusable.
    if (edit) {
        auto *b = new QPushButton(QStringLiteral("Edit Plan"), bar);
        b->setObjectName(QStringLiteral("reportEditPlan"));
        b->setCursor(Qt::PointingHandCursor);
        ui::themedSheet(b, [] {
            const QColor accent = ui::primary();
            return QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                  "border-radius: 8px; padding: 6px 12px; font-weight: 600; }")
                .arg(accent.name(), hex(ui::withAlpha(accent, 0.08)));
        });
        QObject::connect(b, &QPushButton::clicked, b, [edit = std::move(edit)] { edit(); });
        row->addWidget(b);
    }
    return bar;
}

// Lists the figures in the order metricsGrid shows them. Only "Completed" sets `progress`, which
// makes metricCard draw a bar in place of the subtitle, so its subtitle is left empty. The period
// under "Duration" gives the year only on the end day. The bar takes a share rather than a
// percentage, so a progress of 45 is passed as 0.45.
QList<MetricSpec> metricSpecs(const PlanReportStats &s)
{
    const QColor accent = ui::primary();
    const QString duration = QString::number(s.durationDays());
    return {
        {QStringLiteral("Duration"), duration + QStringLiteral(" Days"),
         day(s.startDay(), "MMM d") + QStringLiteral(" - ") + day(s.endDay(), "MMM d, yyyy"),
         QStringLiteral("calendar_month"), accent, std::nullopt},
        {QStringLiteral("Tasks"), QString::number(s.totalTasks()), QStringLiteral("Total Tasks"),
         QStringLiteral("assignment_turned_in"), accent, std::nullopt},
        {QStringLiteral("Completed"), percentText(s.progress()), QString(), QStringLiteral("check"),
         plans_palette::reportCompleted(), s.progress() / 100.0},
        {QStringLiteral("Days Elapsed"),
         QString::number(s.daysElapsed()) + QStringLiteral(" / ") + duration,
         QStringLiteral("Days"), QStringLiteral("schedule"), plans_palette::reportElapsed(),
         std::nullopt},
        {QStringLiteral("Days Remaining"), QString::number(s.daysRemaining()),
         QStringLiteral("Days"), QStringLiteral("flag"), plans_palette::reportRemaining(),
         std::nullopt},
    };
}

namespace {

// Draws one MetricSpec. The compact form drops the icon and uses smaller type and padding; the
// wide form puts the icon in a coloured circle on the left.
QWidget *metricCard(const MetricSpec &m, bool compact, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportMetric"), compact ? 8 : 12, &column, parent);
    frame->setProperty("title", m.title);
    frame->setProperty("value", m.value);
    // The fixed height keeps the cards of the two-column grid equal, whether they end in a bar or
    // in a subtitle.
    if (compact) frame->setFixedHeight(78);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (!compact) {
        // The radius 17 is half of the 34 px side set next, which turns the box into a circle.
        // Change both together.
        auto *dot = ui::box(QStringLiteral("reportMetricIcon"), 17, m.color, m.color, frame);
        dot->setFixedSize(34, 34);
        auto *dotLayout = new QVBoxLayout(dot);
        dotLayout->setContentsMargins(0, 0, 0, 0);
        dotLayout->addWidget(ui::glyph(m.icon, Qt::white, 18, dot), 0, Qt::AlignCenter);
        row->addWidget(dot, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(compact ? 1 : 3);
    auto *t = ui::label(m.title, compact ? 11.5 : 12.5, 500, ui::muted, frame);
    ui::elide(t);
    texts->addWidget(t);
    auto *v = ui::label(m.value, compact ? 16 : 19, 800, {}, frame);
    v->setObjectName(QStringLiteral("reportMetricValue"));
    ui::elide(v);
    texts->addWidget(v);
    // Tests whether a value is present, not whether it is above zero: a progress of 0.0 still
    // draws an empty bar, while nullopt shows the subtitle.
    if (m.progress) {
        QFrame *track = ui::shareBar(*m.progress, m.color, compact ? 3 : 4, frame);
        track->setObjectName(QStringLiteral("reportMetricBar"));
        texts->addSpacing(3);
        texts->addWidget(track);
    } else {
        auto *sub = ui::label(m.subtitle, compact ? 11 : 12, 400, ui::muted, frame);
        sub->setObjectName(QStringLiteral("reportMetricSubtitle"));
        ui::elide(sub);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    column->addLayout(row);
    return frame;
}

} // namespace

// Both forms are filled from the same specs, so a metric added to metricSpecs appears in each
// without a change here. Wide puts the cards in one row, compact in two columns.
QWidget *metricsGrid(const PlanReportStats &stats, bool compact, QWidget *parent)
{
    auto *grid = bare(parent);
    grid->setObjectName(QStringLiteral("reportMetricsGrid"));
    grid->setProperty("compact", compact);
    const QList<MetricSpec> specs = metricSpecs(stats);
    if (compact) {
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // Fills the grid row by row: index 0 goes to row 0, column 0, index 3 to row 1, column 1,
        // and index 4 to row 2, column 0. With an odd number of specs the last row has one empty
        // cell.
        for (int i = 0; i < specs.size(); ++i)
            layout->addWidget(metricCard(specs.at(i), true, grid), i / 2, i % 2);
        // Equal stretches split the spare width evenly, so one card with longer text does not
        // widen its column at the cost of the other.
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
    } else {
        auto *layout = new QHBoxLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        for (const MetricSpec &m : specs)
            layout->addWidget(metricCard(m, false, grid), 1);
    }
    return grid;
}

// Builds one chip per tab inside a strip that scrolls sideways when it does not fit. A click only
// reports the tab through `change`; the highlight is fixed when the bar is built, so showing
// another selection takes a new bar. `change` must not be empty.
QWidget *tabsBar(Tab selected, std::function<void(Tab)> change, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportTabs"), 6, &column, parent);
    // Replaces the even padding of 6 that card() has just set with slightly wider sides.
    column->setContentsMargins(8, 6, 8, 6);
    auto *scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    // Built without a parent because setWidget() below gives the strip to the scroll area, which
    // owns it from then on.
    auto *strip = bare(nullptr);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor accent = ui::primary();
    for (const Tab tab : {Tab::Overview, Tab::Tasks, Tab::Calendar, Tab::Reports}) {
        auto *chip = new QPushButton(tabLabel(tab), strip);
        // The object name is made from the visible label, as in "reportTab_Tasks", so rewording a
        // label in tabLabel also changes the name that a lookup would need.
        chip->setObjectName(QStringLiteral("reportTab_") + tabLabel(tab));
        chip->setProperty("selected", tab == selected);
        chip->setCursor(Qt::PointingHandCursor);
        // In the selected form %1 stands twice, for the text and the border, so two arguments fill
        // three places. The other form uses a separate border colour and needs three.
        ui::themedSheet(chip, [=] {
            return tab == selected
                       ? QStringLiteral(
                             "QPushButton { color: %1; background: %2; border: 1px solid %1; "
                             "border-radius: 14px; padding: 5px 14px; font-weight: 600; }")
                             .arg(accent.name(), hex(ui::withAlpha(accent, 0.08)))
                       : QStringLiteral(
                             "QPushButton { color: %1; background: %2; border: 1px solid %3; "
                             "border-radius: 14px; padding: 5px 14px; }")
                             .arg(ui::text().name(), ui::surface().name(), ui::border().name());
        });
        // `change` is copied into each connection. Moving it would leave the chips built after the
        // first one with an empty function.
        QObject::connect(chip, &QPushButton::clicked, chip, [change, tab] { change(tab); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    strip->adjustSize();
    scroll->setWidget(strip);
    // The strip follows the width of the scroll area. When there is room to spare, the stretch at
    // its end keeps the chips on the left; when there is too little, the horizontal scroll bar
    // appears.
    scroll->setWidgetResizable(true);
    // The height comes from the finished strip, so the chips must be in place before this line.
    // The vertical scroll bar is off, so a smaller height would cut the chips with no way to reach
    // the rest.
    scroll->setFixedHeight(strip->sizeHint().height() + 6);
    column->addWidget(scroll);
    return frame;
}

// The chart draws the series over time, and the line below it states the current total from
// progress(), rounded by percentText like the other percentages.
QWidget *progressOverTimeCard(const PlanReportStats &stats, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportProgressCard"), 14, &column, parent);
    column->addWidget(cardTitle(QStringLiteral("Progress Over Time"), frame));
    column->addWidget(new PlanProgressLineChart(stats.progressSeries(), ui::primary(), ui::border(),
                                                ui::muted(), frame));
    auto *overall = ui::label(percentText(stats.progress()) + QStringLiteral(" Overall Progress"),
                              13, 600, ui::primary(), frame);
    overall->setObjectName(QStringLiteral("reportOverallProgress"));
    overall->setAlignment(Qt::AlignRight);
    column->addWidget(overall);
    return frame;
}

// A plain list of figures that repeats some of the side panel's under other names: "Done Logs" and
// "Expected Logs" here are the two halves of "Total Completions" there.
QWidget *reportsSummary(const PlanReportStats &s, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    auto *frame = card(QStringLiteral("reportSummary"), 14, &column, parent);
    column->addWidget(cardTitle(QStringLiteral("Reports"), frame));
    column->addWidget(
        detailRow(QStringLiteral("Overall Progress"), percentText(s.progress()), frame));
    // Tasks are counted here and logs in the two rows after it, which are separate figures. With 3
    // of 8 tasks completed this row reads "3 / 8".
    column->addWidget(
        detailRow(QStringLiteral("Completed Tasks"),
                  QStringLiteral("%1 / %2").arg(s.completedTasks()).arg(s.totalTasks()), frame));
    column->addWidget(detailRow(QStringLiteral("Done Logs"), QString::number(s.doneLogs()), frame));
    column->addWidget(
        detailRow(QStringLiteral("Expected Logs"), QString::number(s.expectedLogs()), frame));
    column->addWidget(
        detailRow(QStringLiteral("Days Elapsed"),
                  QStringLiteral("%1 / %2").arg(s.daysElapsed()).arg(s.durationDays()), frame));
    return frame;
}

namespace {

// One line of the donut's legend: dot, count, name. The stretch at the end keeps the three
// together on the left, and the radius 4 makes the 8 px box round.
QWidget *legendLine(const QColor &color, int count, const QString &label, QWidget *parent)
{
    auto *row = bare(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *dot = ui::box(QStringLiteral("reportLegendDot"), 4, color, color, row);
    dot->setFixedSize(8, 8);
    layout->addWidget(dot);
    layout->addWidget(ui::label(QString::number(count), 13, 600, {}, row));
    layout->addWidget(ui::label(label, 12, 400, ui::muted, row));
    layout->addStretch(1);
    return row;
}

} // namespace

// Stacks three cards: plan details, summary and recent activity. `s` is only read while the panel
// is built; the widgets hold the resulting texts and numbers, and `edit` is the only callback.
QWidget *sidePanel(const PlanReportStats &s, std::function<void()> edit, QWidget *parent)
{
    auto *panel = bare(parent);
    panel->setObjectName(QStringLiteral("reportSidePanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QVBoxLayout *details = nullptr;
    auto *detailsCard = card(QStringLiteral("reportPlanDetails"), 14, &details, panel);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(cardTitle(QStringLiteral("Plan Details"), detailsCard), 1);
    // Without an edit function the title stands alone. iconCircleButton calls its action
    // unchecked, so this test is what keeps an empty one from reaching it. `edit` is moved away
    // here and must not be used further down.
    if (edit)
        titleRow->addWidget(iconCircleButton(QStringLiteral("reportEditPlanButton"),
                                             QStringLiteral("Edit plan"), QStringLiteral("edit"),
                                             std::move(edit), false, detailsCard));
    details->addLayout(titleRow);
    const PlanItem &plan = s.plan();
    details->addWidget(detailRow(QStringLiteral("Plan Name"), plan.name, detailsCard));
    details->addWidget(
        detailRow(QStringLiteral("Start Date"), day(s.startDay(), "MMM d, yyyy"), detailsCard));
    details->addWidget(
        detailRow(QStringLiteral("End Date"), day(s.endDay(), "MMM d, yyyy"), detailsCard));
    details->addWidget(detailRow(QStringLiteral("Duration"),
                                 QString::number(s.durationDays()) + QStringLiteral(" Days"),
                                 detailsCard));
    details->addWidget(detailRow(
        QStringLiteral("Status"),
        plan.isCompleted() ? QStringLiteral("Completed") : QStringLiteral("Active"), detailsCard));
    column->addWidget(detailsCard);

    QVBoxLayout *summary = nullptr;
    auto *summaryCard = card(QStringLiteral("reportSummaryCard"), 14, &summary, panel);
    summary->addWidget(cardTitle(QStringLiteral("Summary"), summaryCard));
    auto *band = bare(summaryCard);
    band->setFixedHeight(150);
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(0, 0, 0, 0);
    // The counts go in as daily, weekly, once, the same order as the legend lines below. Keep the
    // two in step, or the legend will no longer match the chart.
    auto *donut = new PlanTypeDonut(s.dailyTasks(), s.weeklyTasks(), s.onceTasks(), ui::primary(),
                                    ui::border(), band);
    // A layout set on the chart itself places the labels as its children, so they lie on top of
    // the painted ring, centred in it.
    auto *centre = new QVBoxLayout(donut);
    centre->setAlignment(Qt::AlignCenter);
    centre->setSpacing(0);
    auto *count = ui::label(QString::number(s.totalTasks()), 22, 800, {}, donut);
    count->setObjectName(QStringLiteral("reportDonutCount"));
    count->setAlignment(Qt::AlignCenter);
    centre->addWidget(count);
    auto *tasksLabel = ui::label(QStringLiteral("Tasks"), 11.5, 400, ui::muted, donut);
    tasksLabel->setAlignment(Qt::AlignCenter);
    centre->addWidget(tasksLabel);
    // The donut takes the width that the legend leaves over, within the band's fixed height of
    // 150.
    bandRow->addWidget(donut, 1);
    auto *legend = new QVBoxLayout;
    legend->setAlignment(Qt::AlignVCenter);
    legend->setSpacing(6);
    legend->addWidget(legendLine(ui::primary(), s.dailyTasks(), QStringLiteral("Daily"), band));
    legend->addWidget(
        legendLine(plans_palette::weekly(), s.weeklyTasks(), QStringLiteral("Weekly"), band));
    legend->addWidget(
        legendLine(plans_palette::once(), s.onceTasks(), QStringLiteral("Once"), band));
    bandRow->addLayout(legend);
    summary->addWidget(band);
    QWidget *divider = module_kit::divider(summaryCard);
    summary->addWidget(divider);
    summary->addWidget(detailRow(
        QStringLiteral("Completed Tasks"),
        QStringLiteral("%1 / %2").arg(s.completedTasks()).arg(s.totalTasks()), summaryCard));
    summary->addWidget(detailRow(QStringLiteral("Total Completions"),
                                 QStringLiteral("%1 / %2").arg(s.doneLogs()).arg(s.expectedLogs()),
                                 summaryCard));
    summary->addWidget(detailRow(QStringLiteral("Current Streak"),
                                 QString::number(s.currentStreak()) + QStringLiteral(" Days"),
                                 summaryCard));
    column->addWidget(summaryCard);

    QVBoxLayout *recent = nullptr;
    auto *recentCard = card(QStringLiteral("reportRecentActivity"), 14, &recent, panel);
    recent->addWidget(cardTitle(QStringLiteral("Recent Activity"), recentCard));
    const QList<PlanActivityItem> items = s.recentActivity();
    // An empty list gets a line of text so that the card is not just a title. The loop below then
    // runs zero times, so no else is needed.
    if (items.isEmpty())
        recent->addWidget(
            ui::label(QStringLiteral("No recent activity."), 13, 400, ui::muted, recentCard));
    // Adds one row per item in the order recentActivity() returned them, with no sorting or limit
    // here. Each row also carries its texts as properties, as detailRow does.
    for (const PlanActivityItem &item : items) {
        auto *row = bare(recentCard);
        row->setObjectName(QStringLiteral("reportActivityRow"));
        row->setProperty("title", item.title);
        row->setProperty("subtitle", item.subtitle);
        row->setProperty("date", item.dateText);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(8);
        auto *dot = ui::box(QStringLiteral("reportActivityDot"), 11, item.color, item.color, row);
        dot->setFixedSize(22, 22);
        auto *dotLayout = new QVBoxLayout(dot);
        dotLayout->setContentsMargins(0, 0, 0, 0);
        dotLayout->addWidget(ui::glyph(QStringLiteral("check"), Qt::white, 14, dot), 0,
                             Qt::AlignCenter);
        layout->addWidget(dot);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *t = ui::label(item.title, 13, 600, {}, row);
        ui::elide(t);
        texts->addWidget(t);
        auto *sub = ui::label(item.subtitle, 11.5, 400, ui::muted, row);
        ui::elide(sub);
        texts->addWidget(sub);
        // The texts take the spare width and are elided, so a long title is shortened while the
        // date on the right stays whole.
        layout->addLayout(texts, 1);
        layout->addWidget(ui::label(item.dateText, 11.5, 400, ui::muted, row));
        recent->addWidget(row);
    }
    column->addWidget(recentCard);
    // Collects spare height below the last card, so the cards keep their natural height and stay
    // at the top of a tall window.
    column->addStretch(1);
    return panel;
}

} // namespace mirvanto::plan_report
