#include "../demo_server.h"

// Currencies, exchange rates and money accounts.
//
// Tables: currencies (the server's currency list), fx_rates (business, base, quote, rate as a
// decimal text), money_accounts (rows of "payments/accounts/", per business).
//
// A second business is seeded from fixtures/currency_seed.json so that a business whose base
// currency is not USD can be tried: "Hargeisa Shilling Traders" (base SLSH, also USD and ETB),
// signed in as "hargeisa" with the password "demo-hargeisa" (a public demo value). Rows of
// fx_rates and money_accounts that name the business or branch "hargeisa" are bound to it.

using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kSeedTag = QStringLiteral("hargeisa");

QString upperText(const QString &text)
{
    return text.trimmed().toUpper();
}

// Binds the rows of `table` that name the seeded business (or its branch) by tag to their ids.
void bindSeedRows(DemoServer &server, const QString &table, qint64 business, qint64 branch)
{
    QJsonArray &rows = server.table(table);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        if (row.value(QStringLiteral("business")).toString() == kSeedTag)
            row.insert(QStringLiteral("business"), business);
        if (row.value(QStringLiteral("branch")).toString() == kSeedTag)
            row.insert(QStringLiteral("branch"), branch);
        rows.replace(i, row);
    }
}

void seedSecondBusiness(DemoServer &server)
{
    const QJsonArray seedRows = server.table(QStringLiteral("currency_seed"));
    if (seedRows.isEmpty()) return;
    const QJsonObject seed = seedRows.first().toObject();
    const QString username =
        seed.value(QStringLiteral("user")).toObject().value(QStringLiteral("username")).toString();
    for (const QJsonValue &user : server.table(QStringLiteral("users")))
        if (user.toObject().value(QStringLiteral("username")).toString() == username)
            return; // a fixture already holds it

    const QJsonObject business = server.putRow(QStringLiteral("business"),
                                               seed.value(QStringLiteral("business")).toObject());
    const qint64 businessId = idOf(business.value(QStringLiteral("id")));

    QJsonObject settings = seed.value(QStringLiteral("settings")).toObject();
    settings.insert(QStringLiteral("business"), businessId);
    server.putRow(QStringLiteral("business_settings"), settings);

    QJsonObject user = seed.value(QStringLiteral("user")).toObject();
    user.insert(QStringLiteral("business"), businessId);
    user = server.putRow(QStringLiteral("users"), user);

    QJsonObject branch = seed.value(QStringLiteral("branch")).toObject();
    branch.insert(QStringLiteral("business"), businessId);
    branch.insert(QStringLiteral("manager"), user.value(QStringLiteral("id")));
    branch.insert(QStringLiteral("manager_name"), user.value(QStringLiteral("full_name")));
    branch.insert(QStringLiteral("manager_username"), user.value(QStringLiteral("username")));
    branch = server.putRow(QStringLiteral("branches"), branch);
    const qint64 branchId = idOf(branch.value(QStringLiteral("id")));

    bindSeedRows(server, QStringLiteral("fx_rates"), businessId, branchId);
    bindSeedRows(server, QStringLiteral("money_accounts"), businessId, branchId);
}

// The selected branch of a request ("X-Branch-ID"); 0 for all branches.
qint64 selectedBranch(const httplib::Request &req)
{
    return QString::fromStdString(req.get_header_value("X-Branch-ID")).trimmed().toLongLong();
}

// A rate as a decimal text with twelve significant digits (no exponent for usual rates).
QString decimalText(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

DEMO_MODULE(currency)
{
    seedSecondBusiness(server);

    // The currencies the server knows, as a bare list (the sign-up screen reads it signed out).
    server.get("/api/currencies/", [&server](const httplib::Request &, httplib::Response &res) {
        QJsonArray rows;
        for (const QJsonValue &row : server.table(QStringLiteral("currencies")))
            if (row.toObject().value(QStringLiteral("is_active")).toBool(true)) rows.append(row);
        DemoServer::reply(res, 200, rows);
    });

    // {"base", "quote", "rate", "fx_rate", "as_of"}: units of the quote for one base unit, the
    // stored pair or its inverse; 404 when the business has neither.
    server.get("/api/payments/fxrates/latest/", [&server](const httplib::Request &req,
                                                          httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery query = DemoServer::query(req);
        const QString base = upperText(query.queryItemValue(QStringLiteral("base")));
        const QString quote = upperText(query.queryItemValue(QStringLiteral("quote")));
        if (base.isEmpty() || quote.isEmpty()) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Both base and quote are required."));
            return;
        }
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        if (base == quote) {
            DemoServer::reply(res, 200,
                              QJsonObject{{"base", base},
                                          {"quote", quote},
                                          {"rate", decimalText(1)},
                                          {"fx_rate", decimalText(1)}});
            return;
        }
        // The newest row of the pair, either way round: the latest "as_of", then the latest id
        // (a rate the owner just entered replaces the older ones).
        std::optional<QJsonObject> newest;
        double newestRate = 0;
        for (const QJsonValue &value : server.table(QStringLiteral("fx_rates"))) {
            const QJsonObject row = value.toObject();
            if (idOf(row.value(QStringLiteral("business"))) != business) continue;
            const QString rowBase = upperText(row.value(QStringLiteral("base")).toString());
            const QString rowQuote = upperText(row.value(QStringLiteral("quote")).toString());
            const double rate = row.value(QStringLiteral("rate")).toString().toDouble();
            if (rate <= 0) continue;
            double found = 0;
            if (rowBase == base && rowQuote == quote)
                found = rate;
            else if (rowBase == quote && rowQuote == base)
                found = 1.0 / rate;
            if (found <= 0) continue;
            if (newest) {
                const QString asOf = row.value(QStringLiteral("as_of")).toString();
                const QString newestAsOf = newest->value(QStringLiteral("as_of")).toString();
                if (asOf < newestAsOf) continue;
                if (asOf == newestAsOf && idOf(row.value(QStringLiteral("id"))) <
                                              idOf(newest->value(QStringLiteral("id"))))
                    continue;
            }
            newest = row;
            newestRate = found;
        }
        if (newest) {
            DemoServer::reply(res, 200,
                              QJsonObject{{"id", newest->value(QStringLiteral("id"))},
                                          {"base", base},
                                          {"quote", quote},
                                          {"rate", newestRate},
                                          {"fx_rate", newestRate},
                                          {"as_of", newest->value(QStringLiteral("as_of"))}});
            return;
        }
        DemoServer::replyDetail(res, 404,
                                QStringLiteral("No exchange rate for %1/%2.").arg(base, quote));
    });

    // The business's money accounts, paged; with a selected branch, that branch's accounts and
    // the shared ones.
    server.get("/api/payments/accounts/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 business = idOf(user->value(QStringLiteral("business")));
                   const qint64 branch = selectedBranch(req);
                   QJsonArray rows;
                   for (const QJsonValue &value : server.table(QStringLiteral("money_accounts"))) {
                       QJsonObject row = value.toObject();
                       if (idOf(row.value(QStringLiteral("business"))) != business) continue;
                       const qint64 rowBranch = idOf(row.value(QStringLiteral("branch")));
                       if (branch > 0 && rowBranch != 0 && rowBranch != branch) continue;
                       row.remove(QStringLiteral("business"));
                       rows.append(row);
                   }
                   DemoServer::replyPage(req, res, rows, 50);
               });

    server.get("/api/payments/accounts/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
                   const auto row = server.row(QStringLiteral("money_accounts"), id);
                   if (!row || idOf(row->value(QStringLiteral("business"))) !=
                                   idOf(user->value(QStringLiteral("business")))) {
                       DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                       return;
                   }
                   QJsonObject account = *row;
                   account.remove(QStringLiteral("business"));
                   DemoServer::reply(res, 200, account);
               });
}
