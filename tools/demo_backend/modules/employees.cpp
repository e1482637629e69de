/*
 * Serves the manager's side of employee records and keeps two other tables in step with them. Most
 * changes run through action: requireManager and employeeFor let the request in, a change callback
 * edits a copy of the row, then the row is stored and syncPermissions copies its codes. The
 * employee row is the main record; the login in users repeats its role and active state, so code
 * that alters these must update the login too. Seeded rows are completed once, before the routes
 * are registered, because the handlers count on linked logins and permission lists.
 */
#include "../demo_server.h"

// Employees administration ("hr/employees/" and its actions, the permission catalogue, the
// username and e-mail checks).
//
// Tables: employees (one row per employee of a business: the profile, "is_active",
// "can_login", "user" the login's user id or null, "role", "permissions" and "access_rule"
// with "mode", "blocked_until", "block_reason", "timezone_name" and "shift_windows"),
// permission_catalog (one row: "groups" and "roles"). An employee's login is a row of users;
// a seeded employee with a username and no user gets one at start, password "demo-" and the
// username. Their permissions are mirrored into employee_permissions, which
// "hr/permissions/me/" reads, and accounts/access-status/ follows the access rule.

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kEmployees = QStringLiteral("employees");

// Tests the role of the signed-in user, not that of an employee row. The match is exact and
// case-sensitive, and "employee" and "cashier", the two roles the permissions route gives to
// logins, are not among them.
bool isManager(const QJsonObject &user)
{
    // Static, so the set is built on the first call and shared by later ones.
    static const QSet<QString> roles{
        QStringLiteral("business_owner"), QStringLiteral("business_admin"),
        QStringLiteral("admin"),          QStringLiteral("manager"),
        QStringLiteral("staff"),          QStringLiteral("branch_manager")};
    return roles.contains(user.value(QStringLiteral("role")).toString());
}

// Two gates in order: requireAuth deals with requests that have no user, then the role check
// answers 403. An empty result means the request is finished and the caller must return without
// replying.
std::optional<QJsonObject> requireManager(DemoServer &server, const httplib::Request &req,
                                          httplib::Response &res)
{
    auto user = server.requireAuth(req, res);
    if (!user) return std::nullopt;
    if (!isManager(*user)) {
        DemoServer::replyDetail(res, 403,
                                QStringLiteral("You do not have permission to perform "
                                               "this action."));
        return std::nullopt;
    }
    return user;
}

// The employee of the URL within the caller's business, or a 404 reply.
std::optional<QJsonObject> employeeFor(DemoServer &server, const httplib::Request &req,
                                       httplib::Response &res, const QJsonObject &user)
{
    auto row = server.row(kEmployees, mirvanto::demo::captured(req));
    // An employee of another business gets the same 404 as an unknown id, so ids cannot be told
    // apart from outside.
    if (!row || idOf(row->value(QStringLiteral("business"))) != mirvanto::demo::businessOf(user)) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return row;
}

// Gives an empty string when the branch row is not found, so callers need no check of their own.
QString branchName(DemoServer &server, const QJsonValue &branch)
{
    const auto row = server.row(QStringLiteral("branches"), idOf(branch));
    return row ? row->value(QStringLiteral("name")).toString() : QString();
}

// An employee as the server shows it.
QJsonObject shown(DemoServer &server, QJsonObject row)
{
    // The rule is left out of employee listings because it has its own route, access-rule/, which
    // also fills in its defaults. The row came by value, so the stored employee keeps its rule.
    row.remove(QStringLiteral("access_rule"));
    const QString role = row.value(QStringLiteral("role")).toString();
    // Makes a readable label from the code: "branch_manager" becomes "B" + "ranch manager", that
    // is "Branch manager". The left(1) and mid(1) calls would cope with an empty role too, but it
    // is kept apart as an empty label.
    row.insert(QStringLiteral("role_label"),
               role.isEmpty() ? QString() : role.left(1).toUpper() + role.mid(1).replace('_', ' '));
    const QJsonValue branch = row.value(QStringLiteral("branch"));
    // Null means the employee has no branch; an empty string means a branch is set but its row was
    // not found.
    row.insert(QStringLiteral("branch_name"), branch.isNull() || branch.isUndefined()
                                                  ? QJsonValue()
                                                  : QJsonValue(branchName(server, branch)));
    // Both lists are the same here: no codes are added on top of the employee's own.
    row.insert(QStringLiteral("effective_permissions"), row.value(QStringLiteral("permissions")));
    return row;
}

// The catalogue's role with this value; empty when there is none.
QJsonObject catalogRole(DemoServer &server, const QString &value)
{
    const QJsonArray &rows = server.table(QStringLiteral("permission_catalog"));
    // The catalogue is a single row, and first() may not be called on an empty array.
    if (rows.isEmpty()) return {};
    for (const QJsonValue &r : rows.first().toObject().value(QStringLiteral("roles")).toArray())
        if (r.toObject().value(QStringLiteral("value")).toString() == value) return r.toObject();
    return {};
}

// The login row of an employee, if any.
std::optional<QJsonObject> loginOf(DemoServer &server, const QJsonObject &employee)
{
    // A null or missing "user" gives an id that is not positive, which is how an employee without
    // a login is recognised throughout this module.
    const qint64 user = idOf(employee.value(QStringLiteral("user")));
    return user > 0 ? server.row(QStringLiteral("users"), user) : std::nullopt;
}

// Mirrors an employee's codes into the permission snapshot table.
void syncPermissions(DemoServer &server, const QJsonObject &employee)
{
    const qint64 user = idOf(employee.value(QStringLiteral("user")));
    // The snapshot is keyed by the login, so without one there is nothing to mirror.
    if (user <= 0) return;
    QJsonArray &table = server.table(QStringLiteral("employee_permissions"));
    // The row is built afresh and replaces the old one whole: is_full_access ends up false
    // whatever the earlier row held, and other fields are dropped.
    const QJsonObject row{{"user", user},
                          {"is_full_access", false},
                          {"permissions", employee.value(QStringLiteral("permissions")).toArray()}};
    // Edits the table directly instead of using putRow, because the match is on "user" and the new
    // row has no id. Replacing the match before falling back to append keeps repeated calls from
    // piling up rows for one user.
    for (int i = 0; i < table.size(); ++i) {
        if (idOf(table.at(i).toObject().value(QStringLiteral("user"))) == user) {
            table.replace(i, row);
            return;
        }
    }
    table.append(row);
}

// Logins of every business are searched, and case is ignored: "Anna" is taken once "anna" exists.
// Disabled logins count as well, so a deleted employee's username stays in use.
bool usernameTaken(DemoServer &server, const QString &username)
{
    for (const QJsonValue &u : server.table(QStringLiteral("users")))
        if (u.toObject()
                .value(QStringLiteral("username"))
                .toString()
                .compare(username, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Works as usernameTaken does. A user row without an email reads as an empty string and would
// match an empty argument, so callers rule that out before asking.
bool emailTaken(DemoServer &server, const QString &email)
{
    for (const QJsonValue &u : server.table(QStringLiteral("users")))
        if (u.toObject()
                .value(QStringLiteral("email"))
                .toString()
                .compare(email, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives a rule with its four basic fields present, so readers need not test for them; a new
// employee's row holds just the mode. The defaults go into a copy and reach the table when
// ruleChange stores the rule.
QJsonObject ruleOf(const QJsonObject &employee)
{
    QJsonObject rule = employee.value(QStringLiteral("access_rule")).toObject();
    if (!rule.contains(QStringLiteral("mode")))
        rule.insert(QStringLiteral("mode"), QStringLiteral("ALWAYS"));
    if (!rule.contains(QStringLiteral("shift_windows")))
        rule.insert(QStringLiteral("shift_windows"), QJsonArray());
    // Null stands for "no block in time".
    if (!rule.contains(QStringLiteral("blocked_until")))
        rule.insert(QStringLiteral("blocked_until"), QJsonValue());
    if (!rule.contains(QStringLiteral("block_reason")))
        rule.insert(QStringLiteral("block_reason"), QString());
    return rule;
}

using Change =
    std::function<bool(QJsonObject &employee, const QJsonObject &body, httplib::Response &res)>;

// POST/PATCH on one employee: checks, applies `change`, stores, answers the shown row (or
// what `change` answered).
DemoServer::Handler action(DemoServer &server, Change change, bool wantsBody = false)
{
    // The handler keeps its own copy of the callback, since the caller's variables are gone when
    // requests arrive. The order counts: access and ownership are settled before the body is read,
    // and the body before the callback runs.
    return [&server, change, wantsBody](const httplib::Request &req, httplib::Response &res) {
        const auto user = requireManager(server, req, res);
        if (!user) return;
        auto employee = employeeFor(server, req, res, *user);
        if (!employee) return;
        QJsonObject body;
        // Routes such as activate/ need no input, so their body is not parsed and the callback
        // gets an empty object.
        if (wantsBody) {
            const auto json = DemoServer::jsonBody(req, res);
            if (!json) return;
            body = json->toObject();
        }
        // False means the callback has already written the error, and the employee is not stored.
        // Writes it made to other tables would remain, so a callback must finish its checks before
        // it touches the login.
        if (!change(*employee, body, res)) return;
        const QJsonObject stored = server.putRow(kEmployees, *employee);
        // Runs after every stored change, whether or not the codes were touched, so callbacks need
        // not remember it.
        syncPermissions(server, stored);
        // httplib starts a response at status -1 with an empty body. If either still stands, the
        // callback sent no answer and the employee is shown; otherwise its own reply is kept.
        if (res.status == -1 || res.body.empty())
            DemoServer::reply(res, 200, shown(server, stored));
    };
}

// Switches the login on or off and leaves the employee's own flags alone. Without a login it does
// nothing.
void setLoginActive(DemoServer &server, const QJsonObject &employee, bool active)
{
    if (auto login = loginOf(server, employee)) {
        login->insert(QStringLiteral("is_active"), active);
        server.putRow(QStringLiteral("users"), *login);
    }
}

} // namespace

DEMO_MODULE(employees)
{
    // Seed: logins for employees that have a username, relative block times, mirrored codes.
    const QDateTime now = QDateTime::currentDateTime();
    // Walks a copy of the table because putRow writes to the original during the loop.
    for (const QJsonValue &value : QJsonArray(server.table(kEmployees))) {
        QJsonObject employee = value.toObject();
        QJsonObject rule = employee.value(QStringLiteral("access_rule")).toObject();
        if (rule.contains(QStringLiteral("blocked_until_hours"))) {
            // take() removes the relative value, so the stored rule holds just the fixed time
            // worked out from it. With 5 hours and a start at 10:00 the block ends at 15:00.
            const int hours = rule.take(QStringLiteral("blocked_until_hours")).toInt();
            const QDateTime until = now.addSecs(qint64(hours) * 3600);
            // Qt writes a plain local time without its zone in ISO format. Converting it to a
            // fixed offset first adds one, such as "+03:00", so a reader in another zone finds the
            // same moment.
            rule.insert(QStringLiteral("blocked_until"),
                        until.toOffsetFromUtc(until.offsetFromUtc()).toString(Qt::ISODate));
            employee.insert(QStringLiteral("access_rule"), rule);
        }
        const QString username = employee.value(QStringLiteral("username")).toString();
        // An employee already linked to a user keeps that login, and one without a username gets
        // none.
        if (idOf(employee.value(QStringLiteral("user"))) <= 0 && !username.isEmpty()) {
            const QJsonObject login = server.putRow(
                QStringLiteral("users"),
                QJsonObject{
                    {"username", username},
                    {"password", QStringLiteral("demo-") + username},
                    {"full_name", employee.value(QStringLiteral("full_name"))},
                    {"email", employee.value(QStringLiteral("email"))},
                    {"role",
                     employee.value(QStringLiteral("role")).toString(QStringLiteral("employee"))},
                    {"business", employee.value(QStringLiteral("business"))},
                    {"is_active", employee.value(QStringLiteral("can_login")).toBool() &&
                                      employee.value(QStringLiteral("is_active")).toBool()},
                    {"is_email_verified", true}});
            // The link has to be set before the steps below: the search for codes and the
            // mirroring both go by the user id.
            employee.insert(QStringLiteral("user"), login.value(QStringLiteral("id")));
        }
        // A row with a list of its own keeps it, even an empty one. Otherwise the codes are taken
        // from the user's snapshot. This must happen before syncPermissions, which would overwrite
        // the snapshot with an empty list and lose them.
        if (!employee.contains(QStringLiteral("permissions"))) {
            const qint64 user = idOf(employee.value(QStringLiteral("user")));
            QJsonArray codes;
            for (const QJsonValue &p : server.table(QStringLiteral("employee_permissions")))
                if (idOf(p.toObject().value(QStringLiteral("user"))) == user)
                    codes = p.toObject().value(QStringLiteral("permissions")).toArray();
            employee.insert(QStringLiteral("permissions"), codes);
        }
        // putRow returns the row as stored, and that is the one mirrored.
        syncPermissions(server, server.putRow(kEmployees, employee));
    }

    server.get("/api/hr/employees/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = requireManager(server, req, res);
                   if (!user) return;
                   const QUrlQuery query = DemoServer::query(req);
                   // Suspended employees are left out for exactly "active=1"; any other value
                   // lists them too.
                   const bool activeOnly =
                       query.queryItemValue(QStringLiteral("active")) == QStringLiteral("1");
                   const qint64 business = mirvanto::demo::businessOf(*user);
                   QJsonArray rows;
                   for (const QJsonValue &v : server.table(kEmployees)) {
                       const QJsonObject e = v.toObject();
                       if (idOf(e.value(QStringLiteral("business"))) != business) continue;
                       if (activeOnly && !e.value(QStringLiteral("is_active")).toBool()) continue;
                       rows.append(shown(server, e));
                   }
                   DemoServer::replyPage(req, res, rows, 100);
               });

    server.post("/api/hr/employees/", [&server](const httplib::Request &req,
                                                httplib::Response &res) {
        const auto user = requireManager(server, req, res);
        if (!user) return;
        const auto json = DemoServer::jsonBody(req, res);
        if (!json) return;
        const QJsonObject body = json->toObject();
        // Problems are gathered and sent together, keyed by field, so a form can mark them in one
        // go. Nothing is stored until the object is empty.
        QJsonObject errors;
        const QString fullName = body.value(QStringLiteral("full_name")).toString().trimmed();
        if (fullName.isEmpty())
            errors.insert(QStringLiteral("full_name"), QJsonArray{"This field may not be blank."});
        const bool login = body.value(QStringLiteral("create_login")).toBool();
        const QString username = body.value(QStringLiteral("username")).toString().trimmed();
        const QString email = body.value(QStringLiteral("email")).toString().trimmed();
        // Without a login these fields are not checked, and further down username and email are
        // stored as null even if they were sent.
        if (login) {
            if (username.isEmpty())
                errors.insert(QStringLiteral("username"),
                              QJsonArray{"This field may not be blank."});
            else if (usernameTaken(server, username))
                errors.insert(QStringLiteral("username"),
                              QJsonArray{"A user with that username already exists."});
            if (!email.contains(QLatin1Char('@')))
                errors.insert(QStringLiteral("email"), QJsonArray{"Enter a valid email address."});
            else if (emailTaken(server, email))
                errors.insert(QStringLiteral("email"),
                              QJsonArray{"A user with that email already exists."});
            // Unlike the name, username and email, the password is not trimmed: spaces at its ends
            // count towards the length and are stored.
            if (body.value(QStringLiteral("password")).toString().size() < 6)
                errors.insert(QStringLiteral("password"),
                              QJsonArray{"Ensure this field has at least 6 characters."});
        }
        if (!errors.isEmpty()) {
            DemoServer::reply(res, 400, errors);
            return;
        }
        // A new employee starts active, with the role "employee", no codes and unrestricted
        // access. A role or permission list in the request is not looked at here; both have routes
        // of their own.
        QJsonObject employee{{"business", mirvanto::demo::businessOf(*user)},
                             {"full_name", fullName},
                             {"position", body.value(QStringLiteral("position")).toString()},
                             {"phone", body.value(QStringLiteral("phone")).toString()},
                             {"notes", body.value(QStringLiteral("notes")).toString()},
                             {"hired_at", body.value(QStringLiteral("hired_at"))},
                             {"is_active", true},
                             {"can_login", login},
                             {"username", login ? QJsonValue(username) : QJsonValue()},
                             {"email", login ? QJsonValue(email) : QJsonValue()},
                             {"role", QStringLiteral("employee")},
                             {"branch", body.value(QStringLiteral("branch"))},
                             {"user", QJsonValue()},
                             {"permissions", QJsonArray()},
                             {"access_rule", QJsonObject{{"mode", "ALWAYS"}}}};
        // The login is stored first because the employee row needs its id. The checks above have
        // passed by now, so a refused request does not leave a login without an employee.
        if (login) {
            const QJsonObject account = server.putRow(
                QStringLiteral("users"),
                QJsonObject{{"username", username},
                            {"password", body.value(QStringLiteral("password")).toString()},
                            {"full_name", fullName},
                            {"email", email},
                            {"role", QStringLiteral("employee")},
                            {"business", mirvanto::demo::businessOf(*user)},
                            {"is_active", true},
                            {"is_email_verified", false}});
            employee.insert(QStringLiteral("user"), account.value(QStringLiteral("id")));
        }
        const QJsonObject stored = server.putRow(kEmployees, employee);
        // Gives a new login its empty snapshot row; without a login it changes nothing.
        syncPermissions(server, stored);
        DemoServer::reply(res, 201, shown(server, stored));
    });

    server.patch("/api/hr/employees/(\\d+)/",
                 action(
                     server,
                     [&server](QJsonObject &e, const QJsonObject &body, httplib::Response &) {
                         // Goes through what was sent, so fields left out keep their values. Keys
                         // outside the set are passed over without an error: flags, codes and the
                         // access rule have side effects and go through their own routes.
                         for (auto it = body.begin(); it != body.end(); ++it) {
                             static const QSet<QString> editable{
                                 QStringLiteral("full_name"), QStringLiteral("position"),
                                 QStringLiteral("phone"),     QStringLiteral("notes"),
                                 QStringLiteral("hired_at"),  QStringLiteral("branch"),
                                 QStringLiteral("role")};
                             if (editable.contains(it.key())) e.insert(it.key(), it.value());
                         }
                         // The login repeats the role, and the access checks read it there, so a
                         // new role has to be written to both rows.
                         if (auto login = loginOf(server, e);
                             login && body.contains(QStringLiteral("role"))) {
                             login->insert(QStringLiteral("role"),
                                           body.value(QStringLiteral("role")));
                             server.putRow(QStringLiteral("users"), *login);
                         }
                         // No reply was written, so action answers with the updated employee.
                         return true;
                     },
                     true));

    // Written out instead of using action, which would store the row again after the callback and
    // so bring the employee back.
    server.del("/api/hr/employees/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = requireManager(server, req, res);
                   if (!user) return;
                   const auto employee = employeeFor(server, req, res, *user);
                   if (!employee) return;
                   // The login row is kept but made inactive, so other rows that name the user
                   // still find it.
                   setLoginActive(server, *employee, false);
                   server.removeRow(kEmployees, idOf(employee->value(QStringLiteral("id"))));
                   res.status = 204;
               });

    // Builds a handler that sets one flag. The key is held as a bare pointer until requests come
    // in, so it must be a string literal or other text that lives as long as the server.
    auto flag = [&server](const char *key, bool value) {
        return action(server, [&server, key, value](QJsonObject &e, const QJsonObject &,
                                                    httplib::Response &) {
            e.insert(QLatin1String(key), value);
            // The login works when both flags are true, and the new value has to be in the row
            // before they are read. Enabling the login of a suspended employee sets can_login but
            // leaves the login off; a later activate/ then finds both true and turns it on.
            setLoginActive(server, e,
                           e.value(QStringLiteral("is_active")).toBool() &&
                               e.value(QStringLiteral("can_login")).toBool());
            return true;
        });
    };
    server.post("/api/hr/employees/(\\d+)/activate/", flag("is_active", true));
    server.post("/api/hr/employees/(\\d+)/suspend/", flag("is_active", false));
    server.post("/api/hr/employees/(\\d+)/enable-login/", flag("can_login", true));
    server.post("/api/hr/employees/(\\d+)/disable-login/", flag("can_login", false));

    server.post("/api/hr/employees/(\\d+)/set-password/",
                action(
                    server,
                    [&server](QJsonObject &e, const QJsonObject &body, httplib::Response &res) {
                        const QString password =
                            body.value(QStringLiteral("new_password")).toString();
                        // The same minimum of six characters as at creation. Returning false after
                        // the reply keeps action from storing anything.
                        if (password.size() < 6) {
                            DemoServer::reply(
                                res, 400, QJsonObject{{"new_password", QJsonArray{"Too short."}}});
                            return false;
                        }
                        auto login = loginOf(server, e);
                        // An employee may exist without a login, and then there is no row to hold
                        // a password.
                        if (!login) {
                            DemoServer::replyDetail(res, 400,
                                                    QStringLiteral("This employee has no login."));
                            return false;
                        }
                        login->insert(QStringLiteral("password"), password);
                        server.putRow(QStringLiteral("users"), *login);
                        // The reply is written here so that action does not send the employee row;
                        // returning true still stores the employee, unchanged.
                        DemoServer::reply(res, 200, QJsonObject{{"detail", "Password updated."}});
                        return true;
                    },
                    true));

    server.get("/api/hr/employees/(\\d+)/access-rule/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = requireManager(server, req, res);
                   if (!user) return;
                   const auto employee = employeeFor(server, req, res, *user);
                   if (!employee) return;
                   // Goes through ruleOf so that the client finds the basic fields even when the
                   // stored rule has just a mode.
                   DemoServer::reply(res, 200, ruleOf(*employee));
               });
    // Adapts a change on the rule to the change on an employee that action expects: it takes the
    // rule out, lets the callback edit it and puts it back. Routes built with it answer with the
    // rule, not with the employee.
    auto ruleChange =
        [&server](
            std::function<bool(QJsonObject & rule, const QJsonObject &body, httplib::Response &res)>
                change) {
            return action(
                server,
                [change](QJsonObject &e, const QJsonObject &body, httplib::Response &res) {
                    // Starting from the completed rule means the defaults are stored along with
                    // the first change.
                    QJsonObject rule = ruleOf(e);
                    if (!change(rule, body, res)) return false;
                    e.insert(QStringLiteral("access_rule"), rule);
                    DemoServer::reply(res, 200, rule);
                    // The reply is already set, so action stores the employee and leaves the
                    // answer alone. The flag after this callback has the body parsed for each of
                    // these routes, even where the rule change takes no input.
                    return true;
                },
                true);
        };
    server.patch(
        "/api/hr/employees/(\\d+)/access-rule/",
        ruleChange([](QJsonObject &rule, const QJsonObject &body, httplib::Response &res) {
            // The mode must be sent with each change: a missing one reads as an empty string and
            // is refused, even if just the time zone was meant to change.
            const QString mode = body.value(QStringLiteral("mode")).toString();
            if (!QStringList{"ALWAYS", "SCHEDULED", "BLOCKED"}.contains(mode)) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"mode", QJsonArray{"Choose a valid mode."}}});
                return false;
            }
            // Fields left out of the request keep their stored values, while a null that is sent
            // replaces them. Shift windows are not in the list; the shifts/ routes deal with them.
            for (const char *key : {"mode", "timezone_name", "blocked_until", "block_reason"})
                if (body.contains(QLatin1String(key)))
                    rule.insert(QLatin1String(key), body.value(QLatin1String(key)));
            return true;
        }));
    server.post(
        "/api/hr/employees/(\\d+)/block-until/",
        ruleChange([](QJsonObject &rule, const QJsonObject &body, httplib::Response &res) {
            const QString until = body.value(QStringLiteral("blocked_until")).toString();
            // Parsing is a check and nothing more: the text is stored below in the form it was
            // sent, including any zone it carries.
            if (!QDateTime::fromString(until, Qt::ISODateWithMs).isValid()) {
                DemoServer::reply(
                    res, 400,
                    QJsonObject{{"blocked_until", QJsonArray{"Enter a valid date and time."}}});
                return false;
            }
            // The mode stays as it is, so the block lies on top of a schedule and the schedule is
            // still there when it ends. A missing reason is stored as an empty string and so
            // clears an older one.
            rule.insert(QStringLiteral("blocked_until"), until);
            rule.insert(QStringLiteral("block_reason"),
                        body.value(QStringLiteral("reason")).toString());
            return true;
        }));
    server.post("/api/hr/employees/(\\d+)/unblock/",
                ruleChange([](QJsonObject &rule, const QJsonObject &, httplib::Response &) {
                    // Just the time is cleared; the mode and the last reason keep their values.
                    rule.insert(QStringLiteral("blocked_until"), QJsonValue());
                    return true;
                }));
    server.post(
        "/api/hr/employees/(\\d+)/shifts/replace/",
        ruleChange([](QJsonObject &rule, const QJsonObject &body, httplib::Response &res) {
            // A value that is missing or not an array becomes an empty array and is refused by the
            // same check. To remove the windows there is shifts/clear/.
            const QJsonArray windows = body.value(QStringLiteral("windows")).toArray();
            if (windows.isEmpty()) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"windows", QJsonArray{"Add at least one window."}}});
                return false;
            }
            QJsonArray stored;
            for (const QJsonValue &w : windows) {
                const QJsonObject o = w.toObject();
                // Copies three known keys and drops the rest. Times come as hours and minutes and
                // get their seconds here: "08:30" is stored as "08:30:00".
                stored.append(QJsonObject{
                    {"day_of_week", o.value(QStringLiteral("day_of_week"))},
                    {"start_time", o.value(QStringLiteral("start_time")).toString() + ":00"},
                    {"end_time", o.value(QStringLiteral("end_time")).toString() + ":00"}});
            }
            // The new list takes the place of the old one, it is not added to it. Setting the mode
            // as well puts the windows into use at once, whatever the mode was before.
            rule.insert(QStringLiteral("shift_windows"), stored);
            rule.insert(QStringLiteral("mode"), QStringLiteral("SCHEDULED"));
            return true;
        }));
    server.post("/api/hr/employees/(\\d+)/shifts/clear/",
                ruleChange([](QJsonObject &rule, const QJsonObject &, httplib::Response &) {
                    rule.insert(QStringLiteral("shift_windows"), QJsonArray());
                    // With the windows gone a SCHEDULED employee goes back to ALWAYS. A BLOCKED
                    // one stays blocked, so clearing shifts does not let anyone in by accident.
                    if (rule.value(QStringLiteral("mode")).toString() ==
                        QStringLiteral("SCHEDULED"))
                        rule.insert(QStringLiteral("mode"), QStringLiteral("ALWAYS"));
                    return true;
                }));

    // This path cannot be mistaken for an employee's, because those patterns ask for digits where
    // it has "permissions"; the order of registration does not matter.
    server.get("/api/hr/employees/permissions/catalog/", [&server](const httplib::Request &req,
                                                                   httplib::Response &res) {
        if (!requireManager(server, req, res)) return;
        const QJsonArray &rows = server.table(QStringLiteral("permission_catalog"));
        // Without a catalogue row the answer is an empty object and not an error.
        DemoServer::reply(res, 200, rows.isEmpty() ? QJsonObject() : rows.first().toObject());
    });
    server.get("/api/hr/employees/(\\d+)/permissions/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = requireManager(server, req, res);
                   if (!user) return;
                   const auto employee = employeeFor(server, req, res, *user);
                   if (!employee) return;
                   DemoServer::reply(
                       res, 200,
                       QJsonObject{{"permissions", employee->value(QStringLiteral("permissions"))},
                                   {"role", employee->value(QStringLiteral("role"))}});
               });
    server.patch(
        "/api/hr/employees/(\\d+)/permissions/",
        action(
            server,
            [&server](QJsonObject &e, const QJsonObject &body, httplib::Response &res) {
                // A list that is sent wins, even next to a role. With a role alone the codes come
                // from the catalogue, and a role it does not know gives an empty list, which is
                // stored and leaves the employee without codes. With neither, the value stays
                // undefined and is refused below.
                QJsonValue codes = body.value(QStringLiteral("permissions"));
                // A role alone gives the employee that role's codes from the catalogue.
                if (codes.isUndefined() && body.value(QStringLiteral("role")).isString())
                    codes = catalogRole(server, body.value(QStringLiteral("role")).toString())
                                .value(QStringLiteral("permissions"))
                                .toArray();
                if (!codes.isArray()) {
                    DemoServer::reply(res, 400,
                                      QJsonObject{{"permissions", QJsonArray{"Expected a list."}}});
                    return false;
                }
                e.insert(QStringLiteral("permissions"), codes);
                // The employee row keeps the role as sent, while the login gets a narrowed one:
                // "branch_manager" is stored as such on the employee and as "employee" on the
                // login, and "cashier" is the same on both.
                if (body.contains(QStringLiteral("role"))) {
                    e.insert(QStringLiteral("role"), body.value(QStringLiteral("role")));
                    if (auto login = loginOf(server, e)) {
                        const QString role = body.value(QStringLiteral("role")).toString();
                        // Logins keep a workspace role the guards know.
                        login->insert(QStringLiteral("role"), role == QStringLiteral("cashier")
                                                                  ? role
                                                                  : QStringLiteral("employee"));
                        server.putRow(QStringLiteral("users"), *login);
                    }
                }
                // Read back from the employee because the request may have changed the codes
                // alone; the reply then names the role already stored.
                const QString role = e.value(QStringLiteral("role")).toString();
                // The catalogue's own label is preferred, and the bare role code stands in when
                // the role is not listed.
                const QJsonValue label = catalogRole(server, role).value(QStringLiteral("label"));
                DemoServer::reply(
                    res, 200,
                    QJsonObject{{"permissions", codes},
                                {"effective_permissions", codes},
                                {"role", role},
                                {"role_label", label.isString() ? label.toString() : role}});
                // The codes are mirrored after this return, when action has stored the employee.
                return true;
            },
            true));

    // Any signed-in user may ask, not just managers. An empty name is reported as unavailable. The
    // answer holds for the moment it is given, so creating an employee checks the name again.
    server.get("/api/accounts/check-username/", [&server](const httplib::Request &req,
                                                          httplib::Response &res) {
        if (!server.requireAuth(req, res)) return;
        const QString username = DemoServer::query(req).queryItemValue(QStringLiteral("username"));
        DemoServer::reply(
            res, 200,
            QJsonObject{{"available", !username.isEmpty() && !usernameTaken(server, username)}});
    });
    server.get("/api/accounts/check-email/", [&server](const httplib::Request &req,
                                                       httplib::Response &res) {
        if (!server.requireAuth(req, res)) return;
        // FullyDecoded turns percent codes into characters, so that "%40" is compared as "@" with
        // the stored addresses.
        const QString email =
            DemoServer::query(req).queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
        DemoServer::reply(
            res, 200, QJsonObject{{"available", !email.isEmpty() && !emailTaken(server, email)}});
    });
}
