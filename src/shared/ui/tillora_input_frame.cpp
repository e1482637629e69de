/*
 * Lays out and paints the frame around an input: box, label, hint, error lines and the views at
 * either end, while the input itself is a child widget handed in. The height is the sum of label
 * room, box and error lines, and size hints, child layout and painting share the same helpers, so
 * they agree. Focus is not stored but asked of the application when needed. A tappable frame acts
 * as a button and emits tapped() where another would pass the focus to its content.
 */
#include "shared/ui/tillora_input_frame.h"

#include "shared/ui/tillora_kit_style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>

namespace mirvanto {

namespace {

// Width reserved at an end that has a view; contentRect() and layoutChildren() both rely on it to
// keep view and content apart.
constexpr int kIconArea = 40;
constexpr qreal kFloatingScale = 0.75;
constexpr int kFloatingX = 12;
// Free space on each side of the floating label within the gap in the border.
constexpr int kNotchPad = 4;
constexpr int kErrorGap = 4;
// The error line's inset on each side.
constexpr int kErrorInset = 12;

// `text` broken at word boundaries into the lines that fit `width`.
QStringList wrappedLines(const QString &text, const QFont &font, qreal width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // An invalid line means the text is used up. A line needs its width set before its start and
    // length say where it broke.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The space at a break belongs to the line before it, so it is trimmed off.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

TilloraInputFrame::TilloraInputFrame(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Focus can move in or out of a child without the frame getting a focus event, so it repaints
    // on every focus change of the application.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { update(); });
    followTheme(this);
}

void TilloraInputFrame::setOptions(const TilloraInputDecorationOptions &options)
{
    // Read before m_options is overwritten, so that a view which stays in place is not given its
    // parent again.
    const QWidget *oldPrefix = m_options.prefixIcon;
    const QWidget *oldSuffix = m_options.suffixIcon;
    m_options = options;
    if (options.prefixIcon && options.prefixIcon != oldPrefix) options.prefixIcon->setParent(this);
    if (options.suffixIcon && options.suffixIcon != oldSuffix) options.suffixIcon->setParent(this);
    // setParent() hides a widget, so the views are shown after it.
    if (m_options.prefixIcon) m_options.prefixIcon->show();
    if (m_options.suffixIcon) m_options.suffixIcon->show();
    updateGeometry();
    layoutChildren();
    update();
}

void TilloraInputFrame::setLabel(const QString &label)
{
    const bool hadLabel = !m_options.label.isEmpty();
    m_options.label = label;
    setAccessibleName(label);
    // The floating label takes room above the box: a label that comes or goes moves the box.
    if (hadLabel != !label.isEmpty()) {
        // With a label that only changes its text the box stays where it is, and a repaint is
        // enough.
        updateGeometry();
        layoutChildren();
    }
    update();
}

void TilloraInputFrame::setHint(const QString &hint)
{
    m_options.hint = hint;
    update();
}

void TilloraInputFrame::setPrefix(QWidget *prefix)
{
    // The replaced view is deleted here, but only once control is back in the event loop, so a
    // button may be replaced from within its own click.
    if (m_options.prefixIcon && m_options.prefixIcon != prefix) m_options.prefixIcon->deleteLater();
    auto options = m_options;
    options.prefixIcon = prefix;
    // Cleared so that setOptions() takes the view as a new one and adopts it, even when the same
    // pointer is passed again.
    m_options.prefixIcon = nullptr;
    setOptions(options);
}

void TilloraInputFrame::setSuffix(QWidget *suffix)
{
    if (m_options.suffixIcon && m_options.suffixIcon != suffix) m_options.suffixIcon->deleteLater();
    auto options = m_options;
    options.suffixIcon = suffix;
    m_options.suffixIcon = nullptr;
    setOptions(options);
}

void TilloraInputFrame::setContent(QWidget *content)
{
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    // The first content becomes the focus source unless another was set before; later contents do
    // not replace it.
    if (!m_focusSource) m_focusSource = content;
    updateGeometry();
    layoutChildren();
}

void TilloraInputFrame::setFocusSource(QWidget *source)
{
    m_focusSource = source;
    update();
}

void TilloraInputFrame::setHasContent(bool hasContent)
{
    // The frame does not look into its content, so the owner has to report when it fills or
    // empties: the label's place and the hint depend on it.
    if (m_hasContent == hasContent) return;
    m_hasContent = hasContent;
    update();
}

void TilloraInputFrame::setAlwaysFloating(bool floating)
{
    m_alwaysFloating = floating;
    update();
}

void TilloraInputFrame::setContentHeight(std::optional<int> height)
{
    m_contentHeight = height;
    updateGeometry();
    layoutChildren();
}

void TilloraInputFrame::setErrorText(const std::optional<QString> &error)
{
    m_error = error;
    // The error lies below the box, so the height changes but the children need no new layout.
    updateGeometry();
    update();
}

void TilloraInputFrame::setTappable(bool tappable)
{
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    // Without a source of its own a tappable frame counts as focused when it holds the keyboard
    // itself.
    if (tappable && !m_focusSource) m_focusSource = this;
    update();
}

bool TilloraInputFrame::isFieldFocused() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus) return false;
    if (focus == this) return true;
    const QWidget *source = m_focusSource ? m_focusSource.data() : m_content.data();
    // A focused descendant counts too, so an input built of several widgets lights up the frame
    // from any of them.
    return source && (focus == source || source->isAncestorOf(focus));
}

bool TilloraInputFrame::isLabelFloating() const
{
    return m_alwaysFloating || m_hasContent || isFieldFocused();
}

TilloraInputDecoration TilloraInputFrame::decoration() const
{
    return tilloraInputDecoration(this, m_options);
}

TilloraInputBorder TilloraInputFrame::currentBorder() const
{
    // Copied out by value, since borderFor() returns a reference into a temporary decoration.
    return decoration().borderFor(isEnabled(), isFieldFocused(), m_error.has_value());
}

int TilloraInputFrame::labelTop() const
{
    if (m_options.label.isEmpty()) return 0;
    const QFont font = tilloraFont(13 * kFloatingScale, 400);
    return int(std::ceil(QFontMetricsF(font).height() / 2));
}

int TilloraInputFrame::contentHeight() const
{
    // A fixed height wins even over a taller content. Otherwise one text line is the minimum, so
    // label and hint have room in an empty frame.
    if (m_contentHeight) return *m_contentHeight;
    const int line = int(std::ceil(QFontMetricsF(tilloraFont(13, 400)).height()));
    const int content = m_content ? m_content->sizeHint().height() : 0;
    return std::max(line, content);
}

int TilloraInputFrame::boxHeight() const
{
    const QMargins pad = m_options.contentPadding.value_or(QMargins(14, 14, 14, 14));
    int height = pad.top() + contentHeight() + pad.bottom();
    // The leading and trailing views are never cut.
    for (const QWidget *view : {m_options.prefixIcon, m_options.suffixIcon}) {
        if (!view) continue;
        // A plain widget without a layout has no valid size hint, so its present size is used.
        const QSize hint = view->sizeHint().isValid() ? view->sizeHint() : view->size();
        // With padding 14 and a 17 px line the box is 45 high; a view of 48 raises it to 48.
        height = std::max(height, hint.height());
    }
    return height;
}

QStringList TilloraInputFrame::errorLines(int frameWidth) const
{
    if (!m_error) return {};
    const qreal room = frameWidth - kErrorInset * 2;
    // Until a layout has given the frame its width the error takes one line.
    if (room <= 0 || !testAttribute(Qt::WA_Resized)) return {*m_error};
    return wrappedLines(*m_error, decoration().errorStyle.font(), room);
}

int TilloraInputFrame::errorHeight() const
{
    if (!m_error) return 0;
    // An empty error text still takes the room of one line.
    const qsizetype lines = std::max<qsizetype>(1, errorLines(width()).size());
    return kErrorGap + int(lines) * tilloraTextStyle(12, 400).lineHeightPx();
}

QRect TilloraInputFrame::boxRect() const
{
    return QRect(0, labelTop(), width(), boxHeight());
}

QRect TilloraInputFrame::contentRect() const
{
    const QMargins pad = m_options.contentPadding.value_or(QMargins(14, 14, 14, 14));
    const QRect box = boxRect();
    const int left = m_options.prefixIcon ? kIconArea : pad.left();
    const int right = m_options.suffixIcon ? kIconArea : pad.right();
    const int height = contentHeight();
    // Centred, so the content stays in the middle of a box stretched by a tall view: 17 px in a
    // box of 48 start 15 below its top.
    const int top = box.top() + (box.height() - height) / 2;
    return QRect(left, top, std::max(0, box.width() - left - right), height);
}

QSize TilloraInputFrame::sizeHint() const
{
    const QMargins pad = m_options.contentPadding.value_or(QMargins(14, 14, 14, 14));
    int width = 240;
    if (m_content)
        width = std::max(width, m_content->sizeHint().width() + pad.left() + pad.right());
    // The error is wrapped at the present width and not at the hinted one; resizeEvent() asks
    // again when another width changes the number of lines.
    return QSize(width, labelTop() + boxHeight() + errorHeight());
}

QSize TilloraInputFrame::minimumSizeHint() const
{
    return QSize(80, labelTop() + boxHeight() + errorHeight());
}

void TilloraInputFrame::layoutChildren()
{
    const QRect box = boxRect();
    if (m_content) m_content->setGeometry(contentRect());
    auto place = [&](QWidget *w, int x) {
        const QSize hint = w->sizeHint().isValid() ? w->sizeHint() : w->size();
        // Width and height are limited separately. A 24 x 24 view in a box 45 high lands 8 px from
        // the edge of its area and 10 below the top of the box.
        const QSize s = hint.boundedTo(QSize(kIconArea, box.height()));
        w->setGeometry(x + (kIconArea - s.width()) / 2, box.top() + (box.height() - s.height()) / 2,
                       s.width(), s.height());
    };
    if (m_options.prefixIcon) place(m_options.prefixIcon, 0);
    if (m_options.suffixIcon) place(m_options.suffixIcon, width() - kIconArea);
}

bool TilloraInputFrame::event(QEvent *event)
{
    // The content asked for another size (a picked value shown in place of a placeholder): the
    // box is as high as its content needs.
    if (event->type() == QEvent::LayoutRequest) {
        // Qt posts this event to the parent when a child's size hint changes; with no layout
        // installed, the frame has to move its children itself.
        updateGeometry();
        layoutChildren();
    }
    return QWidget::event(event);
}

// New geometry is asked for only when the number of error lines differs. The resize that follows
// keeps the width, hence the count, and so does not ask again.
void TilloraInputFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    // A wrapped error asks for the height of its lines at the new width.
    if (m_error &&
        errorLines(event->oldSize().width()).size() != errorLines(event->size().width()).size())
        updateGeometry();
}

void TilloraInputFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void TilloraInputFrame::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TilloraInputFrame::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void TilloraInputFrame::mousePressEvent(QMouseEvent *event)
{
    if (m_tappable && isEnabled() && event->button() == Qt::LeftButton &&
        boxRect().contains(event->position().toPoint())) {
        // Only a press inside the box counts; the label strip above and the error lines below do
        // not react.
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    // A click on the padding puts the caret into the input.
    if (!m_tappable && m_content && m_content->isEnabled() &&
        m_content->focusPolicy() != Qt::NoFocus && event->button() == Qt::LeftButton) {
        m_content->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TilloraInputFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed) {
        // Reset before tapped() is emitted: a slot may open a dialog with its own event loop, and
        // the frame would stay drawn as pressed behind it.
        m_pressed = false;
        update();
        if (m_tappable && isEnabled() && boxRect().contains(event->position().toPoint()))
            Q_EMIT tapped();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TilloraInputFrame::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Ctrl+Enter is the dialog's: it confirms whatever field has the keyboard.
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (m_tappable && isEnabled() && !ctrl &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        Q_EMIT tapped();
        // Leaving without the base class keeps Enter from travelling on to a parent dialog, which
        // would press its default button.
        return;
    }
    QWidget::keyPressEvent(event);
}

void TilloraInputFrame::paintEvent(QPaintEvent *)
{
    const TilloraInputDecoration d = decoration();
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect());
    const bool focused = isFieldFocused();
    const TilloraInputBorder border = d.borderFor(isEnabled(), focused, m_error.has_value());

    QPainterPath shape;
    shape.addRoundedRect(box, d.radius, d.radius);
    if (d.filled) p.fillPath(shape, d.fillColor);
    if (m_tappable && isEnabled()) {
        // The tint goes over the fill and under the border, and pressed outranks hovered.
        if (m_pressed)
            p.fillPath(shape, withAlpha(colors.onSurface, 0.08));
        else if (m_hovered)
            p.fillPath(shape, withAlpha(colors.onSurface, 0.04));
    }

    const bool floating = isLabelFloating() && !m_options.label.isEmpty();
    const QRect content = contentRect();
    // Stays null unless the label floats, and a null notch leaves the border unbroken.
    QRectF notch;
    QFont floatingFont = d.floatingLabelStyle.font();
    // 13 x 0.75 is 9.75, and a pixel size is a whole number, so this becomes 10. Measuring and
    // drawing use this same font, or the gap would not fit the text.
    floatingFont.setPixelSize(std::max(1, int(std::lround(13 * kFloatingScale))));
    if (floating) {
        const QFontMetricsF fm(floatingFont);
        const qreal labelWidth =
            std::min<qreal>(fm.horizontalAdvance(m_options.label), box.width() - kFloatingX * 2);
        // A label 50 px wide gives a gap 58 wide, from x 8 to 66. It reaches 2 px into the box,
        // enough to clear the thickest border of 1.4.
        notch = QRectF(kFloatingX - kNotchPad, 0, labelWidth + kNotchPad * 2, box.top() + 2);
    }

    // Border with a gap for the floating label.
    p.save();
    if (!notch.isNull()) {
        QPainterPath clip;
        clip.addRect(QRectF(rect()).adjusted(-2, -2, 2, 2));
        QPainterPath gap;
        gap.addRect(notch);
        // Painting is limited to the frame minus the gap, so the border can be drawn as one whole
        // rounded rectangle.
        p.setClipPath(clip.subtracted(gap));
    }
    // A pen straddles its path, so the path is pulled in by half the width: at 1.4 by 0.7. The
    // radius shrinks by as much, which keeps the outer corner at 10.
    const qreal half = border.width / 2;
    p.setPen(QPen(border.color, border.width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), d.radius - half, d.radius - half);
    // Lifts the clip; the floating label drawn next lies in the very gap that was cut out.
    p.restore();

    if (!m_options.label.isEmpty()) {
        if (floating) {
            p.setFont(floatingFont);
            QColor color = d.floatingLabelStyle.color.value_or(colors.onSurface);
            if (!isEnabled()) color = withAlpha(color, 0.6);
            p.setPen(color);
            const QFontMetricsF fm(floatingFont);
            // Centred on the top edge of the box. Taking the padding off the notch gives back the
            // label's width, already limited to the box, so a long label is elided.
            p.drawText(
                QRectF(kFloatingX, box.top() - fm.height() / 2, notch.width() - kNotchPad * 2,
                       fm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(m_options.label, Qt::ElideRight, notch.width() - kNotchPad * 2));
        } else {
            const QFont font = d.labelStyle.font();
            p.setFont(font);
            QColor color = d.labelStyle.color.value_or(colors.onSurfaceVariant);
            if (!isEnabled()) color = withAlpha(color, 0.6);
            p.setPen(color);
            const QFontMetricsF fm(font);
            const qreal lineTop = d.alignLabelWithHint ? content.top() : content.top();
            p.drawText(QRectF(content.left(), lineTop, content.width(), fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(m_options.label, Qt::ElideRight, content.width()));
        }
    }

    // The hint shows while empty, once the label (if any) has moved out of the way.
    if (!m_hasContent && !m_options.hint.isEmpty() && (m_options.label.isEmpty() || floating)) {
        // A parent paints before its children, so hint and resting label are visible only through
        // content that leaves its background unfilled.
        const QFont font = d.hintStyle.font();
        p.setFont(font);
        p.setPen(d.hintStyle.color.value_or(colors.onSurfaceVariant));
        const QFontMetricsF fm(font);
        p.drawText(QRectF(content.left(), content.top(), content.width(), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_options.hint, Qt::ElideRight, content.width()));
    }

    if (m_error) {
        const QFont font = d.errorStyle.font();
        p.setFont(font);
        p.setPen(d.errorStyle.color.value_or(kTilloraDanger));
        const QFontMetricsF fm(font);
        // Has to be the line height errorHeight() counts with, or the last line would run past the
        // widget's bottom edge.
        const int lineHeight = tilloraTextStyle(12, 400).lineHeightPx();
        const qreal room = width() - kErrorInset * 2;
        // The bottom of a QRectF is its top plus its height, so the first line starts exactly the
        // gap below the box.
        qreal top = box.bottom() + kErrorGap;
        // Only a word longer than the whole line is cut.
        for (const QString &line : errorLines(width())) {
            p.drawText(QRectF(kErrorInset, top, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(line, Qt::ElideRight, room));
            top += lineHeight;
        }
    }
}

} // namespace mirvanto
