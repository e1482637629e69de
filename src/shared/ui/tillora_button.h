#pragma once

#include "shared/ui/tillora_kit_style.h"

#include <QAbstractButton>
#include <QBrush>
#include <QString>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;

namespace mirvanto {

// The looks of the kit's text button, in this index order.
enum class TilloraButtonVariant { primary = 0, secondary, outline, danger, ghost };

// The resolved look of one button for the active theme.
struct TilloraButtonVisual
{
    struct Shadow
    {
        QColor color;
        QPointF offset;
        qreal blur = 0;
    };

    QBrush background;                       // a colour or the palette's action gradient (unit box)
    std::optional<TilloraGradient> gradient; // set when the background is a gradient
    qreal borderWidth = 0;
    QColor borderColor;
    std::optional<Shadow> shadow;
    QColor foreground;         // caption, icon, spinner
    QColor disabledForeground; // caption of a button without action
    QColor highlightBase;      // hover (0.09) and press (0.14) overlay
    qreal radius = 10;

    // `enabled` stands for "has an action"; without one every variant takes the disabled look.
    static TilloraButtonVisual resolve(const TilloraKitColors &colors, bool enabled,
                                       TilloraButtonVariant variant);
};

// The text button of every screen, dialog and editor footer: a caption on one line (cut with an
// ellipsis), an optional glyph before it and one after it, a spinner while loading, five looks, a
// fixed height (44 by default) and either its content's width or, expanded, the full width.
//
// A button without an action (none given and not enabled) is drawn in the disabled look. While
// loading it keeps its look and full-strength caption but ignores presses and shows no hover.
class TilloraButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TilloraButton(const QString &label, QWidget *parent = nullptr);
    // With an action: clicking calls `onPressed`. Without one (empty) the button is disabled.
    TilloraButton(const QString &label, std::function<void()> onPressed,
                  TilloraButtonVariant variant = TilloraButtonVariant::primary,
                  const QString &icon = {}, QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);

    // A glyph name of the icon font ("check", "logout", ...); empty for none.
    QString iconName() const { return m_icon; }
    void setIconName(const QString &name);
    // A glyph after the caption (a drop-down's arrow, say); empty for none. A loading button
    // keeps it.
    QString trailingIconName() const { return m_trailingIcon; }
    void setTrailingIconName(const QString &name);

    TilloraButtonVariant variant() const { return m_variant; }
    void setVariant(TilloraButtonVariant variant);

    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    int buttonHeight() const { return m_height; }
    void setButtonHeight(int height);

    // Replaces the action; an empty one disables the button.
    void setOnPressed(std::function<void()> onPressed);

    // The look it paints with now.
    TilloraButtonVisual visual() const;
    // Enabled and with something to do: an action, or a slot connected to its click. A button
    // without either (made with a label alone and never given one) is drawn disabled, whatever
    // its variant, so a danger button that does nothing never looks live.
    bool isActionable() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void connectNotify(const QMetaMethod &signal) override;

private:
    void init();
    void refreshLook();
    QFont captionFont() const;

    QString m_icon;
    QString m_trailingIcon;
    TilloraButtonVariant m_variant = TilloraButtonVariant::primary;
    bool m_loading = false;
    bool m_expanded = false;
    bool m_hovered = false;
    bool m_connected = false; // something outside listens to its click
    bool m_ownConnections = false;
    int m_height = 44;
    std::function<void()> m_onPressed;
    QGraphicsDropShadowEffect *m_shadow = nullptr;
    QVariantAnimation m_spin;
};

} // namespace mirvanto
