/*
 * Checks how an editor line is built from a picked record or a saved server item, and what it
 * sends when it is added or patched. No screen or server takes part: a test makes a CombinedRow
 * with fromPicker or fromSaved, overwrites its text fields as typing would, and compares the
 * payload it builds. The base price sits in usdText and the price in another currency in slshText,
 * with the registered price kept beside them to work out the automatic discount. The rate is
 * passed into each conversion, because the row does not supply one. Large tables pin the results,
 * down to the exact JSON text.
 */
#include "features/admin/sales/editor/combined_row.h"
#include "platform/user_facing_error.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace mirvanto;

namespace {

// Makes a unit record as it appears in a product's list. The name is the code in upper case, the
// same name unitList gives to a unit that has none.
QJsonObject unit(const QString &code, double factor, bool base = false, bool defaultSale = false)
{
    return QJsonObject{{"unit_code", code},
                       {"unit_name", code.toUpper()},
                       {"factor_to_base", factor},
                       {"is_base", base},
                       {"is_default_sale", defaultSale}};
}

// Keeps the order of the list, so comparing the result also checks which unit comes first.
QStringList codes(const QList<CombinedRow::Unit> &units)
{
    QStringList out;
    for (const auto &u : units)
        out << u.value("unit_code").toString();
    return out;
}

// A rate as the server sends it, a JSON number.
CombinedRow::Rate rateOf(double fx)
{
    // A zero is passed on as it is: fromPicker itself has to treat it as no rate, while
    // payloadBodies turns it into an empty rate beforehand.
    return Decimal::fromDouble(fx);
}

// QJsonObject keeps its keys sorted and the compact format adds no blanks, so equal bodies always
// give equal text and can be compared as strings.
QString compact(const QJsonObject &body)
{
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace

// Every test works on plain values and makes its own row, so nothing carries over from one test or
// data row to the next.
class TestSaleEditorRow : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // A picked record becomes a line: which currency prices it, and the price texts.
    void fromPicker_data()
    {
        // In each row one of the two price texts is empty: usdText is filled for a line in the
        // base currency and nativeText for one in another currency. The registered price is given
        // in the base currency either way.
        QTest::addColumn<QJsonObject>("picked");
        QTest::addColumn<QString>("base");
        QTest::addColumn<double>("fx");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("usdText");
        QTest::addColumn<QString>("nativeText");
        QTest::addColumn<double>("registered");

        // 1.2345 × 8600 = 10616.7, which goes to the nearest hundred, 10,600. The registered price
        // keeps its full 1.2345.
        QTest::newRow("SLSH rounds to hundreds")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "1.2345"}}
            << "USD" << 8600.0 << "SLSH"
            << ""
            << "10,600" << 1.2345;
        // A rate of zero cannot convert the price, so the line is priced in the base currency
        // although SLSH was asked for.
        QTest::newRow("no rate falls back to the base line")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "2"}}
            << "USD" << 0.0 << "USD"
            << "2.00"
            << "" << 2.0;
        // 0.004 × 8600 = 34.4, and the nearest hundred is 0. Rather than a line that is free in
        // SLSH, the result is a base line; its text shows 0.00 while the registered price still
        // holds 0.004.
        QTest::newRow("SLSH below 50 rounds to 0: base line")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "0.004"}}
            << "USD" << 8600.0 << "USD"
            << "0.00"
            << "" << 0.004;
        // 2 × 57.25 = 114.50. Rounding to hundreds does not apply to ETB, and the lower-case code
        // is turned into upper case.
        QTest::newRow("ETB keeps decimals")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "etb"}, {"selling_raw", 2}} << "USD"
            << 57.25 << "ETB"
            << ""
            << "114.50" << 2.0;
        // The business's base currency prices in the base slot, whatever its code.
        QTest::newRow("base KES line")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "KES"}, {"selling_raw", "150"}}
            << "KES" << 0.0 << "KES"
            << "150.00"
            << "" << 150.0;
        // The mirror case: with KES as the base, 150 × 0.01 gives 1.50 USD, and that goes into
        // slshText. Which slot is used depends on the business's base currency and not on the code
        // "USD".
        QTest::newRow("USD is native when the base is KES")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "USD"}, {"selling_raw", "150"}}
            << "KES" << 0.01 << "USD"
            << ""
            << "1.50" << 150.0;
        QTest::newRow("no ui_currency: fallback")
            << QJsonObject{{"product_id", 1}, {"selling_raw", "3"}} << "USD" << 0.0 << "USD"
            << "3.00"
            << "" << 3.0;
        // The line type is given in lower case here and in upper case in pickerUnitsAndServices;
        // both are read as a service.
        QTest::newRow("service") << QJsonObject{{"line_type", "service"},
                                                {"service_item_id", 4},
                                                {"selling_raw", "7.5"},
                                                {"units", QJsonArray{unit("h", 1, true)}}}
                                 << "USD" << 0.0 << "USD"
                                 << "7.50"
                                 << "" << 7.5;
        // The unit marked for sale wins over the base unit when the list holds both. The price is
        // 2.5 × 12 = 30, and the registered price follows it to 30, so a fresh line in boxes shows
        // no discount.
        QTest::newRow("default box unit")
            << QJsonObject{{"product_id", 1},
                           {"base_unit", "pcs"},
                           {"selling_raw", "2.5"},
                           {"units",
                            QJsonArray{unit("pcs", 1, true), unit("box", 12, false, true)}}}
            << "USD" << 0.0 << "USD"
            << "30.00"
            << "" << 30.0;
    }
    // The shared checks at the end hold for each source: a picked line starts with quantity 1, has
    // a creation time, has no server id yet and is ready to be saved.
    void fromPicker()
    {
        QFETCH(QJsonObject, picked);
        QFETCH(QString, base);
        QFETCH(double, fx);
        QFETCH(double, registered);
        // The base is given for both currency arguments, so a record without ui_currency falls
        // back to the base currency.
        const CombinedRow row = CombinedRow::fromPicker(picked, base, base, rateOf(fx));
        QTEST(row.currency, "currency");
        QTEST(row.usdText, "usdText");
        QTEST(row.slshText, "nativeText");
        // QCOMPARE on doubles allows a tiny relative difference, which is enough here; exact
        // digits are checked through the payload texts.
        QCOMPARE(row.registeredUsd.toDouble(), registered);
        QCOMPARE(row.qtyText, QStringLiteral("1"));
        QVERIFY(!row.itemId);
        QVERIFY(row.createdAt);
        QVERIFY(row.isComplete());
        QVERIFY(!row.isChanged()); // a new line is new, not changed
    }

    void pickerUnitsAndServices()
    {
        // Without "pcs" among the units the synthetic base unit is inserted first and wins.
        const auto row =
            CombinedRow::fromPicker({{"product_id", 1},
                                     {"base_unit", "PCS"},
                                     {"selling_raw", "2.5"},
                                     {"units", QJsonArray{unit("box", 12, false, true)}}},
                                    "USD", "USD", std::nullopt);
        // The code "PCS" from the record is turned into lower case. Although the box is marked as
        // the default for sale, the line is sold in pcs at 2.50, not at 30.00.
        QCOMPARE(codes(row.units), (QStringList{"pcs", "box"}));
        QCOMPARE(row.unitCode, QStringLiteral("pcs"));
        QCOMPARE(row.usdText, QStringLiteral("2.50"));

        const auto service = CombinedRow::fromPicker(
            {{"line_type", "SERVICE"}, {"service_item_id", "9"}, {"selling_raw", "5"}}, "USD",
            "USD", std::nullopt);
        // A service picked without units gets none made up for it: the code stays empty and the
        // factor is 1, so its price is not scaled.
        QVERIFY(service.units.isEmpty());
        QCOMPARE(service.unitCode, QString());
        QCOMPARE(service.unitFactor.toDouble(), 1.0);
        QCOMPARE(service.serviceItemId, std::optional<qint64>(9)); // text ids are read
        QVERIFY(!service.productId);
    }

    // One list with each irregular entry in it: a repeated code, several ways of saying inactive,
    // and a unit with a code in need of trimming and a factor that is not a number.
    void unitList()
    {
        QJsonObject kg = unit("kg", 1);
        // The text "FALSE" counts as inactive whatever its case, and so does the number 0 further
        // down. The text "0" does not, so "g" stays in the list while "kg" and "t" are left out.
        kg.insert("is_active", "FALSE");
        QJsonObject zeroText = unit("g", 0.001);
        zeroText.insert("is_active", "0");
        QJsonObject zeroNumber = unit("t", 1000);
        zeroNumber.insert("is_active", 0);
        QJsonObject badFactor{{"unit_code", " Pack "}, {"factor_to_base", "abc"}};
        const auto units = CombinedRow::unitList(
            QJsonArray{unit("Box", 12), unit("box", 6), kg, zeroText, zeroNumber, badFactor},
            QStringLiteral("pcs"), QJsonValue());
        // "pcs" is missing from the input, so it is added in front. "Box" and "box" are the same
        // code, and the first one wins, which is why the factor below is 12 and not 6.
        QCOMPARE(codes(units), (QStringList{"pcs", "box", "g", "pack"}));
        QCOMPARE(units.at(1).value("factor_to_base").toDouble(), 12.0);
        // A factor that cannot be read becomes 1, so it neither scales the price nor turns it into
        // zero. The missing name is filled in from the trimmed code.
        QCOMPARE(units.at(3).value("factor_to_base").toDouble(), 1.0);
        QCOMPARE(units.at(3).value("unit_name").toString(), QStringLiteral("PACK"));
        // Something that is not an array is treated as an empty list. With no base unit given
        // either, one unit called "unit" is left, so a line has something to choose.
        QCOMPARE(codes(CombinedRow::unitList(QJsonValue("x"), {}, {})), QStringList{"unit"});
    }

    // A saved server item becomes a line showing its net price.
    void fromSaved_data()
    {
        // The expected unit code and the list are separate columns because they can differ: an
        // item saved without a code keeps an empty code while its list still offers "unit".
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<double>("fx");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("usdText");
        QTest::addColumn<QString>("nativeText");
        QTest::addColumn<QString>("unitCode");
        QTest::addColumn<QStringList>("units");

        QTest::newRow("no currency is the base currency")
            << QJsonObject{{"id", 1}, {"product", 3}, {"qty", "2"}, {"unit_price_usd", "4.5"}}
            << 0.0 << "USD"
            << "4.50"
            << ""
            << "" << QStringList{"unit"};
        // The server keeps the full price and the percent apart. The line shows what the customer
        // pays: 800 less 10% is 720.
        QTest::newRow("SLSH with a stored discount") << QJsonObject{{"id", 1},
                                                                    {"product", 3},
                                                                    {"unit_currency", "SLSH"},
                                                                    {"unit_price", "800"},
                                                                    {"discount_percent", "10"}}
                                                     << 8000.0 << "SLSH"
                                                     << ""
                                                     << "720"
                                                     << "" << QStringList{"unit"};
        // "PCS" does not match "pcs" letter for letter, so it is added to the list as a second
        // entry. The line then goes back to the server with the very code it was saved with. The
        // ids are texts here and must be read too.
        QTest::newRow("saved code kept as saved")
            << QJsonObject{{"id", "7"},
                           {"product", "3"},
                           {"unit_code", "PCS"},
                           {"unit_price_usd", 1},
                           {"product_base_unit", "pcs"},
                           {"product_units", QJsonArray{unit("pcs", 1, true)}}}
            << 0.0 << "USD"
            << "1.00"
            << ""
            << "PCS" << QStringList{"pcs", "PCS"};
        // Unlike a picked service, a saved one does get the fallback "unit" in its list.
        QTest::newRow("service") << QJsonObject{{"id", 2},
                                                {"service_item", 5},
                                                {"unit_price_usd", "10"}}
                                 << 0.0 << "USD"
                                 << "10.00"
                                 << ""
                                 << "" << QStringList{"unit"};
    }
    void fromSaved()
    {
        QFETCH(QJsonObject, item);
        QFETCH(double, fx);
        const CombinedRow row = CombinedRow::fromSaved(item, "USD", rateOf(fx));
        QTEST(row.currency, "currency");
        QTEST(row.usdText, "usdText");
        QTEST(row.slshText, "nativeText");
        QTEST(row.unitCode, "unitCode");
        QTEST(codes(row.units), "units");
        // The server id tells a saved line from a new one. Loading must also leave the line
        // unchanged, even when its shown price was worked out from a discount, or opening an
        // invoice would mark its lines as edited.
        QVERIFY(row.itemId);
        QVERIFY(row.isComplete());
        QVERIFY(!row.isChanged());
    }

    // The automatic discount: a price typed below the registered one is sent as the registered
    // price plus a percent.
    void discountAndPayload()
    {
        // The saved price of 800 is the full price before the 10%, so it serves as the registered
        // price against which the shown 720 is measured.
        CombinedRow row = CombinedRow::fromSaved({{"id", 1},
                                                  {"product", 3},
                                                  {"unit_currency", "SLSH"},
                                                  {"unit_price", "800"},
                                                  {"discount_percent", "10"}},
                                                 "USD", rateOf(8000.0));
        // 720 would be 800 less 10%; SLSH shows whole hundreds.
        row.slshText = QStringLiteral("720");
        const QJsonObject body = row.buildPatchPayload(rateOf(8000.0));
        // The body does not send 720. It sends the registered 800.00 and the percent that leads
        // from there to the typed price: (800 − 720) / 800 = 10.00.
        QCOMPARE(body.value("unit_price").toString(), QStringLiteral("800.00"));
        QCOMPARE(body.value("discount_percent").toString(), QStringLiteral("10.00"));
        // The note belongs to the body that adds a line and is left out of a patch. The next check
        // makes sure that a line in another currency does not also send a base price.
        QVERIFY(!body.contains("note"));
        QVERIFY(!body.contains("unit_price_usd"));

        CombinedRow slsh = row;
        // 500 / 8000 = 0.0625 exactly, so multiplying by the rate again gives 500 with no rounding
        // in between. The typed 450 then leaves a discount of 50 per unit.
        slsh.registeredUsd = Decimal::fromInt(500) / Decimal::fromInt(8000);
        slsh.slshText = QStringLiteral("450");
        QCOMPARE(slsh.automaticDiscountUnit(rateOf(8000.0)).toDouble(), 50.0);
        QCOMPARE(slsh.buildAddPayload(rateOf(8000.0)).value("unit_price").toString(),
                 QStringLiteral("500.00"));
        // A price above the registered one is a surcharge, not a negative discount: the percent is
        // 0 and the typed 600.00 is sent as the price itself.
        slsh.slshText = QStringLiteral("600");
        QCOMPARE(slsh.automaticDiscountPercent(rateOf(8000.0)).toDouble(), 0.0);
        QCOMPARE(slsh.buildAddPayload(rateOf(8000.0)).value("unit_price").toString(),
                 QStringLiteral("600.00"));
        // Without a rate there is no registered native price, so no discount.
        QCOMPARE(slsh.automaticDiscountPercent(std::nullopt).toDouble(), 0.0);
    }

    void payloadNumbers_data()
    {
        // The payload rounds to four decimals, so 1.23456 goes out as 1.2346. Text that is not a
        // number is sent as 0, and a whole number gets no decimals added.
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("sent");
        QTest::newRow("grouped") << "1,250.5"
                                 << "1250.5";
        QTest::newRow("four decimals") << "1.23456"
                                       << "1.2346";
        QTest::newRow("whole") << "3"
                               << "3";
        QTest::newRow("not a number") << "abc"
                                      << "0";
    }
    void payloadNumbers()
    {
        QFETCH(QString, qty);
        // The last argument is an empty rate. The record names no other currency, so this is a
        // base line and needs none.
        CombinedRow row = CombinedRow::fromPicker(
            {{"product_id", 2}, {"selling_raw", "2"}, {"base_unit", "pcs"}}, "USD", "USD", {});
        row.qtyText = qty;
        const QJsonObject body = row.buildAddPayload(rateOf(1.0));
        QTEST(body.value("qty").toString(), "sent");
        // A base price goes out without padding, "2" and not "2.00", unlike unit_price, which
        // carries at least two decimals.
        QCOMPARE(body.value("unit_price_usd").toString(), QStringLiteral("2"));
        QCOMPARE(body.value("note").toString(), QStringLiteral("Cash sale (USD)"));
        QCOMPARE(body.value("product").toInteger(), 2);
        // Checks that the key is there and holds null. For a missing key QJsonObject returns an
        // undefined value, and isNull() would then be false.
        QVERIFY(body.value("service_item").isNull());
        QCOMPARE(body.value("unit_code").toString(), QStringLiteral("pcs"));
    }

    // A typed number reads the same however often it is read, and an edit reads the new text.
    void typedNumbers_data()
    {
        // Group commas and blanks are removed wherever they stand, so " 1 250 " reads as 1250. The
        // typographic minus sign U+2212 counts as a minus, and empty or unreadable text reads as
        // 0.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("grouped") << "1,250.5"
                                 << "1250.5";
        QTest::newRow("blanks") << " 1 250 "
                                << "1250";
        QTest::newRow("minus sign") << QStringLiteral("\u22123.5") << "-3.5";
        QTest::newRow("not a number") << "abc"
                                      << "0";
        QTest::newRow("empty") << ""
                               << "0";
    }
    void typedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QCOMPARE(CombinedRow::parse(text).toText(), read);
        // The same text is read twice on purpose: a result remembered from the first reading must
        // come back the same.
        QCOMPARE(CombinedRow::parse(text).toText(), read);
        CombinedRow row = CombinedRow::fromPicker(
            {{"product_id", 2}, {"selling_raw", "2"}, {"base_unit", "pcs"}}, "USD", "USD", {});
        row.qtyText = QStringLiteral("7");
        // Reading 7 first gives the row a value it could hold on to. The next two checks then
        // prove that qty() follows qtyText when it changes, and also when it changes back to a
        // text read before.
        QCOMPARE(row.qty().toText(), QStringLiteral("7"));
        row.qtyText = text;
        QCOMPARE(row.qty().toText(), read);
        row.qtyText = QStringLiteral("7");
        QCOMPARE(row.qty().toText(), QStringLiteral("7"));
    }

    // The bodies a line sends, byte for byte, on a table of sources, units, currencies, rates,
    // typed quantities and prices and the automatic discount. The expected bodies were taken
    // from the editor before its arithmetic moved to exact amounts; they must never change.
    void payloadBodies_data()
    {
        // An empty qty, price or unitCode means that the line keeps what fromPicker or fromSaved
        // gave it. A rate of 0.0 means none. The add and patch bodies in each row differ by the
        // note alone.
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QJsonObject>("source");
        QTest::addColumn<QString>("base");
        QTest::addColumn<double>("fx");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("unitCode");
        QTest::addColumn<QString>("add");
        QTest::addColumn<QString>("patch");

        // The box has a price of its own, 13.5, which differs from 12 × the piece price of 1.25 =
        // 15, so a test can tell which one was used. Factors come as numbers and as texts, and
        // "half" has no name.
        const QJsonArray boxes{unit("pcs", 1, true, true),
                               QJsonObject{{"unit_code", "box"},
                                           {"unit_name", "Box"},
                                           {"factor_to_base", "12"},
                                           {"selling_price", "13.5"}},
                               QJsonObject{{"unit_code", "half"}, {"factor_to_base", "0.5"}}};
        // Nothing is typed here, yet a discount appears. The field shows 1.23 for a registered
        // 1.2345, and the payload takes the shown text as the price: 0.0045 / 1.2345 = 0.36%.
        QTest::newRow("base USD four-decimal price")
            << false << QJsonObject{{"product_id", 1}, {"selling_raw", "1.2345"}} << "USD" << 0.0
            << "3"
            << ""
            << ""
            << R"json({"base_qty":"3","discount_percent":"0.36","line_type":"PRODUCT","note":"Cash sale (USD)","product":1,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"1.2345"})json"
            << R"json({"base_qty":"3","discount_percent":"0.36","line_type":"PRODUCT","product":1,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"1.2345"})json";
        // The discount is (2 − 0.333) / 2 = 83.35%. The comma in the quantity is dropped, so both
        // qty and base_qty are 1250.5.
        QTest::newRow("base USD grouped qty, typed price")
            << false << QJsonObject{{"product_id", 1}, {"selling_raw", "2"}} << "USD" << 0.0
            << "1,250.5"
            << "0.333"
            << ""
            << R"json({"base_qty":"1250.5","discount_percent":"83.35","line_type":"PRODUCT","note":"Cash sale (USD)","product":1,"qty":"1250.5","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"2"})json"
            << R"json({"base_qty":"1250.5","discount_percent":"83.35","line_type":"PRODUCT","product":1,"qty":"1250.5","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"2"})json";
        // (3 − 2) / 3 = 33.33% with two decimals. The quantity of 7 plays no part in the percent,
        // which is worked out per unit.
        QTest::newRow("base USD typed below registered: discount")
            << false << QJsonObject{{"product_id", 4}, {"selling_raw", "3"}} << "USD" << 0.0 << "7"
            << "2"
            << ""
            << R"json({"base_qty":"7","discount_percent":"33.33","line_type":"PRODUCT","note":"Cash sale (USD)","product":4,"qty":"7","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"3"})json"
            << R"json({"base_qty":"7","discount_percent":"33.33","line_type":"PRODUCT","product":4,"qty":"7","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"3"})json";
        // 2.5 boxes of 12 are 30 pieces in base_qty, while qty stays 2.5. The price is the box's
        // own 13.5, and since it is also the registered one, the discount is 0.00.
        QTest::newRow("base USD box unit with its own price")
            << false
            << QJsonObject{{"product_id", 5},
                           {"selling_raw", "1.25"},
                           {"base_unit", "pcs"},
                           {"units", boxes}}
            << "USD" << 0.0 << "2.5"
            << ""
            << "box"
            << R"json({"base_qty":"30","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":5,"qty":"2.5","service_item":null,"tax_percent":"0","unit_code":"box","unit_currency":"USD","unit_factor_to_base":"12","unit_name":"Box","unit_price_usd":"13.5"})json"
            << R"json({"base_qty":"30","discount_percent":"0.00","line_type":"PRODUCT","product":5,"qty":"2.5","service_item":null,"tax_percent":"0","unit_code":"box","unit_currency":"USD","unit_factor_to_base":"12","unit_name":"Box","unit_price_usd":"13.5"})json";
        // 3 halves are 1.5 base units, so base_qty can be smaller than qty. The unit's missing
        // name is filled in as "HALF".
        QTest::newRow("base USD half unit priced by factor")
            << false
            << QJsonObject{{"product_id", 5},
                           {"selling_raw", "1.25"},
                           {"base_unit", "pcs"},
                           {"units", boxes}}
            << "USD" << 0.0 << "3"
            << ""
            << "half"
            << R"json({"base_qty":"1.5","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":5,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"half","unit_currency":"USD","unit_factor_to_base":"0.5","unit_name":"HALF","unit_price_usd":"1.25"})json"
            << R"json({"base_qty":"1.5","discount_percent":"0.00","line_type":"PRODUCT","product":5,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"half","unit_currency":"USD","unit_factor_to_base":"0.5","unit_name":"HALF","unit_price_usd":"1.25"})json";
        // The smallest steps of a quantity must survive: 0.0005 uses all four decimals and may not
        // be rounded away to 0.
        QTest::newRow("base USD tiny qty")
            << false << QJsonObject{{"product_id", 1}, {"selling_raw", "0.07"}} << "USD" << 0.0
            << "0.0005"
            << ""
            << ""
            << R"json({"base_qty":"0.0005","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":1,"qty":"0.0005","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"0.07"})json"
            << R"json({"base_qty":"0.0005","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"0.0005","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"0.07"})json";
        // A minus sign goes through to both quantities unchanged. The price "4.10" loses its last
        // zero, as base prices are sent without padding.
        QTest::newRow("base USD negative qty")
            << false << QJsonObject{{"product_id", 1}, {"selling_raw", "4.10"}} << "USD" << 0.0
            << "-2"
            << ""
            << ""
            << R"json({"base_qty":"-2","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":1,"qty":"-2","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"4.1"})json"
            << R"json({"base_qty":"-2","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"-2","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"4.1"})json";
        // A price with every digit in use must come out as it went in, with no exponent and no
        // lost cent.
        QTest::newRow("base USD largest amounts")
            << false << QJsonObject{{"product_id", 1}, {"selling_raw", "999999.99"}} << "USD" << 0.0
            << "1000"
            << ""
            << ""
            << R"json({"base_qty":"1000","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":1,"qty":"1000","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"999999.99"})json"
            << R"json({"base_qty":"1000","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"1000","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price_usd":"999999.99"})json";
        // The registered price is rounded to hundreds in the same way as the shown one, so 10600
        // is compared with 10600. Measured against the raw 10616.7, an untouched line would carry
        // a discount.
        QTest::newRow("SLSH native rounds to hundreds")
            << false
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "1.2345"}}
            << "USD" << 8600.0 << "2"
            << ""
            << ""
            << R"json({"base_qty":"2","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (SLSH)","product":1,"qty":"2","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"SLSH","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"10600.00"})json"
            << R"json({"base_qty":"2","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"2","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"SLSH","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"10600.00"})json";
        // 0.1 × 8600 = 860 becomes a registered price of 900. The typed 700 is then a discount of
        // 200 / 900 = 22.22%.
        QTest::newRow("SLSH native typed below registered")
            << false
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "0.1"}}
            << "USD" << 8600.0 << "3"
            << "700"
            << ""
            << R"json({"base_qty":"3","discount_percent":"22.22","line_type":"PRODUCT","note":"Cash sale (SLSH)","product":1,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"SLSH","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"900.00"})json"
            << R"json({"base_qty":"3","discount_percent":"22.22","line_type":"PRODUCT","product":1,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"SLSH","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"900.00"})json";
        QTest::newRow("ETB native keeps cents")
            << false << QJsonObject{{"product_id", 1}, {"ui_currency", "ETB"}, {"selling_raw", 2}}
            << "USD" << 57.25 << "1.5"
            << ""
            << ""
            << R"json({"base_qty":"1.5","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (ETB)","product":1,"qty":"1.5","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"ETB","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"114.50"})json"
            << R"json({"base_qty":"1.5","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"1.5","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"ETB","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"114.50"})json";
        // 3.99 × 151.37 = 603.9663, which is sent as 603.97. The price of a unit keeps two
        // decimals here even though the currency has none.
        QTest::newRow("JPY native, a zero-decimal currency")
            << false
            << QJsonObject{{"product_id", 1}, {"ui_currency", "JPY"}, {"selling_raw", "3.99"}}
            << "USD" << 151.37 << "4"
            << ""
            << ""
            << R"json({"base_qty":"4","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (JPY)","product":1,"qty":"4","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"JPY","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"603.97"})json"
            << R"json({"base_qty":"4","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"4","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"JPY","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"603.97"})json";
        // 10 × 0.3071 = 3.071. Three decimals are kept, since rounding to two would change the
        // price.
        QTest::newRow("KWD native, a three-decimal currency")
            << false
            << QJsonObject{{"product_id", 1}, {"ui_currency", "KWD"}, {"selling_raw", "10"}}
            << "USD" << 0.3071 << "1"
            << ""
            << ""
            << R"json({"base_qty":"1","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (KWD)","product":1,"qty":"1","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"KWD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"3.071"})json"
            << R"json({"base_qty":"1","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"1","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"KWD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"3.071"})json";
        // 150 × 0.0077 = 1.155, a half cent that goes up to 1.16. The base being KES, the USD
        // price is sent as unit_price and not as unit_price_usd.
        QTest::newRow("KES base, USD native")
            << false
            << QJsonObject{{"product_id", 1}, {"ui_currency", "USD"}, {"selling_raw", "150"}}
            << "KES" << 0.0077 << "2"
            << ""
            << ""
            << R"json({"base_qty":"2","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":1,"qty":"2","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"1.16"})json"
            << R"json({"base_qty":"2","discount_percent":"0.00","line_type":"PRODUCT","product":1,"qty":"2","service_item":null,"tax_percent":"0","unit_code":"unit","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"UNIT","unit_price":"1.16"})json";
        // With no selling_raw in the record, base_price_raw gives the price. A service body leaves
        // out the unit keys and base_qty and sends its product as null.
        QTest::newRow("service at its base price")
            << false
            << QJsonObject{{"line_type", "SERVICE"},
                           {"service_item_id", 9},
                           {"base_price_raw", "25"}}
            << "USD" << 0.0 << "1"
            << ""
            << ""
            << R"json({"discount_percent":"0.00","line_type":"SERVICE","note":"Cash sale (USD)","product":null,"qty":"1","service_item":9,"tax_percent":"0","unit_currency":"USD","unit_price_usd":"25"})json"
            << R"json({"discount_percent":"0.00","line_type":"SERVICE","product":null,"qty":"1","service_item":9,"tax_percent":"0","unit_currency":"USD","unit_price_usd":"25"})json";
        // An unedited line has to send back what was stored. The field shows 10 less 12.5%, that
        // is 8.75, and the payload turns it into the original 10 and 12.50 again.
        QTest::newRow("saved base line with a stored discount")
            << true
            << QJsonObject{{"id", 11},
                           {"product", 3},
                           {"qty", "2"},
                           {"unit_price_usd", "10"},
                           {"discount_percent", "12.5"}}
            << "USD" << 0.0 << ""
            << ""
            << ""
            << R"json({"base_qty":"2","discount_percent":"12.50","line_type":"PRODUCT","note":"Cash sale (USD)","product":3,"qty":"2","service_item":null,"tax_percent":"0","unit_code":"","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"","unit_price_usd":"10"})json"
            << R"json({"base_qty":"2","discount_percent":"12.50","line_type":"PRODUCT","product":3,"qty":"2","service_item":null,"tax_percent":"0","unit_code":"","unit_currency":"USD","unit_factor_to_base":"1","unit_name":"","unit_price_usd":"10"})json";
        // The saved price "1,600" arrives as grouped text and must be read as 1600, not as 1. The
        // typed 1500 is then 100 / 1600 = 6.25% below it.
        QTest::newRow("saved SLSH line retyped")
            << true
            << QJsonObject{{"id", 12},
                           {"product", 3},
                           {"unit_currency", "SLSH"},
                           {"unit_price", "1,600"},
                           {"unit_price_usd", "0.2"},
                           {"qty", "1.500"}}
            << "USD" << 8000.0 << "4"
            << "1500"
            << ""
            << R"json({"base_qty":"4","discount_percent":"6.25","line_type":"PRODUCT","note":"Cash sale (SLSH)","product":3,"qty":"4","service_item":null,"tax_percent":"0","unit_code":"","unit_currency":"SLSH","unit_factor_to_base":"1","unit_name":"","unit_price":"1600.00"})json"
            << R"json({"base_qty":"4","discount_percent":"6.25","line_type":"PRODUCT","product":3,"qty":"4","service_item":null,"tax_percent":"0","unit_code":"","unit_currency":"SLSH","unit_factor_to_base":"1","unit_name":"","unit_price":"1600.00"})json";
        // The line was saved in boxes and is switched to "half", so the new factor must replace
        // the saved 12: 3 × 0.5 = 1.5 in base_qty.
        QTest::newRow("saved line in a box unit")
            << true
            << QJsonObject{{"id", 13},
                           {"product", 5},
                           {"unit_code", "box"},
                           {"unit_name", "Box"},
                           {"unit_factor_to_base", "12.0000"},
                           {"unit_price_usd", "13.5"},
                           {"qty", "3"},
                           {"product_base_unit", "pcs"},
                           {"product_units", boxes}}
            << "USD" << 0.0 << ""
            << ""
            << "half"
            << R"json({"base_qty":"1.5","discount_percent":"0.00","line_type":"PRODUCT","note":"Cash sale (USD)","product":5,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"half","unit_currency":"USD","unit_factor_to_base":"0.5","unit_name":"HALF","unit_price_usd":"13.5"})json"
            << R"json({"base_qty":"1.5","discount_percent":"0.00","line_type":"PRODUCT","product":5,"qty":"3","service_item":null,"tax_percent":"0","unit_code":"half","unit_currency":"USD","unit_factor_to_base":"0.5","unit_name":"HALF","unit_price_usd":"13.5"})json";
    }
    // Builds the line from its source, applies the edits as a cashier would, and compares both
    // bodies as text.
    void payloadBodies()
    {
        QFETCH(bool, saved);
        QFETCH(QJsonObject, source);
        QFETCH(QString, base);
        QFETCH(double, fx);
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, unitCode);
        // Here a zero becomes an empty rate, so these rows cover the case where no rate is known
        // at all.
        const CombinedRow::Rate rate = fx > 0 ? rateOf(fx) : std::nullopt;
        CombinedRow row = saved ? CombinedRow::fromSaved(source, base, rate)
                                : CombinedRow::fromPicker(source, base, base, rate);
        // The unit goes first because choosing one can set the price, as the box does with 13.5.
        // Applied later, it would overwrite the typed price.
        if (!unitCode.isEmpty()) row.applyUnitCode(unitCode, rate);
        if (!qty.isEmpty()) row.qtyText = qty;
        // The conditional yields one of the two fields itself, not a copy, so the typed price
        // lands in the slot that the line's currency uses.
        if (!price.isEmpty()) (row.isBaseLine() ? row.usdText : row.slshText) = price;
        // Setting this environment variable prints the bodies. It is done before the checks,
        // because a failing QTEST leaves the function at once.
        if (qEnvironmentVariableIsSet("MIRVANTO_PRINT_BODIES"))
            qInfo().noquote() << QTest::currentDataTag() << "\n"
                              << compact(row.buildAddPayload(rate)) << "\n"
                              << compact(row.buildPatchPayload(rate));
        QTEST(compact(row.buildAddPayload(rate)), "add");
        QTEST(compact(row.buildPatchPayload(rate)), "patch");
    }

    // A figure out of range is refused before a body is built: the line is never sent with an
    // empty or cut-off number. The largest amounts still go, every digit kept.
    void outOfRangeLineIsNotSent_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("registered"); // base units
        QTest::addColumn<QString>("baseQty");    // empty: refused
        // 900,000,000 × 9,000,000 is 8.1 × 10^15, beyond the range, although each number on its
        // own can be read. The registered price is small here, so the quantity alone causes the
        // refusal.
        QTest::newRow("base quantity beyond range") << "900000000"
                                                    << "9000000"
                                                    << "2"
                                                    << "";
        // 999,999,999,999 × 8600 is about 8.6 × 10^15. Quantity and factor are 1, so this time the
        // converted price is what goes out of range.
        QTest::newRow("registered price times the rate beyond range") << "1"
                                                                      << "1"
                                                                      << "999999999999"
                                                                      << "";
        // 1,000,000 × 1000 gives a base quantity of 1,000,000,000, and 99,999,999 × 8600 gives
        // 859,999,991,400. Both are inside the range and must be sent in full.
        QTest::newRow("largest amounts") << "1000000"
                                         << "1000"
                                         << "99999999"
                                         << "1000000000";
    }
    void outOfRangeLineIsNotSent()
    {
        QFETCH(QString, qty);
        QFETCH(QString, factor);
        QFETCH(QString, registered);
        QFETCH(QString, baseQty);
        CombinedRow row = CombinedRow::fromPicker(
            {{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "2"}}, "USD", "USD",
            rateOf(8600));
        // Makes sure the line is not in the base currency: the registered price is multiplied by
        // the rate only for such a line, and the second row depends on that.
        QCOMPARE(row.currency, QStringLiteral("SLSH"));
        row.qtyText = qty;
        // Factor and registered price are written straight into the row, so no unit record with
        // these extreme values is needed.
        row.unitFactor = CombinedRow::parse(factor);
        row.registeredUsd = CombinedRow::parse(registered);
        if (baseQty.isEmpty()) {
            // The refusal is an exception, so a caller cannot be left holding a half-filled body.
            // Nothing further can be checked for such a row, hence the return.
            QVERIFY_THROWS_EXCEPTION(UserFacingError, row.buildAddPayload(rateOf(8600)));
            return;
        }
        const QJsonObject body = row.buildAddPayload(rateOf(8600));
        QCOMPARE(body.value("base_qty").toString(), baseQty);
        // The registered price is sent, not the 17,200 the line shows. It already ends in whole
        // hundreds, so the SLSH rounding leaves it as it is.
        QCOMPARE(body.value("unit_price").toString(), QStringLiteral("859999991400.00"));
    }

    // Follows one saved line through its life: clean after loading, changed by a new unit, clean
    // again after markClean, and changed by a new quantity.
    void changeDetection()
    {
        CombinedRow row = CombinedRow::fromSaved(
            {{"id", 1},
             {"product", 3},
             {"unit_code", "pcs"},
             {"unit_price_usd", "1000"},
             {"product_units", QJsonArray{unit("pcs", 1, true), unit("box", 1)}}},
            "USD", std::nullopt);
        // The shown text has a comma that the server's "1000" does not have. This difference in
        // form must not count as an edit.
        QCOMPARE(row.usdText, QStringLiteral("1,000.00"));
        QVERIFY(!row.isChanged());
        // The code is matched without regard to case, and the row takes the spelling from its unit
        // list, "box".
        row.applyUnitCode(QStringLiteral("BOX"), std::nullopt);
        QCOMPARE(row.unitCode, QStringLiteral("box"));
        QVERIFY(row.isChanged()); // a unit switch is a change even at the same factor
        // Takes the present state as the new starting point, box unit included, so the later
        // change is measured from here and not from the loaded item.
        row.markClean();
        QVERIFY(!row.isChanged());
        row.qtyText = QStringLiteral("2");
        QVERIFY(row.isChanged());
    }
};

MIRVANTO_TEST_MAIN(TestSaleEditorRow)
#include "tst_sale_editor_row.moc"
