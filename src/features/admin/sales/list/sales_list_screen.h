#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QListView;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace mirvanto {

class InvoiceMobileDelegate;
class InvoicePager;
class InvoiceSummaryCards;
class TilloraLabel;
class TilloraLoadFailurePanel;
class InvoiceTableDelegate;
class SalesListState;
class SalesListTableModel;
class TilloraButton;
class TilloraIconButton;
class TilloraLoadingBar;
class TilloraSelectField;

// The invoice list of the sales workspace ("/sales"): the invoices of one cash session with
// their summary, in a table (wide) or a list of entries (narrow, under 900), 20 a page. The bar
// above picks the date range and the session, refreshes and pushes pending offline invoices; a
// floating button starts a new invoice.
class SalesListScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 900;

    explicit SalesListScreen(QWidget *parent = nullptr);
    ~SalesListScreen() override;

    SalesListState *state() const { return m_state; }
    SalesListTableModel *model() const { return m_model; }
    bool isNarrowLayout() const { return m_narrow; }
    InvoicePager *pager() const { return m_pager; }
    InvoiceSummaryCards *summaryCards() const { return m_cards; }
    // The text the body shows in place of rows ("Loading invoices...", "No sales found."...),
    // empty while rows are shown.
    QString bodyMessage() const;

    QCoro::Task<> openSessionPicker();
    QCoro::Task<> pickInvoiceDateRange();
    void showActionsMenu(int pageRow, const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void refreshView();
    void refreshRows();
    void placeFloatingButton();
    void layoutTableColumns();

    SalesListState *m_state = nullptr;
    SalesListTableModel *m_model = nullptr;
    bool m_narrow = false;
    bool m_layoutKnown = false;
    // Shown before: a later show (back from an invoice it opened) reads the invoices again.
    bool m_shownBefore = false;

    QWidget *m_controls = nullptr;
    TilloraSelectField *m_dateField = nullptr;
    TilloraSelectField *m_sessionField = nullptr;
    TilloraIconButton *m_refresh = nullptr;
    TilloraIconButton *m_sync = nullptr;
    TilloraLoadingBar *m_loadingBar = nullptr;
    TilloraLoadFailurePanel *m_failure = nullptr;
    TilloraLabel *m_heldBack = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_wideScroll = nullptr;
    InvoiceSummaryCards *m_cards = nullptr;
    QStackedWidget *m_tableStack = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_tableMessage = nullptr;
    QWidget *m_narrowPage = nullptr;
    QVBoxLayout *m_narrowLayout = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_listMessage = nullptr;
    InvoicePager *m_pager = nullptr;
    QVBoxLayout *m_wideLayout = nullptr;
    QVBoxLayout *m_outer = nullptr;
    TilloraButton *m_newInvoice = nullptr;
    InvoiceTableDelegate *m_tableDelegate = nullptr;
    InvoiceMobileDelegate *m_mobileDelegate = nullptr;
    QPointer<QObject> m_accessScope;
};

} // namespace mirvanto
