#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/reports/reports_api.h"
#include "features/employee/employee_permission_snapshot.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <optional>

class QScrollArea;

namespace mirvanto {

class TilloraCurrencyDisplayScope;
class TilloraModuleFrame;

// The reports page ("/admin/reports"): one server-made report at a time for a period and a
// branch, chosen in the sidebar, with the report's XLSX and PDF exports. Exports need
// "reports.export" in the user's permission snapshot and stay locked until it has loaded.
class ReportsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1000;
    static constexpr int kCompactBelow = 720;
    static constexpr int kSidebarWidth = 260;

    enum class Permissions { Loading, Loaded, Failed };

    explicit ReportsPage(QWidget *parent = nullptr);
    ~ReportsPage() override;

    const QList<QJsonObject> &reports() const { return m_reports; }
    const QList<QJsonObject> &branches() const { return m_branches; }
    const std::optional<QJsonObject> &report() const { return m_report; }
    QString selectedKey() const { return m_selectedKey; }
    std::optional<qint64> branchId() const { return m_branchId; }
    QDate startDate() const { return m_start; }
    QDate endDate() const { return m_end; }
    bool isLoading() const { return m_loading; }
    bool isLoadingReport() const { return m_loadingReport; }
    bool isExporting(bool pdf) const { return pdf ? m_exportingPdf : m_exportingExcel; }
    std::optional<QString> error() const { return m_error; }
    Permissions permissionsState() const { return m_permissionsState; }
    bool canExportReports() const;
    QString reportTitle() const;
    QString branchName() const;
    QList<QJsonObject> summaryRows() const;
    QList<QJsonObject> sections() const;
    TilloraModuleFrame *frame() const { return m_frame; }
    TilloraCurrencyDisplayScope *scope() const { return m_scope; }
    // The content of the loaded report, or nullptr.
    QWidget *content() const { return m_content; }

    QCoro::Task<> loadInitial();
    QCoro::Task<> loadReport();
    // The error panel's Retry and the refresh button: the first load again while the report
    // list is missing, else the report; a failed permission read is tried again too.
    QCoro::Task<> retry();
    void selectReport(const QString &key);
    QCoro::Task<> setDateRange(QDate start, QDate end);
    void setBranch(std::optional<qint64> branch);
    QCoro::Task<> exportReport(QString format = QStringLiteral("excel"));
    QCoro::Task<> readPermissions();
    void goHome();

    // The text of a failure of this page.
    static QString message(std::exception_ptr error);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void rebuildHeader();
    void rebuildSidebar();
    void snack(const QString &text, bool error = false);
    bool sidebarDocked() const;
    QWidget *filtersPanel();
    QWidget *errorPanel(const QString &message);

    ReportsApi m_api;
    TilloraCurrencyDisplayScope *m_scope = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QList<QJsonObject> m_reports;
    QList<QJsonObject> m_branches;
    std::optional<QJsonObject> m_report;
    std::optional<EmployeePermissionSnapshot> m_permissions;
    Permissions m_permissionsState = Permissions::Loading;
    QString m_selectedKey = QStringLiteral("profit-loss");
    std::optional<qint64> m_branchId;
    QDate m_start;
    QDate m_end;
    bool m_loading = true;
    bool m_listLoaded = false;
    bool m_loadingReport = false;
    bool m_exportingExcel = false;
    bool m_exportingPdf = false;
    std::optional<QString> m_error;
    LoadSerial m_reportLoads;
    LoadSerial m_permissionReads;
};

// "/admin/reports".
QWidget *createReportsPage(QWidget *parent = nullptr);

} // namespace mirvanto
