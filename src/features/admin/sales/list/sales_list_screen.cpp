/*
 * Builds the invoice list page and keeps its widgets in step with a SalesListState, which holds
 * the rows, the page and the selected session and does the loading. Input goes to the state; the
 * state answers with rowsChanged, which runs refreshRows, or changed, which runs refreshView.
 * refreshRows puts the current page into one model shared by the wide table and the narrow list,
 * and refreshView copies the rest of the state into the widgets. resizeEvent chooses the layout,
 * buildControls rebuilds the bar for it, and refreshView moves the single summary strip and the
 * single pager to their place in it.
 */
#include "features/admin/sales/list/sales_list_screen.h"

#include "features/admin/sales/list/sales_list_figures.h"

#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/list/invoice_mobile_delegate.h"
#include "features/admin/sales/list/invoice_pager.h"
#include "features/admin/sales/list/invoice_summary_cards.h"
#include "features/admin/sales/list/invoice_table_delegate.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_list_state.h"
#include "features/admin/sales/list/sales_list_table_model.h"
#include "features/admin/sales/list/sales_session_picker_dialog.h"
#include "features/admin/sales/list/sales_session_texts.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_till_keys.h"
#include "shared/ui/tillora_till_keys_sheet.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Used twice, as the table's section size and in the fixed table height worked out in refreshView;
// the two must agree or the last rows are cut off or leave a gap.
constexpr int kRowHeight = 54;

// The pixmap is drawn once in the muted colour of the moment, so a label does not follow a theme
// change by itself; buildControls makes new ones when the dark flag flips.
QLabel *iconLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(TilloraIcons::pixmap(name, OperationsThemeColors::operationsMuted(), 20));
    return label;
}

// The object name is what ties the frame to the #invoiceTableCard rule in the screen's style
// sheet; renaming one without the other loses the card's border and background.
QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("invoiceTableCard"));
    return frame;
}

} // namespace

// Creates both layouts up front, so switching between them later shows and moves widgets and
// creates just the bar anew. The signal connections come after the widgets they touch, and the
// first fill comes last.
SalesListScreen::SalesListScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesListScreen"));
    // The screen is passed twice: as the context widget for dialogs and access lookups, and as the
    // QObject parent that deletes the state.
    m_state = new SalesListState(this, this);
    m_model = new SalesListTableModel(this);

    m_outer = new QVBoxLayout(this);
    // The side margins of 16 and 16 are the 32 that buildControls takes off the screen's width
    // when the bar has no width of its own yet.
    m_outer->setContentsMargins(16, 12, 16, 0);
    m_outer->setSpacing(8);
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("invoiceListControls"));
    m_outer->addWidget(m_controls);
    m_loadingBar = new TilloraLoadingBar(3, std::nullopt, this);
    m_loadingBar->setObjectName(QStringLiteral("invoiceLoadingBar"));
    m_outer->addWidget(m_loadingBar);
    m_failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load invoices"), 0, this);
    m_failure->setObjectName(QStringLiteral("invoiceLoadFailure"));
    // A retry reads the sessions again and then, if one ends up selected, its invoices.
    m_failure->setOnRetry([this] { m_state->refresh(); });
    m_failure->hide();
    m_outer->addWidget(m_failure);
    // Invoices the server refused wait for the user: what holds them is said above the list.
    m_heldBack = new TilloraLabel(
        QString(), AppTextStyles::body(), [] { return ThemeController::semantic().danger; }, this);
    m_heldBack->setObjectName(QStringLiteral("heldBackNotice"));
    m_heldBack->setWordWrap(true);
    m_heldBack->hide();
    m_outer->addWidget(m_heldBack);

    m_body = new QStackedWidget(this);
    m_outer->addWidget(m_body, 1);

    // Wide: one scroll with the cards, the table card and the pager.
    m_wideScroll = new QScrollArea(m_body);
    m_wideScroll->setObjectName(QStringLiteral("invoiceWideScroll"));
    // Makes the inner widget follow the scroll area's width, which is how a window resize reaches
    // the table and its columns.
    m_wideScroll->setWidgetResizable(true);
    m_wideScroll->setFrameShape(QFrame::NoFrame);
    auto *wideInner = new QWidget;
    m_wideLayout = new QVBoxLayout(wideInner);
    m_wideLayout->setContentsMargins(0, 4, 0, 0);
    m_wideLayout->setSpacing(12);
    m_cards = new InvoiceSummaryCards(wideInner);
    m_wideLayout->addWidget(m_cards);
    QFrame *tableCard = card(wideInner);
    auto *tableCardLayout = new QVBoxLayout(tableCard);
    tableCardLayout->setContentsMargins(0, 0, 0, 0);
    tableCardLayout->setSpacing(0);
    m_tableStack = new QStackedWidget(tableCard);
    m_tableMessage = new QLabel(m_tableStack);
    m_tableMessage->setObjectName(QStringLiteral("invoiceTableMessage"));
    m_tableMessage->setAlignment(Qt::AlignCenter);
    m_tableMessage->setMinimumHeight(160);
    m_table = new QTableView(m_tableStack);
    m_table->setObjectName(QStringLiteral("invoiceTable"));
    m_table->setModel(m_model);
    m_tableDelegate = new InvoiceTableDelegate(m_table);
    m_table->setItemDelegate(m_tableDelegate);
    m_table->setShowGrid(false);
    m_table->setMouseTracking(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    // The table never scrolls vertically: refreshView gives it a height that holds its whole page,
    // and the surrounding scroll area moves cards, table and pager together.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setFrameShape(QFrame::NoFrame);
    // The columns follow the table's own width, which settles after the page's.
    m_table->viewport()->installEventFilter(this);
    m_tableStack->addWidget(m_tableMessage);
    m_tableStack->addWidget(m_table);
    tableCardLayout->addWidget(m_tableStack);
    // The pager starts inside the table card; in the narrow layout refreshView takes it out and
    // puts it below the body.
    m_pager = new InvoicePager([this](int n) { m_state->goToPage(n); }, wideInner);
    tableCardLayout->addWidget(m_pager);
    m_wideLayout->addWidget(tableCard);
    m_wideLayout->addSpacing(72); // room for the floating button
    m_wideLayout->addStretch(1);
    m_wideScroll->setWidget(wideInner);
    m_body->addWidget(m_wideScroll);

    // Narrow: the strip and the entries; the pager below, outside the list's scroll.
    m_narrowPage = new QWidget(m_body);
    m_narrowLayout = new QVBoxLayout(m_narrowPage);
    m_narrowLayout->setContentsMargins(0, 0, 0, 0);
    m_narrowLayout->setSpacing(8);
    m_listMessage = new QLabel(m_narrowPage);
    m_listMessage->setObjectName(QStringLiteral("invoiceListMessage"));
    m_listMessage->setAlignment(Qt::AlignCenter);
    m_list = new QListView(m_narrowPage);
    m_list->setObjectName(QStringLiteral("invoiceMobileList"));
    m_list->setModel(m_model);
    // A list view works on one column of the model, so the indexes it passes to clicked are
    // InvoiceNo ones. The handler below uses just their row.
    m_list->setModelColumn(SalesListTableModel::InvoiceNo);
    m_mobileDelegate = new InvoiceMobileDelegate(m_list);
    m_list->setItemDelegate(m_mobileDelegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view may measure one item and use that size for the others, so the delegate has to give
    // the same height to each entry.
    m_list->setUniformItemSizes(true);
    m_narrowLayout->addWidget(m_listMessage);
    m_narrowLayout->addWidget(m_list, 1);
    m_body->addWidget(m_narrowPage);

    // Belongs to the screen and to no layout; placeFloatingButton sets its geometry by hand over
    // the page.
    m_newInvoice = new TilloraButton(QStringLiteral("New Invoice"), this);
    m_newInvoice->setObjectName(QStringLiteral("newInvoiceButton"));
    m_newInvoice->setIconName(QStringLiteral("add"));
    m_newInvoice->setVariant(TilloraButtonVariant::primary);
    m_newInvoice->setOnPressed([this] { m_state->newInvoice(); });
    m_newInvoice->setToolTip(
        TilloraTillKeys::tooltip(QStringLiteral("New Invoice"), TilloraTillKey::newInvoice));
    // The till's keys: a new invoice, and the sheet that lists every key.
    TilloraTillKeys::install(this, TilloraTillKey::newInvoice, [this] {
        // The key obeys the same permission as the button: refreshView hides the button without
        // sales.create, and the key then does nothing. It also does nothing while the page itself
        // is hidden.
        if (m_newInvoice->isVisible() && m_newInvoice->isEnabled()) m_state->newInvoice();
    });
    TilloraTillKeys::install(this, TilloraTillKey::keysSheet,
                             [this] { showTilloraTillKeysSheet(this); });

    // Opening takes a double click in the table, since a single click is what opens the menu in
    // the Actions column. In the narrow list a single click opens the invoice.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.row() < m_model->rows().size())
            m_state->openSaleDetail(m_model->rows()[index.row()]);
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == SalesListTableModel::Actions)
            showActionsMenu(index.row(), QCursor::pos());
    });
    // The list has no Actions column, so the pointer's x decides. For an entry whose right edge is
    // at 399, a click past 395 minus kActionsWidth opens the menu and a click further left opens
    // the invoice.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QRect r = m_list->visualRect(index);
        const QPoint local = m_list->viewport()->mapFromGlobal(QCursor::pos());
        if (local.x() > r.right() - InvoiceMobileDelegate::kActionsWidth - 4)
            showActionsMenu(index.row(), QCursor::pos());
        else if (index.row() < m_model->rows().size())
            m_state->openSaleDetail(m_model->rows()[index.row()]);
    });

    // The platform's standard refresh key, F5 on Windows, does the same as the refresh button. It
    // also serves the narrow layout, whose bar has no such button.
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { m_state->refresh(); });

    // A page turn emits changed alone, without rowsChanged, so refreshView has to notice by itself
    // that the model still holds the old page.
    connect(m_state, &SalesListState::changed, this, &SalesListScreen::refreshView);
    connect(m_state, &SalesListState::rowsChanged, this, &SalesListScreen::refreshRows);
    // The bar goes first because its icons are painted in theme colours; the rows follow because
    // the accent is handed to the model and both delegates rather than looked up by them here.
    connect(ThemeController::instance(), &ThemeController::changed, this, [this] {
        buildControls();
        refreshRows();
        refreshView();
    });
    TilloraCurrencyDisplayScope::watch(this, [this] {
        // The state signals only when the base code really differs, so the two refreshes below are
        // called outright to cover a change in the rest of the display data.
        m_state->setBaseCurrency(
            SalesListFigures::withKeptBase(TilloraCurrencyDisplay::of(this)).baseCurrency);
        refreshRows();
        refreshView();
    });
    // The sheets are set again only when the theme changes: restyling on every state change
    // would re-polish the whole screen.
    using C = OperationsThemeColors;
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set; without it the #salesListScreen rule would have no visible effect.
    setAttribute(Qt::WA_StyledBackground, true);
    module_kit::themedSheet(this, [] {
        return QStringLiteral(
                   "#salesListScreen { background: %1; } #invoiceTableCard { background: %2; "
                   "border: 1px solid %3; border-radius: 10px; } QLabel#invoiceTableMessage, "
                   "QLabel#invoiceListMessage { color: %4; }")
            .arg(C::operationsBackground().name(), C::operationsSurface().name(),
                 C::operationsBorder().name(), C::operationsMuted().name());
    });
    module_kit::themedSheet(wideInner, [] {
        return QStringLiteral("background: %1;").arg(C::operationsBackground().name());
    });
    module_kit::themedSheet(m_table, [] {
        return QStringLiteral(
                   "QTableView { background: %1; } QHeaderView::section { background: %2; "
                   "color: %3; font-weight: 700; border: none; padding: 8px 10px; }")
            .arg(C::operationsSurface().name(), C::operationsTableHeader().name(),
                 C::operationsMuted().name());
    });
    // The bar must exist before the view is filled: refreshView returns at once while there is no
    // session field. buildControls fills the view itself, and the calls after it bring in the rows
    // and settle sizes with them.
    buildControls();
    refreshRows();
    refreshView();
}

SalesListScreen::~SalesListScreen() = default;

// Brings the state up to date with its surroundings on each show: permissions, base currency,
// session source, and then the invoices if the user is coming back.
void SalesListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The search is repeated on later shows until a scope is found. The QPointer turns null if
    // that scope is destroyed, so the next show connects to a new one.
    if (!m_accessScope) {
        if (SalesAccessScope *scope = SalesAccessScope::find(this)) {
            m_accessScope = scope;
            connect(scope, &SalesAccessScope::accessChanged, this, [this] {
                // The state signals here only if rows had to be dropped, while the New Invoice
                // button depends on another permission; hence the explicit refreshView after it.
                m_state->recheckApprovedVisibility();
                refreshView();
            });
        }
    }
    m_state->setBaseCurrency(
        SalesListFigures::withKeptBase(TilloraCurrencyDisplay::of(this)).baseCurrency);
    m_state->recheckApprovedVisibility();
    // The first load starts from here, not from the constructor. A width of 899 counts as narrow
    // and 900 as wide. With the same answer as last time the call does nothing, so later shows
    // start no session load through it.
    m_state->syncSessionSourceForViewport(width() < kNarrowBelow);
    // Back on the list (from an invoice approved or changed in its editor, say): its rows are
    // read again, so an approved invoice does not go on reading "Draft" until a refresh.
    if (m_shownBefore && !event->spontaneous() && m_state->selectedSessionId && !m_state->loading &&
        !m_state->sessionsLoading)
        m_state->fetch();
    m_shownBefore = true;
}

// Swaps the layout when the width crosses kNarrowBelow, and otherwise just lets the bar adapt and
// the columns and button follow the new size.
void SalesListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = event->size().width() < kNarrowBelow;
    // m_narrow starts as false, so a first size in the wide range would look like no change;
    // m_layoutKnown forces that first pass. m_narrow is set before buildControls, which reads it.
    if (!m_layoutKnown || narrow != m_narrow) {
        m_layoutKnown = true;
        m_narrow = narrow;
        buildControls();
        refreshRows();
        refreshView();
    } else {
        // Within the wide layout the bar can still pass its own limit between one row and two.
        buildControls();
    }
    // Sizes set before the page is shown must not start a load; showEvent makes this call when the
    // page appears.
    if (isVisible()) m_state->syncSessionSourceForViewport(narrow);
    layoutTableColumns();
    placeFloatingButton();
}

// Builds one of three bars: the session field alone (narrow), one row with date, session and
// buttons, or two rows. The one-row form needs a bar of 1080, so with margins a screen of 1112 has
// it and one of 1111 has two rows.
void SalesListScreen::buildControls()
{
    const int barWidth = m_controls->width() > 0 ? m_controls->width() : width() - 32;
    const bool oneRow = barWidth >= 1080;
    // Names the arrangement on screen. A wide bar in one row under the dark theme gives "0-1-1";
    // narrowing it to two rows gives "0-0-1" and so a rebuild.
    const QString key =
        QStringLiteral("%1-%2-%3").arg(m_narrow).arg(oneRow).arg(ThemeController::isDark());
    // The date field exists in the wide arrangements only, so this shortcut serves those; in the
    // narrow layout each call builds the bar again.
    if (m_controls->property("arrangement").toString() == key && m_dateField) return;
    m_controls->setProperty("arrangement", key);
    // A widget holds one layout at a time, so the old one has to go before a new one can be
    // installed. Deleting a layout leaves its widgets alive, which is why they are deleted
    // separately.
    delete m_controls->layout();
    // Direct children only: deleting a child deletes what is inside it, and a recursive list would
    // delete those inner widgets a second time.
    qDeleteAll(m_controls->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // These three have no widget in the narrow layout, and refreshView tests them for null. The
    // session field needs no reset because it is replaced before anything reads it.
    m_dateField = nullptr;
    m_refresh = nullptr;
    m_sync = nullptr;

    TilloraSelectField::Options session;
    session.label = QStringLiteral("Session");
    session.prefixIcon = iconLabel(QStringLiteral("groups"), m_controls);
    session.onTap = [this] { openSessionPicker(); };
    m_sessionField = new TilloraSelectField(session, m_controls);
    m_sessionField->setObjectName(QStringLiteral("sessionField"));
    // The narrow layout works with the latest sessions rather than a date range, so its bar offers
    // no date field.
    if (m_narrow) {
        auto *row = new QHBoxLayout(m_controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_sessionField, 1);
        refreshView();
        return;
    }
    TilloraSelectField::Options date;
    date.label = QStringLiteral("Date Range");
    date.prefixIcon = iconLabel(QStringLiteral("calendar_today"), m_controls);
    date.onTap = [this] { pickInvoiceDateRange(); };
    m_dateField = new TilloraSelectField(date, m_controls);
    m_dateField->setObjectName(QStringLiteral("dateRangeField"));
    m_refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { m_state->refresh(); },
        m_controls);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_sync = new TilloraIconButton(
        QStringLiteral("sync"), QStringLiteral("Sync Pending"),
        [this] { m_state->syncPendingOfflineInvoices(); }, m_controls);
    m_sync->setObjectName(QStringLiteral("syncPendingButton"));
    if (oneRow) {
        auto *row = new QHBoxLayout(m_controls);
        row->setContentsMargins(0, 0, 0, 0);
        // A fixed width for the dates leaves the remaining space to the session field, whose text
        // is the longer one to fit.
        m_dateField->setFixedWidth(300);
        row->addWidget(m_dateField);
        row->addWidget(m_sessionField, 1);
        auto *divider = new QFrame(m_controls);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedHeight(28);
        row->addWidget(divider);
        row->addWidget(m_refresh);
        row->addWidget(m_sync);
    } else {
        auto *rows = new QVBoxLayout(m_controls);
        rows->setContentsMargins(0, 0, 0, 0);
        auto *first = new QHBoxLayout;
        first->addWidget(m_dateField, 1);
        first->addWidget(m_refresh);
        first->addWidget(m_sync);
        rows->addLayout(first);
        rows->addWidget(m_sessionField);
    }
    // The new fields are blank until the state is copied into them. refreshView does not call
    // buildControls, so this cannot go round in circles.
    refreshView();
}

// The order of the tests sets the priority. Rows win, so a reload keeps the table in view; loading
// comes before an old error, which stays set during a retry; only then does a missing session or
// an empty result speak.
QString SalesListScreen::bodyMessage() const
{
    if (!m_state->rows.isEmpty()) return {};
    if (m_state->loading) return QStringLiteral("Loading invoices...");
    if (m_state->loadError) return QStringLiteral("No invoices to show.");
    if (!m_state->selectedSessionId) return QStringLiteral("Select a session to view invoices.");
    return QStringLiteral("No sales found.");
}

void SalesListScreen::refreshRows()
{
    const QColor accent = ThemeController::palette().primary;
    m_tableDelegate->setAccent(accent);
    m_mobileDelegate->setAccent(accent);
    // The figures are passed by address: they are a member of the state, which is owned by the
    // same screen as the model.
    m_model->setPage(m_state->pagedRows(), &m_state->figures,
                     SalesListFigures::withKeptBase(TilloraCurrencyDisplay::of(this)), accent);
}

// Copies the whole state into the widgets and can be called at any time and repeatedly. Widgets
// are moved only when they are in the wrong place, so a call without a change leaves the layout
// alone.
void SalesListScreen::refreshView()
{
    if (!m_sessionField) return;
    SalesListState &s = *m_state;
    const QColor accent = ThemeController::palette().primary;
    const TilloraCurrencyDisplayData display =
        SalesListFigures::withKeptBase(TilloraCurrencyDisplay::of(this));
    // The bar.
    if (m_dateField)
        m_dateField->setValue(SalesSessionTexts::selectedDateLabel(s.rangeStart, s.rangeEnd));
    m_sessionField->setLoading(s.sessionsLoading);
    m_sessionField->setValue(SalesSessionTexts::sessionFilterLabel(s),
                             !s.selectedSessionId.has_value());
    m_sessionField->setSecondaryText(m_narrow ? QString()
                                              : SalesSessionTexts::selectedSessionSubtitle(s));
    if (m_sync) {
        m_sync->setActive(s.syncingPending);
        m_sync->setEnabled(!s.syncingPending);
        m_sync->setToolTip(s.syncingPending ? QStringLiteral("Syncing pending invoices")
                                            : QStringLiteral("Sync Pending"));
    }
    // The bar shows during a reload over existing rows; with no rows the body's "Loading
    // invoices..." text does that job.
    m_loadingBar->setVisible(s.loading && !s.rows.isEmpty());
    // The panel is hidden while a retry runs, although the old error text is still in the state.
    // It also appears above visible rows, as loadError carries the offline and unreadable-invoice
    // messages too.
    const bool failed = s.loadError.has_value() && !s.loading;
    m_failure->setVisible(failed);
    if (s.loadError) m_failure->setMessage(*s.loadError);
    // A load that failed with nothing to show shows only its failure: no summary of zeros and
    // no empty table under it. Invoices it still has (offline ones) are shown with their sums.
    m_body->setVisible(!(failed && s.rows.isEmpty()));
    // Besides the invoices the server refused: what the queue could not read, and invoices
    // that wait for another server or business.
    QStringList notes = SalesOfflineStore::queueNotices(ApiClient::currentBusinessId());
    const QString held = SalesListRows::heldBackNotice(SalesOfflineStore::heldBackInvoices());
    // The refused invoices come first. With two queue notices as well, the label shows three
    // lines.
    if (!held.isEmpty()) notes.prepend(held);
    m_heldBack->setPlainText(notes.join(QLatin1Char('\n')));
    m_heldBack->setVisible(!notes.isEmpty());

    // The body.
    m_body->setCurrentWidget(m_narrow ? static_cast<QWidget *>(m_narrowPage) : m_wideScroll);
    const QString message = bodyMessage();
    m_tableMessage->setText(message);
    m_listMessage->setText(message);
    m_tableStack->setCurrentWidget(message.isEmpty() ? static_cast<QWidget *>(m_table)
                                                     : m_tableMessage);
    m_listMessage->setVisible(!message.isEmpty());
    m_list->setVisible(message.isEmpty());
    // Catches a page turn. With 45 rows, going from page 1 to 2 keeps the count at 20 but changes
    // the first row; going from 2 to 3 changes the count to 5. The count is compared first, so
    // constFirst is reached only when the page has rows.
    if (m_model->rows().size() != s.pageEndIndex() - s.pageStartIndex() ||
        (!m_model->rows().isEmpty() && s.pagedRows().constFirst() != m_model->rows().constFirst()))
        refreshRows();
    // Makes the table exactly as tall as its content. With 20 rows, a header of 36 and no
    // horizontal scroll bar, that is 36 + 1080 + 2 = 1118.
    m_table->setFixedHeight(
        m_table->horizontalHeader()->height() + int(m_model->rows().size()) * kRowHeight +
        (m_table->horizontalScrollBar()->isVisible() ? m_table->horizontalScrollBar()->height()
                                                     : 0) +
        2);

    // The summary.
    InvoiceSummaryCards::Data data;
    data.summary = s.summary();
    data.display = display;
    data.accent = accent;
    data.sessionLabel = InvoiceSummaryCards::sessionMetricLabel(s.selectedSessionId);
    data.lastUpdatedLabel =
        InvoiceSummaryCards::lastUpdatedLabel(s.lastUpdatedAt, SalesListState::now());
    data.windowCompact = InvoiceSummaryCards::isCompactWindow(window() ? window()->size() : size());
    m_cards->setNarrow(m_narrow);
    m_cards->setData(data);
    // There is one summary strip for both layouts. Inserting it into the other layout also changes
    // its parent, and the parent test limits the move to an actual switch.
    if (m_narrow && m_cards->parentWidget() != m_narrowPage) {
        m_narrowLayout->insertWidget(0, m_cards);
    } else if (!m_narrow && m_cards->parentWidget() == m_narrowPage) {
        m_wideLayout->insertWidget(0, m_cards);
    }
    // Narrow puts the pager under the body, outside the list's scroll; wide returns it to the
    // table card, which is reached as the parent of the table stack.
    if (m_narrow && m_pager->parentWidget() != this) {
        m_pager->setParent(this);
        m_outer->addWidget(m_pager);
    } else if (!m_narrow && m_pager->parentWidget() == this) {
        m_outer->removeWidget(m_pager);
        auto *tableCard = m_tableStack->parentWidget();
        m_pager->setParent(tableCard);
        tableCard->layout()->addWidget(m_pager);
    }
    // People count from one and the indexes from zero: page 3 of 45 rows starts at index 40 and is
    // given as 41 to 45 of 45. An empty list gives 0 instead of 1.
    m_pager->setState(s.page, s.totalPages(), s.rows.isEmpty() ? 0 : s.pageStartIndex() + 1,
                      s.pageEndIndex(), s.rows.size());

    // The floating button.
    m_newInvoice->setVisible(s.can(QStringLiteral("sales.create")));
    // The label changes the button's width, so placeFloatingButton has to run after it, and after
    // the pager has its new state.
    m_newInvoice->setLabel(m_narrow ? QStringLiteral("New") : QStringLiteral("New Invoice"));
    layoutTableColumns();
    placeFloatingButton();
}

// The event is always passed on. A horizontal scroll bar appearing changes the viewport's height
// and leads here again, but the same width gives the same columns, so it settles.
bool SalesListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_table->viewport()) layoutTableColumns();
    return QWidget::eventFilter(watched, event);
}

void SalesListScreen::layoutTableColumns()
{
    // Each column first gets what its heading and the rows shown need; what the card has left
    // over is shared by the columns' relative widths. Only a card too narrow for the content
    // scrolls sideways (at the common desktop widths every column, Actions included, shows).
    constexpr int kPadding = 12;
    constexpr int kAvatar = 44;  // the customer cell's avatar and its gap
    constexpr int kActions = 64; // the row menu button
    const int columns = SalesListTableModel::ColumnCount;
    QList<int> needed(columns);
    int total = 0;
    double weights = 0;
    QHeaderView *header = m_table->horizontalHeader();
    for (int c = 0; c < columns; ++c) {
        int cells = 0;
        for (int r = 0; r < m_model->rowCount(); ++r)
            cells = std::max(cells, m_table->sizeHintForIndex(m_model->index(r, c)).width());
        // With a heading of 80 and a widest cell of 95 the column needs max(80, 95 + 12) = 107;
        // the customer column would need 151 with its avatar.
        int width = std::max(header->sectionSizeHint(c), cells + kPadding);
        if (c == SalesListTableModel::Customer) width += kAvatar;
        if (c == columns - 1) width = std::max(width, kActions);
        needed[c] = width;
        total += width;
        weights += SalesListTableModel::columnWeight(c);
    }
    // With a viewport of 1001 and columns needing 700, 300 is left to share; a column with weight
    // 2 out of 10 gets 60 of it. If the content is wider than the card, extra is 0 and the columns
    // keep their needed widths.
    const int extra = std::max(0, m_table->viewport()->width() - 1 - total);
    int used = 0;
    for (int c = 0; c < columns; ++c) {
        // The cast drops fractions: 100 shared by three equal weights gives 33 each, and the last
        // column then takes 34.
        int width = needed[c] + int(extra * SalesListTableModel::columnWeight(c) / weights);
        // The last column takes the rounding, so the row ends at the card's edge.
        if (c == columns - 1 && extra > 0) width = std::max(needed[c], total + extra - used);
        m_table->setColumnWidth(c, width);
        used += width;
    }
}

// Keeps the button 24 from the right and 20 from the bottom. On a page of 1200 by 800 a 120 by 40
// button lands at 1056, 740; a visible 48 high pager in the narrow layout lifts it to 692.
void SalesListScreen::placeFloatingButton()
{
    if (!m_newInvoice) return;
    m_newInvoice->adjustSize();
    const QSize hint = m_newInvoice->sizeHint();
    int bottom = height() - 20;
    if (m_narrow && m_state->totalPages() >= 2 && m_pager->isVisible()) bottom -= m_pager->height();
    m_newInvoice->setGeometry(width() - hint.width() - 24, bottom - hint.height(), hint.width(),
                              hint.height());
    // Siblings added later lie on top, such as the pager when it becomes a child of the screen, so
    // the button is raised each time.
    m_newInvoice->raise();
}

// The menu works on a copy of the row taken now. If the page changes while it is open, the chosen
// action still applies to the invoice that was clicked.
void SalesListScreen::showActionsMenu(int pageRow, const QPoint &globalPos)
{
    if (pageRow < 0 || pageRow >= m_model->rows().size()) return;
    const QJsonObject row = m_model->rows()[pageRow];
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("invoiceActionsMenu"));
    // popup returns at once, so the menu cannot be deleted here; without this attribute closed
    // menus would pile up as children of the screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SalesListState> state(m_state);
    for (const auto &[value, label] : m_state->rowActions(row)) {
        QAction *action = menu->addAction(label);
        action->setObjectName(value + QStringLiteral("Action"));
        const QString v = value;
        connect(action, &QAction::triggered, this, [state, v, row] {
            if (state) state->runAction(v, row);
        });
    }
    menu->popup(globalPos);
}

// Loads sessions first if there are none to offer, then shows the dialog and hands the choice to
// the state, which fetches its invoices.
QCoro::Task<> SalesListScreen::openSessionPicker()
{
    if (m_state->sessionsLoading) co_return;
    // The screen can be destroyed during a co_await, so self is tested after the load and after
    // the dialog before any member is read.
    QPointer<SalesListScreen> self(this);
    if (m_state->sessions.isEmpty()) {
        // Stays in the current mode and passes false, so that opening the picker does not select a
        // session by itself.
        auto load = m_state->latestSessionsMode ? m_state->loadLatestSessions(false)
                                                : m_state->loadSessionsForRange(false);
        co_await load;
        if (!self) co_return;
        if (m_state->sessions.isEmpty()) {
            showTilloraWarning(this,
                               m_state->latestSessionsMode
                                   ? QStringLiteral("No recent sessions found.")
                                   : QStringLiteral("No sessions found for this date range."));
            co_return;
        }
    }
    auto *dialog = new SalesSessionPickerDialog(m_state->sessions, m_state->selectedSessionId,
                                                m_state->latestSessionsMode, this);
    auto closing =
        awaitDialogResult(dialog, [](SalesSessionPickerDialog *d) { return d->picked(); });
    const auto picked = co_await closing;
    // Two things can be empty here: the dialog's result and the session inside it. Either one
    // leaves the selection as it was.
    if (!self || !picked || !*picked) co_return;
    co_await m_state->selectSession(**picked);
}

QCoro::Task<> SalesListScreen::pickInvoiceDateRange()
{
    QPointer<SalesListScreen> self(this);
    std::optional<TilloraDateRange> initial;
    if (m_state->rangeStart && m_state->rangeEnd)
        initial = TilloraDateRange{*m_state->rangeStart, *m_state->rangeEnd};
    // The last day on offer is 31 December five years ahead: in 2030 that is 2035-12-31.
    const QDate last(QDate::currentDate().year() + 5, 12, 31);
    auto picking = showTilloraDateRangePickerResult(this, QDate(2000, 1, 1), initial, last);
    const auto result = co_await picking;
    // No result means the dialog was dismissed, and the range stays. That differs from a cleared
    // range, which is passed on as two empty dates.
    if (!self || !result) co_return;
    if (result->cleared || !result->range) {
        co_await m_state->setDateRange(std::nullopt, std::nullopt);
    } else {
        co_await m_state->setDateRange(result->range->start, result->range->end);
    }
}

} // namespace mirvanto
