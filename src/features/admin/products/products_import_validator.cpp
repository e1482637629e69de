#include "features/admin/products/products_import_validator.h"

#include "core/utils/number_format.h"

#include <QHash>
#include <QRegularExpression>

namespace mirvanto {

namespace {

const QString kCategory = QStringLiteral("category");
const QString kName = QStringLiteral("name");
const QString kUom = QStringLiteral("uom");
const QString kSellingPrice = QStringLiteral("selling_price");
const QString kSku = QStringLiteral("sku");
const QString kBarcode = QStringLiteral("barcode");
const QString kLastPurchaseCost = QStringLiteral("last_purchase_cost");
const QString kMinLevel = QStringLiteral("min_level");
const QString kReorderPoint = QStringLiteral("reorder_point");
const QString kDescription = QStringLiteral("description");
const QString kIsActive = QStringLiteral("is_active");

bool isBlankRow(const XlsxRow &row)
{
    for (const XlsxValue &cell : row) {
        if (const auto *text = std::get_if<QString>(&cell)) {
            for (const QChar c : *text) {
                if (!c.isSpace()) return false;
            }
        } else if (!XlsxReader::isEmpty(cell)) {
            return false; // a number or a flag
        }
    }
    return true;
}

// The columns a row is read by, as positions in the row (-1: the sheet has no such column).
enum Field {
    Category,
    Name,
    Uom,
    SellingPrice,
    Sku,
    Barcode,
    LastPurchaseCost,
    MinLevel,
    ReorderPoint,
    Description,
    IsActive,
    FieldCount
};

const QString &fieldKey(int field)
{
    static const QString keys[FieldCount] = {
        kCategory,         kName,     kUom,          kSellingPrice, kSku,     kBarcode,
        kLastPurchaseCost, kMinLevel, kReorderPoint, kDescription,  kIsActive};
    return keys[field];
}

bool hasEdgeSpace(const QString &text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

bool isAsciiLower(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') return false;
        if (c.unicode() > 127) return false;
    }
    return true;
}

// Reads the cells of one row.
class RowReader
{
public:
    RowReader(const XlsxRow &row, const int (&columns)[FieldCount])
        : m_row(row)
        , m_columns(columns)
    {}

    // The cell of a column, when the column exists and the row reaches it and it is not empty.
    const XlsxValue *cell(int field) const
    {
        const int at = m_columns[field];
        if (at < 0 || at >= m_row.size()) return nullptr;
        const XlsxValue &value = m_row.at(at);
        return XlsxReader::isEmpty(value) ? nullptr : &value;
    }
    bool present(int field) const { return cell(field) != nullptr; }

    std::optional<QString> text(int field) const
    {
        const XlsxValue *value = cell(field);
        if (!value) return std::nullopt;
        if (const QString *t = std::get_if<QString>(value))
            return hasEdgeSpace(*t) ? t->trimmed() : *t;
        return XlsxReader::textOf(*value);
    }

    std::optional<double> number(int field) const
    {
        const XlsxValue *value = cell(field);
        if (!value) return std::nullopt;
        if (const double *n = std::get_if<double>(value)) return *n;
        QString s = XlsxReader::textOf(*value).trimmed();
        if (s.isEmpty()) return std::nullopt;
        if (s.contains(u',')) s.remove(u',');
        return NumberFormat::parseDecimal(s);
    }

    std::optional<bool> flag(int field) const
    {
        const XlsxValue *value = cell(field);
        if (!value) return std::nullopt;
        if (const bool *b = std::get_if<bool>(value)) return *b;
        const QString s = XlsxReader::textOf(*value);
        const QStringView word = QStringView(s).trimmed();
        for (const char *yes : {"1", "true", "yes", "active"}) {
            if (word.compare(QLatin1StringView(yes), Qt::CaseInsensitive) == 0) return true;
        }
        for (const char *no : {"0", "false", "no", "inactive"}) {
            if (word.compare(QLatin1StringView(no), Qt::CaseInsensitive) == 0) return false;
        }
        return std::nullopt;
    }

private:
    const XlsxRow &m_row;
    const int (&m_columns)[FieldCount];
};

} // namespace

bool ProductImportCheck::hasRowErrors() const
{
    for (const ProductImportRow &row : rows) {
        if (!row.errors.isEmpty()) return true;
    }
    return false;
}

const QStringList &ProductsImportValidator::requiredHeaders()
{
    static const QStringList headers{kCategory, kName, kUom, kSellingPrice};
    return headers;
}

QStringList ProductsImportValidator::optionalHeaders(bool canViewCost)
{
    QStringList headers{kSku, kBarcode};
    if (canViewCost) headers.push_back(kLastPurchaseCost);
    headers << kMinLevel << kReorderPoint << kDescription << kIsActive;
    return headers;
}

QStringList ProductsImportValidator::allHeaders(bool canViewCost)
{
    return requiredHeaders() + optionalHeaders(canViewCost);
}

const QStringList &ProductsImportValidator::allowedUnits()
{
    static const QStringList units{QStringLiteral("pcs"),    QStringLiteral("unit"),
                                   QStringLiteral("box"),    QStringLiteral("pack"),
                                   QStringLiteral("carton"), QStringLiteral("dozen")};
    return units;
}

QString ProductsImportValidator::shortList(const QStringList &names)
{
    QStringList shown;
    const qsizetype count = std::min<qsizetype>(names.size(), kListedNames);
    shown.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = names.at(i);
        shown.push_back(name.size() > kNameChars ? name.left(kNameChars - 1) + QChar(0x2026)
                                                 : name);
    }
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > count)
        text += QStringLiteral(" and %1 more").arg(names.size() - count);
    return text;
}

QString ProductsImportValidator::normalizeHeader(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString key = text.trimmed().toLower();
    key.replace(spaces, QStringLiteral("_"));
    return key;
}

ProductImportCheck ProductsImportValidator::validate(const QList<XlsxRow> &matrix, bool canViewCost)
{
    ProductImportCheck check;
    QList<const XlsxRow *> rows;
    rows.reserve(matrix.size());
    for (const XlsxRow &row : matrix) {
        if (!isBlankRow(row)) rows.push_back(&row);
    }
    if (rows.isEmpty()) {
        check.error = QStringLiteral("The sheet has no data. Add a header and at least one row.");
        return check;
    }

    QStringList header;
    for (const XlsxValue &cell : *rows.first())
        header.push_back(normalizeHeader(XlsxReader::textOf(cell)));

    const QStringList known = allHeaders(canViewCost);
    QStringList missing;
    for (const QString &key : requiredHeaders()) {
        if (!header.contains(key)) missing.push_back(key);
    }
    QStringList unknown;
    for (const QString &key : header) {
        if (key.isEmpty() || known.contains(key)) continue;
        if (!canViewCost && key == kLastPurchaseCost) continue;
        unknown.push_back(key);
    }
    if (!missing.isEmpty())
        check.issues.push_back(QStringLiteral("Missing columns: ") + shortList(missing));
    if (!unknown.isEmpty())
        check.issues.push_back(QStringLiteral("Unknown columns: ") + shortList(unknown));
    if (!canViewCost && header.contains(kLastPurchaseCost))
        check.issues.push_back(QStringLiteral(
            "Column last_purchase_cost requires cost permission. Remove it before uploading."));

    // A key that occurs twice reads its last place.
    int columns[FieldCount];
    for (int f = 0; f < FieldCount; ++f)
        columns[f] = int(header.lastIndexOf(fieldKey(f)));

    check.totalErrors = int(check.issues.size());
    const QString allowed = allowedUnits().join(QStringLiteral(", "));
    check.rows.reserve(rows.size() - 1);
    for (int i = 1; i < rows.size(); ++i) {
        const RowReader read(*rows.at(i), columns);
        ProductImportRow row;
        row.rowNumber = i + 1;
        ProductImportValues &v = row.values;
        v.category = read.text(Category);
        v.name = read.text(Name);
        v.uom = read.text(Uom);
        if (v.uom && !isAsciiLower(*v.uom)) v.uom = v.uom->toLower();
        v.sellingPrice = read.number(SellingPrice);
        v.sku = read.text(Sku);
        v.barcode = read.text(Barcode);
        if (canViewCost) v.lastPurchaseCost = read.number(LastPurchaseCost);
        v.minLevel = read.number(MinLevel);
        v.reorderPoint = read.number(ReorderPoint);
        v.description = read.text(Description);
        v.isActive = read.flag(IsActive);

        QStringList &errors = row.errors;
        if (!v.category || v.category->isEmpty())
            errors.push_back(QStringLiteral("category is empty"));
        if (!v.name || v.name->isEmpty()) errors.push_back(QStringLiteral("name is empty"));
        if (!v.uom || v.uom->isEmpty()) errors.push_back(QStringLiteral("uom is empty"));
        if (!v.sellingPrice) errors.push_back(QStringLiteral("selling_price must be a number"));
        if (v.uom && !v.uom->isEmpty() && !allowedUnits().contains(*v.uom))
            errors.push_back(QStringLiteral("uom (") + *v.uom +
                             QStringLiteral(") is invalid. Allowed: ") + allowed);
        if (canViewCost && read.present(LastPurchaseCost) && !v.lastPurchaseCost)
            errors.push_back(QStringLiteral("last_purchase_cost must be a number"));
        if (read.present(MinLevel) && !v.minLevel)
            errors.push_back(QStringLiteral("min_level must be a number"));
        if (read.present(ReorderPoint) && !v.reorderPoint)
            errors.push_back(QStringLiteral("reorder_point must be a number"));
        if (read.present(IsActive) && !v.isActive)
            errors.push_back(QStringLiteral("is_active must be true/false/1/0/yes/no"));

        check.totalErrors += int(errors.size());
        check.rows.push_back(std::move(row));
    }
    return check;
}

QList<XlsxRow> ProductsImportValidator::readFirstSheet(const QByteArray &workbook)
{
    const XlsxReader reader(workbook);
    if (reader.sheetCount() == 0) return {};
    return reader.readSheet(0);
}

ProductImportCheck ProductsImportValidator::readAndValidate(const QByteArray &workbook,
                                                            bool canViewCost)
{
    try {
        return validate(readFirstSheet(workbook), canViewCost);
    } catch (const std::exception &e) {
        ProductImportCheck check;
        check.error = QStringLiteral("Excel read failed: ") + QString::fromUtf8(e.what());
        return check;
    }
}

} // namespace mirvanto
