#pragma once

#include "platform/user_facing_error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto {

// The one failure type of the HTTP client. Every failed request reaches its caller as this,
// whatever went wrong: no connection, a time-out, a cancel, a reply outside 200-299, or a reply
// whose body could not be read as the caller expected.
class HttpFailure : public std::exception
{
public:
    enum class Kind {
        ConnectionRefused, // nothing listens at the server's address
        HostNotFound,      // the server's name does not resolve
        Connection,        // any other transport failure (dropped connection, proxy, ...)
        BadCertificate,    // the TLS handshake failed: the server's certificate was refused
        Timeout,           // connect or receive limit reached
        Cancelled,         // cancelled by the caller
        BadResponse,       // a reply outside 200-299; status() and body() tell more
        BadData,           // a 2xx reply whose body is not what was expected (malformed JSON)
    };

    HttpFailure(Kind kind, QString message, int status = 0, QByteArray rawBody = {},
                QString method = {}, QString url = {});

    Kind kind() const { return m_kind; }
    // The HTTP status of the reply, 0 when no reply came.
    int status() const { return m_status; }
    bool hasResponse() const { return m_status > 0; }
    // The reply's body: parsed JSON when it is JSON, else a short plain text as a string value;
    // null when there was no reply, no body, or a body that is a page or unreadable (that one
    // stays in rawBody() and the log).
    const QJsonValue &body() const { return m_body; }
    const QByteArray &rawBody() const { return m_rawBody; }
    // A body that is not JSON reads as a message only when it is a short line of plain text:
    // that text, trimmed; none for a page (HTML, a traceback), a cut JSON reply or unreadable
    // bytes.
    static std::optional<QString> readableText(const QByteArray &raw);
    QString rawText() const { return QString::fromUtf8(m_rawBody); }
    const QString &message() const { return m_message; }
    const QString &method() const { return m_method; }
    const QString &url() const { return m_url; }

    // Refused, unknown host, dropped connection or time-out: the server could not be reached,
    // as opposed to the server answering with an error. A refused certificate is not one: the
    // server (or something posing as it) answered, and trying again will not help.
    bool isNetworkError() const;

    static QString kindName(Kind kind);
    // True when the error is an HttpFailure of kind Timeout (the request may still have reached
    // the server).
    static bool isTimeout(const std::exception_ptr &error);

    // "HttpFailure [kind]: message"
    const char *what() const noexcept override { return m_what.constData(); }
    QString toString() const { return QString::fromUtf8(m_what); }

private:
    Kind m_kind;
    QString m_message;
    int m_status = 0;
    QByteArray m_rawBody;
    QJsonValue m_body;
    QString m_method;
    QString m_url;
    QByteArray m_what;
};

} // namespace mirvanto
