/*
 * Holds the state behind one account's transaction list and the model that feeds its view. The
 * page owns the JSON rows, the paging cursor, the date range and the loading flags; the model
 * keeps just the texts made from those rows. Both are filled by fetch(), so rows added to one
 * without the other would put the list and the statement out of step.
 */
#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/payments/models/page_cursor.h"
#include "features/admin/payments/payments_api.h"
#include "features/admin/payments/payments_list_states.h"

#include <QAbstractListModel>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QListView;
class QTabBar;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;

// The transactions of one account as the list shows them.
class AccountTxnsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The row delegate reads its texts and colour through these; starting above Qt::UserRole keeps
    // them clear of Qt's own roles.
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, AmountRole, ColorRole };

    explicit AccountTxnsModel(std::optional<qint64> accountId, QObject *parent = nullptr);

    void setRows(const QList<QJsonObject> &rows);
    void appendRows(const QList<QJsonObject> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Line
    {
        QString title;
        QString subtitle;
        QString amount;
    };
    Line lineOf(const QJsonObject &row) const;

    // The account whose side gives a transfer its sign; when empty, only receipts and payments get
    // one.
    std::optional<qint64> m_accountId;
    QList<Line> m_lines;
};

// One account's money transactions, all, incoming or outgoing, within an optional date range,
// newest first, page by page; and the statement of what is loaded.
class AccountTxnsPage : public QWidget
{
    Q_OBJECT
public:
    // The values are the tab bar's indexes, so they must follow the order in which the constructor
    // adds the tabs.
    enum Tab { All = 0, Incoming = 1, Outgoing = 2 };

    explicit AccountTxnsPage(QJsonObject account, QWidget *parent = nullptr);

    QString accName() const;
    QString accCcy() const;
    std::optional<qint64> accId() const;
    QString title() const;

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    // Refers to the live list, which a fetch empties or extends; copy it to keep it across a wait.
    const QList<QJsonObject> &rows() const { return m_rows; }
    std::optional<int> nextPage() const { return m_paging.next; }
    int page() const { return m_paging.page; }
    int tab() const;
    void setTab(int tab);
    std::optional<QDate> rangeStart() const { return m_rangeStart; }
    std::optional<QDate> rangeEnd() const { return m_rangeEnd; }
    QString rangeLabel() const;
    void setRange(std::optional<QDate> start, std::optional<QDate> end);

    QCoro::Task<> fetch(bool reset = false);
    QCoro::Task<> loadMore();
    QCoro::Task<> pickRange();
    void clearRange();
    QCoro::Task<> exportPdf();

    QListView *list() const { return m_list; }

Q_SIGNALS:
    // The page doesn't close anything itself; whoever hosts it has to connect this.
    void closeRequested();

private:
    void render();

    QJsonObject m_account;
    AccountsApi m_api;
    LoadSerial m_loads;
    // True from the start, so the first render shows loading before the deferred first fetch
    // begins.
    bool m_loading = true;
    // Empty while there is no failure; a new load clears it.
    QString m_errorText;
    QList<QJsonObject> m_rows;
    payments::PageCursor m_paging;
    // An empty end leaves that side of the range open.
    std::optional<QDate> m_rangeStart;
    std::optional<QDate> m_rangeEnd;

    // The widgets stay null until the constructor builds them, and render() uses them unchecked,
    // so it must not run earlier.
    QTabBar *m_tabs = nullptr;
    TilloraIconButton *m_pdf = nullptr;
    TilloraButton *m_rangeButton = nullptr;
    TilloraButton *m_clearButton = nullptr;
    PaymentsListPages m_pages;
    QListView *m_list = nullptr;
    AccountTxnsModel *m_model = nullptr;
    QLabel *m_endLabel = nullptr;
    TilloraButton *m_loadMore = nullptr;
};

// Shows the page for `account` in a sheet over `context` until it is closed.
QCoro::Task<> showAccountTxnsSheet(QWidget *context, QJsonObject account);

} // namespace mirvanto
