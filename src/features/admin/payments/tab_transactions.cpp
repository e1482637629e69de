/*
 * Shows transactions in a scrolling list, loads them page by page, and lets the user add or
 * approve one. A refresh takes a new ticket, loads the accounts, then clears the list and loads
 * page 1; further pages follow as the end of the list comes near. A page that arrives after the
 * tab is gone, or after a newer refresh took its ticket, is dropped, so overlapping loads do not
 * mix. The model answers roles from rows and accounts, and the delegate paints them and reports
 * button clicks back to the tab. render() turns the loading flag, error, row count and next page
 * into what is visible.
 */
#include "features/admin/payments/tab_transactions.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/payments/approve_dialog.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/payments/payments_list_states.h"
#include "features/admin/payments/txn_dialog.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_branch_change_listener.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>

namespace mirvanto {

namespace {

// Sizes are in pixels, not points, because paintRow places its text at fixed pixel offsets.
QFont pxFont(int px, int weight)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A transaction line: the receipt mark, the title, the path with its time, the amounts, and
// "Verified" or an "Approve" button at the end.
class TransactionRowDelegate : public PaymentsRowDelegate
{
public:
    TransactionRowDelegate(std::function<void(int)> onApprove, QObject *parent)
        : PaymentsRowDelegate(78, parent)
        , m_onApprove(std::move(onApprove))
    {}

    // Used both to paint the button and to test clicks, so the two cannot drift apart. For a row
    // at 0,0 that is 400 wide and 78 high, right() is 399 and the centre is at y 38, which gives x
    // 275 to 386 and y 18 to 57.
    static QRect approveRect(const QRect &row)
    {
        return QRect(row.right() - 12 - 112, row.center().y() - 20, 112, 40);
    }

    void paintRow(QPainter *p, const QRect &r, const QModelIndex &index) const override
    {
        const QJsonObject row = index.data(TransactionsModel::RowRole).toJsonObject();
        const QString type = index.data(TransactionsModel::TypeRole).toString();
        const QColor mark = type == QStringLiteral("PAYMENT")   ? theme_role::danger()
                            : type == QStringLiteral("RECEIPT") ? theme_role::success()
                                                                : ThemeController::palette().icon;
        p->setFont(TilloraIcons::font(24));
        p->setPen(mark);
        p->drawText(QRect(r.left() + 12, r.top(), 32, r.height()), Qt::AlignCenter,
                    TilloraIcons::glyph(QStringLiteral("receipt")));
        const bool approved = index.data(TransactionsModel::ApprovedRole).toBool();
        // Space kept free at the right end. In a 400 wide row awaiting approval the text gets 399
        // - 136 - 56 = 207 pixels and ends at x 262, short of the button at 275; an approved row
        // gets 233 and ends at 288, short of the badge at 299. Moving the button or the badge
        // means changing these numbers too.
        const int trailing = approved ? 110 : 136;
        const int left = r.left() + 56;
        const int width = r.right() - trailing - left;
        const QFont line = pxFont(12, 400);
        p->setFont(line);
        p->setPen(OperationsThemeColors::operationsText());
        const QFontMetrics fm(line);
        p->drawText(QRect(left, r.top() + 10, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(TransactionsModel::TitleRole).toString(),
                                  Qt::ElideRight, width));
        p->drawText(QRect(left, r.top() + 29, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(TransactionsModel::DetailRole).toString(),
                                  Qt::ElideRight, width));
        txn_display::paintRuns(p, txn_display::amountRuns(row), left, r.top() + 50, width);
        if (approved) {
            p->setFont(TilloraIcons::font(16));
            p->setPen(theme_role::success());
            const QRect badge(r.right() - 100, r.center().y() - 10, 20, 20);
            p->drawText(badge, Qt::AlignCenter, TilloraIcons::glyph(QStringLiteral("verified")));
            p->setFont(pxFont(13, 500));
            p->setPen(OperationsThemeColors::operationsText());
            p->drawText(QRect(badge.right() + 6, badge.top(), 80, 20),
                        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Verified"));
        } else {
            const QRect button = approveRect(r);
            p->setPen(Qt::NoPen);
            p->setBrush(ThemeController::palette().buttonBackground);
            p->drawRoundedRect(button, 10, 10);
            const QColor fg = ThemeController::palette().buttonForeground;
            p->setFont(TilloraIcons::font(18));
            p->setPen(fg);
            p->drawText(QRect(button.left() + 12, button.top(), 20, button.height()),
                        Qt::AlignCenter, TilloraIcons::glyph(QStringLiteral("verified")));
            p->setFont(pxFont(13, 600));
            p->drawText(button.adjusted(36, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Approve"));
        }
    }

    // The button is only painted, so its clicks are found here by comparing the release position
    // with approveRect. Approved rows have no button and are passed over.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        if (index.data(TransactionsModel::ApprovedRole).toBool()) return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!approveRect(option.rect).contains(mouse->position().toPoint())) return false;
        const int row = index.row();
        // Queued so that the dialog opens after the view has finished with this mouse event. With
        // the delegate as context, the call is dropped if the delegate is destroyed first.
        QTimer::singleShot(0, this, [this, row] { m_onApprove(row); });
        return true;
    }

private:
    std::function<void(int)> m_onApprove;
};

} // namespace

// ---- Model --------------------------------------------------------------------------------

TransactionsModel::TransactionsModel(QObject *parent)
    : PaymentsRowsModel(parent)
{}

void TransactionsModel::setAccounts(const QList<QJsonObject> &accounts)
{
    m_accounts = accounts;
    // The detail line is built from the accounts, so rows already listed must be read again. With
    // no rows, index(0) would be invalid and there is nothing to repaint.
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void TransactionsModel::prependRow(const QJsonObject &row)
{
    beginInsertRows({}, 0, 0);
    m_rows.prepend(row);
    endInsertRows();
}

void TransactionsModel::replaceRow(int i, const QJsonObject &row)
{
    // An index outside the list is ignored; only an existing row is replaced.
    if (i < 0 || i >= m_rows.size()) return;
    m_rows[i] = row;
    Q_EMIT dataChanged(index(i), index(i));
}

QVariant TransactionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return txn_display::titleLine(row);
    case DetailRole:
        return txn_display::detailLine(m_accounts, row);
    case ApprovedRole:
        return txn_display::isApproved(row);
    case TypeRole:
        // A missing or non-text type becomes an empty string, which the delegate draws in the
        // plain icon colour.
        return row.value(QStringLiteral("txn_type")).toString();
    case RowRole:
        return row;
    default:
        return {};
    }
}

// ---- Tab ----------------------------------------------------------------------------------

TransactionsTab::TransactionsTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("transactionsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks below may run after the tab is destroyed, so they hold a guarded pointer and
    // do nothing once it is null. The tasks they start are not awaited: a QCoro task runs from the
    // moment it is called and goes on when its handle is dropped.
    QPointer self(this);
    const auto refreshNow = [self] {
        if (self) self->refresh();
    };
    const auto createNow = [self] {
        if (self) self->openCreate();
    };

    auto *create =
        toolbarButton(QStringLiteral("New Transaction"), createNow, TilloraButtonVariant::primary,
                      QStringLiteral("add"), QStringLiteral("newTransactionButton"));
    m_toolbar = paymentsToolbar(this, QMargins(12, 8, 12, 8), create,
                                QStringLiteral("transactionsRefresh"), refreshNow);
    column->addWidget(m_toolbar);

    m_pages = paymentsListPages(this, QStringLiteral("Loading transactions..."),
                                QStringLiteral("Could not load transactions"),
                                QStringLiteral("transactions"), refreshNow, QString(), 0);
    QVBoxLayout *listColumn = m_pages.column;
    m_model = new TransactionsModel(this);
    m_list = paymentsListView(m_pages.list, QStringLiteral("transactionsList"), m_model);
    m_list->setItemDelegate(new TransactionRowDelegate(
        [self](int row) {
            // The click arrives one turn of the event loop late and the rows may have been cleared
            // by then, so the row number is checked again.
            if (self && row < self->m_model->rowCount()) self->approve(self->m_model->row(row));
        },
        m_list));
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling is one trigger for the next page; the other is the check queued after each page
    // has loaded.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { maybeFetchMore(); });
    TilloraPullRefresh::install(m_list, refreshNow, [self] { return self && self->m_loading; });
    listColumn->addWidget(m_list, 1);
    auto *barHolder = new QWidget(m_pages.list);
    auto *barRow = new QHBoxLayout(barHolder);
    barRow->setContentsMargins(12, 6, 12, 6);
    m_moreBar = new TilloraLoadingBar(2, std::nullopt, barHolder);
    m_moreBar->setObjectName(QStringLiteral("transactionsMoreBar"));
    barRow->addWidget(m_moreBar);
    listColumn->addWidget(barHolder);
    column->addWidget(m_pages.states.stack, 1);

    m_fabRefresh = floatingButton(QStringLiteral("Refresh"), QStringLiteral("refresh"), 40,
                                  refreshNow, this, QStringLiteral("transactionsFabRefresh"));
    m_fabAdd = floatingButton(QStringLiteral("New Txn"), QStringLiteral("add"), 56, createNow, this,
                              QStringLiteral("transactionsFabAdd"));

    new TilloraBranchChangeListener(this, refreshNow);
    // Needs the toolbar, pages, loading line and floating buttons, so it comes after all of them
    // are built. The first load is queued and starts once the event loop runs.
    render();
    QTimer::singleShot(0, this, refreshNow);
}

QCoro::Task<> TransactionsTab::refresh()
{
    QPointer self(this);
    // Taking a new ticket makes loads still under way outdated. It is also stored, because
    // fetchMore works under the ticket of the refresh whose list it extends.
    m_ticket = m_loads.next();
    const int ticket = m_ticket;
    // Loading from the accounts on: a pull meanwhile asks for nothing more.
    m_loading = true;
    QCoro::Task<> accounts = loadAccounts(ticket);
    co_await std::move(accounts);
    // self is tested first, here and after the other awaits, because m_loads belongs to the tab
    // and must not be touched once the tab is gone.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    QCoro::Task<> rows = fetch(ticket);
    co_await std::move(rows);
}

QCoro::Task<> TransactionsTab::loadAccounts(int ticket)
{
    QPointer self(this);
    // Declared outside the try so that pages read before a failure are kept: if page 3 fails, the
    // accounts of pages 1 and 2 are still used.
    QList<QJsonObject> accounts;
    try {
        // Every page, so an account late in the alphabet is named and offered too.
        for (int page = 1; page <= kAccountPageLimit; ++page) {
            QCoro::Task<HttpResponse> call = m_api.listAccounts(page);
            const HttpResponse reply = co_await std::move(call);
            if (!self || !m_loads.isCurrent(ticket)) co_return;
            const payments::ListPage read = payments::readListPage(reply);
            accounts.append(read.rows);
            if (!read.hasNext) break;
        }
    } catch (...) {
        // Names and choices fall back to "#id" and "None": nothing to tell the user.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
    }
    // Kept twice: the tab hands its list to the create dialog, the model uses its own for the
    // detail lines.
    m_accounts = accounts;
    m_model->setAccounts(accounts);
}

QCoro::Task<> TransactionsTab::fetch(int ticket)
{
    QPointer self(this);
    m_loading = true;
    // A fetchMore overtaken by a refresh returns without clearing this flag. Left set, it would
    // block further paging in the new list.
    m_loadingMore = false;
    m_error.clear();
    m_model->setRows({});
    m_page = 1;
    m_nextPage.reset();
    render();
    try {
        QCoro::Task<HttpResponse> call = m_api.list(1);
        const HttpResponse reply = co_await std::move(call);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        m_model->appendRows(read.rows);
        if (read.hasNext) m_nextPage = 2;
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to load transactions."));
    }
    m_loading = false;
    render();
    // A short first page may leave nothing to scroll, and then no scroll signal would ask for the
    // second. The check is queued to run after this load has returned.
    QTimer::singleShot(0, this, [self] {
        if (self) self->maybeFetchMore();
    });
}

QCoro::Task<> TransactionsTab::fetchMore()
{
    // One page at a time, and none during a refresh. The flag is set before the first await, so
    // scroll signals that arrive while the request runs end here.
    if (m_loadingMore || m_loading || !m_nextPage) co_return;
    QPointer self(this);
    // Takes the current ticket rather than a new one: paging extends the list and must not outdate
    // the refresh it belongs to.
    const int ticket = m_ticket;
    m_loadingMore = true;
    const int page = *m_nextPage;
    try {
        QCoro::Task<HttpResponse> call = m_api.list(page);
        const HttpResponse reply = co_await std::move(call);
        // A refresh started meanwhile begins the list again: this page is not part of it.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        m_model->appendRows(read.rows);
        m_page = page;
        if (read.hasNext)
            m_nextPage = page + 1;
        else
            m_nextPage.reset();
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // Ends paging until the next refresh, while the rows already shown stay. If the page
        // number were kept, the check queued below could request the same page again at once and
        // repeat the error.
        m_nextPage.reset();
        showTilloraError(this,
                         tilloraErrorMessage(std::current_exception(),
                                             QStringLiteral("Unable to load more transactions.")));
    }
    m_loadingMore = false;
    render();
    QTimer::singleShot(0, this, [self] {
        if (self) self->maybeFetchMore();
    });
}

void TransactionsTab::maybeFetchMore()
{
    // A hidden tab requests no further pages.
    if (!m_nextPage || m_loading || m_loadingMore || !isVisible()) return;
    QScrollBar *bar = m_list->verticalScrollBar();
    // The loading line at the end has come into view.
    if (bar->maximum() == 0 || bar->value() >= bar->maximum() - 40) fetchMore();
}

QCoro::Task<> TransactionsTab::openCreate()
{
    QPointer self(this);
    QCoro::Task<std::optional<QJsonObject>> dialog = showTxnDialog(this, m_accounts, m_api);
    const std::optional<QJsonObject> created = co_await std::move(dialog);
    if (!self || !created) co_return;
    // The new row goes on top without a reload. render() must follow, since the first row in an
    // empty list changes which page is shown.
    m_model->prependRow(*created);
    render();
    showTilloraSuccess(this, QStringLiteral("Transaction saved."));
}

// The row is taken by value: the dialog can stay open while a refresh clears the model, and a
// reference into it would then dangle.
QCoro::Task<> TransactionsTab::approve(QJsonObject row)
{
    QPointer self(this);
    QCoro::Task<std::optional<QJsonObject>> dialog = showApproveDialog(this, row, m_api);
    const std::optional<QJsonObject> approved = co_await std::move(dialog);
    if (!self || !approved) co_return;
    const QJsonValue id = approved->value(QStringLiteral("id"));
    // Found by id, not by position, as rows may have moved or been reloaded while the dialog was
    // open. If the id is no longer listed, nothing is replaced and the message still appears.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->row(i).value(QStringLiteral("id")) == id) {
            m_model->replaceRow(i, *approved);
            break;
        }
    }
    showTilloraSuccess(this, QStringLiteral("Transaction approved."));
}

void TransactionsTab::render()
{
    const bool compact = width() < kCompactBelow;
    m_toolbar->setVisible(!compact);
    m_fabRefresh->setVisible(compact);
    m_fabAdd->setVisible(compact);
    showPaymentsListState(m_pages, m_loading, m_model->rowCount() > 0,
                          m_error.isEmpty() ? std::nullopt : std::optional(m_error));
    // Hides the holder, not just the bar, so that its 6 pixel margins above and below take no room
    // either.
    m_moreBar->parentWidget()->setVisible(m_nextPage.has_value());
}

// The floating buttons are in no layout and are placed by hand. In a 400 by 600 tab the 56 pixel
// add button goes to 328,528 and the 40 pixel refresh button to 336,480: centred above it with a
// gap of 8. The sizes must match those given in the constructor. raise() keeps both above the
// list.
void TransactionsTab::placeFloating()
{
    const int right = width() - 16;
    const int bottom = height() - 16;
    m_fabAdd->move(right - 56, bottom - 56);
    m_fabRefresh->move(right - 48, bottom - 56 - 8 - 40);
    m_fabAdd->raise();
    m_fabRefresh->raise();
}

void TransactionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The new width may have crossed kCompactBelow, which swaps the toolbar for the floating
    // buttons or back.
    render();
    placeFloating();
}

} // namespace mirvanto
