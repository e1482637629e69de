/*
 * Turns the loosely typed JSON of a sales return into text for display, and a failed request into
 * one message. The row readers keep no state and build on one another: the id feeds the fallback
 * number, the normalised status decides what counts as a draft, and the normalised currency
 * decides whether a native amount is added. The three error readers differ only in the rules they
 * hand to one shared helper.
 */
#include "features/admin/sales/returns/sales_return_texts.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currency_display_data.h"

#include <cmath>

namespace mirvanto {

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Rethrowing is how the type behind the pointer is found, so `error` must not be null. A blank
// body text falls through to the general message.
QString failureText(std::exception_ptr error, const ErrorTextRules &rules)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        if (const auto text = errorBodyText(failure, rules); text && !text->trimmed().isEmpty())
            return *text;
        return tilloraErrorMessage(error, QStringLiteral("Request failed"));
    } catch (...) {
        return tilloraErrorMessage(error, QStringLiteral("Request failed"));
    }
}

} // namespace

qint64 SalesReturnTexts::id(const QJsonObject &row)
{
    // The 64-bit reading wins; the decimal one counts only when that gives nothing, and is widened
    // to match.
    return lenient::toInt64OrNull(row.value(QStringLiteral("id")))
        .value_or(qint64(lenient::toIntFromDecimal(row.value(QStringLiteral("id")))));
}

QString SalesReturnTexts::returnNo(const QJsonObject &row)
{
    const QString no = lenient::toString(row.value(QStringLiteral("return_no")));
    return no.isEmpty() ? QStringLiteral("RET-%1").arg(id(row)) : no;
}

QString SalesReturnTexts::invoice(const QJsonObject &row)
{
    return orDash(lenient::toString(row.value(QStringLiteral("sale_invoice_no"))));
}

QString SalesReturnTexts::customer(const QJsonObject &row)
{
    return orDash(lenient::toString(row.value(QStringLiteral("customer_name"))));
}

QString SalesReturnTexts::status(const QJsonObject &row)
{
    // Normalised here so that isDraft can compare exactly: " draft " becomes "DRAFT". A row
    // without a status therefore counts as a draft too.
    const QString s = lenient::toTrimmedString(row.value(QStringLiteral("status"))).toUpper();
    return s.isEmpty() ? QStringLiteral("DRAFT") : s;
}

bool SalesReturnTexts::isDraft(const QJsonObject &row)
{
    return status(row) == QStringLiteral("DRAFT");
}

int SalesReturnTexts::itemsCount(const QJsonObject &row)
{
    const QJsonValue items = row.value(QStringLiteral("items"));
    // An empty list still decides: "items" of [] with "items_count" of 3 gives 0.
    if (items.isArray()) return int(items.toArray().size());
    return lenient::toIntFromDecimal(row.value(QStringLiteral("items_count")));
}

QString SalesReturnTexts::refundAccount(const QJsonObject &row)
{
    return orDash(lenient::toString(
        lenient::firstPresent(row, {"refund_account_name", "refund_bucket_name"})));
}

QString SalesReturnTexts::refundCurrency(const QJsonObject &row)
{
    // Upper-cased because refundAmount compares it with "SLSH" exactly; "slsh" from the server
    // must match as well.
    return lenient::toTrimmedString(
               lenient::firstPresent(row, {"refund_account_currency", "refund_bucket_currency"}))
        .toUpper();
}

QString SalesReturnTexts::refundAmount(const QJsonObject &row,
                                       const TilloraCurrencyDisplayData &display)
{
    QString text = display.moneyFromBase(
        lenient::toDecimal(row.value(QStringLiteral("total_amount_usd"))), true);
    const Decimal native = lenient::toDecimal(row.value(QStringLiteral("total_refund_native")));
    if (refundCurrency(row) == QStringLiteral("SLSH") && native.isPositive())
        text += QStringLiteral(" (SLSH ") + native.groupedFixed(0) + QLatin1Char(')');
    return text;
}

QString SalesReturnTexts::approvalError(std::exception_ptr error)
{
    ErrorTextRules rules;
    rules.messageKeys = {QStringLiteral("detail")};
    rules.reading = ErrorTextRules::Reading::Flat;
    rules.firstPresentDecides = true;
    rules.labelFields = false;
    return failureText(error, rules);
}

QString SalesReturnTexts::saveError(std::exception_ptr error)
{
    ErrorTextRules rules;
    rules.labelFields = false;
    rules.fieldSeparator = QStringLiteral("\n");
    return failureText(error, rules);
}

QString SalesReturnTexts::createError(std::exception_ptr error)
{
    // Unlike the other two, this leaves labelFields at its default.
    ErrorTextRules rules;
    rules.reading = ErrorTextRules::Reading::Paths;
    rules.fieldSeparator = QStringLiteral("\n");
    return failureText(error, rules);
}

} // namespace mirvanto
