#pragma once

class QLayout;
class QVBoxLayout;

namespace mirvanto::auth_screen {

// Adds a frameless scroll area that resizes its content to `outer` and returns the content's
// column, with margins of 16 across and `vertical` above and below.
QVBoxLayout *scrolledColumn(QVBoxLayout *outer, int vertical);

// Takes every item out of `layout`; its widgets are hidden and deleted later (a control of one
// may be what asked for the rebuild).
void emptyLayout(QLayout *layout);

} // namespace mirvanto::auth_screen
