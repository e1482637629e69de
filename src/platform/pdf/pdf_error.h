#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace mirvanto {

// What the PDF layer throws: a font that cannot be read, a code that cannot be encoded, bytes
// that are no PDF. The text is fit to show to a user.
class PdfError : public std::exception
{
public:
    explicit PdfError(QString message)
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
