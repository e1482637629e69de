/*
 * Answers the supplier list, create, read, patch and balance requests of a signed-in user.
 * Suppliers are fetched through two helpers that compare the row's business with the user's, so
 * another business's supplier looks like a missing one. Writes are validated first and then copy
 * only a fixed set of keys, and supplier rows leave without their "business" field. The balance is
 * not stored: it is added up from the purchases on each request.
 */
#include "../demo_server.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

// Suppliers: the business's suppliers and one supplier's balance (from the purchase documents
// of the purchases module).
//
// Tables: suppliers, purchases. Rows carry "business"; a signed-in user sees only the rows of
// the user's business. A purchase fixture row may give "days_ago" in place of "created_at", so
// the demo's statement always has recent documents.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

mirvanto::Decimal amount(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

// Null, a missing key and a number all read as empty, so search, sorting and validation need no
// type checks of their own.
QString text(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString();
}

QJsonArray suppliersOf(DemoServer &server, qint64 business)
{
    QJsonArray out;
    for (const QJsonValue &row : server.table(QStringLiteral("suppliers")))
        if (idOf(row.toObject().value(QStringLiteral("business"))) == business) out.push_back(row);
    return out;
}

// Gives nothing both for an unknown id and for a supplier of another business, so callers send one
// 404 for the two cases.
std::optional<QJsonObject> supplierOf(DemoServer &server, qint64 business, qint64 id)
{
    const auto row = server.row(QStringLiteral("suppliers"), id);
    if (!row || idOf(row->value(QStringLiteral("business"))) != business) return std::nullopt;
    return row;
}

// Works on a copy, so the stored row keeps the "business" field that the ownership checks depend
// on.
QJsonObject publicSupplier(QJsonObject row)
{
    row.remove(QStringLiteral("business"));
    return row;
}

// The field errors of a supplier body, as the server words them; empty when it is valid.
QJsonObject validationErrors(const QJsonObject &body, bool partial)
{
    // The tests do not stop at the first failure, so one reply can name several fields. With
    // partial set, a missing company name is accepted but a blank one is not: {} passes a patch
    // and fails a create, while a name of only spaces fails both.
    QJsonObject errors;
    const QJsonValue name = body.value(QStringLiteral("company_name"));
    if ((!partial || body.contains(QStringLiteral("company_name"))) &&
        text(name).trimmed().isEmpty())
        errors.insert(QStringLiteral("company_name"),
                      QJsonArray{QStringLiteral("This field may not be blank.")});
    const QString email = text(body.value(QStringLiteral("email"))).trimmed();
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!email.isEmpty() && !pattern.match(email).hasMatch())
        errors.insert(QStringLiteral("email"),
                      QJsonArray{QStringLiteral("Enter a valid email address.")});
    const QJsonValue days = body.value(QStringLiteral("pay_term_days"));
    // Leaving the key out or sending null is allowed, while the string "30" is refused because the
    // value must be a JSON number.
    if (!days.isUndefined() && !days.isNull() && !days.isDouble())
        errors.insert(QStringLiteral("pay_term_days"),
                      QJsonArray{QStringLiteral("A valid integer is required.")});
    return errors;
}

const QStringList &writableKeys()
{
    // The only keys that create and patch copy from a body. "id" and "business" are left out, so a
    // request cannot move a supplier to another business.
    static const QStringList keys = {
        QStringLiteral("company_name"), QStringLiteral("contact_name"),  QStringLiteral("phone"),
        QStringLiteral("phone_alt"),    QStringLiteral("email"),         QStringLiteral("country"),
        QStringLiteral("area"),         QStringLiteral("address"),       QStringLiteral("code"),
        QStringLiteral("tax_number"),   QStringLiteral("pay_term_days"), QStringLiteral("note"),
        QStringLiteral("is_active")};
    return keys;
}

} // namespace

DEMO_MODULE(suppliers)
{
    // The list: "q" or "search" over name, contact, phone, e-mail and code; "ordering"
    // company_name (the default) or -company_name. With "limit" a page object of that many
    // rows, else the whole list.
    server.get("/api/suppliers/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        // "q" wins; "search" is read only when "q" is missing or blank.
        QString search = q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        if (search.isEmpty())
            search = q.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).trimmed();
        QList<QJsonObject> rows;
        for (const QJsonValue &v : suppliersOf(server, businessOf(*user))) {
            const QJsonObject row = v.toObject();
            // With no search text each row matches from the start. Otherwise one field containing
            // the text in any letter case is enough.
            bool match = search.isEmpty();
            for (const char *key : {"company_name", "contact_name", "phone", "email", "code"})
                match =
                    match ||
                    text(row.value(QString::fromLatin1(key))).contains(search, Qt::CaseInsensitive);
            if (match) rows << publicSupplier(row);
        }
        // Any value other than exactly "-company_name" gives the ascending order.
        const bool descending =
            q.queryItemValue(QStringLiteral("ordering")) == QStringLiteral("-company_name");
        // Suppliers whose names differ only in case compare as equal and keep their table order,
        // which a stable sort guarantees. Without that, rows could change places between two page
        // requests and be shown twice or missed.
        std::stable_sort(
            rows.begin(), rows.end(), [descending](const QJsonObject &a, const QJsonObject &b) {
                const int c = QString::compare(text(a.value(QStringLiteral("company_name"))),
                                               text(b.value(QStringLiteral("company_name"))),
                                               Qt::CaseInsensitive);
                // Both directions use a strict comparison, as the sort requires: equal names must
                // return false either way.
                return descending ? c > 0 : c < 0;
            });
        // A missing or non-numeric limit becomes 0, which selects the plain list, and the offset
        // is then ignored. A negative offset is raised to 0.
        const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
        const int offset = std::max(0, q.queryItemValue(QStringLiteral("offset")).toInt());
        QJsonArray out;
        // With 45 rows, a limit of 20 and an offset of 40, this gives rows 40 to 44. An offset
        // past the end gives an empty page.
        for (qsizetype i = limit > 0 ? offset : 0; i < rows.size(); ++i) {
            if (limit > 0 && out.size() >= limit) break;
            out.push_back(rows.at(i));
        }
        if (limit > 0) {
            // The next window of "limit" rows, as a link on the address the request came to.
            QJsonValue next;
            // With 45 rows and a limit of 20, offset 20 links to offset 40; at offset 40 the sum
            // is 60, so "next" stays null and the client knows to stop.
            if (offset + limit < rows.size()) {
                // Starting from the request's own query keeps the search, ordering and limit in
                // the link. The old offset must go first, since adding an item does not replace
                // one of the same name.
                QUrlQuery nextQuery = q;
                nextQuery.removeAllQueryItems(QStringLiteral("offset"));
                nextQuery.addQueryItem(QStringLiteral("offset"), QString::number(offset + limit));
                const std::string host = req.has_header("Host")
                                             ? req.get_header_value("Host")
                                             : "127.0.0.1:" + std::to_string(req.local_port);
                next = QStringLiteral("http://") + QString::fromStdString(host) +
                       QStringLiteral("/api/suppliers/?") + nextQuery.toString(QUrl::FullyEncoded);
            }
            DemoServer::reply(res, 200,
                              QJsonObject{{QStringLiteral("count"), int(rows.size())},
                                          {QStringLiteral("next"), next},
                                          {QStringLiteral("results"), out}});
        } else {
            DemoServer::reply(res, 200, out);
        }
    });

    server.post("/api/suppliers/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const QJsonObject errors = validationErrors(in, false);
        if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
        QJsonObject row{{QStringLiteral("business"), businessOf(*user)},
                        {QStringLiteral("is_active"), true}};
        // Each writable key is given a value, null when it was not sent, so a new row has the same
        // set of fields whatever the body held.
        for (const QString &key : writableKeys())
            row.insert(key, in.contains(key) ? in.value(key) : QJsonValue());
        // The loop above has just put null over the default when the key was not sent, so it is
        // set to true again here.
        if (!in.contains(QStringLiteral("is_active")))
            row.insert(QStringLiteral("is_active"), true);
        row = server.putRow(QStringLiteral("suppliers"), row);
        DemoServer::reply(res, 201, publicSupplier(row));
    });

    server.get("/api/suppliers/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto row = supplierOf(server, businessOf(*user), captured(req));
                   if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                   DemoServer::reply(res, 200, publicSupplier(*row));
               });

    server.patch(
        "/api/suppliers/(\\d+)/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            auto row = supplierOf(server, businessOf(*user), captured(req));
            if (!row) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            const QJsonObject errors = validationErrors(in, true);
            if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
            // A key sent as null is present and therefore clears the field; a key that was not
            // sent leaves it alone.
            for (const QString &key : writableKeys())
                if (in.contains(key)) row->insert(key, in.value(key));
            DemoServer::reply(res, 200,
                              publicSupplier(server.putRow(QStringLiteral("suppliers"), *row)));
        });

    // What the business owes: the open balance of the supplier's purchase documents.
    server.get("/api/suppliers/(\\d+)/balance/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 id = captured(req);
        // Purchases are matched below by supplier id alone, so this check is what ties the figures
        // to the user's business.
        if (!supplierOf(server, businessOf(*user), id))
            return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        mirvanto::Decimal total;
        mirvanto::Decimal paid;
        for (const QJsonValue &v : server.table(QStringLiteral("purchases"))) {
            const QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("supplier"))) != id) continue;
            // Orders count neither as owed nor as paid.
            if (text(p.value(QStringLiteral("document_type"))) == QStringLiteral("ORDER")) continue;
            // Figures in the base currency when the document is in another one.
            const auto base = [&p](const char *key) {
                // The base figure is used whenever its key is present: with "grand_total" 100 and
                // "grand_total_base" 250, 250 is added. Only when that key is absent does the
                // document's own figure count.
                const QString k = QString::fromLatin1(key);
                const QJsonValue v = p.value(k + QStringLiteral("_base"));
                return amount(v.isUndefined() ? p.value(k) : v);
            };
            total += base("grand_total");
            paid += base("paid_amount");
        }
        const auto fixed = [](mirvanto::Decimal v) { return mirvanto::demo::decimalText(v); };
        // Purchases of 500 with 200 paid and 300 with 300 paid give a total of 800, 500 settled
        // and a balance of 300. If more was paid than billed, the balance is negative.
        DemoServer::reply(res, 200,
                          QJsonObject{{QStringLiteral("supplier_id"), id},
                                      {QStringLiteral("balance"), fixed(total - paid)},
                                      {QStringLiteral("original_total"), fixed(total)},
                                      {QStringLiteral("settled_total"), fixed(paid)}});
    });
}
