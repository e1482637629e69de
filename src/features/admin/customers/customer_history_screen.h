#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "shared/data/tillora_currencies.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

namespace mirvanto {

class TilloraButton;
class TilloraLoadFailurePanel;

// The customer statement: one customer's invoices in a date range, 20 a page, with totals,
// payments, balances and status; an invoice opens in the sale editor (for users who may open
// it), and the whole range exports as a PDF statement.
class CustomerHistoryScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerHistoryScreen(QWidget *parent = nullptr);

    static constexpr int kPageSize = 20;
    // Below this body width the invoices show as a list instead of the table.
    static constexpr int kListBelowWidth = 640;
    static constexpr int kTableMinWidth = 1040;
    // Below this width the actions go under the customer's name and range.
    static constexpr int kNarrowBarWidth = 620;
    static constexpr int kExportPageSize = 500;
    // The export reads every page of the range; past this many it says the list is cut.
    static constexpr int kMaxExportPages = 10000;

    QCoro::Task<> loadCustomers();
    QCoro::Task<> loadCustomersThenFilter();
    void selectCustomer(const QJsonObject &customer);
    void setRange(QDate start, QDate end);
    void resetFilters();
    QCoro::Task<> fetchHistory(int page = 1);
    QCoro::Task<> exportPdf();
    QCoro::Task<> openInvoice(QJsonObject row);
    QCoro::Task<> openFilter();

    const QList<QJsonObject> &customers() const { return m_customers; }
    bool customersComplete() const { return m_customersComplete; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    std::optional<QJsonObject> selected() const { return m_selected; }
    int total() const { return m_total; }
    int page() const { return m_page; }
    std::optional<QString> error() const { return m_error; }
    QString rangeLabel() const;
    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_exporting; }
    // Whether the invoices show as the narrow list.
    bool isNarrow() const;
    void fitTableColumns();
    // Rows of every page of the range, for the export; safe to leave running when the screen
    // closes.
    QCoro::Task<QList<QJsonObject>> loadAllRows();
    static QList<QPair<QString, QString>> rangeQuery(int page, int pageSize, QDate start,
                                                     QDate end);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void render();
    void renderList(const std::function<QString(Decimal)> &fmt);
    void applySettings(const std::optional<QJsonObject> &settings);

    QList<QJsonObject> m_customers;
    QList<QJsonObject> m_rows;
    std::optional<QJsonObject> m_selected;
    QDate m_start;
    QDate m_end;
    int m_page = 1;
    int m_total = 0;
    bool m_loading = false;
    bool m_customersLoading = false;
    bool m_customersFailed = false;
    // False when the server has more customers than the list loaded at opening.
    bool m_customersComplete = true;
    bool m_exporting = false;
    bool m_filterOpened = false;
    std::optional<QString> m_error;
    // Until a reply names them: the base the device last read, else none.
    QString m_baseCode = TilloraCurrencies::cachedBaseCurrency();
    QString m_baseSymbol = TilloraCurrencies::defaultSymbolFor(m_baseCode);
    LoadSerial m_loads;

    QLabel *m_name = nullptr;
    QLabel *m_range = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_message = nullptr;
    QStackedWidget *m_body = nullptr;
    QTableView *m_table = nullptr;
    QScrollArea *m_list = nullptr;
    TilloraLoadFailurePanel *m_failure = nullptr;
    TilloraLoadFailurePanel *m_customersFailure = nullptr;
    QBoxLayout *m_bar = nullptr;
    bool m_renderedNarrow = false;
    bool m_renderedNarrowBar = false;
    QStandardItemModel *m_model = nullptr;
    QWidget *m_pager = nullptr;
    QLabel *m_pagerText = nullptr;
    TilloraButton *m_export = nullptr;
    TilloraButton *m_prev = nullptr;
    TilloraButton *m_next = nullptr;
};

} // namespace mirvanto
