#pragma once

#include "core/money/decimal.h"
#include "features/admin/purchases/purchase_invoice_list_screen.h"
#include "shared/data/tillora_currencies.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {

class TilloraLabel;

struct SupplierChartPoint
{
    QString name;
    double amount = 0; // display only
};

// The purchases-by-supplier chart: a line over the points with a gradient below it, dots,
// value labels (not when compact, below 470 wide) and names under the plot.
class SupplierComparisonChart : public QWidget
{
    Q_OBJECT
public:
    explicit SupplierComparisonChart(QWidget *parent = nullptr);

    void setPoints(const QList<SupplierChartPoint> &points);
    void setMoneyFormat(std::function<QString(double)> format);
    const QList<SupplierChartPoint> &points() const { return m_points; }

    // The geometry the painter uses, for a size.
    struct Geometry
    {
        bool compact = false;
        double left = 52;
        double top = 20;
        double plotWidth = 1;
        double plotHeight = 1;
        double scaleMax = 1;
        QList<QPointF> dots;
    };
    static Geometry geometry(const QSize &size, const QList<SupplierChartPoint> &points);
    // The grid label of a scale value: "1.2M", "15K", "900".
    static QString scaleLabel(double value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SupplierChartPoint> m_points;
    std::function<QString(double)> m_format;
};

// The purchases dashboard: the invoice figures of the current filter, the payment counts and
// the top suppliers chart.
class PurchaseDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> reload;
        std::function<void()> create; // none without the create right
        std::function<void()> openFilters;
    };

    PurchaseDashboardScreen(Actions actions, QWidget *parent = nullptr);

    void setState(const PurchaseListState &invoices, const PurchaseListFilters &filters,
                  const QJsonObject &summary, const QString &baseCurrency);
    SupplierComparisonChart *chart() const { return m_chart; }
    // The chart points of a summary: the first 5 (narrow) or 6 rows of "top_suppliers".
    static QList<SupplierChartPoint> chartPoints(const QJsonObject &summary, bool narrow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    Actions m_actions;
    PurchaseListState m_state;
    PurchaseListFilters m_filters;
    QJsonObject m_summary;
    QString m_baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QList<TilloraLabel *> m_values;
    QList<TilloraLabel *> m_captions;
    TilloraLabel *m_filterLine = nullptr;
    SupplierComparisonChart *m_chart = nullptr;
    TilloraLabel *m_noData = nullptr;
    TilloraLabel *m_error = nullptr;
};

} // namespace mirvanto
