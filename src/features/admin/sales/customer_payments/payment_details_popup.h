#pragma once

#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QCoroTask>

namespace mirvanto {

// One receipt in detail: the customer, five tiles (date, status, total, breakdown, reference)
// and one line per payment (number, amount, display value, account, reference); a table from
// 620 px of window width, cards below (changing as the window does). It shows the group it was
// opened with.
class PaymentDetailsPopup : public TilloraDialogShell
{
    Q_OBJECT
public:
    PaymentDetailsPopup(QWidget *context, PaymentHistoryGroup group,
                        const QList<QJsonObject> &customers, TilloraCurrencyDisplayData display);

    // The five values of one payment line: payment, amount, display value, account, reference.
    static QStringList paymentDetailValues(const QJsonObject &row,
                                           const TilloraCurrencyDisplayData &display);
};

QCoro::Task<> showPaymentDetailsPopup(QWidget *context, PaymentHistoryGroup group,
                                      QList<QJsonObject> customers,
                                      TilloraCurrencyDisplayData display);

} // namespace mirvanto
