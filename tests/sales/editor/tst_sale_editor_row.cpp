#include "features/admin/sales/editor/combined_row.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace mirvanto;

namespace {

QJsonObject unit(const QString &code, double factor, bool base = false, bool defaultSale = false)
{
    return QJsonObject{{"unit_code", code},
                       {"unit_name", code.toUpper()},
                       {"factor_to_base", factor},
                       {"is_base", base},
                       {"is_default_sale", defaultSale}};
}

QStringList codes(const QList<CombinedRow::Unit> &units)
{
    QStringList out;
    for (const auto &u : units)
        out << u.value("unit_code").toString();
    return out;
}

} // namespace

class TestSaleEditorRow : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // A picked record becomes a line: which currency prices it, and the price texts.
    void fromPicker_data()
    {
        QTest::addColumn<QJsonObject>("picked");
        QTest::addColumn<QString>("base");
        QTest::addColumn<double>("fx");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("usdText");
        QTest::addColumn<QString>("nativeText");
        QTest::addColumn<double>("registered");

        QTest::newRow("SLSH rounds to hundreds")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "1.2345"}}
            << "USD" << 8600.0 << "SLSH"
            << ""
            << "10,600" << 1.2345;
        QTest::newRow("no rate falls back to the base line")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "2"}}
            << "USD" << 0.0 << "USD"
            << "2.00"
            << "" << 2.0;
        QTest::newRow("SLSH below 50 rounds to 0: base line")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "SLSH"}, {"selling_raw", "0.004"}}
            << "USD" << 8600.0 << "USD"
            << "0.00"
            << "" << 0.004;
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
        QTest::newRow("USD is native when the base is KES")
            << QJsonObject{{"product_id", 1}, {"ui_currency", "USD"}, {"selling_raw", "150"}}
            << "KES" << 0.01 << "USD"
            << ""
            << "1.50" << 150.0;
        QTest::newRow("no ui_currency: fallback")
            << QJsonObject{{"product_id", 1}, {"selling_raw", "3"}} << "USD" << 0.0 << "USD"
            << "3.00"
            << "" << 3.0;
        QTest::newRow("service") << QJsonObject{{"line_type", "service"},
                                                {"service_item_id", 4},
                                                {"selling_raw", "7.5"},
                                                {"units", QJsonArray{unit("h", 1, true)}}}
                                 << "USD" << 0.0 << "USD"
                                 << "7.50"
                                 << "" << 7.5;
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
    void fromPicker()
    {
        QFETCH(QJsonObject, picked);
        QFETCH(QString, base);
        QFETCH(double, fx);
        const CombinedRow row = CombinedRow::fromPicker(picked, base, base, fx);
        QTEST(row.currency, "currency");
        QTEST(row.usdText, "usdText");
        QTEST(row.slshText, "nativeText");
        QTEST(row.registeredUsd, "registered");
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
        QCOMPARE(codes(row.units), (QStringList{"pcs", "box"}));
        QCOMPARE(row.unitCode, QStringLiteral("pcs"));
        QCOMPARE(row.usdText, QStringLiteral("2.50"));

        const auto service = CombinedRow::fromPicker(
            {{"line_type", "SERVICE"}, {"service_item_id", "9"}, {"selling_raw", "5"}}, "USD",
            "USD", std::nullopt);
        QVERIFY(service.units.isEmpty());
        QCOMPARE(service.unitCode, QString());
        QCOMPARE(service.unitFactor, 1.0);
        QCOMPARE(service.serviceItemId, std::optional<qint64>(9)); // text ids are read
        QVERIFY(!service.productId);
    }

    void unitList()
    {
        QJsonObject kg = unit("kg", 1);
        kg.insert("is_active", "FALSE");
        QJsonObject zeroText = unit("g", 0.001);
        zeroText.insert("is_active", "0");
        QJsonObject zeroNumber = unit("t", 1000);
        zeroNumber.insert("is_active", 0);
        QJsonObject badFactor{{"unit_code", " Pack "}, {"factor_to_base", "abc"}};
        const auto units = CombinedRow::unitList(
            QJsonArray{unit("Box", 12), unit("box", 6), kg, zeroText, zeroNumber, badFactor},
            QStringLiteral("pcs"), QJsonValue());
        QCOMPARE(codes(units), (QStringList{"pcs", "box", "g", "pack"}));
        QCOMPARE(units.at(1).value("factor_to_base").toDouble(), 12.0);
        QCOMPARE(units.at(3).value("factor_to_base").toDouble(), 1.0);
        QCOMPARE(units.at(3).value("unit_name").toString(), QStringLiteral("PACK"));
        QCOMPARE(codes(CombinedRow::unitList(QJsonValue("x"), {}, {})), QStringList{"unit"});
    }

    // A saved server item becomes a line showing its net price.
    void fromSaved_data()
    {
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
        QTest::newRow("SLSH with a stored discount") << QJsonObject{{"id", 1},
                                                                    {"product", 3},
                                                                    {"unit_currency", "SLSH"},
                                                                    {"unit_price", "800"},
                                                                    {"discount_percent", "10"}}
                                                     << 8000.0 << "SLSH"
                                                     << ""
                                                     << "720"
                                                     << "" << QStringList{"unit"};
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
        const CombinedRow row = CombinedRow::fromSaved(item, "USD", fx);
        QTEST(row.currency, "currency");
        QTEST(row.usdText, "usdText");
        QTEST(row.slshText, "nativeText");
        QTEST(row.unitCode, "unitCode");
        QTEST(codes(row.units), "units");
        QVERIFY(row.itemId);
        QVERIFY(row.isComplete());
        QVERIFY(!row.isChanged());
    }

    // The automatic discount: a price typed below the registered one is sent as the registered
    // price plus a percent.
    void discountAndPayload()
    {
        CombinedRow row = CombinedRow::fromSaved({{"id", 1},
                                                  {"product", 3},
                                                  {"unit_currency", "SLSH"},
                                                  {"unit_price", "800"},
                                                  {"discount_percent", "10"}},
                                                 "USD", 8000.0);
        // 720 would be 800 less 10%; SLSH shows whole hundreds.
        row.slshText = QStringLiteral("720");
        const QJsonObject body = row.buildPatchPayload(8000.0);
        QCOMPARE(body.value("unit_price").toString(), QStringLiteral("800.00"));
        QCOMPARE(body.value("discount_percent").toString(), QStringLiteral("10.00"));
        QVERIFY(!body.contains("note"));
        QVERIFY(!body.contains("unit_price_usd"));

        CombinedRow slsh = row;
        slsh.registeredUsd = 500.0 / 8000.0;
        slsh.slshText = QStringLiteral("450");
        QCOMPARE(slsh.automaticDiscountUnit(8000.0), 50.0);
        QCOMPARE(slsh.buildAddPayload(8000.0).value("unit_price").toString(),
                 QStringLiteral("500.00"));
        slsh.slshText = QStringLiteral("600");
        QCOMPARE(slsh.automaticDiscountPercent(8000.0), 0.0);
        QCOMPARE(slsh.buildAddPayload(8000.0).value("unit_price").toString(),
                 QStringLiteral("600.00"));
        // Without a rate there is no registered native price, so no discount.
        QCOMPARE(slsh.automaticDiscountPercent(std::nullopt), 0.0);
    }

    void payloadNumbers_data()
    {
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
        CombinedRow row = CombinedRow::fromPicker(
            {{"product_id", 2}, {"selling_raw", "2"}, {"base_unit", "pcs"}}, "USD", "USD", {});
        row.qtyText = qty;
        const QJsonObject body = row.buildAddPayload(1.0);
        QTEST(body.value("qty").toString(), "sent");
        QCOMPARE(body.value("unit_price_usd").toString(), QStringLiteral("2"));
        QCOMPARE(body.value("note").toString(), QStringLiteral("Cash sale (USD)"));
        QCOMPARE(body.value("product").toInteger(), 2);
        QVERIFY(body.value("service_item").isNull());
        QCOMPARE(body.value("unit_code").toString(), QStringLiteral("pcs"));
    }

    void changeDetection()
    {
        CombinedRow row = CombinedRow::fromSaved(
            {{"id", 1},
             {"product", 3},
             {"unit_code", "pcs"},
             {"unit_price_usd", "1000"},
             {"product_units", QJsonArray{unit("pcs", 1, true), unit("box", 1)}}},
            "USD", std::nullopt);
        QCOMPARE(row.usdText, QStringLiteral("1,000.00"));
        QVERIFY(!row.isChanged());
        row.applyUnitCode(QStringLiteral("BOX"), std::nullopt);
        QCOMPARE(row.unitCode, QStringLiteral("box"));
        QVERIFY(row.isChanged()); // a unit switch is a change even at the same factor
        row.markClean();
        QVERIFY(!row.isChanged());
        row.qtyText = QStringLiteral("2");
        QVERIFY(row.isChanged());
    }
};

MIRVANTO_TEST_MAIN(TestSaleEditorRow)
#include "tst_sale_editor_row.moc"
