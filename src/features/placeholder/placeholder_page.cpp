/*
 * Shows a centred title and note for a route, with buttons that depend on the situation. The
 * constructor builds everything but leaves Back hidden, since its visibility is a matter of the
 * navigator's stack and is settled in showEvent(). Logout exists only when the options ask for it;
 * it runs signOut(), which waits for the session to end before replacing the stack with the
 * landing route.
 */
#include "features/placeholder/placeholder_page.h"

#include "core/theme/app_text_styles.h"
#include "features/auth/auth_notifier.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Puts the box a little above the middle: the stretches of 1 and 2 share the spare height, so 300
// px left over become 100 above and 200 below. The caller receives the box as parent for its
// widgets and, through `column`, the layout to add them to.
QWidget *centredColumn(QWidget *page, QVBoxLayout **column)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *box = new QWidget(page);
    box->setMaximumWidth(520);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(8);
    // Centred, and as wide as it may be, so its lines do not wrap early.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The factor of 100 against 1 on either side gives the box nearly all the width until it
    // reaches its 520 px maximum; beyond that the two equal stretches share the rest and keep it
    // centred.
    row->addWidget(box, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    return box;
}

TilloraLabel *centredLabel(const QString &text, const TilloraTextStyle &style,
                           TilloraLabel::ColorRole color, QWidget *parent)
{
    auto *label = new TilloraLabel(text, style, std::move(color), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent)
    : PlaceholderPage(title, Options{}, parent)
{}

PlaceholderPage::PlaceholderPage(const QString &title, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_detail(options.detail)
{
    setObjectName(QStringLiteral("placeholderPage"));
    QVBoxLayout *column = nullptr;
    QWidget *box = centredColumn(this, &column);

    auto *heading = centredLabel(title, AppTextStyles::title(), TilloraLabel::onSurface(), box);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    column->addWidget(heading);
    // Words for the user; the route's own details (detail()) are for the log and tests only.
    auto *note = centredLabel(tr("%1 is coming to Mirvanto soon.").arg(title),
                              AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), box);
    note->setObjectName(QStringLiteral("placeholderNote"));
    column->addWidget(note);
    setAccessibleDescription(m_detail);
    column->addSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_back = new TilloraButton(
        tr("Back"),
        [this] {
            if (auto *nav = Navigator::of(this)) nav->pop();
        },
        TilloraButtonVariant::outline, QStringLiteral("arrow_back"), box);
    m_back->setObjectName(QStringLiteral("placeholderBackButton"));
    m_back->hide();
    buttons->addWidget(m_back);
    // Without this option m_logout stays null. signOut() uses it unchecked, which holds because
    // this button is its one caller.
    if (options.signOut) {
        m_logout = new TilloraButton(
            tr("Logout"), [this] { signOut(); }, TilloraButtonVariant::outline,
            QStringLiteral("logout"), box);
        m_logout->setObjectName(QStringLiteral("placeholderLogoutButton"));
        buttons->addWidget(m_logout);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

void PlaceholderPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const Navigator *nav = Navigator::of(this);
    // Back needs a page to return to, and this page must be the current one or lie inside it, as
    // when it is wrapped in another widget. The check runs again at each show, so a changed stack
    // is taken into account.
    m_back->setVisible(nav && nav->canPop() && nav->currentPage() &&
                       (nav->currentPage() == this || nav->currentPage()->isAncestorOf(this)));
}

QCoro::Task<> PlaceholderPage::signOut()
{
    // Leaving the page during the wait may destroy it, so the pointer is tested before the
    // navigator is looked up from this.
    QPointer self(this);
    m_logout->setLoading(true);
    co_await authProvider()->logout();
    if (!self) co_return;
    if (auto *nav = Navigator::of(this)) nav->replaceAll(AppRoutes::kLanding);
}

} // namespace mirvanto
