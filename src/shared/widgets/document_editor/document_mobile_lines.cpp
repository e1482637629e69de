/*
 * Draws the document's lines as a list in one of three row styles and turns mouse input into the
 * model's line actions. The delegate paints each row by hand, and the row heights come from the
 * same text styles, so measuring and painting have to change together. The list is made as tall as
 * its rows and passes wheel events to the page. A press marks its row and may start the long-press
 * timer; the release then reports a tap on the line or on a field, unless the long press came
 * first.
 */
#include "shared/widgets/document_editor/document_mobile_lines.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/widgets/document_editor/document_highlight_fades.h"
#include "shared/widgets/document_editor/document_lines_model.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/document_wheel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <cmath>

namespace mirvanto {

namespace {

// Side of the square number badge; legacy rows reserve the same width for their plain number.
constexpr int kBadge = 34;
constexpr int kGap = 8;

TilloraTextStyle withLineHeight(TilloraTextStyle style, double lineHeight)
{
    style.lineHeight = lineHeight;
    return style;
}

// Members are initialised in the order they are declared, so each text style has to stand above
// the fonts made from it.
struct Styles
{
    TilloraTextStyle body = AppTextStyles::body();
    TilloraTextStyle caption = AppTextStyles::caption();
    TilloraTextStyle infoLabel = AppTextStyles::caption().withSize(9).withWeight(500);
    TilloraTextStyle infoValue = AppTextStyles::caption().withWeight(600);
    TilloraTextStyle conceptName = withLineHeight(AppTextStyles::body().withWeight(700), 1.15);
    TilloraTextStyle conceptDetail = withLineHeight(AppTextStyles::caption().withWeight(500), 1.1);
    QFont bodyFont = body.font();
    QFont bodyStrong = body.withWeight(600).font();
    QFont bodyBold = body.withWeight(700).font();
    QFont captionFont = caption.font();
    QFont detailFont = caption.withWeight(500).font();
    QFont infoLabelFont = infoLabel.font();
    QFont infoValueFont = infoValue.font();
};

const Styles &styles()
{
    // Built on the first call and not at program start, since a QFont needs the application object
    // to exist. After that the fonts are shared by all rows and not made again for each paint.
    static const Styles s;
    return s;
}

// Inset, label, gap, value, inset: the sum has to match the offsets used in paintInfoCell().
int infoCellHeight()
{
    const Styles &s = styles();
    return 2 + s.infoLabel.lineHeightPx() + 2 + s.infoValue.lineHeightPx() + 2;
}

// The detail text of the card and concept lines.
QString detailText(const TilloraDocumentLine &line)
{
    // Blank parts are left out together with the separator, so a line with only a quantity shows
    // just that. With neither part the result is empty, which paintConcept() takes as the sign to
    // centre the name alone.
    QStringList parts;
    const QString subtitle = line.subtitle.trimmed();
    if (!subtitle.isEmpty()) parts.append(subtitle);
    const QString quantity = lineQuantity(line);
    if (!quantity.trimmed().isEmpty()) parts.append(quantity);
    return parts.join(QStringLiteral("  |  "));
}

// Text that does not fit is cut with an ellipsis. A rect without width draws nothing, and the
// callers count on that when a long total leaves no room for the name.
void drawLine(QPainter *p, const QRectF &rect, const QFont &font, const QColor &color,
              const QString &text, Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0) return;
    p->setFont(font);
    p->setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p->drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

// Rounded up to a whole pixel, so that a box of this width is not narrower than its text and
// drawLine() has no cause to shorten it.
qreal advance(const QFont &font, const QString &text)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// The legacy line's boxes inside an item rect.
struct LegacyGeometry
{
    QRect number, name, currency, quantity, unitPrice, total;
};

// Shared by painting and hit testing, so the cell a tap finds is the cell that was drawn.
LegacyGeometry legacyGeometry(const QRect &item, const TilloraDocumentLine &line)
{
    const Styles &s = styles();
    // The extra 1 at the bottom keeps the divider's pixel free, because paint() hands legacy rows
    // the full item rect.
    const QRect inner = item.adjusted(8, 8, -8, -8 - 1);
    LegacyGeometry g;
    g.number = QRect(inner.left(), inner.top(), kBadge, s.caption.lineHeightPx());
    // The total gets the width of its text but at most a third of the row, so a long amount cannot
    // push the name out. In an item 320 wide the inner width is 304 and the limit 101.
    const int totalWidth =
        int(std::min<qreal>(advance(s.bodyBold, line.totalText) + 1, inner.width() / 3.0));
    // QRect's right() and bottom() name the last pixel inside, one short of the edge, hence the +
    // 1 here and below.
    g.total = QRect(inner.right() + 1 - totalWidth, inner.top(), totalWidth, s.body.lineHeightPx());
    const int middleLeft = inner.left() + kBadge;
    const int middleWidth = std::max(0, g.total.left() - kGap - middleLeft);
    g.name = QRect(middleLeft, inner.top(), middleWidth, s.body.lineHeightPx());
    const int cellsTop = g.name.bottom() + 1 + 2;
    // Two gaps of 2 come off, and the rest is shared 5 : 4 : 5. The price takes what the other two
    // leave, so rounding loses no pixel: a middle width of 161 leaves 157, split into 56, 44 and
    // 57.
    const int room = std::max(0, middleWidth - 4);
    const int currencyWidth = room * 5 / 14;
    const int quantityWidth = room * 4 / 14;
    const int priceWidth = room - currencyWidth - quantityWidth;
    g.currency = QRect(middleLeft, cellsTop, currencyWidth, infoCellHeight());
    g.quantity = QRect(g.currency.right() + 1 + 2, cellsTop, quantityWidth, infoCellHeight());
    g.unitPrice = QRect(g.quantity.right() + 1 + 2, cellsTop, priceWidth, infoCellHeight());
    return g;
}

// Holds no row data of its own. Model, style, fades and press levels are read from the view at
// each paint, so a repaint is all it takes to show a change.
class MobileLinesDelegate : public QStyledItemDelegate
{
public:
    explicit MobileLinesDelegate(DocumentMobileLines *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The same for each row, as the view's uniform item sizes require.
        return tilloraListRowSize(m_view->lineHeight());
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const DocumentLinesModel *model = m_view->linesModel();
        const int row = index.row();
        // line() must not be asked for a row past the end of the model.
        if (row >= model->rowCount()) return;
        const DocumentTheme theme = DocumentTheme::current();
        const TilloraDocumentLine &line = model->line(row);
        const DocumentMobileLines::Style style = m_view->lineStyle();
        const QRect item = option.rect;
        // Leaves the bottom pixel to the divider. Card and concept rows are laid out in this rect;
        // the legacy geometry takes the pixel off by itself.
        const QRect content = item.adjusted(0, 0, 0, -1);

        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The layers go from back to front: surface, highlight, selection, press tint, texts,
        // divider. The surface comes first because the tints above it are mostly see-through and
        // would otherwise mix with what lies behind the row.
        p->fillRect(item, theme.surface);
        if (const std::optional<QColor> fade = m_view->fades()->colorAt(row)) {
            const qreal radius = style == DocumentMobileLines::Style::card ? 8 : 6;
            QPainterPath path;
            path.addRoundedRect(QRectF(content), radius, radius);
            p->fillPath(path, *fade);
        }
        if (line.selected) {
            p->fillRect(content, withAlpha(theme.primary, 0.10));
            p->fillRect(QRect(content.left(), content.top(), 3, content.height()), theme.primary);
        }
        const double level = m_view->pressLevel(row);
        if (level > 0) {
            // The level scales the tint: halfway through the press fade a card row is covered with
            // an alpha of 0.04.
            const double alpha = style == DocumentMobileLines::Style::legacy ? 0.10 : 0.08;
            p->fillRect(content, withAlpha(theme.primary, alpha * level));
        }
        switch (style) {
        case DocumentMobileLines::Style::card:
            paintCard(p, content, row, line, theme);
            break;
        case DocumentMobileLines::Style::conceptLine:
            paintConcept(p, content, row, line, theme);
            break;
        case DocumentMobileLines::Style::legacy:
            paintLegacy(p, item, row, line, theme);
            break;
        }
        // The last row has no divider. At 1.35 the line reaches a little above the pixel kept free
        // for it, so it is drawn after the content.
        if (row < model->rowCount() - 1) {
            const double thickness = style == DocumentMobileLines::Style::conceptLine ? 1.0 : 1.35;
            p->fillRect(QRectF(item.left(), item.bottom() + 1 - thickness, item.width(), thickness),
                        theme.border);
        }
        p->restore();
    }

private:
    static void paintBadge(QPainter *p, const QRectF &box, int row, const QColor &accent,
                           double alpha)
    {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        p->fillPath(path, withAlpha(accent, alpha));
        p->setFont(styles().bodyBold);
        p->setPen(accent);
        p->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::number(row + 1));
    }

    static void paintCard(QPainter *p, const QRect &content, int row,
                          const TilloraDocumentLine &line, const DocumentTheme &theme)
    {
        const Styles &s = styles();
        const QRect inner = content.adjusted(8, 8, -8, -8);
        const QColor accent = line.color.value_or(theme.primary);
        const QColor color = line.color.value_or(theme.text);
        // center() gives a whole pixel, and half a pixel more reaches that pixel's middle: an
        // inner height of 35 starting at 0 gives 17 + 0.5 = 17.5.
        const qreal cy = inner.center().y() + 0.5;
        paintBadge(p, QRectF(inner.left(), cy - kBadge / 2.0, kBadge, kBadge), row, accent, 0.10);
        // Capped at 120, beyond which drawLine() shortens the total and the name keeps its room.
        const qreal totalWidth = std::min<qreal>(advance(s.bodyBold, line.totalText) + 1, 120);
        const QRectF total(inner.right() + 1 - totalWidth, cy - s.body.lineHeightPx() / 2.0,
                           totalWidth, s.body.lineHeightPx());
        drawLine(p, total, s.bodyBold, color, line.totalText, Qt::AlignRight | Qt::AlignVCenter);
        const qreal left = inner.left() + kBadge + kGap;
        // In a very narrow row the total can start left of the name; the width is then 0 and the
        // name is not drawn.
        const qreal width = std::max<qreal>(0, total.left() - kGap - left);
        const int nameH = s.body.lineHeightPx();
        const int detailH = s.caption.lineHeightPx();
        // Name, gap and detail are centred as one block. The block keeps its height when there is
        // no detail, so the names sit equally high in all card rows.
        const qreal top = cy - (nameH + 2 + detailH) / 2.0;
        drawLine(p, QRectF(left, top, width, nameH), s.bodyStrong, color, line.name,
                 Qt::AlignLeft | Qt::AlignVCenter);
        // A line with its own colour carries it into the detail in a weaker tone; other lines use
        // the muted theme colour.
        const QColor detailColor = line.color ? withAlpha(*line.color, 0.78) : theme.muted;
        drawLine(p, QRectF(left, top + nameH + 2, width, detailH), s.detailFont, detailColor,
                 detailText(line), Qt::AlignLeft | Qt::AlignVCenter);
    }

    static void paintConcept(QPainter *p, const QRect &content, int row,
                             const TilloraDocumentLine &line, const DocumentTheme &theme)
    {
        const Styles &s = styles();
        const QRect inner = content.adjusted(12, 8, -12, -8);
        const QColor accent = line.color.value_or(theme.primary);
        const QColor color = line.color.value_or(theme.text);
        const qreal cy = inner.center().y() + 0.5;
        paintBadge(p, QRectF(inner.left(), cy - kBadge / 2.0, kBadge, kBadge), row, accent, 0.08);
        const int nameH = s.conceptName.lineHeightPx();
        const qreal totalWidth = std::min<qreal>(advance(s.bodyBold, line.totalText) + 1, 124);
        const QRectF total(inner.right() + 1 - totalWidth, cy - nameH / 2.0, totalWidth, nameH);
        drawLine(p, total, s.bodyBold, color, line.totalText, Qt::AlignRight | Qt::AlignVCenter);
        const qreal left = inner.left() + kBadge + kGap;
        const qreal width = std::max<qreal>(0, total.left() - kGap - left);
        const QString detail = detailText(line);
        const int detailH = s.conceptDetail.lineHeightPx();
        // Unlike in a card row, a missing detail shrinks the block, and the name moves to the
        // middle. The 3 is the same gap that lineHeightFor() counts for this style.
        const qreal height = detail.isEmpty() ? nameH : nameH + 3 + detailH;
        const qreal top = cy - height / 2.0;
        drawLine(p, QRectF(left, top, width, nameH), s.bodyBold, color, line.name,
                 Qt::AlignLeft | Qt::AlignVCenter);
        if (!detail.isEmpty()) {
            const QColor detailColor = line.color ? withAlpha(*line.color, 0.78) : theme.muted;
            drawLine(p, QRectF(left, top + nameH + 3, width, detailH), s.detailFont, detailColor,
                     detail, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

    // Label above value, each cut to the cell's width on its own, so a long value does not shorten
    // its label.
    static void paintInfoCell(QPainter *p, const QRect &cell, const QString &label,
                              const QString &value, const QColor &color, const DocumentTheme &theme)
    {
        const Styles &s = styles();
        const QRect inner = cell.adjusted(2, 2, -2, -2);
        const int labelH = s.infoLabel.lineHeightPx();
        drawLine(p, QRectF(inner.left(), inner.top(), inner.width(), labelH), s.infoLabelFont,
                 theme.muted, label, Qt::AlignLeft | Qt::AlignVCenter);
        drawLine(p,
                 QRectF(inner.left(), inner.top() + labelH + 2, inner.width(),
                        s.infoValue.lineHeightPx()),
                 s.infoValueFont, color, value, Qt::AlignLeft | Qt::AlignVCenter);
    }

    void paintLegacy(QPainter *p, const QRect &item, int row, const TilloraDocumentLine &line,
                     const DocumentTheme &theme) const
    {
        const Styles &s = styles();
        const LegacyGeometry g = legacyGeometry(item, line);
        const QColor color = line.color.value_or(theme.text);
        // The number is muted by default, unlike the other texts, but takes the line's own colour
        // when there is one.
        drawLine(p, g.number, s.captionFont, line.color.value_or(theme.muted),
                 QString::number(row + 1), Qt::AlignLeft | Qt::AlignVCenter);
        drawLine(p, g.name, s.bodyStrong, color, line.name, Qt::AlignLeft | Qt::AlignVCenter);
        drawLine(p, g.total, s.bodyBold, color, line.totalText, Qt::AlignRight | Qt::AlignVCenter);
        paintInfoCell(p, g.currency, QStringLiteral("Currency"), currencyLabel(line.currency),
                      color, theme);
        paintInfoCell(p, g.quantity, QStringLiteral("QTY"), lineQuantity(line), color, theme);
        paintInfoCell(p, g.unitPrice, QStringLiteral("U.P"), line.unitPriceText, color, theme);
    }

    DocumentMobileLines *m_view;
};

} // namespace

DocumentMobileLines::DocumentMobileLines(DocumentLinesModel *model, DocumentHighlightFades *fades,
                                         QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_fades(fades)
{
    setObjectName(QStringLiteral("documentLinesList"));
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setModel(model);
    // A list view shows one column. The delegate reads the whole line, so the choice matters only
    // to lineRect(): visualRect() gives an empty rect for an index in another column.
    setModelColumn(DocumentLinesModel::numberColumn);
    setItemDelegate(new MobileLinesDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // updateHeight() gives the list room for all its rows, so a scroll bar would have nothing to
    // do.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);

    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(kLongPressMs);
    connect(&m_longPressTimer, &QTimer::timeout, this, &DocumentMobileLines::longPress);
    m_pressTimer.setInterval(16);
    connect(&m_pressTimer, &QTimer::timeout, this, &DocumentMobileLines::stepPressLevels);

    // After a reset or an insertion a row number may stand for another line, so press state is
    // dropped before the height is worked out again. A long-press timer still running does no
    // harm, as longPress() returns when no row is pressed.
    const auto restart = [this] {
        m_pressLevels.clear();
        setPressed(std::nullopt);
        updateHeight();
    };
    connect(model, &QAbstractItemModel::modelReset, this, restart);
    connect(model, &QAbstractItemModel::rowsInserted, this, restart);
    // Changed cells leave the number of rows alone, so the height stands and a repaint is enough.
    connect(model, &QAbstractItemModel::dataChanged, viewport(), [this] { viewport()->update(); });
    // A fade frame paints only the lines it moved.
    connect(fades, &DocumentHighlightFades::changed, viewport(), [this] {
        if (!isVisible()) return;
        for (const int row : m_fades->movedRows()) {
            const QRect line = lineRect(row);
            if (!line.isEmpty())
                viewport()->update(QRect(0, line.top(), viewport()->width(), line.height()));
        }
    });
    followTheme(this, [this] { viewport()->update(); });
    updateHeight();
}

DocumentMobileLines::Style DocumentMobileLines::styleFor(bool invoiceConcept, bool cardMobileLines)
{
    // The invoice concept wins, whatever the card setting says.
    if (invoiceConcept) return Style::conceptLine;
    return cardMobileLines ? Style::card : Style::legacy;
}

void DocumentMobileLines::setLineStyle(Style style)
{
    if (m_style == style) return;
    // Has to be set before updateHeight(), which reads the style through lineHeight().
    m_style = style;
    // Uniform item sizes are cached by the view; a reset makes it measure again.
    reset();
    updateHeight();
    viewport()->update();
}

// Padding of 8, the taller of badge and text block, padding again, and 1 for the divider; legacy
// rows have no badge and compare the number's height. The gaps have to match the paint methods.
// With a body line of 20 and a caption line of 16, a card row is 8 + max(34, 38) + 8 + 1 = 55.
int DocumentMobileLines::lineHeightFor(Style style)
{
    const Styles &s = styles();
    switch (style) {
    case Style::card:
        return 8 + std::max(kBadge, s.body.lineHeightPx() + 2 + s.caption.lineHeightPx()) + 8 + 1;
    case Style::conceptLine:
        return 8 +
               std::max(kBadge, s.conceptName.lineHeightPx() + 3 + s.conceptDetail.lineHeightPx()) +
               8 + 1;
    case Style::legacy:
        return 8 +
               std::max(s.caption.lineHeightPx(), s.body.lineHeightPx() + 2 + infoCellHeight()) +
               8 + 1;
    }
    // Reached only with a value outside the enum, since the switch returns for each style.
    return 56;
}

int DocumentMobileLines::lineHeight() const
{
    return lineHeightFor(m_style);
}

// A fixed height keeps the surrounding layout from stretching or squeezing the list; without lines
// it is 0.
void DocumentMobileLines::updateHeight()
{
    setFixedHeight(m_model->rowCount() * lineHeight());
}

QSize DocumentMobileLines::sizeHint() const
{
    return QSize(320, m_model->rowCount() * lineHeight());
}

QSize DocumentMobileLines::minimumSizeHint() const
{
    // No minimum width, so the list can follow a narrow page, where its texts are shortened.
    return QSize(0, m_model->rowCount() * lineHeight());
}

QRect DocumentMobileLines::lineRect(int row) const
{
    return visualRect(m_model->index(row, DocumentLinesModel::numberColumn));
}

QRect DocumentMobileLines::fieldRect(int row, TilloraDocumentLineField field) const
{
    // Only legacy rows have separate cells. The row is checked before line() is called, and a row
    // or style without cells gives an empty rect, which contains no point.
    if (m_style != Style::legacy || row < 0 || row >= m_model->rowCount()) return {};
    const LegacyGeometry g = legacyGeometry(lineRect(row), m_model->line(row));
    switch (field) {
    case TilloraDocumentLineField::currency:
        return g.currency;
    case TilloraDocumentLineField::quantity:
        return g.quantity;
    case TilloraDocumentLineField::unitPrice:
        return g.unitPrice;
    case TilloraDocumentLineField::total:
        return g.total;
    case TilloraDocumentLineField::unit:
        return {};
    }
    return {};
}

// Empty for a point on the number, the name or a gap; the release handler then treats the tap as
// one on the whole line.
std::optional<TilloraDocumentLineField> DocumentMobileLines::fieldAt(int row,
                                                                     const QPoint &pos) const
{
    if (m_style != Style::legacy) return std::nullopt;
    for (const TilloraDocumentLineField field :
         {TilloraDocumentLineField::currency, TilloraDocumentLineField::quantity,
          TilloraDocumentLineField::unitPrice, TilloraDocumentLineField::total}) {
        if (fieldRect(row, field).contains(pos)) return field;
    }
    return std::nullopt;
}

// The row that was pressed stays in m_pressLevels and fades out while the new one fades in, so
// several rows can have a level at once. A row pressed again during its fade-out goes on from the
// level it has.
void DocumentMobileLines::setPressed(std::optional<int> row)
{
    if (m_pressedIndex == row) return;
    m_pressedIndex = row;
    if (row && !m_pressLevels.contains(*row)) m_pressLevels.insert(*row, 0.0);
    if (!m_pressTimer.isActive()) m_pressTimer.start();
}

void DocumentMobileLines::stepPressLevels()
{
    // The share of the fade that one timer frame covers, so the way from 0 to 1 takes about
    // kPressFadeMs.
    const double step = double(m_pressTimer.interval()) / kPressFadeMs;
    bool moving = false;
    for (auto it = m_pressLevels.begin(); it != m_pressLevels.end();) {
        const bool held = m_pressedIndex && *m_pressedIndex == it.key();
        const double target = held ? 1.0 : 0.0;
        it.value() = held ? std::min(1.0, it.value() + step) : std::max(0.0, it.value() - step);
        if (it.value() != target) moving = true;
        // A released row leaves the map once it reaches 0. erase() returns the next entry, so the
        // iterator is advanced only in the other branch.
        if (!held && it.value() <= 0.0)
            it = m_pressLevels.erase(it);
        else
            ++it;
    }
    // Repaints on the final step too, so a row just taken out of the map loses its last tint.
    viewport()->update();
    // While a row is held at 1 nothing moves and the timer rests; setPressed() starts it again on
    // release.
    if (!moving) m_pressTimer.stop();
}

void DocumentMobileLines::mousePressEvent(QMouseEvent *event)
{
    // Accepted for each button and also beside the rows, so a press on the list does not travel on
    // to the parent widget.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    m_pressPos = event->position().toPoint();
    m_longPressed = false;
    setPressed(index.row());
    // Without removal the timer never starts, and a press held for long still ends as a normal
    // tap.
    if (m_model->actions().canRemove()) m_longPressTimer.start();
}

void DocumentMobileLines::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_pressedIndex) return;
    // Leaving the line cancels the press, as a drag would.
    if (!lineRect(*m_pressedIndex).contains(event->position().toPoint())) {
        // Moving back onto the line does not revive the press, because no row is marked any more
        // and the release finds nothing to report.
        m_longPressTimer.stop();
        setPressed(std::nullopt);
    }
}

void DocumentMobileLines::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_longPressTimer.stop();
    // Copied first, because the next call clears the member.
    const std::optional<int> pressed = m_pressedIndex;
    setPressed(std::nullopt);
    // After a long press the release does nothing more; otherwise the line would be tapped right
    // after its removal was asked for.
    if (event->button() != Qt::LeftButton || !pressed || m_longPressed) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.row() != *pressed) return;
    // Copies, not references: a callback may give the model new lines or actions while it runs,
    // and a reference into the model would then dangle.
    const TilloraDocumentLine line = m_model->line(index.row());
    const DocumentLineActions actions = m_model->actions();
    // The legacy cells of a field report it (or count as the line when fields are not asked for).
    const std::optional<TilloraDocumentLineField> field = fieldAt(index.row(), pos);
    // A field counts only when press and release fall in the same cell. Pressing on the quantity
    // and letting go on the price is a tap on the line.
    if (field && fieldAt(index.row(), m_pressPos) == field)
        actions.tapField(line, *field);
    else
        actions.tapLine(line);
}

// Qt sends this event in place of the second press, so passing it on makes two quick taps count as
// two.
void DocumentMobileLines::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void DocumentMobileLines::longPress()
{
    // The row is checked against the model again, since time has passed since the press.
    if (!m_pressedIndex || *m_pressedIndex >= m_model->rowCount()) return;
    // Set before the callback runs, so the release that follows is already known to belong to a
    // long press.
    m_longPressed = true;
    // Copied, as in mouseReleaseEvent(), because the removal may change the model's list while the
    // line is still in use.
    const TilloraDocumentLine line = m_model->line(*m_pressedIndex);
    const DocumentLineActions actions = m_model->actions();
    actions.remove(line);
}

void DocumentMobileLines::wheelEvent(QWheelEvent *event)
{
    forwardWheelToPage(this, event);
}

void DocumentMobileLines::doItemsLayout()
{
    // Hidden (a wide window shows the lines in the table), the list does not lay its rows out
    // for every scan or pick: it does once it is shown.
    if (!isVisible()) {
        // Tells showEvent() that a layout was put off and has to be made up for.
        m_layoutWhenShown = true;
        return;
    }
    m_layoutWhenShown = false;
    QListView::doItemsLayout();
}

void DocumentMobileLines::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // Qt marks a widget visible before it sends the show event, so the layout is not put off a
    // second time here.
    if (m_layoutWhenShown) doItemsLayout();
}

void DocumentMobileLines::hideEvent(QHideEvent *event)
{
    // State changes only while the list is on screen.
    m_longPressTimer.stop();
    // Cleared directly and not through setPressed(), which would start the press timer again.
    m_pressedIndex.reset();
    m_pressLevels.clear();
    m_pressTimer.stop();
    QListView::hideEvent(event);
}

} // namespace mirvanto
