/*
 * Checks a products sheet one row at a time, so a workbook can be checked while it is being read.
 * Checker carries the state between rows: the first row that is not blank fixes the column
 * positions, later ones are read through RowReader and judged by checkRow, and finish hands out
 * the result. validate feeds it rows from memory, readAndValidate from the reader's row callback,
 * and both go through the same rules. Beyond the preview only failing rows are stored, so a long
 * sheet without errors takes little room in the result.
 */
#include "features/admin/products/products_import_validator.h"

#include "core/money/decimal.h"

#include <QHash>
#include <QLocale>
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

// Runs for each row of the sheet, so it looks at the characters in place instead of making trimmed
// copies, and stops at the first one that is not whitespace.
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
    // Sizes the key table and the column array. A new field goes above it and needs its key in
    // fieldKey at the same position.
    FieldCount
};

// The table has to follow the order of Field, since the enum value is the index. Two swapped keys
// would still compile but make the rules read each other's columns.
const QString &fieldKey(int field)
{
    static const QString keys[FieldCount] = {
        kCategory,         kName,     kUom,          kSellingPrice, kSku,     kBarcode,
        kLastPurchaseCost, kMinLevel, kReorderPoint, kDescription,  kIsActive};
    return keys[field];
}

// Lets text return the string as it is, sharing its data, when trimming would change nothing.
bool hasEdgeSpace(const QString &text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// A cheap test that spares the call to toLower: "pcs" passes, "Pcs" does not. Any character
// outside ASCII also gives false, which leaves the decision to the full conversion.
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
    // Holds references to the row and to the checker's column array, so it must not outlive
    // either.
    RowReader(const XlsxRow &row, const int (&columns)[FieldCount])
        : m_row(row)
        , m_columns(columns)
    {}

    // The cell of a column, when the column exists and the row reaches it and it is not empty.
    const XlsxValue *cell(int field) const
    {
        const int at = m_columns[field];
        // Covers both a column the sheet lacks (-1) and a row that ends before the column.
        if (at < 0 || at >= m_row.size()) return nullptr;
        const XlsxValue &value = m_row.at(at);
        return XlsxReader::isEmpty(value) ? nullptr : &value;
    }
    bool present(int field) const { return cell(field) != nullptr; }
    // Whether text(field) would be none or empty, without making the text.
    bool blank(int field) const
    {
        const XlsxValue *value = cell(field);
        if (!value) return true;
        const QString *t = std::get_if<QString>(value);
        if (!t) return false; // a number or a flag always has a text
        for (const QChar c : *t) {
            if (!c.isSpace()) return false;
        }
        return true;
    }

    // None means there is no cell, while a text of only spaces becomes an empty string. The rules
    // for category, name and uom treat both as empty.
    std::optional<QString> text(int field) const
    {
        const XlsxValue *value = cell(field);
        if (!value) return std::nullopt;
        if (const QString *t = std::get_if<QString>(value))
            return hasEdgeSpace(*t) ? t->trimmed() : *t;
        return XlsxReader::textOf(*value);
    }

    // A numeric cell is converted directly; a text is trimmed and parsed with its commas stripped,
    // so "1,250.50" reads as 1250.50. A missing cell and an unreadable text both give none, and
    // checkRow separates them with present.
    std::optional<Decimal> number(int field) const
    {
        const XlsxValue *value = cell(field);
        if (!value) return std::nullopt;
        if (const double *n = std::get_if<double>(value)) return Decimal::fromDouble(*n);
        const QString s = XlsxReader::textOf(*value).trimmed();
        if (s.isEmpty()) return std::nullopt;
        return Decimal::parse(s, Decimal::Commas::Strip);
    }

    // A boolean cell is taken as it is, other cells by their text without regard to case: "YES" is
    // true and "Inactive" is false. "maybe" gives none, which checkRow reports because the cell is
    // present.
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

// This order is also the column order of the template. The check itself finds columns by key, so a
// picked sheet may arrange them differently.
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

// Keeps a message short however many odd headers a sheet has. If kListedNames were 5, eight names
// would show the first five followed by "and 3 more".
QString ProductsImportValidator::shortList(const QStringList &names)
{
    QStringList shown;
    const qsizetype count = std::min<qsizetype>(names.size(), kListedNames);
    shown.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = names.at(i);
        // The ellipsis takes the last place, so a shortened name is exactly kNameChars long.
        shown.push_back(name.size() > kNameChars ? name.left(kNameChars - 1) + QChar(0x2026)
                                                 : name);
    }
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > count) text += QStringLiteral(" and %1 more").arg(names.size() - count);
    return text;
}

// Applied to each header cell before it is compared, so " Min   Level " matches min_level.
QString ProductsImportValidator::normalizeHeader(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString key = text.trimmed().toLower();
    key.replace(spaces, QStringLiteral("_"));
    return key;
}

// Checks a sheet one row at a time, keeping the first rows whole for the preview and, past
// them, only the numbers and errors of the rows that failed.
class ProductsImportValidator::Checker
{
public:
    explicit Checker(bool canViewCost)
        : m_canViewCost(canViewCost)
        , m_allowed(allowedUnits().join(QStringLiteral(", ")))
    {}

    // False once the sheet has more data rows than an import takes.
    bool add(const XlsxRow &row)
    {
        // Blank rows are passed over before the header as well as between data rows, and do not
        // count towards kMaxRows.
        if (isBlankRow(row)) return true;
        if (!m_haveHeader) {
            readHeader(row);
            return true;
        }
        // Tested before the count goes up, so exactly kMaxRows data rows are accepted and the next
        // one sets the error. What was checked up to then stays in the result.
        if (m_check.rowCount == kMaxRows) {
            m_check.error = QStringLiteral("The sheet has more than %1 rows. Split it into "
                                           "files of at most %1 rows each.")
                                .arg(QLocale::system().toString(kMaxRows));
            return false;
        }
        ++m_check.rowCount;
        // Each data row is stored until rows holds kPreviewRows of them, so this is true for
        // exactly that many rows from the top, with or without errors.
        const bool preview = m_check.rows.size() < kPreviewRows;
        // The header counts as row 1, so the first data row is number 2. Blank rows are not
        // counted.
        ProductImportRow checked = checkRow(row, m_check.rowCount + 1, preview);
        m_check.totalErrors += int(checked.errors.size());
        if (!checked.errors.isEmpty()) ++m_check.rowsWithErrors;
        if (preview) {
            m_check.rows.push_back(std::move(checked));
        } else if (!checked.errors.isEmpty()) {
            // The unit and the numbers were read for the rules; they are dropped here because only
            // the errors are kept.
            checked.values = {};
            m_check.rows.push_back(std::move(checked));
        }
        return true;
    }

    // Moves the result out, so it must be the last call on a checker. A sheet with a header but no
    // data rows gets no error here and is told by a rowCount of 0.
    ProductImportCheck finish()
    {
        if (!m_haveHeader && !m_check.error)
            m_check.error =
                QStringLiteral("The sheet has no data. Add a header and at least one row.");
        return std::move(m_check);
    }

private:
    void readHeader(const XlsxRow &row)
    {
        // Set even when required columns are missing, so the next row is judged as data and not
        // taken for another header.
        m_haveHeader = true;
        QStringList header;
        header.reserve(row.size());
        for (const XlsxValue &cell : row)
            header.push_back(normalizeHeader(XlsxReader::textOf(cell)));

        const QStringList known = allHeaders(m_canViewCost);
        QStringList missing;
        for (const QString &key : requiredHeaders()) {
            if (!header.contains(key)) missing.push_back(key);
        }
        QStringList unknown;
        for (const QString &key : header) {
            if (key.isEmpty() || known.contains(key)) continue;
            // This column has a message of its own below and would otherwise be listed as unknown
            // as well.
            if (!m_canViewCost && key == kLastPurchaseCost) continue;
            unknown.push_back(key);
        }
        if (!missing.isEmpty())
            m_check.issues.push_back(QStringLiteral("Missing columns: ") + shortList(missing));
        if (!unknown.isEmpty())
            m_check.issues.push_back(QStringLiteral("Unknown columns: ") + shortList(unknown));
        if (!m_canViewCost && header.contains(kLastPurchaseCost))
            m_check.issues.push_back(QStringLiteral(
                "Column last_purchase_cost requires cost permission. Remove it before uploading."));

        // A key that occurs twice reads its last place.
        for (int f = 0; f < FieldCount; ++f)
            m_columns[f] = int(header.lastIndexOf(fieldKey(f)));
        // Assigning is enough, as the header comes before any data row. Row errors are added on
        // top: two header problems and three row errors make 5.
        m_check.totalErrors = int(m_check.issues.size());
    }

    // The values of a row and the rules it fails. Past the preview only the errors are kept,
    // so the texts no rule reads are left unread there.
    ProductImportRow checkRow(const XlsxRow &cells, int rowNumber, bool withValues) const
    {
        const RowReader read(cells, m_columns);
        ProductImportRow row;
        row.rowNumber = rowNumber;
        ProductImportValues &v = row.values;
        if (withValues) {
            v.category = read.text(Category);
            v.name = read.text(Name);
        }
        // Read in both modes, like the numbers and the flag, because the rules below depend on the
        // values.
        v.uom = read.text(Uom);
        // Units are compared in lower case, so "PCS" passes as pcs and is also kept that way in
        // the preview.
        if (v.uom && !isAsciiLower(*v.uom)) v.uom = v.uom->toLower();
        v.sellingPrice = read.number(SellingPrice);
        if (withValues) {
            v.sku = read.text(Sku);
            v.barcode = read.text(Barcode);
        }
        if (m_canViewCost) v.lastPurchaseCost = read.number(LastPurchaseCost);
        v.minLevel = read.number(MinLevel);
        v.reorderPoint = read.number(ReorderPoint);
        if (withValues) v.description = read.text(Description);
        v.isActive = read.flag(IsActive);

        QStringList &errors = row.errors;
        // Both branches answer the same question. Without values the text was not read, so blank
        // looks at the cell directly.
        if (withValues ? (!v.category || v.category->isEmpty()) : read.blank(Category))
            errors.push_back(QStringLiteral("category is empty"));
        if (withValues ? (!v.name || v.name->isEmpty()) : read.blank(Name))
            errors.push_back(QStringLiteral("name is empty"));
        if (!v.uom || v.uom->isEmpty()) errors.push_back(QStringLiteral("uom is empty"));
        if (!v.sellingPrice) errors.push_back(QStringLiteral("selling_price must be a number"));
        // The test for an empty unit avoids a second error for a cell already reported as empty.
        if (v.uom && !v.uom->isEmpty() && !allowedUnits().contains(*v.uom))
            errors.push_back(QStringLiteral("uom (") + *v.uom +
                             QStringLiteral(") is invalid. Allowed: ") + m_allowed);
        // Optional cells fail only when they hold something unreadable: an empty min_level passes,
        // "abc" does not. Without the cost permission the cost cells are not read at all, and the
        // header message stands alone.
        if (m_canViewCost && read.present(LastPurchaseCost) && !v.lastPurchaseCost)
            errors.push_back(QStringLiteral("last_purchase_cost must be a number"));
        if (read.present(MinLevel) && !v.minLevel)
            errors.push_back(QStringLiteral("min_level must be a number"));
        if (read.present(ReorderPoint) && !v.reorderPoint)
            errors.push_back(QStringLiteral("reorder_point must be a number"));
        if (read.present(IsActive) && !v.isActive)
            errors.push_back(QStringLiteral("is_active must be true/false/1/0/yes/no"));
        return row;
    }

    bool m_canViewCost;
    QString m_allowed;
    bool m_haveHeader = false;
    // Filled by readHeader and without usable values before that, so checkRow may run only once
    // the header is known; add keeps this order.
    int m_columns[FieldCount];
    ProductImportCheck m_check;
};

ProductImportCheck ProductsImportValidator::validate(const QList<XlsxRow> &rows, bool canViewCost)
{
    Checker checker(canViewCost);
    for (const XlsxRow &row : rows) {
        if (!checker.add(row)) break;
    }
    return checker.finish();
}

QList<XlsxRow> ProductsImportValidator::readFirstSheet(const QByteArray &workbook)
{
    const XlsxReader reader(workbook);
    // A workbook without sheets gives an empty list, which validate reports as having no data.
    if (reader.sheetCount() == 0) return {};
    return reader.readSheet(0);
}

ProductImportCheck ProductsImportValidator::readAndValidate(const QByteArray &workbook,
                                                            bool canViewCost,
                                                            XlsxReadControl *control)
{
    try {
        const XlsxReader reader(workbook, control);
        Checker checker(canViewCost);
        // The callback passes the result of add back to the reader, so the row limit can end the
        // reading early. Without a sheet nothing is added, and finish reports that there is no
        // data.
        if (reader.sheetCount() > 0)
            reader.readSheetRows(0, [&checker](int, XlsxRow &row) { return checker.add(row); });
        return checker.finish();
    } catch (const XlsxCancelled &) {
        ProductImportCheck check;
        // Marks a cancelled read apart from a failed one, so that a caller can tell them apart
        // without comparing texts.
        check.cancelled = true;
        check.error = XlsxCancelled().message();
        return check;
    } catch (const std::exception &e) {
        // Starts from an empty result, so rows checked before the exception are not shown as if
        // the sheet had been read to its end.
        ProductImportCheck check;
        check.error = QStringLiteral("Excel read failed: ") + QString::fromUtf8(e.what());
        return check;
    }
}

} // namespace mirvanto
