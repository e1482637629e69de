#include "features/admin/expenses/expenses_page.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "platform/save_bytes.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

using namespace expense_rows;

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate lastOfMonth(const QDate &day)
{
    return firstOfMonth(day).addMonths(1).addDays(-1);
}

QWidget *kpiCard(const QString &title, const QColor &accent, QLabel **value, QWidget *parent)
{
    auto *card = expenses_ui::card(QStringLiteral("expensesKpi"), 12, parent);
    card->setMinimumWidth(142);
    card->setMaximumWidth(340);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    auto *dot = new QLabel(card);
    dot->setFixedSize(34, 34);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 17px;")
                           .arg(expenses_ui::withAlpha(accent, 0.14).name(QColor::HexArgb)));
    row->addWidget(dot);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(expenses_ui::label(title.toUpper(), 11, 700,
                                        OperationsThemeColors::operationsMuted(), card));
    *value = expenses_ui::label(QString(), 18, 700, accent, card);
    texts->addWidget(*value);
    row->addLayout(texts, 1);
    return card;
}

QComboBox *toolbarBox(const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumHeight(40);
    styleTilloraInput(box);
    return box;
}

} // namespace

ExpensesPage::ExpensesPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_o(std::move(options))
{
    setObjectName(QStringLiteral("expensesPage"));
    const QDate today = QDate::currentDate();
    m_from = firstOfMonth(today);
    m_to = lastOfMonth(today);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(10);

    m_kpis = new QWidget(this);
    auto *kpis = new TilloraFlowLayout(m_kpis, 10);
    const QList<std::pair<QString, QColor>> figures{
        {QStringLiteral("Total Expenses"), QColor(0x2563EB)},
        {QStringLiteral("Total Amount"), QColor(0x7C3AED)},
        {QStringLiteral("Draft"), QColor(0xF59E0B)},
        {QStringLiteral("Approved"), QColor(0x16A34A)}};
    for (const auto &[title, accent] : figures) {
        QLabel *value = nullptr;
        QWidget *card = kpiCard(title, accent, &value, m_kpis);
        card->setMinimumWidth(210);
        kpis->addWidget(card);
        m_kpiValues << value;
    }
    m_kpis->setVisible(m_o.access.canViewDashboard());
    m_column->addWidget(m_kpis);

    buildToolbar();

    m_pills = new QWidget(this);
    m_pillsLayout = new QHBoxLayout(m_pills);
    m_pillsLayout->setContentsMargins(0, 0, 0, 0);
    m_pillsLayout->setSpacing(6);
    m_column->addWidget(m_pills);
    m_pills->hide();

    m_area = new QStackedWidget(this);
    m_loadingView = new TilloraLoadingPanel(QStringLiteral("Loading expenses..."), 220);
    m_area->addWidget(m_loadingView);
    m_messageView = new QWidget;
    auto *messageLayout = new QVBoxLayout(m_messageView);
    m_message = expenses_ui::label(QString(), 14, 500, {}, m_messageView);
    m_message->setObjectName(QStringLiteral("expensesListMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    messageLayout->addStretch(1);
    messageLayout->addWidget(m_message);
    messageLayout->addStretch(1);
    m_area->addWidget(m_messageView);

    m_tableView = new QWidget;
    auto *tableLayout = new QVBoxLayout(m_tableView);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableView(m_tableView);
    m_table->setObjectName(QStringLiteral("expensesTable"));
    m_model = new ExpenseRowsModel(m_table);
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->horizontalHeader()->setMinimumHeight(40);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setStyleSheet(
        QStringLiteral("QTableView { background: %1; border: 1px solid %2; border-radius: 10px; }"
                       "QTableView::item { border-bottom: 1px solid %2; padding: 0 8px; }"
                       "QHeaderView::section { background: %3; border: none; border-bottom: 1px "
                       "solid %2; padding: 0 8px; font-weight: 600; }")
            .arg(OperationsThemeColors::operationsSurface().name(),
                 OperationsThemeColors::operationsBorder().name(),
                 OperationsThemeColors::operationsTableHeader().name()));
    const int widths[] = {48, 108, 0, 140, 0, 130, 140, 108, 84};
    for (int c = 0; c < ExpenseRowsModel::kColumns; ++c) {
        if (widths[c] > 0) {
            m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
            m_table->setColumnWidth(c, widths[c]);
        } else {
            m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid()) return;
        const QJsonObject row = m_model->rowAt(index.row());
        if (index.column() == ExpenseRowsModel::Action) {
            const QRect cell = m_table->visualRect(index);
            showRowMenu(row, m_table->viewport()->mapToGlobal(cell.bottomLeft()));
            return;
        }
        if (canEdit(row, m_o.access)) openRow(row);
    });
    tableLayout->addWidget(m_table);
    m_area->addWidget(m_tableView);

    auto *cardsScroll = new QScrollArea;
    cardsScroll->setObjectName(QStringLiteral("expensesCards"));
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    auto *cardsHolder = new QWidget;
    m_cardsColumn = new QVBoxLayout(cardsHolder);
    m_cardsColumn->setContentsMargins(0, 0, 0, 0);
    m_cardsColumn->setSpacing(8);
    cardsScroll->setWidget(cardsHolder);
    m_cardsView = cardsScroll;
    m_area->addWidget(m_cardsView);
    m_column->addWidget(m_area, 1);

    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("expensesPager"));
    m_pager->setMinimumHeight(52);
    auto *pagerRow = new QHBoxLayout(m_pager);
    pagerRow->setContentsMargins(4, 4, 4, 4);
    m_pagerLabel = expenses_ui::label(QString(), 13, 400, OperationsThemeColors::operationsMuted(),
                                      m_pager);
    m_pagerLabel->setObjectName(QStringLiteral("expensesPagerText"));
    pagerRow->addWidget(m_pagerLabel, 1);
    m_pagerButtons = new QHBoxLayout;
    m_pagerButtons->setSpacing(4);
    pagerRow->addLayout(m_pagerButtons);
    m_column->addWidget(m_pager);
    m_pager->hide();

    if (m_o.showCreateButton && m_o.access.canCreate()) {
        m_create = new TilloraButton(
            QStringLiteral("New Expense"), [this] { openCreate(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), this);
        m_create->setObjectName(QStringLiteral("expensesCreateButton"));
        m_create->raise();
    }

    connect(&expensesRefreshSignal(), &ChangeCounter::changed, this, [this] { loadList(); });
    ExpensesCurrencyScope::watch(this, [this] {
        refreshSummary();
        refreshList();
    });
    refreshToolbar();
    QTimer::singleShot(0, this, [this] { boot(); });
}

void ExpensesPage::buildToolbar()
{
    auto *frame = expenses_ui::card(QStringLiteral("expensesToolbar"), 12, this);
    m_toolbar = frame;
    auto *flow = new TilloraFlowLayout(frame, 8);
    flow->setContentsMargins(10, 10, 10, 10);
    m_rangeButton = new TilloraButton(
        QString(),
        [this] {
            QPointer self(this);
            [](QPointer<ExpensesPage> page) -> QCoro::Task<> {
                const QDate today = QDate::currentDate();
                QCoro::Task<std::optional<TilloraDateRangeResult>> picking =
                    showTilloraDateRangePickerResult(page, QDate(today.year() - 5, 1, 1),
                                                     TilloraDateRange{page->m_from, page->m_to},
                                                     QDate(today.year() + 3, 12, 31));
                const auto result = co_await std::move(picking);
                if (!page || !result) co_return;
                if (result->cleared)
                    page->resetRange();
                else if (result->range)
                    page->setRange(result->range->start, result->range->end);
            }(self);
        },
        TilloraButtonVariant::outline, QStringLiteral("calendar_month"), frame);
    m_rangeButton->setObjectName(QStringLiteral("expensesRange"));
    m_rangeButton->setMinimumWidth(240);
    flow->addWidget(m_rangeButton);

    m_categoryBox = toolbarBox(QStringLiteral("expensesCategoryFilter"), frame);
    m_categoryBox->setMinimumWidth(180);
    flow->addWidget(m_categoryBox);
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
        const qint64 id = m_categoryBox->itemData(index).toLongLong();
        setCategoryFilter(id == 0 ? std::nullopt : std::optional(id));
    });
    m_accountBox = toolbarBox(QStringLiteral("expensesAccountFilter"), frame);
    m_accountBox->setMinimumWidth(180);
    flow->addWidget(m_accountBox);
    connect(m_accountBox, &QComboBox::activated, this, [this](int index) {
        const qint64 id = m_accountBox->itemData(index).toLongLong();
        setAccountFilter(id == 0 ? std::nullopt : std::optional(id));
    });
    m_statusBox = toolbarBox(QStringLiteral("expensesStatusFilter"), frame);
    m_statusBox->setFixedWidth(154);
    m_statusBox->addItem(QStringLiteral("All Status"), QStringLiteral("ALL"));
    m_statusBox->addItem(QStringLiteral("Draft"), QStringLiteral("DRAFT"));
    m_statusBox->addItem(QStringLiteral("Approved"), QStringLiteral("APPROVED"));
    m_statusBox->addItem(QStringLiteral("Void"), QStringLiteral("VOID"));
    flow->addWidget(m_statusBox);
    connect(m_statusBox, &QComboBox::activated, this, [this](int index) {
        const QString value = m_statusBox->itemData(index).toString();
        setStatusFilter(value == QStringLiteral("ALL") ? QString() : value);
    });
    auto *filters = new TilloraButton(
        QStringLiteral("Filters"), [this] { openFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("filter_list"), frame);
    filters->setObjectName(QStringLiteral("expensesFilters"));
    flow->addWidget(filters);
    auto *reset = new TilloraButton(
        QStringLiteral("Reset"), [this] { resetFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), frame);
    reset->setObjectName(QStringLiteral("expensesReset"));
    flow->addWidget(reset);
    auto *exportButton = new TilloraButton(
        QStringLiteral("Export"), [this] { exportCsv(); }, TilloraButtonVariant::primary,
        QStringLiteral("download"), frame);
    exportButton->setObjectName(QStringLiteral("expensesExport"));
    flow->addWidget(exportButton);
    m_column->addWidget(frame);
    m_searchField = new QLineEdit(this);
    m_searchField->hide();
}

void ExpensesPage::refreshToolbar()
{
    m_rangeButton->setLabel(tilloraRangeText(TilloraDateRange{m_from, m_to}));
    m_categoryBox->clear();
    m_categoryBox->addItem(QStringLiteral("All Categories"), 0);
    for (const QJsonObject &c : m_lookups.categories) {
        QString name = lenient::toTrimmedString(c.value(QStringLiteral("name")));
        if (name.isEmpty()) name = QStringLiteral("Category");
        m_categoryBox->addItem(name, asInt(c.value(QStringLiteral("id"))));
    }
    const int ci = m_category ? m_categoryBox->findData(*m_category) : 0;
    m_categoryBox->setCurrentIndex(ci < 0 ? 0 : ci);
    m_accountBox->clear();
    m_accountBox->addItem(QStringLiteral("All Accounts"), 0);
    for (const QJsonObject &a : m_lookups.accounts)
        if (TilloraMoneyAccounts::isActive(a))
            m_accountBox->addItem(accountName(a), asInt(a.value(QStringLiteral("id"))));
    const int ai = m_account ? m_accountBox->findData(*m_account) : 0;
    m_accountBox->setCurrentIndex(ai < 0 ? 0 : ai);
    const int si = m_status.isEmpty() ? 0 : m_statusBox->findData(m_status);
    m_statusBox->setCurrentIndex(si < 0 ? 0 : si);

    // Pills: search, category, account.
    while (QLayoutItem *item = m_pillsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QStringList pills = pillTexts();
    for (const QString &text : pills) {
        auto *pill = expenses_ui::label(text, 12, 600, {}, m_pills);
        pill->setObjectName(QStringLiteral("expensesPill"));
        pill->setStyleSheet(
            QStringLiteral("QLabel#expensesPill { background: %1; border-radius: 12px; "
                           "padding: 4px 10px; }")
                .arg(OperationsThemeColors::operationsTableHeader().name()));
        m_pillsLayout->addWidget(pill);
    }
    m_pillsLayout->addStretch(1);
    m_pills->setVisible(!pills.isEmpty());
}

QStringList ExpensesPage::pillTexts() const
{
    QStringList pills;
    if (!m_search.trimmed().isEmpty()) pills << m_search.trimmed();
    if (m_category) pills << categoryNameById(m_lookups, QJsonValue(*m_category));
    if (m_account) {
        QString name = accountName(accountById(m_lookups, QJsonValue(*m_account)));
        if (name.isEmpty()) name = QStringLiteral("Account ") + QString::number(*m_account);
        pills << name;
    }
    return pills;
}

QStringList ExpensesPage::keyFigureTexts() const
{
    QStringList out;
    for (QLabel *label : m_kpiValues)
        out << label->text();
    return out;
}

void ExpensesPage::refreshSummary()
{
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    const ExpenseKeyFigures k = keyFigures(m_rows, money);
    if (m_kpiValues.size() == 4) {
        m_kpiValues[0]->setText(QString::number(k.count));
        m_kpiValues[1]->setText(money.money(k.total.toText(), money.baseCurrencyLabel(), true));
        m_kpiValues[2]->setText(QString::number(k.drafts));
        m_kpiValues[3]->setText(QString::number(k.approved));
        // The figures are of the listed range.
        const QString range = tilloraRangeText(TilloraDateRange{m_from, m_to});
        for (QLabel *value : m_kpiValues)
            value->setToolTip(range);
        m_kpiValues[1]->setToolTip(
            k.withoutBase > 0
                ? range + QStringLiteral(" (%1 without a base amount left out)").arg(k.withoutBase)
                : range);
    }
}

void ExpensesPage::refreshList()
{
    if (m_loading) {
        m_area->setCurrentWidget(m_loadingView);
        m_pager->hide();
        return;
    }
    if (!m_loadError.isEmpty() || m_rows.isEmpty()) {
        m_message->setText(m_loadError.isEmpty() ? QStringLiteral("No expenses for this month")
                                                 : m_loadError);
        m_message->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(m_loadError.isEmpty()
                                              ? OperationsThemeColors::operationsMuted().name()
                                              : QStringLiteral("#DC2626")));
        m_area->setCurrentWidget(m_messageView);
        m_pager->hide();
        return;
    }
    const QList<QJsonObject> sorted = sortedByDate(m_rows);
    const ExpensePageSlice slice = pageSlice(int(sorted.size()), m_page);
    if (slice.page != m_page) {
        QPointer self(this);
        const int page = slice.page;
        QTimer::singleShot(0, this, [self, page] {
            if (self) self->m_page = page;
        });
    }
    m_slice = slice;
    const QList<QJsonObject> pageRows = sorted.mid(slice.start, slice.end - slice.start);
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    if (m_wide) {
        m_model->setPage(pageRows, slice.start, m_lookups, money, m_o.access,
                         OperationsThemeColors::operationsMuted());
        m_table->setMinimumWidth(0);
        m_area->setCurrentWidget(m_tableView);
    } else {
        fillCards(pageRows, slice.start);
        m_area->setCurrentWidget(m_cardsView);
    }
    refreshPager(slice);
}

void ExpensesPage::fillCards(const QList<QJsonObject> &rows, int start)
{
    while (QLayoutItem *item = m_cardsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    const QColor muted = OperationsThemeColors::operationsMuted();
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i);
        const QString status = statusOf(row);
        const QColor accent = statusAccent(status, muted);
        auto *card = expenses_ui::card(QStringLiteral("expenseCard"), 12);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 10, 12, 10);
        auto *head = new QHBoxLayout;
        auto *number = expenses_ui::label(QString::number(start + i + 1), 13, 700, accent, card);
        number->setFixedSize(34, 34);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 17px;")
                                  .arg(accent.name(), expenses_ui::withAlpha(accent, 0.1)
                                                          .name(QColor::HexArgb)));
        head->addWidget(number);
        auto *titles = new QVBoxLayout;
        titles->addWidget(expenses_ui::label(description(row, m_lookups), 14, 600, {}, card));
        QString reference = lenient::toTrimmedString(row.value(QStringLiteral("reference")));
        if (reference.isEmpty())
            reference = QStringLiteral("EXP-") + QString::number(asInt(row.value(QStringLiteral("id"))));
        titles->addWidget(expenses_ui::label(
            lenient::textForm(row.value(QStringLiteral("expense_date"))) + QStringLiteral(" | ") +
                reference,
            12, 400, muted, card));
        head->addLayout(titles, 1);
        auto *badge = expenses_ui::label(status, 12, 600, accent, card);
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; "
                                            "padding: 2px 8px;")
                                 .arg(accent.name(),
                                      expenses_ui::withAlpha(accent, 0.1).name(QColor::HexArgb)));
        head->addWidget(badge);
        column->addLayout(head);
        auto valueRow = [&](const QString &label, const QString &value, bool strong) {
            auto *line = new QHBoxLayout;
            line->addWidget(expenses_ui::label(label, 12, 400, muted, card), 1);
            line->addWidget(expenses_ui::label(value, strong ? 14 : 12, strong ? 600 : 500, {}, card));
            column->addLayout(line);
        };
        valueRow(money.columnLabel(QStringLiteral("Amount")),
                 ExpenseRowsModel::amountText(row, money), true);
        const QString currency = currencyOf(row, m_lookups);
        if (currency != m_lookups.baseCurrency)
            valueRow(currency, ExpenseRowsModel::nativeText(row, m_lookups, money), false);
        const QString category = categoryLabel(row, m_lookups);
        valueRow(QStringLiteral("Category"),
                 category.isEmpty() ? QStringLiteral("Uncategorized") : category, false);
        const QString account = lenient::toTrimmedString(row.value(QStringLiteral("pay_from_name")));
        valueRow(QStringLiteral("Account"), account.isEmpty() ? QStringLiteral("Not assigned") : account,
                 false);
        if (canApprove(row, m_o.access) || canDelete(row, m_o.access) || canEdit(row, m_o.access)) {
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            if (canEdit(row, m_o.access)) {
                auto *edit = new TilloraButton(
                    QStringLiteral("Edit"), [this, row] { openRow(row); },
                    TilloraButtonVariant::ghost, QStringLiteral("edit"), card);
                actions->addWidget(edit);
            }
            if (canApprove(row, m_o.access)) {
                auto *approve = new TilloraButton(
                    QStringLiteral("Approve"), [this, row] { approveRow(row); },
                    TilloraButtonVariant::outline, QStringLiteral("verified"), card);
                approve->setObjectName(QStringLiteral("expenseCardApprove"));
                actions->addWidget(approve);
            }
            if (canDelete(row, m_o.access)) {
                auto *remove = new TilloraButton(
                    QStringLiteral("Delete"), [this, row] { deleteRow(row); },
                    TilloraButtonVariant::danger, QStringLiteral("delete"), card);
                actions->addWidget(remove);
            }
            column->addLayout(actions);
        }
        m_cardsColumn->addWidget(card);
    }
    m_cardsColumn->addStretch(1);
}

QString ExpensesPage::pagerText() const
{
    return m_pagerLabel->text();
}

void ExpensesPage::refreshPager(const ExpensePageSlice &slice)
{
    m_pagerLabel->setText(QStringLiteral("Showing %1 to %2 of %3 results")
                              .arg(slice.total == 0 ? 0 : slice.start + 1)
                              .arg(slice.end)
                              .arg(slice.total));
    while (QLayoutItem *item = m_pagerButtons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_pagerPages = pageWindow(slice.page, slice.pageCount);
    auto addButton = [this](const QString &label, int target, bool enabled, bool current) {
        auto *b = new TilloraButton(
            label, [this, target] { goToPage(target); },
            current ? TilloraButtonVariant::primary : TilloraButtonVariant::ghost, QString(),
            m_pager);
        b->setFixedSize(label.size() > 2 ? 40 : 32, 32);
        b->setEnabled(enabled && !current);
        m_pagerButtons->addWidget(b);
        return b;
    };
    addButton(QStringLiteral("‹"), slice.page - 1, slice.page >= 2, false)->setToolTip(QStringLiteral("Previous"));
    for (int p : m_pagerPages)
        addButton(QString::number(p), p, true, p == slice.page);
    addButton(QStringLiteral("›"), slice.page + 1, slice.page < slice.pageCount, false)
        ->setToolTip(QStringLiteral("Next"));
    if (width() >= 700) {
        auto *chip = expenses_ui::label(QStringLiteral("10 / page"), 12, 600,
                                        OperationsThemeColors::operationsMuted(), m_pager);
        m_pagerButtons->addWidget(chip);
    }
    m_pager->show();
}

void ExpensesPage::goToPage(int page)
{
    m_page = page;
    refreshList();
}

void ExpensesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kWideWidth;
    if (wide != m_wide) {
        m_wide = wide;
        if (m_create) m_create->setLabel(wide ? QStringLiteral("New Expense") : QStringLiteral("New"));
        refreshList();
    }
    placeCreateButton();
}

void ExpensesPage::placeCreateButton()
{
    if (!m_create) return;
    const QSize box = m_wide ? QSize(190, 54) : QSize(132, 44);
    m_create->setFixedSize(box);
    const int right = m_wide ? 36 : 16;
    const int bottom = m_wide ? 18 : 68;
    m_create->move(width() - box.width() - right, height() - box.height() - bottom);
    m_create->raise();
}

void ExpensesPage::toast(const QString &text, int kind)
{
    showTilloraMessage(this, text, TilloraMessageType(kind));
}

// ---- loading ---------------------------------------------------------------------------------

QCoro::Task<> ExpensesPage::boot()
{
    QPointer self(this);
    QCoro::Task<> currency = loadCurrencySettings();
    co_await std::move(currency);
    if (!self) co_return;
    QCoro::Task<> categories = loadCategories();
    QCoro::Task<> accounts = loadAccounts();
    co_await std::move(categories);
    co_await std::move(accounts);
    if (!self) co_return;
    QCoro::Task<> list = loadList();
    co_await std::move(list);
    if (!self) co_return;
    m_booted = true;
    runInitialAction();
}

void ExpensesPage::runInitialAction()
{
    if (m_initialDone || m_o.initialAction == ExpensesInitialAction::none) return;
    m_initialDone = true;
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (self->m_o.initialAction == ExpensesInitialAction::newExpense &&
            self->m_o.access.canCreate())
            self->openCreate();
        if (self->m_o.initialAction == ExpensesInitialAction::monthly &&
            self->m_o.access.canRecurring() && self->m_o.openMonthly)
            self->m_o.openMonthly(self);
    });
}

QCoro::Task<> ExpensesPage::loadCurrencySettings()
{
    QPointer self(this);
    try {
        QCoro::Task<TilloraCurrencyBundle> reading = TilloraCurrencies::businessBundle();
        const TilloraCurrencyBundle bundle = co_await std::move(reading);
        if (!self) co_return;
        const TilloraBusinessCurrencySettings &s = bundle.settings;
        QString base = s.baseCurrency.trimmed().toUpper();
        if (base.isEmpty()) base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
        QStringList enabled;
        for (const QString &code : s.enabledCurrencies) {
            const QString c = code.trimmed().toUpper();
            if (!c.isEmpty() && !enabled.contains(c)) enabled << c;
        }
        if (enabled.isEmpty()) enabled << base;
        if (!enabled.contains(base)) enabled.prepend(base);
        m_lookups.baseCurrency = base;
        m_lookups.enabledCurrencies = enabled;
        m_secondary = s.secondaryCurrency;
        m_rates.base = base;
        m_rates.rates.remove(base);
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load currency settings failed: ") +
                  expenses_ui::errorText(std::current_exception()),
              int(TilloraMessageType::warning));
    }
}

QCoro::Task<> ExpensesPage::loadCategories()
{
    QPointer self(this);
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.categories();
        QList<QJsonObject> categories = co_await std::move(reading);
        if (!self) co_return;
        m_lookups.categories = std::move(categories);
        refreshToolbar();
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load categories failed: ") +
              expenses_ui::errorText(std::current_exception()));
    }
}

QCoro::Task<> ExpensesPage::loadAccounts()
{
    QPointer self(this);
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.moneyAccounts();
        QList<QJsonObject> accounts = co_await std::move(reading);
        if (!self) co_return;
        m_lookups.accounts = accounts;
        m_rates.accounts = std::move(accounts);
        refreshToolbar();
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load accounts failed: ") +
              expenses_ui::errorText(std::current_exception()));
    }
}

QCoro::Task<> ExpensesPage::loadList()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    ++m_loadCount;
    m_loading = true;
    m_loadError.clear();
    refreshList();
    ExpensesListQuery q;
    q.from = m_from;
    q.to = m_to;
    q.status = m_status;
    q.q = m_search.trimmed();
    q.categoryId = m_category;
    q.payFromAccountId = m_account;
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.list(q);
        QList<QJsonObject> rows = co_await std::move(reading);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_rows = sortedByDate(std::move(rows));
        m_page = 1;
        m_loading = false;
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_loading = false;
        m_loadError = expenses_ui::errorText(std::current_exception());
    }
    refreshSummary();
    refreshList();
    Q_EMIT loaded();
}

// ---- filters ---------------------------------------------------------------------------------

void ExpensesPage::setRange(QDate from, QDate to)
{
    if (from > to) std::swap(from, to);
    m_from = from;
    m_to = to;
    refreshToolbar();
    loadList();
}

void ExpensesPage::resetRange()
{
    const QDate today = QDate::currentDate();
    setRange(firstOfMonth(today), lastOfMonth(today));
}

void ExpensesPage::setStatusFilter(const QString &status)
{
    m_status = status.trimmed().toUpper();
    refreshToolbar();
    loadList();
}

void ExpensesPage::setCategoryFilter(std::optional<qint64> id)
{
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
    m_search = text;
    refreshToolbar();
    loadList();
}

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

QCoro::Task<> ExpensesPage::openFilters()
{
    QPointer self(this);
    if (m_lookups.categories.isEmpty()) {
        QCoro::Task<> reading = loadCategories();
        co_await std::move(reading);
    }
    if (!self) co_return;
    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
    }
    if (!self) co_return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Search"), content));
    auto *search = new QLineEdit(m_search, content);
    search->setObjectName(QStringLiteral("expensesSearch"));
    search->setPlaceholderText(QStringLiteral("Vendor / reference / note"));
    styleTilloraInput(search);
    column->addWidget(search);
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Category"), content));
    auto *category = toolbarBox(QStringLiteral("expensesSheetCategory"), content);
    for (int i = 0; i < m_categoryBox->count(); ++i)
        category->addItem(m_categoryBox->itemText(i), m_categoryBox->itemData(i));
    category->setCurrentIndex(m_categoryBox->currentIndex());
    column->addWidget(category);
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Account"), content));
    auto *account = toolbarBox(QStringLiteral("expensesSheetAccount"), content);
    for (int i = 0; i < m_accountBox->count(); ++i)
        account->addItem(m_accountBox->itemText(i), m_accountBox->itemData(i));
    account->setCurrentIndex(m_accountBox->currentIndex());
    column->addWidget(account);
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Status"), content));
    auto *status = toolbarBox(QStringLiteral("expensesSheetStatus"), content);
    for (int i = 0; i < m_statusBox->count(); ++i)
        status->addItem(m_statusBox->itemText(i), m_statusBox->itemData(i));
    status->setCurrentIndex(m_statusBox->currentIndex());
    column->addWidget(status);

    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("List filters");
    options.icon = QStringLiteral("filter_list");
    options.content = content;
    options.maxWidth = 560;
    auto *apply = new TilloraButton(QStringLiteral("Apply filters"), nullptr,
                                    TilloraButtonVariant::primary, QStringLiteral("check"));
    apply->setObjectName(QStringLiteral("expensesApplyFilters"));
    options.actions = {apply};
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("expensesFilterDialog"));
    apply->setOnPressed([dialog] { dialog->accept(); });
    connect(search, &QLineEdit::returnPressed, dialog, [dialog] { dialog->accept(); });
    QCoro::Task<int> closing = awaitDialog(dialog, [&](QDialog *, int code) {
        if (code != QDialog::Accepted || !self) return;
        m_search = search->text();
        const qint64 c = category->currentData().toLongLong();
        m_category = c == 0 ? std::nullopt : std::optional(c);
        const qint64 a = account->currentData().toLongLong();
        m_account = a == 0 ? std::nullopt : std::optional(a);
        const QString s = status->currentData().toString();
        m_status = s == QStringLiteral("ALL") ? QString() : s;
    });
    const int code = co_await std::move(closing);
    if (!self || code != QDialog::Accepted) co_return;
    refreshToolbar();
    loadList();
}

// ---- row actions -----------------------------------------------------------------------------

void ExpensesPage::showRowMenu(const QJsonObject &row, const QPoint &at)
{
    const bool edit = canEdit(row, m_o.access);
    const bool approve = canApprove(row, m_o.access);
    const bool remove = canDelete(row, m_o.access);
    if (!edit && !approve && !remove) return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("expenseRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (edit) menu->addAction(QStringLiteral("Edit"), this, [this, row] { openRow(row); });
    if (approve) menu->addAction(QStringLiteral("Approve"), this, [this, row] { approveRow(row); });
    if (remove) menu->addAction(QStringLiteral("Delete"), this, [this, row] { deleteRow(row); });
    menu->popup(at);
}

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

QCoro::Task<> ExpensesPage::openRow(QJsonObject row)
{
    if (isProduct(row)) {
        ExpensesNav::goRoot(ExpensesNav::kProductsNew, {{QStringLiteral("usageId"), sourceId(row)}});
        co_return;
    }
    if (!isMoney(row)) co_return;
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
    if (id <= 0 || m_busy) co_return;
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete Expense"), QStringLiteral("Delete this draft expense?"),
        QStringLiteral("Confirm"), true);
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    m_busy = true;
    try {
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
        m_busy = false;
        QCoro::Task<> reload = loadList();
        co_await std::move(reload);
        if (!self) co_return;
        toast(QStringLiteral("Deleted"));
    } catch (...) {
        if (!self) co_return;
        m_busy = false;
        toast(expenses_ui::errorText(std::current_exception()));
    }
}

QString ExpensesPage::formatMoney(Decimal amount, const QString &code)
{
    const int decimals = qBound(0, TilloraCurrencies::decimalPlacesFor(code), 4);
    return NumberFormat::fixed(decimals).format(amount.rounded(decimals).toDouble());
}

QString ExpensesPage::moneyText(Decimal amount, const QString &code) const
{
    const QString c = m_rates.normalize(code);
    QString symbol = TilloraCurrencies::defaultSymbolFor(c).trimmed();
    if (symbol.isEmpty()) symbol = c;
    return symbol + QLatin1Char(' ') + formatMoney(amount, c);
}

QCoro::Task<> ExpensesPage::ensureRate(QString code)
{
    QPointer self(this);
    const QString c = m_rates.normalize(code);
    if (c == m_rates.base || m_rates.rateFor(c)) co_return;
    QCoro::Task<std::optional<QJsonObject>> reading = m_api.latestFxRate(m_rates.base, c);
    const auto reply = co_await std::move(reading);
    if (!self) co_return;
    if (const auto rate = ExpensesApi::rateOf(reply)) m_rates.rates.insert(c, *rate);
}

QCoro::Task<QVariant> ExpensesPage::chooseAccount()
{
    QPointer self(this);
    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
    }
    if (!self) co_return QVariant();
    if (m_lookups.accounts.isEmpty()) {
        toast(QStringLiteral("No payment account is available."), int(TilloraMessageType::warning));
        co_return QVariant();
    }
    QList<QJsonObject> active;
    for (const QJsonObject &a : m_lookups.accounts)
        if (TilloraMoneyAccounts::isActive(a)) active << a;
    if (active.isEmpty()) {
        toast(QStringLiteral("No active payment account is available."),
              int(TilloraMessageType::warning));
        co_return QVariant();
    }
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("expenseAccountList"));
    list->setMinimumWidth(420);
    for (const QJsonObject &a : active) {
        const qint64 id = asInt(a.value(QStringLiteral("id")));
        const QString code = m_rates.accountCurrency(id);
        auto *item = new QListWidgetItem(
            accountName(a) + QStringLiteral("\nBalance ") +
            moneyText(lenient::toDecimalStrippingCommas(a.value(QStringLiteral("balance"))), code) +
            QStringLiteral("  ·  ") + code);
        item->setData(Qt::UserRole, a);
        list->addItem(item);
    }
    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("Select Account");
    options.content = list;
    options.maxWidth = 460;
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("expenseSelectAccount"));
    QVariant picked;
    connect(list, &QListWidget::itemClicked, dialog, [dialog, &picked](QListWidgetItem *item) {
        picked = item->data(Qt::UserRole);
        dialog->accept();
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    co_return picked;
}

QCoro::Task<> ExpensesPage::approveRow(QJsonObject row)
{
    if (!m_o.access.canApprove()) {
        toast(QStringLiteral("You do not have permission to approve expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    const qint64 id = asInt(row.value(QStringLiteral("id")));
    if (id <= 0 || m_busy) co_return;
    QPointer self(this);
    if (!isMoney(row)) {
        m_busy = true;
        try {
            if (isProduct(row)) {
                QCoro::Task<> call = m_api.approveProductExpense(sourceId(row));
                co_await std::move(call);
            } else {
                QCoro::Task<> call = m_api.approveServiceExpense(sourceId(row));
                co_await std::move(call);
            }
            if (!self) co_return;
            m_busy = false;
            QCoro::Task<> reload = loadList();
            co_await std::move(reload);
            if (!self) co_return;
            toast(QStringLiteral("Expense approved."), int(TilloraMessageType::success));
        } catch (...) {
            if (!self) co_return;
            m_busy = false;
            toast(expenses_ui::errorText(std::current_exception()), int(TilloraMessageType::error));
            // The server may have kept it: show what it has now.
            loadList();
        }
        co_return;
    }

    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
    }
    if (!self) co_return;
    if (m_lookups.accounts.isEmpty()) {
        toast(QStringLiteral("No payment account is available."), int(TilloraMessageType::warning));
        co_return;
    }
    // The expense keeps its own currency; without its rate it cannot be paid.
    const QString currency = currencyOf(row, m_lookups);
    QCoro::Task<> firstRate = ensureRate(currency);
    co_await std::move(firstRate);
    if (!self) co_return;
    const auto baseAmount = m_rates.nativeToBase(currency, nativeAmount(row));
    if (!baseAmount) {
        toast(QStringLiteral("Missing FX rate for ") + currency + QLatin1Char('.'),
              int(TilloraMessageType::warning));
        co_return;
    }
    const std::optional<QJsonObject> preferred = m_rates.preferredAccount(row, *baseAmount);
    const QString preferredCurrency = m_rates.accountCurrency(
        preferred ? std::optional(asInt(preferred->value(QStringLiteral("id")))) : std::nullopt);
    QCoro::Task<> secondRate = ensureRate(preferredCurrency);
    co_await std::move(secondRate);
    if (!self) co_return;

    PaymentNoteEditorOptions o;
    const auto accountOf = [](const QVariant &v) { return v.value<QJsonObject>(); };
    o.accountCurrency = [this, accountOf](const QVariant &v) {
        if (!v.isValid()) return m_rates.base;
        return m_rates.accountCurrency(asInt(accountOf(v).value(QStringLiteral("id"))));
    };
    o.accountId = [accountOf](const QVariant &v) -> QVariant {
        const qint64 id = v.isValid() ? asInt(accountOf(v).value(QStringLiteral("id"))) : 0;
        return id >= 1 ? QVariant(id) : QVariant();
    };
    o.accountLabel = [accountOf](const QVariant &v) {
        const QString name = v.isValid() ? accountName(accountOf(v)) : QString();
        return name.isEmpty() ? QStringLiteral("Select account") : name;
    };
    o.accountSubtitle = [this, accountOf](const QVariant &v) -> std::optional<QString> {
        if (!v.isValid()) return QString();
        const QJsonObject a = accountOf(v);
        return QStringLiteral("Balance ") +
               moneyText(lenient::toDecimalStrippingCommas(a.value(QStringLiteral("balance"))),
                         m_rates.accountCurrency(asInt(a.value(QStringLiteral("id")))));
    };
    const auto exact = [](double v) { return Decimal::fromDouble(v).value_or(Decimal()); };
    o.amountInputText = [exact](double amount, const QString &code) {
        return formatMoney(exact(amount), code);
    };
    o.moneyText = [this, exact](double amount, const QString &code) {
        return moneyText(exact(amount), code);
    };
    o.baseCurrency = m_rates.base;
    o.availableBaseAmount = baseAmount->toDouble();
    o.baseToNative = [this, exact](double base, const QString &code) -> std::optional<double> {
        const auto v = m_rates.baseToNative(code, exact(base));
        if (!v) return std::nullopt;
        return v->toDouble();
    };
    o.nativeToBase = [this, exact](double amount, const QString &code) -> std::optional<double> {
        const auto v = m_rates.nativeToBase(code, exact(amount));
        if (!v) return std::nullopt;
        return v->toDouble();
    };
    o.ensureFxRate = [self](QString code) -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> loading = self->ensureRate(code);
        co_await std::move(loading);
    };
    o.chooseAccount = [self]() -> QCoro::Task<QVariant> {
        if (!self) co_return QVariant();
        QCoro::Task<QVariant> choosing = self->chooseAccount();
        co_return co_await std::move(choosing);
    };
    o.zeroDecimalCurrency = [this](const QString &code) {
        return TilloraCurrencies::decimalPlacesFor(m_rates.normalize(code)) == 0;
    };
    if (preferred) {
        o.fallbackAccount = QVariant::fromValue(*preferred);
        PaymentNoteDraftEntry entry;
        entry.account = QVariant::fromValue(*preferred);
        entry.currency = preferredCurrency;
        entry.amount =
            m_rates.baseToNative(preferredCurrency, *baseAmount).value_or(Decimal()).toDouble();
        o.initialEntries = {entry};
    }
    o.initialFullPaid = true;
    o.initialReference = lenient::textForm(row.value(QStringLiteral("reference")));
    o.title = QStringLiteral("Expense Payment Note");
    o.referenceHint = QStringLiteral("Receipt, vendor invoice, or mobile reference...");
    o.primaryLabel = QStringLiteral("Approve & Pay");
    o.primaryIcon = QStringLiteral("payments");
    o.secondaryLabel = QStringLiteral("Approve Default");
    o.secondaryIcon = QStringLiteral("check_circle");
    QCoro::Task<std::optional<PaymentNoteEditorResult>> asking =
        showPaymentNoteEditorDialog(this, std::move(o));
    const std::optional<PaymentNoteEditorResult> result = co_await std::move(asking);
    if (!self || !result) co_return;

    const bool primary = result->action == PaymentNoteEditorAction::primary;
    const QString reference = result->reference.trimmed();
    QList<ExpensePayment> payments;
    if (primary) {
        for (const PaymentNoteDraftEntry &entry : result->entries) {
            const qint64 account = asInt(entry.account.value<QJsonObject>().value(QStringLiteral("id")));
            const Decimal amount = exact(entry.amount);
            if (account < 1 || !amount.isPositive()) continue;
            payments.push_back({account, amount, m_rates.accountCurrency(account), reference});
        }
        if (payments.isEmpty()) {
            toast(QStringLiteral("Add a payment amount or choose Approve Default."),
                  int(TilloraMessageType::warning));
            co_return;
        }
        const auto problem = m_rates.balanceProblem(
            payments, [this](Decimal a, const QString &c) { return moneyText(a, c); });
        if (problem) {
            toast(*problem, int(TilloraMessageType::warning));
            co_return;
        }
    }
    m_busy = true;
    try {
        QCoro::Task<> call = m_api.approve(
            id, primary ? QStringLiteral("Expense payment")
                        : QStringLiteral("Expense approved using default account"),
            payments, reference.isEmpty() ? std::nullopt : std::optional(reference));
        co_await std::move(call);
        if (!self) co_return;
        m_busy = false;
        QCoro::Task<> reload = loadList();
        co_await std::move(reload);
        if (!self) co_return;
        toast(QStringLiteral("Expense approved."), int(TilloraMessageType::success));
    } catch (...) {
        if (!self) co_return;
        m_busy = false;
        toast(expenses_ui::errorText(std::current_exception()), int(TilloraMessageType::error));
        // A refused or timed-out approval: show what the server kept.
        loadList();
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
        const QString text = csvText(m_rows, m_lookups, ExpensesCurrency::of(this));
        QCoro::Task<QString> saving = saveBytes(text.toUtf8(), csvFileName(m_from));
        const QString path = co_await std::move(saving);
        if (!self) co_return;
        toast(QStringLiteral("Expenses exported."), int(TilloraMessageType::success));
        Q_EMIT exported(path);
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Export failed: ") + expenses_ui::errorText(std::current_exception()),
              int(TilloraMessageType::warning));
    }
}

} // namespace mirvanto
