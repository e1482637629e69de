#pragma once

#include <QString>

namespace mirvanto {

// A name from the server (a customer's, a product's, a supplier's) as a screen shows it among
// other text: cut to what a screen can show before anything lays it out, and isolated from the
// text around it, so a direction mark inside it (a right-to-left override, say) turns only the
// name, never the code or the figure beside it.
namespace shown_name {

// Past this many characters no window shows more of a name: the rest is cut before layout.
inline constexpr qsizetype kMaxLength = 300;

// The name cut to `maxLength` characters with an ellipsis, never inside a character (a
// surrogate pair or a mark on its base); the name itself when it is not longer.
QString cut(const QString &name, qsizetype maxLength = kMaxLength);
// The cut name between a first-strong isolate and its pop (U+2068 ... U+2069): it takes its
// direction from its own first letter and leaves the text after it as it was. Empty for an
// empty name.
QString isolated(const QString &name, qsizetype maxLength = kMaxLength);

} // namespace shown_name

} // namespace mirvanto
