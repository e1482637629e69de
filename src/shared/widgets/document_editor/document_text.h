#pragma once

#include "core/theme/app_text_styles.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

// One line of text of the document editor in a kit text style and a colour read from the active
// theme at every paint. Too wide for its box, it is cut with an ellipsis, or with `shrinkToFit`
// drawn in a smaller size so that it fits whole.
class DocumentText : public QWidget
{
    Q_OBJECT
public:
    using ColorRole = std::function<QColor()>;

    DocumentText(const QString &text, const TilloraTextStyle &style, ColorRole color,
                 QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextStyle(const TilloraTextStyle &style);
    void setColorRole(ColorRole color);
    void setAlignment(Qt::Alignment alignment);
    void setShrinkToFit(bool shrink);
    TilloraTextStyle textStyle() const { return m_style; }

    // What the line shows at its current width (elided), and at which pixel size.
    QString shownText() const;
    double shownPixelSize() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont shownFont() const;
    qreal naturalWidth() const;

    // Layouts ask for the size hint many times per pass: the text's width is measured once per
    // text and style.
    mutable std::optional<qreal> m_naturalWidth;

    QString m_text;
    TilloraTextStyle m_style;
    ColorRole m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_shrink = false;
};

} // namespace mirvanto
