/*
 * Serves the signed-in user's inbox from one JSON table and lets that user mark entries read,
 * create a sample entry or move an invoice's due date. The handlers start with requireAuth and
 * return at once without a user; inbox ownership is then decided by comparing the "user" of an
 * entry with the user's id, both read through idOf. The two GET routes share inboxOf, which
 * filters, sorts and strips the recipient, while the POST routes change the table that inboxOf
 * reads on the next request. A reschedule also rewrites the metadata of the entries that point at
 * the same sale.
 */
#include "../demo_server.h"

// The signed-in user's notification inbox and the due-date change of an invoice.
//
// Tables: notifications (one row per entry, "user" the recipient; the other keys are what the
// client reads), invoice_due_dates (sale id -> due date set through the reschedule call).
//
// The unread count leaves inventory alerts out (they arrive silently); "latest_id" is the
// newest counted unread entry. POST "notifications/demo-push/" adds a fresh unread entry, so
// the client's announcement can be tried.

#include <QDate>
#include <QDateTime>

#include <algorithm>

using mirvanto::demo::DemoServer;

namespace {

const QString kTable = QStringLiteral("notifications");

// Reads an id given as a number, a numeric text or an object holding a numeric "id", so 7, "7" and
// {"id": 7} compare equal. Null, a missing key or a text that is no number gives 0.
qint64 idOf(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isString()) return v.toString().toLongLong();
    if (v.isObject()) return qint64(v.toObject().value(QStringLiteral("id")).toDouble());
    return 0;
}

bool isInventory(const QJsonObject &row)
{
    return row.value(QStringLiteral("category")).toString().toUpper() ==
           QStringLiteral("INVENTORY");
}

bool isRead(const QJsonObject &row)
{
    // A row without "is_read" counts as unread, because toBool() falls back to false.
    return row.value(QStringLiteral("is_read")).toBool();
}

QString nowIso()
{
    // UTC with a fixed layout and whole seconds, so comparing two of these texts also compares the
    // moments. inboxOf relies on that when it sorts.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The user's entries, newest first, filtered by the query's "unread" and "category".
QJsonArray inboxOf(DemoServer &server, qint64 userId, const QUrlQuery &query)
{
    // Just the exact value "1" turns this filter on; "true" or an absent key leaves read entries
    // in the result.
    const bool unreadOnly = query.queryItemValue(QStringLiteral("unread")) == QStringLiteral("1");
    const QString category = query.queryItemValue(QStringLiteral("category")).trimmed().toUpper();
    QList<QJsonObject> rows;
    for (const QJsonValue &value : server.table(kTable)) {
        const QJsonObject row = value.toObject();
        if (idOf(row.value(QStringLiteral("user"))) != userId) continue;
        if (unreadOnly && isRead(row)) continue;
        if (!category.isEmpty() &&
            row.value(QStringLiteral("category")).toString().toUpper() != category)
            continue;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const QString ta = a.value(QStringLiteral("created_at")).toString();
        const QString tb = b.value(QStringLiteral("created_at")).toString();
        // Entries created within the same second have equal texts, so the higher id goes first.
        // Without this tie-break their order, and with it "latest_id", could vary between calls.
        if (ta != tb) return ta > tb;
        return idOf(a.value(QStringLiteral("id"))) > idOf(b.value(QStringLiteral("id")));
    });
    QJsonArray out;
    for (QJsonObject row : rows) {
        row.remove(QStringLiteral("user"));
        out.append(row);
    }
    return out;
}

// Takes its own copy of the row, so the recipient disappears from the reply while the stored entry
// keeps the key that the ownership checks need.
QJsonObject withoutUser(QJsonObject row)
{
    row.remove(QStringLiteral("user"));
    return row;
}

} // namespace

DEMO_MODULE(notifications)
{
    server.get("/api/notifications/unread-count/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        int count = 0;
        // Stays JSON null when nothing is counted, so the client can tell "no entry" from an id.
        QJsonValue latest;
        for (const QJsonValue &value : inboxOf(server, userId, QUrlQuery())) {
            const QJsonObject row = value.toObject();
            if (isRead(row) || isInventory(row)) continue;
            // The inbox comes newest first, so the first row that passes the filter is the newest
            // counted one. With unread ids 9 (inventory), 8 and 5 in that order, the reply is
            // count 2 and latest_id 8.
            if (count == 0) latest = row.value(QStringLiteral("id"));
            ++count;
        }
        DemoServer::reply(res, 200, QJsonObject{{"count", count}, {"latest_id", latest}});
    });

    server.get("/api/notifications/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   DemoServer::replyPage(req, res,
                                         inboxOf(server, idOf(user->value(QStringLiteral("id"))),
                                                 DemoServer::query(req)));
               });

    server.post("/api/notifications/(\\d+)/mark-read/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
                    auto row = server.row(kTable, id);
                    // An entry of another user gets the same 404 as an id that does not exist, so
                    // the reply does not reveal which ids are taken.
                    if (!row || idOf(row->value(QStringLiteral("user"))) !=
                                    idOf(user->value(QStringLiteral("id")))) {
                        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                        return;
                    }
                    // Marking an entry a second time still answers 200 but keeps the first
                    // "read_at".
                    if (!isRead(*row)) {
                        row->insert(QStringLiteral("is_read"), true);
                        row->insert(QStringLiteral("read_at"), nowIso());
                        *row = server.putRow(kTable, *row);
                    }
                    DemoServer::reply(res, 200, withoutUser(*row));
                });

    server.post("/api/notifications/mark-all-read/", [&server](const httplib::Request &req,
                                                               httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        const QString category =
            DemoServer::query(req).queryItemValue(QStringLiteral("category")).trimmed().toUpper();
        int updated = 0;
        QJsonArray &rows = server.table(kTable);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            // Inventory alerts are not left out here, unlike in the unread count. "updated" can
            // therefore be higher than the count shown before, and a repeated call with nothing
            // new answers 0.
            if (idOf(row.value(QStringLiteral("user"))) != userId || isRead(row)) continue;
            if (!category.isEmpty() &&
                row.value(QStringLiteral("category")).toString().toUpper() != category)
                continue;
            row.insert(QStringLiteral("is_read"), true);
            row.insert(QStringLiteral("read_at"), nowIso());
            // toObject() returned a copy, so the changed row has to be put back into the array.
            // The row count stays the same, which keeps the index loop valid.
            rows.replace(i, row);
            ++updated;
        }
        DemoServer::reply(res, 200, QJsonObject{{"updated", updated}});
    });

    server.post("/api/notifications/demo-push/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // The id is taken before the row is built because the title, the sale id and the invoice
        // number are derived from it. Id 12 gives sale 2012 and "INV-2012", which the reschedule
        // route can then find.
        const qint64 id = server.nextId(kTable);
        QJsonObject row{
            {"id", id},
            {"user", user->value(QStringLiteral("id"))},
            {"business", user->value(QStringLiteral("business"))},
            {"notification_type", "PAYMENT_DUE_TODAY"},
            {"category", "CUSTOMER_RECEIVABLE"},
            {"priority", "WARNING"},
            {"title", QStringLiteral("Payment due today (#%1)").arg(id)},
            {"message", "A demo invoice is due today."},
            {"metadata", QJsonObject{{"sale_id", 2000 + id},
                                     {"customer_id", 7},
                                     {"customer_name", "Amina Hassan"},
                                     {"invoice_no", QStringLiteral("INV-%1").arg(2000 + id)},
                                     {"due_date", QDate::currentDate().toString(Qt::ISODate)},
                                     {"balance_usd", "50.00"}}},
            {"is_read", false},
            {"created_at", nowIso()},
        };
        DemoServer::reply(res, 201, withoutUser(server.putRow(kTable, row)));
    });

    // The due date of an invoice, moved from a notification.
    server.post("/api/sales/(\\d+)/reschedule-due-date/", [&server](const httplib::Request &req,
                                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const qint64 saleId = QString::fromStdString(req.matches[1]).toLongLong();
        const QString text = body->toObject().value(QStringLiteral("due_date")).toString();
        const QDate due = QDate::fromString(text, Qt::ISODate);
        // Covers a missing key, a value that is not a text and an impossible day such as
        // 2023-02-30, since each of them parses to an invalid date.
        if (!due.isValid()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"due_date", QJsonArray{"Enter a valid date."}}});
            return;
        }
        // Today is still accepted; yesterday is the first day refused. Both checks come before the
        // first write, so a refused request leaves the due date and the reminders as they were.
        if (due < QDate::currentDate()) {
            DemoServer::replyDetail(res, 400,
                                    QStringLiteral("The due date cannot be in the past."));
            return;
        }
        server.putRow(QStringLiteral("invoice_due_dates"),
                      QJsonObject{{"id", saleId}, {"due_date", text}});
        // The reminders of that invoice follow the new date.
        QJsonArray &rows = server.table(kTable);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            QJsonObject metadata = row.value(QStringLiteral("metadata")).toObject();
            if (idOf(metadata.value(QStringLiteral("sale_id"))) != saleId) continue;
            // The metadata is a copy inside a copy, so the change travels outwards: into metadata,
            // then into the row, then into the array. Leaving out either of the last two steps
            // would lose the new date. The read state is not touched, so a read reminder stays
            // read.
            metadata.insert(QStringLiteral("due_date"), text);
            row.insert(QStringLiteral("metadata"), metadata);
            rows.replace(i, row);
        }
        DemoServer::reply(res, 200, QJsonObject{{"id", saleId}, {"due_date", text}});
    });
}
