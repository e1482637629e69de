#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/inventory/documents/count_detail_page.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class InventoryPage;

// The stock counts, latest start first: each with its title, warehouse, start time, status
// and, for users who see costs, the value of what was counted. A count opens as a page over the
// list (inside the list's currency carrier); closing it loads the list again. "New Count" starts
// one on a warehouse.
class CountsPage : public QWidget
{
    Q_OBJECT
public:
    CountsPage(bool canCount, bool canViewCost, QWidget *parent = nullptr);
    ~CountsPage() override;

    bool canCount() const { return m_canCount; }
    bool canViewCost() const { return m_canViewCost; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &counts() const { return m_counts; }
    InventoryPage *page() const { return m_page; }
    CountDetailPage *detail() const { return m_detail; }
    // The texts of a row: title, subtitle, pill.
    QStringList rowTexts(const QJsonObject &count) const;

    QCoro::Task<> load();
    QCoro::Task<> openNewCount();
    void openCount(qint64 id);
    void closeCount();

private:
    void showBody();

    bool m_canCount = false;
    bool m_canViewCost = false;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_counts;
    LoadSerial m_loads;
    bool m_creating = false;

    QStackedWidget *m_stack = nullptr;
    InventoryPage *m_page = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPointer<CountDetailPage> m_detail;
};

} // namespace mirvanto
