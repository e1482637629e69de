/*
 * Draws a currency's badge: a country flag, the Somaliland drawing, a globe, or a plate with the
 * country letters. The widget holds one option and a size, and its paint event hands them to a
 * static paint routine that picks the kind of content and draws it in a round badge or a plain
 * rectangle. Country flags come first from a table of small painting functions working in
 * fractions of the flag's rectangle, then from a bundled SVG. When neither can be drawn, the
 * letters are written instead. Colours around the flag are read from the current theme at paint
 * time, so nothing themed is cached here.
 */
#include "shared/widgets/tillora_currency_flag.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <functional>

namespace mirvanto {

namespace {

// Angles in the drawings below start at -kPi / 2 where a point should face up, because y grows
// downwards on the painter.
constexpr double kPi = 3.14159265358979323846;

// A flag's rectangle with helpers in fractions of its width (x) and height (y).
class Canvas
{
public:
    // Keeps a reference to the painter, so a Canvas must not outlive it. The methods are const yet
    // still change the painter's pen and brush, and what one helper sets stays set for the next.
    Canvas(QPainter &painter, const QRectF &rect)
        : p(painter)
        , r(rect)
    {}

    // Turns fractions into painter coordinates: in a rectangle at x = 10 that is 40 wide, x = 0.5
    // gives 30. Fractions outside 0 to 1 are not clamped and land outside the flag.
    QPointF at(qreal x, qreal y) const { return {r.x() + x * r.width(), r.y() + y * r.height()}; }
    QRectF box(qreal x, qreal y, qreal w, qreal h) const
    {
        return {at(x, y), QSizeF(w * r.width(), h * r.height())};
    }
    // fillRect takes its colour as an argument and ignores the current pen and brush, so fill and
    // rect work whatever the previous helper left set.
    void fill(const QColor &c) const { p.fillRect(r, c); }
    void rect(qreal x, qreal y, qreal w, qreal h, const QColor &c) const
    {
        p.fillRect(box(x, y, w, h), c);
    }
    // Equal (or weighted) stripes from top to bottom.
    void hStripes(std::initializer_list<QColor> colors,
                  std::initializer_list<qreal> weights = {}) const
    {
        // The weights count only when there are as many of them as colours; otherwise the stripes
        // come out equal.
        stripes(colors, weights, true);
    }
    // Equal (or weighted) stripes from hoist to fly.
    void vStripes(std::initializer_list<QColor> colors,
                  std::initializer_list<qreal> weights = {}) const
    {
        stripes(colors, weights, false);
    }
    // Points are joined in the order given and the last one is closed to the first, so listing
    // them out of order makes the outline cross itself.
    void polygon(std::initializer_list<QPointF> fractions, const QColor &c) const
    {
        QPolygonF poly;
        for (const QPointF &f : fractions)
            poly << at(f.x(), f.y());
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(poly);
    }
    // A disc centred at (x, y); the radius is a fraction of the height.
    void disc(qreal x, qreal y, qreal radius, const QColor &c) const
    {
        // The radius is taken from the height on both axes, which keeps the disc round although x
        // and y are fractions of different lengths.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(at(x, y), radius * r.height(), radius * r.height());
    }
    void ring(qreal x, qreal y, qreal radius, qreal width, const QColor &c) const
    {
        // The stroke never gets thinner than 0.6, so the ring stays visible on small flags: a
        // width of 0.035 gives 0.7 at height 20, but would give 0.35 at height 10 and is raised to
        // 0.6.
        p.setPen(QPen(c, std::max<qreal>(0.6, width * r.height())));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at(x, y), radius * r.height(), radius * r.height());
    }
    // A five-pointed star centred at (x, y); the radius is a fraction of the height.
    void star(qreal x, qreal y, qreal radius, const QColor &c, qreal rotation = 0) const
    {
        // Ten corners 36 degrees apart alternate between the outer radius and 0.382 of it, the
        // ratio at which the edges of a regular five-pointed star line up. The first corner points
        // straight up unless rotation, in radians, turns it clockwise.
        QPolygonF poly;
        const QPointF centre = at(x, y);
        const qreal outer = radius * r.height();
        for (int i = 0; i < 10; ++i) {
            const qreal len = (i % 2 == 0) ? outer : outer * 0.382;
            const qreal angle = i * kPi / 5 - kPi / 2 + rotation;
            poly << centre + QPointF(std::cos(angle) * len, std::sin(angle) * len);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(poly);
    }
    // A crescent opening to the fly: a disc with a disc of the background cut out of it.
    void crescent(qreal x, qreal y, qreal radius, qreal offset, const QColor &c,
                  const QColor &background) const
    {
        // disc() also switches the pen off, which the second ellipse relies on to have no outline.
        // The background must be the colour already lying under the crescent, since the cut is
        // painted over and not removed.
        disc(x, y, radius, c);
        p.setBrush(background);
        // The cut has 0.8 of the radius, so the offset must exceed 0.2 of the radius for the horns
        // to open. With radius 0.26 and offset 0.07 the cut reaches 0.278, past the disc's edge; a
        // smaller offset than 0.052 would leave a closed ring.
        const qreal inner = radius * 0.8 * r.height();
        p.drawEllipse(at(x, y) + QPointF(offset * r.height(), 0), inner, inner);
    }
    // A triangle on the hoist reaching `depth` of the width.
    void hoistTriangle(qreal depth, const QColor &c) const
    {
        polygon({{0, 0}, {depth, 0.5}, {0, 1}}, c);
    }
    // A Nordic cross: the vertical bar centred at `x`; thickness as a fraction of the height.
    void nordicCross(qreal x, qreal thickness, const QColor &c) const
    {
        // Converts the thickness from a share of the height to a share of the width so both bars
        // are equally thick. On a 40 by 30 flag a thickness of 0.2 is 6 units, so w is 0.15, and
        // 0.15 of 40 is 6 again.
        const qreal w = thickness * r.height() / r.width();
        rect(x - w / 2, 0, w, 1, c);
        rect(0, 0.5 - thickness / 2, 1, thickness, c);
    }
    void line(QPointF from, QPointF to, qreal width, const QColor &c) const
    {
        // The line width is a fraction of the height, and the flat cap ends the stroke exactly at
        // its end points.
        p.setPen(QPen(c, width * r.height(), Qt::SolidLine, Qt::FlatCap));
        p.drawLine(at(from.x(), from.y()), at(to.x(), to.y()));
    }
    // The Union flag over the whole canvas (or a canton of it).
    void unionFlag() const
    {
        // Works from the back to the front: blue field, white diagonals, thinner red diagonals,
        // then the white cross and the narrower red one over them. Changing the order would let a
        // wide band hide a narrow one.
        fill(QColor(0xFF012169));
        p.save();
        // The thick diagonals stick out past the corners of the rectangle. Without this clip they
        // would run into the rest of the flag when the canvas is just a canton; intersecting keeps
        // any clip the caller has set.
        p.setClipRect(r, Qt::IntersectClip);
        line({0, 0}, {1, 1}, 0.2, Qt::white);
        line({0, 1}, {1, 0}, 0.2, Qt::white);
        line({0, 0}, {1, 1}, 0.07, QColor(0xFFC8102E));
        line({0, 1}, {1, 0}, 0.07, QColor(0xFFC8102E));
        nordicCross(0.5, 0.34, Qt::white);
        nordicCross(0.5, 0.2, QColor(0xFFC8102E));
        p.restore();
    }
    // The new canvas shares the painter but measures from its own box, so radii and thicknesses
    // shrink with it: in a half-height canton a thickness of 0.2 is 0.1 of the whole flag.
    Canvas sub(qreal x, qreal y, qreal w, qreal h) const { return Canvas(p, box(x, y, w, h)); }

    QPainter &p;
    QRectF r;

private:
    void stripes(std::initializer_list<QColor> colors, std::initializer_list<qreal> weights,
                 bool horizontal) const
    {
        // The total turns weights into shares that add up to 1. Without usable weights each colour
        // counts as 1, so the total is the number of colours.
        qreal total = 0;
        const bool weighted = weights.size() == colors.size();
        if (weighted)
            for (qreal w : weights)
                total += w;
        else
            total = qreal(colors.size());
        qreal pos = 0;
        auto w = weights.begin();
        for (const QColor &c : colors) {
            // Weights 6, 1, 6, 1, 6 add up to 20 and give shares of 0.3, 0.05, 0.3, 0.05 and 0.3.
            // The iterator is read only in the weighted case, so an empty weight list is never
            // dereferenced.
            const qreal share = (weighted ? *w++ : 1.0) / total;
            // Each stripe reaches 0.002 too far so that no hairline shows between neighbours; the
            // next stripe covers the excess, because pos moves on by the plain share. The last
            // stripe's excess falls outside the rectangle and is left to the painter's clip.
            if (horizontal)
                rect(0, pos, 1, share + 0.002, c);
            else
                rect(pos, 0, share + 0.002, 1, c);
            pos += share;
        }
    }
};

using Design = std::function<void(const Canvas &)>;

const QColor kRed{0xFFCE1126};
const QColor kGreen{0xFF009A44};
const QColor kBlue{0xFF0033A0};
const QColor kYellow{0xFFFCD116};
const QColor kWhite{Qt::white};
// A very dark grey instead of pure black, shared by the designs that need black.
const QColor kBlack{0xFF111111};

// Maps an upper-case two-letter country code to the function that paints its flag. The table is
// built on the first call and not changed afterwards, so iterators into it stay valid. A design
// paints back to front over the whole rectangle and may leave pen and brush changed, which is why
// the caller saves the painter around it.
const QHash<QString, Design> &designs()
{
    static const QHash<QString, Design> table = {
        {"US",
         [](const Canvas &c) {
             // Thirteen stripes with the even ones red, so the first and the last are both red.
             for (int i = 0; i < 13; ++i)
                 c.rect(0, i / 13.0, 1, 1 / 13.0 + 0.002, i % 2 ? kWhite : QColor(0xFFB22234));
             // The canton is seven stripes high, so its lower edge meets a stripe boundary. A grid
             // of three by three dots suggests the stars, as fifty would not be readable at badge
             // size.
             c.rect(0, 0, 0.42, 7 / 13.0, QColor(0xFF3C3B6E));
             for (int row = 0; row < 3; ++row)
                 for (int col = 0; col < 3; ++col)
                     c.disc(0.08 + col * 0.13, 0.1 + row * 0.17, 0.035, kWhite);
         }},
        {"SO",
         [](const Canvas &c) {
             c.fill(QColor(0xFF4189DD));
             c.star(0.5, 0.5, 0.3, kWhite);
         }},
        {"ET",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF078930), QColor(0xFFFCDD09), QColor(0xFFDA121A)});
             // The star's radius of 0.16 keeps its points inside the 0.22 disc, which therefore
             // has to be painted first.
             c.disc(0.5, 0.5, 0.22, QColor(0xFF0F47AF));
             c.star(0.5, 0.5, 0.16, QColor(0xFFFCDD09));
         }},
        {"KE",
         [](const Canvas &c) {
             c.hStripes({kBlack, kWhite, QColor(0xFFBB0000), kWhite, QColor(0xFF006600)},
                        {6, 1, 6, 1, 6});
             // The shield is a tall ellipse, which disc() cannot draw because it makes true
             // circles, so this uses the painter directly and has to set pen and brush itself.
             c.p.setPen(Qt::NoPen);
             c.p.setBrush(QColor(0xFFBB0000));
             c.p.drawEllipse(c.box(0.43, 0.12, 0.14, 0.76));
             c.rect(0.48, 0.3, 0.04, 0.4, kBlack);
         }},
        {"DJ",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF6AB2E7), QColor(0xFF12AD2B)});
             c.hoistTriangle(0.5, kWhite);
             c.star(0.17, 0.5, 0.12, QColor(0xFFD7141A));
         }},
        {"EU",
         [](const Canvas &c) {
             c.fill(QColor(0xFF003399));
             for (int i = 0; i < 12; ++i) {
                 const qreal a = i * kPi / 6;
                 // Scales the horizontal radius so the twelve stars stand on a circle and not an
                 // ellipse. On a 40 by 30 flag rx is 0.225, which is 9 units across, the same as
                 // 0.3 of the height. The stars are not rotated, so each stays upright.
                 const qreal rx = 0.3 * c.r.height() / c.r.width();
                 c.star(0.5 + rx * std::cos(a), 0.5 + 0.3 * std::sin(a), 0.06, QColor(0xFFFFCC00));
             }
         }},
        {"GB", [](const Canvas &c) { c.unionFlag(); }},
        {"JP",
         [](const Canvas &c) {
             c.fill(kWhite);
             c.disc(0.5, 0.5, 0.3, QColor(0xFFBC002D));
         }},
        {"CN",
         [](const Canvas &c) {
             c.fill(QColor(0xFFEE1C25));
             c.star(0.17, 0.27, 0.16, QColor(0xFFFFFF00));
             c.star(0.33, 0.1, 0.05, QColor(0xFFFFFF00));
             c.star(0.4, 0.22, 0.05, QColor(0xFFFFFF00));
             c.star(0.4, 0.38, 0.05, QColor(0xFFFFFF00));
             c.star(0.33, 0.5, 0.05, QColor(0xFFFFFF00));
         }},
        {"CH",
         [](const Canvas &c) {
             c.fill(QColor(0xFFDA291C));
             // Lengths along x are rewritten as shares of the height, so both bars measure 0.6 by
             // 0.18 of the height and the cross is symmetrical on any flag proportion.
             const qreal arm = 0.18 * c.r.height() / c.r.width();
             c.rect(0.5 - arm / 2, 0.2, arm, 0.6, kWhite);
             const qreal len = 0.6 * c.r.height() / c.r.width();
             c.rect(0.5 - len / 2, 0.41, len, 0.18, kWhite);
         }},
        {"CA",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFFD80621), kWhite, QColor(0xFFD80621)}, {1, 2, 1});
             // The leaf is mirrored around x = 0.5, for example 0.55 with 0.45 and 0.64 with 0.36,
             // so moving one corner means moving its partner too. It spans 0.33 to 0.67 and stays
             // inside the white band, which runs from 0.25 to 0.75.
             c.polygon({{0.5, 0.18},
                        {0.55, 0.35},
                        {0.64, 0.3},
                        {0.6, 0.55},
                        {0.67, 0.5},
                        {0.56, 0.68},
                        {0.51, 0.68},
                        {0.51, 0.85},
                        {0.49, 0.85},
                        {0.49, 0.68},
                        {0.44, 0.68},
                        {0.33, 0.5},
                        {0.4, 0.55},
                        {0.36, 0.3},
                        {0.45, 0.35}},
                       QColor(0xFFD80621));
         }},
        {"AU",
         [](const Canvas &c) {
             c.fill(QColor(0xFF012169));
             // The canton comes after the blue field and draws its own background in the upper
             // hoist quarter.
             c.sub(0, 0, 0.5, 0.5).unionFlag();
             c.star(0.25, 0.75, 0.12, kWhite);
             c.star(0.75, 0.25, 0.06, kWhite);
             c.star(0.65, 0.5, 0.06, kWhite);
             c.star(0.85, 0.45, 0.06, kWhite);
             c.star(0.75, 0.8, 0.07, kWhite);
         }},
        {"NZ",
         [](const Canvas &c) {
             c.fill(QColor(0xFF012169));
             c.sub(0, 0, 0.5, 0.5).unionFlag();
             c.star(0.75, 0.22, 0.07, QColor(0xFFC8102E));
             c.star(0.66, 0.48, 0.07, QColor(0xFFC8102E));
             c.star(0.85, 0.44, 0.06, QColor(0xFFC8102E));
             c.star(0.75, 0.8, 0.08, QColor(0xFFC8102E));
         }},
        {"HK",
         [](const Canvas &c) {
             c.fill(QColor(0xFFDE2910));
             // Five overlapping circles, 72 degrees apart starting at the top, form the petals. rx
             // corrects for the flag's proportion as the ring of stars for EU does, and the small
             // red disc goes on last to open the centre.
             for (int i = 0; i < 5; ++i) {
                 const qreal a = i * 2 * kPi / 5 - kPi / 2;
                 const qreal rx = 0.14 * c.r.height() / c.r.width();
                 c.p.setPen(Qt::NoPen);
                 c.p.setBrush(kWhite);
                 c.p.drawEllipse(c.at(0.5 + rx * std::cos(a), 0.5 + 0.14 * std::sin(a)),
                                 0.12 * c.r.height(), 0.12 * c.r.height());
             }
             c.disc(0.5, 0.5, 0.05, QColor(0xFFDE2910));
         }},
        {"SG",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFEF3340), kWhite});
             // The cut is painted red because the crescent lies wholly in the red half: its disc
             // reaches from 0.08 to 0.42 of the height.
             c.crescent(0.2, 0.25, 0.17, 0.06, kWhite, QColor(0xFFEF3340));
             c.star(0.33, 0.25, 0.04, kWhite);
         }},
        {"SE",
         [](const Canvas &c) {
             c.fill(QColor(0xFF006AA7));
             c.nordicCross(0.36, 0.2, QColor(0xFFFECC00));
         }},
        {"NO",
         [](const Canvas &c) {
             c.fill(QColor(0xFFBA0C2F));
             // The wide white cross goes first and the blue one of half its thickness on top,
             // which leaves a white edge of 0.07 of the height on both sides.
             c.nordicCross(0.36, 0.28, kWhite);
             c.nordicCross(0.36, 0.14, QColor(0xFF00205B));
         }},
        {"DK",
         [](const Canvas &c) {
             c.fill(QColor(0xFFC8102E));
             c.nordicCross(0.36, 0.16, kWhite);
         }},
        {"PL",
         [](const Canvas &c) {
             c.hStripes({kWhite, QColor(0xFFDC143C)});
         }},
        {"CZ",
         [](const Canvas &c) {
             c.hStripes({kWhite, QColor(0xFFD7141A)});
             c.hoistTriangle(0.5, QColor(0xFF11457E));
         }},
        {"HU",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFCD2A3E), kWhite, QColor(0xFF436F4D)});
         }},
        {"RO",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFF002B7F), QColor(0xFFFCD116), QColor(0xFFCE1126)});
         }},
        {"BG",
         [](const Canvas &c) {
             c.hStripes({kWhite, QColor(0xFF00966E), QColor(0xFFD62612)});
         }},
        {"IS",
         [](const Canvas &c) {
             c.fill(QColor(0xFF02529C));
             c.nordicCross(0.36, 0.28, kWhite);
             c.nordicCross(0.36, 0.14, QColor(0xFFDC1E35));
         }},
        {"TR",
         [](const Canvas &c) {
             c.fill(QColor(0xFFE30A17));
             c.crescent(0.38, 0.5, 0.26, 0.07, kWhite, QColor(0xFFE30A17));
             // The turn of -18 degrees moves the star's corners so that one points straight at the
             // hoist, towards the crescent.
             c.star(0.6, 0.5, 0.1, kWhite, -kPi / 10);
         }},
        {"RU",
         [](const Canvas &c) {
             c.hStripes({kWhite, QColor(0xFF0039A6), QColor(0xFFD52B1E)});
         }},
        {"UA",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF0057B7), QColor(0xFFFFD700)});
         }},
        {"AE",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF00732F), kWhite, kBlack});
             c.rect(0, 0, 0.25, 1, kRed);
         }},
        {"SA",
         [](const Canvas &c) {
             c.fill(QColor(0xFF006C35));
             c.rect(0.25, 0.32, 0.5, 0.08, kWhite);
             c.rect(0.25, 0.62, 0.5, 0.05, kWhite);
         }},
        {"QA",
         [](const Canvas &c) {
             c.fill(QColor(0xFF8A1538));
             c.rect(0, 0, 0.3, 1, kWhite);
             // Nine triangles sit on the edge of the white field and make its serrated border; the
             // first runs from (0.3, 0) through (0.38, 0.056) back to (0.3, 0.111). The bases
             // touch, so the count can change only together with the divisor.
             for (int i = 0; i < 9; ++i)
                 c.polygon({{0.3, i / 9.0}, {0.38, (i + 0.5) / 9.0}, {0.3, (i + 1) / 9.0}}, kWhite);
         }},
        {"KW",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF007A3D), kWhite, QColor(0xFFCE1126)});
             // The inner corners lie at 1/3 and 2/3 of the height, exactly where the three equal
             // stripes meet.
             c.polygon({{0, 0}, {0.25, 1 / 3.0}, {0.25, 2 / 3.0}, {0, 1}}, kBlack);
         }},
        {"BH",
         [](const Canvas &c) {
             c.fill(QColor(0xFFCE1126));
             c.rect(0, 0, 0.25, 1, kWhite);
             for (int i = 0; i < 5; ++i)
                 c.polygon({{0.25, i / 5.0}, {0.36, (i + 0.5) / 5.0}, {0.25, (i + 1) / 5.0}},
                           kWhite);
         }},
        {"OM",
         [](const Canvas &c) {
             c.hStripes({kWhite, QColor(0xFFDB161B), QColor(0xFF008000)});
             c.rect(0, 0, 0.3, 1, QColor(0xFFDB161B));
         }},
        {"JO",
         [](const Canvas &c) {
             c.hStripes({kBlack, kWhite, QColor(0xFF007A3D)});
             c.hoistTriangle(0.5, QColor(0xFFCE1126));
             c.star(0.16, 0.5, 0.07, kWhite);
         }},
        {"IL",
         [](const Canvas &c) {
             c.fill(kWhite);
             c.rect(0, 0.1, 1, 0.14, QColor(0xFF0038B8));
             c.rect(0, 0.76, 1, 0.14, QColor(0xFF0038B8));
             const QPointF centre = c.at(0.5, 0.5);
             const qreal rr = 0.17 * c.r.height();
             // Two outlined triangles share one centre, the second turned by half a circle through
             // t * kPi, so the first points up and the second down. The radius comes from the
             // height on both axes to keep them regular.
             for (int t = 0; t < 2; ++t) {
                 QPolygonF tri;
                 for (int i = 0; i < 3; ++i) {
                     const qreal a = i * 2 * kPi / 3 - kPi / 2 + t * kPi;
                     tri << centre + QPointF(std::cos(a) * rr, std::sin(a) * rr);
                 }
                 // The empty brush set below matters as much as the pen: with a filled brush the
                 // second triangle would hide part of the first. The pen has a lower limit of 0.8
                 // so the lines survive at small sizes.
                 c.p.setPen(QPen(QColor(0xFF0038B8), std::max<qreal>(0.8, 0.04 * c.r.height())));
                 c.p.setBrush(Qt::NoBrush);
                 c.p.drawPolygon(tri);
             }
         }},
        {"IN",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFFF9933), kWhite, QColor(0xFF138808)});
             // With half the stroke the ring reaches 0.1375 from the centre, which fits in the
             // white stripe's half height of about 0.167.
             c.ring(0.5, 0.5, 0.12, 0.035, QColor(0xFF000080));
             c.disc(0.5, 0.5, 0.03, QColor(0xFF000080));
         }},
        {"PK",
         [](const Canvas &c) {
             c.fill(QColor(0xFF01411C));
             c.rect(0, 0, 0.25, 1, kWhite);
             c.crescent(0.6, 0.5, 0.26, 0.08, kWhite, QColor(0xFF01411C));
             c.star(0.72, 0.38, 0.08, kWhite);
         }},
        {"BD",
         [](const Canvas &c) {
             c.fill(QColor(0xFF006A4E));
             c.disc(0.45, 0.5, 0.3, QColor(0xFFF42A41));
         }},
        {"LK",
         [](const Canvas &c) {
             // The gold field stays visible as the frame and as the gap between the panels, for
             // example from 0.30 to 0.34 of the width, so the panels must not be widened to meet.
             c.fill(QColor(0xFFFFBE29));
             c.rect(0.04, 0.06, 0.13, 0.88, QColor(0xFF00534E));
             c.rect(0.17, 0.06, 0.13, 0.88, QColor(0xFFEB7400));
             c.rect(0.34, 0.06, 0.62, 0.88, QColor(0xFF8D153A));
             c.disc(0.65, 0.5, 0.18, QColor(0xFFFFBE29));
         }},
        {"NP",
         [](const Canvas &c) {
             // The flag is not a rectangle, so the area beside it is filled with white. The red
             // shape is a smaller copy over the blue one, and the blue left around it forms the
             // border.
             c.fill(kWhite);
             c.polygon({{0.15, 0}, {0.8, 0.5}, {0.42, 0.5}, {0.8, 1}, {0.15, 1}},
                       QColor(0xFF003893));
             c.polygon({{0.2, 0.08}, {0.66, 0.46}, {0.32, 0.46}, {0.68, 0.94}, {0.2, 0.94}},
                       QColor(0xFFDC143C));
             c.disc(0.32, 0.3, 0.07, kWhite);
             c.disc(0.32, 0.72, 0.09, kWhite);
         }},
        {"ID",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFFF0000), kWhite});
         }},
        {"MY",
         [](const Canvas &c) {
             // Fourteen stripes starting with red and ending with white; the canton below covers
             // the upper eight.
             for (int i = 0; i < 14; ++i)
                 c.rect(0, i / 14.0, 1, 1 / 14.0 + 0.002, i % 2 ? kWhite : QColor(0xFFCC0001));
             c.rect(0, 0, 0.5, 8 / 14.0, QColor(0xFF010066));
             // The star has to follow the crescent, since the disc that cuts the crescent would
             // otherwise paint over part of it.
             c.crescent(0.2, 0.29, 0.2, 0.06, QColor(0xFFFFCC00), QColor(0xFF010066));
             c.star(0.36, 0.29, 0.12, QColor(0xFFFFCC00));
         }},
        {"TH",
         [](const Canvas &c) {
             c.hStripes(
                 {QColor(0xFFA51931), kWhite, QColor(0xFF2D2A4A), kWhite, QColor(0xFFA51931)},
                 {1, 1, 2, 1, 1});
         }},
        {"PH",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF0038A8), QColor(0xFFCE1126)});
             c.hoistTriangle(0.43, kWhite);
             c.disc(0.15, 0.5, 0.1, QColor(0xFFFCD116));
         }},
        {"VN",
         [](const Canvas &c) {
             c.fill(QColor(0xFFDA251D));
             // An upright star reaches 0.3 above its centre but only about 0.24 below it, so the
             // centre sits slightly under the middle to look balanced.
             c.star(0.5, 0.52, 0.3, QColor(0xFFFFFF00));
         }},
        {"KR",
         [](const Canvas &c) {
             c.fill(kWhite);
             // A square around the middle with sides of half the flag's height, so the two pies
             // form a true circle.
             const QRectF disc(c.at(0.5, 0.5) - QPointF(0.25 * c.r.height(), 0.25 * c.r.height()),
                               QSizeF(0.5 * c.r.height(), 0.5 * c.r.height()));
             c.p.setPen(Qt::NoPen);
             c.p.setBrush(QColor(0xFFCD2E3A));
             // drawPie counts in sixteenths of a degree, anticlockwise from three o'clock, so this
             // half turn is the upper half and the next one, starting at 180 * 16, is the lower.
             c.p.drawPie(disc, 0, 180 * 16);
             c.p.setBrush(QColor(0xFF0047A0));
             c.p.drawPie(disc, 180 * 16, 180 * 16);
             c.line({0.14, 0.2}, {0.24, 0.08}, 0.08, kBlack);
             c.line({0.76, 0.08}, {0.86, 0.2}, 0.08, kBlack);
             c.line({0.14, 0.8}, {0.24, 0.92}, 0.08, kBlack);
             c.line({0.76, 0.92}, {0.86, 0.8}, 0.08, kBlack);
         }},
        {"TW",
         [](const Canvas &c) {
             c.fill(QColor(0xFFFE0000));
             c.rect(0, 0, 0.5, 0.5, QColor(0xFF000095));
             c.star(0.25, 0.25, 0.17, kWhite);
             // The star's inner corners lie at about 0.065 of the height, so this 0.08 disc covers
             // them and leaves just the tips of the rays showing.
             c.disc(0.25, 0.25, 0.08, kWhite);
         }},
        {"MX",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFF006847), kWhite, QColor(0xFFCE1126)});
             c.disc(0.5, 0.5, 0.13, QColor(0xFF8C5A2B));
         }},
        {"BR",
         [](const Canvas &c) {
             c.fill(QColor(0xFF009C3B));
             c.polygon({{0.5, 0.1}, {0.92, 0.5}, {0.5, 0.9}, {0.08, 0.5}}, QColor(0xFFFFDF00));
             c.disc(0.5, 0.5, 0.22, QColor(0xFF002776));
         }},
        {"AR",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF74ACDF), kWhite, QColor(0xFF74ACDF)});
             c.disc(0.5, 0.5, 0.11, QColor(0xFFF6B40E));
         }},
        {"CL",
         [](const Canvas &c) {
             c.hStripes({kWhite, QColor(0xFFD52B1E)});
             // Makes the canton square: on a 40 by 30 flag side is 0.375 of the width, which is 15
             // units, the same as half the height.
             const qreal side = 0.5 * c.r.height() / c.r.width();
             c.rect(0, 0, side, 0.5, QColor(0xFF0039A6));
             c.star(side / 2, 0.25, 0.13, kWhite);
         }},
        {"CO",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFFCD116), QColor(0xFF003893), QColor(0xFFCE1126)}, {2, 1, 1});
         }},
        {"PE",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFFD91023), kWhite, QColor(0xFFD91023)});
         }},
        {"UY",
         [](const Canvas &c) {
             // Nine stripes starting and ending with white; the white canton spans the first five,
             // so its lower edge blends into the white fifth stripe.
             for (int i = 0; i < 9; ++i)
                 c.rect(0, i / 9.0, 1, 1 / 9.0 + 0.002, i % 2 ? QColor(0xFF0038A8) : kWhite);
             c.rect(0, 0, 0.36, 5 / 9.0, kWhite);
             c.disc(0.18, 0.27, 0.15, QColor(0xFFFCD116));
         }},
        {"ZA",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFE03C31), QColor(0xFF001489)});
             // The layers narrow step by step, so their order matters. White spans 0.34 to 0.66 at
             // the fly and green 0.42 to 0.58 over it, which leaves white edges of 0.08. The
             // yellow triangle and the smaller black one then go on top at the hoist.
             c.polygon({{0, 0},
                        {0.12, 0},
                        {0.46, 0.34},
                        {1, 0.34},
                        {1, 0.66},
                        {0.46, 0.66},
                        {0.12, 1},
                        {0, 1}},
                       kWhite);
             c.polygon({{0, 0.06},
                        {0.06, 0.06},
                        {0.44, 0.42},
                        {1, 0.42},
                        {1, 0.58},
                        {0.44, 0.58},
                        {0.06, 0.94},
                        {0, 0.94}},
                       QColor(0xFF007749));
             c.polygon({{0, 0.16}, {0.3, 0.5}, {0, 0.84}}, QColor(0xFFFFB81C));
             c.polygon({{0, 0.24}, {0.23, 0.5}, {0, 0.76}}, kBlack);
         }},
        {"EG",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFCE1126), kWhite, kBlack});
             c.disc(0.5, 0.5, 0.09, QColor(0xFFC09300));
         }},
        {"MA",
         [](const Canvas &c) {
             c.fill(QColor(0xFFC1272D));
             const QPointF centre = c.at(0.5, 0.5);
             const qreal rr = 0.26 * c.r.height();
             QPolygonF pentagram;
             for (int i = 0; i < 5; ++i) {
                 // Multiplying by 2 modulo 5 visits the corners as 0, 2, 4, 1, 3, so each line
                 // skips a corner and the lines cross into a star. Taking them in plain order
                 // would draw a pentagon.
                 const qreal a = (i * 2 % 5) * 2 * kPi / 5 - kPi / 2;
                 pentagram << centre + QPointF(std::cos(a) * rr, std::sin(a) * rr);
             }
             c.p.setPen(QPen(QColor(0xFF006233), std::max<qreal>(0.8, 0.05 * c.r.height())));
             c.p.setBrush(Qt::NoBrush);
             c.p.drawPolygon(pentagram);
         }},
        {"DZ",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFF006233), kWhite});
             c.crescent(0.5, 0.5, 0.26, 0.07, QColor(0xFFD21034), kWhite);
             c.star(0.6, 0.5, 0.1, QColor(0xFFD21034));
         }},
        {"TN",
         [](const Canvas &c) {
             c.fill(QColor(0xFFE70013));
             c.disc(0.5, 0.5, 0.27, kWhite);
             // The crescent lies on the white disc, so the cut is painted white and not in the red
             // of the field.
             c.crescent(0.48, 0.5, 0.2, 0.06, QColor(0xFFE70013), kWhite);
             c.star(0.55, 0.5, 0.09, QColor(0xFFE70013));
         }},
        {"NG",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFF008751), kWhite, QColor(0xFF008751)});
         }},
        {"GH",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFFCE1126), QColor(0xFFFCD116), QColor(0xFF006B3F)});
             c.star(0.5, 0.5, 0.16, kBlack);
         }},
        {"SN",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFF00853F), QColor(0xFFFDEF42), QColor(0xFFE31B23)});
             c.star(0.5, 0.5, 0.16, QColor(0xFF00853F));
         }},
        {"CM",
         [](const Canvas &c) {
             c.vStripes({QColor(0xFF007A5E), QColor(0xFFCE1126), QColor(0xFFFCD116)});
             c.star(0.5, 0.5, 0.15, QColor(0xFFFCD116));
         }},
        {"TZ",
         [](const Canvas &c) {
             // The two triangles share the diagonal from the lower hoist to the upper fly. The
             // yellow band covers that seam, and the narrower black band leaves a yellow edge of
             // 0.06 of the height on both sides.
             c.polygon({{0, 0}, {1, 0}, {0, 1}}, QColor(0xFF1EB53A));
             c.polygon({{1, 0}, {1, 1}, {0, 1}}, QColor(0xFF00A3DD));
             c.line({0, 1}, {1, 0}, 0.42, QColor(0xFFFCD116));
             c.line({0, 1}, {1, 0}, 0.3, kBlack);
         }},
        {"UG",
         [](const Canvas &c) {
             c.hStripes({kBlack, QColor(0xFFFCDC04), QColor(0xFFD90000), kBlack, QColor(0xFFFCDC04),
                         QColor(0xFFD90000)});
             c.disc(0.5, 0.5, 0.2, kWhite);
         }},
        {"RW",
         [](const Canvas &c) {
             c.hStripes({QColor(0xFF00A1DE), QColor(0xFFFAD201), QColor(0xFF20603D)}, {2, 1, 1});
             c.disc(0.8, 0.25, 0.1, QColor(0xFFE5BE01));
         }},
        {"BI",
         [](const Canvas &c) {
             // Four triangles meet in the centre. The white diagonals cover the joins, and the
             // disc covers the crossing and gives the three stars their ground, so it must come
             // after the diagonals and before the stars.
             c.polygon({{0, 0}, {1, 0}, {0.5, 0.5}}, QColor(0xFFCE1126));
             c.polygon({{0, 1}, {1, 1}, {0.5, 0.5}}, QColor(0xFFCE1126));
             c.polygon({{0, 0}, {0.5, 0.5}, {0, 1}}, QColor(0xFF1EB53A));
             c.polygon({{1, 0}, {0.5, 0.5}, {1, 1}}, QColor(0xFF1EB53A));
             c.line({0, 0}, {1, 1}, 0.14, kWhite);
             c.line({0, 1}, {1, 0}, 0.14, kWhite);
             c.disc(0.5, 0.5, 0.26, kWhite);
             c.star(0.5, 0.4, 0.06, QColor(0xFFCE1126));
             c.star(0.42, 0.57, 0.06, QColor(0xFFCE1126));
             c.star(0.58, 0.57, 0.06, QColor(0xFFCE1126));
         }},
        {"MU",
         [](const Canvas &c) {
             c.hStripes(
                 {QColor(0xFFEA2839), QColor(0xFF1A206D), QColor(0xFFFFD500), QColor(0xFF00A551)});
         }},
        {"BW",
         [](const Canvas &c) {
             // The weights add up to 24, so each blue stripe takes 0.375 of the height, the white
             // lines about 0.042 and the black band about 0.167.
             c.hStripes({QColor(0xFF6DA9D2), kWhite, kBlack, kWhite, QColor(0xFF6DA9D2)},
                        {9, 1, 4, 1, 9});
         }},
    };
    return table;
}

// Gives the fill behind the round badge, with the plain surface colour for a scheme whose
// container colour is not set.
QColor surfaceContainerHighest()
{
    const TilloraTheme &theme = ThemeController::theme();
    return theme.scheme.surfaceContainer.isValid() ? theme.scheme.surfaceContainer
                                                   : theme.scheme.surface;
}

// This colour is optional in the scheme, so onBackground takes its place when there is none. The
// callers lower its alpha, which keeps the stronger colour usable as a thin border.
QColor outlineVariant()
{
    const TilloraColorScheme &scheme = ThemeController::theme().scheme;
    return scheme.outlineVariant.value_or(scheme.onBackground);
}

// Used for the globe and, with low alpha, for the letter plate; falls back to onSurface when the
// scheme leaves it out.
QColor onSurfaceVariant()
{
    const TilloraColorScheme &scheme = ThemeController::theme().scheme;
    return scheme.onSurfaceVariant.value_or(scheme.onSurface);
}

// The shipped picture of a country's flag (4:3), for the countries without a painted design.
QString flagFile(const QString &code)
{
    // The bundled files have lower-case names while codes are handled in upper case, so XK leads
    // to :/assets/flags/xk.svg.
    return QStringLiteral(":/assets/flags/") + code.toLower() + QStringLiteral(".svg");
}

// Remembers both hits and misses, so the lookup for a code runs once per process. The table has no
// lock, so calls have to stay on one thread, as painting widgets does.
bool hasFlagFile(const QString &code)
{
    static QHash<QString, bool> known;
    // An empty code is what validation returns for bad input; it is turned away before it can
    // become a path or a cache entry.
    if (code.isEmpty()) return false;
    auto it = known.constFind(code);
    if (it == known.constEnd()) it = known.insert(code, QFile::exists(flagFile(code)));
    return it.value();
}

// The flag's own rectangle inside a canvas (the same geometry as the Somaliland drawing).
QRectF flagRectIn(const QRectF &canvas)
{
    // A 100 by 100 canvas gives a flag of 94 by 64 with its corner at (3, 18). Both the country
    // flags and the Somaliland drawing use this, so a change here moves them together.
    const QSizeF size(canvas.width() * 0.94, canvas.height() * 0.64);
    return QRectF(canvas.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// A flag in its rounded rectangle with a thin border.
void paintFlagInCanvas(QPainter &painter, const QRectF &canvas, const QString &countryCode,
                       const QString &fallbackText)
{
    // The corner radius follows the canvas height and not the flag height, so flags drawn in equal
    // canvases have equally round corners.
    const QRectF flag = flagRectIn(canvas);
    const qreal radius = 0.08 * canvas.height();
    QPainterPath clip;
    clip.addRoundedRect(flag, radius, radius);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    // A false result means that nothing was drawn, so the plate with the text can start on an
    // untouched rectangle. This also covers an SVG that exists but cannot be read.
    if (!TilloraCurrencyFlag::paintCountryFlag(painter, flag, countryCode)) {
        painter.fillRect(flag, withAlpha(onSurfaceVariant(), 0.16));
        // The letters take 0.6 of the flag's height but never less than 3, so the font size stays
        // positive for tiny badges.
        QFont font = tilloraFont(std::max<qreal>(3, flag.height() * 0.6), 700);
        painter.setFont(font);
        painter.setPen(ThemeController::theme().scheme.onSurface);
        painter.drawText(flag, Qt::AlignCenter, fallbackText);
    }
    // Removes the rounded clip before the border is drawn; with it in place the outer half of the
    // stroke could be cut off.
    painter.restore();
    // Pen and brush are left changed from here on, so the caller has to save and restore the
    // painter around this function.
    painter.setPen(QPen(withAlpha(outlineVariant(), 0.8), 0.9));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(flag.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
}

} // namespace

TilloraCurrencyFlag::TilloraCurrencyFlag(const TilloraCurrencyOption &option, qreal size,
                                         bool rectangular, QWidget *parent)
    : QWidget(parent)
    , m_option(option)
    , m_size(size)
    , m_rectangular(rectangular)
{
    setObjectName(QStringLiteral("currencyFlag"));
    setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(option.label());
    // The fixed size is computed from m_size and m_rectangular, which the initialiser list has
    // already set.
    setFixedSize(sizeHint());
    followTheme(this);
}

// The size does not depend on the option, so a new tooltip and a repaint are enough and the layout
// is not disturbed.
void TilloraCurrencyFlag::setOption(const TilloraCurrencyOption &option)
{
    m_option = option;
    setToolTip(option.label());
    update();
}

void TilloraCurrencyFlag::setFlagSize(qreal size)
{
    m_size = size;
    setFixedSize(sizeHint());
    // The widget's size is rounded up, so a change from 20.2 to 20.6 leaves it at 21 and causes no
    // resize. The explicit update still brings the new drawing size to the screen.
    update();
}

QSizeF TilloraCurrencyFlag::boxSize() const
{
    // m_size is the width in both forms; the rectangular one is 0.72 as high, so a size of 28
    // gives 28 by 20.16.
    return m_rectangular ? QSizeF(m_size, m_size * 0.72) : QSizeF(m_size, m_size);
}

QSize TilloraCurrencyFlag::sizeHint() const
{
    const QSizeF box = boxSize();
    // Rounds up so the drawing is not cut off: a box of 28 by 20.16 needs a widget of 28 by 21.
    return QSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
}

// Returns the code trimmed and in upper case, or an empty string unless it is exactly two letters
// from A to Z. So " so " becomes SO, while USA and 1A become empty. The result is used as a table
// key and as part of a resource path, so other characters must not get through.
QString TilloraCurrencyFlag::validCountryCode(const QString &countryCode)
{
    const QString code = countryCode.trimmed().toUpper();
    if (code.size() != 2) return {};
    for (const QChar c : code)
        if (c < u'A' || c > u'Z') return {};
    return code;
}

// An invalid code becomes empty, which is neither in the table nor accepted as a file, so the
// answer is false. For an SVG this checks that the file exists and not that it can be rendered.
bool TilloraCurrencyFlag::hasDesign(const QString &countryCode)
{
    const QString code = validCountryCode(countryCode);
    return designs().contains(code) || hasFlagFile(code);
}

TilloraCurrencyFlag::Content TilloraCurrencyFlag::contentFor(const TilloraCurrencyOption &option)
{
    // Decided by the currency code and before the country is looked at, so this option gets its
    // own drawing even when its country code is empty or invalid. The comparison is exact,
    // including upper case.
    if (option.code == u"SLSH") return Content::Somaliland;
    const QString country = validCountryCode(option.countryCode);
    if (country.isEmpty()) return Content::Globe;
    // A valid country without any picture still shows its two letters; the globe is kept for
    // options without a usable country.
    return hasDesign(country) ? Content::Flag : Content::CodePlate;
}

// Fills the given rectangle with the flag, without rounding or border, and returns false with
// nothing painted when there is no picture. A painted design wins over a bundled file for the same
// code.
bool TilloraCurrencyFlag::paintCountryFlag(QPainter &painter, const QRectF &rect,
                                           const QString &countryCode)
{
    const QString code = validCountryCode(countryCode);
    const auto it = designs().constFind(code);
    if (it == designs().constEnd()) {
        if (!hasFlagFile(code)) return false;
        QSvgRenderer picture(flagFile(code));
        // A file that exists but does not parse ends here before the painter is touched, and the
        // caller falls back to the letters.
        if (!picture.isValid()) return false;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture may be larger than the rectangle after scaling, and this clip removes the
        // surplus.
        painter.setClipRect(rect, Qt::IntersectClip);
        // Cover the rectangle, keeping the picture's proportions.
        const QSizeF natural =
            picture.defaultSize().isEmpty() ? QSizeF(4, 3) : QSizeF(picture.defaultSize());
        // A 4:3 picture in a 40 by 20 rectangle is scaled to 40 by 30, so 5 units are lost at the
        // top and at the bottom. Pictures without a usable default size are treated as 4:3.
        const QSizeF covered = natural.scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        picture.render(
            &painter,
            QRectF(rect.center() - QPointF(covered.width() / 2, covered.height() / 2), covered));
        painter.restore();
        return true;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The designs depend on this clip: overlapping stripes and thick diagonals may reach past the
    // rectangle.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    it.value()(Canvas(painter, rect));
    painter.restore();
    return true;
}

// Draws the whole flag with its border inside the canvas and leaves the painter as it found it. It
// returns the inscription's font size before any shrinking to fit the width.
qreal TilloraCurrencyFlag::paintSomaliland(QPainter &painter, const QRectF &canvas,
                                           const QColor &border)
{
    const QRectF flag = flagRectIn(canvas);
    const qreal radius = 0.08 * canvas.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(flag, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);

    // The first two stripes reach 0.01 into the next one to avoid a gap, and the next stripe then
    // covers the excess, so they must be painted from top to bottom.
    const qreal stripe = flag.height() / 3;
    painter.fillRect(QRectF(flag.left(), flag.top(), flag.width(), stripe + 0.01),
                     QColor(0xFF078930));
    painter.fillRect(QRectF(flag.left(), flag.top() + stripe, flag.width(), stripe + 0.01),
                     Qt::white);
    painter.fillRect(QRectF(flag.left(), flag.top() + 2 * stripe, flag.width(), stripe),
                     QColor(0xFFC8102E));

    // The inscription, right to left on one line, centred in the top stripe.
    const qreal textSize = std::max<qreal>(3, 0.48 * stripe);
    QFont font = tilloraFont(textSize, 700);
    const QString inscription = QStringLiteral("لا إله إلا الله");
    const QFontMetricsF metrics(font);
    const qreal maxWidth = flag.width() * 0.86;
    const qreal natural = metrics.horizontalAdvance(inscription);
    painter.save();
    const QRectF topStripe(flag.left(), flag.top(), flag.width(), stripe);
    // Moves the origin to the middle of the stripe, so the scaling that may follow shrinks the
    // text around its centre and does not shift it.
    painter.translate(topStripe.center());
    // Shrinks both directions alike to keep the letter shapes: with 90 available and a natural
    // width of 120, the factor is 0.75. Text that already fits is not enlarged.
    if (natural > maxWidth && natural > 0) painter.scale(maxWidth / natural, maxWidth / natural);
    painter.setFont(font);
    painter.setPen(withAlpha(Qt::white, 0.92));
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    // Measured in the scaled coordinates, so the box must hold the text's natural width; using
    // maxWidth alone would be too narrow for a text that was shrunk.
    const qreal width = std::max(natural, maxWidth);
    painter.drawText(QRectF(-width / 2, -metrics.height() / 2, width, metrics.height()),
                     inscription, option);
    // Drops the translation and the scale, which would misplace the star and the border.
    painter.restore();

    // The black star in the middle.
    QPolygonF star;
    const QPointF centre = flag.center();
    for (int i = 0; i < 10; ++i) {
        // The outer corners reach 0.15 of the flag's height, so the star stays inside the white
        // stripe, whose half height is about 0.167.
        const qreal len = flag.height() * (i % 2 == 0 ? 0.15 : 0.06);
        const qreal angle = i * kPi / 5 - kPi / 2;
        star << centre + QPointF(std::cos(angle) * len, std::sin(angle) * len);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.74));
    painter.drawPolygon(star);

    // The border runs along the edge of the rounded clip and would be partly cut by it. The
    // restore below brings back the clipping the caller had.
    painter.setClipping(false);
    painter.setPen(QPen(border, 0.9));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(flag.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    painter.restore();
    return textSize;
}

// Takes everything from its arguments, so it can draw a badge on any painter without a widget. In
// the round form the width of the box sets the proportions of the content, so the box should be
// square.
void TilloraCurrencyFlag::paint(QPainter &painter, const QRectF &box,
                                const TilloraCurrencyOption &option, bool rectangular)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal size = box.width();
    const Content content = contentFor(option);
    const QColor border = withAlpha(outlineVariant(), 0.8);
    const QString country = validCountryCode(option.countryCode);

    if (rectangular) {
        if (content == Content::Somaliland) {
            paintSomaliland(painter, box, border);
        } else if (content == Content::Globe) {
            paintGlyph(painter, box, QStringLiteral("public"), onSurfaceVariant(),
                       int(std::round(0.54 * size)));
        } else {
            // Flag and CodePlate share this branch because paintFlagInCanvas itself falls back to
            // the text, here the country letters.
            paintFlagInCanvas(painter, box, country, country);
        }
        painter.restore();
        return;
    }

    // Half a unit of inset on each side keeps the outer edge of the 1 wide pen inside the box.
    const QRectF circle = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(outlineVariant(), 0.7), 1));
    painter.setBrush(withAlpha(surfaceContainerHighest(), 0.55));
    painter.drawEllipse(circle);

    // The Somaliland drawing keeps its own proportion; painted flags fill a little more of the
    // badge, about as much as a flag glyph would.
    const qreal inner = (content == Content::Somaliland ? 0.58 : 0.68) * size;
    // For a badge of 40 the square is 27.2 wide and the flag in it about 25.6 by 17.4; the
    // Somaliland drawing gets a square of 23.2.
    const QRectF square(box.center() - QPointF(inner / 2, inner / 2), QSizeF(inner, inner));
    if (content == Content::Somaliland) {
        paintSomaliland(painter, square, border);
    } else if (content == Content::Globe) {
        // The globe is given the whole box with its own size of 0.54 of the width, so the inner
        // square does not apply to it: 40 gives 21.6, rounded to 22.
        paintGlyph(painter, box, QStringLiteral("public"), onSurfaceVariant(),
                   int(std::round(0.54 * size)));
    } else {
        paintFlagInCanvas(painter, square, country, country);
    }
    painter.restore();
}

void TilloraCurrencyFlag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Uses the exact box and not the widget's rounded-up size, so the proportions stay as computed
    // and at most a fraction of a unit is left empty at the right and bottom.
    paint(painter, QRectF(QPointF(0, 0), boxSize()), m_option, m_rectangular);
}

} // namespace mirvanto
