#include "features/admin/products/models/product_list_reader.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace mirvanto {

namespace {

using Member = ProductRow::Member;

// Deeper than any product list nests; far below where QJsonDocument stops.
constexpr int kMaxDepth = 64;
// Member positions whose key is remembered from the row before.
constexpr int kHintedPositions = 64;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What QByteArray::trimmed removes at the ends of a reply before it is read as JSON.
bool isAsciiSpace(char c)
{
    return isJsonSpace(c) || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-8 bytes (no escapes among them) as text. False unless they are plain UTF-8: a broken
// sequence comes out as U+FFFD, so a U+FFFD is left to the general reader as well, and so are
// noncharacters.
bool utf8Text(const char *bytes, qsizetype size, QString &out)
{
    out = QString::fromUtf8(bytes, size);
    for (qsizetype i = 0; i < out.size(); ++i) {
        char32_t c = out.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < out.size())
            c = QChar::surrogateToUcs4(char16_t(c), out.at(++i).unicode());
        if (c == 0xFFFD || QChar::isNonCharacter(c)) return false;
    }
    return true;
}

// The JSON grammar over a byte range. Every reader returns false both for text that is not JSON
// and for JSON it leaves to QJsonDocument; the caller then gives up on the whole reply.
class Scanner
{
public:
    Scanner(const char *begin, const char *end)
        : m_p(begin)
        , m_end(end)
    {}

    // The next character after white space; '\0' at the end.
    char peek()
    {
        while (m_p != m_end && isJsonSpace(*m_p))
            ++m_p;
        return m_p == m_end ? '\0' : *m_p;
    }
    bool take(char c)
    {
        if (peek() != c) return false;
        ++m_p;
        return true;
    }
    bool atEnd() { return peek() == '\0' && m_p == m_end; }
    const char *pos() const { return m_p; }
    void rewind(const char *to) { m_p = to; }

    // A string at the cursor (peek() gave '"'); its text in *out when out is given.
    bool string(QString *out)
    {
        ++m_p;
        QString text;
        bool first = true;
        for (;;) {
            const char *segment = m_p;
            bool ascii = true;
            while (m_p != m_end) {
                const auto c = uchar(*m_p);
                if (c == '"' || c == '\\') break;
                if (c < 0x20) return false;
                if (c >= 0x80) ascii = false;
                ++m_p;
            }
            if (m_p == m_end) return false;
            const qsizetype size = m_p - segment;
            const bool last = *m_p == '"';
            if (!ascii) {
                QString part;
                if (!utf8Text(segment, size, part)) return false;
                if (out) {
                    if (first && last)
                        text = std::move(part);
                    else
                        text += part;
                }
            } else if (out && size > 0) {
                if (first && last)
                    text = QString::fromLatin1(segment, size);
                else
                    text += QLatin1StringView(segment, size);
            }
            ++m_p;
            if (last) {
                if (out) *out = std::move(text);
                return true;
            }
            first = false;
            if (m_p == m_end) return false;
            char16_t ch = 0;
            switch (*m_p++) {
            case '"':
                ch = u'"';
                break;
            case '\\':
                ch = u'\\';
                break;
            case '/':
                ch = u'/';
                break;
            case 'b':
                ch = u'\b';
                break;
            case 'f':
                ch = u'\f';
                break;
            case 'n':
                ch = u'\n';
                break;
            case 'r':
                ch = u'\r';
                break;
            case 't':
                ch = u'\t';
                break;
            case 'u': {
                if (m_end - m_p < 4) return false;
                char32_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(*m_p++);
                    if (digit < 0) return false;
                    code = code * 16 + char32_t(digit);
                }
                // Surrogate pairs and noncharacters: the general reader's to read.
                if (QChar::isSurrogate(code) || QChar::isNonCharacter(code)) return false;
                ch = char16_t(code);
                break;
            }
            default:
                return false;
            }
            if (out) text += QChar(ch);
        }
    }

    // A key at the cursor: `raw` holds its bytes when they are plain ASCII without escapes
    // (`text` then stays empty), else `text` holds it.
    bool key(QByteArrayView &raw, QString &text)
    {
        if (peek() != '"') return false;
        const char *start = m_p + 1;
        const char *q = start;
        while (q != m_end && *q != '"' && *q != '\\' && uchar(*q) >= 0x20 && uchar(*q) < 0x80)
            ++q;
        if (q != m_end && *q == '"') {
            raw = QByteArrayView(start, q - start);
            m_p = q + 1;
            return true;
        }
        raw = {};
        return string(&text) && !text.isEmpty();
    }

    // A number at the cursor, as QJsonDocument keeps it: a whole number that fits in 64 bits as
    // that number, any other as a double. Exponents are left to the general reader.
    bool number(QJsonValue &out)
    {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-') ++m_p;
        if (m_p == m_end) return false;
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        } else {
            return false;
        }
        bool whole = true;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            const char *digits = m_p;
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
            if (m_p == digits) return false;
            whole = false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) return false;
        if (whole) {
            qint64 n = 0;
            const auto [end, error] = std::from_chars(start, m_p, n);
            if (error != std::errc() || end != m_p) return false;
            out = QJsonValue(n);
            return true;
        }
        double d = 0;
        const auto [end, error] = std::from_chars(start, m_p, d);
        if (error != std::errc() || end != m_p || !std::isfinite(d)) return false;
        out = QJsonValue(d);
        return true;
    }

    bool literal(QJsonValue &out)
    {
        const auto word = [this](const char *w, qsizetype size) {
            if (m_end - m_p < size || std::memcmp(m_p, w, size_t(size)) != 0) return false;
            m_p += size;
            return true;
        };
        if (word("true", 4)) {
            out = QJsonValue(true);
        } else if (word("false", 5)) {
            out = QJsonValue(false);
        } else if (word("null", 4)) {
            out = QJsonValue(QJsonValue::Null);
        } else {
            return false;
        }
        return true;
    }

    // Any value at the cursor, checked and passed over.
    bool skip(int depth)
    {
        switch (peek()) {
        case '"':
            return string(nullptr);
        case '{':
            if (++depth > kMaxDepth) return false;
            ++m_p;
            if (take('}')) return true;
            do {
                if (peek() != '"' || !string(nullptr) || !take(':') || !skip(depth)) return false;
            } while (take(','));
            return take('}');
        case '[':
            if (++depth > kMaxDepth) return false;
            ++m_p;
            if (take(']')) return true;
            do {
                if (!skip(depth)) return false;
            } while (take(','));
            return take(']');
        case 't':
        case 'f':
        case 'n': {
            QJsonValue ignored;
            return literal(ignored);
        }
        default: {
            QJsonValue ignored;
            return number(ignored);
        }
        }
    }

    // A value at the cursor into a member: a string as its text, a scalar as its QJsonValue, a
    // list or object read by QJsonDocument from its own bytes (checked here first).
    bool member(Member &m, int depth)
    {
        switch (peek()) {
        case '"': {
            QString text;
            if (!string(&text)) return false;
            m.setText(std::move(text));
            return true;
        }
        case '[':
        case '{': {
            const char *start = m_p;
            const char close = *m_p == '[' ? ']' : '}';
            ++m_p;
            if (take(close)) {
                m.json = close == ']' ? QJsonValue(QJsonArray()) : QJsonValue(QJsonObject());
                return true;
            }
            m_p = start;
            if (!skip(depth)) return false;
            QJsonParseError error{};
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray::fromRawData(start, m_p - start), &error);
            if (error.error != QJsonParseError::NoError) return false;
            m.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
            return true;
        }
        case 't':
        case 'f':
        case 'n':
            return literal(m.json);
        default:
            return number(m.json);
        }
    }

    // A list of strings at the cursor (peek() gave '['), as product_json::readStringList reads
    // it. False when an element is not a string.
    bool codeList(QStringList &out)
    {
        ++m_p;
        if (take(']')) return true;
        do {
            QString text;
            if (peek() != '"' || !string(&text)) return false;
            QString code = std::move(text).trimmed().toUpper();
            if (!code.isEmpty()) out.push_back(std::move(code));
        } while (take(','));
        return take(']');
    }

    // An object of strings at the cursor (peek() gave '{'), as product_json::readStringMap reads
    // it. False when a value is not a string, or when two keys are the same once cleaned: which
    // of them wins depends on the order QJsonObject keeps.
    bool codeMap(QMap<QString, QString> &out)
    {
        ++m_p;
        if (take('}')) return true;
        QStringList keys;
        do {
            QString key;
            QString value;
            if (peek() != '"' || !string(&key) || !take(':') || peek() != '"' || !string(&value))
                return false;
            key = std::move(key).trimmed().toUpper();
            if (keys.contains(key)) return false;
            keys.push_back(key);
            value = std::move(value).trimmed();
            if (!key.isEmpty() && !value.isEmpty()) out.insert(key, value);
        } while (take(','));
        return take('}');
    }

private:
    const char *m_p;
    const char *m_end;
};

bool sameKey(QByteArrayView raw, const QString &text, QLatin1StringView key)
{
    if (!text.isEmpty()) return text == key;
    return raw.size() == key.size() && std::memcmp(raw.data(), key.data(), size_t(key.size())) == 0;
}

// The rows of one reply keep their keys in one order: each position remembers the key it held
// in the row before, so most keys are found with one comparison.
class KeyFinder
{
public:
    KeyFinder() { m_hints.fill(-1); }

    int find(QByteArrayView raw, const QString &text, int position)
    {
        const bool hinted = position < kHintedPositions;
        if (hinted) {
            const int hint = m_hints[size_t(position)];
            if (hint >= 0 && sameKey(raw, text, ProductRow::keyOf(ProductRow::Key(hint))))
                return hint;
        }
        for (int k = 0; k < ProductRow::KeyCount; ++k) {
            if (sameKey(raw, text, ProductRow::keyOf(ProductRow::Key(k)))) {
                if (hinted) m_hints[size_t(position)] = k;
                return k;
            }
        }
        return -1;
    }

private:
    std::array<int, kHintedPositions> m_hints;
};

// One product row at the cursor (peek() gave '{').
bool readRow(Scanner &s, ProductRow &row, KeyFinder &keys, int depth)
{
    s.take('{');
    if (s.take('}')) return true;
    static_assert(ProductRow::KeyCount <= 32);
    quint32 seen = 0;
    int position = 0;
    do {
        QByteArrayView raw;
        QString text;
        if (!s.key(raw, text) || !s.take(':')) return false;
        const int k = keys.find(raw, text, position++);
        if (k < 0) {
            if (!s.skip(depth)) return false;
            continue;
        }
        if (seen & (1u << k)) return false; // which one counts is QJsonDocument's to say
        seen |= 1u << k;
        const char *at = s.pos();
        if (k == ProductRow::EnabledCurrencies && s.peek() == '[') {
            QStringList codes;
            if (s.codeList(codes)) {
                row.enabledCurrencies = std::move(codes);
                continue;
            }
            s.rewind(at);
        } else if (k == ProductRow::CurrencySymbols && s.peek() == '{') {
            QMap<QString, QString> symbols;
            if (s.codeMap(symbols)) {
                row.currencySymbols = std::move(symbols);
                continue;
            }
            s.rewind(at);
        }
        if (!s.member(row.members[size_t(k)], depth)) return false;
    } while (s.take(','));
    return s.take('}');
}

// A list of product rows at the cursor (peek() gave '[').
bool readRows(Scanner &s, QList<Product> &out, int depth)
{
    s.take('[');
    if (s.take(']')) return true;
    KeyFinder keys;
    do {
        if (s.peek() != '{') return false;
        ProductRow row;
        if (!readRow(s, row, keys, depth + 1)) return false;
        out.push_back(Product::fromRow(row));
    } while (s.take(','));
    return s.take(']');
}

} // namespace

std::optional<ProductListReply> ProductListReader::read(QByteArrayView bytes)
{
    const char *begin = bytes.data();
    const char *end = begin + bytes.size();
    while (begin != end && isAsciiSpace(*begin))
        ++begin;
    while (end != begin && isAsciiSpace(end[-1]))
        --end;
    Scanner s(begin, end);
    ProductListReply reply;
    try {
        if (s.peek() == '[') {
            if (!readRows(s, reply.products, 1)) return std::nullopt;
        } else if (s.take('{')) {
            reply.isPage = true;
            bool results = false;
            bool counted = false;
            bool linked = false;
            Member count;
            Member next;
            if (!s.take('}')) {
                do {
                    QByteArrayView raw;
                    QString text;
                    if (!s.key(raw, text) || !s.take(':')) return std::nullopt;
                    if (sameKey(raw, text, QLatin1StringView("results"))) {
                        if (results || s.peek() != '[') return std::nullopt;
                        results = true;
                        // Room for the rows the page says it holds, as far as its size allows.
                        if (counted && count.json.isDouble())
                            reply.products.reserve(
                                qBound(0, lenient::toInt(count.json), int(bytes.size() / 256)));
                        if (!readRows(s, reply.products, 1)) return std::nullopt;
                    } else if (sameKey(raw, text, QLatin1StringView("count"))) {
                        if (counted || !s.member(count, 1)) return std::nullopt;
                        counted = true;
                    } else if (sameKey(raw, text, QLatin1StringView("next"))) {
                        if (linked || !s.member(next, 1)) return std::nullopt;
                        linked = true;
                    } else if (!s.skip(1)) {
                        return std::nullopt;
                    }
                } while (s.take(','));
                if (!s.take('}')) return std::nullopt;
            }
            if (!results) return std::nullopt;
            reply.count = lenient::toIntOrNull(count.value());
            QJsonObject link; // an absent "next" stays absent
            link.insert(QStringLiteral("next"), next.value());
            reply.next = lenient::nextLink(link);
        } else {
            return std::nullopt;
        }
        if (!s.atEnd()) return std::nullopt;
    } catch (const UserFacingError &) {
        // A product that cannot be read: the general reader fails on it in its turn, unless
        // the reply turns out to be broken further on, which it must report first.
        return std::nullopt;
    }
    return reply;
}

} // namespace mirvanto
