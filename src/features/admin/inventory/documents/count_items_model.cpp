#include "features/admin/inventory/documents/count_items_model.h"

#include "core/utils/lenient.h"
#include "shared/ui/tillora_icons.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>

namespace mirvanto {

namespace {

const QColor kGreen(0xFF16A34A);
const QColor kRed(0xFFDC2626);
const QColor kAmber(0xFFF59E0B);

// A key, or a path of keys through nested objects ("product.category.name").
QJsonValue lookup(const QJsonObject &line, const QString &path)
{
    const QStringList steps = path.split(QLatin1Char('.'));
    QJsonValue at(line);
    for (const QString &step : steps) {
        if (!at.isObject()) return QJsonValue(QJsonValue::Undefined);
        const QJsonObject object = at.toObject();
        if (!object.contains(step)) return QJsonValue(QJsonValue::Undefined);
        at = object.value(step);
    }
    return at;
}

QString textField(const QJsonObject &line, const QStringList &paths)
{
    for (const QString &path : paths) {
        const QJsonValue v = lookup(line, path);
        if (v.isUndefined() || v.isNull()) continue;
        const QString text = lenient::textForm(v);
        if (!text.trimmed().isEmpty()) return text;
    }
    return {};
}

Decimal numberField(const QJsonObject &line, const QStringList &paths)
{
    for (const QString &path : paths) {
        const QJsonValue v = lookup(line, path);
        if (v.isDouble()) {
            if (const auto d = Decimal::fromJson(v)) return *d;
            continue;
        }
        if (v.isString()) {
            // A plain number only: a text with thousands separators is no number here.
            if (const auto d = Decimal::parse(v.toString().trimmed())) return *d;
        }
    }
    return Decimal();
}

Decimal orProduct(Decimal value, const Decimal &qty, const Decimal &cost)
{
    return value.isZero() ? qty * cost : value;
}

QColor signColor(const Decimal &value)
{
    if (value.isZero()) return kGreen;
    return value.isNegative() ? kRed : kAmber;
}

QString plainNumber(const Decimal &value)
{
    return value.isValid() ? value.toText() : QStringLiteral("0");
}

} // namespace

QString CountItemRow::displayName(const QString &name, const QString &category)
{
    QString out = name.trimmed();
    const qsizetype hash = out.lastIndexOf(QStringLiteral(" #"));
    if (hash >= 0) out = out.left(hash).trimmed();
    const qsizetype dash = out.lastIndexOf(QStringLiteral(" - "));
    if (dash >= 0) {
        const QString tail = out.mid(dash + 3).trimmed();
        bool lower = false;
        bool letter = false;
        for (const QChar c : tail) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) lower = true;
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                letter = true;
        }
        if (tail.compare(category.trimmed(), Qt::CaseInsensitive) == 0 || (!lower && letter))
            out = out.left(dash).trimmed();
    }
    return out;
}

CountItemRow CountItemRow::from(const QJsonObject &line, int index)
{
    CountItemRow row;
    row.raw = line;
    row.line = index;
    row.category =
        textField(line, {QStringLiteral("category_name"), QStringLiteral("product.category.name"),
                         QStringLiteral("product_data.category.name")});
    const QString name = textField(line, {QStringLiteral("product_name"),
                                          QStringLiteral("product.name"), QStringLiteral("name")});
    row.product = name.isEmpty() ? QString() : displayName(name, row.category);
    row.sku = textField(line, {QStringLiteral("product_sku"), QStringLiteral("product.sku"),
                               QStringLiteral("sku")});
    row.barcode =
        textField(line, {QStringLiteral("barcode"), QStringLiteral("bar_code"),
                         QStringLiteral("product_barcode"), QStringLiteral("product.barcode"),
                         QStringLiteral("product_data.barcode")});
    row.note = textField(line, {QStringLiteral("note")});
    row.system =
        numberField(line, {QStringLiteral("system_qty_snapshot"), QStringLiteral("system_qty"),
                           QStringLiteral("system"), QStringLiteral("snapshot")});
    row.counted = numberField(line, {QStringLiteral("qty_counted"), QStringLiteral("counted")});
    row.diff = row.counted - row.system;
    row.avgCost = numberField(line, {QStringLiteral("avg_cost"), QStringLiteral("unit_cost"),
                                     QStringLiteral("cost"), QStringLiteral("product.avg_cost"),
                                     QStringLiteral("product_data.avg_cost")});
    row.systemValue = orProduct(
        numberField(line, {QStringLiteral("system_value"), QStringLiteral("system_qty_value")}),
        row.system, row.avgCost);
    row.countedValue = orProduct(
        numberField(line, {QStringLiteral("counted_value"), QStringLiteral("qty_counted_value")}),
        row.counted, row.avgCost);
    row.diffValue = orProduct(
        numberField(line, {QStringLiteral("diff_value"), QStringLiteral("difference_value")}),
        row.diff, row.avgCost);
    row.productKey = row.product.toLower();
    row.skuKey = row.sku.toLower();
    row.barcodeKey = row.barcode.toLower();
    row.categoryKey = row.category.toLower();
    row.searchText = row.productKey + QLatin1Char(' ') + row.skuKey + QLatin1Char(' ') +
                     row.barcodeKey + QLatin1Char(' ') + row.categoryKey;
    return row;
}

CountItemsModel::CountItemsModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_money([](const Decimal &v) { return v.fixed(2); })
{}

void CountItemsModel::setLines(const QList<QJsonObject> &lines)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        m_rows.push_back(CountItemRow::from(lines.at(i), i));
    endResetModel();
}

void CountItemsModel::setMoneyText(std::function<QString(const Decimal &)> money)
{
    m_money = std::move(money);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

void CountItemsModel::setHeaders(QStringList headers)
{
    m_headers = std::move(headers);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QVariant CountItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return m_headers.value(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section >= System ? (Qt::AlignRight | Qt::AlignVCenter)
                                                     : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QString CountItemsModel::sortKey(int column)
{
    switch (column) {
    case Product:
        return QStringLiteral("product");
    case Sku:
        return QStringLiteral("sku");
    case Barcode:
        return QStringLiteral("barcode");
    case Category:
        return QStringLiteral("category");
    case System:
        return QStringLiteral("system");
    case Counted:
        return QStringLiteral("counted");
    case Diff:
        return QStringLiteral("diff");
    case AvgCost:
        return QStringLiteral("avg_cost");
    case CountedValue:
        return QStringLiteral("counted_value");
    case DiffValue:
        return QStringLiteral("diff_value");
    default:
        return {};
    }
}

int CountItemsModel::columnOfKey(const QString &key)
{
    for (int c = 0; c < ColumnCount; ++c)
        if (!key.isEmpty() && sortKey(c) == key) return c;
    return -1;
}

int CountItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CountItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CountItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const CountItemRow &row = m_rows.at(index.row());
    if (role == RowIndexRole) return index.row();
    const auto text = [](const QString &s) {
        const QString t = s.trimmed();
        return t.isEmpty() ? QStringLiteral("-") : t;
    };
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Product:
            return text(row.product);
        case Sku:
            return text(row.sku);
        case Barcode:
            return text(row.barcode);
        case Category:
            return text(row.category);
        case System:
            return plainNumber(row.system);
        case Counted:
            return plainNumber(row.counted);
        case Diff:
            return plainNumber(row.diff);
        case AvgCost:
            return m_money(row.avgCost);
        case CountedValue:
            return m_money(row.countedValue);
        case DiffValue:
            return m_money(row.diffValue);
        case Edit:
            return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Edit")) : QVariant();
        case Delete:
            return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Delete")) : QVariant();
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == Diff) return signColor(row.diff);
        if (index.column() == DiffValue) return signColor(row.diffValue);
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() >= System) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::DecorationRole) {
        if (index.column() == Edit) return TilloraIcons::icon(QStringLiteral("edit"), {}, 18);
        if (index.column() == Delete)
            return TilloraIcons::icon(QStringLiteral("delete"), QColor(0xFFDC2626), 18);
    }
    if (role == Qt::FontRole && index.column() == Product) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

CountItemsProxy::CountItemsProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

const CountItemRow &CountItemsProxy::rowAt(int sourceRow) const
{
    return static_cast<const CountItemsModel *>(sourceModel())->rows().at(sourceRow);
}

void CountItemsProxy::setQuery(const QString &text)
{
    m_query = text.trimmed().toLower();
    invalidateFilter();
    sort(0);
}

void CountItemsProxy::setSortKey(const QString &key, bool ascending)
{
    static const QHash<QString, Key> keys{{QStringLiteral("sku"), Key::Sku},
                                          {QStringLiteral("barcode"), Key::Barcode},
                                          {QStringLiteral("category"), Key::Category},
                                          {QStringLiteral("system"), Key::System},
                                          {QStringLiteral("counted"), Key::Counted},
                                          {QStringLiteral("diff"), Key::Diff},
                                          {QStringLiteral("avg_cost"), Key::AvgCost},
                                          {QStringLiteral("system_value"), Key::SystemValue},
                                          {QStringLiteral("counted_value"), Key::CountedValue},
                                          {QStringLiteral("diff_value"), Key::DiffValue}};
    m_key = key;
    m_sortBy = keys.value(key, Key::Product);
    m_ascending = ascending;
    invalidate();
    sort(0);
}

bool CountItemsProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return m_query.isEmpty() || rowAt(sourceRow).searchText.contains(m_query);
}

bool CountItemsProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const CountItemRow &a = rowAt(left.row());
    const CountItemRow &b = rowAt(right.row());
    const auto compareNumbers = [](const Decimal &x, const Decimal &y) {
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    int order = 0;
    switch (m_sortBy) {
    case Key::System:
        order = compareNumbers(a.system, b.system);
        break;
    case Key::Counted:
        order = compareNumbers(a.counted, b.counted);
        break;
    case Key::Diff:
        order = compareNumbers(a.diff, b.diff);
        break;
    case Key::AvgCost:
        order = compareNumbers(a.avgCost, b.avgCost);
        break;
    case Key::SystemValue:
        order = compareNumbers(a.systemValue, b.systemValue);
        break;
    case Key::CountedValue:
        order = compareNumbers(a.countedValue, b.countedValue);
        break;
    case Key::DiffValue:
        order = compareNumbers(a.diffValue, b.diffValue);
        break;
    case Key::Sku:
        order = a.skuKey.compare(b.skuKey);
        break;
    case Key::Barcode:
        order = a.barcodeKey.compare(b.barcodeKey);
        break;
    case Key::Category:
        order = a.categoryKey.compare(b.categoryKey);
        break;
    case Key::Product:
        order = a.productKey.compare(b.productKey);
        break;
    }
    if (order == 0) order = a.productKey.compare(b.productKey);
    if (order == 0) order = a.line < b.line ? -1 : (a.line > b.line ? 1 : 0);
    // The proxy sorts ascending; descending reverses both the key and the tie-break.
    return m_ascending ? order < 0 : order > 0;
}

QList<const CountItemRow *> CountItemsProxy::viewRows() const
{
    QList<const CountItemRow *> out;
    out.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        out.push_back(&rowAt(mapToSource(index(r, 0)).row()));
    return out;
}

CountItemsPage::CountItemsPage(QObject *parent)
    : QAbstractProxyModel(parent)
{}

void CountItemsPage::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { reset(); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &) {
                    if (rowCount() > 0)
                        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
                });
    }
    endResetModel();
}

void CountItemsPage::reset()
{
    beginResetModel();
    clamp();
    endResetModel();
    Q_EMIT pagingChanged();
}

void CountItemsPage::clamp()
{
    if (m_page < 0) m_page = 0;
    if (m_page >= pageCount()) m_page = pageCount() - 1;
}

void CountItemsPage::setRowsPerPage(int rows)
{
    m_size = rows;
    m_page = 0;
    reset();
}

void CountItemsPage::setPageIndex(int index)
{
    m_page = index;
    reset();
}

int CountItemsPage::viewCount() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

int CountItemsPage::pageCount() const
{
    if (m_size < 1) return 1;
    return qMax(1, (viewCount() + m_size - 1) / m_size);
}

QString CountItemsPage::rangeLabel() const
{
    const int total = viewCount();
    if (total == 0) return QStringLiteral("0 of 0");
    const int first = m_size < 1 ? 0 : m_page * m_size;
    return QStringLiteral("%1-%2 of %3").arg(first + 1).arg(first + rowCount()).arg(total);
}

QModelIndex CountItemsPage::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex CountItemsPage::parent(const QModelIndex &) const
{
    return {};
}

int CountItemsPage::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel()) return 0;
    if (m_size < 1) return viewCount();
    const int start = m_page * m_size;
    if (start >= viewCount()) return 0;
    return qMin(m_size, viewCount() - start);
}

int CountItemsPage::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex CountItemsPage::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel()) return {};
    const int start = m_size < 1 ? 0 : m_page * m_size;
    return sourceModel()->index(start + proxyIndex.row(), proxyIndex.column());
}

QVariant CountItemsPage::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel()) return {};
    return sourceModel()->headerData(section, orientation, role);
}

QModelIndex CountItemsPage::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid()) return {};
    const int start = m_size < 1 ? 0 : m_page * m_size;
    const int row = sourceIndex.row() - start;
    if (row < 0 || row >= rowCount()) return {};
    return createIndex(row, sourceIndex.column());
}

} // namespace mirvanto
