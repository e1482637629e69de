/*
 * Shows a read-only text box that is filled by a barcode scanner acting as a keyboard. The inner
 * line edit refuses typed input, while a TilloraKeyboardWedge reports a complete code, which is
 * written into the edit and then signalled. The option flags are shared state: the wedge's
 * condition reads them whenever it is asked, and applyFocusPolicy() turns them into focus
 * behaviour, so it must run after each change to the focus flags.
 */
#include "shared/widgets/tillora_barcode_scan_field.h"

#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A line edit that shows a caret and allows selecting and copying, but never edits: the text
// comes from scans only.
class ScanLineEdit : public QLineEdit
{
public:
    // Closes the ways into the text that bypass keyPressEvent(): dropped text and composed input.
    // Dragging the selection out is turned off as well.
    ScanLineEdit()
    {
        setDragEnabled(false);
        setAcceptDrops(false);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Only copying, selecting and moving the caret are let through, so cut, paste and plain
        // characters never reach QLineEdit. The arrow, Home and End keys are matched by key alone
        // and therefore pass with any modifier, such as Ctrl+Left.
        const bool allowed = event->matches(QKeySequence::Copy) ||
                             event->matches(QKeySequence::SelectAll) ||
                             event->matches(QKeySequence::MoveToNextChar) ||
                             event->matches(QKeySequence::MoveToPreviousChar) ||
                             event->matches(QKeySequence::MoveToStartOfLine) ||
                             event->matches(QKeySequence::MoveToEndOfLine) ||
                             event->matches(QKeySequence::SelectNextChar) ||
                             event->matches(QKeySequence::SelectPreviousChar) ||
                             event->matches(QKeySequence::SelectStartOfLine) ||
                             event->matches(QKeySequence::SelectEndOfLine) ||
                             event->key() == Qt::Key_Home || event->key() == Qt::Key_End ||
                             event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
        if (allowed) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // Enter, Tab, Escape and the rest go on to the surrounding controls.
        event->ignore();
    }
    void inputMethodEvent(QInputMethodEvent *event) override { event->ignore(); }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Replaces QLineEdit's standard menu, which offers editing entries such as Paste. exec()
        // returns only when the menu closes, so it can live on the stack.
        QMenu menu(this);
        QAction *copy = menu.addAction(QStringLiteral("Copy"), this, &QLineEdit::copy);
        copy->setEnabled(hasSelectedText());
        menu.addAction(QStringLiteral("Select All"), this, &QLineEdit::selectAll);
        menu.exec(event->globalPos());
    }
};

class ScannerGlyph : public QWidget
{
public:
    ScannerGlyph()
    {
        setFixedSize(17, 17);
        // Clicks on the glyph go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), QStringLiteral("qr_code_scanner"),
                   TilloraKitColors::current().onSurfaceVariant, 17);
    }
};

} // namespace

TilloraBarcodeScanField::TilloraBarcodeScanField(QWidget *parent)
    : TilloraBarcodeScanField(Options{}, parent)
{}

TilloraBarcodeScanField::TilloraBarcodeScanField(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraInputFrame(this);
    m_frame->setObjectName(QStringLiteral("barcodeFrame"));
    layout->addWidget(m_frame);
    TilloraInputDecorationOptions decoration;
    decoration.label = options.label;
    decoration.hint = options.hint;
    decoration.prefixIcon = new ScannerGlyph;
    m_frame->setOptions(decoration);

    m_edit = new ScanLineEdit;
    m_edit->setObjectName(QStringLiteral("barcodeEdit"));
    m_edit->setFrame(false);
    m_frame->setContent(m_edit);
    // Runs for scans and for setText() alike. The frame learns whether there is content before
    // listeners hear of the new text.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_frame->setHasContent(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    // The colours are written into the style sheet as text, so a theme change needs the whole
    // sheet built again. followTheme() is given this function for that, and the direct call styles
    // the field at construction.
    auto applyStyle = [this] {
        const TilloraKitColors colors = TilloraKitColors::current();
        const TilloraTextStyle style = tilloraTextStyle(13, 400).withColor(colors.onSurface);
        m_edit->setStyleSheet(
            QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; %1 "
                           "selection-background-color: %2; selection-color: %3; }")
                .arg(style.css(), cssColor(withAlpha(colors.palette.primary, 0.28)),
                     cssColor(colors.onSurface)));
        m_edit->setFont(style.font());
    };
    followTheme(this, applyStyle);
    applyStyle();

    TilloraKeyboardWedge::Settings settings;
    settings.keyGapMs = kKeyGapMs;
    settings.minLength = kMinLength;
    m_wedge = new TilloraKeyboardWedge(this, settings, this);
    // All four conditions must hold for scans to be taken. They are read from the live options, so
    // setCaptureScans() and setFocusable() work without setting up the wedge again.
    m_wedge->setActiveCondition([this] {
        return m_options.captureScans && m_options.focusable && m_edit->hasFocus() && isVisible();
    });
    // textChanged goes out from setText(), before scanned. Scanning the same code twice changes no
    // text, so the second time only scanned is emitted; listeners that count scans must use that
    // signal.
    connect(m_wedge, &TilloraKeyboardWedge::scanned, this, [this](const QString &code) {
        m_edit->setText(code);
        m_edit->setCursorPosition(int(code.size()));
        Q_EMIT scanned(code);
    });

    applyFocusPolicy();
    // Waits for the event loop, so that focus is asked for after the caller has finished building
    // the surrounding window. With the edit as context, the call is dropped if the edit is
    // destroyed first.
    if (options.autofocus && options.focusable)
        QTimer::singleShot(0, m_edit, [this] { m_edit->setFocus(Qt::OtherFocusReason); });
}

QString TilloraBarcodeScanField::text() const
{
    return m_edit->text();
}

// Setting text from code emits textChanged if the text differs, but not scanned.
void TilloraBarcodeScanField::setText(const QString &text)
{
    m_edit->setText(text);
}

// Turning capture off also clears the wedge, so keys gathered before the switch do not count
// towards a later code.
void TilloraBarcodeScanField::setCaptureScans(bool capture)
{
    m_options.captureScans = capture;
    if (!capture) m_wedge->clear();
}

void TilloraBarcodeScanField::setFocusable(bool focusable)
{
    m_options.focusable = focusable;
    applyFocusPolicy();
}

void TilloraBarcodeScanField::setFocusOnTap(bool focusOnTap)
{
    m_options.focusOnTap = focusOnTap;
    applyFocusPolicy();
}

// Without focusable the edit takes no focus at all. With it, focusOnTap decides between Tab and
// click (StrongFocus) and Tab alone. The focus proxy set at the end makes setFocus() on this
// widget land in the edit.
void TilloraBarcodeScanField::applyFocusPolicy()
{
    Qt::FocusPolicy policy = Qt::NoFocus;
    if (m_options.focusable) policy = m_options.focusOnTap ? Qt::StrongFocus : Qt::TabFocus;
    m_edit->setFocusPolicy(policy);
    // A new policy does not take away focus the edit already has, so it is cleared explicitly.
    if (!m_options.focusable && m_edit->hasFocus()) m_edit->clearFocus();
    // Without focus the box shows no caret; selection by pointer still works.
    setFocusProxy(m_options.focusable ? m_edit : nullptr);
}

} // namespace mirvanto
