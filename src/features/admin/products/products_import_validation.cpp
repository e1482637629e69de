/*
 * Checks a products sheet that is already in memory as a list of rows. validate drops blank rows,
 * takes the first one left as the header, maps its keys to column positions and reads the later
 * rows through RowReader, collecting values and rule failures side by side. Header problems go to
 * issues and do not stop the row checks, while a sheet without data sets error and ends the check.
 * readAndValidate puts the reading of the workbook in front and turns exceptions into the same
 * result type.
 */
#include "features/admin/products/products_import_validation.h"

#include "core/utils/number_format.h"

#include <QHash>
#include <QRegularExpression>

namespace mirvanto {

using namespace Qt::StringLiterals;

namespace {

const QString kCategory = u"category"_s;
const QString kName = u"name"_s;
const QString kUom = u"uom"_s;
const QString kSellingPrice = u"selling_price"_s;
const QString kSku = u"sku"_s;
const QString kBarcode = u"barcode"_s;
const QString kLastPurchaseCost = u"last_purchase_cost"_s;
const QString kMinLevel = u"min_level"_s;
const QString kReorderPoint = u"reorder_point"_s;
const QString kDescription = u"description"_s;
const QString kIsActive = u"is_active"_s;

// A row without cells counts as blank, and so does one whose cell texts are all whitespace.
bool isBlankRow(const XlsxRow &row)
{
    for (const XlsxValue &cell : row) {
        if (!XlsxReader::textOf(cell).trimmed().isEmpty()) return false;
    }
    return true;
}

// Reads the cells of one row by column key.
class RowReader
{
public:
    // Keeps references only, so the row and the column map must outlive the reader. validate makes
    // a new reader for each row inside its loop.
    RowReader(const XlsxRow &row, const QHash<QString, int> &columns)
        : m_row(row)
        , m_columns(columns)
    {}

    // The cell of a column, when the column exists and the row reaches it and it is not empty.
    const XlsxValue *cell(const QString &key) const
    {
        const auto it = m_columns.constFind(key);
        if (it == m_columns.constEnd() || *it >= m_row.size()) return nullptr;
        const XlsxValue &value = m_row.at(*it);
        return XlsxReader::isEmpty(value) ? nullptr : &value;
    }
    bool present(const QString &key) const { return cell(key) != nullptr; }

    // None means that cell found nothing to read. A text made only of spaces can still come back
    // as an empty string, so the rules for required fields test for both.
    std::optional<QString> text(const QString &key) const
    {
        const XlsxValue *value = cell(key);
        if (!value) return std::nullopt;
        return XlsxReader::textOf(*value).trimmed();
    }

    std::optional<double> number(const QString &key) const
    {
        const XlsxValue *value = cell(key);
        if (!value) return std::nullopt;
        if (const double *n = std::get_if<double>(value)) return *n;
        QString s = XlsxReader::textOf(*value).trimmed();
        if (s.isEmpty()) return std::nullopt;
        // Commas are taken out wherever they stand, so 1,250.5 is parsed as 1250.5.
        s.remove(u',');
        return NumberFormat::parseDecimal(s);
    }

    // An unknown word gives none, just like a missing cell. validate tells the two apart with
    // present and reports only the first.
    std::optional<bool> flag(const QString &key) const
    {
        const auto s = text(key);
        if (!s) return std::nullopt;
        const QString word = s->toLower();
        static const QStringList yes{u"1"_s, u"true"_s, u"yes"_s, u"active"_s};
        static const QStringList no{u"0"_s, u"false"_s, u"no"_s, u"inactive"_s};
        if (yes.contains(word)) return true;
        if (no.contains(word)) return false;
        return std::nullopt;
    }

private:
    const XlsxRow &m_row;
    const QHash<QString, int> &m_columns;
};

} // namespace

// Looks at the rows alone; header problems in issues do not count here.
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
    static const QStringList units{u"pcs"_s,  u"unit"_s,   u"box"_s,
                                   u"pack"_s, u"carton"_s, u"dozen"_s};
    return units;
}

// Headers are matched only in this form: " Selling  Price " becomes selling_price, as a whole run
// of whitespace turns into one underscore.
QString ProductsImportValidator::normalizeHeader(const QString &text)
{
    static const QRegularExpression spaces(u"\\s+"_s);
    QString key = text.trimmed().toLower();
    key.replace(spaces, u"_"_s);
    return key;
}

ProductImportCheck ProductsImportValidator::validate(const QList<XlsxRow> &matrix, bool canViewCost)
{
    ProductImportCheck check;
    // Pointers spare a copy of each row. They stay valid because matrix is not changed during the
    // call.
    QList<const XlsxRow *> rows;
    rows.reserve(matrix.size());
    for (const XlsxRow &row : matrix) {
        if (!isBlankRow(row)) rows.push_back(&row);
    }
    if (rows.isEmpty()) {
        check.error = u"The sheet has no data. Add a header and at least one row."_s;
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
        // The cost column gets its own message below. allHeaders leaves it out for this user, so
        // without this line it would be reported as unknown too.
        if (!canViewCost && key == kLastPurchaseCost) continue;
        unknown.push_back(key);
    }
    if (!missing.isEmpty()) check.issues.push_back(u"Missing columns: "_s + missing.join(u", "_s));
    if (!unknown.isEmpty()) check.issues.push_back(u"Unknown columns: "_s + unknown.join(u", "_s));
    if (!canViewCost && header.contains(kLastPurchaseCost))
        check.issues.push_back(
            u"Column last_purchase_cost requires cost permission. Remove it before uploading."_s);

    QHash<QString, int> columns;
    for (int i = 0; i < header.size(); ++i) {
        // insert replaces an earlier entry, so of two columns with the same key the later one is
        // read. Columns without a header are left out and their cells are never looked at.
        if (!header.at(i).isEmpty()) columns.insert(header.at(i), i);
    }

    // The total starts with the header problems and grows by the errors of each row: one unknown
    // column and two bad cells make 3.
    check.totalErrors = int(check.issues.size());
    const QString allowed = allowedUnits().join(u", "_s);
    check.rows.reserve(rows.size() - 1);
    for (int i = 1; i < rows.size(); ++i) {
        const RowReader read(*rows.at(i), columns);
        ProductImportRow row;
        // The header is row 1 and the first data row is 2, counted over the rows that are not
        // blank.
        row.rowNumber = i + 1;
        ProductImportValues &v = row.values;
        v.category = read.text(kCategory);
        v.name = read.text(kName);
        v.uom = read.text(kUom);
        if (v.uom) v.uom = v.uom->toLower();
        v.sellingPrice = read.number(kSellingPrice);
        v.sku = read.text(kSku);
        v.barcode = read.text(kBarcode);
        if (canViewCost) v.lastPurchaseCost = read.number(kLastPurchaseCost);
        v.minLevel = read.number(kMinLevel);
        v.reorderPoint = read.number(kReorderPoint);
        v.description = read.text(kDescription);
        v.isActive = read.flag(kIsActive);

        QStringList &errors = row.errors;
        if (!v.category || v.category->isEmpty()) errors.push_back(u"category is empty"_s);
        if (!v.name || v.name->isEmpty()) errors.push_back(u"name is empty"_s);
        if (!v.uom || v.uom->isEmpty()) errors.push_back(u"uom is empty"_s);
        // The price is required, so a missing cell and an unreadable one fail alike.
        if (!v.sellingPrice) errors.push_back(u"selling_price must be a number"_s);
        if (v.uom && !v.uom->isEmpty() && !allowedUnits().contains(*v.uom))
            errors.push_back(u"uom ("_s + *v.uom + u") is invalid. Allowed: "_s + allowed);
        // An optional cell may be absent, in which case present is false and nothing is reported.
        // Only content that could not be read as a number, such as "abc", is an error. The next
        // three rules work the same way.
        if (canViewCost && read.present(kLastPurchaseCost) && !v.lastPurchaseCost)
            errors.push_back(u"last_purchase_cost must be a number"_s);
        if (read.present(kMinLevel) && !v.minLevel)
            errors.push_back(u"min_level must be a number"_s);
        if (read.present(kReorderPoint) && !v.reorderPoint)
            errors.push_back(u"reorder_point must be a number"_s);
        if (read.present(kIsActive) && !v.isActive)
            errors.push_back(u"is_active must be true/false/1/0/yes/no"_s);

        check.totalErrors += int(errors.size());
        check.rows.push_back(std::move(row));
    }
    return check;
}

QList<XlsxRow> ProductsImportValidator::readFirstSheet(const QByteArray &workbook)
{
    const XlsxReader reader(workbook);
    // An empty list makes validate report a sheet without data.
    if (reader.sheetCount() == 0) return {};
    return reader.readSheet(0);
}

ProductImportCheck ProductsImportValidator::readAndValidate(const QByteArray &workbook,
                                                            bool canViewCost)
{
    // Reading and checking both run inside the try, so a standard exception from either reaches
    // the caller as the error text of an otherwise empty result.
    try {
        return validate(readFirstSheet(workbook), canViewCost);
    } catch (const std::exception &e) {
        ProductImportCheck check;
        check.error = u"Excel read failed: "_s + QString::fromUtf8(e.what());
        return check;
    }
}

} // namespace mirvanto
