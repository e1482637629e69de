#include "shared/ui/tillora_dialog_shell.h"

#include "platform/blocked_press_watch.h"
#include "platform/window_translucency.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_kit_style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace mirvanto {

namespace {

constexpr int kShadowMargin = 22;

// The dim over the window a dialog was opened from. It takes every press on that window, so
// nothing under it is pressed while the dialog is open, and passes the press to the dialog; so
// does the window system's press on that window, which the dialog's modality keeps from it.
class DialogBarrier : public QWidget
{
public:
    DialogBarrier(QWidget *window, const QColor &color, std::function<void()> pressed)
        : QWidget(window)
        , m_color(color)
        , m_pressed(std::move(pressed))
    {
        setObjectName(QStringLiteral("tilloraDialogBarrier"));
        setGeometry(window->rect());
        m_blockedPresses = std::make_unique<BlockedPressWatch>(window, m_pressed);
        window->installEventFilter(this);
        show();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_pressed) m_pressed();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    QColor m_color;
    std::function<void()> m_pressed;
    std::unique_ptr<BlockedPressWatch> m_blockedPresses;
};

// A field whose text is an edit of the dialog's record (not a search or a filter's query).
bool isEditField(const QWidget *widget)
{
    const auto mentionsSearch = [](const QString &text) {
        return text.contains(QStringLiteral("search"), Qt::CaseInsensitive) ||
               text.contains(QStringLiteral("filter"), Qt::CaseInsensitive);
    };
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        if (line->isReadOnly() || mentionsSearch(line->placeholderText())) return false;
        for (const QWidget *w = line; w; w = w->parentWidget()) {
            if (mentionsSearch(w->objectName())) return false;
            if (w->isWindow()) break;
        }
        return true;
    }
    if (const auto *text = qobject_cast<const QTextEdit *>(widget)) return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    return false;
}

QWidget *outermostWindow(QWidget *context)
{
    if (!context) return nullptr;
    QWidget *window = context->window();
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace

TilloraDialogShell::TilloraDialogShell(QWidget *context)
    : QDialog(context)
    , m_host(outermostWindow(context))
    , m_dimmed(context ? context->window() : nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Where transparency shows black, the card fills the window, flat, with a thin border.
    m_flat = !WindowTranslucency::available();
    m_margin = m_flat ? 0 : kShadowMargin;
    if (!m_flat) setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(m_margin, m_margin, m_margin, m_margin);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_card);
    m_maxRule = [](const QSize &window) { return window - QSize(48, 48); };
    if (m_host) m_host->installEventFilter(this);
    followTheme(this);
}

TilloraDialogShell::~TilloraDialogShell()
{
    removeBarrier();
}

void TilloraDialogShell::setCardRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void TilloraDialogShell::setCardColor(const QColor &color)
{
    m_cardColor = color;
    update();
}

void TilloraDialogShell::setCardBorder(const QColor &color, qreal width)
{
    m_borderColor = color;
    m_borderWidth = width;
    update();
}

void TilloraDialogShell::setCardShadow(const QColor &color, QPointF offset, qreal blur)
{
    m_shadowColor = color;
    m_shadowOffset = offset;
    m_shadowBlur = blur;
    update();
}

void TilloraDialogShell::setBarrierColor(const QColor &color)
{
    m_barrierColor = color;
}

void TilloraDialogShell::setFillWidth(bool fill)
{
    m_fillWidth = fill;
}

void TilloraDialogShell::setMaximumCardSize(std::function<QSize(const QSize &)> rule)
{
    m_maxRule = std::move(rule);
}

void TilloraDialogShell::setFollowContent(bool follow)
{
    if (follow == m_followContent) return;
    m_followContent = follow;
    if (follow)
        m_card->installEventFilter(this);
    else
        m_card->removeEventFilter(this);
}

QSize TilloraDialogShell::hostSize() const
{
    if (m_host && m_host->width() > 0) return m_host->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().size();
    return QSize(1280, 800);
}

void TilloraDialogShell::refit()
{
    const QSize window = hostSize();
    const QSize maxCard = m_maxRule(window).expandedTo(QSize(120, 80));
    QSize hint = m_card->layout() ? m_card->layout()->totalSizeHint() : m_card->sizeHint();
    const int minHeight = m_card->layout() ? m_card->layout()->totalMinimumSize().height() : 0;
    int width = m_fillWidth ? maxCard.width() : std::min(hint.width(), maxCard.width());
    // A card that asks for a least width of its own (its layout's hint does not count it) gets
    // it, up to the most the window allows: a narrower shell would cut the card's right side.
    width = std::max(width, std::min(m_card->minimumWidth(), maxCard.width()));
    if (m_card->layout() && m_card->layout()->hasHeightForWidth())
        hint.setHeight(m_card->layout()->totalHeightForWidth(width));
    // So with a least height of the card's own: a shorter window would show its top alone.
    const int height = std::clamp(
        hint.height(), std::min(std::max(minHeight, m_card->minimumHeight()), maxCard.height()),
        maxCard.height());
    const QSize card(width, height);
    const QSize total = card + QSize(m_margin * 2, m_margin * 2);
    setFixedSize(total);
    QPoint centre;
    if (m_host)
        centre = m_host->mapToGlobal(m_host->rect().center());
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        centre = screen->availableGeometry().center();
    QPoint place = centre - QPoint(total.width() / 2, total.height() / 2);
    if (m_bottomGap && m_host)
        place.setY(m_host->mapToGlobal(QPoint(0, m_host->height())).y() - *m_bottomGap - m_margin -
                   card.height());
    move(place);
}

void TilloraDialogShell::setBottomGap(std::optional<int> gap)
{
    m_bottomGap = gap;
    if (isVisible()) refit();
}

void TilloraDialogShell::showEvent(QShowEvent *event)
{
    refit();
    showBarrier();
    // Key presses go to the focused field, not to the dialog: the application's filter sees
    // them, while the dialog shows.
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
    if (m_growInMs <= 0) return;
    const QSize full = size();
    const QPoint centre = geometry().center();
    auto *grow = new QVariantAnimation(this);
    grow->setDuration(m_growInMs);
    grow->setStartValue(0.9);
    grow->setEndValue(1.0);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    connect(grow, &QVariantAnimation::valueChanged, this, [this, full, centre](const QVariant &v) {
        const double scale = v.toDouble();
        const QSize now(int(std::lround(full.width() * scale)),
                        int(std::lround(full.height() * scale)));
        setFixedSize(now);
        move(centre - QPoint(now.width() / 2, now.height() / 2));
    });
    connect(grow, &QVariantAnimation::finished, this, [this] {
        if (isVisible()) refit();
    });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void TilloraDialogShell::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    removeBarrier();
    QDialog::hideEvent(event);
}

void TilloraDialogShell::noteTyping(QObject *receiver, const QEvent *event)
{
    bool changesText = false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // Enter, Tab, Escape and the arrows change no text.
        changesText = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                      key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) ||
                      (!key->text().isEmpty() && key->text().at(0).isPrint());
    } else if (event->type() == QEvent::InputMethod) {
        // Text typed through an input method (a compose or on-screen keyboard) comes committed.
        changesText = !static_cast<const QInputMethodEvent *>(event)->commitString().isEmpty();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The middle button pastes the selection.
        changesText = static_cast<const QMouseEvent *>(event)->button() == Qt::MiddleButton;
    }
    if (!changesText) return;
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !m_card->isAncestorOf(widget)) return;
    if (isEditField(widget)) m_typed = true;
}

void TilloraDialogShell::showBarrier()
{
    if (m_barrier || !m_dimmed || !m_barrierColor.isValid() || m_barrierColor.alpha() == 0) return;
    QPointer<TilloraDialogShell> self(this);
    m_barrier = new DialogBarrier(m_dimmed, m_barrierColor, [self] {
        if (self) self->pressedOutside(true);
    });
    if (!m_barrierLabel.isEmpty()) m_barrier->setAccessibleName(m_barrierLabel);
}

void TilloraDialogShell::removeBarrier()
{
    if (m_barrier) {
        m_barrier->hide();
        m_barrier->deleteLater();
    }
    m_barrier = nullptr;
}

void TilloraDialogShell::pressedOutside(bool byPointer)
{
    // A dialog that is busy (saving) or that must be answered stays open, and so does one
    // under another dialog: the press is the top one's. A question answered only by its
    // buttons stays under a pointer press; Escape still cancels it.
    if (!m_dismissible || m_busy || !isVisible() || m_askingToDiscard) return;
    if (byPointer && !m_closesOnOutsidePress) return;
    if (QWidget *top = QApplication::activeModalWidget(); top && top != this) return;
    if (!m_typed || !m_askBeforeDiscarding) {
        reject();
        return;
    }
    m_askingToDiscard = true;
    QPointer<TilloraDialogShell> self(this);
    [](QPointer<TilloraDialogShell> self) -> QCoro::Task<> {
        QCoro::Task<bool> asking = showTilloraConfirmDialog(
            self, QStringLiteral("Discard changes?"),
            QStringLiteral("What you typed in this dialog has not been saved."),
            QStringLiteral("Discard"));
        const bool discard = co_await asking;
        if (!self) co_return;
        self->m_askingToDiscard = false;
        if (discard && self->isVisible() && !self->m_busy) self->reject();
    }(self);
}

void TilloraDialogShell::mousePressEvent(QMouseEvent *event)
{
    // The window holds the card and its shadow: a press beside the card is outside it.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        event->accept();
        pressedOutside(true);
        return;
    }
    QDialog::mousePressEvent(event);
}

void TilloraDialogShell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        pressedOutside(false);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_enterButton) {
        event->accept();
        if (!m_busy && m_enterButton->isVisible() && m_enterButton->isEnabled())
            m_enterButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TilloraDialogShell::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod ||
         event->type() == QEvent::MouseButtonRelease) &&
        !m_typed && watched != this) {
        noteTyping(watched, event);
        return false;
    }
    if (watched == m_host && event->type() == QEvent::Resize && isVisible()) {
        Q_EMIT hostResized(m_host->size());
        refit();
    }
    if (watched == m_card && event->type() == QEvent::LayoutRequest && m_followContent &&
        isVisible() && !m_refitQueued) {
        m_refitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refitQueued = false;
                if (isVisible()) refit();
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void TilloraDialogShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor fill = m_cardColor.isValid() ? m_cardColor : TilloraKitColors::current().surface;
    if (m_flat) {
        p.fillRect(rect(), fill);
        const QColor border = m_borderWidth > 0 && m_borderColor.isValid()
                                  ? m_borderColor
                                  : TilloraKitColors::current().divider;
        p.setPen(QPen(border, 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(m_card->geometry());
    if (fill.alpha() == 255) {
        // An opaque card covers the shadow under it: only the ring around it and the card's
        // edge pixels, which the fill blends over it, need the shadow's pixels. A window-sized
        // card would otherwise blend all of its shadow image on every paint.
        const int r = int(std::ceil(std::max<qreal>(m_radius, 0))) + 1;
        const QRect inner(
            QPoint(int(std::ceil(card.left())), int(std::ceil(card.top()))),
            QPoint(int(std::floor(card.right())) - 1, int(std::floor(card.bottom())) - 1));
        QRegion covered(inner.adjusted(r, 1, -r, -1));
        covered += inner.adjusted(1, r, -1, -r);
        p.save();
        p.setClipRegion(QRegion(rect()) - covered);
        paintBoxShadow(p, card, m_radius, m_shadowColor, m_shadowOffset, m_shadowBlur);
        p.restore();
    } else {
        paintBoxShadow(p, card, m_radius, m_shadowColor, m_shadowOffset, m_shadowBlur);
    }
    if (m_radius > 0 || card.toAlignedRect() != card) {
        QPainterPath path;
        path.addRoundedRect(card, m_radius, m_radius);
        p.fillPath(path, fill);
    } else {
        // A square card on whole pixels: the same pixels as the path, without the rasterizer.
        p.fillRect(card, fill);
    }
    if (m_borderWidth > 0 && m_borderColor.isValid()) {
        const qreal half = m_borderWidth / 2;
        p.setPen(QPen(m_borderColor, m_borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(half, half, -half, -half), m_radius - half,
                          m_radius - half);
    }
}

} // namespace mirvanto
