#pragma once

#include "core/utils/load_serial.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace mirvanto {

// Lists approved invoices, narrowed by a search text, to pick the one a return is written
// against. Accepted with picked() set on a tap; the rows shown are those of the latest search.
class PickSaleInvoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PickSaleInvoiceDialog(QWidget *parent = nullptr);

    QCoro::Task<> fetch();
    void pick(const QJsonObject &row);

    bool isLoading() const { return m_loading; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    const std::optional<QJsonObject> &picked() const { return m_picked; }
    QLineEdit *searchField() const { return m_search; }

private:
    void rebuild();

    bool m_loading = true;
    QList<QJsonObject> m_rows;
    std::optional<QJsonObject> m_picked;
    LoadSerial m_loads;
    QLineEdit *m_search = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};

} // namespace mirvanto
