#pragma once

#include "features/admin/plans/plan_report_stats.h"
#include "shared/ui/tillora_module_kit.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

// The views of the plan report: card frame and title, window header, narrow toolbar, figures,
// tabs, the error view, the reports summary and the side panel. Stateless: each draws what it
// is given and calls its actions back.
namespace plan_report {

enum class Tab { Overview, Tasks, Calendar, Reports };
QString tabLabel(Tab tab);

// A report card: the surface, a thin border, radius 10, a soft shadow; `layout` receives its
// content at `padding`.
QFrame *card(const QString &objectName, int padding, QVBoxLayout **layout,
             QWidget *parent = nullptr);
QLabel *cardTitle(const QString &text, QWidget *parent = nullptr);
// A label on the left (faded) and a value on the right.
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent = nullptr);
// A round 28 px button with a 15 px icon in the accent (red when `danger`).
QWidget *iconCircleButton(const QString &objectName, const QString &tooltip, const QString &icon,
                          std::function<void()> action, bool danger, QWidget *parent = nullptr);
// The small "+ Task" button.
QWidget *miniActionButton(const QString &label, std::function<void()> action,
                          QWidget *parent = nullptr);
// A type's name and a task's percent in `color` on a tint of it, each reading `color` again on a
// theme change.
QLabel *frequencyPill(const QString &label, const module_kit::KitColor &color,
                      QWidget *parent = nullptr);
QLabel *percentBox(double percent, const module_kit::KitColor &color, QWidget *parent = nullptr);
// The percentage without decimals, halves away from zero.
QString percentText(double percent);

QWidget *popupHeader(const QString &title, bool compact, std::function<void()> close,
                     QWidget *parent = nullptr);
QWidget *mobileToolbar(const PlanItem &plan, std::function<void()> edit, QWidget *parent = nullptr);

struct MetricSpec
{
    QString title;
    QString value;
    QString subtitle;
    QString icon;
    QColor color;
    std::optional<double> progress;
};
QList<MetricSpec> metricSpecs(const PlanReportStats &stats);
QWidget *metricsGrid(const PlanReportStats &stats, bool compact, QWidget *parent = nullptr);
QWidget *tabsBar(Tab selected, std::function<void(Tab)> change, QWidget *parent = nullptr);

QWidget *progressOverTimeCard(const PlanReportStats &stats, QWidget *parent = nullptr);
QWidget *reportsSummary(const PlanReportStats &stats, QWidget *parent = nullptr);
// Plan details (with the edit action when given), summary with the donut, recent activity.
QWidget *sidePanel(const PlanReportStats &stats, std::function<void()> edit,
                   QWidget *parent = nullptr);

} // namespace plan_report

} // namespace mirvanto
