/*
 * Declares a widget that holds the draft rows read so far, the state of its running requests and
 * the widgets that show both. Its public coroutines change that state and redraw through the
 * private render(), while the const getters only read it.
 */
#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/wallet/wallet_api.h"
#include "features/admin/wallet/wallet_kit.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QListView;

namespace mirvanto {

class TilloraButton;
class WalletClock;
class WalletRowsModel;

// The money transactions still waiting as drafts, newest first; each is approved after a
// confirmation. The first page of drafts is read again every 3 s.
class WalletApproveTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;

    explicit WalletApproveTab(WalletClock &clock, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isPolling() const { return m_polling; }
    QString errorText() const { return m_error; }
    const QList<QJsonObject> &drafts() const { return m_drafts; }
    int page() const { return m_page; }
    std::optional<int> nextPage() const { return m_nextPage; }
    const QSet<qint64> &approving() const { return m_approving; }
    QListView *list() const { return m_list; }

    QCoro::Task<> bootstrap();
    QCoro::Task<> loadMore();
    QCoro::Task<> refreshLive();
    // By value, so that the row outlives the waits inside.
    QCoro::Task<> approve(QJsonObject row);

private:
    void render();
    QCoro::Task<bool> confirmApprove(const QJsonObject &row);

    WalletApproveApi m_api;
    LoadSerial m_loads;
    // True from the start, so the tab counts as loading before its first request.
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_polling = false;
    QString m_error;
    QList<QJsonObject> m_drafts;
    // The last page read into m_drafts.
    int m_page = 1;
    // Empty when no further page is known.
    std::optional<int> m_nextPage;
    // Ids whose approval request is running; polls wait until it is empty.
    QSet<qint64> m_approving;

    wallet::ListPages m_pages;
    QListView *m_list = nullptr;
    WalletRowsModel *m_model = nullptr;
    QWidget *m_empty = nullptr;
    TilloraButton *m_more = nullptr;
};

} // namespace mirvanto
