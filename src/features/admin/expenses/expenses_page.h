#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/models/expense_approval.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "shared/widgets/payment_note_editor_dialog.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace mirvanto {

class ExpenseRowsModel;
class TilloraButton;
class TilloraLoadFailurePanel;

enum class ExpensesInitialAction { none, newExpense, monthly };

// The expenses list: the money, service and product expenses of a date range (this month at
// first) with the filters, the key figures, the CSV export, a table from 900 px (cards below),
// ten rows a page, and the row actions (edit, approve with the payment split over accounts,
// delete) as the row's source, status and the user's rights allow.
class ExpensesPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 900;
    // The narrowest the table is drawn; below it the table scrolls sideways.
    static constexpr int kTableWidth = 848;

    struct Options
    {
        bool showCreateButton = true;
        ExpensesInitialAction initialAction = ExpensesInitialAction::none;
        ExpensesAccess access;
    };

    explicit ExpensesPage(Options options, QWidget *parent = nullptr);

    const ExpensesAccess &access() const { return m_o.access; }
    bool isLoading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    const ExpenseLookups &lookups() const { return m_lookups; }
    int currentPage() const { return m_page; }
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    QString statusFilter() const { return m_status; }
    std::optional<qint64> categoryFilter() const { return m_category; }
    std::optional<qint64> accountFilter() const { return m_account; }
    int loadCount() const { return m_loadCount; }
    bool isWide() const { return m_wide; }
    QTableView *table() const { return m_table; }
    ExpenseRowsModel *model() const { return m_model; }
    QStringList pillTexts() const;
    // The filter pills: each one's icon and text, in order.
    QList<std::pair<QString, QString>> pills() const;
    QStringList keyFigureTexts() const;
    QList<int> pagerButtons() const { return m_pagerPages; }
    QString pagerText() const;
    const QHash<QString, Decimal> &fxRates() const { return m_rates.rates; }
    bool isBusy() const { return m_busy; }

    // Filters (each reloads).
    void setRange(QDate from, QDate to);
    void resetRange();
    void setStatusFilter(const QString &status);
    void setCategoryFilter(std::optional<qint64> id);
    void setAccountFilter(std::optional<qint64> id);
    void setSearch(const QString &text);
    void resetFilters();
    void goToPage(int page);

    QCoro::Task<> loadList();
    QCoro::Task<> boot();
    QCoro::Task<> approveRow(QJsonObject row);
    // Whether the row's approval is waiting for the user or the server.
    bool isApproving(const QJsonObject &row) const;
    QCoro::Task<> deleteRow(QJsonObject row);
    QCoro::Task<> openRow(QJsonObject row);
    QCoro::Task<> exportCsv();
    QCoro::Task<> openCreate();
    QCoro::Task<> openFilters();
    // The "Monthly Expenses" modal over the list (the list built with the monthly action):
    // its templates with their switches and a new template; the list reloads after a save.
    QCoro::Task<> openRecurringModal();
    // The rate of a currency per base unit, asked of the server when missing.
    QCoro::Task<> ensureRate(QString code);

    // "Missing FX rate for …", "Insufficient balance: …": the approval's money texts.
    QString moneyText(Decimal amount, const QString &code) const;
    static QString formatMoney(Decimal amount, const QString &code);
    // An account as the approval names it ("Select account" without a name) and its
    // "Balance …" line in the account's currency.
    static QString paymentAccountLabel(const QJsonObject &account);
    QString accountBalanceText(const QJsonObject &account) const;

Q_SIGNALS:
    void loaded();
    void exported(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadCurrencySettings();
    QCoro::Task<> loadCategories();
    QCoro::Task<> loadAccounts();
    // The categories and the accounts that are not loaded yet (their failures say so).
    QCoro::Task<> loadMissingLookups();
    QCoro::Task<QVariant> chooseAccount();
    void buildToolbar();
    void paintStatusIcons();
    void refreshToolbar();
    void refreshSummary();
    void refreshList();
    void refreshPager(const ExpensePageSlice &slice);
    void fillCards(const QList<QJsonObject> &rows, int start);
    void placeCreateButton();
    void arrangeForWidth();
    QWidget *makeCard(const QJsonObject &row, int number);
    void showRowMenu(const QJsonObject &row, const QPoint &at);
    void toast(const QString &text, int kind = 3);
    void runInitialAction();
    static QString approvalKey(const QJsonObject &row);
    QCoro::Task<> runApproval(QJsonObject row, qint64 id);
    // The approval's call once the dialog is finished; true when the server took it.
    QCoro::Task<bool> sendApproval(qint64 id, PaymentNoteEditorResult result);

    Options m_o;
    ExpensesApi m_api;
    LoadSerial m_loads;
    int m_loadCount = 0;
    bool m_loading = true;
    bool m_booted = false;
    bool m_initialDone = false;
    bool m_busy = false;
    QSet<QString> m_approving; // "<source>:<id>" of the rows being approved
    QString m_loadError;
    QList<QJsonObject> m_rows;
    ExpenseLookups m_lookups;
    ExpenseApprovalRates m_rates;
    std::optional<QString> m_secondary;
    QMap<QString, QString> m_symbols; // the business's, by upper-case code
    QString m_baseSymbol;
    int m_page = 1;
    QDate m_from;
    QDate m_to;
    QString m_status;
    std::optional<qint64> m_category;
    std::optional<qint64> m_account;
    QString m_search;
    bool m_wide = true;
    QList<int> m_pagerPages;
    ExpensePageSlice m_slice;

    QWidget *m_content = nullptr; // the scrolled column: as wide as the page less its scroll bar
    QVBoxLayout *m_column = nullptr;
    QWidget *m_kpis = nullptr;
    QList<QLabel *> m_kpiValues;
    QList<QLabel *> m_kpiCaptions;
    QList<QWidget *> m_kpiCards;
    QGridLayout *m_kpiGrid = nullptr;
    int m_kpiColumns = 0;
    QWidget *m_toolbar = nullptr;
    TilloraButton *m_filtersButton = nullptr;
    TilloraButton *m_resetButton = nullptr;
    TilloraButton *m_exportButton = nullptr;
    TilloraButton *m_rangeButton = nullptr;
    QComboBox *m_categoryBox = nullptr;
    QComboBox *m_accountBox = nullptr;
    QComboBox *m_statusBox = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_pills = nullptr;
    QHBoxLayout *m_pillsLayout = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_loadingView = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_messageView = nullptr;
    TilloraLoadFailurePanel *m_failure = nullptr;
    QWidget *m_tableView = nullptr;
    QWidget *m_tableBox = nullptr;
    QWidget *m_cardsPage = nullptr;
    QTableView *m_table = nullptr;
    ExpenseRowsModel *m_model = nullptr;
    QWidget *m_cardsView = nullptr;
    QVBoxLayout *m_cardsColumn = nullptr;
    QWidget *m_pager = nullptr;
    QLabel *m_pagerLabel = nullptr;
    QHBoxLayout *m_pagerButtons = nullptr;
    QWidget *m_pagerButtonsHolder = nullptr;
    TilloraButton *m_create = nullptr;
};

} // namespace mirvanto
