#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

// Whether a sale the server sent can be read as one: its id is a server id (positive), and every
// amount, quantity and rate it carries (of the sale, its lines and its payment lines) is a number
// the exact amount type holds. A record that fails is a failure to read it: never shown as a
// figure, never opened for editing or approval.
class SaleRecordCheck
{
public:
    SaleRecordCheck() = delete;

    // Why the sale cannot be read, or none when it can. `needsId` off for a pending invoice of
    // this device (its id is the client's own, below zero).
    static std::optional<QString> problem(const QJsonObject &sale, bool needsId = true);
    // The same for one figure: none when the value is absent, null, blank or a number held.
    static bool readableAmount(const QJsonValue &value);
};

} // namespace mirvanto
