#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

namespace mirvanto {

// The square icon-only button of toolbars, headers and table rows: a glyph of `iconSize`
// centred in a `size` box, a tooltip, a faint primary-coloured hover and press, corner radius 8.
// The glyph is on-surface; red when `danger`; the palette's icon colour when `active` (which
// wins over `danger`); on-surface-variant when disabled (no action).
class TilloraIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    TilloraIconButton(const QString &icon, const QString &tooltip, QWidget *parent = nullptr);
    // With an action; an empty one disables the button.
    TilloraIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                      QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    void setIconName(const QString &name);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isDanger() const { return m_danger; }
    void setDanger(bool danger);
    int boxSize() const { return m_size; }
    void setBoxSize(int size);
    int glyphSize() const { return m_iconSize; }
    void setGlyphSize(int size);
    void setOnPressed(std::function<void()> onPressed);
    // Paints the enabled glyph in this colour instead of the rule above (invalid: the rule).
    void setGlyphColorOverride(const QColor &color);

    // The glyph colour it paints with now.
    QColor glyphColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void init(const QString &tooltip);

    QString m_icon;
    bool m_active = false;
    bool m_danger = false;
    bool m_hovered = false;
    int m_size = 40;
    int m_iconSize = 20;
    QColor m_colorOverride;
    std::function<void()> m_onPressed;
};

} // namespace mirvanto
