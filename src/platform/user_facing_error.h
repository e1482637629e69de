#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace mirvanto {

// A failure that carries a user-facing text and nothing else; code throws it where an operation
// fails with a message meant for the user (a file that cannot be written, a reply of the wrong
// shape).
class UserFacingError : public std::exception
{
public:
    explicit UserFacingError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace mirvanto
