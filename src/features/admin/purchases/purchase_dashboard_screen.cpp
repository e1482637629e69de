/*
 * Draws a purchases dashboard: four metric tiles, a payment-status ring with its legend, a chart
 * of amounts by supplier and a table of the first rows. The constructor builds the lasting
 * widgets; relayout places them by width, and refresh fills them from the stored state after
 * setState, a resize or a currency change. A stack shows one of three pages, error, first load or
 * figures, as content() decides. Requests to load, filter and create go out through the callbacks
 * in the actions, and new data comes in through setState. The chart and the ring just paint what
 * refresh hands them.
 */
#include "features/admin/purchases/purchase_dashboard_screen.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "features/admin/purchases/purchase_palette.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

QFrame *panel(QWidget *parent, const QString &name)
{
    return module_kit::box(name, 8, {}, {}, parent);
}

TilloraLabel *muted(const QString &text, QWidget *parent)
{
    return new TilloraLabel(
        text, AppTextStyles::caption(), [] { return module_kit::muted(); }, parent);
}

// A text centred in `box` when the box is centred on `x`; else set against the side nearer `x`,
// so a box moved inside the chart keeps its text by its point.
Qt::Alignment towards(const QRectF &box, double x)
{
    // Half a pixel of tolerance keeps rounding from counting as a shift. In a 600 wide chart the
    // last point stands at 584 and its 64 wide box is moved to 536, centre 568; that is left of
    // the point, so the text is set to the right.
    if (box.center().x() < x - 0.5) return Qt::AlignRight | Qt::AlignVCenter;
    if (box.center().x() > x + 0.5) return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

} // namespace

// ---- The chart ------------------------------------------------------------------------------

SupplierComparisonChart::SupplierComparisonChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseSupplierChart"));
    setMinimumHeight(192);
}

void SupplierComparisonChart::setPoints(const QList<SupplierChartPoint> &points)
{
    m_points = points;
    update();
}

void SupplierComparisonChart::setMoneyFormat(std::function<QString(const Decimal &)> format)
{
    m_format = std::move(format);
    update();
}

// Picks the unit before rounding, so 12600 reads "13K" and 999600 reads "1000K", not "1.0M".
QString SupplierComparisonChart::scaleLabel(double value)
{
    // Plain digits, never grouped: 999.6 reads "1000", three billion "3000.0M".
    if (value >= 1000000) return QString::number(value / 1000000, 'f', 1) + QStringLiteral("M");
    if (value >= 1000) return QString::number(value / 1000, 'f', 0) + QStringLiteral("K");
    return QString::number(value, 'f', 0);
}

SupplierComparisonChart::Geometry
SupplierComparisonChart::geometry(const QSize &size, const QList<SupplierChartPoint> &points)
{
    // Works out the layout from the size and the points alone, without painting. A chart 600 wide
    // has its left edge at 52 and a plot of 532, so five points stand 133 apart, from 52 to 584.
    Geometry g;
    g.compact = size.width() < 470;
    g.left = g.compact ? 42 : 52;
    g.plotWidth = std::max(1.0, size.width() - g.left - 16);
    g.plotHeight = std::max(1.0, size.height() - 20.0 - (g.compact ? 38 : 34));
    // Starts at 1, so the division below has a divisor above zero even when the amounts are all 0;
    // the dots then lie on the baseline.
    double max = 1;
    for (const SupplierChartPoint &p : points)
        max = std::max(max, p.amount.toDouble());
    g.scaleMax = max;
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        // One point stands in the middle of the plot; the general formula would divide by n - 1,
        // which is 0.
        const double x = n == 1 ? g.left + g.plotWidth / 2 : g.left + g.plotWidth / (n - 1) * i;
        const double y =
            g.top + g.plotHeight - g.plotHeight * (points.at(i).amount.toDouble() / g.scaleMax);
        g.dots << QPointF(x, y);
    }
    return g;
}

QRectF SupplierComparisonChart::labelBox(double x, double top, double widest, int chartWidth)
{
    // Centred on its point; at the chart's ends moved inside it rather than cut by its edge.
    const double w = std::max(1.0, std::min(widest, double(chartWidth)));
    // The inner max keeps the upper bound from falling below 0, since std::clamp requires a lower
    // bound that is not above the upper one.
    const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, chartWidth - w));
    return QRectF(left, top, w, 14);
}

void SupplierComparisonChart::paintEvent(QPaintEvent *)
{
    // More than a shortcut: g.dots.last() and the division by the number of points below need at
    // least one point.
    if (m_points.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(size(), m_points);
    const QColor line = ThemeController::palette().primary;
    const QColor fillEnd = ThemeController::palette().secondary;
    QColor grid = module_kit::border();
    grid.setAlphaF(grid.alphaF() * 0.72);
    const QColor label = module_kit::muted();
    QFont font = AppTextStyles::caption().font();
    font.setPixelSize(10);
    p.setFont(font);
    const QFontMetricsF fm(font);
    // Five lines from the top of the scale down to 0. With scaleMax at 8000 the labels read 8K,
    // 6K, 4K, 2K and 0.
    for (int i = 0; i <= 4; ++i) {
        const double y = g.top + g.plotHeight * i / 4.0;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(g.left, y), QPointF(width() - 16, y));
        const double value = g.scaleMax * (4 - i) / 4.0;
        p.setPen(label);
        p.drawText(QRectF(0, y - 7, g.left - 8, 14), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(scaleLabel(value), Qt::ElideRight, g.left - 8));
    }
    // With one point this is a bare moveTo: line and area have no extent, and the chart shows just
    // the dot and its labels.
    QPainterPath path;
    for (int i = 0; i < g.dots.size(); ++i)
        i == 0 ? path.moveTo(g.dots.at(i)) : path.lineTo(g.dots.at(i));
    // The area is a copy closed along the baseline. The line is stroked from the open path, so its
    // pen does not run down the sides.
    QPainterPath area = path;
    area.lineTo(g.dots.last().x(), g.top + g.plotHeight);
    area.lineTo(g.dots.first().x(), g.top + g.plotHeight);
    area.closeSubpath();
    QLinearGradient gradient(0, g.top, 0, g.top + g.plotHeight);
    QColor top = line;
    top.setAlphaF(0.22);
    QColor bottom = fillEnd;
    bottom.setAlphaF(0.025);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillPath(area, gradient);
    p.setPen(QPen(line, 2));
    p.drawPath(path);
    // Room for one name. Points stand plotWidth / (n - 1) apart, which is more than this, so names
    // centred on their points do not run into each other: five points in 532 give 106.4 of room at
    // a spacing of 133.
    const double slot = g.plotWidth / m_points.size();
    for (int i = 0; i < g.dots.size(); ++i) {
        const QPointF d = g.dots.at(i);
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        p.drawEllipse(d, 3.8, 3.8);
        p.setBrush(Qt::white);
        p.drawEllipse(d, 1.6, 1.6);
        p.setPen(label);
        if (!g.compact) {
            const QString v =
                m_format ? m_format(m_points.at(i).amount) : m_points.at(i).amount.groupedFixed(2);
            // The box starts 25 above the dot and is 14 high, so it ends 11 above it. Near the top
            // edge it stops at 0 and stays inside the widget.
            const double y = std::max(0.0, d.y() - 18 - 7);
            const QRectF value = labelBox(d.x(), y, 64, width());
            p.drawText(value, towards(value, d.x()),
                       fm.elidedText(v, Qt::ElideRight, value.width()));
        }
        // Each name stands centred under its own point, as wide as the room on both sides of
        // the point allows, and is cut with an ellipsis beyond that.
        const QRectF name = labelBox(d.x(), g.top + g.plotHeight + 9, slot, width());
        p.drawText(name, towards(name, d.x()),
                   fm.elidedText(m_points.at(i).name, Qt::ElideRight, name.width()));
    }
}

// ---- The dashboard -----------------------------------------------------------------------------

QList<SupplierChartPoint>
PurchaseDashboardScreen::chartPoints(const QJsonObject &summary, bool narrow,
                                     const std::function<Decimal(const Decimal &)> &toDisplay)
{
    QList<SupplierChartPoint> out;
    // A missing "top_suppliers", or one that is no array, gives an empty array and so no points;
    // the dashboard then shows its "No supplier data yet." line. The rows are taken in the order
    // they come, without sorting.
    const QList<QJsonObject> rows =
        lenient::objectsOf(summary.value(QStringLiteral("top_suppliers")).toArray());
    const int limit = narrow ? 5 : 6;
    for (const QJsonObject &row : rows) {
        if (out.size() >= limit) break;
        QJsonValue amount = row.value(QStringLiteral("total_base"));
        // Falls back to "total_usd" when "total_base" is absent or null; an amount of 0 counts as
        // present.
        if (amount.isUndefined() || amount.isNull())
            amount = row.value(QStringLiteral("total_usd"));
        const QString name = lenient::toString(row.value(QStringLiteral("name")));
        const Decimal base = lenient::toDecimalStrippingCommas(amount, Decimal());
        out << SupplierChartPoint{name.isEmpty() ? QStringLiteral("-") : name,
                                  toDisplay ? toDisplay(base) : base};
    }
    return out;
}

// ---- The payment-status ring --------------------------------------------------------------

PurchaseStatusRing::PurchaseStatusRing(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseStatusRing"));
    setMinimumSize(120, 120);
}

void PurchaseStatusRing::setSlices(const QList<Slice> &slices)
{
    m_slices = slices;
    update();
}

// Each share is rounded on its own, so the parts need not add up to 100: counts of 1, 1 and 4 give
// 17%, 17% and 67%. The first test avoids a division by zero.
QString PurchaseStatusRing::shareText(int count, int total)
{
    if (total <= 0) return QStringLiteral("0%");
    return QString::number(qRound(double(count) / total * 100)) + QLatin1Char('%');
}

void PurchaseStatusRing::paintEvent(QPaintEvent *)
{
    int total = 0;
    // Negative counts are taken as 0 here and skipped in the loop below, so the spans add up to
    // the full circle.
    for (const Slice &s : m_slices)
        total += std::max(0, s.count);
    if (total <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 4.0;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const double thickness = std::max(14.0, side * 0.22);
    // A pen draws half its width to either side of the arc, so the arc is pulled in by half the
    // band to keep the outer edge within the box.
    const QRectF ring = box.adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2);
    QFont small = AppTextStyles::caption().font();
    small.setPixelSize(10);
    small.setWeight(QFont::DemiBold);
    // Qt counts angles counterclockwise from three o'clock, so 90 is the top and negative spans
    // run clockwise. Counts of 3 and 1 give -270 and -90: the first section goes from the top
    // round to the left, the second closes the last quarter.
    double start = 90.0;
    for (const Slice &s : m_slices) {
        if (s.count <= 0) continue;
        const double span = -360.0 * s.count / total;
        QColor c = s.color;
        c.setAlphaF(0.78);
        // Flat caps end the section at its angle; round or square ones would reach into the
        // neighbours.
        p.setPen(QPen(c, thickness, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, int(start * 16), int(span * 16));
        // The share sits in the middle of its section.
        const double mid = (start + span / 2) * M_PI / 180.0;
        // The sine is subtracted because the screen's y grows downwards while the angle is
        // measured upwards. A first section of 3 out of 4 has its middle at -45 degrees, which
        // lands at the lower right.
        const QPointF at(ring.center().x() + ring.width() / 2 * std::cos(mid),
                         ring.center().y() - ring.height() / 2 * std::sin(mid));
        p.setPen(Qt::white);
        p.setFont(small);
        p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter,
                   shareText(s.count, total));
        start += span;
    }
    QFont big = AppTextStyles::title().font();
    big.setPixelSize(18);
    big.setWeight(QFont::Bold);
    p.setFont(big);
    p.setPen(module_kit::text());
    // The hole of the ring: the arc's rectangle less the inner half of the band. The total goes in
    // its upper half and the word in its lower half.
    const QRectF centre =
        ring.adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2);
    p.drawText(centre.adjusted(0, 0, 0, -centre.height() / 2 + 4),
               Qt::AlignHCenter | Qt::AlignBottom, QString::number(total));
    QFont word = AppTextStyles::caption().font();
    word.setPixelSize(10);
    p.setFont(word);
    p.setPen(module_kit::muted());
    p.drawText(centre.adjusted(0, centre.height() / 2 + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("invoices"));
}

// ---- The dashboard -----------------------------------------------------------------------------

namespace {

// The widths are compared with different things: 780 with this screen, 700 with the whole window,
// 980 and 900 with the content, which is the screen less 40. Four tiles in a row thus need a
// screen of 1020, and the two cards stand side by side from 940.
constexpr int kCompactWidth = 780;
constexpr int kNarrowWidth = 700;
constexpr int kFourTiles = 980;
constexpr int kCardsSideBySide = 900;
constexpr int kRecentRows = 8;

// One line, cut with an ellipsis when the room is short.
class ElidedLabel : public TilloraLabel
{
public:
    using TilloraLabel::TilloraLabel;
    // A minimum width of 0 lets a layout squeeze the label below its text; the height stays that
    // of the base class.
    QSize minimumSizeHint() const override
    {
        return QSize(0, TilloraLabel::minimumSizeHint().height());
    }

protected:
    // Only the drawing is shortened: the label keeps its full text, so a wider label shows more of
    // it on the next paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(plainText(), Qt::ElideRight, r.width()));
    }
};

TilloraLabel *textLabel(const QString &text, const TilloraTextStyle &style, QWidget *parent)
{
    return new TilloraLabel(
        text, style, [] { return module_kit::text(); }, parent);
}

Decimal amountOf(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommas(v, Decimal());
}

} // namespace

QString PurchaseDashboardScreen::invoiceNo(const QJsonObject &row)
{
    // The first filled value wins: the supplier's invoice number, the order number, then the id
    // written like PO#12, else a dash. The texts are trimmed before the test, so one made of
    // blanks counts as empty.
    const QString invoice =
        lenient::toTrimmedString(row.value(QStringLiteral("supplier_invoice_no")));
    if (!invoice.isEmpty()) return invoice;
    const QString order = lenient::toTrimmedString(row.value(QStringLiteral("po_number")));
    if (!order.isEmpty()) return order;
    if (const auto id = lenient::toIntFromDecimalOrNull(row.value(QStringLiteral("id"))))
        return QStringLiteral("PO#") + QString::number(*id);
    return QStringLiteral("-");
}

QString PurchaseDashboardScreen::legendText(const QString &label, int count, int total)
{
    return label + QStringLiteral("  ") + QString::number(count) + QStringLiteral("  (") +
           PurchaseStatusRing::shareText(count, total) + QLatin1Char(')');
}

// Builds the widgets and leaves sizes and contents to relayout and refresh, which run at the end
// because they use the members set here.
PurchaseDashboardScreen::PurchaseDashboardScreen(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("purchaseDashboard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The compact action row, above the content below 780.
    m_compactActions = new QWidget(this);
    m_compactActions->setObjectName(QStringLiteral("purchaseDashboardCompactActions"));
    auto *compactRow = new QHBoxLayout(m_compactActions);
    compactRow->setContentsMargins(16, 12, 16, 0);
    compactRow->setSpacing(8);
    compactRow->addStretch(1);
    auto *filters = new TilloraButton(
        QStringLiteral("Filters"),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        TilloraButtonVariant::outline, QStringLiteral("filter_list"), m_compactActions);
    filters->setObjectName(QStringLiteral("purchaseDashboardFilters"));
    filters->setButtonHeight(38);
    compactRow->addWidget(filters);
    // The button exists only if the callback was given at construction, which is why its handler
    // calls it without a test. The filter button is there in either case, so its handler tests
    // openFilters at the click.
    if (m_actions.create) {
        auto *create = new TilloraButton(
            QStringLiteral("New Invoice"), [this] { m_actions.create(); },
            TilloraButtonVariant::primary, QStringLiteral("add"), m_compactActions);
        create->setObjectName(QStringLiteral("purchaseDashboardCreate"));
        create->setButtonHeight(38);
        compactRow->addWidget(create);
    }
    column->addWidget(m_compactActions);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("purchaseDashboardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    TilloraPullRefresh::install(
        m_scroll, [this] { requestRefresh(); }, [this] { return m_state.loading; });
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("purchaseDashboardPage"));
    page->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    // The 20 at either side make up the 40 that relayout takes off the width. The 88 below lets
    // the last rows scroll clear of the floating controls, which lie over the page and end 20
    // above the bottom edge.
    pageColumn->setContentsMargins(20, 16, 20, 88);
    pageColumn->setSpacing(14);
    m_stack = new QStackedWidget(page);
    pageColumn->addWidget(m_stack, 1);
    m_scroll->setWidget(page);
    column->addWidget(m_scroll, 1);

    // 1. The failure, with Retry.
    m_errorPanel = new TilloraLoadFailurePanel(QStringLiteral("Unable to load purchases"), 220);
    m_errorPanel->setObjectName(QStringLiteral("purchaseDashboardError"));
    m_errorPanel->setMessageMaxLines(2);
    m_errorPanel->setOnRetry([this] { requestRefresh(); });
    m_stack->addWidget(m_errorPanel);
    // 2. The first load.
    m_loadingPanel = new TilloraLoadingPanel(QString(), 220);
    m_loadingPanel->setObjectName(QStringLiteral("purchaseDashboardLoading"));
    m_stack->addWidget(m_loadingPanel);
    // 3. The figures.
    m_figures = new QWidget;
    m_figures->setObjectName(QStringLiteral("purchaseDashboardFigures"));
    auto *figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(14);
    // Left empty here: relayout puts the tiles in, as four in a row or two by two.
    m_tiles = new QGridLayout;
    m_tiles->setSpacing(12);
    struct Tile
    {
        QString label;
        QString icon;
        QColor color;
    };
    // The order has to match the list of values in refresh, which are written to the tiles by
    // index.
    const QList<Tile> tiles{
        {QStringLiteral("Invoices"), QStringLiteral("receipt_long"), purchase_palette::count()},
        {QStringLiteral("Total Purchases"), QStringLiteral("payments"), kPrimary},
        {QStringLiteral("Amount Paid"), QStringLiteral("done"), purchase_palette::paid()},
        {QStringLiteral("Open Balance"), QStringLiteral("pending"), purchase_palette::partial()}};
    // The tiles' lines elide and follow the theme: muted where the line names a colour.
    const auto elidedLine = [](const QString &text, const module_kit::MetricLine &look,
                               QWidget *tile) -> QLabel * {
        const bool mutedLine = look.color.isSet();
        return new ElidedLabel(
            text, tilloraTextStyle(look.px, look.weight, 1.35),
            [mutedLine] { return mutedLine ? module_kit::muted() : module_kit::text(); }, tile);
    };
    for (int i = 0; i < tiles.size(); ++i) {
        module_kit::MetricTileSpec spec;
        spec.objectName = QStringLiteral("purchaseDashboardCard");
        spec.label = tiles.at(i).label;
        spec.valueLine = {18, 600, {}, false, QStringLiteral("purchaseDashboardValue%1").arg(i)};
        spec.withDetail = false;
        spec.margins = QMargins(14, 12, 14, 12);
        spec.linesAtTop = false;
        spec.icon = tiles.at(i).icon;
        spec.iconColor = tiles.at(i).color;
        spec.iconSquare.side = 40;
        spec.iconSquare.glyph = 22;
        spec.iconSquare.radius = 8;
        spec.iconSquare.leading = true;
        spec.valueFirst = true;
        spec.lineSpacing = 2;
        spec.rowSpacing = 12;
        spec.makeLabel = elidedLine;
        QFrame *box = module_kit::metricTile(spec, m_figures);
        m_tileBoxes << box;
        m_values << box->findChild<TilloraLabel *>(spec.valueLine.objectName);
    }
    figures->addLayout(m_tiles);

    // Its direction and stretches are changed by relayout, which addresses the two cards as items
    // 0 and 1: the status card has to be added first, the supplier card second.
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cards->setSpacing(12);
    // Payment status.
    QFrame *statusBox = panel(m_figures, QStringLiteral("purchaseStatusCard"));
    m_statusCard = statusBox;
    auto *statusColumn = new QVBoxLayout(statusBox);
    statusColumn->setContentsMargins(16, 12, 16, 12);
    statusColumn->addWidget(textLabel(QStringLiteral("Payment Status"),
                                      AppTextStyles::subtitle().withWeight(600), statusBox));
    m_noStatus = muted(QStringLiteral("No chart data yet."), statusBox);
    m_noStatus->setObjectName(QStringLiteral("purchaseStatusChartEmpty"));
    statusColumn->addWidget(m_noStatus);
    m_ringRow = new QWidget(statusBox);
    auto *ringRow = new QHBoxLayout(m_ringRow);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->setSpacing(14);
    m_ring = new PurchaseStatusRing(m_ringRow);
    ringRow->addWidget(m_ring);
    auto *legend = new QVBoxLayout;
    legend->setSpacing(6);
    legend->addStretch(1);
    // Functions, not colours: the dot's sheet asks for the colour each time it is built. The order
    // is the one in which refresh fills m_legend.
    const QList<QPair<QString, QColor (*)()>> rows{
        {QStringLiteral("Paid"), purchase_palette::paid},
        {QStringLiteral("Partial"), purchase_palette::partial},
        {QStringLiteral("Unpaid"), purchase_palette::unpaid}};
    for (const auto &[label, color] : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        auto *dot = new QLabel(m_ringRow);
        dot->setFixedSize(10, 10);
        module_kit::themedSheet(dot, [role = color] {
            QColor c = role();
            // The same alpha as the ring's sections, so the dot matches the colour it explains.
            c.setAlphaF(0.78);
            return QStringLiteral("background: %1; border-radius: 5px; border: none;")
                .arg(c.name(QColor::HexArgb));
        });
        line->addWidget(dot);
        auto *text = textLabel(label, AppTextStyles::caption(), m_ringRow);
        text->setObjectName(QStringLiteral("purchaseStatusLegend") + label);
        line->addWidget(text, 1);
        legend->addLayout(line);
        m_legend << text;
    }
    legend->addStretch(1);
    ringRow->addLayout(legend, 1);
    statusColumn->addWidget(m_ringRow, 1);
    m_cards->addWidget(statusBox, 3);
    // Purchases by supplier.
    QFrame *chartBox = panel(m_figures, QStringLiteral("purchaseSupplierChartCard"));
    m_supplierCard = chartBox;
    auto *chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(16, 12, 16, 12);
    chartColumn->addWidget(textLabel(QStringLiteral("Purchases By Supplier"),
                                     AppTextStyles::subtitle().withWeight(600), chartBox));
    m_chart = new SupplierComparisonChart(chartBox);
    m_chart->setFixedHeight(220);
    chartColumn->addWidget(m_chart);
    m_noData = muted(QStringLiteral("No supplier data yet."), chartBox);
    m_noData->setObjectName(QStringLiteral("purchaseSupplierChartEmpty"));
    chartColumn->addWidget(m_noData);
    m_cards->addWidget(chartBox, 7);
    figures->addLayout(m_cards);

    auto *heading = textLabel(QStringLiteral("Recent Purchases"),
                              AppTextStyles::subtitle().withWeight(600), m_figures);
    heading->setObjectName(QStringLiteral("purchaseRecentHeading"));
    figures->addWidget(heading);
    // Just the frame: refresh fills the column inside it with rows and empties it again on a later
    // run.
    m_table = panel(m_figures, QStringLiteral("purchaseRecentTable"));
    m_tableColumn = new QVBoxLayout(m_table);
    m_tableColumn->setContentsMargins(0, 0, 0, 0);
    m_tableColumn->setSpacing(0);
    figures->addWidget(m_table);
    figures->addStretch(1);
    m_stack->addWidget(m_figures);

    // The floating controls at the bottom right, from 780 wide.
    m_floatingActions = new QWidget(this);
    m_floatingActions->setObjectName(QStringLiteral("purchaseDashboardFloatingActions"));
    auto *floating = new QHBoxLayout(m_floatingActions);
    floating->setContentsMargins(0, 0, 0, 0);
    floating->setSpacing(10);
    auto *filterIcon = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        m_floatingActions);
    filterIcon->setObjectName(QStringLiteral("purchaseDashboardFiltersIcon"));
    floating->addWidget(filterIcon);
    auto *refreshIcon = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { requestRefresh(); },
        m_floatingActions);
    refreshIcon->setObjectName(QStringLiteral("purchaseDashboardRefresh"));
    m_refresh = refreshIcon;
    floating->addWidget(refreshIcon);
    if (m_actions.create) {
        auto *create = new TilloraButton(
            QStringLiteral("New Invoice"), [this] { m_actions.create(); },
            TilloraButtonVariant::primary, QStringLiteral("add"), m_floatingActions);
        create->setObjectName(QStringLiteral("purchaseDashboardCreateFloating"));
        create->setButtonHeight(44);
        floating->addWidget(create);
    }
    m_floatingActions->raise();

    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is in this screen or one of its children, so it does not act for
    // other parts of the window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { requestRefresh(); });
    TilloraCurrencyDisplayScope::watch(this, [this] { refresh(); });
    relayout();
    refresh();
}

// Replaces the stored data and redraws from it. Nothing is compared with the old state, so a call
// that ends on the figures page rebuilds the recent rows even for equal data.
void PurchaseDashboardScreen::setState(const PurchaseListState &invoices,
                                       const PurchaseListFilters &filters,
                                       const QJsonObject &summary, const QString &baseCurrency)
{
    m_state = invoices;
    m_filters = filters;
    m_summary = summary;
    m_baseCurrency = baseCurrency;
    refresh();
}

// An error wins even when rows are present. Loading hides the figures just while there are no rows
// yet; a reload with rows keeps them on view, and an empty result shows the figures page with its
// empty texts.
PurchaseDashboardScreen::Content PurchaseDashboardScreen::content() const
{
    if (!m_state.error.isEmpty()) return Content::error;
    if (m_state.loading && m_state.rows.isEmpty()) return Content::loading;
    return Content::figures;
}

// Common entry for the refresh button, F5, the pull and Retry. A call during a load is dropped,
// not queued.
void PurchaseDashboardScreen::requestRefresh()
{
    if (m_state.loading) return;
    if (m_actions.reload) m_actions.reload();
}

void PurchaseDashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    // Needed as well, because some heights, the number of chart points and the table's column
    // ratios depend on the window's width.
    refresh();
}

void PurchaseDashboardScreen::relayout()
{
    const int w = width();
    m_compact = w < kCompactWidth;
    m_compactActions->setVisible(m_compact);
    m_floatingActions->setVisible(!m_compact);
    if (!m_compact) {
        m_floatingActions->adjustSize();
        const QSize hint = m_floatingActions->sizeHint();
        // Measured from the right and bottom edges: in a screen of 1200 by 800, controls of 260 by
        // 44 go to 916, 736.
        m_floatingActions->setGeometry(w - hint.width() - 24, height() - hint.height() - 20,
                                       hint.width(), hint.height());
        m_floatingActions->raise();
    }
    const int contentWidth = w - 40;
    const bool four = contentWidth >= kFourTiles;
    // The grid is rebuilt when a row of four starts or stops fitting. The count test covers the
    // first call, where the flag may already equal `four` while the grid is still empty.
    if (four != m_laidOutWide || m_tiles->count() == 0) {
        m_laidOutWide = four;
        for (QWidget *box : std::as_const(m_tileBoxes))
            m_tiles->removeWidget(box);
        // Tile 3 goes to row 0, column 3 in the wide form and to row 1, column 1 in the other.
        for (int i = 0; i < m_tileBoxes.size(); ++i)
            m_tiles->addWidget(m_tileBoxes.at(i), four ? 0 : i / 2, four ? i : i % 2);
    }
    const bool side = contentWidth >= kCardsSideBySide;
    m_cards->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // 3 to 7 shares out the width of a row. In a column the stretch is set to 0, so it does not
    // divide the height between the cards.
    m_cards->setStretch(0, side ? 3 : 0);
    m_cards->setStretch(1, side ? 7 : 0);
}

// Accepts a number or text with thousands commas: "1,204" gives 1204. Text that cannot be read as
// a whole number gives 0.
int PurchaseDashboardScreen::summaryCount(const char *key) const
{
    const QJsonValue v = m_summary.value(QLatin1String(key));
    if (v.isDouble()) return int(lenient::toIntFromDecimal(v, 0));
    const QString text = lenient::toString(v).remove(QLatin1Char(','));
    return int(lenient::toIntOrNull(QJsonValue(text)).value_or(0));
}

// Writes the stored state into the widgets and leaves that state unchanged, so it can be run again
// at will. The error and loading cases return early and leave the figures page as it was, since it
// is not on view.
void PurchaseDashboardScreen::refresh()
{
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    m_refresh->setEnabled(!m_state.loading);
    switch (content()) {
    case Content::error:
        m_errorPanel->setMessage(m_state.error);
        m_stack->setCurrentWidget(m_errorPanel);
        return;
    case Content::loading:
        m_stack->setCurrentWidget(m_loadingPanel);
        return;
    case Content::figures:
        m_stack->setCurrentWidget(m_figures);
        break;
    }
    // The figures count what the server's summary counts (approved invoices, say, not the drafts
    // it lists): the tile counts the same invoices when the summary says how many; else it counts
    // the listed ones.
    const QJsonValue countedCount = m_summary.value(QLatin1String("counted_count"));
    // A count of 0 is a given count; just a missing, null or blank value falls back to the listed
    // number.
    const bool counted = !countedCount.isNull() && !countedCount.isUndefined() &&
                         !lenient::toTrimmedString(countedCount).isEmpty();
    const int invoices = counted ? summaryCount("counted_count") : m_state.count;
    const QString countedText =
        counted ? lenient::toTrimmedString(m_summary.value(QLatin1String("counted"))) : QString();
    m_tileBoxes.first()->setToolTip(countedText);
    // In the order of the tiles built in the constructor: invoices, total, paid, balance.
    const QStringList values{QString::number(invoices), display.moneyFromBase(m_state.total, true),
                             display.moneyFromBase(m_state.paid, true),
                             display.moneyFromBase(m_state.balance, true)};
    for (int i = 0; i < m_values.size(); ++i)
        m_values.at(i)->setPlainText(values.at(i));

    // Taken from the window, not from this widget, so it can differ from m_compact, which goes by
    // the screen's own width.
    const bool narrow = window() && window()->width() < kNarrowWidth;
    const int paid = summaryCount("paid_count");
    const int partial = summaryCount("partial_count");
    const int unpaid = summaryCount("unpaid_count");
    // The same rule as in the ring, with negative counts as 0, so the legend's shares match those
    // written on the sections.
    const int total = std::max(0, paid) + std::max(0, partial) + std::max(0, unpaid);
    m_ring->setSlices({{QStringLiteral("Paid"), paid, purchase_palette::paid()},
                       {QStringLiteral("Partial"), partial, purchase_palette::partial()},
                       {QStringLiteral("Unpaid"), unpaid, purchase_palette::unpaid()}});
    const QList<QPair<QString, int>> legend{{QStringLiteral("Paid"), paid},
                                            {QStringLiteral("Partial"), partial},
                                            {QStringLiteral("Unpaid"), unpaid}};
    for (int i = 0; i < m_legend.size(); ++i)
        m_legend.at(i)->setPlainText(legendText(legend.at(i).first, legend.at(i).second, total));
    m_noStatus->setVisible(total == 0);
    m_ringRow->setVisible(total > 0);
    m_statusCard->setFixedHeight(narrow ? 156 + 40 : 178 + 40);
    m_ring->setFixedSize(narrow ? 112 : 132, narrow ? 112 : 132);

    // The points are in the display currency already: the axis is scaled on them and the labels
    // write them as they stand.
    const QList<SupplierChartPoint> points =
        chartPoints(m_summary, narrow, [display](const Decimal &base) {
            return display.valueInDisplayCurrency(base);
        });
    m_chart->setFixedHeight(narrow ? 192 : 220);
    // The chart keeps this function after the call has ended, so it holds its own copy of
    // `display`.
    m_chart->setMoneyFormat([display](const Decimal &v) {
        return display.money(v, display.displayCurrencyLabel(), true);
    });
    m_chart->setPoints(points);
    m_chart->setVisible(!points.isEmpty());
    m_noData->setVisible(points.isEmpty());

    // Recent purchases: a header row and the first eight rows.
    while (QLayoutItem *item = m_tableColumn->takeAt(0)) {
        // The widget waits for the event loop, since refresh may run from an event that still
        // involves it. The layout item belongs to the caller after takeAt and is deleted at once.
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    if (m_state.rows.isEmpty()) {
        auto *empty = new QWidget(m_table);
        auto *c = new QVBoxLayout(empty);
        c->setContentsMargins(16, 12, 16, 14);
        c->addWidget(textLabel(QStringLiteral("Recent Purchases"),
                               AppTextStyles::body().withWeight(600), empty));
        auto *none = muted(QStringLiteral("No invoices found."), empty);
        none->setObjectName(QStringLiteral("purchaseRecentEmpty"));
        c->addWidget(none);
        m_tableColumn->addWidget(empty);
        return;
    }
    // Relative column widths, one per cell of a row; makeRow reads ratios.at(i) for each cell, so
    // a new column needs an entry in both lists.
    const QList<double> ratios = narrow ? QList<double>{0.5, 1.15, 1.9, 0.95, 1.1}
                                        : QList<double>{0.55, 1.2, 2.1, 1.2, 1.15};
    auto makeRow = [&](const QStringList &cells, const QList<QColor> &colors, bool header,
                       int index) {
        auto *row = new QWidget(m_table);
        row->setObjectName(header ? QStringLiteral("purchaseRecentHeader")
                                  : QStringLiteral("purchaseRecentRow%1").arg(index));
        if (header)
            module_kit::themedSheet(row, [] {
                return QStringLiteral("QWidget#purchaseRecentHeader { background: %1; "
                                      "border-top-left-radius: 8px; "
                                      "border-top-right-radius: 8px; }")
                    .arg(module_kit::tableHeader().name());
            });
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(14, 8, 14, 8);
        line->setSpacing(8);
        for (int i = 0; i < cells.size(); ++i) {
            TilloraTextStyle style = AppTextStyles::caption();
            if (header || i == 1 || i == 3 || i == 4) style = style.withWeight(header ? 700 : 500);
            // value(i) gives an invalid colour past the end of the list, so the header can pass an
            // empty one. An invalid colour selects the role colours below.
            const QColor color = colors.value(i);
            auto *cell = new ElidedLabel(
                cells.at(i), style,
                color.isValid() ? TilloraLabel::fixed(color)
                : header        ? TilloraLabel::ColorRole([] { return module_kit::muted(); })
                                : TilloraLabel::ColorRole([] { return module_kit::text(); }),
                row);
            cell->setMinimumWidth(0);
            // Ignored makes the layout disregard the text's width, so the stretch alone sets the
            // columns. Each row is a layout of its own, and this is what keeps the columns lined
            // up from row to row.
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            if (i == 4)
                static_cast<QLabel *>(cell)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Stretch factors are whole numbers, so the ratios are scaled: 2.1 becomes 210 and 1.2
            // becomes 120.
            line->addWidget(cell, int(ratios.at(i) * 100));
        }
        return row;
    };
    m_tableColumn->addWidget(
        makeRow({QStringLiteral("NO"), QStringLiteral("INVOICE"), QStringLiteral("SUPPLIER"),
                 QStringLiteral("STATUS"), QStringLiteral("TOTAL")},
                {}, true, 0));
    const int shown = std::min(kRecentRows, int(m_state.rows.size()));
    for (int i = 0; i < shown; ++i) {
        const QJsonObject &r = m_state.rows.at(i);
        m_tableColumn->addWidget(module_kit::divider(m_table));
        const QString supplier = lenient::toTrimmedString(r.value(QStringLiteral("supplier_name")));
        QString status =
            lenient::toTrimmedString(r.value(QStringLiteral("payment_status"))).toUpper();
        // A missing status is shown as UNPAID. One that is neither PAID nor PARTIAL keeps its text
        // and takes the unpaid colour.
        if (status.isEmpty()) status = QStringLiteral("UNPAID");
        const QColor statusColor = status == QStringLiteral("PAID") ? purchase_palette::paid()
                                   : status == QStringLiteral("PARTIAL")
                                       ? purchase_palette::partial()
                                       : purchase_palette::unpaid();
        QJsonValue totalValue = r.value(QStringLiteral("grand_total_base"));
        if (totalValue.isUndefined() || totalValue.isNull())
            totalValue = r.value(QStringLiteral("grand_total"));
        m_tableColumn->addWidget(
            makeRow({QString::number(i + 1), invoiceNo(r),
                     supplier.isEmpty() ? QStringLiteral("-") : supplier, status,
                     display.moneyFromBase(amountOf(totalValue), true)},
                    {QColor(), QColor(), QColor(), statusColor, QColor()}, false, i + 1));
    }
}

} // namespace mirvanto
