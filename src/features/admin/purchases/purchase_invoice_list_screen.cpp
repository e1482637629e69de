#include "features/admin/purchases/purchase_invoice_list_screen.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/purchases/purchase_documents_model.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Sizes the columns of `table` to their headers and cells, the column `stretch` taking the
// room left over; again whenever the table's viewport changes size.
class ColumnFitter : public QObject
{
public:
    ColumnFitter(QTableView *table, int stretch)
        : QObject(table)
        , m_table(table)
        , m_stretch(stretch)
    {
        table->viewport()->installEventFilter(this);
    }

    void later()
    {
        if (m_pending) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            fit();
        });
    }

    void fit()
    {
        QHeaderView *header = m_table->horizontalHeader();
        QList<int> widths;
        int total = 0;
        for (int c = 0; c < header->count(); ++c) {
            const int width =
                std::max(header->sectionSizeHint(c),
                         static_cast<QAbstractItemView *>(m_table)->sizeHintForColumn(c));
            widths << width;
            total += width;
        }
        const int room = m_table->viewport()->width();
        if (total < room && m_stretch >= 0 && m_stretch < widths.size())
            widths[m_stretch] += room - total;
        for (int c = 0; c < widths.size(); ++c)
            header->resizeSection(c, widths.at(c));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) later();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView *m_table = nullptr;
    int m_stretch = -1;
    bool m_pending = false;
};

constexpr int kCompact = 900;

QFrame *card(const QString &icon, QColor accent, TilloraLabel *caption, TilloraLabel *value,
             QWidget *parent)
{
    QFrame *box = module_kit::box(QStringLiteral("purchaseSummaryCard"), 8, {}, {}, parent);
    box->setMinimumHeight(92);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(14, 10, 14, 10);
    auto *iconLabel = new TilloraButton(QString(), box);
    iconLabel->setIconName(icon);
    iconLabel->setVariant(TilloraButtonVariant::ghost);
    iconLabel->setEnabled(false);
    iconLabel->setFixedSize(40, 40);
    Q_UNUSED(accent);
    line->addWidget(iconLabel);
    auto *column = new QVBoxLayout;
    column->addWidget(caption);
    column->addWidget(value);
    line->addLayout(column, 1);
    return box;
}

// Below this width the list shows cards instead of the table.
constexpr int kCardsBelow = 720;

// One document as a card: number and total on the first line, supplier and date on the
// second, status, payment and what is left on the third.
class PurchaseDocumentCardDelegate : public QStyledItemDelegate
{
public:
    PurchaseDocumentCardDelegate(PurchaseDocumentsModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), 92);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        using C = PurchaseDocumentsModel::Column;
        const int row = index.row();
        const QRectF card = QRectF(option.rect).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            QPen(selected ? ThemeController::palette().primary : module_kit::border(), 1));
        painter->setBrush(module_kit::surface());
        painter->drawRoundedRect(card, 10, 10);
        const QRectF inner = card.adjusted(14, 10, -14, -10);
        const qreal line = inner.height() / 3;
        auto put = [&](int lineIndex, const QString &left, const QString &right, int weight,
                       const QColor &leftColor, const QColor &rightColor) {
            QRectF r(inner.left(), inner.top() + lineIndex * line, inner.width(), line);
            QFont f = option.font;
            f.setPixelSize(lineIndex == 0 ? 14 : 12);
            f.setWeight(QFont::Weight(weight));
            painter->setFont(f);
            const QFontMetrics fm(f);
            const int rightWidth = fm.horizontalAdvance(right);
            painter->setPen(rightColor);
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, right);
            painter->setPen(leftColor);
            painter->drawText(
                r.adjusted(0, 0, -(rightWidth + 12), 0), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(left, Qt::ElideRight, int(r.width()) - rightWidth - 12));
        };
        const QColor text = module_kit::text();
        const QColor muted = module_kit::muted();
        const QColor statusColor = index.siblingAtColumn(int(m_model->columns().indexOf(C::Status)))
                                       .data(Qt::ForegroundRole)
                                       .value<QColor>();
        put(0, m_model->cellText(row, C::Number), m_model->cellText(row, C::Total), 600, text,
            text);
        put(1, m_model->cellText(row, C::Supplier), m_model->cellText(row, C::Date), 400, muted,
            muted);
        const QString status = m_model->cellText(row, C::Status);
        const QString payment = m_model->columns().contains(C::Payment)
                                    ? QStringLiteral(" · ") + m_model->cellText(row, C::Payment)
                                    : QString();
        const QString left = m_model->columns().contains(C::Balance)
                                 ? QStringLiteral("Balance ") + m_model->cellText(row, C::Balance)
                                 : QString();
        put(2, status + payment, left, 600, statusColor.isValid() ? statusColor : muted, text);
        painter->restore();
    }

private:
    PurchaseDocumentsModel *m_model;
};

} // namespace

QString PurchaseInvoiceListScreen::dateLabel(const QDate &from, const QDate &to)
{
    const QLocale c = QLocale::c();
    return c.toString(from, QStringLiteral("MMM d")) + QStringLiteral(" - ") +
           c.toString(to, QStringLiteral("MMM d"));
}

QString PurchaseInvoiceListScreen::supplierLabel(std::optional<qint64> id,
                                                 const QList<PurchaseIdLabel> &rows)
{
    if (!id) return QStringLiteral("All suppliers");
    for (const PurchaseIdLabel &r : rows)
        if (r.id == *id) return r.label.isEmpty() ? QStringLiteral("Supplier") : r.label;
    return QStringLiteral("Selected supplier");
}

QString PurchaseInvoiceListScreen::pagerText(int page, int pageSize, int count, int rowsOnPage)
{
    if (count <= 0) return QStringLiteral("0-0 of 0");
    const int first = (page - 1) * pageSize + 1;
    const int last = first + rowsOnPage - 1;
    return QStringLiteral("%1-%2 of %3").arg(first).arg(last).arg(count);
}

PurchaseInvoiceListScreen::PurchaseInvoiceListScreen(bool invoices, bool showSummary,
                                                     Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_invoices(invoices)
    , m_showSummary(showSummary)
    , m_actions(std::move(actions))
{
    setObjectName(invoices ? QStringLiteral("purchaseInvoiceList")
                           : QStringLiteral("purchaseOrderList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 16);
    column->setSpacing(16);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_datePill = new TilloraButton(
        QString(),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        TilloraButtonVariant::outline, QStringLiteral("calendar_month"), this);
    m_datePill->setObjectName(QStringLiteral("purchaseDatePill"));
    m_datePill->setButtonHeight(40);
    m_supplierPill = new TilloraButton(
        QString(),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        TilloraButtonVariant::outline, QStringLiteral("local_shipping"), this);
    m_supplierPill->setObjectName(QStringLiteral("purchaseSupplierPill"));
    m_supplierPill->setButtonHeight(40);
    m_supplierPill->setMaximumWidth(230);
    controls->addWidget(m_datePill);
    controls->addWidget(m_supplierPill);
    controls->addStretch();
    auto *filters = new TilloraIconButton(
        QStringLiteral("filter_list"), QStringLiteral("Filters"),
        [this] {
            if (m_actions.openFilters) m_actions.openFilters();
        },
        this);
    filters->setObjectName(QStringLiteral("purchaseFiltersButton"));
    auto *refreshButton = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [this] {
            if (m_actions.reload) m_actions.reload();
        },
        this);
    refreshButton->setObjectName(QStringLiteral("purchaseRefreshButton"));
    controls->addWidget(filters);
    controls->addWidget(refreshButton);
    column->addLayout(controls);

    m_cards = new QWidget(this);
    m_cards->setObjectName(QStringLiteral("purchaseSummaryCards"));
    auto *grid = new QGridLayout(m_cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    struct Spec
    {
        const char *icon;
        QRgb accent;
    };
    const QList<Spec> specs =
        invoices ? QList<Spec>{{"receipt_long", 0xFF2563EB},
                               {"shopping_bag", 0xFF0F766E},
                               {"account_balance_wallet", 0xFF16A34A},
                               {"account_balance", 0xFFF59E0B}}
                 : QList<Spec>{{"receipt_long", 0xFF2563EB}, {"shopping_bag", 0xFF0F766E}};
    int i = 0;
    for (const Spec &s : specs) {
        auto *caption = new TilloraLabel(
            QString(), AppTextStyles::caption(), [] { return module_kit::muted(); }, m_cards);
        auto *value =
            new TilloraLabel(QString(), AppTextStyles::subtitle().withWeight(700),
                             i == 0 ? TilloraLabel::ColorRole([] { return module_kit::text(); })
                                    : TilloraLabel::fixed(QColor::fromRgba(s.accent)),
                             m_cards);
        value->setObjectName(QStringLiteral("purchaseSummaryValue%1").arg(i));
        m_cardCaptions << caption;
        m_cardValues << value;
        grid->addWidget(
            card(QLatin1String(s.icon), QColor::fromRgba(s.accent), caption, value, m_cards), 0, i);
        ++i;
    }
    m_cards->setVisible(showSummary);
    column->addWidget(m_cards);

    m_body = new QStackedWidget(this);
    m_failure =
        new TilloraLoadFailurePanel(invoices ? QStringLiteral("Could not load purchase invoices")
                                             : QStringLiteral("Could not load purchase orders"),
                                    220, m_body);
    m_failure->setObjectName(QStringLiteral("purchaseListError"));
    m_failure->setOnRetry([this] {
        if (m_actions.reload) m_actions.reload();
    });
    m_body->addWidget(m_failure);
    m_loadingPanel =
        new TilloraLoadingPanel(QStringLiteral("Loading purchase invoices..."), 220, m_body);
    m_body->addWidget(m_loadingPanel);
    m_empty = new QLabel(QStringLiteral("No purchase ") +
                             (invoices ? QStringLiteral("invoices") : QStringLiteral("orders")) +
                             QStringLiteral(" found."),
                         m_body);
    m_empty->setObjectName(QStringLiteral("purchaseListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);

    auto *tablePage = new QWidget(m_body);
    auto *tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(12);
    m_model = new PurchaseDocumentsModel(invoices, this);
    m_table = new QTableView(tablePage);
    m_table->setObjectName(QStringLiteral("purchaseListTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    // Every column takes at least the width of its header ("PAYMENT STATUS", "BALANCE (USD)")
    // and of its cells; the supplier takes what is left, and a table too narrow for them all
    // scrolls sideways instead of cutting a header. The headings keep a narrower side padding
    // than the theme's, so that all ten columns stand whole in a wide window.
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { padding-left: 6px; padding-right: 6px; }"));
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto *fitter = new ColumnFitter(
        m_table, int(m_model->columns().indexOf(PurchaseDocumentsModel::Supplier)));
    connect(m_model, &QAbstractItemModel::modelReset, fitter, &ColumnFitter::later);
    connect(m_model, &QAbstractItemModel::layoutChanged, fitter, &ColumnFitter::later);
    connect(m_model, &QAbstractItemModel::dataChanged, fitter, &ColumnFitter::later);
    connect(m_model, &QAbstractItemModel::rowsInserted, fitter, &ColumnFitter::later);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!m_actions.open || !index.isValid()) return;
        m_actions.open(m_model->rows().value(index.row()));
    });
    // A long press (here: the context menu request) asks to delete an empty draft.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_table->indexAt(pos);
        if (!index.isValid() || !m_actions.remove) return;
        const QJsonObject row = m_model->rows().value(index.row());
        if (purchase_rows::canDelete(row)) m_actions.remove(row);
    });
    m_cardList = new QListView(tablePage);
    m_cardList->setObjectName(QStringLiteral("purchaseListCards"));
    m_cardList->setModel(m_model);
    m_cardList->setItemDelegate(new PurchaseDocumentCardDelegate(m_model, m_cardList));
    m_cardList->setFrameShape(QFrame::NoFrame);
    m_cardList->setSpacing(4);
    m_cardList->setUniformItemSizes(true);
    m_cardList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cardList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cardList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cardList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A tap opens the document on a narrow page.
    connect(m_cardList, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!m_actions.open || !index.isValid()) return;
        m_actions.open(m_model->rows().value(index.row()));
    });
    connect(m_cardList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_cardList->indexAt(pos);
        if (!index.isValid() || !m_actions.remove) return;
        const QJsonObject row = m_model->rows().value(index.row());
        if (purchase_rows::canDelete(row)) m_actions.remove(row);
    });
    m_views = new QStackedWidget(tablePage);
    m_views->addWidget(m_table);
    m_views->addWidget(m_cardList);
    tableColumn->addWidget(m_views, 1);
    auto *pagerRow = new QHBoxLayout;
    m_pager = new QLabel(tablePage);
    m_pager->setObjectName(QStringLiteral("purchaseListPager"));
    pagerRow->addWidget(m_pager, 1);
    m_previous = new TilloraIconButton(
        QStringLiteral("chevron_left"), QStringLiteral("Previous"),
        [this] {
            if (m_actions.previousPage) m_actions.previousPage();
        },
        tablePage);
    m_previous->setObjectName(QStringLiteral("purchaseListPrevious"));
    m_next = new TilloraIconButton(
        QStringLiteral("chevron_right"), QStringLiteral("Next"),
        [this] {
            if (m_actions.nextPage) m_actions.nextPage();
        },
        tablePage);
    m_next->setObjectName(QStringLiteral("purchaseListNext"));
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_next);
    tableColumn->addLayout(pagerRow);
    m_body->addWidget(tablePage);
    column->addWidget(m_body, 1);

    if (m_actions.create) {
        auto *createRow = new QHBoxLayout;
        createRow->addStretch();
        m_create = new TilloraButton(
            invoices ? QStringLiteral("New Invoice") : QStringLiteral("New Order"),
            [this] { m_actions.create(); }, TilloraButtonVariant::primary, QStringLiteral("add"),
            this);
        m_create->setObjectName(QStringLiteral("purchaseListCreate"));
        m_create->setButtonHeight(54);
        m_create->setMinimumWidth(190);
        createRow->addWidget(m_create);
        column->addLayout(createRow);
    }
    TilloraCurrencyDisplayScope::watch(this, [this] { refresh(); });
    refresh();
}

void PurchaseInvoiceListScreen::setState(const PurchaseListState &state,
                                         const PurchaseListFilters &filters)
{
    m_state = state;
    m_filters = filters;
    refresh();
}

QString PurchaseInvoiceListScreen::pagerText() const
{
    return m_pager->text();
}

QString PurchaseInvoiceListScreen::dateLabel() const
{
    return m_datePill->label();
}

QString PurchaseInvoiceListScreen::supplierLabel() const
{
    return m_supplierPill->label();
}

void PurchaseInvoiceListScreen::refresh()
{
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    m_datePill->setLabel(m_filters.from.isValid() ? dateLabel(m_filters.from, m_filters.to)
                                                  : QStringLiteral("-"));
    m_supplierPill->setLabel(supplierLabel(m_filters.supplierId, m_filters.suppliers));
    const QStringList captions{m_invoices ? QStringLiteral("Invoices") : QStringLiteral("Orders"),
                               display.columnLabel(QStringLiteral("Total")),
                               display.columnLabel(QStringLiteral("Paid")),
                               display.columnLabel(QStringLiteral("Balance"))};
    const QStringList values{QString::number(m_state.count),
                             display.moneyFromBase(m_state.total.toDouble(), true),
                             display.moneyFromBase(m_state.paid.toDouble(), true),
                             display.moneyFromBase(m_state.balance.toDouble(), true)};
    for (int i = 0; i < m_cardValues.size(); ++i) {
        m_cardCaptions.at(i)->setPlainText(captions.at(i));
        m_cardValues.at(i)->setPlainText(values.at(i));
    }
    m_model->setDisplay(display);
    m_model->setRows(m_state.rows, (m_state.page - 1) * m_state.pageSize + 1);
    if (!m_state.error.isEmpty()) {
        m_failure->setMessage(m_state.error);
        m_body->setCurrentWidget(m_failure);
    } else if (m_state.loading && m_state.rows.isEmpty()) {
        m_body->setCurrentWidget(m_loadingPanel);
    } else if (m_state.rows.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentIndex(3);
    }
    m_pager->setText(
        pagerText(m_state.page, m_state.pageSize, m_state.count, int(m_state.rows.size())));
    m_previous->setEnabled(m_state.hasPrevious);
    m_next->setEnabled(m_state.hasNext);
}

void PurchaseInvoiceListScreen::layoutCards()
{
    auto *grid = qobject_cast<QGridLayout *>(m_cards->layout());
    if (!grid) return;
    const bool narrow = width() < 560 + 56;
    QList<QLayoutItem *> items;
    while (grid->count() > 0)
        items << grid->takeAt(0);
    for (int i = 0; i < items.size(); ++i)
        grid->addItem(items.at(i), narrow ? i / 2 : 0, narrow ? i % 2 : i);
}

bool PurchaseInvoiceListScreen::showsCards() const
{
    return width() < kCardsBelow;
}

void PurchaseInvoiceListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_views)
        m_views->setCurrentWidget(showsCards() ? static_cast<QWidget *>(m_cardList)
                                               : static_cast<QWidget *>(m_table));
    const bool compact = width() < kCompact;
    layout()->setContentsMargins(compact ? 12 : 28, compact ? 8 : 24, compact ? 12 : 28, 16);
    layoutCards();
}

} // namespace mirvanto
