/*
 * Builds the sample workbook for the products import. dataRows turns a constant table into typed
 * cells, taking category and SKU prefix from the group a row number falls in, and buildBytes
 * writes them below the header. Column keys and units come from ProductsImportValidator, so the
 * template and the check share one list. The column order, however, is held both in that list and
 * in the chain of cells in dataRows, and the two must agree.
 */
#include "features/admin/products/products_import_template.h"

#include "features/admin/products/products_import_validator.h"
#include "platform/xlsx/xlsx_writer.h"

namespace mirvanto {

namespace {

struct Sample
{
    const char *name;
    const char *uom;
    double price;
    double cost;
    int minLevel;
    const char *description;
};

// Row n of the table is sample row n + 1; the reorder point is always twice the minimum.
constexpr Sample kSamples[] = {
    {"Quran Medium", "pcs", 8.0, 5.2, 3, "Medium size printed Quran"},
    {"Islamic Studies Book 1", "pcs", 5.0, 3.2, 4, "Islamic studies textbook, level 1"},
    {"Arabic Grammar Book", "pcs", 6.0, 3.8, 3, "Arabic grammar textbook"},
    {"English Reader Level 2", "pcs", 4.5, 2.8, 4, "English reading book, level 2"},
    {"Notebook A5 Hardcover", "pcs", 2.5, 1.4, 10, "A5 notebook with a hard cover"},
    {"Blue Pen Box", "box", 4.0, 2.5, 4, "Box of blue pens"},
    {"Black Pen Box", "box", 4.0, 2.5, 4, "Box of black pens"},
    {"HB Pencil Pack", "pack", 1.5, 0.8, 10, "Pack of HB pencils"},
    {"Exercise Book 100 Pages", "pcs", 1.2, 0.7, 20, "Ruled exercise book"},
    {"A4 Paper Ream", "pack", 5.5, 3.9, 5, "Ream of A4 printing paper"},
    {"Ruler 30cm", "pcs", 0.8, 0.4, 10, "Plastic ruler, 30 cm"},
    {"Eraser White", "pcs", 0.3, 0.15, 20, "White pencil eraser"},
    {"Sharpener Metal", "pcs", 0.5, 0.25, 15, "Metal pencil sharpener"},
    {"USB-C Charger 20W", "pcs", 12.0, 8.0, 3, "20 W USB-C wall charger"},
    {"iPhone Charging Cable", "pcs", 5.0, 2.8, 5, "Charging cable for iPhone"},
    {"Android USB Cable", "pcs", 3.5, 1.9, 5, "USB cable for Android phones"},
    {"Extension Socket 4 Way", "pcs", 10.0, 6.5, 2, "Four way extension socket"},
    {"Earphones Wired", "pcs", 4.0, 2.2, 5, "Wired earphones with microphone"},
    {"Power Bank 10000mAh", "pcs", 18.0, 12.5, 2, "Portable power bank"},
    {"Bluetooth Speaker Mini", "pcs", 15.0, 9.5, 2, "Small Bluetooth speaker"},
    {"Men Shirt Medium", "pcs", 9.0, 5.5, 4, "Men's shirt, size M"},
    {"Men Shirt Large", "pcs", 9.0, 5.5, 4, "Men's shirt, size L"},
    {"Khamis White", "pcs", 14.0, 9.0, 3, "White khamis"},
    {"Macawis Cotton", "pcs", 7.0, 4.2, 4, "Cotton macawis"},
    {"Hijab Plain", "pcs", 3.5, 1.8, 6, "Plain hijab"},
    {"Socks Pack", "pack", 3.0, 1.7, 6, "Pack of socks"},
    {"School Bag Standard", "pcs", 11.0, 7.0, 3, "Standard school bag"},
    {"Laptop Bag 15 inch", "pcs", 16.0, 10.5, 2, "Bag for 15 inch laptops"},
    {"Travel Bag Small", "pcs", 13.0, 8.2, 2, "Small travel bag"},
    {"Reusable Shopping Bag", "pcs", 1.0, 0.45, 10, "Reusable shopping bag"},
    {"Perfume Body Spray", "pcs", 6.5, 3.9, 4, "Body spray perfume"},
    {"Hair Oil 100ml", "pcs", 3.0, 1.7, 6, "Hair oil, 100 ml bottle"},
    {"Body Lotion 250ml", "pcs", 4.5, 2.6, 5, "Body lotion, 250 ml"},
    {"Soap Pack 6pcs", "pack", 3.2, 2.0, 6, "Pack of six soaps"},
    {"Toothpaste 100ml", "pcs", 1.8, 1.0, 10, "Toothpaste, 100 ml tube"},
    {"Rice 5kg Bag", "pack", 7.5, 5.6, 5, "Five kilogram bag of rice"},
    {"Sugar 1kg Pack", "pack", 1.4, 1.0, 10, "One kilogram pack of sugar"},
    {"Tea Box 100g", "box", 2.2, 1.3, 8, "Box of tea, 100 g"},
    {"Coffee Jar 200g", "pcs", 5.5, 3.6, 4, "Jar of instant coffee"},
    {"Cooking Oil 1L", "pcs", 2.8, 2.0, 8, "One litre of cooking oil"},
    {"Milk Powder 400g", "pcs", 4.8, 3.4, 5, "Milk powder, 400 g tin"},
    {"Dates Box 500g", "box", 3.5, 2.2, 6, "Box of dates, 500 g"},
    {"Dish Soap 500ml", "pcs", 1.6, 0.9, 8, "Dish washing liquid"},
    {"Laundry Detergent 1kg", "pack", 3.2, 2.1, 6, "Laundry detergent powder"},
    {"Tissue Pack", "pack", 1.0, 0.55, 12, "Pack of facial tissues"},
    {"Water Bottle Carton", "carton", 6.0, 4.2, 3, "Carton of water bottles"},
    {"Plastic Cups Pack", "pack", 1.5, 0.8, 10, "Pack of plastic cups"},
    {"Cleaning Sponge Pack", "pack", 1.2, 0.6, 10, "Pack of cleaning sponges"},
    {"Trash Bags Roll", "pack", 2.0, 1.1, 8, "Roll of trash bags"},
    {"LED Bulb 9W", "pcs", 2.0, 1.1, 10, "Energy saving LED bulb"},
};
// dataRows indexes the table up to kSampleRows, so adding or removing a sample without changing
// that constant stops the build here. The bounds in kGroups are not covered by this check and have
// to be adjusted by hand.
static_assert(std::size(kSamples) == ProductsImportTemplate::kSampleRows);

// A run of consecutive samples with the same category and SKU prefix. It starts right after the
// lastRow of the group before it, so a sample inserted in the middle shifts the bounds of its own
// group and of those that follow.
struct Group
{
    int lastRow; // 1-based sample row that ends the group
    const char *category;
    const char *skuPrefix;
};

// Has to stay in ascending order of lastRow, because groupOf takes the first group that reaches
// the row.
constexpr Group kGroups[] = {
    {5, "Books", "BK"},      {13, "Stationery", "ST"}, {20, "Electronics", "EL"},
    {26, "Clothes", "CL"},   {30, "Bags", "BG"},       {35, "Cosmetics", "CS"},
    {42, "Groceries", "GR"}, {50, "Household", "HH"},
};

// Row 13 is past Books (5) and matches Stationery (13); row 14 goes on to Electronics. A row
// beyond the last bound falls back to the last group.
const Group &groupOf(int sampleRow)
{
    for (const Group &group : kGroups) {
        if (sampleRow <= group.lastRow) return group;
    }
    return kGroups[std::size(kGroups) - 1];
}

// Four is a minimum width: 7 becomes 0007, while a five digit number would be kept whole.
QString fourDigits(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

QStringList ProductsImportTemplate::headers(bool canViewCost)
{
    return ProductsImportValidator::allHeaders(canViewCost);
}

QList<XlsxRow> ProductsImportTemplate::dataRows(bool canViewCost)
{
    QList<XlsxRow> rows;
    rows.reserve(kSampleRows);
    for (int i = 0; i < kSampleRows; ++i) {
        const Sample &s = kSamples[i];
        const int n = i + 1;
        const Group &group = groupOf(n);
        XlsxRow row;
        // Sample 6 gives Stationery, ST-0006 and 95050006. The number runs on across the groups
        // instead of restarting in each, which keeps the barcodes distinct, as they carry no group
        // prefix.
        row << QString::fromUtf8(group.category) << QString::fromUtf8(s.name)
            << QString::fromUtf8(s.uom) << s.price
            << QString::fromUtf8(group.skuPrefix) + u'-' + fourDigits(n)
            << QStringLiteral("9505") + fourDigits(n);
        // The cost belongs between barcode and min_level, where optionalHeaders puts its key. Both
        // depend on the same flag; if only one did, the cells after it would sit one column off.
        if (canViewCost) row << s.cost;
        // The levels are stored as double, the number type the import check looks for in a cell.
        // The closing true fills is_active.
        row << double(s.minLevel) << double(s.minLevel * 2) << QString::fromUtf8(s.description)
            << true;
        rows.push_back(std::move(row));
    }
    return rows;
}

QByteArray ProductsImportTemplate::buildBytes(bool canViewCost)
{
    XlsxWriter::Options options;
    options.constantMemory = true; // rows go top to bottom; texts are written inline
    options.title = QStringLiteral("Mirvanto Product Upload Template");
    options.author = QStringLiteral("Mirvanto");
    XlsxWriter writer(options);
    const int sheet = writer.addSheet(sheetName());

    const QStringList header = headers(canViewCost);
    writer.freezeRows(sheet, 1);
    // Row indexes start at 0 with the header, so the samples fill rows 1 to 50 and the validations
    // run from 1 to 1050.
    const int lastRow = kSampleRows + kValidatedRows;
    const QString numberMessage = QStringLiteral("Enter a number of 0 or more.");
    for (int column = 0; column < header.size(); ++column) {
        const QString &key = header.at(column);
        // Validations are chosen by key and not by position, because the columns after barcode
        // move by one when the cost is left out.
        if (key == QStringLiteral("uom")) {
            writer.addListValidation(
                sheet, 1, lastRow, column, ProductsImportValidator::allowedUnits(),
                QStringLiteral("Choose one of: ") +
                    ProductsImportValidator::allowedUnits().join(QStringLiteral(", ")));
        } else if (key == QStringLiteral("selling_price") ||
                   key == QStringLiteral("last_purchase_cost") ||
                   key == QStringLiteral("min_level") || key == QStringLiteral("reorder_point")) {
            writer.addMinimumValidation(sheet, 1, lastRow, column, 0, numberMessage);
        }
    }

    XlsxRow headerRow;
    for (const QString &key : header)
        headerRow << key;
    // Constant memory mode needs rows in ascending order, so the header goes first and sample i
    // lands on row i + 1.
    writer.writeRow(sheet, 0, headerRow);
    const QList<XlsxRow> rows = dataRows(canViewCost);
    for (int i = 0; i < rows.size(); ++i)
        writer.writeRow(sheet, i + 1, rows.at(i));
    return writer.finish();
}

} // namespace mirvanto
