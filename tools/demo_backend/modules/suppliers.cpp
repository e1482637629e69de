#include "../demo_server.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

// Suppliers: the business's suppliers, one supplier's balance, and the purchase documents the
// supplier statement lists (GET purchases/, read-only here; the purchases module owns writing
// them).
//
// Tables: suppliers, purchases. Rows carry "business"; a signed-in user sees only the rows of
// the user's business. A purchase fixture row may give "days_ago" in place of "created_at", so
// the demo's statement always has recent documents.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

double amount(const QJsonValue &v)
{
    if (v.isDouble()) return v.toDouble();
    return v.toString().remove(QLatin1Char(',')).trimmed().toDouble();
}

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

std::optional<QJsonObject> supplierOf(DemoServer &server, qint64 business, qint64 id)
{
    const auto row = server.row(QStringLiteral("suppliers"), id);
    if (!row || idOf(row->value(QStringLiteral("business"))) != business) return std::nullopt;
    return row;
}

QJsonObject publicSupplier(QJsonObject row)
{
    row.remove(QStringLiteral("business"));
    return row;
}

QString createdAt(const QJsonObject &purchase)
{
    const QString given = text(purchase.value(QStringLiteral("created_at")));
    if (!given.isEmpty()) return given;
    const int daysAgo = int(purchase.value(QStringLiteral("days_ago")).toDouble());
    const QDate day = QDate::currentDate().addDays(-daysAgo);
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T09:30:00Z");
}

// The field errors of a supplier body, as the server words them; empty when it is valid.
QJsonObject validationErrors(const QJsonObject &body, bool partial)
{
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
    if (!days.isUndefined() && !days.isNull() && !days.isDouble())
        errors.insert(QStringLiteral("pay_term_days"),
                      QJsonArray{QStringLiteral("A valid integer is required.")});
    return errors;
}

const QStringList &writableKeys()
{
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
        QString search = q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        if (search.isEmpty())
            search = q.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded).trimmed();
        QList<QJsonObject> rows;
        for (const QJsonValue &v : suppliersOf(server, businessOf(*user))) {
            const QJsonObject row = v.toObject();
            bool match = search.isEmpty();
            for (const char *key : {"company_name", "contact_name", "phone", "email", "code"})
                match =
                    match ||
                    text(row.value(QString::fromLatin1(key))).contains(search, Qt::CaseInsensitive);
            if (match) rows << publicSupplier(row);
        }
        const bool descending =
            q.queryItemValue(QStringLiteral("ordering")) == QStringLiteral("-company_name");
        std::stable_sort(
            rows.begin(), rows.end(), [descending](const QJsonObject &a, const QJsonObject &b) {
                const int c = QString::compare(text(a.value(QStringLiteral("company_name"))),
                                               text(b.value(QStringLiteral("company_name"))),
                                               Qt::CaseInsensitive);
                return descending ? c > 0 : c < 0;
            });
        const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
        QJsonArray out;
        for (const QJsonObject &row : rows) {
            if (limit > 0 && out.size() >= limit) break;
            out.push_back(row);
        }
        if (limit > 0)
            DemoServer::reply(res, 200,
                              QJsonObject{{QStringLiteral("count"), int(rows.size())},
                                          {QStringLiteral("results"), out}});
        else
            DemoServer::reply(res, 200, out);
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
        for (const QString &key : writableKeys())
            row.insert(key, in.contains(key) ? in.value(key) : QJsonValue());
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
        if (!supplierOf(server, businessOf(*user), id))
            return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        double total = 0;
        double paid = 0;
        for (const QJsonValue &v : server.table(QStringLiteral("purchases"))) {
            const QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("supplier"))) != id) continue;
            if (text(p.value(QStringLiteral("document_type"))) == QStringLiteral("ORDER")) continue;
            total += amount(p.value(QStringLiteral("grand_total")));
            paid += amount(p.value(QStringLiteral("paid_amount")));
        }
        const auto fixed = [](double v) { return QString::number(v, 'f', 2); };
        DemoServer::reply(res, 200,
                          QJsonObject{{QStringLiteral("supplier_id"), id},
                                      {QStringLiteral("balance"), fixed(total - paid)},
                                      {QStringLiteral("original_total"), fixed(total)},
                                      {QStringLiteral("settled_total"), fixed(paid)}});
    });

    // The purchase documents: "supplier", "date_from", "date_to" (by "created_at"),
    // "document_type", newest first, paged by "page" and "page_size".
    server.get("/api/purchases/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const qint64 supplier = q.queryItemValue(QStringLiteral("supplier")).toLongLong();
        const QDate from = QDate::fromString(q.queryItemValue(QStringLiteral("date_from")),
                                             QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(q.queryItemValue(QStringLiteral("date_to")),
                                           QStringLiteral("yyyy-MM-dd"));
        const QString type = q.queryItemValue(QStringLiteral("document_type")).trimmed().toUpper();
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(QStringLiteral("purchases"))) {
            QJsonObject p = v.toObject();
            if (idOf(p.value(QStringLiteral("business"))) != businessOf(*user)) continue;
            if (supplier > 0 && idOf(p.value(QStringLiteral("supplier"))) != supplier) continue;
            if (!type.isEmpty() && text(p.value(QStringLiteral("document_type"))) != type) continue;
            const QString created = createdAt(p);
            const QDate day = QDate::fromString(created.left(10), QStringLiteral("yyyy-MM-dd"));
            if (from.isValid() && day < from) continue;
            if (to.isValid() && day > to) continue;
            p.remove(QStringLiteral("days_ago"));
            p.remove(QStringLiteral("business"));
            p.insert(QStringLiteral("created_at"), created);
            rows << p;
        }
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return text(a.value(QStringLiteral("created_at"))) >
                   text(b.value(QStringLiteral("created_at")));
        });
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.push_back(row);
        const int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
        DemoServer::replyPage(req, res, out, size > 0 ? size : 20);
    });
}
