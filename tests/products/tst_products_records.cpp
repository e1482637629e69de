/*
 * Checks that product, unit and category records can be read from untidy server data, with a
 * fallback for each odd value, and written back with their full set of keys. A product row is read
 * in two ways: Product::fromJson takes a parsed object, and ProductListReader::read goes straight
 * through the bytes of a list reply. Most of the tests hold the two against each other, by the
 * text of the product or by the outcome of a whole page. Where the direct reader declines a body,
 * the page must still come out as it does through reply.json(), including the type and message of
 * a failure.
 */
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/utils/json_text.h"
#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"
#include "features/admin/products/models/product_list_reader.h"
#include "features/admin/products/products_service.h"
#include "platform/preferences_store.h"
#include "platform/user_facing_error.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;

namespace {

QJsonObject object(const char *json)
{
    // Text that does not parse gives an empty object and no error, so a mistyped test row would
    // quietly read as a product with fallbacks only.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// JSON written with single quotes and "~" for a backslash, which read more easily in a test.
QByteArray quoted(const char *text)
{
    return QByteArray(text).replace('\'', '"').replace('~', '\\');
}

// A page as text, or the failure it gave.
template <typename Read> QString outcome(Read read)
{
    try {
        const ProductPage page = read();
        // The first two lines are the count and the next link, with "-" for no link; one line of
        // text per product follows in the order of the page.
        QStringList out{QString::number(page.count), page.next.value_or(QStringLiteral("-"))};
        for (const Product &p : page.results)
            out << p.toString();
        return out.join(u'\n');
    } catch (const HttpFailure &failure) {
        // The type goes in front of the message, so two failures with the same wording but
        // different types do not pass as equal.
        return QStringLiteral("HttpFailure: ") + QString::fromUtf8(failure.what());
    } catch (const UserFacingError &error) {
        return QStringLiteral("UserFacingError: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

// The catalogue records read whatever the server sends without failing, each field taking its
// fallback, and write every key back.
class TestProductsRecords : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives one JSON product, the key to look at and the value expected there. The
    // expected value is compact JSON, which keeps the number 12, the text "12" and null apart.
    void productFields_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected"); // the field as toJson writes it, compact JSON

        QTest::newRow("id as text") << R"({"id":"12"})"
                                    << "id"
                                    << "12";
        // A fraction is not cut down to 12: the id counts as invalid and takes the fallback 0.
        QTest::newRow("id with a fraction") << R"({"id":12.5})"
                                            << "id"
                                            << "0";
        QTest::newRow("id absent") << R"({})"
                                   << "id"
                                   << "0";
        // The category may come as a whole object, in which case its id is taken, and that id may
        // itself be text, as the next row shows.
        QTest::newRow("nested category") << R"({"category":{"id":5,"name":"Tea"}})"
                                         << "category"
                                         << "5";
        QTest::newRow("category id text") << R"({"category":{"id":"7"}})"
                                          << "category"
                                          << "7";
        QTest::newRow("category flag") << R"({"category":true})"
                                       << "category"
                                       << "null";
        // The flag is true when absent or null, but any other value has to be the JSON value true:
        // the text "true" and the number 1 both read as false.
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
        // "uom" stands in when base_unit is missing, and "pcs" is used when neither is there.
        QTest::newRow("base unit from uom") << R"({"uom":"kg"})"
                                            << "base_unit"
                                            << "\"kg\"";
        QTest::newRow("base unit default") << R"({})"
                                           << "base_unit"
                                           << "\"pcs\"";
        QTest::newRow("unit family default") << R"({})"
                                             << "unit_family"
                                             << "\"count\"";
        // The base currency is trimmed and put in upper case, then also serves as the price
        // currency of a row that names none.
        QTest::newRow("price currency from base") << R"({"base_currency":"  slsh "})"
                                                  << "price_currency"
                                                  << "\"SLSH\"";
        QTest::newRow("base currency from base") << R"({"base_currency":"  slsh "})"
                                                 << "base_currency"
                                                 << "\"SLSH\"";
        // No currency in the row and no base known on the device: none, never a dollar.
        QTest::newRow("currencies default") << R"({})"
                                            << "price_currency"
                                            << "\"\"";
        QTest::newRow("blank secondary") << R"({"secondary_currency":"   "})"
                                         << "secondary_currency"
                                         << "null";
        QTest::newRow("secondary upper") << R"({"secondary_currency":" sos"})"
                                         << "secondary_currency"
                                         << "\"SOS\"";
        QTest::newRow("enabled absent") << R"({})"
                                        << "enabled_currencies"
                                        << R"([])";
        QTest::newRow("enabled not a list") << R"({"enabled_currencies":"usd"})"
                                            << "enabled_currencies"
                                            << R"([])";
        // Null and blank entries are dropped one by one, which leaves an empty list here. The
        // codes that remain keep their order and their repeats, as the next row shows.
        QTest::newRow("enabled blanks only") << R"({"enabled_currencies":[null," ",""]})"
                                             << "enabled_currencies"
                                             << R"([])";
        QTest::newRow("enabled keeps repeats") << R"({"enabled_currencies":["usd","sos","usd"]})"
                                               << "enabled_currencies"
                                               << R"(["USD","SOS","USD"])";
        // The code is put in upper case and the symbol is trimmed. "sos" disappears altogether
        // because its symbol is empty.
        QTest::newRow("symbols cleaned") << R"({"currency_symbols":{"usd":" $ ","sos":""}})"
                                         << "currency_symbols"
                                         << R"({"USD":"$"})";
        QTest::newRow("image fallback") << R"({"image":"/m/1.jpg"})"
                                        << "image_url"
                                        << "\"/m/1.jpg\"";
        // "image" is only a fallback, so it is ignored when image_url has a value.
        QTest::newRow("image_url wins") << R"({"image_url":"/a.jpg","image":"/b.jpg"})"
                                        << "image_url"
                                        << "\"/a.jpg\"";
        QTest::newRow("price as text") << R"({"selling_price":"2.5"})"
                                       << "selling_price"
                                       << "2.5";
        // A number in a text field is kept as its text, while null becomes an empty text and not
        // null.
        QTest::newRow("name number") << R"({"name":12})"
                                     << "name"
                                     << "\"12\"";
        QTest::newRow("name null") << R"({"name":null})"
                                   << "name"
                                   << "\"\"";
        // A date that cannot be read becomes null, and the rest of the product is still used.
        QTest::newRow("bad timestamp") << R"({"created_at":"yesterday"})"
                                       << "created_at"
                                       << "null";
    }
    // A figure that is text, a flag or past range reads as none (a unit's factor as 1), and an
    // id that is no server id as 0, whichever way the row is read: the product still lists.
    void oddFiguresReadAsNone_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("price not a number")
            << QByteArray(R"({"id":1,"selling_price":"abc"})") << "selling_price"
            << "null";
        // The figure 1e400 is beyond the range of a double, which ends near 1.8e308. It must come
        // out as none and not as infinity.
        QTest::newRow("price past range as text")
            << QByteArray(R"({"id":1,"selling_price":"1e400"})") << "selling_price"
            << "null";
        QTest::newRow("cost a flag") << QByteArray(R"({"id":1,"avg_cost":true})") << "avg_cost"
                                     << "null";
        QTest::newRow("level a list") << QByteArray(R"({"id":1,"min_level":[1]})") << "min_level"
                                      << "null";
        QTest::newRow("reorder an object")
            << QByteArray(R"({"id":1,"reorder_point":{"v":1}})") << "reorder_point"
            << "null";
        // The whole unit is spelled out, so this also fixes the defaults of the other keys.
        // QJsonObject orders its keys alphabetically, hence the order in the expected text. The
        // unit came without an id, so none is written.
        QTest::newRow("unit price not a number")
            << QByteArray(R"({"id":1,"units":[{"unit_code":"box","selling_price":"abc",)"
                          R"("factor_to_base":false}]})")
            << "units"
            << R"([{"barcode":null,"cost_price":null,"factor_to_base":1,"is_active":true,)"
               R"("is_base":false,"is_default_purchase":false,"is_default_sale":false,)"
               R"("selling_price":null,"unit_code":"box","unit_name":""}])";
        // Only positive whole numbers serve as ids in these rows; a negative one, a word and a
        // flag all become 0.
        QTest::newRow("id negative") << QByteArray(R"({"id":-7,"name":"A"})") << "id"
                                     << "0";
        QTest::newRow("id not a number") << QByteArray(R"({"id":"x","name":"A"})") << "id"
                                         << "0";
        QTest::newRow("id a flag") << QByteArray(R"({"id":true,"name":"A"})") << "id"
                                   << "0";
    }
    void oddFiguresReadAsNone()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Product p = Product::fromJson(object(json.constData()));
        QCOMPARE(QString::fromUtf8(json_text::write(p.toJson().value(field))), expected);
        // The brackets turn the single row into a bare list, a form the direct reader accepts. It
        // has to cope with these odd values itself, since an empty result fails the test.
        const auto listed = ProductListReader::read("[" + json + "]");
        QVERIFY(listed);
        QCOMPARE(listed->products.size(), 1);
        QCOMPARE(listed->products.first().toString(), p.toString());
    }

    // A row that names no currency is in the base the device last read for the business.
    void rowWithoutCurrencyIsInTheDevicesBase()
    {
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"KES"}})");
        const Product p = Product::fromJson(object("{}"));
        // Removed before the first comparison, because a failing QCOMPARE leaves the method at
        // once and would leave the entry behind. Other rows here, such as "currencies default",
        // expect that no base is known.
        PreferencesStore::remove(QStringLiteral("business_currency_settings_cache"));
        QCOMPARE(p.priceCurrency, QStringLiteral("KES"));
        QCOMPARE(p.baseCurrency, QStringLiteral("KES"));
        // The base also fills the list of enabled currencies. Without a base the same missing list
        // reads as empty, as in the row "enabled absent".
        QCOMPARE(p.enabledCurrencies, QStringList{QStringLiteral("KES")});
    }

    void productFields()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Product p = Product::fromJson(object(json.toUtf8().constData()));
        // The value is taken from toJson and not from the member, so one check covers both reading
        // and writing the field.
        const QJsonValue value = p.toJson().value(field);
        const QByteArray written = json_text::write(value);
        QCOMPARE(QString::fromUtf8(written), expected);
        // Read straight from the bytes of a list reply, the row gives the same product.
        const auto listed = ProductListReader::read("[" + json.toUtf8() + "]");
        QVERIFY(listed);
        QCOMPARE(listed->products.size(), 1);
        QCOMPARE(listed->products.first().toString(), p.toString());
        // Equality is checked besides the text, so a difference that toString does not show is
        // still caught.
        QVERIFY(listed->products.first() == p);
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
        // Zero is a valid number and is kept; the fallback of 1 is only for a factor that is
        // absent or cannot be read.
        QTest::newRow("factor zero stays") << R"({"factor_to_base":0})" << 0.0 << false << true;
        // The text "1" makes is_active false, although a missing is_active means true. A value
        // that is present but not a flag does not bring the default back.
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
        QCOMPARE(unit.factorToBase.toDouble(), factor);
        QCOMPARE(unit.isBase, isBase);
        QCOMPARE(unit.isActive, isActive);
        // None of the rows mentions this flag, so it must be false in each of them.
        QCOMPARE(unit.isDefaultSale, false);
    }

    void writesEveryKey()
    {
        // The first unit has no id and the second has one, to show that an id is written only when
        // there is one.
        const Product p = Product::fromJson(object(
            R"({"id":3,"name":"Tea","units":[{"unit_code":"box","factor_to_base":12},{"id":9}],
                "created_at":"2024-05-01T10:00:00Z"})"));
        const QJsonObject json = p.toJson();
        // All 25 keys are written although only a few were given, with null for a missing SKU. A
        // new field in toJson means changing this number, and likewise the 9 for a category.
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

        // The parent is given as an object and reduced to its id, 2. The category has no id of its
        // own, so 0 is written, and it counts as active by default.
        const Category c = Category::fromJson(object(R"({"name":"Tea","parent":{"id":2}})"));
        QCOMPARE(c.toJson().size(), 9);
        QCOMPARE(c.toJson().value("id").toInteger(), 0);
        QCOMPARE(c.parent, std::optional<qint64>(2));
        QVERIFY(c.isActive);
        QCOMPARE(Category::fromJson(c.toJson()), c);
    }

    // A list reply read straight from its bytes gives what reply.json() and readPage give: the
    // same page or the same failure. The forms the direct reader leaves alone go that way.
    void listRepliesReadAlike_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The flag says which way a body goes, not whether it is valid: some bodies marked false
        // are proper JSON that the direct reader leaves to the general one.
        QTest::addColumn<bool>("direct"); // read straight from the bytes

        // A full row with numbers as texts, padded codes, an empty code, a nested category and an
        // unknown key holding nested values, which the reader has to get past without losing its
        // place.
        const QByteArray row =
            R"({"id":7,"business":1,"category":{"id":3,"name":"Tea"},"name":"Green tea",)"
            R"("sku":"SKU-7","barcode":"6150007","uom":"pcs","unit_family":"count",)"
            R"("base_unit":"pcs","units":[{"id":2,"unit_code":"box","factor_to_base":"12"}],)"
            R"("description":null,"image_url":null,"image":"/m/7.jpg","is_active":true,)"
            R"("selling_price":"2.50","last_purchase_cost":1.2,"avg_cost":"1.5","min_level":3,)"
            R"("reorder_point":" 6 ","price_currency":" usd","base_currency":"USD",)"
            R"("base_currency_symbol":"$","secondary_currency":"slsh",)"
            R"("enabled_currencies":["usd"," slsh ",""],"currency_symbols":{"usd":"$","SLSH":" Sh ","x":""},)"
            R"("created_at":"2025-05-03T14:07:00Z","extra":{"deep":[1,{"x":null}],"n":-0.5}})";
        const QByteArray other =
            R"({"id":"8","name":12,"is_active":"true","created_at":"2025-05-03 14:07:00",)"
            R"("enabled_currencies":"usd","units":[],"currency_symbols":{}})";
        QTest::newRow("every field")
            << QByteArray(R"({"count":2,"next":null,"results":[)" + row + "," + other + "]}")
            << true;
        QTest::newRow("bare list") << QByteArray("[" + row + "]") << true;
        // Vertical tab and form feed are not white space in JSON itself, yet both are accepted
        // here around the body.
        QTest::newRow("white space")
            << QByteArray(" \v\n{ \"results\" : [ { \"id\" : 1 , \"name\" : \"a\" } ] ,\r\n"
                          " \"count\" : \"1\" }\t\f ")
            << true;
        QTest::newRow("escapes and other scripts")
            << quoted("{'results':[{'name':'Tea ~'green~' ~~ ~/ ~u00e9~n~u0000',"
                      "'sku':'Caano \xe2\x98\x95 \xf0\x9d\x84\x9e \xc4\x9f'}]}")
            << true;
        // Inside a text a byte order mark is ordinary data, even when it is the whole text, so
        // both ways must treat it alike.
        QTest::newRow("a byte order mark in a text")
            << QByteArray("{\"results\":[{\"name\":\"\xef\xbb\xbfTea\",\"sku\":\"\xef\xbb\xbf\"}]}")
            << true;
        // The escape stands for "a", so the key is "name". Keys have to be unescaped before they
        // are matched.
        QTest::newRow("escaped key") << quoted("{'results':[{'n~u0061me':'Tea'}]}") << true;
        QTest::newRow("count and next as texts")
            << quoted("{'results':[],'count':'12','next':' http://x/?page=2 '}") << true;
        QTest::newRow("next that says null")
            << QByteArray(R"({"results":[],"next":"null","count":[1]})") << true;
        // Both keys become "USD" after trimming and upper-casing, so the two ways must agree on
        // which symbol is kept.
        QTest::newRow("symbols that meet once cleaned")
            << QByteArray(R"({"results":[{"currency_symbols":{"usd":"$","USD ":"US$"}}]})") << true;
        QTest::newRow("symbols not all texts")
            << QByteArray(R"({"results":[{"currency_symbols":{"usd":"$","sos":5}}]})") << true;
        QTest::newRow("codes not all texts")
            << QByteArray(R"({"results":[{"enabled_currencies":["usd",5,null,true,["x"]]}]})")
            << true;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so a reading that went
        // through a double would be off by one. Negative zero and the trailing zero of 12.50 are
        // the other forms that could come out differently.
        QTest::newRow("numbers")
            << QByteArray(R"({"results":[{"id":-0,"selling_price":0.1,"min_level":-3,)"
                          R"("reorder_point":12.50,"business":9007199254740993,"avg_cost":-0.0}]})")
            << true;
        // From here on the direct reader gives up and returns nothing. Exponents and whole numbers
        // beyond 64 bits are valid JSON but are left to the general parser.
        QTest::newRow("an exponent")
            << QByteArray(R"({"results":[{"selling_price":1e3}]})") << false;
        QTest::newRow("a number past 64 bits")
            << QByteArray(R"({"results":[{"id":99999999999999999999}]})") << false;
        // With a repeated key the result depends on which value is kept, so the direct reader
        // leaves that decision to the parser.
        QTest::newRow("a key twice")
            << QByteArray(R"({"results":[{"name":"a","name":"b"}]})") << false;
        QTest::newRow("a page key twice")
            << QByteArray(R"({"results":[],"results":[{"id":1}]})") << false;
        // The same character, U+1D11E, is read directly in the row "escapes and other scripts",
        // where it stands as raw UTF-8. Only its form as two escapes is declined.
        QTest::newRow("a surrogate pair")
            << quoted("{'results':[{'name':'~ud834~udd1e'}]}") << false;
        QTest::newRow("a lone surrogate") << quoted("{'results':[{'name':'~ud800'}]}") << false;
        QTest::newRow("broken UTF-8")
            << QByteArray("{\"results\":[{\"name\":\"a\xff\xfe\"}]}") << false;
        // The tab is a raw byte in the text, where JSON requires it to be escaped.
        QTest::newRow("a control character")
            << QByteArray("{\"results\":[{\"name\":\"a\tb\"}]}") << false;
        // The first row is good and the second is not an object. The reader must drop what it
        // already has and not return a page of one product.
        QTest::newRow("a row not an object") << QByteArray(R"({"results":[{"id":1},2]})") << false;
        QTest::newRow("units not objects")
            << QByteArray(R"({"results":[{"id":1,"units":[1]}]})") << false;
        // Two things are wrong here: the units and the comma at the end. The general way parses
        // the whole body before it looks at any row, so the direct reader must not report the
        // units first.
        QTest::newRow("units not objects, then broken")
            << QByteArray(R"({"results":[{"id":1,"units":[1]}],})") << false;
        QTest::newRow("results not a list") << QByteArray(R"({"results":null,"count":3})") << false;
        QTest::newRow("no results") << QByteArray(R"({"count":3})") << false;
        QTest::newRow("text after") << QByteArray(R"({"results":[]} x)") << false;
        QTest::newRow("cut short") << QByteArray(R"({"results":[{"id":1)") << false;
        QTest::newRow("a leading zero") << QByteArray(R"({"results":[{"id":01}]})") << false;
        QTest::newRow("a trailing comma") << QByteArray(R"({"results":[{"id":1},]})") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("a scalar") << QByteArray("42") << false;
        // The nesting is under a key no product uses, so depth counts even in values that are
        // skipped.
        QTest::newRow("too deep") << QByteArray(R"({"results":[{"x":)" + QByteArray(70, '[') +
                                                QByteArray(70, ']') + "}]}")
                                  << false;
    }
    void listRepliesReadAlike()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, direct);
        // Checked apart from the outcome, because a body that wrongly took the general way would
        // still give the right page and go unnoticed.
        QCOMPARE(ProductListReader::read(body).has_value(), direct);
        const HttpResponse reply(200, body, {}, QUrl(QStringLiteral("http://x/products/")), "GET");
        // One overload gets the reply itself, the other the parsed value. reply.json() is called
        // inside the lambda, so a failure to parse is turned into text by outcome and compared
        // too.
        QCOMPARE(outcome([&] { return ProductsService::readPage(reply); }),
                 outcome([&] { return ProductsService::readPage(reply.json()); }));
    }

    void unitsThatAreNotObjectsFailTheProduct()
    {
        // A list with something other than objects in it is the exception to reading without
        // failure: it throws and gives no product at all.
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 Product::fromJson(object(R"({"id":1,"units":[1,2]})")));
        // Any other value of "units" is just no units.
        QVERIFY(Product::fromJson(object(R"({"id":1,"units":"box"})")).units.isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestProductsRecords)
#include "tst_products_records.moc"
