#pragma once

#include <QString>

class QColor;
class QJsonObject;
class QLabel;
class QWidget;

// The pieces of the daily count page that its files share.
namespace mirvanto::daily_count_ui {

// The property that carries a bucket's id on its row's widgets.
inline constexpr const char *kBucketProperty = "bucketId";

QLabel *pill(QWidget *parent, const QString &name);
void paintPill(QLabel *l, const QString &text, const QColor &color, double alpha);
qint64 bucketIdOf(const QJsonObject &bucket);
QColor varianceColor(const QString &label);
QString varianceArrow(const QString &label);

} // namespace mirvanto::daily_count_ui
