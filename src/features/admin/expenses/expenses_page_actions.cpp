/*
 * Runs what the user starts from the expenses list: the monthly templates modal, the filter sheet,
 * the row menu with its actions, the choice of a new expense and the CSV export. The longer
 * actions are coroutines that test the user's rights or the page's state, wait for a dialog or the
 * server, and then go on. The page can be destroyed during such a wait, so they hold a QPointer to
 * it and test that before using a member again. Saved, deleted or filtered data reaches the screen
 * through loadList(), not by changing m_rows here. Failures end as toasts, worded while the
 * exception is still being handled.
 */
#include "features/admin/expenses/expenses_page.h"

#include "features/admin/expenses/expenses_page_cells.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_recurring_modal.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "platform/save_bytes.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

using namespace expense_rows;
using namespace expenses_cells;

// Pixels. The dialog is given 32 less, which equals its left and right content padding of 16 each:
// 560 - 32 = 528.
constexpr int kFilterSheetWidth = 560;

} // namespace

// Works in stages, each of which can end it: the right, the lookups, the templates, the modal,
// then the reload. Nothing is reloaded unless the modal reports a save.
QCoro::Task<> ExpensesPage::openRecurringModal()
{
    if (!m_o.access.canRecurring()) {
        toast(QStringLiteral("You do not have permission to manage monthly expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    // Turns null when the page is destroyed. Every co_await below is a point where that can
    // happen, so the test after it must come before any use of a member.
    QPointer self(this);
    // Their failures say so themselves; the modal opens with what is loaded.
    QCoro::Task<> lookups = loadMissingLookups();
    co_await std::move(lookups);
    if (!self) co_return;
    QList<QJsonObject> templates;
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.recurringExpenses();
        templates = co_await std::move(reading);
    } catch (...) {
        // Without the templates the modal stays closed; say why rather than do nothing.
        const QString text = expenses_ui::errorText(std::current_exception());
        // The request can also fail after the page has gone, so the toast needs the same test; the
        // coroutine ends here in both cases.
        if (self)
            toast(QStringLiteral("Monthly expenses could not be loaded: ") + text,
                  int(TilloraMessageType::error));
        co_return;
    }
    if (!self) co_return;

    // Filled only after the waits above, so the categories and accounts that were just fetched are
    // in it. The modal gets its own copy of these values and does not read the page's fields
    // through it.
    recurring_templates::FormData data;
    data.activeAccountsOnly = true;
    data.base = m_lookups.baseCurrency;
    data.secondary = m_secondary;
    data.codes = m_lookups.enabledCurrencies;
    data.symbols = m_symbols;
    data.baseSymbol = m_baseSymbol;
    data.categories = m_lookups.categories;
    data.accounts = m_lookups.accounts;
    QCoro::Task<bool> showing = showExpensesRecurringModal(this, std::move(data), templates);
    const bool saved = co_await std::move(showing);
    if (!self || !saved) co_return;
    // The server made this month's draft of the new template at once.
    QCoro::Task<> reload = loadList();
    // Awaited, so that the toast appears once the reload has finished and not while the list is
    // still loading.
    co_await std::move(reload);
    if (!self) co_return;
    toast(QStringLiteral("Monthly expense saved. This month draft was created."));
}

QCoro::Task<> ExpensesPage::openFilters()
{
    QPointer self(this);
    // The sheet copies its category and account choices from the toolbar boxes once, while it is
    // built, so the lookups have to be waited for first. Entries added to those boxes later do not
    // show up in an open sheet.
    QCoro::Task<> lookups = loadMissingLookups();
    co_await std::move(lookups);
    if (!self) co_return;
    // Every change applies to the list at once; the search waits for Enter or "Apply filters".
    // The fields scroll in a low window; "Apply filters" stays under them.
    auto *sheet = new QWidget;
    auto *sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(12);
    auto *content = new QWidget;
    auto *fields = new TilloraFitScrollArea(content, sheet);
    fields->setObjectName(QStringLiteral("expensesFilterFields"));
    fields->setWidgetResizable(true);
    fields->setFrameShape(QFrame::NoFrame);
    fields->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch of 1 gives the fields all spare height, while the button added below without
    // stretch keeps its fixed 44.
    sheetColumn->addWidget(fields, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QDate today = QDate::currentDate();
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Date range"), content));
    auto *range =
        new TilloraDateRangeField(QStringLiteral("Date range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{m_from, m_to}, content);
    range->setObjectName(QStringLiteral("expensesSheetRange"));
    // Whole years around today: in 2025 the field accepts 1 January 2020 to 31 December 2028.
    range->setBounds(QDate(today.year() - 5, 1, 1), QDate(today.year() + 3, 12, 31));
    connect(range, &TilloraDateRangeField::rangeChanged, this,
            [this](const TilloraDateRange &r) { setRange(r.start, r.end); });
    // This is a plain callback and not a connection with the page as its context, so nothing cuts
    // it off when the page goes; hence the test of self. After the reset the field is set from the
    // page's dates, so it shows the range the list really uses.
    range->setOnCleared([self, range] {
        if (!self) return;
        self->resetRange();
        range->setValue(TilloraDateRange{self->m_from, self->m_to});
    });
    column->addWidget(range);

    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Search"), content));
    auto *search = new QLineEdit(m_search, content);
    search->setObjectName(QStringLiteral("expensesSearch"));
    search->setPlaceholderText(QStringLiteral("Vendor / reference / note"));
    search->addAction(
        TilloraIcons::iconInRole(
            QStringLiteral("search"), [] { return OperationsThemeColors::operationsMuted(); }, 18),
        QLineEdit::LeadingPosition);
    styleTilloraInput(search);
    connect(search, &QLineEdit::returnPressed, this, [this, search] { setSearch(search->text()); });
    column->addWidget(search);

    // Copies icon, text, data and selection, so the sheet opens on the filter in force. Setting
    // the index from code does not emit activated, so building the sheet starts no reload.
    const auto copyBox = [content](QComboBox *from, const QString &name) {
        auto *box = toolbarBox(name, content);
        for (int i = 0; i < from->count(); ++i)
            box->addItem(from->itemIcon(i), from->itemText(i), from->itemData(i));
        box->setCurrentIndex(from->currentIndex());
        return box;
    };
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Category"), content));
    auto *category = copyBox(m_categoryBox, QStringLiteral("expensesSheetCategory"));
    // The signal activated comes from a choice by the user, not from setCurrentIndex(). Data that
    // is not a number converts to 0, which means no filter: data 7 filters by category 7, data 0
    // gives nullopt.
    connect(category, &QComboBox::activated, this, [this, category](int index) {
        const qint64 id = category->itemData(index).toLongLong();
        setCategoryFilter(id == 0 ? std::nullopt : std::optional(id));
    });
    column->addWidget(category);
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Account"), content));
    auto *account = copyBox(m_accountBox, QStringLiteral("expensesSheetAccount"));
    connect(account, &QComboBox::activated, this, [this, account](int index) {
        const qint64 id = account->itemData(index).toLongLong();
        setAccountFilter(id == 0 ? std::nullopt : std::optional(id));
    });
    column->addWidget(account);

    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Status"), content));
    auto *chips = new QWidget(content);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    QList<QPushButton *> chipButtons;
    // The first text is the label on the chip. The second is what setStatusFilter() receives and
    // what the chip keeps in its "status" property for paintChips() to compare.
    const QList<std::pair<QString, QString>> statuses{
        {QStringLiteral("All"), QString()},
        {QStringLiteral("Draft"), QStringLiteral("DRAFT")},
        {QStringLiteral("Approved"), QStringLiteral("APPROVED")},
        {QStringLiteral("Void"), QStringLiteral("VOID")}};
    // Lights the chip whose property equals the page's m_status, not the one that was clicked, so
    // the chips follow the filter the page holds. It is copied into each chip's click handler and
    // therefore carries its own self.
    const auto paintChips = [self, chips]() {
        if (!self) return;
        for (auto *chip : chips->findChildren<QPushButton *>()) {
            const bool on = chip->property("status").toString() == self->m_status;
            // The colours are read inside the function each time it runs; only the on state is
            // fixed at this point.
            module_kit::themedSheet(chip, [on] {
                const QColor primary = ThemeController::palette().primary;
                return on ? QStringLiteral("QPushButton { color: %1; border: 1px solid %1; "
                                           "background: %2; border-radius: 16px; "
                                           "padding: 5px 14px; font-weight: 600; }")
                                .arg(primary.name(),
                                     expenses_ui::withAlpha(primary, 0.12).name(QColor::HexArgb))
                          : QStringLiteral("QPushButton { color: %1; border: 1px solid %2; "
                                           "background: transparent; border-radius: 16px; "
                                           "padding: 5px 14px; }")
                                .arg(OperationsThemeColors::operationsText().name(),
                                     OperationsThemeColors::operationsBorder().name());
            });
        }
    };
    for (const auto &[label, value] : statuses) {
        auto *chip = new QPushButton(label, chips);
        chip->setObjectName(QStringLiteral("expensesStatusChip"));
        chip->setProperty("status", value);
        chip->setCursor(Qt::PointingHandCursor);
        // A copy for the click handler to own, since value refers into the local list of statuses.
        const QString chosen = value;
        // The order matters: the painting reads m_status, so the filter has to be set before it.
        connect(chip, &QPushButton::clicked, this, [this, chosen, paintChips] {
            setStatusFilter(chosen);
            paintChips();
        });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    paintChips();
    column->addWidget(chips);

    // Made without an action, because the dialog it has to accept does not exist yet;
    // setOnPressed() below supplies it.
    auto *apply = new TilloraButton(QStringLiteral("Apply filters"), nullptr,
                                    TilloraButtonVariant::primary, QStringLiteral("check"), sheet);
    apply->setObjectName(QStringLiteral("expensesApplyFilters"));
    apply->setExpanded(true);
    apply->setFixedHeight(44);
    sheetColumn->addWidget(apply);

    // A sheet on the window's bottom edge, at most 560 wide; its close button loads nothing.
    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("List filters");
    options.icon = QStringLiteral("filter_list");
    options.content = sheet;
    options.contentPadding = QMargins(16, 12, 16, 16);
    options.maxWidth = kFilterSheetWidth - 32;
    options.insetPadding = 12;
    options.closeButton = true;
    options.atBottom = true;
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("expensesFilterDialog"));
    apply->setOnPressed([dialog] { dialog->accept(); });
    // The search text is taken here because its field belongs to the sheet; after the wait no
    // widget of the sheet is used. Only an accepted dialog changes m_search.
    QCoro::Task<int> closing = awaitDialog(dialog, [&](QDialog *, int code) {
        if (code == QDialog::Accepted && self) m_search = search->text();
    });
    const int code = co_await std::move(closing);
    // Closing the sheet any other way drops only search text that was not applied. Range,
    // category, account and status were already handed to the page as they changed, and are not
    // taken back.
    if (!self || code != QDialog::Accepted) co_return;
    // m_search was assigned directly and not through setSearch(), so the toolbar and the list have
    // to be brought up to date here. The reload is not awaited: a QCoro task starts at once and
    // runs on after its Task object is dropped.
    refreshToolbar();
    loadList();
}

// ---- row actions -----------------------------------------------------------------------------

void ExpensesPage::showRowMenu(const QJsonObject &row, const QPoint &at)
{
    // The same three answers decide both whether a menu appears and which entries it has, so a row
    // that allows nothing opens no empty menu.
    const bool edit = canEdit(row, m_o.access);
    const bool approve = canApprove(row, m_o.access);
    const bool remove = canDelete(row, m_o.access);
    if (!edit && !approve && !remove) return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("expenseRowMenu"));
    // popup() returns at once, so the menu outlives this call and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row is captured by value, since the caller's reference may be gone by the time the entry
    // is chosen.
    if (edit) menu->addAction(QStringLiteral("Edit"), this, [this, row] { openRow(row); });
    // While an approval of this row is waiting, a disabled entry takes the place of "Approve", so
    // the menu cannot start a second one.
    if (approve && isApproving(row)) {
        menu->addAction(QStringLiteral("Approving…"))->setEnabled(false);
    } else if (approve) {
        menu->addAction(QStringLiteral("Approve"), this, [this, row] { approveRow(row); });
    }
    if (remove) menu->addAction(QStringLiteral("Delete"), this, [this, row] { deleteRow(row); });
    menu->popup(at);
}

// Nothing of the page is used after the wait, so no QPointer is needed and the dialog's answer is
// not read.
QCoro::Task<> ExpensesPage::openCreate()
{
    if (!m_o.access.canCreate()) {
        toast(QStringLiteral("You do not have permission to create expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    QCoro::Task<std::optional<bool>> choosing = showExpenseCreateTypeDialog(this, m_o.access);
    co_await std::move(choosing);
}

// Chooses by the row's source: a product row leaves for the products screen with its source id as
// usageId, a money row opens the editor, and any other row does nothing. The row is taken by value
// so that it stays valid across the waits.
QCoro::Task<> ExpensesPage::openRow(QJsonObject row)
{
    if (isProduct(row)) {
        ExpensesNav::goRoot(ExpensesNav::kProductsNew,
                            {{QStringLiteral("usageId"), sourceId(row)}});
        co_return;
    }
    if (!isMoney(row)) co_return;
    // The id decides which right is asked for: a row with id 12 is edited and needs canEdit(),
    // while one with id 0 counts as new and needs canCreate().
    const bool hasId = asInt(row.value(QStringLiteral("id"))) > 0;
    if (!hasId && !m_o.access.canCreate()) {
        toast(QStringLiteral("You do not have permission to create expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    if (hasId && !m_o.access.canEdit()) {
        toast(QStringLiteral("You do not have permission to edit expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    QPointer self(this);
    QCoro::Task<bool> editing = showExpenseEditorDialog(this, m_o.access, row);
    const bool saved = co_await std::move(editing);
    if (!self || !saved) co_return;
    QCoro::Task<> reload = loadList();
    co_await std::move(reload);
}

QCoro::Task<> ExpensesPage::deleteRow(QJsonObject row)
{
    if (!m_o.access.canEdit()) {
        toast(QStringLiteral("You do not have permission to delete draft expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    const qint64 id = sourceId(row);
    // Without a positive source id there is nothing to name to the server, and a delete is not
    // begun while m_busy is set.
    if (id <= 0 || m_busy) co_return;
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete Expense"), QStringLiteral("Delete this draft expense?"),
        QStringLiteral("Confirm"), true);
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    // Set once the user has confirmed. Both the success path and the handler clear it if the page
    // still exists; a new exit from this block must do the same, or later deletes would return
    // without a word.
    m_busy = true;
    try {
        // Each source has its own delete call, so the id has to go to the matching one. The last
        // branch takes every row that is neither product nor service.
        if (isProduct(row)) {
            QCoro::Task<> call = m_api.deleteProductExpense(id);
            co_await std::move(call);
        } else if (isService(row)) {
            QCoro::Task<> call = m_api.deleteServiceExpense(id);
            co_await std::move(call);
        } else {
            QCoro::Task<> call = m_api.deleteExpense(id);
            co_await std::move(call);
        }
        if (!self) co_return;
        // Cleared before the reload, so the page does not count as busy while the list is being
        // fetched.
        m_busy = false;
        QCoro::Task<> reload = loadList();
        co_await std::move(reload);
        if (!self) co_return;
        toast(QStringLiteral("Deleted"));
    } catch (...) {
        // Also reached when the reload throws, by which time the row is already deleted on the
        // server.
        if (!self) co_return;
        m_busy = false;
        toast(expenses_ui::errorText(std::current_exception()));
    }
}

// ---- export ----------------------------------------------------------------------------------

QCoro::Task<> ExpensesPage::exportCsv()
{
    QPointer self(this);
    if (m_rows.isEmpty()) {
        toast(QStringLiteral("No expenses to export."), int(TilloraMessageType::warning));
        co_return;
    }
    try {
        // Built from m_rows, the whole loaded list, and not from the page on show: with 34 rows
        // loaded, all 34 are passed on, not the ten in view. The text is complete before the wait,
        // so a reload during saving does not change the file.
        const QString text = csvText(m_rows, m_lookups, ExpensesCurrency::of(this));
        // The bytes are UTF-8, and the suggested name is made from the start of the range.
        QCoro::Task<QString> saving = saveBytes(text.toUtf8(), csvFileName(m_from));
        const QString path = co_await std::move(saving);
        if (!self) co_return;
        toast(QStringLiteral("Expenses exported."), int(TilloraMessageType::success));
        // Emitted only when saving has not thrown and the page still exists.
        Q_EMIT exported(path);
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Export failed: ") + expenses_ui::errorText(std::current_exception()),
              int(TilloraMessageType::warning));
    }
}

} // namespace mirvanto
