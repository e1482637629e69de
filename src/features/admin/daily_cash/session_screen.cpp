/*
 * Shows the session history over the whole screen with a "New Session" button floating over its
 * bottom right corner. The history sits in the layout; the button is placed by hand each time the
 * screen is shown or resized, and that is also when the user's right to create sessions is read.
 * Pressing it starts a coroutine that checks the right once more, builds a modal sheet around the
 * new-session tab and stays suspended until the sheet closes.
 */
#include "features/admin/daily_cash/session_screen.h"

#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/daily_cash/new_session_tab.h"
#include "features/admin/daily_cash/session_history_tab.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace mirvanto {

using namespace daily_cash_ui;

SessionScreen::SessionScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sessionScreen"));
    // A plain QWidget subclass paints the background of a style sheet only with this attribute
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    module_kit::themedSheet(this, [] {
        return QStringLiteral("#sessionScreen { background: %1; }")
            .arg(css(OperationsThemeColors::operationsBackground()));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_history = new SessionHistoryTab(this);
    column->addWidget(m_history);
    QPointer self(this);
    m_fab = new TilloraButton(
        QStringLiteral("New Session"),
        [self] {
            if (self) self->openNewSession();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), this);
    m_fab->setObjectName(QStringLiteral("sessionScreenNew"));
    // Hidden until showEvent() runs placeFab(), which shows the button only to users with the
    // right.
    m_fab->hide();
}

bool SessionScreen::mayCreate() const
{
    return SalesAccessScope::of(this)->canCreateDailyCashSessions();
}

void SessionScreen::placeFab()
{
    if (!m_fab) return;
    m_fab->setVisible(mayCreate());
    const QSize hint = m_fab->sizeHint();
    // Keeps a 20 px gap to the right and bottom edges: on a 1000 x 700 screen a 160 x 40 button
    // lands at 820, 640.
    m_fab->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(),
                       hint.height());
    // The history is a sibling covering the same area, so the button has to be lifted above it.
    m_fab->raise();
}

void SessionScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

void SessionScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeFab();
}

QCoro::Task<> SessionScreen::openNewSession()
{
    if (!mayCreate()) {
        showTilloraWarning(
            this, QStringLiteral("You do not have permission to open Daily Cash sessions."));
        co_return;
    }
    auto *sheet = new TilloraDialogShell(this);
    sheet->setObjectName(QStringLiteral("newSessionSheet"));
    sheet->setFillWidth(true);
    // A 1200 x 800 window gives a card of at most 900 x 544; below 916 px of width the card keeps
    // 16 px less than the window.
    sheet->setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(w.width() - 16, 900), int(w.height() * 0.68)); });
    auto *col = new QVBoxLayout(sheet->card());
    col->setContentsMargins(16, 10, 10, 0);
    auto *titleRow = new QHBoxLayout;
    QLabel *title = label(QStringLiteral("New Session"), 16, 600, {}, sheet->card());
    title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [sheet] { sheet->reject(); },
        sheet->card());
    close->setObjectName(QStringLiteral("newSessionSheetClose"));
    titleRow->addWidget(close);
    col->addLayout(titleRow);
    auto *divider = new TilloraDivider(Qt::Horizontal, 0, sheet->card());
    col->addWidget(divider);
    auto *tab = new NewSessionTab(sheet->card());
    col->addWidget(tab, 1);
    // The sheet stands 68 % of the window high whatever the tab holds: the tab takes what the
    // title and the divider leave of it.
    auto fit = [tab, col, titleRow, divider](const QSize &host) {
        // With an 800 px host and 70 px above the tab, the tab gets 544 - 70 = 474 px. The floor
        // of 160 px takes over in low windows.
        const int above = col->contentsMargins().top() + titleRow->sizeHint().height() +
                          std::max(divider->sizeHint().height(), divider->minimumHeight()) +
                          2 * col->spacing();
        tab->setMinimumHeight(qMax(160, int(host.height() * 0.68) - above));
    };
    // Sized once before the sheet is shown, then again whenever the host is resized; the tab as
    // context ends the connection with it.
    fit(sheet->hostSize());
    connect(sheet, &TilloraDialogShell::hostResized, tab, fit);
    QCoro::Task<int> shown = awaitDialog(sheet);
    co_await shown;
}

} // namespace mirvanto
