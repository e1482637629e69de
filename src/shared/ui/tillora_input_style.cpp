/*
 * Styles plain line edits, combo boxes and plain text edits by generating a style sheet and a
 * placeholder colour for each, and lays small painted child widgets over them for the chevron and
 * the leading glyph. What is known about an input is kept in dynamic properties on the widget
 * itself, so the public functions and the theme callback work from the same state.
 * styleTilloraInput() marks the widget and attaches the theme follower once, then apply() builds
 * the look. The error and icon setters change a property first and then run apply() again, which
 * reads it back. An error set before styling is ignored, while a leading icon set before styling
 * is kept and gets its padding once the input is styled.
 */
#include "shared/ui/tillora_input_style.h"

#include "core/theme/app_theme.h"
#include "shared/ui/tillora_input_decoration.h"
#include "shared/ui/tillora_kit_style.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVariant>

namespace mirvanto {

namespace {

constexpr const char *kStyledProperty = "tilloraInputStyled";
constexpr const char *kErrorProperty = "tilloraInputError";
constexpr const char *kColorsProperty = "tilloraInputColors";
constexpr const char *kLeadingProperty = "tilloraInputLeadingIcon";

// `none` stands for null and for every other widget class; callers return early on it, so
// sheetFor() is reached only with the other three.
enum class InputKind { none, line, combo, text };

// Shared by the chevron's geometry and the width of `QComboBox::drop-down` in the sheet, so the
// glyph stays over the area the sheet reserves for it.
constexpr int kArrowWidth = 26;

// The kit's "expand_more" chevron over the drop-down end of a styled combo box (a style sheet
// that draws the box leaves no arrow of its own). Clicks pass through to the box.
class ComboArrow : public QWidget
{
public:
    explicit ComboArrow(QComboBox *box)
        : QWidget(box)
    {
        setObjectName(QStringLiteral("tilloraInputArrow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        box->installEventFilter(this);
        // The filter only hears later resizes, so the first position is set here. The explicit
        // show() is needed because a child added to a parent that is already visible stays hidden.
        place();
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize) place();
            if (event->type() == QEvent::EnabledChange) update();
        }
        // The box still has to handle the event itself, so it is watched and never consumed.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Read at each paint and not stored, so after a theme change a repaint is enough to get
        // the new colour.
        QColor color = TilloraKitColors::current().onSurfaceVariant;
        if (!parentWidget()->isEnabled()) color = withAlpha(color, 0.45);
        paintGlyph(painter, rect(), QStringLiteral("expand_more"), color, 20);
    }

private:
    void place()
    {
        const QWidget *box = parentWidget();
        // Leaves 4 px free at the right edge: in a box 200 px wide the chevron covers x from 170
        // up to 196, at full height so that the glyph is centred vertically.
        setGeometry(box->width() - kArrowWidth - 4, 0, kArrowWidth, box->height());
    }
};

// A muted glyph in front of the text of a styled line or combo box, 18 px, vertically centred
// 12 px from the left edge; the style sheet moves the text past it. Clicks pass through.
class LeadingIcon : public QWidget
{
public:
    LeadingIcon(QWidget *input, const QString &icon)
        : QWidget(input)
        , m_icon(icon)
    {
        setObjectName(QStringLiteral("tilloraInputLeadingIcon"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        input->installEventFilter(this);
        place();
        show();
    }
    void setIcon(const QString &icon)
    {
        m_icon = icon;
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize) place();
            if (event->type() == QEvent::EnabledChange) update();
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor color = TilloraKitColors::current().onSurfaceVariant;
        if (!parentWidget()->isEnabled()) color = withAlpha(color, 0.45);
        paintGlyph(painter, rect(), m_icon, color, kTilloraInputLeadingIconSize);
    }

private:
    void place()
    {
        const QWidget *input = parentWidget();
        // Only the height follows the input; the x position is fixed, and sheetFor() counts on the
        // same 12 px when it works out the left padding.
        setGeometry(12, 0, kTilloraInputLeadingIconSize, input->height());
    }

    QString m_icon;
};

// The colours the field was styled with.
TilloraSurfaceColors colorsOf(const QWidget *input)
{
    // A property that was never set gives an invalid QVariant, which cannot be converted, so the
    // neutral colours are used.
    const QVariant stored = input->property(kColorsProperty);
    return stored.canConvert<TilloraSurfaceColors>() ? stored.value<TilloraSurfaceColors>()
                                                     : TilloraSurfaceColors::neutral();
}

// Subclasses match as well, and so do the type selectors in the sheet. A null input fails all
// three casts and gives `none`.
InputKind kindOf(const QWidget *input)
{
    if (qobject_cast<const QLineEdit *>(input)) return InputKind::line;
    if (qobject_cast<const QComboBox *>(input)) return InputKind::combo;
    if (qobject_cast<const QPlainTextEdit *>(input)) return InputKind::text;
    return InputKind::none;
}

QString css(const QColor &color)
{
    return cssColor(color);
}

// The border widths are whole pixels in a style sheet: the focus ring is 2 px, and the padding
// shrinks by the same pixel so the text does not move when the field takes focus.
QString sheetFor(InputKind kind, const QWidget *input, bool error, const QColor &mutedFill)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    const TilloraInputDecoration d = tilloraInputDecoration(input);
    const QString type = kind == InputKind::line    ? QStringLiteral("QLineEdit")
                         : kind == InputKind::combo ? QStringLiteral("QComboBox")
                                                    : QStringLiteral("QPlainTextEdit");
    const QColor border = error ? d.errorBorder.color : d.enabledBorder.color;
    const QColor focus = error ? d.focusedErrorBorder.color : d.focusedBorder.color;
    const int vertical = kind == InputKind::text ? 4 : 7;
    const int horizontal = kind == InputKind::text ? 6 : 11;
    // With a leading icon the text starts 8 px after it.
    const int left = input->property(kLeadingProperty).toString().isEmpty()
                         ? horizontal
                         : 12 + kTilloraInputLeadingIconSize + 8;
    const QString selection = css(withAlpha(colors.palette.primary, 0.28));

    // The first arg() call fills %1 to %4 in one pass, and each later call fills the lowest number
    // left, so the order of the chain must match the numbers: radius, vertical, right and left
    // padding with the selection colour before the last. A line edit with a leading icon gets a
    // left padding of 12 + 18 + 8 = 38 px, one without it 11 px.
    QString sheet =
        QStringLiteral("%1{background:%2;color:%3;border:1px solid %4;border-radius:%5px;"
                       "padding:%6px %7px %6px %9px;selection-background-color:%8;"
                       "selection-color:%3;}")
            .arg(type, css(d.fillColor), css(colors.onSurface), css(border))
            .arg(int(d.radius))
            .arg(vertical)
            .arg(horizontal)
            .arg(selection)
            .arg(left);
    // Border plus padding stays equal in both states: for a line edit 1 + 7 px above the text at
    // rest and 2 + 6 px in focus.
    sheet += QStringLiteral("%1:focus{border:2px solid %2;padding:%3px %4px %3px %5px;}")
                 .arg(type, css(focus))
                 .arg(vertical - 1)
                 .arg(horizontal - 1)
                 .arg(left - 1);
    // Left out for a field in error, so that it keeps its error border and normal fill even while
    // disabled.
    if (!error)
        sheet += QStringLiteral("%1:disabled{background:%2;color:%3;border-color:%4;}")
                     .arg(type, css(mutedFill), css(colors.onSurfaceVariant),
                          css(d.disabledBorder.color));
    if (kind == InputKind::combo) {
        sheet +=
            QStringLiteral("QComboBox::drop-down{subcontrol-origin:padding;"
                           "subcontrol-position:center right;width:%5px;border:none;"
                           "background:transparent;}"
                           "QComboBox::down-arrow{image:none;}"
                           "QComboBox QAbstractItemView{background:%1;color:%2;"
                           "border:1px solid %3;selection-background-color:%4;"
                           "selection-color:%2;outline:0;}")
                .arg(css(d.fillColor), css(colors.onSurface), css(d.enabledBorder.color), selection)
                .arg(kArrowWidth);
    }
    return sheet;
}

void apply(QWidget *input, const TilloraSurfaceColors &colors)
{
    const InputKind kind = kindOf(input);
    if (kind == InputKind::none) return;
    const bool error = input->property(kErrorProperty).toBool();
    // Setting a sheet or palette sends the change events the theme follower listens to, so
    // only what differs is set.
    const QString sheet = sheetFor(kind, input, error, colors.mutedFill());
    // Setting the sheet makes the follower queue another run of this function; that run builds the
    // same string, sets nothing and so ends the cycle.
    if (input->styleSheet() != sheet) input->setStyleSheet(sheet);
    // Style sheets of Qt 6.4 cannot colour the placeholder; the palette can.
    const QColor hint = tilloraInputDecoration(input).hintStyle.color.value_or(
        TilloraKitColors::current().onSurfaceVariant);
    if (input->palette().color(QPalette::PlaceholderText) != hint) {
        // Starts from a copy of the input's palette so that its other roles keep their colours.
        QPalette palette = input->palette();
        palette.setColor(QPalette::PlaceholderText, hint);
        input->setPalette(palette);
    }
    // The chevron's colour is not part of the sheet, so it is repainted separately; line and text
    // inputs have no such child.
    if (auto *arrow = input->findChild<QWidget *>(QStringLiteral("tilloraInputArrow"),
                                                  Qt::FindDirectChildrenOnly))
        arrow->update();
}

} // namespace

void styleTilloraInput(QWidget *input, int pixelSize, int weight,
                       const TilloraSurfaceColors &colors)
{
    if (!input || kindOf(input) == InputKind::none) return;
    // The font is the widget's own: a style sheet font would override it on every polish.
    input->setFont(tilloraFont(pixelSize, weight));
    // Runs once per widget, otherwise each call would add another chevron and another follower.
    // The colours are stored before the follower is attached because its callback reads them from
    // the property; `colors` passed on a later call is therefore not used.
    if (!input->property(kStyledProperty).toBool()) {
        input->setProperty(kStyledProperty, true);
        if (auto *box = qobject_cast<QComboBox *>(input)) new ComboArrow(box);
        input->setProperty(kColorsProperty, QVariant::fromValue(colors));
        followTheme(input, [input] { apply(input, colorsOf(input)); });
    }
    apply(input, colorsOf(input));
}

void setTilloraInputError(QWidget *input, bool error)
{
    if (!input || !input->property(kStyledProperty).toBool()) return;
    // An unchanged state returns before the sheet is built again. The property must be set before
    // apply(), which takes the border colours from it.
    if (input->property(kErrorProperty).toBool() == error) return;
    input->setProperty(kErrorProperty, error);
    apply(input, colorsOf(input));
}

// False for a null input and for one whose error was never set.
bool tilloraInputHasError(const QWidget *input)
{
    return input && input->property(kErrorProperty).toBool();
}

void setTilloraInputLeadingIcon(QWidget *input, const QString &icon)
{
    const InputKind kind = kindOf(input);
    if (kind != InputKind::line && kind != InputKind::combo) return;
    input->setProperty(kLeadingProperty, icon);
    // LeadingIcon declares no Q_OBJECT, so the lookup by type matches any QWidget; the object name
    // is what identifies the icon and must stay the same as in its constructor.
    auto *shown = input->findChild<LeadingIcon *>(QStringLiteral("tilloraInputLeadingIcon"),
                                                  Qt::FindDirectChildrenOnly);
    if (icon.isEmpty())
        delete shown;
    else if (shown)
        shown->setIcon(icon);
    else
        new LeadingIcon(input, icon);
    // Adding or removing the icon changes the left padding and so the sheet; swapping one glyph
    // for another leaves the sheet equal and only repaints the icon.
    if (input->property(kStyledProperty).toBool()) apply(input, colorsOf(input));
}

} // namespace mirvanto
