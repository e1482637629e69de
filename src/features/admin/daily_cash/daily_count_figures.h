#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace mirvanto {

// The arithmetic and the texts of a cash count. Amounts are held exactly, as whole hundredths
// ("cents") of their own currency; only the conversion of another currency into the base one
// divides by a rate, and its sum is rounded once, to the cent.
class DailyCountFigures
{
public:
    DailyCountFigures() = delete;

    // ---- Reading and writing amounts ------------------------------------------------------

    // Keeps digits, "." and "-".
    static QString sanitize(const QString &text);
    // The sanitized text as hundredths, halves away from zero; 0 when it does not read
    // ("1.2.3", a lone "-").
    static qint64 parseCents(const QString &text);
    // A server figure: a number as it is, a text parsed (commas not allowed); 0 otherwise.
    static qint64 centsOf(const QJsonValue &value);
    static std::optional<qint64> centsOrNull(const QJsonValue &value);
    // Hundredths as a JSON number (1234.5).
    static double toNumber(qint64 cents) { return double(cents) / 100.0; }
    // "1,234.50", or "1,235" for a currency without decimals; a leading "-" when negative.
    static QString formatForCcy(const QString &code, qint64 cents);
    // "0.00" with no grouping: "1250.00", "-3.50".
    static QString fmt2(qint64 cents);

    // ---- Amount entry ---------------------------------------------------------------------

    // The text of an amount input while the user types: commas regrouped, the fraction cut to
    // the currency's decimals, a trailing "." kept; a leading "-" is kept too.
    static QString formatEditingAmount(const QString &raw, const QString &code,
                                       bool trimZeroFraction = false);
    static QString groupIntegerDigits(const QString &digits);
    static int digitCount(const QString &text);
    // The caret in `newText` that keeps the same digits in front of it as `oldCaret` in
    // `oldText`.
    static int caretOffsetAfterAmountFormat(const QString &oldText, int oldCaret,
                                            const QString &newText);

    // ---- Totals ---------------------------------------------------------------------------

    struct BucketAmount
    {
        QString currency; // upper-case
        qint64 cents = 0;
    };
    struct Totals
    {
        QMap<QString, qint64> perCurrency; // every enabled code
        qint64 counted = 0;                // in the base currency
        QStringList missingFx;             // non-zero totals without a rate
    };
    // Rates are units of a currency per one base unit.
    static Totals totals(const QList<BucketAmount> &amounts, const QStringList &enabled,
                         const QString &base, const QHash<QString, double> &rates);
    // Currencies of buckets that hold money and have no rate, in order of first appearance.
    static QStringList missingFxForAmounts(const QList<BucketAmount> &amounts, const QString &base,
                                           const QHash<QString, double> &rates);
    // "Over", "Balanced" or "Short".
    static QString varianceLabel(qint64 varianceCents);

    // ---- Counts and sessions --------------------------------------------------------------

    // The first draft, else the first approved, else the first count; none for no counts.
    static std::optional<QJsonObject> pickBestCount(const QList<QJsonObject> &counts);
    // A whole number, a number truncated, or a text of one; none otherwise.
    static std::optional<qint64> asInt(const QJsonValue &value);
    static QString sessionTitle(const QJsonObject &session);
    static QString sessionSubtitle(const QJsonObject &session);
    // The day of an ISO 8601 timestamp: in UTC for a zoned one, as written otherwise.
    static std::optional<QDate> openingDay(const QJsonValue &openedAt);
    // "h:mma" of an "HH:mm" text, lower-cased; the text unchanged when it is no time.
    static QString twelveHour(const QString &time);

    // "FX: 1 USD = 8,500 SLSH | missing KES", or "FX rates: N/A".
    static QString fxSummary(const QString &base, const QStringList &enabled,
                             const QHash<QString, double> &rates,
                             const QHash<QString, QString> &sources, const QStringList &missing);

    // The server's text of a failed request, else `fallback`.
    static QString extractErrorMessage(const std::exception_ptr &error, const QString &fallback);
};

} // namespace mirvanto
