#pragma once

#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Strict readers for the replies a list page shows: a reply that holds no list, or a record
// whose id or amounts cannot be read, is a failure to read it (an HttpFailure of kind BadData
// whose text says what was wrong), never an empty list and never a figure.
namespace mirvanto::list_reply {

// The rows of a list reply: a bare list, or a page object's rows as `rows` says. Throws when
// the reply holds no list: "The server's answer holds no list of <what>."
QJsonArray rowsOf(const QJsonValue &reply, const QString &what,
                  lenient::PageRows rows = lenient::PageRows::ResultsOrData);
// rowsOf, each row an object; a row of another kind throws too.
QList<QJsonObject> objectsOf(const QJsonValue &reply, const QString &what,
                             lenient::PageRows rows = lenient::PageRows::ResultsOrData);

// The record of a reply that must be one object (a detail, a summary, a dashboard). Throws when
// the reply is a list or anything else: "The server's answer holds no <what>." (what: "summary
// of purchases", "business settings").
QJsonObject recordOf(const QJsonValue &reply, const QString &what);

// Whether an amount, quantity or rate can be read exactly: absent, null, blank, or a JSON
// number or decimal text that Decimal holds ("," as thousands separators as `commas` says).
// "abc", "1e400", 1e308, a flag, a list or an object cannot.
bool readableAmount(const QJsonValue &value, Decimal::Commas commas = Decimal::Commas::Strip);
// The first of `keys` whose value is not a readable amount, or none.
std::optional<QString> firstUnreadableAmount(const QJsonObject &record,
                                             std::initializer_list<const char *> keys);
// Why a record cannot be read, or none: its "id" is not a server id (when `needsId`), or one
// of `amountKeys` is not a readable amount. The text reads after "cannot be read: ".
std::optional<QString> recordProblem(const QJsonObject &record,
                                     std::initializer_list<const char *> amountKeys,
                                     bool needsId = true);
// Throws the failure of a record that cannot be read: "The server sent <what> that cannot be
// read: <problem>." (what: "a product", "a customer").
[[noreturn]] void throwUnreadable(const QString &what, const QString &problem);

// What a row of a list must hold to be shown as a record: a server id under `idKey` (none: no
// id is asked) and readable amounts under `amountKeys`. Other fields stay lenient: one missing
// name or date is shown as missing, never as a failure.
struct RowRule
{
    QString record; // "a warehouse", read after "The server sent "
    QString idKey = QStringLiteral("id");
    QStringList amountKeys = {};
    // For lists whose rows the screen shows without opening them: a row without an id still
    // lists when anything else of it is set; only a row of nothing but nulls fails.
    bool idOptional = false;
};
// Why `row` cannot be read under `rule` ("it has no valid id"), or none.
std::optional<QString> rowProblem(const QJsonObject &row, const RowRule &rule);
// Throws the failure of the first row of `rows` that cannot be read under `rule`.
void requireRows(const QList<QJsonObject> &rows, const RowRule &rule);
// objectsOf, each row checked by requireRows: a row of nulls is a failure, never a record.
QList<QJsonObject> recordsOf(const QJsonValue &reply, const QString &what, const RowRule &rule,
                             lenient::PageRows rows = lenient::PageRows::ResultsOrData);

// Whether `value` holds anything: not null or absent, and, for a list or an object, one of its
// values holds something.
bool holdsValue(const QJsonValue &value);
// The record of a reply that must be one object holding at least one of the figures its screen
// reads (`keys`, top-level; a nested object counts when any of its values is set). A list, or an
// object whose `keys` are all null, absent or empty, throws "The server's answer holds no
// <what>.": never a page of zeros.
QJsonObject figuresOf(const QJsonValue &reply, const QString &what,
                      std::initializer_list<const char *> keys);
QJsonObject figuresOf(const QJsonValue &reply, const QString &what, const QStringList &keys);

} // namespace mirvanto::list_reply
