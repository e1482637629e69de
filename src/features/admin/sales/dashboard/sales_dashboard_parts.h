#pragma once

// The small pieces both layouts of the sales dashboard draw with: the theme's accents, labels,
// cards, icon tiles, rules, the chart helpers and a frame that acts on a click.

#include "core/money/decimal.h"
#include "platform/charts_api.h"
#include "shared/ui/tillora_dashboard_accents.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {
struct TilloraCurrencyDisplayData;
}

namespace mirvanto::sales_dashboard_parts {

using dashboard_accents::danger;
using dashboard_accents::primary;
using dashboard_accents::secondary;
using dashboard_accents::setTextColor;
using dashboard_accents::success;
using dashboard_accents::warning;

// A label in `color`, the theme's text colour by default; a role (or the default) is read again
// on a theme change.
QLabel *text(const QString &value, int px, int weight = 400, const module_kit::KitColor &color = {},
             QWidget *parent = nullptr);
QLabel *muted(const QString &value, int px, int weight = 400, QWidget *parent = nullptr);
// `text` as a TilloraFitLabel.
QLabel *fitText(const QString &value, int largest, int smallest, int weight,
                const module_kit::KitColor &color, QWidget *parent);
QFrame *card(const QString &name, int radius, QWidget *parent = nullptr);
QLabel *iconTile(const QString &icon, const QColor &accent, int size, int glyph, double alpha,
                 int radius, QWidget *parent = nullptr);
// A 1 px line in the border colour (the kit's divider when it lies across).
QWidget *rule(QWidget *parent, bool vertical = false);
// A money account's line into `into`: its name ("Unspecified" without one), which gives way
// first, and its amount in its own currency, named salesDashboardMoneyRowAmount; returns that.
QLabel *moneyAccountLine(QBoxLayout *into, const QJsonObject &row,
                         const TilloraCurrencyDisplayData &data, int nameStretch, int amountWeight,
                         QWidget *parent);

// A value to a whole number, no separators.
QString countText(Decimal value);
QString dayOf(const QString &date, const QString &pattern);
// A bar chart's or line chart's top: `factor` times the largest value, 1 when none is above 0.
double topOf(const QList<double> &values, double factor);

inline constexpr int kChartAnimationMs = 150;

const ChartsApi *charts();
// In place of a chart when the charts module cannot be loaded.
QLabel *chartUnavailable(const QString &name);
// Labels at every quarter from `bottom` to `top`.
QList<ChartAxisLabel> quarterLabels(double bottom, double top,
                                    const std::function<QString(double)> &text);
// Of the labels a chart may show (by position, in order), those that stand far enough apart at
// `pixelsPerStep` a position not to be cut; the first and the last always stay (the one before
// the last gives way when they would touch).
QList<ChartAxisLabel> spacedLabels(const QList<ChartAxisLabel> &labels, double pixelsPerStep,
                                   const QFont &font);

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

} // namespace mirvanto::sales_dashboard_parts
