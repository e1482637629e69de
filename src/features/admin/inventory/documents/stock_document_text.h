#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto::stock_document_text {

// Whether a transfer or an adjustment reads as approved: its status, upper-cased, is "APPROVED".
bool isApproved(const QJsonValue &status);
// Whether it is a draft: its status, upper-cased, is "DRAFT" (no status is no draft).
bool isDraft(const QJsonValue &status);
// The tag of a transfer or an adjustment: "APPROVED" when approved, "UNKNOWN" when its status
// is null, missing or blank, else "DRAFT".
QString statusTag(const QJsonValue &status);
// Green for "APPROVED", grey for "UNKNOWN", amber for "DRAFT".
QColor statusTagColor(const QJsonValue &status);

// A timestamp in local time: "2025-03-07", "2:05 PM" (12-hour clock, 0 as 12), and
// "2025-03-07 14:05"; "-" when it is missing or does not read as a timestamp.
QString localDate(const QJsonValue &timestamp);
QString localTime12(const QJsonValue &timestamp);
QString localDateTime(const QJsonValue &timestamp);
// A timestamp without a move to local time: "2025-03-07  14:05" (two blanks) at its own clock
// time, or with `utcWhenZoned` at UTC when it names a zone or an offset; "-" when missing or
// empty; a text that does not read as one, unchanged.
QString ownClockDateTime(const QJsonValue &timestamp, bool utcWhenZoned = false);
// A day: "2025-03-07"; "-" when missing or empty; a text that is no date, unchanged.
QString dayText(const QJsonValue &day);
// The day of "yyyy-MM-dd" (or of a timestamp), or none.
std::optional<QDate> dayOf(const QJsonValue &day);

// The name of the warehouse `value` names among `warehouses` (matched by "id"): its "name";
// "Warehouse #7" when it is not among them or has no name; "-" when `value` is no id.
QString warehouseName(const QList<QJsonObject> &warehouses, const QJsonValue &value);

// The number of lines of a list row: the length of "items" when it is a list, else
// "items_count" read as a whole number (0 when missing or unreadable).
int itemsCount(const QJsonObject &row);
// The items of a record: "items" when it is a list, else none.
QList<QJsonObject> itemsOf(const QJsonObject &record);
// The text of the first of `keys` the object holds (not null), or `fallback`.
QString firstText(const QJsonObject &row, const QStringList &keys, const QString &fallback = {});

// The failure's own text (what the HTTP client says), for load panels and "Error: " toasts.
QString failureText(std::exception_ptr failure);
// True when a write failed with its answer lost (a dropped connection or a time-out): the
// server may have done it.
bool answerLost(std::exception_ptr failure);
// A document of `rows` made since `since` (a minute of slack for the server's clock) with no
// lines and the note given: what a create whose answer was lost may have made.
std::optional<qint64> createdSince(const QList<QJsonObject> &rows, const QDateTime &since,
                                   const QString &note);
// The server's word on a failed write: its reply's "detail", else its first field's message (in
// the server's order), else the reply in its text form; without a reply, failureText().
QString serverMessage(std::exception_ptr failure);

} // namespace mirvanto::stock_document_text
