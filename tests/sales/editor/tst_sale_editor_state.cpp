/*
 * Checks the state behind the sale editor without opening a window: how money is worded, which
 * totals are shown, how loosely typed JSON is read, how a status text is classified and when edits
 * count as unsaved. Each test builds its own SaleEditorState, fills its public fields with small
 * JSON objects and compares what the state, or a layout built over it, reports. Nothing is shared
 * between tests, so they can run in any order.
 */
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_layout.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>
#include <QTextDocument>

using namespace mirvanto;

// Qt Test calls each private slot as a test, except those ending in _data, which fill the table
// for the slot of the same name. That slot then runs once per row.
class TestSaleEditorState : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void moneyTexts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("shown");
        QTest::newRow("symbol after") << 1234.5 << "USD" << false << "1,234.50$";
        // No business settings are applied in this test, so the missing decimals for this currency
        // come from the state's defaults.
        QTest::newRow("whole currency") << 17000.0 << "SLSH" << false << "17,000SLSH";
        QTest::newRow("compact 1.5K") << 1500.0 << "USD" << true << "1.5K$";
        QTest::newRow("compact 150K") << 150000.0 << "USD" << true << "150K$";
        QTest::newRow("compact -2.5M") << -2500000.0 << "USD" << true << "-2.5M$";
        // The unit is picked before rounding: 999,999 is under a million, so it is divided by
        // 1,000 to 999.999, which rounds to 1,000 and keeps the K.
        QTest::newRow("compact 999,999") << 999999.0 << "USD" << true << "1,000K$";
        // Under 1,000 the compact setting changes nothing, and the two decimals stay.
        QTest::newRow("compact below 1,000") << 999.0 << "USD" << true << "999.00$";
    }
    void moneyTexts()
    {
        QFETCH(double, amount);
        QFETCH(QString, currency);
        SaleEditorState state;
        QFETCH(bool, compact);
        state.compactMoney = compact;
        QTEST(state.moneyText(*Decimal::fromDouble(amount), currency), "shown");
    }

    // With the user's compact setting a figure the cashier collects or confirms still reads
    // whole: the totals show 1,055.70, never "1.1K"; other figures keep the setting.
    void collectedFiguresAreWhole()
    {
        SaleEditorState state;
        state.compactMoney = true;
        state.currencies.applyBusinessSettings(
            {{"base_currency", "KES"}, {"currency_symbols", QJsonObject{{"KES", "KSh"}}}});
        // One saved line at rate 1: 10 x 105.57 = 1,055.70, the figure the totals below must show.
        state.rows = {CombinedRow::fromSaved(QJsonObject{{"id", 1},
                                                         {"product", 3},
                                                         {"qty", "10"},
                                                         {"unit_currency", "KES"},
                                                         {"unit_price_usd", "105.57"}},
                                             QStringLiteral("KES"), Decimal::fromInt(1))};
        state.sale = QJsonObject{{"id", 5}, {"status", "DRAFT"}, {"paid_usd", "0"}};
        const SaleEditorLayout layout(state, SalesAccess::admin(), 1200, QColor(Qt::blue));
        QStringList shown;
        // The discount row is left out of the comparison; the other rows must match in text and in
        // order.
        for (const TilloraDocumentDetail &row : layout.totalsRows())
            if (row.label != QStringLiteral("Discount"))
                shown << row.label + QStringLiteral(": ") + row.value;
        QCOMPARE(shown, (QStringList{"Total KES: 1,055.70KSh", "Subtotal: 1,055.70KSh",
                                     "Amount Paid: 0.00KSh", "Balance: 1,055.70KSh"}));
        // The same amount through moneyText still follows the compact setting: 1,055.70 / 1,000 =
        // 1.0557, shown as 1.1K.
        QCOMPARE(state.moneyText(*Decimal::parse(u"1055.70"), "KES"), QStringLiteral("1.1KKSh"));
    }

    // An approved invoice whose server sends a line in another currency without its total in
    // that currency: the header works it out from the line (10 x 0.815842 less 0% = 8.16 USD).
    void approvedNativeTotalFromTheLines()
    {
        SaleEditorState state;
        state.currencies.applyBusinessSettings({{"base_currency", "KES"}});
        // Only the saved JSON is filled and state.rows stays empty, so the total has to come from
        // the items. line_total_usd holds 1055.70, a very different figure, so using it for the
        // USD total would fail the test.
        state.sale = QJsonObject{{"id", 5},
                                 {"status", "APPROVED"},
                                 {"items", QJsonArray{QJsonObject{{"id", 1},
                                                                  {"qty", "10"},
                                                                  {"unit_currency", "USD"},
                                                                  {"unit_price", "0.815842"},
                                                                  {"discount_percent", "0"},
                                                                  {"line_total_usd", "1055.70"}}}}};
        // 10 x 0.815842 = 8.15842, which becomes 8.16 only after rounding to two places.
        QCOMPARE(state.currencyTotal("USD").rounded(2), *Decimal::parse(u"8.16"));
    }

    void readers()
    {
        QCOMPARE(SaleEditorText::toDecimal(QJsonValue("1,234.5")).toDouble(), 1234.5);
        // Unreadable text and a null value both read as zero, so a caller cannot tell them from a
        // real 0.
        QCOMPARE(SaleEditorText::toDecimal(QJsonValue("abc")).toDouble(), 0.0);
        QCOMPARE(SaleEditorText::toDecimal(QJsonValue()).toDouble(), 0.0);
        // Ids that come as text are read, blanks and all.
        QCOMPARE(SaleEditorText::toInt(QJsonValue(" 12")), std::optional<qint64>(12));
        // Fractional text gives no id at all; cutting it down to 1 could point at another record.
        QCOMPARE(SaleEditorText::toInt(QJsonValue("1.5")), std::nullopt);
    }

    void status_data()
    {
        QTest::addColumn<QString>("status");
        // The enum is stored as int so the table needs no metatype registration for it.
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("offline");
        // The text holds both words, so this row fixes the order of the checks: approved is tested
        // before pending.
        QTest::newRow("approved wins over pending")
            << "APPROVED_PENDING" << int(TilloraDocumentStatus::approved) << true << false;
        QTest::newRow("approved, any case")
            << " Approved " << int(TilloraDocumentStatus::approved) << true << false;
        QTest::newRow("completed")
            << " completed " << int(TilloraDocumentStatus::completed) << false << false;
        QTest::newRow("cancelled")
            << "CANCELLED" << int(TilloraDocumentStatus::cancelled) << false << false;
        QTest::newRow("offline") << "PENDING_SYNC" << int(TilloraDocumentStatus::pending) << false
                                 << true;
        QTest::newRow("offline, any case and blanks")
            << " pending_sync " << int(TilloraDocumentStatus::pending) << false << true;
        // Offline needs the whole status to match once case and outer blanks are ignored, while
        // pending also accepts longer text such as this.
        QTest::newRow("pending, not offline")
            << "PENDING_SYNC_LATER" << int(TilloraDocumentStatus::pending) << false << false;
        QTest::newRow("draft") << "DRAFT" << int(TilloraDocumentStatus::draft) << false << false;
        QTest::newRow("none") << "" << int(TilloraDocumentStatus::draft) << false << false;
    }
    void status()
    {
        QFETCH(QString, status);
        SaleEditorState state;
        state.sale = QJsonObject{{"status", status}};
        QTEST(int(state.documentStatus()), "shown");
        QTEST(state.isApprovedInvoice(), "approved");
        QTEST(state.isOfflineDraft(), "offline");
    }

    // Header edits and lines not yet saved count as unsaved; a line without a catalogue item
    // does not, and is never invalid.
    void unsavedChanges()
    {
        SaleEditorState state;
        QVERIFY(!state.hasUnsavedHeaderChanges()); // no invoice yet
        state.sale = QJsonObject{{"id", 1}};
        state.customer = QJsonObject{{"id", "4"}};
        state.invoiceNo = QStringLiteral("INV-1");
        state.note->setPlainText(QStringLiteral("Call first"));
        // Takes the current customer, invoice number and note as the baseline that later header
        // checks compare against, so it must come after they are filled in.
        state.markHeaderClean();
        QVERIFY(!state.hasUnsavedItems());
        // Blanks at the end of the note are not an edit.
        state.note->setPlainText(QStringLiteral("Call first  "));
        QVERIFY(!state.hasUnsavedHeaderChanges());
        // The id goes from 4 to 5, a real change of customer.
        state.customer = QJsonObject{{"id", 5}};
        QVERIFY(state.hasUnsavedHeaderChanges());
        state.markHeaderClean();

        CombinedRow loose = CombinedRow::fromPicker({{"name", "Note"}}, "USD", "USD", {});
        // A zero quantity is set on purpose: with no product_id the line must still pass as valid.
        loose.qtyText = QStringLiteral("0");
        state.rows.append(loose);
        QVERIFY(!state.rowInvalid(state.rows.last()));
        QVERIFY(!state.hasUnsavedItems());

        CombinedRow product =
            CombinedRow::fromPicker({{"product_id", 3}, {"selling_raw", "0"}}, "USD", "USD", {});
        // The rows are checked through state.rows.last(), so each check must follow its own
        // append.
        state.rows.append(product);
        QVERIFY(state.rowInvalid(state.rows.last())); // no price
        QVERIFY(state.hasUnsavedItems());             // not on the server yet
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it for Q_OBJECT
// to link.
MIRVANTO_TEST_MAIN(TestSaleEditorState)
#include "tst_sale_editor_state.moc"
