#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/purchases/purchases_api.h"
#include "features/admin/suppliers/suppliers_access.h"
#include "shared/widgets/tillora_date_range.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace mirvanto {

// A supplier to choose in the statement: its id and its label.
using SupplierChoice = PurchaseIdLabel;

class TilloraButton;
class TilloraIconButton;
class TilloraLoadFailurePanel;

// How the statement reads one purchase document row.
namespace supplier_statement {
// "supplier_invoice_no", else "po_number", else "PO#" and the id ("-" without one).
QString invoiceLabel(const QJsonObject &row);
// "created_at" trimmed, cut to 10 characters; "-" when blank.
QString dateText(const QJsonObject &row);
// An amount: a number, or a text with its "," removed; 0 when unreadable.
Decimal amount(const QJsonObject &row, const QString &key);
// "payment_status", else "status", trimmed and upper-cased; "-" when blank.
QString status(const QJsonObject &row);
// The first of "purchase", "purchase_id", "purchaseId", "id" that is a whole number above 0.
std::optional<qint64> purchaseId(const QJsonObject &row);
// "status" trimmed and upper-cased, "DRAFT" when blank.
QString editingStatus(const QJsonObject &row);
// The row's tint for a status: UNPAID red, PARTIAL amber (both at 8 %), else the surface.
QColor rowTint(const QString &status);
} // namespace supplier_statement

// One supplier's purchase documents over a date range, 20 to a page, newest first; a double
// click (a tap on narrow bodies) opens a document in the purchase editor. Given a supplier it
// loads that supplier's last 30 days at once; otherwise it opens its filter dialog once.
class SupplierStatementScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit SupplierStatementScreen(std::optional<qint64> initialSupplierId = {},
                                     SuppliersAccess access = {}, QWidget *parent = nullptr);

    std::optional<SupplierChoice> selectedSupplier() const { return m_selected; }
    const QList<SupplierChoice> &supplierChoices() const { return m_suppliers; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    TilloraDateRange range() const { return m_range; }
    int page() const { return m_page; }
    int total() const { return m_total; }
    int pageCount() const { return m_total <= 0 ? 1 : (m_total - 1) / kPageSize + 1; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool isLoadingSuppliers() const { return m_loadingSuppliers; }
    bool isLoadingStatement() const { return m_loadingStatement; }
    // Opens of the filter dialog so far.
    int filterOpenCount() const { return m_filterOpens; }

    static TilloraDateRange defaultRange(const QDate &today = QDate::currentDate());

    // The filter dialog's parts, as the dialog calls them.
    void selectSupplier(const SupplierChoice &choice);
    void resetFilters();
    // Applies a range and loads page 1 of the selected supplier.
    void applyFilter(const TilloraDateRange &range);
    QCoro::Task<> openFilterPopup();
    // The server-searched supplier picker; the choice, or none when closed.
    QCoro::Task<std::optional<SupplierChoice>> pickSupplier();

    QCoro::Task<> fetchHistory(int page = 1);
    QCoro::Task<> loadSuppliers();
    QCoro::Task<> openInvoiceEditor(QJsonObject row);

private:
    QCoro::Task<> bootstrap();
    void handleBranchChanged();
    void render();
    void renderRows();
    QWidget *card(const QJsonObject &row);
    void setError(std::optional<QString> error);

    std::optional<qint64> m_initialSupplierId;
    SuppliersAccess m_access;
    bool m_loadingSuppliers = false;
    bool m_loadingStatement = false;
    // The last statement load failed (its text is the error).
    bool m_statementFailed = false;
    TilloraDateRange m_range;
    std::optional<QString> m_error;
    QList<SupplierChoice> m_suppliers;
    QList<QJsonObject> m_rows;
    std::optional<SupplierChoice> m_selected;
    int m_page = 1;
    int m_total = 0;
    bool m_filterShownOnce = false;
    int m_filterOpens = 0;
    LoadSerial m_historyLoads;
    LoadSerial m_supplierLoads;

    QLabel *m_name = nullptr;
    QLabel *m_rangeLabel = nullptr;
    QLabel *m_errorBox = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_loadingPanel = nullptr;
    TilloraLoadFailurePanel *m_failurePanel = nullptr;
    QTableWidget *m_table = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QWidget *m_pager = nullptr;
    QLabel *m_pagerText = nullptr;
    QLabel *m_pageText = nullptr;
    TilloraIconButton *m_prev = nullptr;
    TilloraIconButton *m_next = nullptr;
    TilloraButton *m_filter = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void spreadColumns();
};

} // namespace mirvanto
