#include "features/admin/home/pro/admin_pro_dashboard_screen.h"

#include "core/business/business_id_detector.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/number_format.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_charts.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_plain_label.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_currency_selector.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_sidebar_item.h"
#include "shared/widgets/tillora_theme_mode_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <memory>
#include <vector>

namespace mirvanto {

using namespace pro_dashboard;

namespace {

QColor primary()
{
    return ThemeController::palette().primary;
}
QColor secondary()
{
    return ThemeController::palette().secondary;
}
QColor success()
{
    return ThemeController::semantic().success;
}
QColor warning()
{
    return ThemeController::semantic().warning;
}
QColor danger()
{
    return ThemeController::semantic().danger;
}
QColor info()
{
    return ThemeController::semantic().info;
}
QColor mutedColor()
{
    return OperationsThemeColors::operationsMuted();
}

QColor tint(const QColor &c, double a)
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}

// A label's text colour, in its palette: a style sheet of its own would have every label
// parsed and polished on its own (a label draws no background or border either way).
void setTextColor(QLabel *l, const QColor &color)
{
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText,
                     color.isValid() ? color : OperationsThemeColors::operationsText());
    l->setPalette(palette);
}

QLabel *label(const QString &value, int px, int weight = 400, const QColor &color = {},
              QWidget *parent = nullptr)
{
    auto *l = new TilloraPlainLabel(value, parent);
    l->setFont(tilloraFont(px, weight));
    setTextColor(l, color);
    return l;
}

// `label` as a TilloraFitLabel.
QLabel *fitLabel(const QString &value, int largest, int smallest, int weight,
                 const QColor &color = {}, QWidget *parent = nullptr)
{
    auto *l = new TilloraFitLabel(value, largest, smallest, weight, parent);
    setTextColor(l, color);
    return l;
}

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
void paintShape(QPainter &p, QRectF box, const BoxLook &look)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    qreal radius = look.radius;
    if (!look.border.isValid()) {
        p.setBrush(look.fill);
        p.drawRoundedRect(box, radius, radius);
        return;
    }
    // The border as the ring between two filled shapes: filling is far cheaper than stroking a
    // rounded outline.
    QPainterPath ring;
    ring.addRoundedRect(box, radius, radius);
    box.adjust(1, 1, -1, -1);
    radius = std::max<qreal>(0, radius - 1);
    QPainterPath inside;
    inside.addRoundedRect(box, radius, radius);
    if (look.fill.isValid() && look.fill.alpha() == 255) {
        // An opaque fill covers the inner part of the border's shape.
        p.fillPath(ring, look.border);
        p.fillPath(inside, look.fill);
    } else if (look.fill.isValid()) {
        p.fillPath(inside, look.fill);
        p.fillPath(ring.subtracted(inside), look.border);
    } else {
        ring.addPath(inside); // odd-even: the ring alone
        p.fillPath(ring, look.border);
    }
}

// A box is drawn from a small one of its look, kept: its corners as they are, its sides
// stretched from the pixel between them, its middle filled. A panel's box then costs a few
// blits instead of an antialiased fill of its whole shape, on every paint.
void paintBox(QPainter &p, const QRect &r, qreal dpr, const BoxLook &look)
{
    if (look.footRule) {
        if (look.fill.isValid()) p.fillRect(r, look.fill);
        p.fillRect(r.x(), r.bottom(), r.width(), 1, look.border);
        return;
    }
    const int corner = int(std::ceil(look.radius)) + 1;
    const int side = 2 * corner + 1;
    const bool solidMiddle = look.fill.isValid() && look.fill.alpha() == 255;
    if (r.width() <= side || r.height() <= side || dpr != std::round(dpr) ||
        !(solidMiddle || !look.fill.isValid())) {
        paintShape(p, QRectF(r), look);
        return;
    }
    const QString key = QStringLiteral("proDashboardBox|%1|%2|%3|%4")
                            .arg(look.fill.isValid() ? look.fill.rgba() : 0, 8, 16)
                            .arg(look.border.isValid() ? look.border.rgba() : 0, 8, 16)
                            .arg(look.radius)
                            .arg(dpr);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        tile = QPixmap(QSize(side, side) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter tp(&tile);
        paintShape(tp, QRectF(0, 0, side, side), look);
        tp.end();
        QPixmapCache::insert(key, tile);
    }
    const int w = r.width();
    const int h = r.height();
    const int c = corner;
    const auto from = [dpr](int x, int y, int width, int height) {
        return QRectF(x * dpr, y * dpr, width * dpr, height * dpr);
    };
    const auto to = [&r](int x, int y, int width, int height) {
        return QRectF(r.x() + x, r.y() + y, width, height);
    };
    // Corners.
    p.drawPixmap(to(0, 0, c, c), tile, from(0, 0, c, c));
    p.drawPixmap(to(w - c, 0, c, c), tile, from(c + 1, 0, c, c));
    p.drawPixmap(to(0, h - c, c, c), tile, from(0, c + 1, c, c));
    p.drawPixmap(to(w - c, h - c, c, c), tile, from(c + 1, c + 1, c, c));
    // Sides.
    p.drawPixmap(to(c, 0, w - 2 * c, c), tile, from(c, 0, 1, c));
    p.drawPixmap(to(c, h - c, w - 2 * c, c), tile, from(c, c + 1, 1, c));
    p.drawPixmap(to(0, c, c, h - 2 * c), tile, from(0, c, c, 1));
    p.drawPixmap(to(w - c, c, c, h - 2 * c), tile, from(c + 1, c, c, 1));
    // Middle.
    if (solidMiddle) p.fillRect(QRect(r.x() + c, r.y() + c, w - 2 * c, h - 2 * c), look.fill);
}

void paintBox(QWidget *widget, const BoxLook &look)
{
    QPainter p(widget);
    paintBox(p, widget->rect(), widget->devicePixelRatioF(), look);
}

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
// the tile.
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
const QStringList &surfaceNames()
{
    static const QStringList names{
        QStringLiteral("proKpiCard"),           QStringLiteral("proCashFlowPanel"),
        QStringLiteral("proExpensePanel"),      QStringLiteral("proAccountsPanel"),
        QStringLiteral("proTransactionsPanel"), QStringLiteral("proTopCustomersPanel"),
        QStringLiteral("proOverduePanel"),      QStringLiteral("proQuickActions"),
        QStringLiteral("proUnavailable")};
    return names;
}

QFrame *surface(const QString &name, QWidget *parent = nullptr)
{
    Q_ASSERT(surfaceNames().contains(name));
    auto *f = new BoxFrame(
        {OperationsThemeColors::operationsSurface(), OperationsThemeColors::operationsBorder(), 8},
        parent);
    f->setObjectName(name);
    return f;
}

QLabel *quietEmpty(const QString &message, QWidget *parent)
{
    auto *l = label(message, 13, 400, mutedColor(), parent);
    l->setObjectName(QStringLiteral("proQuietEmpty"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// What fills a part of a panel, made in the panel (its parent) from the start: moving a built tree
// of styled widgets under another parent has every one of them styled again.
using PartOf = std::function<QWidget *(QWidget *parent)>;

QWidget *panel(QWidget *parent, const QString &name, const QString &title, const PartOf &trailing,
               const PartOf &body, int bodyHeight)
{
    auto *card = surface(name, parent);
    card->setProperty("panelTitle", title);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    v->addLayout(head);
    auto *t = label(title, 14, 700, {}, card);
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(t, 1);
    if (trailing) head->addWidget(trailing(card));
    QWidget *content = body(card);
    content->setFixedHeight(bodyHeight);
    v->addWidget(content);
    return card;
}

PartOf textLink(const QString &t)
{
    return [t](QWidget *parent) -> QWidget * { return label(t, 12, 600, primary(), parent); };
}

QWidget *smallSelect(QWidget *parent)
{
    auto *box = new BoxFrame({{}, OperationsThemeColors::operationsBorder(), 6}, parent);
    box->setObjectName(QStringLiteral("proSmallSelect"));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(8, 2, 4, 2);
    // Its arrow after its text, where the layout's spacing would put an arrow of its own.
    auto *text =
        new MarkedLabel(QStringLiteral("This Month"), QSize(16, 16),
                        box->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, box),
                        MarkedLabel::Side::after, box);
    text->setFont(tilloraFont(12, 500));
    setTextColor(text, {});
    text->setMarkPixmap(TilloraIcons::pixmap(QStringLiteral("expand_more"), mutedColor(), 16));
    h->addWidget(text);
    return box;
}

// A row of a small table: a rule along its foot and one line of text in each cell, the cells
// sharing the width as a box layout shares it among labels of those stretches (the layout
// places an empty item for each cell). The row paints its cells itself: a label for each would
// be a widget to make, polish, show, lay out and paint apiece, and the tables have dozens. A
// cell too narrow for its text shows it cut with an ellipsis, the whole text its tooltip; each
// cell is a static text of the row for accessibility.
class TableRow : public QWidget
{
public:
    struct Cell
    {
        QString text;
        QColor color; // the text colour when not the row's
        bool endAligned = false;
        int weight = -1;      // the type's weight when not the row's
        bool natural = false; // as wide as its text (else its share of the width, its text cut)
        QColor dot;           // a dot of this colour in place of a text
    };
    // How a row is set: its type, its margins and spacing, and whether it has a rule.
    struct Form
    {
        int px = 12;
        int weight = 400;
        QColor color;
        QMargins margins;
        int spacing = 8;
        bool rule = true;
        bool capitals = false;
    };

    // A column head: capitals in small bold muted type.
    static Form headForm()
    {
        Form form;
        form.px = 10;
        form.weight = 700;
        form.color = mutedColor();
        form.margins = QMargins(0, 2, 0, 4);
        form.capitals = true;
        return form;
    }
    static Form bodyForm()
    {
        Form form;
        form.color = OperationsThemeColors::operationsText();
        form.margins = QMargins(0, 6, 0, 6);
        return form;
    }

    TableRow(QList<Cell> cells, const QList<int> &shares, const Form &form, QWidget *parent)
        : QWidget(parent)
        , m_cells(std::move(cells))
        , m_rule(form.rule ? tint(OperationsThemeColors::operationsBorder(), 0.7) : QColor())
        , m_lines(size_t(m_cells.size()))
        , m_shown(m_cells.size())
        , m_advances(size_t(m_cells.size()), -1)
        , m_cutAt(size_t(m_cells.size()), -1)
    {
        ensureAccessible();
        if (form.rule) setContentsMargins(0, 0, 0, 1); // clear of the rule
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(form.margins);
        h->setSpacing(form.spacing);
        m_fonts.reserve(size_t(m_cells.size()));
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            Cell &cell = m_cells[i];
            if (form.capitals) cell.text = cell.text.toUpper();
            if (!cell.color.isValid()) cell.color = form.color;
            m_fonts.push_back(tilloraFont(form.px, cell.weight >= 0 ? cell.weight : form.weight));
            m_shown[i] = cell.text;
            if (!cell.dot.isValid()) m_texts.push_back(i);
            if (cell.dot.isValid()) {
                h->addItem(new CellPlace(kDot, kDot, QSizePolicy::Fixed));
            } else if (cell.natural) {
                // As a label of one line sizes itself: the whole pixels its line covers.
                const QTextLine *line =
                    m_lines[size_t(i)].line(cell.text, m_fonts.back(), this, Qt::LeftToRight);
                const QSize size = line ? QSize(int(std::ceil(line->naturalTextWidth())),
                                                int(std::ceil(line->ascent() + line->descent())))
                                        : QFontMetrics(m_fonts.back()).size(0, cell.text);
                h->addItem(new CellPlace(size.width(), size.height(), QSizePolicy::Minimum));
            } else {
                h->addItem(
                    new CellPlace(0, QFontMetrics(m_fonts.back()).height(), QSizePolicy::Ignored));
            }
            h->setStretch(int(i), shares.value(i, cell.natural || cell.dot.isValid() ? 0 : 1));
        }
    }

    // The cells with a text (a dot is none), as accessibility sees them.
    qsizetype textCount() const { return m_texts.size(); }
    QString textOf(qsizetype k) const { return m_cells.value(m_texts.value(k, -1)).text; }
    QRect textRect(qsizetype k) const { return cellRect(m_texts.value(k, -1)); }
    // Where cell `i` is, in the row.
    QRect cellRect(qsizetype i) const
    {
        QLayoutItem *item = i >= 0 ? layout()->itemAt(int(i)) : nullptr;
        return item ? item->geometry() : QRect();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Laid out now, so the cells are cut for the width they have.
        layout()->activate();
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const int room = cellRect(i).width();
            const QString &text = m_cells[i].text;
            if (m_cells[i].natural || m_cells[i].dot.isValid() || advance(i) <= room)
                m_shown[i] = text;
            else if (room != m_cutAt[size_t(i)] || m_shown[i] == text)
                m_shown[i] =
                    QFontMetrics(m_fonts[size_t(i)]).elidedText(text, Qt::ElideRight, room);
            m_cutAt[size_t(i)] = room;
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_rule.isValid()) p.fillRect(0, height() - 1, width(), 1, m_rule);
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            if (m_cells[i].dot.isValid()) {
                // Centred down its place, as a layout centres a widget shorter than its row.
                const QRect place = cellRect(i);
                p.save();
                paintBox(p, QRect(place.x(), place.y() + (place.height() - kDot) / 2, kDot, kDot),
                         devicePixelRatioF(), {m_cells[i].dot, {}, 4});
                p.restore();
                continue;
            }
            const QString &shown = m_shown[i];
            if (shown.isEmpty()) continue;
            p.setFont(m_fonts[size_t(i)]);
            // As a label draws its one line: in the text's own direction, forced.
            const Qt::LayoutDirection direction =
                shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
            const Qt::Alignment align =
                (m_cells[i].endAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            const int flags = int(QStyle::visualAlignment(direction, align)) |
                              (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight
                                                            : Qt::TextForceRightToLeft);
            p.setPen(QPen(m_cells[i].color, p.pen().widthF()));
            m_lines[size_t(i)].draw(p, QRectF(cellRect(i)), flags, shown);
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(event);
            for (qsizetype i = 0; i < m_cells.size(); ++i) {
                const QRect cell = cellRect(i);
                if (!cell.contains(help->pos())) continue;
                if (m_shown[i] != m_cells[i].text) {
                    QToolTip::showText(help->globalPos(), m_cells[i].text, this, cell);
                    return true;
                }
                break;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

private:
    // The width of cell `i`'s whole text, as a label measures it: from the line kept to draw it.
    int advance(qsizetype i)
    {
        int &known = m_advances[size_t(i)];
        if (known >= 0) return known;
        const QString &text = m_cells[i].text;
        const QFont &font = m_fonts[size_t(i)];
        const QTextLine *line = text.isRightToLeft()
                                    ? nullptr
                                    : m_lines[size_t(i)].line(text, font, this, Qt::LeftToRight);
        known =
            line ? qRound(line->naturalTextWidth()) : QFontMetrics(font).horizontalAdvance(text);
        return known;
    }

    // A cell's place, as the layout sees a label of one line whose width is ignored: no width of
    // its own, its line's height at least, and spaced from its neighbours (an empty item would
    // not be).
    class CellPlace : public QSpacerItem
    {
    public:
        CellPlace(int width, int height, QSizePolicy::Policy horizontal)
            : QSpacerItem(width, height, horizontal, QSizePolicy::Minimum)
        {}
        bool isEmpty() const override { return false; }
    };

    static void ensureAccessible();

    static constexpr int kDot = 9;
    QList<Cell> m_cells;
    QList<qsizetype> m_texts;             // the cells with a text
    std::vector<QFont> m_fonts;           // each cell's type
    QColor m_rule;                        // none for a row without one
    std::vector<TilloraTextLine> m_lines; // one kept line for each cell
    QList<QString> m_shown;               // each cell's text as it fits
    std::vector<int> m_advances;          // each cell's whole text's width; -1 until measured
    std::vector<int> m_cutAt;             // the room each cell was last fitted to
};

// A cell of a table row: a static text with its rect on screen.
class TableCellAccessible : public QAccessibleInterface
{
public:
    TableCellAccessible(TableRow *row, qsizetype index)
        : m_row(row)
        , m_index(index)
    {}

    bool isValid() const override { return m_row && m_index < m_row->textCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_row && m_row->window() ? m_row->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_row ? QAccessible::queryAccessibleInterface(m_row.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return m_row && t == QAccessible::Name ? m_row->textOf(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_row) return {};
        const QRect cell = m_row->textRect(m_index);
        return QRect(m_row->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_row || !m_row->isVisible();
        s.readOnly = true;
        return s;
    }

private:
    QPointer<TableRow> m_row;
    qsizetype m_index;
};

// The row with its cells as its children.
class TableRowAccessible : public QAccessibleWidget
{
public:
    explicit TableRowAccessible(TableRow *row)
        : QAccessibleWidget(row, QAccessible::Row)
    {}
    ~TableRowAccessible() override
    {
        for (const QAccessible::Id id : m_cellIds)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(row()->textCount()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount()) return nullptr;
        if (m_cellIds.size() < childCount()) m_cellIds.resize(childCount(), 0);
        QAccessible::Id &id = m_cellIds[index];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new TableCellAccessible(row(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint at = row()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (row()->textRect(i).contains(at)) return child(i);
        return nullptr;
    }

private:
    TableRow *row() const { return static_cast<TableRow *>(widget()); }
    mutable QList<QAccessible::Id> m_cellIds;
};

void TableRow::ensureAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            if (auto *row = dynamic_cast<TableRow *>(object)) return new TableRowAccessible(row);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// Column heads in capitals with width shares; the rows below use the same shares.
QWidget *tableRow(QWidget *parent, const QStringList &cells, const QList<int> &shares, bool head,
                  const QList<QColor> &colors = {}, const QList<bool> &endAligned = {})
{
    QList<TableRow::Cell> row;
    row.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        TableRow::Cell cell;
        cell.text = cells[i];
        cell.color = colors.value(i);
        cell.endAligned = endAligned.value(i);
        row.push_back(cell);
    }
    auto *widget = new TableRow(std::move(row), shares,
                                head ? TableRow::headForm() : TableRow::bodyForm(), parent);
    widget->setObjectName(head ? QStringLiteral("proTableHead") : QStringLiteral("proTableRow"));
    return widget;
}

QString nativeMoney(const TilloraCurrencyDisplayData &data, const QString &code, Decimal amount)
{
    QString c = code.trimmed().toUpper();
    if (c.isEmpty()) c = data.baseCurrencyLabel();
    const int decimals = TilloraCurrencies::decimalPlacesFor(c);
    const QString symbol = data.symbolFor(c).trimmed();
    return NumberFormat::formatFixed(amount.rounded(decimals).toDouble(), decimals) +
           (symbol.isEmpty() ? c : symbol);
}

QString dateText(const QJsonValue &value)
{
    const QString key = dateKey(value);
    const QDate d = QDate::fromString(key, Qt::ISODate);
    return d.isValid() ? QLocale::c().toString(d, QStringLiteral("MMM d")) : QStringLiteral("-");
}

QString moneyCompact(const TilloraCurrencyDisplayData &data, Decimal amount)
{
    return data.moneyFromBase(TilloraAmount(amount.toText()), true);
}

// A panel whose read failed says so in place of looking empty.
QWidget *failedBody(QWidget *parent)
{
    auto *l = label(QStringLiteral("Could not load this panel. Refresh to try again."), 13, 400,
                    danger(), parent);
    l->setObjectName(QStringLiteral("proPanelFailed"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

AdminProDashboardScreen::AdminProDashboardScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("adminProDashboard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scope = new TilloraCurrencyDisplayScope(nullptr, this);
    // Only the canvas shows money, and it is built anew on a change.
    m_scope->setRepaintsOnChange(false);
    outer->addWidget(m_scope);
    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("proDashboard");
    options.sidebarTitle = QStringLiteral("Admin Dashboard");
    options.wideBreakpoint = kDockedFrom;
    options.sidebarWidth = 244;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    m_scope->setChild(m_frame);
    // The frame covers the screen with its background: nothing of the screen's own, or of what
    // lies beneath it, shows to be painted first.
    if (options.background.alpha() == 255) setAttribute(Qt::WA_OpaquePaintEvent);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("proDashboardCanvas"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame's background shows through the canvas.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Each render swaps the page inside this holder: the scroll area keeps one widget.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("proCanvasHolder"));
    m_pages = new QVBoxLayout(holder);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSpacing(0);
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false); // set by setWidget
    m_frame->setContent(m_scroll);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] {
        rebuildSidebar();
        rebuildHeader();
    });
    // Only the figures show money; the loading and unavailable states stay as they are.
    connect(m_scope, &TilloraCurrencyDisplayScope::changed, this, [this] {
        if (!m_data) return;
        if (m_loading && m_loadTicket == m_currencyWait) {
            // The load that waited for the currencies ends with its canvas.
            m_loading = false;
            updateHeader();
        }
        render();
    });
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this, [this] { refresh(); });
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { rebuildSidebar(); });
    followTheme(this, [this] { render(); });
    m_businessName = ResponsiveAdminDashboardHeader::loadBusinessName();
    if (m_businessName == QLatin1String("Business Name"))
        m_businessName = QStringLiteral("Dashboard");
    // The header and the sidebar wait for the first show: their form follows the window's width
    // then (built now, the sidebar would be built for a width the screen never has, and again),
    // and the header's bell and currency selector start reading only for a screen that is seen.
    render();
    QPointer<AdminProDashboardScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reload();
    });
}

AdminProDashboardScreen::~AdminProDashboardScreen() = default;

int AdminProDashboardScreen::kpiColumns(int width)
{
    if (width >= 1120) return 5;
    if (width >= 800) return 3;
    if (width >= 620) return 2;
    return 1;
}

double AdminProDashboardScreen::kpiRatio(int width)
{
    if (width >= 1120) return 2.35;
    if (width >= 620) return 2.55;
    return 3.35;
}

QString AdminProDashboardScreen::changeText(Decimal change)
{
    if (change.isZero()) return QStringLiteral("No change");
    return change.abs().fixed(1) + QLatin1Char('%');
}

QString AdminProDashboardScreen::titleCase(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    t = t.trimmed().toLower();
    if (t.isEmpty()) return QStringLiteral("-");
    QStringList words = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

void AdminProDashboardScreen::refresh()
{
    // A refresh renews the header as well: its bell and currency selector read theirs again.
    rebuildHeader();
    reload();
}

QCoro::Task<> AdminProDashboardScreen::reload()
{
    QPointer<AdminProDashboardScreen> self(this);
    const int ticket = ++m_loadTicket;
    m_loading = true;
    updateHeader();
    if (!m_data && !m_showsLoading) render();
    std::optional<Data> loaded;
    try {
        auto loading = pro_dashboard::load();
        loaded = co_await loading;
    } catch (...) {
    }
    if (!self || ticket != m_loadTicket) co_return;
    // Every read failing is the unavailable state, as a failed load is.
    m_failed = !loaded || loaded->allFailed();
    const bool first = !m_data;
    m_data = m_failed ? std::nullopt : loaded;
    // The first figures wait for the currencies that write their money while those are still
    // being read: the scope's change builds the canvas then, once, instead of a canvas of "..."
    // now and the whole canvas again a moment later. The load lasts until then.
    if (first && m_data && !m_scope->data().loaded && m_scope->isLoading()) {
        m_currencyWait = ticket;
        co_return;
    }
    m_loading = false;
    updateHeader();
    render();
}

void AdminProDashboardScreen::openRoute(const QString &route, const QVariant &arguments)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    QVariantMap args;
    if (arguments.typeId() == QMetaType::QVariantMap)
        args = arguments.toMap();
    else if (arguments.isValid())
        args.insert(QStringLiteral("_routeValue"), arguments); // the route table's single value
    navigator->push(route, args);
}

void AdminProDashboardScreen::openPlansOverview()
{
    const auto id = AdminDashboardScreen::readBusinessId();
    if (!id) {
        showTilloraSnackBar(this,
                            tilloraSnackBar(QStringLiteral("Business ID lama helin. Fadlan dib "
                                                           "u gal ama business-ka hubi.")));
        return;
    }
    openRoute(QStringLiteral("/admin/plans"), QVariantMap{{QStringLiteral("businessId"), *id}});
}

void AdminProDashboardScreen::rebuildSidebar()
{
    m_sidebarBuilt = true;
    QPointer<AdminProDashboardScreen> self(this);
    const bool docked = m_frame->isWide();
    const auto go = [self](QString route, QVariant args = {}) {
        return [self, route, args] {
            if (self) self->openRoute(route, args);
        };
    };
    QList<TilloraSidebarItem> items;
    QPointer<TilloraModuleFrame> frame(m_frame);
    items.append(sidebarItem(
        QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
        [frame] {
            if (frame && frame->isDrawerOpen()) frame->closeDrawer();
        },
        true));
    items.append(
        sidebarItem(QStringLiteral("point_of_sale"), QStringLiteral("Sales"), go("/admin/sales")));
    if (TilloraBusinessSettingsState::snapshot().servicesEnabled)
        items.append(sidebarItem(QStringLiteral("design_services"), QStringLiteral("Services"),
                                 go("/admin/services")));
    items.append(sidebarItem(QStringLiteral("shopping_cart"), QStringLiteral("Purchases"),
                             go("/admin/purchases")));
    items.append(
        sidebarItem(QStringLiteral("group"), QStringLiteral("Customers"), go("/admin/customers")));
    if (docked)
        items.append(sidebarItem(QStringLiteral("account_balance_wallet"),
                                 QStringLiteral("Money Accounts"), go("/admin/payments")));
    else
        items.append(sidebarItem(QStringLiteral("account_balance_wallet"), QStringLiteral("Wallet"),
                                 go("/admin/wallet")));
    items.append(sidebarItem(QStringLiteral("inventory_2"), QStringLiteral("Inventory"),
                             go("/admin/inventory")));
    items.append(
        sidebarItem(QStringLiteral("category"), QStringLiteral("Products"), go("/admin/products")));
    items.append(sidebarItem(QStringLiteral("query_stats"), QStringLiteral("Reporting"),
                             go("/admin/reports")));
    items.append(sidebarItem(QStringLiteral("analytics"), QStringLiteral("Expenses"),
                             go("/admin/expenses")));
    items.append(sidebarItem(QStringLiteral("local_shipping"), QStringLiteral("Suppliers"),
                             go("/admin/suppliers")));
    items.append(sidebarItem(
        QStringLiteral("settings"), QStringLiteral("Settings"),
        go("/admin/settings/business", QVariantMap{{QStringLiteral("initialSection"), 0}})));
    items.append(
        sidebarItem(QStringLiteral("groups"), QStringLiteral("HRM"), go("/admin/employees")));
    items.append(sidebarItem(QStringLiteral("account_balance"), QStringLiteral("Accounting"),
                             go("/admin/accounting")));
    items.append(sidebarItem(QStringLiteral("precision_manufacturing"),
                             QStringLiteral("Fixed Assets"), go("/admin/fixed-assets")));
    items.append(sidebarItem(QStringLiteral("task_alt"), QStringLiteral("Plans"), [self] {
        if (self) self->openPlansOverview();
    }));
    m_frame->setEntries(items);
}

bool AdminProDashboardScreen::compactHeader() const
{
    const int windowWidth = window() ? window()->width() : width();
    return windowWidth > 0 && windowWidth < 760;
}

QString AdminProDashboardScreen::monthText() const
{
    return m_data ? m_data->range.label() : QStringLiteral("This Month");
}

std::function<void()> AdminProDashboardScreen::refreshAction()
{
    if (m_loading) return {};
    QPointer<AdminProDashboardScreen> self(this);
    return [self] {
        if (self) self->refresh();
    };
}

void AdminProDashboardScreen::showEvent(QShowEvent *event)
{
    if (!m_sidebarBuilt) rebuildSidebar();
    if (!m_refreshButton) rebuildHeader();
    QWidget::showEvent(event);
}

void AdminProDashboardScreen::updateHeader()
{
    if (!m_refreshButton) return; // built when first shown
    if (compactHeader() != m_headerCompact || m_frame->isWide() != m_headerWide) {
        rebuildHeader();
        return;
    }
    m_refreshButton->setOnPressed(refreshAction());
    if (m_monthLabel) m_monthLabel->setText(monthText());
}

void AdminProDashboardScreen::rebuildHeader()
{
    const bool compact = compactHeader();
    m_headerCompact = compact;
    m_headerWide = m_frame->isWide();
    QPointer<AdminProDashboardScreen> self(this);
    // Made in the frame from the start: a tree of styled widgets moved under another parent is
    // styled all over again. It paints its surface and rule itself, as the canvas's boxes do: a
    // style sheet on it would put its labels and buttons under the style-sheet style.
    auto *bar = new BoxFrame({OperationsThemeColors::operationsSurface(),
                              OperationsThemeColors::operationsBorder(), 0, true},
                             m_frame);
    bar->setObjectName(QStringLiteral("proHeader"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    if (!m_frame->isWide()) {
        QPointer<TilloraModuleFrame> frame(m_frame);
        auto *menu = new TilloraIconButton(
            QStringLiteral("menu"), QStringLiteral("Menu"),
            [frame] {
                if (frame) frame->openDrawer();
            },
            bar);
        menu->setObjectName(QStringLiteral("proMenuButton"));
        h->addWidget(menu);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(QStringLiteral("Dashboard"), 20, 700, {}, bar));
    auto *name = label(m_businessName, 12, 400, mutedColor(), bar);
    name->setObjectName(QStringLiteral("proBusinessName"));
    titles->addWidget(name);
    h->addLayout(titles, 1);
    if (!compact) {
        auto *pill = new BoxFrame({{}, OperationsThemeColors::operationsBorder(), 16}, bar);
        pill->setObjectName(QStringLiteral("proMonthPill"));
        auto *ph = new QHBoxLayout(pill);
        ph->setContentsMargins(10, 4, 8, 4);
        auto *cal = new QLabel(pill);
        cal->setPixmap(TilloraIcons::pixmap(QStringLiteral("calendar_today"), mutedColor(), 14));
        ph->addWidget(cal);
        m_monthLabel = label(monthText(), 12, 500, {}, pill);
        ph->addWidget(m_monthLabel);
        h->addWidget(pill);
    } else {
        m_monthLabel = nullptr;
    }
    auto *refresh = new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                          refreshAction(), bar);
    refresh->setObjectName(QStringLiteral("proRefreshButton"));
    m_refreshButton = refresh;
    h->addWidget(refresh);
    if (!compact) {
        auto *search = new TilloraIconButton(
            QStringLiteral("search"), QStringLiteral("Search"), [] {}, bar);
        h->addWidget(search);
        if (const auto &bell = TilloraProfileHooks::notificationBellFactory())
            if (QWidget *b = bell(bar)) h->addWidget(b);
    }
    h->addWidget(new TilloraCurrencySelector(compact, compact ? 54 : 98, bar));
    h->addWidget(new TilloraThemeModeButton(compact, bar));
    auto *settings = new TilloraIconButton(
        QStringLiteral("settings"), QStringLiteral("Settings"),
        [self] {
            if (self)
                self->openRoute(QStringLiteral("/admin/settings/business"),
                                QVariantMap{{QStringLiteral("initialSection"), 0}});
        },
        bar);
    h->addWidget(settings);
    if (!compact) {
        auto *invoice = new TilloraButton(
            QStringLiteral("New Invoice"),
            [self] {
                if (self) self->openRoute(QStringLiteral("/admin/sales"));
            },
            TilloraButtonVariant::primary, QStringLiteral("add"), bar);
        invoice->setObjectName(QStringLiteral("proNewInvoice"));
        invoice->setButtonHeight(38);
        h->addWidget(invoice);
    }
    m_frame->setHeader(bar);
}

void AdminProDashboardScreen::render()
{
    // Built in the holder from the start, so no widget of it is styled twice.
    auto *body = new QWidget(m_pages->parentWidget());
    body->setObjectName(QStringLiteral("proCanvasBody"));
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 14, 16, 20);
    m_showsLoading = !m_data && (m_loading || !m_failed);
    if (m_data) {
        v->addWidget(buildCanvas(*m_data, body));
        v->addStretch();
    } else if (m_showsLoading) {
        v->addWidget(new TilloraLoadingPanel(QString(), 200, body), 1);
    } else {
        auto *card = surface(QStringLiteral("proUnavailable"), body);
        card->setMaximumWidth(420);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(24, 24, 24, 24);
        cv->setSpacing(10);
        auto *icon = new QLabel(card);
        icon->setPixmap(TilloraIcons::pixmap(QStringLiteral("cloud_off"), mutedColor(), 42));
        icon->setAlignment(Qt::AlignCenter);
        cv->addWidget(icon);
        auto *title = label(QStringLiteral("Dashboard data is unavailable"), 16, 700, {}, card);
        title->setAlignment(Qt::AlignCenter);
        cv->addWidget(title);
        auto *msg =
            label(QStringLiteral("Refresh the page to try loading the accounting summary again."),
                  13, 400, mutedColor(), card);
        msg->setWordWrap(true);
        msg->setAlignment(Qt::AlignCenter);
        cv->addWidget(msg);
        QPointer<AdminProDashboardScreen> self(this);
        // From the event loop: the load replaces this page, button and all, at once.
        auto *again = new TilloraButton(
            QStringLiteral("Refresh"),
            [self] {
                QTimer::singleShot(0, self, [self] {
                    if (self) self->refresh();
                });
            },
            TilloraButtonVariant::primary, QStringLiteral("refresh"), card);
        again->setObjectName(QStringLiteral("proUnavailableRefresh"));
        cv->addWidget(again, 0, Qt::AlignHCenter);
        v->addStretch();
        v->addWidget(card, 0, Qt::AlignHCenter);
        v->addStretch();
    }
    if (m_page) {
        // Gone before the new page is laid out: deleted later, its going would lay the new page
        // out again after its first frame, and have it painted once more. (Nothing calls this
        // from inside a page: its Refresh waits for the event loop.)
        m_page->hide();
        m_pages->removeWidget(m_page);
        delete m_page.data();
    }
    m_page = body;
    m_pages->addWidget(body);
    // Shown and laid out now, as a scroll area's new widget is: the next frame has it whole.
    // Its layout's requests go up to the scroll area, which may then show its scroll bar and
    // narrow the page, which lays it out again: all of that is settled before the next frame,
    // else that frame paints the page as first laid out and the one after paints it again.
    // A page taller than the viewport has the bar shown before the page is: showing it lays
    // the page out, which would be at the width without the bar, and once more with it.
    const QSize viewport = m_scroll->viewport()->size();
    const int wanted = body->hasHeightForWidth() ? body->heightForWidth(viewport.width())
                                                 : body->sizeHint().height();
    const bool barAhead = !m_scroll->verticalScrollBar()->isVisible() && wanted > viewport.height();
    if (barAhead) m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->show();
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each widget shown asks to be painted through an event of its own, posted after the frame
    // that the page's showing has asked for already: taken now, they join that frame instead
    // of asking for a second one that paints the whole page again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    if (barAhead) m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->horizontalScrollBar()->setValue(0);
    m_scroll->verticalScrollBar()->setValue(0);
}

QWidget *AdminProDashboardScreen::buildCanvas(const Data &d, QWidget *parent)
{
    const TilloraCurrencyDisplayData money = m_scope->data();
    const int canvasWidth = std::max(300, m_scroll->viewport()->width() - 32);
    const bool wide = canvasWidth >= kWideCanvasFrom;
    const bool shortCanvas =
        m_scroll->viewport()->height() > 0 && m_scroll->viewport()->height() < 760;
    const int gap = wide ? 10 : 12;
    QPointer<AdminProDashboardScreen> self(this);
    auto *canvas = new QWidget(parent);
    canvas->setObjectName(QStringLiteral("proCanvas"));
    canvas->setProperty("wide", wide);
    auto *v = new QVBoxLayout(canvas);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(gap);

    // Key figures.
    const Metrics m = d.metrics(money);
    auto *kpis = new QWidget(canvas);
    kpis->setObjectName(QStringLiteral("proKpiGrid"));
    auto *grid = new TilloraRatioGridLayout(
        &AdminProDashboardScreen::kpiColumns,
        [](int columns) { return columns == 5   ? 2.35
                                 : columns >= 2 ? 2.55
                                                : 3.35; }, 12, kpis);
    struct Kpi
    {
        QString icon, label;
        Decimal value, change;
        QColor accent;
        bool lowerIsBetter;
    };
    const Decimal profitChange = d.profitChange();
    const QList<Kpi> cards{
        {QStringLiteral("shopping_cart"), QStringLiteral("Total Sales"), m.totalSales,
         d.salesChange(), primary(), false},
        {QStringLiteral("local_mall"),
         QStringLiteral("Total Purchases"),
         m.totalPurchases,
         {},
         info(),
         false},
        {QStringLiteral("account_balance_wallet"), QStringLiteral("Gross Profit"), m.grossProfit,
         profitChange, success(), false},
        {QStringLiteral("receipt_long"), QStringLiteral("Total Expenses"), m.totalExpenses,
         d.expensesChange(), warning(), true},
        {QStringLiteral("trending_up"), QStringLiteral("Net Profit"), m.netProfit, profitChange,
         m.netProfit.isNegative() ? danger() : secondary(), false},
    };
    for (const Kpi &k : cards) {
        auto *card = new KpiCard({OperationsThemeColors::operationsSurface(),
                                  OperationsThemeColors::operationsBorder(), 8},
                                 {tint(k.accent, 0.12), {}, 10},
                                 TilloraIcons::pixmap(k.icon, k.accent, 24), kpis);
        card->setObjectName(QStringLiteral("proKpiCard"));
        card->setProperty("kpiLabel", k.label);
        const QString value = moneyCompact(money, k.value);
        card->setProperty("kpiValue", value);
        card->setProperty("kpiChange", changeText(k.change));
        const bool good = k.lowerIsBetter ? !k.change.isPositive() : !k.change.isNegative();
        card->setProperty("kpiGood", good);
        auto *h = new QHBoxLayout(card);
        h->setContentsMargins(14, 10, 14, 10);
        h->setSpacing(12);
        h->addItem(card->tilePlace());
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        col->addStretch();
        col->addWidget(label(k.label.toUpper(), 11, 600, mutedColor(), card));
        auto *val = fitLabel(value, 20, 13, 700, {}, card);
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(val);
        auto *changeRow = new QHBoxLayout;
        const QColor c = good ? success() : danger();
        // Its arrow before it, the column's spacing apart.
        auto *change = new MarkedLabel(changeText(k.change), QSize(14, 14), col->spacing(),
                                       MarkedLabel::Side::before, card);
        change->setFont(tilloraFont(12, 600));
        setTextColor(change, c);
        change->setMarkPixmap(TilloraIcons::pixmap(k.change.isNegative()
                                                       ? QStringLiteral("arrow_downward")
                                                       : QStringLiteral("arrow_upward"),
                                                   c, 14));
        changeRow->addWidget(change);
        changeRow->addStretch();
        col->addLayout(changeRow);
        col->addStretch();
        h->addLayout(col, 1);
        grid->addWidget(card);
    }
    v->addWidget(kpis);
    // Amounts in a currency the loaded rates cannot convert are left out, never added as base.
    const int leftOut = d.unconvertedExpenses(money) + d.unconvertedPurchases(money);
    if (leftOut > 0) {
        auto *note = label(
            (leftOut == 1 ? QStringLiteral("1 expense or purchase is")
                          : QStringLiteral("%1 expenses and purchases are").arg(leftOut)) +
                QStringLiteral(" in a currency without an exchange rate and left out of these "
                               "figures."),
            12, 400, mutedColor(), canvas);
        note->setObjectName(QStringLiteral("proLeftOutNote"));
        note->setWordWrap(true);
        v->addWidget(note);
    }

    // Charts: cash flow, expenses, money accounts.
    const auto bodyHeight = [&](int wideHeight, int shortHeight, int narrowHeight) {
        return wide ? (shortCanvas ? shortHeight : wideHeight) : narrowHeight;
    };
    const int chartsHeight = bodyHeight(228, 208, 240);

    const auto cashFlowBody = [&](QWidget *parent) -> QWidget * {
        auto *flow = new QWidget(parent);
        auto *fv = new QVBoxLayout(flow);
        fv->setContentsMargins(0, 0, 0, 0);
        if (d.readFailed(Read::Dashboard) && d.expenses.isEmpty() && d.purchases.isEmpty()) {
            fv->addWidget(failedBody(flow));
        } else {
            auto *legend = new TilloraFlowLayout(nullptr, 12);
            for (const auto &[name, colour] :
                 QList<QPair<QString, QColor>>{{QStringLiteral("Cash In"), success()},
                                               {QStringLiteral("Cash Out"), danger()},
                                               {QStringLiteral("Net Cash Flow"), secondary()}}) {
                auto *item =
                    new MarkedLabel(name, QSize(18, 3), 6, MarkedLabel::Side::before, flow);
                item->setFont(tilloraFont(12, 400));
                setTextColor(item, mutedColor());
                item->setSwatch(colour);
                legend->addWidget(item);
            }
            fv->addLayout(legend);
            fv->addWidget(new CashFlowChart(d.cashFlowPoints(money),
                                            {success(), danger(), secondary(),
                                             tint(OperationsThemeColors::operationsBorder(), 0.8),
                                             mutedColor()},
                                            flow),
                          1);
        }
        return flow;
    };
    QWidget *cashPanel =
        panel(canvas, QStringLiteral("proCashFlowPanel"), QStringLiteral("Cash Flow Overview"),
              smallSelect, cashFlowBody, chartsHeight);

    QList<ExpenseSlice> slices = d.expenseBreakdown(money);
    const QList<QColor> palette{primary(), secondary(), warning(), success(), info(), danger()};
    Decimal total;
    for (int i = 0; i < slices.size(); ++i) {
        slices[i].color = palette[i % 6];
        total += slices[i].amount;
    }
    const auto expenseBody = [&](QWidget *parent) -> QWidget * {
        if (slices.isEmpty()) {
            if (d.readFailed(Read::Expenses)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No expenses in this month"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            const bool narrowBody = (wide ? canvasWidth * 4 / 15 : canvasWidth) < 360;
            const int side = narrowBody ? 136 : 156;
            auto *donut = new ExpenseDonut(slices, box);
            donut->setFixedSize(side + 2 * ExpenseDonut::kRingOverflow,
                                side + 2 * ExpenseDonut::kRingOverflow);
            auto *centre = new QVBoxLayout(donut);
            centre->addStretch();
            auto *code = label(money.displayCurrencyLabel(), 11, 600, mutedColor(), donut);
            code->setAlignment(Qt::AlignCenter);
            centre->addWidget(code);
            auto *sum = label(moneyCompact(money, total), 13, 700, {}, donut);
            sum->setObjectName(QStringLiteral("proDonutTotal"));
            sum->setAlignment(Qt::AlignCenter);
            centre->addWidget(sum);
            centre->addStretch();
            h->addWidget(donut);
            auto *list = new QVBoxLayout;
            list->setSpacing(7);
            // A slice's dot, its name in the width left and its share, set as the list sets
            // its rows (its spacing between them).
            TableRow::Form form;
            form.color = OperationsThemeColors::operationsText();
            form.spacing = list->spacing();
            form.rule = false;
            for (int i = 0; i < std::min<qsizetype>(narrowBody ? 5 : 6, slices.size()); ++i) {
                const Decimal share = total.isPositive()
                                          ? slices[i].amount * Decimal::fromInt(100) / total
                                          : Decimal();
                TableRow::Cell dot;
                dot.dot = slices[i].color;
                TableRow::Cell name;
                name.text = slices[i].label;
                TableRow::Cell part;
                part.text = share.fixed(1) + QLatin1Char('%');
                part.weight = 600;
                part.natural = true;
                auto *row = new TableRow({dot, name, part}, {0, 1, 0}, form, box);
                row->setObjectName(QStringLiteral("proSliceRow"));
                list->addWidget(row);
            }
            list->addStretch();
            h->addLayout(list, 1);
            return box;
        }
    };
    QWidget *expensePanel =
        panel(canvas, QStringLiteral("proExpensePanel"), QStringLiteral("Expenses by Category"),
              smallSelect, expenseBody, chartsHeight);

    QList<QJsonObject> accounts = d.accounts;
    std::stable_sort(
        accounts.begin(), accounts.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return num(a.value(QLatin1String("balance"))) > num(b.value(QLatin1String("balance")));
        });
    const auto accountsBody = [&](QWidget *parent) -> QWidget * {
        if (accounts.isEmpty()) {
            if (d.readFailed(Read::Accounts)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No money accounts found"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            auto *scroll = new QScrollArea(box);
            // The panel's own surface shows through the list.
            scroll->setObjectName(QStringLiteral("proAccountsScroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->viewport()->setAutoFillBackground(false);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *list = new QWidget(scroll->viewport());
            list->setObjectName(QStringLiteral("proAccountsList"));
            list->setContentsMargins(0, 0, 12, 0); // clear of the scroll bar
            auto *lv = new QVBoxLayout(list);
            lv->setContentsMargins(0, 0, 0, 0);
            lv->setSpacing(4);
            Decimal sum;
            int unconverted = 0;
            const QString base = money.baseCurrencyLabel();
            for (const QJsonObject &a : accounts) {
                const QString code = text(a.value(QLatin1String("currency")), base);
                const Decimal balance = num(a.value(QLatin1String("balance")));
                if (const auto inBase = toBase(money, balance, code))
                    sum += *inBase;
                else
                    ++unconverted;
                // The account's name in the width left by its balance, set as the list sets
                // its rows (its spacing between the two).
                TableRow::Form form;
                form.color = OperationsThemeColors::operationsText();
                form.spacing = lv->spacing();
                form.rule = false;
                TableRow::Cell name;
                name.text = text(a.value(QLatin1String("name")), QStringLiteral("Account")) +
                            QStringLiteral(" (") + code + QLatin1Char(')');
                TableRow::Cell amount;
                amount.text = nativeMoney(money, code, balance);
                amount.color = balance.isNegative() ? danger() : success();
                amount.weight = 600;
                amount.natural = true;
                auto *row = new TableRow({name, amount}, {1, 0}, form, list);
                row->setObjectName(QStringLiteral("proAccountRow"));
                lv->addWidget(row);
            }
            lv->addStretch();
            scroll->setWidget(list);
            list->setAutoFillBackground(false); // set by setWidget
            bv->addWidget(scroll, 1);
            bv->addWidget(tableRow(box, {}, {}, false));
            auto *totalRow = new QHBoxLayout;
            totalRow->addWidget(
                label(QStringLiteral("Total (") + base + QLatin1Char(')'), 13, 700, {}, box), 1);
            auto *totalValue = label(nativeMoney(money, base, sum), 13, 700,
                                     sum.isNegative() ? danger() : success(), box);
            totalValue->setObjectName(QStringLiteral("proAccountsTotal"));
            totalRow->addWidget(totalValue);
            bv->addLayout(totalRow);
            if (unconverted > 0) {
                auto *note = label(QStringLiteral("Without %1 in a currency with no exchange rate.")
                                       .arg(unconverted == 1
                                                ? QStringLiteral("1 account")
                                                : QStringLiteral("%1 accounts").arg(unconverted)),
                                   11, 400, mutedColor(), box);
                note->setObjectName(QStringLiteral("proAccountsLeftOut"));
                note->setWordWrap(true);
                bv->addWidget(note);
            }
            return box;
        }
    };

    if (wide) {
        // The narrow canvas has no money accounts panel.
        QWidget *accountsPanel =
            panel(canvas, QStringLiteral("proAccountsPanel"), QStringLiteral("Money Accounts"),
                  textLink(QString::number(accounts.size()) + QStringLiteral(" total")),
                  accountsBody, chartsHeight);
        auto *row = new QHBoxLayout;
        v->addLayout(row);
        row->setSpacing(gap);
        row->addWidget(cashPanel, 6);
        row->addWidget(expensePanel, 4);
        row->addWidget(accountsPanel, 5);
    } else {
        v->addWidget(cashPanel);
        v->addWidget(expensePanel);
    }

    // Lists: transactions, top customers, overdue receivables.
    const int listHeight = wide ? (shortCanvas ? 204 : 224) : 260;
    const int txnRows = wide ? (shortCanvas ? 4 : 5) : 6;
    const auto txBody = [&](QWidget *parent) -> QWidget * {
        if (d.transactions.isEmpty()) {
            if (d.readFailed(Read::Transactions)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No recent transactions"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            const QList<int> shares{2, 2, 3, 3, 2, 2};
            bv->addWidget(tableRow(box,
                                   {QStringLiteral("Date"), QStringLiteral("Type"),
                                    QStringLiteral("Reference"), QStringLiteral("Party"),
                                    QStringLiteral("Amount"), QStringLiteral("Status")},
                                   shares, true, {}, {false, false, false, false, true, false}));
            for (int i = 0; i < std::min<qsizetype>(txnRows, d.transactions.size()); ++i) {
                const QJsonObject &t = d.transactions[i];
                const QString type = text(t.value(QLatin1String("txn_type")));
                const Decimal from = num(t.value(QLatin1String("amount_from")));
                const Decimal to = num(t.value(QLatin1String("amount_to")));
                const bool incoming = type.toUpper().contains(QLatin1String("IN")) || to >= from;
                const QString currency = text(t.value(incoming ? QLatin1String("currency_to")
                                                               : QLatin1String("currency_from")),
                                              money.baseCurrencyLabel());
                QString party = text(t.value(QLatin1String("customer_name")));
                if (party.isEmpty()) party = text(t.value(QLatin1String("to_account_name")));
                if (party.isEmpty())
                    party = text(t.value(QLatin1String("from_account_name")), QStringLiteral("-"));
                const QString status =
                    text(t.value(QLatin1String("status")), QStringLiteral("PENDING"));
                const bool done = status.toUpper() == QLatin1String("APPROVED") ||
                                  status.toUpper() == QLatin1String("PAID");
                bv->addWidget(tableRow(
                    box,
                    {dateText(t.value(QLatin1String("created_at"))), titleCase(type),
                     text(t.value(QLatin1String("reference")), QStringLiteral("-")), party,
                     money.money(TilloraAmount((incoming ? to : from).toText()), currency, true),
                     titleCase(status)},
                    shares, false,
                    {QColor(), QColor(), QColor(), QColor(), QColor(),
                     done ? success() : warning()},
                    {false, false, false, false, true, false}));
            }
            bv->addStretch();
            return box;
        }
    };
    QWidget *txPanel =
        panel(canvas, QStringLiteral("proTransactionsPanel"), QStringLiteral("Recent Transactions"),
              textLink(QStringLiteral("View All")), txBody, listHeight);

    const QList<QJsonObject> customers =
        rows(d.dashboard.value(QLatin1String("top_customers"))).mid(0, 5);
    const auto customersBody = [&](QWidget *parent) -> QWidget * {
        if (customers.isEmpty()) {
            if (d.readFailed(Read::Dashboard)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No sales this month"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            bv->addWidget(tableRow(box, {QStringLiteral("Customer"), QStringLiteral("Sales")},
                                   {3, 2}, true, {}, {false, true}));
            for (const QJsonObject &c : customers)
                bv->addWidget(
                    tableRow(box,
                             {text(c.value(QLatin1String("customer")), QStringLiteral("Customer")),
                              moneyCompact(money, num(c.value(QLatin1String("total_sales_usd"))))},
                             {3, 2}, false, {}, {false, true}));
            bv->addStretch();
            return box;
        }
    };
    QWidget *customersPanel =
        panel(canvas, QStringLiteral("proTopCustomersPanel"), QStringLiteral("Top Customers"),
              textLink(QStringLiteral("View All")), customersBody, listHeight);

    const QJsonObject aging = asMap(d.dashboard.value(QLatin1String("aging")));
    QList<QPair<QString, Decimal>> buckets;
    for (const auto &[key, name] :
         QList<QPair<QString, QString>>{{QStringLiteral("0-30"), QStringLiteral("0-30 days")},
                                        {QStringLiteral("31-60"), QStringLiteral("31-60 days")},
                                        {QStringLiteral("61-90"), QStringLiteral("61-90 days")},
                                        {QStringLiteral("90+"), QStringLiteral("90+ days")}}) {
        const Decimal amount = num(aging.value(key));
        if (amount.isPositive()) buckets.push_back({name, amount});
    }
    const auto agingBody = [&](QWidget *parent) -> QWidget * {
        if (buckets.isEmpty()) {
            if (d.readFailed(Read::Dashboard)) return failedBody(parent);
            return quietEmpty(QStringLiteral("No overdue receivables"), parent);
        }
        {
            auto *box = new QWidget(parent);
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(0, 0, 0, 0);
            bv->setSpacing(0);
            bv->addWidget(tableRow(box, {QStringLiteral("Age"), QStringLiteral("Amount")}, {2, 2},
                                   true, {}, {false, true}));
            for (const auto &[name, amount] : buckets)
                bv->addWidget(tableRow(box, {name, moneyCompact(money, amount)}, {2, 2}, false,
                                       {QColor(), danger()}, {false, true}));
            bv->addStretch();
            return box;
        }
    };
    QWidget *agingPanel =
        panel(canvas, QStringLiteral("proOverduePanel"), QStringLiteral("Overdue Invoices"),
              textLink(QStringLiteral("View All")), agingBody, listHeight);
    if (wide) {
        auto *row = new QHBoxLayout;
        v->addLayout(row);
        row->setSpacing(gap);
        row->addWidget(txPanel, 7);
        row->addWidget(customersPanel, 4);
        row->addWidget(agingPanel, 4);
    } else {
        v->addWidget(txPanel);
        auto *pair =
            new QBoxLayout(canvasWidth >= 820 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        v->addLayout(pair);
        pair->setSpacing(gap);
        pair->addWidget(customersPanel, 1);
        pair->addWidget(agingPanel, 1);
    }

    // Quick actions.
    auto *quick = surface(QStringLiteral("proQuickActions"), canvas);
    auto *qh = new QHBoxLayout(quick);
    qh->setContentsMargins(14, 12, 14, 12);
    qh->addWidget(label(QStringLiteral("Quick Actions"), 14, 700, {}, quick));
    auto *actions = new TilloraFlowLayout(nullptr, 8);
    struct Action
    {
        QString icon, name, route;
        QVariant args;
    };
    for (const Action &a :
         QList<Action>{{QStringLiteral("post_add"),
                        QStringLiteral("New Invoice"),
                        QStringLiteral("/admin/sales"),
                        {}},
                       {QStringLiteral("receipt_long"), QStringLiteral("New Expense"),
                        QStringLiteral("/admin/expenses"), QStringLiteral("/expenses/new")},
                       {QStringLiteral("local_shipping"), QStringLiteral("New Purchase"),
                        QStringLiteral("/admin/purchases"),
                        QVariantMap{{QStringLiteral("openNewInvoice"), true}}},
                       {QStringLiteral("person_add_alt_1"),
                        QStringLiteral("Add Supplier"),
                        QStringLiteral("/admin/suppliers"),
                        {}},
                       {QStringLiteral("group_add"),
                        QStringLiteral("Add Customer"),
                        QStringLiteral("/admin/customers"),
                        {}},
                       {QStringLiteral("query_stats"),
                        QStringLiteral("View Reports"),
                        QStringLiteral("/admin/reports"),
                        {}}}) {
        auto *button = new TilloraButton(
            a.name,
            [self, a] {
                if (self) self->openRoute(a.route, a.args);
            },
            TilloraButtonVariant::outline, a.icon, quick);
        button->setObjectName(QStringLiteral("proQuickAction"));
        button->setButtonHeight(38);
        actions->addWidget(button);
    }
    qh->addLayout(actions, 1);
    v->addWidget(quick);
    return canvas;
}

} // namespace mirvanto
