#pragma once

#include <QString>

#include <functional>

class QColor;
class QJsonObject;
class QLabel;
class QWidget;

// The pieces of the daily count page that its files share.
namespace mirvanto::daily_count_ui {

// The property that carries a bucket's id on its row's widgets.
inline constexpr const char *kBucketProperty = "bucketId";

QLabel *pill(QWidget *parent, const QString &name);
// Gives a pill its text in `color` (a colour of the theme, read again after a switch) on a ground
// of the same colour at `alpha`.
void paintPill(QLabel *l, const QString &text, std::function<QColor()> color, double alpha);
qint64 bucketIdOf(const QJsonObject &bucket);
QColor varianceColor(const QString &label);
QString varianceArrow(const QString &label);

} // namespace mirvanto::daily_count_ui
