/*
 * Turns decimal texts, dates, names and codes into the strings that the accounting screens show.
 * Functions that take a number as text read it through decimalOf() and work on Decimal, so
 * rounding happens on decimal values. amount() is the base for money() and currencyTotals(), with
 * grouped() adding the commas last. The date functions and auditLabel() share "-" as their sign
 * for nothing to show.
 */
#include "features/admin/accounting/accounting_format.h"

#include "core/money/decimal.h"
#include "core/utils/number_format.h"

#include <QLocale>
#include <QRegularExpression>

namespace mirvanto::accounting_format {

namespace {

Decimal decimalOf(const QString &text)
{
    const auto value = Decimal::parse(text);
    return value && value->isValid() ? *value : Decimal();
}

// The exact text of a value with its whole part grouped by three ("-1234.5" -> "-1,234.5").
QString grouped(const QString &exact)
{
    QString text = exact;
    QString sign;
    // The sign comes off first, as it would otherwise count as a digit and "-123" would become
    // "-,123".
    if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    // Working from the right leaves the positions still to come unchanged: 1234567 gets a comma at
    // 4, then at 1. Stopping at 0 keeps a comma off the front of "123".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return sign + whole + fraction;
}

} // namespace

QString amount(const QString &text)
{
    const Decimal value = decimalOf(text).rounded(2);
    // Tested after rounding, so a value that rounds away to nothing shows as a plain "0" without
    // sign or decimals.
    if (value.isZero()) return QStringLiteral("0");
    return grouped(value.toText());
}

QString money(const QString &text, const QString &base)
{
    // Without a known base the amount stands alone rather than under a currency it is not in.
    if (base.trimmed().isEmpty()) return amount(text);
    return base + QLatin1Char(' ') + amount(text);
}

QString percentOfSales(const QString &value, const QString &sales)
{
    const Decimal total = decimalOf(sales);
    if (total.isZero()) return QStringLiteral("0.00%");
    // The quotient is not rounded before fixed(2): 25 of 200 gives 0.125, then 12.5, shown as
    // "12.50%".
    const Decimal share = decimalOf(value) / total * Decimal::fromInt(100);
    if (!share.isValid()) return QStringLiteral("0.00%");
    return share.fixed(2) + QLatin1Char('%');
}

QString detailDate(const QDate &date)
{
    if (!date.isValid()) return QStringLiteral("-");
    // The C locale keeps the month names English whatever the system language is.
    return QLocale::c().toString(date, QStringLiteral("MMM d, yyyy"));
}

QString detailDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid()) return QStringLiteral("-");
    // Takes the day in the timestamp's own time zone, so the caller must pass local time to show
    // the local day.
    return detailDate(date->date());
}

QString detailDateTime(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid()) return QStringLiteral("-");
    return QLocale::c().toString(*date, QStringLiteral("MMM d, yyyy h:mm AP"));
}

bool isPositive(const QString &text)
{
    return decimalOf(text).isPositive();
}

bool isNegative(const QString &text)
{
    return decimalOf(text).isNegative();
}

QString currencyTotals(const AccountingAmountMap &totals, const QString &base)
{
    if (totals.isEmpty()) return money(QStringLiteral("0"), base);
    QStringList parts;
    for (const auto &entry : totals)
        parts.push_back(entry.first + QLatin1Char(' ') + amount(entry.second));
    return parts.join(QStringLiteral(" | "));
}

QString auditLabel(const std::optional<QString> &name)
{
    if (!name || name->trimmed().isEmpty()) return QStringLiteral("-");
    return *name;
}

QString accountTypeLabel(const QString &code)
{
    if (code == QStringLiteral("CASH_DRAWER")) return QStringLiteral("Cash Drawers");
    if (code == QStringLiteral("SAFE")) return QStringLiteral("Safe / Vault");
    if (code == QStringLiteral("MOBILE_MONEY")) return QStringLiteral("Mobile Money");
    return code;
}

// The limits are tried from the largest down: 2500 misses the first, passes the second and is
// divided to 2.5 before the "K".
QString compactAmount(double x)
{
    if (x >= 1000000) return NumberFormat::formatPattern(x / 1000000, u"0.0") + QLatin1Char('M');
    if (x >= 1000) return NumberFormat::formatPattern(x / 1000, u"0.0") + QLatin1Char('K');
    if (x >= 10) return NumberFormat::formatPattern(x, u"0");
    return NumberFormat::formatPattern(x, u"0.0");
}

QString fixedNumber(const QString &text, int decimals)
{
    return decimalOf(text).fixed(decimals);
}

double chartValue(const QString &text)
{
    return decimalOf(text).toDouble();
}

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = name.trimmed();
    const QStringList words = trimmed.split(blanks, Qt::SkipEmptyParts);
    // A lone "-" counts as no name because that is what auditLabel() gives for one.
    if (words.isEmpty() || trimmed == QStringLiteral("-")) return QStringLiteral("--");
    // Two or more words give the first letters of the first two, and later words are ignored; a
    // single word gives its first two characters.
    QString out = words.first().left(1);
    if (words.size() >= 2)
        out += words.at(1).left(1);
    else if (words.first().size() >= 2)
        out += words.first().mid(1, 1);
    return out.toUpper();
}

} // namespace mirvanto::accounting_format
