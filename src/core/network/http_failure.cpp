/*
 * Turns what a failed request left behind into one exception object: its kind, its status, a body
 * fit to show and the text for what(). The constructor does this work once, trying the raw body as
 * JSON first and giving it to readableText() only when that parse fails. After that the object is
 * only read: isNetworkError() goes by the kind, and isTimeout() looks at the kind of an error held
 * as an exception_ptr.
 */
#include "core/network/http_failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>

#include <optional>

namespace mirvanto {

Q_LOGGING_CATEGORY(lcHttpFailure, "mirvanto.http.failure", QtInfoMsg)

namespace {

// Counted in UTF-16 units after trimming: 300 still passes, 301 does not.
constexpr qsizetype kMaxPlainBody = 300;

} // namespace

std::optional<QString> HttpFailure::readableText(const QByteArray &raw)
{
    const QString text = QString::fromUtf8(raw).trimmed();
    if (text.isEmpty() || text.size() > kMaxPlainBody) return std::nullopt;
    if (text.startsWith(QLatin1Char('<'))) return std::nullopt;
    // A body that opens as JSON but does not parse was cut: its text is no message. ("[Errno
    // 111] ..." is a line of text.)
    if (text.startsWith(QLatin1Char('{'))) return std::nullopt;
    if (text.startsWith(QLatin1Char('['))) {
        // The first character after the bracket decides: "[12, 4" goes on with a digit and is
        // taken for cut JSON, "[Errno 111] refused" goes on with a letter and moves to the checks
        // below.
        const QString rest = text.mid(1).trimmed();
        if (rest.isEmpty() || QStringLiteral("{[\"-0123456789]").contains(rest.at(0)))
            return std::nullopt;
    }
    for (const char *tag : {"<html", "<!doctype", "<body", "<head", "<pre"}) {
        if (text.contains(QLatin1String(tag), Qt::CaseInsensitive)) return std::nullopt;
    }
    // A line break is not printable, so text of several lines is refused here. U+FFFD, which
    // fromUtf8() puts in place of invalid bytes, does count as printable and needs its own test.
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter) return std::nullopt;
        if (!c.isPrint() && c != QLatin1Char(' ') && c != QLatin1Char('\t')) return std::nullopt;
    }
    return text;
}

HttpFailure::HttpFailure(Kind kind, QString message, int status, QByteArray rawBody, QString method,
                         QString url)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_status(status)
    , m_rawBody(std::move(rawBody))
    , m_method(std::move(method))
    , m_url(std::move(url))
{
    // The parameters have been moved from, so the code below reads the members. m_body stays null
    // unless one of the first two branches sets it.
    if (!m_rawBody.isEmpty()) {
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(m_rawBody, &error);
        if (error.error == QJsonParseError::NoError) {
            m_body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        } else if (const auto text = readableText(m_rawBody)) {
            m_body = QJsonValue(*text);
        } else {
            // A server or proxy page (HTML, a traceback, binary junk) is no message for a user:
            // the failure reads as its status, and the page goes to the log only.
            qCInfo(lcHttpFailure).noquote() << "unreadable error body from" << m_method << m_url
                                            << ":" << QString::fromUtf8(m_rawBody.left(2048));
        }
    }
    // Built here because what() must not throw and returns a pointer into this member, valid as
    // long as the object lives.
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

bool HttpFailure::isTimeout(const std::exception_ptr &error)
{
    if (!error) return false;
    try {
        // An exception_ptr shows its type only by being thrown again; both handlers return, so
        // nothing leaves this function.
        std::rethrow_exception(error);
    } catch (const HttpFailure &f) {
        return f.kind() == Kind::Timeout;
    } catch (...) {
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
