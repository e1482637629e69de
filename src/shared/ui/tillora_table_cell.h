#pragma once

#include "core/theme/app_text_styles.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace mirvanto {

// The body cell of the module screens' tables: holds a view (a label by default) with the body
// text style at weight 500 (and the given colour) as the default for the text inside, padding
// 8 left and right, at least 52 high. With a tap or double-tap action it reacts to the pointer
// with a highlight; without one it takes no taps.
class TilloraTableCell : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        std::function<void()> onTap;
        std::function<void()> onDoubleTap;
        std::optional<QColor> color;
        int fontWeight = 500;
        QMargins padding{8, 0, 8, 0};
        int minHeight = 52;
        std::optional<TilloraTextStyle> style; // merged over the default
    };

    TilloraTableCell(QWidget *child, const Options &options, QWidget *parent = nullptr);
    // A cell holding a one-line label of `text`.
    TilloraTableCell(const QString &text, const Options &options, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isTappable() const { return bool(m_options.onTap) || bool(m_options.onDoubleTap); }
    // The default text style of the views inside.
    TilloraTextStyle textStyle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void init(QWidget *child);
    void applyStyle();

    QWidget *m_child = nullptr;
    QLabel *m_ownLabel = nullptr; // the label of a cell made from a text
    Options m_options;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace mirvanto
