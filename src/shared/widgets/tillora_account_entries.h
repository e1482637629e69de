#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <QCoroTask>

#include <optional>

class QAbstractItemView;
class QComboBox;
class QWidget;

namespace mirvanto::tillora_accounts {

// Money accounts offered as choices. An entry's text is its name, or its name and its balance
// line joined by entryText(); its currency code is under kAccountCodeRole.
constexpr int kAccountCodeRole = Qt::UserRole + 40;
QString entryText(const QString &name, const QString &balanceLine);
// The name and the balance line of an entry's text.
QStringList accountEntryLines(const QString &text);

// A pay-from drop-down: each entry shows the account's name (semi-bold) over its balance
// (muted), each on one line cut with an ellipsis, and its currency code at the right, 58 px
// tall; the open list is at most 320 px high; the closed field shows the chosen entry a little
// smaller.
constexpr int kAccountEntryHeight = 58;
constexpr int kAccountListMaxHeight = 320;
void showAccountEntries(QComboBox *box);

// The rows of an account picker, entries as above: a wallet glyph in the theme's primary
// colour, the name (14 px semi-bold) over the balance (11 px), each on one line cut with an
// ellipsis, and the currency code (12 px semi-bold) at the right.
constexpr int kAccountRowHeight = 52;
void showAccountRows(QAbstractItemView *view);

// One line of the "Select Account" dialog.
struct AccountLine
{
    QString name;
    QString balanceLine; // empty: the name alone
    QString code;
};

// The "Select Account" dialog: one dense line an account (showAccountRows), in order, thin
// dividers between them, at least 420 px wide, as tall as its lines up to six (more scroll). Gives
// the index of the line tapped; none when it is dismissed. The dialog and its list carry the given
// object names.
QCoro::Task<std::optional<int>> selectAccount(QWidget *context, QList<AccountLine> lines,
                                              QString dialogName, QString listName);

} // namespace mirvanto::tillora_accounts
