#pragma once

#include "core/branch/branch_model.h"
#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/payments/models/page_cursor.h"
#include "features/admin/payments/payments_api.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace mirvanto {

class AccountsDelegate;
class AccountsTableModel;
class TilloraButton;
class TilloraFloatingButton;
class TilloraLoadFailurePanel;

// A group of accounts: one branch's, or the shared ones.
struct AccountBranchGroup
{
    QString label;
    QList<QJsonObject> rows;
    Decimal total; // in the base currency
    bool shared = false;
};

// The money accounts by branch. In the payments module it is an overview (active accounts,
// balances, their value in the base currency, group totals, a grand total and the shared
// toggle; a row opens its transactions); embedded in the business settings it manages them
// (every account, no money figures; add and edit through the account dialog).
class AccountsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowBreakpoint = 700;
    // The shared-accounts pill's height; its corners are rounded by half of it.
    static constexpr int kSharedToggleHeight = 30;

    struct Config
    {
        bool manageMode = false;
        bool showHeader = true;
        bool embedded = false;
        // Awaited after an account was created or edited and the list reloaded.
        std::function<QCoro::Task<>()> onAccountsChanged;
    };

    // How one unit of a currency becomes base units: the rate as the server gave it, and
    // whether to multiply by it or divide by it.
    struct BaseRate
    {
        Decimal rate;
        Decimal::RateDirection direction = Decimal::RateDirection::Multiply;
    };

    explicit AccountsTab(Config config, QWidget *parent = nullptr);

    const Config &config() const { return m_config; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    bool hasNextPage() const { return m_paging.next.has_value(); }
    int page() const { return m_paging.page; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    const QList<BranchModel> &branches() const { return m_branches; }
    const TilloraBusinessCurrencySettings &settings() const { return m_settings; }
    const QMap<QString, BaseRate> &baseRates() const { return m_rates; }
    bool showShared() const { return m_showShared; }
    void setShowShared(bool on);
    bool isNarrow() const { return width() < kNarrowBreakpoint; }

    QList<QJsonObject> visibleRows() const;
    bool shouldHideSharedForBranch() const;
    bool showSharedToggle() const;
    int sharedRowCount() const;
    int hiddenSharedCount() const;
    Decimal totalBase() const;
    QList<AccountBranchGroup> accountGroups() const;
    Decimal baseValue(const QString &code, Decimal amount) const;
    QString amountText(const QString &code, Decimal amount) const;
    std::optional<TilloraCurrencyOption> currencyOption(const QString &code) const;
    TilloraCurrencyOption currencyOptionForDisplay(const QString &code) const;
    QList<TilloraCurrencyOption> enabledCurrencyOptions() const;
    QList<TilloraCurrencyOption>
    dialogCurrencyOptions(const std::optional<QJsonObject> &row = std::nullopt) const;
    QString accountScopeLabel(const QJsonObject &row) const;
    QString headerNote() const;

    QCoro::Task<> refresh();
    QCoro::Task<> loadMore();
    QCoro::Task<> openCreate();
    QCoro::Task<> openEdit(QJsonObject row);
    QCoro::Task<> openTxns(QJsonObject row);
    // A tap on a row: the dialog in manage mode, the transactions otherwise.
    void openRow(const QJsonObject &row);

    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    AccountsTableModel *model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadCurrencySettings(int ticket);
    QCoro::Task<> loadBranches(int ticket);
    QCoro::Task<> loadFx(int ticket);
    QCoro::Task<> fetch(int ticket, bool reset);
    void applyLocalSort();
    void render();
    void paintSharedToggle();
    void layoutForWidth();
    void sizeColumns();
    void fitEmbeddedHeight();
    QCoro::Task<> afterSave();

    Config m_config;
    AccountsApi m_api;
    LoadSerial m_loads;
    bool m_loading = true;
    std::exception_ptr m_error;
    QString m_errorText;
    QList<QJsonObject> m_rows;
    QList<BranchModel> m_branches;
    payments::PageCursor m_paging;
    TilloraBusinessCurrencySettings m_settings;
    QList<TilloraCurrencyOption> m_options;
    QMap<QString, BaseRate> m_rates;
    bool m_showShared = false;

    QWidget *m_toolbar = nullptr;
    QFrame *m_headerCard = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerRight = nullptr;
    QLabel *m_headerTotal = nullptr;
    QWidget *m_sharedLine = nullptr;
    QPushButton *m_sharedToggle = nullptr;
    QLabel *m_sharedNote = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    TilloraLoadFailurePanel *m_errorLabel = nullptr;
    QWidget *m_listView = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    AccountsTableModel *m_model = nullptr;
    AccountsDelegate *m_tableDelegate = nullptr;
    AccountsDelegate *m_cardDelegate = nullptr;
    TilloraButton *m_loadMore = nullptr;
    TilloraFloatingButton *m_fabRefresh = nullptr;
    TilloraFloatingButton *m_fabAdd = nullptr;
};

} // namespace mirvanto
