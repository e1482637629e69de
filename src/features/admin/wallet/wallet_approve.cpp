/*
 * Shows the draft transactions page by page and approves a chosen one after a confirmation dialog.
 * bootstrap(), loadMore() and refreshLive() each take a ticket from m_loads before they ask the
 * server, and their rows are used only while that ticket is still the newest, so a late reply
 * cannot overwrite a newer one. approve() takes no ticket: it keeps the id in m_approving for as
 * long as its request runs, which also keeps new polls from starting. The methods change the
 * members first and then call render(), which brings the widgets in line with them.
 */
#include "features/admin/wallet/wallet_approve.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/wallet/wallet_clock.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_kit.h"
#include "features/admin/wallet/wallet_rows.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>

namespace mirvanto {

namespace {

// The fallback stands in for a missing or null value only. An empty string counts as a value and
// goes through lenient::toString().
QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isNull() || value.isUndefined() ? fallback : lenient::toString(value);
}

} // namespace

WalletApproveTab::WalletApproveTab(WalletClock &clock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("walletApproveTab"));
    // Turns null when the tab is destroyed. The callbacks below test it before they touch a
    // member.
    QPointer self(this);
    m_pages = wallet::listPages(
        this, QStringLiteral("Could not load approvals"), QStringLiteral("walletApprove"),
        [this] { bootstrap(); }, QMargins(12, 8, 12, 0));
    QVBoxLayout *column = m_pages.column;
    auto *header = new QHBoxLayout;
    header->addWidget(wallet::label(QStringLiteral("Pending Approvals"), 13, 600, module_kit::muted,
                                    m_pages.list));
    header->addStretch(1);
    auto *refresh =
        new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), [self] {
            if (self) self->bootstrap();
        });
    refresh->setObjectName(QStringLiteral("walletApproveRefresh"));
    header->addWidget(refresh);
    column->addLayout(header);

    m_model = new WalletRowsModel(WalletRowsModel::Kind::Drafts, this);
    // The delegate reports a row number, while approve() works on the row itself. The bound is
    // tested at the press because m_drafts may have become shorter since the row was drawn.
    m_list = makeWalletRowsView(m_model, new WalletRowDelegate([self](int row) {
                                    if (self && row < self->m_drafts.size())
                                        self->approve(self->m_drafts.at(row));
                                }),
                                m_pages.list);
    m_list->setObjectName(QStringLiteral("walletDrafts"));
    column->addWidget(m_list, 1);

    m_empty = new QFrame(m_pages.list);
    m_empty->setObjectName(QStringLiteral("walletNoDrafts"));
    static_cast<QFrame *>(m_empty)->setFrameShape(QFrame::StyledPanel);
    auto *emptyRow = new QVBoxLayout(m_empty);
    emptyRow->setContentsMargins(16, 16, 16, 16);
    emptyRow->addWidget(wallet::label(QStringLiteral("No drafts to approve right now."), 13, 400,
                                      module_kit::muted, m_empty));
    column->addWidget(m_empty);
    column->addStretch(0);

    m_more = wallet::loadMoreButton(QStringLiteral("walletApproveMore"), [self] {
        if (self) self->loadMore();
    });
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    // Room under the end of the list, clear of the navigation bar.
    column->addSpacing(16);

    clock.every(this, kPollMs, [self] {
        if (self) self->refreshLive();
    });
    // Both calls need every widget made above: render() uses the model, the list, the empty box
    // and the button without testing them for null.
    render();
    bootstrap();
}

// Starts over from page 1 and empties the list first. Calling it while another load runs is
// allowed: the new ticket makes the older reply stale.
QCoro::Task<> WalletApproveTab::bootstrap()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    // A loadMore() overtaken by this load leaves at its ticket test without clearing its own flag,
    // so the flag is cleared here. Otherwise the button would stay disabled.
    m_loadingMore = false;
    m_error.clear();
    m_drafts.clear();
    m_page = 1;
    m_nextPage.reset();
    render();
    try {
        QCoro::Task<HttpResponse> call = m_api.listDrafts(1);
        const HttpResponse reply = co_await std::move(call);
        // The tab may be gone or a newer load begun by the time the reply comes. self is tested
        // first because m_loads is itself a member.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        m_drafts.append(read.rows);
        // The page number is counted here; the reply is only asked whether another page follows.
        if (read.hasNext) m_nextPage = 2;
    } catch (...) {
        // A failure also arrives after the wait, so the same test applies: the error of an
        // overtaken load must not show over the newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = wallet::failureText(std::current_exception());
    }
    m_loading = false;
    render();
}

// Adds the next page under the rows already shown. With m_nextPage at 3 and a further page to
// come, it asks for page 3, sets m_page to 3 and m_nextPage to 4.
QCoro::Task<> WalletApproveTab::loadMore()
{
    // One page at a time: a second press while one is asked for would add it twice.
    if (m_loading || m_loadingMore || !m_nextPage) co_return;
    QPointer self(this);
    // Taken only after the guards, since a new ticket makes any running request stale. A poll
    // still under way is dropped this way; its first page would otherwise replace the longer list.
    const int ticket = m_loads.next();
    const int page = *m_nextPage;
    m_loadingMore = true;
    render();
    try {
        QCoro::Task<HttpResponse> call = m_api.listDrafts(page);
        const HttpResponse reply = co_await std::move(call);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        m_drafts.append(read.rows);
        m_page = page;
        if (read.hasNext)
            m_nextPage = page + 1;
        else
            m_nextPage.reset();
    } catch (...) {
        // Silent: the same page can be asked for again.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
    }
    // Reached after a failure too. m_nextPage is then unchanged, so the button comes back for the
    // same page.
    m_loadingMore = false;
    render();
}

// Reads page 1 again without the loading page. The reply replaces the list instead of being merged
// into it, so pages added by loadMore() leave the list and m_nextPage starts again at 2.
QCoro::Task<> WalletApproveTab::refreshLive()
{
    // A tick is skipped, not queued, while a request that changes the list is running; the next
    // tick tries again.
    if (m_polling || m_loading || m_loadingMore || !m_approving.isEmpty()) co_return;
    QPointer self(this);
    const int ticket = m_loads.next();
    m_polling = true;
    try {
        QCoro::Task<HttpResponse> call = m_api.listDrafts(1);
        const HttpResponse reply = co_await std::move(call);
        // Only the tab's life is tested here. Leaving on a stale ticket as well would skip the
        // reset of m_polling below, and no later poll would start.
        if (!self) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        if (m_loads.isCurrent(ticket)) {
            m_drafts = read.rows;
            m_page = 1;
            m_nextPage = read.hasNext ? std::optional<int>(2) : std::nullopt;
            // A failed load does not stop the polls, so a successful one also takes the tab from
            // the failure page back to the list.
            m_error.clear();
            render();
        }
    } catch (...) {
        if (!self) co_return;
    }
    m_polling = false;
}

// Gives true only when the dialog is accepted; any other way of closing it counts as no. The row
// is read before the wait, while the texts are built.
QCoro::Task<bool> WalletApproveTab::confirmApprove(const QJsonObject &row)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *question = wallet::label(QStringLiteral("Ma hubtaa inaad ansixinayso macaamilkan?"), 14,
                                     400, module_kit::text, content);
    question->setWordWrap(true);
    column->addWidget(question);
    auto *box = new QFrame(content);
    box->setObjectName(QStringLiteral("walletConfirmDetails"));
    // The selector has to match the object name set above. Selecting by name also keeps the border
    // off the labels inside, which are frames as well.
    module_kit::themedSheet(box, [] {
        return QStringLiteral("#walletConfirmDetails { border: 1px solid %1; "
                              "border-radius: 10px; background: %2; }")
            .arg(OperationsThemeColors::operationsBorder().name(),
                 OperationsThemeColors::operationsTableHeader().name());
    });
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    const QStringList texts{
        QStringLiteral("Type: ") + textOr(row.value(QStringLiteral("txn_type")), QString()),
        QStringLiteral("Ref: ") +
            textOr(row.value(QStringLiteral("reference")), QStringLiteral("-")),
        QStringLiteral("Amount: ") + wallet::plainAmountLine(row),
        QStringLiteral("Created: ") + textOr(row.value(QStringLiteral("created_at")), QString())};
    for (const QString &text : texts) {
        QLabel *line = wallet::label(text, 13, 400, module_kit::text, box);
        line->setWordWrap(true);
        lines->addWidget(line);
    }
    column->addWidget(box);

    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("Confirm Approval");
    options.icon = QStringLiteral("verified");
    options.content = content;
    auto *cancel = new TilloraButton(QStringLiteral("Cancel"), nullptr);
    cancel->setVariant(TilloraButtonVariant::ghost);
    cancel->setObjectName(QStringLiteral("walletConfirmCancel"));
    auto *yes = new TilloraButton(QStringLiteral("Approve"), nullptr);
    yes->setObjectName(QStringLiteral("walletConfirmApprove"));
    options.actions = {cancel, yes};
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("walletConfirmApproval"));
    // The buttons are made before the dialog because its options need them, so their handlers can
    // be set only now that there is a dialog to close.
    cancel->setOnPressed([dialog] { dialog->reject(); });
    yes->setOnPressed([dialog] { dialog->accept(); });
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await std::move(closing);
    co_return result == QDialog::Accepted;
}

// Takes the row by value: the coroutine keeps its own copy while the dialog and the request are
// open, whatever happens to m_drafts in the meantime.
QCoro::Task<> WalletApproveTab::approve(QJsonObject row)
{
    const QJsonValue idValue = row.value(QStringLiteral("id"));
    // Accepts whole JSON numbers only: 5 passes, 5.5 becomes 5 and no longer matches, and the text
    // "5" is not a number. A refused id ends the call without a message.
    if (!idValue.isDouble() || idValue.toDouble() != double(qint64(idValue.toDouble()))) co_return;
    const qint64 id = qint64(idValue.toDouble());
    if (m_approving.contains(id)) co_return;
    QPointer self(this);
    QCoro::Task<bool> asking = confirmApprove(row);
    const bool yes = co_await std::move(asking);
    // The id is tested a second time because another call for the same draft may have been
    // confirmed while this question was open.
    if (!self || !yes || m_approving.contains(id)) co_return;
    // Set before the request goes out, so that a second press and the next poll already find it.
    m_approving.insert(id);
    render();
    try {
        QCoro::Task<HttpResponse> call = m_api.approveTxn(id);
        const HttpResponse reply = co_await std::move(call);
        if (!self) co_return;
        QJsonObject updated;
        const QJsonValue body = reply.json();
        // An object in the reply is taken as the new state of the row. With any other body the row
        // as it was confirmed is used, marked as approved.
        if (body.isObject()) {
            updated = body.toObject();
        } else {
            updated = row;
            updated.insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
        }
        // The draft is looked up by id, not by position, since the list may have been replaced
        // during the wait. If it is no longer there, nothing is changed.
        for (QJsonObject &draft : m_drafts) {
            if (draft.value(QStringLiteral("id")) != idValue) continue;
            // Merges key by key: fields the reply does not carry keep their old values. The status
            // is then set to APPROVED whatever the reply says, and the row stays in the list until
            // a later load replaces it.
            for (auto it = updated.begin(); it != updated.end(); ++it)
                draft.insert(it.key(), it.value());
            draft.insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
            break;
        }
        TilloraSnackBar bar = tilloraSnackBar(QStringLiteral("Transaction approved successfully"));
        bar.background = theme_role::success();
        bar.durationMs = 2000;
        showTilloraSnackBar(this, bar);
    } catch (...) {
        if (!self) co_return;
        showTilloraSnackBar(this, tilloraSnackBar(QStringLiteral("Failed: ") +
                                                      wallet::failureText(std::current_exception()),
                                                  true));
    }
    // Runs after success and failure alike. An id left behind would hold off every poll and block
    // another attempt at this draft.
    m_approving.remove(id);
    render();
}

// Nothing below runs when showListPage() returns false; the list widgets then keep their last
// state. Otherwise the list and the empty box exclude each other, and the button shows only while
// a further page is known.
void WalletApproveTab::render()
{
    if (!wallet::showListPage(m_pages, m_loading, m_error)) return;
    m_model->setApproving(m_approving);
    m_model->setRows(m_drafts);
    m_list->setVisible(!m_drafts.isEmpty());
    m_empty->setVisible(m_drafts.isEmpty());
    m_more->setVisible(m_nextPage.has_value());
    m_more->setEnabled(!m_loadingMore);
}

} // namespace mirvanto
