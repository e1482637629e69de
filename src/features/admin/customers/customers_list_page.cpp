/*
 * Runs the customer directory: summary cards, search, sorting, a table, and the popups opened from
 * a row. build() makes the lasting widgets once; user actions change m_page, m_search or
 * m_ordering and call fetch(), which loads rows through CustomersApi and stores them, and render()
 * draws the page from those fields. The wide layout loads one page and has a pager, the compact
 * one gathers the whole list, so crossing the width limit loads again. Each load takes a ticket,
 * and an outdated reply is dropped. Row actions from the menu and the details popup meet in
 * runRowAction().
 */
#include "features/admin/customers/customers_list_page.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/customers/customer_form_page.h"
#include "features/admin/customers/customer_readers.h"
#include "features/admin/customers/customer_statement_dialog.h"
#include "features/admin/customers/customers_api.h"
#include "features/admin/customers/customers_nav.h"
#include "features/admin/customers/customers_seams.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_shown_name.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace customer_readers;

namespace {

constexpr int kRowRole = Qt::UserRole + 1;

QString loadErrorText()
{
    return handledFailureText(QStringLiteral("Fetch customers failed"));
}

// Builds one card and hands its figure label back through `value`, so that render() can change the
// text later. The height set here is a start value; placeSummaryCards() sets it again for the
// width at hand. The object name is extended with "Icon" and "Value" for the inner parts.
QFrame *summaryCard(const QString &icon, const QString &labelText, const QString &caption,
                    TilloraLabel **value, const QString &objectName, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    module_kit::styleBox(card, 8, {}, {});
    card->setFixedHeight(88);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    // The icon in a bordered circle.
    auto *circle = new QFrame(card);
    circle->setObjectName(objectName + QStringLiteral("Icon"));
    circle->setFixedSize(40, 40);
    module_kit::styleBox(circle, 20, {}, {});
    auto *circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(module_kit::glyph(icon, tilloraPalette().primary, 20, circle), 0,
                            Qt::AlignCenter);
    row->addWidget(circle, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    row->addLayout(column, 1);
    // Used for the name and the caption, which may be cut when the card is narrow. The figure
    // itself does not go through it.
    const auto oneLine = [](TilloraLabel *label) {
        module_kit::elide(label);
        return label;
    };
    column->addWidget(oneLine(new TilloraLabel(labelText, AppTextStyles::caption(),
                                               TilloraLabel::onSurfaceVariant(), card)));
    TilloraTextStyle bold = AppTextStyles::title();
    bold.weight = 700;
    *value = new TilloraLabel(QStringLiteral("0"), bold, TilloraLabel::onSurface(), card);
    (*value)->setObjectName(objectName + QStringLiteral("Value"));
    column->addWidget(*value);
    column->addWidget(oneLine(new TilloraLabel(caption, AppTextStyles::caption(),
                                               TilloraLabel::onSurfaceVariant(), card)));
    return card;
}

// The customer's initials on their colour, as the rows draw them (the directory's avatar).
constexpr int kWideAvatar = 30;
constexpr int kCompactAvatar = 42;

// Paints the avatar widget into a picture, because a table item takes an icon and not a widget.
// Customers with the same initials share one picture, as nothing else but the size goes into it.
QIcon avatarIcon(const QString &initials, int size, QHash<QString, QIcon> &cache)
{
    // The size is part of the key, such as "AB/30", so the wide and compact pictures are kept
    // apart.
    const QString key = initials + QLatin1Char('/') + QString::number(size);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    // This widget is never shown and no layout sizes it, so it needs the explicit resize before it
    // is painted.
    TilloraInitialsAvatar avatar(initials, size);
    avatar.resize(size, size);
    avatar.setAttribute(Qt::WA_TranslucentBackground);
    // Twice the pixels with a device pixel ratio of 2: a 30 px avatar is drawn on 60 x 60 pixels
    // and still counts as 30 px wide, which keeps it sharp on dense screens.
    QPixmap picture(avatar.size() * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    // DrawChildren without the window background leaves the area around the avatar transparent.
    avatar.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QIcon icon(picture);
    cache.insert(key, icon);
    return icon;
}

QString grouped(qint64 n)
{
    QString s = QString::number(n < 0 ? -n : n);
    // Works from the right: 1234567 becomes "1234,567" at i = 4 and "1,234,567" at i = 1. For
    // three digits i starts at 0 and no comma is set. The sign is added afterwards so that it does
    // not count as a digit.
    for (int i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return n < 0 ? QStringLiteral("-") + s : s;
}

} // namespace

CustomersListPage::CustomersListPage(CustomersAccess access, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("customersListPage"));
    build();
    // A redraw is enough here: m_rows keeps the amounts as they were received, and they are
    // converted while drawing.
    TilloraCurrencyDisplayScope::watch(this, [this] { render(); });
    // Another branch has other customers, so the old page number means nothing and the list starts
    // from page 1.
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this, [this] {
        m_page = 1;
        fetch();
    });
    // The first load waits for the next turn of the event loop, when the page has normally been
    // put into its window. Its width then decides between the layouts; until that moment m_compact
    // is empty.
    QPointer<CustomersListPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_compact = self->windowCompact();
        self->m_page = 1;
        self->fetch();
    });
}

// The width of the whole window decides, not that of this page, which may share the window with
// other parts.
bool CustomersListPage::windowCompact() const
{
    const QWidget *w = window();
    return (w ? w->width() : width()) < kCompactBelow;
}

void CustomersListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button floats over the page in no layout, so it is placed by hand 16 px from the corner
    // and raised above the table. It is null for a user who may neither manage customers nor
    // create sales.
    if (m_addButton) {
        m_addButton->move(width() - m_addButton->width() - 16,
                          height() - m_addButton->height() - 16);
        m_addButton->raise();
    }
    // Before the first load there is no layout to switch from, and loading here would only double
    // the load the constructor has queued.
    if (!m_compact) return;
    const bool compact = windowCompact();
    if (compact == *m_compact) return;
    // Reached when the width limit is crossed. m_compact must be set before fetch(), which reads
    // it to choose between one page and the whole list; page numbers of the other layout do not
    // carry over.
    m_compact = compact;
    m_page = 1;
    fetch();
}

// Runs once from the constructor. The widgets made here stay for the life of the page, and
// render() changes their content and visibility; the pager's inner widgets are the exception and
// are made anew each time.
void CustomersListPage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_loadingView = new TilloraLoadingPanel(QStringLiteral("Loading customers..."), 160);
    m_stack->addWidget(m_loadingView);

    m_errorBox = new TilloraLoadFailurePanel(QStringLiteral("Could not load customers"), 160);
    m_errorBox->setObjectName(QStringLiteral("customersErrorBox"));
    m_errorBox->setOnRetry([this] { fetch(); });
    // Has to stay the second page of the stack, because render() selects it by index 1.
    m_stack->addWidget(m_errorBox);

    m_main = new QWidget;
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_cards = new QGridLayout;
    // The order of the cards matters: placeSummaryCards() may give the third one a whole row.
    m_summaryCards = {
        summaryCard(QStringLiteral("groups"), QStringLiteral("Total Customers"),
                    QStringLiteral("All time customers"), &m_cardCount,
                    QStringLiteral("customersCardCount"), m_main),
        summaryCard(QStringLiteral("account_balance_wallet"), QStringLiteral("Total Balance"),
                    QStringLiteral("Total amount due"), &m_cardBalance,
                    QStringLiteral("customersCardBalance"), m_main),
        summaryCard(QStringLiteral("warning_amber"), QStringLiteral("Total Overdue Balance"),
                    QStringLiteral("Overdue amount due"), &m_cardOverdue,
                    QStringLiteral("customersCardOverdue"), m_main)};
    column->addLayout(m_cards);
    // The cards are arranged by the width of this widget, so its resizes are watched.
    m_main->installEventFilter(this);
    placeSummaryCards();

    auto *controls = new QHBoxLayout;
    TilloraTextField::Options searchOptions;
    searchOptions.hint = QStringLiteral("Search customers...");
    m_searchField = new TilloraTextField(searchOptions, m_main);
    m_searchField->setObjectName(QStringLiteral("customersSearch"));
    // The limit of the wide layout; render() lifts it in the compact one.
    m_searchField->setMaximumWidth(560);
    // The search runs on submit, not while typing. Text typed but not submitted has no effect on
    // paging, sorting or the export, which use m_search.
    connect(m_searchField, &TilloraTextField::submitted, this, [this] { searchNow(); });
    controls->addWidget(m_searchField, 1);
    auto *clear = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Clear"), m_main);
    clear->setObjectName(QStringLiteral("customersSearchClear"));
    clear->setOnPressed([this] {
        m_searchField->setText(QString());
        searchNow();
    });
    controls->addWidget(clear);
    controls->addStretch(0);
    auto *exportButton = new TilloraButton(QStringLiteral("Export"), m_main);
    exportButton->setObjectName(QStringLiteral("customersExport"));
    exportButton->setVariant(TilloraButtonVariant::outline);
    exportButton->setIconName(QStringLiteral("download"));
    exportButton->setButtonHeight(40);
    exportButton->setOnPressed([this] { exportCsv(); });
    controls->addWidget(exportButton);
    m_exportButton = exportButton;
    // The compact row keeps the search field wide and shows Export as an icon.
    auto *exportIcon =
        new TilloraIconButton(QStringLiteral("download"), QStringLiteral("Export"), m_main);
    exportIcon->setObjectName(QStringLiteral("customersExportIcon"));
    exportIcon->setOnPressed([this] { exportCsv(); });
    exportIcon->hide();
    controls->addWidget(exportIcon);
    m_exportIcon = exportIcon;
    auto *refresh =
        new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), m_main);
    refresh->setObjectName(QStringLiteral("customersRefresh"));
    refresh->setOnPressed([this] { reload(); });
    controls->addWidget(refresh);
    column->addLayout(controls);

    m_bar = new TilloraLoadingBar(2, std::nullopt, m_main);
    m_bar->hide();
    column->addWidget(m_bar);

    // A reload that failed while rows are on screen: the rows may be out of date.
    m_banner = new QLabel(m_main);
    m_banner->setObjectName(QStringLiteral("customersStaleBanner"));
    m_banner->setWordWrap(true);
    module_kit::themedSheet(m_banner, [] {
        return QStringLiteral("QLabel{color:%1;border:1px solid %2;border-radius:8px;padding:8px;}")
            .arg(theme_role::dangerText().name(), theme_role::dangerBorder().name());
    });
    m_banner->hide();
    column->addWidget(m_banner);

    m_model = new QStandardItemModel(this);
    m_table = new QTableView(m_main);
    m_table->setObjectName(QStringLiteral("customersTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setWordWrap(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Heading clicks are the way to sort. The view's own sorting is not switched on, since it
    // would order just the loaded page, while the server orders the whole list.
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text columns are fitted to the viewport, so its resizes lead to layoutWideColumns().
    m_table->viewport()->installEventFilter(this);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The numbers 0 and 3 below belong to the wide layout's columns, name and total balance;
        // the compact layout has other columns.
        if (isCompact()) return;
        if (section == 0) toggleNameSort();
        if (section == 3) toggleBalanceSort();
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // Table row i shows m_rows[i], so the row number serves directly as the index, once it is
        // checked against the list.
        if (!index.isValid() || index.row() >= m_rows.size()) return;
        // The actions cell is the last column in both layouts, 2 in the compact and 5 in the wide
        // one. A click there opens the menu just below the cell; anywhere else it opens the
        // details.
        if (index.column() == m_model->columnCount() - 1) {
            const QRect cell = m_table->visualRect(index);
            showRowMenu(index.row(), m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        } else {
            openDetails(m_rows.at(index.row()));
        }
    });
    column->addWidget(m_table, 1);

    // Takes the table's place when there are no rows; render() shows one or the other.
    m_empty = new QLabel(QStringLiteral("No customers found."), m_main);
    m_empty->setObjectName(QStringLiteral("customersEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(220);
    module_kit::themedSheet(m_empty, [] {
        return QStringLiteral("QLabel{color:%1;border:1px solid %2;border-radius:8px;}")
            .arg(OperationsThemeColors::operationsMuted().name(),
                 OperationsThemeColors::operationsBorder().name());
    });
    column->addWidget(m_empty, 1);

    m_pager = new QFrame(m_main);
    m_pager->setObjectName(QStringLiteral("customersPager"));
    m_pager->setMinimumHeight(52);
    module_kit::themedSheet(m_pager, [] {
        return QStringLiteral("#customersPager{border-top:1px solid %1;}")
            .arg(OperationsThemeColors::operationsBorder().name());
    });
    // The direction is a start value; renderPager() turns the row into a column on a narrow strip.
    m_pagerRow = new QBoxLayout(QBoxLayout::LeftToRight, m_pager);
    m_pagerRow->setContentsMargins(8, 6, 8, 6);
    // The pager has two arrangements by width, so its resizes are watched as well.
    m_pager->installEventFilter(this);
    column->addWidget(m_pager);

    m_footer = new QLabel(m_main);
    m_footer->setObjectName(QStringLiteral("customersFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    column->addWidget(m_footer);
    m_stack->addWidget(m_main);

    // Made when at least one of the two menu entries would be there, so the button cannot open an
    // empty menu.
    if (m_access.canManage || m_access.canCreateSales) {
        auto *add = new TilloraFloatingButton(
            QStringLiteral("Add Customer"), QStringLiteral("add"), 46,
            [this] {
                auto *menu = new QMenu(this);
                menu->setObjectName(QStringLiteral("customersAddMenu"));
                // A new menu is made at each press, and this deletes it when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                if (m_access.canManage)
                    menu->addAction(QStringLiteral("New Customer"), this, [this] { openCreate(); });
                if (m_access.canCreateSales)
                    menu->addAction(QStringLiteral("New Invoice"), this,
                                    [] { CustomersNav::go(CustomersNav::kNewInvoice); });
                // Opens above and to the left of the button, which sits in the bottom right corner
                // where a menu below it would find no room.
                menu->popup(m_addButton->mapToGlobal(QPoint(-190, -menu->sizeHint().height())));
            },
            this);
        add->setObjectName(QStringLiteral("customersAddButton"));
        add->setFixedSize(46, 46);
        m_addButton = add;
        // Room under the last row, so the button never covers it.
        m_table->setStyleSheet(
            QStringLiteral("QTableView#customersTable { padding-bottom: 56px; }"));
    }
    // Comes last, since it touches nearly every widget made above.
    render();
}

QString CustomersListPage::moneyText(Decimal amount) const
{
    return TilloraCurrencyDisplay::of(this).moneyFromBase(amount, true);
}

int CustomersListPage::pageCount() const
{
    // Rounds up: with 20 rows to a page, 41 customers give (41 + 19) / 20 = 3 pages. No customers
    // still give one page, so the pager has a page to show.
    const int pages = (m_total + kWidePageSize - 1) / kWidePageSize;
    return std::clamp(pages, 1, 999999);
}

// The first and last page number to offer, at most five, with the current one in the middle where
// possible. Page 5 of 10 gives 3 to 7 and page 2 of 3 gives 1 to 3.
QPair<int, int> CustomersListPage::pageWindow(int page, int pages)
{
    const int n = std::min(pages, 5);
    int start = page > 3 ? page - 2 : 1;
    // Near the end the window is pushed back to stay full: page 9 of 10 starts at 7, which would
    // reach 11, so it becomes 6 to 10.
    if (start + n - 1 > pages) start = pages - n + 1;
    return {start, start + n - 1};
}

void CustomersListPage::reload()
{
    fetch();
}

// The range is not checked here. The pager keeps it: the arrows are disabled at both ends and the
// page buttons come from pageWindow().
void CustomersListPage::goToPage(int page)
{
    if (page == m_page) return;
    m_page = page;
    fetch();
}

// Coming from any other ordering, the first click sorts by name ascending and the next one
// reverses it. The rows of a page depend on the ordering, so the list starts again at page 1.
void CustomersListPage::toggleNameSort()
{
    m_ordering = m_ordering == QStringLiteral("full_name") ? QStringLiteral("-full_name")
                                                           : QStringLiteral("full_name");
    m_page = 1;
    fetch();
}

// Starts the other way round from the name: the first click puts the largest balances on top, the
// next one the smallest.
void CustomersListPage::toggleBalanceSort()
{
    m_ordering = m_ordering == QStringLiteral("-balance_usd") ? QStringLiteral("balance_usd")
                                                              : QStringLiteral("-balance_usd");
    m_page = 1;
    fetch();
}

void CustomersListPage::searchNow()
{
    // From here on this text counts as the search, for later pages and for the export too. An
    // empty text lists everyone again.
    m_search = m_searchField->text().trimmed();
    m_page = 1;
    fetch();
}

// Loads the rows for the current layout and draws them. A running load is not cancelled when
// another starts; it notices at its next check that its ticket is old and ends without touching
// the page.
QCoro::Task<> CustomersListPage::fetch()
{
    QPointer<CustomersListPage> self(this);
    const int ticket = m_loads.next();
    // Copied before the first wait, so one load keeps to one way of loading even if the window
    // changes size meanwhile. resizeEvent() then starts a load of its own.
    const bool compact = m_compact.value_or(false);
    m_loading = true;
    m_error.reset();
    // Shows the loading state at once: a thin bar above rows already there, or the loading view
    // when there are none.
    render();
    CustomerBalanceQuery query;
    query.search = m_search;
    query.ordering = m_ordering;
    // Rows and total are gathered in locals and stored together at the end. If the third page of a
    // compact load fails, the old list is still whole.
    QList<QJsonObject> rows;
    int total = 0;
    try {
        if (!compact) {
            query.page = m_page;
            query.pageSize = kWidePageSize;
            QCoro::Task<CustomerBalancePage> loading = CustomersApi::balances(query);
            const CustomerBalancePage page = co_await loading;
            // A page holds at most the rows asked for, whatever the server sent.
            rows = page.rows.mid(0, kWidePageSize);
            // A count below 1 is taken as "not told", and the rows received stand in. Just locals
            // are touched between the wait and the check of `self` below.
            total = page.count >= 1 ? page.count : int(page.rows.size());
        } else {
            query.pageSize = kCompactPageSize;
            // The compact layout has no pager, so the pages are read one after another into a
            // single list.
            for (int n = 1;; ++n) {
                query.page = n;
                QCoro::Task<CustomerBalancePage> loading = CustomersApi::balances(query);
                const CustomerBalancePage page = co_await loading;
                // Checked after every page: it stops an outdated load from asking for the rest,
                // and nothing of the page may be read once it is gone.
                if (!self || !m_loads.isCurrent(ticket)) co_return;
                rows.append(page.rows);
                total = page.count >= 1 ? page.count : int(rows.size());
                // If pages held 100 rows and the total were 250, the loop would end after the
                // third. An empty page ends it too, whatever the server says about a next one.
                if (!page.hasNext || page.rows.isEmpty() || rows.size() >= total) break;
            }
        }
        // The page may have been deleted, or a newer load started, during the wait; in both cases
        // the result must not be stored.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_rows = rows;
        m_total = total;
    } catch (...) {
        // The failure of an outdated load is dropped as well. m_loading stays set then, because it
        // belongs to the newer load, which clears it when it ends.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // m_rows is left alone, so render() can keep showing the old rows with a banner above
        // them.
        m_error = loadErrorText();
    }
    m_loading = false;
    render();
}

// Draws the page from m_rows, m_total, m_page, m_loading and m_error and loads nothing itself, so
// it can be called after any change to them. It chooses the view first and then refills the table,
// the cards and the pager.
void CustomersListPage::render()
{
    const bool compact = isCompact();
    // The full loading view is for an empty page; with rows on screen the bar shows the loading
    // and the rows stay readable.
    if (m_loading && m_rows.isEmpty()) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    // Likewise, the failure takes the whole page when there is nothing to keep. Otherwise the
    // banner below reports it.
    if (m_error && m_rows.isEmpty()) {
        m_errorBox->setMessage(*m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentWidget(m_main);
    m_exportButton->setVisible(!compact);
    m_exportIcon->setVisible(compact);
    // QWIDGETSIZE_MAX is Qt's value for "no limit", so the field may fill the compact row.
    m_searchField->setMaximumWidth(compact ? QWIDGETSIZE_MAX : 560);
    m_bar->setVisible(m_loading);
    m_banner->setVisible(bool(m_error));
    if (m_error)
        m_banner->setText(QStringLiteral("Customers could not be refreshed: ") + *m_error +
                          QStringLiteral(". The balances shown may be out of date."));

    Decimal dueSum, overdueSum;
    for (const QJsonObject &row : m_rows) {
        dueSum += due(row);
        overdueSum += overdue(row);
    }
    // A total below 1 falls back to the number of rows loaded.
    m_cardCount->setPlainText(grouped(m_total < 1 ? m_rows.size() : m_total));
    m_cardBalance->setPlainText(moneyText(dueSum));
    m_cardOverdue->setPlainText(moneyText(overdueSum));

    // clear() drops the columns and headings together with the rows, so headings, resize modes and
    // widths are all set again below.
    m_model->clear();
    const QStringList heads =
        compact ? QStringList{QStringLiteral("Customer"), QStringLiteral("Balance"), QString()}
                : QStringList{QStringLiteral("CUSTOMER"), QStringLiteral("CONTACT"),
                              QStringLiteral("ADDRESS"),  QStringLiteral("TOTAL BALANCE"),
                              QStringLiteral("OVERDUE"),  QStringLiteral("ACTIONS")};
    // This also creates the columns, three or six, even when there are no rows. The calls to
    // setSectionResizeMode() further down need them to exist.
    m_model->setHorizontalHeaderLabels(heads);
    const QColor primary = ThemeController::palette().primary;
    const QColor muted = OperationsThemeColors::operationsMuted();
    // Lives for one drawing, so no avatar painted earlier is used again.
    QHash<QString, QIcon> avatars;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QJsonObject &row = m_rows.at(i);
        const Decimal d = due(row);
        const Decimal o = overdue(row);
        // Cut before anything measures it, and kept apart from the code and figures beside it.
        const QString customer = shown_name::cut(name(row));
        QList<QStandardItem *> items;
        // Adds a cell to the row and returns it for further dressing. The order of the calls is
        // the order of the columns, so it has to match `heads`.
        auto cell = [&items](const QString &text, Qt::Alignment align = Qt::AlignLeft) {
            auto *item = new QStandardItem(text);
            item->setTextAlignment(align | Qt::AlignVCenter);
            items.append(item);
            return item;
        };
        if (compact) {
            // The second line is the phone number, or the address for a customer without one.
            QString second = formatPhone(row.value(QStringLiteral("phone")), QString());
            if (second.isEmpty()) second = address(row);
            QString text = shown_name::isolated(mobileName(customer)) + QLatin1Char('\n') +
                           shown_name::isolated(second);
            // The overdue line appears just when something is overdue, so most of the card stays
            // at two lines without it.
            if (o.isPositive()) text += QStringLiteral("\nOverdue ") + moneyText(o);
            auto *who = cell(text);
            who->setIcon(avatarIcon(initials(customer), kCompactAvatar, avatars));
            auto *money = cell(moneyText(d) + QStringLiteral("\nBalance"), Qt::AlignRight);
            money->setForeground(d.isPositive() ? primary : muted);
        } else {
            // The place in the whole list, not on this page: with 20 rows to a page, the fifth row
            // of page 3 is 2 * 20 + 4 + 1 = 45. It goes to code() along with the row.
            const int position = (m_page - 1) * kWidePageSize + i + 1;
            cell(shown_name::isolated(customer) + QLatin1Char('\n') +
                 shown_name::isolated(code(row, position)))
                ->setIcon(avatarIcon(initials(customer), kWideAvatar, avatars));
            cell(text(row.value(QStringLiteral("email"))) + QLatin1Char('\n') +
                 formatPhone(row.value(QStringLiteral("phone")), QStringLiteral("-")));
            cell(address(row))->setForeground(muted);
            cell(moneyText(d), Qt::AlignRight)->setForeground(d.isPositive() ? primary : muted);
            cell(moneyText(o), Qt::AlignRight)->setForeground(o.isPositive() ? primary : muted);
        }
        // Nothing is attached to the cell itself; the table's click handler in build() recognises
        // it as the last column.
        auto *actions = cell(QStringLiteral("\u22EE"), Qt::AlignHCenter);
        actions->setToolTip(QStringLiteral("Actions"));
        items.first()->setData(i, kRowRole);
        // The model owns the items from here on and deletes them at the next clear().
        m_model->appendRow(items);
    }
    // Has to match the size the pictures were painted for, or the table would lay them out for
    // another size.
    m_table->setIconSize(compact ? QSize(kCompactAvatar, kCompactAvatar)
                                 : QSize(kWideAvatar, kWideAvatar));
    auto *header = m_table->horizontalHeader();
    // The card list has no heading row: each row says what it shows.
    header->setVisible(!compact);
    if (compact) {
        // The customer takes whatever the two fixed columns leave, so the compact table needs no
        // sideways scrolling.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        m_table->setColumnWidth(1, 110);
        m_table->setColumnWidth(2, 40);
        m_table->verticalHeader()->setDefaultSectionSize(64);
    } else {
        // Fixed mode on column 0 is also the sign by which layoutWideColumns() recognises the wide
        // layout, so it has to be set before that call.
        for (int c = 0; c < 3; ++c)
            header->setSectionResizeMode(c, QHeaderView::Fixed);
        // These three widths are repeated as the `fixed` sum in layoutWideColumns() and must
        // change together with it.
        m_table->setColumnWidth(3, 156);
        m_table->setColumnWidth(4, 146);
        m_table->setColumnWidth(5, 88);
        m_table->verticalHeader()->setDefaultSectionSize(52);
        layoutWideColumns();
    }
    m_table->setVisible(!m_rows.isEmpty());
    m_empty->setVisible(m_rows.isEmpty());
    // The compact layout holds the whole list, so a line with its length takes the place of the
    // pager.
    m_footer->setVisible(compact && !m_rows.isEmpty());
    m_footer->setText(QStringLiteral("Showing all ") + grouped(m_rows.size()) +
                      QStringLiteral(" customers"));
    m_pager->setVisible(!compact && !m_rows.isEmpty());
    // Called here because the limit for two columns depends on the layout, which can change
    // without a resize of the cards' own area.
    placeSummaryCards();
    renderPager();
    if (m_addButton) m_addButton->raise();
}

// Takes the old controls down and builds new ones for the current page, total and strip width.
// Called by render(), and by the event filter when the strip crosses 560 px.
void CustomersListPage::renderPager()
{
    while (QLayoutItem *item = m_pagerRow->takeAt(0)) {
        // Later: the button being pressed may be one of them.
        if (QWidget *w = item->widget()) {
            // Until the event loop deletes them, the old widgets are still children of the pager.
            // Without their names findChild() cannot return one of them in place of its successor,
            // and hiding keeps them off the screen.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const int pages = pageCount();
    // With 20 rows to a page and 45 customers, page 3 shows 41 to min(60, 45) = 45. With no
    // customers the text says 0 to 0.
    const int firstShown = m_total == 0 ? 0 : (m_page - 1) * kWidePageSize + 1;
    const int lastShown = std::min(m_page * kWidePageSize, m_total);
    // A strip of 560 px or more: the text in a box at the left, the controls centred in the
    // rest; a narrower one: the text above the controls, which scroll sideways.
    const int stripWidth = m_pager->width();
    // Kept so that the event filter can tell whether a later width calls for the other
    // arrangement.
    m_pagerWide = stripWidth >= 560;
    auto *text = new QLabel(QStringLiteral("Showing %1 to %2 of %3 customers")
                                .arg(firstShown)
                                .arg(lastShown)
                                .arg(m_total),
                            m_pager);
    text->setObjectName(QStringLiteral("customersPagerText"));
    module_kit::dressLabel(text, 12, 400, module_kit::muted);
    // Has no parent yet; it gets one from the row's layout or from the scroll area, depending on
    // the width.
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("customersPagerControls"));
    auto *controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(4);
    m_pagerRow->setDirection(*m_pagerWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (*m_pagerWide) {
        // A strip of 800 px gives the text 288 px; 560 px would give 201, raised to 220, and 1000
        // px gives 360, lowered to 340. The event filter repeats this sum when the strip is
        // resized.
        text->setFixedWidth(std::clamp(int(stripWidth * 0.36), 220, 340));
        m_pagerRow->addWidget(text);
        m_pagerRow->addWidget(controls, 1, Qt::AlignCenter);
        controls->setParent(m_pager);
    } else {
        m_pagerRow->addWidget(text);
        auto *scroller = new QScrollArea(m_pager);
        scroller->setObjectName(QStringLiteral("customersPagerScroll"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The scroll area takes ownership of the controls. It does not resize them, which is why
        // they are measured again at the end.
        scroller->setWidget(controls);
        scroller->setFixedHeight(controls->sizeHint().height() + 12);
        m_pagerRow->addWidget(scroller);
    }
    QWidget *holder = controls;
    auto *previous =
        new TilloraIconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous"), holder);
    previous->setObjectName(QStringLiteral("customersPagerPrevious"));
    previous->setOnPressed([this] { goToPage(m_page - 1); });
    // Together with the same test on the next button, this keeps goToPage() between 1 and the last
    // page.
    previous->setEnabled(m_page >= 2);
    controlRow->addWidget(previous);
    const auto [start, end] = pageWindow(m_page, pages);
    for (int n = start; n <= end; ++n) {
        auto *button = new TilloraButton(QString::number(n), holder);
        button->setObjectName(QStringLiteral("customersPage%1").arg(n));
        button->setVariant(n == m_page ? TilloraButtonVariant::primary
                                       : TilloraButtonVariant::ghost);
        button->setButtonHeight(28);
        // The number is captured by value, so each button keeps its own page after the loop has
        // moved on.
        button->setOnPressed([this, n] { goToPage(n); });
        controlRow->addWidget(button);
    }
    auto *next =
        new TilloraIconButton(QStringLiteral("chevron_right"), QStringLiteral("Next"), holder);
    next->setObjectName(QStringLiteral("customersPagerNext"));
    next->setOnPressed([this] { goToPage(m_page + 1); });
    next->setEnabled(m_page < pages);
    controlRow->addWidget(next);
    // The controls were empty when they went into the scroll area. Now that the buttons are in,
    // they are sized to their content, and the scroller gets that height plus room for its scroll
    // bar.
    if (!*m_pagerWide) {
        auto *scroller = m_pager->findChild<QScrollArea *>(QStringLiteral("customersPagerScroll"));
        controls->adjustSize();
        scroller->setFixedHeight(controls->sizeHint().height() + 12);
    }
}

void CustomersListPage::layoutWideColumns()
{
    // As wide as the card but never narrower than 1040 px (the card then scrolls sideways):
    // the three text columns share what the fixed ones leave by their factors.
    if (m_model->columnCount() < 6 ||
        m_table->horizontalHeader()->sectionResizeMode(0) != QHeaderView::Fixed)
        return;
    // The factors add up to 4.95, the divisor below; changing one means changing the other.
    constexpr double kFactors[3] = {1.65, 1.95, 1.35};
    const int fixed = 156 + 146 + 88;
    const int total = std::max(1040, m_table->viewport()->width());
    const int flexible = std::max(0, total - fixed);
    int used = 0;
    for (int c = 0; c < 3; ++c) {
        // At 1040 px, 650 px are left to share: 216, 256 and then 650 - 472 = 178. The last column
        // takes the remainder instead of its own share, so no pixel is lost to rounding.
        const int width = c == 2 ? flexible - used : int(flexible * kFactors[c] / 4.95);
        m_table->setColumnWidth(c, width);
        used += width;
    }
}

void CustomersListPage::placeSummaryCards()
{
    // By the width the cards have: three columns from 980 px, two from 620 px (360 px in the
    // compact layout), else one; below 720 px the gaps are smaller, the cards lower, and with
    // two columns the third card takes the whole row.
    const int w = m_main->width() > 0 ? m_main->width() : width();
    const bool narrow = w < 720;
    const int columns = w >= 980 ? 3 : w >= (m_compact.value_or(false) ? 360 : 620) ? 2 : 1;
    const int gap = narrow ? 8 : 16;
    // Sums up the arrangement, such as "2/1" for two columns in the narrow form. This runs on
    // every render and resize, and an unchanged shape returns early without touching the grid.
    const QString shape = QStringLiteral("%1/%2").arg(columns).arg(narrow);
    if (m_cardsShape == shape) return;
    m_cardsShape = shape;
    // Takes the cards out of the grid without deleting them; they are placed again below.
    for (QFrame *card : std::as_const(m_summaryCards))
        m_cards->removeWidget(card);
    // The grid keeps its stretch values, so a column no longer used must go back to 0 or it would
    // still claim a share of the width.
    for (int c = 0; c < 3; ++c)
        m_cards->setColumnStretch(c, c < columns ? 1 : 0);
    m_cards->setHorizontalSpacing(gap);
    m_cards->setVerticalSpacing(gap);
    // With two columns the cards fall on (0,0), (0,1) and (1,0); in the narrow form the third
    // spans both columns instead.
    for (int i = 0; i < m_summaryCards.size(); ++i) {
        QFrame *card = m_summaryCards.at(i);
        card->setFixedHeight(narrow ? 74 : 88);
        if (columns == 2 && narrow && i == 2)
            m_cards->addWidget(card, 1, 0, 1, 2);
        else
            m_cards->addWidget(card, i / columns, i % columns);
    }
}

// Watches three widgets for resizes: the main area for the cards, the table's viewport for the
// text columns, and the pager for its two arrangements. The event is then handed to the base class
// in every case.
bool CustomersListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main && event->type() == QEvent::Resize) placeSummaryCards();
    if (event->type() == QEvent::Resize && m_table && watched == m_table->viewport())
        layoutWideColumns();
    // m_pagerWide has no value until the pager has been drawn once, and there is nothing to adjust
    // before that.
    if (watched == m_pager && event->type() == QEvent::Resize && m_pagerWide) {
        const int width = m_pager->width();
        // The pager is rebuilt just when the width crosses 560 px. Within the wide form a new
        // width for the text is enough; the narrow form scrolls and needs nothing.
        if ((width >= 560) != *m_pagerWide) {
            renderPager();
        } else if (*m_pagerWide) {
            if (auto *text = m_pager->findChild<QLabel *>(QStringLiteral("customersPagerText")))
                text->setFixedWidth(std::clamp(int(width * 0.36), 220, 340));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomersListPage::showRowMenu(int index, const QPoint &globalPos)
{
    // A copy, because a load may replace m_rows while the menu is open.
    const QJsonObject row = m_rows.at(index);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("customerRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // `value` is both the object name of the menu entry and the key that runRowAction() compares,
    // so the two stay alike.
    auto add = [this, menu, row](const QString &label, const QString &value) {
        QAction *action =
            menu->addAction(label, this, [this, row, value] { runRowAction(value, row); });
        action->setObjectName(value);
        return action;
    };
    if (m_access.canCreateSales) add(QStringLiteral("New Invoice"), QStringLiteral("new_invoice"));
    if (m_access.canManage) add(QStringLiteral("Edit"), QStringLiteral("edit"));
    // Without the right to take payments the entry is left out; with it, the entry is greyed out
    // when nothing is due.
    if (m_access.canTakePayments)
        add(QStringLiteral("Paid"), QStringLiteral("paid"))->setEnabled(due(row).isPositive());
    add(QStringLiteral("Statement"), QStringLiteral("history"));
    menu->popup(globalPos);
}

// The one place where the row menu and the details popup lead. Rights and the amount due are
// tested again here, so an entry shown by mistake has no effect; an unknown key does nothing. The
// arguments are taken by value because the coroutine outlives the menu.
QCoro::Task<> CustomersListPage::runRowAction(QString action, QJsonObject row)
{
    if (action == QStringLiteral("new_invoice")) {
        if (m_access.canCreateSales) openNewInvoice(row);
    } else if (action == QStringLiteral("edit")) {
        if (m_access.canManage) {
            // Nothing follows the waits in this method, so the page may be gone by the time one of
            // them ends.
            QCoro::Task<> editing = openForm(row);
            co_await editing;
        }
    } else if (action == QStringLiteral("paid")) {
        if (m_access.canTakePayments && due(row).isPositive()) {
            QCoro::Task<> paying = openPaid(row);
            co_await paying;
        }
    } else if (action == QStringLiteral("history")) {
        QCoro::Task<> statement = CustomerStatementDialog::open(this, row);
        co_await statement;
    }
}

void CustomersListPage::openNewInvoice(const QJsonObject &row)
{
    QVariantMap args;
    // A row without a readable id still opens the invoice, with the name, phone and email but no
    // "customerId".
    if (const auto n = id(row)) args.insert(QStringLiteral("customerId"), *n);
    args.insert(QStringLiteral("customerName"),
                lenient::toString(first(row, {"name", "full_name"})));
    args.insert(QStringLiteral("customerPhone"), lenient::toString(row.value("phone")));
    args.insert(QStringLiteral("customerEmail"), lenient::toString(row.value("email")));
    CustomersNav::go(CustomersNav::kNewInvoice, args);
}

QCoro::Task<> CustomersListPage::openCreate()
{
    QCoro::Task<> creating = openForm(std::nullopt);
    co_await creating;
}

// Opens the form for a new customer when `row` is empty, else for the given one. The list is
// loaded again after a save, as name, contact or balance may have changed.
QCoro::Task<> CustomersListPage::openForm(std::optional<QJsonObject> row)
{
    QPointer<CustomersListPage> self(this);
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("customerFormDialog"));
    dialog->setDismissible(false);
    dialog->setCardRadius(14);
    dialog->setFillWidth(true);
    dialog->setMaximumCardSize([](const QSize &window) {
        // A window of 1000 x 800 gives the fixed 860 x 680; one of 900 x 700 gives 96% and 88% of
        // it, 864 x 616.
        const int w = window.width() >= 980 ? 860 : int(window.width() * 0.96);
        const int h = window.height() >= 780 ? 680 : int(window.height() * 0.88);
        return QSize(w, h);
    });
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new CustomerFormPage(row, dialog->card());
    form->setMinimumHeight(520);
    layout->addWidget(form);
    // The form does not know the dialog. Its finished signal is turned into the dialog's result,
    // which is what the wait below returns.
    connect(form, &CustomerFormPage::finished, dialog,
            [dialog](bool saved) { dialog->done(saved ? QDialog::Accepted : QDialog::Rejected); });
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await closing;
    // The page can be deleted while the dialog is open, hence `self`. A cancelled form changes
    // nothing, so it costs no load.
    if (self && result == QDialog::Accepted) self->fetch();
}

// Hosts the payments page in a popup for one customer. The page comes from CustomersSeams and
// reports back through request.close, so this code does not depend on its type.
QCoro::Task<> CustomersListPage::openPaid(QJsonObject row)
{
    QPointer<CustomersListPage> self(this);
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("customerPaidDialog"));
    dialog->setDismissible(false);
    dialog->setCardRadius(12);
    dialog->setFillWidth(true);
    dialog->setMaximumCardSize(
        [](const QSize &window) { return QSize(window.width() - 36, window.height() - 36); });
    CustomerPaymentsRequest request;
    request.customerId = id(row);
    request.customerName = lenient::toString(first(row, {"name", "full_name"}));
    // The balance shown to the payments page comes from this row and may be missing, unlike the
    // amount that due() gives to enable the action.
    request.customerBalanceUsd =
        lenient::toDecimalStrippingCommasOrNull(first(row, {"balance_usd", "balance_calc_usd"}));
    request.autoOpenPayment = request.filterHistoryByCustomer = request.popupOnly =
        request.closeAfterPayment = true;
    // The callback is handed to the payments page and may be called late; the guard turns it into
    // nothing once the dialog is gone.
    QPointer<TilloraDialogShell> guard(dialog);
    request.close = [guard](bool saved) {
        if (guard) guard->done(saved ? QDialog::Accepted : QDialog::Rejected);
    };
    auto *layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *page = CustomersSeams::paymentsPage(request);
    // Made without a parent, so the card takes it over and deletes it together with the dialog.
    page->setParent(dialog->card());
    layout->addWidget(page);
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await closing;
    // As after the customer form: a payment changes the balance, so the list is loaded again when
    // one was saved and the page still exists.
    if (self && result == QDialog::Accepted) self->fetch();
}

// Shows a customer from the row already loaded, without a request. A button does not act itself:
// it notes its key and closes the popup, and the action runs afterwards.
QCoro::Task<> CustomersListPage::openDetails(QJsonObject row)
{
    QPointer<CustomersListPage> self(this);
    auto *dialog = new TilloraDialogShell(this);
    dialog->setObjectName(QStringLiteral("customerDetailsDialog"));
    dialog->setCardRadius(12);
    dialog->setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(520, window.width() - 28), window.height() - 36);
    });
    auto *column = new QVBoxLayout(dialog->card());
    column->setContentsMargins(18, 18, 18, 18);
    auto *head = new QHBoxLayout;
    const QString customer = shown_name::cut(name(row));
    head->addWidget(new TilloraInitialsAvatar(initials(customer), 54, pictureUrl(row)));
    auto *names = new QVBoxLayout;
    TilloraTextStyle title = AppTextStyles::subtitle();
    title.weight = 600;
    auto *nameLabel =
        new TilloraLabel(shown_name::isolated(customer), title, TilloraLabel::onSurface());
    nameLabel->setObjectName(QStringLiteral("customerDetailsName"));
    // At most two lines, the second cut with an ellipsis.
    nameLabel->setWordWrap(true);
    nameLabel->setMaxLines(2);
    names->addWidget(nameLabel);
    const QString statusText = status(row);
    // Any status other than "Inactive" gets the success colour.
    auto *codeLine = new TilloraLabel(
        detailCode(row) + QStringLiteral("  \u25CF ") + statusText, AppTextStyles::caption(),
        statusText == QStringLiteral("Inactive") ? TilloraLabel::ColorRole(theme_role::neutral)
                                                 : TilloraLabel::ColorRole(theme_role::success));
    codeLine->setObjectName(QStringLiteral("customerDetailsCode"));
    names->addWidget(codeLine);
    head->addLayout(names, 1);
    auto *close = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"));
    close->setOnPressed([dialog] { dialog->reject(); });
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    column->addWidget(module_kit::divider(dialog->card()));

    // Three 148 px figure boxes that wrap onto a second row in a narrow popup.
    const Decimal d = due(row);
    const Decimal o = overdue(row);
    auto *metricsHolder = new QWidget(dialog->card());
    metricsHolder->setObjectName(QStringLiteral("customerDetailsMetrics"));
    auto *metrics = new TilloraFlowLayout(metricsHolder, 10);
    metrics->setContentsMargins(0, 0, 0, 0);
    // The label of each box also goes into its object names, such as
    // "customerDetailsMetricBalance" and "customerDetailsBalance". The last value picks the
    // primary colour for amounts above zero; "Waiting" keeps the muted one.
    for (const auto &[labelText, icon, value, strong] :
         {std::tuple{QStringLiteral("Balance"), QStringLiteral("account_balance_wallet"), d,
                     d.isPositive()},
          std::tuple{QStringLiteral("Overdue"), QStringLiteral("warning_amber"), o, o.isPositive()},
          std::tuple{QStringLiteral("Waiting"), QStringLiteral("hourglass_empty"), waiting(row),
                     false}}) {
        QFrame *box = module_kit::box(QStringLiteral("customerDetailsMetric") + labelText, 8, {},
                                      {}, metricsHolder);
        box->setFixedWidth(148);
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 8, 10, 8);
        inside->setSpacing(2);
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(module_kit::glyph(icon, OperationsThemeColors::operationsMuted(), 16, box));
        top->addWidget(new TilloraLabel(labelText, AppTextStyles::caption(),
                                        TilloraLabel::onSurfaceVariant(), box),
                       1);
        inside->addLayout(top);
        TilloraTextStyle s = AppTextStyles::body();
        s.weight = 700;
        auto *v = new TilloraLabel(moneyText(value), s,
                                   strong ? TilloraLabel::fixed(ThemeController::palette().primary)
                                          : TilloraLabel::onSurfaceVariant(),
                                   box);
        v->setObjectName(QStringLiteral("customerDetails") + labelText);
        inside->addWidget(v);
        metrics->addWidget(box);
    }
    column->addWidget(metricsHolder);
    for (const auto &[labelText, icon, value] :
         {std::tuple{QStringLiteral("Phone"), QStringLiteral("phone"),
                     formatPhone(row.value(QStringLiteral("phone")), QStringLiteral("-"))},
          std::tuple{QStringLiteral("Email"), QStringLiteral("mail_outline"),
                     text(row.value(QStringLiteral("email")))},
          std::tuple{QStringLiteral("Address"), QStringLiteral("location_on"), address(row)},
          std::tuple{QStringLiteral("Category"), QStringLiteral("sell"), category(row)}}) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(
            module_kit::glyph(icon, OperationsThemeColors::operationsMuted(), 16, dialog->card()),
            0, Qt::AlignTop);
        auto *l =
            new TilloraLabel(labelText, AppTextStyles::caption(), TilloraLabel::onSurfaceVariant());
        l->setFixedWidth(76);
        line->addWidget(l, 0, Qt::AlignTop);
        auto *v = new TilloraLabel(value, AppTextStyles::body(), TilloraLabel::onSurface());
        v->setWordWrap(true);
        line->addWidget(v, 1);
        column->addLayout(line);
    }
    // The buttons write to this local by reference. It lives in the coroutine's frame, which stays
    // alive while the popup is open because the wait for its closing comes below.
    QString chosen;
    // The actions keep to the right and wrap when the popup is narrow.
    auto *actionsHolder = new QWidget(dialog->card());
    actionsHolder->setObjectName(QStringLiteral("customerDetailsActions"));
    auto *actions = new TilloraFlowLayout(actionsHolder, 8);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setRowAlignment(Qt::AlignRight);
    auto action = [&](const QString &labelText, const QString &value, bool enabled) {
        static const QHash<QString, QString> icons{
            {QStringLiteral("new_invoice"), QStringLiteral("receipt_long")},
            {QStringLiteral("history"), QStringLiteral("history")},
            {QStringLiteral("edit"), QStringLiteral("edit")},
            {QStringLiteral("paid"), QStringLiteral("payments")}};
        auto *b = new TilloraButton(labelText, actionsHolder);
        b->setIconName(icons.value(value));
        b->setObjectName(QStringLiteral("customerDetails_") + value);
        b->setVariant(TilloraButtonVariant::outline);
        // The key is stored before accept(), since closing the dialog is what lets the code after
        // the wait read it.
        b->setOnPressed([dialog, value, &chosen] {
            chosen = value;
            dialog->accept();
        });
        b->setEnabled(enabled);
        actions->addWidget(b);
    };
    if (m_access.canCreateSales)
        action(QStringLiteral("New Invoice"), QStringLiteral("new_invoice"), true);
    action(QStringLiteral("Statement"), QStringLiteral("history"), true);
    if (m_access.canManage) action(QStringLiteral("Edit"), QStringLiteral("edit"), true);
    // Unlike the row menu, the popup keeps this button in view without the right to take payments
    // and just disables it.
    action(QStringLiteral("Paid"), QStringLiteral("paid"),
           m_access.canTakePayments && d.isPositive());
    column->addWidget(actionsHolder);
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await closing;
    // Closing by the icon leaves `chosen` empty, and nothing more happens.
    if (!self || chosen.isEmpty()) co_return;
    // Started after the popup has closed, so the next dialog does not open on top of it. `row` is
    // the coroutine's own copy and is not affected by a reload.
    QCoro::Task<> running = self->runRowAction(chosen, row);
    co_await running;
}

// Downloads the balances, saves them and opens the file. Each step waits for the one before, and a
// failure in any of them ends in the same message.
QCoro::Task<> CustomersListPage::exportCsv()
{
    QPointer<CustomersListPage> self(this);
    try {
        // Uses the submitted search and the current ordering but no page, so the export is not
        // limited to the rows on screen.
        QCoro::Task<QByteArray> download = CustomersApi::exportBalances(m_search, m_ordering);
        const QByteArray bytes = co_await download;
        QCoro::Task<QString> saving = saveBytes(bytes, QStringLiteral("customers_balances.csv"));
        const QString path = co_await saving;
        // By now the file is saved; if the page has gone, just the message and the opening are
        // skipped.
        if (!self) co_return;
        showTilloraSnackBar(self, tilloraSnackBar(QStringLiteral("CSV saved to ") + path));
        openLocalFile(path);
    } catch (...) {
        // The message needs the page to appear on. Without it the failure is dropped.
        if (!self) co_return;
        showTilloraSnackBar(
            self, tilloraSnackBar(QStringLiteral("Export failed: ") +
                                      tilloraErrorMessage(std::current_exception(),
                                                          QStringLiteral("Unknown error")),
                                  true));
    }
}

} // namespace mirvanto
