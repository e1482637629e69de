#pragma once

// Helpers shared by the files of AuthService; not for use elsewhere.

#include "core/network/http_client.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto::auth_detail {

extern const QString kJwtToken;
extern const QString kRefreshToken;
extern const QString kTrustedDeviceToken;
extern const QString kTokenExpEpoch;
extern const QString kUsername;
extern const QString kEmail;
extern const QString kIsEmailVerified;
extern const QString kLoginIdentity;

// A client for calls that go out without a bearer token: the shared client's address, limits
// and headers, minus "Authorization", and no interceptor.
HttpClient publicClient();
// The reply's body as an object; HttpFailure (BadData) for any other shape.
QJsonObject requireObject(const HttpResponse &response);
// Awaits the request; an HttpFailure becomes a UserFacingError with the server's message, or
// "Network error" when there is none.
QCoro::Task<HttpResponse> send(QCoro::Task<HttpResponse> request);
QCoro::Task<std::optional<QString>> readSecret(const QString &key);

} // namespace mirvanto::auth_detail
