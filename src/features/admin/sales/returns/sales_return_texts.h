#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QString>

#include <exception>

namespace mirvanto {

struct TilloraCurrencyDisplayData;

// What the returns screens show of a return row or a return, and how their failures read.
class SalesReturnTexts
{
public:
    SalesReturnTexts() = delete;

    static qint64 id(const QJsonObject &row);
    // "return_no", else "RET-" and the id.
    static QString returnNo(const QJsonObject &row);
    static QString invoice(const QJsonObject &row);
    static QString customer(const QJsonObject &row);
    // Upper-cased; "DRAFT" when blank.
    static QString status(const QJsonObject &row);
    static bool isDraft(const QJsonObject &row);
    // The length of "items" when it is a list, else "items_count".
    static int itemsCount(const QJsonObject &row);
    // "refund_account_name" (else "refund_bucket_name" when that one is absent or null); "-"
    // when blank.
    static QString refundAccount(const QJsonObject &row);
    static QString refundCurrency(const QJsonObject &row);
    // The base total in the display currency, and for an SLSH account with a native total
    // above 0 the native total in brackets: "12.50$ (SLSH 851)".
    static QString refundAmount(const QJsonObject &row, const TilloraCurrencyDisplayData &display);

    // A failed approval: the server's "detail", else its fields as "key: text" joined by
    // " | ", else the failure's own text ("Request failed" when it has none).
    static QString approvalError(std::exception_ptr error);
    // A failed create or save: as approvalError, the fields one per line.
    static QString saveError(std::exception_ptr error);
    // A refused create of the create dialog: one line per field with its whole path
    // ("items[0].qty: text"), "detail" a field like the others; else the failure's own text.
    static QString createError(std::exception_ptr error);
};

} // namespace mirvanto
