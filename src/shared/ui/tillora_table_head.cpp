/*
 * Draws a one-line column heading, either as a widget or straight into a painter that belongs to
 * someone else. Both ways end in paintLabel, which takes font and colour from headStyle and the
 * side from alignmentOf, so equal options give equal headings. The size hint measures with that
 * same style and the same capitals, so the width it asks for matches what is painted.
 */
#include "shared/ui/tillora_table_head.h"

#include "shared/ui/tillora_kit_style.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirvanto {

namespace {

Qt::Alignment alignmentOf(const TilloraTableHead::Options &options)
{
    if (options.numeric) return Qt::AlignRight | Qt::AlignVCenter;
    if (options.centered) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

TilloraTextStyle headStyle(const TilloraTableHead::Options &options)
{
    TilloraTextStyle style = AppTextStyles::caption().withWeight(600);
    style.color = options.color.value_or(TilloraKitColors::current().onSurfaceVariant);
    // A given style replaces size, weight and family together, but its colour only when it has
    // one. With both colours set, the style's wins over options.color.
    if (options.style) {
        style.size = options.style->size;
        style.weight = options.style->weight;
        style.family = options.style->family;
        if (options.style->color) style.color = options.style->color;
    }
    return style;
}

} // namespace

TilloraTableHead::TilloraTableHead(const QString &label, QWidget *parent)
    : TilloraTableHead(label, Options{}, parent)
{}

TilloraTableHead::TilloraTableHead(const QString &label, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_options(options)
{
    setFixedHeight(options.height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label);
    followTheme(this);
}

Qt::Alignment TilloraTableHead::alignment() const
{
    return alignmentOf(m_options);
}

QSize TilloraTableHead::sizeHint() const
{
    // Rounded up, so a label 40.3 wide with 8 at each side asks for 41 + 16 = 57.
    const QFontMetricsF fm(headStyle(m_options).font());
    return QSize(int(std::ceil(fm.horizontalAdvance(shownText()))) + m_options.padding.left() +
                     m_options.padding.right(),
                 m_options.height);
}

void TilloraTableHead::paintLabel(QPainter &painter, const QRect &rect, const QString &label,
                                  const Options &options)
{
    const TilloraTextStyle style = headStyle(options);
    const QRect inner = rect.marginsRemoved(options.padding);
    painter.save();
    painter.setFont(style.font());
    // Safe to dereference because headStyle fills in a colour in every case.
    painter.setPen(*style.color);
    const QString text =
        QFontMetricsF(style.font()).elidedText(label.toUpper(), Qt::ElideRight, inner.width());
    painter.drawText(inner, alignmentOf(options) | Qt::TextSingleLine, text);
    painter.restore();
}

void TilloraTableHead::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintLabel(p, rect(), m_label, m_options);
}

} // namespace mirvanto
