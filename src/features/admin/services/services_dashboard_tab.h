#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_dashboard_rules.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;

namespace mirvanto {

// The services dashboard: for one business and one range, four key figures, the revenue /
// expenses / profit trend, the split of expenses into product and money costs, the top services
// and the per-service table, all from "dashboard/overview/"; a filters dialog and the
// new-expense picker. Figures are base-currency amounts shown through the services currency
// scope.
class ServicesDashboardTab : public QWidget
{
    Q_OBJECT
public:
    ServicesDashboardTab(std::optional<qint64> businessId, ServicesAccess access,
                         QWidget *parent = nullptr);

    const QJsonObject &data() const { return m_data; }
    const ServiceDashboardQuery &query() const { return m_query; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    int loadCount() const { return m_loadCount; }

    // Reads the dashboard; never fails. A newer load makes an older reply stale.
    QCoro::Task<> load();
    // "Apply filters": always a custom range.
    void applyFilters(QDate start, QDate end, QString group, bool includeUnassigned);
    // "Reset to this month".
    void resetToThisMonth();
    QCoro::Task<> openFilters();
    QCoro::Task<> openExpenseTypePicker();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Band { compact, narrow, wide };
    Band band() const;
    void render();
    QWidget *buildContent(Band band);
    QWidget *buildKpis(Band band, QWidget *parent);
    QWidget *buildCharts(Band band, QWidget *parent);
    QWidget *trendChart(QWidget *parent);
    QWidget *expensePie(QWidget *parent);
    QWidget *serviceBars(QWidget *parent);
    QWidget *serviceTable(Band band, QWidget *parent);
    QString moneyText(const QJsonValue &usd, bool compact = false) const;

    std::optional<qint64> m_businessId;
    ServicesAccess m_access;
    ServiceDashboardQuery m_query;
    QJsonObject m_data;
    bool m_loading = false;
    std::optional<QString> m_error;
    LoadSerial m_loads;
    int m_loadCount = 0;
    std::optional<Band> m_renderedBand;
    // Off while a theme switch rebuilds the page: the charts take the new colours without
    // growing in again.
    bool m_animateCharts = true;

    QWidget *m_body = nullptr;
    QWidget *m_actions = nullptr;
};

} // namespace mirvanto
