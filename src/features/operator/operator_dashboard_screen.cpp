/*
 * Builds the operator's home once, in the constructor: a fixed bar above a scrolling column of
 * tiles made from kCards. A tile holds its texts as child labels and paints its box and both
 * glyphs itself. The session drives the rest: followSession() puts the role into the chip at
 * construction and after each stateChanged, while logout() ends the session and then sends the
 * navigator to the landing route.
 */
#include "features/operator/operator_dashboard_screen.h"

#include "core/theme/theme_controller.h"
#include "features/auth/auth_notifier.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

struct OperatorCard
{
    const char *icon;
    const char *title;
    const char *subtitle;
    const char *objectName;
};

const OperatorCard kCards[] = {
    {"calculate", "Cash Session", "Open/Close, over/short", "operatorCashSessionCard"},
    {"payments", "Money Transactions", "Receipts / Payments / Transfers",
     "operatorMoneyTransactionsCard"},
    {"currency_exchange", "FX Transfers", "Multi-currency support", "operatorFxTransfersCard"},
    {"assessment", "Shift Report", "Expected vs counted", "operatorShiftReportCard"},
};

// A list card: leading icon in the primary colour, bold title, subtitle, trailing chevron.
class CardTile : public QWidget
{
public:
    CardTile(const OperatorCard &card, QWidget *parent)
        : QWidget(parent)
        , m_icon(QLatin1String(card.icon))
    {
        setObjectName(QLatin1String(card.objectName));
        setMinimumHeight(72);
        auto *layout = new QHBoxLayout(this);
        // The left margin comes to 56 px: 16 before the icon, 24 for the icon and 16 after it. No
        // child widget holds that space, as paintEvent() draws the icon there, so a new icon size
        // or position must be changed in both places.
        layout->setContentsMargins(16 + 24 + 16, 12, 16, 12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new TilloraLabel(QObject::tr(card.title), tilloraTextStyle(15, 700),
                                       TilloraLabel::onSurface(), this);
        title->setObjectName(QStringLiteral("operatorCardTitle"));
        texts->addWidget(title);
        texts->addWidget(new TilloraLabel(QObject::tr(card.subtitle), tilloraTextStyle(13, 400),
                                          TilloraLabel::onSurfaceVariant(), this));
        layout->addLayout(texts, 1);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours are read at each paint and not stored, so a repaint is enough for the box and
        // glyphs to take on a changed theme.
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box lies one pixel inside the widget because a 1 px pen straddles its path; on the
        // very edge, half of the border would be clipped.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        paintBoxShadow(p, box, 12, QColor(15, 23, 42, 18), QPointF(0, 2), 6);
        p.setPen(QPen(colors.outlineVariant, 1));
        p.setBrush(colors.surface);
        p.drawRoundedRect(box, 12, 12);
        // Centred on the actual height: at the minimum of 72 px the icon starts at y = 24, and at
        // 80 px it starts at 28.
        paintGlyph(p, QRectF(16, (height() - 24) / 2.0, 24, 24), m_icon,
                   ThemeController::theme().scheme.primary, 24);
        paintGlyph(p, QRectF(width() - 16 - 24, (height() - 24) / 2.0, 24, 24),
                   QStringLiteral("chevron_right"), colors.onSurfaceVariant, 24);
    }

private:
    QString m_icon;
};

} // namespace

OperatorDashboardScreen::OperatorDashboardScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("operatorDashboard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("operatorTopBar"));
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 8, 0);
    auto *title = new TilloraLabel(QStringLiteral("Mirvanto \u2022 Operator"),
                                   tilloraTextStyle(18, 600), TilloraLabel::onSurface(), bar);
    title->setObjectName(QStringLiteral("operatorTitle"));
    barLayout->addWidget(title);
    barLayout->addStretch(1);
    m_roleChip = new QLabel(bar);
    m_roleChip->setObjectName(QStringLiteral("operatorRoleChip"));
    m_roleChip->setFont(tilloraFont(11, 600));
    barLayout->addWidget(m_roleChip, 0, Qt::AlignVCenter);
    // The task returned by logout() is dropped here; the coroutine starts at once and carries on
    // without it after the first wait.
    m_logout = new TilloraIconButton(
        QStringLiteral("logout"), tr("Logout"), [this] { logout(); }, bar);
    m_logout->setObjectName(QStringLiteral("operatorLogoutButton"));
    barLayout->addWidget(m_logout, 0, Qt::AlignVCenter);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 16, 16, 16);
    listLayout->setSpacing(10);
    for (const auto &card : kCards)
        listLayout->addWidget(new CardTile(card, list));
    // Takes up the spare height, so a few cards in a tall window stay at the top and are not
    // spread out.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    module_kit::themedSheet(m_roleChip, [] {
        return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; "
                              "padding: 3px 10px; }")
            .arg(cssColor(withAlpha(ThemeController::theme().scheme.primary, 0.12)),
                 cssColor(TilloraKitColors::current().onSurface));
    });
    // The signal only tells of later changes, so the direct call below fills the chip for the
    // session as it is now. With this as context, the connection ends when the screen is
    // destroyed.
    connect(authProvider(), &AuthNotifier::stateChanged, this, [this] { followSession(); });
    followSession();
}

QString OperatorDashboardScreen::roleChipText() const
{
    return m_roleChip->text();
}

void OperatorDashboardScreen::followSession()
{
    const auto &role = authProvider()->state().role;
    // A role "platform_operator" shows as "PLATFORM_OPERATOR"; a session without a role shows the
    // fixed word.
    m_roleChip->setText(role ? role->toUpper() : QStringLiteral("OPERATOR"));
}

QCoro::Task<> OperatorDashboardScreen::logout()
{
    // The screen can be destroyed while the logout is awaited. The guarded pointer then turns
    // null, and the coroutine ends before it touches this again.
    QPointer self(this);
    co_await authProvider()->logout();
    if (!self) co_return;
    if (auto *nav = Navigator::of(this)) nav->replaceAll(AppRoutes::kLanding);
}

} // namespace mirvanto
