#include "features/admin/purchases/purchase_dashboard_screen.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

QFrame *panel(QWidget *parent, const QString &name)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; "
                                      "background: %3; }")
                           .arg(name,
                                OperationsThemeColors::operationsBorder().name(QColor::HexArgb),
                                OperationsThemeColors::operationsSurface().name()));
    return box;
}

TilloraLabel *muted(const QString &text, QWidget *parent)
{
    return new TilloraLabel(
        text, AppTextStyles::caption(), [] { return OperationsThemeColors::operationsMuted(); },
        parent);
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

void SupplierComparisonChart::setMoneyFormat(std::function<QString(double)> format)
{
    m_format = std::move(format);
    update();
}

QString SupplierComparisonChart::scaleLabel(double value)
{
    if (value >= 1000000)
        return NumberFormat::formatFixed(value / 1000000, 1) + QStringLiteral("M");
    if (value >= 1000) return NumberFormat::formatFixed(value / 1000, 0) + QStringLiteral("K");
    return NumberFormat::formatFixed(value, 0);
}

SupplierComparisonChart::Geometry
SupplierComparisonChart::geometry(const QSize &size, const QList<SupplierChartPoint> &points)
{
    Geometry g;
    g.compact = size.width() < 470;
    g.left = g.compact ? 42 : 52;
    g.plotWidth = std::max(1.0, size.width() - g.left - 16);
    g.plotHeight = std::max(1.0, size.height() - 20.0 - (g.compact ? 38 : 34));
    double max = 1;
    for (const SupplierChartPoint &p : points)
        max = std::max(max, p.amount);
    g.scaleMax = max;
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        const double x = n == 1 ? g.left + g.plotWidth / 2 : g.left + g.plotWidth / (n - 1) * i;
        const double y = g.top + g.plotHeight - g.plotHeight * (points.at(i).amount / g.scaleMax);
        g.dots << QPointF(x, y);
    }
    return g;
}

void SupplierComparisonChart::paintEvent(QPaintEvent *)
{
    if (m_points.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(size(), m_points);
    const QColor line = ThemeController::palette().primary;
    const QColor fillEnd = ThemeController::palette().secondary;
    QColor grid = OperationsThemeColors::operationsBorder();
    grid.setAlphaF(grid.alphaF() * 0.72);
    const QColor label = OperationsThemeColors::operationsMuted();
    QFont font = AppTextStyles::caption().font();
    font.setPixelSize(10);
    p.setFont(font);
    const QFontMetricsF fm(font);
    for (int i = 0; i <= 4; ++i) {
        const double y = g.top + g.plotHeight * i / 4.0;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(g.left, y), QPointF(width() - 16, y));
        const double value = g.scaleMax * (4 - i) / 4.0;
        p.setPen(label);
        p.drawText(QRectF(0, y - 7, g.left - 8, 14), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(scaleLabel(value), Qt::ElideRight, g.left - 8));
    }
    QPainterPath path;
    for (int i = 0; i < g.dots.size(); ++i)
        i == 0 ? path.moveTo(g.dots.at(i)) : path.lineTo(g.dots.at(i));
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
            const QString v = m_format ? m_format(m_points.at(i).amount)
                                       : NumberFormat::formatFixed(m_points.at(i).amount, 2);
            const double y = std::max(0.0, d.y() - 18 - 7);
            p.drawText(QRectF(d.x() - 32, y, 64, 14), Qt::AlignCenter,
                       fm.elidedText(v, Qt::ElideRight, 64));
        }
        const double cx = g.dots.size() == 1 ? d.x() : g.left + slot * i + slot / 2;
        p.drawText(QRectF(cx - slot / 2, g.top + g.plotHeight + 9, slot, 14), Qt::AlignCenter,
                   fm.elidedText(m_points.at(i).name, Qt::ElideRight, slot));
    }
}

// ---- The dashboard -----------------------------------------------------------------------------

QList<SupplierChartPoint> PurchaseDashboardScreen::chartPoints(const QJsonObject &summary,
                                                               bool narrow)
{
    QList<SupplierChartPoint> out;
    const QList<QJsonObject> rows =
        lenient::objectsOf(summary.value(QStringLiteral("top_suppliers")).toArray());
    const int limit = narrow ? 5 : 6;
    for (const QJsonObject &row : rows) {
        if (out.size() >= limit) break;
        QJsonValue amount = row.value(QStringLiteral("total_base"));
        if (amount.isUndefined() || amount.isNull())
            amount = row.value(QStringLiteral("total_usd"));
        const QString name = lenient::toString(row.value(QStringLiteral("name")));
        out << SupplierChartPoint{name.isEmpty() ? QStringLiteral("-") : name,
                                  lenient::toDecimalStrippingCommas(amount, Decimal()).toDouble()};
    }
    return out;
}

PurchaseDashboardScreen::PurchaseDashboardScreen(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("purchaseDashboard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    m_filterLine = muted(QString(), this);
    top->addWidget(m_filterLine, 1);
    auto *filters = new TilloraButton(
        QStringLiteral("Filters"),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        TilloraButtonVariant::outline, QStringLiteral("filter_list"), this);
    filters->setObjectName(QStringLiteral("purchaseDashboardFilters"));
    top->addWidget(filters);
    if (m_actions.create) {
        auto *create = new TilloraButton(
            QStringLiteral("New Invoice"), [this] { m_actions.create(); },
            TilloraButtonVariant::primary, QStringLiteral("add"), this);
        create->setObjectName(QStringLiteral("purchaseDashboardCreate"));
        top->addWidget(create);
    }
    column->addLayout(top);

    m_error = new TilloraLabel(QString(), AppTextStyles::caption(),
                               TilloraLabel::fixed(QColor::fromRgba(0xFFDC2626)), this);
    m_error->setObjectName(QStringLiteral("purchaseDashboardError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    auto *cards = new QGridLayout;
    cards->setSpacing(12);
    const QStringList captions{QStringLiteral("Total Purchases"),
                               QStringLiteral("Amount Paid"),
                               QStringLiteral("Open Balance"),
                               QStringLiteral("Invoices"),
                               QStringLiteral("Paid"),
                               QStringLiteral("Partly Paid"),
                               QStringLiteral("Unpaid")};
    for (int i = 0; i < captions.size(); ++i) {
        QFrame *box = panel(this, QStringLiteral("purchaseDashboardCard"));
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(14, 12, 14, 12);
        auto *caption = muted(captions.at(i), box);
        auto *value = new TilloraLabel(
            QString(), AppTextStyles::subtitle().withWeight(700),
            [] { return OperationsThemeColors::operationsText(); }, box);
        value->setObjectName(QStringLiteral("purchaseDashboardValue%1").arg(i));
        c->addWidget(caption);
        c->addWidget(value);
        m_captions << caption;
        m_values << value;
        cards->addWidget(box, i < 3 ? 0 : 1, i < 3 ? i : i - 3);
    }
    column->addLayout(cards);

    QFrame *chartBox = panel(this, QStringLiteral("purchaseSupplierChartCard"));
    auto *chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(16, 12, 16, 12);
    chartColumn->addWidget(new TilloraLabel(
        QStringLiteral("Purchases By Supplier"), AppTextStyles::subtitle().withWeight(600),
        [] { return OperationsThemeColors::operationsText(); }, chartBox));
    m_chart = new SupplierComparisonChart(chartBox);
    m_chart->setFixedHeight(220);
    chartColumn->addWidget(m_chart);
    m_noData = muted(QStringLiteral("No supplier data yet."), chartBox);
    m_noData->setObjectName(QStringLiteral("purchaseSupplierChartEmpty"));
    chartColumn->addWidget(m_noData);
    column->addWidget(chartBox);
    column->addStretch();
    TilloraCurrencyDisplayScope::watch(this, [this] { refresh(); });
}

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

void PurchaseDashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void PurchaseDashboardScreen::refresh()
{
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    m_filterLine->setPlainText(
        (m_filters.from.isValid()
             ? PurchaseInvoiceListScreen::dateLabel(m_filters.from, m_filters.to)
             : QString()) +
        QStringLiteral("  ·  ") +
        PurchaseInvoiceListScreen::supplierLabel(m_filters.supplierId, m_filters.suppliers));
    m_error->setPlainText(m_state.error);
    m_error->setVisible(!m_state.error.isEmpty());
    auto count = [this](const char *key) {
        const QJsonValue v = m_summary.value(QLatin1String(key));
        if (v.isDouble()) return QString::number(lenient::toIntFromDecimal(v, 0));
        const QString text = lenient::toString(v).remove(QLatin1Char(','));
        return QString::number(lenient::toIntOrNull(QJsonValue(text)).value_or(0));
    };
    const QStringList values{display.moneyFromBase(m_state.total.toDouble(), true),
                             display.moneyFromBase(m_state.paid.toDouble(), true),
                             display.moneyFromBase(m_state.balance.toDouble(), true),
                             QString::number(m_state.count),
                             count("paid_count"),
                             count("partial_count"),
                             count("unpaid_count")};
    for (int i = 0; i < m_values.size(); ++i)
        m_values.at(i)->setPlainText(values.at(i));
    const bool narrow = window() && window()->width() < 700;
    const QList<SupplierChartPoint> points = chartPoints(m_summary, narrow);
    m_chart->setFixedHeight(narrow ? 192 : 220);
    m_chart->setMoneyFormat([display](double v) { return display.moneyFromBase(v, true); });
    m_chart->setPoints(points);
    m_chart->setVisible(!points.isEmpty());
    m_noData->setVisible(points.isEmpty());
}

} // namespace mirvanto
