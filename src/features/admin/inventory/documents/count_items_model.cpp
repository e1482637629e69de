/*
 * Turns the JSON lines of a stock count into table rows and serves them through Qt item models
 * that can be stacked. CountItemsModel parses each line into a CountItemRow, whose single text
 * block holds the shown texts and their lower-cased search keys, and formats the cells in data().
 * CountItemsProxy reads those rows directly, sorts them into an order, filters that into a view
 * and keeps row maps in both directions. CountItemsPage cuts one page out of whatever model it
 * sits on. When a source resets or its rows change, the proxy and the page rebuild inside a reset
 * of their own.
 */
#include "features/admin/inventory/documents/count_items_model.h"

#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "shared/ui/tillora_icons.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QStringMatcher>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace mirvanto {

namespace {

using namespace Qt::StringLiterals;

// The line's fields are read in place: only the texts kept are copied out.

// The keys of a line that the table reads.
enum Field : int {
    // Inside the CountItemsModel methods, names such as System or Product mean table columns,
    // while in the calls on LineFields they mean these keys.
    CategoryName,
    ProductName,
    Name,
    ProductSku,
    Sku,
    Barcode,
    BarCode,
    ProductBarcode,
    Note,
    SystemQtySnapshot,
    SystemQty,
    System,
    Snapshot,
    QtyCounted,
    Counted,
    AvgCost,
    UnitCost,
    Cost,
    SystemValue,
    SystemQtyValue,
    CountedValue,
    QtyCountedValue,
    DiffValue,
    DifferenceValue,
    Product,
    ProductData,
    // Has to stay last: it sizes the key table and the position array, and it ends the loop that
    // sorts the keys by length.
    FieldCount
};

// Indexed by Field, so the order here must follow the enum exactly. A key added to one must be
// added at the same place in the other.
constexpr QLatin1StringView kFieldKeys[FieldCount] = {"category_name"_L1, "product_name"_L1,
                                                      "name"_L1,          "product_sku"_L1,
                                                      "sku"_L1,           "barcode"_L1,
                                                      "bar_code"_L1,      "product_barcode"_L1,
                                                      "note"_L1,          "system_qty_snapshot"_L1,
                                                      "system_qty"_L1,    "system"_L1,
                                                      "snapshot"_L1,      "qty_counted"_L1,
                                                      "counted"_L1,       "avg_cost"_L1,
                                                      "unit_cost"_L1,     "cost"_L1,
                                                      "system_value"_L1,  "system_qty_value"_L1,
                                                      "counted_value"_L1, "qty_counted_value"_L1,
                                                      "diff_value"_L1,    "difference_value"_L1,
                                                      "product"_L1,       "product_data"_L1};

// Worked out at compile time from the table, so a longer key needs no change here. At present it
// is 19, the length of "system_qty_snapshot".
constexpr qsizetype kLongestKey = [] {
    qsizetype longest = 0;
    for (const QLatin1StringView key : kFieldKeys)
        longest = std::max(longest, key.size());
    return longest;
}();

// Gives the Field of a key, or -1 for a key the table does not read. A key of four letters such as
// "cost" is compared with "name", "note" and "cost" only, and an empty key finds an empty bucket.
int fieldOf(QStringView key)
{
    // The fields by the length of their key: a key is compared with a few at most.
    static const auto bySize = [] {
        std::array<std::vector<int>, kLongestKey + 1> out;
        for (int f = 0; f < FieldCount; ++f)
            out[size_t(kFieldKeys[f].size())].push_back(f);
        return out;
    }();
    // Needed before the lookup below: a longer key would index past the end of bySize.
    if (key.size() > kLongestKey) return -1;
    for (const int f : bySize[size_t(key.size())]) {
        const char *name = kFieldKeys[f].data();
        qsizetype i = 0;
        while (i < key.size() && key[i].unicode() == char16_t(uchar(name[i])))
            ++i;
        if (i == key.size()) return f;
    }
    return -1;
}

// A text when it is there, not null and not blank: a text as it is, a number or flag as its
// text, an array or object as its compact JSON.
bool readText(QJsonValueConstRef value, QString &out)
{
    // `out` is written only on success, so a failed read leaves the caller's earlier value in
    // place. The chains of fallback keys in CountItemRow::read rely on it.
    const QJsonValue::Type type = value.type();
    if (type == QJsonValue::Null || type == QJsonValue::Undefined) return false;
    QString text = type == QJsonValue::String ? value.toString() : lenient::textForm(value);
    // A text that starts with no blank is not blank; only the others need trimming.
    if (text.isEmpty() || (text.front().isSpace() && QStringView(text).trimmed().isEmpty()))
        return false;
    out = std::move(text);
    return true;
}

// Decimal::parse for the plain form the server sends ("12", "-3.500"); anything else (a sign
// other than "-", an exponent, more than 15 whole or 12 decimal digits) goes to Decimal::parse.
std::optional<Decimal> parseNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    // The sign is put aside and applied to the finished value. In "-0.5" the whole part is 0,
    // which could not carry the sign by itself.
    const bool negative = !t.isEmpty() && t.front() == QLatin1Char('-');
    if (negative) ++i;
    qint64 whole = 0;
    const qsizetype wholeStart = i;
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
        whole = whole * 10 + (t[i++].unicode() - '0');
    const qsizetype wholeDigits = i - wholeStart;
    qint64 fraction = 0;
    qsizetype fractionDigits = 0;
    bool plain = wholeDigits >= 1 && wholeDigits <= 15;
    if (plain && i < t.size()) {
        // Whatever follows the whole digits must be a dot, so "1,234" stops being plain here.
        // "12." passes this test but fails below, as it has no fraction digits.
        plain = t[i++] == QLatin1Char('.');
        const qsizetype fractionStart = i;
        while (plain && i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            fraction = fraction * 10 + (t[i++].unicode() - '0');
        fractionDigits = i - fractionStart;
        plain =
            plain && i == t.size() && fractionDigits >= 1 && fractionDigits <= Decimal::kDecimals;
    }
    // Reached with the text already trimmed. For the plain "-3.500" the code goes on instead with
    // whole 3, fraction 500 and three fraction digits, adds 3 and 0.500, and negates the sum.
    if (!plain) return Decimal::parse(t);
    const Decimal value =
        Decimal::fromInt(whole) + Decimal::fromMinorUnits(fraction, int(fractionDigits));
    return negative ? -value : value;
}

// A JSON number or a plain numeric text (a text with thousands separators is no number here).
bool readNumber(QJsonValueConstRef value, Decimal &out)
{
    // Stays empty for null, flags, arrays and objects, so these count as no number and `out` keeps
    // its value. A number 0 does count as found and ends a fallback chain.
    std::optional<Decimal> d;
    if (value.isDouble())
        d = Decimal::fromJson(value);
    else if (value.isString())
        d = parseNumber(value.toString());
    if (!d) return false;
    out = *d;
    return true;
}

// The object under `key`; an empty one when it is missing or no object.
QJsonObject objectAt(const QJsonObject &object, QLatin1StringView key)
{
    // A single search gives both the answer whether the key is there and its value. The empty
    // object returned otherwise lets callers chain lookups, as in the category of a missing
    // product, without a test at each level.
    const auto it = object.constFind(key);
    return it != object.constEnd() && it->isObject() ? it->toObject() : QJsonObject();
}

bool textAt(const QJsonObject &object, QLatin1StringView key, QString &out)
{
    const auto it = object.constFind(key);
    return it != object.constEnd() && readText(*it, out);
}

bool numberAt(const QJsonObject &object, QLatin1StringView key, Decimal &out)
{
    const auto it = object.constFind(key);
    return it != object.constEnd() && readNumber(*it, out);
}

// The fields of a line, found in one pass over its keys: a line has a handful of keys, and a
// lookup per key of every fallback list would search them some twenty times.
class LineFields
{
public:
    // Keeps an iterator into `line` and copies nothing, so the line must outlive this object and
    // stay unchanged while it is in use.
    explicit LineFields(const QJsonObject &line)
        : m_begin(line.constBegin())
    {
        // Marks each field as absent before the pass, since has() takes any place of 0 or more as
        // found.
        m_at.fill(-1);
        const qsizetype size = line.size();
        for (qsizetype i = 0; i < size; ++i) {
            const int f = fieldOf((m_begin + i).key());
            if (f >= 0) m_at[size_t(f)] = qint32(i);
        }
    }
    // The has() test must come first in these readers: at() adds the stored place to the iterator,
    // and for an absent field that place is -1.
    bool text(Field f, QString &out) const { return has(f) && readText(at(f), out); }
    bool number(Field f, Decimal &out) const { return has(f) && readNumber(at(f), out); }
    QJsonObject object(Field f) const
    {
        return has(f) && at(f).isObject() ? at(f).toObject() : QJsonObject();
    }

private:
    bool has(Field f) const { return m_at[size_t(f)] >= 0; }
    QJsonValueConstRef at(Field f) const { return *(m_begin + m_at[size_t(f)]); }

    QJsonObject::const_iterator m_begin;
    std::array<qint32, FieldCount> m_at; // the key's place in the line, or -1
};

bool isAscii(QStringView text)
{
    // Looks at UTF-16 units: any unit from 0x80 up, surrogates included, makes the text non-ASCII.
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Copies `text` to `out` lower-cased as QString::toLower does for ASCII; returns the end.
QChar *copyLowered(QStringView text, QChar *out)
{
    // Writes exactly as many units as it reads, which lets the caller size the block beforehand.
    // The caller provides the room; "A1" becomes "a1" because 'A' is 65 and 'a' is 97, 32 further
    // on.
    for (const QChar c : text)
        *out++ =
            c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(char16_t(c.unicode() + 32)) : c;
    return out;
}

// Takes a value of zero as not given and computes it from quantity and cost, so a zero sent in the
// line is computed too. With value 0, quantity 4 and cost 2.50 the result is 10; a value of 9
// stays 9.
Decimal orProduct(Decimal value, const Decimal &qty, const Decimal &cost)
{
    return value.isZero() ? qty * cost : value;
}

// Meant for differences, counted minus system: zero is a match, a negative one means fewer were
// counted than the system holds, a positive one more.
QColor signColor(const Decimal &value)
{
    if (value.isZero()) return theme_role::success();
    return value.isNegative() ? theme_role::danger() : theme_role::warning();
}

QString plainNumber(const Decimal &value)
{
    return value.isValid() ? value.toText() : QStringLiteral("0");
}

} // namespace

// Strips a trailing " #..." and then a trailing " - ..." that repeats the category or is written
// without small letters. "Cola - DRINKS #12" in category "Drinks" first becomes "Cola - DRINKS",
// then "Cola". The number must go first, or the tail would be "DRINKS #12" and miss the category.
// Only the last mark of each kind is cut. As the text is trimmed, neither cut can start at its
// first character, so a name that is not blank never ends up empty.
QString CountItemRow::displayName(const QString &name, const QString &category)
{
    QString out = name.trimmed();
    // Most names have neither mark: one quick scan for it first.
    const qsizetype hash =
        out.contains(QLatin1Char('#')) ? out.lastIndexOf(QStringLiteral(" #")) : -1;
    if (hash >= 0) out = out.left(hash).trimmed();
    const qsizetype dash =
        out.contains(QLatin1Char('-')) ? out.lastIndexOf(QStringLiteral(" - ")) : -1;
    if (dash >= 0) {
        const QString tail = out.mid(dash + 3).trimmed();
        // Only a to z and A to Z are looked at. A tail "XL" has a letter but no small one and is
        // cut, "Large" is kept for its small letters, and "330" is kept because it has no letter
        // at all.
        bool lower = false;
        bool letter = false;
        for (const QChar c : tail) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) lower = true;
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                letter = true;
        }
        if (tail.compare(category.trimmed(), Qt::CaseInsensitive) == 0 || (!lower && letter))
            out = out.left(dash).trimmed();
    }
    return out;
}

CountItemRow CountItemRow::from(const QJsonObject &line, int index)
{
    CountItemRow row;
    row.read(line, index);
    return row;
}

// Fills the row from one line, whether it is new or held another line before. The order of the
// steps matters: the category is needed to shorten the name, and the quantities and the cost are
// needed before the values that fall back on them.
void CountItemRow::read(const QJsonObject &line, int index)
{
    CountItemRow &row = *this;
    row.line = index;
    // A reused row still holds the numbers of its former line, and readNumber leaves its target
    // alone when a key is missing. Without these zeros the old numbers would survive.
    row.system = row.counted = row.avgCost = Decimal();
    const LineFields f(line);
    const QJsonObject product = f.object(Product);
    std::optional<QJsonObject> productData; // rarely there: looked for only when needed
    // Gives the product_data object, read from the line on the first call and kept for the later
    // ones. Because || stops at the first hit, a line whose own keys suffice for category, barcode
    // and cost never gets here.
    const auto data = [&]() -> const QJsonObject & {
        if (!productData) productData = f.object(ProductData);
        return *productData;
    };

    // Each field is the first of its keys that holds something; the ||s stop at it.
    QString category;
    f.text(CategoryName, category) ||
        textAt(objectAt(product, "category"_L1), "name"_L1, category) ||
        textAt(objectAt(data(), "category"_L1), "name"_L1, category);
    QString name;
    f.text(ProductName, name) || textAt(product, "name"_L1, name) || f.text(Name, name);
    // The full name is not kept: the shortened one is shown, searched and sorted by.
    const QString shown = name.isEmpty() ? QString() : displayName(name, category);
    QString sku;
    f.text(ProductSku, sku) || textAt(product, "sku"_L1, sku) || f.text(Sku, sku);
    QString barcode;
    f.text(Barcode, barcode) || f.text(BarCode, barcode) || f.text(ProductBarcode, barcode) ||
        textAt(product, "barcode"_L1, barcode) || textAt(data(), "barcode"_L1, barcode);
    QString note;
    f.text(Note, note);

    // A key whose value is no number falls through to the next one, while a 0 stops the chain.
    // When no key fits, the quantity stays at the zero set above.
    f.number(SystemQtySnapshot, row.system) || f.number(SystemQty, row.system) ||
        f.number(System, row.system) || f.number(Snapshot, row.system);
    f.number(QtyCounted, row.counted) || f.number(Counted, row.counted);
    // Derived from the two quantities and not read from the line, so it must come after both
    // chains.
    row.diff = row.counted - row.system;
    f.number(AvgCost, row.avgCost) || f.number(UnitCost, row.avgCost) ||
        f.number(Cost, row.avgCost) || numberAt(product, "avg_cost"_L1, row.avgCost) ||
        numberAt(data(), "avg_cost"_L1, row.avgCost);
    Decimal value;
    f.number(SystemValue, value) || f.number(SystemQtyValue, value);
    // With system 10, counted 7 and an average cost of 2.50, and no values in the line, the
    // results are 25 for the system value, 17.50 for the counted value and -7.50 for the
    // difference.
    row.systemValue = orProduct(value, row.system, row.avgCost);
    // Cleared between the reads, or a line without a counted value would take over the system
    // value just read. The same holds before the difference below.
    value = Decimal();
    f.number(CountedValue, value) || f.number(QtyCountedValue, value);
    row.countedValue = orProduct(value, row.counted, row.avgCost);
    value = Decimal();
    f.number(DiffValue, value) || f.number(DifferenceValue, value);
    row.diffValue = orProduct(value, row.diff, row.avgCost);

    // The texts, then the search keys lower-cased once, in one block.
    const QString *texts[] = {&shown, &sku, &barcode, &category, &note};
    // The note is left out of the test because it is copied as it is and gets no key.
    const bool ascii = isAscii(shown) && isAscii(sku) && isAscii(barcode) && isAscii(category);
    if (ascii) {
        // The usual case: each key is as long as its text, so the block is laid out at once.
        qsizetype size = 3;
        // The 3 that `size` starts with is for the blanks between the four keys. "Cola", "A1",
        // "99", "Drinks" and an empty note need 14 units for the texts, 14 for the keys and 3
        // blanks: 31 in all.
        for (const QString *text : texts)
            size += text->size();
        size += shown.size() + sku.size() + barcode.size() + category.size();
        row.m_text.resize(size); // a row read again keeps its block when it is large enough
        QChar *const start = row.m_text.data();
        QChar *at = start;
        for (int p = ProductText; p <= NoteText; ++p) {
            // Each part is stored as its offset in the block, and its text ends where the next one
            // begins. For the example above the texts start at 0, 4, 6, 8 and 14, the last one
            // being the empty note.
            row.m_at[p] = int(at - start);
            at = std::copy(texts[p]->cbegin(), texts[p]->cend(), at);
        }
        for (int k = 0; k < 4; ++k) {
            // The blank keeps neighbouring keys apart, so a search word without a blank cannot
            // match the end of one key joined to the start of the next.
            if (k > 0) *at++ = QLatin1Char(' ');
            // Taken after the blank, so that a key never starts with the separator. In the example
            // the keys start at 14, 19, 22 and 25, and the end is 31.
            row.m_at[ProductKeyText + k] = int(at - start);
            at = copyLowered(*texts[k], at);
        }
        row.m_at[TextEnd] = int(at - start);
    } else {
        // Lower-casing outside ASCII can change the length of a text, so the size is not known
        // ahead. Each offset is read from the block as it grows instead.
        row.m_text.resize(0);
        for (int p = ProductText; p <= NoteText; ++p) {
            row.m_at[p] = int(row.m_text.size());
            row.m_text.append(*texts[p]);
        }
        for (int k = 0; k < 4; ++k) {
            if (k > 0) row.m_text.append(QLatin1Char(' '));
            row.m_at[ProductKeyText + k] = int(row.m_text.size());
            row.m_text.append(texts[k]->toLower());
        }
        row.m_at[TextEnd] = int(row.m_text.size());
    }
}

// Money shows with two decimals until setMoneyText gives another format.
CountItemsModel::CountItemsModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_money([](const Decimal &v) { return v.fixed(2); })
{}

// Replaces all rows inside a model reset, which is what makes the proxies above sort, filter and
// page again. The place in `lines` becomes the row's line number, the last tie-break of each sort.
void CountItemsModel::setLines(const QList<QJsonObject> &lines)
{
    beginResetModel();
    // The rows are read again in place: the list and each row's text block keep their storage
    // (a count is mostly reloaded with the same lines after an edit or an upload).
    if (m_rows.size() > lines.size()) m_rows.resize(lines.size());
    m_rows.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (i < m_rows.size())
            m_rows[i].read(lines.at(i), i);
        else
            m_rows.push_back(CountItemRow::from(lines.at(i), i));
    }
    endResetModel();
}

// `money` is called for each cost and value cell that is shown, so it must be callable. The rows
// keep plain Decimals and need no new reading: views are only told to fetch the cells again. An
// empty model is skipped, as it has no last row to name.
void CountItemsModel::setMoneyText(std::function<QString(const Decimal &)> money)
{
    m_money = std::move(money);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

void CountItemsModel::setHeaders(QStringList headers)
{
    m_headers = std::move(headers);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QVariant CountItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    // QList::value gives an empty text for a section past the list, so headers may be set late or
    // be fewer than the columns.
    if (role == Qt::DisplayRole) return m_headers.value(section);
    // The comparison relies on the text columns standing before System in the column enum. data()
    // aligns the cells by the same rule.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section >= System ? (Qt::AlignRight | Qt::AlignVCenter)
                                                     : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// Names the key that CountItemsProxy::setSortKey understands for a column. The columns without a
// key, Edit and Delete, give an empty text and cannot be sorted by.
QString CountItemsModel::sortKey(int column)
{
    switch (column) {
    case Product:
        return QStringLiteral("product");
    case Sku:
        return QStringLiteral("sku");
    case Barcode:
        return QStringLiteral("barcode");
    case Category:
        return QStringLiteral("category");
    case System:
        return QStringLiteral("system");
    case Counted:
        return QStringLiteral("counted");
    case Diff:
        return QStringLiteral("diff");
    case AvgCost:
        return QStringLiteral("avg_cost");
    case CountedValue:
        return QStringLiteral("counted_value");
    case DiffValue:
        return QStringLiteral("diff_value");
    default:
        return {};
    }
}

int CountItemsModel::columnOfKey(const QString &key)
{
    // An empty key is refused, since it would otherwise equal the empty key of the first column
    // that has none. A key without a column of its own, such as "system_value", gives -1 as well.
    for (int c = 0; c < ColumnCount; ++c)
        if (!key.isEmpty() && sortKey(c) == key) return c;
    return -1;
}

int CountItemsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent has no rows; Qt asks this of each cell when it
    // walks the model.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CountItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CountItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const CountItemRow &row = m_rows.at(index.row());
    // The place in this model's own list. Read through the proxies it is still that place, not the
    // one on screen, because they map the index down to here first.
    if (role == RowIndexRole) return index.row();
    // Shows a dash for a blank text, so a missing SKU or barcode does not leave an empty cell. It
    // only affects what is shown: sorting and searching read the keys.
    const auto text = [](QStringView s) {
        const QStringView t = s.trimmed();
        return t.isEmpty() ? QStringLiteral("-") : t.toString();
    };
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Product:
            return text(row.product());
        case Sku:
            return text(row.sku());
        case Barcode:
            return text(row.barcode());
        case Category:
            return text(row.category());
        case System:
            return plainNumber(row.system);
        case Counted:
            return plainNumber(row.counted);
        case Diff:
            return plainNumber(row.diff);
        case AvgCost:
            return m_money(row.avgCost);
        case CountedValue:
            return m_money(row.countedValue);
        case DiffValue:
            return m_money(row.diffValue);
        case Edit:
            // The action columns have an icon in place of a text, so only the tooltip says what
            // they do.
            return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Edit")) : QVariant();
        case Delete:
            return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Delete")) : QVariant();
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == Diff) return signColor(row.diff);
        if (index.column() == DiffValue) return signColor(row.diffValue);
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() >= System) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::DecorationRole) {
        if (index.column() == Edit) return TilloraIcons::icon(QStringLiteral("edit"), {}, 18);
        if (index.column() == Delete)
            return TilloraIcons::icon(QStringLiteral("delete"), theme_role::danger(), 18);
    }
    if (role == Qt::FontRole && index.column() == Product) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

CountItemsProxy::CountItemsProxy(QObject *parent)
    : QAbstractProxyModel(parent)
{}

void CountItemsProxy::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // Has to come before the base call, after which sourceModel() is already the new one and the
    // old source would stay connected.
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // The items model only resets or changes texts; anything else is taken as a reset too.
        connect(source, &QAbstractItemModel::modelReset, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { rebuild(); });
        // New texts leave order and filter as they are, so no rebuild is made. Neighbouring rows
        // of the source may lie far apart in the view, so the whole view is reported as changed
        // instead of a mapped range.
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &) {
                    if (rowCount() > 0)
                        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
                });
        // The signal is passed on unchanged, as the proxy moves rows but leaves the columns in
        // place.
        connect(source, &QAbstractItemModel::headerDataChanged, this,
                &QAbstractItemModel::headerDataChanged);
    }
    // Must run within the reset: the maps still describe the former source until it is done.
    sortRows();
    endResetModel();
}

const QList<CountItemRow> &CountItemsProxy::sourceRows() const
{
    // Stands in when there is no source or one of another type. Sorting and filtering then work on
    // no rows and the view comes out empty.
    static const QList<CountItemRow> none;
    const auto *model = qobject_cast<const CountItemsModel *>(sourceModel());
    return model ? model->rows() : none;
}

void CountItemsProxy::rebuild()
{
    beginResetModel();
    sortRows();
    endResetModel();
}

// Lower-cases the query to match the keys, which were lower-cased when the rows were read. Going
// from "co" to "cola" only removes rows from the present view, while going back to "co" filters
// the full order again. The sort order stays valid either way.
void CountItemsProxy::setQuery(const QString &text)
{
    const QString query = text.trimmed().toLower();
    if (query == m_query) return;
    // Every row that holds the longer word holds the shorter one.
    const bool narrowing = !m_query.isEmpty() && query.contains(m_query);
    beginResetModel();
    m_query = query;
    filterRows(narrowing);
    endResetModel();
}

// Sorts by product for "product", for an empty key and for any key not in the table. The key is
// kept as given besides the Key it stands for.
void CountItemsProxy::setSortKey(const QString &key, bool ascending)
{
    static const QHash<QString, Key> keys{{QStringLiteral("sku"), Key::Sku},
                                          {QStringLiteral("barcode"), Key::Barcode},
                                          {QStringLiteral("category"), Key::Category},
                                          {QStringLiteral("system"), Key::System},
                                          {QStringLiteral("counted"), Key::Counted},
                                          {QStringLiteral("diff"), Key::Diff},
                                          {QStringLiteral("avg_cost"), Key::AvgCost},
                                          {QStringLiteral("system_value"), Key::SystemValue},
                                          {QStringLiteral("counted_value"), Key::CountedValue},
                                          {QStringLiteral("diff_value"), Key::DiffValue}};
    beginResetModel();
    m_key = key;
    m_sortBy = keys.value(key, Key::Product);
    m_ascending = ascending;
    sortRows();
    endResetModel();
}

namespace {

// A text as the sort compares it: its first sixteen UTF-16 units packed four to a number, so
// that the numbers order as the text does and most comparisons never read the text itself.
struct SortText
{
    // The first unit takes the highest bits, so comparing numbers compares the texts from the
    // left. "cola" packs to 0x0063006F006C0061 and "cold" to 0x0063006F006C0064, which puts "cola"
    // first.
    quint64 prefix[4] = {0, 0, 0, 0};
    // A view into the row's block, not a copy, so it holds only while the rows stay as they are.
    // Each sort writes its entries anew before it compares them.
    QStringView text;

    SortText() = default;
    explicit SortText(QStringView t)
        : text(t)
    {
        // The zeros after a short text sort below any other unit, so "col" comes before "cola".
        char16_t units[16] = {};
        std::copy_n(t.utf16(), std::min<qsizetype>(t.size(), 16), units);
        for (int i = 0; i < 16; ++i)
            prefix[i / 4] = (prefix[i / 4] << 16) | units[i];
    }
    int compare(const SortText &other) const
    {
        for (int i = 0; i < 4; ++i)
            if (prefix[i] != other.prefix[i]) return prefix[i] < other.prefix[i] ? -1 : 1;
        // Within sixteen units the texts differ only in trailing NULs: the shorter comes first.
        if (text.size() <= 16 && other.text.size() <= 16)
            return text.size() < other.text.size() ? -1 : (text.size() > other.text.size() ? 1 : 0);
        // At least one text is longer than sixteen units and the packed parts are equal, so only
        // here is the text itself read.
        return text.compare(other.text);
    }
};

int compareLines(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The rows as each kind of sort reads them, side by side: the key, the product name that
// breaks ties, the line that breaks the rest.
struct ByProduct
{
    // The entries carry copies of what a sort compares, so it need not go back to the rows. `row`
    // is never compared: it only tells sortInto which row the entry stands for.
    SortText product;
    int line = 0;
    int row = 0;
    int compare(const ByProduct &o) const
    {
        const int order = product.compare(o.product);
        return order != 0 ? order : compareLines(line, o.line);
    }
};

struct ByText
{
    SortText key;
    SortText product;
    int line = 0;
    int row = 0;
    int compare(const ByText &o) const
    {
        int order = key.compare(o.key);
        if (order == 0) order = product.compare(o.product);
        return order != 0 ? order : compareLines(line, o.line);
    }
};

struct ByNumber
{
    Decimal key;
    SortText product;
    int line = 0;
    int row = 0;
    int compare(const ByNumber &o) const
    {
        // Uses nothing but "less than", so two numbers are equal when neither is less than the
        // other. The product name then decides, and after it the line.
        int order = key < o.key ? -1 : (o.key < key ? 1 : 0);
        if (order == 0) order = product.compare(o.product);
        return order != 0 ? order : compareLines(line, o.line);
    }
};

// Sorts `entries` (the order is total: the line breaks every tie, so any sort gives the same
// rows) and writes their rows to `order`. Descending reverses the key and the tie-breaks.
template <class Entry> void sortInto(std::vector<Entry> &entries, bool ascending, QList<int> &order)
{
    std::sort(entries.begin(), entries.end(), [ascending](const Entry &a, const Entry &b) {
        const int c = a.compare(b);
        return ascending ? c < 0 : c > 0;
    });
    order.resize(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        order[qsizetype(i)] = entries[i].row;
}

} // namespace

// Kept from one sort to the next so that the vectors hold on to their storage. Only the vector for
// the current kind of key is filled.
struct CountItemsProxy::SortScratch
{
    std::vector<ByProduct> byProduct;
    std::vector<ByText> byText;
    std::vector<ByNumber> byNumber;
};

// Defined here, where SortScratch is complete, because destroying the pointer that owns it needs
// the full type.
CountItemsProxy::~CountItemsProxy() = default;

// Builds m_order, the source rows in sorted order without regard to the query, then has filterRows
// derive the view from it. Both are rewritten, so callers wrap the call in a model reset.
void CountItemsProxy::sortRows()
{
    const QList<CountItemRow> &rows = sourceRows();
    const size_t n = size_t(rows.size());
    if (!m_scratch) m_scratch = std::make_unique<SortScratch>();
    // Points to the number the rows are sorted by, or gives null when the key is a text. The
    // choice of branch below asks it with an empty row, since the answer depends only on m_sortBy.
    const auto numberOf = [this](const CountItemRow &r) -> const Decimal * {
        switch (m_sortBy) {
        case Key::System:
            return &r.system;
        case Key::Counted:
            return &r.counted;
        case Key::Diff:
            return &r.diff;
        case Key::AvgCost:
            return &r.avgCost;
        case Key::SystemValue:
            return &r.systemValue;
        case Key::CountedValue:
            return &r.countedValue;
        case Key::DiffValue:
            return &r.diffValue;
        default:
            return nullptr;
        }
    };
    // Called only when the key is neither the product nor a number, so the default case is the
    // category.
    const auto textOf = [this](const CountItemRow &r) {
        switch (m_sortBy) {
        case Key::Sku:
            return r.skuKey();
        case Key::Barcode:
            return r.barcodeKey();
        default:
            return r.categoryKey();
        }
    };
    if (m_sortBy == Key::Product) {
        auto &entries = m_scratch->byProduct;
        entries.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const CountItemRow &r = rows.at(qsizetype(i));
            entries[i] = {SortText(r.productKey()), r.line, int(i)};
        }
        sortInto(entries, m_ascending, m_order);
    } else if (numberOf(CountItemRow()) != nullptr) {
        auto &entries = m_scratch->byNumber;
        entries.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const CountItemRow &r = rows.at(qsizetype(i));
            entries[i] = {*numberOf(r), SortText(r.productKey()), r.line, int(i)};
        }
        sortInto(entries, m_ascending, m_order);
    } else {
        auto &entries = m_scratch->byText;
        entries.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const CountItemRow &r = rows.at(qsizetype(i));
            entries[i] = {SortText(textOf(r)), SortText(r.productKey()), r.line, int(i)};
        }
        sortInto(entries, m_ascending, m_order);
    }
    // Never narrowing here: the present view still has the old order and perhaps rows that are
    // gone, so it is built afresh from m_order.
    filterRows(false);
}

// Writes m_view, the source row at each place on screen, and m_position, its inverse. With the
// order 2, 0, 1 and a query that rows 2 and 1 match, the view is 2, 1 and the positions are -1, 1,
// 0.
void CountItemsProxy::filterRows(bool narrowing)
{
    const QList<CountItemRow> &rows = sourceRows();
    // One matcher for the whole pass instead of a search set up per row.
    const QStringMatcher matcher(m_query);
    const auto matches = [&](int r) {
        return m_query.isEmpty() || matcher.indexIn(rows.at(r).searchText()) >= 0;
    };
    // The view has its own storage (never shared with the order, which the next sort rewrites).
    if (narrowing) {
        // Drops rows without moving the others past each other, so the view stays sorted. It needs
        // a view made by the former query from the same order.
        m_view.removeIf([&](int r) { return !matches(r); });
    } else {
        m_view.clear();
        m_view.reserve(m_order.size());
        if (m_query.isEmpty()) {
            m_view.append(m_order.constBegin(), m_order.constEnd());
        } else {
            for (const int r : std::as_const(m_order))
                if (matches(r)) m_view.push_back(r);
        }
    }
    // Sized by the source rows, not by the view, so a row that is filtered out has a place too,
    // holding -1.
    m_position.fill(-1, rows.size());
    for (qsizetype i = 0; i < m_view.size(); ++i)
        m_position[m_view.at(i)] = int(i);
}

// Gives the filtered rows in the order shown, over all pages. The pointers lead into the source's
// list, so they must not be kept across a change of its lines.
QList<const CountItemRow *> CountItemsProxy::viewRows() const
{
    const QList<CountItemRow> &rows = sourceRows();
    QList<const CountItemRow *> out;
    out.reserve(m_view.size());
    for (const int r : m_view)
        out.push_back(&rows.at(r));
    return out;
}

QModelIndex CountItemsProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    // The index carries no pointer of its own; the mapping below needs just row and column.
    return createIndex(row, column);
}

QModelIndex CountItemsProxy::parent(const QModelIndex &) const
{
    return {};
}

int CountItemsProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_view.size());
}

int CountItemsProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex CountItemsProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    // Refuses an index of another model, whose row number would mean a different row here.
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this ||
        proxyIndex.row() >= m_view.size())
        return {};
    return sourceModel()->index(m_view.at(proxyIndex.row()), proxyIndex.column());
}

QModelIndex CountItemsProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_position.size()) return {};
    // A row that the query hides has -1 and maps to an invalid index, which is how Qt learns that
    // the row is not in this model.
    const int row = m_position.at(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant CountItemsProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel()) return {};
    // Row headers number the places on screen, so they go to the plain base version instead of the
    // source, whose numbers would follow the unsorted rows.
    if (orientation == Qt::Vertical)
        return QAbstractItemModel::headerData(section, orientation, role);
    return sourceModel()->headerData(section, orientation, role);
}

CountItemsPage::CountItemsPage(QObject *parent)
    : QAbstractProxyModel(parent)
{}

void CountItemsPage::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &) {
                    if (rowCount() > 0)
                        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
                });
    }
    endResetModel();
}

// Brings the page back into range before views read the model again. The signal goes out last, so
// listeners that ask for the label or page count get the final figures.
void CountItemsPage::reset()
{
    beginResetModel();
    clamp();
    endResetModel();
    Q_EMIT pagingChanged();
}

void CountItemsPage::clamp()
{
    if (m_page < 0) m_page = 0;
    // pageCount() is at least 1, so the page ends at 0 or higher even for an empty view. On page
    // index 4 with 25 rows a page, a filter that leaves 30 rows gives 2 pages and moves to index
    // 1.
    if (m_page >= pageCount()) m_page = pageCount() - 1;
}

// A number below 1 turns paging off and shows all rows as one page. Going back to the first page
// avoids landing on unrelated rows, as the same index covers others at a new size.
void CountItemsPage::setRowsPerPage(int rows)
{
    m_size = rows;
    m_page = 0;
    reset();
}

void CountItemsPage::setPageIndex(int index)
{
    // Any index may be passed: reset() clamps it to the first or last page.
    m_page = index;
    reset();
}

int CountItemsPage::viewCount() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

int CountItemsPage::pageCount() const
{
    if (m_size < 1) return 1;
    // Rounds up, so a part-filled last page counts: 51 rows at 25 a page give (51 + 24) / 25 = 3.
    // An empty view still has one page.
    return qMax(1, (viewCount() + m_size - 1) / m_size);
}

QString CountItemsPage::rangeLabel() const
{
    const int total = viewCount();
    if (total == 0) return QStringLiteral("0 of 0");
    // Counts from 0, and the label adds 1. With 51 rows, 25 a page and page index 2 it is 50, and
    // the label reads "51-51 of 51".
    const int first = m_size < 1 ? 0 : m_page * m_size;
    return QStringLiteral("%1-%2 of %3").arg(first + 1).arg(first + rowCount()).arg(total);
}

QModelIndex CountItemsPage::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex CountItemsPage::parent(const QModelIndex &) const
{
    return {};
}

int CountItemsPage::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel()) return 0;
    if (m_size < 1) return viewCount();
    const int start = m_page * m_size;
    // After the source has shrunk, the page can lie past its end until reset() clamps it. Without
    // this test the count below could be negative.
    if (start >= viewCount()) return 0;
    return qMin(m_size, viewCount() - start);
}

int CountItemsPage::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex CountItemsPage::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel()) return {};
    // Shifts by the rows on the pages before: row 3 on page index 2 with 25 rows a page is source
    // row 53. mapFromSource takes the same shift off again, so the two must change together.
    const int start = m_size < 1 ? 0 : m_page * m_size;
    return sourceModel()->index(start + proxyIndex.row(), proxyIndex.column());
}

QVariant CountItemsPage::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel()) return {};
    return sourceModel()->headerData(section, orientation, role);
}

QModelIndex CountItemsPage::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid()) return {};
    const int start = m_size < 1 ? 0 : m_page * m_size;
    const int row = sourceIndex.row() - start;
    // Rows on other pages give an invalid index: those before this page come out negative, those
    // after it at or past rowCount().
    if (row < 0 || row >= rowCount()) return {};
    return createIndex(row, sourceIndex.column());
}

} // namespace mirvanto
