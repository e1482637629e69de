/*
 * Serves a product catalogue over HTTP from JSON rows held in the server's tables, which are
 * seeded before the routes are registered. Each /api handler first authenticates, then limits its
 * work to the business taken from the user. The list and the export share one filter, while
 * requests for a single product go through one lookup that also writes the 404. New and imported
 * products get their missing fields filled in before they are stored, and a patch merges into a
 * copy that is stored only once it passes the checks. Export and import agree on column names, so
 * an exported workbook can be read back in.
 */
#include "../demo_server.h"
#include "workbook_numbers.h"

#include "platform/xlsx/xlsx_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>

// The product catalogue: products, categories, the XLSX export and import, and product
// pictures.
//
// Tables: products, product_categories. When no fixture fills them, a catalogue of a few
// hundred products in eight categories is made at start-up (the same every run).

using mirvanto::XlsxReader;
using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::DemoServer;

namespace {

const QString kProducts = QStringLiteral("products");
const QString kCategories = QStringLiteral("product_categories");

// Accepts an id as a number, as numeric text or as an object holding an "id", so {"id": "7"}, "7"
// and 7 all give 7. Anything else, including null and text that does not parse, gives 0, which
// callers treat as "no id".
qint64 idOf(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isString()) return v.toString().toLongLong();
    if (v.isObject()) return idOf(v.toObject().value(QStringLiteral("id")));
    return 0;
}

// Falls back to business 1 when the user row names none; that is also the business the seeded rows
// belong to, so such a user sees the seeded catalogue.
qint64 businessOf(const QJsonObject &user)
{
    const qint64 business = idOf(user.value(QStringLiteral("business")));
    return business > 0 ? business : 1;
}

// Uses UTC and the same ISO form as the seeded created_at values, because the list sorts that
// field as text and the order is by time only while the forms match.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// ---- Seed -------------------------------------------------------------------------------------

struct SeedCategory
{
    const char *name;
    // Becomes the first part of the SKU, as in BV-0007.
    const char *prefix;
    // Stored as the product's price_currency; base_currency stays USD for every seeded row,
    // whatever is given here.
    const char *currency;
    // Price of the group's first item in the smallest size; later items and larger sizes are
    // scaled up from it.
    double basePrice;
    QStringList items;
};

// Tests the two tables separately, so a fixture may fill one and leave the other to be made here.
// Nothing random or clock-based goes into the rows, which keeps ids, prices and dates equal
// between runs.
void seed(DemoServer &server)
{
    if (server.table(kCategories).isEmpty()) {
        const QStringList names{"Beverages",   "Groceries", "Household", "Stationery",
                                "Electronics", "Clothes",   "Cosmetics", "Books"};
        // Category ids are list positions plus one. The product groups below must keep the same
        // order as these names, since products refer to their category by group index plus one:
        // Electronics is fifth in both lists, so its id is 5.
        for (int i = 0; i < names.size(); ++i) {
            const QString name = names.at(i);
            server.putRow(kCategories, QJsonObject{{"id", i + 1},
                                                   {"business", 1},
                                                   {"name", name},
                                                   {"slug", name.toLower()},
                                                   {"parent", QJsonValue()},
                                                   {"is_active", true},
                                                   {"order", i + 1},
                                                   {"children_count", 0},
                                                   {"products_count", 0}});
        }
    }
    // Returning here leaves products that are already present untouched, even when the categories
    // above were just created.
    if (!server.table(kProducts).isEmpty()) return;

    const QList<SeedCategory> groups{
        {"Beverages",
         "BV",
         "USD",
         1.2,
         {"Green Tea", "Black Tea", "Instant Coffee", "Mango Juice", "Mineral Water", "Cola",
          "Hibiscus Drink", "Milk Tea"}},
        {"Groceries",
         "GR",
         "USD",
         2.0,
         {"Rice", "Sugar", "Flour", "Pasta", "Cooking Oil", "Dates", "Lentils", "Milk Powder"}},
        {"Household",
         "HH",
         "USD",
         1.5,
         {"Dish Soap", "Laundry Powder", "Tissue Pack", "Trash Bags", "Sponge Pack", "Bleach",
          "Broom", "Bucket"}},
        {"Stationery",
         "ST",
         "USD",
         0.6,
         {"Notebook", "Blue Pen", "Pencil Pack", "Ruler", "Eraser", "Marker", "Stapler",
          "Glue Stick"}},
        {"Electronics",
         "EL",
         "USD",
         9.0,
         {"USB Cable", "Charger", "Earphones", "Power Bank", "Speaker", "LED Bulb",
          "Extension Socket", "Battery Pack"}},
        {"Clothes",
         "CL",
         "SLSH",
         5.0,
         {"Shirt", "Khamis", "Macawis", "Hijab", "Socks Pack", "Scarf", "Sandals", "Cap"}},
        {"Cosmetics",
         "CS",
         "SLSH",
         2.5,
         {"Body Lotion", "Hair Oil", "Perfume Spray", "Soap Bar", "Toothpaste", "Shampoo",
          "Face Cream", "Henna"}},
        {"Books",
         "BK",
         "SOS",
         4.0,
         {"Reader Level 1", "Grammar Book", "Atlas", "Dictionary", "Story Book", "Math Workbook",
          "Science Book", "Quran Medium"}},
    };
    const QStringList sizes{"Small", "Medium", "Large", "Family", "Value Pack"};
    // Runs parallel to sizes and is read with the same index, so both lists need the same length;
    // "Large" at index 2 is sold by the "box".
    const QStringList units{"pcs", "pcs", "box", "pack", "carton"};
    // A fixed moment rather than the current time, so that created_at does not change from one run
    // to the next.
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    // Counts on across all three loops, so with full groups an id equals g * 40 + i * 5 + s + 1.
    // Inserting an item or a size shifts the id, SKU, barcode and cost of every product after it.
    int id = 1;
    for (int g = 0; g < groups.size(); ++g) {
        const SeedCategory &group = groups.at(g);
        for (int i = 0; i < group.items.size(); ++i) {
            for (int s = 0; s < sizes.size(); ++s) {
                // 8 groups x 8 items x 5 sizes: 320 products.
                const double price =
                    std::round((group.basePrice * (1 + i * 0.35) * (1 + s * 0.6)) * 100) / 100;
                // The factor cycles with the id through 0.55 to 0.80 of the price. For id 7, Black
                // Tea Medium, the price is 1.2 * 1.35 * 1.6 = 2.592, rounded to 2.59; 49 % 6 is 1,
                // so the factor is 0.60 and the cost comes to 1.55.
                const double cost = std::round(price * (0.55 + 0.05 * ((id * 7) % 6)) * 100) / 100;
                // The remainder of id * 3 by 9 can only be 0, 3 or 6, so the level is 2, 5 or 8.
                // Id 7 gives 21 % 9 = 3 and a level of 5, with a reorder point of 10.
                const int minLevel = 2 + (id * 3) % 9;
                // Some rows are varied on purpose by their id: multiples of 9 have no barcode,
                // multiples of 11 no last purchase cost, and multiples of 23 are inactive. Prices
                // and costs on the product are text with two decimals, while the same amounts
                // inside "units" are numbers. A barcode is 6150 plus the id padded to nine digits,
                // so id 7 gets 6150000000007. Creation times lie three hours apart, the first at
                // 12:00 on 1 January 2024.
                QJsonObject row{
                    {"id", id},
                    {"business", 1},
                    {"category", g + 1},
                    {"name", group.items.at(i) + ' ' + sizes.at(s)},
                    {"sku", QStringLiteral("%1-%2").arg(group.prefix).arg(id, 4, 10, QChar('0'))},
                    {"barcode",
                     id % 9 == 0 ? QJsonValue()
                                 : QJsonValue(QStringLiteral("6150%1").arg(id, 9, 10, QChar('0')))},
                    {"uom", units.at(s)},
                    {"unit_family", "count"},
                    {"base_unit", units.at(s)},
                    {"units", QJsonArray{QJsonObject{{"id", id * 10},
                                                     {"unit_code", units.at(s)},
                                                     {"unit_name", units.at(s)},
                                                     {"factor_to_base", 1},
                                                     {"is_base", true},
                                                     {"is_default_sale", true},
                                                     {"is_default_purchase", true},
                                                     {"barcode", QJsonValue()},
                                                     {"selling_price", price},
                                                     {"cost_price", cost},
                                                     {"is_active", true}}}},
                    {"description",
                     QStringLiteral("%1, %2 size").arg(group.items.at(i), sizes.at(s).toLower())},
                    {"image_url", QJsonValue()},
                    {"is_active", id % 23 != 0},
                    {"selling_price", QString::number(price, 'f', 2)},
                    {"last_purchase_cost",
                     id % 11 == 0 ? QJsonValue() : QJsonValue(QString::number(cost, 'f', 2))},
                    {"avg_cost", QString::number(cost, 'f', 2)},
                    {"min_level", minLevel},
                    {"reorder_point", minLevel * 2},
                    {"price_currency", group.currency},
                    {"base_currency", "USD"},
                    {"base_currency_symbol", "$"},
                    {"secondary_currency", "SLSH"},
                    {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                    {"currency_symbols", QJsonObject{{"USD", "$"}}},
                    {"created_at", start.addSecs(qint64(id) * 3 * 3600).toString(Qt::ISODate)},
                };
                server.putRow(kProducts, row);
                ++id;
            }
        }
    }
}

// ---- Reading the list -------------------------------------------------------------------------

QJsonArray filtered(DemoServer &server, const httplib::Request &req, qint64 business)
{
    const QUrlQuery q = DemoServer::query(req);
    // A parameter that is absent reads as an empty string, and the tests below take that to mean
    // "do not filter by this".
    const auto value = [&q](const char *key) {
        return q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const QString category = value("category");
    const QString active = value("is_active");
    // Case folding is applied to both the search text and the product text, so the match ignores
    // case; a search of blanks only becomes empty and filters nothing.
    const QString search = value("search").trimmed().toCaseFolded();
    QList<QJsonObject> rows;
    for (const QJsonValue &v : server.table(kProducts)) {
        const QJsonObject p = v.toObject();
        if (idOf(p.value("business")) != business) continue;
        if (!category.isEmpty() && idOf(p.value("category")) != category.toLongLong()) continue;
        // Only the exact text "true" asks for active products; any other non-empty value selects
        // the inactive ones.
        if (!active.isEmpty() &&
            p.value("is_active").toBool() != (active == QStringLiteral("true")))
            continue;
        if (!search.isEmpty()) {
            // The line breaks keep the fields apart, so a search cannot match across the end of a
            // name and the start of a SKU: "smallbv" does not find "Green Tea Small" with BV-0001.
            const QString text = (p.value("name").toString() + '\n' + p.value("sku").toString() +
                                  '\n' + p.value("barcode").toString())
                                     .toCaseFolded();
            if (!text.contains(search)) continue;
        }
        rows.push_back(p);
    }
    QString ordering = value("ordering");
    // A leading minus asks for descending order and has to be cut off before the field name is
    // compared.
    const bool descending = ordering.startsWith('-');
    if (descending) ordering.remove(0, 1);
    // Any other field name, or none, leaves the rows in table order without reporting an error.
    if (ordering == QStringLiteral("name") || ordering == QStringLiteral("selling_price") ||
        ordering == QStringLiteral("created_at")) {
        // Prices are stored as text, and as text "10.00" would sort before "9.00", so they are
        // converted to numbers for the comparison.
        const bool numeric = ordering == QStringLiteral("selling_price");
        const auto less = [&](const QJsonObject &a, const QJsonObject &b) {
            if (numeric)
                return a.value(ordering).toString().toDouble() <
                       b.value(ordering).toString().toDouble();
            return a.value(ordering).toString().compare(b.value(ordering).toString(),
                                                        Qt::CaseInsensitive) < 0;
        };
        // Descending order swaps the arguments instead of negating the result. Negation would make
        // equal rows compare as less than each other, which breaks the ordering std::stable_sort
        // requires. With the swap, ties keep their table order in both directions.
        std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
            return descending ? less(b, a) : less(a, b);
        });
    }
    QJsonArray out;
    const bool units = value("include_units") == QStringLiteral("true") ||
                       value("include_units") == QStringLiteral("1");
    // Iterates over copies, so dropping "units" shortens the reply and leaves the stored product
    // whole.
    for (QJsonObject p : std::as_const(rows)) {
        if (!units) p.remove(QStringLiteral("units"));
        out.append(p);
    }
    return out;
}

// A product of another business gets the same 404 as one that does not exist. When the result is
// empty the response has already been written, so the caller must simply return. The route has to
// capture the id as its first group.
std::optional<QJsonObject> productFor(DemoServer &server, const httplib::Request &req,
                                      httplib::Response &res, qint64 business)
{
    const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
    const auto row = server.row(kProducts, id);
    if (!row || idOf(row->value("business")) != business) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return row;
}

// Checks and completes a product body; field errors in the server's form, or none.
QJsonObject productErrors(const QJsonObject &p)
{
    // Only reads the product and collects messages by field name; an empty object means it passed.
    // Creation hands in the request body, whereas a patch hands in the merged product, which is
    // why a patch may leave out the name but may not blank it.
    QJsonObject errors;
    if (p.value("name").toString().trimmed().isEmpty())
        errors.insert("name", QJsonArray{"This field is required."});
    for (const char *key : {"selling_price", "last_purchase_cost", "min_level", "reorder_point"}) {
        const QJsonValue v = p.value(QString::fromLatin1(key));
        // Absent, null and numeric values pass. What remains is parsed as text, so "2.50" is
        // accepted, while an empty string or a boolean is reported.
        if (v.isUndefined() || v.isNull() || v.isDouble()) continue;
        bool ok = false;
        v.toString().toDouble(&ok);
        if (!ok) errors.insert(QString::fromLatin1(key), QJsonArray{"A valid number is required."});
    }
    return errors;
}

// Works on its own copy and returns it. The business is overwritten whatever the body said, and
// every other field is filled only when its key is missing. An imported row that updates a product
// therefore keeps its stored values, such as created_at.
QJsonObject withDefaults(DemoServer &server, QJsonObject p, qint64 business)
{
    const QString base = baseCurrencyOf(server, business);
    p.insert("business", business);
    const auto fill = [&p](const char *key, const QJsonValue &value) {
        // Tests for the key, not the value, so a field sent as null stays null and gets no
        // default.
        if (!p.contains(QString::fromLatin1(key))) p.insert(QString::fromLatin1(key), value);
    };
    fill("is_active", true);
    fill("unit_family", "count");
    // Must read "uom" from the product as given: a body with "uom" set to "box" gets "box" as its
    // base unit, one without it gets "pcs".
    fill("base_unit", p.value("uom").isString() ? p.value("uom") : QJsonValue("pcs"));
    fill("price_currency", base);
    fill("base_currency", base);
    fill("enabled_currencies", QJsonArray{base, "SLSH"});
    fill("units", QJsonArray{});
    fill("created_at", nowText());
    return p;
}

// ---- Export -----------------------------------------------------------------------------------

QByteArray exportWorkbook(const QJsonArray &rows, const QHash<qint64, QString> &categories)
{
    // Removes the directory and the workbook when the function returns. It is declared before the
    // file object, so the file is closed first.
    QTemporaryDir dir;
    // Every failure in this function returns an empty array. That cannot be mistaken for an export
    // without products, because such a workbook still contains its header row.
    if (!dir.isValid()) return {};
    const QByteArray path = QFile::encodeName(dir.filePath("products.xlsx"));
    lxw_workbook *workbook = workbook_new(path.constData());
    if (!workbook) return {};
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Products");
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    // These names are the keys the import looks up, and their order must match the column numbers
    // used for each product below. The "uom" column is filled from base_unit.
    const QStringList headers{
        "category",           "name",      "uom",           "selling_price", "sku",      "barcode",
        "last_purchase_cost", "min_level", "reorder_point", "description",   "is_active"};
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers.at(c).toUtf8().constData(), bold);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, 0, 1, 24, nullptr);
    worksheet_set_column(sheet, 2, 10, 14, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject p = rows.at(r).toObject();
        // Row 0 holds the headers, so the first product goes to row 1.
        const lxw_row_t row = lxw_row_t(r + 1);
        // Empty text leaves the cell unwritten. On import a blank cell in an optional column means
        // "keep what is stored", so a missing barcode is not turned into a value on the way back.
        auto text = [&](int c, const QString &value) {
            if (!value.isEmpty())
                worksheet_write_string(sheet, row, lxw_col_t(c), value.toUtf8().constData(),
                                       nullptr);
        };
        // Takes both forms in which amounts occur, JSON numbers and numeric text, and writes a
        // real number cell for either; null and empty text leave the cell blank.
        auto number = [&](int c, const QJsonValue &value) {
            if (value.isDouble())
                worksheet_write_number(sheet, row, lxw_col_t(c), value.toDouble(), nullptr);
            else if (value.isString() && !value.toString().isEmpty())
                worksheet_write_number(sheet, row, lxw_col_t(c), value.toString().toDouble(),
                                       nullptr);
        };
        text(0, categories.value(idOf(p.value("category"))));
        text(1, p.value("name").toString());
        text(2, p.value("base_unit").toString());
        number(3, p.value("selling_price"));
        text(4, p.value("sku").toString());
        // Written as text although it is all digits, so that a spreadsheet keeps leading zeros and
        // does not switch to exponent notation.
        text(5, p.value("barcode").toString());
        number(6, p.value("last_purchase_cost"));
        number(7, p.value("min_level"));
        number(8, p.value("reorder_point"));
        text(9, p.value("description").toString());
        worksheet_write_boolean(sheet, row, 10, p.value("is_active").toBool(true) ? 1 : 0, nullptr);
    }
    // libxlsxwriter writes the file to disk only on close and frees the workbook there, so the
    // sheet and format pointers must not be used afterwards. The number pass and the read below
    // need the finished file and must stay after it.
    if (workbook_close(workbook) != LXW_NO_ERROR) return {};
    if (!mirvanto::demo::shortenWorkbookNumbers(QFile::decodeName(path))) return {};
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// ---- Import -----------------------------------------------------------------------------------

QJsonObject importWorkbook(DemoServer &server, const QByteArray &bytes, qint64 business,
                           QString *failure)
{
    // A problem with the file as a whole sets *failure and returns before anything is stored.
    // Problems in single rows are collected instead, and the other rows are still stored. The
    // failure pointer is written without a check, so it must not be null.
    QList<mirvanto::XlsxRow> rows;
    try {
        const XlsxReader reader(bytes);
        if (reader.sheetCount() > 0) rows = reader.readSheet(0);
    } catch (const std::exception &e) {
        *failure = QString::fromUtf8(e.what());
        return {};
    }
    // Drops rows whose cells are all blank, so empty lines above the header do no harm: the first
    // row left is taken as the header.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const mirvanto::XlsxRow &row) {
                                  return std::all_of(
                                      row.begin(), row.end(), [](const mirvanto::XlsxValue &v) {
                                          return XlsxReader::textOf(v).trimmed().isEmpty();
                                      });
                              }),
               rows.end());
    if (rows.isEmpty()) {
        *failure = QStringLiteral("The sheet has no header row.");
        return {};
    }
    QHash<QString, int> columns;
    // Headings are matched loosely: "Selling  Price" becomes selling_price. If two headings end up
    // with the same key, the column further right wins, because insert replaces the earlier entry.
    for (int c = 0; c < rows.first().size(); ++c) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QString key = XlsxReader::textOf(rows.first().at(c)).trimmed().toLower();
        key.replace(blanks, QStringLiteral("_"));
        if (!key.isEmpty()) columns.insert(key, c);
    }
    // Only the columns have to exist; among their cells, just name and selling_price are checked
    // row by row.
    for (const char *required : {"category", "name", "uom", "selling_price"}) {
        if (!columns.contains(QString::fromLatin1(required))) {
            *failure = QStringLiteral("Missing column: %1").arg(QString::fromLatin1(required));
            return {};
        }
    }
    int created = 0;
    int updated = 0;
    QJsonArray errors;
    for (int r = 1; r < rows.size(); ++r) {
        const mirvanto::XlsxRow &row = rows.at(r);
        // Gives an empty string both for a column the sheet does not have and for a row that ends
        // before that column, so optional columns need no separate test.
        const auto cell = [&](const char *key) -> QString {
            const int c = columns.value(QString::fromLatin1(key), -1);
            return c >= 0 && c < row.size() ? XlsxReader::textOf(row.at(c)).trimmed() : QString();
        };
        const QString name = cell("name");
        bool priceOk = false;
        // Commas are removed as thousands separators, so "1,250.50" is read as 1250.5; an empty
        // cell does not parse and the row is reported.
        const double price = cell("selling_price").remove(',').toDouble(&priceOk);
        if (name.isEmpty() || !priceOk) {
            errors.append(QJsonObject{
                {"row", r + 1},
                {"error", name.isEmpty() ? "name is required" : "selling_price must be a number"}});
            continue;
        }
        // The category by name, made when it is new.
        const QString categoryName = cell("category");
        qint64 category = 0;
        // The table is read again for each row, so a category created by one row is found by the
        // next row that uses the same name. Case is ignored, and if several names match, the last
        // one is taken.
        for (const QJsonValue &c : server.table(kCategories)) {
            if (c.toObject().value("name").toString().compare(categoryName, Qt::CaseInsensitive) ==
                0)
                category = idOf(c.toObject().value("id"));
        }
        // An empty category cell creates nothing, and the product is then stored with a null
        // category.
        if (category == 0 && !categoryName.isEmpty())
            category = idOf(server
                                .putRow(kCategories, QJsonObject{{"business", business},
                                                                 {"name", categoryName},
                                                                 {"slug", categoryName.toLower()},
                                                                 {"is_active", true}})
                                .value("id"));
        const QString sku = cell("sku");
        QJsonObject product;
        // Matches the SKU exactly, including case, and only within this business. The whole stored
        // product is copied, so its id and the fields the sheet lacks, such as image_url, survive
        // the update. A row without a SKU always makes a new product, so importing it twice adds
        // it twice.
        for (const QJsonValue &p : server.table(kProducts)) {
            if (!sku.isEmpty() && p.toObject().value("sku").toString() == sku &&
                idOf(p.toObject().value("business")) == business)
                product = p.toObject();
        }
        // Has to be decided before the first insert below, since afterwards the object is never
        // empty.
        const bool exists = !product.isEmpty();
        product.insert("name", name);
        product.insert("category", category > 0 ? QJsonValue(category) : QJsonValue());
        product.insert("uom", cell("uom").toLower());
        product.insert("base_unit", cell("uom").toLower());
        // Keeps the two-decimal text form that the seed uses and the price sort parses: 1250.5 is
        // stored as "1250.50".
        product.insert("selling_price", QString::number(price, 'f', 2));
        if (!sku.isEmpty()) product.insert("sku", sku);
        // From here on a blank cell leaves the stored value alone, unlike category and uom above,
        // which are overwritten even when blank.
        if (!cell("barcode").isEmpty()) product.insert("barcode", cell("barcode"));
        if (!cell("last_purchase_cost").isEmpty())
            product.insert("last_purchase_cost", cell("last_purchase_cost"));
        if (!cell("min_level").isEmpty()) product.insert("min_level", cell("min_level").toDouble());
        if (!cell("reorder_point").isEmpty())
            product.insert("reorder_point", cell("reorder_point").toDouble());
        if (!cell("description").isEmpty()) product.insert("description", cell("description"));
        if (!cell("is_active").isEmpty()) {
            // Lower-cased first, so "TRUE" and "Yes" count as active; any other non-blank text
            // makes the product inactive. A blank cell keeps the stored flag, or lets withDefaults
            // set true for a new product.
            const QString flag = cell("is_active").toLower();
            product.insert("is_active",
                           flag == "1" || flag == "true" || flag == "yes" || flag == "active");
        }
        const QJsonObject made = server.putRow(kProducts, withDefaults(server, product, business));
        // Only new products are noted here, and only after putRow, because the entry needs the id
        // found in the row it returns.
        if (!exists)
            server.putRow(QStringLiteral("products_without_seed_stock"),
                          QJsonObject{{"product", made.value("id")}});
        exists ? ++updated : ++created;
    }
    return QJsonObject{{"created", created}, {"updated", updated}, {"errors", errors}};
}

// Decides by the last extension of the file name, ignoring case; an unknown or missing extension
// counts as JPEG. The part after the slash is also used as the extension of the stored file.
std::string imageType(const std::string &fileName)
{
    const QString ext = QString::fromStdString(fileName).section('.', -1).toLower();
    if (ext == QStringLiteral("png")) return "image/png";
    if (ext == QStringLiteral("webp")) return "image/webp";
    if (ext == QStringLiteral("gif")) return "image/gif";
    return "image/jpeg";
}

} // namespace

// The handlers keep a reference to the server, so it must outlive them. Patterns for a single
// product accept digits only, which is why "export-excel" cannot be taken for an id.
DEMO_MODULE(products)
{
    seed(server);

    server.get("/api/products/products/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   DemoServer::replyPage(req, res, filtered(server, req, businessOf(*user)), 50);
               });

    server.get("/api/products/products/export-excel/", [&server](const httplib::Request &req,
                                                                 httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // Products hold only a category id, so the names are gathered once here rather than
        // searched for on every exported row.
        QHash<qint64, QString> categories;
        for (const QJsonValue &c : server.table(kCategories))
            categories.insert(idOf(c.toObject().value("id")),
                              c.toObject().value("name").toString());
        const QByteArray bytes =
            exportWorkbook(filtered(server, req, businessOf(*user)), categories);
        if (bytes.isEmpty()) return DemoServer::replyDetail(res, 500, "Export failed.");
        res.status = 200;
        res.set_header("Content-Disposition", "attachment; filename=\"products.xlsx\"");
        res.set_content(bytes.toStdString(),
                        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });

    server.get("/api/products/products/(\\d+)/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto product = productFor(server, req, res, businessOf(*user));
        if (!product) return;
        QJsonObject out = *product;
        // Units are left out unless asked for with exactly "true"; the list route also accepts
        // "1".
        if (DemoServer::query(req).queryItemValue("include_units") != QStringLiteral("true"))
            out.remove("units");
        DemoServer::reply(res, 200, out);
    });

    server.post("/api/products/products/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    QJsonObject p = body->toObject();
                    // A client may not choose the id, so a sent one is dropped before the row is
                    // stored; a sent business is likewise replaced in withDefaults.
                    p.remove("id");
                    const QJsonObject errors = productErrors(p);
                    if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
                    const QJsonObject made =
                        server.putRow(kProducts, withDefaults(server, p, businessOf(*user)));
                    // A new product holds no stock until a document brings some in.
                    server.putRow(QStringLiteral("products_without_seed_stock"),
                                  QJsonObject{{"product", made.value("id")}});
                    DemoServer::reply(res, 201, made);
                });

    server.patch("/api/products/products/(\\d+)/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto product = productFor(server, req, res, businessOf(*user));
        if (!product) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject changes = body->toObject();
        // Replaces whole top-level fields: a sent "units" array takes the place of the old one and
        // is not merged. The id and business are skipped, so a patch cannot redirect the write to
        // another row or move the product to another business.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.key() != QStringLiteral("id") && it.key() != QStringLiteral("business"))
                product->insert(it.key(), it.value());
        }
        // Checks the merged copy, so a rejected patch leaves the stored product as it was.
        const QJsonObject errors = productErrors(*product);
        if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
        DemoServer::reply(res, 200, server.putRow(kProducts, *product));
    });

    server.post("/api/products/products/(\\d+)/image/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    auto product = productFor(server, req, res, businessOf(*user));
                    if (!product) return;
                    if (!req.has_file("image"))
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"image", QJsonArray{"No file was submitted."}}});
                    const auto file = req.get_file_value("image");
                    // The limit is 5,242,880 bytes; a picture of exactly that size is still
                    // accepted.
                    if (file.content.size() > 5 * 1024 * 1024)
                        return DemoServer::replyDetail(res, 413, "Too large.");
                    const std::string type = imageType(file.filename);
                    // The name comes from the product id and the image type, not from the uploaded
                    // file name: photo.jpg sent for product 7 is kept as /media/products/7.jpeg.
                    const QString path = QStringLiteral("/media/products/%1.%2")
                                             .arg(product->value("id").toInteger())
                                             .arg(QString::fromStdString(type).section('/', 1));
                    // The file is stored before the product is given its path, so image_url does
                    // not point to a picture that is yet to be written.
                    server.putFile(path, QByteArray::fromStdString(file.content), type);
                    product->insert("image_url", path);
                    DemoServer::reply(res, 200, server.putRow(kProducts, *product));
                });

    server.del("/api/products/products/(\\d+)/image/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   auto product = productFor(server, req, res, businessOf(*user));
                   if (!product) return;
                   // The path has to be read before image_url is set to null in the next step, as
                   // it is the only record of which file belongs to the product.
                   server.removeFile(product->value("image_url").toString());
                   product->insert("image_url", QJsonValue());
                   DemoServer::reply(res, 200, server.putRow(kProducts, *product));
               });

    // Matches the paths built by the picture upload, which have a single name after
    // /media/products/.
    server.get("/media/products/([^/]+)",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   server.replyFile(req, res);
               });

    server.get("/api/products/categories/", [&server](const httplib::Request &req,
                                                      httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const QString active = q.queryItemValue("is_active");
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(kCategories)) {
            QJsonObject c = v.toObject();
            if (idOf(c.value("business")) != businessOf(*user)) continue;
            if (!active.isEmpty() &&
                c.value("is_active").toBool(true) != (active == QStringLiteral("true")))
                continue;
            // Counted afresh for each request and put into a copy of the row, because the stored
            // products_count is written as 0 and not kept up to date. Inactive products count too.
            int count = 0;
            for (const QJsonValue &p : server.table(kProducts))
                count += idOf(p.toObject().value("category")) == idOf(c.value("id"));
            c.insert("products_count", count);
            rows.push_back(c);
        }
        if (q.queryItemValue("ordering") == QStringLiteral("name"))
            std::stable_sort(rows.begin(), rows.end(),
                             [](const QJsonObject &a, const QJsonObject &b) {
                                 return a.value("name").toString().compare(
                                            b.value("name").toString(), Qt::CaseInsensitive) < 0;
                             });
        QJsonArray out;
        for (const QJsonObject &c : std::as_const(rows))
            out.append(c);
        DemoServer::replyPage(req, res, out, 50);
    });

    server.post("/api/products/categories/", [&server](const httplib::Request &req,
                                                       httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // Trimmed before the length test, so blanks cannot make up the two characters a name
        // needs; a missing or non-text name becomes empty and is refused.
        const QString name = body->toObject().value("name").toString().trimmed();
        if (name.size() < 2)
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"name", QJsonArray{"Enter a valid name."}}});
        // Names are compared without regard to case within the user's own business, so "books" is
        // refused when "Books" exists there.
        for (const QJsonValue &c : server.table(kCategories)) {
            if (idOf(c.toObject().value("business")) == businessOf(*user) &&
                c.toObject().value("name").toString().compare(name, Qt::CaseInsensitive) == 0)
                return DemoServer::reply(
                    res, 400,
                    QJsonObject{{"name", QJsonArray{"A category with this name already exists."}}});
        }
        DemoServer::reply(
            res, 201,
            server.putRow(
                kCategories,
                QJsonObject{{"business", businessOf(*user)},
                            {"name", name},
                            {"slug", name.toLower()},
                            {"parent", QJsonValue()},
                            {"is_active", body->toObject().value("is_active").toBool(true)},
                            {"order", QJsonValue()},
                            {"children_count", 0},
                            {"products_count", 0}}));
    });

    server.post("/api/products/import-excel/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        if (!req.has_file("file"))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"file", QJsonArray{"No file was submitted."}}});
        QString failure;
        const QJsonObject result =
            importWorkbook(server, QByteArray::fromStdString(req.get_file_value("file").content),
                           businessOf(*user), &failure);
        // The failure text must be tested before the result is used, since a rejected file returns
        // an empty object. Errors in single rows still give status 200 and are listed under
        // "errors" beside the created and updated counts.
        if (!failure.isEmpty()) return DemoServer::replyDetail(res, 400, failure);
        DemoServer::reply(res, 200, result);
    });
}
