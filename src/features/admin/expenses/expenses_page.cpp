#include "features/admin/expenses/expenses_page.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_recurring_modal.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "platform/save_bytes.h"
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
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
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

QWidget *kpiCard(const QString &title, const QString &icon, const QColor &accent, QLabel **value,
                 QLabel **caption, QWidget *parent)
{
    auto *card = expenses_ui::card(QStringLiteral("expensesKpi"), 12, parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *dot = new QLabel(card);
    dot->setFixedSize(38, 38);
    dot->setAlignment(Qt::AlignCenter);
    dot->setPixmap(TilloraIcons::icon(icon, accent, 20).pixmap(20, 20));
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 19px;")
                           .arg(expenses_ui::withAlpha(accent, 0.14).name(QColor::HexArgb)));
    row->addWidget(dot, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(expenses_ui::label(title.toUpper(), 11, 700,
                                        OperationsThemeColors::operationsMuted(), card));
    *value = expenses_ui::label(QString(), 18, 700, accent, card);
    texts->addWidget(*value);
    *caption =
        expenses_ui::label(QString(), 11, 400, OperationsThemeColors::operationsMuted(), card);
    (*caption)->setObjectName(QStringLiteral("expensesKpiCaption"));
    (*caption)->setWordWrap(true);
    texts->addWidget(*caption);
    row->addLayout(texts, 1);
    return card;
}

QComboBox *toolbarBox(const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumHeight(40);
    box->setMaximumHeight(40);
    box->setIconSize(QSize(18, 18));
    styleTilloraInput(box);
    return box;
}

// A table row's badges and its action button, painted.
class ExpenseCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int column = index.column();
        if (column != ExpenseRowsModel::Status && column != ExpenseRowsModel::Category &&
            column != ExpenseRowsModel::Action) {
            QStyleOptionViewItem o = option;
            o.state &= ~QStyle::State_HasFocus;
            QStyledItemDelegate::paint(p, o, index);
            return;
        }
        // The cell's background and bottom border as the style draws them, without its text.
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.text.clear();
        o.state &= ~QStyle::State_HasFocus;
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, view);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (column == ExpenseRowsModel::Action) {
            const bool any = index.data(Qt::ToolTipRole).toString() == QStringLiteral("Actions");
            const QColor color =
                any ? OperationsThemeColors::operationsText()
                    : expenses_ui::withAlpha(OperationsThemeColors::operationsMuted(), 0.45);
            const QRect box(option.rect.center().x() - 10, option.rect.center().y() - 10, 20, 20);
            TilloraIcons::icon(QStringLiteral("more_vert"), color, 20).paint(p, box);
            p->restore();
            return;
        }
        const QString text = index.data().toString();
        const QColor accent = index.data(Qt::ForegroundRole).value<QColor>();
        QFont f = option.font;
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        const QFontMetrics fm(f);
        const int maxWidth = option.rect.width() - 16;
        const QString shown = fm.elidedText(text, Qt::ElideRight, qMax(0, maxWidth - 16));
        const int w = qMin(maxWidth, fm.horizontalAdvance(shown) + 16);
        const QRect pill(option.rect.left() + 8, option.rect.center().y() - 11, w, 22);
        p->setPen(Qt::NoPen);
        p->setBrush(expenses_ui::withAlpha(accent, 0.1));
        const qreal radius = column == ExpenseRowsModel::Status ? 11 : 6;
        p->drawRoundedRect(pill, radius, radius);
        p->setPen(accent);
        p->drawText(pill, Qt::AlignCenter, shown);
        p->restore();
    }
};

// A card that opens its row when it is tapped (when the row may be opened).
class ExpenseCard : public QFrame
{
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && onTap && rect().contains(event->pos())) onTap();
    }
};

} // namespace

ExpensesPage::ExpensesPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_o(std::move(options))
{
    setObjectName(QStringLiteral("expensesPage"));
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
        {QStringLiteral("Total Expenses"), QStringLiteral("receipt_long"), QColor(0x2563EB)},
        // The default palette's primary colour, whatever the theme.
        {QStringLiteral("Total Amount"), QStringLiteral("payments"), kPrimary},
        {QStringLiteral("Draft"), QStringLiteral("edit_note"), QColor(0xF59E0B)},
        {QStringLiteral("Approved"), QStringLiteral("verified"), QColor(0x16A34A)}};
    for (const Figure &f : figures) {
        QLabel *value = nullptr;
        QLabel *caption = nullptr;
        QWidget *card = kpiCard(f.title, f.icon, f.accent, &value, &caption, m_kpis);
        m_kpiCards << card;
        m_kpiValues << value;
        m_kpiCaptions << caption;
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
    m_tableBox = expenses_ui::card(QStringLiteral("expensesTableBox"), 12, m_tableView);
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
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setMouseTracking(true);
    m_table->setStyleSheet(
        QStringLiteral("QTableView { background: %1; color: %4; border: none; }"
                       "QTableView::item { border-bottom: 1px solid %2; padding: 0 8px; }"
                       "QHeaderView::section { background: %3; color: %4; border: none; "
                       "border-bottom: 1px solid %2; padding: 0 8px; font-size: 14px; "
                       "font-weight: 600; }")
            .arg(OperationsThemeColors::operationsSurface().name(),
                 OperationsThemeColors::operationsBorder().name(),
                 OperationsThemeColors::operationsTableHeader().name(),
                 OperationsThemeColors::operationsText().name()));
    for (int c = 0; c < ExpenseRowsModel::kColumns; ++c)
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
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
    connect(m_table, &QTableView::entered, this, [this](const QModelIndex &index) {
        const QJsonObject row = index.isValid() ? m_model->rowAt(index.row()) : QJsonObject();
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
    m_column->addWidget(m_area, 1);

    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("expensesPager"));
    m_pager->setMinimumHeight(52);
    m_pager->setAttribute(Qt::WA_StyledBackground);
    m_pager->setStyleSheet(QStringLiteral("QWidget#expensesPager { border-top: 1px solid %1; }")
                               .arg(OperationsThemeColors::operationsBorder().name()));
    m_pagerLabel =
        expenses_ui::label(QString(), 13, 400, OperationsThemeColors::operationsMuted(), m_pager);
    m_pagerLabel->setObjectName(QStringLiteral("expensesPagerText"));
    m_pagerButtonsHolder = new QWidget(m_pager);
    m_pagerButtons = new QHBoxLayout(m_pagerButtonsHolder);
    m_pagerButtons->setContentsMargins(0, 0, 0, 0);
    m_pagerButtons->setSpacing(4);
    m_pager->hide();

    if (m_o.showCreateButton && m_o.access.canCreate()) {
        m_create = new TilloraButton(
            QStringLiteral("New Expense"), [this] { openCreate(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), this);
        m_create->setObjectName(QStringLiteral("expensesCreateButton"));
        m_create->raise();
    }

    connect(&expensesRefreshSignal(), &ChangeCounter::changed, this, [this] {
        if (isVisible()) loadList();
    });
    ExpensesCurrencyScope::watch(this, [this] {
        refreshSummary();
        refreshList();
    });
    refreshToolbar();
    arrangeForWidth();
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
    m_rangeButton->setFixedHeight(40);
    flow->addWidget(m_rangeButton);

    m_categoryBox = toolbarBox(QStringLiteral("expensesCategoryFilter"), frame);
    flow->addWidget(m_categoryBox);
    connect(m_categoryBox, &QComboBox::activated, this, [this](int index) {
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
    const QIcon statusIcon = TilloraIcons::icon(QStringLiteral("checklist"),
                                                OperationsThemeColors::operationsMuted(), 18);
    m_statusBox->addItem(statusIcon, QStringLiteral("All Status"), QStringLiteral("ALL"));
    m_statusBox->addItem(statusIcon, QStringLiteral("Draft"), QStringLiteral("DRAFT"));
    m_statusBox->addItem(statusIcon, QStringLiteral("Approved"), QStringLiteral("APPROVED"));
    m_statusBox->addItem(statusIcon, QStringLiteral("Void"), QStringLiteral("VOID"));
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
    const int w = qMax(width(), 320);
    const bool compact = w < 720;
    const int columns = compact ? 2 : 4;
    if (columns != m_kpiColumns) {
        m_kpiColumns = columns;
        for (QWidget *card : m_kpiCards)
            m_kpiGrid->removeWidget(card);
        for (int i = 0; i < m_kpiCards.size(); ++i)
            m_kpiGrid->addWidget(m_kpiCards.at(i), i / columns, i % columns);
        for (int c = 0; c < 4; ++c)
            m_kpiGrid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    for (QWidget *card : m_kpiCards) {
        // Never wider than the page allows: the minimum stays the compact one.
        card->setMinimumWidth(142);
        card->setMaximumWidth(compact ? 260 : 340);
    }

    const int inner = w - 32 - 20; // page margins, toolbar padding
    const bool oneRow = !compact && inner + 20 >= 1020;
    m_filtersButton->setVisible(!oneRow);
    if (oneRow) {
        const int gap = 8;
        const int fixed = 154 + 96 + 112 + 5 * gap + 24;
        const int share = qMax(0, inner - fixed);
        m_rangeButton->setFixedWidth(share * 18 / 42);
        m_categoryBox->setFixedWidth(share * 12 / 42);
        m_accountBox->setFixedWidth(share * 12 / 42);
        m_statusBox->setFixedWidth(154);
        m_resetButton->setFixedWidth(96);
        m_exportButton->setFixedWidth(112);
    } else if (inner < 560) {
        for (QWidget *c : std::initializer_list<QWidget *>{
                 m_rangeButton, m_categoryBox, m_accountBox, m_statusBox, m_filtersButton,
                 m_resetButton, m_exportButton})
            c->setFixedWidth(inner);
    } else {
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
    int fixedSum = 0;
    for (int v : fixedWidths)
        fixedSum += v;
    const int total = qMax(w - 32 - 20, kTableWidth); // margins, borders, a vertical scroll bar
    const int flexible = total - fixedSum;
    for (int c = 0; c < ExpenseRowsModel::kColumns; ++c) {
        int width = fixedWidths[c];
        if (c == ExpenseRowsModel::Description) width = flexible * 21 / 36;
        if (c == ExpenseRowsModel::Account) width = flexible - flexible * 21 / 36;
        m_table->setColumnWidth(c, width);
    }
}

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
    const int ci = m_category ? m_categoryBox->findData(*m_category) : 0;
    m_categoryBox->setCurrentIndex(ci < 0 ? 0 : ci);
    m_accountBox->clear();
    m_accountBox->addItem(walletIcon, QStringLiteral("All Accounts"), 0);
    for (const QJsonObject &a : m_lookups.accounts)
        if (TilloraMoneyAccounts::isActive(a))
            m_accountBox->addItem(walletIcon, accountName(a), asInt(a.value(QStringLiteral("id"))));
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
        // A failed load has no figures: a dash, never totals of 0 or of another range.
        if (!m_loadError.isEmpty()) {
            for (QLabel *value : m_kpiValues)
                value->setText(QStringLiteral("\u2014"));
        }
        // The figures are of the listed range, not of all time.
        const QString range = tilloraRangeText(TilloraDateRange{m_from, m_to});
        for (QLabel *caption : m_kpiCaptions)
            caption->setText(range);
        m_kpiValues[1]->setToolTip(
            k.withoutBase > 0
                ? QStringLiteral("%1 without a base amount left out").arg(k.withoutBase)
                : QString());
    }
}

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
        const QColor accent = ThemeController::palette().primary;
        m_message->setText(QStringLiteral("No expenses for this month"));
        m_message->setStyleSheet(
            QStringLiteral("QLabel#expensesListMessage { color: %1; background: %2; border: 1px "
                           "solid %3; border-radius: 12px; padding: 16px 22px; }")
                .arg(OperationsThemeColors::operationsText().name(),
                     expenses_ui::withAlpha(accent, 0.06).name(QColor::HexArgb),
                     expenses_ui::withAlpha(accent, 0.22).name(QColor::HexArgb)));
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
        // Narrower than the columns need: the table scrolls sideways under its rows.
        const int scrollBar = width() - 32 - 20 < kTableWidth
                                  ? m_table->horizontalScrollBar()->sizeHint().height()
                                  : 0;
        m_table->setFixedHeight(40 + 40 * int(pageRows.size()) + scrollBar + 2);
        m_tableBox->layout()->addWidget(m_pager);
        m_area->setCurrentWidget(m_tableView);
    } else {
        fillCards(pageRows, slice.start);
        m_cardsPage->layout()->addWidget(m_pager);
        m_area->setCurrentWidget(m_cardsPage);
    }
    refreshPager(slice);
}

QWidget *ExpensesPage::makeCard(const QJsonObject &row, int number)
{
    const ExpensesCurrencyData money = ExpensesCurrency::of(this);
    const QColor muted = OperationsThemeColors::operationsMuted();
    const QString status = statusOf(row);
    const QColor accent = statusAccent(status, muted);
    auto *card = new ExpenseCard;
    card->setObjectName(QStringLiteral("expenseCard"));
    expenses_ui::styleCard(card, 12);
    if (canEdit(row, m_o.access)) {
        card->setCursor(Qt::PointingHandCursor);
        card->onTap = [this, row] { openRow(row); };
    }
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *circle = expenses_ui::label(QString::number(number), 13, 700, accent, card);
    circle->setFixedSize(34, 34);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 17px;")
            .arg(accent.name(), expenses_ui::withAlpha(accent, 0.1).name(QColor::HexArgb)));
    head->addWidget(circle);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = expenses_ui::label(description(row, m_lookups), 14, 600, {}, card);
    title->setMinimumWidth(40);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(title);
    QString reference = lenient::toTrimmedString(row.value(QStringLiteral("reference")));
    if (reference.isEmpty())
        reference =
            QStringLiteral("EXP-") + QString::number(asInt(row.value(QStringLiteral("id"))));
    auto *subtitle =
        expenses_ui::label(lenient::textForm(row.value(QStringLiteral("expense_date"))) +
                               QStringLiteral(" | ") + reference,
                           12, 400, muted, card);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    auto *badge = expenses_ui::label(status, 12, 600, accent, card);
    badge->setObjectName(QStringLiteral("expenseStatusBadge"));
    badge->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 3px 10px;")
            .arg(accent.name(), expenses_ui::withAlpha(accent, 0.1).name(QColor::HexArgb)));
    head->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(head);
    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(OperationsThemeColors::operationsBorder().name()));
    column->addSpacing(4);
    column->addWidget(divider);
    column->addSpacing(2);
    const auto valueRow = [&](const QString &label, const QString &value, bool strong) {
        auto *line = new QHBoxLayout;
        line->addWidget(expenses_ui::label(label, 12, 400, muted, card), 1);
        line->addWidget(expenses_ui::label(value, strong ? 14 : 12, strong ? 600 : 500, {}, card));
        column->addLayout(line);
    };
    valueRow(money.columnLabel(QStringLiteral("Amount")), ExpenseRowsModel::amountText(row, money),
             true);
    const QString currency = currencyOf(row, m_lookups);
    if (currency != m_lookups.baseCurrency)
        valueRow(currency, ExpenseRowsModel::nativeText(row, m_lookups, money), false);
    const QString category = categoryLabel(row, m_lookups);
    valueRow(QStringLiteral("Category"),
             category.isEmpty() ? QStringLiteral("Uncategorized") : category, false);
    // The account's name, from the row or the loaded accounts.
    const QString account = payFromLabel(row, m_lookups);
    valueRow(QStringLiteral("Account"),
             account.isEmpty() || account == QStringLiteral("-") ? QStringLiteral("Not assigned")
                                                                 : account,
             false);
    const bool approve = canApprove(row, m_o.access);
    const bool remove = canDelete(row, m_o.access);
    if (approve || remove) {
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        if (approve) {
            const bool approving = isApproving(row);
            auto *b = new TilloraIconButton(
                QStringLiteral("verified"),
                approving ? QStringLiteral("Approving…") : QStringLiteral("Approve"),
                approving ? std::function<void()>()
                          : std::function<void()>([this, row] { approveRow(row); }),
                card);
            b->setObjectName(QStringLiteral("expenseCardApprove"));
            b->setBoxSize(32);
            b->setGlyphSize(20);
            actions->addWidget(b);
        }
        if (remove) {
            auto *b = new TilloraIconButton(
                QStringLiteral("delete"), QStringLiteral("Delete"), [this, row] { deleteRow(row); },
                card);
            b->setObjectName(QStringLiteral("expenseCardDelete"));
            b->setBoxSize(32);
            b->setGlyphSize(20);
            b->setDanger(true);
            actions->addWidget(b);
        }
        column->addLayout(actions);
    }
    return card;
}

void ExpensesPage::fillCards(const QList<QJsonObject> &rows, int start)
{
    while (QLayoutItem *item = m_cardsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i)
        m_cardsColumn->addWidget(makeCard(rows.at(i), start + i + 1));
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
    const auto arrow = [this](const QString &icon, const QString &tip, int target, bool enabled) {
        auto *b = new TilloraIconButton(icon, tip, m_pagerButtonsHolder);
        if (enabled) b->setOnPressed([this, target] { goToPage(target); });
        b->setEnabled(enabled);
        b->setBoxSize(32);
        b->setGlyphSize(18);
        m_pagerButtons->addWidget(b);
    };
    arrow(QStringLiteral("chevron_left"), QStringLiteral("Previous"), slice.page - 1,
          slice.page >= 2);
    const QColor accent = ThemeController::palette().primary;
    for (int p : m_pagerPages) {
        auto *b = new QPushButton(QString::number(p), m_pagerButtonsHolder);
        b->setObjectName(QStringLiteral("expensesPageButton"));
        b->setFixedSize(32, 32);
        b->setCursor(p == slice.page ? Qt::ArrowCursor : Qt::PointingHandCursor);
        const bool current = p == slice.page;
        b->setStyleSheet(
            current
                ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; "
                                 "border: none; border-radius: 8px; padding: 0; }")
                      .arg(expenses_ui::withAlpha(accent, 0.72).name(QColor::HexArgb))
                : QStringLiteral("QPushButton { background: transparent; color: %1; border: "
                                 "none; border-radius: 8px; padding: 0; } QPushButton:hover { "
                                 "background: %2; }")
                      .arg(OperationsThemeColors::operationsText().name(),
                           expenses_ui::withAlpha(accent, 0.1).name(QColor::HexArgb)));
        if (!current) connect(b, &QPushButton::clicked, this, [this, p] { goToPage(p); });
        m_pagerButtons->addWidget(b);
    }
    arrow(QStringLiteral("chevron_right"), QStringLiteral("Next"), slice.page + 1,
          slice.page < slice.pageCount);

    // One row from 700 px (with the page-size chip); the text above the buttons below that.
    delete m_pager->layout();
    const bool oneRow = m_pager->parentWidget() && m_pager->parentWidget()->width() >= 700;
    if (oneRow) {
        auto *chip =
            expenses_ui::label(QStringLiteral("10 / page  ▾"), 12, 600,
                               OperationsThemeColors::operationsMuted(), m_pagerButtonsHolder);
        chip->setObjectName(QStringLiteral("expensesPageSize"));
        chip->setStyleSheet(QStringLiteral("QLabel#expensesPageSize { border: 1px solid %1; "
                                           "border-radius: 8px; padding: 4px 8px; color: %2; }")
                                .arg(OperationsThemeColors::operationsBorder().name(),
                                     OperationsThemeColors::operationsMuted().name()));
        m_pagerButtons->addSpacing(8);
        m_pagerButtons->addWidget(chip);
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

void ExpensesPage::goToPage(int page)
{
    m_page = page;
    refreshList();
}

void ExpensesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kWideWidth;
    const bool pagerRow = event->size().width() - 32 >= 700;
    const bool pagerWas = event->oldSize().width() - 32 >= 700;
    const bool sideways = event->size().width() - 32 - 20 < kTableWidth;
    const bool sidewaysWas = event->oldSize().width() - 32 - 20 < kTableWidth;
    arrangeForWidth();
    if (wide != m_wide || pagerRow != pagerWas || sideways != sidewaysWas) {
        m_wide = wide;
        if (m_create)
            m_create->setLabel(wide ? QStringLiteral("New Expense") : QStringLiteral("New"));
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
    // Room under the pager so the button never covers it.
    m_column->setContentsMargins(16, 12, 16, m_wide ? 84 : 64);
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
        if (self->m_o.initialAction == ExpensesInitialAction::monthly) self->openRecurringModal();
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
        m_symbols = s.currencySymbols;
        m_baseSymbol = s.baseCurrencySymbol;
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

QCoro::Task<> ExpensesPage::openRecurringModal()
{
    if (!m_o.access.canRecurring()) {
        toast(QStringLiteral("You do not have permission to manage monthly expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    QPointer self(this);
    // Their failures say so themselves; the modal opens with what is loaded.
    if (m_lookups.categories.isEmpty()) {
        QCoro::Task<> reading = loadCategories();
        co_await std::move(reading);
        if (!self) co_return;
    }
    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
        if (!self) co_return;
    }
    QList<QJsonObject> templates;
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.recurringExpenses();
        templates = co_await std::move(reading);
    } catch (...) {
        co_return; // without the templates the modal stays closed
    }
    if (!self) co_return;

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
    co_await std::move(reload);
    if (!self) co_return;
    toast(QStringLiteral("Monthly expense saved. This month draft was created."));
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
    // Every change applies to the list at once; the search waits for Enter or "Apply filters".
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QDate today = QDate::currentDate();
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Date range"), content));
    auto *range =
        new TilloraDateRangeField(QStringLiteral("Date range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{m_from, m_to}, content);
    range->setObjectName(QStringLiteral("expensesSheetRange"));
    range->setBounds(QDate(today.year() - 5, 1, 1), QDate(today.year() + 3, 12, 31));
    connect(range, &TilloraDateRangeField::rangeChanged, this,
            [this](const TilloraDateRange &r) { setRange(r.start, r.end); });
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
        TilloraIcons::icon(QStringLiteral("search"), OperationsThemeColors::operationsMuted(), 18),
        QLineEdit::LeadingPosition);
    styleTilloraInput(search);
    connect(search, &QLineEdit::returnPressed, this, [this, search] { setSearch(search->text()); });
    column->addWidget(search);

    const auto copyBox = [content](QComboBox *from, const QString &name) {
        auto *box = toolbarBox(name, content);
        for (int i = 0; i < from->count(); ++i)
            box->addItem(from->itemIcon(i), from->itemText(i), from->itemData(i));
        box->setCurrentIndex(from->currentIndex());
        return box;
    };
    column->addWidget(expenses_ui::filterLabel(QStringLiteral("Category"), content));
    auto *category = copyBox(m_categoryBox, QStringLiteral("expensesSheetCategory"));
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
    const QList<std::pair<QString, QString>> statuses{
        {QStringLiteral("All"), QString()},
        {QStringLiteral("Draft"), QStringLiteral("DRAFT")},
        {QStringLiteral("Approved"), QStringLiteral("APPROVED")},
        {QStringLiteral("Void"), QStringLiteral("VOID")}};
    const auto paintChips = [self, chips]() {
        if (!self) return;
        const QColor primary = ThemeController::palette().primary;
        for (auto *chip : chips->findChildren<QPushButton *>()) {
            const bool on = chip->property("status").toString() == self->m_status;
            chip->setStyleSheet(
                on ? QStringLiteral(
                         "QPushButton { color: %1; border: 1px solid %1; background: %2; "
                         "border-radius: 16px; padding: 5px 14px; font-weight: 600; }")
                         .arg(primary.name(),
                              expenses_ui::withAlpha(primary, 0.12).name(QColor::HexArgb))
                   : QStringLiteral("QPushButton { color: %1; border: 1px solid %2; background: "
                                    "transparent; border-radius: 16px; padding: 5px 14px; }")
                         .arg(OperationsThemeColors::operationsText().name(),
                              OperationsThemeColors::operationsBorder().name()));
        }
    };
    for (const auto &[label, value] : statuses) {
        auto *chip = new QPushButton(label, chips);
        chip->setObjectName(QStringLiteral("expensesStatusChip"));
        chip->setProperty("status", value);
        chip->setCursor(Qt::PointingHandCursor);
        const QString chosen = value;
        connect(chip, &QPushButton::clicked, this, [this, chosen, paintChips] {
            setStatusFilter(chosen);
            paintChips();
        });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    paintChips();
    column->addWidget(chips);

    TilloraTitledDialog::Options options;
    options.title = QStringLiteral("List filters");
    options.icon = QStringLiteral("filter_list");
    options.content = content;
    options.maxWidth = 560;
    auto *apply = new TilloraButton(QStringLiteral("Apply filters"), nullptr,
                                    TilloraButtonVariant::primary, QStringLiteral("check"));
    apply->setObjectName(QStringLiteral("expensesApplyFilters"));
    apply->setExpanded(true);
    apply->setFixedHeight(44);
    options.actions = {apply};
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("expensesFilterDialog"));
    apply->setOnPressed([dialog] { dialog->accept(); });
    QCoro::Task<int> closing = awaitDialog(dialog, [&](QDialog *, int code) {
        if (code == QDialog::Accepted && self) m_search = search->text();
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
    if (approve && isApproving(row)) {
        menu->addAction(QStringLiteral("Approving…"))->setEnabled(false);
    } else if (approve) {
        menu->addAction(QStringLiteral("Approve"), this, [this, row] { approveRow(row); });
    }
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
        ExpensesNav::goRoot(ExpensesNav::kProductsNew,
                            {{QStringLiteral("usageId"), sourceId(row)}});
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
    // The business's symbol, else the code itself.
    QString symbol = m_symbols.value(c).trimmed();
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

bool ExpensesPage::isApproving(const QJsonObject &row) const
{
    return m_approving.contains(approvalKey(row));
}

QString ExpensesPage::approvalKey(const QJsonObject &row)
{
    return lenient::textForm(row.value(QStringLiteral("_expense_source"))).trimmed() +
           QLatin1Char(':') + QString::number(asInt(row.value(QStringLiteral("id"))));
}

QCoro::Task<> ExpensesPage::approveRow(QJsonObject row)
{
    if (!m_o.access.canApprove()) {
        toast(QStringLiteral("You do not have permission to approve expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    const qint64 id = asInt(row.value(QStringLiteral("id")));
    if (id <= 0) co_return;
    // One approval per expense at a time: its control stays busy until the server answers.
    const QString key = approvalKey(row);
    if (m_approving.contains(key)) co_return;
    QPointer self(this);
    m_approving.insert(key);
    refreshList();
    QCoro::Task<> approving = runApproval(row, id);
    co_await std::move(approving);
    if (!self) co_return;
    m_approving.remove(key);
    refreshList();
}

QCoro::Task<> ExpensesPage::runApproval(QJsonObject row, qint64 id)
{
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
    // The dialog stays open and busy while the approval is sent, and keeps its rows when the
    // server refuses it, so a split payment is never typed twice.
    o.remainderCovers = true;
    o.submit = [self, id](PaymentNoteEditorResult result) -> QCoro::Task<bool> {
        if (!self) co_return false;
        QCoro::Task<bool> sending = self->sendApproval(id, std::move(result));
        co_return co_await std::move(sending);
    };
    QCoro::Task<std::optional<PaymentNoteEditorResult>> asking =
        showPaymentNoteEditorDialog(this, std::move(o));
    const std::optional<PaymentNoteEditorResult> result = co_await std::move(asking);
    if (!self || !result) co_return;
    QCoro::Task<> reload = loadList();
    co_await std::move(reload);
    if (!self) co_return;
    toast(QStringLiteral("Expense approved."), int(TilloraMessageType::success));
}

QCoro::Task<bool> ExpensesPage::sendApproval(qint64 id, PaymentNoteEditorResult result)
{
    QPointer self(this);
    const auto exact = [](double v) { return Decimal::fromDouble(v).value_or(Decimal()); };
    const bool primary = result.action == PaymentNoteEditorAction::primary;
    const QString reference = result.reference.trimmed();
    QList<ExpensePayment> payments;
    if (primary) {
        for (const PaymentNoteDraftEntry &entry : result.entries) {
            const qint64 account =
                asInt(entry.account.value<QJsonObject>().value(QStringLiteral("id")));
            const Decimal amount = exact(entry.amount);
            if (account < 1 || !amount.isPositive()) continue;
            payments.push_back({account, amount, m_rates.accountCurrency(account), reference});
        }
        if (payments.isEmpty()) {
            toast(QStringLiteral("Add a payment amount or choose Approve Default."),
                  int(TilloraMessageType::warning));
            co_return false;
        }
        const auto problem = m_rates.balanceProblem(
            payments, [this](Decimal a, const QString &c) { return moneyText(a, c); });
        if (problem) {
            toast(*problem, int(TilloraMessageType::warning));
            co_return false;
        }
    }
    m_busy = true;
    try {
        QCoro::Task<> call =
            m_api.approve(id,
                          primary ? QStringLiteral("Expense payment")
                                  : QStringLiteral("Expense approved using default account"),
                          payments, reference.isEmpty() ? std::nullopt : std::optional(reference));
        co_await std::move(call);
        if (!self) co_return false;
        m_busy = false;
        co_return true;
    } catch (...) {
        if (!self) co_return false;
        m_busy = false;
        toast(expenses_ui::errorText(std::current_exception()), int(TilloraMessageType::error));
        // A refused or timed-out approval: the list behind shows what the server kept.
        loadList();
    }
    co_return false;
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
