#pragma once

#include "core/money/decimal.h"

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

// The arithmetic and the texts of a cash count. Amounts are exact (`Decimal`), each read
// rounded once to the cent of its own currency; only the conversion of another currency into
// the base one applies a rate, and its sum is rounded once, to the cent.
class DailyCountFigures
{
public:
    DailyCountFigures() = delete;

    // A rate as the server gave it. `Divide`: units of the currency per base unit (the count's
    // own form); `Multiply`: base units per unit of the currency (a reverse quote), kept as it
    // came instead of a rounded inverse.
    struct Rate
    {
        Decimal value;
        Decimal::RateDirection toBase = Decimal::RateDirection::Divide;

        bool isUsable() const { return value.isPositive(); }
        // `amount` of the currency in base units; invalid for an unusable rate.
        Decimal baseOf(Decimal amount) const { return Decimal::convert(amount, value, toBase); }
        // Units of the currency per base unit: the figure shown and written in a count.
        Decimal perBase() const;
    };
    using Rates = QHash<QString, Rate>;

    // ---- Reading and writing amounts ------------------------------------------------------

    // Keeps digits, "." and "-".
    static QString sanitize(const QString &text);
    // The sanitized text rounded to the cent, halves away from zero; 0 when it does not read
    // ("1.2.3", a lone "-").
    static Decimal parseAmount(const QString &text);
    // A server figure rounded to the cent: a number as it is, a text parsed (commas not
    // allowed); 0 otherwise.
    static Decimal amountOf(const QJsonValue &value);
    static std::optional<Decimal> amountOrNull(const QJsonValue &value);
    // "1,234.50", or "1,235" for a currency without decimals; a leading "-" when negative.
    static QString formatForCcy(const QString &code, Decimal amount);
    // "0.00" with no grouping: "1250.00", "-3.50".
    static QString fmt2(Decimal amount);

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
        Decimal amount;
    };
    struct Totals
    {
        QMap<QString, Decimal> perCurrency; // every enabled code
        Decimal counted;                    // in the base currency, to the cent
        QStringList missingFx;              // non-zero totals without a rate
    };
    static Totals totals(const QList<BucketAmount> &amounts, const QStringList &enabled,
                         const QString &base, const Rates &rates);
    // Currencies of buckets that hold money and have no rate, in order of first appearance.
    static QStringList missingFxForAmounts(const QList<BucketAmount> &amounts, const QString &base,
                                           const Rates &rates);
    // "Over", "Balanced" or "Short".
    static QString varianceLabel(Decimal variance);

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

    // A rate per unit of the base as the count shows it: whole units from 100 ("8,500"), two
    // decimals from 1 ("57.25"), and below 1 up to six decimals, at least two ("0.007728",
    // "0.92"), so a rate under one never reads as 0.01 or 0.00.
    static QString rateText(Decimal rate);

    // "FX: 1 USD = 8,500 SLSH | missing KES", or "FX rates: N/A".
    static QString fxSummary(const QString &base, const QStringList &enabled, const Rates &rates,
                             const QHash<QString, QString> &sources, const QStringList &missing);

    // The server's text of a failed request, else `fallback`.
    static QString extractErrorMessage(const std::exception_ptr &error, const QString &fallback);
};

} // namespace mirvanto
