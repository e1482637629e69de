#include "features/admin/inventory/documents/count_items_table.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/inventory/documents/count_items_model.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_panel.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// A list whose viewport can leave room at its bottom edge (for a button floating there).
class RoomyListView : public QListView
{
public:
    using QListView::setViewportMargins;
};

constexpr int kCompactBelow = 760;
constexpr int kCardHeight = 190;

QColor signColor(const Decimal &value)
{
    if (value.isZero()) return theme_role::success();
    return value.isNegative() ? theme_role::danger() : theme_role::warning();
}

QString qty3(const Decimal &value)
{
    return value.fixed(3);
}

QString dashed(QStringView text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text.trimmed().toString();
}

// Rows alternate the inventory stripes; the cells keep their own text colours.
class StripeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        p->fillRect(option.rect, inventoryTableStripe(index.row()));
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.state &= ~QStyle::State_HasFocus;
        opt.backgroundBrush = Qt::NoBrush;
        const QVariant fg = index.data(Qt::ForegroundRole);
        opt.palette.setColor(QPalette::Text, fg.isValid() ? fg.value<QColor>() : inventoryText());
        if (index.column() == CountItemsModel::Edit || index.column() == CountItemsModel::Delete)
            opt.decorationAlignment = Qt::AlignCenter;
        QStyledItemDelegate::paint(p, opt, index);
        p->setPen(inventoryBorder());
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
};

// One card of the compact list.
class CardDelegate : public QStyledItemDelegate
{
public:
    CardDelegate(const CountItemsTable *table, const bool *editable, bool cost)
        : QStyledItemDelegate(const_cast<CountItemsTable *>(table))
        , m_table(table)
        , m_editable(editable)
        , m_cost(cost)
    {}

    static QRect editRect(const QRect &card)
    {
        return {card.right() - 84, card.bottom() - 40, 32, 32};
    }
    static QRect deleteRect(const QRect &card)
    {
        return {card.right() - 44, card.bottom() - 40, 32, 32};
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return tilloraListRowSize(kCardHeight - (*m_editable ? 0 : 40) - (m_cost ? 0 : 54));
    }

    // The card's texts where they are drawn, for the card of `index` in `rect`.
    QList<CountItemsTable::CardText> texts(const QModelIndex &index, const QRect &rect) const
    {
        const auto *page = static_cast<const CountItemsPage *>(index.model());
        const QModelIndex source = page->mapToSource(index);
        const auto *proxy = static_cast<const CountItemsProxy *>(page->sourceModel());
        const int row = proxy->mapToSource(source).row();
        const auto *model = static_cast<const CountItemsModel *>(proxy->sourceModel());
        const CountItemRow &r = model->rows().at(row);
        const InventoryCurrencyData currency = InventoryCurrency::of(m_table);
        const auto money = [&currency](const Decimal &v) {
            return currency.money(QJsonValue(v.toText()));
        };

        QList<CountItemsTable::CardText> out;
        const auto add = [&out](const QRect &at, const QString &text, const QFont &font,
                                const QColor &color, Qt::Alignment align) {
            out << CountItemsTable::CardText{at, text, font, color, align};
        };
        const QRect inner = rect.adjusted(0, 4, 0, -4).adjusted(12, 10, -12, -10);
        int y = inner.top();
        const QFont body = AppTextStyles::body().font();
        QFont bold = body;
        bold.setWeight(QFont::DemiBold);
        const QFont big = AppTextStyles::body().withSize(18).withWeight(700).font();
        const QFont caption = AppTextStyles::caption().font();
        const QFontMetrics fm(caption);
        // A line of figures and the signed one after them, the figures cut with an ellipsis where
        // the card is narrow, so the signed one never runs into another text.
        const auto addFigures = [&](const QRect &line, const QString &figures, const QColor &color,
                                    const QString &signedText, const QColor &signedColor) {
            const int signedWidth = fm.horizontalAdvance(signedText);
            const QString lead =
                fm.elidedText(figures, Qt::ElideMiddle, std::max(0, line.width() - signedWidth));
            const int leadWidth = fm.horizontalAdvance(lead);
            add(QRect(line.left(), line.top(), leadWidth, line.height()), lead, caption, color,
                Qt::AlignLeft | Qt::AlignVCenter);
            add(QRect(line.left() + leadWidth, line.top(), signedWidth, line.height()), signedText,
                caption, signedColor, Qt::AlignLeft | Qt::AlignVCenter);
        };

        // The product, and at the end the counted quantity with its value below it.
        const QString counted = qty3(r.counted);
        const QString countedValue = m_cost ? money(r.countedValue) : QString();
        const int endWidth = std::max(QFontMetrics(big).horizontalAdvance(counted),
                                      fm.horizontalAdvance(countedValue));
        add(QRect(inner.right() - endWidth + 1, y, endWidth, 24), counted, big, inventoryText(),
            Qt::AlignRight | Qt::AlignVCenter);
        const int nameWidth = std::max(0, inner.width() - endWidth - 12);
        add(QRect(inner.left(), y, nameWidth, 24),
            QFontMetrics(bold).elidedText(r.product().toString(), Qt::ElideRight, nameWidth), bold,
            inventoryText(), Qt::AlignLeft | Qt::AlignVCenter);
        y += 24;
        if (m_cost) {
            add(QRect(inner.right() - endWidth + 1, y, endWidth, 18), countedValue, caption,
                inventoryMutedText(), Qt::AlignRight | Qt::AlignVCenter);
            y += 24;
            // The framed line of figures.
            const QRect frame(inner.left(), y, inner.width(), 26);
            addFigures(frame.adjusted(8, 4, -8, -4),
                       QStringLiteral("Avg Cost ") + money(r.avgCost) +
                           QStringLiteral("   Value ") + money(r.countedValue) +
                           QStringLiteral("   Value Diff "),
                       inventoryMutedText(), money(r.diffValue), signColor(r.diffValue));
            y += 32;
        } else {
            y += 2;
        }
        add(QRect(inner.left(), y, inner.width(), 18),
            fm.elidedText(dashed(r.sku()) + QStringLiteral("  |  ") + dashed(r.category()),
                          Qt::ElideRight, inner.width()),
            caption, inventoryMutedText(), Qt::AlignLeft | Qt::AlignVCenter);
        y += 22;
        addFigures(QRect(inner.left(), y, inner.width(), 18),
                   QStringLiteral("System ") + qty3(r.system) + QStringLiteral("   Counted ") +
                       qty3(r.counted) + QStringLiteral("   Difference "),
                   inventoryText(), qty3(r.diff), signColor(r.diff));
        return out;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(0, 4, 0, -4);
        p->setPen(inventoryBorder());
        p->setBrush(inventorySurface());
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRect inner = card.adjusted(12, 10, -12, -10);
        if (m_cost) {
            p->setBrush(inventoryTableStripe(1));
            p->drawRoundedRect(QRectF(inner.left(), inner.top() + 48, inner.width(), 26)
                                   .adjusted(0.5, 0.5, -0.5, -0.5),
                               6, 6);
        }
        for (const CountItemsTable::CardText &text : texts(index, option.rect)) {
            p->setFont(text.font);
            p->setPen(text.color);
            p->drawText(text.rect, int(text.alignment), text.text);
        }
        if (*m_editable) {
            p->setPen(inventoryBorder());
            p->drawLine(inner.left(), card.bottom() - 44, inner.right(), card.bottom() - 44);
            p->drawPixmap(editRect(card).adjusted(6, 6, -6, -6),
                          TilloraIcons::pixmap(QStringLiteral("edit"),
                                               ThemeController::theme().iconColor, 20, 1));
            p->drawPixmap(
                deleteRect(card).adjusted(6, 6, -6, -6),
                TilloraIcons::pixmap(QStringLiteral("delete"), theme_role::danger(), 20, 1));
        }
        p->restore();
    }

private:
    const CountItemsTable *m_table;
    const bool *m_editable;
    bool m_cost;
};

TilloraIconButton *pagerButton(const QString &icon, const QString &tip, QWidget *parent,
                               std::function<void()> action, const QString &name)
{
    auto *button = new TilloraIconButton(icon, tip, std::move(action), parent);
    button->setObjectName(name);
    return button;
}

int lineOfIndex(const QModelIndex &pageIndex)
{
    const auto *page = static_cast<const CountItemsPage *>(pageIndex.model());
    const auto *proxy = static_cast<const CountItemsProxy *>(page->sourceModel());
    const QModelIndex source = proxy->mapToSource(page->mapToSource(pageIndex));
    const auto *model = static_cast<const CountItemsModel *>(proxy->sourceModel());
    return model->rows().at(source.row()).line;
}

} // namespace

CountItemsTable::CountItemsTable(bool editable, bool mayViewCost, QWidget *parent)
    : QWidget(parent)
    , m_editable(editable)
    , m_mayViewCost(mayViewCost)
{
    setObjectName(QStringLiteral("countItemsTable"));
    m_model = new CountItemsModel(this);
    m_proxy = new CountItemsProxy(this);
    m_proxy->setSourceModel(m_model);
    m_page = new CountItemsPage(this);
    m_page->setSourceModel(m_proxy);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Search and summary.
    m_top = new QWidget(this);
    auto *topLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(10);
    TilloraTextField::Options searchOptions;
    searchOptions.hint = QStringLiteral("Search product, SKU, barcode or category...");
    m_clear = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Clear"),
                                    [this] { search(QString()); });
    m_clear->setObjectName(QStringLiteral("countSearchClear"));
    m_clear->setVisible(false);
    searchOptions.suffixIcon = m_clear;
    m_search = new TilloraTextField(searchOptions);
    m_clear->setVisible(false);
    m_search->setObjectName(QStringLiteral("countSearch"));
    connect(m_search, &TilloraTextField::changed, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_proxy->setQuery(text);
        m_page->setPageIndex(0);
        refreshSummary();
    });
    auto *searchPanel = new InventoryPanel(m_search, QMargins(10, 8, 10, 8));
    topLayout->addWidget(searchPanel, 4);
    m_summary = new QWidget(m_top);
    m_summary->setObjectName(QStringLiteral("countSummary"));
    // The tiles' texts carry their colours: written again in a new theme.
    followTheme(m_summary, [this] { refreshSummary(); });
    auto *tiles = new QHBoxLayout(m_summary);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        auto *tile = new QLabel;
        tile->setTextFormat(Qt::RichText);
        tile->setFont(AppTextStyles::caption().font());
        tile->setObjectName(QStringLiteral("countSummaryTile%1").arg(i));
        m_tiles << tile;
        auto *panel = new InventoryPanel(tile, QMargins(12, 8, 12, 8));
        panel->setMinimumWidth(170);
        tiles->addWidget(panel, 1);
    }
    // Compact, the three tiles keep their width in a row that scrolls sideways.
    m_summaryArea = new QScrollArea(m_top);
    m_summaryArea->setObjectName(QStringLiteral("countSummaryArea"));
    m_summaryArea->setFrameShape(QFrame::NoFrame);
    m_summaryArea->setWidgetResizable(true);
    m_summaryArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summaryArea->setWidget(m_summary);
    m_summary->setAutoFillBackground(false);
    m_summaryArea->viewport()->setAutoFillBackground(false);
    m_summaryArea->setVisible(m_mayViewCost);
    topLayout->addWidget(m_summaryArea, 9);
    column->addWidget(m_top);

    // The list.
    m_stack = new QStackedWidget(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("countItemsDesktop"));
    m_table->setModel(m_page);
    m_table->setItemDelegate(new StripeDelegate(m_table));
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(46);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setMinimumHeight(42);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setFrameShape(QFrame::NoFrame);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString key = CountItemsModel::sortKey(section);
        if (!key.isEmpty()) sortBy(key);
    });
    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!m_editable || !index.isValid()) return;
        if (index.column() == CountItemsModel::Edit) Q_EMIT editRequested(lineOfIndex(index));
        if (index.column() == CountItemsModel::Delete) Q_EMIT deleteRequested(lineOfIndex(index));
    });
    m_table->viewport()->installEventFilter(this);
    auto *tablePanel = new InventoryPanel(m_table, QMargins(1, 1, 1, 1));
    // The table ends above a button floating at the page's bottom (see setBottomRoom).
    auto *tablePage = new QWidget;
    m_tablePage = new QVBoxLayout(tablePage);
    m_tablePage->setContentsMargins(0, 0, 0, 0);
    m_tablePage->setSpacing(0);
    m_tablePage->addWidget(tablePanel, 1);
    m_tableRoom = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_tablePage->addItem(m_tableRoom);
    m_stack->addWidget(tablePage);

    m_cards = new RoomyListView;
    m_cards->setObjectName(QStringLiteral("countItemsCards"));
    m_cards->setModel(m_page);
    m_cards->setModelColumn(0);
    m_cards->setItemDelegate(new CardDelegate(this, &m_editable, m_mayViewCost));
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setUniformItemSizes(true);
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->viewport()->installEventFilter(this);
    m_cards->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_cards);

    auto *empty = new InventoryEmptyPanel(QStringLiteral("No results found"));
    empty->setObjectName(QStringLiteral("countItemsNoResults"));
    m_noResults = empty;
    m_stack->addWidget(m_noResults);
    column->addWidget(m_stack, 1);

    // The footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_rowsPerPage = new QWidget(this);
    auto *rowsLine = new QHBoxLayout(m_rowsPerPage);
    rowsLine->setContentsMargins(0, 0, 0, 0);
    rowsLine->addWidget(new TilloraLabel(QStringLiteral("Rows per page:"), AppTextStyles::caption(),
                                         [] { return inventoryMutedText(); }));
    m_rowsCombo = new QComboBox(m_rowsPerPage);
    m_rowsCombo->setObjectName(QStringLiteral("countRowsPerPage"));
    m_rowsCombo->addItems({QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")});
    m_rowsCombo->setCurrentIndex(1);
    connect(m_rowsCombo, &QComboBox::activated, this,
            [this](int index) { setRowsPerPage(m_rowsCombo->itemText(index).toInt()); });
    rowsLine->addWidget(m_rowsCombo);
    footer->addWidget(m_rowsPerPage);
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("countRange"));
    footer->addWidget(m_range);
    footer->addStretch(1);
    m_first = pagerButton(
        QStringLiteral("first_page"), QStringLiteral("First"), this, [this] { goFirst(); },
        QStringLiteral("countFirst"));
    m_previous = pagerButton(
        QStringLiteral("chevron_left"), QStringLiteral("Previous"), this, [this] { goPrevious(); },
        QStringLiteral("countPrevious"));
    m_pageText = new QLabel(this);
    m_pageText->setObjectName(QStringLiteral("countPageText"));
    m_next = pagerButton(
        QStringLiteral("chevron_right"), QStringLiteral("Next"), this, [this] { goNext(); },
        QStringLiteral("countNext"));
    m_last = pagerButton(
        QStringLiteral("last_page"), QStringLiteral("Last"), this, [this] { goLast(); },
        QStringLiteral("countLast"));
    for (QWidget *w : {static_cast<QWidget *>(m_first), static_cast<QWidget *>(m_previous),
                       static_cast<QWidget *>(m_pageText), static_cast<QWidget *>(m_next),
                       static_cast<QWidget *>(m_last)})
        footer->addWidget(w);
    column->addLayout(footer);

    connect(m_page, &CountItemsPage::pagingChanged, this, [this] { refreshFooter(); });
    InventoryCurrency::watch(this, [this] {
        refreshHeaders();
        refreshSummary();
    });
    m_model->setMoneyText([this](const Decimal &v) {
        return InventoryCurrency::of(this).money(QJsonValue(v.toText()));
    });
    refreshHeaders();
    refreshSummary();
    refreshFooter();
    relayout();
}

CountItemsTable::~CountItemsTable() = default;

void CountItemsTable::setLines(const QList<QJsonObject> &lines)
{
    m_model->setLines(lines);
    m_proxy->setQuery(m_search->text());
    m_page->setPageIndex(0);
    refreshSummary();
    refreshFooter();
}

void CountItemsTable::setBottomRoom(int px)
{
    // The cards scroll their last one clear of the button; the table (whose viewport margins
    // hold its headers) is made shorter instead.
    const int cards = isCompact() ? px : 0;
    const int table = isCompact() ? 0 : px;
    static_cast<RoomyListView *>(m_cards)->setViewportMargins(0, 0, 0, cards);
    if (m_tableRoom->sizeHint().height() == table) return;
    m_tableRoom->changeSize(0, table, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_tablePage->invalidate();
}

int CountItemsTable::tableRoom() const
{
    return m_tableRoom->sizeHint().height();
}

void CountItemsTable::setEditable(bool editable)
{
    if (m_editable == editable) return;
    m_editable = editable;
    relayout();
    m_cards->doItemsLayout();
}

bool CountItemsTable::isCompact() const
{
    return width() < kCompactBelow;
}

void CountItemsTable::search(const QString &text)
{
    m_search->setText(text);
    m_clear->setVisible(!text.isEmpty());
    m_proxy->setQuery(text);
    m_page->setPageIndex(0);
    refreshSummary();
}

void CountItemsTable::sortBy(const QString &key)
{
    const bool ascending = m_proxy->sortKeyName() == key ? !m_proxy->isAscending() : true;
    m_proxy->setSortKey(key, ascending);
    m_page->setPageIndex(0);
    refreshHeaders();
}

void CountItemsTable::setRowsPerPage(int rows)
{
    m_page->setRowsPerPage(rows);
    const int index = m_rowsCombo->findText(QString::number(rows));
    if (index >= 0) m_rowsCombo->setCurrentIndex(index);
}

void CountItemsTable::goFirst()
{
    m_page->setPageIndex(0);
}

void CountItemsTable::goPrevious()
{
    if (m_page->pageIndex() > 0) m_page->setPageIndex(m_page->pageIndex() - 1);
}

void CountItemsTable::goNext()
{
    if (m_page->pageIndex() < m_page->pageCount() - 1)
        m_page->setPageIndex(m_page->pageIndex() + 1);
}

void CountItemsTable::goLast()
{
    m_page->setPageIndex(m_page->pageCount() - 1);
}

CountItemsTable::Summary CountItemsTable::summary() const
{
    Summary s;
    const QList<CountItemRow> &rows = m_model->rows();
    for (const int r : m_proxy->viewSourceRows()) {
        const CountItemRow &row = rows.at(r);
        s.system += row.system;
        s.counted += row.counted;
        s.diff += row.diff;
        s.systemValue += row.systemValue;
        s.countedValue += row.countedValue;
        s.diffValue += row.diffValue;
    }
    return s;
}

QStringList CountItemsTable::summaryTexts() const
{
    return summaryTexts(summary());
}

QStringList CountItemsTable::summaryTexts(const Summary &s) const
{
    const InventoryCurrencyData currency = InventoryCurrency::of(this);
    const auto money = [&currency](const Decimal &v) {
        return currency.money(QJsonValue(v.toText()));
    };
    return {QStringLiteral("System"),
            QStringLiteral("Qty ") + qty3(s.system),
            QStringLiteral("Value ") + money(s.systemValue),
            QStringLiteral("Counted"),
            QStringLiteral("Qty ") + qty3(s.counted),
            QStringLiteral("Value ") + money(s.countedValue),
            QStringLiteral("Diff"),
            QStringLiteral("Qty ") + qty3(s.diff),
            QStringLiteral("Value ") + money(s.diffValue)};
}

void CountItemsTable::refreshSummary()
{
    if (!m_mayViewCost) return;
    const Summary s = summary();
    const QStringList texts = summaryTexts(s);
    for (int i = 0; i < 3; ++i) {
        QString qtyColor = inventoryText().name();
        QString valueColor = inventoryMutedText().name();
        if (i == 2) {
            qtyColor = signColor(s.diff).name();
            valueColor = signColor(s.diffValue).name();
        }
        m_tiles.at(i)->setText(QStringLiteral("<b>%1</b><br><span style='color:%2'>%3</span><br>"
                                              "<span style='color:%4'>%5</span>")
                                   .arg(texts.at(i * 3).toHtmlEscaped(), qtyColor,
                                        texts.at(i * 3 + 1).toHtmlEscaped(), valueColor,
                                        texts.at(i * 3 + 2).toHtmlEscaped()));
    }
    fitSummary();
}

QList<CountItemsTable::CardText> CountItemsTable::cardTexts(int pageRow) const
{
    const QModelIndex index = m_page->index(pageRow, 0);
    if (!index.isValid()) return {};
    return static_cast<const CardDelegate *>(m_cards->itemDelegate())
        ->texts(index, m_cards->visualRect(index));
}

QRect CountItemsTable::cardRect(int pageRow) const
{
    return m_cards->visualRect(m_page->index(pageRow, 0)).adjusted(0, 4, 0, -4);
}

void CountItemsTable::refreshHeaders()
{
    const InventoryCurrencyData currency = InventoryCurrency::of(this);
    m_model->setHeaders({QStringLiteral("Product"), QStringLiteral("SKU"),
                         QStringLiteral("Barcode"), QStringLiteral("Category"),
                         QStringLiteral("System"), QStringLiteral("Counted"),
                         QStringLiteral("Diff"), currency.columnLabel(QStringLiteral("Avg Cost")),
                         currency.columnLabel(QStringLiteral("Value")),
                         currency.columnLabel(QStringLiteral("Value Diff")), QString(), QString()});
    const int sorted = CountItemsModel::columnOfKey(m_proxy->sortKeyName());
    m_table->horizontalHeader()->setSortIndicator(
        sorted, m_proxy->isAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    // A currency of another length makes other headings.
    sizeColumns();
    m_table->viewport()->update();
}

void CountItemsTable::refreshFooter()
{
    m_range->setText(m_page->rangeLabel());
    m_pageText->setText(
        QStringLiteral("Page %1 of %2").arg(m_page->pageIndex() + 1).arg(m_page->pageCount()));
    m_first->setEnabled(m_page->pageIndex() > 0);
    m_previous->setEnabled(m_page->pageIndex() > 0);
    m_next->setEnabled(m_page->pageIndex() < m_page->pageCount() - 1);
    m_last->setEnabled(m_page->pageIndex() < m_page->pageCount() - 1);
    const bool none = m_page->rowCount() == 0;
    if (none)
        m_stack->setCurrentWidget(m_noResults);
    else
        m_stack->setCurrentIndex(isCompact() ? 1 : 0);
}

void CountItemsTable::relayout()
{
    const bool compact = isCompact();
    auto *top = static_cast<QBoxLayout *>(m_top->layout());
    top->setDirection(!compact && m_mayViewCost && width() >= 1120 ? QBoxLayout::LeftToRight
                                                                   : QBoxLayout::TopToBottom);
    m_rowsPerPage->setVisible(!compact);
    m_pageText->setVisible(!compact);
    fitSummary();
    for (int c = 0; c < CountItemsModel::ColumnCount; ++c) {
        const bool costColumn = c >= CountItemsModel::AvgCost && c <= CountItemsModel::DiffValue;
        const bool buttonColumn = c >= CountItemsModel::Edit;
        const bool hidden = (costColumn && !m_mayViewCost) || (buttonColumn && !m_editable);
        m_table->setColumnHidden(c, hidden);
    }
    sizeColumns();
    refreshFooter();
}

void CountItemsTable::fitSummary()
{
    if (!m_mayViewCost) return;
    const bool compact = isCompact();
    int tilesWidth = 0;
    for (QLabel *tile : std::as_const(m_tiles)) {
        QWidget *panel = tile->parentWidget();
        if (compact) {
            panel->setFixedWidth(std::max(170, panel->sizeHint().width()));
        } else {
            panel->setMinimumWidth(170);
            panel->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        tilesWidth += panel->minimumWidth();
    }
    tilesWidth += m_summary->layout()->spacing() * int(m_tiles.size() - 1);
    const bool scrolls = compact && tilesWidth > width();
    m_summaryArea->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    m_summaryArea->setFixedHeight(
        m_summary->sizeHint().height() +
        (scrolls ? m_summaryArea->horizontalScrollBar()->sizeHint().height() : 0));
}

void CountItemsTable::sizeColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    const int stretch[] = {4, 2, 3, 3, 2, 2, 2, 3, 3, 3, 1, 1};
    const int width = qMax(m_table->viewport()->width(), 720);
    // Each column takes its share of the width by its stretch, but never less than its
    // header's own text ("Avg Cost (KES)", "Counted"); what a column takes beyond its share
    // comes out of the others' shares, so the sections fill the width without running past it.
    QFont font = header->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    int room = width;
    QList<int> columns;
    QHash<int, int> least;
    for (int c = 0; c < CountItemsModel::ColumnCount; ++c) {
        if (m_table->isColumnHidden(c)) continue;
        if (c >= CountItemsModel::Edit) {
            header->resizeSection(c, 48);
            room -= 48;
            continue;
        }
        columns << c;
        const QString title = m_table->model()->headerData(c, Qt::Horizontal).toString();
        least.insert(c,
                     std::max(metrics.horizontalAdvance(title) + 32, header->sectionSizeHint(c)));
    }
    QList<int> pinned;
    for (bool again = true; again;) {
        again = false;
        int share = room;
        int stretchLeft = 0;
        for (const int c : columns) {
            if (pinned.contains(c))
                share -= least.value(c);
            else
                stretchLeft += stretch[c];
        }
        for (const int c : columns) {
            if (pinned.contains(c)) continue;
            if (stretchLeft <= 0 || share * stretch[c] / stretchLeft < least.value(c)) {
                pinned << c;
                again = true;
                break;
            }
        }
        if (again) continue;
        for (const int c : columns)
            header->resizeSection(c, pinned.contains(c) ? least.value(c)
                                                        : share * stretch[c] / stretchLeft);
    }
}

void CountItemsTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool CountItemsTable::eventFilter(QObject *watched, QEvent *event)
{
    // The columns share the table's own width, which is only known once it is laid out.
    if (event->type() == QEvent::Resize && watched == m_table->viewport()) sizeColumns();
    if (event->type() == QEvent::MouseButtonRelease && m_cards && watched == m_cards->viewport() &&
        m_editable) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_cards->indexAt(at);
        if (index.isValid()) {
            const QRect card = m_cards->visualRect(index).adjusted(0, 4, 0, -4);
            if (CardDelegate::editRect(card).contains(at)) Q_EMIT editRequested(lineOfIndex(index));
            if (CardDelegate::deleteRect(card).contains(at))
                Q_EMIT deleteRequested(lineOfIndex(index));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mirvanto
