/*
 * Shows a chosen value inside an input-style frame and turns a tap on that frame into a signal and
 * a callback. The options struct is the single source of state: the setters change it and call
 * refresh(), which passes it on to the frame, starts or stops the spinner and asks for a new
 * layout. The content widget keeps no copy of the value or the loading flag; it reads them back
 * from the field whenever it is measured or painted.
 */
#include "shared/ui/tillora_select_field.h"

#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

class SelectFieldContent : public QWidget
{
public:
    explicit SelectFieldContent(TilloraSelectField *field)
        : m_field(field)
    {
        // Clicks on the text go through to the frame below, which is what reports the tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override
    {
        // Loading wins over the second line here as in paintEvent, which then draws the spinner
        // alone, so a loading field is one line high.
        if (m_field->showsSecondaryLine() && !m_field->isLoading()) {
            const qreal first = QFontMetricsF(m_field->valueStyle().font()).height();
            const qreal second = QFontMetricsF(tilloraFont(11, 400)).height();
            // Rounded up after adding the 2 px gap, so the lower line is not clipped: heights of
            // 15.6 and 13.2 give 30.8, hence 31.
            return QSize(120, int(std::ceil(first + 2 + second)));
        }
        return QSize(120, int(std::ceil(QFontMetricsF(m_field->valueStyle().font()).height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_field->isLoading()) {
            // Centres the 16 px spinner: in a height of 20 it starts at y = 2.
            const qreal y = (height() - 16) / 2.0;
            paintSpinner(p, QRectF(0, y, 16, 16), colors.palette.primary, 2,
                         m_field->m_spin.currentValue().toReal());
            return;
        }
        const TilloraTextStyle style = m_field->valueStyle();
        const QFont font = style.font();
        const QFontMetricsF fm(font);
        // A caller's own value style may carry no colour; the surface text colour stands in.
        QColor color = style.color.value_or(colors.onSurface);
        if (!isEnabled()) color = withAlpha(color, 0.6);
        p.setPen(color);
        p.setFont(font);
        const QString value = fm.elidedText(m_field->value(), Qt::ElideRight, width());
        if (m_field->showsSecondaryLine()) {
            p.drawText(QRectF(0, 0, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, value);
            const QFont small = tilloraFont(11, 400);
            const QFontMetricsF sm(small);
            p.setFont(small);
            p.setPen(colors.onSurfaceVariant);
            // The 2 px offset is the gap sizeHint() counts; change both together.
            p.drawText(QRectF(0, fm.height() + 2, width(), sm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(m_field->secondaryText().trimmed(), Qt::ElideRight, width()));
        } else {
            p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, value);
        }
    }

private:
    TilloraSelectField *m_field;
};

TilloraSelectField::TilloraSelectField(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraInputFrame(this);
    m_frame->setObjectName(QStringLiteral("selectFieldFrame"));
    layout->addWidget(m_frame);
    m_frame->setAlwaysFloating(true);
    m_frame->setHasContent(true);
    TilloraInputDecorationOptions decoration;
    decoration.label = options.label;
    decoration.prefixIcon = options.prefixIcon;
    // The caller's icon wins over the arrow; with neither an icon nor showArrow there is no
    // suffix.
    if (options.suffixIcon)
        decoration.suffixIcon = options.suffixIcon;
    else if (options.showArrow)
        decoration.suffixIcon = new TilloraIcon(QStringLiteral("keyboard_arrow_down"), 20, true);
    decoration.contentPadding = options.contentPadding;
    m_frame->setOptions(decoration);
    m_contentView = new SelectFieldContent(this);
    m_frame->setContent(m_contentView);
    setFocusProxy(m_frame);
    // Tappability is tested at the moment of the tap, and the signal goes out before the callback
    // runs.
    connect(m_frame, &TilloraInputFrame::tapped, this, [this] {
        if (!isTappable()) return;
        Q_EMIT tapped();
        if (m_options.onTap) m_options.onTap();
    });

    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1400);
    m_spin.setLoopCount(-1);
    // The spin value runs from 0 to 1 in 1400 ms and repeats until stopped; each step only
    // repaints the content.
    connect(&m_spin, &QVariantAnimation::valueChanged, m_contentView,
            [this] { m_contentView->update(); });
    // Needs the frame and the content view, so it comes last.
    refresh();
}

void TilloraSelectField::setValue(const QString &value, bool placeholder)
{
    m_options.value = value;
    m_options.placeholder = placeholder;
    refresh();
}

void TilloraSelectField::setSecondaryText(const QString &text)
{
    m_options.secondaryText = text;
    refresh();
}

void TilloraSelectField::setLoading(bool loading)
{
    m_options.loading = loading;
    refresh();
}

void TilloraSelectField::setOnTap(std::function<void()> onTap)
{
    m_options.onTap = std::move(onTap);
    refresh();
}

void TilloraSelectField::setFieldEnabled(bool enabled)
{
    m_options.enabled = enabled;
    refresh();
}

bool TilloraSelectField::isTappable() const
{
    // The callback is part of the condition: without onTap, tapped() is not emitted either.
    return m_options.enabled && !m_options.loading && bool(m_options.onTap);
}

bool TilloraSelectField::showsSecondaryLine() const
{
    return !m_options.secondaryText.trimmed().isEmpty();
}

TilloraTextStyle TilloraSelectField::valueStyle() const
{
    // A caller's style is taken whole, so the placeholder colour and the heavier weight for two
    // lines no longer apply.
    if (m_options.valueStyle) return *m_options.valueStyle;
    const TilloraKitColors colors = TilloraKitColors::current();
    TilloraTextStyle style = tilloraTextStyle(13, showsSecondaryLine() ? 500 : 400);
    style.color = m_options.placeholder ? colors.onSurfaceVariant : colors.onSurface;
    return style;
}

void TilloraSelectField::refresh()
{
    m_frame->setEnabled(m_options.enabled);
    m_frame->setTappable(isTappable());
    m_frame->setAccessibleName(m_options.label);
    m_frame->setAccessibleDescription(m_options.value);
    // Starting an animation that already runs does nothing, so another setter called while loading
    // does not make the spinner jump back.
    if (m_options.loading)
        m_spin.start();
    else
        m_spin.stop();
    m_frame->updateGeometry();
    m_frame->setContent(m_contentView); // re-reads the content height
    m_contentView->update();
    updateGeometry();
}

} // namespace mirvanto
