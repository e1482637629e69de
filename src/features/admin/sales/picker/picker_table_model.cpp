/*
 * Serves JSON rows to a Qt table view, turning each visible column into text, a picture, a font or
 * an alignment. A view column number is first looked up in m_columns, and the resulting Column
 * value decides which JSON key is read and which formatter is applied. Pictures arrive later:
 * drawing an image cell asks the image cache, a miss starts a fetch, and the cache's loaded signal
 * makes the view ask again. Changes to rows or columns reset the model, while font and formatting
 * changes just repaint it.
 */
#include "features/admin/sales/picker/picker_table_model.h"

#include "core/network/image_cache.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/picker/picker_catalogue.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>

namespace mirvanto {

namespace {

constexpr int kThumb = 42;

QPixmap roundedThumb(const QImage &image)
{
    QPixmap out(kThumb, kThumb);
    // A new QPixmap has undefined content, and the area outside the rounded clip is never painted,
    // so it has to start out transparent.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kThumb, kThumb), 6, 6);
    painter.setClipPath(clip);
    // Scales until both sides cover the square, then centres it so that the overhang is cut off. A
    // 200 x 100 picture becomes 84 x 42 and is drawn at x = (42 - 84) / 2 = -21.
    const QImage scaled =
        image.scaled(kThumb, kThumb, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((kThumb - scaled.width()) / 2, (kThumb - scaled.height()) / 2),
                      scaled);
    return out;
}

} // namespace

PickerTableModel::PickerTableModel(Formatters formatters, QObject *parent)
    : QAbstractTableModel(parent)
    , m_formatters(std::move(formatters))
{
    // The handler does not look at which picture arrived, so it repaints the whole image column.
    // If the column is hidden or there are no rows, there is no valid index range to report and
    // nothing is emitted.
    connect(&ImageCache::instance(), &ImageCache::loaded, this, [this] {
        const int column = columnOf(Column::Image);
        if (column >= 0 && !m_rows.isEmpty())
            Q_EMIT dataChanged(index(0, column), index(int(m_rows.size()) - 1, column),
                               {Qt::DecorationRole});
    });
}

void PickerTableModel::setRows(const QList<QJsonObject> &rows)
{
    // m_requested survives the reset, so pictures already asked for are not fetched again when the
    // rows change.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void PickerTableModel::setColumns(const QList<Column> &columns)
{
    // A reset makes attached views drop their selection and current cell, so an unchanged column
    // list must not cause one.
    if (columns == m_columns) return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void PickerTableModel::setFonts(const QFont &cell, const QFont &heading)
{
    m_cellFont = cell;
    m_headingFont = heading;
    refresh();
    // The last section is held at 0 when there are no columns, which avoids reporting -1.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, std::max(0, int(m_columns.size()) - 1));
}

void PickerTableModel::refresh()
{
    // With no rows or no columns the bottom right index would be invalid.
    if (m_rows.isEmpty() || m_columns.isEmpty()) return;
    Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
}

QString PickerTableModel::heading(Column column)
{
    switch (column) {
    case Column::Image:
        return QStringLiteral("Image");
    case Column::Name:
        return QStringLiteral("Product Name");
    case Column::OnHand:
        return QStringLiteral("On Hand");
    case Column::Sku:
        return QStringLiteral("SKU");
    case Column::Barcode:
        return QStringLiteral("BARCODE");
    case Column::Category:
        return QStringLiteral("Category");
    case Column::Cost:
        return QStringLiteral("Cost Price");
    case Column::Selling:
        return QStringLiteral("Selling Price");
    case Column::ServiceName:
        return QStringLiteral("Name");
    case Column::Code:
        return QStringLiteral("Code");
    case Column::BasePrice:
        return QStringLiteral("Base Price");
    }
    return {};
}

// Takes a Column value and not a position, so it also answers for columns that are not shown. The
// price and quantity formatters must be set, because calling an empty std::function throws; only
// imageUrl may be left empty.
QString PickerTableModel::cellText(int row, Column column) const
{
    if (row < 0 || row >= m_rows.size()) return {};
    const QJsonObject &r = m_rows.at(row);
    const auto text = [&r](const char *key) {
        return lenient::toString(r.value(QLatin1String(key)));
    };
    switch (column) {
    case Column::Image:
        return {};
    case Column::Name:
    case Column::ServiceName:
        return text("name");
    case Column::OnHand:
        return m_formatters.quantity(r.value(QStringLiteral("balance")));
    case Column::Sku:
        return text("sku");
    case Column::Barcode:
        return text("barcode");
    case Column::Code:
        return text("code");
    case Column::Category:
        return PickerCatalogue::displayCategory(r);
    case Column::Cost:
        return m_formatters.price(r.value(QStringLiteral("standing_raw")));
    case Column::Selling:
        return m_formatters.price(r.value(QStringLiteral("selling_raw")));
    case Column::BasePrice: {
        QJsonValue price = r.value(QStringLiteral("base_price_raw"));
        // Falls back to the selling price only when the key is absent. A base price that is
        // present but null goes to the formatter as null.
        if (price.isUndefined()) price = r.value(QStringLiteral("selling_raw"));
        return m_formatters.price(price);
    }
    }
    return {};
}

int PickerTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so Qt expects 0 for any valid parent.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PickerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Returns the thumbnail if the cache already has the picture, otherwise an empty value after
// starting a fetch. m_requested limits this to one fetch per URL for the life of the model, so
// repeated painting does not send repeated requests, and a URL that failed is not tried again.
QVariant PickerTableModel::image(int row) const
{
    const QString url = m_formatters.imageUrl ? m_formatters.imageUrl(m_rows.at(row)) : QString();
    if (url.isEmpty()) return {};
    const QUrl address(url);
    // Asks for twice the drawn size, 84 x 84, which roundedThumb() then scales down smoothly.
    const QSize decode(kThumb * 2, kThumb * 2);
    const QImage cached = ImageCache::instance().cached(address, decode);
    if (!cached.isNull()) return roundedThumb(cached);
    if (!m_requested.contains(url)) {
        m_requested.insert(url);
        // The callback is empty because the loaded signal connected in the constructor does the
        // repaint. The cast is needed because views reach this code through the const data().
        ImageCache::instance().fetch(address, decode, const_cast<PickerTableModel *>(this),
                                     [](const QImage &) {});
    }
    return {};
}

QVariant PickerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const Column column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), column);
    case Qt::ToolTipRole:
        // Repeats the cell text so that it can be read in full when the column is too narrow.
        return column == Column::Image ? QVariant() : QVariant(cellText(index.row(), column));
    case Qt::DecorationRole:
        return column == Column::Image ? image(index.row()) : QVariant();
    case Qt::FontRole:
        return m_cellFont;
    case Qt::TextAlignmentRole:
        // Quantities and prices align right so that their digits line up.
        if (column == Column::OnHand || column == Column::Cost || column == Column::Selling ||
            column == Column::BasePrice)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant PickerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::DisplayRole) return heading(m_columns.at(section));
    if (role == Qt::FontRole) return m_headingFont;
    return {};
}

} // namespace mirvanto
