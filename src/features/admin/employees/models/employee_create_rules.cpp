/*
 * Checks the fields of the new employee form, suggests a username and turns a server's refusal
 * into messages for the form. The validators return nothing for a good value and otherwise the
 * message of the first rule broken, so the order of their tests decides what the user reads. What
 * is already taken is not looked up here: the caller passes it in as knownTaken, and readRefusal
 * reports it through its taken flags. No function keeps anything from one call to the next but its
 * compiled patterns.
 */
#include "features/admin/employees/models/employee_create_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace mirvanto::employee_create_rules {

namespace {

const QString kCheckFields = QStringLiteral("Please check the highlighted fields.");

// Brings a field's error to one text. Of a list only the first entry is used: ["Too short.", "Too
// common."] gives "Too short.". Null gives an empty text, and an object or an empty list comes out
// as compact JSON.
QString pickFirst(const QJsonValue &value)
{
    QJsonValue v = value;
    if (v.isArray() && !v.toArray().isEmpty()) v = v.toArray().first();
    if (v.isNull() || v.isUndefined()) return QString();
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble());
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(
        QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

} // namespace

// Joins the first and last word in lower case: "Mary Ann Smith" gives "mary.smith", and a single
// word is used as it is. A name with no usable characters falls back to the last two digits of
// each id without padding: manager 1234 and business 7 give "user347", and missing ids count as 0.
QString suggestUsername(const QString &fullName, std::optional<qint64> managerId,
                        std::optional<qint64> businessId)
{
    QString cleaned;
    for (const QChar c : fullName.trimmed().toLower()) {
        // Other characters are dropped without leaving a gap, so "O'Neil" becomes "oneil".
        if (c.isLetterOrNumber() || c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('-'))
            cleaned.append(c);
    }
    // Turns tabs and runs of spaces into single spaces, which the split below relies on.
    cleaned = cleaned.simplified();
    const QStringList words = cleaned.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 1) return words.first();
    if (words.size() >= 2) return words.first() + QLatin1Char('.') + words.last();
    return QStringLiteral("user%1%2")
        .arg(managerId.value_or(0) % 100)
        .arg(businessId.value_or(0) % 100);
}

std::optional<QString> validateFullName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Please enter the full name (e.g., %1).").arg(kSampleFullName);
    // Any run of whitespace parts two words, so extra spaces between the names do no harm and do
    // not count as a word.
    if (trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size() < 2)
        return QStringLiteral("Add at least first & last name.");
    return std::nullopt;
}

// The phone is optional: an empty text, or one of spaces alone, passes. Spaces are taken out
// before counting, so "063 123 4567" is judged as ten digits, while a plus sign or a hyphen is
// refused.
std::optional<QString> validatePhone(const QString &text)
{
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{7,15}$"));
    if (!digits.isEmpty() && !pattern.match(digits).hasMatch())
        return QStringLiteral("Digits only, 7-15 numbers (e.g., 63xxxxxxx).");
    return std::nullopt;
}

// Capitals are refused, not lowered. Length comes first, then the characters, then the places of
// '.' and '_'; whether the name is taken is told last, once its form is right.
std::optional<QString> validateUsername(const QString &text, bool knownTaken)
{
    const QString u = text.trimmed();
    if (u.isEmpty()) return QStringLiteral("Type a username or tap Suggest.");
    // Also protects the front and back calls below, which need a text that is not empty.
    if (u.size() < 3 || u.size() > 24) return QStringLiteral("Use 3-24 characters.");
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9._]+$"));
    if (!allowed.match(u).hasMatch()) return QStringLiteral("Use letters, numbers, '.' or '_'.");
    auto edge = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('_'); };
    if (edge(u.front()) || edge(u.back()))
        return QStringLiteral("Don't start or end with '.' or '_'.");
    // Mixed pairs count as well: "a._b" is refused just like "a..b".
    static const QRegularExpression repeated(QStringLiteral("[._]{2,}"));
    if (repeated.match(u).hasMatch()) return QStringLiteral("Avoid repeating '.' or '_'.");
    if (knownTaken) return QStringLiteral("That username is taken. Try another.");
    return std::nullopt;
}

bool emailShaped(const QString &trimmed)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}$"));
    return pattern.match(trimmed).hasMatch();
}

// Looks at length and characters only, so it is looser than validateUsername: ".ab" passes here
// but is refused there for its first character.
bool usernameCheckable(const QString &trimmed)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9._]{3,24}$"));
    return pattern.match(trimmed).hasMatch();
}

std::optional<QString> validateEmail(const QString &text, bool knownTaken)
{
    const QString e = text.trimmed();
    if (e.isEmpty()) return QStringLiteral("Type an email (e.g., %1).").arg(kSampleEmail);
    if (!emailShaped(e))
        return QStringLiteral("That email format looks off. Try %1.").arg(kSampleEmail);
    if (knownTaken) return QStringLiteral("That email is already in use.");
    return std::nullopt;
}

std::optional<QString> validatePassword(const QString &text)
{
    // Spaces at the ends do not count towards the six, but spaces inside do.
    if (text.trimmed().size() < 6) return QStringLiteral("Use at least 6 characters.");
    return std::nullopt;
}

// Reads two kinds of refusal: a 500 whose text tells of a duplicate, and a JSON object with errors
// by field. A 500 without "already exists" goes on to the second reading. Each way out fills both
// banner and toast.
Refusal readRefusal(int status, const QJsonValue &body, const QString &rawText)
{
    Refusal out;
    if (status == 500) {
        QString text = rawText;
        // The parsed body stands in when there is no raw text, written out again as JSON so that
        // the same searches work on both.
        if (text.isEmpty() && !body.isNull() && !body.isUndefined())
            text = QString::fromUtf8(
                QJsonDocument::fromVariant(body.toVariant()).toJson(QJsonDocument::Compact));
        // Lowered once here, so the phrases searched for below must be in lower case too.
        text = text.toLower();
        if (text.contains(QStringLiteral("already exists"))) {
            // The two tests are independent: a text that names both the email and the username
            // marks both fields.
            if (text.contains(QStringLiteral("accounts_user_email_key")) ||
                text.contains(QStringLiteral("(email)="))) {
                out.fieldErrors.insert(QStringLiteral("email"),
                                       QStringLiteral("That email is already in use."));
                out.emailTaken = true;
            }
            if (text.contains(QStringLiteral("username"))) {
                out.fieldErrors.insert(QStringLiteral("username"),
                                       QStringLiteral("That username is taken. Try another."));
                out.usernameTaken = true;
            }
            out.banner = kCheckFields;
            out.toast = QStringLiteral("Some details need your attention.");
            return out;
        }
    }
    if (!body.isObject()) {
        out.banner = QStringLiteral("Something didn't go through. Please try again.");
        out.toast = out.banner;
        return out;
    }
    const QJsonObject object = body.toObject();
    const QJsonValue detail = object.value(QStringLiteral("detail"));
    if (!detail.isNull() && !detail.isUndefined())
        out.banner = QStringLiteral("Let's fix a couple of things below.");
    // Checked after detail, so its banner wins when the body has both. Neither value is shown to
    // the user; they only choose the wording.
    const QJsonValue nonField = object.value(QStringLiteral("non_field_errors"));
    if (!nonField.isNull() && !nonField.isUndefined())
        out.banner = QStringLiteral("Please review the fields below.");
    // Only these keys are read; an error under another name does not reach fieldErrors.
    for (const char *key :
         {"full_name", "position", "phone", "hired_at", "notes", "username", "email", "password"}) {
        const QString name = QLatin1String(key);
        if (!object.contains(name)) continue;
        QString message = pickFirst(object.value(name));
        // Replaced inside the message, so any other words the server sent around these phrases are
        // kept.
        message.replace(QStringLiteral("Enter a valid email address."),
                        QStringLiteral("That email format looks off. Try %1.").arg(kSampleEmail));
        message.replace(QStringLiteral("This field may not be blank."),
                        QStringLiteral("This field is required."));
        out.fieldErrors.insert(name, message);
        if (name == QStringLiteral("username")) out.usernameTaken = true;
        if (name == QStringLiteral("email")) out.emailTaken = true;
    }
    // The general banner is used only when neither detail nor non_field_errors has set one, and it
    // has to be settled before the toast copies it.
    if (out.banner.isEmpty()) out.banner = kCheckFields;
    out.toast = out.banner;
    return out;
}

} // namespace mirvanto::employee_create_rules
