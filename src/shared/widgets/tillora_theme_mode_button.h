#pragma once

// The square button of the dashboard headers that switches the appearance (light, dark, eye
// comfort) and keeps the palette (`TilloraThemeModeButton`).

#include "core/theme/tillora_theme_palette.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

namespace mirvanto {

class TilloraThemeModeButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TilloraThemeModeButton(bool compact = false, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    // "Light", "Dark", "Comfortable".
    static QString modeLabel(TilloraAppearanceMode mode);
    // The icon-font name of a mode: "light_mode", "dark_mode", "spa".
    static QString modeIconName(TilloraAppearanceMode mode);

    // Opens the mode menu under the button (as a click does); returns it while open.
    QMenu *openMenu();
    QMenu *currentMenu() const { return m_menu; }
    // What choosing a menu entry does: store the mode, then the confirmation message.
    void chooseMode(TilloraAppearanceMode mode);

    QSize sizeHint() const override;

Q_SIGNALS:
    // After the mode was stored and applied, with the message shown (tests and hosts).
    void modeApplied(mirvanto::TilloraAppearanceMode mode, const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_compact;
    QPointer<QMenu> m_menu;
};

} // namespace mirvanto
