#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_ui.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QTableView;

namespace mirvanto {

class ProductExpenseRowsModel;
struct ServiceRequestContext;
class TilloraButton;

// How a host opens a product expense (a usage id, or none for a new one); completes when the
// user is back on the list.
using ProductExpenseOpener = std::function<QCoro::Task<>(std::optional<qint64> usageId)>;

struct ProductExpenseListOptions
{
    std::optional<qint64> businessId;
    ProductExpenseOpener opener; // none: the services navigator's "/product-expense/new"
    ServicesAccess access;
    bool requiresServiceItem = true;
    QString productLabel = QStringLiteral("Product Expense");
    QString moneyLabel = QStringLiteral("Money Expense");
    bool expenseContext = false;
};

// The one list of service expenses: product expenses (service usages) and stand-alone money
// expenses for a date range (this month at first), newest first, searched by the filters'
// "Invoice No". Drafts can be approved and empty drafts deleted as the rights allow; "New
// Expense" opens a product expense or the money form in a dialog. Below 760 px it shows summary
// cards and a compact table. Refresh (F5) loads again.
class ServicesProductExpenseListScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBreakpoint = 760;

    explicit ServicesProductExpenseListScreen(ProductExpenseListOptions options,
                                              QWidget *parent = nullptr);

    const ProductExpenseListOptions &options() const { return m_o; }
    ProductExpenseRowsModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    bool isLoading() const { return m_loading; }
    int loadCount() const { return m_loadCount; }
    QString errorText() const { return m_error; }
    std::optional<QDate> from() const { return m_from; }
    std::optional<QDate> to() const { return m_to; }
    QString preset() const { return m_preset; }
    void setSearchText(const QString &text) { m_search = text; }

    // The summary cards' figures of the rows shown.
    struct Summary
    {
        int count = 0;
        QString total;
        int drafts = 0;
        int approved = 0;
        int money = 0;
        int products = 0;
    };
    Summary summary() const;

    bool canApprove(const QJsonObject &row) const;
    bool canDelete(const QJsonObject &row) const;

    QCoro::Task<> fetch();
    void setRange(std::optional<QDate> from, std::optional<QDate> to, const QString &preset);
    void quickToday();
    void quickThisWeek();
    void quickThisMonth();
    QCoro::Task<> approve(QJsonObject row);
    QCoro::Task<> deleteDraft(QJsonObject row);
    QCoro::Task<> handleRowTap(QJsonObject row, bool deleteEmptyDraft = false);
    QCoro::Task<> openCreate(std::optional<qint64> usageId = std::nullopt);
    QCoro::Task<> openCreateMoney();
    QCoro::Task<> openExpenseTypePicker();
    QCoro::Task<> openFiltersPopup();

    // Today's date for the presets (tests move it).
    static void setTodayForTests(std::optional<QDate> today);
    static QDate today();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The business and the expense context the list's requests go with.
    ServiceRequestContext requestContext() const;
    // Runs `request` while the list is busy and loading: a failure says "<action> failed:
    // <reason>", a success reloads the list and says `done`.
    QCoro::Task<> act(std::function<QCoro::Task<>()> request, QString action, QString done);
    void showState();
    void layoutForWidth();
    QString totalText(const QJsonObject &row) const;
    void onTableClicked(const QModelIndex &index, const QPoint &pos);

    ProductExpenseListOptions m_o;
    LoadSerial m_loads;
    int m_loadCount = 0;
    bool m_loading = false;
    bool m_busy = false;
    QString m_error;
    QString m_search;
    std::optional<QDate> m_from;
    std::optional<QDate> m_to;
    QString m_preset;

    ProductExpenseRowsModel *m_model = nullptr;
    services_ui::ListPages m_pages;
    QTableView *m_table = nullptr;
    QWidget *m_cards = nullptr;
    QList<QLabel *> m_cardValues;
    TilloraButton *m_newButton = nullptr;
    QLabel *m_rangeLabel = nullptr;
};

} // namespace mirvanto
