/*
 * Shows short messages as a card at the top of a window, one at a time for the whole application.
 * showTilloraMessage() picks the host, removes the toast on screen, creates a MessageToast and
 * starts its timer; the timer, the dismiss button and withdrawTilloraMessage() all end in
 * MessageToast::close(). The shared state is a single ToastBook, and a toast may close itself only
 * while the book names it as active. The card paints its own text, and its shadow is a separate
 * sibling widget in the same host.
 */
#include "shared/ui/tillora_toasts.h"

#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"

#include "core/theme/theme_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace mirvanto {

namespace {

constexpr int kWideWidth = 380;
constexpr int kWideRight = 22;
constexpr int kWideTop = 18;
constexpr int kCompactSide = 14;
constexpr int kCompactTop = 14;
constexpr int kCompactBelow = 560;
constexpr int kFallbackWidth = 420;
constexpr qreal kRadius = 8;
constexpr int kPadLeft = 14, kPadTop = 12, kPadRight = 8, kPadBottom = 12;
constexpr int kBadge = 32;
constexpr int kDismiss = 28;
constexpr qreal kLineHeight = 14 * 1.35;

class MessageToast;

// The one record of what is on screen. Both pointers are QPointers because the toast is a child of
// its host and the timer a child of the toast: when the host window is destroyed they become null
// by themselves.
struct ToastBook
{
    QPointer<MessageToast> active;
    QPointer<QTimer> timer;
    int durationMs = 0;
    double timeScale = 1.0;
};

ToastBook &book()
{
    static ToastBook b;
    return b;
}

// Paints the card's shadow behind it; never takes the pointer.
class ToastShadow : public QWidget
{
public:
    explicit ToastShadow(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setCard(const QRect &cardInParent, const QColor &color)
    {
        m_color = color;
        // The widget reaches 30 pixels past the card on each side and 10 more below, where the
        // shadow is shifted. paintEvent() takes the same amounts off again to find the card, so
        // the two must change together.
        setGeometry(cardInParent.adjusted(-kShadowPad, -kShadowPad, kShadowPad, kShadowPad + 10));
        update();
    }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        const QRectF card(kShadowPad, kShadowPad, width() - kShadowPad * 2,
                          height() - kShadowPad * 2 - 10);
        paintBoxShadow(p, card, kRadius, m_color, QPointF(0, 10), 20);
    }

private:
    static constexpr int kShadowPad = 30;
    QColor m_color;
    qreal m_opacity = 0;
};

// The card itself, a child of the host window and not a window of its own. The constructor places
// it, shows it and starts the entry animation, so creating one is enough to put it on screen.
// Registering it in the book and giving it a timer is left to showTilloraMessage().
class MessageToast : public QWidget
{
public:
    MessageToast(QWidget *host, const QString &text, TilloraMessageType type)
        : QWidget(host)
        , m_host(host)
        , m_text(text)
        , m_type(type)
        , m_colors(TilloraKitColors::current())
        , m_accent(tilloraMessageAccent(type))
    {
        setObjectName(QStringLiteral("tilloraToast"));
        setProperty("title", tilloraMessageTitle(type));
        setProperty("message", text);
        setProperty("kind", int(type));
        setAttribute(Qt::WA_StyledBackground, false);
        setAccessibleName(tilloraMessageTitle(type));
        setAccessibleDescription(text);

        m_shadow = new ToastShadow(host);
        m_dismiss = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Dismiss"), [this] { close(); }, this);
        m_dismiss->setObjectName(QStringLiteral("toastDismissButton"));
        m_dismiss->setBoxSize(kDismiss);
        m_dismiss->setGlyphSize(16);
        m_dismiss->setGlyphColorOverride(m_colors.onSurfaceVariant);
        followTheme(this, [this] {
            m_colors = TilloraKitColors::current();
            m_dismiss->setGlyphColorOverride(m_colors.onSurfaceVariant);
        });

        m_fade = new QGraphicsOpacityEffect(this);
        m_fade->setOpacity(0);
        setGraphicsEffect(m_fade);

        // Watching the host lets place() run again on each resize, as the card belongs to no
        // layout that would move it.
        host->installEventFilter(this);
        place();
        m_shadow->show();
        show();
        // The shadow is raised first and the card second, so both stand above the host's other
        // children with the card on top.
        m_shadow->raise();
        raise();

        m_entry.setDuration(160);
        m_entry.setStartValue(0.0);
        m_entry.setEndValue(1.0);
        m_entry.setEasingCurve(QEasingCurve::OutCubic);
        connect(&m_entry, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { applyEntry(v.toReal()); });
        connect(&m_entry, &QVariantAnimation::finished, this, [this] {
            applyEntry(1.0);
            // Removing the effect also deletes it, so m_fade is cleared right after; applyEntry()
            // tests it before use. The final applyEntry(1.0) must come first, while the effect
            // still exists.
            setGraphicsEffect(nullptr); // no off-screen rendering once it stands
            m_fade = nullptr;
        });
        m_entry.start();

        QAccessibleEvent announce(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }

    // The shadow is a child of the host, not of the card, and would outlive it without this. If
    // the host has already deleted it, the QPointer is null and the delete does nothing.
    ~MessageToast() override { delete m_shadow.data(); }

    // The close action of this toast: only the active toast closes.
    void close()
    {
        auto &b = book();
        // A toast that has been replaced may still exist until its deferred deletion; without this
        // test its close would clear the book's entry for the newer toast.
        if (b.active != this) return;
        if (b.timer) b.timer->stop();
        b.timer = nullptr;
        b.active = nullptr;
        b.durationMs = 0;
        remove();
    }

    // Gone at once, without an exit animation.
    void remove()
    {
        hide();
        if (m_shadow) m_shadow->hide();
        // Deletion waits for the event loop because close() can be running inside a click of the
        // dismiss button or a timeout of the timer, both children of this widget. Hiding first
        // makes the card vanish at once all the same.
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_host && event->type() == QEvent::Resize) place();
        // The event is only observed; returning false lets the host handle its resize as usual.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(card, kRadius, kRadius);
        p.fillPath(shape, m_colors.surface);
        p.setPen(QPen(withAlpha(m_colors.outlineVariant, 0.55), 1));
        p.drawPath(shape);

        const QRectF badge(kPadLeft, kPadTop, kBadge, kBadge);
        QPainterPath badgePath;
        badgePath.addRoundedRect(badge, 7, 7);
        p.fillPath(badgePath, compositeOver(m_accent, 0.10, m_colors.surface));
        paintGlyph(p, badge, tilloraMessageIcon(m_type), m_accent, 18);

        const qreal textX = kPadLeft + kBadge + 12;
        const qreal textWidth = textColumnWidth(width());
        const QFont titleFont = tilloraFont(14, 600);
        p.setFont(titleFont);
        p.setPen(m_colors.onSurface);
        const QString title = QFontMetricsF(titleFont).elidedText(tilloraMessageTitle(m_type),
                                                                  Qt::ElideRight, textWidth);
        p.drawText(QRectF(textX, kPadTop, textWidth, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   title);
        const QFont messageFont = tilloraFont(14, 500);
        p.setFont(messageFont);
        p.setPen(m_colors.onSurfaceVariant);
        qreal y = kPadTop + kLineHeight + 3;
        for (const QString &line : elidedLines(m_text, messageFont, textWidth, 3)) {
            p.drawText(QRectF(textX, y, textWidth, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       line);
            y += kLineHeight;
        }
    }

private:
    // The width left for text between the badge and the dismiss button: a card of 380 gives 380 -
    // 14 - 32 - 12 - 4 - 28 - 8 = 282. cardHeight() and paintEvent() both use it, so the lines
    // counted for the height are the lines drawn. The floor of 10 keeps it positive in a very
    // narrow host.
    static qreal textColumnWidth(int cardWidth)
    {
        return std::max<qreal>(10, cardWidth - kPadLeft - kBadge - 12 - 4 - kDismiss - kPadRight);
    }

    // Title and message lines are 18.9 high with a gap of 3 between title and message. One message
    // line gives 12 + 40.8 + 12 = 64.8, rounded up to 65; the limit of three gives 102.6, so 103.
    // At least one line is counted, even if the split returns none.
    int cardHeight(int cardWidth) const
    {
        const int lines = std::max<int>(
            1, elidedLines(m_text, tilloraFont(14, 500), textColumnWidth(cardWidth), 3).size());
        const qreal column = kLineHeight + 3 + lines * kLineHeight;
        return int(std::ceil(kPadTop + std::max<qreal>(kBadge, column) + kPadBottom));
    }

    void place()
    {
        // A host 1200 wide gets a card of 380 at x = 798; one 400 wide is compact and gets 372 at
        // x = 14. A host with no width yet is treated as 420, which is compact too.
        const int hostWidth = m_host->width() > 0 ? m_host->width() : kFallbackWidth;
        const bool compact = hostWidth < kCompactBelow;
        const int width = compact ? hostWidth - kCompactSide * 2 : kWideWidth;
        const int x = compact ? kCompactSide : hostWidth - kWideRight - kWideWidth;
        m_baseTop = compact ? kCompactTop : kWideTop;
        const int height = cardHeight(width);
        setGeometry(x, currentTop(), width, height);
        m_dismiss->move(width - kPadRight - kDismiss, kPadTop + (kBadge - kDismiss) / 2);
        // The shadow is set at the final top, not at currentTop(), so during the entry it only
        // fades while the card slides.
        if (m_shadow)
            m_shadow->setCard(QRect(x, m_baseTop, width, height), withAlpha(m_colors.shadow, 0.10));
        setProperty("compact", compact);
    }

    // The card starts 8 pixels above its resting place and moves down as the progress goes from 0
    // to 1: with a base of 18 it runs from 10 to 18. place() uses this too, so a resize in
    // mid-entry does not make it jump.
    int currentTop() const { return int(std::lround(m_baseTop + (1.0 - m_progress) * -8.0)); }

    void applyEntry(qreal value)
    {
        m_progress = std::clamp<qreal>(value, 0, 1);
        if (m_fade) m_fade->setOpacity(m_progress);
        if (m_shadow) m_shadow->setOpacity(m_progress);
        move(x(), currentTop());
    }

    QPointer<QWidget> m_host;
    QString m_text;
    TilloraMessageType m_type;
    TilloraKitColors m_colors;
    QColor m_accent;
    QPointer<ToastShadow> m_shadow;
    TilloraIconButton *m_dismiss = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QVariantAnimation m_entry;
    qreal m_progress = 0;
    int m_baseTop = 0;
};

// The window a toast shows in: the context's window, or a modal dialog open over it.
QWidget *toastHost(QWidget *context)
{
    QWidget *host = context->window();
    // A modal dialog is chosen only if its chain of parents leads into the context's window; a
    // dialog of an unrelated window is passed over. If the context is itself inside the dialog,
    // `host` already is that dialog.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != host) {
        for (QWidget *w = modal->parentWidget(); w; w = w->parentWidget()) {
            if (w->window() == host) return modal;
        }
    }
    return host;
}

} // namespace

QString tilloraMessageTitle(TilloraMessageType type)
{
    switch (type) {
    case TilloraMessageType::success:
        return QStringLiteral("Success");
    case TilloraMessageType::error:
        return QStringLiteral("Error");
    case TilloraMessageType::warning:
        return QStringLiteral("Warning");
    case TilloraMessageType::info:
        return QStringLiteral("Notice");
    }
    // Reached only by a value outside the enumeration, such as one cast from an int.
    return {};
}

int tilloraMessageDefaultDurationMs(TilloraMessageType type)
{
    switch (type) {
    case TilloraMessageType::success:
        return 2000;
    case TilloraMessageType::error:
        return 5000;
    case TilloraMessageType::warning:
        return 4000;
    case TilloraMessageType::info:
        return 3000;
    }
    return 3000;
}

QColor tilloraMessageAccent(TilloraMessageType type)
{
    switch (type) {
    case TilloraMessageType::success:
        return QColor(0xFF16A34A);
    case TilloraMessageType::error:
        return QColor(0xFFDC2626);
    case TilloraMessageType::warning:
        return QColor(0xFFF59E0B);
    case TilloraMessageType::info:
        return ThemeController::palette().primary;
    }
    return {};
}

QString tilloraMessageIcon(TilloraMessageType type)
{
    switch (type) {
    case TilloraMessageType::success:
        return QStringLiteral("check_circle_outline");
    case TilloraMessageType::error:
        return QStringLiteral("error_outline");
    case TilloraMessageType::warning:
        return QStringLiteral("warning_amber");
    case TilloraMessageType::info:
        return QStringLiteral("info_outline");
    }
    return {};
}

void showTilloraMessage(QWidget *context, const QString &text, TilloraMessageType type,
                        std::optional<int> durationMs)
{
    const QString trimmed = text.trimmed();
    // This test stands before the book is touched, so a call with nothing to show does not take
    // down the current toast.
    if (trimmed.isEmpty() || !context) return;
    QWidget *host = toastHost(context);
    if (!host) return;

    auto &b = book();
    if (b.timer) b.timer->stop();
    b.timer = nullptr;
    // remove() is enough here, as the book's entries are reset by this function itself.
    if (b.active) b.active->remove();
    b.active = nullptr;

    const int duration = durationMs.value_or(tilloraMessageDefaultDurationMs(type));
    auto *toast = new MessageToast(host, trimmed, type);
    b.active = toast;
    b.durationMs = duration;

    // Being a child of the toast, the timer is destroyed with it and cannot fire afterwards.
    auto *timer = new QTimer(toast);
    timer->setObjectName(QStringLiteral("toastTimer"));
    timer->setSingleShot(true);
    QPointer<MessageToast> guard(toast);
    QObject::connect(timer, &QTimer::timeout, toast, [guard] {
        if (guard && book().active == guard) guard->close();
    });
    // The book keeps the unscaled duration; only the timer gets the scaled one. With a scale of
    // 0.01 a success of 2000 ms lasts 20 ms, and a negative duration is raised to 0, which fires
    // on a coming pass of the event loop.
    timer->start(std::max(0, int(std::lround(duration * b.timeScale))));
    b.timer = timer;
}

void showTilloraSuccess(QWidget *context, const QString &text, std::optional<int> durationMs)
{
    showTilloraMessage(context, text, TilloraMessageType::success, durationMs);
}

void showTilloraError(QWidget *context, const QString &text, std::optional<int> durationMs)
{
    showTilloraMessage(context, text, TilloraMessageType::error, durationMs);
}

void showTilloraWarning(QWidget *context, const QString &text, std::optional<int> durationMs)
{
    showTilloraMessage(context, text, TilloraMessageType::warning, durationMs);
}

void showTilloraInfo(QWidget *context, const QString &text, std::optional<int> durationMs)
{
    showTilloraMessage(context, text, TilloraMessageType::info, durationMs);
}

void withdrawTilloraMessage(const QStringList &texts)
{
    const auto &b = book();
    if (!b.active) return;
    const QString shown = b.active->property("message").toString();
    for (const QString &text : texts) {
        // The stored message was trimmed when shown, so the candidates are trimmed before the
        // comparison.
        if (text.trimmed() == shown) {
            b.active->close();
            return;
        }
    }
}

QWidget *TilloraToasts::activeToast()
{
    return book().active.data();
}

int TilloraToasts::activeDurationMs()
{
    // The toast is tested because durationMs keeps its old value when a toast goes away together
    // with its host.
    return book().active ? book().durationMs : 0;
}

void TilloraToasts::setTimeScaleForTests(double scale)
{
    // A scale of zero or less counts as 1, which is real time.
    book().timeScale = scale > 0 ? scale : 1.0;
}

} // namespace mirvanto
