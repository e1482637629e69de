/*
 * Shows an expense dashboard for a date range and an optional status: a toolbar, key figure tiles,
 * a trend chart, a category donut and a ranking. load() reads the currency settings, the expense
 * rows and the recurring templates into fields. render() then throws the body away and builds a
 * new one from those fields, so a builder holds no state between renders. Range changes, status
 * changes, retries and refreshes all go through load(). Each load takes a ticket, and a reply is
 * used only while its ticket is current and the page still exists.
 */
#include "features/admin/expenses/expenses_dashboard_page.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/chart_steps.h"
#include "core/utils/number_format.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace expense_dashboard;

namespace {

constexpr int kAnimationMs = 150;

// Callers must allow for a null result. trendChart() then shows a message in place of the chart,
// while categoryChart() leaves out the donut and keeps its legend.
const ChartsApi *charts()
{
    return loadableModule<ChartsApi>(kChartsModule, kChartsEntry);
}

// Formats with no decimals. The formatter is given a double, which holds every 32-bit int exactly,
// so no count is rounded on the way.
QString countText(int n)
{
    return NumberFormat::fixed(0).format(double(n));
}

QLabel *muted(const QString &text, int px, QWidget *parent)
{
    return expenses_ui::label(text, px, 400, module_kit::muted, parent);
}

// Stands in for a chart or a list that has nothing to show. The object name is set per use, so
// each empty state can be told from the others.
QLabel *centred(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = expenses_ui::label(text, 13, 500, module_kit::muted, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A glyph in a colour of its own.
class AccentGlyph : public QWidget
{
public:
    // The colour is fixed at construction and not read again from the theme, so a different colour
    // needs a new widget, which each render() creates.
    AccentGlyph(QString icon, QColor colour, int size, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_colour(std::move(colour))
        , m_size(size)
    {
        setFixedSize(size, size);
        // Clicks and hover pass through the glyph to whatever lies beneath it, so the glyph takes
        // no part in mouse handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), m_icon, m_colour, m_size);
    }

private:
    QString m_icon;
    QColor m_colour;
    int m_size;
};

// The ranking's bar: a rounded track filled from the left over `fill` of its width.
class RankBar : public QWidget
{
public:
    // The fill is clamped, so a share below 0 draws as an empty track and one above 1 as a full
    // one; fill() returns the clamped value and not the argument.
    RankBar(double fill, QColor glow, QWidget *parent)
        : QWidget(parent)
        , m_fill(std::clamp(fill, 0.0, 1.0))
        , m_glow(std::move(glow))
    {
        setFixedHeight(16);
        setMinimumWidth(40);
        // Takes whatever width the row's stretch factors leave but keeps its height of 16, so bars
        // in different rows stay equally thick.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The palette is read at each paint, so a repaint follows the current theme. The glow
        // colour is the exception: it was handed over at construction.
        const QColor primary = ThemeController::palette().primary;
        const QColor secondary = ThemeController::palette().secondary;
        // Inset by half a pixel on each side, so the antialiased edge of the track stays inside
        // the widget and is not cut off.
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(expenses_ui::withAlpha(primary, 0.08));
        p.drawRoundedRect(track, 8, 8);
        // With nothing to fill, only the pale track remains; the glow below would otherwise still
        // draw a sliver, since it is wider than the bar.
        if (m_fill <= 0) return;
        QRectF bar = track;
        bar.setWidth(std::max(track.height(), track.width() * m_fill));
        if (track.width() * m_fill < track.height()) bar.setWidth(track.width() * m_fill);
        // The gradient spans the filled part and not the track, so a short bar runs through the
        // same colours as a long one and also ends in the full primary colour.
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, expenses_ui::withAlpha(primary, 0.32));
        gradient.setColorAt(0.5, expenses_ui::withAlpha(secondary, 0.76));
        gradient.setColorAt(1, primary);
        // A soft glow in the row's colour under the fill.
        p.setBrush(expenses_ui::withAlpha(m_glow, 0.16));
        // Reaches 1.5 pixels past the bar on the right and at the bottom. That rim is what stays
        // visible once the gradient is painted over it, so the glow has to be drawn first.
        p.drawRoundedRect(bar.adjusted(0, -0.5, 1.5, 1.5), 8, 8);
        p.setBrush(gradient);
        p.drawRoundedRect(bar, 8, 8);
    }

private:
    double m_fill;
    QColor m_glow;
};

// A row with only a border at the bottom.
class BottomBorder : public QWidget
{
public:
    explicit BottomBorder(QWidget *parent)
        : QWidget(parent)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Covers just the last pixel row of the widget. Layouts placed inside leave one extra
        // pixel at the bottom, so their content does not lie on the line.
        p.fillRect(QRect(0, height() - 1, width(), 1), OperationsThemeColors::operationsBorder());
    }
};

// The steps after a wait take their values as parameters: a coroutine's parameters live in its
// frame, where a lambda's captures would go with the lambda (a field or sheet that is deleted
// while the load runs).
QCoro::Task<> applyRange(QPointer<ExpensesDashboardPage> page, QDate start, QDate end,
                         std::function<void()> after)
{
    // The pointer is checked before the first use, because the page is held weakly and nothing
    // here keeps it alive.
    if (!page) co_return;
    // An invalid start date is the signal for a reset: the clear handler in rangeField() passes
    // two null dates, which leads to the current month.
    if (start.isValid()) {
        QCoro::Task<> setting = page->setDateRange(start, end);
        co_await std::move(setting);
    } else {
        QCoro::Task<> resetting = page->resetDateRange();
        co_await std::move(resetting);
    }
    // Checked again because the page may have been deleted during the wait. load() turns its own
    // failures into an error view, so `after` also runs when the request failed, and not just
    // after a good reply.
    if (page && after) after();
}

} // namespace

// The page starts on the month that contains today, with no load needed to find the range. The
// layout has no margins of its own; placeFloating() later adds one at the bottom for the button.
ExpensesDashboardPage::ExpensesDashboardPage(ExpensesAccess access, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
    , m_range(monthRangeFor(QDate::currentDate()))
{
    setObjectName(QStringLiteral("expensesDashboardPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The button exists only for users who may create expenses, so placeFloating() and buildBody()
    // test the pointer. It is a child of the page and not of the body, which lets it outlive the
    // body swaps in render().
    if (m_access.canCreate()) {
        m_floating = new TilloraButton(
            QStringLiteral("Expense"), [this] { showExpenseCreateTypeDialog(this, m_access); },
            TilloraButtonVariant::primary, QStringLiteral("add"), this);
        m_floating->setObjectName(QStringLiteral("expensesDashboardNewExpense"));
        m_floating->setButtonHeight(44);
    }

    // Passing the page as context object ends the connection when the page is destroyed, so the
    // captured `this` is not used after that.
    connect(&expensesRefreshSignal(), &ChangeCounter::changed, this,
            [this] { handleExpensesChanged(); });
    // Comes last because it is handed callbacks to render() and load(), which rely on the layout
    // and the floating button set up above.
    expenses_ui::startPage(
        this, m_access.canViewDashboard(), &m_loading, [this] { render(); }, [this] { load(); });
}

// Worked out from the loaded rows at each call, with nothing cached, so it cannot lag behind
// m_rows. The namespace is spelled out because this method's own name hides the free function;
// ranking() does the same.
KeyFigures ExpensesDashboardPage::keyFigures() const
{
    return expense_dashboard::keyFigures(m_rows, m_templates, m_currencies);
}

QList<CategoryGroup> ExpensesDashboardPage::groups() const
{
    return groupRows(m_rows, m_currencies);
}

// The groups hold amounts in the base currency, and the lambda converts them to the display
// currency for the ranking. This is why buildRanking() later formats `amount` with the display
// currency as its source, while other views pass the base currency.
QList<RankedCategory> ExpensesDashboardPage::ranking() const
{
    const ExpensesCurrencyData data = ExpensesCurrency::of(this);
    const QString base = m_currencies.base;
    return expense_dashboard::ranking(
        groups(), [&](Decimal b) { return data.valueInDisplayCurrency(b, base); });
}

QList<TrendPoint> ExpensesDashboardPage::trend() const
{
    return dailyTrend(m_rows, m_currencies);
}

// ---- loading ----------------------------------------------------------------------------------

QCoro::Task<> ExpensesDashboardPage::load()
{
    // Without the right to view, nothing is requested and no field changes, so buildBody() keeps
    // showing the unavailable page.
    if (!m_access.canViewDashboard()) co_return;
    // The page can be deleted during any of the waits below. Checks after a wait test this pointer
    // first, since m_loads is itself a member and must not be read once the page is gone.
    QPointer self(this);
    // Taking a new ticket makes the tickets of loads still running outdated. If the user picks
    // March and then April before March has answered, the March reply fails isCurrent() and is
    // dropped, whichever reply arrives last.
    const int ticket = m_loads.next();
    ++m_loadsStarted;
    // This load fetches the latest data anyway, so a reload remembered while the page was hidden
    // is no longer needed.
    m_stale = false;
    // Both fields must be set before render(): buildBody() looks at the loading flag first and
    // then at the error. This shows the loading panel at once, before the first wait.
    m_loading = true;
    m_error.reset();
    render();
    try {
        QCoro::Task<TilloraCurrencyBundle> reading = TilloraCurrencies::businessBundle();
        const TilloraCurrencyBundle bundle = co_await std::move(reading);
        // A newer load has taken over, or the page is gone. Leaving here saves the two requests
        // below, and leaves the loading flag alone because it now belongs to the newer load.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // The range and status are read only after the ticket check. Their setters start a load of
        // their own, which replaces the ticket, so the values here still match this load.
        ExpensesListQuery query;
        query.from = m_range.start;
        query.to = m_range.end;
        // No chosen status becomes an empty string in the query.
        query.status = m_status.value_or(QString());
        // The base currency goes into the query only if the settings were really read; otherwise
        // the field keeps its default.
        if (bundle.settingsRead) query.baseCurrency = bundle.settings.baseCurrency;
        // Both tasks are created before either is awaited. QCoro tasks start running when called,
        // so the two requests overlap and the wait is about as long as the slower one, not the sum
        // of both.
        QCoro::Task<QList<QJsonObject>> rowsTask = m_api.list(query);
        QCoro::Task<QList<QJsonObject>> templatesTask = m_api.recurringExpenses();
        // The replies go into locals first. If either request throws, control jumps to the catch
        // block with the fields untouched, so rows of one load are not mixed with templates of
        // another.
        QList<QJsonObject> rows = co_await std::move(rowsTask);
        QList<QJsonObject> templates = co_await std::move(templatesTask);
        // A reply of an older load is dropped: a newer range, status or refresh asked again.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // There is no wait between here and render(), so currencies, rows and templates change
        // together and the builders see one consistent set.
        m_currencies = Currencies::fromSettings(bundle.settings);
        m_rows = sortedRows(std::move(rows));
        m_templates = std::move(templates);
        m_loading = false;
        render();
    } catch (...) {
        // Failures are subject to the same test as replies: an error of an outdated load must not
        // cover the result of a newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_loading = false;
        // The exception is only available through std::current_exception() while the handler is
        // active, so the message is made here and stored as text. The rows of the last good load
        // stay in place, but the error view hides them.
        m_error = tilloraErrorMessage(std::current_exception(), QStringLiteral("Request failed"));
        render();
    }
}

QCoro::Task<> ExpensesDashboardPage::setDateRange(QDate start, QDate end)
{
    if (!m_access.canViewDashboard()) co_return;
    // The range is stored before load() is called, because load() renders the toolbar and builds
    // its query from m_range.
    m_range = cleanRange(start, end);
    QCoro::Task<> loading = load();
    // The task ends when the load has ended, either way. No member is touched after this wait, so
    // it does no harm if the page has been deleted meanwhile.
    co_await std::move(loading);
}

QCoro::Task<> ExpensesDashboardPage::resetDateRange()
{
    // Today is read at each call, so a page left open past the end of a month resets to the new
    // month and not to the one it was opened in.
    const DateRange month = monthRangeFor(QDate::currentDate());
    QCoro::Task<> setting = setDateRange(month.start, month.end);
    co_await std::move(setting);
}

QCoro::Task<> ExpensesDashboardPage::setStatusFilter(std::optional<QString> status)
{
    if (!m_access.canViewDashboard()) co_return;
    // An empty optional takes the status filter off. The range is kept, so the two filters can be
    // changed independently.
    m_status = std::move(status);
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

void ExpensesDashboardPage::handleExpensesChanged()
{
    if (!m_access.canViewDashboard()) return;
    // Covered by another page of the module: reload when it comes back into view.
    if (!isVisible()) {
        // Several changes while hidden collapse into this one flag and cost a single reload when
        // the page is shown again.
        m_stale = true;
        return;
    }
    load();
}

void ExpensesDashboardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale) {
        // Cleared before the reload is queued, so a second show event arriving before the timer
        // fires does not queue another one.
        m_stale = false;
        QPointer self(this);
        // load() renders at once and replaces the body, so it is put off until control is back in
        // the event loop and does not run in the middle of the show event. The context object
        // cancels the call if the page is destroyed first.
        QTimer::singleShot(0, this, [self] {
            if (self) self->load();
        });
    }
    placeFloating();
}

void ExpensesDashboardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A rebuild is needed only when the width crosses between the compact and the wide layout.
    // Other size changes are left to the layouts, which spares a full rebuild for each step of a
    // window drag.
    if (m_renderedCompact != isCompact()) render();
    placeFloating();
}

void ExpensesDashboardPage::placeFloating()
{
    // The same margin sets the button's distance and the band kept free for it. For a button 44
    // high, a wide page ends 44 + 20 + 8 = 72 pixels above the bottom, a compact one 44 + 14 + 8 =
    // 66.
    const int margin = isCompact() ? 14 : 20;
    if (m_floating) {
        // The page ends above the floating button's band: the button lies over nothing it
        // shows, at the top or scrolled to the end.
        m_floating->adjustSize();
        layout()->setContentsMargins(0, 0, 0, m_floating->height() + margin + 8);
    }
    expenses_ui::placeFloating(this, m_floating, margin);
}

// ---- the view ---------------------------------------------------------------------------------

void ExpensesDashboardPage::render()
{
    const bool compact = isCompact();
    // Stored before the body is swapped, so that a resize arriving during the swap is compared
    // with the layout now being built and does not start another render.
    m_renderedCompact = compact;
    expenses_ui::replaceBody(this, m_body, buildBody(compact));
    placeFloating();
}

// The checks run in order of precedence: missing access, then loading, then an error, then the
// content. While a load runs the old figures are therefore not shown, and the content is built
// only after the last load has succeeded.
QWidget *ExpensesDashboardPage::buildBody(bool compact)
{
    if (!m_access.canViewDashboard())
        return expenses_ui::unavailablePage(
            QStringLiteral("expensesDashboardUnavailable"),
            QStringLiteral("Expense dashboard is not available for this account."));
    if (m_loading) {
        auto *panel = new TilloraLoadingPanel(QStringLiteral("Loading expense dashboard..."), 260);
        panel->setObjectName(QStringLiteral("expensesDashboardLoading"));
        return panel;
    }
    if (m_error) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(compact ? 8 : 14, 14, compact ? 8 : 14, 14);
        auto *box = expenses_ui::box(QStringLiteral("expensesDashboardError"), 12, {}, {}, page);
        expenses_ui::styleBox(box, 12, expenses_ui::withAlpha(theme_role::danger(), 0.08),
                              expenses_ui::withAlpha(theme_role::danger(), 0.35));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        row->addWidget(
            new AccentGlyph(QStringLiteral("error_outline"), theme_role::danger(), 22, box));
        auto *text = expenses_ui::label(*m_error, 13, 500, {}, box);
        text->setObjectName(QStringLiteral("expensesDashboardErrorText"));
        // Error texts vary in length. With wrapping and the stretch on the next line, a long one
        // grows downwards and does not push the retry button out of the row.
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"), [this] { load(); }, TilloraButtonVariant::outline,
            QStringLiteral("refresh"), box);
        retry->setObjectName(QStringLiteral("expensesDashboardRetry"));
        retry->setButtonHeight(44);
        row->addWidget(retry);
        column->addWidget(box);
        column->addStretch(1);
        return page;
    }

    QScrollArea *scroll = expenses_ui::transparentScroll(QStringLiteral("expensesDashboardScroll"));
    // A pull at the top reloads, however short the page.
    TilloraPullRefresh::install(
        scroll, [this] { load(); }, [this] { return m_loading; });
    // Has no parent until setWidget() below, where the scroll area takes ownership. Its layout is
    // in place before that call, as QScrollArea requires.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("expensesDashboardContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // The gap at the bottom is 96 only on a compact page without a floating button, and 24 in the
    // other cases.
    const int side = compact ? 8 : 14;
    // The floating button has a band of its own below the page (placeFloating).
    column->setContentsMargins(side, compact ? 8 : 14, side, compact && !m_floating ? 96 : 24);
    column->setSpacing(10);
    column->addWidget(buildToolbar(compact, content));
    column->addWidget(buildKpis(compact, content));
    column->addWidget(buildCharts(compact, content));
    column->addWidget(buildRanking(compact, content));
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *ExpensesDashboardPage::rangeField(QWidget *parent, std::function<void()> afterChange)
{
    auto *field =
        new TilloraDateRangeField(QStringLiteral("Date range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{m_range.start, m_range.end}, parent);
    // Bounds the choice to five whole years back and three ahead: in 2030 that is 2025-01-01 to
    // 2033-12-31.
    const int year = QDate::currentDate().year();
    field->setBounds(QDate(year - 5, 1, 1), QDate(year + 3, 12, 31));
    QPointer self(this);
    // Picking a range leads to load(), which renders before its first wait and so replaces the
    // toolbar this field sits in. The handler therefore passes on copies of the dates and a weak
    // page pointer, and nothing that belongs to the field.
    connect(field, &TilloraDateRangeField::rangeChanged, this,
            [self, afterChange](const TilloraDateRange &range) {
                applyRange(self, range.start, range.end, afterChange);
            });
    // Null dates make applyRange() go back to the current month, so clearing the field does not
    // leave the page without a range.
    field->setOnCleared([self, afterChange] { applyRange(self, {}, {}, afterChange); });
    return field;
}

QWidget *ExpensesDashboardPage::buildToolbar(bool compact, QWidget *parent)
{
    auto *card = expenses_ui::box(QStringLiteral("expensesDashboardToolbar"), 12, {}, {}, parent);
    const QString dates = m_range.start.toString(QStringLiteral("yyyy-MM-dd")) +
                          QStringLiteral(" to ") +
                          m_range.end.toString(QStringLiteral("yyyy-MM-dd"));
    auto *title =
        expenses_ui::label(QStringLiteral("Expense Overview"), compact ? 16 : 18, 700, {}, card);
    title->setObjectName(QStringLiteral("expensesDashboardTitle"));
    auto *rangeText = muted(
        compact ? dates : QStringLiteral("Track spending by category for ") + dates, 12, card);
    rangeText->setObjectName(QStringLiteral("expensesDashboardRangeText"));
    rangeText->setWordWrap(true);

    auto *range = rangeField(card);
    range->setObjectName(QStringLiteral("expensesDashboardRange"));
    if (!compact) range->setFixedWidth(278);
    // Stays null while the range already is the current month, as the button would change nothing.
    // Both layouts below test it before adding it.
    TilloraButton *thisMonth = nullptr;
    if (!isCurrentMonth(m_range, QDate::currentDate())) {
        thisMonth = new TilloraButton(
            QStringLiteral("This month"), [this] { resetDateRange(); },
            TilloraButtonVariant::outline, QStringLiteral("calendar_month"), card);
        thisMonth->setObjectName(QStringLiteral("expensesDashboardThisMonth"));
        thisMonth->setButtonHeight(40);
    }
    auto *pill = new QFrame(card);
    pill->setObjectName(QStringLiteral("expensesDashboardStatusPill"));
    // A radius of 20 is half the fixed height of 40, which gives the pill its fully round ends.
    expenses_ui::styleBox(pill, 20, module_kit::tableHeader, {});
    pill->setFixedHeight(40);
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 0, 14, 0);
    pillRow->setSpacing(6);
    pillRow->addWidget(new TilloraIcon(QStringLiteral("checklist"), 18, true, pill));
    auto *pillText = expenses_ui::label(statusLabel(m_status), 13, 600, {}, pill);
    pillText->setObjectName(QStringLiteral("expensesDashboardStatusText"));
    pillRow->addWidget(pillText);
    auto *filters = new TilloraButton(
        QStringLiteral("Filters"), [this] { openFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("filter_list"), card);
    filters->setObjectName(QStringLiteral("expensesDashboardFilters"));
    filters->setButtonHeight(40);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { load(); }, card);
    refresh->setObjectName(QStringLiteral("expensesDashboardRefresh"));
    refresh->setBoxSize(40);
    refresh->setGlyphSize(20);

    auto *actions = new QWidget(card);
    auto *flow = new TilloraFlowLayout(actions, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The compact card stacks its parts and puts the status pill first. The range field gets a
    // minimum width from the page width less page margins, card margins and scroll bar room: at
    // 360 that is 360 - 16 - 24 - 16 = 304, and it does not drop below 200.
    if (compact) {
        flow->addWidget(pill);
        flow->addWidget(range);
        if (thisMonth) flow->addWidget(thisMonth);
        flow->addWidget(filters);
        flow->addWidget(refresh);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        column->addWidget(title);
        column->addWidget(rangeText);
        column->addSpacing(4);
        column->addWidget(actions);
        // The whole width of the card (less the scroll bar's room).
        range->setMinimumWidth(std::max(200, width() - 2 * 8 - 24 - 16));
    } else {
        flow->setRowAlignment(Qt::AlignRight);
        flow->addWidget(range);
        if (thisMonth) flow->addWidget(thisMonth);
        flow->addWidget(pill);
        flow->addWidget(filters);
        flow->addWidget(refresh);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(rangeText);
        // Texts and actions share the width 2 to 3. When the actions do not fit in their part, the
        // flow layout wraps them into a further row, aligned right.
        row->addLayout(texts, 2);
        row->addWidget(actions, 3);
    }
    return card;
}

QWidget *ExpensesDashboardPage::buildKpis(bool compact, QWidget *parent)
{
    const KeyFigures k = keyFigures();
    const ExpensesCurrencyData data = ExpensesCurrency::of(this);
    const QString base = m_currencies.base;
    struct Card
    {
        QString name, title, value, caption, icon;
        QColor accent;
    };
    // The money values are totals in the base currency, so the base is named as their source. The
    // last tile shows counts instead, and it does not follow the filters: the templates are
    // requested without range or status.
    const QList<Card> cards{
        {QStringLiteral("Total"), QStringLiteral("Total Expenses"), data.money(k.total, base, true),
         countText(k.entries) + QStringLiteral(" entries"), QStringLiteral("receipt_long"),
         kPrimary},
        {QStringLiteral("Approved"), QStringLiteral("Approved"), data.money(k.approved, base, true),
         countText(k.posted) + QStringLiteral(" posted"), QStringLiteral("verified"),
         theme_role::success()},
        {QStringLiteral("Draft"), QStringLiteral("Draft"), data.money(k.draft, base, true),
         countText(k.waiting) + QStringLiteral(" waiting"), QStringLiteral("edit_note"),
         theme_role::warning()},
        {QStringLiteral("Templates"), QStringLiteral("Monthly Templates"),
         countText(k.activeTemplates), countText(k.templates) + QStringLiteral(" total setup"),
         QStringLiteral("event_repeat"), theme_role::info()},
    };
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("expensesDashboardKpis"));
    // Works on the width the grid is given. A wide page with a grid of 980 gets four columns at
    // ratio 2.35, one of 979 gets two at 1.55, and a compact page has two at 1.75 whatever its
    // width.
    const auto columns = [compact](int width) { return !compact && width >= 980 ? 4 : 2; };
    const auto ratio = [compact](int columnCount) {
        if (columnCount == 4) return 2.35;
        return compact ? 1.75 : 1.55;
    };
    auto *layout = new TilloraRatioGridLayout(columns, ratio, compact ? 6 : 10, grid);
    layout->setContentsMargins(0, 0, 0, 0);
    // Handed to the tile as its label factory, so long amounts are shortened with an ellipsis. A
    // line without a colour of its own passes an invalid QColor.
    const auto elided = [](const QString &text, const module_kit::MetricLine &look,
                           QWidget *parent) -> QLabel * {
        const QColor colour = look.color.isSet() ? look.color.resolve(&module_kit::text) : QColor();
        return new expenses_ui::ElidedLabel(text, int(look.px), look.weight, colour, parent);
    };
    for (const Card &c : cards) {
        module_kit::MetricTileSpec spec;
        // The short name is part of three object names: the tile, its value and its caption. It
        // must stay unique among the cards, for example expensesKpiDraft, expensesKpiValueDraft
        // and expensesKpiCaptionDraft.
        spec.objectName = QStringLiteral("expensesKpi") + c.name;
        spec.label = c.title;
        spec.value = c.value;
        spec.detail = c.caption;
        spec.labelLine = {12, 500, OperationsThemeColors::operationsMuted()};
        spec.valueLine = {double(compact ? 17 : 20), 700, OperationsThemeColors::operationsText(),
                          false, QStringLiteral("expensesKpiValue") + c.name};
        spec.detailLine = {11, 400, OperationsThemeColors::operationsMuted(), false,
                           QStringLiteral("expensesKpiCaption") + c.name};
        spec.radius = 12;
        spec.margins = compact ? QMargins(10, 10, 10, 10) : QMargins(14, 12, 14, 12);
        spec.icon = c.icon;
        spec.iconColor = c.accent;
        spec.iconSquare.side = compact ? 34 : 40;
        spec.iconSquare.glyph = compact ? 18 : 22;
        spec.iconSquare.radius = 10;
        spec.iconSquare.leading = true;
        spec.iconSquare.atTop = true;
        spec.rowSpacing = compact ? 8 : 12;
        spec.lineSpacing = compact ? 2 : 4;
        spec.makeLabel = elided;
        QFrame *card = module_kit::metricTile(spec, grid);
        layout->addWidget(card);
    }
    return grid;
}

QWidget *ExpensesDashboardPage::buildCharts(bool compact, QWidget *parent)
{
    const ExpensesCurrencyData data = ExpensesCurrency::of(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("expensesDashboardCharts"));
    // The casts give both branches of the conditional the same type, which it needs, as neither
    // layout class converts to the other.
    QBoxLayout *layout = compact ? static_cast<QBoxLayout *>(new QVBoxLayout(box))
                                 : static_cast<QBoxLayout *>(new QHBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const int height = compact ? 190 : 210;
    // Wraps a finished chart, or the label standing in for it, in a titled card. The chart arrives
    // without a parent and is adopted here; the fixed height keeps both cards' chart areas equal
    // even when one holds only a message.
    const auto shell = [box, height](const QString &name, const QString &title,
                                     const QString &subtitle, QWidget *chart) {
        auto *panel = expenses_ui::box(name, 12, {}, {}, box);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(0);
        column->addWidget(expenses_ui::label(title, 14, 700, {}, panel));
        column->addSpacing(4);
        auto *sub = muted(subtitle, 12, panel);
        sub->setWordWrap(true);
        column->addWidget(sub);
        column->addSpacing(8);
        chart->setParent(panel);
        chart->setFixedHeight(height);
        column->addWidget(chart);
        return panel;
    };
    // Side by side, the trend takes two parts of the width and the categories one. Aligning to the
    // top lets each card keep its own height when a subtitle wraps in just one of them.
    layout->addWidget(shell(QStringLiteral("expensesTrendCard"),
                            QStringLiteral("Daily Expense Trend"),
                            QStringLiteral("Approved and draft expenses in the selected range"),
                            trendChart(compact, nullptr)),
                      2, Qt::AlignTop);
    layout->addWidget(shell(QStringLiteral("expensesCategoryCard"),
                            QStringLiteral("Expenses by Category"),
                            QStringLiteral("Top categories by ") + data.displayCurrencyLabel() +
                                QStringLiteral(" value"),
                            categoryChart(nullptr)),
                      1, Qt::AlignTop);
    return box;
}

QWidget *ExpensesDashboardPage::trendChart(bool, QWidget *parent)
{
    const QList<TrendPoint> points = trend();
    // An empty range is checked before the chart module, so having no data is reported as such
    // even where the module cannot be loaded.
    if (points.isEmpty())
        return centred(QStringLiteral("No expense trend"), QStringLiteral("expensesTrendEmpty"),
                       parent);
    const ChartsApi *api = charts();
    if (!api)
        return centred(QStringLiteral("The chart could not be shown."),
                       QStringLiteral("expensesTrendUnavailable"), parent);
    const ExpensesCurrencyData data = ExpensesCurrency::of(this);
    const QColor primary = ThemeController::palette().primary;
    ChartLine line;
    line.colour = primary;
    line.fill = expenses_ui::withAlpha(primary, 0.08);
    line.width = 2.2;
    QList<double> ys;
    // The x value is the position in the list and not the date, so neighbouring points are equally
    // far apart. The labels further down turn positions back into dates.
    for (int i = 0; i < points.size(); ++i) {
        const double y = data.chartValueFromBase(points.at(i).amount);
        line.points << QPointF(i, y);
        ys << y;
    }
    // The scale comes from the real daily values and must be taken before the next step, which
    // replaces the points with those of the curve.
    const TrendScale scale = trendScale(ys);
    // The curve is worked out here so that the filled area follows it exactly.
    line.points = smoothCurve(line.points);
    ChartLines lines;
    lines.lines = {line};
    // The points already lie on the curve, so the chart must join them directly; smoothing again
    // would pull the line away from them.
    lines.smooth = false;
    lines.bottom = 0;
    lines.top = scale.top;
    // A single point would give 1 - 1 = 0 and an axis with no length, so the maximum is at least
    // 1.
    lines.xMax = std::max(1, int(points.size()) - 1);
    // Rounded and not cut off, because a division of doubles may come out just under a whole
    // number. A top of 100 with a step of 25 gives 4, and the loop then writes five labels: 0, 25,
    // 50, 75 and 100. The step must not be zero.
    const int gridLines = int(std::lround(scale.top / scale.step));
    for (int i = 0; i <= gridLines; ++i)
        lines.yLabels.push_back(
            {chart_steps::axisLabel(i * scale.step, scale.step), i * scale.step});
    // Only some positions get a date, and each must be a valid index into the points, since it is
    // used for the lookup as well as for the place on the axis.
    for (int at : labelledPositions(int(points.size())))
        lines.xLabels.push_back({dayLabel(points.at(at).date), double(at)});
    lines.labelsFont = AppTextStyles::caption().withSize(9).font();
    lines.grid = OperationsThemeColors::operationsBorder();
    lines.labels = OperationsThemeColors::operationsMuted();
    lines.margins = QMargins(0, 4, 4, 0);
    QWidget *view = api->createLines(lines, kAnimationMs, parent);
    view->setObjectName(QStringLiteral("expensesTrendChart"));
    return view;
}

QWidget *ExpensesDashboardPage::categoryChart(QWidget *parent)
{
    // Each section takes its colour by index from the list below, which has five entries, so
    // donut() must not return more than five. Allowing more sections means adding colours too.
    const QList<DonutSection> sections = donut(groups());
    if (sections.isEmpty())
        return centred(QStringLiteral("No category split"), QStringLiteral("expensesSplitEmpty"),
                       parent);
    const ExpensesCurrencyData data = ExpensesCurrency::of(this);
    const QList<QColor> colours{ThemeController::palette().primary,
                                ThemeController::palette().secondary, theme_role::success(),
                                theme_role::warning(), theme_role::info()};
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("expensesSplit"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Without the module the donut is simply missing, and the legend with its amounts takes the
    // whole row.
    if (const ChartsApi *api = charts()) {
        ChartDonut chart;
        for (int i = 0; i < sections.size(); ++i) {
            // Amounts stay in the base currency here: only their proportions matter for the
            // slices. The legend converts them for display.
            chart.values << sections.at(i).base.toDouble();
            chart.colours << expenses_ui::withAlpha(colours.at(i), 0.82);
            chart.titles << sections.at(i).title;
        }
        chart.border = OperationsThemeColors::operationsSurface();
        chart.borderWidth = 2;
        // The hole comes to 42 / 88, or about 0.48.
        chart.holeSize = 42.0 / (42.0 + 46.0);
        chart.titleColour = Qt::white;
        QFont font = AppTextStyles::caption().withSize(10).font();
        font.setBold(true);
        chart.titleFont = font;
        QWidget *view = api->createDonut(chart, kAnimationMs, box);
        view->setObjectName(QStringLiteral("expensesSplitChart"));
        view->setMinimumWidth(90);
        row->addWidget(view, 1);
    }
    auto *legendBox = new QWidget(box);
    legendBox->setObjectName(QStringLiteral("expensesSplitLegend"));
    auto *legend = new QVBoxLayout(legendBox);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(8);
    // Together with the stretch after the loop this centres the entries vertically beside the
    // donut.
    legend->addStretch(1);
    for (int i = 0; i < sections.size(); ++i) {
        auto *entry = new QWidget(legendBox);
        auto *line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *dot = new QLabel(entry);
        dot->setFixedSize(9, 9);
        // Captures a copy of the colour, as the list is local to this method and a reference would
        // dangle if the sheet were built again later. The name includes alpha, in the #AARRGGBB
        // form that Qt style sheets accept.
        module_kit::themedSheet(dot, [colour = colours.at(i)] {
            return QStringLiteral("background: %1; border-radius: 4px;")
                .arg(colour.name(QColor::HexArgb));
        });
        line->addWidget(dot, 0, Qt::AlignVCenter);
        line->addWidget(new expenses_ui::ElidedLabel(sections.at(i).label, 12, 500,
                                                     OperationsThemeColors::operationsText(),
                                                     entry),
                        1);
        auto *amount = expenses_ui::label(data.money(sections.at(i).base, m_currencies.base, false),
                                          12, 700, {}, entry);
        amount->setObjectName(QStringLiteral("expensesSplitAmount%1").arg(i));
        line->addWidget(amount);
        legend->addWidget(entry);
    }
    legend->addStretch(1);
    row->addWidget(legendBox, 1);
    return box;
}

QWidget *ExpensesDashboardPage::buildRanking(bool compact, QWidget *parent)
{
    auto *card = expenses_ui::box(QStringLiteral("expensesRanking"), 12, {}, {}, parent);
    auto *column = new QVBoxLayout(card);
    // One pixel on each side keeps the rows off the card's edge. The header's corner radius of 11
    // below matches it: 12 for the card less that pixel.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    const QList<RankedCategory> ranked = ranking();
    if (ranked.isEmpty()) {
        column->setContentsMargins(16, 24, 16, 24);
        column->addWidget(centred(QStringLiteral("No category expenses for this range"),
                                  QStringLiteral("expensesRankingEmpty"), card));
        return card;
    }
    const ExpensesCurrencyData data = ExpensesCurrency::of(this);
    const QString display = data.displayCurrencyLabel();
    const QColor mutedColour = OperationsThemeColors::operationsMuted();
    const QColor text = OperationsThemeColors::operationsText();
    const QColor primary = ThemeController::palette().primary;
    const QColor secondary = ThemeController::palette().secondary;
    // Used for the header and the wide rows alike. The two are separate layouts, so their columns
    // line up only while the widths (44, 72, 142, 56), stretches (3 and 8), gaps and side margins
    // are the same in both. In a row 1000 wide, 362 are fixed and the other 638 are shared as
    // about 174 for the label and 464 for the bar.
    const auto fixedLabel = [](QLabel *label, int width, Qt::Alignment align) {
        label->setFixedWidth(width);
        label->setAlignment(align | Qt::AlignVCenter);
        return label;
    };
    if (!compact) {
        auto *head = new QFrame(card);
        head->setObjectName(QStringLiteral("expensesRankingHead"));
        head->setFixedHeight(36);
        // The selector names this one frame, so the background and the round corners do not spread
        // to the labels inside it.
        module_kit::themedSheet(head, [] {
            return QStringLiteral("QFrame#expensesRankingHead { background: %1; border: none; "
                                  "border-top-left-radius: 11px; border-top-right-radius: 11px; }")
                .arg(OperationsThemeColors::operationsTableHeader().name(QColor::HexArgb));
        });
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(0);
        const auto headText = [head, mutedColour](const QString &t) {
            return expenses_ui::label(t, 11, 700, mutedColour, head);
        };
        row->addWidget(fixedLabel(headText(QStringLiteral("#")), 44, Qt::AlignLeft));
        row->addWidget(headText(QStringLiteral("Category")), 3);
        row->addSpacing(12);
        row->addWidget(headText(QStringLiteral("Share")), 8);
        row->addSpacing(12);
        row->addWidget(fixedLabel(headText(QStringLiteral("Entries")), 72, Qt::AlignRight));
        row->addWidget(fixedLabel(headText(QStringLiteral("Amount")), 142, Qt::AlignRight));
        row->addWidget(fixedLabel(headText(QStringLiteral("%")), 56, Qt::AlignRight));
        column->addWidget(head);
    }
    for (int i = 0; i < ranked.size(); ++i) {
        const RankedCategory &r = ranked.at(i);
        // Counts from 0, so the first row glows in the primary colour, the second in the
        // secondary, and so on in turn.
        const QColor glow = i % 2 == 0 ? primary : secondary;
        // These amounts were converted in ranking(), so the display currency is named as their
        // source; passing the base currency here would convert them a second time.
        const QString pairText = data.money(r.amount, display, false);
        // As on the list: an expense without a base figure is in no amount, and says so.
        const QString leftOut =
            r.withoutBase > 0
                ? QStringLiteral("%1 without a base amount left out").arg(r.withoutBase)
                : QString();
        auto *row = new BottomBorder(card);
        row->setObjectName(QStringLiteral("expensesRankingRow%1").arg(i));
        if (!compact) {
            row->setFixedHeight(52);
            auto *line = new QHBoxLayout(row);
            // The one pixel at the bottom is where BottomBorder draws its line. The compact row
            // does the same with 11 below against 10 above.
            line->setContentsMargins(12, 0, 12, 1);
            line->setSpacing(0);
            line->addWidget(
                fixedLabel(expenses_ui::label(QString::number(r.rank), 13, 600, mutedColour, row),
                           44, Qt::AlignLeft));
            auto *label = new expenses_ui::ElidedLabel(r.label, 13, 600, text, row);
            label->setObjectName(QStringLiteral("expensesRankingLabel%1").arg(i));
            line->addWidget(label, 3);
            line->addSpacing(12);
            // The bar's length comes from `fill` and the percentage text from `share`. They are
            // separate values, so a bar need not be as long as its percentage suggests.
            auto *bar = new RankBar(r.fill, glow, row);
            bar->setObjectName(QStringLiteral("expensesRankingBar%1").arg(i));
            line->addWidget(bar, 8);
            line->addSpacing(12);
            line->addWidget(fixedLabel(expenses_ui::label(countText(r.count), 13, 500, text, row),
                                       72, Qt::AlignRight));
            auto *amount = expenses_ui::label(pairText, 13, 700, text, row);
            amount->setObjectName(QStringLiteral("expensesRankingAmount%1").arg(i));
            // The note is an empty string when nothing was left out, and Qt shows no tooltip for
            // that.
            amount->setToolTip(leftOut);
            line->addWidget(fixedLabel(amount, 142, Qt::AlignRight));
            auto *share = expenses_ui::label(percentText(r.share), 13, 600, mutedColour, row);
            share->setObjectName(QStringLiteral("expensesRankingShare%1").arg(i));
            line->addWidget(fixedLabel(share, 56, Qt::AlignRight));
        } else {
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(10, 10, 10, 11);
            line->setSpacing(0);
            auto *rank = expenses_ui::label(QString::number(r.rank), 13, 600, mutedColour, row);
            rank->setFixedWidth(28);
            line->addWidget(rank, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto *top = new QHBoxLayout;
            auto *label = new expenses_ui::ElidedLabel(r.label, 13, 600, text, row);
            // Object names are the same as in the wide layout, so a lookup by name works in
            // either. They do not clash, as one render builds only one of the two.
            label->setObjectName(QStringLiteral("expensesRankingLabel%1").arg(i));
            top->addWidget(label, 1);
            auto *share = expenses_ui::label(percentText(r.share), 12, 700, mutedColour, row);
            share->setObjectName(QStringLiteral("expensesRankingShare%1").arg(i));
            top->addWidget(share);
            texts->addLayout(top);
            texts->addSpacing(7);
            auto *bar = new RankBar(r.fill, glow, row);
            bar->setObjectName(QStringLiteral("expensesRankingBar%1").arg(i));
            texts->addWidget(bar);
            texts->addSpacing(5);
            // The count and the amount have no columns here and share one line that may be cut
            // short, so the amount's object name belongs to the combined text.
            auto *detail = new expenses_ui::ElidedLabel(
                countText(r.count) + QStringLiteral(" entries | ") + pairText, 12, 500, mutedColour,
                row);
            detail->setObjectName(QStringLiteral("expensesRankingAmount%1").arg(i));
            // Added to the tooltip the label already has and not put in its place, so whatever the
            // label set there stays readable, with the note on a line of its own.
            if (!leftOut.isEmpty()) detail->setToolTip(detail->toolTip() + u'\n' + leftOut);
            texts->addWidget(detail);
            line->addLayout(texts, 1);
        }
        column->addWidget(row);
    }
    return card;
}

} // namespace mirvanto
