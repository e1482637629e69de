/*
 * Derives the display texts and tag colours of a stock movement from its JSON row. Type codes are
 * looked up in one static table for both label and colour, dates and times both come from
 * effectiveAt(), and the product label goes through a chain of fallback fields. Missing or
 * unreadable dates and products give "-" instead of an error, so a row can be drawn without being
 * checked first.
 */
#include "features/admin/inventory/pages/movement_row_text.h"

#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

namespace mirvanto::movement_text {

namespace {

// Holds the theme role and not a finished colour: the table is built once, while typeColor()
// resolves the role on each call.
struct TypeLook
{
    QString label;
    ThemeRole role;
};

// The keys are upper case, so callers trim and upper-case a code before looking it up.
const QHash<QString, TypeLook> &looks()
{
    static const QHash<QString, TypeLook> table{
        {QStringLiteral("PURCHASE_IN"), {QStringLiteral("Purchase In"), ThemeRole::success}},
        {QStringLiteral("SALE_OUT"), {QStringLiteral("Sale Out"), ThemeRole::danger}},
        {QStringLiteral("SALE_RETURN_IN"), {QStringLiteral("Sale Return"), ThemeRole::success}},
        {QStringLiteral("TRANSFER_IN"), {QStringLiteral("Transfer In"), ThemeRole::info}},
        {QStringLiteral("TRANSFER_OUT"), {QStringLiteral("Transfer Out"), ThemeRole::info}},
        {QStringLiteral("ADJUSTMENT_IN"), {QStringLiteral("Adjustment In"), ThemeRole::warning}},
        {QStringLiteral("ADJUSTMENT_OUT"), {QStringLiteral("Adjustment Out"), ThemeRole::warning}},
        {QStringLiteral("CONSUMPTION_OUT"), {QStringLiteral("Consumption"), ThemeRole::danger}},
    };
    return table;
}

// Takes strings alone; other kinds, blanks and unreadable stamps give an invalid time. The result
// is converted to local time, which can move the day: "2025-03-07T23:30:00Z" falls on 2025-03-08
// at UTC+2.
QDateTime parseStamp(const QJsonValue &value)
{
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.isEmpty()) return {};
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    return at.isValid() ? at.toLocalTime() : QDateTime();
}

// Missing and null become an empty text, so the fallback chains in productLabel() can go by
// isEmpty() alone.
QString trimmedText(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) return {};
    return lenient::textForm(value).trimmed();
}

} // namespace

QString typeLabel(const QString &moveType)
{
    const auto it = looks().constFind(moveType.trimmed().toUpper());
    if (it != looks().constEnd()) return it->label;
    // Works on a copy, since replace() changes the string in place; the letter case stays as
    // received, so "stock_count" reads "stock count".
    return QString(moveType).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QColor typeColor(const QString &moveType)
{
    const auto it = looks().constFind(moveType.trimmed().toUpper());
    return it != looks().constEnd() ? roleColor(it->role) : QColor();
}

// These are filter values, not the row codes of looks(): "TRANSFER" and "ADJUSTMENT" have no entry
// there, where the in and out directions are separate codes.
const QList<QPair<QString, QString>> &typeChoices()
{
    static const QList<QPair<QString, QString>> choices{
        {QStringLiteral("All Types"), QString()},
        {QStringLiteral("Purchase In"), QStringLiteral("PURCHASE_IN")},
        {QStringLiteral("Sale Out"), QStringLiteral("SALE_OUT")},
        {QStringLiteral("Sale Return In"), QStringLiteral("SALE_RETURN_IN")},
        {QStringLiteral("Transfer"), QStringLiteral("TRANSFER")},
        {QStringLiteral("Adjustment"), QStringLiteral("ADJUSTMENT")},
        {QStringLiteral("Service Consumption"), QStringLiteral("CONSUMPTION_OUT")},
    };
    return choices;
}

QDateTime effectiveAt(const QJsonObject &row)
{
    const QJsonValue effective = row.value(QStringLiteral("effective_at"));
    // A value that is present decides the result even if it cannot be parsed; "created_at" stands
    // in just for a missing or null one.
    if (!effective.isUndefined() && !effective.isNull()) return parseStamp(effective);
    return parseStamp(row.value(QStringLiteral("created_at")));
}

QString dateText(const QJsonObject &row)
{
    const QDateTime at = effectiveAt(row);
    return at.isValid() ? at.date().toString(Qt::ISODate) : QStringLiteral("-");
}

QString timeText(const QJsonObject &row)
{
    const QDateTime at = effectiveAt(row);
    // The C locale keeps the AM and PM marks in English whatever the system language is.
    return at.isValid() ? QLocale::c().toString(at.time(), QStringLiteral("h:mm AP"))
                        : QStringLiteral("-");
}

// "product" may be an object or a bare id, and the row's own fields win over the nested ones. With
// "sku" set to "SKU-1" and a nested name "Cola" the label is "Cola | SKU-1".
QString productLabel(const QJsonObject &row)
{
    const QJsonValue product = row.value(QStringLiteral("product"));
    const QJsonObject nested = product.isObject() ? product.toObject() : QJsonObject();
    QString name = trimmedText(row.value(QStringLiteral("product_name")));
    if (name.isEmpty()) name = trimmedText(nested.value(QStringLiteral("name")));
    if (name.isEmpty()) name = trimmedText(nested.value(QStringLiteral("product_name")));
    QString code = trimmedText(row.value(QStringLiteral("sku")));
    if (code.isEmpty()) code = trimmedText(nested.value(QStringLiteral("sku")));
    if (!name.isEmpty() && !code.isEmpty()) return name + QStringLiteral(" | ") + code;
    if (!name.isEmpty()) return name;
    if (!code.isEmpty()) return code;
    if (product.isUndefined() || product.isNull()) return QStringLiteral("-");
    if (product.isObject()) {
        const QJsonValue id = nested.value(QStringLiteral("id"));
        return id.isUndefined() || id.isNull() ? QStringLiteral("-")
                                               : QStringLiteral("Product #") + trimmedText(id);
    }
    // Here "product" is neither missing, null nor an object, so it is taken as the id itself.
    return QStringLiteral("Product #") + trimmedText(product);
}

QString appliedText(const QJsonObject &row)
{
    const QJsonValue applied = row.value(QStringLiteral("applied"));
    // The text is compared exactly, so "True" or " true " counts as not applied.
    const bool set = applied == QJsonValue(true) ||
                     (applied.isString() && applied.toString() == QStringLiteral("true")) ||
                     (applied.isDouble() && applied.toDouble() == 1.0);
    return set ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace mirvanto::movement_text
