/*
 * Builds one plan's card in full inside the constructor; nothing here updates a card later, so a
 * changed plan needs a new card. The static functions first turn the plan into progress, length,
 * days left and status text, and the constructor then lays these out from top to bottom. The
 * compact flag picks between two arrangements that differ in sizes, in how long text is cut and in
 * how the dates are shown. Both give the labels for the same figures the same object names.
 */
#include "features/admin/plans/plan_card.h"

#include "features/admin/plans/plans_palette.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace ui = plans_ui;

namespace {

// The C locale gives English month names whatever the system language, in keeping with the English
// captions on the card.
QString dayText(const QDate &d, const char *format)
{
    return QLocale::c().toString(d, QLatin1String(format));
}

QLabel *badge(const QString &text, QWidget *parent)
{
    auto *l = ui::label(text, 12, 600, ui::muted, parent);
    l->setObjectName(QStringLiteral("planCardBadge"));
    ui::themedSheet(l, [=] {
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                              "border-radius: 8px; padding: 3px 8px; }")
            .arg(ui::muted().name(), ui::tableHeader().name(), ui::border().name());
    });
    // With Maximum the badge never grows wider than its text needs, so spare width in the top row
    // goes to the plan name.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

// The length counts for a vertical line only; a horizontal one ignores it, which is why the caller
// below passes 0.
QWidget *line(Qt::Orientation orientation, int length, QWidget *parent)
{
    if (orientation == Qt::Vertical) return module_kit::verticalDivider(length, 1, parent);
    return module_kit::divider(parent);
}

} // namespace

double PlanCard::shownProgress(const PlanItem &plan)
{
    // Completion wins over the stored percentage: a plan completed at 80 still shows a full ring.
    if (plan.isCompleted()) return 100.0;
    return std::clamp(plan.progressPercent, 0.0, 100.0);
}

int PlanCard::durationDays(const PlanItem &plan)
{
    // Whole days from the start to the end: a plan of 1 to 31 March is 30 days long. (The
    // report counts both ends, its own figure.)
    const qint64 d = plan.startDate.date().daysTo(plan.endDate.date());
    // Equal days give 0 and reversed dates a negative number, and daysTo() gives 0 when a date is
    // invalid; all of these become 1. That also keeps the upper bound in daysLeft() above its
    // lower one.
    return d > 0 ? int(d) : 1;
}

int PlanCard::daysLeft(const PlanItem &plan, const QDate &today)
{
    if (plan.isCompleted()) return 0;
    const qint64 left = today.daysTo(plan.endDate.date());
    // For a plan of 1 to 31 March, 11 March leaves 20 days. On 20 March of the year before, the
    // count is far above 30 and is held to 30; on 5 April it is -5 and becomes 0. The explicit
    // qint64 is needed because the bounds are int and std::clamp takes a single type.
    return int(std::clamp<qint64>(left, 0, durationDays(plan)));
}

QString PlanCard::statusText(const PlanItem &plan)
{
    // There are just two texts: whatever isCompleted() denies reads as Running.
    return plan.isCompleted() ? QStringLiteral("Completed") : QStringLiteral("Running");
}

PlanCard::PlanCard(const PlanItem &plan, bool compact, std::function<void()> onOpen,
                   QWidget *parent, QDate today)
    : ClickableFrame(std::move(onOpen), parent)
{
    setObjectName(QStringLiteral("planCard"));
    setProperty("planId", plan.id);
    ui::styleBox(this, 16, ui::surface, ui::border);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    // The shadow is black in both appearances, so it is made five times as strong in the dark one,
    // where a faint black would hardly show.
    shadow->setColor(ui::withAlpha(Qt::black, ui::darkAppearance() ? 0.30 : 0.06));
    setGraphicsEffect(shadow);

    const QColor green = plans_palette::done();
    const bool completed = plan.isCompleted();
    // Trimmed only to decide whether there is anything to show, so a description of mere spaces
    // adds no empty label; the labels below get the text as it was stored.
    const QString description = plan.description.trimmed();
    const int length = durationDays(plan);
    const QString leftText =
        completed ? QStringLiteral("Completed")
                  : QString::number(daysLeft(plan, today)) + QStringLiteral(" days left");
    const double progress = shownProgress(plan);

    auto *column = new QVBoxLayout(this);
    const int margin = compact ? 14 : 18;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(compact ? 8 : 12);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *name = ui::label(plan.name, compact ? 15 : 17, 700, {}, this);
    name->setObjectName(QStringLiteral("planCardName"));
    if (compact) {
        ui::elide(name);
    } else {
        name->setWordWrap(true);
        // Room for two lines of text plus 2 px: a line spacing of 20 gives 42 px. Text that wraps
        // further is cut off there, whereas the compact card keeps the name to one line through
        // elide().
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    }
    top->addWidget(name, 1, Qt::AlignTop);
    top->addWidget(badge(statusText(plan), this), 0, Qt::AlignTop);
    column->addLayout(top);

    if (!description.isEmpty()) {
        auto *desc = ui::label(plan.description, 13, 400, ui::muted, this);
        desc->setObjectName(QStringLiteral("planCardDescription"));
        if (compact) {
            ui::elide(desc);
        } else {
            desc->setWordWrap(true);
            desc->setMaximumHeight(desc->fontMetrics().lineSpacing() * 2 + 2);
        }
        column->addWidget(desc);
    }

    auto *figures = new QHBoxLayout;
    figures->setSpacing(compact ? 12 : 18);
    // The ring is given a fraction, not a percentage: a progress of 45 is passed as 0.45.
    auto *ring = new ui::ProgressRing(progress / 100.0, green, compact ? 82 : 132,
                                      ui::ProgressRing::Look::Raised, this);
    ring->setObjectName(QStringLiteral("planCardRing"));
    figures->addWidget(ring, 0, Qt::AlignVCenter);
    auto *details = new QVBoxLayout;
    details->setSpacing(compact ? 2 : 4);
    auto *left = ui::label(leftText, compact ? 13 : 15, 600, green, this);
    left->setObjectName(QStringLiteral("planCardDaysLeft"));
    details->addWidget(left);
    if (compact) {
        // Uses the same fraction as the ring, so that the figure in the text and the drawn arc
        // come from one value.
        auto *share =
            ui::label(QString::number(ui::percentOf(progress / 100.0)) + QStringLiteral("% of ") +
                          QString::number(length) + QStringLiteral(" days"),
                      12, 400, ui::muted, this);
        share->setObjectName(QStringLiteral("planCardLength"));
        details->addWidget(share);
        // The caption also selects the object name: exactly "Start" gives planCardStart and any
        // other text planCardEnd, so rewording the caption would change the name too. The fixed
        // caption width lines up the two dates.
        auto dateRow = [this, details](const QString &caption, const QString &value) {
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            auto *c = ui::label(caption, 12, 500, ui::muted, this);
            c->setFixedWidth(34);
            row->addWidget(c);
            auto *v = ui::label(value, 12, 600, {}, this);
            v->setObjectName(caption == QStringLiteral("Start") ? QStringLiteral("planCardStart")
                                                                : QStringLiteral("planCardEnd"));
            row->addWidget(v, 1);
            details->addLayout(row);
        };
        // Only the end carries the year, which keeps the row short: 20 Dec 2025 to 19 Jan 2026
        // reads "20 Dec" and "19 Jan 2026".
        dateRow(QStringLiteral("Start"), dayText(plan.startDate.date(), "dd MMM"));
        dateRow(QStringLiteral("End"), dayText(plan.endDate.date(), "dd MMM yyyy"));
        figures->addLayout(details, 1);
    } else {
        figures->addWidget(line(Qt::Vertical, 130, this), 0, Qt::AlignVCenter);
        auto *of =
            ui::label(QStringLiteral("of ") + QString::number(length) + QStringLiteral(" days"), 13,
                      400, ui::muted, this);
        of->setObjectName(QStringLiteral("planCardLength"));
        details->addWidget(of);
        details->addSpacing(6);
        details->addWidget(ui::label(QStringLiteral("Started"), 12, 400, ui::muted, this));
        auto *start = ui::label(dayText(plan.startDate.date(), "dd MMM yyyy"), 14, 600, {}, this);
        start->setObjectName(QStringLiteral("planCardStart"));
        details->addWidget(start);
        details->addSpacing(4);
        details->addWidget(line(Qt::Horizontal, 0, this));
        details->addSpacing(4);
        details->addWidget(ui::label(QStringLiteral("Ends"), 12, 400, ui::muted, this));
        auto *end = ui::label(dayText(plan.endDate.date(), "dd MMM yyyy"), 14, 600, {}, this);
        end->setObjectName(QStringLiteral("planCardEnd"));
        details->addWidget(end);
        // Takes up the spare height below, so the details stay together at the top of their
        // column.
        details->addStretch(1);
        figures->addLayout(details, 1);
    }
    column->addLayout(figures);

    // The wide card shows the description a second time, as a tinted note with room for four lines
    // instead of the two above.
    if (!compact && !description.isEmpty()) {
        auto *note = ui::box(QStringLiteral("planCardNote"), 12, ui::withAlpha(ui::primary(), 0.08),
                             QColor(Qt::transparent), this);
        auto *noteLayout = new QVBoxLayout(note);
        noteLayout->setContentsMargins(12, 10, 12, 10);
        auto *noteText = ui::label(plan.description, 13, 400, {}, note);
        noteText->setWordWrap(true);
        noteText->setMaximumHeight(noteText->fontMetrics().lineSpacing() * 4 + 2);
        noteLayout->addWidget(noteText);
        column->addWidget(note);
    }
}

} // namespace mirvanto
