#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/suppliers/supplier.h"
#include "features/admin/suppliers/suppliers_access.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QGridLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace mirvanto {

class SupplierRowDelegate;
class SuppliersTableModel;
class TilloraButton;
class TilloraFloatingButton;
class TilloraLoadingBar;
class TilloraTextField;

// The directory of the business's suppliers with what the business owes each: three summary
// figures, a search row and the suppliers as a table (wide) or cards (below 700 px). From a
// row: details, the statement, a payment and the edit form; a floating button offers a new
// supplier and a new purchase invoice, as the access allows.
class SuppliersPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowBreakpoint = 700;

    explicit SuppliersPage(SuppliersAccess access, bool openCreateOnStart = false,
                           QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error.value_or(QString()); }
    // The failed-load panel when it is shown, else nullptr.
    TilloraLoadFailurePanel *errorView() const { return m_errorView; }
    const QList<Supplier> &suppliers() const { return m_suppliers; }
    const QHash<qint64, qint64> &balances() const { return m_balances; }
    qint64 balanceCents(qint64 supplierId) const { return m_balances.value(supplierId, 0); }
    int activeSupplierCount() const;
    // The sum of the positive balances, in cents.
    qint64 totalBalanceCents() const;
    bool isNarrow() const { return width() < kNarrowBreakpoint; }
    // Loads finished so far (for tests).
    int loadCount() const { return m_loadsDone; }
    const SuppliersAccess &access() const { return m_access; }

    // The row-action menu of a supplier ("Edit", "Paid", "Statement" as allowed).
    QMenu *rowActionsMenu(const Supplier &supplier);
    QMenu *floatingActionsMenu();

    QCoro::Task<> load();
    void clearSearch();
    void exportSuppliers();
    QCoro::Task<> openForm(std::optional<Supplier> supplier = {});
    QCoro::Task<> openSupplierDetails(Supplier supplier);
    QCoro::Task<> openSupplierHistory(Supplier supplier);
    QCoro::Task<> openSupplierPayment(Supplier supplier);
    QCoro::Task<> openNewInvoice();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void layoutSummary();
    void openRow(const QModelIndex &index, bool fromCard, const QPoint &pos);
    QString money(qint64 cents) const;

    SuppliersAccess m_access;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<Supplier> m_suppliers;
    QHash<qint64, qint64> m_balances;
    LoadSerial m_loads;
    int m_loadsDone = 0;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorHolder = nullptr;
    QPointer<TilloraLoadFailurePanel> m_errorView;
    QPoint m_lastCardPress;
    QWidget *m_listView = nullptr;
    QWidget *m_summary = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QGridLayout *m_summaryGrid = nullptr;
    QList<QWidget *> m_summaryCards;
    QList<QLabel *> m_summaryValues;
    QWidget *m_searchRow = nullptr;
    TilloraTextField *m_search = nullptr;
    TilloraButton *m_exportButton = nullptr;
    QWidget *m_exportIcon = nullptr;
    TilloraLoadingBar *m_loadingBar = nullptr;
    QStackedWidget *m_content = nullptr;
    QTableView *m_table = nullptr;
    QTableView *m_cards = nullptr;
    QWidget *m_empty = nullptr;
    SuppliersTableModel *m_model = nullptr;
    TilloraFloatingButton *m_fab = nullptr;
    QPointer<QMenu> m_menu;
};

} // namespace mirvanto
