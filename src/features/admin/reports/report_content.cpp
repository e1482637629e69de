/*
 * Turns a loaded report's key and JSON sections into the widget tree of the content area. The key
 * first picks a view and sorts the sections into the main one and the supporting ones; build()
 * then switches on that view. The two statements return a dashboard of their own, while panels and
 * tables go through simpleDashboard(), which stacks the key-figure cards over a split of main view
 * and details. Nothing is kept between calls except a constant table of card looks.
 */
#include "features/admin/reports/report_content.h"

#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_colors.h"
#include "features/admin/reports/report_metric_grid.h"
#include "features/admin/reports/report_panels.h"
#include "features/admin/reports/report_statements.h"
#include "features/admin/reports/report_tables.h"
#include "features/admin/reports/reports_ui.h"

#include <QBoxLayout>

namespace mirvanto {

namespace ui = reports_ui;
using namespace report_reply;

// Missing sections become empty objects here, so a short or empty reply still gives a valid
// dispatch. An unknown key falls through to the table view, with the first section as main and all
// later ones as supporting.
ReportDispatch ReportDispatch::forKey(const QString &key, const QList<QJsonObject> &sections)
{
    ReportDispatch d;
    const QJsonObject first = sections.value(0);
    const QJsonObject second = sections.size() >= 2 ? sections[1] : QJsonObject();
    const QList<QJsonObject> rest = sections.size() >= 2 ? sections.mid(1) : QList<QJsonObject>();
    d.main = first;
    if (key == QLatin1String("profit-loss")) {
        d.view = View::ProfitLoss;
    } else if (key == QLatin1String("financial-position")) {
        d.view = View::FinancialPosition;
        d.supporting = rest;
    } else if (key == QLatin1String("cash-bank")) {
        d.view = View::CashBank;
        // The empty check matters because simpleDashboard() adds a details panel as soon as this
        // list has an entry, even an empty object. Sections past the second are not passed on.
        if (!second.isEmpty()) d.supporting = {second};
    } else if (key == QLatin1String("sales")) {
        d.view = View::Sales;
        d.supporting = rest;
    } else if (key == QLatin1String("purchases-payables")) {
        d.view = View::Payables;
        // The order is turned round for this key: the second section is the main one and the first
        // supports it. With a single section, main is therefore empty and that section appears
        // only under the details.
        d.main = second;
        if (!first.isEmpty()) d.supporting = {first};
    } else if (key == QLatin1String("inventory")) {
        d.view = View::Inventory;
        // The first section is also d.main, so it feeds both the main panel and the details list.
        if (!first.isEmpty()) d.supporting.push_back(first);
        if (!second.isEmpty()) d.supporting.push_back(second);
    } else if (key == QLatin1String("general-ledger")) {
        d.view = View::GeneralLedger;
    } else {
        d.view = View::Table;
        d.supporting = rest;
    }
    return d;
}

namespace report_content {

QWidget *simpleDashboard(const QList<QJsonObject> &summary, QWidget *main,
                         const QList<QJsonObject> &supporting,
                         const TilloraCurrencyDisplayData &data)
{
    // Adapts a widget that already exists to the factory overload. `main` must not be null, since
    // it is reparented without a check.
    return simpleDashboard(
        summary,
        [main](QWidget *parent) {
            main->setParent(parent);
            return main;
        },
        supporting, data);
}

QWidget *simpleDashboard(const QList<QJsonObject> &summary,
                         const std::function<QWidget *(QWidget *parent)> &makeMain,
                         const QList<QJsonObject> &supporting,
                         const TilloraCurrencyDisplayData &data)
{
    static const QList<QPair<QColor, QString>> looks{
        {report_colors::blue, QStringLiteral("payments")},
        {report_colors::green, QStringLiteral("trending_up")},
        {report_colors::purple, QStringLiteral("pie_chart")},
        {report_colors::teal, QStringLiteral("insights")},
    };
    QList<ReportMetric> metrics;
    // The cap of four also keeps looks[i] in range, as colour and icon go by position: of six
    // summary items, the first four get cards and the last two are dropped.
    for (int i = 0; i < std::min<qsizetype>(4, summary.size()); ++i) {
        const QJsonObject &item = summary[i];
        ReportMetric m;
        m.label = textOf(item.value(QLatin1String("label")));
        if (m.label.isEmpty()) m.label = QStringLiteral("Total");
        const QJsonValue value = item.value(QLatin1String("value"));
        // A count is shown as plain text, with "0" for a missing or null value; any other kind is
        // formatted as money.
        if (textOf(item.value(QLatin1String("kind"))) == QLatin1String("count"))
            m.value = value.isUndefined() || value.isNull() ? QStringLiteral("0") : textOf(value);
        else
            m.value = money(data, value);
        m.detail = textOf(item.value(QLatin1String("detail")));
        if (m.detail.isEmpty()) m.detail = QStringLiteral("Report summary");
        m.color = looks[i].first;
        m.icon = looks[i].second;
        metrics.push_back(m);
    }
    // The page has no parent, so whoever receives it must place it in a parent or delete it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("simpleReportDashboard"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!metrics.isEmpty()) {
        layout->addWidget(new ReportMetricGrid(metrics, page));
        layout->addSpacing(12);
    }
    auto *split = new QWidget(page);
    split->setObjectName(QStringLiteral("reportContentSplit"));
    auto *splitLayout = new ui::SplitLayout(980, 12, split);
    // The main view is added before the details panel, and `split` is passed so that a factory can
    // create its widget under its final parent.
    splitLayout->addWidget(makeMain(split));
    if (!supporting.isEmpty())
        splitLayout->addWidget(new ReportDetailsPanel(supporting, data, split));
    layout->addWidget(split);
    return page;
}

QWidget *build(const QString &key, const QList<QJsonObject> &summary,
               const QList<QJsonObject> &sections, const QDate &start, const QDate &end,
               const QString &branch, const TilloraCurrencyDisplayData &data)
{
    const ReportDispatch d = ReportDispatch::forKey(key, sections);
    using View = ReportDispatch::View;
    // Set only by the panel cases, which break out of the switch; the others return from inside
    // it.
    QWidget *main = nullptr;
    switch (d.view) {
    case View::ProfitLoss:
        return report_statements::profitLossDashboard(summary, d.main, start, end, branch, data);
    case View::FinancialPosition:
        return report_statements::financialPositionDashboard(summary, d.main, d.supporting, end,
                                                             branch, data);
    case View::CashBank:
        main = report_panels::cashBankBalances(d.main, end, branch, data);
        break;
    case View::Sales:
        main = report_panels::salesPerformance(d.main, branch, data);
        break;
    case View::Payables:
        main = report_panels::accountsPayable(d.main, end, branch, data);
        break;
    case View::Inventory:
        main = report_panels::inventoryValuation(d.main, end, branch, data);
        break;
    case View::GeneralLedger:
    case View::Table:
        // Made in its place: a table moved under another parent is styled over again.
        return simpleDashboard(
            summary,
            [&d, &data](QWidget *parent) {
                // Capturing by reference works because simpleDashboard() calls the factory before
                // it returns, while `d` and `data` still exist.
                return new ReportSectionTable(d.main, data, true, parent);
            },
            d.supporting, data);
    }
    return simpleDashboard(summary, main, d.supporting, data);
}

} // namespace report_content

} // namespace mirvanto
