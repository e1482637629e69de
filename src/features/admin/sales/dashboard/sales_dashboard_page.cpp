#include "features/admin/sales/dashboard/sales_dashboard_page.h"
#include "features/admin/plans/plans_service.h"

#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/image_cache.h"
#include "core/network/list_reply.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/charts_api.h"
#include "platform/dialogs.h"
#include "platform/loadable_module.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace mirvanto {

using namespace sales_dashboard;

namespace {

QColor primary()
{
    return ThemeController::palette().primary;
}
QColor secondary()
{
    return ThemeController::palette().secondary;
}
QColor success()
{
    return ThemeController::semantic().success;
}
QColor warning()
{
    return ThemeController::semantic().warning;
}
QColor danger()
{
    return ThemeController::semantic().danger;
}
const QColor kBlue{0xFF2563EB};
const QColor kOrange{0xFFF97316};

QColor tint(const QColor &c, double alpha)
{
    QColor out = c;
    out.setAlphaF(float(alpha));
    return out;
}

QLabel *text(const QString &value, int px, int weight = 400, const QColor &color = {},
             QWidget *parent = nullptr)
{
    auto *l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(tilloraFont(px, weight));
    const QColor c = color.isValid() ? color : OperationsThemeColors::operationsText();
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                         .arg(c.name(QColor::HexArgb)));
    return l;
}

QLabel *muted(const QString &value, int px, int weight = 400, QWidget *parent = nullptr)
{
    return text(value, px, weight, OperationsThemeColors::operationsMuted(), parent);
}

// `text` as a TilloraFitLabel.
QLabel *fitText(const QString &value, int largest, int smallest, int weight, const QColor &color,
                QWidget *parent)
{
    auto *l = new TilloraFitLabel(value, largest, smallest, weight, parent);
    const QColor c = color.isValid() ? color : OperationsThemeColors::operationsText();
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                         .arg(c.name(QColor::HexArgb)));
    return l;
}

QFrame *card(const QString &name, int radius, QWidget *parent = nullptr)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                                        "border-radius: %4px; }")
                             .arg(name, OperationsThemeColors::operationsSurface().name(),
                                  OperationsThemeColors::operationsBorder().name())
                             .arg(radius));
    return frame;
}

QLabel *iconTile(const QString &icon, const QColor &accent, int size, int glyph, double alpha,
                 int radius, QWidget *parent = nullptr)
{
    auto *tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(TilloraIcons::pixmap(icon, accent, glyph));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; border: none;")
                            .arg(tint(accent, alpha).name(QColor::HexArgb))
                            .arg(radius));
    return tile;
}

QFrame *rule(QWidget *parent, bool vertical = false)
{
    auto *line = new QFrame(parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(OperationsThemeColors::operationsBorder().name()));
    return line;
}

// A value to a whole number, no separators.
QString countText(Decimal value)
{
    return value.rounded(0).toText();
}

QString dayOf(const QString &date, const QString &pattern)
{
    const QDate d = QDate::fromString(date.left(10), Qt::ISODate);
    return d.isValid() ? QLocale::c().toString(d, pattern) : date;
}

// A bar chart's or line chart's top: `factor` times the largest value, 1 when none is above 0.
double topOf(const QList<double> &values, double factor)
{
    double largest = 0;
    for (const double v : values)
        largest = std::max(largest, v);
    return largest > 0 ? largest * factor : 1;
}

constexpr int kChartAnimationMs = 150;

const ChartsApi *charts()
{
    return loadableModule<ChartsApi>(kChartsModule, kChartsEntry);
}

// In place of a chart when the charts module cannot be loaded.
QLabel *chartUnavailable(const QString &name)
{
    auto *none = new QLabel(QStringLiteral("The chart could not be shown."));
    none->setObjectName(name);
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(
        QStringLiteral("color: %1;").arg(OperationsThemeColors::operationsMuted().name()));
    return none;
}

// Labels at every quarter from `bottom` to `top`.
QList<ChartAxisLabel> quarterLabels(double bottom, double top,
                                    const std::function<QString(double)> &text)
{
    QList<ChartAxisLabel> labels;
    for (int i = 0; i <= 4; ++i) {
        const double at = bottom + (top - bottom) * i / 4.0;
        labels.push_back({text(at), at});
    }
    return labels;
}

// Of the labels a chart may show (by position, in order), those that stand far enough apart at
// `pixelsPerStep` a position not to be cut; the first and the last always stay (the one before
// the last gives way when they would touch).
QList<ChartAxisLabel> spacedLabels(const QList<ChartAxisLabel> &labels, double pixelsPerStep,
                                   const QFont &font)
{
    const QFontMetricsF fm(font);
    QList<ChartAxisLabel> kept;
    for (const ChartAxisLabel &label : labels) {
        if (kept.isEmpty()) {
            kept.push_back(label);
            continue;
        }
        // A label is centred on its position; the chart cuts one that takes much more than half
        // the distance to a neighbour.
        const double widest =
            std::max(fm.horizontalAdvance(kept.last().text), fm.horizontalAdvance(label.text));
        const double need = 1.6 * widest + 8;
        const double room = (label.at - kept.last().at) * pixelsPerStep;
        if (room >= need) {
            kept.push_back(label);
        } else if (&label == &labels.last() && kept.size() > 1) {
            kept.last() = label;
        }
    }
    return kept;
}

class Clickable : public QFrame
{
public:
    explicit Clickable(std::function<void()> onClick, QWidget *parent = nullptr)
        : QFrame(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onClick)
            m_onClick();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// The five key-figure cards: one row from (w − 56) ÷ 5 ≥ 190, else two a row.
class KpiStripLayout : public QLayout
{
public:
    explicit KpiStripLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~KpiStripLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    static bool oneRow(int w) { return (w - 56) / 5.0 >= 190; }
    static double cardWidth(int w)
    {
        return oneRow(w) ? (w - 56) / 5.0 : std::max(220.0, (w - 14) / 2.0);
    }
    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override
    {
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        place(r, true);
    }
    QSize sizeHint() const override { return QSize(1100, 124); }
    QSize minimumSize() const override { return QSize(240, 124); }

private:
    int place(const QRect &r, bool apply) const
    {
        const double w = cardWidth(r.width());
        double x = 0;
        int y = 0;
        for (QLayoutItem *item : m_items) {
            if (x > 0 && x + w > r.width() + 0.5) {
                x = 0;
                y += 124 + 14;
            }
            if (apply) item->setGeometry(QRect(int(r.x() + x), r.y() + y, int(w), 124));
            x += w + 14;
        }
        return m_items.isEmpty() ? 0 : y + 124;
    }
    QList<QLayoutItem *> m_items;
};

} // namespace

SalesDashboardPage::SalesDashboardPage(std::optional<qint64> businessId, QWidget *parent)
    : QWidget(parent)
    , m_businessId(businessId)
    , m_range(DashboardRange::currentMonth())
{
    setObjectName(QStringLiteral("salesDashboardPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OperationsThemeColors::operationsBackground());
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("salesDashboardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(m_scroll);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setObjectName(QStringLiteral("salesDashboardRefreshKey"));
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });
    TilloraCurrencyDisplayScope::watch(this, [this] { render(); });
    followTheme(this, [this] { render(); });
    // The workspace drops the header of the route it leaves once the new route is reported,
    // which may come after this page installed its own: while it is the page shown, it puts
    // its header back.
    connect(SalesChrome::instance(), &SalesChrome::mobileHeaderChanged, this, [this] {
        if (SalesChrome::instance()->mobileHeader() || !isCurrentPage()) return;
        QPointer<SalesDashboardPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isCurrentPage() && !SalesChrome::instance()->mobileHeader())
                self->installMobileHeader();
        });
    });
    QPointer<SalesDashboardPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->installMobileHeader();
        self->refreshAll();
    });
    render();
}

SalesDashboardPage::~SalesDashboardPage()
{
    disconnect(SalesChrome::instance(), nullptr, this, nullptr);
    SalesModule::setMobileHeader(std::nullopt);
}

bool SalesDashboardPage::isCurrentPage() const
{
    const Navigator *nav = Navigator::of(this);
    const QWidget *top = nav ? nav->currentPage() : nullptr;
    return top && (top == this || top->isAncestorOf(this));
}

SalesDashboardPage::Layout SalesDashboardPage::layoutFor(int width, bool loading, bool hasData)
{
    // A reload keeps the figures already shown; only the first load shows the spinner.
    if (!hasData) return loading ? Layout::Loading : Layout::Empty;
    if (width >= kDesktopFrom) return Layout::Desktop;
    return width < kNarrowBelow ? Layout::Narrow : Layout::Compact;
}

void SalesDashboardPage::installMobileHeader()
{
    SalesMobileHeaderData header;
    header.title = QStringLiteral("Sales Dashboard");
    QPointer<SalesDashboardPage> self(this);
    header.actions.push_back([self](QWidget *parent) -> QWidget * {
        auto *button = new TilloraIconButton(
            QStringLiteral("filter_list"), QStringLiteral("Filters"),
            [self] {
                if (self) self->pickCustomRange();
            },
            parent);
        button->setObjectName(QStringLiteral("salesDashboardMobileFilter"));
        return button;
    });
    header.actions.push_back([self](QWidget *parent) -> QWidget * {
        if (!self) return new QWidget(parent);
        QWidget *button =
            self->refreshButton(QStringLiteral("salesDashboardMobileRefresh"), 40, parent);
        self->m_mobileRefresh = button;
        return button;
    });
    SalesModule::setMobileHeader(header);
}

void SalesDashboardPage::refresh()
{
    if (isRefreshing()) return;
    refreshAll();
}

QWidget *SalesDashboardPage::refreshButton(const QString &name, int box, QWidget *parent)
{
    QPointer<SalesDashboardPage> self(this);
    auto *button = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh (F5)"),
        [self] {
            if (self) self->refresh();
        },
        parent);
    button->setObjectName(name);
    button->setBoxSize(box);
    button->setEnabled(!isRefreshing());
    return button;
}

QCoro::Task<> SalesDashboardPage::refreshAll()
{
    auto dashboard = fetchDashboard();
    auto tasks = fetchTodayTasks();
    co_await dashboard;
    co_await tasks;
}

QCoro::Task<> SalesDashboardPage::fetchDashboard()
{
    QPointer<SalesDashboardPage> self(this);
    // Overlapping loads (a range change during a refresh): the latest one is shown.
    const int ticket = m_loads.next();
    m_loading = true;
    render();
    const QUrlQuery query = m_range.query();
    try {
        const HttpClient client = ApiClient::scoped(QStringLiteral("sales/"));
        const HttpResponse reply = co_await client.get(QStringLiteral("dashboard/"), query);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // A reply that is no record is a failed load, never a period of zeros.
        m_data = list_reply::recordOf(reply.json(), QStringLiteral("sales dashboard"));
        m_error.reset();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Sales dashboard error:" << e.what();
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = tilloraErrorMessage(e, QStringLiteral("Failed to load sales dashboard."));
        showTilloraError(this, QStringLiteral("Failed to load sales dashboard."));
    }
    m_loading = false;
    render();
}

QCoro::Task<> SalesDashboardPage::fetchTodayTasks()
{
    QPointer<SalesDashboardPage> self(this);
    const int ticket = m_taskLoads.next();
    m_tasksLoading = true;
    m_tasksError.reset();
    render();
    try {
        const PlansService plans;
        auto asking = plans.listTodayTasks();
        const QList<TaskItem> tasks = co_await asking;
        if (!self || !m_taskLoads.isCurrent(ticket)) co_return;
        int done = 0;
        for (const TaskItem &task : tasks) {
            const QString status = task.todayStatus().value_or(QString()).trimmed().toUpper();
            if (status == QStringLiteral("DONE") || status == QStringLiteral("COMPLETED")) ++done;
        }
        m_tasksTotal = int(tasks.size());
        m_tasksDone = done;
        m_tasksError.reset();
    } catch (...) {
        if (!self || !m_taskLoads.isCurrent(ticket)) co_return;
        m_tasksError = QStringLiteral("Failed to load today tasks progress.");
        m_tasksTotal = 0;
        m_tasksDone = 0;
    }
    m_tasksLoading = false;
    render();
}

QCoro::Task<> SalesDashboardPage::pickCustomRange()
{
    QPointer<SalesDashboardPage> self(this);
    const QDate today = QDate::currentDate();
    TilloraDateRange initial{m_range.month, m_range.month.addMonths(1).addDays(-1)};
    if (m_range.customStart && m_range.customEnd)
        initial = TilloraDateRange{*m_range.customStart, *m_range.customEnd};
    auto picking = showTilloraDateRangePickerResult(this, QDate(2020, 1, 1), initial,
                                                    QDate(today.year() + 3, 12, 31));
    const auto result = co_await picking;
    if (!self || !result) co_return;
    if (result->cleared) {
        resetToMonth();
        co_return;
    }
    if (result->range) setCustomRange(result->range->start, result->range->end);
}

void SalesDashboardPage::setCustomRange(const QDate &start, const QDate &end)
{
    m_range.type = DashboardRangeType::custom;
    m_range.customStart = start;
    m_range.customEnd = end;
    fetchDashboard();
}

void SalesDashboardPage::resetToMonth()
{
    m_range = DashboardRange::currentMonth();
    fetchDashboard();
}

QCoro::Task<> SalesDashboardPage::openTasksDashboard()
{
    const std::optional<qint64> id = BusinessIdDetector::detect(m_businessId);
    if (!id) {
        showTilloraWarning(this,
                           QStringLiteral("Business ID was not found. Tasks Dashboard cannot be "
                                          "opened."));
        co_return;
    }
    // An employee's workspace opens the employee tasks board: the admin one would send them home.
    bool employee = false;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *module = qobject_cast<SalesModule *>(w)) {
            employee = module->access() && module->access()->isEmployee();
            break;
        }
    Navigator *root = Navigator::rootOf(this);
    if (!root) co_return;
    auto pushing = root->push(employee ? QStringLiteral("/employee/plans/tasks-dashboard")
                                       : QStringLiteral("/admin/plans/tasks-dashboard"),
                              QVariantMap{{QStringLiteral("businessId"), *id}});
    co_await pushing;
}

void SalesDashboardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (layoutFor(width(), m_loading, m_data.has_value()) != m_layout) render();
}

void SalesDashboardPage::render()
{
    m_layout = layoutFor(width(), m_loading, m_data.has_value());
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("salesDashboardBody"));
    body->setStyleSheet(QStringLiteral("QWidget#salesDashboardBody { background: transparent; }"));
    auto *layout = new QVBoxLayout(body);
    switch (m_layout) {
    case Layout::Loading:
        layout->addWidget(new TilloraLoadingPanel(QString(), 160, body), 1);
        break;
    case Layout::Empty: {
        if (m_error) {
            auto *failure = new TilloraLoadFailurePanel(
                QStringLiteral("Could not load the sales dashboard"), 160, body);
            failure->setObjectName(QStringLiteral("salesDashboardLoadFailure"));
            failure->setMessage(*m_error);
            QPointer<SalesDashboardPage> self(this);
            // Retry asks for the figures again even while today's tasks still load.
            failure->setOnRetry([self] {
                if (self && !self->m_loading) self->fetchDashboard();
            });
            layout->addWidget(failure);
            layout->addStretch();
            break;
        }
        layout->addSpacing(120);
        auto *none = muted(QStringLiteral("No data available"), 14, 400, body);
        none->setObjectName(QStringLiteral("salesDashboardEmpty"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
        layout->addStretch();
        break;
    }
    case Layout::Desktop: {
        layout->setContentsMargins(24, 22, 24, 24);
        const DashboardFigures f = DashboardFigures::fromReply(*m_data);
        layout->addWidget(buildDesktop(f));
        layout->addStretch();
        break;
    }
    case Layout::Narrow:
    case Layout::Compact: {
        const bool narrow = m_layout == Layout::Narrow;
        if (narrow)
            layout->setContentsMargins(8, 4, 8, 16);
        else
            layout->setContentsMargins(16, 16, 16, 16);
        const DashboardFigures f = DashboardFigures::fromReply(*m_data);
        layout->addWidget(buildCompact(f, narrow));
        layout->addStretch();
        break;
    }
    }
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_scroll->setWidget(body);
    if (m_mobileRefresh) m_mobileRefresh->setEnabled(!isRefreshing());
}

// ---- Desktop layout ------------------------------------------------------------------------

namespace {

QWidget *panel(const QString &name, const QString &title, const QString &icon, const QColor &accent,
               int height, QWidget *body)
{
    auto *frame = card(name, 8);
    frame->setFixedHeight(height);
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(14);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *glyph = new QLabel(frame);
    glyph->setPixmap(TilloraIcons::pixmap(icon, accent, 21));
    glyph->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    head->addWidget(glyph);
    auto *t = text(title, 15, 600, {}, frame);
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(t, 1);
    v->addLayout(head);
    body->setParent(frame);
    v->addWidget(body, 1);
    return frame;
}

QWidget *kpiCard(const QColor &accent, const QString &caption, const QString &icon,
                 const QString &title, const QString &value, std::optional<Decimal> change)
{
    auto *frame = card(QStringLiteral("salesDashboardKpi"), 8);
    frame->setProperty("kpiTitle", title);
    frame->setProperty("kpiValue", value);
    frame->setProperty("kpiCaption", caption);
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 14, 16, 10);
    row->setSpacing(14);
    row->addWidget(iconTile(icon, accent, 48, 24, 0.11, 12, frame), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *t = fitText(title, 13, 13, 500, {}, frame);
    auto *v = fitText(value, 24, 15, 700, {}, frame);
    v->setObjectName(QStringLiteral("salesDashboardKpiValue"));
    for (QLabel *l : {t, v}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(l);
    }
    col->addStretch();
    auto *foot = new QHBoxLayout;
    foot->setSpacing(4);
    if (change) {
        const bool up = !change->isNegative();
        const QColor c = up ? success() : danger();
        auto *arrow = new QLabel(frame);
        arrow->setPixmap(TilloraIcons::pixmap(
            up ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), c, 14));
        arrow->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        foot->addWidget(arrow);
        auto *pct = text(fmtPercent(change->abs()), 12, 600, c, frame);
        pct->setObjectName(QStringLiteral("salesDashboardKpiChange"));
        foot->addWidget(pct);
        foot->addSpacing(10);
    }
    auto *cap = fitText(caption, 12, 12, 400, OperationsThemeColors::operationsMuted(), frame);
    cap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    foot->addWidget(cap, 1);
    col->addLayout(foot);
    row->addLayout(col, 1);
    outer->addLayout(row, 1);
    auto *bar = new QFrame(frame);
    bar->setFixedHeight(3);
    bar->setStyleSheet(QStringLiteral("background: %1; border: none; border-bottom-left-radius: "
                                      "8px; border-bottom-right-radius: 8px;")
                           .arg(accent.name()));
    outer->addWidget(bar);
    return frame;
}

QString previousPeriodLabel(const QJsonObject &comparison)
{
    const QString start =
        lenient::textForm(comparison.value(QLatin1String("previous_period_start")));
    const QString end = lenient::textForm(comparison.value(QLatin1String("previous_period_end")));
    if (start.size() < 10 || end.size() < 10) return QStringLiteral("vs previous period");
    return QStringLiteral("vs ") + start.mid(5) + QStringLiteral(" - ") + end.mid(5);
}

QString thumbnailInitial(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty() || t == QLatin1String("-")) return {};
    return t.left(1).toUpper();
}

// A square picture, or the name's initial (the icon without one) on the accent's tint.
QLabel *thumbnail(const QColor &accent, const QString &icon, const std::optional<QUrl> &url,
                  const QString &name, int size, int radius, QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setObjectName(QStringLiteral("salesDashboardThumb"));
    box->setFixedSize(size, size);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px; border: none; color: %3;")
            .arg(tint(accent, 0.10).name(QColor::HexArgb))
            .arg(radius)
            .arg(accent.name()));
    const QString initial = thumbnailInitial(name);
    if (initial.isEmpty()) {
        box->setPixmap(TilloraIcons::pixmap(icon, accent, size > 40 ? 32 : 16));
    } else {
        box->setText(initial);
        box->setFont(tilloraFont(size > 40 ? 30 : 12, 700));
    }
    box->setProperty("initial", initial);
    // Pictures come through the one image cache: http and https only, the session's headers
    // only to the API's own origin.
    if (url && ImageCache::isAllowed(*url)) {
        QPointer<QLabel> guard(box);
        ImageCache::instance().fetch(
            *url, QSize(size, size), box, [guard, size, radius](const QImage &image) {
                if (!guard || image.isNull()) return;
                QPixmap rounded(size, size);
                rounded.fill(Qt::transparent);
                QPainter p(&rounded);
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
                p.setClipPath(clip);
                p.drawImage(QRect(0, 0, size, size),
                            image.scaled(size, size, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation));
                p.end();
                guard->setText(QString());
                guard->setPixmap(rounded);
            });
    }
    return box;
}

QCoro::Task<> showTopDetail(QWidget *context, QColor accent, QString icon, std::optional<QUrl> url,
                            QString kind, QString name, QList<QPair<QString, QString>> rows)
{
    auto *shell = new TilloraDialogShell(context);
    shell->setObjectName(QStringLiteral("salesDashboardTopDetail"));
    shell->setCardRadius(12);
    shell->setBarrierColor(QColor(0, 0, 0, 82));
    shell->setDismissible(false);
    shell->setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(360, window.width() - 36), window.height() - 36);
    });
    auto *v = new QVBoxLayout(shell->card());
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(thumbnail(accent, icon, url, name, 96, 14, shell->card()));
    auto *col = new QVBoxLayout;
    col->addWidget(muted(kind, 12, 400, shell->card()));
    auto *n = text(name, 19, 700, {}, shell->card());
    n->setObjectName(QStringLiteral("salesDashboardTopDetailName"));
    n->setWordWrap(true);
    col->addWidget(n);
    col->addStretch();
    top->addLayout(col, 1);
    QPointer<TilloraDialogShell> guard(shell);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"),
        [guard] {
            if (guard) guard->reject();
        },
        shell->card());
    close->setObjectName(QStringLiteral("salesDashboardTopDetailClose"));
    top->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(top);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) v->addWidget(rule(shell->card()));
        auto *line = new QHBoxLayout;
        line->addWidget(muted(rows[i].first, 12, 400, shell->card()), 1);
        auto *value = text(rows[i].second, 13, 700, {}, shell->card());
        value->setObjectName(QStringLiteral("salesDashboardTopDetailValue"));
        line->addWidget(value);
        v->addLayout(line);
    }
    co_await awaitDialog(shell);
}

struct TopTable
{
    QString title;
    QString icon;
    QColor accent;
    QString nameHeading;
    QString countHeading;
    QString nameKey;
    QString countKey;
    QString countUnit;
    QString amountKey;
    QStringList imageKeys;
    QString emptyText;
    QString kind;
    QString countLabel;
    QString amountLabel;
};

QWidget *topTable(QWidget *context, const TopTable &t, const QList<QJsonObject> &rows,
                  const TilloraCurrencyDisplayData &data)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (rows.isEmpty()) {
        auto *none = muted(t.emptyText, 13, 400, body);
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none, 1);
    } else {
        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 4);
        head->addSpacing(18 + 30 + 8);
        head->addWidget(muted(t.nameHeading, 10, 500, body), 1);
        auto *count = muted(t.countHeading, 10, 500, body);
        count->setFixedWidth(74);
        count->setAlignment(Qt::AlignRight);
        head->addWidget(count);
        head->addSpacing(8);
        auto *amount = muted(QStringLiteral("Amount"), 10, 500, body);
        amount->setFixedWidth(96);
        amount->setAlignment(Qt::AlignRight);
        head->addWidget(amount);
        v->addLayout(head);
        v->addWidget(rule(body));
        QPointer<QWidget> ctx(context);
        for (int i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
            const QJsonObject &row = rows[i];
            QString name = lenient::textForm(row.value(t.nameKey));
            if (name.isEmpty()) name = QStringLiteral("Unspecified");
            const QString countValue = countText(asNum(row.value(t.countKey)));
            const QString money = fmtMoney(data, asNum(row.value(t.amountKey)));
            const auto url = topImageUrl(row, t.imageKeys);
            const QList<QPair<QString, QString>> info{
                {QStringLiteral("Rank"), QStringLiteral("#%1").arg(i + 1)},
                {t.countLabel, countValue},
                {t.amountLabel, money}};
            auto *line = new Clickable([ctx, t, url, name, info] {
                if (ctx) showTopDetail(ctx, t.accent, t.icon, url, t.kind, name, info);
            });
            line->setObjectName(QStringLiteral("salesDashboardTopRow"));
            line->setFixedHeight(30);
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            auto *rank = muted(QString::number(i + 1), 12, 500, line);
            rank->setFixedWidth(18);
            h->setSpacing(0);
            h->addWidget(rank);
            h->addWidget(thumbnail(t.accent, t.icon, url, name, 30, 8, line));
            h->addSpacing(8);
            auto *n = text(name, 13, 500, {}, line);
            n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(n, 1);
            h->addSpacing(8);
            auto *c = muted(countValue + t.countUnit, 12, 400, line);
            c->setFixedWidth(74);
            c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(c);
            h->addSpacing(8);
            auto *a = text(money, 13, 700, {}, line);
            a->setFixedWidth(96);
            a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(a);
            if (i > 0) v->addWidget(rule(body));
            v->addWidget(line);
        }
        v->addStretch();
    }
    return panel(QStringLiteral("salesDashboardTopTable"), t.title, t.icon, t.accent, 430, body);
}

QWidget *breakdownRow(const QColor &accent, const QString &icon, const QString &label,
                      Decimal percent, Decimal amount, Decimal scale, bool subtle,
                      const TilloraCurrencyDisplayData &data, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardBreakdownRow"));
    row->setProperty("label", label);
    row->setProperty("percent", fmtPercent(percent));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, subtle ? 2 : 3, 0, subtle ? 2 : 3);
    h->setSpacing(10);
    h->addWidget(
        iconTile(icon, accent, subtle ? 24 : 28, subtle ? 14 : 16, subtle ? 0.07 : 0.11, 8, row));
    h->addSpacing(1);
    // The label takes its whole width first; the bar gives way (and the label is cut last).
    auto *l = subtle ? fitText(label, 12, 12, 400, OperationsThemeColors::operationsMuted(), row)
                     : fitText(label, 13, 13, 400, {}, row);
    h->addWidget(l, 5);
    auto *bar = new QWidget(row);
    bar->setFixedHeight(5);
    bar->setMinimumWidth(12);
    const double progress = safeProgress(amount, scale);
    bar->setProperty("progress", progress);
    bar->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %1, "
                       "stop:%2 %1, stop:%3 %4, stop:1 %4); border-radius: 2px;")
            .arg(accent.name())
            .arg(std::max(0.0, progress - 0.0001))
            .arg(std::min(1.0, progress + 0.0001))
            .arg(tint(OperationsThemeColors::operationsBorder(), 0.55).name(QColor::HexArgb)));
    h->addWidget(bar, 4);
    auto *p = muted(fmtPercent(percent), 12, 400, row);
    p->setFixedWidth(48);
    p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(p);
    auto *m = text(fmtMoney(data, amount), 12, 500, {}, row);
    m->setFixedWidth(82);
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(m);
    return row;
}

} // namespace

QWidget *SalesDashboardPage::buildDesktop(const DashboardFigures &f)
{
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplayScope::of(this);
    QPointer<SalesDashboardPage> self(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("salesDashboardDesktop"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *logo = new QLabel(page);
    logo->setFixedSize(36, 36);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(TilloraIcons::pixmap(QStringLiteral("bar_chart"), Qt::white, 20));
    logo->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, "
                       "stop:1 %2); border-radius: 10px;")
            .arg(primary().name(), secondary().name()));
    header->addWidget(logo);
    auto *title = text(QStringLiteral("Sales Dashboard"), 26, 700, {}, page);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    header->addSpacing(4);
    const auto headerButton = [&](const QString &icon, const QString &label, int minWidth,
                                  const QString &name) {
        auto *button = new Clickable(
            [self] {
                if (self) self->pickCustomRange();
            },
            page);
        button->setObjectName(name);
        button->setProperty("text", label);
        button->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                                             "border-radius: 8px; }")
                                  .arg(name, OperationsThemeColors::operationsSurface().name(),
                                       OperationsThemeColors::operationsBorder().name()));
        button->setFixedHeight(42);
        button->setMinimumWidth(minWidth);
        button->setMaximumWidth(270);
        auto *h = new QHBoxLayout(button);
        h->setContentsMargins(12, 0, 10, 0);
        auto *glyph = new QLabel(button);
        glyph->setPixmap(TilloraIcons::pixmap(icon, OperationsThemeColors::operationsMuted(), 18));
        glyph->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        h->addWidget(glyph);
        auto *t = text(label, 13, 500, {}, button);
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(t, 1);
        auto *chevron = new QLabel(button);
        chevron->setPixmap(TilloraIcons::pixmap(QStringLiteral("expand_more"),
                                                OperationsThemeColors::operationsMuted(), 18));
        chevron->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        h->addWidget(chevron);
        return button;
    };
    header->addWidget(headerButton(QStringLiteral("calendar_today"), m_range.label(), 220,
                                   QStringLiteral("salesDashboardRangeButton")));
    header->addWidget(headerButton(QStringLiteral("filter_list"), QStringLiteral("Filter"), 118,
                                   QStringLiteral("salesDashboardFilterButton")));
    header->addWidget(refreshButton(QStringLiteral("salesDashboardRefresh"), 42, page));
    v->addLayout(header);
    v->addSpacing(18);

    // Key figures.
    auto *strip = new QWidget(page);
    strip->setObjectName(QStringLiteral("salesDashboardKpiStrip"));
    auto *kpis = new KpiStripLayout(strip);
    const Decimal sales = f.totalSales();
    kpis->addWidget(kpiCard(primary(), previousPeriodLabel(f.comparison),
                            QStringLiteral("shopping_cart"), QStringLiteral("Total Sales"),
                            fmtMoney(data, sales), f.salesChange()));
    kpis->addWidget(kpiCard(
        kBlue,
        countText(asNum(f.productVsService.value(QLatin1String("product_lines")))) +
            QStringLiteral(" lines"),
        QStringLiteral("sell"), QStringLiteral("Products"),
        fmtMoney(data, asNum(f.productVsService.value(QLatin1String("product_revenue_usd")))),
        std::nullopt));
    kpis->addWidget(kpiCard(success(), QStringLiteral("Rate ") + fmtPercent(f.collectionRate()),
                            QStringLiteral("account_balance_wallet"), QStringLiteral("Collected"),
                            fmtMoney(data, f.collected()), std::nullopt));
    kpis->addWidget(kpiCard(warning(), QStringLiteral("Open balance"),
                            QStringLiteral("error_outline"), QStringLiteral("Outstanding"),
                            fmtMoney(data, f.outstanding()), std::nullopt));
    kpis->addWidget(
        kpiCard(secondary(),
                f.hasService ? QStringLiteral("Sales + service") : QStringLiteral("Sales only"),
                QStringLiteral("paid"),
                f.hasService ? QStringLiteral("Profit") : QStringLiteral("Gross Profit"),
                fmtMoney(data, f.profit()), std::nullopt));
    v->addWidget(strip);
    v->addSpacing(16);

    // Sales trend, revenue breakdown, money accounts.
    auto *panels = new QHBoxLayout;
    panels->setSpacing(14);
    QWidget *trendBody = nullptr;
    if (f.salesTrends.isEmpty()) {
        auto *none = muted(QStringLiteral("No trend data"), 13);
        none->setAlignment(Qt::AlignCenter);
        trendBody = none;
    } else {
        QList<double> values;
        QStringList dates;
        for (const QJsonObject &row : f.salesTrends) {
            values.push_back(asNum(row.value(QLatin1String("sales"))).toDouble());
            dates.push_back(lenient::textForm(row.value(QLatin1String("date"))));
        }
        const int n = int(values.size());
        const int step = n > 8 ? int(std::ceil(n / 6.0)) : 1;
        ChartBars bars;
        bars.series = {ChartBarSeries{values, primary(), {}}};
        bars.top = topOf(values, 1.18);
        bars.barPixels = n <= 25 ? 10 : 7;
        bars.yLabels = quarterLabels(0, bars.top, [](double v) {
            return NumberFormat::compact(v).value_or(NumberFormat::formatFixed(v, 0));
        });
        for (int i = 0; i < n; ++i) {
            if (!(i == 0 || i == n - 1 || i % step == 0)) continue;
            const QString d = dates.value(i);
            bars.xLabels.push_back(
                {d.size() >= 10 ? dayOf(d, QStringLiteral("MMM d")) : d, double(i)});
        }
        bars.labelsFont = tilloraFont(10, 400);
        // The trend is one of three panels across the page, 42 px of it the value axis.
        const double plotWidth = (width() - 48 - 28) / 3.0 - 32 - 50;
        bars.xLabels = spacedLabels(bars.xLabels, plotWidth / std::max(1, n), bars.labelsFont);
        bars.grid = OperationsThemeColors::operationsBorder();
        bars.labels = OperationsThemeColors::operationsMuted();
        bars.margins = QMargins(0, 4, 4, 0);
        bars.tooltip = [dates, values, data](int, int i) {
            return dates.value(i) + QLatin1Char('\n') +
                   fmtMoney(data, *Decimal::fromDouble(values.value(i)));
        };
        auto *box = new QWidget;
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(0, 0, 0, 0);
        QWidget *chart = nullptr;
        if (const ChartsApi *api = charts())
            chart = api->createBars(bars, kChartAnimationMs, box);
        else
            chart = chartUnavailable(QStringLiteral("salesDashboardTrendUnavailable"));
        chart->setObjectName(QStringLiteral("salesDashboardTrendChart"));
        bv->addWidget(chart, 1);
        auto *legend = new QHBoxLayout;
        legend->addStretch();
        auto *dot = new QLabel(box);
        dot->setFixedSize(9, 9);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(primary().name()));
        legend->addWidget(dot);
        legend->addSpacing(8);
        legend->addWidget(muted(QStringLiteral("Net Sales"), 12, 400, box));
        legend->addStretch();
        bv->addLayout(legend);
        trendBody = box;
    }
    panels->addWidget(panel(QStringLiteral("salesDashboardTrend"), QStringLiteral("Sales Trend"),
                            QStringLiteral("show_chart"), primary(), 340, trendBody),
                      7);

    auto *breakdown = new QWidget;
    auto *bl = new QVBoxLayout(breakdown);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    const Decimal collected = f.collected();
    const Decimal scale = std::max(sales, collected);
    const Decimal products = asNum(f.productVsService.value(QLatin1String("product_revenue_usd")));
    const Decimal services = asNum(f.productVsService.value(QLatin1String("service_revenue_usd")));
    bl->addWidget(breakdownRow(primary(), QStringLiteral("storefront"), QStringLiteral("Sales"),
                               sales.isPositive() ? Decimal::fromInt(100) : Decimal(), sales, scale,
                               false, data, breakdown));
    bl->addWidget(breakdownRow(kBlue, QStringLiteral("inventory_2"), QStringLiteral("Products"),
                               safePercent(products, sales), products, scale, false, data,
                               breakdown));
    bl->addWidget(breakdownRow(kOrange, QStringLiteral("design_services"),
                               QStringLiteral("Services"), safePercent(services, sales), services,
                               scale, false, data, breakdown));
    bl->addSpacing(4);
    bl->addWidget(rule(breakdown));
    bl->addSpacing(4);
    bl->addWidget(breakdownRow(success(), QStringLiteral("check_circle"),
                               QStringLiteral("Collected"), safePercent(collected, sales),
                               collected, scale, false, data, breakdown));
    bl->addWidget(breakdownRow(success(), QStringLiteral("receipt_long"),
                               QStringLiteral("Invoice payments"),
                               safePercent(f.invoicePayments(), collected), f.invoicePayments(),
                               scale, true, data, breakdown));
    bl->addWidget(breakdownRow(
        warning(), QStringLiteral("history"), QStringLiteral("Debt payments"),
        safePercent(f.debtPayments(), collected), f.debtPayments(), scale, true, data, breakdown));
    bl->addWidget(breakdownRow(secondary(), QStringLiteral("account_balance_wallet"),
                               QStringLiteral("Outstanding"), safePercent(f.outstanding(), sales),
                               f.outstanding(), scale, false, data, breakdown));
    bl->addStretch();
    panels->addWidget(panel(QStringLiteral("salesDashboardBreakdown"),
                            QStringLiteral("Revenue Breakdown"), QStringLiteral("pie_chart"),
                            primary(), 340, breakdown),
                      6);

    auto *money = new QWidget;
    auto *ml = new QVBoxLayout(money);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(8);
    auto *minis = new QHBoxLayout;
    minis->setSpacing(10);
    const Decimal diff = asNum(f.closing.value(QLatin1String("difference_usd")));
    const auto mini = [&](const QString &label, const QString &value, const QColor &color) {
        auto *col = new QVBoxLayout;
        col->addWidget(muted(label, 11, 400, money));
        auto *val = text(value, 13, 600, color, money);
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(val);
        minis->addLayout(col, 1);
    };
    mini(QStringLiteral("Counted"),
         fmtBaseMoney(data, asNum(f.closing.value(QLatin1String("counted_usd")))), {});
    mini(QStringLiteral("Expected"),
         fmtBaseMoney(data, asNum(f.closing.value(QLatin1String("expected_usd")))), {});
    mini(QStringLiteral("Diff"), fmtBaseMoney(data, diff),
         diff.isPositive()   ? success()
         : diff.isNegative() ? danger()
                             : QColor());
    ml->addLayout(minis);
    ml->addWidget(rule(money));
    if (f.moneyRows.isEmpty()) {
        auto *none = muted(QStringLiteral("No money collected"), 13, 400, money);
        none->setAlignment(Qt::AlignCenter);
        ml->addWidget(none, 1);
    } else {
        for (int i = 0; i < std::min<qsizetype>(6, f.moneyRows.size()); ++i) {
            const QJsonObject &row = f.moneyRows[i];
            if (i > 0) ml->addWidget(rule(money));
            auto *h = new QHBoxLayout;
            QString account = lenient::textForm(row.value(QLatin1String("account")));
            if (account.isEmpty()) account = QStringLiteral("Unspecified");
            auto *a = text(account, 13, 400, {}, money);
            a->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(a, 1);
            auto *amount =
                text(fmtNativeMoney(data, moneyRowAmount(row),
                                    lenient::textForm(row.value(QLatin1String("currency")))),
                     13, 700, {}, money);
            amount->setObjectName(QStringLiteral("salesDashboardMoneyRowAmount"));
            h->addWidget(amount);
            ml->addLayout(h);
        }
        ml->addStretch();
    }
    panels->addWidget(panel(QStringLiteral("salesDashboardMoney"), QStringLiteral("Money Accounts"),
                            QStringLiteral("account_balance_wallet"), kBlue, 340, money),
                      6);
    v->addLayout(panels);
    v->addSpacing(16);

    // Top tables.
    auto *tables = new QHBoxLayout;
    tables->setSpacing(14);
    tables->addWidget(topTable(this,
                               {QStringLiteral("Top 10 Products"),
                                QStringLiteral("inventory_2"),
                                primary(),
                                QStringLiteral("Product"),
                                QStringLiteral("Sold"),
                                QStringLiteral("product"),
                                QStringLiteral("qty"),
                                QStringLiteral(" sold"),
                                QStringLiteral("sales_usd"),
                                {QStringLiteral("product_image_url"), QStringLiteral("image_url"),
                                 QStringLiteral("thumbnail_url"), QStringLiteral("image")},
                                QStringLiteral("No product sales"),
                                QStringLiteral("Top product"),
                                QStringLiteral("Qty sold"),
                                QStringLiteral("Revenue")},
                               f.topProducts, data),
                      6);
    tables->addWidget(
        topTable(this,
                 {QStringLiteral("Top 10 Customers"),
                  QStringLiteral("group"),
                  secondary(),
                  QStringLiteral("Customer"),
                  QStringLiteral("Invoices"),
                  QStringLiteral("customer"),
                  QStringLiteral("invoice_count"),
                  QStringLiteral(" inv"),
                  QStringLiteral("total_sales_usd"),
                  {QStringLiteral("customer_avatar_url"), QStringLiteral("avatar_url"),
                   QStringLiteral("profile_thumbnail_url"), QStringLiteral("profile_image_url")},
                  QStringLiteral("No customer sales"),
                  QStringLiteral("Top customer"),
                  QStringLiteral("Invoices"),
                  QStringLiteral("Total sales")},
                 f.topCustomers, data),
        7);
    v->addLayout(tables);
    v->addSpacing(16);

    // Statistics strip.
    auto *stats = card(QStringLiteral("salesDashboardStats"), 8, page);
    auto *sh = new QHBoxLayout(stats);
    sh->setContentsMargins(16, 14, 16, 14);
    sh->setSpacing(16);
    const auto stat = [&](const QColor &accent, const QString &icon, const QString &label,
                          const QString &value, bool first) {
        if (!first) {
            auto *line = rule(stats, true);
            line->setFixedHeight(48);
            sh->addWidget(line);
        }
        auto *h = new QHBoxLayout;
        h->setSpacing(12);
        h->addWidget(iconTile(icon, accent, 44, 22, 0.10, 10, stats));
        auto *col = new QVBoxLayout;
        col->addWidget(text(label, 12, 400, {}, stats));
        auto *val = text(value, 20, 700, {}, stats);
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(val);
        h->addLayout(col, 1);
        sh->addLayout(h, 1);
    };
    stat(primary(), QStringLiteral("receipt_long"), QStringLiteral("Invoices"),
         countText(f.invoiceCount()), true);
    stat(kBlue, QStringLiteral("shopping_cart"), QStringLiteral("Average Invoice"),
         fmtMoney(data, asNum(f.sales.value(QLatin1String("average_invoice_usd")))), false);
    stat(success(), QStringLiteral("trending_up"), QStringLiteral("Profit Margin"),
         fmtPercent(f.profitMargin()), false);
    stat(success(), QStringLiteral("pie_chart"), QStringLiteral("Collection Rate"),
         fmtPercent(f.collectionRate()), false);
    stat(warning(), QStringLiteral("receipt"), QStringLiteral("Debt Receipts"),
         countText(asNum(f.sales.value(QLatin1String("debt_payment_count")))), false);
    v->addWidget(stats);
    return page;
}

// ---- Compact layout ------------------------------------------------------------------------

namespace {

QFrame *compactCard(const QString &name, int radius = 12)
{
    return card(name, radius);
}

QWidget *metricRow(const QColor &color, const QString &icon, const QString &label,
                   const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardMetric"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(8);
    h->addWidget(iconTile(icon, color, 26, 15, 0.08, 13, row));
    h->addWidget(text(label, 13, 400, {}, row), 1);
    h->addWidget(text(value, 13, 700, {}, row));
    return row;
}

QWidget *subRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardMetric"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(34, 0, 0, 2);
    h->addWidget(muted(label, 12, 400, row), 1);
    h->addWidget(text(value, 12, 600, {}, row));
    return row;
}

QWidget *moneyLine(const QString &label, const QString &value, bool small, const QColor &color,
                   QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("salesDashboardMoneyLine"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(small ? muted(label, 12, 400, row) : text(label, 13, 400, {}, row), 1);
    h->addWidget(text(value, small ? 12 : 13, small ? 400 : 600, color, row));
    return row;
}

QWidget *simpleList(const QString &title, const QList<QJsonObject> &rows, const char *nameKey,
                    const char *countKey, const QString &unit, const char *amountKey,
                    const TilloraCurrencyDisplayData &data)
{
    auto *box = compactCard(QStringLiteral("salesDashboardList"));
    box->setProperty("title", title);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);
    v->addWidget(text(title, 15, 600, {}, box));
    v->addSpacing(2);
    if (rows.isEmpty()) v->addWidget(muted(QStringLiteral("No data"), 13, 400, box));
    for (int i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
        const QJsonObject &row = rows[i];
        const QJsonValue name = row.value(QLatin1String(nameKey));
        auto *h = new QHBoxLayout;
        auto *n = text(name.isUndefined() || name.isNull() ? QStringLiteral("—")
                                                           : lenient::textForm(name),
                       13, 400, {}, box);
        n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(n, 1);
        h->addWidget(
            muted(lenient::textForm(row.value(QLatin1String(countKey)), QStringLiteral("0")) +
                      QLatin1Char(' ') + unit,
                  11, 400, box));
        h->addSpacing(6);
        h->addWidget(
            text(fmtMoney(data, asNum(row.value(QLatin1String(amountKey)))), 13, 600, {}, box));
        v->addLayout(h);
    }
    return box;
}

} // namespace

QWidget *SalesDashboardPage::buildTasksCard(bool narrow)
{
    QPointer<SalesDashboardPage> self(this);
    const auto open = [self] {
        if (self) self->openTasksDashboard();
    };
    if (m_tasksLoading) {
        auto *box = compactCard(QStringLiteral("salesDashboardTasksLoading"), 14);
        auto *v = new QVBoxLayout(box);
        v->addWidget(new TilloraLoadingPanel(QString(), 60, box));
        return box;
    }
    if (m_tasksError) {
        auto *box = new Clickable(open);
        box->setObjectName(QStringLiteral("salesDashboardTasksError"));
        box->setStyleSheet(QStringLiteral("QFrame#salesDashboardTasksError { background: %1; "
                                          "border: 1.4px solid %2; border-radius: 14px; }")
                               .arg(tint(danger(), 0.08).name(QColor::HexArgb),
                                    tint(danger(), 0.52).name(QColor::HexArgb)));
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(14, 12, 14, 12);
        auto *icon = new QLabel(box);
        icon->setPixmap(TilloraIcons::pixmap(QStringLiteral("error_outline"), danger(), 28));
        icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        h->addWidget(icon);
        auto *col = new QVBoxLayout;
        col->addWidget(text(QStringLiteral("Today Tasks Error"), 16, 600, danger(), box));
        col->addWidget(text(*m_tasksError, 13, 400, danger(), box));
        col->addWidget(text(QStringLiteral("Tap to open Tasks Dashboard"), 12, 700, danger(), box));
        h->addLayout(col, 1);
        auto *chevron = new QLabel(box);
        chevron->setPixmap(TilloraIcons::pixmap(QStringLiteral("chevron_right"), danger(), 22));
        chevron->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        h->addWidget(chevron);
        return box;
    }
    const double progress =
        m_tasksTotal < 1 ? 0 : std::clamp(double(m_tasksDone) / m_tasksTotal, 0.0, 1.0);
    const int percent = int(std::lround(progress * 100));
    auto *box = new Clickable(open);
    box->setObjectName(QStringLiteral("salesDashboardTasks"));
    box->setProperty("progress", progress);
    box->setStyleSheet(QStringLiteral("QFrame#salesDashboardTasks { background: %1; border: 1px "
                                      "solid %2; border-radius: 14px; }")
                           .arg(OperationsThemeColors::operationsSurface().name(),
                                OperationsThemeColors::operationsBorder().name()));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("Today Tasks Progress"), 15, 700, {}, box), 1);
    auto *chevron = new QLabel(box);
    chevron->setPixmap(TilloraIcons::pixmap(QStringLiteral("chevron_right"),
                                            OperationsThemeColors::operationsMuted(), 20));
    chevron->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    head->addWidget(chevron);
    v->addLayout(head);
    v->addSpacing(4);
    auto *line = muted(
        m_tasksTotal < 1
            ? QStringLiteral("No today tasks available")
            : QStringLiteral("%1 of %2 tasks completed today").arg(m_tasksDone).arg(m_tasksTotal),
        12, 400, box);
    line->setObjectName(QStringLiteral("salesDashboardTasksLine"));
    v->addWidget(line);
    v->addSpacing(12);
    auto *bar = new QFrame(box);
    bar->setFixedHeight(32);
    const QColor ok = success();
    if (m_tasksTotal < 1)
        bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px; border: none;")
                               .arg(OperationsThemeColors::operationsBorder().name()));
    else
        bar->setStyleSheet(
            QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %1, stop:%3 "
                           "%2, stop:%4 %5, stop:1 %5); border-radius: 16px; border: none;")
                .arg(tint(ok, 0.48).name(QColor::HexArgb), tint(ok, 0.82).name(QColor::HexArgb))
                .arg(std::max(0.0, progress - 0.0001))
                .arg(std::min(1.0, progress + 0.0001))
                .arg(tint(ok, 0.10).name(QColor::HexArgb)));
    v->addWidget(bar);
    v->addSpacing(10);
    auto *pct = text(QString::number(percent) + QLatin1Char('%'), narrow ? 16 : 18, 600,
                     m_tasksTotal < 1 ? OperationsThemeColors::operationsMuted() : ok, box);
    pct->setObjectName(QStringLiteral("salesDashboardTasksPercent"));
    pct->setAlignment(Qt::AlignRight);
    v->addWidget(pct);
    return box;
}

QWidget *SalesDashboardPage::buildCompact(const DashboardFigures &f, bool narrow)
{
    const TilloraCurrencyDisplayData data = TilloraCurrencyDisplayScope::of(this);
    QPointer<SalesDashboardPage> self(this);
    const int windowWidth = window() ? window()->width() : width();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("salesDashboardCompact"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // Summary: the overview, and the service card beside it (or below) when there are services.
    auto *overview = compactCard(QStringLiteral("salesDashboardOverview"));
    auto *ov = new QVBoxLayout(overview);
    ov->setContentsMargins(14, 12, 14, 12);
    ov->setSpacing(4);
    if (windowWidth >= 600) {
        auto *title = text(QStringLiteral("Sales & Service Overview"), windowWidth >= 900 ? 15 : 14,
                           700, {}, overview);
        title->setWordWrap(true);
        ov->addWidget(title);
        auto *chips = new TilloraFlowLayout(nullptr, 10);
        auto *chip = new Clickable(
            [self] {
                if (self) self->pickCustomRange();
            },
            overview);
        chip->setObjectName(QStringLiteral("salesDashboardDateChip"));
        chip->setStyleSheet(
            QStringLiteral("QFrame#salesDashboardDateChip { background: %1; border: "
                           "1px solid %2; border-radius: 14px; }")
                .arg(tint(OperationsThemeColors::operationsText(), 0.03).name(QColor::HexArgb),
                     OperationsThemeColors::operationsBorder().name()));
        auto *ch = new QHBoxLayout(chip);
        ch->setContentsMargins(10, 5, 10, 5);
        auto *cal = new QLabel(chip);
        cal->setPixmap(TilloraIcons::pixmap(QStringLiteral("calendar_today"),
                                            OperationsThemeColors::operationsMuted(), 13));
        cal->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        ch->addWidget(cal);
        auto *label = text(m_range.label(), 12, 600, {}, chip);
        label->setMaximumWidth(180);
        ch->addWidget(label);
        chips->addWidget(chip);
        auto *filter = new TilloraIconButton(
            QStringLiteral("filter_list"), QStringLiteral("Filters"),
            [self] {
                if (self) self->pickCustomRange();
            },
            overview);
        filter->setObjectName(QStringLiteral("salesDashboardFilter"));
        filter->setBoxSize(34);
        chips->addWidget(filter);
        chips->addWidget(refreshButton(QStringLiteral("salesDashboardRefresh"), 34, overview));
        ov->addLayout(chips);
        ov->addSpacing(4);
    }
    ov->addWidget(metricRow(primary(), QStringLiteral("storefront"), QStringLiteral("Total sales"),
                            fmtMoney(data, f.totalSales()), overview));
    ov->addWidget(rule(overview));
    ov->addWidget(metricRow(success(), QStringLiteral("check_circle"), QStringLiteral("Collected"),
                            fmtMoney(data, f.collected()), overview));
    ov->addWidget(
        subRow(QStringLiteral("Invoice payments"), fmtMoney(data, f.invoicePayments()), overview));
    ov->addWidget(
        subRow(QStringLiteral("Debt payments"), fmtMoney(data, f.debtPayments()), overview));
    ov->addWidget(rule(overview));
    ov->addWidget(metricRow(warning(), QStringLiteral("account_balance_wallet"),
                            QStringLiteral("Outstanding"), fmtMoney(data, f.outstanding()),
                            overview));
    ov->addWidget(
        metricRow(secondary(), QStringLiteral("trending_up"),
                  f.hasService ? QStringLiteral("Profit") : QStringLiteral("Sales profit"),
                  fmtMoney(data, f.profit()), overview));
    ov->addWidget(rule(overview));
    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(10);
    facts->setVerticalSpacing(8);
    QList<QPair<QString, QString>> factList{
        {QStringLiteral("Invoices"), countText(f.invoiceCount())},
        {f.hasService ? QStringLiteral("Profit margin") : QStringLiteral("Gross margin"),
         fmtPercent(f.profitMargin())},
        {QStringLiteral("Collection rate"), fmtPercent(f.collectionRate())}};
    if (f.returns().isPositive())
        factList.push_back({QStringLiteral("Returns"), fmtMoney(data, f.returns())});
    // Two facts a row when the grid (the overview's width less its padding) has 330 px.
    const int inner = width() - (narrow ? 16 : 32);
    const int overviewWidth = f.hasService && windowWidth >= 600 ? (inner - 12) * 3 / 10 : inner;
    const int columns = overviewWidth - 28 >= 330 ? 2 : 1;
    for (int i = 0; i < factList.size(); ++i) {
        auto *h = new QHBoxLayout;
        h->addWidget(muted(factList[i].first, 11, 400, overview), 1);
        auto *value = text(factList[i].second, 11, 600, {}, overview);
        value->setObjectName(QStringLiteral("salesDashboardFact"));
        value->setProperty("label", factList[i].first);
        h->addWidget(value);
        facts->addLayout(h, i / columns, i % columns);
    }
    ov->addLayout(facts);

    QWidget *summary = overview;
    if (f.hasService) {
        const Decimal revenue = asNum(f.service.value(QLatin1String("revenue_usd")));
        const Decimal expenses = asNum(f.service.value(QLatin1String("expenses_usd")));
        const Decimal serviceProfit = asNum(f.service.value(QLatin1String("profit_usd")));
        const Decimal usage = asNum(f.service.value(QLatin1String("usage_count"))).truncated(0);
        QWidget *serviceCard = new QWidget;
        if (revenue.isPositive() || expenses.isPositive() || serviceProfit.isPositive() ||
            usage >= Decimal::fromInt(1)) {
            auto *sc = compactCard(QStringLiteral("salesDashboardService"));
            sc->setFixedHeight(230 + 24);
            auto *h = new QHBoxLayout(sc);
            h->setContentsMargins(14, 12, 14, 12);
            h->setSpacing(12);
            auto *left = new QVBoxLayout;
            auto *leftBox = new QWidget(sc);
            leftBox->setFixedWidth(140);
            leftBox->setLayout(left);
            left->setContentsMargins(0, 0, 0, 0);
            left->addWidget(muted(QStringLiteral("Services"), 12, 400, leftBox));
            left->addWidget(text(fmtMoney(data, revenue), 26, 700, {}, leftBox));
            left->addWidget(muted(QStringLiteral("Revenue in selected period"), 11, 400, leftBox));
            left->addStretch();
            left->addWidget(moneyLine(QStringLiteral("Expenses"), fmtMoney(data, expenses), true,
                                      danger(), leftBox));
            left->addWidget(moneyLine(QStringLiteral("Profit"), fmtMoney(data, serviceProfit), true,
                                      serviceProfit.isNegative() ? warning() : success(), leftBox));
            if (usage.isPositive())
                left->addWidget(
                    moneyLine(QStringLiteral("Usage"), usage.toText(), true, primary(), leftBox));
            h->addWidget(leftBox);
            auto *right = new QVBoxLayout;
            right->addWidget(text(QStringLiteral("Service revenue by day"), 12, 600, {}, sc));
            QList<double> values;
            QStringList dates;
            for (const QJsonObject &row : f.serviceTrends) {
                values.push_back(asNum(eitherKey(row, "revenue_usd", "revenue")).toDouble());
                dates.push_back(lenient::textForm(row.value(QLatin1String("date"))));
            }
            if (values.isEmpty()) {
                values.push_back(0);
                dates.push_back(QString());
            }
            const int n = int(values.size());
            const int step = n <= 12 ? 1 : n <= 24 ? 4 : 7;
            ChartLines lines;
            ChartLine line;
            line.colour = primary();
            line.width = 2.2;
            line.fill = tint(primary(), 0.18);
            line.fillTo = tint(primary(), 0.03);
            line.dots = true;
            line.dotFill = OperationsThemeColors::operationsSurface();
            for (int i = 0; i < n; ++i)
                line.points.push_back(QPointF(i, values.at(i)));
            lines.lines = {line};
            lines.smooth = false;
            lines.top = topOf(values, 1.25);
            lines.xMax = std::max(1, n - 1);
            lines.yLabels = quarterLabels(
                0, lines.top, [](double value) { return QString::number(qint64(value)); });
            for (int i = 0; i < n; ++i)
                if (i % step == 0 || i == n - 1) {
                    const QString label = dayOf(dates.value(i), QStringLiteral("dd MMM"));
                    if (!label.isEmpty()) lines.xLabels.push_back({label, double(i)});
                }
            lines.labelsFont = tilloraFont(9, 400);
            // The card takes 7 parts of 10 beside the overview (else the whole width), less its
            // 140 px column and the value axis.
            const int inner = width() - (narrow ? 16 : 32);
            const double cardWidth = windowWidth >= 600 ? (inner - 12) * 0.7 : inner;
            const double plotWidth = cardWidth - 28 - 152 - 40;
            lines.xLabels =
                spacedLabels(lines.xLabels, plotWidth / std::max(1, n - 1), lines.labelsFont);
            lines.grid = OperationsThemeColors::operationsBorder();
            lines.labels = OperationsThemeColors::operationsMuted();
            lines.margins = QMargins(0, 4, 6, 0);
            lines.tooltip = [dates, values, data](int, int i) {
                return dayOf(dates.value(i), QStringLiteral("dd MMM")) + QLatin1Char('\n') +
                       fmtMoney(data, *Decimal::fromDouble(values.value(i)));
            };
            QWidget *chart = nullptr;
            if (const ChartsApi *api = charts())
                chart = api->createLines(lines, kChartAnimationMs, sc);
            else
                chart = chartUnavailable(QStringLiteral("salesDashboardServiceUnavailable"));
            chart->setObjectName(QStringLiteral("salesDashboardServiceChart"));
            right->addWidget(chart, 1);
            h->addLayout(right, 1);
            delete serviceCard;
            serviceCard = sc;
        }
        auto *pair = new QWidget;
        if (windowWidth >= 600) {
            auto *row = new QHBoxLayout(pair);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            row->addWidget(overview, 3, Qt::AlignTop);
            row->addWidget(serviceCard, 7, Qt::AlignTop);
        } else {
            auto *col = new QVBoxLayout(pair);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(12);
            col->addWidget(overview);
            col->addWidget(serviceCard);
        }
        summary = pair;
    }
    v->addWidget(summary);
    v->addWidget(buildTasksCard(narrow));

    // Money accounts.
    if (!f.moneyRows.isEmpty()) {
        auto *money = card(QStringLiteral("salesDashboardMoneyCard"), 10);
        auto *mv = new QVBoxLayout(money);
        mv->setContentsMargins(14, 12, 14, 12);
        auto *head = new QHBoxLayout;
        auto *wallet = new QLabel(money);
        wallet->setPixmap(
            TilloraIcons::pixmap(QStringLiteral("account_balance_wallet"), primary(), 18));
        wallet->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        head->addWidget(wallet);
        head->addWidget(text(QStringLiteral("Money Accounts"), 14, 600, {}, money), 1);
        mv->addLayout(head);
        mv->addSpacing(16);
        // The card's body: the page less its insets, the card's padding and the scroll bar.
        const int body = width() - 60 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const bool side = !narrow && body >= 760;
        auto *bodyBox = new QBoxLayout(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        auto *accounts = new QVBoxLayout;
        for (int i = 0; i < f.moneyRows.size(); ++i) {
            const QJsonObject &row = f.moneyRows[i];
            if (i > 0) accounts->addWidget(rule(money));
            auto *h = new QHBoxLayout;
            QString account = lenient::textForm(row.value(QLatin1String("account")));
            if (account.isEmpty()) account = QStringLiteral("Unspecified");
            auto *a = text(account, 13, 400, {}, money);
            a->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(a, 6);
            auto *amount =
                text(fmtNativeMoney(data, moneyRowAmount(row),
                                    lenient::textForm(row.value(QLatin1String("currency")))),
                     13, 600, {}, money);
            amount->setObjectName(QStringLiteral("salesDashboardMoneyRowAmount"));
            amount->setFixedWidth(narrow ? 108 : 132);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(amount);
            accounts->addLayout(h);
        }
        auto *accountsBox = new QWidget(money);
        accountsBox->setLayout(accounts);
        if (side) accountsBox->setFixedWidth(560);
        bodyBox->addWidget(accountsBox);
        if (side) {
            bodyBox->addSpacing(22);
            auto *line = rule(money, true);
            line->setFixedHeight(262);
            bodyBox->addWidget(line);
            bodyBox->addSpacing(22);
        } else {
            bodyBox->addWidget(rule(money));
        }
        auto *totals = new QVBoxLayout;
        totals->addWidget(muted(QStringLiteral("Currency totals"), 12, 600, money));
        for (const auto &[code, sum] : currencyTotals(data, f.moneyRows))
            totals->addWidget(moneyLine(code, fmtNativeMoney(data, sum, code), false, {}, money));
        totals->addWidget(rule(money));
        totals->addWidget(muted(QStringLiteral("Base summary"), 12, 600, money));
        const auto base = [&](const char *key) {
            return fmtBaseMoney(data, asNum(f.closing.value(QLatin1String(key))));
        };
        totals->addWidget(
            moneyLine(QStringLiteral("Counted"), base("counted_usd"), false, {}, money));
        totals->addWidget(
            moneyLine(QStringLiteral("Collected"), base("period_received_usd"), false, {}, money));
        totals->addWidget(moneyLine(QStringLiteral("Invoice payments"), base("invoice_paid_usd"),
                                    true, {}, money));
        totals->addWidget(moneyLine(QStringLiteral("Debt payments"),
                                    base("customer_debt_payments_usd"), true, {}, money));
        totals->addWidget(
            moneyLine(QStringLiteral("Expected"), base("expected_usd"), false, {}, money));
        const Decimal diff = asNum(f.closing.value(QLatin1String("difference_usd")));
        totals->addWidget(moneyLine(QStringLiteral("Difference"), base("difference_usd"), false,
                                    diff.isPositive()   ? success()
                                    : diff.isNegative() ? danger()
                                                        : QColor(),
                                    money));
        bodyBox->addLayout(totals, 1);
        mv->addLayout(bodyBox);
        v->addWidget(money);
    }

    // Daily trends.
    if (!f.salesTrends.isEmpty()) {
        auto *trend = compactCard(QStringLiteral("salesDashboardTrends"));
        auto *tv = new QVBoxLayout(trend);
        tv->setContentsMargins(14, 12, 14, 12);
        tv->addWidget(text(QStringLiteral("Daily Sales Trends"), 15, 600, {}, trend));
        tv->addSpacing(8);
        QList<double> salesValues, collectedValues, profitValues;
        QStringList dates;
        for (const QJsonObject &row : f.salesTrends) {
            salesValues.push_back(asNum(row.value(QLatin1String("sales"))).toDouble());
            collectedValues.push_back(asNum(row.value(QLatin1String("collected"))).toDouble());
            profitValues.push_back(asNum(row.value(QLatin1String("profit"))).toDouble());
            dates.push_back(lenient::textForm(row.value(QLatin1String("date"))));
        }
        const QList<double> every = salesValues + collectedValues + profitValues;
        double lowest = 0;
        for (const double x : every)
            lowest = std::min(lowest, x);
        const QStringList names{QStringLiteral("Sales"), QStringLiteral("Collected"),
                                QStringLiteral("Profit")};
        const QList<QList<double>> all{salesValues, collectedValues, profitValues};
        const QList<QColor> colours{primary(), success(), secondary()};
        ChartLines lines;
        for (int k = 0; k < 3; ++k) {
            ChartLine line;
            line.colour = colours[k];
            line.width = 2;
            for (int i = 0; i < all[k].size(); ++i)
                line.points.push_back(QPointF(i, all[k].at(i)));
            lines.lines.push_back(line);
        }
        const int n = int(dates.size());
        lines.bottom = lowest;
        lines.top = topOf(every, 1.2);
        lines.xMax = std::max(1, n - 1);
        lines.yLabels = quarterLabels(lines.bottom, lines.top,
                                      [](double value) { return QString::number(qint64(value)); });
        for (int i = 0; i < n; ++i) {
            const QString d = dates.value(i);
            lines.xLabels.push_back({d.size() >= 10 ? d.mid(8, 2) : d, double(i)});
        }
        lines.labelsFont = tilloraFont(9, 400);
        // As many day labels as fit across the card, less the value axis.
        lines.xLabels = spacedLabels(
            lines.xLabels, (width() - (narrow ? 16 : 32) - 28 - 50) / double(std::max(1, n - 1)),
            lines.labelsFont);
        lines.grid = OperationsThemeColors::operationsBorder();
        lines.verticalGrid = tint(OperationsThemeColors::operationsBorder(), 0.55);
        lines.labels = OperationsThemeColors::operationsMuted();
        lines.margins = QMargins(0, 4, 6, 0);
        lines.tooltip = [names, all, data](int s, int i) {
            return names[s] + QLatin1Char('\n') +
                   fmtMoney(data, *Decimal::fromDouble(all[s].value(i)));
        };
        QWidget *chart = nullptr;
        if (const ChartsApi *api = charts())
            chart = api->createLines(lines, kChartAnimationMs, trend);
        else
            chart = chartUnavailable(QStringLiteral("salesDashboardTrendsUnavailable"));
        chart->setObjectName(QStringLiteral("salesDashboardTrendsChart"));
        chart->setFixedHeight(narrow ? 220 : 260);
        tv->addWidget(chart);
        v->addWidget(trend);
    }

    // Top lists.
    v->addWidget(simpleList(QStringLiteral("Top Customers"), f.topCustomers, "customer",
                            "invoice_count", QStringLiteral("inv"), "total_sales_usd", data));
    v->addWidget(simpleList(QStringLiteral("Top Products"), f.topProducts, "product", "qty",
                            QStringLiteral("qty"), "sales_usd", data));

    // Comparison.
    if (!f.comparison.isEmpty()) {
        auto *cmp = compactCard(QStringLiteral("salesDashboardComparison"));
        auto *cv = new QVBoxLayout(cmp);
        cv->setContentsMargins(14, 12, 14, 12);
        cv->setSpacing(4);
        const bool month = lenient::textForm(f.comparison.value(QLatin1String("range_type"))) ==
                           QLatin1String("month");
        auto *title =
            text(month ? QStringLiteral("Monthly Comparison") : QStringLiteral("Period Comparison"),
                 15, 600, {}, cmp);
        title->setObjectName(QStringLiteral("salesDashboardComparisonTitle"));
        cv->addWidget(title);
        cv->addSpacing(4);
        const QJsonObject sales = asMap(f.comparison.value(QLatin1String("sales")));
        cv->addWidget(moneyLine(QStringLiteral("Sales (current)"),
                                fmtMoney(data, asNum(eitherKey(sales, "current_period_total_usd",
                                                               "current_month_total_usd"))),
                                false, {}, cmp));
        cv->addWidget(moneyLine(QStringLiteral("Sales (previous)"),
                                fmtMoney(data, asNum(eitherKey(sales, "previous_period_total_usd",
                                                               "last_month_total_usd"))),
                                false, {}, cmp));
        cv->addWidget(muted(
            QStringLiteral("Change: ") +
                fmtMoney(data, asNum(sales.value(QLatin1String("difference_usd")))) +
                QStringLiteral(" (") +
                asNum(sales.value(QLatin1String("percent_change"))).fixed(2) + QStringLiteral("%)"),
            12, 400, cmp));
        if (f.hasService) {
            const QJsonObject service = asMap(f.comparison.value(QLatin1String("service")));
            cv->addSpacing(6);
            cv->addWidget(
                moneyLine(QStringLiteral("Service revenue (current)"),
                          fmtMoney(data, asNum(eitherKey(service, "current_period_revenue_usd",
                                                         "current_month_revenue_usd"))),
                          false, {}, cmp));
            cv->addWidget(
                moneyLine(QStringLiteral("Service revenue (previous)"),
                          fmtMoney(data, asNum(eitherKey(service, "previous_period_revenue_usd",
                                                         "last_month_revenue_usd"))),
                          false, {}, cmp));
            cv->addWidget(muted(
                QStringLiteral("Change: ") +
                    fmtMoney(data, asNum(service.value(QLatin1String("revenue_difference_usd")))) +
                    QStringLiteral(" (") +
                    asNum(service.value(QLatin1String("revenue_percent_change"))).fixed(2) +
                    QStringLiteral("%)"),
                12, 400, cmp));
        }
        v->addWidget(cmp);
    }
    auto *profitLine = muted(
        (f.hasService ? QStringLiteral("Profit (Sales + Service): ") : QStringLiteral("Profit: ")) +
            fmtMoney(data, f.profit()),
        12, 600, page);
    profitLine->setObjectName(QStringLiteral("salesDashboardProfitLine"));
    profitLine->setAlignment(Qt::AlignRight);
    v->addSpacing(-8);
    v->addWidget(profitLine);
    return page;
}

} // namespace mirvanto
