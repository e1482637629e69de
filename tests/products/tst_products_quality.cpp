/*
 * Runs table-driven and direct checks on product quality rules and on the values sent by a quick
 * edit. Products are written as small JSON snippets laid over a valid base product, so a test
 * names just the fields it cares about. Rule tests pass those products and a category list through
 * buildRows and compare the issue codes, row order or totals that come back. Quick-fix tests load
 * a product into QualityFixValues, edit its text fields as a form would, then inspect the JSON
 * body or the validation messages.
 */
#include "features/admin/products/quality/product_quality_rules.h"
#include "features/admin/products/quality/quality_fix_values.h"
#include "support/test_main.h"

#include <QJsonDocument>

using namespace mirvanto;

namespace {

// Single quotes become double quotes so test data needs no escaping, which means a value can't
// contain an apostrophe. Text that fails to parse silently gives an empty object, so a typo in an
// override leaves the base product unchanged.
QJsonObject j(const char *text)
{
    QByteArray raw(text);
    raw.replace('\'', '"');
    return QJsonDocument::fromJson(raw).object();
}

// A product that passes every rule, with `overrides` merged in.
Product product(const char *overrides, int id = 1)
{
    QJsonObject base = j("{'name':'Tea','category':3,'selling_price':10,'last_purchase_cost':4,"
                         "'base_unit':'pcs'}");
    base.insert("id", id);
    // SKU and barcode derive from the id, so products with different ids don't trip the duplicate
    // rules by accident.
    base.insert("sku", QStringLiteral("SKU-%1").arg(id));
    base.insert("barcode", QStringLiteral("BC-%1").arg(id));
    const QJsonObject extra = j(overrides);
    // Inserting an existing key replaces its value, and a null override stays in the object as an
    // explicit null rather than removing the key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return Product::fromJson(base);
}

// Keeps the order in which the issues were reported, so expected strings must list codes in that
// same order.
QString codes(const QList<QualityIssue> &issues)
{
    QStringList out;
    for (const auto &i : issues)
        out << i.code;
    return out.join(',');
}

Category category(qint64 id)
{
    Category c;
    c.id = id;
    c.name = QStringLiteral("C%1").arg(id);
    return c;
}

} // namespace

// The data-quality rules, the rows and totals derived from them, and the quick-fix body.
class TestProductsQuality : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs rules() once per row here, pairing the two by the _data suffix.
    void rules_data()
    {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QString>("expected");
        QTest::newRow("clean") << "{}"
                               << "";
        QTest::newRow("only sku and barcode missing") << "{'sku':null,'barcode':'  '}"
                                                      << "missing_sku,missing_barcode";
        QTest::newRow("selling 0 cost 5") << "{'selling_price':0,'last_purchase_cost':5}"
                                          << "bad_selling";
        QTest::newRow("selling 5 cost 6") << "{'selling_price':5,'last_purchase_cost':6}"
                                          << "cost_above_selling";
        // Equal cost and selling price is accepted; the rule fires only when cost is strictly
        // higher.
        QTest::newRow("selling 5 cost 5") << "{'selling_price':5,'last_purchase_cost':5}"
                                          << "";
        // A missing selling price is reported with the same code as a zero one.
        QTest::newRow("cost -1 no selling") << "{'selling_price':null,'last_purchase_cost':-1}"
                                            << "bad_selling,bad_cost";
        // With no last purchase cost, the average cost of 12 is compared with the base selling
        // price of 10.
        QTest::newRow("average cost judged") << "{'last_purchase_cost':null,'avg_cost':12}"
                                             << "cost_above_selling";
        QTest::newRow("reorder below min") << "{'min_level':5,'reorder_point':3}"
                                           << "reorder_below_min";
        // Although -3 is below -1, only the negative values are reported, not reorder_below_min as
        // well.
        QTest::newRow("both negative") << "{'min_level':-1,'reorder_point':-3}"
                                       << "bad_min,bad_reorder";
        QTest::newRow("min without reorder") << "{'min_level':5}"
                                             << "";
        // Category 99 is set but isn't in the list given to buildRows, which holds only category
        // 3.
        QTest::newRow("inactive category") << "{'category':99}"
                                           << "invalid_category";
        QTest::newRow("no category") << "{'category':null}"
                                     << "missing_category";
        QTest::newRow("blank name") << "{'name':'   '}"
                                    << "missing_name";
    }
    void rules()
    {
        QFETCH(QString, overrides);
        QFETCH(QString, expected);
        const Product p = product(overrides.toUtf8().constData());
        const auto rows = ProductQualityRules::buildRows({p}, {category(3)}, std::nullopt);
        // A product without issues gets no row, so an empty result stands for an empty code list.
        QCOMPARE(rows.isEmpty() ? QString() : codes(rows.first().issues), expected);
    }

    void duplicatesIgnoreCaseAndBlanks()
    {
        Product a = product("{'sku':'ab-1','barcode':'X1'}", 1);
        // Differs from the first product only in letter case and outer spaces, so both values must
        // still count as duplicates, and both products are flagged.
        Product b = product("{'sku':' AB-1 ','barcode':'x1 '}", 2);
        auto rows = ProductQualityRules::buildRows({a, b}, {category(3)}, std::nullopt);
        QCOMPARE(rows.size(), 2);
        for (const auto &r : rows)
            QCOMPARE(codes(r.issues), QStringLiteral("duplicate_sku,duplicate_barcode"));
        b.barcode = QStringLiteral("other");
        b.sku = QStringLiteral("other");
        QVERIFY(ProductQualityRules::buildRows({a, b}, {category(3)}, std::nullopt).isEmpty());
    }

    void totalsSortingAndFilters()
    {
        const Product errors = product("{'name':'','selling_price':null}", 1);
        const Product warning = product("{'name':'apple','barcode':null}", 2);
        const Product mixed = product("{'name':'Banana','barcode':null,'selling_price':0}", 3);
        // Input order is the reverse of the expected order, so the checks below fail if no sorting
        // happens.
        const QList<Product> all{warning, mixed, errors};
        const auto rows = ProductQualityRules::buildRows(all, {category(3)}, std::nullopt);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].product.id, 1); // errors first, "" < "banana"
        QCOMPARE(rows[1].product.id, 3);
        // Sorted by name alone, "apple" would precede "Banana"; it comes last because it has no
        // error.
        QCOMPARE(rows[2].product.id, 2);
        // Totals count issues, not rows: the nameless product has two errors and Banana one, while
        // apple and Banana each add a missing barcode warning.
        QCOMPARE(ProductQualityRules::errorCount(rows), 3);
        QCOMPARE(ProductQualityRules::warningCount(rows), 2);

        ProductQualityRules::Filters f;
        f.severity = QStringLiteral("warnings");
        // Two rows carry a warning, but Banana also has an error, so just one row matches.
        QCOMPARE(ProductQualityRules::buildRows(all, {category(3)}, f).size(), 1);
        f = {};
        // None of the names, SKUs or barcodes contain this text, so the two matches come from the
        // issue's own wording, compared without regard to case.
        f.search = QStringLiteral("SELLING PRICE");
        QCOMPARE(ProductQualityRules::buildRows(all, {category(3)}, f).size(), 2);
        f = {};
        f.issueCode = QStringLiteral("missing_barcode");
        f.severity = QStringLiteral("errors");
        // Filters combine, and severity is judged on the whole row: Banana matches through its
        // price error even though its missing barcode is only a warning.
        QCOMPARE(ProductQualityRules::buildRows(all, {category(3)}, f).size(), 1);
    }

    void quickFixBody_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<bool>("sendsCost");
        QTest::addColumn<double>("sentCost");
        QTest::newRow("last purchase cost prefilled") << "{'last_purchase_cost':4}"
                                                      << "" << true << 4.0;
        // An average cost must not be sent back as a purchase cost unless the user types one. The
        // 0.0 is a filler, since sentCost is compared only when sendsCost is true.
        QTest::newRow("average cost untouched: not sent")
            << "{'last_purchase_cost':null,'avg_cost':7.5}"
            << "" << false << 0.0;
        QTest::newRow("average cost edited") << "{'last_purchase_cost':null,'avg_cost':7.5}"
                                             << "8" << true << 8.0;
    }
    void quickFixBody()
    {
        QFETCH(QString, product);
        QFETCH(QString, cost);
        QFETCH(bool, sendsCost);
        QFETCH(double, sentCost);
        // The fetched column is a local variable named product that hides the helper function,
        // hence the leading ::.
        auto v = QualityFixValues::fromProduct(::product(product.toUtf8().constData()));
        // An empty cost column means the field keeps whatever fromProduct put there.
        if (!cost.isEmpty()) v.cost = cost;
        const QJsonObject body = v.body();
        QCOMPARE(body.contains("last_purchase_cost"), sendsCost);
        if (sendsCost) QCOMPARE(body.value("last_purchase_cost").toDouble(), sentCost);
        QVERIFY(!body.contains("avg_cost"));
    }

    void quickFixTextsAndValidation()
    {
        auto v = QualityFixValues::fromProduct(product("{'selling_price':12,'min_level':12.25}"));
        QCOMPARE(v.selling, QStringLiteral("12"));
        QCOMPARE(v.minLevel, QStringLiteral("12.25"));
        v.minLevel.clear();
        v.sku = QStringLiteral("  ");
        v.categoryId.reset();
        const QJsonObject body = v.body();
        // isNull() is false for an absent key, so these checks require cleared fields to be sent
        // as explicit nulls.
        QVERIFY(body.value("min_level").isNull());
        QVERIFY(body.value("sku").isNull());
        QVERIFY(body.value("category").isNull());
        // The unit is read from base_unit but sent under the key uom.
        QCOMPARE(body.value("uom").toString(), QStringLiteral("pcs"));
        v.selling = QStringLiteral("0");
        QCOMPARE(v.sellingError(), std::optional<QString>(QStringLiteral("Enter price")));
        v.name = QStringLiteral(" ");
        QCOMPARE(v.nameError(), std::optional<QString>(QStringLiteral("Required")));
    }
};

// Q_OBJECT in a .cpp file needs its generated moc code included after the class definition, so the
// include below must stay.
MIRVANTO_TEST_MAIN(TestProductsQuality)
#include "tst_products_quality.moc"
