#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace mirvanto {

// The widths of lines of text in one font. estimate() adds up the characters' advances and
// the kerning of each pair of neighbours, each pair shaped once, which is the shaped width of a
// line of printable ASCII. Texts whose glyphs may change with their context have none: other
// characters, "<" and ">" (arrows), an "x" with digits (Inter's multiplication sign in "1x2").
// natural() is the shaped width as the style measures a cell's text. glyphs() places a line's
// glyphs as shaping does, from each pair of neighbours shaped once and from threes around a
// hyphen its left neighbour raises (Inter raises it after a capital or a digit); lines whose
// glyphs depend on more (brackets, punctuation beside blanks, ":-)") have none. The report's
// tables and labels draw such lines from them without shaping the text.
class ReportTextWidths
{
public:
    explicit ReportTextWidths(const QFont &font)
        : m_font(font)
        , m_metrics(font)
        , m_kerning(kSlots * kSlots, kUnknown)
    {
        m_advances.fill(kUnknown);
        m_glyphs.fill(kNoGlyph);
    }

    static bool canEstimate(const QString &text)
    {
        int kinds = 0;
        for (const QChar c : text) {
            const int kind = kindOf(c.unicode());
            if (kind & kOther) return false;
            kinds |= kind;
        }
        return kinds != (kDigit | kTimes);
    }

    // The characters' advances alone: kerning can make the shaped line a little wider.
    std::optional<qreal> advances(const QString &text)
    {
        int kinds = 0;
        qreal sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const int kind = kindOf(u);
            if (kind & kOther) return std::nullopt;
            kinds |= kind;
            sum += advance(int(u) - kFirst);
        }
        if (kinds == (kDigit | kTimes)) return std::nullopt;
        return sum;
    }

    std::optional<qreal> estimate(const QString &text)
    {
        if (!canEstimate(text)) return std::nullopt;
        qreal sum = 0;
        int previous = -1;
        for (const QChar c : text) {
            const int i = int(c.unicode()) - kFirst;
            sum += advance(i);
            if (previous >= 0) sum += kerning(previous, i);
            previous = i;
        }
        return sum;
    }

    // A line of such text (and the ellipsis) as shaping sets it: each character's glyph in
    // its context, placed after the advances (kerning included) of those before it, all
    // taken from its pairs of neighbours shaped once, and from threes around a glyph that its
    // left neighbour changed (Inter's raised hyphen after a capital or a digit). False when a
    // character has no glyph in the font or its context reaches further. `advance` is the
    // line's advance, trailing blanks included, and `overhang` how far its last glyph reaches
    // past it: a laid out line's natural width is the two added.
    bool glyphs(const QString &text, QList<quint32> &indexes, QList<QPointF> &positions,
                qreal &advance, qreal &overhang)
    {
        if (text.isEmpty()) return false;
        bool digit = false;
        bool times = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (slotOf(c) < 0) return false;
            digit = digit || (u >= u'0' && u <= u'9');
            times = times || u == u'x';
        }
        // Besides the pairs, ":-)" makes a smiley, and punctuation between capitals or digits
        // takes its raised form across blanks ("0 - 4").
        if ((digit && times) || text.contains(QLatin1String(":-"))) return false;
        const auto punctuation = [&text](qsizetype i) {
            if (i < 0 || i >= text.size()) return false;
            const QChar c = text.at(i);
            return !c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QChar(u'\x2026');
        };
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == QLatin1Char(' ') && (punctuation(i - 1) || punctuation(i + 1)))
                return false;
        const qsizetype n = text.size();
        indexes.resize(n);
        positions.resize(n);
        qreal x = 0;
        overhang = 0;
        // The glyph of character i, and whether its left neighbour made it another than its
        // own (whose advance and right neighbour's glyph then come from the three shaped).
        quint32 glyph = glyphOf(slotOf(text.at(0)));
        bool substituted = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (glyph == 0) return false;
            indexes[i] = glyph;
            positions[i] = QPointF(x, 0);
            const int slot = slotOf(text.at(i));
            qreal step = 0;
            quint32 next = 0;
            if (i + 1 == n) {
                // The last glyph's advance as shaped after its left neighbour: alone, some
                // glyphs round to another pixel.
                const Shaped &end = i > 0 ? shaped(slotOf(text.at(i - 1)), slot) : shaped(slot);
                if (!end.valid) return false;
                step = end.lastAdvance;
                overhang = end.overhang;
            } else {
                const int right = slotOf(text.at(i + 1));
                // What makes a glyph another may look past blanks ("0- a" keeps its hyphen).
                if (substituted && text.at(i + 1) == QLatin1Char(' ')) return false;
                const Shaped &shape =
                    substituted ? shaped(slotOf(text.at(i - 1)), slot, right) : shaped(slot, right);
                const qsizetype at = substituted ? 1 : 0;
                if (!shape.valid || shape.glyphs[at] != glyph ||
                    (substituted && shape.glyphs[0] != indexes[i - 1]))
                    return false;
                step = shape.advances[at];
                next = shape.glyphs[at + 1];
                const bool nextSubstituted = next != glyphOf(right);
                // Of the glyphs made another by their left neighbour, only the hyphen's takes no
                // more than its two neighbours into account (brackets look further); and one
                // after another made so is not kept.
                if (nextSubstituted && (substituted || text.at(i + 1) != QLatin1Char('-')))
                    return false;
                substituted = nextSubstituted;
            }
            x += step;
            glyph = next;
        }
        advance = x;
        return true;
    }

    // The text cut at the right to fit `width` with an ellipsis, as QFontMetrics::elidedText
    // cuts it: before the first character at whose end the line reaches the width left beside
    // the ellipsis. None when glyphs() cannot place the text.
    std::optional<QString> elidedRight(const QString &text, int width)
    {
        QList<quint32> ids;
        QList<QPointF> places;
        qreal advance = 0;
        qreal overhang = 0;
        if (!glyphs(text, ids, places, advance, overhang)) return std::nullopt;
        if (advance <= width || text.size() <= 1) return text;
        const qreal available = width - this->advance(kEllipsis);
        if (available < 0) return QString();
        qreal reached = 0;
        qsizetype cut = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            cut = i;
            reached += (i + 1 < text.size() ? places[i + 1].x() : advance) - places[i].x();
            if (reached >= available) break;
        }
        return text.left(cut) + at(kEllipsis);
    }

    // A one-line layout's height (its bounding box's, rounded) and its baseline, the same for
    // every line of the font's own glyphs.
    int lineHeight()
    {
        lineMetrics();
        return m_lineHeight;
    }
    // The same unrounded: the line's ascent and descent, as QPainter::drawText places a line.
    qreal exactLineHeight()
    {
        lineMetrics();
        return m_exactLineHeight;
    }
    qreal ascent()
    {
        lineMetrics();
        return m_ascent;
    }

    const QRawFont &rawFont()
    {
        if (!m_raw) m_raw = QRawFont::fromFont(m_font);
        return *m_raw;
    }

    qreal natural(const QString &text)
    {
        // A line of plain characters is measured from its glyphs, unshaped.
        QList<quint32> ids;
        QList<QPointF> places;
        qreal advance = 0;
        qreal overhang = 0;
        if (glyphs(text, ids, places, advance, overhang)) return advance + overhang;
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        QTextLayout layout(text, m_font);
        layout.setTextOption(option);
        qreal width = 0;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(kUnbounded);
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
        return width;
    }

private:
    static constexpr int kFirst = 0x20;
    static constexpr int kCount = 0x7f - kFirst;
    // The printable ASCII characters, then the ellipsis of elided texts.
    static constexpr int kEllipsis = kCount;
    static constexpr int kSlots = kCount + 1;
    static constexpr qreal kUnknown = std::numeric_limits<qreal>::quiet_NaN();
    static constexpr quint32 kNoGlyph = std::numeric_limits<quint32>::max();
    // As the style lays a cell's text out to measure it: in one line as long as it takes.
    static constexpr int kUnbounded = INT_MAX / 256;

    // What a character is to the estimates: a digit, an "x" (the two together may make a
    // multiplication sign), or one they cannot tell the width of.
    static constexpr int kDigit = 1;
    static constexpr int kTimes = 2;
    static constexpr int kOther = 4;
    static int kindOf(char16_t u)
    {
        static constexpr auto kinds = [] {
            std::array<unsigned char, 128> out{};
            for (int c = 0; c < 128; ++c)
                out[size_t(c)] = c < kFirst || c >= kFirst + kCount || c == '<' || c == '>' ? kOther
                                 : c >= '0' && c <= '9'                                     ? kDigit
                                 : c == 'x'                                                 ? kTimes
                                                                                            : 0;
            return out;
        }();
        return u < 128 ? kinds[u] : kOther;
    }

    static QChar at(int i)
    {
        return i == kEllipsis ? QChar(u'\x2026') : QChar(char16_t(kFirst + i));
    }

    // A character's slot, or -1 for one without (other characters, and "<" and ">", which
    // make arrows with their neighbours).
    static int slotOf(QChar c)
    {
        const char16_t u = c.unicode();
        if (u == u'\x2026') return kEllipsis;
        if (u < kFirst || u >= kFirst + kCount || u == u'<' || u == u'>') return -1;
        return int(u) - kFirst;
    }

    void lineMetrics()
    {
        if (m_lineHeight >= 0) return;
        QTextLayout layout(QStringLiteral("x"), m_font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(kUnbounded);
        layout.endLayout();
        m_lineHeight = layout.boundingRect().size().toSize().height();
        m_exactLineHeight = line.ascent() + line.descent();
        m_ascent = line.ascent();
    }

    quint32 glyphOf(int i)
    {
        quint32 &g = m_glyphs[size_t(i)];
        if (g == kNoGlyph) {
            const QChar c = at(i);
            const QList<quint32> found = rawFont().glyphIndexesForString(QString(c));
            g = found.size() == 1 ? found.first() : 0;
        }
        return g;
    }

    // Two or three characters shaped in a line of their own: their glyphs, the advance of
    // each (kerning with the next included) and the last one's advance alone.
    struct Shaped
    {
        bool valid = false;
        std::array<quint32, 3> glyphs{};
        std::array<qreal, 3> advances{};
        qreal lastAdvance = 0;
        qreal overhang = 0;
    };

    Shaped shape(const QString &text)
    {
        Shaped out;
        QTextLayout layout(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(kUnbounded);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!line.isValid() || runs.size() != 1) return out;
        if (const QRawFont run = runs.first().rawFont(); run != rawFont()) {
            // The font cache drops the engines it has not used of late and makes them anew:
            // the line is then shaped by another engine of the same face and size, whose glyphs
            // and advances are the same. The lines are drawn with it from then on.
            if (!sameFace(run, rawFont())) return out;
            m_raw = run;
        }
        const QList<quint32> ids = runs.first().glyphIndexes();
        const QList<QPointF> places = runs.first().positions();
        if (ids.size() != text.size() || places.size() != text.size()) return out;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (places[i].y() != places[0].y()) return out;
            out.glyphs[size_t(i)] = ids[i];
            if (i > 0) out.advances[size_t(i - 1)] = places[i].x() - places[i - 1].x();
        }
        out.lastAdvance = line.horizontalAdvance() - (places.last().x() - places.first().x());
        out.overhang = line.naturalTextWidth() - line.horizontalAdvance();
        out.valid = true;
        return out;
    }

    static bool sameFace(const QRawFont &a, const QRawFont &b)
    {
        return a.isValid() && b.isValid() && a.familyName() == b.familyName() &&
               a.styleName() == b.styleName() && a.pixelSize() == b.pixelSize() &&
               a.weight() == b.weight() && a.style() == b.style() &&
               a.hintingPreference() == b.hintingPreference();
    }

    const Shaped &shaped(int slot)
    {
        std::optional<Shaped> &single = m_singles[size_t(slot)];
        if (!single) single = shape(QString(at(slot)));
        return *single;
    }

    const Shaped &shaped(int left, int right)
    {
        const int key = left * kSlots + right;
        auto found = m_pairs.find(key);
        if (found == m_pairs.end()) {
            const QChar chars[2] = {at(left), at(right)};
            found = m_pairs.insert(key, shape(QString(chars, 2)));
        }
        return *found;
    }

    const Shaped &shaped(int left, int middle, int right)
    {
        const int key = (left * kSlots + middle) * kSlots + right;
        auto found = m_triples.find(key);
        if (found == m_triples.end()) {
            const QChar chars[3] = {at(left), at(middle), at(right)};
            found = m_triples.insert(key, shape(QString(chars, 3)));
        }
        return *found;
    }

    qreal advance(int i)
    {
        qreal &a = m_advances[i];
        if (std::isnan(a)) a = m_metrics.horizontalAdvance(at(i));
        return a;
    }

    qreal kerning(int left, int right)
    {
        qreal &k = m_kerning[size_t(left) * kSlots + size_t(right)];
        if (std::isnan(k)) {
            const QChar pair[2] = {at(left), at(right)};
            k = m_metrics.horizontalAdvance(QString(pair, 2)) - advance(left) - advance(right);
        }
        return k;
    }

    QFont m_font;
    QFontMetricsF m_metrics;
    std::array<qreal, kSlots> m_advances;
    std::vector<qreal> m_kerning;
    std::array<quint32, kSlots> m_glyphs;
    // Pairs and, after a glyph its neighbour changed, threes of characters, once shaped.
    std::array<std::optional<Shaped>, kSlots> m_singles;
    QHash<int, Shaped> m_pairs;
    QHash<int, Shaped> m_triples;
    std::optional<QRawFont> m_raw;
    int m_lineHeight = -1;
    qreal m_exactLineHeight = 0;
    qreal m_ascent = 0;
};

// The text widths of a font, its characters' advances and pairs' kerning learnt as they are
// asked for: they are the font's, kept for every table and label of the session (the 32 fonts
// asked for last).
ReportTextWidths &reportTextWidthsOf(const QFont &font);

// How much wider than its estimate a shaped line may be, for the ranking to leave it out:
// a fraction of a pixel, growing with the line.
qreal reportEstimateAllowance(const QFont &font, qsizetype length);
// The same against the advances alone: kerning widens a line of these characters by less than
// two pixels at the table's sizes.
qreal reportAdvancesAllowance(const QFont &font, qsizetype length);

} // namespace mirvanto
