#pragma once

// Shared set-up of the session tests: a fresh client state pointed at a fake server, secrets in
// a throw-away file, tokens with a chosen expiry, and the replies of a signed-in user.

#include "core/branch/branch_controller.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/auth_service.h"
#include "features/auth/session_hooks.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "routes/app_router.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace mirvanto::test {

// A three-part token whose middle part carries `exp` (seconds from now); no "exp" when
// `secondsAhead` is empty.
inline QString makeJwt(std::optional<qint64> secondsAhead, const QString &tag = QStringLiteral("t"))
{
    QJsonObject claims{{"user_id", 1}, {"jti", tag}};
    if (secondsAhead) claims.insert("exp", QDateTime::currentSecsSinceEpoch() + *secondsAhead);
    auto part = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                               part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) +
                               ".c2lnbmF0dXJl");
}

// The sign-in reply of a user of `role` with a token that expires in `secondsAhead`.
inline QJsonObject signInReply(const QString &role, const QString &access,
                               const QString &refresh = QStringLiteral("refresh-1"))
{
    return QJsonObject{{"access", access},
                       {"refresh", refresh},
                       {"user_id", 7},
                       {"username", "olivia"},
                       {"full_name", "Olivia Owner"},
                       {"email", "olivia@example.com"},
                       {"is_email_verified", true},
                       {"role", role},
                       {"business", QJsonObject{{"id", 3}, {"name", "Demo Traders"}}},
                       {"business_name", "Demo Traders"}};
}

// In the run's own home (a temporary folder removed after the run), never a fixed name that
// another run or another user could hold.
inline QString secretsFile()
{
    return mirvanto::test::defaultSecretsFile();
}

// Everything the session touches, back to a first start, with the client pointed at
// `serverUrl`. With `keepStoredState` the stored preferences and secrets stay, as after a
// restart of the program.
inline void resetSession(const QString &serverUrl, bool keepStoredState = false)
{
    AuthNotifier::resetForTests();
    AuthService::resetForTests();
    SessionHooks::resetForTests();
    if (!keepStoredState) {
        PreferencesStore::resetForTests();
        QFile::remove(secretsFile());
    }
    SecretStore::resetForTests();
    SecretStore::useFileBackendForTests(secretsFile());
    ApiClient::resetForTests();
    ApiClient::setServerAddress(serverUrl);
    BranchController::resetForTests();
    ThemeController::setApplyToApplication(false);
    ThemeController::resetForTests();
    TilloraUserSettingsState::resetForTests();
    TilloraBusinessSettingsState::resetForTests();
    TilloraCurrencyState::resetForTests();
}

inline void resetSession(const FakeServer &server, bool keepStoredState = false)
{
    resetSession(server.url(), keepStoredState);
}

// The replies every signed-in start asks for.
inline void serveBranches(FakeServer &server)
{
    server.on("GET", "branches/me/",
              FakeReply::json(
                  200, QJsonObject{{"branches",
                                    QJsonArray{QJsonObject{
                                        {"id", 1}, {"name", "Main"}, {"is_head_office", true}}}},
                                   {"primary_branch", 1}}));
}

inline std::optional<QString> storedSecret(const QString &key)
{
    return waitForTask(SecretStore::read(key));
}

// Signs in as a user of `role` (the auth state only), installs the app's routes on `nav`, shows
// it at 1200 x 760 and opens `route`.
inline void openRouteAs(Navigator &nav, const QString &role, const QString &route)
{
    AuthState state;
    state.isAuthenticated = true;
    state.role = role;
    authProvider()->setStateForTests(state);
    AppRouter::install(&nav);
    nav.resize(1200, 760);
    nav.show();
    nav.replaceAll(route);
}

} // namespace mirvanto::test
