#pragma once

#include "core/money/decimal.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// The values of one import row as the preview reads them: texts trimmed (uom lower-cased),
// numbers read with "," as a thousands separator, is_active from the yes and no words. A value
// is none when its cell is absent, or (numbers and flags) when it cannot be read as one.
struct ProductImportValues
{
    std::optional<QString> category;
    std::optional<QString> name;
    std::optional<QString> uom;
    std::optional<Decimal> sellingPrice;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<Decimal> lastPurchaseCost; // read only with the cost permission
    std::optional<Decimal> minLevel;
    std::optional<Decimal> reorderPoint;
    std::optional<QString> description;
    std::optional<bool> isActive;
};

struct ProductImportRow
{
    // The row's place among the sheet's non-blank rows, the header being 1.
    int rowNumber = 0;
    ProductImportValues values;
    // The failed row rules, in rule order.
    QStringList errors;
};

// What the client-side check of an import workbook found.
struct ProductImportCheck
{
    // The first ProductsImportValidator::kPreviewRows data rows whole, then only the rows
    // with errors, and of those only their numbers and errors (no values).
    QList<ProductImportRow> rows;
    // Every data row of the sheet.
    int rowCount = 0;
    int rowsWithErrors = 0;
    // Header problems ("Missing columns: ...", "Unknown columns: ...", the cost permission).
    QStringList issues;
    // Header problems plus every row error.
    int totalErrors = 0;
    // Set when the file could not be checked at all (unreadable, no data, too many rows).
    std::optional<QString> error;
    // The read was stopped through its XlsxReadControl.
    bool cancelled = false;

    bool hasRowErrors() const { return rowsWithErrors > 0; }
    // Nothing stands in the way of an upload.
    bool isClean() const { return !error && issues.isEmpty() && !hasRowErrors(); }
};

// The client-side reading and checking of the products import workbook: the first sheet's
// header row against the known columns, then every data row against fixed rules. The server
// imports the file itself; this only tells the user what it would refuse.
class ProductsImportValidator
{
public:
    ProductsImportValidator() = delete;

    // category, name, uom, selling_price.
    static const QStringList &requiredHeaders();
    // sku, barcode, last_purchase_cost (with the cost permission only), min_level,
    // reorder_point, description, is_active.
    static QStringList optionalHeaders(bool canViewCost);
    static QStringList allHeaders(bool canViewCost);
    // pcs, unit, box, pack, carton, dozen.
    static const QStringList &allowedUnits();

    // The data rows kept whole for the preview.
    static constexpr int kPreviewRows = 50;
    // The most data rows one import takes; a longer sheet is refused as soon as the reader
    // passes this many.
    static constexpr int kMaxRows = 20000;

    // The most names a problem line lists, and the most characters of each name shown.
    static constexpr int kListedNames = 20;
    static constexpr int kNameChars = 40;
    // "a, b, c and 7 more": the first kListedNames names, each cut to kNameChars.
    static QString shortList(const QStringList &names);

    // A header cell as a key: trimmed, lower-cased, runs of white space as one "_".
    static QString normalizeHeader(const QString &text);

    // Checks a sheet's rows (blank rows anywhere are skipped; the first non-blank row is the
    // header). A sheet with no non-blank row gives the "no data" error; one with more than
    // kMaxRows data rows the "too many rows" error.
    static ProductImportCheck validate(const QList<XlsxRow> &rows, bool canViewCost);

    // The first sheet of a workbook, or an empty list when it has no sheet. Throws XlsxError.
    static QList<XlsxRow> readFirstSheet(const QByteArray &workbook);
    // Reads the first sheet row by row and validates it as it goes, never holding the whole
    // sheet; a workbook that cannot be read gives the error "Excel read failed: " and the
    // reader's text. `control` (optional) follows and stops the read from another thread; a
    // stopped read comes back `cancelled`. Never throws; safe off the GUI thread.
    static ProductImportCheck readAndValidate(const QByteArray &workbook, bool canViewCost,
                                              XlsxReadControl *control = nullptr);

private:
    class Checker;
};

} // namespace mirvanto
