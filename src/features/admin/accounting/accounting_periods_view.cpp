/*
 * Draws the accounting periods page from one data value and hands the user's presses back through
 * a set of callbacks. New data replaces the old value and leads to a rebuild, which throws the
 * whole content away and makes it again: a loading panel, a failure panel, or the periods card
 * with the opening snapshot of the open period. The card shows an empty state, a table or a stack
 * of cards. The table or card choice is kept in m_table, set at the start of a rebuild and
 * compared on resize, so that a resize rebuilds just when the choice flips.
 */
#include "features/admin/accounting/accounting_periods_view.h"

#include "features/admin/accounting/accounting_format.h"
#include "features/admin/accounting/accounting_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"

#include <QBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace mirvanto {

namespace ui = accounting_ui;
namespace fmt = accounting_format;

namespace {

// These two feed both the layout margins and cardInnerWidth(). A margin changed in one place alone
// would make the table or card choice work from a wrong width.
constexpr int kScrollMargin = 16;
constexpr int kCardInset = 16;

// A box that reports clicks and double clicks.
class ClickFrame : public QFrame
{
public:
    // Either callback may be empty, and then that gesture does nothing here. Qt sends the release
    // of the first click before the double click, so a frame with both set would run onClick
    // first; the table rows set just the double click and the cards just the click.
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the box does not count, so the user can still back out of a press by
        // dragging away.
        if (event->button() == Qt::LeftButton && onClick && rect().contains(event->pos()))
            onClick();
        // The frame is used again after the callback has returned. A callback may lead to a
        // rebuild, but it must not delete the frame at once; rebuild() keeps to that by using
        // deleteLater().
        QFrame::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
        QFrame::mouseDoubleClickEvent(event);
    }
};

// A borderless band of the table (its header and footer), named `name`, filled with `fill`.
void styleBand(QFrame *frame, const QString &name, QColor (*fill)())
{
    // The name is part of the selector. QLabel derives from QFrame, so a plain "QFrame" rule would
    // also style the labels inside the band.
    frame->setObjectName(name);
    // The lambda holds the function pointer rather than a colour, so the colour is read each time
    // the sheet text is made. HexArgb keeps the alpha, which a plain name() would drop.
    ui::themedSheet(frame, [name, fill] {
        return QStringLiteral("QFrame#%1 { background: %2; border: 0px solid "
                              "transparent; border-radius: 0px; }")
            .arg(name, fill().name(QColor::HexArgb));
    });
}

// `frame` named `name` in the kit's rounded box.
void styleBoxNamed(QFrame *frame, const QString &name, int radius, const module_kit::KitColor &fill)
{
    // The name is set before the box is styled, the same order as in styleBand().
    frame->setObjectName(name);
    module_kit::styleBox(frame, radius, fill, ui::border);
}

// The start month, day and year of a period, as a small tear-off calendar.
class CalendarBadge : public QWidget
{
public:
    explicit CalendarBadge(const QDate &date, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_date(date)
    {
        setObjectName(QStringLiteral("periodCalendarBadge"));
        setFixedSize(58, 84);
    }

protected:
    // Paints from back to front: the card's surface, the month band, the outline, then three lines
    // of text. For 7 March 2025 they read "MAR", "07" and "2025".
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the centre of the one pixel outline on whole pixels; without
        // it the line would blur and lose its outer half at the widget's edge.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(card, 8, 8);
        p.fillPath(clip, ui::surface());
        p.save();
        // The clip rounds the upper corners of the square month band. It is undone before the
        // outline is drawn, as it would otherwise cut off the half of the line that lies outside
        // the path.
        p.setClipPath(clip);
        p.fillRect(QRectF(0, 0, width(), 25), ui::primary());
        p.restore();
        p.setPen(QPen(ui::border(), 1));
        p.drawPath(clip);
        // The C locale keeps the month name in English whatever the system's language is.
        const QLocale c = QLocale::c();
        p.setPen(Qt::white);
        p.setFont(tilloraFont(11, 700));
        p.drawText(QRectF(0, 0, width(), 25), Qt::AlignCenter,
                   c.toString(m_date, QStringLiteral("MMM")).toUpper());
        p.setPen(ui::text());
        p.setFont(tilloraFont(22, 700));
        p.drawText(QRectF(0, 25, width(), 38), Qt::AlignCenter,
                   QStringLiteral("%1").arg(m_date.day(), 2, 10, QLatin1Char('0')));
        p.setPen(ui::muted());
        p.setFont(tilloraFont(11, 400));
        p.drawText(QRectF(0, 62, width(), 18), Qt::AlignCenter, QString::number(m_date.year()));
    }

private:
    QDate m_date;
};

// Makes a small rounded label in shades of one colour. `fill` and `border` are strengths passed to
// withAlpha() for the background and the outline, while the text takes the colour as it is. A
// border of 0.0 still takes up its one pixel, so tags with and without a visible outline keep the
// same box size.
QLabel *tag(const QString &text, const module_kit::KitColor &color, double fill, double border,
            const QString &name)
{
    auto *l = new QLabel(text);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFont(tilloraFont(11, 600));
    ui::themedSheet(l, [color, fill, border] {
        const QColor c = color.resolve(&ui::text);
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                              "border-radius: 8px; padding: 2px 6px; }")
            .arg(c.name(QColor::HexArgb), ui::withAlpha(c, fill).name(QColor::HexArgb),
                 ui::withAlpha(c, border).name(QColor::HexArgb));
    });
    // A narrow column wraps the tag's words rather than cutting them.
    l->setWordWrap(true);
    // Maximum stops the tag from growing past its size hint, so a short tag does not stretch over
    // a wide column, yet it can still shrink and wrap.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return l;
}

// The radius of 19 in the sheet is half of the fixed side of 38, which makes the square a circle.
// The two numbers have to change together.
QLabel *initialsBadge(const QString &label)
{
    auto *badge = new QLabel(fmt::initials(label));
    badge->setObjectName(QStringLiteral("periodInitialsBadge"));
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(tilloraFont(13, 700));
    ui::themedSheet(badge, [] {
        return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 19px; }")
            .arg(ui::primary().name(QColor::HexArgb),
                 ui::withAlpha(ui::primary(), 0.12).name(QColor::HexArgb));
    });
    return badge;
}

// A cell of the desktop table: fixed width or a flex share.
struct Column
{
    // When `width` is above 0 the column is fixed and `flex` is not read; otherwise `flex` is its
    // share of the width the fixed columns leave.
    QString title;
    int width = 0; // 0: flex
    int flex = 0;
    Qt::Alignment header = Qt::AlignLeft;
};

// The position in this list is the index that desktopRow() passes to addCell(), so a column added
// or moved here needs the same change there. The fixed columns take 70 + 170 = 240 and the flex
// shares add up to 15: with 900 to divide, 660 is left, of which Period gets 4/15, or 176, and
// Status 2/15, or 88.
const QList<Column> &columns()
{
    static const QList<Column> list{
        {QStringLiteral("Period"), 0, 4},
        {QStringLiteral("Date Range"), 0, 3},
        {QStringLiteral("Days"), 70, 0, Qt::AlignRight},
        {QStringLiteral("Status"), 0, 2},
        {QStringLiteral("Opened By"), 0, 3},
        {QStringLiteral("Closed By"), 0, 3},
        {QStringLiteral("Actions"), 170, 0},
    };
    return list;
}

// Wraps `child` in a cell sized by the column at `index`. The header and the rows are separate
// layouts, and their columns line up because both go through here and have the same side margins
// of 8 and no spacing.
void addCell(QHBoxLayout *row, int index, QWidget *child, Qt::Alignment align = Qt::AlignLeft)
{
    const Column &column = columns().at(index);
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("periodCell"));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(child, align == Qt::AlignLeft ? 1 : 0, align | Qt::AlignVCenter);
    if (column.width > 0) {
        cell->setFixedWidth(column.width);
        row->addWidget(cell);
    } else {
        cell->setMinimumWidth(40);
        // Ignored takes the content's size hint out of the sum, so the flex share decides the
        // width. Otherwise a long name would widen its column in one row and push that row out of
        // line with the header.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(cell, column.flex);
    }
}

} // namespace

// The scroll area has to exist before the rebuild at the end, which reads its scroll bar and puts
// the content into it. That first rebuild shows m_data as it is by default, at a width that may
// not be final; a later resize event corrects the layout if needed.
AccountingPeriodsView::AccountingPeriodsView(AccountingPeriodsViewActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("accountingPeriodsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("accountingPeriodsScroll"));
    // The content follows the viewport's width, so labels wrap and flow layouts break their lines
    // instead of needing a horizontal bar, which is switched off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Together with the transparent sheet this lets the page's own background show through behind
    // the cards.
    m_scroll->viewport()->setAutoFillBackground(false);
    // A pull at the top reloads, however short the list.
    TilloraPullRefresh::install(
        m_scroll,
        [this] {
            if (m_actions.reload) m_actions.reload();
        },
        [this] { return m_data.loading; });
    layout->addWidget(m_scroll);
    rebuild();
}

// The width left inside the periods card: both scroll margins, both card insets and 2 more are
// taken off. A view 1000 wide gives 1000 - 32 - 32 - 2 = 934, and this is the number compared with
// kTableFrom.
int AccountingPeriodsView::cardInnerWidth(int viewWidth)
{
    return viewWidth - 2 * kScrollMargin - 2 * kCardInset - 2;
}

// Counts both end days: 1 to 31 January is 30 days apart and gives 31, and a period that starts
// and ends on one day gives 1. QDate::daysTo() returns 0 for an invalid date, so the result is
// then 1 as well.
int AccountingPeriodsView::periodDays(const AccountingPeriod &period)
{
    return int(period.startDate.daysTo(period.endDate)) + 1;
}

// `d` is the number of days left, negative once the end has passed. 3 gives "3 Days Left", 1 gives
// "1 Day Left", 0 gives "Closing Today", -1 gives "1 Day Late" and -4 gives "4 Days Late".
QString AccountingPeriodsView::closingTagText(int d)
{
    if (d >= 1)
        return QStringLiteral("Closing Soon · %1 %2 Left")
            .arg(d)
            .arg(d == 1 ? QStringLiteral("Day") : QStringLiteral("Days"));
    if (d == 0) return QStringLiteral("Closing Today");
    return QStringLiteral("Closing Overdue · %1 %2 Late")
        .arg(-d)
        .arg(d == -1 ? QStringLiteral("Day") : QStringLiteral("Days"));
}

// Compares calendar years alone, with both ends included. A period from July 2024 to June 2025 is
// "Current Year" on any day of 2024 or 2025. identityCell() picks the tag's colour by comparing
// this text, so a change of wording has to be made there too.
QString AccountingPeriodsView::yearTagText(const AccountingPeriod &period, const QDate &today)
{
    const int year = today.year();
    return year >= period.startDate.year() && year <= period.endDate.year()
               ? QStringLiteral("Current Year")
               : QStringLiteral("Previous Year");
}

// Names the buttons in the order they are shown. An open period gets Review; a closed one gets
// Report, Reopen and Lock; one that is neither gets Report alone. The names are also the keys that
// periodActions() matches, and a name without a branch there yields no button.
QStringList AccountingPeriodsView::actionsFor(const AccountingPeriod &period)
{
    QStringList out;
    if (!period.isOpen()) out << QStringLiteral("Report");
    if (period.isOpen()) out << QStringLiteral("Review");
    if (period.isClosed()) out << QStringLiteral("Reopen") << QStringLiteral("Lock");
    return out;
}

// Takes the whole state of the page at once and redraws it. Nothing is merged with the earlier
// data, so a caller that changes one field has to pass the others too.
void AccountingPeriodsView::setData(AccountingPeriodsViewData data)
{
    m_data = std::move(data);
    rebuild();
}

void AccountingPeriodsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The same test as in rebuild(), which sets m_table. Comparing the two avoids making all
    // widgets again for each pixel of a window drag; within one layout the size change is left to
    // the Qt layouts.
    const bool table = cardInnerWidth(event->size().width()) >= kTableFrom;
    if (table != m_table) rebuild();
}

// Makes the content anew from m_data and swaps it into the scroll area. m_table has to be set
// first, because periodsCard() reads it to choose between table and cards.
void AccountingPeriodsView::rebuild()
{
    m_table = cardInnerWidth(width()) >= kTableFrom;
    // Read before the swap, since taking the old content out can reset the bar. It is put back at
    // the end, so that a refresh does not throw the user to the top.
    const int scroll = m_scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountingPeriodsContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kScrollMargin, 8, kScrollMargin, 24);
    column->setSpacing(12);
    // Loading is tested first and hides an error that is still set. The periods and the snapshot
    // appear when neither applies.
    if (m_data.loading) {
        auto *panel = new TilloraLoadingPanel(QStringLiteral("Loading accounting..."), 220);
        panel->setObjectName(QStringLiteral("accountingLoadingPanel"));
        column->addWidget(panel);
    } else if (m_data.error) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load accounting periods"), 220);
        failed->setObjectName(QStringLiteral("accountingErrorPanel"));
        failed->setMessage(*m_data.error);
        // The callback goes over as it is, without the check for empty that the pull to refresh
        // makes.
        failed->setOnRetry(m_actions.reload);
        column->addWidget(failed);
    } else {
        column->addWidget(periodsCard());
        if (m_data.openPeriod)
            column->addWidget(openingSnapshot(m_data.openPeriod->openingSnapshot));
    }
    column->addStretch(1);
    // The old content may hold the button whose press led here: it goes after this event.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // setWidget() would delete the widget it replaces on the spot, which is why the old one is
    // taken out above. The scroll area owns the new content from here on. On the first run there
    // is no old content, and the block above is passed over.
    m_scroll->setWidget(content);
    m_content = content;
    // The scroll bar clamps the value to its range, so shorter content ends up at its own limit.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

// Puts together the heading with its buttons, the range banner and the list. The list's form
// depends on m_data.periods and m_table: the empty state comes first, so the table and its footer
// are built for at least one period.
QWidget *AccountingPeriodsView::periodsCard()
{
    auto *card = ui::box(QStringLiteral("accountingPeriodsCard"), 16);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(0);

    auto *top = new TilloraFlowLayout(nullptr, 8);
    auto *heading = new QWidget(card);
    heading->setMaximumWidth(560);
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 24, 0);
    headingColumn->setSpacing(2);
    headingColumn->addWidget(ui::label(QStringLiteral("Accounting Periods"), 20, 700, {}, heading));
    auto *subtitle =
        ui::label(QStringLiteral("Manage accounting periods, date ranges, status, and period "
                                 "activities."),
                  13, 400, ui::muted, heading);
    subtitle->setWordWrap(true);
    headingColumn->addWidget(subtitle);
    top->addWidget(heading);

    // The card is given as parent at once, because the flow layout these buttons go into has no
    // parent widget until it joins the column further down.
    const auto button = [card](const QString &label, TilloraButtonVariant variant,
                               const QString &icon, const QString &name,
                               std::function<void()> action) {
        auto *b = new TilloraButton(label, std::move(action), variant, icon, card);
        b->setObjectName(name);
        b->setButtonHeight(42);
        return b;
    };
    // New Period gets its callback just when no period is open and no action is running; in the
    // other cases it is handed an empty one. The range buttons do not depend on either.
    const bool newAllowed = !m_data.openPeriod && !m_data.actionRunning;
    top->addWidget(button(QStringLiteral("New Period"), TilloraButtonVariant::primary,
                          QStringLiteral("add"), QStringLiteral("newPeriodButton"),
                          newAllowed ? m_actions.newPeriod : std::function<void()>()));
    top->addWidget(button(m_data.rangeLabel, TilloraButtonVariant::outline,
                          QStringLiteral("calendar_today"), QStringLiteral("rangeButton"),
                          m_actions.pickRange));
    top->addWidget(button(QStringLiteral("Filter"), TilloraButtonVariant::outline,
                          QStringLiteral("filter_list"), QStringLiteral("filterButton"),
                          m_actions.pickRange));
    // The way back to the current year is offered when the range on show is some other one.
    if (!m_data.thisYear)
        top->addWidget(button(QStringLiteral("This Year"), TilloraButtonVariant::outline,
                              QStringLiteral("restart_alt"), QStringLiteral("thisYearButton"),
                              m_actions.thisYear));
    column->addLayout(top);
    column->addSpacing(12);
    column->addWidget(dateRangeBanner());
    column->addSpacing(16);
    if (m_data.periods.isEmpty()) {
        column->addWidget(emptyState());
    } else if (m_table) {
        column->addWidget(desktopTable());
    } else {
        auto *cards = new QVBoxLayout;
        cards->setSpacing(8);
        for (const AccountingPeriod &period : m_data.periods)
            cards->addWidget(mobileCard(period));
        column->addLayout(cards);
    }
    return card;
}

// States the chosen range in words and dates, and how many periods are listed out of the total
// count: 3 listed of 12 reads "3 of 12 period(s)".
QWidget *AccountingPeriodsView::dateRangeBanner()
{
    const QColor primary = ui::primary();
    auto *banner = ui::box(QStringLiteral("accountingRangeBanner"), 8, ui::withAlpha(primary, 0.06),
                           ui::withAlpha(primary, 0.12));
    auto *flow = new TilloraFlowLayout(banner, 12);
    flow->setContentsMargins(12, 10, 12, 10);
    auto *labelRow = new QWidget(banner);
    auto *labelLayout = new QHBoxLayout(labelRow);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(6);
    labelLayout->addWidget(ui::glyph(QStringLiteral("calendar_month"), primary, 18, labelRow));
    labelLayout->addWidget(ui::label(m_data.rangeLabel, 13, 700, primary, labelRow));
    flow->addWidget(labelRow);
    flow->addWidget(ui::label(fmt::detailDate(m_data.rangeStart) + QStringLiteral(" - ") +
                                  fmt::detailDate(m_data.rangeEnd),
                              13, 500, {}, banner));
    auto *count = ui::label(
        QStringLiteral("%1 of %2 period(s)").arg(m_data.periods.size()).arg(m_data.totalCount), 13,
        400, ui::muted, banner);
    count->setObjectName(QStringLiteral("accountingRangeCount"));
    flow->addWidget(count);
    return banner;
}

QWidget *AccountingPeriodsView::emptyState()
{
    auto *empty = ui::box(QStringLiteral("accountingEmptyPeriods"), 12);
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(16, 28, 16, 28);
    column->setSpacing(8);
    column->addWidget(ui::glyph(QStringLiteral("event_note"), ui::muted(), 36, empty), 0,
                      Qt::AlignHCenter);
    // The title names the range, since an empty list says something about that range and not that
    // the business has no periods at all.
    auto *title = ui::label(QStringLiteral("No accounting periods in ") + m_data.rangeLabel, 16,
                            700, {}, empty);
    title->setObjectName(QStringLiteral("accountingEmptyTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = ui::label(QStringLiteral("Change the date range or open a new period to start "
                                          "recording closing history."),
                           13, 400, ui::muted, empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return empty;
}

// Builds the header, one row for each listed period and the footer into a single frame. The margin
// of 1 keeps the bands, which have square corners, off the frame's edge.
QWidget *AccountingPeriodsView::desktopTable()
{
    auto *table = new QFrame;
    styleBoxNamed(table, QStringLiteral("accountingPeriodsTable"), 8, ui::surface);
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *header = new QFrame(table);
    styleBand(header, QStringLiteral("accountingPeriodsHeader"), &ui::tableHeader);
    header->setFixedHeight(46);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->setSpacing(0);
    for (int i = 0; i < columns().size(); ++i) {
        auto *title = ui::label(columns().at(i).title, 12, 600, ui::muted);
        addCell(headerRow, i, title, columns().at(i).header);
    }
    column->addWidget(header);
    for (int i = 0; i < m_data.periods.size(); ++i)
        column->addWidget(desktopRow(m_data.periods.at(i), i));

    auto *footer = new QFrame(table);
    styleBand(footer, QStringLiteral("accountingPeriodsFooter"), &ui::surface);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 10);
    auto *showing = ui::label(QStringLiteral("Showing 1 to %1 of %2 periods")
                                  .arg(m_data.periods.size())
                                  .arg(m_data.totalCount),
                              13, 400, ui::muted, footer);
    showing->setObjectName(QStringLiteral("accountingTableFooterText"));
    footerRow->addWidget(showing, 1);
    // `text` has two uses: on the current square it is the page number to print, on the others it
    // is the name of the icon to draw.
    const auto pager = [footer](const QString &text, bool current) {
        auto *square = new QLabel(footer);
        square->setFixedSize(38, 38);
        square->setAlignment(Qt::AlignCenter);
        if (current) {
            square->setText(text);
            square->setFont(tilloraFont(13, 700));
            ui::themedSheet(square, [] {
                return QStringLiteral("QLabel { color: white; background: %1; "
                                      "border-radius: 8px; }")
                    .arg(ui::primary().name(QColor::HexArgb));
            });
        } else {
            square->setPixmap(TilloraIcons::pixmap(text, ui::muted(), 20));
            ui::themedSheet(square, [] {
                return QStringLiteral("QLabel { background: %1; border: 1px solid %2; "
                                      "border-radius: 8px; }")
                    .arg(ui::surface().name(QColor::HexArgb), ui::border().name(QColor::HexArgb));
            });
        }
        return square;
    };
    footerRow->addWidget(pager(QStringLiteral("chevron_left"), false));
    footerRow->addWidget(pager(QStringLiteral("1"), true));
    footerRow->addWidget(pager(QStringLiteral("chevron_right"), false));
    column->addWidget(footer);
    return table;
}

// Builds one table row, with its cells in the order of columns(). `row` is the position in the
// list and goes to ui::stripe() for the fill, except for an open period, which has a light tint of
// the primary colour instead.
QWidget *AccountingPeriodsView::desktopRow(const AccountingPeriod &period, int row)
{
    auto *frame = new ClickFrame;
    frame->setObjectName(QStringLiteral("periodRow"));
    // Stores the id on the widget, so that a row can be matched to its period from outside without
    // reading its text.
    frame->setProperty("periodId", period.id);
    ui::themedSheet(frame, [open = period.isOpen(), row] {
        const QColor fill = open ? ui::withAlpha(ui::primary(), 0.035) : ui::stripe(row);
        return QStringLiteral("QFrame#periodRow { background: %1; border: none; "
                              "border-top: 1px solid %2; }"
                              "QFrame#periodRow:hover { background: %3; }")
            .arg(fill.name(QColor::HexArgb), ui::border().name(QColor::HexArgb),
                 ui::withAlpha(ui::primary(), 0.06).name(QColor::HexArgb));
    });
    // Asks Qt to repaint the frame when the mouse enters or leaves, which the :hover rule in the
    // sheet depends on.
    frame->setAttribute(Qt::WA_Hover);
    // Leaves room for the tallest set of buttons. The margins of 16 above and below leave about
    // 120, and a closed period's three buttons of 36 with two gaps of 4 need 116.
    frame->setMinimumHeight(152);
    if (!period.isOpen()) {
        // The period is captured by value. The row lives a little longer than the data it came
        // from, as setData() replaces m_data before the old widgets are deleted, and a reference
        // would then point to a period that is gone.
        frame->onDoubleClick = [this, period] {
            if (m_actions.report) m_actions.report(period);
        };
    }
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(0);
    addCell(layout, 0, identityCell(period));
    addCell(layout, 1, dateRangeCell(period));
    addCell(layout, 2, ui::label(QString::number(periodDays(period)), 14, 500), Qt::AlignHCenter);
    addCell(layout, 3, ui::statusPill(period.status));
    addCell(layout, 4, personCell(period.openedByName, period.openedAt));
    addCell(layout, 5, personCell(period.closedByName, period.closedAt));
    addCell(layout, 6, periodActions(period, true));
    return frame;
}

// The narrow form of desktopRow(): it uses the same cells, stacked and flowing instead of in
// columns. A single click opens the report here, where the table takes a double click; an open
// period reacts to neither.
QWidget *AccountingPeriodsView::mobileCard(const AccountingPeriod &period)
{
    auto *frame = new ClickFrame;
    styleBoxNamed(frame, QStringLiteral("periodCard"), 8,
                  period.isOpen()
                      ? module_kit::KitColor([] { return ui::withAlpha(ui::primary(), 0.035); })
                      : module_kit::KitColor(ui::surface));
    frame->setProperty("periodId", period.id);
    if (!period.isOpen()) {
        frame->onClick = [this, period] {
            if (m_actions.report) m_actions.report(period);
        };
    }
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(identityCell(period));
    auto *facts = new TilloraFlowLayout(nullptr, 12);
    facts->addWidget(dateRangeCell(period));
    facts->addWidget(ui::statusPill(period.status));
    facts->addWidget(
        ui::label(QStringLiteral("%1 days").arg(periodDays(period)), 12, 600, ui::muted));
    column->addLayout(facts);
    auto *people = new TilloraFlowLayout(nullptr, 12);
    for (QWidget *cell : {personCell(period.openedByName, period.openedAt),
                          personCell(period.closedByName, period.closedAt)}) {
        // One width for both cells keeps them aligned whether the names are long or short, and
        // tells the flow layout how much room each needs before it starts a new line.
        cell->setFixedWidth(220);
        people->addWidget(cell);
    }
    column->addLayout(people);
    column->addWidget(periodActions(period, false));
    return frame;
}

// The first table column and the head of the mobile card: the calendar badge, the name, the length
// in days and the tags.
QWidget *AccountingPeriodsView::identityCell(const AccountingPeriod &period)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("periodIdentity"));
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new CalendarBadge(period.startDate), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = ui::label(period.name, 14, 700);
    name->setObjectName(QStringLiteral("periodName"));
    name->setWordWrap(true);
    texts->addWidget(name);
    auto *length = ui::label(QStringLiteral("%1 day accounting period").arg(periodDays(period)), 12,
                             400, ui::muted);
    length->setWordWrap(true);
    texts->addWidget(length);
    auto *tags = new TilloraFlowLayout(nullptr, 4);
    // Today's date is read while the cell is built, so the tag follows a change of year at the
    // next rebuild.
    const QString year = yearTagText(period, QDate::currentDate());
    const module_kit::KitColor yearColor = year == QStringLiteral("Current Year")
                                               ? module_kit::KitColor(ui::primary)
                                               : module_kit::KitColor(ui::kBlueGrey);
    tags->addWidget(tag(year, yearColor, 0.12, 0.0, QStringLiteral("periodYearTag")));
    // The period itself decides whether the notice is due; closingTagText() then just words the
    // days left, which may be zero or negative.
    if (period.showClosingNotice())
        tags->addWidget(tag(closingTagText(period.closingDaysLeft()), ui::primary, 0.10, 0.18,
                            QStringLiteral("periodClosingTag")));
    texts->addLayout(tags);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return cell;
}

QWidget *AccountingPeriodsView::dateRangeCell(const AccountingPeriod &period)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(ui::glyph(QStringLiteral("calendar_today"), ui::primary(), 16), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ui::label(fmt::detailDate(period.startDate), 13, 500));
    texts->addWidget(ui::label(QStringLiteral("-"), 12, 400, ui::muted));
    texts->addWidget(ui::label(fmt::detailDate(period.endDate), 13, 500));
    row->addLayout(texts, 1);
    return cell;
}

// Shows who opened or closed a period and when. Both values may be missing, as for a period that
// has not been closed: the name then comes from whatever auditLabel() gives for none, and the
// initials are made from that same label so the two agree.
QWidget *AccountingPeriodsView::personCell(const std::optional<QString> &name,
                                           const std::optional<QDateTime> &at)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("periodPersonCell"));
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString label = fmt::auditLabel(name);
    row->addWidget(initialsBadge(label), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *who = ui::label(label, 13, 600);
    who->setObjectName(QStringLiteral("periodPersonName"));
    texts->addWidget(who);
    texts->addWidget(ui::label(fmt::detailDate(at), 12, 400, ui::muted));
    // The time line is left out without a valid moment. It uses the clock time of the QDateTime as
    // it stands, with no change of time zone here: 14:05 becomes "2:05 PM".
    if (at && at->isValid())
        texts->addWidget(ui::label(QLocale::c().toString(at->time(), QStringLiteral("h:mm AP")), 12,
                                   400, ui::muted));
    row->addLayout(texts, 1);
    return cell;
}

// Builds the buttons that actionsFor() names, or a progress bar in their place while this very
// period is being worked on. `stacked` is the table's form, a column of full width buttons; the
// mobile card passes false and lets them flow.
QWidget *AccountingPeriodsView::periodActions(const AccountingPeriod &period, bool stacked)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("periodActions"));
    if (m_data.busyPeriodId && *m_data.busyPeriodId == period.id) {
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new TilloraLoadingBar(4, std::nullopt, holder);
        bar->setObjectName(QStringLiteral("periodBusyBar"));
        if (!stacked) bar->setFixedWidth(90);
        layout->addWidget(bar, stacked ? 1 : 0, Qt::AlignVCenter | Qt::AlignLeft);
        return holder;
    }
    // This is about an action in progress, not about the period's own status. While one runs, the
    // buttons of the other periods stay in view but get empty callbacks, so a second action cannot
    // be started from them.
    const bool locked = m_data.actionRunning;
    // Binds a callback to its period. The period is copied into the returned function, so it stays
    // valid if the action leads to new data while it is still running.
    const auto gated = [locked](std::function<void(const AccountingPeriod &)> action,
                                const AccountingPeriod &p) -> std::function<void()> {
        if (locked || !action) return {};
        return [action, p] { action(p); };
    };
    QList<TilloraButton *> buttons;
    const auto add = [&](const QString &label, TilloraButtonVariant variant, const QString &icon,
                         std::function<void()> action) {
        auto *b = new TilloraButton(label, std::move(action), variant, icon, holder);
        // The label goes into the object name, as in "periodReopenButton", so a change of label
        // also changes the name by which the button is found.
        b->setObjectName(QStringLiteral("period%1Button").arg(label));
        b->setButtonHeight(36);
        if (stacked) b->setExpanded(true);
        buttons.push_back(b);
    };
    for (const QString &name : actionsFor(period)) {
        if (name == QStringLiteral("Report"))
            add(name, TilloraButtonVariant::outline, QStringLiteral("bar_chart"),
                gated(m_actions.report, period));
        else if (name == QStringLiteral("Review"))
            add(name, TilloraButtonVariant::primary, QStringLiteral("checklist"),
                gated(m_actions.review, period));
        else if (name == QStringLiteral("Reopen"))
            add(name, TilloraButtonVariant::outline, QStringLiteral("lock_open"),
                gated(m_actions.reopen, period));
        else if (name == QStringLiteral("Lock"))
            add(name, TilloraButtonVariant::danger, QStringLiteral("lock"),
                gated(m_actions.lock, period));
    }
    if (stacked) {
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        for (TilloraButton *b : buttons)
            layout->addWidget(b);
        // Keeps the buttons together at the top when the row is taller than they need.
        layout->addStretch(1);
    } else {
        auto *layout = new TilloraFlowLayout(holder, 4);
        for (TilloraButton *b : buttons)
            layout->addWidget(b);
    }
    return holder;
}

// Shows the balances captured when the open period began, as four tiles and a row of notes. It
// does not depend on the chosen date range, so it stays in view even when the list of periods is
// empty.
QWidget *AccountingPeriodsView::openingSnapshot(const AccountingBalancesSnapshot &s)
{
    auto *card = ui::box(QStringLiteral("accountingOpeningSnapshot"), 16);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->addWidget(ui::label(QStringLiteral("Opening Snapshot"), 18, 700, {}, card), 1);
    if (s.capturedAt)
        heading->addWidget(ui::label(fmt::detailDate(s.capturedAt), 13, 400, ui::muted, card));
    column->addLayout(heading);

    struct Metric
    {
        QString icon, label, value, caption;
    };
    // The snapshot's own currency comes first, because its figures were recorded in it; the view's
    // currency stands in when the snapshot names none.
    const QString base = s.baseCurrency.isEmpty() ? m_data.baseCurrency : s.baseCurrency;
    // Account balances and supplier payables are held by currency and go through currencyTotals(),
    // while inventory and receivables are single amounts shown in the base currency.
    const QList<Metric> metrics{
        {QStringLiteral("account_balance_wallet"), QStringLiteral("Account Balances"),
         fmt::currencyTotals(s.moneyTotalsByCurrency, base),
         QStringLiteral("%1 accounts").arg(s.moneyAccountCount)},
        {QStringLiteral("inventory_2"), QStringLiteral("Inventory Value"),
         fmt::money(s.valuationTotalUsd, base),
         QStringLiteral("%1 stock items").arg(s.stockItemCount)},
        {QStringLiteral("people"), QStringLiteral("Receivables"),
         fmt::money(s.receivableTotalUsd, base), QStringLiteral("Customer balances")},
        {QStringLiteral("receipt_long"), QStringLiteral("Supplier Payables"),
         fmt::currencyTotals(s.supplierPayablesByCurrency, base),
         QStringLiteral("%1 open payables").arg(s.supplierPayableCount)},
    };
    auto *grid = new QWidget(card);
    grid->setObjectName(QStringLiteral("accountingSnapshotGrid"));
    auto *gridLayout = new ui::GridLayout(grid);
    for (const Metric &m : metrics) {
        auto *tile = ui::box(QStringLiteral("accountingSnapshotMetric"), 8, {}, {}, grid);
        tile->setMinimumHeight(104);
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(12, 12, 12, 12);
        tileColumn->setSpacing(4);
        tileColumn->addWidget(ui::glyph(m.icon, ui::iconColor(), 20, tile));
        tileColumn->addWidget(ui::label(m.label, 12, 400, ui::muted, tile));
        auto *value = ui::label(m.value, 17, 700, {}, tile);
        value->setObjectName(QStringLiteral("accountingSnapshotValue"));
        value->setWordWrap(true);
        tileColumn->addWidget(value);
        tileColumn->addWidget(ui::label(m.caption, 12, 400, ui::muted, tile));
        gridLayout->addWidget(tile);
    }
    column->addWidget(grid);

    struct Note
    {
        QString icon, text;
        QColor color;
    };
    // Each note is added when its figure is above zero, so a snapshot with nothing to point out
    // has no notes and the row below is left out, along with the spacing it would take.
    QList<Note> notes;
    if (s.negativeStockCount > 0)
        notes.push_back({QStringLiteral("warning_amber"),
                         QStringLiteral("%1 negative stock balance(s)").arg(s.negativeStockCount),
                         ui::kAmber});
    if (fmt::isPositive(s.creditTotalUsd))
        notes.push_back({QStringLiteral("credit_card"),
                         fmt::money(s.creditTotalUsd, base) + QStringLiteral(" customer credits"),
                         ui::kBlue});
    if (s.fxRateCount > 0)
        notes.push_back({QStringLiteral("currency_exchange"),
                         QStringLiteral("%1 FX rate(s) captured").arg(s.fxRateCount), ui::kBlue});
    if (!notes.isEmpty()) {
        auto *noteRow = new QWidget(card);
        noteRow->setObjectName(QStringLiteral("accountingSnapshotNotes"));
        auto *flow = new TilloraFlowLayout(noteRow, 12);
        for (const Note &note : notes) {
            auto *item = new QWidget(noteRow);
            auto *itemRow = new QHBoxLayout(item);
            itemRow->setContentsMargins(0, 0, 0, 0);
            itemRow->setSpacing(4);
            itemRow->addWidget(ui::glyph(note.icon, note.color, 16, item));
            auto *text = ui::label(note.text, 12, 400, ui::muted, item);
            text->setObjectName(QStringLiteral("accountingSnapshotNote"));
            itemRow->addWidget(text);
            flow->addWidget(item);
        }
        column->addWidget(noteRow);
    }
    return card;
}

} // namespace mirvanto
