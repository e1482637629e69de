/*
 * Offers the appearance modes in a menu under a small button and applies the chosen one. openMenu
 * builds a fresh menu with a ModeRow for each mode; a click on a row triggers its action, which
 * closes the menu and starts runChoice. That coroutine waits for ThemeController to set the mode,
 * then shows a snack bar and emits modeApplied. The button keeps no mode of its own: painting and
 * the menu's tick both read it from ThemeController.
 */
#include "shared/widgets/tillora_theme_mode_button.h"

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_kit_style.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidgetAction>

namespace mirvanto {

namespace {

constexpr int kSnackBarMs = 4000;

// One row of the mode menu: icon, label, and a tick for the current mode.
class ModeRow : public QWidget
{
public:
    ModeRow(TilloraAppearanceMode mode, bool current, QWidget *parent)
        : QWidget(parent)
        , m_mode(mode)
        , m_current(current)
    {
        setObjectName(QStringLiteral("themeModeRow_") + storageKey(mode));
        setFixedHeight(48);
        setMinimumWidth(180);
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    bool isCurrent() const { return m_current; }
    // Set by openMenu to trigger the row's action. The row handles the mouse release itself and
    // does not pass it on to the menu, so without this a click would choose nothing.
    std::function<void()> onChosen;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors c = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.onSurface, 0.06));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
        }
        const QRectF iconRect(16, (height() - 18) / 2.0, 18, 18);
        paintGlyph(p, iconRect, TilloraThemeModeButton::modeIconName(m_mode), c.onSurface, 18);
        p.setPen(c.onSurface);
        p.setFont(tilloraFont(14, 500));
        const qreal textLeft = iconRect.right() + 10;
        // Reserves 18 for the tick and 10 before it on the current row. At the least width of 180
        // the label runs from 44 to 136, or to 164 without a tick.
        const qreal textRight = width() - 16 - (m_current ? 18 + 10 : 0);
        p.drawText(QRectF(textLeft, 0, textRight - textLeft, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, TilloraThemeModeButton::modeLabel(m_mode));
        if (m_current) {
            const QRectF tick(width() - 16 - 18, (height() - 18) / 2.0, 18, 18);
            paintGlyph(p, tick, QStringLiteral("check"), ThemeController::theme().scheme.primary,
                       18);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Sliding off the row before letting go cancels the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onChosen)
            onChosen();
    }
    // paintEvent asks underMouse() for the tint, so entering and leaving must each cause a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    TilloraAppearanceMode m_mode;
    bool m_current;
};

// The window's plain snack bar, the same in every theme: white text on a dark grey box.
const QColor kPlainSnackFill = QColor::fromRgba(0xFF323232);
const QColor kPlainSnackText = QColor(Qt::white);

// A plain snack bar at the bottom of the window: the text on a dark rounded box that closes by
// itself.
void showWindowSnackBar(QWidget *anchor, const QString &text)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window) return;
    // Removes earlier bars so that they do not pile up. This has to run before the new label gets
    // the same name, or it would be removed as well.
    for (QLabel *old : window->findChildren<QLabel *>(QStringLiteral("themeModeSnackBar"),
                                                      Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *snack = new QLabel(text, window);
    snack->setObjectName(QStringLiteral("themeModeSnackBar"));
    snack->setAttribute(Qt::WA_TransparentForMouseEvents);
    snack->setFont(tilloraFont(14, 400));
    snack->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2;"
                                        " border-radius: 4px; padding: 14px 16px; }")
                             .arg(kPlainSnackFill.name(), kPlainSnackText.name()));
    // Measured after the font and the style sheet are set, since the padding counts towards the
    // size.
    snack->adjustSize();
    // At least 280 wide, but with 12 left free on both sides of a narrow window: a text 200 wide
    // gives 280 in a window of 1000, and 266 in one of 290.
    const int width = std::min(window->width() - 24, std::max(snack->width(), 280));
    snack->resize(width, snack->height());
    snack->move((window->width() - width) / 2, window->height() - snack->height() - 12);
    snack->show();
    snack->raise();
    // The bar is the timer's context, so nothing fires if a newer bar has already removed it.
    QTimer::singleShot(kSnackBarMs, snack, &QObject::deleteLater);
}

// Both parameters are taken by value, so they live in the coroutine while it waits. The button may
// be destroyed in the meantime; the mode is still set, but the message and the signal are dropped.
QCoro::Task<> runChoice(QPointer<TilloraThemeModeButton> button, TilloraAppearanceMode mode)
{
    co_await ThemeController::instance()->setAppearanceMode(mode);
    if (!button) co_return;
    const QString message =
        TilloraThemeModeButton::modeLabel(mode) + QStringLiteral(" theme enabled.");
    showWindowSnackBar(button, message);
    Q_EMIT button->modeApplied(mode, message);
}

} // namespace

TilloraThemeModeButton::TilloraThemeModeButton(bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("themeModeButton"));
    setToolTip(QStringLiteral("Theme"));
    setAccessibleName(QStringLiteral("Theme"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    const int side = m_compact ? 36 : 40;
    setFixedSize(side, side);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    followTheme(this);
}

// Light is what remains after the switch, so a value outside the enum also reads "Light". The text
// serves the menu rows and the message alike, as in "Comfortable theme enabled."
QString TilloraThemeModeButton::modeLabel(TilloraAppearanceMode mode)
{
    switch (mode) {
    case TilloraAppearanceMode::dark:
        return QStringLiteral("Dark");
    case TilloraAppearanceMode::eyeComfort:
        return QStringLiteral("Comfortable");
    case TilloraAppearanceMode::light:
        break;
    }
    return QStringLiteral("Light");
}

QString TilloraThemeModeButton::modeIconName(TilloraAppearanceMode mode)
{
    switch (mode) {
    case TilloraAppearanceMode::dark:
        return QStringLiteral("dark_mode");
    case TilloraAppearanceMode::eyeComfort:
        return QStringLiteral("spa");
    case TilloraAppearanceMode::light:
        break;
    }
    return QStringLiteral("light_mode");
}

QSize TilloraThemeModeButton::sizeHint() const
{
    const int side = m_compact ? 36 : 40;
    return {side, side};
}

QMenu *TilloraThemeModeButton::openMenu()
{
    // A further click while the menu shows returns that menu instead of stacking a second one.
    if (m_menu && m_menu->isVisible()) return m_menu;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("themeModeMenu"));
    // The menu goes away once closed, and the next opening builds its rows anew with the tick on
    // the mode of that moment.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TilloraAppearanceMode current = ThemeController::state().appearanceMode;
    for (TilloraAppearanceMode mode : allTilloraAppearanceModes()) {
        auto *action = new QWidgetAction(menu);
        action->setObjectName(QStringLiteral("themeModeAction_") + storageKey(mode));
        action->setText(modeLabel(mode));
        action->setCheckable(true);
        action->setChecked(mode == current);
        auto *row = new ModeRow(mode, mode == current, menu);
        row->onChosen = [action] { action->trigger(); };
        action->setDefaultWidget(row);
        connect(action, &QAction::triggered, this, [this, menu, mode] {
            // The row triggers the action from outside the menu's own mouse handling, so the menu
            // has to be closed by hand. Its deletion is deferred, so this handler can still
            // finish.
            menu->close();
            chooseMode(mode);
        });
        menu->addAction(action);
        // Keyboard navigation starts at the current mode.
        if (mode == current) menu->setActiveAction(action);
    }
    m_menu = menu;
    // Returns at once, unlike exec(); the choice arrives later through the triggered signal.
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
    return menu;
}

void TilloraThemeModeButton::chooseMode(TilloraAppearanceMode mode)
{
    // The returned task is dropped on purpose: a QCoro task starts right away and runs on without
    // its handle.
    runChoice(QPointer<TilloraThemeModeButton>(this), mode);
}

void TilloraThemeModeButton::paintEvent(QPaintEvent *)
{
    const TilloraKitColors c = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px border falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = c.surface;
    // Pressed is tested first, since the pointer is normally over the button then too and the
    // lighter tint would win.
    if (isDown())
        fill = compositeOver(c.onSurface, 0.10, c.surface);
    else if (underMouse())
        fill = compositeOver(c.onSurface, 0.05, c.surface);
    p.setBrush(fill);
    p.setPen(QPen(hasFocus() ? c.palette.primary : c.divider, 1));
    p.drawRoundedRect(box, 8, 8);
    const int iconSize = m_compact ? 19 : 21;
    const QRectF iconRect((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize,
                          iconSize);
    paintGlyph(p, iconRect, modeIconName(ThemeController::state().appearanceMode), c.onSurface,
               iconSize);
}

void TilloraThemeModeButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QAbstractButton::changeEvent(event);
}

} // namespace mirvanto
