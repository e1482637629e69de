#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace mirvanto::signup_rules {

// The form's field rules: none when the value passes, else the message.
std::optional<QString> emailOnly(const QString &value);
std::optional<QString> nameMin(const QString &value);
std::optional<QString> passwordMin(const QString &value);
std::optional<QString> confirmPassword(const QString &value, const QString &password);
std::optional<QString> required(const std::optional<QString> &value);

struct Form
{
    QString fullName;
    QString email;
    QString password;
    QString confirmation;
    QString businessName;
    QString address;
    QString phone;
    std::optional<QString> country;
    std::optional<QString> area;
    QString baseCurrency = QStringLiteral("USD");
    // Set once the user picks the base currency; until then it follows the country.
    bool baseCurrencyPicked = false;
    QByteArray logoBytes;
    std::optional<QString> logoName;
};

// The account step's checks on the values, in order.
bool accountValid(const Form &form);
// The first message of the business step, or none.
std::optional<QString> businessError(const Form &form);
// The sign-up payload (username always null; area null when blank).
QVariantMap payload(const Form &form);

} // namespace mirvanto::signup_rules
