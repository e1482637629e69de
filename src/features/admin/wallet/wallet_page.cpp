/*
 * Lays out the wallet screen as a back bar, a stack of three tabs and a navigation bar painted by
 * hand. The navigation bar holds the choice: a click and selectTab both end in setSelected, whose
 * signal turns the stack to the same index. Highlight and page agree only while the stack is
 * filled in the order of kDestinations. The back button and both shortcuts share goBack, which
 * picks between popping this page and replacing it with the admin home.
 */
#include "features/admin/wallet/wallet_page.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/wallet/wallet_approve.h"
#include "features/admin/wallet/wallet_clock.h"
#include "features/admin/wallet/wallet_home.h"
#include "features/admin/wallet/wallet_kit.h"
#include "features/admin/wallet/wallet_transactions.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>

namespace mirvanto {

namespace {

struct Destination
{
    const char *label;
    const char *icon;
};

// The position is the tab index, so the order must match the addWidget calls in WalletPage. The
// count of three is also written out in setSelected, destinationRect and both event handlers,
// which a fourth entry would have to change too.
constexpr Destination kDestinations[] = {
    {"Home", "home"}, {"Transactions", "receipt_long"}, {"Approve", "verified"}};

} // namespace

WalletNavBar::WalletNavBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("walletNavBar"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

void WalletNavBar::setSelected(int index)
{
    // An index out of range or already selected is dropped, so the signal goes out only on a real
    // change.
    if (index < 0 || index > 2 || index == m_selected) return;
    m_selected = index;
    update();
    // Sent after m_selected is stored, so a slot that asks selected() gets the new index.
    Q_EMIT selectedChanged(index);
}

QRect WalletNavBar::destinationRect(int index) const
{
    const int w = width() / 3;
    // The last destination takes what the division leaves over: a width of 400 gives 133, 133 and
    // 134, with no dead strip at the right edge.
    return QRect(index * w, 0, index == 2 ? width() - 2 * w : w, height());
}

void WalletNavBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), OperationsThemeColors::operationsSurface());
    p.setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
    p.drawLine(rect().topLeft(), rect().topRight());
    const QColor accent = ThemeController::palette().primary;
    for (int i = 0; i < 3; ++i) {
        const QRect r = destinationRect(i);
        const bool on = i == m_selected;
        const QRectF pill(r.center().x() - 30, r.top() + 8, 60, 30);
        if (on) {
            QColor indicator = accent;
            indicator.setAlphaF(0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(indicator);
            p.drawRoundedRect(pill, 15, 15);
        }
        const QString glyph = TilloraIcons::glyph(QLatin1String(kDestinations[i].icon));
        if (on) {
            p.setFont(TilloraIcons::font(24));
            p.setPen(accent);
            p.drawText(pill, Qt::AlignCenter, glyph);
        } else {
            // Unselected destinations show their icon outlined: the glyph's edge, not its fill.
            QPainterPath outline;
            outline.addText(QPointF(0, 0), TilloraIcons::font(24), glyph);
            // addText places the glyph by its baseline at the origin, so the path is moved by the
            // distance between the two centres to sit in the middle of the pill's area.
            outline.translate(pill.center() - outline.boundingRect().center());
            // A selected destination painted earlier in the loop leaves its tinted brush set;
            // without this reset the outline would be filled with it.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(OperationsThemeColors::operationsMuted(), 1.5));
            p.drawPath(outline);
        }
        p.setFont(wallet::pxFont(12, on ? 700 : 500));
        p.setPen(on ? OperationsThemeColors::operationsText()
                    : OperationsThemeColors::operationsMuted());
        p.drawText(QRect(r.left(), r.top() + 40, r.width(), 18), Qt::AlignCenter,
                   QString::fromLatin1(kDestinations[i].label));
    }
}

void WalletNavBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The rectangles do not overlap, so at most one matches; a release outside the bar matches
    // none and changes nothing.
    for (int i = 0; i < 3; ++i)
        if (destinationRect(i).contains(event->position().toPoint())) setSelected(i);
    QWidget::mouseReleaseEvent(event);
}

WalletPage::WalletPage(WalletClock *clock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("walletPage"));
    // Without this the Window colour set below would not be painted behind the page.
    setAutoFillBackground(true);
    // The palette keeps a fixed colour, so the same step is run once now and handed to followTheme
    // for later theme changes.
    const auto paintBackground = [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, OperationsThemeColors::operationsBackground());
        setPalette(pal);
    };
    paintBackground();
    followTheme(this, paintBackground);
    // The tabs take the clock by reference, so a null one is replaced here, once for all three.
    WalletClock &ticks = clock ? *clock : WalletClock::system();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The way back: the bar's button, Escape or Alt+Left.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("walletTopBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 4);
    barRow->setSpacing(8);
    m_back = new TilloraButton(
        tr("Back"), [this] { goBack(); }, TilloraButtonVariant::ghost, QStringLiteral("arrow_back"),
        bar);
    m_back->setObjectName(QStringLiteral("walletBackButton"));
    barRow->addWidget(m_back);
    auto *title =
        new TilloraLabel(tr("Wallet"), tilloraTextStyle(18, 700), TilloraLabel::onSurface(), bar);
    title->setObjectName(QStringLiteral("walletTitle"));
    barRow->addWidget(title);
    barRow->addStretch(1);
    column->addWidget(bar);
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto *shortcut = new QShortcut(key, this);
        // Fires while the focus is on the page or anything inside it, so the keys stay free for
        // other parts of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { goBack(); });
    }

    m_stack = new QStackedWidget(this);
    // All three are built now and live as long as the page: each loads and polls at once.
    m_home = new WalletHomeTab(ticks, m_stack);
    m_transactions = new WalletTransactionsTab(ticks, m_stack);
    m_approvals = new WalletApproveTab(ticks, m_stack);
    // The order of these calls sets the indexes 0, 1 and 2 that the navigation bar sends.
    m_stack->addWidget(m_home);
    m_stack->addWidget(m_transactions);
    m_stack->addWidget(m_approvals);
    column->addWidget(m_stack, 1);
    m_nav = new WalletNavBar(this);
    column->addWidget(m_nav);
    // No first sync is needed: the bar starts at 0 and a QStackedWidget shows the first page added
    // to it.
    connect(m_nav, &WalletNavBar::selectedChanged, m_stack, &QStackedWidget::setCurrentIndex);
}

void WalletPage::goBack()
{
    // Opened over another page: back to it; opened as the only page: to the admin home.
    if (Navigator *nav = Navigator::of(this); nav && nav->canPop()) {
        nav->pop();
        return;
    }
    // Without a root navigator nothing happens and the page stays.
    if (Navigator *root = Navigator::rootOf(this)) root->replaceAll(AppRoutes::kAdmin);
}

int WalletPage::selectedTab() const
{
    return m_stack->currentIndex();
}

void WalletPage::selectTab(int index)
{
    // Goes through the bar rather than the stack; moving the stack directly would leave the old
    // destination highlighted.
    m_nav->setSelected(index);
}

// The page comes without a parent, so the caller has to take ownership of it.
QWidget *createWalletPage()
{
    return new WalletPage();
}

} // namespace mirvanto
