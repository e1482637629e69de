/*
 * Checks the sign-up form's values and builds the sign-up payload from them. The field rules
 * return a message or nothing, and accountValid and businessError combine them for a whole step.
 * payload checks nothing itself, so both must have passed before it is used. Passwords are taken
 * exactly as typed, outer spaces included.
 */
#include "features/auth/signup_rules.h"

#include <QRegularExpression>

namespace mirvanto::signup_rules {

std::optional<QString> emailOnly(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString v = value.trimmed();
    if (v.isEmpty()) return QStringLiteral("Email waa waajib.");
    if (!re.match(v).hasMatch()) return QStringLiteral("Geli email sax ah.");
    return std::nullopt;
}

std::optional<QString> nameMin(const QString &value)
{
    // Outer spaces do not count: " Al " has 2 characters and fails.
    if (value.trimmed().size() < 3) return QStringLiteral("Magaca ugu yaraan 3 xaraf.");
    return std::nullopt;
}

std::optional<QString> passwordMin(const QString &value)
{
    if (value.size() < 6) return QStringLiteral("Furaha sirta ugu yaraan 6 xaraf.");
    return std::nullopt;
}

std::optional<QString> confirmPassword(const QString &value, const QString &password)
{
    if (value != password) return QStringLiteral("Furayaasha isma waafaqaan.");
    return std::nullopt;
}

std::optional<QString> required(const std::optional<QString> &value)
{
    if (!value || value->trimmed().isEmpty()) return QStringLiteral("Qaybtan waa waajib.");
    return std::nullopt;
}

bool accountValid(const Form &f)
{
    return !emailOnly(f.email) && !nameMin(f.fullName) && f.password.size() >= 6 &&
           f.confirmation == f.password;
}

std::optional<QString> businessError(const Form &f)
{
    // Stops at the first blank value. required has one text for all of them, so the caller learns
    // that something is missing, not which field.
    for (const std::optional<QString> &v :
         {std::optional<QString>(f.businessName), std::optional<QString>(f.phone), f.country,
          f.area, std::optional<QString>(f.address), std::optional<QString>(f.baseCurrency)})
        if (auto message = required(v)) return message;
    return std::nullopt;
}

QVariantMap payload(const Form &f)
{
    QVariantMap out;
    out.insert(QStringLiteral("full_name"), f.fullName.trimmed());
    out.insert(QStringLiteral("username"), QVariant());
    out.insert(QStringLiteral("email"), f.email.trimmed());
    out.insert(QStringLiteral("password"), f.password);
    out.insert(QStringLiteral("business_name"), f.businessName.trimmed());
    out.insert(QStringLiteral("address"), f.address.trimmed());
    out.insert(QStringLiteral("phone1"), f.phone.trimmed());
    out.insert(QStringLiteral("country"), f.country ? QVariant(*f.country) : QVariant());
    // A blank area goes out as null; other text goes out as it was entered.
    const bool area = f.area && !f.area->trimmed().isEmpty();
    out.insert(QStringLiteral("area"), area ? QVariant(*f.area) : QVariant());
    out.insert(QStringLiteral("language"), QStringLiteral("english"));
    out.insert(QStringLiteral("base_currency"), f.baseCurrency);
    // No bytes means no logo, which is sent as null and not as an empty value.
    out.insert(QStringLiteral("business_logo_bytes"),
               f.logoBytes.isEmpty() ? QVariant() : QVariant(f.logoBytes));
    out.insert(QStringLiteral("business_logo_name"),
               f.logoName ? QVariant(*f.logoName) : QVariant());
    return out;
}

} // namespace mirvanto::signup_rules
