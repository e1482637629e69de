/*
 * Turns the account's security and profile JSON into what the settings pages show: scores, status
 * texts, checklists, detail rows and the body of a profile update. In security_rules,
 * Summary::of() reads the raw object once, score() and checklist() work from that summary, and
 * bandOf() and heading() take the score. In profile_rules, most readers take the raw profile and
 * pass its fields through value(), label() or asBool(), which settle what counts as empty or true.
 * Edits::of() puts the stored profile into the form's terms, and changedBody() compares the form
 * with it. The functions keep no state between calls beyond constant tables and patterns.
 */
#include "features/admin/settings/models/account_readers.h"

#include "core/utils/lenient.h"
#include "features/admin/settings/settings_colors.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace mirvanto {

namespace {

QString textOf(const QJsonValue &v)
{
    return lenient::textForm(v);
}

} // namespace

namespace security_rules {

// Accepts a boolean or the text "true" in any letter case. Anything else is false, including the
// number 1 and text with spaces around it.
bool flag(const QJsonValue &value)
{
    if (value.isBool()) return value.toBool();
    if (value.isString()) return value.toString().toLower() == QLatin1String("true");
    return false;
}

// Reads a whole number from a JSON number or from text: 2.0 gives 2, 2.5 gives 0, and " 7 " gives
// 7. Text that is not a whole number, or is too large for 64 bits, gives 0, so a result of 0 can
// also mean an unreadable value.
qint64 count(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Converting to an integer and back changes a number that has a fraction, so the
        // comparison lets whole numbers through and drops the rest.
        if (d == double(qint64(d))) return qint64(d);
        return 0;
    }
    bool ok = false;
    const qint64 n = textOf(value).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QStringList &builtInQuestions()
{
    static const QStringList list{
        QStringLiteral("What was the name of your first school?"),
        QStringLiteral("In what city were you born?"),
        QStringLiteral("What was your childhood nickname?"),
        QStringLiteral("What is your mother's maiden name?"),
        QStringLiteral("What was the name of your first teacher?"),
        QStringLiteral("What street did you grow up on?"),
        QStringLiteral("What was the model of your first phone?"),
        QStringLiteral("What is the name of your favorite childhood friend?")};
    return list;
}

// Missing keys need no special case for the flags, as flag() turns an undefined value into false.
Summary Summary::of(const QJsonObject &summary)
{
    Summary s;
    s.emailVerified = flag(summary.value(QStringLiteral("is_email_verified")));
    s.twoFactor = flag(summary.value(QStringLiteral("two_factor_enabled")));
    s.hasQuestion = flag(summary.value(QStringLiteral("has_security_question")));
    s.unusedCodes = count(summary.value(QStringLiteral("unused_recovery_codes")));
    // The count comes from its own field and not from the length of the device list read below, so
    // the two can differ.
    s.trustedCount = count(summary.value(QStringLiteral("trusted_devices_count")));
    s.email = textOf(summary.value(QStringLiteral("email")));
    s.question = textOf(summary.value(QStringLiteral("security_question")));
    const QJsonValue questions = summary.value(QStringLiteral("security_questions"));
    if (questions.isArray())
        for (const QJsonValue &q : questions.toArray()) {
            const QString text = textOf(q).trimmed();
            if (!text.isEmpty()) s.questions << text;
        }
    // Blank entries were dropped above, so a list made up of blanks also falls back to the
    // built-in questions and the user has something to choose from.
    if (s.questions.isEmpty()) s.questions = builtInQuestions();
    const QJsonValue devices = summary.value(QStringLiteral("trusted_devices"));
    if (devices.isArray())
        for (const QJsonValue &d : devices.toArray())
            if (d.isObject()) s.devices << d.toObject();
    return s;
}

// Starts at 15 and adds a weight for each item in place; 15 + 20 + 30 + 20 + 15 makes 100. A
// verified email and two-factor login alone give 65. The number of unused codes does not matter as
// long as it is above zero.
int score(const Summary &s)
{
    int total = 15;
    if (s.emailVerified) total += 20;
    if (s.twoFactor) total += 30;
    if (s.hasQuestion) total += 20;
    if (s.unusedCodes > 0) total += 15;
    return qBound(0, total, 100);
}

// Both limits are inclusive. Without two-factor login the score reaches 70 at most, so "Secure"
// takes two-factor login and two of the other three items: the lowest such sum is 15 + 30 + 20 +
// 15 = 80.
Band bandOf(int score)
{
    if (score >= 75)
        return {QStringLiteral("Secure"), settings_colors::secureBand(),
                settings_colors::secureTrack()};
    if (score >= 50)
        return {QStringLiteral("Caution"), settings_colors::cautionBand(),
                settings_colors::cautionTrack()};
    return {QStringLiteral("Risk"), settings_colors::riskBand(), settings_colors::riskTrack()};
}

// Uses the same limit of 75 as the top band in bandOf(); if one moves without the other, the
// heading and the band contradict each other.
QString heading(int score)
{
    return score >= 75 ? QStringLiteral("Your account security is strong")
                       : QStringLiteral("Your account security needs attention");
}

// Lists the same four conditions that score() gives points for, so four ticks go with a score of
// 100.
QList<ChecklistItem> checklist(const Summary &s)
{
    return {{QStringLiteral("Email verified"), s.emailVerified},
            {QStringLiteral("Authenticator enabled"), s.twoFactor},
            {QStringLiteral("Security question saved"), s.hasQuestion},
            {QStringLiteral("Recovery codes available"), s.unusedCodes > 0}};
}

QString remainingLine(int left)
{
    if (left <= 0) return QStringLiteral("Great job. You are following security best practices.");
    // The second argument is the plural ending: 1 gives "1 security item left to complete." and 3
    // gives "3 security items left to complete."
    return QStringLiteral("%1 security item%2 left to complete.")
        .arg(left)
        .arg(left == 1 ? QString() : QStringLiteral("s"));
}

// The order of the tests matters. Android browsers also name Linux in their user agent, and iPhone
// and iPad ones contain "like Mac OS X", so the narrower names have to be tried before "mac" and
// "linux".
QString sessionLabel(const QJsonObject &session)
{
    const QString agent = textOf(session.value(QStringLiteral("user_agent"))).toLower();
    if (agent.contains(QLatin1String("android"))) return QStringLiteral("Android device");
    if (agent.contains(QLatin1String("iphone"))) return QStringLiteral("iPhone");
    if (agent.contains(QLatin1String("ipad"))) return QStringLiteral("iPad");
    if (agent.contains(QLatin1String("windows"))) return QStringLiteral("Windows device");
    if (agent.contains(QLatin1String("mac"))) return QStringLiteral("Mac device");
    if (agent.contains(QLatin1String("linux"))) return QStringLiteral("Linux device");
    return QStringLiteral("Session device");
}

// The default label stands in for a missing or null field; other values, an empty string included,
// go through textOf().
QString deviceLabel(const QJsonObject &device)
{
    const QJsonValue v = device.value(QStringLiteral("device_label"));
    if (v.isUndefined() || v.isNull()) return QStringLiteral("Trusted device");
    return textOf(v);
}

QString location(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("ip_address"));
    if (v.isUndefined() || v.isNull()) return QStringLiteral("Unknown IP");
    return textOf(v);
}

// Gives local time to the minute: 10:00 UTC reads 12:00 on a computer set to UTC+2. Blank text
// gives "Never", and text that is not an ISO date is returned as it came, so the user still sees
// what was stored.
QString lastActive(const QJsonValue &value)
{
    const QString text = textOf(value).trimmed();
    if (text.isEmpty()) return QStringLiteral("Never");
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Second attempt with the plain ISO form, for text that the first format did not accept.
    if (!when.isValid()) when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid()) return text;
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An id that count() reads as 0 is treated as no id, since there would be nothing to name in a
// request to revoke the row.
bool revocable(const QJsonObject &row)
{
    return flag(row.value(QStringLiteral("is_active"))) &&
           count(row.value(QStringLiteral("id"))) != 0;
}

} // namespace security_rules

namespace profile_rules {

// The base test for an empty field in this namespace: blank text and the exact word "null" give
// the fallback, and other text comes back trimmed. The comparison is case-sensitive, so "Null" is
// kept as a value.
QString value(const QJsonValue &v, const QString &fallback)
{
    const QString text = textOf(v).trimmed();
    if (text.isEmpty() || text == QLatin1String("null")) return fallback;
    return text;
}

// Turns a stored code into words for display: "dark_BLUE-mode" becomes "Dark Blue Mode". Runs of
// underscores, hyphens and spaces count as one gap, and letters after the first of a word are
// lowered.
QString label(const QJsonValue &v, const QString &fallback)
{
    QString text = value(v, QString());
    if (text.isEmpty()) return fallback;
    static const QRegularExpression dashes(QStringLiteral("[_-]+"));
    text.replace(dashes, QStringLiteral(" "));
    QStringList words;
    for (const QString &w :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString lower = w.toLower();
        words << lower.left(1).toUpper() + lower.mid(1);
    }
    return words.join(QLatin1Char(' '));
}

// Unlike flag() in security_rules this trims the text, so " true " counts as true. Null and
// missing values become the word "null" and so end up false.
bool asBool(const QJsonValue &v)
{
    if (v.isBool()) return v.toBool();
    const QString text = v.isNull() || v.isUndefined() ? QStringLiteral("null") : textOf(v);
    return text.trimmed().toLower() == QLatin1String("true");
}

// Counts six filled fields and two flags, each worth one eighth of 100.
int score(const QJsonObject &p)
{
    int count = 0;
    for (const char *key : {"full_name", "username", "email", "phone", "gender", "business_name"})
        count += value(p.value(QLatin1String(key)), QString()).isEmpty() ? 0 : 1;
    count += asBool(p.value(QStringLiteral("is_email_verified"))) ? 1 : 0;
    count += asBool(p.value(QStringLiteral("is_approved"))) ? 1 : 0;
    // Integer arithmetic that rounds halves up: 7 of 8 is 87.5, and (1400 + 8) / 16 gives 88; 6
    // gives 75 and 5 gives 63. A full count gives 1608 / 16 = 100.
    return qBound(0, (count * 200 + 8) / 16, 100);
}

// Given the steps of score(), 85 takes at least seven of the eight points and 65 takes six. Seven
// points with nothing missing read "Complete"; the same 88 with one missing item reads "Almost
// complete"; five points, or 63, read "Needs details".
QString status(int score, int missing)
{
    if (score >= 85 && missing <= 0) return QStringLiteral("Complete");
    if (score >= 85) return QStringLiteral("Almost complete");
    if (score >= 65) return QStringLiteral("Almost complete");
    return QStringLiteral("Needs details");
}

// Leaves out the business name and the approval although score() counts them. A profile that lacks
// just the approval therefore scores 88 with nothing missing, which status() calls "Complete".
QStringList missing(const QJsonObject &p)
{
    QStringList out;
    const QList<QPair<const char *, const char *>> fields{{"full_name", "full name"},
                                                          {"username", "username"},
                                                          {"email", "email"},
                                                          {"phone", "phone"},
                                                          {"gender", "gender"}};
    for (const auto &f : fields)
        if (value(p.value(QLatin1String(f.first)), QString()).isEmpty())
            out << QString::fromLatin1(f.second);
    if (!asBool(p.value(QStringLiteral("is_email_verified"))))
        out << QStringLiteral("email verification");
    return out;
}

// The first field that is not empty wins, in the order of the list.
QString displayName(const QJsonObject &p)
{
    for (const char *key : {"full_name", "username", "email"}) {
        const QString v = value(p.value(QLatin1String(key)), QString());
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("User");
}

// Takes the first letters of the first two words, so "first middle last" gives "FM" and a single
// word gives one letter. The email is used when both names are blank, and "U" when that is blank
// as well.
QString initials(const QJsonObject &p)
{
    QString source;
    for (const char *key : {"full_name", "username"}) {
        const QString v = textOf(p.value(QLatin1String(key)));
        if (!v.trimmed().isEmpty()) {
            source = v;
            break;
        }
    }
    if (source.isEmpty()) source = textOf(p.value(QStringLiteral("email")));
    const QStringList words =
        source.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("U");
    const auto first = [](const QString &word) {
        // Cuts at a grapheme boundary, so a letter with a combining accent or a character stored
        // as two code units stays whole; left(1) alone could split it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = finder.toNextBoundary();
        return word.left(end > 0 ? end : 1).toUpper();
    };
    QString out = first(words.first());
    if (words.size() > 1) out += first(words.at(1));
    return out;
}

// The same condition as "Complete" in status(), so the headline and the status agree when both get
// the same numbers.
QString headline(int score, int missing)
{
    return score >= 85 && missing <= 0 ? QStringLiteral("Your profile information is complete")
                                       : QStringLiteral("Your profile needs a few details");
}

// Takes the number of missing items, not the score: 0 or less gives the closing sentence, and 1
// drops the plural "s".
QString remainingLine(int missing)
{
    if (missing <= 0) return QStringLiteral("Your account identity is ready for daily operations.");
    return QStringLiteral("%1 profile item%2 left to complete.")
        .arg(missing)
        .arg(missing == 1 ? QString() : QStringLiteral("s"));
}

QList<DetailItem> personalItems(const QJsonObject &p)
{
    return {
        {QStringLiteral("person"), QStringLiteral("Full name"), value(p.value("full_name"))},
        {QStringLiteral("alternate_email"), QStringLiteral("Username"), value(p.value("username"))},
        {QStringLiteral("wc"), QStringLiteral("Gender"), label(p.value("gender"))},
        {QStringLiteral("image"), QStringLiteral("Profile image"),
         value(p.value("profile_image"), QString()).isEmpty() ? QStringLiteral("Not set")
                                                              : QStringLiteral("Uploaded")}};
}

QList<DetailItem> contactItems(const QJsonObject &p)
{
    return {{QStringLiteral("mail"), QStringLiteral("Email"), value(p.value("email"))},
            {QStringLiteral("phone"), QStringLiteral("Phone"), value(p.value("phone"))}};
}

// The display settings are shown in words: a missing flag reads "Standard" or "Off", and a missing
// dashboard mode reads "Lite", in line with the default in Edits::of().
QList<DetailItem> accountItems(const QJsonObject &p)
{
    const auto onOff = [](bool on, const char *yes, const char *no) {
        return QString::fromLatin1(on ? yes : no);
    };
    return {
        {QStringLiteral("admin_panel_settings"), QStringLiteral("Role"), label(p.value("role"))},
        {QStringLiteral("storefront"), QStringLiteral("Business"), value(p.value("business_name"))},
        {QStringLiteral("palette"), QStringLiteral("Theme"), label(p.value("theme_name"))},
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard mode"),
         label(p.value("dashboard_mode"), QStringLiteral("Lite"))},
        {QStringLiteral("payments"), QStringLiteral("Money display"),
         onOff(asBool(p.value("compact_money_display")), "Compact", "Standard")},
        {QStringLiteral("currency_exchange"), QStringLiteral("Auto exchange"),
         onOff(asBool(p.value("auto_exchange_money_display")), "On", "Off")}};
}

// Missing flags read "Off", since asBool() gives false for them.
QList<DetailItem> securityItems(const QJsonObject &p)
{
    const auto onOff = [&p](const char *key) {
        return asBool(p.value(QLatin1String(key))) ? QStringLiteral("On") : QStringLiteral("Off");
    };
    return {
        {QStringLiteral("verified"), QStringLiteral("Email verified"), onOff("is_email_verified")},
        {QStringLiteral("phonelink_lock"), QStringLiteral("Two-step verification"),
         onOff("two_factor_enabled")},
        {QStringLiteral("help"), QStringLiteral("Security question"),
         onOff("has_security_question")},
        {QStringLiteral("how_to_reg"), QStringLiteral("Account approved"), onOff("is_approved")}};
}

// Fills the form from the stored profile. The password and the code are not read from it; they are
// for the user to type.
Edits Edits::of(const QJsonObject &p)
{
    Edits e;
    e.fullName = textOf(p.value(QStringLiteral("full_name")));
    e.username = textOf(p.value(QStringLiteral("username")));
    e.email = textOf(p.value(QStringLiteral("email")));
    e.phone = textOf(p.value(QStringLiteral("phone")));
    const QString gender = textOf(p.value(QStringLiteral("gender"))).toLower();
    // A stored gender other than these two becomes an empty string, which changedBody() takes as
    // no choice and does not send.
    e.gender =
        gender == QLatin1String("male") || gender == QLatin1String("female") ? gender : QString();
    // Anything but "pro" becomes "lite", so the form has one of two known modes even when the
    // field is missing.
    e.dashboardMode = textOf(p.value(QStringLiteral("dashboard_mode"))).trimmed().toLower() ==
                              QLatin1String("pro")
                          ? QStringLiteral("pro")
                          : QStringLiteral("lite");
    return e;
}

// Ignores letter case and outer spaces, so retyping the same address in capitals is no change and
// does not bring the password into the request.
bool emailChanged(const Edits &edits, const QJsonObject &profile)
{
    return edits.email.trimmed().toLower() !=
           textOf(profile.value(QStringLiteral("email"))).trimmed().toLower();
}

// Collects the fields that differ from the stored profile, so an unchanged form gives an empty
// object. Text is compared and sent trimmed; a text field the user has emptied is sent as an empty
// string.
QJsonObject changedBody(const Edits &e, const QJsonObject &profile)
{
    // Comparing with Edits::of() and not with the raw JSON gives both sides the same defaults:
    // with no stored dashboard mode and "lite" in the form, nothing is sent.
    const Edits stored = Edits::of(profile);
    QJsonObject body;
    if (e.fullName.trimmed() != stored.fullName.trimmed())
        body.insert(QStringLiteral("full_name"), e.fullName.trimmed());
    if (e.username.trimmed() != stored.username.trimmed())
        body.insert(QStringLiteral("username"), e.username.trimmed());
    // A new email travels with the password, sent exactly as typed because spaces may belong to
    // it. The code is added when it is not blank. Without an email change neither of the two
    // enters the body.
    if (emailChanged(e, profile)) {
        body.insert(QStringLiteral("email"), e.email.trimmed().toLower());
        body.insert(QStringLiteral("password"), e.password);
        if (!e.code.trimmed().isEmpty()) body.insert(QStringLiteral("code"), e.code.trimmed());
    }
    if (e.phone.trimmed() != stored.phone.trimmed())
        body.insert(QStringLiteral("phone"), e.phone.trimmed());
    if (e.dashboardMode != stored.dashboardMode)
        body.insert(QStringLiteral("dashboard_mode"), e.dashboardMode);
    // An empty gender is skipped, so a stored one can be changed here but not cleared.
    if (!e.gender.isEmpty() && e.gender != stored.gender)
        body.insert(QStringLiteral("gender"), e.gender);
    return body;
}

} // namespace profile_rules

} // namespace mirvanto
