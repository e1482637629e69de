/*
 * Builds the widgets of a day's task board: the date bar, the figures, the list of plans, the
 * filterable task groups, and the loading and empty states. What a panel shows is fixed by its
 * arguments; clicks only call the callbacks passed in, so a new status, filter or selection
 * appears once the caller builds the panel again. Statuses are asked for through statusOf, which
 * feeds the rows and the done fractions alike, so both agree within one build. Panels that depend
 * on width hand a builder to a ResponsiveBox, and that builder makes the wide or the narrow form
 * from values it has captured by copy.
 */
#include "features/admin/plans/tasks_board_panels.h"

#include "features/admin/plans/plans_palette.h"
#include "features/admin/plans/plans_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/widgets/tillora_module_header.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLocale>
#include <QMargins>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace mirvanto::tasks_board {

namespace ui = plans_ui;

namespace {

// Uses the C locale, so month and day names are English whatever the system language is. For 7
// March 2026, "MMM dd, yyyy" gives "Mar 07, 2026" and "ddd, dd MMM yyyy" gives "Sat, 07 Mar 2026".
// An invalid date gives an empty text.
QString dayText(const QDate &d, const char *format)
{
    return QLocale::c().toString(d, QLatin1String(format));
}

// A plain container that paints no background, so the card behind it shows through. With a null
// parent the caller has to hand it to an owner, as the filter strip does with its scroll area.
QWidget *bare(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// The icon is rendered once, in the text colour of the moment of the call, while the sheet's
// colours are read each time its callable runs. The action must hold a target: calling an empty
// std::function on click would throw.
QToolButton *iconButton(const QString &name, const QString &icon, const QString &tooltip,
                        std::function<void()> action, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tooltip);
    b->setFixedSize(30, 30);
    b->setIcon(QIcon(TilloraIcons::pixmap(icon, ui::text(), 18)));
    b->setCursor(Qt::PointingHandCursor);
    ui::themedSheet(b, [=] {
        return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; "
                              "border-radius: 8px; }")
            .arg(ui::tableHeader().name(), ui::border().name());
    });
    QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

QPushButton *textButton(const QString &name, const QString &label,
                        const module_kit::KitColor &color, std::function<void()> action,
                        QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(tilloraFont(13, 600));
    ui::themedSheet(b, [color] {
        return QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; "
                              "background: transparent; }")
            .arg(color.resolve(&ui::primary).name());
    });
    // The button is also the context object of the connection, so the stored action is released
    // with the button and cannot run after it is gone.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

// The task's checkbox: a painted box, or a spinner while its tick runs.
class TaskCheckbox : public QAbstractButton
{
public:
    // The box is not checkable and never changes m_done itself. A click only emits clicked, and
    // the new look comes with the next row built for the task.
    TaskCheckbox(bool done, QWidget *parent)
        : QAbstractButton(parent)
        , m_done(done)
    {
        setObjectName(QStringLiteral("boardTaskCheckbox"));
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setProperty("done", done);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.7 is half the pen's width of 1.4. The stroke is centred on the outline,
        // so without the inset its outer half would be cut off at the widget's edge. The 18 px box
        // leaves an outline 16.6 px wide.
        const QRectF r = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
        if (m_done) {
            p.setPen(QPen(plans_palette::boardGreen(), 1.4));
            p.setBrush(plans_palette::boardGreen());
            p.drawRoundedRect(r, 4, 4);
            QPainterPath tick;
            // The three points are fixed coordinates inside the 18 by 18 box, not shares of its
            // size. A change to setFixedSize needs new points here, or the mark will sit off
            // centre.
            tick.moveTo(4.5, 9.2);
            tick.lineTo(7.6, 12.2);
            tick.lineTo(13.5, 5.8);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            // darker(130) divides the brightness by 1.3, which makes the empty box stand out more
            // than the plain border lines around it.
            p.setPen(QPen(ui::border().darker(130), 1.4));
            p.setBrush(ui::surface());
            p.drawRoundedRect(r, 4, 4);
        }
    }

private:
    bool m_done;
};

// The task's status as a coloured word, elided to its cell (not a pill: the board's rows
// keep the status plain).
QLabel *statusWord(const std::optional<QString> &status, bool compact, QWidget *parent)
{
    auto *pill = ui::label(
        statusLabel(status), 12, 600, [status] { return statusColor(status); }, parent);
    pill->setObjectName(QStringLiteral("boardTaskStatus"));
    // The cut text and the label's maximum width use the same limit, so the ellipsis appears
    // instead of a clipped letter. The text is measured with the label's own font, which is why
    // the label is created first and shortened afterwards.
    const int widest = compact ? 58 : 86;
    pill->setText(pill->fontMetrics().elidedText(pill->text(), Qt::ElideRight, widest));
    pill->setMaximumWidth(widest);
    pill->setAlignment(compact ? (Qt::AlignRight | Qt::AlignVCenter)
                               : (Qt::AlignLeft | Qt::AlignVCenter));
    return pill;
}

// Builds one line of a group: checkbox or spinner, title, date and status when wide, and the
// actions menu. The narrow form leaves the date out and puts the status at the right. status is
// the one to show now, as resolved by the caller, and may be absent; the row does not look at the
// task for it.
QWidget *taskRow(const TaskItem &task, const QDate &date, const std::optional<QString> &status,
                 bool busy, bool wide, const WorkspaceActions &actions, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("boardTaskRow"));
    // Each row carries the same object name, so the task id is what tells one row from another
    // when looking them up.
    row->setProperty("taskId", task.id);
    // An absent status becomes an empty property, although the status word then reads "Pending".
    // Code that reads the property must treat empty and "PENDING" as separate values.
    row->setProperty("status", status.value_or(QString()));
    // The selector names this frame because a bare rule would reach its children too. QLabel is a
    // QFrame, so the title and the other labels would each get the bottom line.
    ui::themedSheet(row, [=] {
        return QStringLiteral("QFrame#boardTaskRow { background: transparent; border: "
                              "none; border-bottom: 1px solid %1; }")
            .arg(ui::border().name());
    });
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 8, 10);
    layout->setSpacing(10);
    // Only "DONE" counts as done. A missed, skipped or absent status gives an empty box, and
    // clicking it asks for done.
    const bool done = status == QStringLiteral("DONE");
    // The spinner takes the checkbox's place, so the box cannot be clicked again while the tick
    // runs. It has the same size of 18, which keeps the title from shifting.
    if (busy) {
        layout->addWidget(ui::spinner(18, row));
    } else {
        auto *box = new TaskCheckbox(done, row);
        // The click asks for the opposite of the state the row was built with. task, done and
        // actions are copied into the closure, since the references passed to this function may
        // end before the click.
        QObject::connect(box, &QAbstractButton::clicked, box, [task, done, actions] {
            if (done)
                actions.markPending(task);
            else
                actions.markDone(task);
        });
        layout->addWidget(box);
    }
    auto *title = ui::label(task.title, 14, 500, ui::withAlpha(ui::text(), done ? 0.55 : 1.0), row);
    title->setObjectName(QStringLiteral("boardTaskTitle"));
    ui::elide(title);
    if (wide) {
        // The stretches 5, 2 and 2 for title, date and status repeat those in tableHeader. Change
        // them in both places, or the headings drift away from their columns.
        layout->addWidget(title, 5);
        auto *due = bare(row);
        due->setObjectName(QStringLiteral("boardTaskDate"));
        auto *dueLayout = new QHBoxLayout(due);
        dueLayout->setContentsMargins(0, 0, 0, 0);
        dueLayout->setSpacing(4);
        dueLayout->addWidget(ui::glyph(QStringLiteral("calendar_today"), ui::muted(), 14, due));
        // The day comes from the date argument, so it is the same on every row of the workspace;
        // no date is read from the task.
        auto *dueText = ui::label(dayText(date, "MMM dd, yyyy"), 12, 400, ui::muted, due);
        ui::elide(dueText);
        dueLayout->addWidget(dueText, 1);
        layout->addWidget(due, 2);
        auto *statusCell = bare(row);
        auto *statusLayout = new QHBoxLayout(statusCell);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        statusLayout->addWidget(statusWord(status, false, statusCell));
        // The stretch takes up the rest of the cell, so the word stays at the left under its
        // heading while the cell itself grows with the row.
        statusLayout->addStretch(1);
        layout->addWidget(statusCell, 2);
    } else {
        layout->addWidget(title, 1);
        layout->addWidget(statusWord(status, true, row));
    }
    auto *menuButton = new QToolButton(row);
    menuButton->setObjectName(QStringLiteral("boardTaskMenu"));
    menuButton->setToolTip(QStringLiteral("Task actions"));
    menuButton->setIcon(QIcon(TilloraIcons::pixmap(QStringLiteral("more_vert"), ui::muted(), 18)));
    menuButton->setAutoRaise(true);
    // The button has no action of its own, so a press opens the menu at once.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button with a menu, leaving just the dots icon.
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The menu stays usable while a tick runs: a choice then waits for the running tick.
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("boardTaskMenuPopup"));
    // act is taken by reference but copied into the connection, together with the task, because
    // the triggered signal comes long after this call. The value only ends up in the action's
    // object name; what a choice does depends on act alone.
    auto add = [menu, task](const QString &label, const QString &value, const TaskAction &act) {
        QAction *a = menu->addAction(label);
        a->setObjectName(QStringLiteral("boardTaskAction_") + value);
        QObject::connect(a, &QAction::triggered, menu, [act, task] { act(task); });
    };
    add(QStringLiteral("Mark Pending"), QStringLiteral("PENDING"), actions.markPending);
    add(QStringLiteral("Mark Completed"), QStringLiteral("DONE"), actions.markDone);
    add(QStringLiteral("Mark Missed"), QStringLiteral("MISSED"), actions.markMissed);
    // setMenu does not take ownership. The menu goes away with the row because it was created with
    // the button as its parent.
    menuButton->setMenu(menu);
    layout->addWidget(menuButton);
    return row;
}

// The headings above the rows of an open group, used only in the wide form. Its right margin and
// spacing match those of taskRow, and the two fixed spacings stand in for the checkbox at the left
// and the menu button at the right.
QWidget *tableHeader(QWidget *parent)
{
    auto *head = new QFrame(parent);
    head->setObjectName(QStringLiteral("boardTableHeader"));
    ui::themedSheet(head, [=] {
        return QStringLiteral("QFrame#boardTableHeader { background: %1; border: none; "
                              "border-bottom: 1px solid %2; }")
            .arg(ui::surface().name(), ui::border().name());
    });
    auto *layout = new QHBoxLayout(head);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(10);
    layout->addSpacing(22 - 10);
    auto cell = [head, layout](const QString &text, int flex) {
        layout->addWidget(ui::label(text, 11, 600, ui::muted, head), flex);
    };
    cell(QStringLiteral("Task"), 5);
    cell(QStringLiteral("Due Date"), 2);
    cell(QStringLiteral("Status"), 2);
    layout->addSpacing(38 - 10);
    return head;
}

// The bar at the top of a group; a click anywhere on it runs toggle. The wide form has a badge,
// the percentage and a small progress bar, the narrow one only a pill with the percentage.
// collapsed merely picks the arrow: hiding the rows is up to tasksWorkspace.
QWidget *groupHeader(const QString &title, double fraction, bool collapsed, bool wide,
                     std::function<void()> toggle, QWidget *parent)
{
    auto *bar = new ui::ClickableFrame(std::move(toggle), parent);
    bar->setObjectName(QStringLiteral("boardGroupHeader"));
    bar->setProperty("percent", ui::percentOf(fraction));
    ui::styleBox(bar, 0, ui::tableHeader, QColor(Qt::transparent));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    if (wide) {
        auto *badge = ui::box(QStringLiteral("boardGroupBadge"), 8, ui::primary, ui::primary, bar);
        badge->setFixedSize(26, 26);
        auto *badgeLayout = new QVBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(ui::glyph(QStringLiteral("work"), Qt::white, 16, badge), 0,
                               Qt::AlignCenter);
        layout->addWidget(badge);
    }
    auto *name = ui::label(title, 14, 700, {}, bar);
    name->setObjectName(QStringLiteral("boardGroupTitle"));
    ui::elide(name);
    layout->addWidget(name, 1);
    if (wide) {
        layout->addWidget(ui::label(QStringLiteral("Progress"), 12, 400, ui::muted, bar));
        auto *value = ui::label(ui::percentText(fraction), 13, 700, ui::primary, bar);
        value->setObjectName(QStringLiteral("boardGroupPercent"));
        layout->addWidget(value);
        auto *track = new QFrame(bar);
        track->setFixedSize(96, 6);
        ui::themedSheet(track, [=] {
            return QStringLiteral("background: %1; border-radius: 3px;").arg(ui::border().name());
        });
        auto *fill = new QFrame(track);
        // The track has a fixed width of 96, so the fill is sized once and needs no resize
        // handling, unlike the bar in progressTrack. A fraction of 0.25 gives 24 px; the clamp
        // keeps the fill inside the track for values outside 0 to 1.
        fill->setGeometry(0, 0, int(96 * std::clamp(fraction, 0.0, 1.0)), 6);
        ui::themedSheet(fill, [] {
            return QStringLiteral("background: %1; border-radius: 3px;").arg(ui::primary().name());
        });
        layout->addWidget(track);
    } else {
        auto *pill = ui::label(ui::percentText(fraction), 12, 700, ui::primary, bar);
        pill->setObjectName(QStringLiteral("boardGroupPercent"));
        ui::themedSheet(pill, [] {
            const QColor c = ui::primary();
            return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid "
                                  "%3; border-radius: 10px; padding: 2px 8px; }")
                .arg(c.name(), ui::withAlpha(c, 0.08).name(QColor::HexArgb),
                     ui::withAlpha(c, 0.22).name(QColor::HexArgb));
        });
        layout->addWidget(pill);
    }
    layout->addWidget(ui::glyph(collapsed ? QStringLiteral("keyboard_arrow_down")
                                          : QStringLiteral("keyboard_arrow_up"),
                                ui::muted(), 20, bar));
    return bar;
}

QWidget *panelEmpty(const QString &text, QWidget *parent)
{
    auto *box = ui::box(QStringLiteral("boardPanelEmpty"), 10, ui::tableHeader, {}, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 18, 16, 18);
    auto *l = ui::label(text, 13, 400, ui::muted, box);
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
    return box;
}

// Keeps a bar's fill at its share of the track's width.
class FollowWidth : public QObject
{
public:
    FollowWidth(QFrame *fill, double fraction, QObject *parent)
        : QObject(parent)
        , m_fill(fill)
        , m_fraction(fraction)
    {}

protected:
    // Runs for events of the track it is installed on and sizes the fill from the track's new
    // width. A track of 120 px at a fraction of 0.75 gets a fill of 90 px; part pixels are cut
    // off.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // The cast is unchecked, so this filter may only be installed on widgets.
            const int w = static_cast<QWidget *>(watched)->width();
            m_fill->setGeometry(0, 0, int(w * m_fraction), m_fill->height());
        }
        // False lets the event go on to the track, which still has to handle its own resize.
        return false;
    }

private:
    QFrame *m_fill;
    double m_fraction;
};

// The bar under a figure, filled to `fraction` of its width.
QFrame *progressTrack(double fraction)
{
    // The track starts without a parent, because metricCard passes it on in the tile's spec before
    // the tile exists. Whoever receives it has to take it over.
    auto *track = new QFrame;
    track->setObjectName(QStringLiteral("boardMetricBar"));
    track->setFixedHeight(5);
    ui::themedSheet(track, [=] {
        return QStringLiteral("background: %1; border-radius: 2px;").arg(ui::border().name());
    });
    auto *fill = new QFrame(track);
    // The fill needs its own sheet: the track's rule has no selector, so it would otherwise colour
    // this child the same as the track and the progress would not show.
    ui::themedSheet(fill, [] {
        return QStringLiteral("background: %1; border-radius: 2px;").arg(ui::primary().name());
    });
    // The width stays 0 until the track's first resize event; from then on the filter sets it.
    // Only the height given here is kept.
    fill->setGeometry(0, 0, 0, 5);
    // The filter is a child of the track, so it lives exactly as long as the widget it watches.
    // The fraction is clamped here, and the filter relies on that.
    track->installEventFilter(new FollowWidth(fill, std::clamp(fraction, 0.0, 1.0), track));
    return track;
}

// Translates one figure into the spec of the shared metric tile. compact only changes sizes,
// margins and font sizes, and the texts stay the same. color is used for both the badge and the
// subtitle line.
QWidget *metricCard(const QString &objectName, const QString &title, const QString &value,
                    const QString &subtitle, const QString &icon, const QColor &color,
                    std::optional<double> progress, bool compact, QWidget *parent)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = objectName;
    spec.label = title;
    spec.value = value;
    spec.detail = subtitle;
    spec.linesAtTop = false;
    spec.radius = 14;
    spec.lineSpacing = compact ? 3 : 6;
    spec.margins = compact ? QMargins(10, 8, 10, 8) : QMargins(16, 14, 16, 14);
    spec.labelLine = {compact ? 11.0 : 12.0, 500, ui::muted, false, {}, 0, true};
    spec.valueLine = {compact ? 17.0 : 22.0, 800, {}, false, QStringLiteral("boardMetricValue")};
    spec.detailLine = {
        compact ? 11.0 : 12.0, 600, color, false, QStringLiteral("boardMetricSubtitle"), 0, true};
    spec.badgeIcon = icon;
    spec.badgeColor = color;
    spec.badgeSide = compact ? 28 : 38;
    spec.badgeGlyph = compact ? 16 : 20;
    // Without a progress value the spec keeps its default and the tile gets no bar. A value of 0
    // is different: it gives an empty bar.
    if (progress) spec.extra = progressTrack(*progress);
    QFrame *card = module_kit::metricTile(spec, parent);
    card->setProperty("title", title);
    // One fixed height keeps the compact cards level with each other, whether or not they carry a
    // bar.
    if (compact) card->setFixedHeight(88);
    return card;
}

} // namespace

// An absent status equals none of the literals, so it falls through to "Pending", as does any
// value not listed here. A new status needs a line here and one in statusColor, or it will look
// like a pending task.
QString statusLabel(const std::optional<QString> &status)
{
    if (status == QStringLiteral("DONE")) return QStringLiteral("Completed");
    if (status == QStringLiteral("MISSED")) return QStringLiteral("Missed");
    if (status == QStringLiteral("SKIPPED")) return QStringLiteral("Skipped");
    return QStringLiteral("Pending");
}

// Tests the same values as statusLabel, so word and colour belong together. Absent, pending and
// unlisted statuses share the muted colour.
QColor statusColor(const std::optional<QString> &status)
{
    if (status == QStringLiteral("DONE")) return plans_palette::boardCompleted();
    if (status == QStringLiteral("MISSED")) return plans_palette::boardMissed();
    if (status == QStringLiteral("SKIPPED")) return plans_palette::boardSkipped();
    return ui::muted();
}

// The colours repeat after four plans: position 5 gives 5 % 4 = 1, the green one. position is
// expected to be 0 or more. The colour belongs to the place in the list and not to the plan, so a
// plan that moves up or down changes colour.
QColor planColor(int position)
{
    switch (position % 4) {
    case 0:
        return ui::primary();
    case 1:
        return plans_palette::boardGreen();
    case 2:
        return plans_palette::boardViolet();
    default:
        return plans_palette::boardAmber();
    }
}

// The share of tasks whose status is "DONE" according to statusOf, from 0 to 1. With 3 of 4 done
// it gives 0.75. Skipped and missed tasks count in the total but not as done.
double doneFraction(const QList<TaskItem> &tasks, const StatusOf &statusOf)
{
    // Without this an empty list would divide 0.0 by 0.0 and hand a NaN to the bars and
    // percentages.
    if (tasks.isEmpty()) return 0.0;
    const auto done = std::count_if(tasks.begin(), tasks.end(), [&statusOf](const TaskItem &t) {
        return statusOf(t) == QStringLiteral("DONE");
    });
    return double(done) / double(tasks.size());
}

// Shows the given day and offers four ways to change it, each a callback. The bar works out no
// dates itself, so moving by a day and showing the result are the caller's part.
QWidget *dateSelector(const QDate &date, std::function<void()> previous, std::function<void()> next,
                      std::function<void()> today, std::function<void()> pick, QWidget *parent)
{
    auto *frame = ui::box(QStringLiteral("boardDateSelector"), 12, {}, {}, parent);
    frame->setProperty("date", date);
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(10, 8, 10, 8);
    auto *box = new ui::ResponsiveBox(
        330,
        [date, previous, next, today, pick](bool wide, QWidget *host) -> QWidget * {
            auto *content = bare(host);
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(iconButton(QStringLiteral("boardPreviousDay"),
                                      QStringLiteral("chevron_left"),
                                      QStringLiteral("Previous day"), previous, content));
            auto *dateButton = new ui::ClickableFrame(pick, content);
            dateButton->setObjectName(QStringLiteral("boardDatePick"));
            // A rule without a selector also applies to the glyph and the label inside, so neither
            // draws a background or border of its own.
            dateButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
            auto *dateLayout = new QHBoxLayout(dateButton);
            dateLayout->setContentsMargins(4, 0, 4, 0);
            dateLayout->setSpacing(6);
            dateLayout->addWidget(
                ui::glyph(QStringLiteral("calendar_month"), ui::primary(), 18, dateButton));
            auto *text = ui::label(dayText(date, "ddd, dd MMM yyyy"), 14, 600, {}, dateButton);
            text->setObjectName(QStringLiteral("boardDateText"));
            ui::elide(text);
            dateLayout->addWidget(text, 1);
            row->addWidget(dateButton, 1);
            // Created for both forms, with only its place differing: between the date and the next
            // arrow when wide, on a line below when narrow. One of the two addWidget calls has to
            // run, or the button would float unplaced in the corner.
            auto *todayButton = textButton(QStringLiteral("boardToday"), QStringLiteral("Today"),
                                           ui::primary, today, content);
            if (wide) row->addWidget(todayButton);
            row->addWidget(iconButton(QStringLiteral("boardNextDay"),
                                      QStringLiteral("chevron_right"), QStringLiteral("Next day"),
                                      next, content));
            column->addLayout(row);
            if (!wide) column->addWidget(todayButton);
            return content;
        },
        frame);
    outer->addWidget(box);
    return frame;
}

// Shows four cards from figures the caller has already worked out; nothing is counted here. There
// are three arrangements: one row of full cards when not compact, and otherwise small cards in two
// columns or in one, depending on the width.
QWidget *metricGrid(bool compact, const Figures &f, QWidget *parent)
{
    // Makes a fresh set of cards on each call, since a widget can sit under one parent only. f is
    // copied in because the compact branch hands this lambda to a builder that keeps it.
    auto cards = [f](bool small, QWidget *host) {
        QList<QWidget *> out;
        out << metricCard(
                   QStringLiteral("boardMetricToday"), QStringLiteral("Today's Tasks"),
                   QString::number(f.total), QString::number(f.done) + QStringLiteral(" completed"),
                   QStringLiteral("assignment_turned_in"), ui::primary(), std::nullopt, small, host)
            << metricCard(QStringLiteral("boardMetricPending"), QStringLiteral("Pending Tasks"),
                          QString::number(f.pending),
                          QString::number(f.pending) + QStringLiteral(" remaining"),
                          QStringLiteral("schedule"), plans_palette::boardAmber(), std::nullopt,
                          small, host)
            << metricCard(QStringLiteral("boardMetricDone"), QStringLiteral("Completed Today"),
                          QString::number(f.done),
                          f.done > 0 ? QStringLiteral("Great job!") : QStringLiteral("Start today"),
                          QStringLiteral("check"), plans_palette::boardGreen(), std::nullopt, small,
                          host)
            << metricCard(QStringLiteral("boardMetricProgress"), QStringLiteral("Overall Progress"),
                          ui::percentText(f.fraction),
                          QString::number(f.done) + QStringLiteral(" of ") +
                              QString::number(f.total) + QStringLiteral(" done"),
                          QStringLiteral("trending_up"), plans_palette::boardViolet(), f.fraction,
                          small, host);
        return out;
    };
    if (!compact) {
        auto *row = bare(parent);
        row->setObjectName(QStringLiteral("boardMetricGrid"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // An equal stretch of 1 gives the cards the same share of the row, whatever the length of
        // their texts.
        for (QWidget *card : cards(false, row))
            layout->addWidget(card, 1);
        return row;
    }
    auto *box = new ui::ResponsiveBox(
        310,
        [cards](bool wide, QWidget *host) -> QWidget * {
            auto *content = bare(host);
            auto *grid = new QGridLayout(content);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setSpacing(10);
            const QList<QWidget *> all = cards(true, content);
            for (int i = 0; i < all.size(); ++i) {
                // In two columns the index gives the cell: card 2 goes to row 2 / 2 = 1 and column
                // 2 % 2 = 0, below the first card. In one column the index is the row.
                if (wide)
                    grid->addWidget(all.at(i), i / 2, i % 2);
                else
                    grid->addWidget(all.at(i), i, 0);
            }
            return content;
        },
        parent);
    // Both arrangements carry the same object name, so a lookup finds the grid without knowing
    // which one was built.
    box->setObjectName(QStringLiteral("boardMetricGrid"));
    return box;
}

// Lists one clickable card for each group with its task count and a ring for the share done. Plans
// are known by title here: select receives the title, and the highlight compares titles, so groups
// with equal titles would be highlighted together.
QWidget *plansPanel(const QList<Group> &groups, bool compact,
                    const std::optional<QString> &selected, const StatusOf &statusOf,
                    std::function<void(const QString &)> select, std::function<void()> all,
                    QWidget *parent)
{
    auto *panel = ui::box(QStringLiteral("boardPlansPanel"), 14, {}, {}, parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(ui::label(QStringLiteral("Plans"), 15, 700, {}, panel), 1);
    auto *allButton = textButton(QStringLiteral("boardPlansAll"), QStringLiteral("All"),
                                 ui::primary, std::move(all), panel);
    allButton->setIcon(QIcon(TilloraIcons::pixmap(QStringLiteral("layers"), ui::primary(), 16)));
    head->addWidget(allButton);
    column->addLayout(head);
    for (int i = 0; i < groups.size(); ++i) {
        // The title is copied because the click closure keeps it after the loop has moved on.
        // tasks can stay a reference, since it is used only within this pass.
        const QString title = groups.at(i).first;
        const QList<TaskItem> &tasks = groups.at(i).second;
        const QColor color = planColor(i);
        // With no selection the optional is empty and equals no title, so no card is highlighted.
        const bool isSelected = selected == title;
        const double fraction = doneFraction(tasks, statusOf);
        auto *card = new ui::ClickableFrame([select, title] { select(title); }, panel);
        card->setObjectName(QStringLiteral("boardPlanCard"));
        card->setProperty("title", title);
        card->setProperty("selected", isSelected);
        card->setProperty("percent", ui::percentOf(fraction));
        card->setProperty("color", color);
        using module_kit::KitColor;
        // Both branches are wrapped in KitColor because one is a fixed colour and the other a
        // function, and the conditional operator needs a common type. A selected card is tinted
        // with its own plan colour, the others use the surface and border colours.
        ui::styleBox(card, 12,
                     isSelected ? KitColor(ui::withAlpha(color, 0.08)) : KitColor(ui::surface),
                     isSelected ? KitColor(ui::withAlpha(color, 0.28)) : KitColor(ui::border));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(compact ? 10 : 12, 10, compact ? 10 : 12, 10);
        row->setSpacing(10);
        auto *square = ui::box(QStringLiteral("boardPlanIcon"), 10, color, color, card);
        square->setFixedSize(compact ? 32 : 38, compact ? 32 : 38);
        auto *squareLayout = new QVBoxLayout(square);
        squareLayout->setContentsMargins(0, 0, 0, 0);
        squareLayout->addWidget(ui::glyph(QStringLiteral("work"), Qt::white, 18, square), 0,
                                Qt::AlignCenter);
        row->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = ui::label(title, 14, 600, {}, card);
        ui::elide(name);
        texts->addWidget(name);
        texts->addWidget(ui::label(QString::number(tasks.size()) + QStringLiteral(" tasks"), 12,
                                   400, ui::muted, card));
        row->addLayout(texts, 1);
        row->addWidget(new ui::ProgressRing(fraction, color, compact ? 38 : 44,
                                            ui::ProgressRing::Look::Flat, card));
        column->addWidget(card);
    }
    return panel;
}

// Draws the filter buttons and, below them, each group with its header and rows. It does no
// filtering: groups must already match filter, which only decides the highlighted button. The box
// switches between a table with headings and compact rows.
QWidget *tasksWorkspace(const QList<Group> &groups, const QDate &date, const QString &filter,
                        const QSet<QString> &collapsed, const StatusOf &statusOf,
                        const std::function<bool(const TaskItem &)> &busy,
                        const WorkspaceActions &actions, QWidget *parent)
{
    auto *card = ui::box(QStringLiteral("boardWorkspace"), 14, {}, {}, parent);
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *box = new ui::ResponsiveBox(
        620,
        [groups, date, filter, collapsed, statusOf, busy, actions](bool wide,
                                                                   QWidget *host) -> QWidget * {
            auto *content = bare(host);
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            const QList<QPair<QString, QString>> filters{
                {QStringLiteral("ALL"), QStringLiteral("All")},
                {QStringLiteral("TODAY"), QStringLiteral("Today")},
                {QStringLiteral("COMPLETED"), QStringLiteral("Completed")},
                {QStringLiteral("PENDING"), QStringLiteral("Pending")}};
            auto *buttons = bare(content);
            auto *flow = new TilloraFlowLayout(buttons, 8);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const auto &[key, label] : filters) {
                auto *b = new QPushButton(label, buttons);
                b->setObjectName(QStringLiteral("boardFilter_") + key);
                b->setCursor(Qt::PointingHandCursor);
                b->setFixedHeight(28);
                b->setProperty("selected", key == filter);
                // The comparison is made once and stored, so the sheet depends only on this flag
                // and the theme colours. In the selected sheet %1 stands for both text and border,
                // and the two-argument arg fills both places.
                ui::themedSheet(b, [selected = key == filter] {
                    const QColor accent = ui::primary();
                    return selected ? QStringLiteral(
                                          "QPushButton { color: %1; background: %2; border: 1px "
                                          "solid %1; border-radius: 14px; padding: 0 12px; }")
                                          .arg(accent.name(),
                                               ui::withAlpha(accent, 0.08).name(QColor::HexArgb))
                                    : QStringLiteral(
                                          "QPushButton { color: %1; background: %2; border: 1px "
                                          "solid %3; border-radius: 14px; padding: 0 12px; }")
                                          .arg(ui::muted().name(), ui::surface().name(),
                                               ui::border().name());
                });
                // k copies the key because it comes from a structured binding, which a lambda
                // cannot capture directly in C++17. The click does not move the highlight; that
                // follows when the workspace is built with the new filter.
                QObject::connect(b, &QPushButton::clicked, b,
                                 [actions, k = key] { actions.filter(k); });
                flow->addWidget(b);
            }
            auto *title = ui::label(QStringLiteral("Tasks"), 16, 700, {}, content);
            if (wide) {
                auto *row = new QHBoxLayout;
                row->addWidget(title, 1);
                row->addWidget(buttons);
                column->addLayout(row);
            } else {
                column->addWidget(title);
                // In the narrow form the buttons stay on one line that scrolls sideways, where the
                // flow layout would wrap them over several lines.
                auto *scroll = new QScrollArea(content);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                // The strip keeps its own size instead of being fitted to the view, and that is
                // what makes it scroll when it is wider.
                scroll->setWidgetResizable(false);
                scroll->setStyleSheet(QStringLiteral("background: transparent;"));
                auto *strip = bare(nullptr);
                auto *stripRow = new QHBoxLayout(strip);
                stripRow->setContentsMargins(0, 0, 0, 0);
                stripRow->setSpacing(8);
                // findChildren returns a list of its own, so changing parents inside the loop does
                // not disturb it. Children come in the order they were created, which keeps All,
                // Today, Completed, Pending.
                for (QPushButton *b : buttons->findChildren<QPushButton *>()) {
                    flow->removeWidget(b);
                    b->setParent(strip);
                    stripRow->addWidget(b);
                }
                // The flow container is no longer needed. The buttons must have moved to the strip
                // before this, as it would delete any that were still its children.
                buttons->deleteLater();
                // Has to come after the buttons are added and before the strip is shown in the
                // area: with resizing off, nothing else would give it the size of its contents.
                strip->adjustSize();
                scroll->setWidget(strip);
                // The buttons are 28 px high and the strip has no margins, so the area becomes 32
                // px high.
                scroll->setFixedHeight(strip->sizeHint().height() + 4);
                column->addWidget(scroll);
            }
            // The filter buttons are already in place at this point, so an empty result still
            // leaves a way to choose another filter.
            if (groups.isEmpty()) {
                column->addWidget(
                    panelEmpty(QStringLiteral("No tasks match this filter."), content));
                return content;
            }
            for (const Group &group : groups) {
                const bool isCollapsed = collapsed.contains(group.first);
                auto *box = ui::box(QStringLiteral("boardGroup"), 12, {}, {}, content);
                box->setProperty("title", group.first);
                box->setProperty("collapsed", isCollapsed);
                auto *groupLayout = new QVBoxLayout(box);
                groupLayout->setContentsMargins(1, 1, 1, 1);
                groupLayout->setSpacing(0);
                // Taken over the tasks in this group, so with a filter that narrows the groups the
                // percentage covers just the tasks listed and not the whole plan.
                const double fraction = doneFraction(group.second, statusOf);
                // The header has a width limit of its own, apart from the 620 of the workspace, so
                // header and rows need not be in the same form at the same time.
                groupLayout->addWidget(new ui::ResponsiveBox(
                    560,
                    [group, fraction, isCollapsed, actions](bool wideHeader, QWidget *h) {
                        return groupHeader(
                            group.first, fraction, isCollapsed, wideHeader,
                            [actions, t = group.first] { actions.toggle(t); }, h);
                    },
                    box));
                // A collapsed group gets no row widgets at all instead of hidden ones, so looking
                // up its rows finds nothing. Its header still shows the percentage.
                if (!isCollapsed) {
                    if (wide) groupLayout->addWidget(tableHeader(box));
                    for (const TaskItem &task : group.second)
                        groupLayout->addWidget(
                            taskRow(task, date, statusOf(task), busy(task), wide, actions, box));
                }
                column->addWidget(box);
            }
            return content;
        },
        card);
    outer->addWidget(box);
    return card;
}

// The fixed height holds the space while tasks load, as the spinner alone would leave a much lower
// card.
QWidget *loadingBlock(QWidget *parent)
{
    auto *box = ui::box(QStringLiteral("boardLoading"), 14, {}, {}, parent);
    box->setFixedHeight(180);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(ui::spinner(32, box), 0, Qt::AlignCenter);
    return box;
}

// The state for a board without tasks, as opposed to the "No tasks match this filter." note inside
// the workspace. Its button only calls openSettings, which must hold a target.
QWidget *emptyState(std::function<void()> openSettings, QWidget *parent)
{
    auto *box = ui::box(QStringLiteral("boardEmpty"), 14, {}, {}, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 28, 24, 28);
    layout->setSpacing(8);
    auto *title = ui::label(QStringLiteral("No tasks for today"), 16, 700, {}, box);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = ui::label(QStringLiteral("Create plans and tasks from settings, then today tasks "
                                          "will appear here."),
                           13, 400, ui::muted, box);
    text->setAlignment(Qt::AlignCenter);
    // Without word wrap the label would ask for the full width of its sentence and force a narrow
    // board wider.
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *button = new QPushButton(QStringLiteral("Open settings"), box);
    button->setObjectName(QStringLiteral("boardOpenSettings"));
    button->setCursor(Qt::PointingHandCursor);
    ui::themedSheet(button, [] {
        return QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                              "border-radius: 10px; padding: 9px 18px; font-weight: 600; }")
            .arg(ui::primary().name());
    });
    QObject::connect(button, &QPushButton::clicked, button,
                     [openSettings = std::move(openSettings)] { openSettings(); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

} // namespace mirvanto::tasks_board
