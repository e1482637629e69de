#include "features/admin/reports/report_metric_grid.h"

#include "features/admin/reports/reports_ui.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <utility>

namespace mirvanto {

namespace ui = reports_ui;

namespace {

// A key figure's card. Its three lines are painted by the card where their labels would be,
// unless a line takes a label of its own (other characters than plain ones).
class MetricCard : public QFrame
{
public:
    explicit MetricCard(QWidget *parent)
        : QFrame(parent)
    {}
    ~MetricCard() override = default;

    void addLine(QBoxLayout *layout, const QString &text, double px, int weight,
                 const QColor &color, const QString &objectName = {})
    {
        constexpr int kMinimumWidth = 10;
        if (ui::TextLine *line = ui::TextLine::make(this, text, px, weight, color, kMinimumWidth)) {
            layout->addItem(line);
            m_lines.push_back(line);
            return;
        }
        QLabel *l = ui::label(text, px, weight, color, this);
        if (!objectName.isEmpty()) l->setObjectName(objectName);
        l->setMinimumWidth(kMinimumWidth);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(l);
    }

protected:
    bool event(QEvent *event) override
    {
        // The lines' heights follow the application's font.
        if (event->type() == QEvent::ApplicationFontChange && !m_lines.isEmpty() && layout())
            layout()->invalidate();
        return QFrame::event(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        if (m_lines.isEmpty()) return;
        QPainter painter(this);
        for (const ui::TextLine *line : std::as_const(m_lines))
            line->paint(painter);
    }

private:
    // Owned by the card's layout.
    QList<const ui::TextLine *> m_lines;
};

QWidget *metricCard(const ReportMetric &metric, QWidget *parent)
{
    auto *card = new MetricCard(parent);
    card->setObjectName(QStringLiteral("reportMetricCard"));
    const QColor fill = module_kit::surface();
    const QColor border = ui::divider();
    constexpr int kRadius = 16;
    module_kit::styleBox(card, kRadius, fill, border);
    // What the card's lines say, for assistive tools.
    card->setAccessibleName(metric.label + QStringLiteral(": ") + metric.value);
    card->setAccessibleDescription(metric.detail);
    card->setProperty("metricLabel", metric.label);
    card->setProperty("metricValue", metric.value);
    card->setProperty("metricDetail", metric.detail);
    auto *shadow = new TilloraDropShadowEffect(card);
    // The card's alpha is its rounded box's, whatever lies inside its opaque fill: every card
    // of a size and look has the same shadow. The colours as the style sheet gives them.
    const QRgb fillRgba = QColor(fill.name(QColor::HexArgb)).rgba();
    if (qAlpha(fillRgba) == 255)
        shadow->setShapeKey(
            qHashMulti(0, fillRgba, QColor(border.name(QColor::HexArgb)).rgba(), kRadius));
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 4);
    shadow->setColor(ui::withAlpha(TilloraKitColors::current().shadow, 0.06));
    card->setGraphicsEffect(shadow);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 14, 12);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    card->addLine(texts, metric.label.toUpper(), 11, 700, ui::muted());
    card->addLine(texts, metric.value, 22, 700, metric.color, QStringLiteral("reportMetricValue"));
    card->addLine(texts, metric.detail, 12, 400, ui::muted());
    texts->addStretch();
    row->addLayout(texts, 1);
    row->addWidget(ui::badge(metric.icon, metric.color, 56, 0.15, 30, card), 0, Qt::AlignVCenter);
    return card;
}

} // namespace

ReportMetricGrid::ReportMetricGrid(const QList<ReportMetric> &metrics, QWidget *parent)
    : QWidget(parent)
    , m_metrics(metrics)
{
    setObjectName(QStringLiteral("reportMetricGrid"));
    auto *grid = new ui::RatioGridLayout(&ReportMetricGrid::columnsFor,
                                         &ReportMetricGrid::cardRatio, 12, this);
    for (const ReportMetric &metric : metrics)
        grid->addWidget(metricCard(metric, this));
}

int ReportMetricGrid::columnsFor(int width)
{
    if (width >= 1100) return 4;
    if (width >= 700) return 2;
    return 1;
}

double ReportMetricGrid::cardRatio(int columns)
{
    return columns == 1 ? 4.2 : 2.65;
}

} // namespace mirvanto
