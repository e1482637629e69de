/*
 * Lists the sales returns of a date range and lets the user open, approve, delete or create one.
 * fetch() loads the whole range into memory, paging only cuts slices out of it, and redraw()
 * rebuilds the scroll area's content from the members after a change of state. The actions are
 * coroutines that hold a QPointer to the screen and test it after waiting, since the screen may be
 * closed meanwhile. Load tickets drop answers overtaken by a newer load, and separate flags keep a
 * second approval or create dialog from starting. Opening, creating, deleting and approving end in
 * a reload unless the action was cancelled or failed.
 */
#include "features/admin/sales/returns/sales_return_list_screen.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "features/admin/sales/returns/create_sales_return_dialog.h"
#include "features/admin/sales/returns/sales_return_approval.h"
#include "features/admin/sales/returns/sales_return_texts.h"
#include "features/admin/sales/returns/sales_returns_api.h"
#include "features/admin/sales/returns/sales_returns_palette.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_status_pill.h"
#include "shared/ui/tillora_table_cell.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace mirvanto {

namespace {

// One value for the whole process, so it applies to every instance of the screen; while it is
// empty the system date is used.
std::optional<QDate> &todayOverride()
{
    static std::optional<QDate> today;
    return today;
}

// Wide enough for "Approve" and the row menu side by side.
constexpr int kActionWidth = 168;

QDate today()
{
    return todayOverride().value_or(QDate::currentDate());
}

QDate monthStart()
{
    const QDate t = today();
    return QDate(t.year(), t.month(), 1);
}

// Going to the first of the next month and back one day gives the right length for any month: from
// 1 February 2024 to 1 March, then to 29 February.
QDate monthEnd()
{
    return monthStart().addMonths(1).addDays(-1);
}

QString failureText(std::exception_ptr error)
{
    return tilloraErrorMessage(error, QStringLiteral("Request failed"));
}

using ElidedLabel = costumer_payments_ui::ElidedLabel;

QLabel *mutedLabel(const QString &text, QWidget *parent, bool elided = false)
{
    QLabel *l = elided ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    module_kit::themedSheet(l, [] {
        return QStringLiteral("color: %1;").arg(OperationsThemeColors::operationsMuted().name());
    });
    return l;
}

} // namespace

// Set it before building a screen: the constructor copies the month into m_from and m_to, and an
// open screen keeps that range until it is reset.
void SalesReturnListScreen::setTodayForTests(std::optional<QDate> day)
{
    todayOverride() = day;
}

SalesReturnListScreen::SalesReturnListScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesReturnListScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);

    m_title = new QLabel(QStringLiteral("Sales Return"), this);
    m_title->setObjectName(QStringLiteral("salesReturnTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    module_kit::themedSheet(m_title, [] {
        return QStringLiteral("font-weight: 700; font-size: 18px; color: qlineargradient(x1:0, "
                              "y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);")
            .arg(sales_returns_palette::titleStart().name().toUpper(),
                 sales_returns_palette::titleEnd().name().toUpper());
    });
    column->addWidget(m_title);

    auto *toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("salesReturnToolbar"));
    module_kit::themedSheet(toolbar, [] {
        return QStringLiteral("#salesReturnToolbar { border: 1px solid %1; border-radius: 10px; }")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    auto *tl = new QHBoxLayout(toolbar);
    tl->setContentsMargins(12, 8, 12, 8);
    m_range = new TilloraDateRangeField(QStringLiteral("Date Range"),
                                        QStringLiteral("Select date range"), std::nullopt, toolbar);
    m_range->setObjectName(QStringLiteral("salesReturnRange"));
    connect(m_range, &TilloraDateRangeField::rangeChanged, this,
            [this](const TilloraDateRange &r) { setRange(r.start, r.end); });
    // Clearing the field falls back to the current month, as every load needs two valid dates.
    m_range->setOnCleared([this] { resetToCurrentMonth(); });
    tl->addWidget(m_range, 1);
    m_thisMonth = new TilloraButton(QStringLiteral("This month"), toolbar);
    m_thisMonth->setObjectName(QStringLiteral("salesReturnThisMonth"));
    m_thisMonth->setVariant(TilloraButtonVariant::outline);
    m_thisMonth->setIconName(QStringLiteral("date_range"));
    m_thisMonth->setOnPressed([this] { resetToCurrentMonth(); });
    tl->addWidget(m_thisMonth);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { fetch(); }, toolbar);
    refresh->setObjectName(QStringLiteral("salesReturnRefresh"));
    tl->addWidget(refresh);
    column->addWidget(toolbar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("salesReturnArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    TilloraPullRefresh::install(
        m_scroll, [this] { fetch(); }, [this] { return m_loading; });

    // This button is a child of the screen but in no layout, so it floats over the list and
    // placeCreateButton() has to position it by hand.
    m_create = new TilloraButton(QStringLiteral("Sales Return"), this);
    m_create->setObjectName(QStringLiteral("salesReturnCreate"));
    m_create->setIconName(QStringLiteral("assignment_return"));
    m_create->setToolTip(QStringLiteral("Create Return"));
    m_create->setOnPressed([this] { createReturn(); });

    // Refund amounts are formatted for the display currency when the rows are built, so a change
    // of that currency needs new rows.
    TilloraCurrencyDisplayScope::watch(this, [this] { scheduleRedraw(); });
    // The table's heading and stripes are painted in the theme's colours: again after a switch,
    // and only then (a redraw replaces the whole list).
    const auto themeKey = [] {
        return OperationsThemeColors::operationsSurface().name() +
               OperationsThemeColors::operationsText().name();
    };
    // The remembered colours sit behind a shared pointer because the lambda's own captures are
    // const; copies of the callback also share the one value.
    followTheme(this, [this, themeKey, drawnFor = std::make_shared<QString>(themeKey())] {
        if (*drawnFor == themeKey()) return;
        *drawnFor = themeKey();
        redraw();
    });
    // The range must be set before redraw() shows it in the field and fetch() sends it with the
    // request.
    m_from = monthStart();
    m_to = monthEnd();
    redraw();
    fetch();
}

SalesReturnListScreen::~SalesReturnListScreen() = default;

// The same 620 is written out in resizeEvent(); change both together, or crossing the limit no
// longer swaps the table and the cards.
bool SalesReturnListScreen::isNarrow() const
{
    return width() < 620;
}

// The date is read anew at each call, so after midnight on the last day of a month the next redraw
// brings the "This month" button up.
bool SalesReturnListScreen::rangeIsCurrentMonth() const
{
    return m_from == monthStart() && m_to == monthEnd();
}

// Rounds up: if kPageSize were 10, 21 rows would give (21 + 9) / 10 = 3 pages. An empty list still
// counts as one page, which keeps the bounds of the clamp in goToPage() in order.
int SalesReturnListScreen::totalPages() const
{
    return std::max<int>(1, int((m_rows.size() + kPageSize - 1) / kPageSize));
}

// Pages count from 1, so page 1 starts at row 0. The last page may be shorter, as mid() stops at
// the end of the list.
QList<QJsonObject> SalesReturnListScreen::pagedRows() const
{
    const qsizetype start = qsizetype(m_page - 1) * kPageSize;
    return m_rows.mid(start, kPageSize);
}

void SalesReturnListScreen::goToPage(int page)
{
    // Clamped before the comparison, so asking for a page past the end while on the last one
    // redraws nothing.
    page = std::clamp(page, 1, totalPages());
    if (page == m_page) return;
    m_page = page;
    redraw();
}

void SalesReturnListScreen::setRange(QDate from, QDate to)
{
    // An invalid date leaves the current range and rows as they are; dates in reverse order are
    // swapped rather than refused.
    if (!from.isValid() || !to.isValid()) return;
    if (to < from) std::swap(from, to);
    m_from = from;
    m_to = to;
    redraw();
    fetch();
}

void SalesReturnListScreen::resetToCurrentMonth()
{
    // Reloads through setRange() even when the range already is the current month.
    setRange(monthStart(), monthEnd());
}

// Loads the current range and may be called while an earlier load is still running. Each call
// takes a new ticket, and only the holder of the newest one may write the results. An overtaken
// call leaves without clearing m_loading, because the newer call is still loading and clears it
// itself.
QCoro::Task<> SalesReturnListScreen::fetch()
{
    // After a wait `this` may be gone, so `self` has to be tested before any member is touched,
    // the ticket counter included.
    QPointer<SalesReturnListScreen> self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    redraw();
    // The error is carried out of the catch block so that the check below covers failures too: a
    // failed load that was overtaken shows no message.
    std::exception_ptr error;
    try {
        auto request = SalesReturnsApi::listReturns(m_from, m_to);
        const QList<QJsonObject> rows = co_await request;
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_rows = rows;
        // The page is kept over a reload and pulled back only when there are now fewer pages: page
        // 4 becomes 2 if two are left. The new rows must be stored first, since totalPages()
        // counts them.
        m_page = std::min(m_page, totalPages());
        // Cleared only by a successful load; while a retry runs the old message is still set, but
        // redraw() shows the progress bar first.
        m_loadError.reset();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    if (error) {
        // The rows of the last good load stay; the failure shows on the page, with Retry.
        m_loadError = failureText(error);
        showTilloraError(this, QStringLiteral("Load failed: ") + *m_loadError);
    }
    m_loading = false;
    redraw();
}

// Asks for confirmation, approves the return and holds m_approvingId until the result has been
// dealt with. The row is taken by value because the coroutine goes on after the button and its
// handler, which hold the caller's copy, have been replaced by a redraw.
QCoro::Task<> SalesReturnListScreen::approveReturn(QJsonObject row)
{
    const qint64 id = SalesReturnTexts::id(row);
    // One approval at a time for the whole list, not one per row; a row without a usable id is
    // ignored.
    if (id <= 0 || m_approvingId || m_confirming) co_return;
    QPointer<SalesReturnListScreen> self(this);
    // A second press while the confirmation is open starts nothing.
    m_confirming = true;
    const QJsonObject &r = row;
    // The texts go into one arg() call, which fills all places in a single pass. With chained
    // calls, a "%2" inside a customer's name would be taken for a placeholder.
    const QString message =
        QStringLiteral("Return: %1\nInvoice: %2\nCustomer: %3\nAccount: %4\nRefund: %5\n\n"
                       "When approved, inventory will be restored and the refund will be paid "
                       "from the selected account.")
            .arg(SalesReturnTexts::returnNo(r), SalesReturnTexts::invoice(r),
                 SalesReturnTexts::customer(r), SalesReturnTexts::refundAccount(r),
                 SalesReturnTexts::refundAmount(r, TilloraCurrencyDisplay::of(this)));
    auto asking = showTilloraConfirmDialog(this, QStringLiteral("Approve Sales Return"), message,
                                           QStringLiteral("Approve"));
    const bool yes = co_await asking;
    if (!self) co_return;
    // Released before the answer is looked at, so a cancelled confirmation does not block later
    // approvals.
    m_confirming = false;
    if (!yes || m_approvingId) co_return;
    m_approvingId = id;
    // Rebuilds the rows so that this one shows as busy and the approve buttons of the others get
    // no handler.
    redraw();
    Q_EMIT approvalStarted(id);
    // Code connected to the signal can run within the emit and may close the screen, so the
    // pointer is tested again before the request is sent.
    if (!self) co_return;
    auto request = SalesReturnApproval::approve(id);
    const SalesReturnApproval::Result result = co_await request;
    if (!self) co_return;
    switch (result.outcome) {
    case SalesReturnApproval::Outcome::Approved: {
        showTilloraSuccess(this, QStringLiteral("Sales return approved."));
        // The reload is awaited while m_approvingId is still set, so no further approval can start
        // until the rows have been loaded again.
        auto reload = fetch();
        co_await reload;
        break;
    }
    // A timeout does not tell whether the approval went through, so it is reported neither as a
    // success nor as a failure, and the reloaded row shows the status instead.
    case SalesReturnApproval::Outcome::TimedOut: {
        showTilloraWarning(this, QStringLiteral("The server did not answer the approval in time, "
                                                "so its outcome is unknown. The list was reloaded "
                                                "to show the return's status now."));
        auto reload = fetch();
        co_await reload;
        break;
    }
    // The rows are not reloaded here; the redraw at the end makes the approve buttons usable
    // again.
    case SalesReturnApproval::Outcome::Failed:
        showTilloraError(this, QStringLiteral("Approve failed: ") +
                                   SalesReturnTexts::approvalError(result.error));
        break;
    }
    if (!self) co_return;
    m_approvingId.reset();
    redraw();
}

// Deletes after a confirmation and reloads on success. A failed request shows its message and
// leaves the rows as they were.
QCoro::Task<> SalesReturnListScreen::deleteReturn(QJsonObject row)
{
    QPointer<SalesReturnListScreen> self(this);
    auto asking = showTilloraConfirmDialog(this, QStringLiteral("Delete Return"),
                                           QStringLiteral("Are you sure you want to delete this "
                                                          "return?"),
                                           QStringLiteral("Delete"), true);
    const bool yes = co_await asking;
    if (!self || !yes) co_return;
    try {
        auto request = SalesReturnsApi::deleteReturn(SalesReturnTexts::id(row));
        co_await request;
    } catch (...) {
        // The request can also fail after the screen was closed; then there is nowhere to show the
        // message.
        if (self)
            showTilloraError(this, QStringLiteral("Delete failed: ") +
                                       failureText(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    auto reload = fetch();
    co_await reload;
}

// Waits until the editor page is left, then reloads whatever was done there, since the page's
// result is not looked at. Without a navigator nothing happens.
QCoro::Task<> SalesReturnListScreen::openReturn(QJsonObject row)
{
    QPointer<SalesReturnListScreen> self(this);
    Navigator *nav = Navigator::of(this);
    if (!nav) co_return;
    auto pushed = nav->push(QStringLiteral("/sale-return-editor"),
                            QVariantMap{{QStringLiteral("returnId"), SalesReturnTexts::id(row)}});
    co_await pushed;
    if (!self) co_return;
    auto reload = fetch();
    co_await reload;
}

QCoro::Task<> SalesReturnListScreen::createReturn()
{
    // The create button keeps its handler while the dialog is open, so this flag is what stops a
    // second dialog.
    if (m_creating) co_return;
    QPointer<SalesReturnListScreen> self(this);
    m_creating = true;
    auto showing = showCreateSalesReturnDialog(this);
    const bool created = co_await showing;
    if (!self) co_return;
    m_creating = false;
    if (!created) co_return;
    auto reload = fetch();
    co_await reload;
}

void SalesReturnListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing 620 (table or cards) or 600 (title) changes what is drawn: 700 to 610
    // schedules a redraw, 615 to 605 does not. The first resize event has an old width of -1,
    // which counts as wide, so a screen that starts narrow is redrawn as well.
    const bool narrowBefore = event->oldSize().width() >= 0 && event->oldSize().width() < 620;
    const bool titleBefore = event->oldSize().width() >= 0 && event->oldSize().width() < 600;
    if (narrowBefore != isNarrow() || titleBefore != (width() < 600)) scheduleRedraw();
    // Needed on every resize, not only at the limits, because the button is pinned to the lower
    // right corner.
    placeCreateButton();
}

void SalesReturnListScreen::placeCreateButton()
{
    // Below 520 px only the icon is left. The label is set and the size adjusted before the move,
    // as the position is worked out from the button's new width and height.
    const bool wide = width() >= 520;
    m_create->setLabel(wide ? QStringLiteral("Sales Return") : QString());
    m_create->adjustSize();
    m_create->move(width() - m_create->width() - 24, height() - m_create->height() - 24);
    m_create->raise();
}

// Joins several requests within one event into a single redraw. If redraw() runs directly in the
// meantime it clears the flag, and the waiting timer then does nothing.
void SalesReturnListScreen::scheduleRedraw()
{
    if (m_redrawPending) return;
    m_redrawPending = true;
    QPointer<SalesReturnListScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_redrawPending) self->redraw();
    });
}

void SalesReturnListScreen::redrawNow()
{
    redraw();
}

QWidget *SalesReturnListScreen::failurePanel(QWidget *parent)
{
    auto *failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load sales returns"),
                                                m_rows.isEmpty() ? 160 : 0, parent);
    failure->setObjectName(QStringLiteral("salesReturnLoadFailure"));
    failure->setMessage(m_loadError.value_or(QString()));
    failure->setOnRetry([this] { fetch(); });
    return failure;
}

// Rebuilds the whole content from the members. Loading comes before failure and failure before
// "nothing found", so a failed first load is not mistaken for an empty range. Widgets made here
// live only until the next redraw, so no member may keep a pointer to one.
void SalesReturnListScreen::redraw()
{
    m_redrawPending = false;
    m_title->setVisible(width() < 600);
    m_range->setValue(TilloraDateRange{m_from, m_to});
    m_thisMonth->setVisible(!rangeIsCurrentMonth());

    auto *content = new QWidget;
    auto *cl = new QVBoxLayout(content);
    // The 72 px at the bottom let the last row scroll clear of the create button floating above
    // it.
    cl->setContentsMargins(0, 0, 0, 72);
    if (m_loading) {
        auto *bar = new QProgressBar(content);
        bar->setObjectName(QStringLiteral("salesReturnProgress"));
        // A range of 0 to 0 makes Qt show a busy bar without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumSize(240, 6);
        cl->addStretch(1);
        cl->addWidget(bar, 0, Qt::AlignCenter);
        cl->addStretch(1);
    } else if (m_loadError && m_rows.isEmpty()) {
        cl->addStretch(1);
        cl->addWidget(failurePanel(content));
        cl->addStretch(1);
    } else if (m_rows.isEmpty()) {
        auto *empty = mutedLabel(QStringLiteral("No sales returns found."), content);
        empty->setObjectName(QStringLiteral("salesReturnEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        cl->addStretch(1);
        cl->addWidget(empty);
        cl->addStretch(1);
    } else {
        // After a failed reload the rows of the last good load stay usable below the message.
        if (m_loadError) cl->addWidget(failurePanel(content));
        cl->addWidget(isNarrow() ? buildCards() : buildTable());
        if (totalPages() > 1) cl->addWidget(buildPager());
        cl->addStretch(1);
    }
    // takeWidget() hands ownership to the caller, so the old content must be deleted here. On the
    // first draw it returns null, which delete accepts.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    placeCreateButton();
}

QWidget *SalesReturnListScreen::statusPill(const QString &status, QWidget *parent)
{
    return module_kit::statusPill(QStringLiteral("salesReturnStatus"), status,
                                  costumer_payments_ui::approvedGreen(), true, parent);
}

// The last cell of a table row: a draft gets the approve button and the row menu, any other return
// only its status.
QWidget *SalesReturnListScreen::actionCell(const QJsonObject &row, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *l = new QHBoxLayout(cell);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    if (!SalesReturnTexts::isDraft(row)) {
        l->addWidget(statusPill(SalesReturnTexts::status(row), cell), 0, Qt::AlignCenter);
        return cell;
    }
    const qint64 id = SalesReturnTexts::id(row);
    const bool mine = m_approvingId && *m_approvingId == id;
    auto *approve =
        new TilloraButton(mine ? QStringLiteral("...") : QStringLiteral("Approve"), cell);
    approve->setObjectName(QStringLiteral("salesReturnApprove"));
    approve->setIconName(QStringLiteral("check"));
    approve->setLoading(mine);
    approve->setButtonHeight(34);
    QPointer<SalesReturnListScreen> self(this);
    // While any approval is running no row gets a handler; the row being approved shows "..." and
    // the loading state. The redraw at the end of approveReturn() puts the handlers back.
    if (!m_approvingId)
        approve->setOnPressed([self, row] {
            if (self) self->approveReturn(row);
        });
    l->addWidget(approve);
    auto *more = new QToolButton(cell);
    more->setObjectName(QStringLiteral("salesReturnMore"));
    more->setText(QStringLiteral("⋮"));
    more->setAutoRaise(true);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    more->setPopupMode(QToolButton::InstantPopup);
    // Parented to the tool button, because setMenu() does not take ownership; the menu then goes
    // away with its row.
    auto *menu = new QMenu(more);
    menu->addAction(QStringLiteral("Open"), this, [self, row] {
        if (self) self->openReturn(row);
    });
    menu->addAction(QStringLiteral("Delete"), this, [self, row] {
        if (self) self->deleteReturn(row);
    });
    more->setMenu(menu);
    l->addWidget(more);
    return cell;
}

// The heading and each row are separate layouts, so their columns line up only because they use
// the same stretch list and the same fixed action width. The stretches are the flex widths times
// 20, as a layout takes whole numbers: 0.9 becomes 18 and 1.35 becomes 27.
QWidget *SalesReturnListScreen::buildTable()
{
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("salesReturnTable"));
    // The columns share the width there is: at 800 px the action stays in view rather than
    // past a sideways scroll.
    auto *tl = new QVBoxLayout(table);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    // Shares in tenths of the flex widths: 0.9, 0.95, 1.35, 1.15, 0.8, 1.05.
    const QList<int> shares{18, 19, 27, 23, 16, 21};
    const QStringList heads{QStringLiteral("Return"),   QStringLiteral("Invoice"),
                            QStringLiteral("Customer"), QStringLiteral("Account"),
                            QStringLiteral("Items"),    QStringLiteral("Refund")};
    auto *head = new QWidget(table);
    // A plain widget paints the palette's window colour only with auto-fill turned on; the rows
    // below need it for their stripes too.
    head->setAutoFillBackground(true);
    QPalette hp = head->palette();
    hp.setColor(QPalette::Window, OperationsThemeColors::operationsTableHeader());
    head->setPalette(hp);
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    for (qsizetype i = 0; i < heads.size(); ++i) {
        TilloraTableHead::Options o;
        // Items and Refund, the columns at 4 and 5, hold numbers; their cells below are
        // right-aligned. This index must follow if a column is added or moved.
        o.numeric = i >= 4;
        hl->addWidget(new TilloraTableHead(heads[i], o, head), shares[i]);
    }
    TilloraTableHead::Options centred;
    centred.centered = true;
    auto *actionHead = new TilloraTableHead(QStringLiteral("Action"), centred, head);
    actionHead->setFixedWidth(kActionWidth);
    hl->addWidget(actionHead);
    tl->addWidget(head);

    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    QPointer<SalesReturnListScreen> self(this);
    const QList<QJsonObject> rows = pagedRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i);
        auto *line = new QWidget(table);
        line->setObjectName(QStringLiteral("salesReturnRow"));
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        // The stripe follows the position on the page, not in the whole list, so each page starts
        // with the same colour.
        p.setColor(QPalette::Window, OperationsThemeColors::operationsTableStripe(int(i)));
        line->setPalette(p);
        auto *ll = new QHBoxLayout(line);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->setSpacing(0);
        TilloraTableCell::Options open;
        // Only the cell with the return number opens the return. The handler holds its own copy of
        // the row, as it is used long after this loop has ended.
        open.onTap = [self, row] {
            if (self) self->openReturn(row);
        };
        ll->addWidget(new TilloraTableCell(SalesReturnTexts::returnNo(row), open, line), shares[0]);
        TilloraTableCell::Options plain;
        ll->addWidget(new TilloraTableCell(SalesReturnTexts::invoice(row), plain, line), shares[1]);
        ll->addWidget(new TilloraTableCell(SalesReturnTexts::customer(row), plain, line),
                      shares[2]);
        ll->addWidget(new TilloraTableCell(SalesReturnTexts::refundAccount(row), plain, line),
                      shares[3]);
        TilloraTableCell::Options numeric;
        numeric.alignment = Qt::AlignRight | Qt::AlignVCenter;
        ll->addWidget(
            new TilloraTableCell(QString::number(SalesReturnTexts::itemsCount(row)), numeric, line),
            shares[4]);
        numeric.fontWeight = 600;
        ll->addWidget(
            new TilloraTableCell(SalesReturnTexts::refundAmount(row, display), numeric, line),
            shares[5]);
        QWidget *action = actionCell(row, line);
        action->setFixedWidth(kActionWidth);
        ll->addWidget(action);
        tl->addWidget(line);
    }
    return table;
}

// The narrow form of the same page of rows. A card leaves out the item count and the row menu, and
// its left part opens the return.
QWidget *SalesReturnListScreen::buildCards()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("salesReturnCards"));
    auto *vl = new QVBoxLayout(list);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->setSpacing(8);
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    QPointer<SalesReturnListScreen> self(this);
    for (const QJsonObject &row : pagedRows()) {
        auto *card = new QFrame(list);
        card->setObjectName(QStringLiteral("salesReturnCard"));
        module_kit::themedSheet(card, [] {
            return QStringLiteral("#salesReturnCard { border: 1px solid %1; border-radius: 10px; }")
                .arg(OperationsThemeColors::operationsBorder().name());
        });
        auto *cl = new QHBoxLayout(card);
        cl->setContentsMargins(12, 8, 8, 8);
        auto *left = new QWidget(card);
        auto *ll = new QVBoxLayout(left);
        ll->setContentsMargins(0, 0, 0, 0);
        // Long names end with an ellipsis inside the card instead of pushing it past the
        // window's edge.
        auto *first = new ElidedLabel(SalesReturnTexts::returnNo(row) + QStringLiteral(" - ") +
                                          SalesReturnTexts::customer(row),
                                      left);
        first->setStyleSheet(QStringLiteral("font-weight: 600;"));
        ll->addWidget(first);
        ll->addWidget(mutedLabel(SalesReturnTexts::invoice(row) + QStringLiteral(" - ") +
                                     SalesReturnTexts::refundAccount(row),
                                 left, true));
        TilloraTableCell::Options open;
        open.onTap = [self, row] {
            if (self) self->openReturn(row);
        };
        open.padding = QMargins();
        // The text part takes the stretch, so the amount and the action keep their natural width
        // and long names give way first.
        cl->addWidget(new TilloraTableCell(left, open, card), 1);
        auto *amount = new QLabel(SalesReturnTexts::refundAmount(row, display), card);
        amount->setStyleSheet(QStringLiteral("font-weight: 600;"));
        cl->addWidget(amount);
        if (SalesReturnTexts::isDraft(row)) {
            const bool mine = m_approvingId && *m_approvingId == SalesReturnTexts::id(row);
            // Stays empty while an approval is running, so the icon button is built without an
            // action, in line with the table's approve button.
            std::function<void()> onPressed;
            if (!m_approvingId)
                onPressed = [self, row] {
                    if (self) self->approveReturn(row);
                };
            auto *approve = new TilloraIconButton(
                QStringLiteral("check_circle"),
                mine ? QStringLiteral("Approving...") : QStringLiteral("Approve"), onPressed, card);
            approve->setObjectName(QStringLiteral("salesReturnApprove"));
            cl->addWidget(approve);
        } else {
            cl->addWidget(statusPill(SalesReturnTexts::status(row), card), 0, Qt::AlignVCenter);
        }
        vl->addWidget(card);
    }
    return list;
}

QWidget *SalesReturnListScreen::buildPager()
{
    auto *pager = new QWidget;
    pager->setObjectName(QStringLiteral("salesReturnPager"));
    // On a narrow window the count stands above the buttons, so the row fits the width.
    auto *outer = new QVBoxLayout(pager);
    outer->setContentsMargins(0, 8, 0, 0);
    auto *pl = new QHBoxLayout;
    pl->setContentsMargins(0, 0, 0, 0);
    // Positions are shown counting from 1. With a page size of 20 and 45 rows, page 3 runs from 2
    // * 20 + 1 = 41 to min(45, 60) = 45.
    const qsizetype first = qsizetype(m_page - 1) * kPageSize + 1;
    const qsizetype last = std::min<qsizetype>(m_rows.size(), first + kPageSize - 1);
    auto *text = mutedLabel(
        QStringLiteral("Showing %1 to %2 of %3 returns").arg(first).arg(last).arg(m_rows.size()),
        pager);
    text->setObjectName(QStringLiteral("salesReturnPagerText"));
    if (isNarrow()) {
        outer->addWidget(text);
        pl->addStretch(1);
    } else {
        pl->addWidget(text, 1);
    }
    outer->addLayout(pl);
    QPointer<SalesReturnListScreen> self(this);
    auto *prev = new TilloraButton(QStringLiteral("Previous"), pager);
    prev->setObjectName(QStringLiteral("salesReturnPrevious"));
    prev->setVariant(TilloraButtonVariant::outline);
    // On the first page the button stays in place but gets no handler; "Next" does the same on the
    // last page.
    if (m_page > 1)
        prev->setOnPressed([self] {
            // The page is read when the button is pressed, not when it was built, and goToPage()
            // clamps the result.
            if (self) self->goToPage(self->m_page - 1);
        });
    pl->addWidget(prev);
    auto *page = new QLabel(QStringLiteral("Page %1 of %2").arg(m_page).arg(totalPages()), pager);
    pl->addWidget(page);
    auto *next = new TilloraButton(QStringLiteral("Next"), pager);
    next->setObjectName(QStringLiteral("salesReturnNext"));
    next->setVariant(TilloraButtonVariant::outline);
    if (m_page < totalPages())
        next->setOnPressed([self] {
            if (self) self->goToPage(self->m_page + 1);
        });
    pl->addWidget(next);
    return pager;
}

} // namespace mirvanto
