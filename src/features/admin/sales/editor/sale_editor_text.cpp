/*
 * Turns amounts into the texts the sale editor shows, puts into input fields and sends to the
 * server. The shown and typed forms all end in grouped(), which rounds, trims zeros, sets the
 * commas and remembers the result. The wire forms skip it, since a request body must not hold
 * commas. How many decimals an amount gets comes from its currency, with six places where a
 * converted price has to keep its exact value.
 */
#include "features/admin/sales/editor/sale_editor_text.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"

#include <algorithm>
#include <map>

namespace mirvanto {

namespace {

// The defaulted comparison orders by value first and then by both limits, which is what the map in
// grouped() needs of its key.
struct GroupedKey
{
    Decimal value;
    int minDecimals = 0;
    int maxDecimals = 0;
    auto operator<=>(const GroupedKey &) const = default;
};

QString groupedText(Decimal v, int minDecimals, int maxDecimals)
{
    QString text = v.fixed(maxDecimals);
    if (text.isEmpty()) return text;
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        qsizetype end = text.size();
        // Drops zeros from the right while more than minDecimals remain: 12.5000 with a minimum of
        // 2 becomes 12.50.
        while (end - point - 1 > minDecimals && text.at(end - 1) == u'0')
            --end;
        // With no decimals left the point goes as well, so 3.00 becomes 3 and not "3.".
        if (end - point - 1 == 0) --end;
        text.truncate(end);
    }
    const qsizetype first = text.startsWith(u'-') ? 1 : 0;
    // Works from right to left, so an inserted comma does not shift the places still to come.
    // Stopping at `first` keeps "-123456" from becoming "-,123,456".
    for (qsizetype i = (point >= 0 ? point : text.size()) - 3; i > first; i -= 3)
        text.insert(i, u',');
    return text;
}

} // namespace

QString SaleEditorText::str(const QJsonValue &v)
{
    return lenient::textForm(v);
}

std::optional<qint64> SaleEditorText::toInt(const QJsonValue &v)
{
    return lenient::toInt64OrNull(v);
}

Decimal SaleEditorText::toDecimal(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommas(v);
}

QString SaleEditorText::grouped(Decimal v, int minDecimals, int maxDecimals)
{
    // Every redraw shows each line's quantity, price, discount and total and the invoice's
    // totals again: the few amounts a screen holds are formatted once.
    thread_local std::map<GroupedKey, QString> known;
    const GroupedKey key{v, minDecimals, maxDecimals};
    if (const auto it = known.find(key); it != known.end()) return it->second;
    const QString text = groupedText(v, minDecimals, maxDecimals);
    // The whole store is emptied at 4096 entries, which bounds its memory. Each thread has its
    // own, so no lock is needed.
    if (known.size() >= 4096) known.clear();
    known.emplace(key, text);
    return text;
}

QString SaleEditorText::fmt2(Decimal v)
{
    return grouped(v, 2, 2);
}

std::optional<QString> SaleEditorText::compactNativeAmount(Decimal v)
{
    // The size is judged without the sign, while the division below keeps it.
    const Decimal a = v.abs();
    qint64 divisor = 0;
    QChar suffix;
    if (a >= Decimal::fromInt(1000000000)) {
        divisor = 1000000000;
        suffix = u'B';
    } else if (a >= Decimal::fromInt(1000000)) {
        divisor = 1000000;
        suffix = u'M';
    } else if (a >= Decimal::fromInt(1000)) {
        divisor = 1000;
        suffix = u'K';
    } else {
        return std::nullopt;
    }
    const Decimal q = v / Decimal::fromInt(divisor);
    // From 100 units up no decimal is shown, below that at most one: 1,550 gives 1.6K and 150,000
    // gives 150K.
    const QString number = q.abs() >= Decimal::fromInt(100) ? grouped(q, 0, 0) : grouped(q, 0, 1);
    return number + suffix;
}

QString SaleEditorText::moneyText(Decimal v, const QString &currency, const QString &label,
                                  bool compact)
{
    const QString code = currency.trimmed().toUpper();
    // A blank label falls back to the currency code.
    const QString shown = label.trimmed().isEmpty() ? code : label;
    if (compact)
        if (const auto c = compactNativeAmount(v)) return *c + shown;
    return moneyInputText(v, code) + shown;
}

QString SaleEditorText::moneyInputText(Decimal v, const QString &currency)
{
    const int decimals = inputDecimals(currency);
    return grouped(v, decimals, decimals);
}

int SaleEditorText::inputDecimals(const QString &currency)
{
    const int places = TilloraCurrencies::decimalPlacesFor(currency);
    // No places stays 0, one place becomes 2 and three stay 3.
    return places == 0 ? 0 : std::max(2, places);
}

QString SaleEditorText::wireAmount(Decimal v, const QString &currency)
{
    return v.fixed(std::max(2, TilloraCurrencies::decimalPlacesFor(currency)));
}

QString SaleEditorText::exactInputText(Decimal v, const QString &currency)
{
    const int decimals = inputDecimals(currency);
    return grouped(v, decimals, decimals == 0 ? 0 : std::max(decimals, kExactDecimals));
}

QString SaleEditorText::wireExact(Decimal v, const QString &currency)
{
    // A currency without decimal places is sent in whole units, as wireAmount sends it.
    if (TilloraCurrencies::decimalPlacesFor(currency) == 0) return wireAmount(v, currency);
    const int decimals = std::max(2, TilloraCurrencies::decimalPlacesFor(currency));
    const Decimal exact = v.rounded(std::max(decimals, kExactDecimals));
    // If rounding to the currency's decimals loses nothing, the plain form is sent: 17200 goes as
    // "17200.00". For 0.5279 rounding would give 0.53, so the exact text goes instead.
    return exact.rounded(decimals) == exact ? exact.fixed(decimals) : exact.toText();
}

QString SaleEditorText::quantityText(Decimal v)
{
    return grouped(v, 0, 4);
}

QString SaleEditorText::fmtPercent(Decimal v)
{
    return grouped(v, 0, 2) + u'%';
}

QString SaleEditorText::apiErrorText(const std::exception_ptr &error)
{
    return tilloraErrorMessage(error, QStringLiteral("Something went wrong."));
}

} // namespace mirvanto
