/*
 * Runs the expenses list: key figures on top, a filter toolbar, pills for active filters, then one
 * page of rows as a table or as cards. The constructor builds the widgets once. After that a
 * filter setter stores its value, redraws the toolbar and calls loadList, while refreshSummary and
 * refreshList draw from the rows, m_loading and m_loadError already held. The filter members are
 * the source of truth and the combo boxes are refilled from them, so a value must be stored before
 * refreshToolbar runs. Width changes go through arrangeForWidth for sizes, and through refreshList
 * only when a layout threshold is crossed.
 */
#include "features/admin/expenses/expenses_page.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_page_cells.h"
#include "features/admin/expenses/expenses_recurring_modal.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

using namespace expense_rows;

using namespace expenses_cells;

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

// Goes to the next month's first day and steps back one, so month lengths and leap years need no
// table: 15 Feb 2024 gives 1 Feb, then 1 Mar, then 29 Feb.
QDate lastOfMonth(const QDate &day)
{
    return firstOfMonth(day).addMonths(1).addDays(-1);
}
} // namespace

// Builds every view up front and leaves the choice between them to refreshList. The order of the
// addWidget calls on m_column is the order on screen. Nothing is loaded here; boot is queued at
// the end.
ExpensesPage::ExpensesPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_o(std::move(options))
{
    setObjectName(QStringLiteral("expensesPage"));
    // The list opens on the current calendar month, the same range that resetRange and
    // resetFilters return to.
    const QDate today = QDate::currentDate();
    m_from = firstOfMonth(today);
    m_to = lastOfMonth(today);

    // The page scrolls when the figures, the toolbar and a full table do not fit; the create
    // button floats over it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("expensesPageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("expensesPageContent"));
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#expensesPageScroll { background: transparent; }"
                       "QWidget#expensesPageContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_content = content;
    // The toolbar and the table take their widths from the column's width, which loses the
    // scroll bar's when the page scrolls.
    content->installEventFilter(this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(10);

    m_kpis = new QWidget(this);
    m_kpiGrid = new QGridLayout(m_kpis);
    m_kpiGrid->setContentsMargins(0, 0, 0, 0);
    m_kpiGrid->setSpacing(10);
    struct Figure
    {
        QString title;
        QString icon;
        QColor accent;
    };
    const QList<Figure> figures{
        {QStringLiteral("Total Expenses"), QStringLiteral("receipt_long"), theme_role::info()},
        // The default palette's primary colour, whatever the theme.
        {QStringLiteral("Total Amount"), QStringLiteral("payments"), kPrimary},
        {QStringLiteral("Draft"), QStringLiteral("edit_note"), theme_role::warning()},
        {QStringLiteral("Approved"), QStringLiteral("verified"), theme_role::success()}};
    // kpiCard hands back its value and caption labels through the two pointers. They are stored in
    // the order of `figures`, and refreshSummary writes to them by index, so a card moved here
    // must be moved there too.
    for (const Figure &f : figures) {
        QLabel *value = nullptr;
        QLabel *caption = nullptr;
        QWidget *card = kpiCard(f.title, f.icon, f.accent, &value, &caption, m_kpis);
        m_kpiCards << card;
        m_kpiValues << value;
        m_kpiCaptions << caption;
    }
    // The cards exist even without the dashboard right, since arrangeForWidth and refreshSummary
    // work on them regardless; the right decides only whether they show.
    m_kpis->setVisible(m_o.access.canViewDashboard());
    m_column->addWidget(m_kpis);

    // Needs m_column, which the toolbar adds itself to, and must come before arrangeForWidth,
    // which sets the width of each toolbar control.
    buildToolbar();

    m_pills = new QWidget(this);
    m_pillsLayout = new QHBoxLayout(m_pills);
    m_pillsLayout->setContentsMargins(0, 0, 0, 0);
    m_pillsLayout->setSpacing(6);
    m_column->addWidget(m_pills);
    m_pills->hide();

    // Holds the loading, message, failure, table and cards views, of which one shows at a time;
    // refreshList makes the choice.
    m_area = new QStackedWidget(this);
    m_loadingView = new TilloraLoadingPanel(QStringLiteral("Loading expenses..."), 220);
    m_area->addWidget(m_loadingView);
    m_messageView = new QWidget;
    auto *messageLayout = new QVBoxLayout(m_messageView);
    m_message = expenses_ui::label(QString(), 14, 500, {}, m_messageView);
    m_message->setObjectName(QStringLiteral("expensesListMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(260);
    messageLayout->addStretch(1);
    messageLayout->addWidget(m_message, 0, Qt::AlignHCenter);
    messageLayout->addStretch(1);
    m_area->addWidget(m_messageView);
    m_failure = new TilloraLoadFailurePanel(QStringLiteral("Could not load expenses"), 220);
    m_failure->setObjectName(QStringLiteral("expensesLoadFailure"));
    m_failure->setOnRetry([this] { loadList(); });
    m_area->addWidget(m_failure);

    // The table and its pager share one bordered box; the box is as tall as its rows.
    m_tableView = new QWidget;
    auto *tableLayout = new QVBoxLayout(m_tableView);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableBox = expenses_ui::box(QStringLiteral("expensesTableBox"), 12, {}, {}, m_tableView);
    auto *boxLayout = new QVBoxLayout(m_tableBox);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(0);
    m_table = new QTableView(m_tableBox);
    m_table->setObjectName(QStringLiteral("expensesTable"));
    m_model = new ExpenseRowsModel(m_table);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ExpenseCellDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The 40 pixel rows and the 40 pixel header are counted again in refreshList when it fixes the
    // table's height. Changing either here without that sum would cut off rows or leave a gap.
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->horizontalHeader()->setFixedHeight(40);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setFrameShape(QFrame::NoFrame);
    // The table is made exactly as tall as its rows and the page does the vertical scrolling, so
    // only the sideways bar may appear.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // QTableView emits `entered` without a pressed button only while mouse tracking is on; the
    // cursor handler below depends on it.
    m_table->setMouseTracking(true);
    // The surface and the header's fill come from the application's table style; the text is
    // the module's (darker than the application's table text).
    module_kit::themedSheet(m_table, [] {
        return QStringLiteral("QTableView { color: %2; border: none; }"
                              "QTableView::item { border-bottom: 1px solid %1; padding: 0 8px; }"
                              "QHeaderView::section { color: %2; border: none; "
                              "border-bottom: 1px solid %1; padding: 0 8px; font-size: 14px; "
                              "font-weight: 600; }")
            .arg(module_kit::border().name(), module_kit::text().name());
    });
    // Fixed mode keeps the user and the header from resizing columns, so the widths set in
    // arrangeForWidth hold.
    for (int c = 0; c < ExpenseRowsModel::kColumns; ++c)
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid()) return;
        const QJsonObject row = m_model->rowAt(index.row());
        // The Action cell opens the row's menu at the cell's lower left corner, in global
        // coordinates, and returns so that the same click doesn't also open the row.
        if (index.column() == ExpenseRowsModel::Action) {
            const QRect cell = m_table->visualRect(index);
            showRowMenu(row, m_table->viewport()->mapToGlobal(cell.bottomLeft()));
            return;
        }
        if (canEdit(row, m_o.access)) openRow(row);
    });
    connect(m_table, &QTableView::entered, this, [this](const QModelIndex &index) {
        const QJsonObject row = index.isValid() ? m_model->rowAt(index.row()) : QJsonObject();
        // Mirrors the click handler: over the Action column the hand shows if at least one of
        // edit, approve or delete is allowed, and over the other columns only if the row can be
        // edited. A change to what a click does belongs in both places.
        const bool pointer =
            index.isValid() && (index.column() == ExpenseRowsModel::Action
                                    ? canEdit(row, m_o.access) || canApprove(row, m_o.access) ||
                                          canDelete(row, m_o.access)
                                    : canEdit(row, m_o.access));
        m_table->viewport()->setCursor(pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    boxLayout->addWidget(m_table);
    tableLayout->addWidget(m_tableBox);
    tableLayout->addStretch(1);
    m_area->addWidget(m_tableView);

    m_cardsPage = new QWidget;
    auto *cardsPageLayout = new QVBoxLayout(m_cardsPage);
    cardsPageLayout->setContentsMargins(0, 0, 0, 0);
    cardsPageLayout->setSpacing(0);
    auto *cardsHolder = new QWidget;
    m_cardsColumn = new QVBoxLayout(cardsHolder);
    m_cardsColumn->setContentsMargins(0, 0, 0, 0);
    m_cardsColumn->setSpacing(8);
    // As high as its cards: the page scrolls them, so a card's actions are never hidden under
    // a second, inner scroll.
    auto *cardsScroll = new TilloraFitScrollArea(cardsHolder, m_cardsPage);
    cardsScroll->setObjectName(QStringLiteral("expensesCards"));
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsView = cardsScroll;
    cardsPageLayout->addWidget(cardsScroll, 1);
    m_area->addWidget(m_cardsPage);
    // The area takes the column's spare height, so the figures and the toolbar keep their own.
    m_column->addWidget(m_area, 1);

    // There is a single pager for both layouts. It starts as a hidden child of the page, and
    // refreshList moves it into the table's box or under the cards.
    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("expensesPager"));
    m_pager->setMinimumHeight(52);
    m_pager->setAttribute(Qt::WA_StyledBackground);
    module_kit::themedSheet(m_pager, [] {
        return QStringLiteral("QWidget#expensesPager { border-top: 1px solid %1; }")
            .arg(module_kit::border().name());
    });
    m_pagerLabel = expenses_ui::label(QString(), 13, 400, module_kit::muted, m_pager);
    m_pagerLabel->setObjectName(QStringLiteral("expensesPagerText"));
    m_pagerButtonsHolder = new QWidget(m_pager);
    m_pagerButtons = new QHBoxLayout(m_pagerButtonsHolder);
    m_pagerButtons->setContentsMargins(0, 0, 0, 0);
    m_pagerButtons->setSpacing(4);
    m_pager->hide();

    // m_create stays null without the create right or when the host turns the button off, so later
    // uses have to test it. It is in no layout: placeCreateButton positions it by hand.
    if (m_o.showCreateButton && m_o.access.canCreate()) {
        m_create = new TilloraButton(
            QStringLiteral("New Expense"), [this] { openCreate(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), this);
        m_create->setObjectName(QStringLiteral("expensesCreateButton"));
        m_create->raise();
    }

    // A page that isn't visible ignores the signal, so a change elsewhere causes no load for a
    // hidden list.
    connect(&expensesRefreshSignal(), &ChangeCounter::changed, this, [this] {
        if (isVisible()) loadList();
    });
    // A change of currency settings affects only how amounts are presented, so the held rows are
    // drawn again without a new load.
    ExpensesCurrencyScope::watch(this, [this] {
        refreshSummary();
        refreshList();
    });
    // The toolbar's icons and pills, the rows and the pager are drawn in the theme's colours:
    // drawn again in a new theme.
    followTheme(this, [this] {
        // refreshToolbar refills the category and account boxes with fresh icons but leaves the
        // status items alone, so their icons need this separate call.
        paintStatusIcons();
        refreshToolbar();
        refreshList();
    });
    refreshToolbar();
    arrangeForWidth();
    // Queued so that boot runs from the event loop, after the constructor has returned. With
    // `this` as context the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { boot(); });
}

// Creates the toolbar's controls and connects them to the filter setters. The boxes use
// `activated`, which Qt emits for a user's choice only; refreshToolbar can therefore refill them
// and set their index without starting a load each time.
void ExpensesPage::buildToolbar()
{
    auto *frame = expenses_ui::box(QStringLiteral("expensesToolbar"), 12, {}, {}, this);
    m_toolbar = frame;
    // Its controls take their widths from the page's (arrangeForWidth): the toolbar asks the page
    // for no width of its own, or a page once wider could never narrow again.
    frame->setSizePolicy(QSizePolicy::Ignored, frame->sizePolicy().verticalPolicy());
    auto *flow = new TilloraFlowLayout(frame, 8);
    flow->setContentsMargins(10, 10, 10, 10);
    m_rangeButton = new TilloraButton(
        QString(),
        [this] {
            // The picker is awaited, and the page may be destroyed while it is open. The pointer
            // goes in as a parameter because a coroutine copies its parameters into its frame,
            // whereas a lambda's captures stay in the lambda object and can be gone after the
            // first suspension.
            QPointer self(this);
            [](QPointer<ExpensesPage> page) -> QCoro::Task<> {
                // The selectable days run from 1 January five years back to 31 December three
                // years ahead: on a day in 2025, from 1 Jan 2020 to 31 Dec 2028.
                const QDate today = QDate::currentDate();
                QCoro::Task<std::optional<TilloraDateRangeResult>> picking =
                    showTilloraDateRangePickerResult(page, QDate(today.year() - 5, 1, 1),
                                                     TilloraDateRange{page->m_from, page->m_to},
                                                     QDate(today.year() + 3, 12, 31));
                const auto result = co_await std::move(picking);
                // Ends without touching the filters if the page is gone or the picker gave no
                // result. The page test has to come first, as the lines below call into it.
                if (!page || !result) co_return;
                // Clearing means going back to the current month, not to an unlimited range: the
                // page has a from and a to date at all times.
                if (result->cleared)
                    page->resetRange();
                else if (result->range)
                    page->setRange(result->range->start, result->range->end);
            }(self);
        },
        TilloraButtonVariant::outline, QStringLiteral("calendar_month"), frame);
    m_rangeButton->setObjectName(QStringLiteral("expensesRange"));
    m_rangeButton->setTrailingIconName(QStringLiteral("expand_more"));
    m_rangeButton->setFixedHeight(40);
    flow->addWidget(m_rangeButton);

    m_categoryBox = toolbarBox(QStringLiteral("expensesCategoryFilter"), frame);
    flow->addWidget(m_categoryBox);
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
        // The "All Categories" item carries 0 as its data, which becomes nullopt, meaning no
        // filter. Other items carry the category's id. The account box works the same way.
        const qint64 id = m_categoryBox->itemData(index).toLongLong();
        setCategoryFilter(id == 0 ? std::nullopt : std::optional(id));
    });
    m_accountBox = toolbarBox(QStringLiteral("expensesAccountFilter"), frame);
    flow->addWidget(m_accountBox);
    connect(m_accountBox, &QComboBox::activated, this, [this](int index) {
        const qint64 id = m_accountBox->itemData(index).toLongLong();
        setAccountFilter(id == 0 ? std::nullopt : std::optional(id));
    });
    m_statusBox = toolbarBox(QStringLiteral("expensesStatusFilter"), frame);
    // The first item's "ALL" is turned into an empty string by the handler below, since an empty
    // m_status is what stands for no status filter. The other data strings are in capitals, as
    // setStatusFilter stores them.
    m_statusBox->addItem(QStringLiteral("All Status"), QStringLiteral("ALL"));
    m_statusBox->addItem(QStringLiteral("Draft"), QStringLiteral("DRAFT"));
    m_statusBox->addItem(QStringLiteral("Approved"), QStringLiteral("APPROVED"));
    m_statusBox->addItem(QStringLiteral("Void"), QStringLiteral("VOID"));
    // Has to follow the addItem calls, because it sets icons on the items that already exist.
    paintStatusIcons();
    flow->addWidget(m_statusBox);
    connect(m_statusBox, &QComboBox::activated, this, [this](int index) {
        const QString value = m_statusBox->itemData(index).toString();
        setStatusFilter(value == QStringLiteral("ALL") ? QString() : value);
    });
    m_filtersButton = new TilloraButton(
        QStringLiteral("Filters"), [this] { openFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("filter_list"), frame);
    m_filtersButton->setObjectName(QStringLiteral("expensesFilters"));
    m_filtersButton->setFixedHeight(40);
    flow->addWidget(m_filtersButton);
    m_resetButton = new TilloraButton(
        QStringLiteral("Reset"), [this] { resetFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), frame);
    m_resetButton->setObjectName(QStringLiteral("expensesReset"));
    m_resetButton->setFixedHeight(40);
    flow->addWidget(m_resetButton);
    m_exportButton = new TilloraButton(
        QStringLiteral("Export"), [this] { exportCsv(); }, TilloraButtonVariant::primary,
        QStringLiteral("download"), frame);
    m_exportButton->setObjectName(QStringLiteral("expensesExport"));
    m_exportButton->setFixedHeight(40);
    flow->addWidget(m_exportButton);
    m_column->addWidget(frame);
    m_searchField = new QLineEdit(this);
    m_searchField->hide();
}

// The key figures, the toolbar and the table columns follow the page's width.
void ExpensesPage::arrangeForWidth()
{
    // The floor of 320 keeps the sums below from going negative while the page has no real width
    // yet.
    const int w = qMax(width(), 320);
    // The column's width: the page's less the scroll bar's while one shows.
    const int column = m_content->width() > 0 ? qMin(m_content->width(), w) : w;
    // The summary bar (the column less its margins) is compact below 720.
    const bool compact = qMax(column, 320) - 32 < 720;
    // With the 32 pixels of side margins taken off, a column of 751 gives 719 and two cards a row,
    // and one of 752 gives 720 and four.
    const int columns = compact ? 2 : 4;
    // The cards are taken out and laid again only when their number per row changes, as this
    // method runs on every resize. m_kpiColumns remembers the last arrangement.
    if (columns != m_kpiColumns) {
        m_kpiColumns = columns;
        for (QWidget *card : m_kpiCards)
            m_kpiGrid->removeWidget(card);
        // Fills row by row: with two columns, card 3 lands in row 1, column 1.
        for (int i = 0; i < m_kpiCards.size(); ++i)
            m_kpiGrid->addWidget(m_kpiCards.at(i), i / columns, i % columns);
        // Columns no longer used get a stretch of 0. Otherwise, after going from four columns to
        // two, the empty ones would still claim half the width.
        for (int c = 0; c < 4; ++c)
            m_kpiGrid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    for (QWidget *card : m_kpiCards) {
        // Never wider than the page allows: the minimum stays the compact one.
        card->setMinimumWidth(142);
        card->setMaximumWidth(compact ? 260 : 340);
    }

    // The column's width less its margins, the toolbar's border and its padding.
    const int border = m_toolbar->width() - m_toolbar->contentsRect().width();
    // The last 20 are the flow layout's left and right margins of 10 each, so this is the width
    // the controls can really fill. The border is measured rather than assumed, as it comes from
    // the box's style.
    const int inner = qMax(column, 320) - 32 - border - 20;
    const int toolbarWidth = inner + border + 20;
    // toolbarWidth works out as the column less 32, so a single row starts at a column of 1052.
    const bool oneRow = !compact && toolbarWidth >= 1020;
    m_filtersButton->setVisible(!oneRow);
    if (oneRow) {
        const int gap = 8;
        // Three fixed controls, the five gaps between the six visible ones, and 24 pixels left
        // unassigned come to 426. The Filters button isn't counted because it is hidden in this
        // arrangement; showing it here would need its width and one more gap.
        const int fixed = 154 + 96 + 112 + 5 * gap + 24;
        const int share = qMax(0, inner - fixed);
        // Splits the share 18 : 12 : 12. With an inner width of 998 the share is 572, giving 245,
        // 163 and 163. Integer division rounds down, so the sum can't exceed the share and push a
        // control onto a second line.
        m_rangeButton->setFixedWidth(share * 18 / 42);
        m_categoryBox->setFixedWidth(share * 12 / 42);
        m_accountBox->setFixedWidth(share * 12 / 42);
        m_statusBox->setFixedWidth(154);
        m_resetButton->setFixedWidth(96);
        m_exportButton->setFixedWidth(112);
    } else if (toolbarWidth < 560) {
        // Below 560 each control is as wide as the toolbar's inside, so the flow layout puts one
        // on each line.
        for (QWidget *c : std::initializer_list<QWidget *>{
                 m_rangeButton, m_categoryBox, m_accountBox, m_statusBox, m_filtersButton,
                 m_resetButton, m_exportButton})
            c->setFixedWidth(inner);
    } else {
        // Half the inside less 6, so that two controls and the 8 pixel gap fit on a line: an inner
        // width of 600 gives 294, and 294 + 8 + 294 = 596. The cap of 320 stops them from
        // stretching on wider pages.
        const int half = qBound(180, inner / 2 - 6, 320);
        for (QWidget *c : std::initializer_list<QWidget *>{m_rangeButton, m_categoryBox,
                                                           m_accountBox, m_statusBox})
            c->setFixedWidth(half);
        m_filtersButton->setFixedWidth(118);
        m_resetButton->setFixedWidth(104);
        m_exportButton->setFixedWidth(122);
    }

    // Columns: the fixed ones and two that share the rest (2.1 : 1.5). The table fits the page
    // from kTableWidth up, so the Action column (the way to approve) stays in sight.
    const int fixedWidths[] = {44, 112, 0, 112, 0, 124, 128, 104, 64};
    // The zeros are placeholders for Description and Account and add nothing, so the sum of the
    // fixed columns is 688. The array is indexed by column number and needs one entry for each
    // column, in the model's order.
    int fixedSum = 0;
    for (int v : fixedWidths)
        fixedSum += v;
    const int total = qMax(inner, kTableWidth); // margins, borders
    const int flexible = total - fixedSum;
    for (int c = 0; c < ExpenseRowsModel::kColumns; ++c) {
        int width = fixedWidths[c];
        if (c == ExpenseRowsModel::Description) width = flexible * 21 / 36;
        // Account takes what Description left instead of its own rounded share, so no pixel is
        // lost: of 310, Description gets 180 and Account 130.
        if (c == ExpenseRowsModel::Account) width = flexible - flexible * 21 / 36;
        m_table->setColumnWidth(c, width);
    }
}

void ExpensesPage::paintStatusIcons()
{
    const QIcon icon = TilloraIcons::icon(QStringLiteral("checklist"), module_kit::muted(), 18);
    for (int i = 0; i < m_statusBox->count(); ++i)
        m_statusBox->setItemIcon(i, icon);
}

// Redraws the toolbar and the pills from the filter members and m_lookups. It changes no filter
// and loads nothing, so it can run after a theme change as well as after a new filter.
void ExpensesPage::refreshToolbar()
{
    m_rangeButton->setLabel(tilloraRangeText(TilloraDateRange{m_from, m_to}));
    const QColor iconColor = OperationsThemeColors::operationsMuted();
    const QIcon categoryIcon = TilloraIcons::icon(QStringLiteral("category"), iconColor, 18);
    const QIcon walletIcon =
        TilloraIcons::icon(QStringLiteral("account_balance_wallet"), iconColor, 18);
    m_categoryBox->clear();
    m_categoryBox->addItem(categoryIcon, QStringLiteral("All Categories"), 0);
    for (const QJsonObject &c : m_lookups.categories) {
        QString name = lenient::toTrimmedString(c.value(QStringLiteral("name")));
        if (name.isEmpty()) name = QStringLiteral("Category");
        m_categoryBox->addItem(categoryIcon, name, asInt(c.value(QStringLiteral("id"))));
    }
    // clear() has dropped the selection, so it is found again by id. findData gives -1 for an id
    // that isn't among the items, and the box then falls back to its first entry while the
    // filter's pill stays.
    const int ci = m_category ? m_categoryBox->findData(*m_category) : 0;
    m_categoryBox->setCurrentIndex(ci < 0 ? 0 : ci);
    m_accountBox->clear();
    m_accountBox->addItem(walletIcon, QStringLiteral("All Accounts"), 0);
    // Only active accounts are offered as a choice. A filter on another account is still named by
    // its pill, which looks in all the lookups' accounts.
    for (const QJsonObject &a : m_lookups.accounts)
        if (TilloraMoneyAccounts::isActive(a))
            m_accountBox->addItem(walletIcon, accountName(a), asInt(a.value(QStringLiteral("id"))));
    const int ai = m_account ? m_accountBox->findData(*m_account) : 0;
    m_accountBox->setCurrentIndex(ai < 0 ? 0 : ai);
    const int si = m_status.isEmpty() ? 0 : m_statusBox->findData(m_status);
    m_statusBox->setCurrentIndex(si < 0 ? 0 : si);

    // Pills: search, category, account.
    while (QLayoutItem *item = m_pillsLayout->takeAt(0)) {
        // takeAt hands over only the layout item, so the pill has to be deleted separately. For
        // the trailing stretch widget() is null, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    // The `this->` is needed because the local variable has the method's name and hides it from
    // its own initializer.
    const QList<std::pair<QString, QString>> pills = this->pills();
    for (const auto &[icon, text] : pills) {
        // The filter's icon before its value.
        auto *pill = new QFrame(m_pills);
        pill->setObjectName(QStringLiteral("expensesPill"));
        module_kit::themedSheet(pill, [] {
            return QStringLiteral("QFrame#expensesPill { background: %1; border-radius: 12px; }")
                .arg(OperationsThemeColors::operationsTableHeader().name());
        });
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(5);
        row->addWidget(module_kit::glyph(icon, OperationsThemeColors::operationsMuted(), 14, pill));
        auto *label = expenses_ui::label(text, 12, 600, {}, pill);
        label->setObjectName(QStringLiteral("expensesPillText"));
        row->addWidget(label);
        m_pillsLayout->addWidget(pill);
    }
    // Pushes the pills to the left; the loop above removes it again with them on the next refresh.
    m_pillsLayout->addStretch(1);
    m_pills->setVisible(!pills.isEmpty());
}

QStringList ExpensesPage::pillTexts() const
{
    QStringList texts;
    for (const auto &[icon, text] : pills())
        texts << text;
    return texts;
}

// Gives an icon name and a text for each active filter, in display order. Range and status are
// left out, since their own controls already show them. refreshToolbar and pillTexts both read
// this list, so what is drawn and what is reported agree.
QList<std::pair<QString, QString>> ExpensesPage::pills() const
{
    QList<std::pair<QString, QString>> pills;
    if (!m_search.trimmed().isEmpty())
        pills.push_back({QStringLiteral("search"), m_search.trimmed()});
    if (m_category)
        pills.push_back(
            {QStringLiteral("category"), categoryNameById(m_lookups, QJsonValue(*m_category))});
    if (m_account) {
        QString name = accountName(accountById(m_lookups, QJsonValue(*m_account)));
        // An account that can't be named from the lookups, for instance before they are loaded,
        // still gets a pill with its id, such as "Account 12".
        if (name.isEmpty()) name = QStringLiteral("Account ") + QString::number(*m_account);
        pills.push_back({QStringLiteral("account_balance_wallet"), name});
    }
    return pills;
}

// Reads the labels themselves, so it returns the dashes too while there are no figures.
QStringList ExpensesPage::keyFigureTexts() const
{
    QStringList out;
    for (QLabel *label : m_kpiValues)
        out << label->text();
    return out;
}

// Computes the figures from all rows held, not from the page in view, so turning pages doesn't
// alter them.
void ExpensesPage::refreshSummary()
{
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    const ExpenseKeyFigures k = keyFigures(m_rows, money);
    if (m_kpiValues.size() == 4) {
        m_kpiValues[0]->setText(QString::number(k.count));
        m_kpiValues[1]->setText(money.money(k.total.toText(), money.baseCurrencyLabel(), true));
        m_kpiValues[2]->setText(QString::number(k.drafts));
        m_kpiValues[3]->setText(QString::number(k.approved));
        // Until the rows are read, and after a failed load, there are no figures: a dash,
        // never totals of 0 or of another range.
        if (m_loading || !m_loadError.isEmpty()) {
            for (QLabel *value : m_kpiValues)
                value->setText(QStringLiteral("\u2014"));
        }
        // The figures are of the listed range, not of all time.
        const QString range = tilloraRangeText(TilloraDateRange{m_from, m_to});
        for (QLabel *caption : m_kpiCaptions)
            caption->setText(range);
        // Rows without a base amount can't be added to the total, so their number is given in the
        // amount's tooltip. An empty text removes a tooltip left from earlier rows.
        m_kpiValues[1]->setToolTip(
            k.withoutBase > 0
                ? QStringLiteral("%1 without a base amount left out").arg(k.withoutBase)
                : QString());
    }
}

// Draws the current state without fetching. The tests go in order: loading, failure, no rows,
// rows. Loading comes first so that an old error or old rows don't show during a new load, and
// failure comes before the empty case so that it isn't taken for an empty month.
void ExpensesPage::refreshList()
{
    if (m_loading) {
        m_area->setCurrentWidget(m_loadingView);
        m_pager->hide();
        return;
    }
    if (!m_loadError.isEmpty()) {
        // A failed load is a failure with Retry, never "No expenses for this month".
        m_failure->setMessage(m_loadError);
        m_area->setCurrentWidget(m_failure);
        m_pager->hide();
        return;
    }
    if (m_rows.isEmpty()) {
        m_message->setText(QStringLiteral("No expenses for this month"));
        module_kit::themedSheet(m_message, [] {
            const QColor accent = ThemeController::palette().primary;
            return QStringLiteral("QLabel#expensesListMessage { color: %1; background: %2; "
                                  "border: 1px solid %3; border-radius: 12px; "
                                  "padding: 16px 22px; }")
                .arg(OperationsThemeColors::operationsText().name(),
                     expenses_ui::withAlpha(accent, 0.06).name(QColor::HexArgb),
                     expenses_ui::withAlpha(accent, 0.22).name(QColor::HexArgb));
        });
        m_area->setCurrentWidget(m_messageView);
        m_pager->hide();
        return;
    }
    const QList<QJsonObject> sorted = sortedByDate(m_rows);
    const ExpensePageSlice slice = pageSlice(int(sorted.size()), m_page);
    // pageSlice may settle on another page than the one asked for. This pass already draws the
    // slice's page; m_page itself is brought into line on the next turn of the event loop.
    if (slice.page != m_page) {
        QPointer self(this);
        const int page = slice.page;
        QTimer::singleShot(0, this, [self, page] {
            if (self) self->m_page = page;
        });
    }
    m_slice = slice;
    // `end` is exclusive: a slice from 10 to 20 takes ten rows, which the pager calls 11 to 20.
    const QList<QJsonObject> pageRows = sorted.mid(slice.start, slice.end - slice.start);
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    if (m_wide) {
        m_model->setPage(pageRows, slice.start, m_lookups, money, m_o.access,
                         OperationsThemeColors::operationsMuted());
        // Narrower than the columns need: the table scrolls sideways under its rows.
        const int scrollBar = width() - 32 - 20 < kTableWidth
                                  ? m_table->horizontalScrollBar()->sizeHint().height()
                                  : 0;
        // Header, rows, the sideways bar if needed, and 2 extra pixels: ten rows without the bar
        // give 40 + 400 + 2 = 442. With the height fixed, the table has nothing to scroll
        // vertically.
        m_table->setFixedHeight(40 + 40 * int(pageRows.size()) + scrollBar + 2);
        // Adding the pager to a layout takes it out of the one it was in and gives it a new
        // parent. This has to happen before refreshPager, which reads the parent's width to choose
        // its arrangement.
        m_tableBox->layout()->addWidget(m_pager);
        m_area->setCurrentWidget(m_tableView);
    } else {
        fillCards(pageRows, slice.start);
        m_cardsPage->layout()->addWidget(m_pager);
        m_area->setCurrentWidget(m_cardsPage);
    }
    refreshPager(slice);
}

QString ExpensesPage::pagerText() const
{
    return m_pagerLabel->text();
}

// Rebuilds the pager's text, buttons and layout for the slice just drawn. It expects the pager to
// be inside its view already, and shows it at the end because the other states of refreshList hide
// it.
void ExpensesPage::refreshPager(const ExpensePageSlice &slice)
{
    // The start counts from 0 and is shown from 1, while the exclusive end is already the last
    // row's number. With no rows the text begins at 0 instead of 1.
    m_pagerLabel->setText(QStringLiteral("Showing %1 to %2 of %3 results")
                              .arg(slice.total == 0 ? 0 : slice.start + 1)
                              .arg(slice.end)
                              .arg(slice.total));
    // Empties the row of arrows, page buttons, spacing and chip made by the last call, or they
    // would pile up with each refresh.
    while (QLayoutItem *item = m_pagerButtons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_pagerPages = pageWindow(slice.page, slice.pageCount);
    const auto arrow = [this](const QString &icon, const QString &tip, int target, bool enabled) {
        auto *b = new TilloraIconButton(icon, tip, m_pagerButtonsHolder);
        // A disabled arrow gets no handler, so the targets beyond the ends, page 0 and pageCount +
        // 1, aren't passed to goToPage.
        if (enabled) b->setOnPressed([this, target] { goToPage(target); });
        b->setEnabled(enabled);
        b->setBoxSize(32);
        b->setGlyphSize(18);
        m_pagerButtons->addWidget(b);
    };
    arrow(QStringLiteral("chevron_left"), QStringLiteral("Previous"), slice.page - 1,
          slice.page >= 2);
    for (int p : m_pagerPages) {
        auto *b = new QPushButton(QString::number(p), m_pagerButtonsHolder);
        b->setObjectName(QStringLiteral("expensesPageButton"));
        b->setFixedSize(32, 32);
        b->setCursor(p == slice.page ? Qt::ArrowCursor : Qt::PointingHandCursor);
        const bool current = p == slice.page;
        module_kit::themedSheet(b, [current] {
            const QColor accent = ThemeController::palette().primary;
            return current ? QStringLiteral("QPushButton { background: %1; color: white; "
                                            "font-weight: 700; border: none; border-radius: 8px; "
                                            "padding: 0; }")
                                 .arg(expenses_ui::withAlpha(accent, 0.72).name(QColor::HexArgb))
                           : QStringLiteral("QPushButton { background: transparent; color: %1; "
                                            "border: none; border-radius: 8px; padding: 0; } "
                                            "QPushButton:hover { background: %2; }")
                                 .arg(OperationsThemeColors::operationsText().name(),
                                      expenses_ui::withAlpha(accent, 0.1).name(QColor::HexArgb));
        });
        // The current page's button looks pressed and does nothing, which saves a pointless
        // redraw.
        if (!current) connect(b, &QPushButton::clicked, this, [this, p] { goToPage(p); });
        m_pagerButtons->addWidget(b);
    }
    arrow(QStringLiteral("chevron_right"), QStringLiteral("Next"), slice.page + 1,
          slice.page < slice.pageCount);

    // One row from 700 px (with the page-size chip); the text above the buttons below that.
    delete m_pager->layout();
    // The width measured is that of the box or cards page holding the pager, not the pager's own,
    // which may not have been laid out yet after the move.
    const bool oneRow = m_pager->parentWidget() && m_pager->parentWidget()->width() >= 700;
    if (oneRow) {
        // The chip is a plain label that states the page size and can't be clicked. It sits in the
        // buttons' layout, so the next refresh deletes it with them.
        auto *chip = expenses_ui::label(QStringLiteral("10 / page  ▾"), 12, 600, module_kit::muted,
                                        m_pagerButtonsHolder);
        chip->setObjectName(QStringLiteral("expensesPageSize"));
        module_kit::themedSheet(chip, [] {
            return QStringLiteral("QLabel#expensesPageSize { border: 1px solid %1; "
                                  "border-radius: 8px; padding: 4px 8px; color: %2; }")
                .arg(OperationsThemeColors::operationsBorder().name(),
                     OperationsThemeColors::operationsMuted().name());
        });
        m_pagerButtons->addSpacing(8);
        m_pagerButtons->addWidget(chip);
        // A widget can have only one layout, which is why the old one was deleted above. Deleting
        // a layout leaves its widgets alive, so the label and the buttons' holder can be placed
        // again.
        auto *row = new QHBoxLayout(m_pager);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(m_pagerLabel, 1);
        row->addWidget(m_pagerButtonsHolder);
    } else {
        auto *stack = new QVBoxLayout(m_pager);
        stack->setContentsMargins(12, 8, 12, 8);
        stack->setSpacing(6);
        stack->addWidget(m_pagerLabel);
        stack->addWidget(m_pagerButtonsHolder, 0, Qt::AlignLeft);
    }
    m_pager->show();
}

// Needs no load, as the rows of the whole range are held already. The number isn't checked here;
// refreshList draws the page that pageSlice settles on.
void ExpensesPage::goToPage(int page)
{
    m_page = page;
    refreshList();
}

// Sizes are adjusted on every resize, but the list is rebuilt only when a limit is crossed: table
// or cards, pager in one row (page width 732, which is 700 plus the margins), and sideways bar or
// none. Rebuilding cards and buttons for each pixel of a drag would be wasted work.
void ExpensesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kWideWidth;
    const bool pagerRow = event->size().width() - 32 >= 700;
    const bool pagerWas = event->oldSize().width() - 32 >= 700;
    // The same sum as in refreshList, where it decides whether the table's height includes the
    // scroll bar. The two must stay equal, or the height would not be updated when the bar comes
    // or goes.
    const bool sideways = event->size().width() - 32 - 20 < kTableWidth;
    const bool sidewaysWas = event->oldSize().width() - 32 - 20 < kTableWidth;
    arrangeForWidth();
    if (wide != m_wide || pagerRow != pagerWas || sideways != sidewaysWas) {
        // Stored before refreshList and placeCreateButton, which both read it to choose their
        // layout.
        m_wide = wide;
        if (m_create)
            m_create->setLabel(wide ? QStringLiteral("New Expense") : QStringLiteral("New"));
        refreshList();
    }
    // Runs on every resize, not only at a limit, because the button is placed by coordinates and
    // has to follow the page's lower right corner.
    placeCreateButton();
}

bool ExpensesPage::eventFilter(QObject *watched, QEvent *event)
{
    // Catches a content width that changes while the page's own does not, as when the vertical
    // scroll bar appears. The event is only observed and goes on to the base class.
    if (watched == m_content && event->type() == QEvent::Resize) arrangeForWidth();
    return QWidget::eventFilter(watched, event);
}

void ExpensesPage::placeCreateButton()
{
    if (!m_create) return;
    const QSize box = m_wide ? QSize(190, 54) : QSize(132, 44);
    m_create->setFixedSize(box);
    const int right = m_wide ? 36 : 16;
    const int bottom = m_wide ? 18 : 68;
    // Measured from the page's lower right corner: a wide page of 1200 by 800 puts the button at x
    // = 1200 - 190 - 36 = 974 and y = 800 - 54 - 18 = 728.
    m_create->move(width() - box.width() - right, height() - box.height() - bottom);
    // Keeps the button above the scroll area, which is its sibling and fills the whole page.
    m_create->raise();
    // Room under the pager as high as the button stands, so it never covers the pager or the
    // last card's actions.
    m_column->setContentsMargins(16, 12, 16, bottom + box.height() + 12);
}

// `kind` is cast to TilloraMessageType unchecked, so callers must pass the number of one of its
// values.
void ExpensesPage::toast(const QString &text, int kind)
{
    showTilloraMessage(this, text, TilloraMessageType(kind));
}
// ---- filters ---------------------------------------------------------------------------------

void ExpensesPage::setRange(QDate from, QDate to)
{
    // A reversed range is put in order, so the rest of the page can rely on m_from not being after
    // m_to: 31 March to 1 March is stored as 1 to 31 March.
    if (from > to) std::swap(from, to);
    m_from = from;
    m_to = to;
    refreshToolbar();
    loadList();
}

// Resets the dates only; status, category, account and search stay as they are.
void ExpensesPage::resetRange()
{
    const QDate today = QDate::currentDate();
    setRange(firstOfMonth(today), lastOfMonth(today));
}

void ExpensesPage::setStatusFilter(const QString &status)
{
    // Brought to the form of the status box's data, so " draft " finds the "DRAFT" item; findData
    // compares case. A blank text ends up empty, which means all statuses.
    m_status = status.trimmed().toUpper();
    refreshToolbar();
    loadList();
}

void ExpensesPage::setCategoryFilter(std::optional<qint64> id)
{
    // nullopt removes the filter, and with it the pill.
    m_category = id;
    refreshToolbar();
    loadList();
}

void ExpensesPage::setAccountFilter(std::optional<qint64> id)
{
    m_account = id;
    refreshToolbar();
    loadList();
}

void ExpensesPage::setSearch(const QString &text)
{
    // Kept as typed; the pill trims it, and a search of blanks only gets no pill.
    m_search = text;
    refreshToolbar();
    loadList();
}

// Clears the filters in one go and sets the dates directly instead of through resetRange, which
// would start a load of its own before the remaining filters were cleared.
void ExpensesPage::resetFilters()
{
    m_search.clear();
    const QDate today = QDate::currentDate();
    m_from = firstOfMonth(today);
    m_to = lastOfMonth(today);
    m_status.clear();
    m_category.reset();
    m_account.reset();
    refreshToolbar();
    loadList();
}

} // namespace mirvanto
