/*
 * Measures and paints one small button entirely by itself, on top of the hover, press and spin
 * state kept by DocumentActionItem. sizeHint() and paintEvent() use the same constants and the
 * same captionFont(), so a button at its hinted width shows its full label. Painting goes from
 * fill to feedback tint, border and content, and foreground() colours both the tint and the
 * content.
 */
#include "shared/widgets/document_editor/compact_document_action_button.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_spinner.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace mirvanto {

namespace {

// Applies to each side, so it counts twice in the widths below.
constexpr int kPadding = 9;
constexpr int kIcon = 15;
constexpr int kIconGap = 5;
constexpr int kSpinner = 14;
constexpr qreal kRadius = 8;

QFont captionFont()
{
    return AppTextStyles::caption().withWeight(500).font();
}

} // namespace

CompactDocumentActionButton::CompactDocumentActionButton(const TilloraDocumentAction &action,
                                                         QWidget *parent)
    : DocumentActionItem(action, parent)
{
    // The hint is the upper limit for the width. A layout may squeeze the button down to
    // minimumSizeHint(), and paintEvent() then elides the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

QColor CompactDocumentActionButton::foreground() const
{
    const DocumentTheme theme = DocumentTheme::current();
    // Tested before the variant, so a disabled danger action is not red.
    if (!isEnabled()) return theme.onSurfaceVariant;
    if (action().variant == TilloraButtonVariant::danger) return kTilloraDanger;
    return theme.onSurface;
}

QSize CompactDocumentActionButton::sizeHint() const
{
    // The label is left out while loading: 18 + 14 gives 32, a square as wide as it is high.
    if (action().loading) return QSize(kPadding * 2 + kSpinner, kHeight);
    // Rounded up so that a fraction of a pixel does not cause an ellipsis. A label of 50.3 counts
    // as 51, and with an icon the hint is 18 + 51 + 20 = 89; paintEvent() then finds 89 - 38 = 51
    // of room.
    qreal width =
        kPadding * 2 + std::ceil(QFontMetricsF(captionFont()).horizontalAdvance(action().label));
    if (!action().icon.isEmpty()) width += kIcon + kIconGap;
    return QSize(int(std::ceil(width)), kHeight);
}

QSize CompactDocumentActionButton::minimumSizeHint() const
{
    // With an icon this is 33, less than padding, icon and gap together, so the room for the label
    // in paintEvent() can be negative and is clamped there.
    return QSize(kPadding * 2 + (action().icon.isEmpty() ? 12 : kIcon), kHeight);
}

void CompactDocumentActionButton::paintEvent(QPaintEvent *)
{
    const DocumentTheme theme = DocumentTheme::current();
    const TilloraKitColors kit = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);

    QBrush fill;
    QColor border = theme.outlineVariant;
    const TilloraButtonVariant variant = action().variant;
    // The disabled look comes first and overrides each variant; it keeps the neutral border set
    // above.
    if (!isEnabled()) {
        fill = withAlpha(theme.containerHighest, 0.72);
    } else if (variant == TilloraButtonVariant::danger) {
        fill = withAlpha(kTilloraDanger, 0.14);
        border = withAlpha(kTilloraDanger, 0.32);
    } else if (variant == TilloraButtonVariant::primary ||
               variant == TilloraButtonVariant::secondary) {
        fill = QBrush(theme.brandGradient.toLinearGradient(box));
        border = withAlpha(theme.primary, 0.24);
    } else {
        fill = kit.surface;
    }
    p.fillPath(shape, fill);
    const QColor fg = foreground();
    // Laid over the fill but under the border, so the border keeps its colour on hover and press.
    if (isEnabled() && (hovered() || isDown()))
        p.fillPath(shape, withAlpha(fg, isDown() ? 0.12 : 0.06));
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    if (action().loading) {
        const QRectF spinner((width() - kSpinner) / 2.0, (height() - kSpinner) / 2.0, kSpinner,
                             kSpinner);
        DocumentSpinner::paint(p, spinner, fg, 2, spinPhase());
        return;
    }
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    const bool hasIcon = !action().icon.isEmpty();
    const qreal room = width() - kPadding * 2 - (hasIcon ? kIcon + kIconGap : 0);
    const QString label =
        metrics.elidedText(action().label, Qt::ElideRight, std::max<qreal>(0, room));
    // Uses the elided label, so a shortened text is still centred together with its icon.
    const qreal contentWidth = (hasIcon ? kIcon + kIconGap : 0) + metrics.horizontalAdvance(label);
    qreal x = (width() - contentWidth) / 2.0;
    if (hasIcon) {
        paintGlyph(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), action().icon, fg, kIcon);
        x += kIcon + kIconGap;
    }
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, width() - x, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

} // namespace mirvanto
