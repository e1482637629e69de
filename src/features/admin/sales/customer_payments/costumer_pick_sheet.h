#pragma once

#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace mirvanto {

// The bottom sheet that picks a customer from the loaded list: the history's customer filter
// ("Filter by Customer": name, phone or code) or the customer of the next payment ("Select
// Customer": name, phone or balance, with a balance column). Typing filters the list; tapping
// a row closes the sheet with it.
class CostumerPickSheet : public TilloraDialogShell
{
    Q_OBJECT
public:
    enum class Mode { HistoryFilter, PaymentCustomer };

    CostumerPickSheet(QWidget *context, Mode mode, QList<QJsonObject> customers,
                      std::optional<qint64> currentId, TilloraCurrencyDisplayData display);

    std::optional<QJsonObject> picked() const { return m_picked; }
    QString searchText() const;
    void setSearchText(const QString &text);
    // The customers the search leaves, in list order.
    QList<QJsonObject> shownCustomers() const;
    void pick(const QJsonObject &customer);

private:
    void rebuildList();

    Mode m_mode;
    QList<QJsonObject> m_customers;
    std::optional<qint64> m_currentId;
    TilloraCurrencyDisplayData m_display;
    std::optional<QJsonObject> m_picked;
    QLineEdit *m_search = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// Opens the sheet (its search starts empty); the picked customer, or none.
QCoro::Task<std::optional<QJsonObject>>
showCostumerPickSheet(QWidget *context, CostumerPickSheet::Mode mode, QList<QJsonObject> customers,
                      std::optional<qint64> currentId, TilloraCurrencyDisplayData display);

} // namespace mirvanto
