/*
 * Gives the expenses pages their money display and works out what a row is worth in the base
 * currency. The scope widget wraps a shared display scope and, on each change, copies its data
 * before emitting its own signal. Widgets below find the scope through their ancestors, take a
 * snapshot by value, and watch for changes to know when to take another.
 */
#include "features/admin/expenses/expenses_currency.h"

#include "core/utils/lenient.h"
#include "platform/ancestor_watch.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QVBoxLayout>

namespace mirvanto {

namespace {

// None for an absent or null value and for a blank text; else the amount as
// lenient::toDecimalStrippingCommasOrNull reads it, a text read once.
std::optional<Decimal> presentAmount(const QJsonObject &row, QLatin1String key)
{
    // A number goes through the lenient reader; a text is tested for blank first, so "  " counts
    // as absent while "1,250.50" loses its comma and reads as 1250.50.
    const QJsonValue v = row.value(key);
    if (!v.isString()) return lenient::toDecimalStrippingCommasOrNull(v);
    const QString text = v.toString();
    if (QStringView(text).trimmed().isEmpty()) return std::nullopt;
    return Decimal::parse(text, Decimal::Commas::Strip);
}

} // namespace

std::optional<Decimal> ExpensesCurrencyData::baseAmountOfRow(const QJsonObject &row) const
{
    // Presence decides, not size: a base amount of 0 is returned as 0 and does not fall through to
    // the next key.
    if (auto base = presentAmount(row, QLatin1String("amount_base"))) return base;
    if (auto base = presentAmount(row, QLatin1String("amount_usd"))) return base;
    const QString currency =
        display.normalizeCode(lenient::toTrimmedString(row.value(QLatin1String("currency"))));
    // Nothing is converted here: with base KES, a row holding only 40 in USD gives none, not 40.
    if (currency == display.baseCurrencyLabel()) return presentAmount(row, QLatin1String("amount"));
    return std::nullopt;
}

ExpensesCurrencyScope::ExpensesCurrencyScope(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("expensesCurrencyScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_display = new TilloraCurrencyDisplayScope(child, this);
    m_display->setKeepLastGoodOnFailure(true);
    layout->addWidget(m_display);
    connect(m_display, &TilloraCurrencyDisplayScope::changed, this, [this] {
        m_data.display = m_display->data();
        Q_EMIT changed();
    });
}

void ExpensesCurrencyScope::setChild(QWidget *child)
{
    m_display->setChild(child);
}

QWidget *ExpensesCurrencyScope::child() const
{
    return m_display->child();
}

ExpensesCurrencyScope *ExpensesCurrencyScope::find(const QWidget *widget)
{
    return nearestAncestor<ExpensesCurrencyScope>(widget);
}

void ExpensesCurrencyScope::watch(QWidget *widget, std::function<void()> onChanged)
{
    watchNearestAncestor<ExpensesCurrencyScope>(widget, std::move(onChanged));
}

ExpensesCurrencyData ExpensesCurrency::of(const QWidget *widget)
{
    const ExpensesCurrencyScope *scope = ExpensesCurrencyScope::find(widget);
    return scope ? scope->data() : ExpensesCurrencyData{};
}

} // namespace mirvanto
