#include "../demo_server.h"

// Sign-in with two-step verification, expiring access tokens with refresh, the latest app
// release, and the account and security calls.
//
// Tables: users (the shared seed), auth_users (more demo users, merged into users at start),
// auth_security (per user: two-step secret, demo code, recovery codes, security question),
// app_releases (one row: the release "app-releases/latest/" reports).
//
// Access tokens are three-part tokens whose middle part carries "exp", so the client can plan
// its refresh. Each one is also a token of DemoServer (which the other modules check); a check
// before routing answers 401 for an expired or unknown one. Lifetimes come from the environment:
// MIRVANTO_DEMO_ACCESS_TTL (seconds, default 900) and MIRVANTO_DEMO_REFRESH_TTL (seconds,
// default 7 days).
//
// The sign-in state lives in tables, so it outlives a restart on a database: auth_sessions (one
// a sign-in: its refresh token), auth_access (each access token: its session and expiry),
// auth_challenges (two-step sign-ins under way), auth_trusted_devices, auth_reset_tokens and
// auth_totp_setups (an authenticator secret being set up, by user). Tokens are kept as their
// SHA-256 (DemoServer::tokenDigest), never as they are.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

using mirvanto::demo::DemoServer;

namespace {

// ---- Settings ------------------------------------------------------------------------------

qint64 envSeconds(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && v > 0 ? v : fallback;
}

qint64 accessTtl()
{
    return envSeconds("MIRVANTO_DEMO_ACCESS_TTL", 900);
}

qint64 refreshTtl()
{
    return envSeconds("MIRVANTO_DEMO_REFRESH_TTL", 7 * 24 * 3600);
}

constexpr qint64 kChallengeTtl = 300;
constexpr qint64 kTrustedDeviceTtl = 30 * 24 * 3600;
// The code the demo's e-mail and password-reset steps "send" (nothing is sent).
const QString kDemoMailCode = QStringLiteral("135790");

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString randomHex(int bytes = 24)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(random.toHex());
}

QByteArray b64url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// ---- Tokens and sessions -------------------------------------------------------------------

const QString kAccess = QStringLiteral("auth_access");
const QString kSessions = QStringLiteral("auth_sessions");
const QString kChallenges = QStringLiteral("auth_challenges");
const QString kTrusted = QStringLiteral("auth_trusted_devices");
const QString kResets = QStringLiteral("auth_reset_tokens");
const QString kTotpSetups = QStringLiteral("auth_totp_setups");

qint64 number(const QJsonObject &row, const char *key)
{
    return row.value(QLatin1String(key)).toInteger();
}

// The row of `table` kept for `token` (by its digest), if any.
std::optional<QJsonObject> rowOfToken(DemoServer &server, const QString &table,
                                      const QString &token)
{
    if (token.isEmpty()) return std::nullopt;
    const QString digest = DemoServer::tokenDigest(token);
    for (const QJsonValue &v : std::as_const(server.table(table))) {
        const QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("token_sha256")).toString() == digest) return row;
    }
    return std::nullopt;
}

// Removes the rows of `table` that `drop` picks; a table it leaves whole is not touched.
template <typename Drop> void removeWhere(DemoServer &server, const QString &table, Drop drop)
{
    QJsonArray &rows = server.table(table);
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (drop(rows.at(i).toObject())) rows.removeAt(i);
}

QString makeAccessToken(qint64 userId, qint64 exp)
{
    // Signed for the token's shape alone: tokens are looked up, never checked by signature, so
    // the key may change with every start.
    static const QByteArray signingKey = randomHex(32).toLatin1();
    const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
    QJsonObject claims{{"token_type", "access"},
                       {"user_id", userId},
                       {"iat", now()},
                       {"exp", exp},
                       {"jti", randomHex(8)}};
    const QByteArray payload = b64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signed_ = header + '.' + payload;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signed_, signingKey, QCryptographicHash::Sha256);
    return QString::fromLatin1(signed_ + '.' + b64url(signature));
}

// A new access token of the session.
QString issueAccess(DemoServer &server, qint64 userId, qint64 sessionId)
{
    const qint64 exp = now() + accessTtl();
    const QString token = makeAccessToken(userId, exp);
    server.putRow(kAccess, QJsonObject{{"token_sha256", DemoServer::tokenDigest(token)},
                                       {"user", userId},
                                       {"exp", exp},
                                       {"session", sessionId}});
    server.issueToken(userId, token);
    return token;
}

void dropAccessWhere(DemoServer &server, const std::function<bool(const QJsonObject &)> &drop)
{
    removeWhere(server, kAccess, [&](const QJsonObject &row) {
        if (!drop(row)) return false;
        server.revokeTokenDigest(row.value(QStringLiteral("token_sha256")).toString());
        return true;
    });
}

// A new session (refresh token) and its first access token.
QJsonObject openSession(DemoServer &server, qint64 userId)
{
    // What has expired goes first, so the tables keep to the sessions in use.
    const qint64 t = now();
    dropAccessWhere(server, [t](const QJsonObject &row) { return number(row, "exp") <= t; });
    removeWhere(server, kSessions,
                [t](const QJsonObject &row) { return number(row, "refresh_exp") <= t; });
    const QString refresh = randomHex();
    const QJsonObject session =
        server.putRow(kSessions, QJsonObject{{"user", userId},
                                             {"refresh_sha256", DemoServer::tokenDigest(refresh)},
                                             {"refresh_exp", t + refreshTtl()},
                                             {"created_at", t},
                                             {"last_seen", t}});
    const QString token = issueAccess(server, userId, number(session, "id"));
    return QJsonObject{{"access", token}, {"refresh", refresh}};
}

void dropAccessOfSession(DemoServer &server, qint64 sessionId)
{
    dropAccessWhere(server, [sessionId](const QJsonObject &row) {
        return number(row, "session") == sessionId;
    });
}

void closeSession(DemoServer &server, qint64 sessionId)
{
    dropAccessOfSession(server, sessionId);
    server.removeRow(kSessions, sessionId);
}

// The sessions of a user.
QList<QJsonObject> sessionsOf(DemoServer &server, qint64 userId)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &v : std::as_const(server.table(kSessions)))
        if (number(v.toObject(), "user") == userId) rows << v.toObject();
    return rows;
}

// The session of the request's access token; 0 when it has none.
qint64 sessionOf(DemoServer &server, const httplib::Request &req)
{
    const auto access = rowOfToken(server, kAccess, DemoServer::bearerToken(req));
    return access ? number(*access, "session") : 0;
}

// ---- Users ---------------------------------------------------------------------------------

qint64 idOf(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isObject()) return qint64(v.toObject().value(QStringLiteral("id")).toDouble());
    return 0;
}

std::optional<QJsonObject> userByIdentity(DemoServer &server, const QString &identity)
{
    const QString wanted = identity.trimmed().toLower();
    if (wanted.isEmpty()) return std::nullopt;
    for (const QJsonValue &row : server.table(QStringLiteral("users"))) {
        const QJsonObject user = row.toObject();
        if (user.value(QStringLiteral("username")).toString().toLower() == wanted ||
            user.value(QStringLiteral("email")).toString().toLower() == wanted)
            return user;
    }
    return std::nullopt;
}

QJsonObject securityOf(DemoServer &server, qint64 userId)
{
    if (auto row = server.row(QStringLiteral("auth_security"), userId)) return *row;
    return QJsonObject{{"id", userId}, {"two_step_enabled", false}};
}

void saveSecurity(DemoServer &server, const QJsonObject &row)
{
    server.putRow(QStringLiteral("auth_security"), row);
}

bool twoStepEnabled(DemoServer &server, qint64 userId)
{
    return securityOf(server, userId).value(QStringLiteral("two_step_enabled")).toBool();
}

// ---- Authenticator codes (RFC 6238: SHA-1, 30 s, 6 digits) ----------------------------------

QByteArray base32Decode(const QString &text)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text.toUpper()) {
        const qsizetype v = alphabet.indexOf(c);
        if (v < 0) continue;
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

QString base32Encode(const QByteArray &data)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : data) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            out.append(QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]));
            bits -= 5;
        }
    }
    if (bits > 0) out.append(QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]));
    return out;
}

QString totpAt(const QByteArray &key, qint64 counter)
{
    QByteArray message(8, '\0');
    for (int i = 7; i >= 0; --i) {
        message[i] = char(counter & 0xFF);
        counter >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    const quint32 binary =
        (quint32(quint8(mac[offset]) & 0x7F) << 24) | (quint32(quint8(mac[offset + 1])) << 16) |
        (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

bool totpMatches(const QString &secret, const QString &code)
{
    const QByteArray key = base32Decode(secret);
    if (key.isEmpty() || code.size() != 6) return false;
    const qint64 step = now() / 30;
    for (qint64 drift = -1; drift <= 1; ++drift) {
        if (totpAt(key, step + drift) == code) return true;
    }
    return false;
}

// The user's authenticator code: the live code of their secret, or the demo's fixed code.
bool codeMatches(const QJsonObject &security, const QString &code)
{
    const QString c = code.trimmed();
    if (c.isEmpty()) return false;
    const QString demo = security.value(QStringLiteral("demo_code")).toString();
    if (!demo.isEmpty() && c == demo) return true;
    return totpMatches(security.value(QStringLiteral("totp_secret")).toString(), c);
}

// Consumes a recovery code; false when it is not one of the user's.
bool useRecoveryCode(DemoServer &server, QJsonObject security, const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    QJsonArray codes = security.value(QStringLiteral("recovery_codes")).toArray();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes.at(i).toString().toUpper() == wanted) {
            codes.removeAt(i);
            security.insert(QStringLiteral("recovery_codes"), codes);
            saveSecurity(server, security);
            return true;
        }
    }
    return false;
}

QJsonArray newRecoveryCodes()
{
    QJsonArray codes;
    for (int i = 0; i < 8; ++i) {
        const QString hex = randomHex(6).toUpper();
        codes.append(hex.left(4) + QLatin1Char('-') + hex.mid(4, 4) + QLatin1Char('-') +
                     hex.mid(8, 4));
    }
    return codes;
}

// ---- Replies -------------------------------------------------------------------------------

QJsonObject signInReply(DemoServer &server, const QJsonObject &user, const QJsonObject &tokens)
{
    QJsonObject reply = tokens;
    const qint64 userId = idOf(user.value(QStringLiteral("id")));
    reply.insert("user_id", userId);
    for (const char *key : {"username", "full_name", "email", "is_email_verified", "role"})
        reply.insert(QLatin1String(key), user.value(QLatin1String(key)));
    const qint64 businessId = idOf(user.value(QStringLiteral("business")));
    if (auto business = server.row(QStringLiteral("businesses"), businessId)) {
        reply.insert("business", *business);
        reply.insert("business_name", business->value(QStringLiteral("name")));
        reply.insert("business_logo", business->value(QStringLiteral("logo")));
    } else if (auto single = server.row(QStringLiteral("business"), businessId)) {
        reply.insert("business", *single);
        reply.insert("business_name", single->value(QStringLiteral("name")));
        reply.insert("business_logo", single->value(QStringLiteral("logo")));
    } else {
        reply.insert("business", QJsonValue::Null);
    }
    for (const QJsonValue &row : server.table(QStringLiteral("user_settings"))) {
        const QJsonObject settings = row.toObject();
        if (idOf(settings.value(QStringLiteral("user"))) != userId) continue;
        for (const char *key :
             {"compact_money_display", "auto_exchange_money_display", "dashboard_mode"})
            if (settings.contains(QLatin1String(key)))
                reply.insert(QLatin1String(key), settings.value(QLatin1String(key)));
    }
    return reply;
}

std::optional<QJsonObject> objectBody(const httplib::Request &req, httplib::Response &res)
{
    const auto body = DemoServer::jsonBody(req, res);
    if (!body) return std::nullopt;
    if (!body->isObject()) {
        DemoServer::replyDetail(res, 400, QStringLiteral("Expected a JSON object."));
        return std::nullopt;
    }
    return body->toObject();
}

QString text(const QJsonObject &body, const char *key)
{
    return body.value(QLatin1String(key)).toString();
}

void fieldError(httplib::Response &res, const char *field, const QString &message)
{
    DemoServer::reply(res, 400, QJsonObject{{QLatin1String(field), QJsonArray{message}}});
}

// The signed-in user with the password and, where two-step is on, the code checked.
std::optional<QJsonObject> confirmedUser(DemoServer &server, const httplib::Request &req,
                                         httplib::Response &res, const QJsonObject &body,
                                         bool needCode)
{
    auto user = server.requireAuth(req, res);
    if (!user) return std::nullopt;
    if (text(body, "password") != user->value(QStringLiteral("password")).toString()) {
        fieldError(res, "password", QStringLiteral("Password is not correct."));
        return std::nullopt;
    }
    const QJsonObject security = securityOf(server, idOf(user->value(QStringLiteral("id"))));
    if (needCode && security.value(QStringLiteral("two_step_enabled")).toBool() &&
        !codeMatches(security, text(body, "code"))) {
        fieldError(res, "code", QStringLiteral("Invalid verification code."));
        return std::nullopt;
    }
    return user;
}

QString maskedEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0) return {};
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

bool isPublicPath(const std::string &path)
{
    return path.rfind("/api/accounts/login/", 0) == 0 ||
           path.rfind("/api/accounts/auth/", 0) == 0 ||
           path.rfind("/api/accounts/password-reset/", 0) == 0 ||
           path.rfind("/api/app-releases/", 0) == 0 || path.rfind("/api/health/", 0) == 0;
}

} // namespace

DEMO_MODULE(auth)
{
    // More demo users (the two-step one) join the shared users table.
    for (const QJsonValue &row : server.table(QStringLiteral("auth_users"))) {
        const QJsonObject user = row.toObject();
        if (!server.row(QStringLiteral("users"), idOf(user.value(QStringLiteral("id")))))
            server.putRow(QStringLiteral("users"), user);
    }

    // Access tokens: a live one becomes its plain token for the other modules; an expired or
    // unknown three-part token is refused here.
    server.setPreRouting([&server](const httplib::Request &req, httplib::Response &res) {
        const QString bearer = DemoServer::bearerToken(req);
        if (bearer.count(QLatin1Char('.')) != 2 || isPublicPath(req.path))
            return httplib::Server::HandlerResponse::Unhandled;
        const auto access = rowOfToken(server, kAccess, bearer);
        if (!access || number(*access, "exp") <= now()) {
            DemoServer::reply(res, 401,
                              QJsonObject{{"detail", "Given token not valid for any token type"},
                                          {"code", "token_not_valid"}});
            return httplib::Server::HandlerResponse::Handled;
        }
        // Last seen to the minute: a read then changes no table (and writes nothing to disk).
        auto session = server.row(kSessions, number(*access, "session"));
        if (session && now() - number(*session, "last_seen") >= 60) {
            session->insert(QStringLiteral("last_seen"), now());
            server.putRow(kSessions, *session);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.post("/api/accounts/login/", [&server](const httplib::Request &req,
                                                  httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        const auto user = userByIdentity(server, text(*body, "identity"));
        if (!user ||
            text(*body, "password") != user->value(QStringLiteral("password")).toString() ||
            !user->value(QStringLiteral("is_active")).toBool(true)) {
            DemoServer::replyDetail(res, 401,
                                    QStringLiteral("No active account found with the given "
                                                   "credentials"));
            return;
        }
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        if (twoStepEnabled(server, userId)) {
            const auto trusted = rowOfToken(server, kTrusted, text(*body, "trusted_device_token"));
            const bool deviceTrusted =
                trusted && number(*trusted, "user") == userId && number(*trusted, "exp") > now();
            if (!deviceTrusted) {
                const qint64 t = now();
                removeWhere(server, kChallenges,
                            [t](const QJsonObject &row) { return number(row, "exp") <= t; });
                const QString challenge = randomHex();
                server.putRow(kChallenges,
                              QJsonObject{{"token_sha256", DemoServer::tokenDigest(challenge)},
                                          {"user", userId},
                                          {"exp", t + kChallengeTtl}});
                DemoServer::reply(res, 200,
                                  QJsonObject{{"two_step_required", true},
                                              {"challenge_token", challenge},
                                              {"methods", QJsonArray{"totp", "recovery_code"}},
                                              {"detail", "Two-step verification required."}});
                return;
            }
        }
        DemoServer::reply(res, 200, signInReply(server, *user, openSession(server, userId)));
    });

    server.post("/api/accounts/login/verify-2fa/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        const auto challenge = rowOfToken(server, kChallenges, text(*body, "challenge_token"));
        if (!challenge || number(*challenge, "exp") <= now()) {
            DemoServer::replyDetail(res, 400,
                                    QStringLiteral("The verification has expired. Please login "
                                                   "again."));
            return;
        }
        const qint64 userId = number(*challenge, "user");
        const auto user = server.row(QStringLiteral("users"), userId);
        if (!user) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Unknown account."));
            return;
        }
        const QJsonObject security = securityOf(server, userId);
        const QString recovery = text(*body, "recovery_code");
        const bool ok = recovery.trimmed().isEmpty() ? codeMatches(security, text(*body, "code"))
                                                     : useRecoveryCode(server, security, recovery);
        if (!ok) {
            DemoServer::replyDetail(res, 400,
                                    recovery.trimmed().isEmpty()
                                        ? QStringLiteral("Invalid verification code.")
                                        : QStringLiteral("Invalid recovery code."));
            return;
        }
        server.removeRow(kChallenges, number(*challenge, "id"));
        QJsonObject reply = signInReply(server, *user, openSession(server, userId));
        if (body->value(QStringLiteral("remember_device")).toBool()) {
            const QString device = randomHex();
            server.putRow(kTrusted, QJsonObject{{"token_sha256", DemoServer::tokenDigest(device)},
                                                {"user", userId},
                                                {"exp", now() + kTrustedDeviceTtl},
                                                {"created_at", now()}});
            reply.insert("trusted_device_token", device);
        }
        DemoServer::reply(res, 200, reply);
    });

    server.post("/api/accounts/auth/token/refresh/", [&server](const httplib::Request &req,
                                                               httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        const QString refresh = text(*body, "refresh");
        const QString digest = DemoServer::tokenDigest(refresh);
        std::optional<QJsonObject> found;
        for (const QJsonValue &v : std::as_const(server.table(kSessions)))
            if (!refresh.isEmpty() &&
                v.toObject().value(QStringLiteral("refresh_sha256")) == digest)
                found = v.toObject();
        const qint64 userId = found ? number(*found, "user") : 0;
        const auto user = server.row(QStringLiteral("users"), userId);
        if (found && number(*found, "refresh_exp") > now() && user &&
            user->value(QStringLiteral("is_active")).toBool(true)) {
            // The refresh token turns over; the session's older access tokens end.
            QJsonObject session = *found;
            const qint64 sessionId = number(session, "id");
            dropAccessOfSession(server, sessionId);
            const QString next = randomHex();
            session.insert(QStringLiteral("refresh_sha256"), DemoServer::tokenDigest(next));
            session.insert(QStringLiteral("refresh_exp"), now() + refreshTtl());
            session.insert(QStringLiteral("last_seen"), now());
            server.putRow(kSessions, session);
            const QString token = issueAccess(server, userId, sessionId);
            DemoServer::reply(res, 200, QJsonObject{{"access", token}, {"refresh", next}});
            return;
        }
        DemoServer::reply(
            res, 401,
            QJsonObject{{"detail", "Token is invalid or expired"}, {"code", "token_not_valid"}});
    });

    server.get("/api/app-releases/latest/", [&server](const httplib::Request &req,
                                                      httplib::Response &res) {
        const QString platform = DemoServer::query(req).queryItemValue(QStringLiteral("platform"));
        QJsonObject release{{"platform", platform.isEmpty() ? QStringLiteral("web") : platform},
                            {"version_name", "1.0.0"},
                            {"build_number", 1},
                            {"is_required", false},
                            {"download_url", ""},
                            {"notes", ""},
                            {"released_at", "2024-01-01T00:00:00Z"}};
        const QJsonArray rows = server.table(QStringLiteral("app_releases"));
        if (!rows.isEmpty()) {
            const QJsonObject row = rows.last().toObject();
            for (auto it = row.begin(); it != row.end(); ++it)
                if (it.key() != QStringLiteral("id")) release.insert(it.key(), it.value());
        }
        DemoServer::reply(res, 200, release);
    });

    // ---- Password recovery (public) --------------------------------------------------------

    server.post("/api/accounts/password-reset/options/", [&server](const httplib::Request &req,
                                                                   httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        const auto user = userByIdentity(server, text(*body, "identity"));
        if (!user) {
            DemoServer::replyDetail(res, 404, QStringLiteral("No account matches that identity."));
            return;
        }
        const QJsonObject security = securityOf(server, idOf(user->value(QStringLiteral("id"))));
        const bool totp = security.value(QStringLiteral("two_step_enabled")).toBool();
        const QString question = security.value(QStringLiteral("security_question")).toString();
        const QJsonObject methods{
            {"email", !user->value(QStringLiteral("email")).toString().isEmpty()},
            {"authenticator", totp},
            {"recovery_code",
             totp && !security.value(QStringLiteral("recovery_codes")).toArray().isEmpty()},
            {"security_question", !question.isEmpty()}};
        DemoServer::reply(
            res, 200,
            QJsonObject{
                {"methods", methods},
                {"masked_email", maskedEmail(user->value(QStringLiteral("email")).toString())},
                {"security_question", question.isEmpty() ? QJsonValue() : question}});
    });

    server.post("/api/accounts/password-reset/request-code/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto body = objectBody(req, res);
                    if (!body) return;
                    // The same answer whether or not the identity is known.
                    DemoServer::replyDetail(
                        res, 200, QStringLiteral("If the account exists, a code was sent."));
                    (void)server;
                });

    server.post(
        "/api/accounts/password-reset/verify-method/",
        [&server](const httplib::Request &req, httplib::Response &res) {
            const auto body = objectBody(req, res);
            if (!body) return;
            const auto user = userByIdentity(server, text(*body, "identity"));
            if (!user) {
                DemoServer::replyDetail(res, 400, QStringLiteral("Verification failed."));
                return;
            }
            const qint64 userId = idOf(user->value(QStringLiteral("id")));
            const QJsonObject security = securityOf(server, userId);
            const QString method = text(*body, "method");
            bool ok = false;
            if (method == QStringLiteral("email") || method == QStringLiteral("email_code"))
                ok = text(*body, "code").trimmed() == kDemoMailCode;
            else if (method == QStringLiteral("authenticator") || method == QStringLiteral("totp"))
                ok = security.value(QStringLiteral("two_step_enabled")).toBool() &&
                     codeMatches(security, text(*body, "code"));
            else if (method == QStringLiteral("recovery_code"))
                ok = security.value(QStringLiteral("two_step_enabled")).toBool() &&
                     useRecoveryCode(server, security, text(*body, "code").trimmed());
            else if (method == QStringLiteral("security_question"))
                ok = !security.value(QStringLiteral("security_answer")).toString().isEmpty() &&
                     text(*body, "answer")
                             .trimmed()
                             .compare(security.value(QStringLiteral("security_answer")).toString(),
                                      Qt::CaseInsensitive) == 0;
            if (!ok) {
                DemoServer::replyDetail(res, 400, QStringLiteral("Verification failed."));
                return;
            }
            const QString token = randomHex();
            server.putRow(kResets, QJsonObject{{"token_sha256", DemoServer::tokenDigest(token)},
                                               {"user", userId}});
            DemoServer::reply(res, 200, QJsonObject{{"reset_token", token}});
        });

    server.post("/api/accounts/password-reset/complete/", [&server](const httplib::Request &req,
                                                                    httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        const auto reset = rowOfToken(server, kResets, text(*body, "reset_token"));
        if (!reset) {
            DemoServer::replyDetail(res, 400, QStringLiteral("The reset link has expired."));
            return;
        }
        const QString password = text(*body, "new_password");
        if (password.size() < 6) {
            fieldError(res, "new_password", QStringLiteral("Use at least 6 characters."));
            return;
        }
        const qint64 userId = number(*reset, "user");
        server.removeRow(kResets, number(*reset, "id"));
        auto user = server.row(QStringLiteral("users"), userId);
        if (!user) return DemoServer::replyDetail(res, 400, QStringLiteral("Unknown account."));
        user->insert(QStringLiteral("password"), password);
        server.putRow(QStringLiteral("users"), *user);
        for (const QJsonObject &session : sessionsOf(server, userId))
            closeSession(server, number(session, "id"));
        DemoServer::replyDetail(res, 200, QStringLiteral("Password updated."));
    });

    // ---- Signed-in account and security ----------------------------------------------------

    server.put("/api/accounts/change-password/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        QJsonObject withPassword = *body;
        withPassword.insert(QStringLiteral("password"),
                            body->value(QStringLiteral("old_password")));
        auto user = confirmedUser(server, req, res, withPassword, true);
        if (!user) return;
        const QString next = text(*body, "new_password");
        if (next.size() < 6) return fieldError(res, "new_password", "Use at least 6 characters.");
        if (next != text(*body, "confirm_new_password"))
            return fieldError(res, "confirm_new_password", "The passwords do not match.");
        user->insert(QStringLiteral("password"), next);
        server.putRow(QStringLiteral("users"), *user);
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        removeWhere(server, kTrusted,
                    [userId](const QJsonObject &row) { return number(row, "user") == userId; });
        DemoServer::replyDetail(res, 200, QStringLiteral("Password changed."));
    });

    server.get("/api/accounts/security/summary/", [&server](const httplib::Request &req,
                                                            httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        const QJsonObject security = securityOf(server, userId);
        QJsonArray devices;
        const qsizetype sessions = sessionsOf(server, userId).size();
        for (const QJsonValue &v : std::as_const(server.table(kTrusted))) {
            const QJsonObject d = v.toObject();
            if (number(d, "user") != userId) continue;
            const QString created = QDateTime::fromSecsSinceEpoch(number(d, "created_at"), Qt::UTC)
                                        .toString(Qt::ISODate);
            devices.append(QJsonObject{
                {"id", number(d, "id")},
                {"device_label", "Mirvanto desktop"},
                {"ip_address", "127.0.0.1"},
                {"last_used_at", created},
                {"is_active", number(d, "exp") > now()},
                {"created_at", created},
                {"expires_at",
                 QDateTime::fromSecsSinceEpoch(number(d, "exp"), Qt::UTC).toString(Qt::ISODate)}});
        }
        DemoServer::reply(
            res, 200,
            QJsonObject{
                {"email", user->value(QStringLiteral("email"))},
                {"is_email_verified", user->value(QStringLiteral("is_email_verified"))},
                {"two_step_enabled", security.value(QStringLiteral("two_step_enabled")).toBool()},
                {"two_factor_enabled", security.value(QStringLiteral("two_step_enabled")).toBool()},
                {"unused_recovery_codes",
                 security.value(QStringLiteral("recovery_codes")).toArray().size()},
                {"trusted_devices_count", devices.size()},
                {"has_security_question",
                 !security.value(QStringLiteral("security_question")).toString().isEmpty()},
                {"security_question", security.value(QStringLiteral("security_question"))},
                {"recovery_codes_remaining",
                 security.value(QStringLiteral("recovery_codes")).toArray().size()},
                {"active_sessions", sessions},
                {"trusted_devices", devices}});
    });

    server.get("/api/accounts/security/sessions/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        const qint64 current = sessionOf(server, req);
        QJsonArray rows;
        for (const QJsonObject &s : sessionsOf(server, userId)) {
            const QString lastSeen = QDateTime::fromSecsSinceEpoch(number(s, "last_seen"), Qt::UTC)
                                         .toString(Qt::ISODate);
            rows.append(QJsonObject{
                {"id", number(s, "id")},
                {"device", "Mirvanto client"},
                {"created_at", QDateTime::fromSecsSinceEpoch(number(s, "created_at"), Qt::UTC)
                                   .toString(Qt::ISODate)},
                {"last_seen", lastSeen},
                {"is_current", number(s, "id") == current},
                {"user_agent", "Mirvanto desktop (Linux)"},
                {"ip_address", "127.0.0.1"},
                {"last_seen_at", lastSeen},
                {"is_active", number(s, "refresh_exp") > now()}});
        }
        DemoServer::reply(res, 200, QJsonObject{{"sessions", rows}});
    });

    server.post("/api/accounts/security/sessions/revoke/", [&server](const httplib::Request &req,
                                                                     httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = objectBody(req, res);
        if (!body) return;
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        const qint64 current = sessionOf(server, req);
        if (body->value(QStringLiteral("all")).toBool()) {
            // Every other session of the user; this one stays signed in.
            for (const QJsonObject &session : sessionsOf(server, userId))
                if (number(session, "id") != current) closeSession(server, number(session, "id"));
            return DemoServer::replyDetail(res, 200, QStringLiteral("Other sessions signed out."));
        }
        const qint64 id = idOf(body->value(QStringLiteral("session_id")));
        const auto session = server.row(kSessions, id);
        if (!session || number(*session, "user") != userId)
            return DemoServer::replyDetail(res, 404, QStringLiteral("Session not found."));
        closeSession(server, id);
        DemoServer::replyDetail(res, 200, QStringLiteral("Session signed out."));
    });

    server.post("/api/accounts/security/trusted-devices/revoke/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto body = objectBody(req, res);
                    if (!body) return;
                    const qint64 userId = idOf(user->value(QStringLiteral("id")));
                    const qint64 id = idOf(body->value(QStringLiteral("device_id")));
                    const auto device = server.row(kTrusted, id);
                    if (device && number(*device, "user") == userId) {
                        server.removeRow(kTrusted, id);
                        return DemoServer::replyDetail(res, 200, QStringLiteral("Device removed."));
                    }
                    DemoServer::replyDetail(res, 404, QStringLiteral("Device not found."));
                });

    server.post("/api/accounts/security/question/", [&server](const httplib::Request &req,
                                                              httplib::Response &res) {
        const auto body = objectBody(req, res);
        if (!body) return;
        const auto user = confirmedUser(server, req, res, *body, true);
        if (!user) return;
        const QString question = text(*body, "question").trimmed();
        const QString answer = text(*body, "answer").trimmed();
        if (question.isEmpty()) return fieldError(res, "question", "Enter a question.");
        if (answer.isEmpty()) return fieldError(res, "answer", "Enter an answer.");
        QJsonObject security = securityOf(server, idOf(user->value(QStringLiteral("id"))));
        security.insert(QStringLiteral("security_question"), question);
        security.insert(QStringLiteral("security_answer"), answer);
        saveSecurity(server, security);
        DemoServer::reply(
            res, 200,
            QJsonObject{{"detail", "Security question saved."}, {"security_question", question}});
    });

    server.post("/api/accounts/security/recovery-codes/regenerate/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto body = objectBody(req, res);
                    if (!body) return;
                    const auto user = confirmedUser(server, req, res, *body, true);
                    if (!user) return;
                    QJsonObject security =
                        securityOf(server, idOf(user->value(QStringLiteral("id"))));
                    const QJsonArray codes = newRecoveryCodes();
                    security.insert(QStringLiteral("recovery_codes"), codes);
                    saveSecurity(server, security);
                    DemoServer::reply(res, 200, QJsonObject{{"recovery_codes", codes}});
                });

    server.post("/api/accounts/security/totp/setup/", [&server](const httplib::Request &req,
                                                                httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        QByteArray raw(20, Qt::Uninitialized);
        QRandomGenerator::system()->generate(raw.begin(), raw.end());
        const QString secret = base32Encode(raw);
        server.putRow(kTotpSetups, QJsonObject{{"id", idOf(user->value(QStringLiteral("id")))},
                                               {"secret", secret}});
        const QString account = user->value(QStringLiteral("username")).toString();
        const QString uri = QStringLiteral("otpauth://totp/Mirvanto:%1?secret=%2&issuer=Mirvanto")
                                .arg(account, secret);
        DemoServer::reply(
            res, 200, QJsonObject{{"secret", secret}, {"otpauth_url", uri}, {"otpauth_uri", uri}});
    });

    server.post("/api/accounts/security/totp/confirm/", [&server](const httplib::Request &req,
                                                                  httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = objectBody(req, res);
        if (!body) return;
        const qint64 userId = idOf(user->value(QStringLiteral("id")));
        const QString secret = server.row(kTotpSetups, userId)
                                   .value_or(QJsonObject())
                                   .value(QStringLiteral("secret"))
                                   .toString();
        if (secret.isEmpty() || !totpMatches(secret, text(*body, "code").trimmed()))
            return fieldError(res, "code", QStringLiteral("Invalid verification code."));
        server.removeRow(kTotpSetups, userId);
        QJsonObject security = securityOf(server, userId);
        const QJsonArray codes = newRecoveryCodes();
        security.insert(QStringLiteral("two_step_enabled"), true);
        security.insert(QStringLiteral("totp_secret"), secret);
        security.remove(QStringLiteral("demo_code"));
        security.insert(QStringLiteral("recovery_codes"), codes);
        saveSecurity(server, security);
        DemoServer::reply(res, 200,
                          QJsonObject{{"two_step_enabled", true}, {"recovery_codes", codes}});
    });

    server.post("/api/accounts/security/totp/disable/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto body = objectBody(req, res);
                    if (!body) return;
                    const auto user = confirmedUser(server, req, res, *body, true);
                    if (!user) return;
                    const qint64 userId = idOf(user->value(QStringLiteral("id")));
                    QJsonObject security = securityOf(server, userId);
                    security.insert(QStringLiteral("two_step_enabled"), false);
                    security.remove(QStringLiteral("totp_secret"));
                    security.remove(QStringLiteral("demo_code"));
                    security.insert(QStringLiteral("recovery_codes"), QJsonArray{});
                    saveSecurity(server, security);
                    removeWhere(server, kTrusted, [userId](const QJsonObject &row) {
                        return number(row, "user") == userId;
                    });
                    DemoServer::reply(res, 200, QJsonObject{{"two_step_enabled", false}});
                });

    server.post("/api/accounts/security/email/send-code/", [&server](const httplib::Request &req,
                                                                     httplib::Response &res) {
        if (!server.requireAuth(req, res)) return;
        DemoServer::replyDetail(res, 200, QStringLiteral("A code was sent to your e-mail."));
    });

    server.post("/api/accounts/security/email/confirm-code/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto body = objectBody(req, res);
                    if (!body) return;
                    if (text(*body, "code").trimmed() != kDemoMailCode)
                        return fieldError(res, "code", QStringLiteral("Invalid code."));
                    user->insert(QStringLiteral("is_email_verified"), true);
                    server.putRow(QStringLiteral("users"), *user);
                    DemoServer::reply(res, 200, QJsonObject{{"is_email_verified", true}});
                });

    // A new business and its owner, who can sign in at once (JSON, or multipart with the
    // "business_logo" file).
    server.post("/api/accounts/auth/signup-with-business/", [&server](const httplib::Request &req,
                                                                      httplib::Response &res) {
        QJsonObject body;
        QByteArray logo;
        if (req.is_multipart_form_data()) {
            for (const auto &[name, file] : req.files) {
                if (name == "business_logo")
                    logo = QByteArray::fromStdString(file.content);
                else
                    body.insert(QString::fromStdString(name), QString::fromStdString(file.content));
            }
        } else {
            const auto parsed = objectBody(req, res);
            if (!parsed) return;
            body = *parsed;
        }
        QJsonObject errors;
        const QString email = text(body, "email").trimmed().toLower();
        if (!email.contains(QLatin1Char('@')))
            errors.insert("email", QJsonArray{"Enter a valid email."});
        if (text(body, "password").size() < 6)
            errors.insert("password", QJsonArray{"Use at least 6 characters."});
        if (text(body, "business_name").trimmed().isEmpty())
            errors.insert("business_name", QJsonArray{"This field is required."});
        for (const QJsonValue &row : server.table(QStringLiteral("users")))
            if (row.toObject().value(QStringLiteral("email")).toString().toLower() == email)
                errors.insert("email", QJsonArray{"A user with this email already exists."});
        if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
        const QString base = text(body, "base_currency").isEmpty() ? QStringLiteral("USD")
                                                                   : text(body, "base_currency");
        QJsonObject business{{"name", text(body, "business_name").trimmed()},
                             {"base_currency", base},
                             {"enabled_currencies", QJsonArray{base}},
                             {"address", text(body, "address")},
                             {"phone1", text(body, "phone1")},
                             {"country", body.value(QStringLiteral("country"))},
                             {"area", body.value(QStringLiteral("area"))},
                             {"language", text(body, "language")},
                             {"email", email},
                             {"logo", QJsonValue()},
                             {"is_active", true}};
        business = server.putRow(QStringLiteral("business"), business);
        const qint64 businessId = idOf(business.value(QStringLiteral("id")));
        if (!logo.isEmpty()) {
            business.insert(QStringLiteral("has_logo"), true);
            server.putRow(QStringLiteral("business"), business);
        }
        server.putRow(QStringLiteral("business_settings"),
                      QJsonObject{{"business", businessId},
                                  {"base_currency", base},
                                  {"enabled_currencies", QJsonArray{base}},
                                  {"services_enabled", false},
                                  {"auto_currency_exchange_enabled", true}});
        server.putRow(QStringLiteral("branches"),
                      QJsonObject{{"business", businessId},
                                  {"name", QStringLiteral("Head Office")},
                                  {"code", QStringLiteral("HQ")},
                                  {"is_head_office", true},
                                  {"is_active", true}});
        QString username = email.section(QLatin1Char('@'), 0, 0);
        const QJsonObject user = server.putRow(
            QStringLiteral("users"), QJsonObject{{"username", username},
                                                 {"password", text(body, "password")},
                                                 {"full_name", text(body, "full_name").trimmed()},
                                                 {"email", email},
                                                 {"role", "business_owner"},
                                                 {"business", businessId},
                                                 {"is_active", true},
                                                 {"is_email_verified", false}});
        DemoServer::reply(res, 201,
                          QJsonObject{{"detail", "Business created."},
                                      {"business", business},
                                      {"user", DemoServer::publicUser(user)}});
    });
}
