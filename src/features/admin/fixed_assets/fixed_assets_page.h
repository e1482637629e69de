#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/fixed_assets/fixed_assets_access.h"
#include "features/admin/fixed_assets/fixed_assets_api.h"
#include "shared/ui/tillora_toasts.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraModuleFrame;
class AssetRegisterView;

// The fixed-assets module: one page with eight sections chosen in the sidebar (dashboard,
// registration, asset register, categories, depreciation, physical counts, maintenance and the
// asset journal). It loads every list of the module in one go, keeps them, works out what the
// user may do from the permission snapshot, and reloads everything after each change made in a
// section. Dialogs stay open while their request runs, so a failure loses nothing typed.
class FixedAssetsPage : public QWidget
{
    Q_OBJECT
public:
    enum class Section {
        dashboard = 0,
        registration,
        assets,
        categories,
        depreciation,
        counts,
        maintenance,
        journal,
    };

    struct PickedFile
    {
        QString name;
        QByteArray bytes;
    };
    // Picks one file (a picture when `image`); none when the user cancels.
    using FilePicker =
        std::function<QCoro::Task<std::optional<PickedFile>>(QWidget *parent, bool image)>;
    // Tests replace the system's file dialog; an empty picker restores it.
    static void setFilePickerForTests(FilePicker picker);
    // How long a maintenance save that may pay is awaited before its outcome counts as unknown.
    static void setPaymentWaitMsForTests(int ms);
    static int paymentWaitMs();

    static constexpr int kWideFrom = 1000;
    static constexpr int kSidebarWidth = 250;

    FixedAssetsPage(QString homeRoute, QString purchasesRoute, QWidget *parent = nullptr);
    ~FixedAssetsPage() override;

    QString homeRoute() const { return m_homeRoute; }
    QString purchasesRoute() const { return m_purchasesRoute; }
    Section section() const { return m_section; }
    void select(Section section);
    static QString headerTitle(Section section);

    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_error; }
    const FixedAssetsAccess &access() const { return m_access; }
    const QJsonObject &dashboard() const { return m_dashboard; }
    const QList<QJsonObject> &assets() const { return m_assets; }
    const QList<QJsonObject> &categories() const { return m_categories; }
    const QList<QJsonObject> &runs() const { return m_runs; }
    const QList<QJsonObject> &counts() const { return m_counts; }
    const QList<QJsonObject> &maintenance() const { return m_maintenance; }
    const QList<QJsonObject> &journals() const { return m_journals; }
    const QList<QJsonObject> &branches() const { return m_branches; }
    const QList<QJsonObject> &custodians() const { return m_custodians; }
    const QList<QJsonObject> &moneyAccounts() const { return m_moneyAccounts; }
    // The business's base currency; empty when its settings could not be read.
    QString baseCurrency() const { return m_baseCurrency; }
    bool baseKnown() const { return !m_baseCurrency.isEmpty(); }
    QStringList enabledCurrencies() const { return m_enabledCurrencies; }
    // The base currency's symbol; empty while the base is not known.
    QString baseSymbol() const;
    // Decimal places of the base currency.
    int baseDecimals() const;
    // "<label> (<base>)", or the label alone while the base is not known.
    QString withBase(const QString &label) const;
    // True, after telling the user, when the base is not known: nothing that holds money may
    // be sent then, since the server would take it in a currency that is not the business's.
    bool refuseWithoutBase();
    // Throws that failure (a UserFacingError) when the base is not known.
    void throwWithoutBase() const;
    QString money(const QJsonValue &value) const;
    QString money(const Decimal &value) const;
    TilloraModuleFrame *frame() const { return m_frame; }
    QWidget *body() const { return m_body; }
    const FixedAssetsApi &api() const { return m_api; }

    // The register's search text and status filter (they shape every load of the asset list).
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text) { m_search = text; }
    QString statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QString &status);

    QCoro::Task<> loadAll();
    QCoro::Task<> reloadAssets();

    // Toasts, only while the page is shown.
    void message(const QString &text, TilloraMessageType type);
    // "<prefix><the failure's text>".
    static QString failureText(const QString &prefix, std::exception_ptr error);

    // Registration and records.
    QCoro::Task<> openAssetForm(std::optional<QJsonObject> asset = std::nullopt);
    // Whether `row`, an asset the server holds, is the one a registration body asked for.
    static bool holdsAssetBody(const QJsonObject &row, const QJsonObject &body);
    QCoro::Task<bool> openCategoryForm(std::optional<QJsonObject> category = std::nullopt);
    QCoro::Task<> openAssetDetails(QJsonObject asset);
    void openPurchaseAsset();

    // Lifecycle.
    QCoro::Task<> openAssetActions(QJsonObject asset);
    QCoro::Task<> activateAsset(QJsonObject asset);
    QCoro::Task<> transferAsset(QJsonObject asset);
    QCoro::Task<> impairAsset(QJsonObject asset);
    QCoro::Task<> disposeAsset(QJsonObject asset, bool writeOff);
    QCoro::Task<> deleteAsset(QJsonObject asset);

    // Depreciation and journal.
    QCoro::Task<> openDepreciationDialog();
    QCoro::Task<> openRunActions(QJsonObject run);
    QCoro::Task<> postRun(QJsonObject run);
    QCoro::Task<> reverseRun(QJsonObject run);
    void showJournal(const QJsonObject &entry);

    // Maintenance and counts.
    QCoro::Task<> openMaintenanceForm(std::optional<QJsonObject> asset = std::nullopt,
                                      std::optional<QJsonObject> record = std::nullopt);
    QCoro::Task<> openCountWorkspace(QJsonObject count);

    // The file picker in use.
    static QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, bool image);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void rebuildHeader();
    void rebuildSidebar();
    void rebuildBody();
    int bodyWidthClass() const;
    QWidget *sectionBody();
    QWidget *dashboardView();
    QWidget *registrationView();
    QWidget *assetsView();
    QWidget *categoriesView();
    QWidget *depreciationView();
    QWidget *journalView();
    QWidget *maintenanceView();
    QWidget *countsView();
    QJsonObject findAsset(qint64 id, const QJsonObject &fallback) const;

    FixedAssetsApi m_api;
    QString m_homeRoute;
    QString m_purchasesRoute;
    TilloraModuleFrame *m_frame = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<AssetRegisterView> m_register;
    QString m_search;
    Section m_section = Section::dashboard;
    bool m_loading = true;
    std::optional<QString> m_error;
    QJsonObject m_dashboard;
    QList<QJsonObject> m_assets;
    QList<QJsonObject> m_categories;
    QList<QJsonObject> m_runs;
    QList<QJsonObject> m_counts;
    QList<QJsonObject> m_maintenance;
    QList<QJsonObject> m_journals;
    // Why the journal list could not be read: its section shows that, the rest of the page works.
    std::optional<QString> m_journalsError;
    QList<QJsonObject> m_branches;
    QList<QJsonObject> m_custodians;
    QList<QJsonObject> m_moneyAccounts;
    FixedAssetsAccess m_access{EmployeePermissionSnapshot{}};
    QString m_baseCurrency;
    QStringList m_enabledCurrencies;
    QMap<QString, QString> m_symbols;
    QString m_statusFilter;
    LoadSerial m_loads;
    LoadSerial m_assetLoads;
    int m_widthClass = -1;
    QString m_headerKey;
};

// "/admin/fixed-assets" and "/employee/fixed-assets".
QWidget *createFixedAssetsPage(const QString &homeRoute, const QString &purchasesRoute,
                               QWidget *parent = nullptr);

} // namespace mirvanto
