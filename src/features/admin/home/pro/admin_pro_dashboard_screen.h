#pragma once

#include "features/admin/home/pro/admin_pro_dashboard_data.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class TilloraCurrencyDisplayScope;
class TilloraIconButton;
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

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void rebuildHeader();
    // The header as it is, its refresh button and month following the load; built anew when
    // its form changes.
    void updateHeader();
    void rebuildSidebar();
    QWidget *buildCanvas(const pro_dashboard::Data &data, QWidget *parent);
    // What of the canvas's arrangement a view of `viewport` decides (wide or narrow, the tables'
    // pair side by side, a short window, a narrow expenses body): a canvas built for another
    // arrangement is built again.
    static int canvasForm(const QSize &viewport);
    bool compactHeader() const;
    QString monthText() const;
    std::function<void()> refreshAction();

    TilloraCurrencyDisplayScope *m_scope = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_pages = nullptr;
    QPointer<QWidget> m_page;
    // The canvasForm the shown canvas was built for (-1: none).
    int m_canvasForm = -1;
    bool m_reformQueued = false;
    QPointer<TilloraIconButton> m_refreshButton;
    QPointer<QLabel> m_monthLabel;
    bool m_headerCompact = false;
    bool m_headerWide = false;
    bool m_sidebarBuilt = false; // built when first shown
    std::optional<pro_dashboard::Data> m_data;
    bool m_loading = false;
    bool m_failed = false;
    bool m_showsLoading = false;
    int m_loadTicket = 0;
    // The load whose figures wait for the currencies, if any.
    int m_currencyWait = 0;
    QString m_businessName;
};

} // namespace mirvanto
