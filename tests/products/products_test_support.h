#pragma once

// Shared set-up of the products tests: a signed-in client pointed at the fake server, and JSON
// written with single quotes so that fixtures read well inside C++ strings.

#include "core/network/api_client.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "support/fake_server.h"
#include "support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace mirvanto::test {

// "{'id':3}" read as {"id":3}: an object or an array.
inline QJsonValue quotedJson(const char *text)
{
    QByteArray raw(text);
    raw.replace('\'', '"');
    const auto doc = QJsonDocument::fromJson(raw);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Fresh preferences, a stored token and the shared client pointed at `server`, which forgets
// its routes and requests.
inline void signInAgainst(FakeServer &server, const QTemporaryDir &secrets)
{
    PreferencesStore::resetForTests();
    SecretStore::resetForTests();
    SecretStore::useFileBackendForTests(secrets.filePath(QStringLiteral("secrets.json")));
    waitForTask(SecretStore::write(QStringLiteral("jwt_token"), QStringLiteral("tok-1")));
    ApiClient::resetForTests();
    ApiClient::setServerAddress(server.url());
    server.clearRoutes();
    server.clearRequests();
}

} // namespace mirvanto::test
