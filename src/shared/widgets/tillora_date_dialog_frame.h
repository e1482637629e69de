#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QSize>
#include <QString>

class QHBoxLayout;
class QLayout;
class QVBoxLayout;

namespace mirvanto {

class TilloraDateDialogHeader;

// What the date dialogs share: a card with radius 8 over a light barrier, as wide as allowed
// (the window less 20 × 24 when it is narrower than the compact width, else at most the wide
// card size and 48 px from the window's edges); the header, whose close button cancels; a body
// that is built again whenever the window crosses the compact width; and a divider above the
// footer the dialog adds.
class TilloraDateDialogFrame : public TilloraDialogShell
{
    Q_OBJECT
public:
    bool isCompact() const { return m_compact; }

protected:
    TilloraDateDialogFrame(QWidget *context, const QString &title, int compactBelow,
                           const QSize &wideCard);

    // The footer row under the divider (margins 18 × 14, spacing 12), for the dialog to fill.
    QHBoxLayout *addFooter();
    // Builds the first body and keeps it fitting the window. The last step of the dialog's
    // constructor.
    void startBody();
    // Empties the preset box and gives its layout back.
    QLayout *clearPresets();

    TilloraDateDialogHeader *m_header = nullptr;
    // Both made anew, empty, before each buildBody().
    QWidget *m_body = nullptr;
    QWidget *m_presetBox = nullptr;
    bool m_compact = false;

private:
    // Lays out m_body and m_presetBox for the current form (m_compact).
    virtual void buildBody() = 0;
    // Shows the current choice in the header, the calendar and the presets.
    virtual void refresh() = 0;
    void rebuildBody();

    int m_compactBelow;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_bodyHolder = nullptr;
};

} // namespace mirvanto
