/*
 * Shows a label and a value side by side and places the two by hand, without a layout. The label
 * wraps, so the row's height depends on its width; labelHeight measures it and keeps the result
 * per width. sizeHint, heightForWidth and placeChildren share those heights, so whatever changes
 * the label's text, style or font has to clear them. setDetail updates the same two widgets and
 * asks for a new layout just when a hint may have moved.
 */
#include "shared/widgets/document_editor/tillora_document_detail_row.h"

#include "shared/ui/tillora_label.h"
#include "shared/widgets/document_editor/document_text.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QEvent>

#include <algorithm>

namespace mirvanto {

namespace {

TilloraTextStyle labelStyle(const TilloraDocumentDetail &d)
{
    TilloraTextStyle style = d.uniformSize ? AppTextStyles::body() : AppTextStyles::caption();
    if (d.emphasized) style.weight = 600;
    if (d.labelScale != 1.0) style.size *= d.labelScale;
    return style;
}

TilloraTextStyle valueStyle(const TilloraDocumentDetail &d)
{
    // Subtitle is used just for an emphasized value with uniformSize off; a plain value stays at
    // body size in both modes.
    TilloraTextStyle style =
        (d.uniformSize || !d.emphasized) ? AppTextStyles::body() : AppTextStyles::subtitle();
    style.weight = d.emphasized ? 700 : 500;
    if (d.valueScale != 1.0) style.size *= d.valueScale;
    return style;
}

} // namespace

TilloraDocumentDetailRow::TilloraDocumentDetailRow(const TilloraDocumentDetail &detail,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_detail(detail)
{
    setObjectName(QStringLiteral("documentDetailRow"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_label = new TilloraLabel(
        detail.label, labelStyle(detail), [] { return DocumentTheme::current().muted; }, this);
    m_label->setObjectName(QStringLiteral("documentDetailLabel"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A font change of the label is delivered to the label and not to the row, so the row has to
    // watch for it.
    m_label->installEventFilter(this);
    // A copy, so the colour function does not refer to `detail`, which belongs to the caller.
    const std::optional<QColor> valueColor = detail.valueColor;
    m_value = new DocumentText(
        detail.value, valueStyle(detail),
        [valueColor] { return valueColor.value_or(DocumentTheme::current().text); }, this);
    m_value->setObjectName(QStringLiteral("documentDetailValue"));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setShrinkToFit(true);
}

void TilloraDocumentDetailRow::setDetail(const TilloraDocumentDetail &detail)
{
    if (detail == m_detail) return;
    const TilloraDocumentDetail before = m_detail;
    // Taken before the value changes, for the comparison that decides on updateGeometry below.
    const QSize valueHint = m_value->sizeHint();
    m_detail = detail;
    const bool labelChanged =
        detail.label != before.label || labelStyle(detail) != labelStyle(before);
    if (detail.label != before.label) m_label->setPlainText(detail.label);
    if (labelStyle(detail) != labelStyle(before)) m_label->setTextStyle(labelStyle(detail));
    m_value->setText(detail.value);
    if (valueStyle(detail) != valueStyle(before)) m_value->setTextStyle(valueStyle(detail));
    if (detail.valueColor != before.valueColor) {
        const std::optional<QColor> valueColor = detail.valueColor;
        m_value->setColorRole(
            [valueColor] { return valueColor.value_or(DocumentTheme::current().text); });
    }
    // The label's heights are measured again only for a new label (a new total keeps them).
    if (labelChanged) m_labelHeights.clear();
    // Its hints follow the label and the value's hint: when neither moved the layouts stand.
    if (labelChanged || m_value->sizeHint() != valueHint) updateGeometry();
    // The row's size may stay the same while its texts change.
    placeChildren();
}

int TilloraDocumentDetailRow::labelHeight(int width) const
{
    if (const auto known = m_labelHeights.constFind(width); known != m_labelHeights.constEnd())
        return *known;
    // The check comes before the insert, so the table holds at most 33 widths and is then started
    // afresh.
    if (m_labelHeights.size() > 32) m_labelHeights.clear();
    const int height = m_label->heightForWidth(width);
    m_labelHeights.insert(width, height);
    return height;
}

int TilloraDocumentDetailRow::heightForWidth(int width) const
{
    // The value does not wrap, so its hint height holds at any width. For 408 the label is
    // measured at (408 - 8) / 2 = 200.
    return std::max(labelHeight(half(width)), m_value->sizeHint().height());
}

QSize TilloraDocumentDetailRow::sizeHint() const
{
    // Label and value hints of 120 and 60 give 188, of which the label gets 90: the height is
    // measured for that half, where the label may wrap.
    const int width = m_label->sizeHint().width() + kGap + m_value->sizeHint().width();
    return QSize(width, heightForWidth(width));
}

QSize TilloraDocumentDetailRow::minimumSizeHint() const
{
    return QSize(kGap, m_value->sizeHint().height());
}

void TilloraDocumentDetailRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void TilloraDocumentDetailRow::placeChildren()
{
    const int h = half(width());
    const int shown = std::min(height(), labelHeight(h));
    // The label is centred, and cut to the row's height if taller. An odd width widens the gap: at
    // 409 both halves are 200 and the value starts at 209.
    m_label->setGeometry(0, (height() - shown) / 2, h, shown);
    const int valueHeight = m_value->sizeHint().height();
    m_value->setGeometry(width() - h, (height() - valueHeight) / 2, h, valueHeight);
}

bool TilloraDocumentDetailRow::eventFilter(QObject *watched, QEvent *event)
{
    // The label's font follows the theme.
    if (watched == m_label && event->type() == QEvent::FontChange) m_labelHeights.clear();
    return QWidget::eventFilter(watched, event);
}

void TilloraDocumentDetailRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_labelHeights.clear();
    QWidget::changeEvent(event);
}

} // namespace mirvanto
