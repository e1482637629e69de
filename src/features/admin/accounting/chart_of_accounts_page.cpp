/*
 * Shows the ledger accounts as a searchable table and lets the user add or edit them, drawing
 * everything from a few state members. The coroutines load(), ensureDefaults() and
 * openAccountDialog() talk to the service or the dialog; the first two change that state and then
 * call render(), which builds a new toolbar and body from it. The search field is the exception:
 * it is made once and moved from toolbar to toolbar, so its text survives. Since the page can be
 * destroyed or a newer load can start while a coroutine waits, each wait is followed by a check
 * before members are touched.
 */
#include "features/admin/accounting/chart_of_accounts_page.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/accounting/accounting_ui.h"
#include "features/admin/accounting/ledger_account_dialog.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_tap_frame.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace mirvanto {

namespace ui = accounting_ui;

namespace {

// Gives the child a column of fixed width. The header and the rows of table() use the same widths,
// which keeps their columns in line. The cell has no parent yet; the layout it is added to adopts
// it.
QWidget *fixedCell(QWidget *child, int width)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return cell;
}

} // namespace

// Builds the lasting frame: scroll area, toolbar holder, body layout and search field. All of them
// must exist before the first render(), which fills the holder and the body and places the field.
ChartOfAccountsPage::ChartOfAccountsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chartOfAccountsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chartOfAccountsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(m_scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("chartOfAccountsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);

    TilloraTextField::Options search;
    search.label = QStringLiteral("Search accounts");
    search.hint = QStringLiteral("Code, name, or description");
    search.prefixIcon = ui::glyph(QStringLiteral("search"), ui::muted(), 18);
    // Made without a parent; toolbar() puts it into its card during the render() below.
    m_search = new TilloraTextField(search);
    m_search->setObjectName(QStringLiteral("ledgerSearchField"));
    connect(m_search, &TilloraTextField::submitted, this, [this] { load(); });

    m_toolbarHolder = new QWidget(content);
    auto *holderLayout = new QVBoxLayout(m_toolbarHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_toolbarHolder);
    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    column->addLayout(m_body);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // m_loading starts as true, so this first drawing is the loading panel, with no table or
    // counts yet.
    render();
    // Several colours are passed as plain values while building, such as ui::muted() for the
    // glyphs, so new colours need a new toolbar and body.
    followTheme(this, [this] { render(); });
    QPointer self(this);
    // The zero timer starts the first load once control is back in the event loop, after the
    // constructor has finished.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

void ChartOfAccountsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The same sum as in render(): 32 is the content's side margins, 16 + 16. With 34 more, the
    // limit is 760 + 66 = 826, so a page 826 wide counts as wide and one of 825 does not.
    const bool wide = event->size().width() - 32 - 34 >= kTableMinWidth;
    // Rebuilds only when the limit is crossed; otherwise every step of a window drag would rebuild
    // the whole table.
    if (wide != m_wideToolbar) render();
}

// Counts the list now held, so after a search these are the counts of the accounts found. A type
// without accounts has no entry; read the result with value(), which gives 0 for it.
QHash<QString, int> ChartOfAccountsPage::typeCounts() const
{
    QHash<QString, int> counts;
    for (const LedgerAccount &a : m_accounts)
        ++counts[a.accountType];
    return counts;
}

// Joins only the parts that exist, so the separator appears just when there is both a parent and a
// description. table() leaves the second line out when the result is empty.
QString ChartOfAccountsPage::accountSubline(const LedgerAccount &a)
{
    QStringList parts;
    if (!a.parentCode.isEmpty())
        parts << QStringLiteral("Parent: ") + a.parentCode + QLatin1Char(' ') + a.parentName;
    if (!a.description.isEmpty()) parts << a.description;
    return parts.join(QStringLiteral(" | "));
}

// Header and System are independent and can appear together; Posting is named only when neither
// applies. A posting system account therefore reads "System", and the result is never empty.
QString ChartOfAccountsPage::kindsText(const LedgerAccount &a)
{
    QStringList kinds;
    if (!a.isPosting) kinds << QStringLiteral("Header");
    if (a.isSystem) kinds << QStringLiteral("System");
    if (a.isPosting && !a.isSystem) kinds << QStringLiteral("Posting");
    return kinds.join(QStringLiteral(" / "));
}

// The comparison is exact and case-sensitive. An unknown type gets the same icon as the chip of
// the total.
QString ChartOfAccountsPage::typeIcon(const QString &type)
{
    if (type == QStringLiteral("ASSET")) return QStringLiteral("account_balance_wallet");
    if (type == QStringLiteral("LIABILITY")) return QStringLiteral("receipt_long");
    if (type == QStringLiteral("EQUITY")) return QStringLiteral("account_balance");
    if (type == QStringLiteral("INCOME")) return QStringLiteral("trending_up");
    if (type == QStringLiteral("EXPENSE")) return QStringLiteral("trending_down");
    return QStringLiteral("account_tree");
}

// Replaces toolbar and body with new ones made from the current state. Loading wins over an error,
// an error over an empty list, and the table comes last, so a reload hides the table although
// m_accounts still holds the old list.
void ChartOfAccountsPage::render()
{
    m_wideToolbar = width() - 32 - 34 >= kTableMinWidth || width() == 0;
    // The old views may hold the button whose press led here: they go after this event.
    QPointer<QWidget> oldToolbar = m_toolbar;
    // The new toolbar comes first because building it moves m_search out of the old card; a field
    // left there would be deleted along with the card.
    m_toolbar = toolbar();
    if (oldToolbar) {
        m_toolbarHolder->layout()->removeWidget(oldToolbar);
        // Out of the layout but not yet deleted, the old toolbar would still be painted at its
        // former place.
        oldToolbar->hide();
        oldToolbar->deleteLater();
    }
    m_toolbarHolder->layout()->addWidget(m_toolbar);
    if (m_bodyContent) {
        m_body->removeWidget(m_bodyContent);
        m_bodyContent->hide();
        m_bodyContent->deleteLater();
    }
    QWidget *body = nullptr;
    if (m_loading) {
        auto *panel = new TilloraLoadingPanel(loadingText(), 220);
        panel->setObjectName(QStringLiteral("ledgerLoadingPanel"));
        // Kept so that load() can change the panel's text as pages arrive without a render(). The
        // QPointer turns null when the panel is deleted.
        m_loadingPanel = panel;
        body = panel;
    } else if (m_error) {
        QPointer self(this);
        auto *failed = new TilloraLoadFailurePanel(
            QStringLiteral("Could not load the chart of accounts"), 220);
        failed->setObjectName(QStringLiteral("ledgerErrorPanel"));
        failed->setMessage(*m_error);
        failed->setOnRetry([self] {
            if (self) self->load();
        });
        body = failed;
    } else if (m_accounts.isEmpty()) {
        // A search without matches ends here too, not just a chart that has no accounts.
        body = emptyState();
    } else {
        body = table();
    }
    m_bodyContent = body;
    m_body->addWidget(body);
}

// Builds a fresh card from m_loading, m_error, m_ensuring and m_accounts, and takes m_search over
// from the previous one. It relies on m_wideToolbar, which render() sets beforehand.
QWidget *ChartOfAccountsPage::toolbar()
{
    auto *card = ui::box(QStringLiteral("ledgerToolbar"), 16);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Has no parent at first: either column adopts it below, or it is deleted when no counts are
    // shown.
    auto *chips = new TilloraFlowLayout(nullptr, 12);
    const QHash<QString, int> counts = typeCounts();
    const auto chip = [card, chips](const QString &icon, const QString &label, int count,
                                    const QString &name) {
        auto *box = ui::box(QStringLiteral("ledgerStatChip"), 8,
                            OperationsThemeColors::operationsBackground(), {}, card);
        // The chips share one object name; this property tells them apart.
        box->setProperty("chip", name);
        box->setMinimumHeight(44);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 12, 6);
        row->setSpacing(4);
        row->addWidget(ui::glyph(icon, ui::iconColor(), 18, box));
        row->addWidget(ui::label(label, 12, 400, ui::muted, box));
        auto *value = ui::label(QString::number(count), 14, 600, {}, box);
        value->setObjectName(QStringLiteral("ledgerChipCount"));
        row->addWidget(value);
        chips->addWidget(box);
    };
    // Counts only of a chart that was read: none beside its failure or before it arrives.
    if (!m_error && !(m_loading && m_accounts.isEmpty())) {
        // During a reload the counts of the list still held stay visible until the new list
        // replaces it.
        chip(QStringLiteral("account_tree"), QStringLiteral("Accounts"), int(m_accounts.size()),
             QStringLiteral("Accounts"));
        // Each known type gets a chip, with 0 when no account has it. An account of a type not
        // listed here counts in the total alone.
        for (const QString &type : LedgerAccount::accountTypes())
            chip(typeIcon(type), LedgerAccount::typeLabel(type), counts.value(type), type);
        column->addLayout(chips);
    } else {
        delete chips;
    }

    QPointer self(this);
    auto *buttons = new QWidget(card);
    auto *flow = new TilloraFlowLayout(buttons, 8);
    const auto button = [buttons, flow](const QString &label, TilloraButtonVariant variant,
                                        const QString &icon, const QString &name,
                                        std::function<void()> action) {
        auto *b = new TilloraButton(label, std::move(action), variant, icon, buttons);
        b->setObjectName(name);
        flow->addWidget(b);
        return b;
    };
    const auto reload = [self] {
        if (self) self->load();
    };
    // While a load runs, Search and Refresh get an empty action and cannot start another.
    // Submitting the search field still can; the ticket in load() settles which result counts.
    button(QStringLiteral("Search"), TilloraButtonVariant::outline, QStringLiteral("search"),
           QStringLiteral("ledgerSearchButton"), m_loading ? std::function<void()>() : reload);
    button(QStringLiteral("Refresh"), TilloraButtonVariant::outline, QStringLiteral("refresh"),
           QStringLiteral("ledgerRefreshButton"), m_loading ? std::function<void()>() : reload);
    auto *defaults =
        button(QStringLiteral("Defaults"), TilloraButtonVariant::outline,
               QStringLiteral("auto_fix_high"), QStringLiteral("ledgerDefaultsButton"), [self] {
                   if (self) self->ensureDefaults();
               });
    defaults->setLoading(m_ensuring);
    // Takes the action away while the request runs; ensureDefaults() also refuses a second run by
    // itself.
    if (m_ensuring) defaults->setOnPressed({});
    button(QStringLiteral("Add Account"), TilloraButtonVariant::primary, QStringLiteral("add"),
           QStringLiteral("ledgerAddButton"), [self] {
               if (self) self->openAccountDialog();
           });

    auto *searchRow =
        new QBoxLayout(m_wideToolbar ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    searchRow->setSpacing(m_wideToolbar ? 12 : 8);
    // setParent() hides a widget, even one that was visible, so the field must be shown again
    // after each move.
    m_search->setParent(card);
    m_search->show();
    searchRow->addWidget(m_search, 1, Qt::AlignTop);
    searchRow->addWidget(buttons, 0, Qt::AlignTop);
    column->addLayout(searchRow);
    return card;
}

// Lays out a header and one row per account with equal side margins and no spacing. The fixed
// columns take 132 + 108 + 154 + 52 = 446, so at the minimum width of 760 the account column keeps
// 760 - 32 - 446 = 282; any extra width goes to it.
QWidget *ChartOfAccountsPage::table()
{
    auto *card = ui::box(QStringLiteral("ledgerTableCard"), 16);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("ledgerTableScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // This area scrolls sideways only; up and down, the page's own m_scroll moves the table with
    // everything else.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto *tableWidget = new QWidget;
    tableWidget->setObjectName(QStringLiteral("ledgerTable"));
    // The resizable scroll area stretches the table to its own width but not below this minimum;
    // on a narrower page the table scrolls sideways instead.
    tableWidget->setMinimumWidth(kTableMinWidth);
    auto *rows = new QVBoxLayout(tableWidget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto *header = new QFrame(tableWidget);
    header->setObjectName(QStringLiteral("ledgerTableHeader"));
    header->setFixedHeight(46);
    // The sheet is given as a function so that the colour is looked up when the sheet is made, not
    // fixed here. HexArgb keeps the colour's alpha.
    ui::themedSheet(header, [] {
        return QStringLiteral("QFrame#ledgerTableHeader { background: %1; border: none; "
                              "border-top-left-radius: 15px; "
                              "border-top-right-radius: 15px; }")
            .arg(ui::tableHeader().name(QColor::HexArgb));
    });
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(0);
    const auto headerLabel = [](const QString &text) {
        return ui::label(text, 12, 600, ui::muted);
    };
    headerRow->addWidget(headerLabel(QStringLiteral("Account")), 1);
    headerRow->addWidget(fixedCell(headerLabel(QStringLiteral("Type")), 132));
    headerRow->addWidget(fixedCell(headerLabel(QStringLiteral("Normal")), 108));
    headerRow->addWidget(fixedCell(headerLabel(QStringLiteral("Status")), 154));
    auto *edit = headerLabel(QStringLiteral("Edit"));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerRow->addWidget(fixedCell(edit, 52));
    rows->addWidget(header);

    QPointer self(this);
    for (int i = 0; i < m_accounts.size(); ++i) {
        const LedgerAccount &account = m_accounts.at(i);
        auto *row = new TilloraTapFrame({});
        row->setObjectName(QStringLiteral("ledgerRow"));
        row->setProperty("accountId", account.id);
        const bool last = i == m_accounts.size() - 1;
        // Rows at odd indexes are striped: row 0 is transparent, row 1 tinted. The last row has no
        // line below it.
        ui::themedSheet(row, [i, last] {
            const QColor fill = i % 2 == 1 ? ui::stripe(i) : QColor(Qt::transparent);
            return QStringLiteral("QFrame#ledgerRow { background: %1; border: none; %2 }")
                .arg(fill.name(QColor::HexArgb),
                     last ? QString()
                          : QStringLiteral("border-bottom: 1px solid %1;")
                                .arg(ui::border().name(QColor::HexArgb)));
        });
        row->setMinimumHeight(68);
        // The account is captured by value because a later load replaces m_accounts, which would
        // leave a reference dangling.
        row->setOnTap([self, account] {
            if (self) self->openAccountDialog(account);
        });
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(0);

        auto *accountCell = new QWidget(row);
        auto *accountColumn = new QVBoxLayout(accountCell);
        accountColumn->setContentsMargins(0, 0, 16, 0);
        accountColumn->setSpacing(2);
        auto *first = new QHBoxLayout;
        first->setSpacing(8);
        auto *code = ui::label(account.code, 14, 600, ui::primary, accountCell);
        code->setObjectName(QStringLiteral("ledgerCode"));
        code->setFixedWidth(78);
        first->addWidget(code);
        auto *name = ui::label(account.name, 14, 600, {}, accountCell);
        name->setObjectName(QStringLiteral("ledgerName"));
        // One line with an ellipsis; the whole name is the hover tip (not the plain tooltip).
        module_kit::elide(name);
        name->setToolTip(QString());
        ui::setHoverTip(name, account.name, ChartOfAccountsPage::kNameTipMs);
        first->addWidget(name, 1);
        accountColumn->addLayout(first);
        const QString subline = accountSubline(account);
        if (!subline.isEmpty()) {
            auto *second = ui::label(subline, 12, 400, ui::muted, accountCell);
            second->setObjectName(QStringLiteral("ledgerSubline"));
            // Lines the text up with the name above: 78 for the code plus the spacing of 8 makes
            // 86.
            second->setContentsMargins(86, 0, 0, 0);
            module_kit::elide(second);
            accountColumn->addWidget(second);
        }
        layout->addWidget(accountCell, 1);

        auto *typeCell = new QWidget(row);
        auto *typeRow = new QHBoxLayout(typeCell);
        typeRow->setContentsMargins(0, 0, 0, 0);
        typeRow->setSpacing(4);
        typeRow->addWidget(ui::glyph(typeIcon(account.accountType), ui::muted(), 16, typeCell));
        typeRow->addWidget(
            ui::label(LedgerAccount::typeLabel(account.accountType), 14, 400, {}, typeCell), 1);
        typeCell->setFixedWidth(132);
        layout->addWidget(typeCell);
        layout->addWidget(fixedCell(
            ui::label(LedgerAccount::normalBalanceLabel(account.normalBalance), 14, 600), 108));

        auto *status = new QWidget(row);
        auto *statusColumn = new QVBoxLayout(status);
        statusColumn->setContentsMargins(0, 0, 0, 0);
        statusColumn->setSpacing(3);
        statusColumn->addWidget(
            ui::label(account.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"), 14,
                      600, account.isActive ? ui::text() : ui::muted(), status));
        auto *kinds = ui::label(kindsText(account), 12, 400, ui::muted, status);
        kinds->setObjectName(QStringLiteral("ledgerKinds"));
        statusColumn->addWidget(kinds);
        status->setFixedWidth(154);
        layout->addWidget(status);
        auto *editButton = new TilloraIconButton(QStringLiteral("edit"),
                                                 QStringLiteral("Edit account"), [self, account] {
                                                     if (self) self->openAccountDialog(account);
                                                 });
        editButton->setObjectName(QStringLiteral("ledgerEditButton"));
        auto *editCell = new QWidget(row);
        editCell->setFixedWidth(52);
        auto *editLayout = new QHBoxLayout(editCell);
        editLayout->setContentsMargins(0, 0, 0, 0);
        editLayout->addStretch(1);
        editLayout->addWidget(editButton);
        layout->addWidget(editCell);
        rows->addWidget(row);
    }
    scroll->setWidget(tableWidget);
    fitSidewaysBand(scroll);
    cardLayout->addWidget(scroll);
    return card;
}

// Takes the table's place when the list is empty. The stretches above and below centre the
// content, and the minimum height equals the 220 given to the loading and failure panels.
QWidget *ChartOfAccountsPage::emptyState()
{
    auto *card = ui::box(QStringLiteral("ledgerEmptyState"), 16);
    card->setMinimumHeight(220);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(ui::glyph(QStringLiteral("account_tree"), ui::muted(), 42, card), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(ui::label(QStringLiteral("No ledger accounts found"), 20, 700, {}, card), 0,
                      Qt::AlignHCenter);
    column->addSpacing(8);
    QPointer self(this);
    auto *add = new TilloraButton(
        QStringLiteral("Add Account"),
        [self] {
            if (self) self->openAccountDialog();
        },
        TilloraButtonVariant::primary, QStringLiteral("add"), card);
    add->setObjectName(QStringLiteral("ledgerEmptyAddButton"));
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return card;
}

// Until a first page has been counted there is nothing to report. After 2 pages with 150 accounts
// in total it ends with "150 accounts from 2 pages so far".
QString ChartOfAccountsPage::loadingText() const
{
    if (m_pagesRead < 1) return QStringLiteral("Loading chart of accounts...");
    return QStringLiteral("Loading chart of accounts... %1 accounts from %2 pages so far")
        .arg(m_accountsRead)
        .arg(m_pagesRead);
}

// Reads the accounts that match the search text. Runs may overlap: each takes a ticket, and only
// the run with the current one may change the page. A failure sets m_error and leaves m_accounts
// as it was.
QCoro::Task<> ChartOfAccountsPage::load()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    m_pagesRead = 0;
    m_accountsRead = 0;
    render();
    // A long chart comes page by page: the loading panel counts what has arrived.
    const auto progress = [self, ticket](int pages, int accounts) {
        // The page is tested first, since m_loads is a member of it. Progress of an overtaken run
        // is dropped, so its numbers do not mix with those of the newer one.
        if (!self || !self->m_loads.isCurrent(ticket)) return;
        self->m_pagesRead = pages;
        self->m_accountsRead = accounts;
        if (self->m_loadingPanel) self->m_loadingPanel->setMessage(self->loadingText());
    };
    try {
        QCoro::Task<QList<LedgerAccount>> call = m_service.list(m_search->text(), progress);
        QList<LedgerAccount> accounts = co_await std::move(call);
        // If run 1 answers after run 2 has started, it leaves here without clearing m_loading,
        // because the loading state now belongs to run 2.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_accounts = std::move(accounts);
    } catch (...) {
        // A late failure is dropped in the same way, so it cannot cover the result of a newer run.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = ledgerErrorMessage(std::current_exception());
    }
    // Reached only by the current run, after success or failure alike.
    m_loading = false;
    render();
}

// Asks the service for the default chart and takes the list it returns as the new m_accounts. A
// failure is told in a snack bar and leaves the list and any running load alone.
QCoro::Task<> ChartOfAccountsPage::ensureDefaults()
{
    // No wait lies between this test and setting the flag, so a second call on the same thread
    // cannot slip in.
    if (m_ensuring) co_return;
    QPointer self(this);
    m_ensuring = true;
    render();
    try {
        QCoro::Task<QList<LedgerAccount>> call = m_service.ensureDefaults();
        QList<LedgerAccount> accounts = co_await std::move(call);
        if (!self) co_return;
        // A load still running would put back the chart from before.
        m_loads.invalidate();
        // The load just invalidated will stop at its ticket check without resetting this flag, so
        // without this line the loading panel would stay.
        m_loading = false;
        m_accounts = std::move(accounts);
        showTilloraSnackBar(this,
                            tilloraSnackBar(QStringLiteral("Default chart of accounts is ready.")));
    } catch (...) {
        if (!self) co_return;
        showTilloraSnackBar(this,
                            tilloraSnackBar(ledgerErrorMessage(std::current_exception()), true));
    }
    // Both outcomes come here, so the Defaults button gets its action back after a failure too.
    m_ensuring = false;
    render();
}

// Without an account the dialog adds one, otherwise it edits the one given. After a save the page
// loads again with the current search text; a cancelled dialog changes nothing here.
QCoro::Task<> ChartOfAccountsPage::openAccountDialog(std::optional<LedgerAccount> account)
{
    QPointer self(this);
    // The page's list may be narrowed by a search; the edited account's descendants are taken
    // from the whole chart, so none of them is offered as its parent.
    QList<LedgerAccount> chart;
    // Without a search, or when adding, the extra read is skipped and the chart is passed on
    // empty. A search of spaces alone counts as none.
    if (account && !m_search->text().trimmed().isEmpty()) {
        try {
            QCoro::Task<QList<LedgerAccount>> reading = m_service.list();
            chart = co_await std::move(reading);
        } catch (...) {
            if (!self) co_return;
            showTilloraSnackBar(
                this, tilloraSnackBar(QStringLiteral("Unable to read the chart of accounts: ") +
                                          ledgerErrorMessage(std::current_exception()),
                                      true));
            // Without the whole chart the descendants are unknown, so the dialog is not opened at
            // all.
            co_return;
        }
        if (!self) co_return;
    }
    QCoro::Task<bool> asking =
        LedgerAccountDialog::ask(this, m_service, account, m_accounts, std::move(chart));
    const bool saved = co_await std::move(asking);
    // The page may have gone while the dialog was open, so it is tested before load() is called on
    // it.
    if (!self || !saved) co_return;
    QCoro::Task<> reload = load();
    co_await std::move(reload);
}

} // namespace mirvanto
