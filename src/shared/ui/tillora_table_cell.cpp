/*
 * Wraps a widget or a text in a padded cell that can be tapped. Both constructors end in init(),
 * which lays out the child and hooks applyStyle() to theme changes. The mouse handlers keep a
 * hover and a press flag, from which paintEvent picks a tint.
 */
#include "shared/ui/tillora_table_cell.h"

#include "shared/ui/tillora_kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace mirvanto {

TilloraTableCell::TilloraTableCell(QWidget *child, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    init(child);
}

TilloraTableCell::TilloraTableCell(const QString &text, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("cellText"));
    // Set before init(), whose applyStyle() call styles this label. The label gets its parent when
    // the layout takes it in.
    m_ownLabel = label;
    init(label);
}

void TilloraTableCell::init(QWidget *child)
{
    m_child = child;
    setMinimumHeight(m_options.minHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(m_options.padding);
    layout->setSpacing(0);
    // A null child leaves an empty cell that keeps its minimum height.
    if (child) {
        layout->addWidget(child, 1, m_options.alignment);
        // The layout places the label in the cell; this aligns the text within the label.
        if (auto *label = qobject_cast<QLabel *>(child)) label->setAlignment(m_options.alignment);
        // Taps belong to the cell.
        if (isTappable()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (isTappable()) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    followTheme(this, [this] { applyStyle(); });
    applyStyle();
}

TilloraTextStyle TilloraTableCell::textStyle() const
{
    TilloraTextStyle style = AppTextStyles::body().withWeight(m_options.fontWeight);
    style.color = m_options.color.value_or(TilloraKitColors::current().onSurface);
    // A given style overrides size, weight and family, so its weight beats fontWeight, but its
    // colour counts only when set. The colour is set on every path, and applyStyle() relies on
    // that when it dereferences it.
    if (m_options.style) {
        style.size = m_options.style->size;
        style.weight = m_options.style->weight;
        style.family = m_options.style->family;
        if (m_options.style->color) style.color = m_options.style->color;
    }
    return style;
}

void TilloraTableCell::applyStyle()
{
    const TilloraTextStyle style = textStyle();
    setFont(style.font());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, *style.color);
    pal.setColor(QPalette::Text, *style.color);
    setPalette(pal);
    // A label under a style sheet takes neither font nor palette from its parent: the cell's own
    // label is given its look.
    if (m_ownLabel) {
        m_ownLabel->setFont(style.font());
        QPalette labelPalette = m_ownLabel->palette();
        labelPalette.setColor(QPalette::WindowText, *style.color);
        labelPalette.setColor(QPalette::Text, *style.color);
        m_ownLabel->setPalette(labelPalette);
    }
}

void TilloraTableCell::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TilloraTableCell::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void TilloraTableCell::mousePressEvent(QMouseEvent *event)
{
    if (!isTappable() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void TilloraTableCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release that follows a press taken here can count as a tap.
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    event->accept();
    // Qt keeps sending the held button's events here when the pointer is outside, so releasing
    // elsewhere cancels the tap. The callback comes last, after the press state is reset.
    if (m_options.onTap && rect().contains(event->position().toPoint())) m_options.onTap();
}

void TilloraTableCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler treats a double click as another press, so without onDoubleTap the second
    // click is a second tap. With it, the first click has already run onTap, and the second
    // release finds no press and adds none.
    if (!m_options.onDoubleTap) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    m_options.onDoubleTap();
}

void TilloraTableCell::paintEvent(QPaintEvent *)
{
    if (!isTappable() || (!m_hovered && !m_pressed)) return;
    QPainter p(this);
    const QColor base = TilloraKitColors::current().onSurface;
    // A press outranks hover. Children paint after their parent, so the tint lies under the
    // content.
    p.fillRect(rect(), withAlpha(base, m_pressed ? 0.08 : 0.04));
}

} // namespace mirvanto
