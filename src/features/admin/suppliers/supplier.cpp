/*
 * Turns server JSON into supplier records and balances, and records back into request bodies.
 * Reading, creating and updating walk the same table of optional texts, so a key means the same
 * member in each direction. toUpdatePayload() starts from toPayload() and adds explicit clearing
 * values for what the previous record had. Amounts pass through supplierAmountCents(), so balances
 * are worked out in whole cents.
 */
#include "features/admin/suppliers/supplier.h"

#include "core/utils/lenient.h"
#include "platform/user_facing_error.h"

#include <cmath>

namespace mirvanto {

namespace {

// Does not return, so callers may use the value straight after the check without an else branch.
[[noreturn]] void badField(const QString &key)
{
    throw UserFacingError(
        QStringLiteral("Unexpected supplier data: \"%1\" is not valid.").arg(key));
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) badField(key);
    return v.toString();
}

struct TextField
{
    const char *key;
    std::optional<QString> Supplier::*member;
};

// One row here covers reading, creating and updating a text. The form sheet lists its fields
// separately and needs its own change.
const TextField kTextFields[] = {
    {"contact_name", &Supplier::contactName}, {"phone", &Supplier::phone},
    {"phone_alt", &Supplier::phoneAlt},       {"email", &Supplier::email},
    {"country", &Supplier::country},          {"area", &Supplier::area},
    {"address", &Supplier::address},          {"code", &Supplier::code},
    {"tax_number", &Supplier::taxNumber},     {"note", &Supplier::note},
};

} // namespace

bool isNotBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

Supplier Supplier::fromJson(const QJsonObject &json)
{
    Supplier s;
    const QJsonValue id = json.value(QStringLiteral("id"));
    if (!id.isDouble()) badField(QStringLiteral("id"));
    const double idNumber = id.toDouble();
    // The bounds come before the cast, since converting a double outside the qint64 range is
    // undefined. Up to 9.0e15, below 2^53, a double holds each whole number exactly, so 15.0
    // becomes 15 while 15.5 and 0 throw.
    if (idNumber != std::floor(idNumber) || idNumber < 1 || idNumber > 9.0e15)
        badField(QStringLiteral("id"));
    s.id = qint64(idNumber);

    const QJsonValue name = json.value(QStringLiteral("company_name"));
    if (name.isString())
        s.companyName = name.toString();
    else if (!name.isNull() && !name.isUndefined())
        badField(QStringLiteral("company_name"));

    for (const TextField &field : kTextFields)
        s.*field.member = optionalText(json, QString::fromLatin1(field.key));

    // A value the reader gives back as none leaves payTermDays unset instead of throwing.
    if (const auto days = lenient::toIntStrictOrNull(json.value(QStringLiteral("pay_term_days"))))
        s.payTermDays = *days;
    s.isActive = lenient::toBool(json.value(QStringLiteral("is_active")), true);
    return s;
}

QJsonObject Supplier::toPayload() const
{
    QJsonObject out;
    out.insert(QStringLiteral("company_name"), companyName);
    out.insert(QStringLiteral("is_active"), isActive);
    for (const TextField &field : kTextFields) {
        const std::optional<QString> &value = this->*field.member;
        // Blankness is judged on the trimmed text, but the value goes out as stored.
        if (isNotBlank(value)) out.insert(QString::fromLatin1(field.key), *value);
    }
    if (payTermDays) out.insert(QStringLiteral("pay_term_days"), *payTermDays);
    return out;
}

// With a previous phone of "123" and a blank one now, toPayload() leaves "phone" out, and the loop
// adds it as "". A text blank in both records stays out.
QJsonObject Supplier::toUpdatePayload(const Supplier &previous) const
{
    QJsonObject out = toPayload();
    for (const TextField &field : kTextFields) {
        if (isNotBlank(previous.*field.member) && !isNotBlank(this->*field.member))
            out.insert(QString::fromLatin1(field.key), QString());
    }
    if (previous.payTermDays && !payTermDays)
        out.insert(QStringLiteral("pay_term_days"), QJsonValue(QJsonValue::Null));
    return out;
}

Supplier Supplier::copyWith(qint64 newId) const
{
    Supplier s = *this;
    s.id = newId;
    return s;
}

qint64 supplierAmountCents(const QJsonValue &value)
{
    // Flags, objects and arrays give 0 here too. The text "1,250.50" gives 125050.
    if (!value.isDouble() && !value.isString()) return 0;
    return lenient::toDecimalStrippingCommas(value).toMinorUnits(2);
}

SupplierBalance SupplierBalance::fromJson(qint64 supplierId, const QJsonObject &json)
{
    SupplierBalance b;
    b.supplierId = supplierId;
    const auto present = [&json](const char *key) {
        return json.contains(QString::fromLatin1(key));
    };
    const auto cents = [&json](const char *key) {
        return supplierAmountCents(json.value(QString::fromLatin1(key)));
    };
    bool fromDifference = false;
    qint64 minuend = 0;
    qint64 subtrahend = 0;
    // The first key that exists wins, even when its value is null and so reads as 0; later keys
    // are not tried then.
    if (present("balance")) {
        b.balanceCents = cents("balance");
    } else if (present("amount_due")) {
        b.balanceCents = cents("amount_due");
    } else if (present("payable_balance")) {
        b.balanceCents = cents("payable_balance");
    } else if (present("due")) {
        b.balanceCents = cents("due");
    } else if (present("remaining")) {
        b.balanceCents = cents("remaining");
    } else {
        // No direct balance: purchases of 500.00 and payments of 120.00 give 50000 - 12000 = 38000
        // cents.
        fromDifference = true;
        minuend = present("total_purchases") ? cents("total_purchases") : cents("original_total");
        subtrahend = present("total_paid") ? cents("total_paid") : cents("settled_total");
        b.balanceCents = minuend - subtrahend;
    }
    // The totals' own keys come first. The parts of the subtraction stand in only when it was
    // used; with a direct balance a missing total stays 0.
    if (present("original_total"))
        b.originalTotalCents = cents("original_total");
    else if (fromDifference)
        b.originalTotalCents = minuend;
    if (present("settled_total"))
        b.settledTotalCents = cents("settled_total");
    else if (fromDifference)
        b.settledTotalCents = subtrahend;
    return b;
}

} // namespace mirvanto
