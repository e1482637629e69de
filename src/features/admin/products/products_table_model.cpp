/*
 * Serves a list of products to a table view as cell texts, fonts, colours and picture addresses.
 * The products stay in the order they came in; m_view lists the source indexes that show, so
 * filtering and sorting change only that list, and a row number is looked up through it. m_keys
 * runs parallel to the products and is rebuilt with them. rebuildView() filters first and then
 * sorts, inside a model reset, while sort() reorders the current list and carries persistent
 * indexes along. Money texts come from the currency view that was set, or from a built-in one.
 */
#include "features/admin/products/products_table_model.h"

#include "core/money/decimal.h"
#include "core/theme/theme_controller.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_currency_view.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_shown_name.h"

#include <QFont>

#include <algorithm>

namespace mirvanto {

namespace {

// Sections and enum values are the same numbers, so reordering the enum moves the columns. The
// callers here pass only values from 0 to Count - 1.
ProductsColumn columnOf(int section)
{
    return static_cast<ProductsColumn>(section);
}

// A number a column sorts by, for the numeric columns.
// A missing level sorts below every level.
std::optional<Decimal> numericKey(const Product &p, ProductsColumn column)
{
    // applySort() asks with an empty product to learn whether a column is numeric, so having an
    // answer must depend on the column and not on the product's values.
    switch (column) {
    case ProductsColumn::Cost:
        return ProductDisplay::costOf(p);
    // The native price is formatted from the selling price, so both columns share one key. A
    // missing price counts as zero, the same value its cell shows.
    case ProductsColumn::Selling:
    case ProductsColumn::Native:
        return p.sellingPrice.value_or(Decimal());
    case ProductsColumn::Min:
        return p.minLevel.value_or(Decimal::invalid());
    case ProductsColumn::Reorder:
        return p.reorderPoint.value_or(Decimal::invalid());
    case ProductsColumn::Profit:
        return ProductDisplay::profitOf(p);
    case ProductsColumn::Margin:
        return ProductDisplay::marginOf(p);
    default:
        return std::nullopt;
    }
}

} // namespace

// The built-in currency view means currencyView() has something to return before setCurrencyView()
// is called.
ProductsTableModel::ProductsTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_defaultCurrency(std::make_unique<ProductsCurrencyView>(false))
{}

// Defined here because the header only forward-declares ProductsCurrencyView, and unique_ptr needs
// the full type to delete it.
ProductsTableModel::~ProductsTableModel() = default;

QString ProductsTableModel::sortFieldOf(ProductsColumn column)
{
    switch (column) {
    case ProductsColumn::Product:
        return QStringLiteral("name");
    case ProductsColumn::Selling:
        return QStringLiteral("selling_price");
    // The Updated column shows createdAt and sorts by it, so its field is created_at.
    case ProductsColumn::Updated:
        return QStringLiteral("created_at");
    default:
        return {};
    }
}

// The filter and the sort column outlive a new list: rebuildView() applies both to the new rows
// before the reset ends.
void ProductsTableModel::setProducts(QList<Product> products)
{
    beginResetModel();
    m_products = std::move(products);
    m_keys.clear();
    m_keys.reserve(size_t(m_products.size()));
    for (const Product &p : m_products) {
        Keys keys;
        keys.name = p.name.toCaseFolded();
        keys.search = keys.name;
        // The line break keeps the parts apart, so a match can't run from one into the next: name
        // "tea" with SKU "a1" is not found by "teaa1".
        if (p.sku) keys.search += u'\n' + p.sku->toCaseFolded();
        if (p.barcode) keys.search += u'\n' + p.barcode->toCaseFolded();
        m_keys.push_back(std::move(keys));
    }
    rebuildView();
    endResetModel();
}

// `row` must be a shown row, from 0 to rowCount() - 1; at() does not accept others.
const Product &ProductsTableModel::productAt(int row) const
{
    return m_products.at(m_view.at(row));
}

void ProductsTableModel::setRowOffset(int offset)
{
    if (m_rowOffset == offset) return;
    m_rowOffset = offset;
    // Only the first column depends on the offset, so only its display text is announced. With no
    // rows there is no valid index to announce.
    if (!m_view.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_view.size()) - 1, 0), {Qt::DisplayRole});
}

void ProductsTableModel::setCategories(const QList<Category> &categories)
{
    m_categoryNames.clear();
    for (const Category &c : categories)
        m_categoryNames.insert(c.id, c.name);
    emitAllChanged();
}

QString ProductsTableModel::categoryName(const std::optional<qint64> &id) const
{
    if (!id) return QStringLiteral("-");
    const auto it = m_categoryNames.constFind(*id);
    if (it != m_categoryNames.constEnd()) return *it;
    return QStringLiteral("Category #") + QString::number(*id);
}

void ProductsTableModel::setCurrencyView(const ProductsCurrencyView *view)
{
    // There is no early return for the same pointer, so setting a view again also refreshes the
    // cells and the headers.
    m_currencyView = view;
    emitAllChanged();
    // The cost and selling headers hold a currency symbol, so the header texts change along with
    // the cells.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(ProductsColumn::Count) - 1);
}

const ProductsCurrencyView *ProductsTableModel::currencyView() const
{
    // m_currencyView is a QPointer and turns null when the view is destroyed; the built-in view
    // then takes over.
    return m_currencyView ? m_currencyView.data() : m_defaultCurrency.get();
}

void ProductsTableModel::setImagesEnabled(bool enabled)
{
    if (m_imagesEnabled == enabled) return;
    m_imagesEnabled = enabled;
    emitAllChanged();
}

void ProductsTableModel::emitAllChanged()
{
    // On an empty table the last row would be -1, which gives no valid index.
    if (m_view.isEmpty()) return;
    Q_EMIT dataChanged(index(0, 0), index(int(m_view.size()) - 1, int(ProductsColumn::Count) - 1));
}

// Sends no signals itself, so callers must wrap it in beginResetModel() and endResetModel(). The
// list starts in source order, which is the order rows with equal sort keys keep.
void ProductsTableModel::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_products.size());
    const int n = int(m_products.size());
    if (m_filter.isEmpty()) {
        for (int i = 0; i < n; ++i)
            m_view.push_back(i);
    } else {
        for (int i = 0; i < n; ++i) {
            // Both sides are case-folded beforehand, so a plain contains() ignores case.
            if (m_keys[size_t(i)].search.contains(m_filter)) m_view.push_back(i);
        }
    }
    applySort();
}

void ProductsTableModel::applySort()
{
    if (m_sortColumn < 0) return;
    const ProductsColumn column = columnOf(m_sortColumn);
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Descending swaps the arguments instead of negating the result. Negation would call equal
    // rows "less" than each other, which breaks the sort's rules; swapped, equal rows keep their
    // earlier order in both directions.
    auto ordered = [ascending](auto less) {
        return [ascending, less](int a, int b) { return ascending ? less(a, b) : less(b, a); };
    };
    if (numericKey(Product{}, column)) {
        // Keys are computed once per shown row, not in each comparison. The list is as long as the
        // products because m_view holds source indexes; slots of filtered-out rows stay unused.
        std::vector<Decimal> keys(size_t(m_products.size()));
        for (int i : std::as_const(m_view))
            keys[size_t(i)] = *numericKey(m_products.at(i), column);
        std::stable_sort(m_view.begin(), m_view.end(), ordered([&keys](int a, int b) {
                             return keys[size_t(a)] < keys[size_t(b)];
                         }));
        return;
    }
    switch (column) {
    case ProductsColumn::Index:
        // Compares source indexes, so ascending gives the order the products came in and
        // descending its reverse. The "#" cells still count from the top, as they are made from
        // the shown row.
        std::stable_sort(m_view.begin(), m_view.end(), ordered([](int a, int b) { return a < b; }));
        return;
    case ProductsColumn::Updated: {
        std::vector<qint64> keys(size_t(m_products.size()));
        for (int i = 0; i < m_products.size(); ++i) {
            const auto &when = m_products.at(i).createdAt;
            // A product without a date gets the smallest value, so it comes first when ascending
            // and last when descending.
            keys[size_t(i)] = when ? when->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        }
        std::stable_sort(m_view.begin(), m_view.end(), ordered([&keys](int a, int b) {
                             return keys[size_t(a)] < keys[size_t(b)];
                         }));
        return;
    }
    case ProductsColumn::Product:
    // Picture and action cells have no text to sort by, so these columns use the product name.
    case ProductsColumn::Image:
    case ProductsColumn::Actions:
        std::stable_sort(m_view.begin(), m_view.end(), ordered([this](int a, int b) {
                             return m_keys[size_t(a)].name < m_keys[size_t(b)].name;
                         }));
        return;
    default: {
        std::vector<QString> keys(size_t(m_products.size()));
        // The remaining columns sort by the text they show, so a missing SKU sorts as its dash.
        // Row 0 is a filler, since only the "#" column uses the row.
        for (int i : std::as_const(m_view))
            keys[size_t(i)] = cellText(m_products.at(i), column, 0).toCaseFolded();
        std::stable_sort(m_view.begin(), m_view.end(), ordered([&keys](int a, int b) {
                             return keys[size_t(a)] < keys[size_t(b)];
                         }));
        return;
    }
    }
}

void ProductsTableModel::sort(int column, Qt::SortOrder order)
{
    // -1 is accepted and means "no sort": it brings back the source order.
    if (column < -1 || column >= int(ProductsColumn::Count)) return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> sourceRows;
    // Persistent indexes know only their shown row, so the source index behind each one is noted
    // before the order changes. If view [0, 1, 2] becomes [2, 0, 1], an index on row 0 (source 0)
    // must move to row 1.
    for (const QModelIndex &i : before)
        sourceRows.push_back(m_view.value(i.row(), -1));
    m_sortColumn = column;
    m_sortOrder = order;
    if (column < 0) {
        // The entries are distinct source indexes, so sorting them by value restores the source
        // order of the rows that pass the filter.
        std::sort(m_view.begin(), m_view.end());
    } else {
        applySort();
    }
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k) {
        const int row = int(m_view.indexOf(sourceRows.at(k)));
        // A source index that is not in the view makes the persistent index invalid.
        after.push_back(row < 0 ? QModelIndex() : index(row, before.at(k).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProductsTableModel::sortByOrdering(const QString &ordering)
{
    // "-selling_price" splits into descending and "selling_price", which sorts the Selling column.
    // If no column has the field, sort() isn't called and the current order stays.
    const bool descending = ordering.startsWith(u'-');
    const QString field = descending ? ordering.mid(1) : ordering;
    for (int c = 0; c < int(ProductsColumn::Count); ++c) {
        // Columns without a field return an empty string, so an ordering of "" or "-" would
        // otherwise match the first of them.
        if (sortFieldOf(columnOf(c)) == field && !field.isEmpty()) {
            sort(c, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            return;
        }
    }
}

void ProductsTableModel::setFilterText(const QString &text)
{
    // Folded the same way as the search keys. Text that differs only in case or outer spaces ends
    // at the next line, without a reset.
    const QString folded = text.trimmed().toCaseFolded();
    if (folded == m_filter) return;
    beginResetModel();
    m_filter = folded;
    rebuildView();
    endResetModel();
}

int ProductsTableModel::rowCount(const QModelIndex &parent) const
{
    // Table rows have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_view.size());
}

int ProductsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ProductsColumn::Count);
}

// Gives the full text, with the name uncut; data() shortens the name for display. `row` matters
// only to the "#" column.
QString ProductsTableModel::cellText(const Product &p, ProductsColumn column, int row) const
{
    const ProductsCurrencyView *money = currencyView();
    switch (column) {
    case ProductsColumn::Index:
        // Follows the shown position: with an offset of 100, the top row reads 101 whatever the
        // sort.
        return QString::number(m_rowOffset + row + 1);
    case ProductsColumn::Sku:
        return ProductDisplay::textOrDash(p.sku);
    case ProductsColumn::Barcode:
        return ProductDisplay::textOrDash(p.barcode);
    case ProductsColumn::Product:
        return p.name;
    case ProductsColumn::Cost:
        return money->viewMoney(ProductDisplay::costOf(p));
    case ProductsColumn::Selling:
        return money->viewMoney(p.sellingPrice.value_or(Decimal()));
    case ProductsColumn::Native:
        return money->nativeSellingMoney(p.sellingPrice.value_or(Decimal()));
    case ProductsColumn::Category:
        return categoryName(p.category);
    case ProductsColumn::Base:
        return p.baseUnit.toUpper();
    case ProductsColumn::Min:
        return ProductDisplay::levelLabel(p.minLevel);
    case ProductsColumn::Reorder:
        return ProductDisplay::levelLabel(p.reorderPoint);
    case ProductsColumn::Profit:
        return money->viewMoney(ProductDisplay::profitOf(p));
    case ProductsColumn::Margin:
        return ProductDisplay::marginLabel(p);
    case ProductsColumn::Updated:
        return ProductDisplay::dateLabel(p.createdAt);
    default:
        return {};
    }
}

QVariant ProductsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_view.size()) return {};
    // Two steps: the shown row gives a source index, and that gives the product.
    const Product &p = m_products.at(m_view.at(index.row()));
    const ProductsColumn column = columnOf(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A name is cut before the view measures it.
        if (column == ProductsColumn::Product) return shown_name::cut(p.name);
        return cellText(p, column, index.row());
    case Qt::ToolTipRole:
        if (column == ProductsColumn::Actions) return QStringLiteral("Edit");
        if (column == ProductsColumn::Product) return shown_name::cut(p.name);
        return {};
    case Qt::FontRole:
        if (column == ProductsColumn::Product || column == ProductsColumn::Profit)
            return tilloraFont(13, 700);
        return {};
    case Qt::ForegroundRole:
        if (column == ProductsColumn::Profit) {
            // Read on each call, so after a theme change a repaint is enough to get the new
            // colour.
            const auto &semantic = ThemeController::semantic();
            return ProductDisplay::profitOf(p).isNegative() ? semantic.danger : semantic.success;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == ProductsColumn::Image || column == ProductsColumn::Actions)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case InitialsRole:
        return ProductDisplay::productInitials(p);
    case AvatarColorRole:
        return ProductDisplay::avatarColor(ProductDisplay::productInitials(p));
    case ImageUrlRole:
        // With pictures off the value is empty, and a view that reads it as a URL gets an empty
        // one and has nothing to fetch.
        if (!m_imagesEnabled) return {};
        if (const auto url = ProductDisplay::resolveImageUrl(p.imageUrl)) return *url;
        return {};
    case ProfitNegativeRole:
        return ProductDisplay::profitOf(p).isNegative();
    case SourceRowRole:
        return m_view.at(index.row());
    default:
        return {};
    }
}

QVariant ProductsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(ProductsColumn::Count))
        return QAbstractTableModel::headerData(section, orientation, role);
    const ProductsColumn column = columnOf(section);
    // Answered before the display check below, which turns other roles away.
    if (role == SortFieldRole) return sortFieldOf(column);
    if (role != Qt::DisplayRole) return {};
    const ProductsCurrencyView *money = currencyView();
    switch (column) {
    case ProductsColumn::Index:
        return QStringLiteral("#");
    case ProductsColumn::Image:
        return QStringLiteral("Image");
    case ProductsColumn::Sku:
        return QStringLiteral("SKU");
    case ProductsColumn::Barcode:
        return QStringLiteral("Barcode");
    case ProductsColumn::Product:
        return QStringLiteral("Product");
    case ProductsColumn::Cost:
        // The symbol is that of the currency the amounts are viewed in, so "$" gives "Cost ($)".
        return QStringLiteral("Cost (") + money->currencySymbol(money->viewCurrencyLabel()) + u')';
    case ProductsColumn::Selling:
        return QStringLiteral("Selling (") + money->currencySymbol(money->viewCurrencyLabel()) +
               u')';
    case ProductsColumn::Native:
        return money->nativeSellingHeaderLabel();
    case ProductsColumn::Category:
        return QStringLiteral("Category");
    case ProductsColumn::Base:
        return QStringLiteral("Base");
    case ProductsColumn::Min:
        return QStringLiteral("Min");
    case ProductsColumn::Reorder:
        return QStringLiteral("Reorder");
    case ProductsColumn::Profit:
        return QStringLiteral("Profit");
    case ProductsColumn::Margin:
        return QStringLiteral("Margin");
    case ProductsColumn::Updated:
        return QStringLiteral("Updated");
    default:
        return QString();
    }
}

} // namespace mirvanto
