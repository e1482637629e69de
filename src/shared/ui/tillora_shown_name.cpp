#include "shared/ui/tillora_shown_name.h"

#include <QTextBoundaryFinder>

namespace mirvanto::shown_name {

QString cut(const QString &name, qsizetype maxLength)
{
    if (name.size() <= maxLength || maxLength < 1) return name;
    // Only the head is looked at: a name of megabytes costs no more than a short one.
    const qsizetype room = maxLength - 1; // the ellipsis takes one
    QString head = name.left(room + 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.toEnd();
    qsizetype end = graphemes.toPreviousBoundary();
    while (end > room)
        end = graphemes.toPreviousBoundary();
    if (end < 0) end = 0;
    head.truncate(end);
    return head + QChar(0x2026);
}

QString isolated(const QString &name, qsizetype maxLength)
{
    if (name.isEmpty()) return name;
    const QString text = cut(name, maxLength);
    QString out;
    out.reserve(text.size() + 4);
    out += QChar(0x2068);
    // A pop the name did not open would close the isolate early, and an isolate it opened
    // would keep the text after it: the first is dropped, the second closed in the name.
    int open = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2066 || u == 0x2067 || u == 0x2068) {
            ++open;
        } else if (u == 0x2069) {
            if (open == 0) continue;
            --open;
        }
        out += c;
    }
    for (; open > 0; --open)
        out += QChar(0x2069);
    // The pop also ends every embedding and override the name began.
    out += QChar(0x2069);
    return out;
}

} // namespace mirvanto::shown_name
