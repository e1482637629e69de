#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoroTask>

class QTableView;
class QVBoxLayout;

namespace mirvanto {

// The quick statement of one customer: the latest 50 invoices with their count and summed
// totals, payments and balances. It loads while it shows and has no action but closing.
class CustomerStatementDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    CustomerStatementDialog(QWidget *context, QString displayName);

    void showLoading();
    void showFailure(const QString &reason);
    void showRows(const QList<QJsonObject> &rows);

    // The customer's display name: "name", "full_name", "customer_name", else "-".
    static QString displayName(const QJsonObject &row);
    // Opens the popup for a directory row; a row without "id" opens nothing.
    static QCoro::Task<> open(QWidget *context, QJsonObject row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearBody();
    void sizeInvoiceColumn();

    QString m_name;
    QVBoxLayout *m_body = nullptr;
    QPointer<QTableView> m_table;
    QPointer<QWidget> m_tableViewport;
    // The rows shown, kept to be shown again when the currency display changes (its settings
    // may still be loading when the rows come).
    std::optional<QList<QJsonObject>> m_rows;
};

} // namespace mirvanto
