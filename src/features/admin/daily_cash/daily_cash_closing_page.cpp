/*
 * Shows the list of cash counts with a floating button over it, and runs the dialog for a new
 * count as a coroutine. The button and the list's own callback both lead to openNewCountDialog,
 * which checks the right, waits for the dialog and then, whatever its result, replaces the list.
 * The button lies outside the layout, so placeFab positions it by hand and buildList raises it
 * above each new list.
 */
#include "features/admin/daily_cash/daily_cash_closing_page.h"

#include "features/admin/daily_cash/daily_cash_count_list_page.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "features/admin/daily_cash/daily_count_page.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace mirvanto {

using namespace daily_cash_ui;

namespace {

// An already finished task. The list's callback has to return a task even when the page is gone.
QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

DailyCashSessionClosingPage::DailyCashSessionClosingPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dailyCashClosingPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    module_kit::themedSheet(this, [] {
        return QStringLiteral("#dailyCashClosingPage { background: %1; }")
            .arg(css(OperationsThemeColors::operationsBackground()));
    });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Runs while m_fab is still null, hence the check in buildList; the button made afterwards
    // lies on top by itself.
    buildList();
    QPointer self(this);
    m_fab = new TilloraButton(
        QStringLiteral("New Session Closing"),
        [self] {
            if (self) self->openNewCountDialog();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), this);
    m_fab->setObjectName(QStringLiteral("closingPageNew"));
    m_fab->setToolTip(QStringLiteral("New Session Closing"));
    m_fab->hide();
}

bool DailyCashSessionClosingPage::mayCount() const
{
    return SalesAccessScope::of(this)->can(QStringLiteral("dailycash.count.create"));
}

void DailyCashSessionClosingPage::buildList()
{
    if (m_list) {
        m_column->removeWidget(m_list);
        m_list->hide();
        // Deleted later, not at once: the rebuild can follow from the old list's own callback,
        // whose code may still be running.
        m_list->deleteLater();
    }
    QPointer self(this);
    m_list = new DailyCashCountListPage(
        [self]() { return self ? self->openNewCountDialog() : nothing(); }, this);
    m_list->setProperty("rebuildKey", m_rebuild);
    m_column->addWidget(m_list);
    // A new child widget is stacked above its siblings and would otherwise cover the button.
    if (m_fab) m_fab->raise();
}

QSize DailyCashSessionClosingPage::dialogMaximum(const QSize &screen)
{
    const bool narrow = screen.width() < 600;
    const int width = narrow ? screen.width() - 18 : qBound(720, screen.width(), 980);
    const int height = int(screen.height() * (narrow ? 0.92 : 0.86));
    return QSize(qMin(width, screen.width() - 16), qMin(height, screen.height() - 16));
}

QCoro::Task<> DailyCashSessionClosingPage::openNewCountDialog()
{
    QPointer self(this);
    // Asked again here because the list's callback also arrives this way, and the button's
    // visibility is only refreshed on show and resize.
    if (!mayCount()) {
        showTilloraWarning(
            this, QStringLiteral("You do not have permission to create Daily Cash counts."));
        co_return;
    }
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("newCountDialog"));
    dialog->setFillWidth(true);
    dialog->setMaximumCardSize([](const QSize &w) { return dialogMaximum(w); });
    const bool narrow = dialog->hostSize().width() < 600;
    auto *col = new QVBoxLayout(dialog->card());
    col->setContentsMargins(8, 0, 8, 8);
    auto *header = new QWidget(dialog->card());
    header->setFixedHeight(42);
    auto *hr = new QHBoxLayout(header);
    hr->setContentsMargins(40, 0, 0, 0);
    QLabel *title = label(QStringLiteral("Session Closing"), narrow ? 16 : 18, 600, {}, header);
    title->setAlignment(Qt::AlignCenter);
    hr->addWidget(title, 1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [dialog] { dialog->reject(); }, header);
    close->setObjectName(QStringLiteral("newCountDialogClose"));
    hr->addWidget(close);
    col->addWidget(header);
    auto *editor = new DailyCountPage(dialog->card());
    col->addWidget(editor, 1);
    // A save or approval under way keeps the dialog, and what was counted, on screen.
    connect(editor, &DailyCountPage::busyChanged, dialog, [dialog, close](bool busy) {
        dialog->setBusy(busy);
        close->setEnabled(!busy);
    });
    // The editor takes the dialog's whole height, not just what its first rows ask for.
    auto fit = [editor](const QSize &host) {
        // Takes off the header's fixed 42 and 16 more for spacing: a host of 1200 by 1000 gives
        // 860 - 42 - 16 = 802. Small hosts stop at 200.
        editor->setMinimumHeight(qMax(200, dialogMaximum(host).height() - 42 - 16));
    };
    fit(dialog->hostSize());
    connect(dialog, &TilloraDialogShell::hostResized, editor, fit);
    QCoro::Task<int> shown = awaitDialog(dialog);
    co_await shown;
    // The page may have been destroyed while the dialog was open, so no member is touched before
    // this check.
    if (!self) co_return;
    // Raised before buildList, which stamps the new list with the counter.
    ++m_rebuild;
    buildList();
}

void DailyCashSessionClosingPage::placeFab()
{
    if (!m_fab) return;
    m_fab->setVisible(mayCount());
    const bool extended = width() >= kExtendedFabWidth;
    // Set before sizeHint is read, since the hint depends on the label. Below 620 the button is a
    // 48 pixel square: on a page 500 wide its x is 500 - 48 - 20 = 432.
    m_fab->setLabel(extended ? QStringLiteral("New Session Closing") : QString());
    const QSize hint = extended ? m_fab->sizeHint() : QSize(48, 48);
    m_fab->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(),
                       hint.height());
    m_fab->raise();
}

void DailyCashSessionClosingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

void DailyCashSessionClosingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The right may have changed while the page was hidden, so visibility is settled again along
    // with the position.
    placeFab();
}

} // namespace mirvanto
