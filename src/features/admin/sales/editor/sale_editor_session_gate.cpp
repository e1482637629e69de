/*
 * Draws the card that stands in for the editor while a new invoice has no cash session, and
 * answers whether one is open. The two parts are independent: the card's buttons only emit
 * signals, leaving the opening and the going back to whoever listens, while hasOpenSession works
 * on the widget it is given and changes nothing on the gate. A caller that wants the card hidden
 * during a check therefore has to call setChecking around it.
 */
#include "features/admin/sales/editor/sale_editor_session_gate.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_surface_colors.h"
#include "shared/ui/tillora_toasts.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A rounded card in the theme's surface colours.
class GateCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The half-pixel inset keeps the 1-pixel border inside the widget: on a card 320 wide the
    // outline runs from 0.5 to 319.5, so the stroke covers 0 to 320 and is not cut off.
    void paintEvent(QPaintEvent *) override
    {
        const TilloraSurfaceColors colors = TilloraSurfaceColors::neutral();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors.border(), 1));
        p.setBrush(colors.surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

SaleEditorSessionGate::SaleEditorSessionGate(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("saleEditorSessionGate"));
    auto *outer = new QVBoxLayout(this);
    // This stretch and the equal one after the card share the spare height, which centres the card
    // vertically.
    outer->addStretch(1);
    m_card = new GateCard(this);
    m_card->setObjectName(QStringLiteral("saleEditorSessionGateCard"));
    m_card->setMaximumWidth(420);
    m_card->setMinimumWidth(320);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    column->addWidget(new TilloraIcon(QStringLiteral("lock_clock"), 44, true, m_card), 0,
                      Qt::AlignHCenter);
    auto *title = new TilloraLabel(QStringLiteral("No Cash Session is open"),
                                   AppTextStyles::title(), TilloraLabel::onSurface(), m_card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = new TilloraLabel(
        QStringLiteral("A new invoice cannot be created until a Cash Session is opened."),
        AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), m_card);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(6);
    // Capturing the bare `this` holds because the button belongs to the card and the card to the
    // gate, so the button cannot outlive it.
    auto *open = new TilloraButton(
        QStringLiteral("Open Session"), [this] { Q_EMIT openSessionRequested(); },
        TilloraButtonVariant::primary, QStringLiteral("play_arrow"), m_card);
    open->setObjectName(QStringLiteral("saleEditorOpenSession"));
    open->setExpanded(true);
    column->addWidget(open);
    auto *back = new TilloraButton(
        QStringLiteral("Back"), [this] { Q_EMIT backRequested(); }, TilloraButtonVariant::ghost,
        QString(), m_card);
    back->setObjectName(QStringLiteral("saleEditorGateBack"));
    back->setExpanded(true);
    column->addWidget(back);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

// Hides the card while the answer is pending, since its title already claims that no session is
// open.
void SaleEditorSessionGate::setChecking(bool checking)
{
    m_checking = checking;
    m_card->setVisible(!checking);
}

// Gives three answers: true, false, or no value when the check gave no clear result, so a caller
// can tell "closed" from "unknown". The context may be destroyed during the check, hence the
// guarded pointer.
QCoro::Task<std::optional<bool>> SaleEditorSessionGate::hasOpenSession(QWidget *context)
{
    QPointer<QWidget> guard(context);
    // The workspace's check: an open session only for a clear answer; it shows its own error
    // for a failed check.
    const std::optional<bool> open = co_await SalesInvoiceSessionGuard::hasOpenSession(guard);
    if (!open) co_return std::nullopt;
    // lastCheckOffline describes the latest check, so it is read straight after the wait. The hint
    // appears only for an open session and a widget that is still visible.
    if (*open && SalesInvoiceSessionGuard::lastCheckOffline() && guard && guard->isVisible())
        showTilloraWarning(guard, QStringLiteral("Offline mode: invoice will be saved locally "
                                                 "and synced later."));
    co_return open;
}

} // namespace mirvanto
