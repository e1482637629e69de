#include "features/admin/sales/dashboard/sales_dashboard_parts.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/dashboard/sales_dashboard_data.h"
#include "platform/loadable_module.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_module_kit.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>

namespace mirvanto::sales_dashboard_parts {

namespace {

void paintText(QLabel *label, const module_kit::KitColor &color)
{
    const auto paint = [label, color] { setTextColor(label, color.resolve(module_kit::text)); };
    paint();
    if (color.followsTheme()) followTheme(label, paint);
}

} // namespace

QLabel *text(const QString &value, int px, int weight, const module_kit::KitColor &color,
             QWidget *parent)
{
    auto *l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(tilloraFont(px, weight));
    paintText(l, color);
    return l;
}

QLabel *muted(const QString &value, int px, int weight, QWidget *parent)
{
    return text(value, px, weight, module_kit::muted, parent);
}

// `text` as a TilloraFitLabel.
QLabel *fitText(const QString &value, int largest, int smallest, int weight,
                const module_kit::KitColor &color, QWidget *parent)
{
    auto *l = new TilloraFitLabel(value, largest, smallest, weight, parent);
    paintText(l, color);
    return l;
}

QFrame *card(const QString &name, int radius, QWidget *parent)
{
    return module_kit::box(name, radius, {}, {}, parent);
}

QLabel *iconTile(const QString &icon, const QColor &accent, int size, int glyph, double alpha,
                 int radius, QWidget *parent)
{
    return module_kit::tintedIconSquare(icon, accent, {size, glyph, radius, alpha, false, false},
                                        parent);
}

QWidget *rule(QWidget *parent, bool vertical)
{
    if (!vertical) return module_kit::divider(parent);
    auto *line = new QFrame(parent);
    line->setFixedWidth(1);
    module_kit::themedSheet(line, [] {
        return QStringLiteral("background: %1; border: none;")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    return line;
}

QLabel *moneyAccountLine(QBoxLayout *into, const QJsonObject &row,
                         const TilloraCurrencyDisplayData &data, int nameStretch, int amountWeight,
                         QWidget *parent)
{
    QString account = lenient::textForm(row.value(QLatin1String("account")));
    if (account.isEmpty()) account = QStringLiteral("Unspecified");
    auto *a = text(account, 13, 400, {}, parent);
    a->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    into->addWidget(a, nameStretch);
    auto *amount = text(
        sales_dashboard::fmtNativeMoney(data, sales_dashboard::moneyRowAmount(row),
                                        lenient::textForm(row.value(QLatin1String("currency")))),
        13, amountWeight, {}, parent);
    amount->setObjectName(QStringLiteral("salesDashboardMoneyRowAmount"));
    into->addWidget(amount);
    return amount;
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
    module_kit::themedSheet(
        none, [] { return QStringLiteral("color: %1;").arg(module_kit::muted().name()); });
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

} // namespace mirvanto::sales_dashboard_parts
