/*
 * Reads the loosely typed JSON of a stock count into the texts, colours and numbers shown for it,
 * and turns quantities into edit text and JSON numbers. The functions keep no state between calls,
 * so they can be called in any order. Fields go through the lenient helpers and each display text
 * has a fallback, so a sparse count still gives a title and a warehouse text. Statuses are
 * compared trimmed and upper-cased, with a branch for unknown ones. Quantities and values stay in
 * Decimal until quantityJson() writes them out.
 */
#include "features/admin/inventory/documents/count_text.h"

#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/inventory/inventory_module_theme.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace mirvanto::count_text {

namespace {

QColor atAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Lower-cases and makes each run of whitespace one space, so "Stock   Count #12" matches "stock
// count #12". The pattern is static and is built only on the first call.
QString collapsed(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.trimmed().toLower().replace(spaces, QStringLiteral(" "));
}

} // namespace

bool isGeneratedTitle(const QString &text, const QString &idText)
{
    // Without this, a bare "count #" would match an empty id and be taken for a generated title.
    if (idText.isEmpty()) return false;
    const QString plain = collapsed(text);
    const QString id = idText.toLower();
    return plain == QStringLiteral("stock count #") + id || plain == QStringLiteral("count #") + id;
}

QString title(const QJsonObject &count, std::optional<qint64> fallbackId)
{
    QString idText = lenient::textForm(count.value(QStringLiteral("id")));
    // The fallback id only helps to recognise a generated name and is not shown itself: "Count
    // #12" without an "id" but with fallback 12 is skipped.
    if (idText.isEmpty() && fallbackId) idText = QString::number(*fallbackId);
    for (const char *key : {"count_name", "name", "title", "reference", "note", "display_name"}) {
        const QString text = lenient::textForm(count.value(QLatin1String(key))).trimmed();
        if (!text.isEmpty() && !isGeneratedTitle(text, idText)) return text;
    }
    return QStringLiteral("Stock Count");
}

QString warehouseText(const QJsonObject &count)
{
    const QString name = lenient::textForm(count.value(QStringLiteral("warehouse_name"))).trimmed();
    if (!name.isEmpty()) return name;
    const QJsonValue warehouse = count.value(QStringLiteral("warehouse"));
    if (warehouse.isObject()) {
        // A warehouse object settles the answer here: without a name in it the result is "-", and
        // its other fields are not tried.
        const QString inner = lenient::textForm(warehouse.toObject().value(QStringLiteral("name")));
        return inner.isEmpty() ? QStringLiteral("-") : inner;
    }
    if (const auto id = lenient::toInt64OrNull(warehouse))
        return QStringLiteral("Warehouse #%1").arg(*id);
    return QStringLiteral("-");
}

QString status(const QJsonObject &count)
{
    return lenient::textForm(count.value(QStringLiteral("status"))).trimmed().toUpper();
}

QString listLabel(const QJsonObject &count)
{
    const QJsonValue label = count.value(QStringLiteral("status_label"));
    // A label that is present wins even when it is blank; only a missing or null one gives way to
    // the raw status.
    if (!label.isUndefined() && !label.isNull()) return lenient::textForm(label);
    return lenient::textForm(count.value(QStringLiteral("status")));
}

// These colours differ from detailLook() on purpose of place: DRAFT is the warning colour here but
// grey there, and REVIEW is `secondary` here but the warning colour there. A change to one does
// not reach the other.
QColor listColor(const QString &status, const QColor &secondary, const QColor &muted)
{
    const QString s = status.trimmed().toUpper();
    if (s == QStringLiteral("DRAFT")) return theme_role::warning();
    if (s == QStringLiteral("COUNTING")) return theme_role::info();
    if (s == QStringLiteral("REVIEW")) return secondary;
    if (s == QStringLiteral("APPLIED")) return theme_role::success();
    return muted;
}

StatusLook detailLook(const QString &rawStatus)
{
    const QColor ink = inventoryPillInk();
    const QString s = rawStatus.trimmed().toUpper();
    if (s == QStringLiteral("DRAFT"))
        return {QStringLiteral("Draft"), ink, atAlpha(inventoryQuietGrey(), 0.18)};
    if (s == QStringLiteral("COUNTING"))
        return {QStringLiteral("Counting"), theme_role::info(), atAlpha(theme_role::info(), 0.12)};
    if (s == QStringLiteral("REVIEW"))
        return {QStringLiteral("Review"), theme_role::warning(),
                atAlpha(theme_role::warning(), 0.15)};
    if (s == QStringLiteral("APPLIED"))
        return {QStringLiteral("Applied"), theme_role::success(),
                atAlpha(theme_role::success(), 0.15)};
    // An unknown status keeps its text as received, neither trimmed nor upper-cased, in the
    // colours of a draft.
    return {rawStatus, ink, atAlpha(inventoryQuietGrey(), 0.18)};
}

Decimal listNumber(const QJsonValue &value)
{
    if (value.isDouble()) return Decimal::fromJson(value).value_or(Decimal());
    // "1,250.50" is parsed as 1250.50. A text that does not parse counts as 0, so one bad field
    // cannot stop a sum.
    const QString text = lenient::textForm(value).remove(QLatin1Char(',')).trimmed();
    return Decimal::parse(text).value_or(Decimal());
}

Decimal countedValueTotal(const QJsonObject &count)
{
    const QJsonValue items = count.value(QStringLiteral("items"));
    if (!items.isArray()) return Decimal();
    Decimal total;
    for (const QJsonValue &item : items.toArray()) {
        if (!item.isObject()) continue;
        const QJsonObject line = item.toObject();
        Decimal value =
            listNumber(lenient::firstPresent(line, {"counted_value", "qty_counted_value"}));
        // A missing, unreadable or real 0 value look alike by now, so all three take the product:
        // 3 counted at a cost of 2.50 adds 7.50.
        if (value.isZero()) {
            const Decimal qty = listNumber(lenient::firstPresent(line, {"qty_counted", "counted"}));
            const Decimal cost =
                listNumber(lenient::firstPresent(line, {"avg_cost", "unit_cost", "cost"}));
            value = qty * cost;
        }
        total += value;
    }
    return total;
}

std::optional<Decimal> parseQuantity(const QString &text)
{
    const QString plain = QString(text).remove(QLatin1Char(',')).trimmed();
    if (plain.isEmpty()) return std::nullopt;
    const std::optional<Decimal> qty = Decimal::parse(plain);
    // Blank, unreadable, zero and negative texts all end as none, so the caller cannot tell them
    // apart.
    if (!qty || !qty->isValid() || !qty->isPositive()) return std::nullopt;
    return qty;
}

QString formatQuantity(const QString &text)
{
    const QString plain = QString(text).remove(QLatin1Char(',')).trimmed();
    const std::optional<Decimal> qty = Decimal::parse(plain);
    if (!qty || !qty->isValid()) return {};
    // Grouped, at most four decimals and no trailing zeros.
    const QString fixed = qty->fixed(4);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString whole = fixed.left(point);
    QString fraction = fixed.mid(point + 1);
    // "5000" shrinks to "5" and "0000" to nothing, in which case the point is left out below as
    // well.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // The sign is set aside while grouping; otherwise "-123" would become "-,123".
    const bool negative = whole.startsWith(QLatin1Char('-'));
    if (negative) whole.remove(0, 1);
    // Working from the right keeps the places still to come unmoved: "1234567" gets a comma at 4,
    // then at 1, giving "1,234,567". Stopping above 0 keeps "123" free of a leading comma.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    QString out = (negative ? QStringLiteral("-") : QString()) + whole;
    if (!fraction.isEmpty()) out += QLatin1Char('.') + fraction;
    return out;
}

QJsonValue quantityJson(const Decimal &qty)
{
    // 12 equals its own truncation and goes out as an integer; 12.5 truncates to 12, differs, and
    // takes the decimal path.
    if (qty == qty.truncated(0)) return QJsonValue(qty.toMinorUnits(0));
    return qty.toJsonNumber(12);
}

} // namespace mirvanto::count_text
