#pragma once

#include "shared/data/tillora_currency_display_data.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace mirvanto {

// What the content area shows for a report key: the view and the sections listed under
// "Supporting Details".
struct ReportDispatch
{
    enum class View {
        ProfitLoss,
        FinancialPosition,
        CashBank,
        Sales,
        Payables,
        Inventory,
        GeneralLedger,
        Table,
    };
    View view = View::Table;
    // The section the main view shows (an empty map when the reply has none).
    QJsonObject main;
    QList<QJsonObject> supporting;

    static ReportDispatch forKey(const QString &key, const QList<QJsonObject> &sections);
};

namespace report_content {

// The content of a loaded report: the two statements, a panel or a table, with the report's
// key figures and supporting details.
QWidget *build(const QString &key, const QList<QJsonObject> &summary,
               const QList<QJsonObject> &sections, const QDate &start, const QDate &end,
               const QString &branch, const TilloraCurrencyDisplayData &data);

// The generic dashboard: up to four key-figure cards, the main view and the details panel
// (beside it from 980 px).
QWidget *simpleDashboard(const QList<QJsonObject> &summary, QWidget *main,
                         const QList<QJsonObject> &supporting,
                         const TilloraCurrencyDisplayData &data);
// The same with the main view made by `makeMain` under the parent it is given.
QWidget *simpleDashboard(const QList<QJsonObject> &summary,
                         const std::function<QWidget *(QWidget *parent)> &makeMain,
                         const QList<QJsonObject> &supporting,
                         const TilloraCurrencyDisplayData &data);

} // namespace report_content

} // namespace mirvanto
