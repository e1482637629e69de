/*
 * Serves a signed-in user's branches, business settings and profile as JSON, straight from the
 * server's tables. Each handler first calls requireAuth and stops when it yields no user; the
 * business then comes from that user's row, and an id in the path is merely compared with it. Rows
 * are read as copies, so a change reaches the tables through putRow alone. Reading settings can
 * also write: settingsFor stores a default row for a business that has none. Profile replies are
 * put together by profileOf from the user's row, the business name and the display settings.
 */
#include "../demo_server.h"

// Branches of the signed-in user's business, the business settings (with the products config
// fallback) and the user's display settings on the profile.
//
// Tables: branches, branch_staff (user -> branch), business_settings (one row per business),
// user_settings (one row per user).

using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;

namespace {

// Reads an id held either as a plain number or as a nested object with its own "id": 7 and {"id":
// 7} both give 7. Null, a missing key or a numeric text such as "7" gives 0, which callers take as
// no id.
qint64 idOf(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isObject()) return qint64(v.toObject().value(QStringLiteral("id")).toDouble());
    return 0;
}

// Scans the table in order and returns a copy of the first row whose `key` holds the id `value`,
// so later duplicates are ignored and editing the result leaves the table as it was. The key goes
// through idOf, so it may hold a number or a nested object.
std::optional<QJsonObject> rowWhere(DemoServer &server, const QString &table, const QString &key,
                                    qint64 value)
{
    for (const QJsonValue &row : server.table(table)) {
        if (idOf(row.toObject().value(key)) == value) return row.toObject();
    }
    return std::nullopt;
}

// The settings row of the user's business; made with the defaults when the business has none.
QJsonObject settingsFor(DemoServer &server, qint64 business)
{
    if (auto row = rowWhere(server, QStringLiteral("business_settings"), QStringLiteral("business"),
                            business))
        return *row;
    // The base currency fills both fields below, so a new row starts with its own base among the
    // enabled currencies.
    const QString base = baseCurrencyOf(server, business);
    return server.putRow(QStringLiteral("business_settings"),
                         QJsonObject{{"business", business},
                                     {"base_currency", base},
                                     {"enabled_currencies", QJsonArray{base}},
                                     {"services_enabled", false},
                                     {"auto_currency_exchange_enabled", true}});
}

// Takes the row by value and strips that copy, so the stored row keeps its keys. Naming a key the
// row lacks does no harm.
QJsonObject withoutKeys(QJsonObject row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        row.remove(QString::fromLatin1(key));
    return row;
}

// Builds the profile in layers, each insert replacing an equal key from before: the public user
// fields, the business name, the approval flag, then the display settings. With no business row
// found, "business_name" is not added here.
QJsonObject profileOf(DemoServer &server, const QJsonObject &user)
{
    QJsonObject profile = DemoServer::publicUser(user);
    if (const auto business =
            server.row(QStringLiteral("business"), idOf(user.value(QStringLiteral("business")))))
        profile.insert(QStringLiteral("business_name"), business->value(QStringLiteral("name")));
    // A user row without "is_active" counts as approved; an explicit false is needed to turn this
    // off.
    profile.insert(QStringLiteral("is_approved"),
                   user.value(QStringLiteral("is_active")).toBool(true));
    const qint64 userId = idOf(user.value(QStringLiteral("id")));
    QJsonObject settings{{"compact_money_display", false},
                         {"auto_exchange_money_display", false},
                         {"dashboard_mode", "lite"}};
    // A stored row replaces the defaults as a whole rather than being merged with them, so a key
    // it lacks is not filled in. "id" and "user" are dropped because the loop below would
    // otherwise overwrite the user's own "id" with that of the settings row.
    if (auto row =
            rowWhere(server, QStringLiteral("user_settings"), QStringLiteral("user"), userId))
        settings = withoutKeys(*row, {"id", "user"});
    for (auto it = settings.begin(); it != settings.end(); ++it)
        profile.insert(it.key(), it.value());
    return profile;
}

} // namespace

// Registers the routes once on `server`. The handlers hold it by reference and run later, so it
// must outlive them.
DEMO_MODULE(branches_settings)
{
    // {"branches": [...], "primary_branch": id}: the branches of the user's business; the
    // primary branch is the user's assigned branch, else the head office.
    server.get("/api/branches/me/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        QJsonArray branches;
        // Starts as JSON null, which the loop uses as its "not found yet" mark and which is the
        // reply when there is neither a head office nor a staff row.
        QJsonValue primary;
        for (const QJsonValue &row : server.table(QStringLiteral("branches"))) {
            const QJsonObject branch = row.toObject();
            if (idOf(branch.value(QStringLiteral("business"))) != business) continue;
            branches.append(branch);
            // The null test keeps the first head office: if branches 3 and 5 are both flagged, 3
            // stays.
            if (primary.isNull() && branch.value(QStringLiteral("is_head_office")).toBool())
                primary = branch.value(QStringLiteral("id"));
        }
        // Runs after the loop so that the assignment wins: with head office 3 and a staff row for
        // branch 5, the reply says 5.
        if (auto staff =
                rowWhere(server, QStringLiteral("branch_staff"), QStringLiteral("user"), userId))
            primary = staff->value(QStringLiteral("branch"));
        DemoServer::reply(res, 200,
                          QJsonObject{{"branches", branches}, {"primary_branch", primary}});
    });

    server.get("/api/business-settings/me/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 business = idOf(user->value(QStringLiteral("business")));
                   // Checked before settingsFor, which would otherwise store a settings row for
                   // business 0.
                   if (business == 0) {
                       DemoServer::replyDetail(res, 404, QStringLiteral("No business."));
                       return;
                   }
                   DemoServer::reply(res, 200, withoutKeys(settingsFor(server, business), {"id"}));
               });

    // One business and its settings by id, as invoice documents read them: the user's own only.
    server.get("/api/businesses/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 business = idOf(user->value(QStringLiteral("business")));
                   // Looks in "businesses" first and falls back to "business", so a row in the
                   // first table hides one with the same id in the second.
                   auto row = server.row(QStringLiteral("businesses"), business);
                   if (!row) row = server.row(QStringLiteral("business"), business);
                   // The row was fetched by the user's own business id, so the path id serves
                   // purely as a check. A missing row and another business's id get the same 404.
                   if (!row || business != captured(req)) {
                       DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                       return;
                   }
                   DemoServer::reply(res, 200, *row);
               });
    server.get("/api/business-settings/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 business = idOf(user->value(QStringLiteral("business")));
                   // The zero test matters for the path id 0: a user without a business would
                   // match it, and settingsFor would then create a row.
                   if (business == 0 || business != captured(req)) {
                       DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
                       return;
                   }
                   DemoServer::reply(res, 200, withoutKeys(settingsFor(server, business), {"id"}));
               });

    // The settings page saves here; the keys sent replace the stored ones.
    server.patch("/api/business-settings/me/",
                 [&server](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     if (!body->isObject()) {
                         DemoServer::replyDetail(res, 400, QStringLiteral("Expected an object."));
                         return;
                     }
                     const qint64 business = idOf(user->value(QStringLiteral("business")));
                     // Starting from the full row lets a first, partial save keep the defaults for
                     // the keys it does not send.
                     QJsonObject row = settingsFor(server, business);
                     // "id" and "business" are taken out of the body so that a save cannot point
                     // the row at another record or business.
                     const QJsonObject changes = withoutKeys(body->toObject(), {"id", "business"});
                     // The merge is one level deep. Sending {"services_enabled": true} leaves the
                     // other keys alone, while a sent "enabled_currencies" replaces the whole list
                     // instead of adding to it.
                     for (auto it = changes.begin(); it != changes.end(); ++it)
                         row.insert(it.key(), it.value());
                     row = server.putRow(QStringLiteral("business_settings"), row);
                     DemoServer::reply(res, 200, withoutKeys(row, {"id"}));
                 });

    // The older read of the same currency keys.
    server.get("/api/products/products/config/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QJsonObject s = settingsFor(server, idOf(user->value(QStringLiteral("business"))));
        QJsonObject config;
        for (const char *key : {"base_currency", "secondary_currency", "enabled_currencies",
                                "currency_symbols", "base_currency_symbol", "services_enabled",
                                "auto_currency_exchange_enabled", "product_images_enabled"}) {
            const QString k = QString::fromLatin1(key);
            // Keys the row lacks are left out rather than sent as null. The defaults made by
            // settingsFor hold four of these eight, so a client must cope with the rest being
            // absent.
            if (s.contains(k)) config.insert(k, s.value(k));
        }
        DemoServer::reply(res, 200, config);
    });

    server.get("/api/accounts/profile/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   DemoServer::reply(res, 200, profileOf(server, *user));
               });

    // Saves the display settings and the account fields the client sends.
    server.patch("/api/accounts/profile/", [&server](const httplib::Request &req,
                                                     httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // A body that is not a JSON object becomes an empty one here and so counts as no changes.
        const QJsonObject changes = body->toObject();
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        // Works on a copy, or on the defaults when the user has no row yet. Nothing is stored
        // until every check below has passed, so a 400 leaves both tables untouched.
        QJsonObject row =
            rowWhere(server, QStringLiteral("user_settings"), QStringLiteral("user"), userId)
                .value_or(QJsonObject{{"user", userId},
                                      {"compact_money_display", false},
                                      {"auto_exchange_money_display", false},
                                      {"dashboard_mode", "lite"}});
        for (const char *key : {"compact_money_display", "auto_exchange_money_display"}) {
            const QString k = QString::fromLatin1(key);
            if (!changes.contains(k)) continue;
            // Accepts JSON true or false alone; 1 or "true" is refused, and the error is keyed by
            // the field's name.
            if (!changes.value(k).isBool()) {
                DemoServer::reply(res, 400, QJsonObject{{k, QJsonArray{"Must be a boolean."}}});
                return;
            }
            row.insert(k, changes.value(k));
        }
        if (changes.contains(QStringLiteral("dashboard_mode"))) {
            // Case and outer spaces are forgiven, so " Pro " is stored as "pro". A value that is
            // not text reads as empty and is refused below.
            const QString mode =
                changes.value(QStringLiteral("dashboard_mode")).toString().trimmed().toLower();
            if (mode != QStringLiteral("pro") && mode != QStringLiteral("lite")) {
                DemoServer::reply(
                    res, 400,
                    QJsonObject{{"dashboard_mode", QJsonArray{"Choose \"pro\" or \"lite\"."}}});
                return;
            }
            row.insert(QStringLiteral("dashboard_mode"), mode);
        }
        // The account's own fields; a new e-mail needs the current password.
        QJsonObject account = *user;
        // This list bounds what a client may set directly on the account; other keys in the body,
        // such as "business" or "is_active", are ignored. A null or non-text value is stored as an
        // empty text, which clears the field.
        for (const char *key : {"full_name", "username", "phone", "gender"}) {
            const QString k = QString::fromLatin1(key);
            if (changes.contains(k)) account.insert(k, changes.value(k).toString().trimmed());
        }
        // Tested after trimming, so a name of spaces is refused too. A request that does not send
        // "username" skips the test.
        if (changes.contains(QStringLiteral("username")) &&
            account.value(QStringLiteral("username")).toString().isEmpty()) {
            DemoServer::reply(
                res, 400, QJsonObject{{"username", QJsonArray{"This field may not be blank."}}});
            return;
        }
        if (changes.contains(QStringLiteral("email"))) {
            const QString email = changes.value(QStringLiteral("email")).toString().trimmed();
            // Compared without regard to case, so sending the current address back, even in other
            // capitals, needs no password and keeps the stored spelling.
            if (email.toLower() != user->value(QStringLiteral("email")).toString().toLower()) {
                if (changes.value(QStringLiteral("password")).toString() !=
                    user->value(QStringLiteral("password")).toString()) {
                    DemoServer::reply(
                        res, 400,
                        QJsonObject{{"password", QJsonArray{"Password is not correct."}}});
                    return;
                }
                account.insert(QStringLiteral("email"), email);
                // The flag vouched for the old address, so it is cleared together with the change.
                account.insert(QStringLiteral("is_email_verified"), false);
            }
        }
        server.putRow(QStringLiteral("users"), account);
        server.putRow(QStringLiteral("user_settings"), row);
        // Must follow the writes: profileOf reads the display settings back from the table, while
        // the account fields come from the copy passed in.
        DemoServer::reply(res, 200, profileOf(server, account));
    });
}
