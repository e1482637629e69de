/*
 * Turns the loosely shaped JSON of a report reply into the texts, column widths, icons and amounts
 * that the report views show. A column starts from its label: fieldKey() reduces it to a row key,
 * and the words of that key alone decide whether the column holds money, a date, a quantity or a
 * party, and with that its format, rank, width and line count. Amounts are read leniently and
 * written through the currency display data once it is loaded, through fallbackMoneyText() before
 * that. The balance and statement searches at the end walk sections and rows with the same
 * readers.
 */
#include "features/admin/reports/models/report_reply.h"

#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QJsonArray>

#include <algorithm>

namespace mirvanto::report_reply {

namespace {

// A case-sensitive substring test, so the callers here pass keys that fieldKey() has already
// lower-cased. A part also matches inside a longer word: "note" is found in "notes".
bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (text.contains(QLatin1String(part))) return true;
    return false;
}

bool isDateKey(const QString &k)
{
    // The suffix is tested with its underscore, so "invoice_date" counts while "update" does not.
    return k == QLatin1String("date") || k == QLatin1String("due_date") ||
           k.endsWith(QLatin1String("_date"));
}

// "count" as a word of the key ("sales_count"), not inside one ("account_type").
bool isQuantityKey(const QString &k)
{
    // "qty" has to be the whole key, while "quantity" may stand anywhere in it.
    if (k == QLatin1String("qty") || k.contains(QLatin1String("quantity"))) return true;
    return k.split(QLatin1Char('_')).contains(QLatin1String("count"));
}

bool isPartyKey(const QString &k)
{
    return containsAny(k, {"customer", "supplier", "product", "service", "asset", "account"}) ||
           k == QLatin1String("name");
}

// Whether `key` occurs in `label` where a word starts: at the beginning, or after a blank or an
// opening bracket. "Non-current assets" holds "current assets" only inside a word.
bool containsAtWordStart(const QString &label, const QString &key)
{
    // An empty key fits any label, so summaryValue() with an empty key ends at the first summary
    // item unless one has an empty label.
    if (key.isEmpty()) return true;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = label.indexOf(key, from);
        if (at < 0) return false;
        if (at == 0) return true;
        const QChar before = label.at(at - 1);
        if (before.isSpace() || before == QLatin1Char('(') || before == QLatin1Char('['))
            return true;
        // Goes on just behind the start of the rejected hit, as a later one may still stand at a
        // word start. In "non-current assets, current assets" the hit at 4 follows a "-", and the
        // one at 20 follows a blank and counts.
        from = at + 1;
    }
}

QString normalisedCode(const QString &code)
{
    return code.trimmed().toUpper();
}

QString baseCode(const TilloraCurrencyDisplayData &data)
{
    // Only the display data's code is trimmed and upper-cased here; the cached one is passed on as
    // it comes. The users of the result allow for that: namesCurrency() ignores case and
    // fallbackMoneyText() normalises again.
    const QString base = normalisedCode(data.baseCurrency);
    // Not read yet: the base the device last read for the business, else none.
    return base.isEmpty() ? TilloraCurrencies::cachedBaseCurrency() : base;
}

// Whether a field key ends in the currency code as a word of its own ("amount_kes" for KES).
bool namesCurrency(QStringView key, const QString &code)
{
    // An empty code is turned away first, because every text ends with the empty text and each
    // column would then count as a base one.
    if (code.isEmpty() || !key.endsWith(code, Qt::CaseInsensitive)) return false;
    // For "amount_kes" and KES this is 10 - 3 = 7, and the character at 6 is the "_" that makes
    // the code a word of its own. At 0 the key is nothing but the code.
    const qsizetype before = key.size() - code.size();
    return before == 0 || key.at(before - 1) == QLatin1Char('_');
}

TilloraAmount amountOf(Decimal value)
{
    return TilloraAmount(value);
}

// Whether a text is a plain amount: an optional "-", digits, and an optional point followed by
// digits. Read as an amount it gives the nearest double to that number, as Decimal's text does
// where Decimal holds the number; beyond its 12 decimals and 15 whole digits it stays right,
// where Decimal would round it first (0.0049999999999999 to 0.005, so 0.01 shown) or give up.
bool isPlainAmountText(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (negative) ++i;
    qsizetype whole = 0;
    // -1 means that no point has been met, 0 a point without a digit behind it yet, and more the
    // number of digits after it. A second point therefore ends the test.
    qsizetype fraction = -1;
    bool nonZero = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            nonZero = nonZero || c != u'0';
            if (fraction >= 0)
                ++fraction;
            else
                ++whole;
        } else if (c == u'.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    // Refuses ".5" (no whole digit), "12." (no digit after the point) and a negative zero such as
    // "-0.00", since a double can carry the sign of a zero. cellAmount() hands these to numValue()
    // instead.
    return whole >= 1 && fraction != 0 && (nonZero || !negative);
}

// A money cell's amount as cellText() shows it. A plain numeric text is read as it is, without
// making a Decimal and its text; any other form (separators, blanks, an exponent) as numValue()
// reads it.
TilloraAmount cellAmount(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (isPlainAmountText(text)) return TilloraAmount(QStringView(text));
    }
    return amountOf(numValue(value));
}

} // namespace

QList<QJsonObject> asRows(const QJsonValue &value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    const QJsonArray list = value.toArray();
    out.reserve(list.size());
    // Dropping the other elements closes the gaps, so an index into the result need not be the
    // index in the reply.
    for (const QJsonValue &item : list)
        if (item.isObject()) out.push_back(item.toObject());
    return out;
}

QJsonObject asMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QStringList asStringList(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray()) return out;
    // Unlike asRows() this drops nothing, so the texts keep the positions of the list's elements.
    for (const QJsonValue &item : value.toArray())
        out.push_back(textOf(item));
    return out;
}

QString textOf(const QJsonValue &value)
{
    return lenient::textForm(value);
}

QString fieldKey(const QString &label)
{
    QString lower = label.trimmed().toLower();
    // Done before the characters are filtered, which would otherwise lose the "&". No blanks are
    // added: "Profit & Loss" gives profit_and_loss, but "P&L" gives pandl.
    lower.replace(QLatin1Char('&'), QLatin1String("and"));
    QString out;
    out.reserve(lower.size());
    bool gap = false;
    for (const QChar c : lower) {
        // Only these ASCII characters pass, not any letter, which is what lets CellColumn::of()
        // turn the key into Latin-1 without loss. A label without any of them gives an empty key.
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (keep) {
            // The "_" is written only when the next kept character arrives. In "Amount (USD)" the
            // blank and the bracket become one "_" before "usd", and the closing bracket leaves a
            // gap that is not written.
            if (gap && !out.isEmpty()) out.push_back(QLatin1Char('_'));
            out.push_back(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

bool looksLikeMoneyColumn(const QString &k)
{
    // This key would match through "balance" below, and a text in such a column would then be read
    // as a number and shown as a zero amount.
    if (k == QLatin1String("normal_balance")) return false;
    // The words in the list count anywhere in the key, but "paid" and "total" only as the whole
    // key, so "total_items" and "paid_by" are not money.
    return containsAny(k, {"amount", "balance", "valuation", "cost", "price", "revenue", "profit",
                           "expense"}) ||
           k.endsWith(QLatin1String("_usd")) || k == QLatin1String("paid") ||
           k == QLatin1String("total");
}

bool isCompactMoneyColumn(const QString &label)
{
    return looksLikeMoneyColumn(fieldKey(label));
}

Decimal numValue(const QJsonValue &value)
{
    // Nothing read and an invalid Decimal both become 0, so a caller cannot tell an unreadable
    // value from a real zero. Where that matters the raw field has to be looked at, as
    // hasStatementAmount() does.
    const std::optional<Decimal> read = Decimal::fromJson(value);
    return read && read->isValid() ? *read : Decimal();
}

Decimal summaryValue(const QList<QJsonObject> &summary, const QString &key)
{
    const QString wanted = key.toLower();
    // The exact labels are all tried before any partial one. For "current assets", an item
    // "Current assets" wins even when "Total current assets" stands before it. The first match
    // decides, even if its value is unreadable and gives 0.
    for (const QJsonObject &item : summary)
        if (textOf(item.value(QLatin1String("label"))).toLower() == wanted)
            return numValue(item.value(QLatin1String("value")));
    for (const QJsonObject &item : summary)
        if (containsAtWordStart(textOf(item.value(QLatin1String("label"))).toLower(), wanted))
            return numValue(item.value(QLatin1String("value")));
    return {};
}

QString percent(Decimal value)
{
    // The value is taken as a percentage already and is not multiplied: 12.3 gives "12.3%", 0.123
    // gives "0.1%".
    return value.fixed(1) + QLatin1Char('%');
}

QString shortDate(const QDate &date)
{
    // An invalid date gives an empty text instead of meaningless numbers.
    if (!date.isValid()) return {};
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString plainAmount(const QJsonValue &value)
{
    return numValue(value).fixed(2);
}

QString fallbackMoneyText(const QJsonValue &value, const QString &code)
{
    // " etb " is read as ETB, and a code of blanks counts as none.
    const QString c = normalisedCode(code);
    const QString text = plainAmount(value);
    if (c.isEmpty()) return text;
    // The dollar is written with its sign; every other code follows the amount as it is.
    if (TilloraCurrencies::defaultSymbolFor(c) == QLatin1String("$"))
        return text + QLatin1Char('$');
    return text + c;
}

QString money(const TilloraCurrencyDisplayData &data, Decimal amount)
{
    if (data.loaded) return data.moneyFromBase(amountOf(amount));
    // The amount travels as text because a JSON number with decimals is held as a double, which
    // could change the Decimal's digits.
    return fallbackMoneyText(QJsonValue(amount.toText()), baseCode(data));
}

QString money(const TilloraCurrencyDisplayData &data, const QJsonValue &value)
{
    return money(data, numValue(value));
}

QString accountingMoney(const TilloraCurrencyDisplayData &data, Decimal amount)
{
    // The sign is taken off before formatting, so the parentheses are the only mark of a negative:
    // -1234.5 becomes "(1234.50$)" in the dollar fallback.
    const QString text = money(data, amount.abs());
    return amount.isNegative() ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

QString accountingMoney(const TilloraCurrencyDisplayData &data, const QJsonValue &value)
{
    return accountingMoney(data, numValue(value));
}

CellColumn CellColumn::of(const QString &label, const TilloraCurrencyDisplayData &data)
{
    // The steps build on each other: the key comes from the label, namesBase needs both base and
    // baseCode, and baseMoney needs money and namesBase.
    CellColumn column;
    column.label = label;
    column.key = fieldKey(label);
    column.latinKey = column.key.toLatin1();
    column.money = looksLikeMoneyColumn(column.key);
    column.base = column.key.contains(QLatin1String("usd"));
    // The namespace is spelled out because inside this struct the plain name means the member.
    column.baseCode = report_reply::baseCode(data);
    column.namesBase = !column.base && namesCurrency(column.key, column.baseCode);
    // The form is made only for columns that cellText() writes as money; in others it stays at its
    // default. Code and form reflect the display data as it is now, so a column has to be made
    // again once that data loads or changes.
    if (column.money || column.namesBase) column.baseMoney = data.moneyForm();
    return column;
}

QString cellText(const TilloraCurrencyDisplayData &data, const QJsonObject &row,
                 const QString &label)
{
    // Works the column out for this single cell. A loop over many rows should make the CellColumn
    // once and call the other overload.
    return cellText(data, row, CellColumn::of(label, data));
}

QString cellText(const TilloraCurrencyDisplayData &data, const QJsonObject &row,
                 const CellColumn &column)
{
    QJsonValue value = row.value(QLatin1StringView(column.latinKey));
    // A null under the key counts as absent too, so a row that carries its values under the label
    // itself is still read.
    if (value.isUndefined() || value.isNull()) value = row.value(column.label);
    // From here on an absent value is an empty text: a text column shows a blank cell, a money
    // column a zero amount.
    if (value.isUndefined() || value.isNull()) value = QString();
    // A column named for the business's base ("Amount (KES)", "Total (KES)") holds base figures.
    if (!column.money && !column.namesBase) return textOf(value);
    QString currency;
    // The row's own currency matters only where the column does not already fix it. With
    // "currency" EUR, an "amount" is written in EUR while an "amount_usd" stays a base figure.
    if (!column.base && !column.namesBase)
        currency = textOf(row.value(QLatin1String("currency"))).trimmed();
    if (data.loaded)
        return currency.isEmpty() ? data.money(cellAmount(value), column.baseMoney)
                                  : data.money(cellAmount(value), currency);
    const Decimal amount = numValue(value);
    // "usd" in a key marks base figures, not dollars: with KES as the base, an amount_usd of
    // 1234.5 reads "1234.50KES" here.
    return fallbackMoneyText(QJsonValue(amount.toText()),
                             currency.isEmpty() ? column.baseCode : currency);
}

int compactColumnPriority(const QString &label)
{
    const QString k = fieldKey(label);
    // The first test that fits decides, so the order is part of the ranking. "outstanding_balance"
    // takes 120 here before the money test could give it 112, and "invoice_date" takes 104 as a
    // date before "invoice" could give it 100.
    if (containsAny(k, {"outstanding", "remaining", "valuation", "carrying"})) return 120;
    if (looksLikeMoneyColumn(k)) return 112;
    if (isDateKey(k)) return 104;
    if (containsAny(k, {"invoice", "number", "reference"})) return 100;
    if (isPartyKey(k) || k.contains(QLatin1String("category"))) return 96;
    if (k == QLatin1String("branch") || k == QLatin1String("warehouse")) return 82;
    if (k == QLatin1String("status")) return 78;
    if (k == QLatin1String("currency")) return 72;
    if (isQuantityKey(k)) return 70;
    if (containsAny(k, {"description", "note"})) return 52;
    return 10;
}

double compactColumnWidth(const QString &label)
{
    const QString k = fieldKey(label);
    if (looksLikeMoneyColumn(k)) return 190;
    // Quantities are tested before parties here, the other way round than in
    // compactColumnPriority(): "product_count" is as narrow as a number but ranks as a party.
    if (isQuantityKey(k)) return 104;
    if (k == QLatin1String("currency")) return 92;
    if (isDateKey(k)) return 118;
    // Has to come before the party test, or "account_type" would match through "account" and take
    // 230 instead of 150.
    if (k == QLatin1String("status") || k == QLatin1String("type") ||
        k.endsWith(QLatin1String("_type")) || k == QLatin1String("branch") ||
        k == QLatin1String("warehouse"))
        return 150;
    if (containsAny(k, {"description", "note"})) return 260;
    if (isPartyKey(k)) return 230;
    return 150;
}

int compactCellMaxLines(const QString &label)
{
    const QString k = fieldKey(label);
    // The same long texts that get the widest columns may wrap once. No type test comes first
    // here, so "account_type" has two lines as well.
    return containsAny(k, {"description", "note"}) || isPartyKey(k) ? 2 : 1;
}

QStringList compactReportColumns(const QJsonObject &section)
{
    const QStringList labels = asStringList(section.value(QLatin1String("columns")));
    constexpr int kShown = 7;
    if (labels.size() <= kShown) return labels;
    QList<bool> chosen(labels.size(), false);
    int count = 0;
    const auto choose = [&](qsizetype index) {
        // A column may be offered more than once, as the first one, as the last money column and
        // again by rank. Counting it only once keeps the total right.
        if (!chosen[index]) {
            chosen[index] = true;
            ++count;
        }
    };
    // The first column and the last money column are kept whatever their rank. With "Name" and
    // eight money columns of rank 112, these two are set, the first five money columns fill the
    // rest, and the sixth and seventh are left out.
    choose(0);
    for (qsizetype i = labels.size() - 1; i >= 0; --i)
        if (isCompactMoneyColumn(labels[i])) {
            choose(i);
            break;
        }
    QList<qsizetype> ranking(labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i)
        ranking[i] = i;
    // Worked out before sorting, since each priority builds a field key and the comparison would
    // otherwise repeat that many times.
    QList<int> priorities(labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i)
        priorities[i] = compactColumnPriority(labels[i]);
    // Stable, so columns of equal rank are taken from left to right.
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](qsizetype a, qsizetype b) { return priorities[a] > priorities[b]; });
    for (const qsizetype index : ranking) {
        if (count >= kShown) break;
        choose(index);
    }
    QStringList out;
    for (qsizetype i = 0; i < labels.size(); ++i)
        if (chosen[i]) out.push_back(labels[i]);
    return out;
}

double reportPopupWidth(double w, const QStringList &columns)
{
    // The room left beside the margins, which no result exceeds.
    const double m = w >= 620 ? w - 48 : w - 16;
    // On wide screens the columns do not matter: 1000 gives 900, and 2000 gives 1760 instead of
    // 1800.
    if (w >= 900) return std::min({0.9 * w, m, 1760.0});
    double content = 34;
    for (const QString &column : columns)
        content += compactColumnWidth(column);
    // Below 620 the lower bound equals the room left, so the popup fills it: 400 gives 384. From
    // 620 up, 820 is wanted but the room still limits it: 800 gives 752, while 880 gives between
    // 820 and 832 depending on the columns.
    const double lower = w >= 620 ? 820 : m;
    return std::min({std::max(content, lower), m, 1180.0});
}

QString financialDetailIcon(const QString &title)
{
    const QString t = title.toLower();
    // The first word found decides, so "Inventory payables" gets the inventory icon and not the
    // one for payables.
    if (t.contains(QLatin1String("cash"))) return QStringLiteral("account_balance_wallet");
    if (t.contains(QLatin1String("receivable"))) return QStringLiteral("request_quote");
    if (t.contains(QLatin1String("inventory"))) return QStringLiteral("inventory_2");
    if (t.contains(QLatin1String("property")) || t.contains(QLatin1String("plant")))
        return QStringLiteral("domain");
    if (t.contains(QLatin1String("payable"))) return QStringLiteral("receipt_long");
    if (t.contains(QLatin1String("quality"))) return QStringLiteral("verified");
    return QStringLiteral("table_chart");
}

QString reportIcon(const QString &key)
{
    // Built on the first call and kept. Keys match exactly, case included; an unlisted one gets
    // query_stats.
    static const QHash<QString, QString> icons{
        {QStringLiteral("profit-loss"), QStringLiteral("trending_up")},
        {QStringLiteral("financial-position"), QStringLiteral("account_balance")},
        {QStringLiteral("trial-balance"), QStringLiteral("balance")},
        {QStringLiteral("general-ledger"), QStringLiteral("library_books")},
        {QStringLiteral("cash-bank"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("sales"), QStringLiteral("point_of_sale")},
        {QStringLiteral("purchases-payables"), QStringLiteral("shopping_cart")},
        {QStringLiteral("inventory"), QStringLiteral("inventory_2")},
        {QStringLiteral("fixed-assets"), QStringLiteral("precision_manufacturing")},
        {QStringLiteral("expenses"), QStringLiteral("receipt_long")},
    };
    return icons.value(key, QStringLiteral("query_stats"));
}

QString accountTypeLabel(const std::optional<QString> &type)
{
    if (!type) return QStringLiteral("Account");
    if (*type == QLatin1String("CASH_DRAWER")) return QStringLiteral("Cash Drawer");
    if (*type == QLatin1String("SAFE")) return QStringLiteral("Safe or Vault");
    if (*type == QLatin1String("MOBILE_MONEY")) return QStringLiteral("Mobile Money");
    if (*type == QLatin1String("BANK")) return QStringLiteral("Bank Account");
    // A copy, because replace() changes the text in place. A type not listed above stays readable:
    // "PETTY_CASH" gives "PETTY CASH".
    QString text = *type;
    return text.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString accountTypeIcon(const std::optional<QString> &type)
{
    // An empty optional equals no text, so a missing type needs no test of its own and falls
    // through to the wallet.
    if (type == QStringLiteral("CASH_DRAWER")) return QStringLiteral("point_of_sale");
    if (type == QStringLiteral("SAFE")) return QStringLiteral("lock_outline");
    if (type == QStringLiteral("MOBILE_MONEY")) return QStringLiteral("phone_android");
    if (type == QStringLiteral("BANK")) return QStringLiteral("account_balance");
    return QStringLiteral("account_balance_wallet");
}

std::optional<SupportingBalance> largestSectionBalance(const QJsonValue &source,
                                                       const QString &titleFilter,
                                                       const QStringList &valueKeys,
                                                       const QStringList &labelKeys)
{
    // A single section is treated as a list of one. A source that is neither list nor object
    // becomes an empty object, which the loop skips.
    const QList<QJsonObject> sections =
        source.isArray() ? asRows(source) : QList<QJsonObject>{asMap(source)};
    const QString filter = titleFilter.toLower();
    std::optional<SupportingBalance> best;
    for (const QJsonObject &section : sections) {
        if (section.isEmpty()) continue;
        if (!filter.isEmpty() &&
            !textOf(section.value(QLatin1String("title"))).toLower().contains(filter))
            continue;
        for (const QJsonObject &row : asRows(section.value(QLatin1String("rows")))) {
            Decimal value;
            // The order of the keys is their preference: with balance_usd at 0 and outstanding_usd
            // at -250 the row counts as -250. An unreadable field reads as 0 and is passed over in
            // the same way.
            for (const QString &key : valueKeys) {
                value = numValue(row.value(key));
                if (!value.isZero()) break;
            }
            // Rows without any amount are left out, so the result can be empty even when there are
            // rows.
            if (value.isZero()) continue;
            QString label;
            for (const QString &key : labelKeys) {
                label = textOf(row.value(key)).trimmed();
                if (!label.isEmpty()) break;
            }
            if (label.isEmpty()) label = QStringLiteral("Detail");
            // Sizes are compared without the sign, but the amount keeps it: -500 replaces 300, and
            // a later 500 does not replace -500.
            if (!best || value.abs() > best->amount.abs()) best = SupportingBalance{label, value};
        }
    }
    return best;
}

std::optional<SupportingBalance> largestSupportingBalance(const QList<QJsonObject> &sections)
{
    static const QStringList values{
        QStringLiteral("balance_usd"), QStringLiteral("outstanding_usd"),
        QStringLiteral("valuation_usd"), QStringLiteral("carrying_amount")};
    static const QStringList labels{QStringLiteral("account"), QStringLiteral("customer"),
                                    QStringLiteral("product"), QStringLiteral("name"),
                                    QStringLiteral("supplier")};
    std::optional<SupportingBalance> best;
    for (const QJsonObject &section : sections) {
        const auto found = largestSectionBalance(section, {}, values, labels);
        // The same strict comparison as within a section, so of equal balances the one in the
        // earlier section stays.
        if (found && (!best || found->amount.abs() > best->amount.abs())) best = found;
    }
    return best;
}

std::optional<QJsonObject> financialPositionSupportSectionFor(const QString &caption,
                                                              const QList<QJsonObject> &sections)
{
    static const QList<QPair<QString, QString>> keywords{
        {QStringLiteral("cash and cash equivalents"), QStringLiteral("cash")},
        {QStringLiteral("trade receivables"), QStringLiteral("receivables")},
        {QStringLiteral("inventory"), QStringLiteral("inventory")},
        {QStringLiteral("property, plant and equipment"), QStringLiteral("property")},
        {QStringLiteral("trade payables"), QStringLiteral("payables")},
    };
    const QString lower = caption.toLower();
    for (const auto &[name, keyword] : keywords) {
        // The caption must equal the name apart from case, while a section's title only has to
        // contain the keyword.
        if (lower != name) continue;
        for (const QJsonObject &section : sections)
            if (textOf(section.value(QLatin1String("title"))).toLower().contains(keyword))
                return section;
        // Each caption is listed once, so without a fitting section there is nothing further to
        // try.
        return std::nullopt;
    }
    return std::nullopt;
}

bool hasStatementAmount(const QJsonObject &row)
{
    const QJsonValue amount = row.value(QLatin1String("amount_usd"));
    // Looks at the text and not the number, so an amount of 0 still counts as shown.
    return !amount.isUndefined() && !amount.isNull() && !textOf(amount).trimmed().isEmpty();
}

QList<QJsonObject> statementDetailRowsFor(int index, const QList<QJsonObject> &rows)
{
    QList<QJsonObject> collected;
    // The first row has nothing above it, and an index outside the list gives no rows.
    if (index <= 0 || index >= rows.size()) return collected;
    for (int i = index - 1; i >= 0; --i) {
        QString type = textOf(rows[i].value(QLatin1String("row_type")));
        if (type.isEmpty()) type = QStringLiteral("detail");
        if (type == QLatin1String("heading")) break;
        if (type == QLatin1String("subtotal") || type == QLatin1String("total")) {
            // Totals directly above the row are stepped over until a detail is found; after that,
            // one marks the end of the block before. For heading, A, subtotal, B, subtotal, total,
            // the last row gives only B.
            if (!collected.isEmpty()) break;
            continue;
        }
        // The walk goes upwards, so adding at the front restores the statement's order. A row
        // without an amount is left out but does not end the block.
        if (hasStatementAmount(rows[i])) collected.push_front(rows[i]);
    }
    return collected;
}

} // namespace mirvanto::report_reply
