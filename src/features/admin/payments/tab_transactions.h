#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/payments/payments_api.h"
#include "features/admin/payments/payments_list_states.h"
#include "features/admin/payments/payments_rows_model.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QListView;

namespace mirvanto {

class TilloraFloatingButton;
class TilloraLoadingBar;
class TilloraButton;

// The transactions as the list shows them (each line's texts worked out once).
class TransactionsModel : public PaymentsRowsModel<QAbstractListModel>
{
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, ApprovedRole, TypeRole, RowRole };

    explicit TransactionsModel(QObject *parent = nullptr);

    void setAccounts(const QList<QJsonObject> &accounts);
    void prependRow(const QJsonObject &row);
    void replaceRow(int index, const QJsonObject &row);
    const QJsonObject &row(int index) const { return m_rows.at(index); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<QJsonObject> m_accounts;
};

// The business's money transactions, newest first, page after page as the list scrolls: each
// with its origin, its accounts, its amounts and "Verified" or "Approve". "New Transaction"
// records one; it goes on top.
class TransactionsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 700;
    // The account list is read to its end, at most this many pages.
    static constexpr int kAccountPageLimit = 100;

    explicit TransactionsTab(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    QString errorText() const { return m_error; }
    const QList<QJsonObject> &rows() const { return m_model->rows(); }
    const QList<QJsonObject> &accounts() const { return m_accounts; }
    std::optional<int> nextPage() const { return m_nextPage; }
    int page() const { return m_page; }
    QListView *list() const { return m_list; }
    TransactionsModel *model() const { return m_model; }

    QCoro::Task<> refresh();
    QCoro::Task<> fetchMore();
    QCoro::Task<> openCreate();
    QCoro::Task<> approve(QJsonObject row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadAccounts(int ticket);
    QCoro::Task<> fetch(int ticket);
    void render();
    void maybeFetchMore();
    void placeFloating();

    TxnApi m_api;
    LoadSerial m_loads;
    int m_ticket = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    QString m_error;
    int m_page = 1;
    std::optional<int> m_nextPage;
    QList<QJsonObject> m_accounts;

    QWidget *m_toolbar = nullptr;
    PaymentsListPages m_pages;
    QListView *m_list = nullptr;
    TransactionsModel *m_model = nullptr;
    TilloraLoadingBar *m_moreBar = nullptr;
    TilloraFloatingButton *m_fabRefresh = nullptr;
    TilloraFloatingButton *m_fabAdd = nullptr;
};

} // namespace mirvanto
