/*
 * Checks the two sign-in fields and gives back the message to show; an "@" in the trimmed identity
 * decides whether it is judged as an e-mail address or as a username.
 */
#include "features/auth/validators.h"

#include <QRegularExpression>

namespace mirvanto::validators {

namespace {

const QRegularExpression &emailRe()
{
    static const QRegularExpression re(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return re;
}

const QRegularExpression &usernameRe()
{
    static const QRegularExpression re(QStringLiteral("^[a-zA-Z0-9_.-]{3,}$"));
    return re;
}

} // namespace

std::optional<QString> usernameOrEmail(const std::optional<QString> &value)
{
    const QString v = value.value_or(QString()).trimmed();
    if (v.isEmpty()) return QStringLiteral("Please enter your username or email.");
    // The username pattern has no "@", so such a value could pass only as an address.
    if (v.contains(QLatin1Char('@'))) {
        if (!emailRe().match(v).hasMatch())
            return QStringLiteral("Enter a valid email (e.g., %1).")
                .arg(QLatin1String(kSampleEmail));
        return std::nullopt;
    }
    if (!usernameRe().match(v).hasMatch())
        return QStringLiteral("Username must be 3+ characters and can include letters, numbers, "
                              "underscores, dots, and hyphens.");
    return std::nullopt;
}

std::optional<QString> passwordMin(const std::optional<QString> &value)
{
    if (!value || value->isEmpty()) return QStringLiteral("Please enter your password.");
    if (value->size() < 6) return QStringLiteral("Password must be at least 6 characters.");
    return std::nullopt;
}

} // namespace mirvanto::validators
