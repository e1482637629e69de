#include "core/network/http_failure.h"
#include "core/utils/json_text.h"
#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// The catalogue records read whatever the server sends without failing, each field taking its
// fallback, and write every key back.
class TestProductsRecords : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void productFields_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected"); // the field as toJson writes it, compact JSON

        QTest::newRow("id as text") << R"({"id":"12"})"
                                    << "id"
                                    << "12";
        QTest::newRow("id with a fraction") << R"({"id":12.5})"
                                            << "id"
                                            << "0";
        QTest::newRow("id absent") << R"({})"
                                   << "id"
                                   << "0";
        QTest::newRow("nested category") << R"({"category":{"id":5,"name":"Tea"}})"
                                         << "category"
                                         << "5";
        QTest::newRow("category id text") << R"({"category":{"id":"7"}})"
                                          << "category"
                                          << "7";
        QTest::newRow("category flag") << R"({"category":true})"
                                       << "category"
                                       << "null";
        QTest::newRow("active absent") << R"({})"
                                       << "is_active"
                                       << "true";
        QTest::newRow("active null") << R"({"is_active":null})"
                                     << "is_active"
                                     << "true";
        QTest::newRow("active text true") << R"({"is_active":"true"})"
                                          << "is_active"
                                          << "false";
        QTest::newRow("active number 1") << R"({"is_active":1})"
                                         << "is_active"
                                         << "false";
        QTest::newRow("base unit from uom") << R"({"uom":"kg"})"
                                            << "base_unit"
                                            << "\"kg\"";
        QTest::newRow("base unit default") << R"({})"
                                           << "base_unit"
                                           << "\"pcs\"";
        QTest::newRow("unit family default") << R"({})"
                                             << "unit_family"
                                             << "\"count\"";
        QTest::newRow("price currency from base") << R"({"base_currency":"  slsh "})"
                                                  << "price_currency"
                                                  << "\"SLSH\"";
        QTest::newRow("base currency from base") << R"({"base_currency":"  slsh "})"
                                                 << "base_currency"
                                                 << "\"SLSH\"";
        QTest::newRow("currencies default") << R"({})"
                                            << "price_currency"
                                            << "\"USD\"";
        QTest::newRow("blank secondary") << R"({"secondary_currency":"   "})"
                                         << "secondary_currency"
                                         << "null";
        QTest::newRow("secondary upper") << R"({"secondary_currency":" sos"})"
                                         << "secondary_currency"
                                         << "\"SOS\"";
        QTest::newRow("enabled absent") << R"({})"
                                        << "enabled_currencies"
                                        << R"(["USD"])";
        QTest::newRow("enabled not a list") << R"({"enabled_currencies":"usd"})"
                                            << "enabled_currencies"
                                            << R"(["USD"])";
        QTest::newRow("enabled blanks only") << R"({"enabled_currencies":[null," ",""]})"
                                             << "enabled_currencies"
                                             << R"(["USD"])";
        QTest::newRow("enabled keeps repeats") << R"({"enabled_currencies":["usd","sos","usd"]})"
                                               << "enabled_currencies"
                                               << R"(["USD","SOS","USD"])";
        QTest::newRow("symbols cleaned") << R"({"currency_symbols":{"usd":" $ ","sos":""}})"
                                         << "currency_symbols"
                                         << R"({"USD":"$"})";
        QTest::newRow("image fallback") << R"({"image":"/m/1.jpg"})"
                                        << "image_url"
                                        << "\"/m/1.jpg\"";
        QTest::newRow("image_url wins") << R"({"image_url":"/a.jpg","image":"/b.jpg"})"
                                        << "image_url"
                                        << "\"/a.jpg\"";
        QTest::newRow("price as text") << R"({"selling_price":"2.5"})"
                                       << "selling_price"
                                       << "2.5";
        QTest::newRow("bad price text") << R"({"selling_price":"abc"})"
                                        << "selling_price"
                                        << "null";
        QTest::newRow("name number") << R"({"name":12})"
                                     << "name"
                                     << "\"12\"";
        QTest::newRow("name null") << R"({"name":null})"
                                   << "name"
                                   << "\"\"";
        QTest::newRow("bad timestamp") << R"({"created_at":"yesterday"})"
                                       << "created_at"
                                       << "null";
    }
    void productFields()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Product p = Product::fromJson(object(json.toUtf8().constData()));
        const QJsonValue value = p.toJson().value(field);
        const QByteArray written = json_text::write(value);
        QCOMPARE(QString::fromUtf8(written), expected);
    }

    void unitFields_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("isBase");
        QTest::addColumn<bool>("isActive");
        QTest::newRow("factor absent") << R"({})" << 1.0 << false << true;
        QTest::newRow("factor not a number") << R"({"factor_to_base":"x"})" << 1.0 << false << true;
        QTest::newRow("factor text") << R"({"factor_to_base":"2.5"})" << 2.5 << false << true;
        QTest::newRow("factor zero stays") << R"({"factor_to_base":0})" << 0.0 << false << true;
        QTest::newRow("flags strict")
            << R"({"is_base":"true","is_active":"1"})" << 1.0 << false << false;
        QTest::newRow("flags true")
            << R"({"is_base":true,"is_active":true})" << 1.0 << true << true;
    }
    void unitFields()
    {
        QFETCH(QString, json);
        QFETCH(double, factor);
        QFETCH(bool, isBase);
        QFETCH(bool, isActive);
        const auto unit = ProductUnitConversion::fromJson(object(json.toUtf8().constData()));
        QCOMPARE(unit.factorToBase, factor);
        QCOMPARE(unit.isBase, isBase);
        QCOMPARE(unit.isActive, isActive);
        QCOMPARE(unit.isDefaultSale, false);
    }

    void writesEveryKey()
    {
        const Product p = Product::fromJson(object(
            R"({"id":3,"name":"Tea","units":[{"unit_code":"box","factor_to_base":12},{"id":9}],
                "created_at":"2024-05-01T10:00:00Z"})"));
        const QJsonObject json = p.toJson();
        QCOMPARE(json.size(), 25);
        QVERIFY(json.value("sku").isNull());
        const QJsonArray units = json.value("units").toArray();
        QCOMPARE(units.size(), 2);
        QVERIFY(!units.at(0).toObject().contains("id"));
        QCOMPARE(units.at(0).toObject().value("factor_to_base").toDouble(), 12.0);
        QCOMPARE(units.at(1).toObject().value("id").toInteger(), 9);
        QVERIFY(p.createdAt.has_value());
        // What toJson writes reads back as the same record.
        QCOMPARE(Product::fromJson(json), p);

        const Category c = Category::fromJson(object(R"({"name":"Tea","parent":{"id":2}})"));
        QCOMPARE(c.toJson().size(), 9);
        QCOMPARE(c.toJson().value("id").toInteger(), 0);
        QCOMPARE(c.parent, std::optional<qint64>(2));
        QVERIFY(c.isActive);
        QCOMPARE(Category::fromJson(c.toJson()), c);
    }

    void unitsThatAreNotObjectsFailTheProduct()
    {
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 Product::fromJson(object(R"({"id":1,"units":[1,2]})")));
        // Any other value of "units" is just no units.
        QVERIFY(Product::fromJson(object(R"({"id":1,"units":"box"})")).units.isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestProductsRecords)
#include "tst_products_records.moc"
