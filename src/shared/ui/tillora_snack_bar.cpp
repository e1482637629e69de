/*
 * Lays a message bar over a window as a direct child of it, and removes it by timer, by a click on
 * its action, or when the page that raised it goes away. Showing a bar first hides the current
 * one, then builds a widget that places, shows and raises itself. No list of bars is kept: the
 * current bar is found by object name, and the widgets to stay clear of by a dynamic property. The
 * position is worked out again when the window is resized.
 */
#include "shared/ui/tillora_snack_bar.h"

#include "core/theme/tillora_theme_palette.h"
#include "shared/ui/tillora_kit_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

constexpr int kMargin = 15;
constexpr int kPadX = 16;
constexpr int kPadY = 14;
constexpr char kClearProperty[] = "tilloraSnackBarClear";

// Nobody outside has to delete this widget: the timer, the action and leave() each end in
// deleteLater(), and the host is its parent.
class SnackBarWidget : public QWidget
{
public:
    // When the context is the window itself, m_page stays null and no page is watched.
    SnackBarWidget(QWidget *host, QWidget *page, const TilloraSnackBar &bar,
                   const TilloraSnackBarAction &action)
        : QWidget(host)
        , m_host(host)
        , m_page(page != host ? page : nullptr)
        , m_bar(bar)
    {
        setObjectName(QStringLiteral("tilloraSnackBar"));
        setProperty("text", bar.text);
        setAccessibleName(bar.text);
        // A label without a callback, or a callback without a label, gives no button.
        if (!action.label.isEmpty() && action.run) {
            m_action = new QPushButton(action.label, this);
            m_action->setObjectName(QStringLiteral("tilloraSnackBarAction"));
            m_action->setCursor(Qt::PointingHandCursor);
            m_action->setFlat(true);
            m_action->setFont(tilloraFont(14, 600));
            // In the text's colour.
            m_action->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                               " padding: 6px 10px; text-decoration: underline; }")
                    .arg(textColor().name()));
            // The bar is hidden before run(), so a new bar shown from there does not find this one
            // as active. Deletion waits for the event loop, which keeps the button alive while its
            // click is handled.
            connect(m_action, &QPushButton::clicked, this, [this, run = action.run] {
                hide();
                deleteLater();
                run();
            });
        }
        host->installEventFilter(this);
        // The bar belongs to the page that raised it: it leaves with that page.
        if (m_page) {
            m_page->installEventFilter(this);
            connect(m_page, &QObject::destroyed, this, [this] { leave(); });
        }
        // Placed before it is shown, so it first appears at its final position.
        place();
        show();
        raise();
        // With the bar as context object, the timer is dropped if the bar is deleted sooner.
        QTimer::singleShot(bar.durationMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_host && event->type() == QEvent::Resize) {
            place();
            // The window's layouts settle after its resize: place again once they have.
            QTimer::singleShot(0, this, [this] { place(); });
        }
        // Spontaneous hides come from the window system, as when the window is minimised; the bar
        // outlives those and leaves only when the program hides the page.
        if (watched == m_page && event->type() == QEvent::Hide && !event->spontaneous()) leave();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the shadow: 2 px at each side and 4 px below. place() counts
        // the same 4 px in width and height.
        const QRectF box = QRectF(rect()).adjusted(2, 0, -2, -4);
        paintBoxShadow(p, box, m_bar.radius, QColor(0, 0, 0, 50), QPointF(0, 2), 4);
        QPainterPath path;
        path.addRoundedRect(box, m_bar.radius, m_bar.radius);
        p.fillPath(path, m_bar.background);
        p.setPen(textColor());
        p.setFont(tilloraFont(14, 400));
        // This text width must match the one measured in place(), or the text could wrap into more
        // lines than the height allows.
        p.drawText(box.adjusted(kPadX, 0, -kPadX - actionWidth(), 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_bar.text);
    }

private:
    // The bar's own drawing: its text, and its action, white on the kind's colour.
    static QColor textColor() { return QColor(Qt::white); }

    void leave()
    {
        hide();
        deleteLater();
    }

    // With a 60 px button in a 400 px bar, the text ends at 314 and the button starts at 330.
    int actionWidth() const { return m_action ? m_action->sizeHint().width() + 8 : 0; }

    void place()
    {
        // A window 800 px wide gives a bar of 770; the bar does not get narrower than 120.
        const int width = std::max(120, m_host->width() - kMargin * 2);
        const QFontMetricsF metrics(tilloraFont(14, 400));
        const QRectF textBox =
            metrics.boundingRect(QRectF(0, 0, width - 4 - kPadX * 2 - actionWidth(), 1000),
                                 Qt::TextWordWrap, m_bar.text);
        const int height = int(std::ceil(textBox.height())) + kPadY * 2 + 4;
        setGeometry(kMargin, bottomFor(width, height) - height, width, height);
        if (m_action) {
            const QSize hint = m_action->sizeHint();
            m_action->setGeometry(width - 2 - kPadX / 2 - hint.width(),
                                  (height - 4 - hint.height()) / 2, hint.width(), hint.height());
        }
    }

    // The bar's lower edge: the window's foot, or above every shown widget the bar must keep
    // clear of that it would cover there.
    int bottomFor(int width, int height) const
    {
        int bottom = m_host->height() - kMargin;
        QList<QRect> clear;
        for (QWidget *w : m_host->findChildren<QWidget *>()) {
            if (w->property(kClearProperty).toBool() && w->isVisible())
                clear.push_back(QRect(w->mapTo(m_host, QPoint()), w->size()));
        }
        // Lifting the bar over one widget can bring it onto another already checked, so passes
        // repeat until one moves nothing. Each move lowers `bottom`, so this ends. In a 600 px
        // window a 52 px bar starts with its foot at 585; a row with its top at 540 lifts that to
        // 532.
        for (bool moved = true; moved;) {
            moved = false;
            const QRect bar(kMargin, bottom - height, width, height);
            for (const QRect &r : std::as_const(clear)) {
                if (!bar.intersects(r) || r.top() - 8 >= bottom) continue;
                bottom = r.top() - 8;
                moved = true;
            }
            // With no room left, the bar stops with its top at the margin, even if it covers
            // something: a 52 px bar returns 67.
            if (bottom - height < kMargin) return std::max(height + kMargin, bottom);
        }
        return bottom;
    }

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_page;
    TilloraSnackBar m_bar;
    QPushButton *m_action = nullptr;
};

} // namespace

TilloraSnackBar tilloraSnackBar(const QString &text, bool error)
{
    TilloraSnackBar bar;
    bar.text = text;
    bar.background = error ? kTilloraDanger : kPrimary;
    return bar;
}

QWidget *showTilloraSnackBar(QWidget *context, const TilloraSnackBar &bar)
{
    return showTilloraSnackBar(context, bar, TilloraSnackBarAction{});
}

QWidget *showTilloraSnackBar(QWidget *context, const TilloraSnackBar &bar,
                             const TilloraSnackBarAction &action)
{
    if (!context) return nullptr;
    QWidget *host = context->window();
    // Hidden at once because deleteLater() leaves it a child of the window for a while, and only
    // its hidden state marks it as gone.
    if (QWidget *old = activeTilloraSnackBar(context)) {
        old->hide();
        old->deleteLater();
    }
    return new SnackBarWidget(host, context, bar, action);
}

void keepTilloraSnackBarsClearOf(QWidget *widget)
{
    // Read when a bar is placed: one already on screen does not move until the window is resized.
    if (widget) widget->setProperty(kClearProperty, true);
}

QWidget *activeTilloraSnackBar(QWidget *context)
{
    if (!context) return nullptr;
    const auto bars = context->window()->findChildren<QWidget *>(QStringLiteral("tilloraSnackBar"),
                                                                 Qt::FindDirectChildrenOnly);
    for (QWidget *bar : bars) {
        // isHidden() is true only after an explicit hide, so a bar in a window that is not on
        // screen still counts as active.
        if (!bar->isHidden()) return bar;
    }
    return nullptr;
}

} // namespace mirvanto
