/*
 * Splits an XML document into start tags, end tags and text, one token for each call of next(),
 * without building a tree. Names, attribute values and text are views into the scanned bytes, and
 * are decoded only when text() or unescape() is asked for a QString. next() moves m_p forward and
 * keeps the open elements on a stack, so that end tags can be matched and a document cut short is
 * noticed. attribute() and text() describe the latest token only, because next() resets or
 * replaces that state. Error is final: callers should stop there.
 */
#include "platform/xlsx/xml_scanner.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace mirvanto::xlsx_detail {

namespace {

// What a byte can be in markup: white space, or a byte that ends a name.
enum : unsigned char { kSpace = 1, kNameEnd = 2 };

// Built at compile time, so classifying a byte is one table lookup. White space carries both bits
// because it also ends a name.
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (const char c : {' ', '\t', '\n', '\r'})
        table[uchar(c)] = kSpace | kNameEnd;
    for (const char c : {'>', '/', '=', '<', '"', '\''})
        table[uchar(c)] = kNameEnd;
    return table;
}();

bool isSpace(char c)
{
    // The cast matters where char is signed: a byte from 0x80 up would otherwise give a negative
    // index.
    return kByteClass[uchar(c)] & kSpace;
}

bool isNameChar(char c)
{
    // Whatever is not listed as ending a name belongs to it, including bytes from 0x80 up, so
    // names with UTF-8 letters pass whole. This is looser than the XML rules for names.
    return !(kByteClass[uchar(c)] & kNameEnd);
}

// Reads a name from `q`; `colon` is its first ":" (nullptr when it has none).
const char *scanName(const char *q, const char *end, const char *&colon)
{
    colon = nullptr;
    for (; q < end && isNameChar(*q); ++q) {
        // Only the first colon counts, so "a:b:c" later yields the local name "b:c".
        if (*q == ':' && !colon) colon = q;
    }
    return q;
}

QByteArrayView afterColon(const char *start, const char *end, const char *colon)
{
    // Drops a namespace prefix without resolving it: "x:row" and "row" both become "row".
    return colon ? QByteArrayView(colon + 1, end - (colon + 1))
                 : QByteArrayView(start, end - start);
}

bool sameBytes(const char *a, const char *b, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Finds `needle` from `p`; nullptr when it is not there.
const char *find(const char *p, const char *end, const char *needle)
{
    const size_t n = std::strlen(needle);
    while (p && end - p >= qsizetype(n)) {
        // Jumps to the next candidate by its first byte, then compares the whole needle. After a
        // mismatch it moves on by one byte only, so overlapping starts are found: in "a--->" the
        // try at offset 1 fails and the one at 2 matches "-->".
        p = static_cast<const char *>(std::memchr(p, needle[0], size_t(end - p)));
        if (!p || end - p < qsizetype(n)) return nullptr;
        if (std::memcmp(p, needle, n) == 0) return p;
        ++p;
    }
    return nullptr;
}

// The text of UTF-8 bytes; ASCII, the usual case, is widened without decoding.
QString fromUtf8(QByteArrayView raw)
{
    for (const char c : raw) {
        // One byte outside ASCII sends the whole text to the real decoder.
        if (uchar(c) >= 0x80) return QString::fromUtf8(raw);
    }
    return QString::fromLatin1(raw);
}

void appendCodePoint(QString &out, uint code)
{
    // Zero, surrogates and values above 0x10FFFF are not characters XML allows, so a reference to
    // one becomes U+FFFD instead of malformed UTF-16.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out += QChar::ReplacementCharacter;
        return;
    }
    const char32_t c = char32_t(code);
    out += QString::fromUcs4(&c, 1);
}

} // namespace

// The scanner keeps pointers, not a copy: `xml` must outlive it and stay unchanged, unless it was
// UTF-16 and the text was converted into m_converted.
XmlScanner::XmlScanner(const QByteArray &xml)
{
    const char *data = xml.constData();
    qsizetype size = xml.size();
    // A UTF-16 byte order mark, in either byte order. The decoder uses the mark to pick the order,
    // and the rest of the class then sees only UTF-8.
    if (size >= 2 && ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE) ||
                      (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF))) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        m_converted = QString(decoder.decode(xml)).toUtf8();
        data = m_converted.constData();
        size = m_converted.size();
    }
    // A UTF-8 mark is stepped over, since it would otherwise count as text outside the root
    // element.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
    m_begin = data;
    m_p = data;
    // Must not start empty: next() grows the stack by doubling its size.
    m_open.resize(16);
    m_end = data + size;
}

XmlScanner::Token XmlScanner::fail(const char *what)
{
    m_error = QString::fromLatin1(what);
    // Moving to the end keeps a later call from resuming in the middle of damaged markup.
    m_p = m_end;
    return Token::Error;
}

// Names were stored without their prefix, so `r:id` is looked up as "id", and the first match in
// the tag wins. The value comes back raw, with entities still in it. A missing attribute gives a
// null view, while one written as "" gives an empty view that is not null.
QByteArrayView XmlScanner::attribute(QByteArrayView name) const
{
    for (int i = 0; i < m_attributeCount; ++i) {
        const Attribute &a = m_attributes[i];
        if (a.name.size() == name.size() &&
            std::memcmp(a.name.data(), name.data(), size_t(name.size())) == 0)
            return a.raw;
    }
    return {};
}

QString XmlScanner::text() const
{
    // Entities have no meaning in CDATA, so "&amp;" there stays five characters.
    return m_cdata ? QString::fromUtf8(m_text) : unescape(m_text);
}

QString XmlScanner::unescape(QByteArrayView raw)
{
    if (raw.isEmpty()) return {};
    // Most work is avoided when there is no "&": the bytes are converted in one go.
    if (!std::memchr(raw.data(), '&', size_t(raw.size()))) return fromUtf8(raw);
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype next = raw.indexOf('&', i);
        if (next < 0) {
            out += QString::fromUtf8(raw.sliced(i));
            break;
        }
        out += QString::fromUtf8(raw.sliced(i, next - i));
        const qsizetype semi = raw.indexOf(';', next);
        // A "&" with no ";" within 12 bytes is taken as a plain character, and scanning resumes
        // right after it. The longest usual reference, "&#x10FFFF;", has its ";" 9 bytes on and
        // fits.
        if (semi < 0 || semi - next > 12) {
            out += u'&';
            i = next + 1;
            continue;
        }
        const QByteArrayView entity = raw.sliced(next + 1, semi - next - 1);
        if (entity == "amp")
            out += u'&';
        else if (entity == "lt")
            out += u'<';
        else if (entity == "gt")
            out += u'>';
        else if (entity == "quot")
            out += u'"';
        else if (entity == "apos")
            out += u'\'';
        else if (entity.startsWith('#')) {
            bool ok = false;
            // "#x41" is cut to "41" and read in base 16, "#65" to "65" in base 10; both give "A".
            // A lone "#", stray letters or an overflow clear `ok` and give U+FFFD.
            const uint code = entity.size() > 1 && (entity.at(1) == 'x' || entity.at(1) == 'X')
                                  ? entity.sliced(2).toByteArray().toUInt(&ok, 16)
                                  : entity.sliced(1).toByteArray().toUInt(&ok, 10);
            if (ok)
                appendCodePoint(out, code);
            else
                out += QChar::ReplacementCharacter;
        } else {
            // An entity the format never uses: kept as written.
            out += QString::fromUtf8(raw.sliced(next, semi - next + 1));
        }
        // Continues behind the ";", so output is not unescaped again: "&amp;lt;" becomes the text
        // "&lt;", not "<".
        i = semi + 1;
    }
    return out;
}

// Loops past what yields no token (comments, processing instructions, declarations, blank text
// outside the root) until there is one to return. An element's text can arrive in several Text
// tokens: "a<!--x-->b" gives "a" and then "b", so callers have to join them.
XmlScanner::Token XmlScanner::next()
{
    m_attributeCount = 0;
    m_selfClosing = false;
    m_cdata = false;
    for (;;) {
        if (m_p >= m_end) {
            if (m_depth > 0) return fail("the document ends inside an element");
            return Token::End;
        }
        if (*m_p != '<') {
            const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            const char *stop = lt ? lt : m_end;
            // Runs to the next "<" or the end of the data. Inside an element, white space between
            // tags is returned as Text too.
            m_text = QByteArrayView(m_p, stop - m_p);
            m_p = stop;
            if (m_depth == 0) {
                // Only white space may stand outside the root element.
                bool blank = true;
                for (char c : m_text)
                    blank = blank && isSpace(c);
                if (!blank) return fail("text outside the root element");
                continue;
            }
            return Token::Text;
        }
        // Markup.
        const char second = m_end - m_p >= 2 ? m_p[1] : '\0';
        if (second == '?' || second == '!') {
            if (m_end - m_p >= 2 && m_p[1] == '?') {
                // The XML declaration is skipped here as well; the encoding was already settled by
                // the constructor.
                const char *close = find(m_p + 2, m_end, "?>");
                if (!close) return fail("an unterminated processing instruction");
                m_p = close + 2;
                continue;
            }
            // Comments and CDATA must be recognised before the general "<!" case below, which
            // would stop at the first ">" in them.
            if (m_end - m_p >= 4 && std::memcmp(m_p, "<!--", 4) == 0) {
                // The search starts behind the opening "<!--", so "<!-->" does not close itself
                // with its own dashes.
                const char *close = find(m_p + 4, m_end, "-->");
                if (!close) return fail("an unterminated comment");
                m_p = close + 3;
                continue;
            }
            if (m_end - m_p >= 9 && std::memcmp(m_p, "<![CDATA[", 9) == 0) {
                const char *close = find(m_p + 9, m_end, "]]>");
                if (!close) return fail("an unterminated CDATA section");
                if (m_depth == 0) return fail("text outside the root element");
                m_text = QByteArrayView(m_p + 9, close - (m_p + 9));
                m_cdata = true;
                m_p = close + 3;
                return Token::Text;
            }
            if (m_end - m_p >= 2 && m_p[1] == '!') {
                // A DOCTYPE (or another declaration): skipped, never expanded.
                int depth = 0;
                // A ">" between square brackets does not end the declaration: in `<!DOCTYPE a
                // [<!ENTITY b "c">]>` the first ">" is met at depth 1 and passed over, the last
                // one at depth 0 ends it.
                const char *q = m_p + 2;
                for (; q < m_end; ++q) {
                    if (*q == '[')
                        ++depth;
                    else if (*q == ']')
                        --depth;
                    else if (*q == '>' && depth <= 0)
                        break;
                }
                if (q >= m_end) return fail("an unterminated declaration");
                m_p = q + 1;
                continue;
            }
        }
        if (second == '/') {
            const char *q = m_p + 2;
            // Mostly the end tag of the element opened last: its name is compared in place.
            if (m_depth > 0) {
                const OpenElement &open = m_open[m_depth - 1];
                const qsizetype n = open.qualified.size();
                // The strict ">" guarantees that q[n] can be read, and that byte must end the
                // name: with "c" open, "</col>" agrees on the first byte but "o" continues the
                // name, so it is no match.
                if (m_end - q > n && sameBytes(q, open.qualified.data(), n) && !isNameChar(q[n])) {
                    q += n;
                    while (q < m_end && isSpace(*q))
                        ++q;
                    if (q >= m_end || *q != '>') return fail("a damaged end tag");
                    // The local name was worked out at the start tag and is reused. Closing only
                    // lowers m_depth; the slot stays in m_open for the next element.
                    m_name = open.local;
                    --m_depth;
                    m_p = q + 1;
                    return Token::EndTag;
                }
            }
            // The name is not that of the innermost open element, so it is read in full to tell a
            // malformed tag from a well-formed one that closes the wrong element, as in
            // "<a><b></a>".
            const char *nameStart = q;
            while (q < m_end && isNameChar(*q))
                ++q;
            const QByteArrayView qualified(nameStart, q - nameStart);
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end || *q != '>' || qualified.isEmpty()) return fail("a damaged end tag");
            if (m_depth == 0 || m_open[m_depth - 1].qualified != qualified)
                return fail("an end tag that does not match its start tag");
            m_name = m_open[m_depth - 1].local;
            --m_depth;
            m_p = q + 1;
            return Token::EndTag;
        }
        // A start tag.
        const char *nameStart = m_p + 1;
        const char *colon = nullptr;
        const char *q = scanName(nameStart, m_end, colon);
        // Catches a "<" followed by white space, another byte that ends a name, or the end of the
        // data.
        if (q == nameStart) return fail("a stray \"<\"");
        const QByteArrayView local = afterColon(nameStart, q, colon);
        // The prefix stays in this view because an end tag must repeat the name exactly as
        // written, while callers get `local`.
        const QByteArrayView qualified(nameStart, q - nameStart);
        for (;;) {
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end) return fail("an unterminated tag");
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                if (q + 1 >= m_end || q[1] != '>') return fail("a damaged tag");
                // A self-closing element is reported by its StartTag alone. No EndTag follows, so
                // callers that track nesting must look at this flag.
                m_selfClosing = true;
                q += 2;
                break;
            }
            const char *attrStart = q;
            const char *attrColon = nullptr;
            q = scanName(attrStart, m_end, attrColon);
            const char *attrEnd = q;
            while (q < m_end && isSpace(*q))
                ++q;
            // White space around "=" is allowed, but a name without a value is an error.
            if (attrEnd == attrStart || q >= m_end || *q != '=') return fail("a damaged attribute");
            ++q;
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end || (*q != '"' && *q != '\'')) return fail("an unquoted attribute");
            const char quote = *q++;
            const char *valueStart = q;
            // Values are short: a plain loop beats a call.
            while (q < m_end && *q != quote)
                ++q;
            if (q >= m_end) return fail("an unterminated attribute");
            // Tested before the store because the array has a fixed size; the tag is refused
            // rather than read with attributes missing.
            if (m_attributeCount == kMaxAttributes) return fail("a tag with too many attributes");
            m_attributes[m_attributeCount++] = {afterColon(attrStart, attrEnd, attrColon),
                                                QByteArrayView(valueStart, q - valueStart)};
            ++q;
        }
        if (!m_selfClosing) {
            // m_open.size() is capacity and m_depth the number in use, so the vector grows only
            // when nesting goes deeper than before: 16, then 32, and so on.
            if (m_depth == qsizetype(m_open.size())) m_open.resize(m_open.size() * 2);
            m_open[m_depth++] = {qualified, local};
        }
        m_name = local;
        m_p = q;
        return Token::StartTag;
    }
}

} // namespace mirvanto::xlsx_detail
