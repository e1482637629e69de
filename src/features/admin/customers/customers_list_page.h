#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/customers/customers_access.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QBoxLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;

namespace mirvanto {

class TilloraLabel;
class TilloraLoadFailurePanel;
class TilloraLoadingBar;
class TilloraTextField;

// The customer directory: summary cards, search, export and refresh, then a paged table of 20
// (windows from 720 px) or every customer in pages of 200 (narrower windows). Each row opens a
// details popup and has an actions menu (new invoice, edit, paid, statement).
class CustomersListPage : public QWidget
{
    Q_OBJECT
public:
    explicit CustomersListPage(CustomersAccess access, QWidget *parent = nullptr);

    static constexpr int kCompactBelow = 720;
    static constexpr int kWidePageSize = 20;
    static constexpr int kCompactPageSize = 200;

    // Loads again with the same page, search and ordering.
    void reload();
    void goToPage(int page);
    void toggleNameSort();
    void toggleBalanceSort();
    void searchNow();

    const QList<QJsonObject> &rows() const { return m_rows; }
    int total() const { return m_total; }
    int page() const { return m_page; }
    int pageCount() const;
    QString ordering() const { return m_ordering; }
    bool isCompact() const { return m_compact.value_or(false); }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    // The page buttons shown by the pager (first and last page number).
    static QPair<int, int> pageWindow(int page, int pages);

    // The row actions: "new_invoice", "edit", "paid", "history".
    QCoro::Task<> runRowAction(QString action, QJsonObject row);
    QCoro::Task<> openDetails(QJsonObject row);
    QCoro::Task<> openCreate();
    QCoro::Task<> exportCsv();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void layoutWideColumns();
    void placeSummaryCards();

private:
    QCoro::Task<> fetch();
    QCoro::Task<> openForm(std::optional<QJsonObject> row);
    QCoro::Task<> openPaid(QJsonObject row);
    void openNewInvoice(const QJsonObject &row);
    void build();
    void render();
    void renderPager();
    void showRowMenu(int row, const QPoint &globalPos);
    QString moneyText(Decimal amount) const;
    bool windowCompact() const;

    CustomersAccess m_access;
    LoadSerial m_loads;
    QList<QJsonObject> m_rows;
    int m_total = 0;
    int m_page = 1;
    QString m_ordering = QStringLiteral("-balance_usd");
    QString m_search;
    std::optional<bool> m_compact;
    bool m_loading = false;
    std::optional<QString> m_error;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    TilloraLoadFailurePanel *m_errorBox = nullptr;
    QWidget *m_main = nullptr;
    TilloraLabel *m_cardCount = nullptr;
    TilloraLabel *m_cardBalance = nullptr;
    TilloraLabel *m_cardOverdue = nullptr;
    TilloraTextField *m_searchField = nullptr;
    TilloraLoadingBar *m_bar = nullptr;
    QLabel *m_banner = nullptr;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_empty = nullptr;
    QFrame *m_pager = nullptr;
    QBoxLayout *m_pagerRow = nullptr;
    std::optional<bool> m_pagerWide;
    QGridLayout *m_cards = nullptr;
    QList<QFrame *> m_summaryCards;
    QString m_cardsShape;
    QLabel *m_footer = nullptr;
    QWidget *m_addButton = nullptr;
    QWidget *m_exportButton = nullptr;
    QWidget *m_exportIcon = nullptr;
};

} // namespace mirvanto
