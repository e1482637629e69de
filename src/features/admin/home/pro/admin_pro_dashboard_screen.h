#pragma once

#include "features/admin/home/pro/admin_pro_dashboard_data.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;

namespace mirvanto {

class TilloraCurrencyDisplayScope;
class TilloraModuleFrame;

// The owner's dashboard (the admin home in "pro" mode): the month's key figures with their
// change, cash flow, expenses by category, money accounts, recent transactions, top customers,
// receivables by age and quick actions, with the admin navigation beside it (docked from
// 1080 px) and a header. It reloads on a branch change and on Refresh.
class AdminProDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDockedFrom = 1080;
    static constexpr int kWideCanvasFrom = 980;

    explicit AdminProDashboardScreen(QWidget *parent = nullptr);
    ~AdminProDashboardScreen() override;

    bool isLoading() const { return m_loading; }
    const std::optional<pro_dashboard::Data> &data() const { return m_data; }
    TilloraModuleFrame *frame() const { return m_frame; }

    void refresh();
    QCoro::Task<> reload();
    void openRoute(const QString &route, const QVariant &arguments = {});
    void openPlansOverview();

    // "Bank Transfer" from "BANK_TRANSFER"; "-" for nothing.
    static QString titleCase(const QString &text);
    // KPI grid columns and card shape by width.
    static int kpiColumns(int width);
    static double kpiRatio(int width);
    // A change text: "No change" or "12.5%".
    static QString changeText(Decimal change);

private:
    void render();
    void rebuildHeader();
    void rebuildSidebar();
    QWidget *buildCanvas(const pro_dashboard::Data &data);

    TilloraCurrencyDisplayScope *m_scope = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::optional<pro_dashboard::Data> m_data;
    bool m_loading = false;
    bool m_failed = false;
    int m_loadTicket = 0;
    QString m_businessName;
};

} // namespace mirvanto
