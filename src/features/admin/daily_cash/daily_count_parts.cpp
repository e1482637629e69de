/*
 * Makes and colours the small rounded labels of the daily count page and maps a variance label to
 * its colour and arrow. A pill starts empty in pill() and gets its text and style from
 * paintPill(), which can be called again whenever the figure changes.
 */
#include "features/admin/daily_cash/daily_count_parts.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/daily_cash/daily_count_figures.h"

#include <QColor>
#include <QJsonObject>
#include <QLabel>

namespace mirvanto::daily_count_ui {

using daily_cash_ui::label;

QLabel *pill(QWidget *parent, const QString &name)
{
    auto *l = label(QString(), 12, 600, {}, parent);
    l->setObjectName(name);
    return l;
}

void paintPill(QLabel *l, const QString &text, std::function<QColor()> color, double alpha)
{
    l->setText(text);
    module_kit::themedSheet(l, [color = std::move(color), alpha] {
        const QColor c = color();
        // Only this copy takes the alpha, so the text keeps the full colour.
        QColor bg = c;
        bg.setAlphaF(alpha);
        return QStringLiteral("color: %1; background: %2; border-radius: 10px; "
                              "padding: 3px 10px; border: none;")
            .arg(daily_cash_ui::css(c), daily_cash_ui::css(bg));
    });
}

qint64 bucketIdOf(const QJsonObject &bucket)
{
    // 0 stands for an id that could not be read.
    return DailyCountFigures::asInt(bucket.value(QStringLiteral("id"))).value_or(0);
}

QColor varianceColor(const QString &label)
{
    const MirvantoSemantic &s = ThemeController::semantic();
    if (label == QStringLiteral("Over")) return s.success;
    if (label == QStringLiteral("Short")) return s.danger;
    // The match is exact and case-sensitive, so "over" or an empty label ends here as well.
    return OperationsThemeColors::operationsMuted();
}

QString varianceArrow(const QString &label)
{
    if (label == QStringLiteral("Over")) return QString(QChar(0x2197));
    if (label == QStringLiteral("Short")) return QString(QChar(0x2198));
    return QString(QChar(0x2014));
}

} // namespace mirvanto::daily_count_ui
