#pragma once

#include "features/admin/settings/models/detail_item.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvanto {

// The signed-in user's security summary as the security centre reads it.
namespace security_rules {

// True for the boolean true or a text that reads "true" in any letter case.
bool flag(const QJsonValue &value);
// A whole decimal number from the value's text; anything else (also "3.0") counts 0.
qint64 count(const QJsonValue &value);

const QStringList &builtInQuestions();

struct Summary
{
    bool emailVerified = false;
    bool twoFactor = false;
    bool hasQuestion = false;
    qint64 unusedCodes = 0;
    qint64 trustedCount = 0;
    QString email;
    QString question;
    QStringList questions;
    QList<QJsonObject> devices;

    static Summary of(const QJsonObject &summary);
};

int score(const Summary &s);
struct Band
{
    QString label;
    QColor colour;
    QColor track;
};
Band bandOf(int score);
QString heading(int score);

struct ChecklistItem
{
    QString label;
    bool done = false;
};
QList<ChecklistItem> checklist(const Summary &s);
QString remainingLine(int left);

// A row of the sessions or trusted devices lists.
QString sessionLabel(const QJsonObject &session);
QString deviceLabel(const QJsonObject &device);
QString location(const QJsonObject &row);
// "2025-03-07 14:05" in local time for an ISO date-time; "Never" for blank; else as it came.
QString lastActive(const QJsonValue &value);
// A row may be revoked when it is active and has a usable id.
bool revocable(const QJsonObject &row);

} // namespace security_rules

// The signed-in user's profile as the profile page reads it.
namespace profile_rules {

QString value(const QJsonValue &v, const QString &fallback = QStringLiteral("-"));
QString label(const QJsonValue &v, const QString &fallback = QStringLiteral("-"));
bool asBool(const QJsonValue &v);

int score(const QJsonObject &profile);
// Complete only once nothing is left to complete, whatever the score.
QString status(int score, int missing);
QStringList missing(const QJsonObject &profile);
QString displayName(const QJsonObject &profile);
QString initials(const QJsonObject &profile);
QString headline(int score, int missing);
QString remainingLine(int missing);

using DetailItem = mirvanto::DetailItem;
QList<DetailItem> personalItems(const QJsonObject &p);
QList<DetailItem> contactItems(const QJsonObject &p);
QList<DetailItem> accountItems(const QJsonObject &p);
QList<DetailItem> securityItems(const QJsonObject &p);

// What the edit form holds.
struct Edits
{
    QString fullName;
    QString username;
    QString email;
    QString phone;
    QString gender; // "", "male" or "female"
    QString dashboardMode = QStringLiteral("lite");
    QString password;
    QString code;

    static Edits of(const QJsonObject &profile);
};
bool emailChanged(const Edits &edits, const QJsonObject &profile);
// Only the fields that differ from the loaded profile (the e-mail change with its password
// and code).
QJsonObject changedBody(const Edits &edits, const QJsonObject &profile);

} // namespace profile_rules

} // namespace mirvanto
