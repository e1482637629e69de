#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto {

// One supplier as the server keeps it. Texts are stored exactly as received or typed (never
// trimmed); a text counts as blank when it is missing or empty after trimming.
//
// fromJson is strict about the shape of the record ("id" a whole JSON number; the optional
// texts texts or null) and lenient only where servers differ: "company_name" (null reads as
// empty), "pay_term_days" (a whole number or its text) and "is_active" (a flag as the lenient
// readers know it; missing or null is active). A record that breaks the rules throws
// UserFacingError naming the key.
struct Supplier
{
    qint64 id = 0;
    QString companyName;
    std::optional<QString> contactName;
    std::optional<QString> phone;
    std::optional<QString> phoneAlt;
    std::optional<QString> email;
    std::optional<QString> country;
    std::optional<QString> area;
    std::optional<QString> address;
    std::optional<QString> code;
    std::optional<QString> taxNumber;
    std::optional<qint64> payTermDays;
    std::optional<QString> note;
    bool isActive = true;

    static Supplier fromJson(const QJsonObject &json);

    // The body of a create: "company_name" and "is_active" always, every other key only when
    // it is not blank ("pay_term_days" when present). "id" is never written.
    QJsonObject toPayload() const;
    // The body of an update of `previous`: as toPayload, and every field that `previous` had
    // and this record no longer has is sent too, as "" (texts) or null ("pay_term_days"), so
    // that a field the user cleared is cleared on the server.
    QJsonObject toUpdatePayload(const Supplier &previous) const;

    // The same record with another id.
    Supplier copyWith(qint64 newId) const;

    bool operator==(const Supplier &other) const = default;
};

// A text that is present and not empty after trimming.
bool isNotBlank(const std::optional<QString> &text);

// One supplier's balance in the base currency, in cents.
struct SupplierBalance
{
    qint64 supplierId = 0;
    qint64 balanceCents = 0;
    qint64 originalTotalCents = 0;
    qint64 settledTotalCents = 0;
    // Set when the balance could not be read: the failure's text (the amounts are then 0).
    std::optional<QString> note;

    static SupplierBalance fromJson(qint64 supplierId, const QJsonObject &json);
};

// An amount of the server in cents: null and missing give 0, a number its value, a text with
// its "," removed (blank or unreadable: 0). Rounded half away from zero to the cent.
qint64 supplierAmountCents(const QJsonValue &value);
// Cents as the amount the money formatter takes.
inline Decimal centsToAmount(qint64 cents)
{
    return Decimal::fromMinorUnits(cents, 2);
}

} // namespace mirvanto
