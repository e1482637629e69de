#pragma once

#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_surface_colors.h"

#include <QList>
#include <QMargins>
#include <QString>

#include <optional>

class QLabel;

namespace mirvanto {

class TilloraLabel;

// The titled dialog of the module screens: a title row (an icon in the palette's icon colour
// and the title, at most two lines), the content at most `maxWidth` wide inside
// `contentPadding`, and a wrapping row of actions aligned to the end (none: no row at all). The
// card has corners of 16 in the surface and border colours of `colors`, and keeps `insetPadding`
// (24 by default) from the window's edges. Open it with awaitDialog().
class TilloraTitledDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    struct Options
    {
        QString title;
        QString icon;
        QWidget *content = nullptr; // taken over
        QList<QWidget *> actions;   // taken over
        int maxWidth = 420;
        std::optional<int> insetPadding;
        QMargins contentPadding{16, 12, 16, 8};
        TilloraSurfaceColors colors = TilloraSurfaceColors::neutral();
        // A close button (tooltip "Close") at the end of the title row, which rejects.
        bool closeButton = false;
        // A view at the end of the title row (taken over), such as a text button.
        QWidget *titleTrailing = nullptr;
        // A sheet rising from the bottom: the card stands `insetPadding` above the window's
        // bottom edge, centred across it, instead of in the window's middle.
        bool atBottom = false;
    };

    TilloraTitledDialog(QWidget *context, const Options &options);

    QWidget *content() const { return m_content; }
    QString title() const { return m_titleText; }
    bool hasActionRow() const { return m_actionRow != nullptr; }
    QWidget *closeButton() const { return m_close; }

private:
    void applyColors();

    QString m_titleText;
    QString m_iconName;
    TilloraSurfaceColors m_colors;
    QWidget *m_content = nullptr;
    QWidget *m_actionRow = nullptr;
    TilloraLabel *m_title = nullptr;
    QLabel *m_icon = nullptr;
    QWidget *m_close = nullptr;
};

} // namespace mirvanto
