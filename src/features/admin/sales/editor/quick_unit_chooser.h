#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

class CombinedRow;

// A small dialog of large full-width choices, one per option, the current one filled and
// checked: the line's sale units ("UOM") or the line's currencies ("Currency"). Tapping a
// choice accepts the dialog with its code; the close button and a tap outside give none.
// Choices: "choice_<code>".
class QuickUnitChooser : public TilloraDialogShell
{
    Q_OBJECT
public:
    struct Option
    {
        QString code;
        QString title;
        QString subtitle;
    };

    QuickUnitChooser(QWidget *context, QString title, QString itemName, QList<Option> options,
                     QString current, int maxWidth = 460);

    // The units of a product line that can be chosen: a unit with a blank code is left out.
    static QList<Option> unitOptions(const CombinedRow &row);
    std::optional<QString> chosen() const { return m_chosen; }
    const QList<Option> &options() const { return m_options; }
    void choose(const QString &code);

private:
    QList<Option> m_options;
    std::optional<QString> m_chosen;
};

} // namespace mirvanto
