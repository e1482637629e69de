#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace mirvanto {

// The checks and wording of the new-employee form: the username suggestion, the validators,
// the availability pre-checks and the reading of a refused creation.
namespace employee_create_rules {

// Samples shown in hints and messages.
inline const QString kSampleFullName = QStringLiteral("Amina Yusuf Ali");
inline const QString kSampleUsername = QStringLiteral("amina.ali");
inline const QString kSampleEmail = QStringLiteral("amina@example.com");

// The username suggested for a full name: the first and last words of the cleaned name joined
// by "."; "user" with the ids (each modulo 100) when no word remains.
QString suggestUsername(const QString &fullName, std::optional<qint64> managerId,
                        std::optional<qint64> businessId);

std::optional<QString> validateFullName(const QString &text);
std::optional<QString> validatePhone(const QString &text);
std::optional<QString> validateUsername(const QString &text, bool knownTaken);
std::optional<QString> validateEmail(const QString &text, bool knownTaken);
std::optional<QString> validatePassword(const QString &text);

// Whether a field's text is worth asking the server about.
bool usernameCheckable(const QString &trimmed);
bool emailShaped(const QString &trimmed);

// What a refused creation shows: the banner, the toast, the field errors (by JSON key) and
// which fields now count as taken.
struct Refusal
{
    QString banner;
    QString toast;
    QMap<QString, QString> fieldErrors;
    bool usernameTaken = false;
    bool emailTaken = false;
};
// `status` 0 when no reply came; `body` the reply's parsed body; `rawText` its text.
Refusal readRefusal(int status, const QJsonValue &body, const QString &rawText);

} // namespace employee_create_rules

} // namespace mirvanto
