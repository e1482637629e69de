#include "features/admin/reports/report_metric_grid.h"

#include "features/admin/reports/reports_ui.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>

namespace mirvanto {

namespace ui = reports_ui;

namespace {

QWidget *metricCard(const ReportMetric &metric, QWidget *parent)
{
    auto *card = ui::card(QStringLiteral("reportMetricCard"), 16, {}, {}, parent);
    card->setProperty("metricLabel", metric.label);
    card->setProperty("metricValue", metric.value);
    card->setProperty("metricDetail", metric.detail);
    auto *shadow = new TilloraDropShadowEffect(card);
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
    auto *caption = ui::label(metric.label.toUpper(), 11, 700, ui::muted(), card);
    auto *value = ui::label(metric.value, 22, 700, metric.color, card);
    value->setObjectName(QStringLiteral("reportMetricValue"));
    auto *detail = ui::label(metric.detail, 12, 400, ui::muted(), card);
    for (QLabel *l : {caption, value, detail}) {
        l->setMinimumWidth(10);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l);
    }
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
