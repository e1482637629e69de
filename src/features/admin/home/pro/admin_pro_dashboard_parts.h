#pragma once

// The pieces the owner's dashboard is drawn with: the theme's accents, plain labels, boxes the
// canvas paints itself (frames, marked labels, key-figure cards), panels and the money and date
// texts of its tables.

#include "core/money/decimal.h"
#include "shared/ui/tillora_dashboard_accents.h"
#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QFrame>
#include <QJsonValue>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "shared/ui/tillora_plain_label.h"

#include <functional>

namespace mirvanto {

struct TilloraCurrencyDisplayData;

namespace pro_dashboard_parts {

using dashboard_accents::danger;
using dashboard_accents::info;
using dashboard_accents::primary;
using dashboard_accents::secondary;
using dashboard_accents::setTextColor;
using dashboard_accents::success;
using dashboard_accents::warning;
QColor mutedColor();

QLabel *label(const QString &value, int px, int weight = 400, const QColor &color = {},
              QWidget *parent = nullptr);
// A note that wraps onto more lines as its width asks. Layouts ask a wrapped text's height for
// the same few widths many times over while the canvas is laid out: this label keeps its
// answers rather than laying its text out for each.
QLabel *wrappedLabel(const QString &value, int px, int weight = 400, const QColor &color = {},
                     QWidget *parent = nullptr);
// `label` as a TilloraFitLabel.
QLabel *fitLabel(const QString &value, int largest, int smallest, int weight,
                 const QColor &color = {}, QWidget *parent = nullptr);

// How a box of the canvas is drawn: a fill and a 1 px border, with round corners, or a 1 px
// rule along its foot. The canvas paints its boxes itself rather than through style sheets: a
// style sheet anywhere above puts every widget of the canvas (about two hundred) under the
// style-sheet style, which matches its rules against each of them as it is polished and again
// as it is painted.
struct BoxLook
{
    QColor fill;
    QColor border;
    qreal radius = 0;
    bool footRule = false;
};

// The rounded box of `look` filling `box`.
void paintShape(QPainter &p, QRectF box, const BoxLook &look);
// A box is drawn from a small one of its look, kept: its corners as they are, its sides
// stretched from the pixel between them, its middle filled. A panel's box then costs a few
// blits instead of an antialiased fill of its whole shape, on every paint.
void paintBox(QPainter &p, const QRect &r, qreal dpr, const BoxLook &look);
void paintBox(QWidget *widget, const BoxLook &look);

// A frame of the canvas that paints its box. Its contents stay clear of the border, as a
// frame's contents stay inside its frame.
class BoxFrame : public QFrame
{
public:
    BoxFrame(const BoxLook &look, QWidget *parent)
        : QFrame(parent)
        , m_look(look)
    {
        if (look.footRule)
            setContentsMargins(0, 0, 0, 1);
        else if (look.border.isValid())
            setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override { paintBox(this, m_look); }

private:
    BoxLook m_look;
};

// A label of one line with a small mark beside its text, in a margin of its own: a legend's
// swatch, an arrow. One widget where a label and a widget for its mark were two.
class MarkedLabel : public TilloraPlainLabel
{
public:
    enum class Side { before, after };

    MarkedLabel(const QString &text, QSize mark, int gap, Side side, QWidget *parent)
        : TilloraPlainLabel(text, parent)
        , m_mark(mark)
        , m_side(side)
    {
        if (side == Side::before)
            setContentsMargins(mark.width() + gap, 0, 0, 0);
        else
            setContentsMargins(0, 0, mark.width() + gap, 0);
        // As tall as the mark at least, as a row of the two is.
        setMinimumHeight(mark.height());
    }

    void setSwatch(const QColor &colour) { m_swatch = colour; }
    void setMarkPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        TilloraPlainLabel::paintEvent(event);
        QPainter p(this);
        // Placed as a layout places a widget of the mark's size in the row: centred down it.
        const int x = m_side == Side::before ? 0 : width() - m_mark.width();
        const QRect at(x, (height() - m_mark.height()) / 2, m_mark.width(), m_mark.height());
        if (!m_pixmap.isNull())
            p.drawPixmap(at.topLeft(), m_pixmap);
        else if (m_swatch.isValid())
            p.fillRect(at, m_swatch);
    }

private:
    QSize m_mark;
    Side m_side;
    QColor m_swatch;
    QPixmap m_pixmap;
};

// A place in a box layout kept for something its widget paints there itself: laid out as a
// widget of that size would be, and spaced from its neighbours as one (an empty item is not).
class PaintedPlace : public QSpacerItem
{
public:
    PaintedPlace(int width, int height, QSizePolicy::Policy horizontal,
                 QSizePolicy::Policy vertical)
        : QSpacerItem(width, height, horizontal, vertical)
    {}
    bool isEmpty() const override { return false; }
};

// A key figure's card: its box, and its icon on a tinted tile in the place its layout keeps for
// the tile. Not the kit's metric tile, a frame with a style sheet: the canvas paints its boxes.
class KpiCard : public BoxFrame
{
public:
    KpiCard(const BoxLook &look, const BoxLook &tile, const QPixmap &icon, QWidget *parent)
        : BoxFrame(look, parent)
        , m_tile(tile)
        , m_icon(icon)
    {}

    // The tile's place, to put in the card's layout; the layout owns it.
    QLayoutItem *tilePlace()
    {
        m_place = new PaintedPlace(kTile, kTile, QSizePolicy::Fixed, QSizePolicy::Fixed);
        return m_place;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        BoxFrame::paintEvent(event);
        if (!m_place) return;
        // Centred down its place, as a layout centres a widget that is not as tall as its row.
        const QRect place = m_place->geometry();
        const QRect tile(place.x(), place.y() + (place.height() - kTile) / 2, kTile, kTile);
        QPainter p(this);
        p.save();
        paintBox(p, tile, devicePixelRatioF(), m_tile);
        p.restore();
        const QSize icon = m_icon.deviceIndependentSize().toSize();
        p.drawPixmap(tile.x() + (kTile - icon.width()) / 2, tile.y() + (kTile - icon.height()) / 2,
                     m_icon);
    }

private:
    static constexpr int kTile = 46;
    BoxLook m_tile;
    QPixmap m_icon;
    QLayoutItem *m_place = nullptr;
};

// The surfaces of the canvas, by name.
const QStringList &surfaceNames();
QFrame *surface(const QString &name, QWidget *parent = nullptr);
QLabel *quietEmpty(const QString &message, QWidget *parent);

// What fills a part of a panel, made in the panel (its parent) from the start: moving a built tree
// of styled widgets under another parent has every one of them styled again.
using PartOf = std::function<QWidget *(QWidget *parent)>;

QWidget *panel(QWidget *parent, const QString &name, const QString &title, const PartOf &trailing,
               const PartOf &body, int bodyHeight);
PartOf textLink(const QString &t);
QWidget *smallSelect(QWidget *parent);

QString nativeMoney(const TilloraCurrencyDisplayData &data, const QString &code, Decimal amount);
QString dateText(const QJsonValue &value);
QString moneyCompact(const TilloraCurrencyDisplayData &data, Decimal amount);
// A panel whose read failed says so in place of looking empty.
QWidget *failedBody(QWidget *parent);

} // namespace pro_dashboard_parts
} // namespace mirvanto
