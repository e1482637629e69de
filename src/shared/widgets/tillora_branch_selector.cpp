/*
 * Mirrors the state of BranchController in one pressable face. Each stateChanged signal runs
 * rebuild(), which boils the state down to a label and a few flags; sizing, painting and
 * activation then read those flags beside the live state. Activating the face either reloads the
 * list or opens a menu of widget rows. A choice is not stored here: it goes to selectBranchId()
 * and comes back as a new state. A locked selector also pushes its own branch into the controller,
 * one event loop turn after it notices a difference.
 */
#include "shared/widgets/tillora_branch_selector.h"

#include "core/branch/branch_controller.h"
#include "core/theme/theme_controller.h"
#include "platform/window_translucency.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QCoroTask>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QWidgetAction>

#include <algorithm>
#include <functional>

namespace mirvanto {

namespace {

// Also the floor for the width given to the constructor, so the lower bound of the clamp in
// sizeHint() cannot exceed the upper one.
constexpr int kMinFullWidth = 118;
constexpr int kCompactWidth = 42;
constexpr int kHeight = 38;
constexpr int kIcon = 19;
constexpr int kSpinner = 13;
constexpr int kArrow = 18;
constexpr int kMenuMinWidth = 236;
constexpr int kMenuMaxWidth = 320;

const QString kLoadingLabel = QStringLiteral("Loading branches");
const QString kUnavailableLabel = QStringLiteral("Branches unavailable");
const QString kAllBranches = QStringLiteral("All branches");

// Shared by sizeHint() and paintEvent(): the label has to be measured in the font it is drawn
// with, or it would elide at its preferred width.
QFont labelFont()
{
    return tilloraFont(12.5, 600);
}

QColor boxBorder(const TilloraKitColors &c, bool error)
{
    return error ? c.error : withAlpha(c.outlineVariant, 0.72);
}

// The application is the context, not the selector or the menu, because the menu deletes itself on
// closing, right when a choice starts its operation.
void runDetached(QCoro::Task<> task)
{
    // Failures of the controller's operations end up in its state; nothing to report here.
    QCoro::connect(std::move(task), QCoreApplication::instance(), [] {});
}

// The header of the menu: "Current branch", the label, the error and a divider.
class MenuHeader : public QWidget
{
public:
    MenuHeader(QString label, QString error, QWidget *parent)
        : QWidget(parent)
        , m_label(std::move(label))
        , m_error(std::move(error))
    {
        setObjectName(QStringLiteral("branchMenuHeader"));
        // Only a starting height: resizeEvent() works it out again once the real width is known.
        setFixedHeight(heightFor(kMenuMinWidth));
    }

    // Has to add up to what paintEvent() draws: 12 px, the caption, 3 px, the label, then 6 px and
    // the error lines if there are some, and 7 + 1 + 7 around the divider. Without an error that
    // is 30 px plus the two font heights. A change to one of the two methods needs the same change
    // in the other.
    int heightFor(int width) const
    {
        int h = 12 + QFontMetrics(tilloraFont(10.5, 600)).height() + 3 +
                QFontMetrics(tilloraFont(14, 700)).height();
        if (!m_error.trimmed().isEmpty()) {
            const QStringList lines = elidedLines(m_error, tilloraFont(11, 400), width - 28, 2);
            h += 6 + int(lines.size()) * QFontMetrics(tilloraFont(11, 400)).height();
        }
        return h + 7 + 1 + 7;
    }

protected:
    // The width decides how the error wraps, so the height follows it. The height set here does
    // not feed back into heightFor(), so the resize it causes settles at once.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(heightFor(width())); }
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors c = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal w = width() - 28;
        qreal y = 12;
        const QFont small = tilloraFont(10.5, 600);
        p.setFont(small);
        p.setPen(c.onSurfaceVariant);
        const qreal smallH = QFontMetricsF(small).height();
        p.drawText(QRectF(14, y, w, smallH), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Current branch"));
        y += smallH + 3;
        const QFont big = tilloraFont(14, 700);
        p.setFont(big);
        p.setPen(c.onSurface);
        const qreal bigH = QFontMetricsF(big).height();
        p.drawText(QRectF(14, y, w, bigH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(big).elidedText(m_label, Qt::ElideRight, w));
        y += bigH;
        // The same test as in heightFor(): an error of blanks only takes no room and draws
        // nothing.
        if (!m_error.trimmed().isEmpty()) {
            y += 6;
            const QFont ef = tilloraFont(11, 400);
            p.setFont(ef);
            p.setPen(c.error);
            const qreal lineH = QFontMetricsF(ef).height();
            for (const QString &line : elidedLines(m_error, ef, w, 2)) {
                p.drawText(QRectF(14, y, w, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lineH;
            }
        }
        y += 7;
        p.fillRect(QRectF(0, y, width(), 1), c.divider);
    }

private:
    QString m_label;
    QString m_error;
};

// One choosable entry: title, subtitle and the tick of the current choice.
class MenuEntry : public QWidget
{
public:
    // `ticked` marks the current choice, while `active` only picks the stronger or paler text
    // colours. Whether the row can be chosen is set separately, with setEnabled().
    MenuEntry(QString title, QString subtitle, bool ticked, bool active, int height,
              QWidget *parent)
        : QWidget(parent)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
        , m_ticked(ticked)
        , m_active(active)
    {
        setFixedHeight(height);
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    // Set by openMenu() to trigger the row's action; while it is empty a click does nothing.
    std::function<void()> onChosen;
    bool highlighted = false;

    // QMenu drops widget entries whose size hint is empty.
    QSize sizeHint() const override
    {
        const qreal text =
            std::max(QFontMetricsF(tilloraFont(12.5, 700)).horizontalAdvance(m_title),
                     QFontMetricsF(tilloraFont(11, 400)).horizontalAdvance(m_subtitle));
        // Room for the tick (19 + 10) is counted for unticked rows too, so the menu's width does
        // not depend on which branch is selected.
        const int w = int(std::ceil(14 + text + kIcon + 10 + 14));
        // The bounds are 2 px tighter than the menu's, for its 1 px border on both sides. A text
        // of 150 px needs 14 + 150 + 19 + 10 + 14 = 207 and is raised to 234; one of 250 px needs
        // 307 and keeps it.
        return {std::clamp(w, kMenuMinWidth - 2, kMenuMaxWidth - 2), height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors c = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || highlighted)) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.onSurface, 0.06));
            p.drawRect(rect());
        }
        if (m_ticked) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.palette.primary, c.dark ? 0.14 : 0.07));
            p.drawRect(rect());
        }
        // Only a ticked row gives up text width for the tick: in a row 236 wide the text gets 179
        // px with the tick and 208 px without.
        const qreal right = width() - 14 - (m_ticked ? kIcon + 10 : 0);
        const qreal w = right - 14;
        const QFont tf = m_ticked ? tilloraFont(12.5, 700) : tilloraFont(13, 600);
        const QFont sf = tilloraFont(11, 400);
        const qreal th = QFontMetricsF(tf).height();
        const qreal sh = QFontMetricsF(sf).height();
        // Title, a 2 px gap and subtitle are centred as one block, so the same code serves the
        // different row heights.
        const qreal top = (height() - (th + 2 + sh)) / 2.0;
        const QColor titleColor = m_active ? c.onSurface : c.onSurfaceVariant;
        const QColor subColor = m_active ? c.onSurfaceVariant : withAlpha(c.onSurfaceVariant, 0.78);
        p.setFont(tf);
        p.setPen(titleColor);
        p.drawText(QRectF(14, top, w, th), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(tf).elidedText(m_title, Qt::ElideRight, w));
        p.setFont(sf);
        p.setPen(subColor);
        p.drawText(QRectF(14, top + th + 2, w, sh), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sf).elidedText(m_subtitle, Qt::ElideRight, w));
        if (m_ticked)
            paintGlyph(p, QRectF(width() - 14 - kIcon, (height() - kIcon) / 2.0, kIcon, kIcon),
                       QStringLiteral("check"), c.palette.primary, kIcon);
    }
    // Chooses on release, and only if the pointer is still on the row, so dragging off cancels. Qt
    // hands no mouse events to a disabled widget, which keeps inactive branches from being chosen
    // here.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onChosen)
            onChosen();
    }
    // The highlight is read from underMouse() while painting, so entering and leaving only have to
    // ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_title;
    QString m_subtitle;
    bool m_ticked;
    bool m_active;
};

// The first that applies wins: the trimmed code, then head office, then the active state. A code
// of blanks counts as none, and an inactive head office still reads "Head office".
QString subtitleOf(const BranchModel &b)
{
    const QString code = b.code.value_or(QString()).trimmed();
    if (!code.isEmpty()) return code;
    if (b.isHeadOffice) return QStringLiteral("Head office");
    return b.isActive ? QStringLiteral("Active branch") : QStringLiteral("Inactive branch");
}

// Picks the branch a locked selector stands for: the primary one if it is in the list, else the
// selected one, else the first active one, else the first. A primary branch wins even when it is
// inactive. The result is empty only for an empty list.
std::optional<BranchModel> lockedBranchOf(const BranchState &s)
{
    if (s.branches.isEmpty()) return std::nullopt;
    if (s.primaryBranchId) {
        for (const BranchModel &b : s.branches) {
            if (b.id == *s.primaryBranchId) return b;
        }
    }
    if (auto selected = s.selectedBranch()) return selected;
    for (const BranchModel &b : s.branches) {
        if (b.isActive) return b;
    }
    return s.branches.first();
}

} // namespace

TilloraBranchSelector::TilloraBranchSelector(bool compact, int width, bool locked, QWidget *parent)
    : TilloraPressableFace(parent)
    , m_compact(compact)
    , m_maxWidth(std::max(width, kMinFullWidth))
    , m_locked(locked)
{
    setObjectName(QStringLiteral("branchSelector"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(BranchController::instance(), &BranchController::stateChanged, this,
            [this](const BranchState &) { rebuild(); });
    followTheme(this);
    // The signal reports later changes only, so the state that already exists is read once here.
    rebuild();
}

// Locking can change the shown branch as well as whether the menu opens, so all of it is derived
// again. A correction still waiting when the lock is lifted is dropped by its own check.
void TilloraBranchSelector::setLocked(bool locked)
{
    if (m_locked == locked) return;
    m_locked = locked;
    rebuild();
}

bool TilloraBranchSelector::isShowingSpinner() const
{
    return m_visibleSurface && !m_compact && BranchController::instance()->state().loading;
}

// Can be true with branches listed: then the error only recolours the face and appears in the
// menu's header, and the label stays.
bool TilloraBranchSelector::hasError() const
{
    return BranchController::instance()->state().error.has_value();
}

// Derives label, flags, timer, focus and size limits from the current state alone. The flags are
// reset first, so no case below has to undo what an earlier state left behind, and calling it
// again for the same state is harmless.
void TilloraBranchSelector::rebuild()
{
    const BranchState &s = BranchController::instance()->state();
    m_loadingOnly = false;
    m_errorOnly = false;
    m_interactive = false;
    m_visibleSurface = true;

    if (s.branches.isEmpty()) {
        // Loading is tested before the error: during a load with no branches the face cannot be
        // activated, so a second click starts no second load.
        if (s.loading) {
            m_loadingOnly = true;
            m_label = kLoadingLabel;
        } else if (s.error) {
            m_errorOnly = true;
            m_label = kUnavailableLabel;
        } else {
            m_visibleSurface = false;
            m_label.clear();
        }
    } else {
        std::optional<BranchModel> shown;
        if (m_locked) {
            shown = lockedBranchOf(s);
            // 0 stands for "nothing selected", as in the menu's first entry, so a locked selector
            // also corrects a company-wide view.
            if (shown && shown->id != s.selectedBranchId.value_or(0))
                scheduleLockCorrection(shown->id);
        } else {
            shown = s.selectedBranch();
        }
        m_label = shown ? shown->displayName() : kAllBranches;
        const int active = s.activeCount();
        // With one active branch there is nothing to choose, and the selector shrinks to nothing,
        // locked or not. It stays visible during a load or an error so that these can be seen. Two
        // active branches open the menu unless locked; with none active the label is shown but
        // cannot be pressed.
        if (!s.loading && !s.error && active == 1) {
            m_visibleSurface = false;
        } else {
            m_interactive = !m_locked && active >= 2;
        }
    }

    const bool spinning = m_visibleSurface && s.loading && !m_compact;
    // 0 means no timer is running. The test keeps repeated rebuilds during one load from starting
    // further timers, whose ids would be lost and which could then not be stopped.
    if (spinning && !m_spinnerTimer) m_spinnerTimer = startTimer(16);
    if (!spinning && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }

    // The compact form draws no label, so its tool tip carries it.
    setToolTip(m_visibleSurface ? (m_compact ? m_label : QStringLiteral("Branch")) : QString());
    setAccessibleName(m_label);
    // Tab reaches the face only when activating it does something; a click does not move the focus
    // to it.
    setFocusPolicy(m_visibleSurface && (m_interactive || m_errorOnly) ? Qt::TabFocus : Qt::NoFocus);
    setCursor((m_interactive || m_errorOnly) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_visibleSurface) {
        setMinimumSize(m_compact ? kCompactWidth : kMinFullWidth, kHeight);
        setMaximumSize(m_compact ? kCompactWidth : m_maxWidth, kHeight);
    } else {
        // Fixes both the minimum and the maximum at zero. The visible case above sets both again,
        // which is what brings the selector back.
        setFixedSize(0, 0);
    }
    updateGeometry();
    update();
}

// rebuild() runs inside the controller's change signal, so the selection waits for the next event
// loop turn instead of changing the state in the middle of its own notification. The pending flag
// folds several rebuilds into one request.
void TilloraBranchSelector::scheduleLockCorrection(qint64 id)
{
    if (m_lockCorrectionPending) return;
    m_lockCorrectionPending = true;
    QTimer::singleShot(0, this, [this, id] {
        m_lockCorrectionPending = false;
        const BranchState &s = BranchController::instance()->state();
        const auto locked = lockedBranchOf(s);
        // The state may have moved on since the request: nothing is sent if the lock is gone, the
        // list is empty, another branch is now the locked one, or the right one is already
        // selected.
        if (!m_locked || !locked || locked->id != id || s.selectedBranchId == id) return;
        runDetached(BranchController::instance()->selectBranchId(id));
    });
}

// Repeats the horizontal steps of paintEvent(), so the two must change together. An interactive
// label of 100 px gives 10 + 19 + 4 + 100 + 10 = 143, plus 3 + 18 for the arrow, 164 in all; a
// plain one of 40 px gives 83 and is raised to 118.
QSize TilloraBranchSelector::sizeHint() const
{
    if (!m_visibleSurface) return {0, 0};
    if (m_compact) return {kCompactWidth, kHeight};
    const BranchState &s = BranchController::instance()->state();
    qreal w = 10 + kIcon + 4 + QFontMetricsF(labelFont()).horizontalAdvance(m_label) + 10;
    if (s.loading)
        w += 4 + kSpinner;
    else if (m_interactive)
        w += 3 + kArrow;
    return {std::clamp(int(std::ceil(w)), kMinFullWidth, m_maxWidth), kHeight};
}

QSize TilloraBranchSelector::minimumSizeHint() const
{
    if (!m_visibleSurface) return {0, 0};
    return {m_compact ? kCompactWidth : kMinFullWidth, kHeight};
}

void TilloraBranchSelector::paintEvent(QPaintEvent *)
{
    if (!m_visibleSurface) return;
    const BranchState &s = BranchController::instance()->state();
    const TilloraKitColors c = TilloraKitColors::current();
    const bool error = s.error.has_value();
    const QColor accent = error ? c.error : c.palette.primary;

    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The half pixel puts the 1 px border on the pixel grid, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(boxBorder(c, error), 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(box, 10, 10);
    if ((m_interactive || m_errorOnly) && (isPressed() || isHovered())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.onSurface, isPressed() ? 0.10 : 0.05));
        p.drawRoundedRect(box, 10, 10);
    }
    if (hasFocus()) {
        p.setPen(QPen(accent, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 9.5, 9.5);
    }

    const qreal cy = height() / 2.0;
    if (m_compact) {
        paintGlyph(p, QRectF((width() - kIcon) / 2.0, cy - kIcon / 2.0, kIcon, kIcon),
                   QStringLiteral("store_mall_directory"), accent, kIcon);
        return;
    }
    qreal x = 10;
    paintGlyph(p, QRectF(x, cy - kIcon / 2.0, kIcon, kIcon), QStringLiteral("store_mall_directory"),
               accent, kIcon);
    x += kIcon + 4;
    qreal right = width() - 10;
    // `right` moves inwards past whatever stands at the end, and the label gets what is left. The
    // spinner takes the arrow's place, although a list that is being reloaded can still be opened.
    if (s.loading) {
        right -= kSpinner;
        paintSpinner(p, QRectF(right, cy - kSpinner / 2.0, kSpinner, kSpinner), accent, 2,
                     m_spinnerAngle / 360.0);
        right -= 4;
    } else if (m_interactive) {
        right -= kArrow;
        paintGlyph(p, QRectF(right, cy - kArrow / 2.0, kArrow, kArrow),
                   QStringLiteral("keyboard_arrow_down"), c.onSurfaceVariant, kArrow);
        right -= 3;
    }
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(m_errorOnly ? c.error : c.onSurface);
    // In a very narrow face the icons may use up the room, and the width must not turn negative.
    const qreal w = std::max<qreal>(0, right - x);
    p.drawText(QRectF(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, w));
}

// The two cases exclude each other: the retry needs an empty list, the menu at least two active
// branches.
void TilloraBranchSelector::activateFace()
{
    if (m_errorOnly) {
        runDetached(BranchController::instance()->load());
        return;
    }
    if (m_interactive) openMenu();
}

QMenu *TilloraBranchSelector::openMenu()
{
    // The pointer is cleared when a closed menu is deleted, but that happens a little later, so
    // visibility is tested as well. Opening twice gives the same menu.
    if (m_menu && m_menu->isVisible()) return m_menu;
    if (!m_interactive) return nullptr;
    const BranchState &s = BranchController::instance()->state();

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("branchSelectorMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Rounded corners need a see-through window; without one they would show black.
    const bool translucent = WindowTranslucency::available();
    if (translucent) menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint |
                         Qt::NoDropShadowWindowHint);
    module_kit::themedSheet(menu, [translucent] {
        const TilloraKitColors now = TilloraKitColors::current();
        return QStringLiteral("QMenu#branchSelectorMenu { background-color: %1;"
                              " border: 1px solid %2; border-radius: %3px;"
                              " padding: 0px 0px 6px 0px; }")
            .arg(cssColor(now.surface), cssColor(now.divider))
            .arg(translucent ? 12 : 0);
    });
    // Follows the face within limits: a compact face of 42 px gets a menu of 236, one of 400 px a
    // menu of 320.
    const int menuWidth = std::clamp(width(), kMenuMinWidth, kMenuMaxWidth);
    menu->setMinimumWidth(menuWidth);
    menu->setMaximumWidth(kMenuMaxWidth);

    auto *headerAction = new QWidgetAction(menu);
    auto *header = new MenuHeader(m_label, s.error.value_or(QString()), menu);
    header->setFixedWidth(menuWidth);
    headerAction->setDefaultWidget(header);
    // A disabled action cannot be triggered, so a click on the header chooses nothing.
    headerAction->setEnabled(false);
    menu->addAction(headerAction);

    // Capturing by reference is fine for this helper, which runs only during this call. The
    // handlers it connects run later and therefore capture copies.
    auto addEntry = [&](qint64 value, const QString &title, const QString &subtitle, bool ticked,
                        bool enabled, bool active, int h, const QString &name) {
        auto *action = new QWidgetAction(menu);
        action->setObjectName(name);
        action->setText(title);
        action->setData(value);
        action->setCheckable(true);
        action->setChecked(ticked);
        auto *entry = new MenuEntry(title, subtitle, ticked, active, h, menu);
        entry->setObjectName(name + QStringLiteral("Row"));
        entry->setEnabled(enabled);
        // The row receives its own clicks, so it passes them to the action and they end in the
        // same handler as any other trigger.
        entry->onChosen = [action] { action->trigger(); };
        action->setDefaultWidget(entry);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, menu, [menu, value] {
            // Triggering an action from code does not close its menu, so it is closed here.
            // Deletion on close is deferred to the event loop, so the handler can still finish.
            menu->close();
            runDetached(BranchController::instance()->selectBranchId(value));
        });
        menu->addAction(action);
    };
    // The value 0 asks for all branches; the entry is ticked while no branch id is selected.
    addEntry(0, kAllBranches, QStringLiteral("Company-wide view"), !s.selectedBranchId, true, true,
             54, QStringLiteral("branchAllAction"));
    for (const BranchModel &b : s.branches) {
        // The same blank test as in subtitleOf(), so the taller row goes to the branches whose
        // subtitle is their code.
        const bool hasCode = !b.code.value_or(QString()).trimmed().isEmpty();
        addEntry(b.id, b.name, subtitleOf(b), s.selectedBranchId == b.id, b.isActive, b.isActive,
                 hasCode ? 56 : 48, QStringLiteral("branchAction_%1").arg(b.id));
    }

    m_menu = menu;
    // popup() returns at once, so the caller gets the menu while it is open.
    menu->popup(mapToGlobal(QPoint(0, height() + 8)));
    return menu;
}

void TilloraBranchSelector::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QWidget::changeEvent(event);
}

void TilloraBranchSelector::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_spinnerTimer) {
        // 6 degrees per 16 ms tick make a full turn in 60 ticks, a little under a second.
        // paintEvent() passes the angle on as a fraction of a turn, 90 as 0.25.
        m_spinnerAngle = (m_spinnerAngle + 6) % 360;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace mirvanto
