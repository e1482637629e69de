/*
 * Draws a tappable, read-only field: an input frame supplies the decoration and the taps, and a
 * small text view paints the value inside it. The text view keeps no copy but reads text,
 * placeholder and enabled state from the field as it paints, so the setters must call update() on
 * it after a change.
 */
#include "shared/widgets/tillora_picker_field.h"

#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

class PickerFieldText : public QWidget
{
public:
    explicit PickerFieldText(TilloraPickerField *field)
        : m_field(field)
    {
        // Mouse events pass through to the frame below, which reports the taps.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override
    {
        // Rounded up so that a fractional line height is not cut: 16.4 would give 17.
        return QSize(120, int(std::ceil(QFontMetricsF(tilloraFont(14, 500)).height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainter p(this);
        const QFont font = tilloraFont(14, 500);
        p.setFont(font);
        QColor color = m_field->m_placeholder ? colors.onSurfaceVariant : colors.onSurface;
        // Fades whichever colour was chosen above, so a disabled placeholder is both muted and
        // faded.
        if (!m_field->m_enabled) color = withAlpha(color, 0.6);
        p.setPen(color);
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_field->m_text, Qt::ElideRight, width()));
    }

private:
    TilloraPickerField *m_field;
};

namespace {

class PaletteGlyph : public QWidget
{
public:
    PaletteGlyph(const QString &icon, int size)
        : m_icon(icon)
        , m_size(size)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), m_icon, TilloraKitColors::current().palette.icon, m_size);
    }

private:
    QString m_icon;
    int m_size;
};

} // namespace

TilloraPickerField::TilloraPickerField(const QString &label, const QString &icon, bool showIcons,
                                       QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraInputFrame(this);
    m_frame->setObjectName(QStringLiteral("pickerFrame"));
    layout->addWidget(m_frame);
    TilloraInputDecorationOptions options;
    options.label = label;
    if (showIcons) {
        options.prefixIcon = new PaletteGlyph(icon, 18);
        auto *arrow = new TilloraIcon(QStringLiteral("keyboard_arrow_down"), 18, true);
        options.suffixIcon = arrow;
    }
    m_frame->setOptions(options);
    m_frame->setAccessibleName(label);
    m_frame->setAlwaysFloating(true);
    // Set once and left alone by setText(), so the frame counts as filled even when the text is
    // empty or a placeholder.
    m_frame->setHasContent(true);
    m_textView = new PickerFieldText(this);
    m_frame->setContent(m_textView);
    m_frame->setTappable(true);
    setFocusProxy(m_frame);
    connect(m_frame, &TilloraInputFrame::tapped, this, [this] {
        if (m_enabled) Q_EMIT tapped();
    });
}

void TilloraPickerField::setText(const QString &text, bool placeholder)
{
    m_text = text;
    m_placeholder = placeholder;
    // The text is painted rather than held by a label, so assistive tools get it through the
    // frame's description.
    m_frame->setAccessibleDescription(text);
    m_textView->update();
}

void TilloraPickerField::setFieldEnabled(bool enabled)
{
    m_enabled = enabled;
    m_frame->setEnabled(enabled);
    m_frame->setTappable(enabled);
    m_textView->update();
}

} // namespace mirvanto
