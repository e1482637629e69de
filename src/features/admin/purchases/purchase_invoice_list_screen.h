#pragma once

#include "core/money/decimal.h"
#include "features/admin/purchases/purchases_api.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QListView;
class QTableView;

namespace mirvanto {

class PurchaseDocumentsModel;
class TilloraButton;
class TilloraIconButton;
class TilloraLabel;
class TilloraLoadFailurePanel;

// One list's state as the purchases module holds it.
struct PurchaseListState
{
    QList<QJsonObject> rows;
    bool loading = false;
    QString error;
    int page = 1;
    int pageSize = 50;
    int count = 0;
    Decimal total;
    Decimal paid;
    Decimal balance;
    bool hasNext = false;
    bool hasPrevious = false;
};

// The filters both lists share.
struct PurchaseListFilters
{
    QDate from;
    QDate to;
    std::optional<qint64> supplierId;
    QList<PurchaseIdLabel> suppliers;
};

// A page of purchase invoices or orders: the filter pills, the summary cards (with the reports
// right), the table, the pager and the new button. It keeps no data: the module hands it the
// state and gets every action back.
class PurchaseInvoiceListScreen : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> reload;
        std::function<void()> create; // none: no new button
        std::function<void()> openFilters;
        std::function<void()> nextPage;
        std::function<void()> previousPage;
        std::function<void(const QJsonObject &row)> open;
        std::function<void(const QJsonObject &row)> remove;
    };

    PurchaseInvoiceListScreen(bool invoices, bool showSummary, Actions actions,
                              QWidget *parent = nullptr);

    void setState(const PurchaseListState &state, const PurchaseListFilters &filters);

    PurchaseDocumentsModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    // The cards that stand for the table on narrow pages.
    QListView *cardList() const { return m_cardList; }
    bool showsCards() const;
    QString pagerText() const;
    QString dateLabel() const;
    QString supplierLabel() const;

    static QString dateLabel(const QDate &from, const QDate &to);
    static QString supplierLabel(std::optional<qint64> id, const QList<PurchaseIdLabel> &rows);
    // "first-last of count".
    static QString pagerText(int page, int pageSize, int count, int rowsOnPage);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutCards();

    bool m_invoices = true;
    bool m_showSummary = false;
    Actions m_actions;
    PurchaseListState m_state;
    PurchaseListFilters m_filters;

    TilloraButton *m_datePill = nullptr;
    TilloraButton *m_supplierPill = nullptr;
    QWidget *m_cards = nullptr;
    QList<TilloraLabel *> m_cardValues;
    QList<TilloraLabel *> m_cardCaptions;
    QStackedWidget *m_body = nullptr;
    TilloraLoadFailurePanel *m_failure = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QLabel *m_empty = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cardList = nullptr;
    QStackedWidget *m_views = nullptr;
    PurchaseDocumentsModel *m_model = nullptr;
    QLabel *m_pager = nullptr;
    TilloraIconButton *m_previous = nullptr;
    TilloraIconButton *m_next = nullptr;
    QList<TilloraIconButton *> m_toolbarButtons;
    TilloraButton *m_create = nullptr;
};

} // namespace mirvanto
