/*
 * Reads JSON text into a tree of OrderedJson nodes by recursive descent, and converts such trees
 * to and from Qt's JSON values. parse() hands the bytes to a one-use reader with a single cursor,
 * which each reading method leaves just past what it accepted; a failure travels up as false until
 * read() gives none. Object nodes keep two parallel lists, keys and items, and lookups, conversion
 * and text output all rely on the two having the same length. body() chooses between the raw text
 * and a value that was parsed elsewhere.
 */
#include "core/utils/ordered_json.h"

#include "core/money/decimal.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mirvanto {

namespace {

// A strict JSON reader (RFC 8259) into OrderedJson. Duplicate keys keep their first place and their
// last value.
class OrderedJsonReader
{
public:
    // Keeps raw pointers into `bytes` and copies nothing, so the array must outlive the reader;
    // parse() meets this by building and using the reader in one expression.
    explicit OrderedJsonReader(const QByteArray &bytes)
        : m_p(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
        // The length test comes first, so a text shorter than three bytes is not indexed past its
        // end.
        if (m_end - m_p >= 3 && m_p[0] == '\xEF' && m_p[1] == '\xBB' && m_p[2] == '\xBF') m_p += 3;
    }

    std::optional<OrderedJson> read()
    {
        OrderedJson node;
        skipSpace();
        if (!value(node, 0)) return std::nullopt;
        skipSpace();
        // Anything left after one value and its trailing blanks fails the whole text: `1 2` gives
        // none.
        if (m_p != m_end) return std::nullopt;
        return node;
    }

private:
    // Bounds the recursion, and with it the stack that a nested text can use. The outermost value
    // has depth 0 and the contents of each bracket one more, so a scalar inside 256 nested arrays
    // still reads, while a 257th array passes only when it is empty.
    static constexpr int kMaxDepth = 256;

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // Compares on a copy of the cursor and moves m_p only once the full word has matched. What
    // follows the word is not looked at: `truex` passes here and fails in the caller, which finds
    // the `x` where a comma, a closing bracket or the end must be.
    bool literal(const char *word)
    {
        const char *p = m_p;
        for (; *word; ++word, ++p) {
            if (p == m_end || *p != *word) return false;
        }
        m_p = p;
        return true;
    }

    // The cursor must already stand on the value's first character, since blanks are not skipped
    // here. That character alone picks the branch, so none has to back up. On false `out` may be
    // half filled, and the callers drop it.
    bool value(OrderedJson &out, int depth)
    {
        if (m_p == m_end || depth > kMaxDepth) return false;
        switch (*m_p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            QString text;
            if (!string(text)) return false;
            out.scalar = text;
            return true;
        }
        case 't':
            out.scalar = true;
            return literal("true");
        case 'f':
            out.scalar = false;
            return literal("false");
        case 'n':
            out.scalar = QJsonValue(QJsonValue::Null);
            return literal("null");
        default:
            // Stray characters land here too; number() refuses them because no digit follows the
            // optional minus.
            return number(out);
        }
    }

    // Steps over `c` when it comes next.
    bool accept(char c)
    {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }

    // The members of an array or object after its opening bracket, up to `close`: `member`
    // reads one (from its first character), commas go between, none before `close`.
    template <typename ReadMember> bool members(char close, ReadMember member)
    {
        ++m_p; // the opening bracket
        skipSpace();
        // Only at this point may the closing bracket come without a member before it. After a
        // comma the loop goes straight to `member`, which refuses a bracket, so `[1,]` fails.
        if (accept(close)) return true;
        for (;;) {
            skipSpace();
            if (!member()) return false;
            skipSpace();
            if (accept(',')) continue;
            return accept(close);
        }
    }

    bool object(OrderedJson &out, int depth)
    {
        out.type = OrderedJson::Type::Object;
        return members('}', [&] {
            QString key;
            // The quote is tested here because string() steps over its first character unseen.
            if (m_p == m_end || *m_p != '"' || !string(key)) return false;
            skipSpace();
            if (!accept(':')) return false;
            skipSpace();
            OrderedJson item;
            if (!value(item, depth)) return false;
            const qsizetype existing = out.keys.indexOf(key);
            if (existing >= 0) {
                out.items[size_t(existing)] = std::move(item);
            } else {
                // Both lists grow in the same step, which keeps keys[i] the name of items[i].
                out.keys.push_back(key);
                out.items.push_back(std::move(item));
            }
            return true;
        });
    }

    bool array(OrderedJson &out, int depth)
    {
        out.type = OrderedJson::Type::Array;
        return members(']', [&] {
            OrderedJson item;
            if (!value(item, depth)) return false;
            out.items.push_back(std::move(item));
            return true;
        });
    }

    // The lead byte carries the high bits and each byte after it six more: U+00E9 gives 0xC0 | 3
    // and 0x80 | 0x29, the bytes C3 A9. Surrogates must be replaced before the call, as they would
    // be encoded like any other value below 0x10000.
    static void appendUtf8(QByteArray &out, char32_t cp)
    {
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }

    // Shifts in four bits per digit, so `00e9` ends as 0xE9. On a bad digit the cursor stays on
    // that digit, so a caller that wants to go on must put it back itself.
    bool hex4(char32_t &out)
    {
        if (m_end - m_p < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const char c = *m_p;
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= char32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // What a one-letter escape stands for; 0 when `e` is no such escape.
    static char escapedChar(char e)
    {
        switch (e) {
        case '"':
        case '\\':
        case '/':
            return e;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
        }
    }

    // Gathers UTF-8 bytes and decodes them once, at the closing quote, so a multi-byte character
    // survives being read one byte at a time. Text that ends before the closing quote fails.
    bool string(QString &out)
    {
        ++m_p; // opening quote
        QByteArray utf8;
        while (m_p != m_end) {
            const char c = *m_p++;
            if (c == '"') {
                out = QString::fromUtf8(utf8);
                return true;
            }
            // Where char is signed, bytes from 0x80 up are negative; without the cast they would
            // be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                utf8.append(c);
                continue;
            }
            if (m_p == m_end) return false;
            const char e = *m_p++;
            // 0 can mean "no such escape" because none of the one-letter escapes stands for the
            // NUL character; `u` gets 0 as well and goes on to the switch.
            if (const char plain = escapedChar(e)) {
                utf8.append(plain);
                continue;
            }
            switch (e) {
            case 'u': {
                char32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' &&
                    m_p[1] == 'u') {
                    const char *back = m_p;
                    m_p += 2;
                    char32_t low = 0;
                    if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_p = back;
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD; // a lone surrogate
                appendUtf8(utf8, cp);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A run of one or more digits.
    bool digits()
    {
        if (m_p == m_end || !isDigit(*m_p)) return false;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        return true;
    }

    bool number(OrderedJson &out)
    {
        const char *start = m_p;
        bool whole = true;
        accept('-');
        // After a single 0 no further digit is taken: `01` reads as 0, and the 1 left over makes
        // the caller fail.
        if (!accept('0') && !digits()) return false; // no leading zeros
        if (accept('.')) {
            whole = false;
            if (!digits()) return false;
        }
        if (accept('e') || accept('E')) {
            whole = false;
            if (!accept('+')) accept('-');
            if (!digits()) return false;
        }
        const QByteArray token(start, m_p - start);
        bool ok = false;
        // Whole numbers are tried as qint64 first, since a double cannot tell 9007199254740993
        // from 9007199254740992. One outside the qint64 range falls through to the double below.
        if (whole) {
            const qint64 n = token.toLongLong(&ok);
            if (ok) {
                out.scalar = n;
                return true;
            }
        }
        const double d = token.toDouble(&ok);
        // A number too large for a double, such as 1e999, fails here and with it the whole text.
        if (!ok) return false;
        out.scalar = d;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

std::optional<OrderedJson> OrderedJson::parse(const QByteArray &text)
{
    return OrderedJsonReader(text).read();
}

// An undefined `value` is not stored: the node stays a Scalar with a default-made QJsonValue,
// which is null.
OrderedJson OrderedJson::fromJson(const QJsonValue &value)
{
    OrderedJson node;
    if (value.isArray()) {
        node.type = Type::Array;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array)
            node.items.push_back(fromJson(item));
    } else if (value.isObject()) {
        node.type = Type::Object;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            node.keys.push_back(it.key());
            node.items.push_back(fromJson(it.value()));
        }
    } else if (!value.isUndefined()) {
        node.scalar = value;
    }
    return node;
}

OrderedJson OrderedJson::body(const QByteArray &raw, const QJsonValue &parsed)
{
    if (parsed.isObject() || parsed.isArray()) {
        // The type test keeps a raw text that is a bare scalar from taking the place of a `parsed`
        // object or array.
        if (auto ordered = parse(raw); ordered && ordered->type != Type::Scalar)
            return std::move(*ordered);
    }
    return fromJson(parsed);
}

// The pointer leads into this node's own items, so it holds only while the node lives and its
// items are not changed.
const OrderedJson *OrderedJson::value(const QString &key) const
{
    if (type != Type::Object) return nullptr;
    const qsizetype at = keys.indexOf(key);
    return at < 0 ? nullptr : &items[size_t(at)];
}

QJsonValue OrderedJson::toJson() const
{
    switch (type) {
    case Type::Scalar:
        return scalar;
    case Type::Array: {
        QJsonArray array;
        for (const OrderedJson &item : items)
            array.push_back(item.toJson());
        return array;
    }
    case Type::Object: {
        QJsonObject object;
        for (size_t i = 0; i < items.size(); ++i)
            object.insert(keys.at(qsizetype(i)), items[i].toJson());
        return object;
    }
    }
    return {};
}

QString OrderedJson::text() const
{
    if (isArray()) {
        QStringList parts;
        for (const OrderedJson &item : items)
            parts << item.text();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (isObject()) {
        QStringList parts;
        for (std::size_t i = 0; i < items.size(); ++i)
            parts << keys.at(qsizetype(i)) + QStringLiteral(": ") + items[i].text();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Tested before the final toString(), which gives an empty string for anything but a string,
    // so a null would show as nothing.
    if (scalar.isNull() || scalar.isUndefined()) return QStringLiteral("null");
    if (scalar.isBool()) return scalar.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (scalar.isDouble()) {
        const auto d = Decimal::fromDouble(scalar.toDouble());
        // When Decimal has no value for the double, Qt's own form stands in, with its default of
        // six significant digits.
        return d ? d->toText() : QString::number(scalar.toDouble());
    }
    return scalar.toString();
}

} // namespace mirvanto
