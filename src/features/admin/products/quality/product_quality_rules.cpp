/*
 * Finds data problems in products and turns them into the rows of a quality list. buildRows first
 * counts SKUs and barcodes over the whole product list, then has inspectProduct check one product
 * at a time against those counts and the known category ids, and finally filters and sorts the
 * products that have findings. The functions keep no state between calls. The issue codes double
 * as filter values, so a renamed code also has to change wherever it is offered as a filter.
 */
#include "features/admin/products/quality/product_quality_rules.h"

#include "core/money/decimal.h"
#include "features/admin/products/product_display.h"

#include <algorithm>

namespace mirvanto {

namespace {

// The texts are read as Latin-1, so a literal with characters outside it would come out garbled.
QualityIssue issue(const char *code, IssueSeverity severity, const char *title, const char *message)
{
    return {QString::fromLatin1(code), QString::fromLatin1(title), QString::fromLatin1(message),
            severity};
}

// An absent value and a blank one both become an empty string, so callers can test for both with
// isEmpty().
QString trimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

bool QualityRow::hasError() const
{
    return std::any_of(issues.begin(), issues.end(),
                       [](const QualityIssue &i) { return i.severity == IssueSeverity::error; });
}

ProductQualityRules::CountMap
ProductQualityRules::countsBy(const QList<Product> &products,
                              const std::function<std::optional<QString>(const Product &)> &pick)
{
    CountMap counts;
    for (const auto &p : products) {
        // The key must be built the same way as in inspectProduct, or its lookups would miss: "
        // AB-1 " and "ab-1" both count under "ab-1", which gives 2.
        const QString key = trimmed(pick(p)).toLower();
        if (!key.isEmpty()) ++counts[key];
    }
    return counts;
}

QList<QualityIssue> ProductQualityRules::inspectProduct(const Product &p,
                                                        const CountMap &barcodeCounts,
                                                        const QSet<qint64> &categoryIds,
                                                        const CountMap &skuCounts)
{
    using S = IssueSeverity;
    QList<QualityIssue> out;
    if (p.name.trimmed().isEmpty())
        out << issue("missing_name", S::error, "Missing name", "Product name is required.");
    // A missing category and an unknown one exclude each other, so a product gets at most one
    // category finding.
    if (!p.category)
        out << issue("missing_category", S::error, "Missing category",
                     "Choose a category before using this product in reports.");
    else if (!categoryIds.contains(*p.category))
        out << issue("invalid_category", S::error, "Invalid category",
                     "The selected category no longer exists or is inactive.");
    const Decimal cost = ProductDisplay::costOf(p);
    if (!p.sellingPrice || !p.sellingPrice->isPositive())
        out << issue("bad_selling", S::error, "Selling price",
                     "Selling price should be greater than zero.");
    if (cost.isNegative())
        out << issue("bad_cost", S::error, "Cost price", "Cost price cannot be negative.");
    // Compared when the selling price is positive, so a missing or zero price is reported once, as
    // bad_selling. A cost of 12 against a price of 10 is an error; equal amounts pass.
    if (p.sellingPrice && p.sellingPrice->isPositive() && cost > *p.sellingPrice)
        out << issue("cost_above_selling", S::error, "Cost above selling",
                     "Cost is higher than selling price.");
    if (p.baseUnit.trimmed().isEmpty())
        out << issue("missing_unit", S::error, "Missing unit", "Base unit is required.");
    if (p.minLevel && p.minLevel->isNegative())
        out << issue("bad_min", S::error, "Min level", "Min level cannot be negative.");
    if (p.reorderPoint && p.reorderPoint->isNegative())
        out << issue("bad_reorder", S::error, "Reorder point", "Reorder point cannot be negative.");
    // A negative level already has its own error, so the two are compared when neither is
    // negative. A minimum of 10 with a reorder point of 5 gives the warning, 10 with 10 does not.
    if (p.minLevel && p.reorderPoint && !p.minLevel->isNegative() &&
        !p.reorderPoint->isNegative() && *p.reorderPoint < *p.minLevel)
        out << issue("reorder_below_min", S::warning, "Reorder below min",
                     "Reorder point is below the minimum level.");
    const QString sku = trimmed(p.sku);
    // The count includes this product itself, so more than 1 means that another one shares the
    // value.
    if (!sku.isEmpty() && skuCounts.value(sku.toLower()) > 1)
        out << issue("duplicate_sku", S::error, "Duplicate SKU", "Another product uses this SKU.");
    if (sku.isEmpty())
        out << issue("missing_sku", S::warning, "Missing SKU", "Add SKU to make lookup cleaner.");
    const QString barcode = trimmed(p.barcode);
    if (!barcode.isEmpty() && barcodeCounts.value(barcode.toLower()) > 1)
        out << issue("duplicate_barcode", S::error, "Duplicate barcode",
                     "Another product uses this barcode.");
    if (barcode.isEmpty())
        out << issue("missing_barcode", S::warning, "Missing barcode",
                     "Add barcode for scanning and imports.");
    return out;
}

QString ProductQualityRules::categoryName(const std::optional<qint64> &id,
                                          const QList<Category> &categories)
{
    if (!id) return QStringLiteral("-");
    for (const auto &c : categories)
        if (c.id == *id) return c.name;
    // An id without a match still gets a readable label: 7 becomes "Category #7".
    return QStringLiteral("Category #%1").arg(*id);
}

bool ProductQualityRules::matchesSearch(const Product &p, const QList<QualityIssue> &issues,
                                        const QString &lowerQuery,
                                        const QList<Category> &categories)
{
    if (lowerQuery.isEmpty()) return true;
    // The parts are joined by spaces into one text, so a query can also match across the end of
    // one part and the start of the next. The query has to be lower-cased already, as the text is.
    QStringList parts{p.name, p.sku.value_or(QString()), p.barcode.value_or(QString()),
                      categoryName(p.category, categories)};
    for (const auto &i : issues)
        parts << i.title;
    for (const auto &i : issues)
        parts << i.message;
    return parts.join(QLatin1Char(' ')).toLower().contains(lowerQuery);
}

QList<QualityRow> ProductQualityRules::buildRows(const QList<Product> &products,
                                                 const QList<Category> &categories,
                                                 const std::optional<Filters> &filters)
{
    // Counted before any filter applies, so a duplicate is still found when its twin is filtered
    // out.
    const auto skus = countsBy(products, [](const Product &p) { return p.sku; });
    const auto barcodes = countsBy(products, [](const Product &p) { return p.barcode; });
    QSet<qint64> ids;
    for (const auto &c : categories)
        ids.insert(c.id);
    const QString query = filters ? filters->search.trimmed().toLower() : QString();

    QList<QualityRow> rows;
    for (const auto &p : products) {
        QualityRow row{p, inspectProduct(p, barcodes, ids, skus)};
        if (row.issues.isEmpty()) continue;
        if (filters) {
            if (!matchesSearch(p, row.issues, query, categories)) continue;
            const bool error = row.hasError();
            if (filters->severity == QStringLiteral("errors") && !error) continue;
            // A product with both kinds counts as an error row, so "warnings" keeps those with
            // warnings alone.
            if (filters->severity == QStringLiteral("warnings") && error) continue;
            if (filters->issueCode != QStringLiteral("all") &&
                std::none_of(row.issues.begin(), row.issues.end(),
                             [&](const QualityIssue &i) { return i.code == filters->issueCode; }))
                continue;
        }
        rows.append(std::move(row));
    }
    // Being stable, the sort leaves rows with the same error state and the same lower-cased name
    // in their input order.
    std::stable_sort(rows.begin(), rows.end(), [](const QualityRow &a, const QualityRow &b) {
        const bool ea = a.hasError(), eb = b.hasError();
        if (ea != eb) return ea;
        return a.product.name.toLower() < b.product.name.toLower();
    });
    return rows;
}

int ProductQualityRules::errorCount(const QList<QualityRow> &rows)
{
    int n = 0;
    for (const auto &r : rows)
        for (const auto &i : r.issues)
            n += i.severity == IssueSeverity::error;
    // The comparison adds 1 or 0, so findings are counted, not products: a row with two errors
    // adds 2.
    return n;
}

int ProductQualityRules::warningCount(const QList<QualityRow> &rows)
{
    int n = 0;
    for (const auto &r : rows)
        for (const auto &i : r.issues)
            n += i.severity == IssueSeverity::warning;
    return n;
}

} // namespace mirvanto
