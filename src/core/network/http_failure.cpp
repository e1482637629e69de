#include "core/network/http_failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace mirvanto {

HttpFailure::HttpFailure(Kind kind, QString message, int status, QByteArray rawBody, QString method,
                         QString url)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_status(status)
    , m_rawBody(std::move(rawBody))
    , m_method(std::move(method))
    , m_url(std::move(url))
{
    if (!m_rawBody.isEmpty()) {
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(m_rawBody, &error);
        if (error.error == QJsonParseError::NoError) {
            m_body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        } else {
            m_body = QJsonValue(QString::fromUtf8(m_rawBody));
        }
    }
    m_what = QStringLiteral("HttpFailure [%1]: %2").arg(kindName(m_kind), m_message).toUtf8();
}

bool HttpFailure::isNetworkError() const
{
    switch (m_kind) {
    case Kind::ConnectionRefused:
    case Kind::HostNotFound:
    case Kind::Connection:
    case Kind::Timeout:
        return true;
    default:
        return false;
    }
}

QString HttpFailure::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConnectionRefused:
        return QStringLiteral("connection refused");
    case Kind::HostNotFound:
        return QStringLiteral("host not found");
    case Kind::Connection:
        return QStringLiteral("connection error");
    case Kind::BadCertificate:
        return QStringLiteral("bad certificate");
    case Kind::Timeout:
        return QStringLiteral("timeout");
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    case Kind::BadResponse:
        return QStringLiteral("bad response");
    case Kind::BadData:
        return QStringLiteral("bad data");
    }
    return {};
}

} // namespace mirvanto
