#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include "shared/ui/tillora_ratio_grid_layout.h"

#include <functional>
#include <optional>

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto {

// Building blocks of the report views: colours of the active theme, labels, cards, the round
// icon badge, the value bar, and the width-driven layouts (metric grids, statement beside its
// insights, parts shown only from a width).
namespace reports_ui {

using module_kit::border;
using module_kit::box;
using module_kit::fade;
using module_kit::glyph;
using module_kit::muted;
using module_kit::primary;
using module_kit::surface;
using module_kit::tableHeader;
using module_kit::text;
// A label of plain text that measures and paints a line of plain characters (see
// ReportTextWidths) from its glyphs, as QLabel does but without shaping the text at each size
// hint and paint; other texts and settings it leaves to QLabel.
class TextLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The glyphs of the text when it is such a line in a label so set up.
    bool plainLine(QList<quint32> &glyphs, QList<QPointF> &positions, qreal &naturalWidth) const;
    QSize lineSize(qreal naturalWidth) const;
    // The size of such a line; none when QLabel must measure the text itself.
    std::optional<QSize> plainSize() const;
};

// A line of plain characters (see ReportTextWidths) laid out as a one-line label of it would be
// (a TextLabel in the kit's font and colour, its width ignored, at least `minimumWidth` wide) and
// painted by the widget it lies in, in place of such a label: no widget to make, style, show and
// destroy. make() gives nothing for other texts, which take a label.
class TextLine : public QLayoutItem
{
public:
    static TextLine *make(QWidget *owner, const QString &text, double px, int weight,
                          const QColor &color, int minimumWidth);

    const QString &text() const { return m_text; }
    // As the line is given them (labelFont() is the font it is painted in).
    const QFont &font() const { return m_font; }
    const QColor &color() const { return m_color; }
    // The text as the line's width shows it: whole, or cut at the right with an ellipsis.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect &rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }
    // Paints the line where it lies, with the painter on its owner.
    void paint(QPainter &painter) const;
    // The font a label of `font` has.
    static QFont labelFont(const QFont &font);

private:
    TextLine(const QString &text, const QFont &font, const QColor &color, int minimumWidth);
    int lineHeight() const;

    QString m_text;
    // As the label is given it.
    QFont m_font;
    QColor m_color;
    int m_minimumWidth;
    QRect m_rect;
};

// A plain-text label in the kit's font, `color` or the theme's text colour; a role (ui::muted,
// ui::primary, ...) is read again whenever the theme changes.
QLabel *label(const QString &text, double px, int weight = 400,
              const module_kit::KitColor &color = {}, QWidget *parent = nullptr);

// A circle of `diameter` filled with `color` at `alpha`, holding the glyph in `color`.
QWidget *badge(const QString &icon, const QColor &color, int diameter, double alpha, int glyphSize,
               QWidget *parent = nullptr);

// A frame that can be clicked (and activated with Return or Space when focused).
class ClickableFrame : public QFrame
{
    Q_OBJECT
public:
    explicit ClickableFrame(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A bar `height` high with fully rounded ends: `fraction` (held in 0..1) of it in `color`, the
// rest in `color` at 10 %.
class ValueBar : public QWidget
{
    Q_OBJECT
public:
    ValueBar(double fraction, const QColor &color, int height = 7, QWidget *parent = nullptr);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return QSize(120, m_height); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
    QColor m_color;
    int m_height;
};

using RatioGridLayout = TilloraRatioGridLayout;

// Two items side by side (flex 5 and 4, `gap` apart, top-aligned) from `sideBySideFrom` px,
// else one over the other. The second may be absent.
class SplitLayout : public QLayout
{
public:
    explicit SplitLayout(int sideBySideFrom, int gap = 12, QWidget *parent = nullptr);
    ~SplitLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool sideBySide(int width) const { return width >= m_from; }

private:
    int doLayout(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_from;
    int m_gap;
};

// One item that takes space (its height plus `gapBelow`) and shows only from `from` px.
class WidthGateLayout : public QLayout
{
public:
    WidthGateLayout(int from, int gapBelow, QWidget *parent = nullptr);
    ~WidthGateLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return QSize(0, 0); }

private:
    QLayoutItem *m_item = nullptr;
    int m_from;
    int m_gap;
};

// The height an item asks for at `width`.
int itemHeight(QLayoutItem *item, int width);

} // namespace reports_ui

} // namespace mirvanto
