#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

namespace mirvanto {

// The application theme's standard buttons, for the places that use them rather than the kit's
// TilloraButton (date dialog footers, the log-out question): filled (button colours of the
// palette), outlined (primary text and 1.4 px border) and text (primary text); radius 10,
// label 14 px w500.
class TilloraThemeButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { filled, outlined, text };

    TilloraThemeButton(Kind kind, const QString &label, std::function<void()> onPressed = {},
                       QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // A glyph before the label (empty: none) and its size.
    void setIconName(const QString &name, int size = 18);
    // Replaces the filled background / the foreground (invalid: the theme's).
    void setColors(const QColor &background, const QColor &foreground);

    QColor foreground() const;
    QColor background() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind m_kind;
    QString m_icon;
    int m_iconSize = 18;
    QColor m_background;
    QColor m_foreground;
    bool m_hovered = false;
    std::function<void()> m_onPressed;
};

} // namespace mirvanto
