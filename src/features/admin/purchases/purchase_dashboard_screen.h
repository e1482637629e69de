#pragma once

#include "core/money/decimal.h"
#include "features/admin/purchases/purchase_invoice_list_screen.h"
#include "shared/data/tillora_currencies.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QGridLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraLabel;
class TilloraLoadFailurePanel;

struct SupplierChartPoint
{
    QString name;
    Decimal amount; // in the display currency, exact; the chart's geometry reads it as a double
};

// The purchases-by-supplier chart: a line over the points with a gradient below it, dots,
// value labels (not when compact, below 470 wide) and names under the plot.
class SupplierComparisonChart : public QWidget
{
    Q_OBJECT
public:
    explicit SupplierComparisonChart(QWidget *parent = nullptr);

    void setPoints(const QList<SupplierChartPoint> &points);
    void setMoneyFormat(std::function<QString(const Decimal &)> format);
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
    // The box of a label centred on a point at `x`: at most `widest` wide, narrower near the
    // chart's edges so it stays centred on its point.
    static QRectF labelBox(double x, double top, double widest, int chartWidth);
    // The grid label of a scale value: "1.2M", "15K", "900".
    static QString scaleLabel(double value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SupplierChartPoint> m_points;
    std::function<QString(const Decimal &)> m_format;
};

// The payment-status ring: one section per count above 0, its share written on it, the total
// in the middle.
class PurchaseStatusRing : public QWidget
{
    Q_OBJECT
public:
    struct Slice
    {
        QString label;
        int count = 0;
        QColor color;
    };
    explicit PurchaseStatusRing(QWidget *parent = nullptr);
    void setSlices(const QList<Slice> &slices);
    const QList<Slice> &slices() const { return m_slices; }
    // A count's share of the total as the ring and the legend write it: "60%".
    static QString shareText(int count, int total);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Slice> m_slices;
};

// The purchases dashboard: the invoice figures of the current filter, the payment-status ring,
// the top suppliers chart and the recent invoices; a failed load shows the failure with Retry,
// the first load a loading panel. Below 780 wide its actions stand above the content, else
// they float at its bottom right; F5, the Refresh button and a wheel past the top reload.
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
    enum class Content { error, loading, figures };

    PurchaseDashboardScreen(Actions actions, QWidget *parent = nullptr);

    void setState(const PurchaseListState &invoices, const PurchaseListFilters &filters,
                  const QJsonObject &summary, const QString &baseCurrency);
    SupplierComparisonChart *chart() const { return m_chart; }
    PurchaseStatusRing *statusRing() const { return m_ring; }
    Content content() const;
    bool isCompact() const { return m_compact; }
    QWidget *refreshButton() const { return m_refresh; }
    // The chart points of a summary: the first 5 (narrow) or 6 rows of "top_suppliers".
    // The top suppliers' points, each base amount turned by `toDisplay` (into the display
    // currency) so the axis and the point labels speak one currency; as given without it.
    static QList<SupplierChartPoint>
    chartPoints(const QJsonObject &summary, bool narrow,
                const std::function<Decimal(const Decimal &)> &toDisplay = {});
    // The number a row shows: "supplier_invoice_no", else "po_number", else "PO#" and the id.
    static QString invoiceNo(const QJsonObject &row);
    // The legend line of a status row: "Paid  3  (60%)".
    static QString legendText(const QString &label, int count, int total);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void relayout();
    void requestRefresh();
    int summaryCount(const char *key) const;

    Actions m_actions;
    PurchaseListState m_state;
    PurchaseListFilters m_filters;
    QJsonObject m_summary;
    QString m_baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    bool m_compact = false;
    bool m_laidOutCompact = true;
    bool m_laidOutWide = false;
    QWidget *m_compactActions = nullptr;
    QWidget *m_floatingActions = nullptr;
    QWidget *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_stack = nullptr;
    TilloraLoadFailurePanel *m_errorPanel = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QWidget *m_figures = nullptr;
    QGridLayout *m_tiles = nullptr;
    QList<QWidget *> m_tileBoxes;
    QList<TilloraLabel *> m_values;
    QBoxLayout *m_cards = nullptr;
    QWidget *m_statusCard = nullptr;
    QWidget *m_supplierCard = nullptr;
    PurchaseStatusRing *m_ring = nullptr;
    QList<TilloraLabel *> m_legend;
    TilloraLabel *m_noStatus = nullptr;
    QWidget *m_ringRow = nullptr;
    SupplierComparisonChart *m_chart = nullptr;
    TilloraLabel *m_noData = nullptr;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_tableColumn = nullptr;
};

} // namespace mirvanto
