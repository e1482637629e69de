#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstring>
#include <vector>

namespace mirvanto::xlsx_detail {

// A small, strict pull scanner for the two large parts of a workbook (the sheet data and the
// shared strings), several times faster than QXmlStreamReader on them. It reads UTF-8 XML:
// start and end tags with their attributes, text with the five named entities and character
// references, CDATA; it skips declarations, comments, processing instructions and DOCTYPE
// (nothing is ever expanded or fetched). Element names lose their namespace prefix. Tags must
// nest properly; a mismatch, an unterminated construct or a stray "<" is an error, reported
// through error() and ending the scan.
class XmlScanner
{
public:
    enum class Token { StartTag, EndTag, Text, End, Error };

    struct Attribute
    {
        QByteArrayView name; // without prefix
        QByteArrayView raw;  // still escaped
    };

    // `xml` must outlive the scanner. A UTF-16 part is converted to UTF-8 first.
    explicit XmlScanner(const QByteArray &xml);

    Token next();

    // The current tag's local name (StartTag and EndTag).
    QByteArrayView name() const { return m_name; }
    // A StartTag that closes itself ("<c r="A1"/>"); no EndTag follows it.
    bool isSelfClosing() const { return m_selfClosing; }
    // The current StartTag's attribute, escaped; empty when absent.
    QByteArrayView attribute(QByteArrayView name) const;
    template <qsizetype N> QByteArrayView attribute(const char (&literal)[N]) const
    {
        for (int i = 0; i < m_attributeCount; ++i) {
            const Attribute &a = m_attributes[i];
            if (a.name.size() == N - 1 && std::memcmp(a.name.data(), literal, N - 1) == 0)
                return a.raw;
        }
        return {};
    }
    // Whether the current tag's local name is `literal` (a fast compare for the hot loop).
    template <qsizetype N> bool is(const char (&literal)[N]) const
    {
        return m_name.size() == N - 1 && std::memcmp(m_name.data(), literal, N - 1) == 0;
    }
    // The current Text, unescaped.
    QString text() const;
    // The current Text as it is written (for numbers, which hold no entities).
    QByteArrayView rawText() const { return m_text; }
    bool textIsCdata() const { return m_cdata; }

    QString errorString() const { return m_error; }
    // How far the scan has come, 0 to 1.
    double progress() const
    {
        return m_end > m_begin ? double(m_p - m_begin) / double(m_end - m_begin) : 1.0;
    }

    static QString unescape(QByteArrayView raw);

private:
    Token fail(const char *what);

    QByteArray m_converted;
    const char *m_begin = nullptr;
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    QByteArrayView m_name;
    QByteArrayView m_text;
    bool m_selfClosing = false;
    bool m_cdata = false;
    // A tag's attributes; SpreadsheetML tags have a handful, more are an error.
    static constexpr int kMaxAttributes = 32;
    Attribute m_attributes[kMaxAttributes];
    int m_attributeCount = 0;
    // The elements open around the scan: their names with and without prefix.
    struct OpenElement
    {
        QByteArrayView qualified;
        QByteArrayView local;
    };
    std::vector<OpenElement> m_open; // the first m_depth are open
    qsizetype m_depth = 0;
    QString m_error;
};

} // namespace mirvanto::xlsx_detail
