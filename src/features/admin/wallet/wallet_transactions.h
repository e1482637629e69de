#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/wallet/wallet_api.h"
#include "features/admin/wallet/wallet_kit.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QListView;

namespace mirvanto {

class TilloraButton;
class TilloraFloatingButton;
class TilloraTextField;
class WalletClock;
class WalletRowsModel;

// What the transactions list is narrowed to. Mode is "ALL", "IN", "OUT" or "TRANSFER".
struct WalletTxnFilters
{
    std::optional<qint64> account;
    QString mode = QStringLiteral("ALL");
    QString search;

    // The query of one page: "IN" and "OUT" narrow only when an account is chosen.
    WalletTxnQuery query(int page) const;
    bool operator==(const WalletTxnFilters &other) const = default;
};

// The filters sheet: edits a copy of the filters and hands it back on "Apply" (or Enter in the
// search field); "Clear" resets the copy and stays open.
class WalletFiltersDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    WalletFiltersDialog(QWidget *context, const QList<QJsonObject> &accounts,
                        WalletTxnFilters filters);

    WalletTxnFilters filters() const;
    QComboBox *accountBox() const { return m_account; }
    QComboBox *modeBox() const { return m_mode; }
    TilloraTextField *searchField() const { return m_search; }
    void clear();

private:
    QComboBox *m_account = nullptr;
    QComboBox *m_mode = nullptr;
    TilloraTextField *m_search = nullptr;
};

// Every money transaction, newest first, a page at a time, with filters. Every page shown is
// read again every 3 s.
class WalletTransactionsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;

    explicit WalletTransactionsTab(WalletClock &clock, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    QString errorText() const { return m_error; }
    const QList<QJsonObject> &transactions() const { return m_rows; }
    const QList<QJsonObject> &accounts() const { return m_accounts; }
    int page() const { return m_page; }
    std::optional<int> nextPage() const { return m_nextPage; }
    const WalletTxnFilters &filters() const { return m_filters; }
    QListView *list() const { return m_list; }

    // A load with reset starts from page 1; without, the next page is added.
    QCoro::Task<> fetch(bool reset);
    QCoro::Task<> loadMore();
    QCoro::Task<> refreshLive();
    // Applies new filters and loads from page 1.
    QCoro::Task<> applyFilters(WalletTxnFilters filters);
    QCoro::Task<> openFilters();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The accounts, then the first page.
    QCoro::Task<> start();
    QCoro::Task<> loadAccounts();
    void render();

    WalletTxnApi m_api;
    LoadSerial m_loads;
    bool m_loading = true;
    bool m_refreshing = false;
    QString m_error;
    QList<QJsonObject> m_rows;
    int m_page = 1;
    std::optional<int> m_nextPage;
    QList<QJsonObject> m_accounts;
    WalletTxnFilters m_filters;

    wallet::ListPages m_pages;
    QListView *m_list = nullptr;
    WalletRowsModel *m_model = nullptr;
    TilloraButton *m_more = nullptr;
    TilloraFloatingButton *m_filtersButton = nullptr;
};

} // namespace mirvanto
