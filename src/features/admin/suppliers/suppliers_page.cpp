/*
 * Shows the supplier directory as a table or cards with three summary figures and opens the
 * dialogs, menus and screens that act on one supplier. A load fetches the listing, then each
 * supplier's balance through a small pool of coroutines, and swaps rows and balances into the page
 * together. Rendering then derives the visible view and the figures from that state, so a change
 * of data, size or currency ends in a render. Dialogs are awaited as coroutines, so code that
 * touches the page after an await first checks that the page still exists. Access rights decide
 * which buttons and menu entries are built, and the form and payment openers check them again.
 */
#include "features/admin/suppliers/suppliers_page.h"

#include "core/network/error_message.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/theme/tillora_theme_palette.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "features/admin/suppliers/supplier_display.h"
#include "features/admin/suppliers/supplier_form_sheet.h"
#include "features/admin/suppliers/supplier_statement_screen.h"
#include "features/admin/suppliers/suppliers_api.h"
#include "features/admin/suppliers/suppliers_table_model.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_table_sheet.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <vector>

namespace mirvanto {

namespace {

// At most this many balance requests run at once; the rest wait for a free one.
constexpr int kBalanceWorkers = 6;

// The state the workers of one balance load share. Each worker holds it through a shared_ptr, so
// it lives until the last of them has ended, even if the load that started them is gone.
struct BalanceJob
{
    QList<qint64> ids;
    QHash<qint64, qint64> balances;
    // Index of the next id nobody has taken yet. It only grows, and a worker moves it on before it
    // awaits, so no id is fetched twice.
    int next = 0;
    // The first failure of any worker. Once set, no worker takes another id, though requests
    // already under way still run to their end.
    std::exception_ptr error;
};

// Takes ids one after the other until none are left or a worker has failed. A slow request holds
// up only its own worker, while the others go on through the rest of the list.
QCoro::Task<> balanceWorker(std::shared_ptr<BalanceJob> job)
{
    while (job->next < job->ids.size() && !job->error) {
        const qint64 id = job->ids.at(job->next++);
        try {
            QCoro::Task<SupplierBalance> call = SuppliersApi::fetchSupplierBalance(id);
            const SupplierBalance balance = co_await std::move(call);
            job->balances.insert(id, balance.balanceCents);
        } catch (...) {
            // Failures are kept in the job instead of leaving the coroutine, so loadBalances can
            // wait for all workers before it reports. A later failure does not replace the first.
            if (!job->error) job->error = std::current_exception();
        }
    }
}

// Gives the balance in cents by supplier id, or throws the first error; balances already fetched
// are then dropped, so a caller never gets a partial map.
QCoro::Task<QHash<qint64, qint64>> loadBalances(QList<qint64> ids)
{
    auto job = std::make_shared<BalanceJob>();
    job->ids = std::move(ids);
    std::vector<QCoro::Task<>> workers;
    // A QCoro task starts running when it is called, so this loop already sends the first
    // requests. With 20 ids six workers start, with 3 ids three, and with none the result is an
    // empty map without any request.
    for (int i = 0; i < qMin(kBalanceWorkers, int(job->ids.size())); ++i)
        workers.push_back(balanceWorker(job));
    // Awaiting in order does not make the workers run in order, as they are all under way. The
    // loop ends when the slowest has finished.
    for (QCoro::Task<> &worker : workers)
        co_await std::move(worker);
    // Thrown only after every worker has ended, so no balance request of this job is still running
    // when the caller sees the error.
    if (job->error) std::rethrow_exception(job->error);
    co_return job->balances;
}

// Reloads the page for a caller that may outlive it. The guarded pointer is taken by value, so it
// stays in the coroutine's frame, and a page that has gone makes this a finished task that does
// nothing.
QCoro::Task<> reloadPage(QPointer<SuppliersPage> page)
{
    if (!page) co_return;
    QCoro::Task<> reload = page->load();
    co_await std::move(reload);
}

// One of the three summary figures.
QWidget *summaryCard(const QString &icon, const QString &title, const QString &subtitle,
                     ThemeRole role, QLabel **value, QWidget *parent)
{
    module_kit::MetricTileSpec spec;
    spec.objectName = QStringLiteral("supplierSummaryCard");
    spec.label = title;
    spec.detail = subtitle;
    spec.labelLine = {12, 600, module_kit::muted};
    spec.valueLine = {20, 700, roleColor(role), false, QStringLiteral("supplierSummaryValue")};
    spec.detailLine = {11, 400, module_kit::muted};
    spec.radius = 10;
    spec.margins = QMargins(14, 10, 14, 10);
    spec.linesAtTop = false;
    spec.icon = icon;
    spec.iconColor = roleColor(role);
    spec.iconSquare.side = 40;
    spec.iconSquare.glyph = 22;
    spec.iconSquare.radius = 10;
    spec.iconSquare.leading = true;
    spec.lineSpacing = 1;
    spec.rowSpacing = 12;
    // The value label is found by the object name given in valueLine, so a caller may rename it
    // only after this function has returned.
    QFrame *card = module_kit::metricTile(spec, parent);
    *value = card->findChild<QLabel *>(spec.valueLine.objectName);
    return card;
}

// A bordered table or card list of the directory.
QTableView *makeView(const QString &name, SuppliersTableModel *model, SupplierRowDelegate *delegate,
                     bool cards, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(cards ? 72 : 52);
    view->setShowGrid(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setMouseTracking(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The table's sheet in the theme's colours, with the rules a caller adds (property
    // "sheetTail"), again after a theme switch.
    module_kit::themedSheet(view, [view, name] {
        // The selector is built from the view's object name, so renaming the view later would
        // detach it from its sheet. The property is read each time the sheet is built, which lets
        // a caller set it after this function.
        return module_kit::tableSheet(QStringLiteral("QTableView#") + name, 12, {},
                                      QStringLiteral("font-size: 12px; ")) +
               view->property("sheetTail").toString();
    });
    QHeaderView *head = view->horizontalHeader();
    if (cards) {
        head->hide();
        // A card takes the full width, so only column 0 stays and stretches. A click on a card
        // therefore reports column 0, wherever on the card it landed.
        for (int c = 1; c < SuppliersTableModel::ColumnCount; ++c)
            view->setColumnHidden(c, true);
        head->setSectionResizeMode(0, QHeaderView::Stretch);
    } else {
        head->setFixedHeight(46);
        head->setSectionsClickable(false);
        head->setHighlightSections(false);
        head->setSectionResizeMode(QHeaderView::Fixed);
    }
    return view;
}

// The table's columns: three flexible (1.65, 1.95, 1.35) and three fixed.
// A fixed column is never narrower than its heading ("TOTAL BALANCE", "ACTIONS" in the header's
// bold capitals and padding), so no heading is cut.
void sizeColumns(QTableView *view)
{
    QHeaderView *head = view->horizontalHeader();
    const auto fixedWidth = [head](int column, int nominal) {
        return head->isHidden() ? nominal : std::max(nominal, head->sectionSizeHint(column));
    };
    // The nominal widths add up to 356, which leaves 644 for the flexible columns in a viewport of
    // 1000.
    const int balance = fixedWidth(SuppliersTableModel::BalanceColumn, 156);
    const int status = fixedWidth(SuppliersTableModel::StatusColumn, 112);
    const int actions = fixedWidth(SuppliersTableModel::ActionsColumn, 88);
    const int fixed = balance + status + actions;
    // The flexible columns keep at least 560 between them (about 190, 220 and 150), so the
    // table fits the directory's share of a 1280 window without a sideways scroll.
    const int width = qMax(fixed + 560, view->viewport()->width());
    // The share of one unit of flex. With 644 to spread it is about 130.1, so the columns get 214,
    // 253 and 175. Cutting to whole pixels can leave the table a pixel or two short of the
    // viewport but never wider than the width worked out above.
    const double flex = std::max(0, width - fixed) / (1.65 + 1.95 + 1.35);
    view->setColumnWidth(SuppliersTableModel::SupplierColumn, int(flex * 1.65));
    view->setColumnWidth(SuppliersTableModel::ContactColumn, int(flex * 1.95));
    view->setColumnWidth(SuppliersTableModel::AddressColumn, int(flex * 1.35));
    view->setColumnWidth(SuppliersTableModel::BalanceColumn, balance);
    view->setColumnWidth(SuppliersTableModel::StatusColumn, status);
    view->setColumnWidth(SuppliersTableModel::ActionsColumn, actions);
}

QLabel *infoValue(const QString &text, const module_kit::KitColor &color, QWidget *parent)
{
    auto *l = module_kit::label(text, 13, 500, color, parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The details of one supplier with Statement / Edit / Paid as allowed.
class SupplierDetailsDialog : public TilloraDialogShell
{
public:
    // The dialog's result codes. They start at 10 to stay clear of QDialog's Rejected (0) and
    // Accepted (1), so closing the dialog never reads as a choice.
    enum Choice { Statement = 10, Edit, Pay };

    // The balance comes in as finished text with its sign as a flag, so the dialog shows the
    // figures of the moment it was opened and does not follow a later load.
    SupplierDetailsDialog(QWidget *context, const Supplier &s, const QString &balanceText,
                          bool positive, bool canManage, bool canPay)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("supplierDetailsDialog"));
        setCardRadius(12);
        setFillWidth(true);
        // From 620 up the card is 520 wide, below that it leaves 14 on each side: a window of 1280
        // x 800 allows 520 x 764, one of 400 x 700 allows 372 x 664.
        setMaximumCardSize([](const QSize &w) {
            const int width = w.width() >= 620 ? qMin(520, w.width() - 28) : w.width() - 28;
            return QSize(width, w.height() - 36);
        });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(16, 14, 12, 16);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(
            new TilloraInitialsAvatar(supplier_display::initials(s.companyName), 44, {}, card()));
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        auto *name = module_kit::label(s.companyName, 16, 600, {}, card());
        name->setObjectName(QStringLiteral("supplierDetailsName"));
        names->addWidget(name);
        names->addWidget(
            module_kit::label(supplier_display::code(s, s.id), 12, 400, module_kit::muted, card()));
        head->addLayout(names, 1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
        close->setObjectName(QStringLiteral("supplierDetailsClose"));
        head->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(head);
        column->addWidget(module_kit::divider(card()));

        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        grid->setColumnMinimumWidth(0, 86);
        grid->setColumnStretch(1, 1);
        using module_kit::KitColor;
        // The order here is the order of the rows. A balance above zero is drawn in the danger
        // colour because it is an amount still due; zero or a credit stays muted.
        const QList<std::tuple<QString, QString, KitColor>> lines = {
            {QStringLiteral("Email"), supplier_display::text(s.email), KitColor()},
            {QStringLiteral("Phone"), supplier_display::phone(s.phone), KitColor()},
            {QStringLiteral("Contact"), supplier_display::text(s.contactName), KitColor()},
            {QStringLiteral("Address"), supplier_display::address(s), KitColor()},
            {QStringLiteral("Balance"), balanceText,
             positive ? KitColor(theme_role::danger) : KitColor(module_kit::muted)},
            {QStringLiteral("Status"),
             s.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"), KitColor()}};
        int r = 0;
        for (const auto &[label, value, color] : lines) {
            grid->addWidget(module_kit::label(label, 13, 400, module_kit::muted, card()), r, 0,
                            Qt::AlignTop);
            auto *v = infoValue(value, color, card());
            // The name follows from the label, so "Email" gives "supplierDetails_email". Changing
            // a label changes the object name with it.
            v->setObjectName(QStringLiteral("supplierDetails_") + label.toLower());
            grid->addWidget(v, r, 1);
            ++r;
        }
        column->addLayout(grid);

        // The flow layout wraps the buttons onto further lines when the card is too narrow for all
        // of them side by side.
        auto *buttons = new QWidget(card());
        auto *flow = new TilloraFlowLayout(buttons, 8);
        flow->setRowAlignment(Qt::AlignRight);
        flow->setContentsMargins(0, 6, 0, 0);
        // Each button ends the dialog with its choice as the result; the page acts on it once the
        // dialog has closed. The choice is captured by value because the click comes long after
        // this constructor has returned.
        const auto add = [&](const QString &label, const QString &icon, Choice choice,
                             const QString &name) {
            auto *b = new TilloraButton(
                label, [this, choice] { done(choice); }, TilloraButtonVariant::outline, icon,
                buttons);
            b->setObjectName(name);
            b->setButtonHeight(38);
            flow->addWidget(b);
        };
        add(QStringLiteral("Statement"), QStringLiteral("receipt_long"), Statement,
            QStringLiteral("supplierDetailsStatement"));
        if (canManage)
            add(QStringLiteral("Edit"), QStringLiteral("edit"), Edit,
                QStringLiteral("supplierDetailsEdit"));
        // Paying needs both the right and an amount due, so a supplier at zero or in credit gets
        // no such button even where payments are allowed.
        if (canPay && positive)
            add(QStringLiteral("Paid"), QStringLiteral("payments"), Pay,
                QStringLiteral("supplierDetailsPaid"));
        column->addWidget(buttons);
    }
};

// A screen in a large dialog under a 50 px header (title and close button).
class ScreenDialog : public TilloraDialogShell
{
public:
    // The screen comes from a builder because it needs the dialog's card as its parent, and the
    // card exists only once the base class has been constructed.
    ScreenDialog(QWidget *context, const QString &name, const QString &icon, const QString &title,
                 std::function<QWidget *(QWidget *parent)> build, bool fullOnNarrow)
        : TilloraDialogShell(context)
    {
        setObjectName(name);
        setFillWidth(true);
        // With fullOnNarrow a window under 700 is filled completely, and a wider one gives 88
        // percent of its width up to 1180: 1000 x 800 allows 880 x 760. Without it a margin always
        // remains: 1000 x 800 allows 956 x 744, and 600 x 800 allows 584 x 780.
        setMaximumCardSize([fullOnNarrow](const QSize &w) {
            if (fullOnNarrow) {
                if (w.width() < 700) return w;
                return QSize(qMin(1180, int(w.width() * 0.88)), w.height() - 40);
            }
            if (w.width() < 700) return QSize(w.width() - 16, w.height() - 20);
            return QSize(qMin(980, w.width() - 44), w.height() - 56);
        });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = module_kit::box(name + QStringLiteral("Header"), 0, {}, {}, card());
        header->setFixedHeight(50);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(14, 0, 8, 0);
        row->addWidget(new TilloraIcon(icon, 20, false, header));
        auto *label = module_kit::label(title, 15, 600, {}, header);
        label->setObjectName(name + QStringLiteral("Title"));
        row->addWidget(label, 1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, header);
        close->setObjectName(name + QStringLiteral("Close"));
        row->addWidget(close);
        column->addWidget(header);
        // Called once, here. The header has a fixed height, so with its stretch of 1 the screen
        // takes all the height that is left.
        m_screen = build(card());
        column->addWidget(m_screen, 1);
    }

    QWidget *screen() const { return m_screen; }

private:
    QWidget *m_screen = nullptr;
};

} // namespace

// Builds every view up front and starts no request itself. The model must exist before the two
// views, and all widgets that render() touches must exist before its first call at the end.
SuppliersPage::SuppliersPage(SuppliersAccess access, bool openCreateOnStart, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("suppliersPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds the loading panel, the error holder and the list; render() picks one of them. The list
    // has a second stack inside for table, cards and the empty box, so the search row stays in
    // reach when a search finds nothing.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_loadingView = new TilloraLoadingPanel(QStringLiteral("Loading suppliers..."), 160, m_stack);
    m_loadingView->setObjectName(QStringLiteral("suppliersLoading"));
    m_stack->addWidget(m_loadingView);
    // Stays empty until a load fails with no rows to show; render() then puts the failure panel
    // in.
    m_errorHolder = new QWidget(m_stack);
    new QVBoxLayout(m_errorHolder);
    m_errorHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_errorHolder);

    m_listView = new QWidget(m_stack);
    m_listView->setObjectName(QStringLiteral("suppliersList"));
    auto *column = new QVBoxLayout(m_listView);
    column->setContentsMargins(12, 10, 12, 12);
    m_listColumn = column;
    column->setSpacing(10);

    m_summary = new QWidget(m_listView);
    m_summaryGrid = new QGridLayout(m_summary);
    m_summaryGrid->setContentsMargins(0, 0, 0, 0);
    const struct
    {
        const char *icon, *title, *subtitle;
        ThemeRole color;
    } figures[] = {
        {"local_shipping", "Total Suppliers", "All suppliers", ThemeRole::info},
        {"account_balance_wallet", "Total Balance", "Supplier amount due", ThemeRole::success},
        {"verified", "Active Suppliers", "Currently active", ThemeRole::caution}};
    const QStringList names = {QStringLiteral("summaryTotalSuppliers"),
                               QStringLiteral("summaryTotalBalance"),
                               QStringLiteral("summaryActiveSuppliers")};
    // The position in these lists is the meaning: render() writes the supplier count to 0, the
    // total balance to 1 and the active count to 2. A new order here needs the same order there.
    for (int i = 0; i < 3; ++i) {
        QLabel *value = nullptr;
        QWidget *card = summaryCard(
            QString::fromLatin1(figures[i].icon), QString::fromLatin1(figures[i].title),
            QString::fromLatin1(figures[i].subtitle), figures[i].color, &value, m_summary);
        // Replaces the name all three value labels share, so each can be found by its own.
        value->setObjectName(names.at(i));
        m_summaryCards << card;
        m_summaryValues << value;
    }
    column->addWidget(m_summary);

    m_searchRow = new QWidget(m_listView);
    auto *searchRow = new QHBoxLayout(m_searchRow);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    TilloraTextField::Options search;
    search.hint = QStringLiteral("Search suppliers...");
    search.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    auto *clear = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Clear"),
                                        [this] { clearSearch(); });
    clear->setObjectName(QStringLiteral("suppliersSearchClear"));
    clear->setBoxSize(28);
    clear->setGlyphSize(16);
    search.suffixIcon = clear;
    m_search = new TilloraTextField(search, m_searchRow);
    m_search->setObjectName(QStringLiteral("suppliersSearch"));
    // The search is done by the server through load(), so it runs when the text is submitted and
    // not with each key.
    connect(m_search, &TilloraTextField::submitted, this, [this] { load(); });
    searchRow->addWidget(m_search, 1);
    searchRow->addStretch(0);
    m_exportButton = new TilloraButton(
        QStringLiteral("Export"), [this] { exportSuppliers(); }, TilloraButtonVariant::outline,
        QStringLiteral("download"), m_searchRow);
    m_exportButton->setObjectName(QStringLiteral("suppliersExport"));
    m_exportButton->setButtonHeight(40);
    searchRow->addWidget(m_exportButton);
    // The same action as the button before it, as a bare icon. layoutSummary() shows exactly one
    // of the two, depending on the width.
    auto *exportIcon = new TilloraIconButton(
        QStringLiteral("download"), QStringLiteral("Export"), [this] { exportSuppliers(); },
        m_searchRow);
    exportIcon->setObjectName(QStringLiteral("suppliersExportIcon"));
    m_exportIcon = exportIcon;
    searchRow->addWidget(exportIcon);
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { load(); }, m_searchRow);
    refresh->setObjectName(QStringLiteral("suppliersRefresh"));
    searchRow->addWidget(refresh);
    column->addWidget(m_searchRow);

    m_loadingBar = new TilloraLoadingBar(2, std::nullopt, m_listView);
    m_loadingBar->setObjectName(QStringLiteral("suppliersLoadingBar"));
    m_loadingBar->hide();
    column->addWidget(m_loadingBar);

    m_model = new SuppliersTableModel(this);
    // The model keeps cents and asks the page for the text, so cells and summary figures are
    // formatted by the same function and follow the same currency.
    m_model->setMoneyText([this](qint64 cents) { return money(cents); });
    m_content = new QStackedWidget(m_listView);
    m_table =
        makeView(QStringLiteral("suppliersTable"), m_model,
                 new SupplierRowDelegate(SupplierRowDelegate::Form::Table, this), false, m_content);
    m_cards =
        makeView(QStringLiteral("suppliersCards"), m_model,
                 new SupplierRowDelegate(SupplierRowDelegate::Form::Card, this), true, m_content);
    // Passes false because a table click names its column, from which openRow() sees whether the
    // actions cell was hit. The point is the middle of the clicked cell, where the row menu opens.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        openRow(index, false,
                m_table->viewport()->mapToGlobal(m_table->visualRect(index).center()));
    });
    // The clicked signal carries only the index, and a card has a single column. The filter keeps
    // the position of the press, which comes before the signal, so the handler below can tell the
    // actions area from the rest of the card.
    m_cards->viewport()->installEventFilter(this);
    connect(m_cards, &QTableView::clicked, this, [this](const QModelIndex &index) {
        const QRect actions = SupplierRowDelegate::cardActionsRect(m_cards->visualRect(index));
        openRow(index, actions.contains(m_lastCardPress),
                m_cards->viewport()->mapToGlobal(actions.center()));
    });
    m_content->addWidget(m_table);
    m_content->addWidget(m_cards);
    for (QTableView *view : {m_table, m_cards})
        TilloraPullRefresh::install(
            view, [this] { load(); }, [this] { return m_loading; });

    m_empty = new QWidget(m_content);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    auto *emptyBox = module_kit::box(QStringLiteral("suppliersEmpty"), 8, {}, {}, m_empty);
    emptyBox->setFixedHeight(220);
    auto *emptyInner = new QVBoxLayout(emptyBox);
    emptyInner->addStretch(1);
    emptyInner->addWidget(module_kit::label(QStringLiteral("No suppliers found"), 14, 500,
                                            module_kit::muted, emptyBox),
                          0, Qt::AlignCenter);
    // Without the right to manage suppliers the empty box holds just its text.
    if (m_access.canManage) {
        auto *add = new TilloraButton(
            QStringLiteral("New Supplier"), [this] { openForm(); }, TilloraButtonVariant::outline,
            QStringLiteral("add"), emptyBox);
        add->setObjectName(QStringLiteral("suppliersEmptyAdd"));
        add->setButtonHeight(38);
        emptyInner->addWidget(add, 0, Qt::AlignCenter);
    }
    emptyInner->addStretch(1);
    emptyColumn->addWidget(emptyBox);
    emptyColumn->addStretch(1);
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);
    m_stack->addWidget(m_listView);

    // The button exists only if its menu would have at least one entry. Elsewhere m_fab has to be
    // tested before use, as render() does.
    if (m_access.canManage || m_access.canCreatePurchases) {
        m_fab = new TilloraFloatingButton(
            QStringLiteral("Supplier actions"), QStringLiteral("add"), 46,
            [this] {
                QMenu *menu = floatingActionsMenu();
                // The menu opens above the button with a gap of 8. For a button 46 wide its left
                // edge lies 174 to the left of the button, which keeps a menu of about 220 inside
                // the window. The size hint is used because the menu has not been shown yet and
                // has no real height.
                menu->popup(m_fab->mapToGlobal(
                    QPoint(m_fab->width() - 220, -menu->sizeHint().height() - 8)));
            },
            this);
        m_fab->setObjectName(QStringLiteral("suppliersFab"));
        m_fab->setToolTip(QStringLiteral("Supplier actions"));
        m_fab->setAccessibleName(QStringLiteral("Supplier actions"));
        // Room under the last row, so the button never covers it.
        for (QTableView *view : {m_table, m_cards}) {
            const QString tail =
                QStringLiteral("QTableView#%1 { padding-bottom: 62px; }").arg(view->objectName());
            // The property keeps the rule when the sheet is built anew after a theme switch; the
            // next line adds it to the sheet the view has now. Both are needed.
            view->setProperty("sheetTail", tail);
            view->setStyleSheet(view->styleSheet() + tail);
        }
    }

    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { load(); });
    new TilloraBranchChangeListener(this, [this] { load(); });
    // A new display currency changes only texts. The model refreshes its cells and render() the
    // total, both from the cents already held, with no request.
    TilloraCurrencyDisplayScope::watch(this, [this] {
        m_model->refreshMoney();
        render();
    });

    render();
    QPointer self(this);
    // A request to open the form at the start is dropped when the access does not allow creating
    // suppliers.
    const bool openCreate = openCreateOnStart && m_access.canManage;
    // Waits for the event loop, so the page is fully constructed before the first load. load()
    // returns to this handler at its first wait, so the form opens while the listing is still on
    // its way.
    QTimer::singleShot(0, this, [self, openCreate] {
        if (!self) return;
        self->load();
        if (openCreate) self->openForm();
    });
}

// Cents are in the base currency. They become an amount first and are then converted and formatted
// by the currency display that applies to this widget, so the text must be made again when that
// changes.
QString SuppliersPage::money(qint64 cents) const
{
    return TilloraCurrencyDisplay::of(this).moneyFromBase(centsToAmount(cents), true);
}

int SuppliersPage::activeSupplierCount() const
{
    int n = 0;
    for (const Supplier &s : m_suppliers)
        if (s.isActive) ++n;
    return n;
}

// Adds up only what is owed. Balances of 500, -200 and 300 cents give 800, not 600: a credit with
// one supplier does not lower the amount due to the others.
qint64 SuppliersPage::totalBalanceCents() const
{
    qint64 total = 0;
    for (const Supplier &s : m_suppliers) {
        const qint64 b = balanceCents(s.id);
        if (b > 0) total += b;
    }
    return total;
}

// Fetches the suppliers for the present search text and then their balances. Calls may overlap, as
// search, refresh, F5 and a branch change all start one; only the latest may change the page.
QCoro::Task<> SuppliersPage::load()
{
    QPointer self(this);
    // Taking a number makes every earlier load outdated. If a second search starts while the first
    // is waiting, the first finds its number no longer current and ends without a trace, even if
    // its answer comes last.
    const int ticket = m_loads.next();
    m_loading = true;
    // The old error goes before the render, so a retry shows the loading panel in place of the
    // failure.
    m_error.reset();
    render();
    const QString search = m_search->text().trimmed();
    try {
        // A search of nothing but spaces counts as none and asks for the whole list.
        QCoro::Task<QList<Supplier>> listing =
            SuppliersApi::fetchSuppliers(search.isEmpty() ? std::nullopt : std::optional(search));
        QList<Supplier> suppliers = co_await std::move(listing);
        // The page may have been destroyed or a newer load begun during the wait. The pointer is
        // tested first because the ticket counter is itself a member of the page. An outdated load
        // leaves m_loading alone, since that flag now belongs to the newer one.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QList<qint64> ids;
        for (const Supplier &s : suppliers)
            ids << s.id;
        QCoro::Task<QHash<qint64, qint64>> balancing = loadBalances(ids);
        QHash<qint64, qint64> balances = co_await std::move(balancing);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // Nothing is stored until listing and balances have both arrived, so rows never appear
        // with the balances of another load. A failure in either leaves the previous rows in
        // place.
        m_suppliers = std::move(suppliers);
        m_balances = std::move(balances);
        m_model->setRows(m_suppliers, m_balances);
    } catch (const std::exception &e) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = tilloraErrorMessage(e, QStringLiteral("Network error"));
    }
    m_loading = false;
    // Counts finished loads, failed ones included; outdated ones have returned before this point.
    ++m_loadsDone;
    render();
}

// Emptying the field alone would leave the filtered rows on show, so the whole list is loaded at
// once.
void SuppliersPage::clearSearch()
{
    m_search->setText(QString());
    load();
}

void SuppliersPage::exportSuppliers()
{
    showTilloraSnackBar(
        this, tilloraSnackBar(QStringLiteral("Supplier export is ready from this list.")));
}

// Brings all widgets in line with the page's state and may be called at any time after
// construction. Loading and error panels appear only while there are no rows; with rows on hand
// the list stays visible during a reload and after a failed one.
void SuppliersPage::render()
{
    if (m_loading && m_suppliers.isEmpty()) {
        m_stack->setCurrentWidget(m_loadingView);
    } else if (m_error && m_suppliers.isEmpty()) {
        // The kind of failure is read from the message text: "401" anywhere in it, or
        // "unauthorized" in any case, gives the login wording. Changes to how messages are worded
        // can therefore change the panel.
        const bool auth = m_error->contains(QStringLiteral("401")) ||
                          m_error->toLower().contains(QStringLiteral("unauthorized"));
        const QString title =
            auth ? QStringLiteral("Authentication required") : QStringLiteral("Error");
        const QString message =
            auth ? QStringLiteral("Please log in again to view Suppliers.") : *m_error;
        // render() also runs on every resize, so the panel is kept as long as its title and
        // message are the same and is built anew only when one of them differs.
        if (!m_errorView || m_errorView->title() != title || m_errorView->message() != message) {
            if (m_errorView) m_errorView->deleteLater();
            m_errorView = new TilloraLoadFailurePanel(title, 160, m_errorHolder);
            m_errorView->setObjectName(QStringLiteral("suppliersError"));
            m_errorView->setMessage(message);
            m_errorView->setOnRetry([this] { load(); });
            m_errorHolder->layout()->addWidget(m_errorView);
        }
        m_stack->setCurrentWidget(m_errorHolder);
    } else {
        m_stack->setCurrentWidget(m_listView);
    }
    // The thin bar marks a reload over existing rows; a first load has the full panel instead.
    m_loadingBar->setVisible(m_loading && !m_suppliers.isEmpty());
    m_summaryValues.at(0)->setText(QString::number(m_suppliers.size()));
    m_summaryValues.at(1)->setText(money(totalBalanceCents()));
    m_summaryValues.at(2)->setText(QString::number(activeSupplierCount()));
    // The empty box is chosen before the width matters, so a list without rows looks the same in
    // the narrow and the wide form.
    if (m_suppliers.isEmpty())
        m_content->setCurrentWidget(m_empty);
    else
        m_content->setCurrentWidget(isNarrow() ? m_cards : m_table);
    sizeColumns(m_table);
    if (m_fab) {
        // The button is in no layout, so it is placed by hand: 46 for its size and 16 as margin
        // from the right and lower edges. A page of 1200 x 800 puts it at 1138, 738. Raising it
        // keeps it above the stack that fills the page.
        m_fab->move(width() - 46 - 16, height() - 46 - 16);
        m_fab->raise();
    }
}

// Arranges the summary cards and the search row for the present width. It depends on the width
// alone, so a resize is enough to call it.
void SuppliersPage::layoutSummary()
{
    // The width inside the list's margins, 8 or 12 on each side. These must match the margins
    // resizeEvent() sets, or the limits below apply to a wrong width.
    const int w = width() - (isNarrow() ? 16 : 24);
    const bool compact = w < 720;
    const int gap = compact ? 8 : 16;
    // From 980 up all three cards share a row. Two columns start at 360 on a narrow page but only
    // at 620 on a wide one; below that the cards stand in one column.
    int columns = 1;
    if (w >= 980)
        columns = 3;
    else if ((isNarrow() && w >= 360) || (!isNarrow() && w >= 620))
        columns = 2;
    while (m_summaryGrid->count() > 0)
        m_summaryGrid->takeAt(0);
    m_summaryGrid->setHorizontalSpacing(gap);
    m_summaryGrid->setVerticalSpacing(gap);
    for (int i = 0; i < m_summaryCards.size(); ++i) {
        QWidget *card = m_summaryCards.at(i);
        card->setFixedHeight(compact ? 74 : 88);
        // With two columns, cards 0 and 1 fill row 0 and card 2 starts row 1. At a width of 700 it
        // spans both columns, at 800 it keeps the left half.
        const int row = i / columns;
        const int col = i % columns;
        // Two compact figures a row leave the third the whole row; wider ones keep their half.
        const bool spanLast = compact && columns == 2 && i == 2;
        m_summaryGrid->addWidget(card, row, spanLast ? 0 : col, 1, spanLast ? 2 : 1);
    }
    // All three columns are set each time, because the grid remembers old stretches: after a
    // change from three columns to two, column 2 would otherwise go on claiming a third of the
    // width.
    for (int c = 0; c < 3; ++c)
        m_summaryGrid->setColumnStretch(c, c < columns ? 1 : 0);
    // Under 640 the text button gives way to the icon and the search field may take all the room
    // that is left; above it the field stops at 560.
    const bool narrowRow = w < 640;
    m_exportButton->setVisible(!narrowRow);
    m_exportIcon->setVisible(narrowRow);
    m_search->setMaximumWidth(narrowRow ? QWIDGETSIZE_MAX : 560);
}

bool SuppliersPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_cards->viewport())
        m_lastCardPress = static_cast<QMouseEvent *>(event)->position().toPoint();
    // The press is only noted, not consumed, so the view still gets it and can emit its clicked
    // signal.
    return QWidget::eventFilter(watched, event);
}

void SuppliersPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Margins come first, then the card grid, then render(), which switches between table and
    // cards, sizes the columns and moves the floating button.
    if (isNarrow())
        m_listColumn->setContentsMargins(8, 8, 8, 8);
    else
        m_listColumn->setContentsMargins(12, 10, 12, 12);
    layoutSummary();
    render();
}

// Handles a click from either view: the actions area opens the menu at the given point, anything
// else the details.
void SuppliersPage::openRow(const QModelIndex &index, bool actions, const QPoint &pos)
{
    // The model's index is checked against the page's own list, so an invalid index or a row past
    // its end does nothing.
    if (!index.isValid() || index.row() >= m_suppliers.size()) return;
    // A copy, because a load can replace the rows while the menu or dialog opened from here is
    // still up.
    const Supplier supplier = m_model->supplierAt(index.row());
    if (actions || index.column() == SuppliersTableModel::ActionsColumn) {
        rowActionsMenu(supplier)->popup(pos);
        return;
    }
    openSupplierDetails(supplier);
}

QMenu *SuppliersPage::rowActionsMenu(const Supplier &supplier)
{
    // Only one menu of the page is kept at a time, whether it belongs to a row or to the floating
    // button. Each also deletes itself when it closes.
    if (m_menu) m_menu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("supplierRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer self(this);
    const bool positive = balanceCents(supplier.id) > 0;
    if (m_access.canManage) {
        QAction *edit = menu->addAction(QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("edit"));
        connect(edit, &QAction::triggered, this, [self, supplier] {
            if (self) self->openForm(supplier);
        });
    }
    if (m_access.canPay) {
        QAction *paid = menu->addAction(QStringLiteral("Paid"));
        paid->setObjectName(QStringLiteral("paid"));
        // Without an amount due the entry is shown but disabled, whereas the details dialog leaves
        // its button out.
        paid->setEnabled(positive);
        connect(paid, &QAction::triggered, this, [self, supplier] {
            // The balance is looked up again at the click. A load may have finished while the menu
            // was open, and a supplier settled meanwhile should not lead to the payment screen.
            if (self && self->balanceCents(supplier.id) > 0) self->openSupplierPayment(supplier);
        });
    }
    // Added without a check of rights, so the row menu always has at least this entry.
    QAction *history = menu->addAction(QStringLiteral("Statement"));
    history->setObjectName(QStringLiteral("history"));
    connect(history, &QAction::triggered, this, [self, supplier] {
        if (self) self->openSupplierHistory(supplier);
    });
    m_menu = menu;
    return menu;
}

// Builds the menu anew at each press, so its icons are made in the colours of the theme then in
// use.
QMenu *SuppliersPage::floatingActionsMenu()
{
    if (m_menu) m_menu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("supplierFloatingMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer self(this);
    if (m_access.canCreatePurchases) {
        QAction *invoice = menu->addAction(
            TilloraIcons::iconInRole(QStringLiteral("receipt"), module_kit::text, 20),
            QStringLiteral("New Invoice"));
        invoice->setObjectName(QStringLiteral("invoice"));
        connect(invoice, &QAction::triggered, this, [self] {
            if (self) self->openNewInvoice();
        });
    }
    if (m_access.canManage) {
        QAction *supplier = menu->addAction(
            TilloraIcons::iconInRole(QStringLiteral("person_add"), module_kit::text, 20),
            QStringLiteral("New Supplier"));
        supplier->setObjectName(QStringLiteral("supplier"));
        connect(supplier, &QAction::triggered, this, [self] {
            if (self) self->openForm();
        });
    }
    m_menu = menu;
    return menu;
}

// Opens the form empty for a new supplier or filled for an existing one, and reloads after a save.
QCoro::Task<> SuppliersPage::openForm(std::optional<Supplier> supplier)
{
    // The right is checked here as well, so no caller can open the form without it.
    if (!m_access.canManage) co_return;
    QPointer self(this);
    // Has to be read before the supplier is moved into the sheet, as the message at the end
    // depends on it.
    const bool creating = !supplier;
    QCoro::Task<std::optional<Supplier>> sheet = showSupplierFormSheet(this, std::move(supplier));
    const std::optional<Supplier> saved = co_await std::move(sheet);
    // No supplier means the sheet was closed without saving; the list then stays as it is.
    if (!self || !saved) co_return;
    // Not awaited, so the message appears at once while the list reloads behind it. The reload
    // uses the present search text, so a new supplier that does not match it will not show up in
    // the list.
    load();
    showTilloraSnackBar(this, tilloraSnackBar(creating ? QStringLiteral("Supplier created")
                                                       : QStringLiteral("Supplier updated")));
}

// The supplier is taken by value because the coroutine goes on after the caller has returned, and
// its copy is needed again once the dialog closes.
QCoro::Task<> SuppliersPage::openSupplierDetails(Supplier supplier)
{
    QPointer self(this);
    const qint64 balance = balanceCents(supplier.id);
    auto *dialog = new SupplierDetailsDialog(this, supplier, money(balance), balance > 0,
                                             m_access.canManage, m_access.canPay);
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int choice = co_await std::move(closing);
    if (!self) co_return;
    // At most one of the three matches. Closing the dialog gives a code that fits none of them, so
    // nothing further opens.
    if (choice == SupplierDetailsDialog::Statement) openSupplierHistory(supplier);
    if (choice == SupplierDetailsDialog::Edit) openForm(supplier);
    if (choice == SupplierDetailsDialog::Pay) openSupplierPayment(supplier);
}

// Needs no guard for the page: the builder uses only copies of the id and the access, and nothing
// touches the page after the dialog has closed.
QCoro::Task<> SuppliersPage::openSupplierHistory(Supplier supplier)
{
    const qint64 id = supplier.id;
    const SuppliersAccess access = m_access;
    auto *dialog = new ScreenDialog(
        this, QStringLiteral("supplierStatementDialog"), QStringLiteral("receipt_long"),
        supplier.companyName + QStringLiteral(" Statement"),
        [id, access](QWidget *parent) { return new SupplierStatementScreen(id, access, parent); },
        true);
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
}

QCoro::Task<> SuppliersPage::openSupplierPayment(Supplier supplier)
{
    if (!m_access.canPay) co_return;
    QPointer self(this);
    SupplierPaymentArgs args;
    args.supplierId = supplier.id;
    // Lets the payment screen start a reload of this page after saving and wait for its end. The
    // guarded pointer makes the call harmless if the page has been destroyed by then.
    args.onSaved = [self] { return reloadPage(self); };
    auto *dialog = new ScreenDialog(
        this, QStringLiteral("supplierPaymentDialog"), QStringLiteral("payments"),
        QStringLiteral("Supplier Payments"),
        [args](QWidget *parent) { return PurchaseScreenHooks::payment(args, parent); }, false);
    // As high as the supplier's payables ask, up to the window; it scrolls past that.
    dialog->setFollowContent(true);
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
}

// Leaves the suppliers module: the purchases route is pushed on the root navigator, not on the
// module's nested one, with an argument asking for a new invoice. Without a root navigator nothing
// happens.
QCoro::Task<> SuppliersPage::openNewInvoice()
{
    Navigator *root = Navigator::rootOf(this);
    if (!root) co_return;
    QCoro::Task<QVariant> pushing =
        root->push(m_access.purchasesRoute, {{QStringLiteral("openNewInvoice"), true}});
    co_await std::move(pushing);
}

} // namespace mirvanto
