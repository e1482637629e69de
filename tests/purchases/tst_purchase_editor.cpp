// The purchase editor, part 1: the draft line (units, the amount rule both ways, saved values),
// the currency and status rules, totals and paid amounts, loading with its failures and the
// header save, the footer per state and width, and screens of the editor.

#include "core/network/api_client.h"
#include "features/admin/purchases/purchase_draft_line.h"
#include "features/admin/purchases/purchase_editor_rules.h"
#include "features/admin/purchases/purchase_fixed_asset_dialog.h"
#include "features/admin/purchases/purchase_header_dialog.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/purchase_line_editor_dialog.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_picker_field.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON stand in a C++ literal without escaped quotes. Each single quote is turned into a
// double one, so a value with an apostrophe cannot be written this way.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that does not parse, or that is not an object, gives an empty object and no error, so a
// typing mistake in a test shows up as missing keys further on.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// The text must be a valid number, because the parsed result is taken without a check.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Without a toast on screen the result is an empty string, so a comparison fails with a readable
// message instead of touching a null widget.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Answers for the item list. Line i has the quantity 1 + i % 4; every third line is in SLSH at
// 25500 with its own rate 8500, the others are in USD at 12.5 with the rate "0", which stands for
// none. Three lines therefore have the quantities 2, 3 and 4, and only the third is foreign. Many
// tests below rely on that third line, at index 2, being the one with a rate.
QByteArray itemsJson(int count)
{
    QJsonArray items;
    for (int i = count; i >= 1; --i) // unsorted on purpose
        items.append(QJsonObject{{"id", i},
                                 {"product", 100 + i},
                                 {"product_name", QStringLiteral("Product line %1").arg(i)},
                                 {"qty_ordered", QString::number(1 + i % 4)},
                                 {"unit_code", "pcs"},
                                 {"currency", i % 3 == 0 ? "SLSH" : "USD"},
                                 {"unit_cost_native", i % 3 == 0 ? "25500" : "12.5"},
                                 {"fx_rate_used", i % 3 == 0 ? "8500" : "0"}});
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

} // namespace

// Drives the real editor against a fake server. setUp registers a full set of answers; a test
// replaces the routes it cares about before it calls open(), because the screen asks for its data
// as soon as it is up. It then waits until isLoading() is false, acts, and checks the screen's
// state, the toast, or the requests that the server recorded. Dialogs are handled by a
// DialogResponder callback, which a test must set before the dialog can appear.
class TestPurchaseEditor : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the currency scope and, inside it, the screen. Resetting it or calling open() again
    // destroys both, so a screen pointer from before is dead.
    std::unique_ptr<QWidget> m_window;
    // Counts the calls of onChanged, the screen's report that the document was changed.
    int m_changes = 0;

    // The default world of the tests: USD is the base currency, SLSH and KES are enabled too, and
    // purchase 7 is a draft invoice in USD with three lines. A later on() for the same method and
    // path takes the place of the answer given here.
    void serveLookups()
    {
        m_server.on("GET", "currencies/",
                    FakeReply::json(200, j("[{'code':'USD'},{'code':'SLSH'},"
                                           "{'code':'KES'}]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':"
                                           "['USD','SLSH','KES']}")));
        m_server.on("GET", "payments/fxrates/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "suppliers/",
                    FakeReply::json(200, j("[{'id':1,'company_name':'Acacia Wholesale'}]")));
        m_server.on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200, j("[{'id':1,'name':'Main Store'},{'id':2,'name':'Harbour'}]")));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':1,'name':'Till','currency':'USD'}]")));
        // This answer wraps its list in "results", while other tests answer the same path with a
        // bare list; the screen has to read both.
        m_server.on("GET", "asset-categories/", FakeReply::json(200, j("{'results':[{'id':1}]}")));
        // Answers for a currency pair that has no route of its own. Only the pair USD to SLSH
        // below has a rate, so KES is enabled but without any rate, which the tests of missing
        // rates depend on.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(404, j("{}")));
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=SLSH",
                    FakeReply::json(200, j("{'rate':'8500'}")));
        // Part of it is paid: the 10 dollars are what separates the balance from the subtotal in
        // loadsADocument.
        m_server.on("GET", "purchases/7/",
                    FakeReply::json(200, j("{'id':7,'supplier':1,'warehouse':1,"
                                           "'document_type':'INVOICE','status':'DRAFT',"
                                           "'supplier_invoice_no':'SUP-9','currency':'USD',"
                                           "'paid_amount':'10','payment_status':'PARTIAL'}")));
        m_server.on("GET", "purchase-items/", FakeReply::json(200, itemsJson(3)));
    }

    // Shows the editor in a window of the given width and returns while it is still loading; the
    // caller waits for isLoading() to turn false before it looks at lines or totals. Without a
    // purchaseId in args the screen is a new document and opens its header dialog by itself.
    PurchaseInvoiceCreateScreen *open(PurchaseInvoiceCreateScreen::Args args, int width = 1600)
    {
        // Set here for each screen, over whatever the caller put in, so that m_changes counts in
        // every test.
        args.onChanged = [this]() -> QCoro::Task<> {
            ++m_changes;
            co_return;
        };
        // The screen needs the scope around it, so the scope is made first. Handing it to m_window
        // destroys the window of an earlier call.
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *screen = new PurchaseInvoiceCreateScreen(args, scope);
        scope->setChild(screen);
        m_window.reset(scope);
        m_window->resize(width, 900);
        m_window->show();
        return screen;
    }

protected:
    void setUp() override
    {
        // The server has to run before its address is read for the API client, and the routes have
        // to stand before a test opens a screen.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_changes = 0;
        serveLookups();
    }
    void tearDown() override
    {
        // The responder goes first: the callbacks hold references to local variables of the test
        // that has just ended. The window goes before the server stops, so no live screen is left
        // asking a stopped server. Routes and recorded requests are dropped so that the next test
        // counts from zero.
        DialogResponder::clear();
        m_window.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        useAppearance(false);
    }

private Q_SLOTS:
    // ---- The draft line ----------------------------------------------------------------------

    void amountsFollowEachOther()
    {
        // The last argument is the quantity: 3 at 2.5 gives 7.50. The optional before it is the
        // exchange rate.
        PurchaseDraftLine line(QStringLiteral("Rice"), 5, QStringLiteral("USD"), dec("2.5"),
                               std::nullopt, dec("3"));
        QCOMPARE(line.totalText(), QStringLiteral("7.50"));
        // Typing a total works the unit cost out backwards: 10 / 3 gives 3.3333, cut to four
        // decimals. Multiplied again that would be 9.9999, so the total field must keep the typed
        // text instead of being computed anew.
        line.setTotalText(QStringLiteral("10"));
        QCOMPARE(line.unitCostText(), QStringLiteral("3.3333"));
        QCOMPARE(line.totalText(), QStringLiteral("10")); // as typed
        QCOMPARE(line.toBody(1, "USD").toJson().value("unit_cost").toString(),
                 QStringLiteral("3.3333"));
        // The typed total is not part of this item, only quantity and unit cost. 3 x 3.3333 =
        // 9.9999 is rounded to two decimals, so the line shows 10.00 again after loading.
        PurchaseDraftLine rebuilt = PurchaseDraftLine::fromItem(
            obj("{'id':1,'qty_ordered':'3','unit_cost_native':'3.3333'}"), "Rice", "USD");
        QCOMPARE(rebuilt.totalText(), QStringLiteral("10.00"));

        // SLSH has no decimals, so 100 / 3 becomes a unit cost of 33. Loaded again, the line comes
        // to 3 x 33 = 99 and not to the 100 that was typed: here the rounding cannot be hidden.
        PurchaseDraftLine whole(QStringLiteral("Rice"), 5, QStringLiteral("SLSH"), dec("1"),
                                std::nullopt, dec("3"));
        whole.setTotalText(QStringLiteral("100"));
        QCOMPARE(whole.unitCostText(), QStringLiteral("33"));
        QCOMPARE(PurchaseDraftLine::fromItem(
                     obj("{'qty_ordered':3,'unit_cost':33,'currency':'SLSH'}"), "x", "USD")
                     .totalText(),
                 QStringLiteral("99"));

        // With a quantity of 0 there is nothing to divide by, so a typed total leaves the unit
        // cost at 4. In the other direction the product is simply 0.00.
        PurchaseDraftLine none(QStringLiteral("Rice"), 5, QStringLiteral("USD"), dec("4"),
                               std::nullopt, dec("0"));
        none.setTotalText(QStringLiteral("50"));
        QCOMPARE(none.unitCostText(), QStringLiteral("4"));
        none.setUnitCostText(QStringLiteral("6"));
        QCOMPARE(none.totalText(), QStringLiteral("0.00"));
    }

    void purchaseUnits()
    {
        using namespace purchase_units;
        // The answer has only the box. The base unit "pcs" is put in front of it, and it is also
        // the default, although the box is marked as the default for purchases.
        QList<QJsonObject> units =
            purchaseUnitList(QJsonDocument::fromJson(j("[{'unit_code':'box','factor_to_base':12,"
                                                       "'is_default_purchase':true}]"))
                                 .array(),
                             "pcs", Decimal());
        QCOMPARE(units.size(), 2);
        QCOMPARE(units.first().value("unit_code").toString(), QStringLiteral("pcs"));
        QCOMPARE(defaultPurchaseUnit(units)->value("unit_code").toString(), QStringLiteral("pcs"));

        // Five entries leave three. The pack is inactive, with its flag given as the text "False",
        // and " box" is the same unit as "Box" once blanks and case are ignored. What stays is
        // pcs, Box and crate, in that order.
        units =
            purchaseUnitList(QJsonDocument::fromJson(j("[{'unit_code':'pcs','is_base':true},"
                                                       "{'unit_code':'pack','is_active':'False'},"
                                                       "{'unit_code':'Box'},{'unit_code':' box'},"
                                                       "{'unit_code':'crate',"
                                                       "'factor_to_base':'1,000'}]"))
                                 .array(),
                             "pcs", Decimal());
        QCOMPARE(units.size(), 3);
        // Index 2 is the crate; its factor "1,000" is read with the grouping comma.
        QCOMPARE(purchaseUnitFactor(units.at(2)).toText(), QStringLiteral("1000"));

        PurchaseDraftLine line(QStringLiteral("Milk"), 1, QStringLiteral("SLSH"), dec("1"),
                               dec("8000"));
        line.unitOptions = {obj("{'unit_code':'pcs','factor_to_base':1}"),
                            obj("{'unit_code':'box','factor_to_base':12,'cost_price':5}")};
        // The code matches whatever its case. The box has a cost price of its own, 5 in the base
        // currency, which the rate turns into 5 x 8,000 = 40,000 shillings.
        line.applyUnitCode("BOX", dec("8000"));
        QCOMPARE(line.unitCostText(), QStringLiteral("40,000"));
        QCOMPARE(line.unitFactorToBase.toText(), QStringLiteral("12"));

        // No cost price in the unit this time, so the cost comes from the base cost and the
        // factor: 0.5 x 12 = 6, at a rate of 1.
        PurchaseDraftLine base(QStringLiteral("Milk"), 1, QStringLiteral("USD"), dec("0.5"),
                               std::nullopt);
        base.baseCostUsd = dec("0.5");
        base.unitOptions = {obj("{'unit_code':'box','factor_to_base':12}")};
        base.applyUnitCode("box", dec("1"));
        QCOMPARE(base.unitCostText(), QStringLiteral("6"));
        // A unit that is not among the options changes nothing; the line stays with the box.
        base.applyUnitCode("crate");
        QCOMPARE(base.unitCode, QStringLiteral("box"));
        // A fixed asset shows "asset" as its unit even when the item names another one.
        QCOMPARE(PurchaseDraftLine::fromItem(obj("{'item_kind':'FIXED_ASSET','unit_name':'Box'}"),
                                             "Van", "USD")
                     .unitDisplay(),
                 QStringLiteral("asset"));
    }

    // ---- Rules ---------------------------------------------------------------------------------

    void statusRules_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("shown");
        QTest::newRow("draft") << "draft" << int(TilloraDocumentStatus::draft);
        QTest::newRow("pending") << " PENDING " << int(TilloraDocumentStatus::pending);
        // A partly received purchase is shown as completed, while PARTIAL in the row below is
        // shown as approved. The two codes look alike and must not be merged.
        QTest::newRow("partially received")
            << "PARTIALLY_RECEIVED" << int(TilloraDocumentStatus::completed);
        QTest::newRow("partial") << "PARTIAL" << int(TilloraDocumentStatus::approved);
        QTest::newRow("cancelled") << "CANCELLED" << int(TilloraDocumentStatus::cancelled);
        // A code that the rules do not know falls back to draft.
        QTest::newRow("other") << "ODD" << int(TilloraDocumentStatus::draft);
    }
    void statusRules()
    {
        QFETCH(QString, status);
        QFETCH(int, shown);
        // Compared as int because the data column holds plain numbers, not the enum type.
        QCOMPARE(int(purchase_editor::documentStatus(status)), shown);
    }

    void namesDatesAndNumbers()
    {
        using namespace purchase_editor;
        // The name may come as text or as an object with a "name" inside. Without one the
        // product's number serves, and an asset line without a name gets a general caption.
        QCOMPARE(lineItemName(obj("{'product_name':{'name':'Tea'}}")), QStringLiteral("Tea"));
        QCOMPARE(lineItemName(obj("{'product':12}")), QStringLiteral("Product #12"));
        QCOMPARE(lineItemName(obj("{'item_kind':'FIXED_ASSET'}")), QStringLiteral("Fixed asset"));
        // The day is taken from the stamp as written, without a move to local time. In a zone two
        // or more hours ahead of UTC a conversion would give 6 March.
        QCOMPARE(parseApiDate(QJsonValue(QStringLiteral("2026-03-05T22:10:00Z"))),
                 QDate(2026, 3, 5));
        QVERIFY(!parseApiDate(QJsonValue(QStringLiteral(" "))).isValid());
        // The first argument picks the order's number over the invoice's. When the wanted text is
        // blank the number is made from the id, as in "PO4".
        QCOMPARE(documentNumber(true, "PO-1", "INV-1", 4), QStringLiteral("PO-1"));
        QCOMPARE(documentNumber(false, "PO-1", "INV-1", 4), QStringLiteral("INV-1"));
        QCOMPARE(documentNumber(false, " ", "", 4), QStringLiteral("PO4"));
    }

    void currenciesAndTotals()
    {
        PurchaseCurrencies c;
        c.baseCurrency = QStringLiteral("USD");
        c.enabledCurrencies = {"USD", "KES", "SLSH"};
        QCOMPARE(c.normalize(" eur "), QStringLiteral("USD")); // not enabled
        PurchaseDraftLine usd("A", 1, "USD", dec("10"), std::nullopt, dec("2"));
        PurchaseDraftLine kes("B", 2, "KES", dec("1000"), dec("2500"), dec("10"));
        PurchaseDraftLine blank("C", 3, "SLSH", dec("100"), std::nullopt, dec("1"));
        QList<const PurchaseDraftLine *> lines{&usd, &kes, &blank};
        // 20 dollars, 10,000 shillings of Kenya at 2,500 (4 dollars), a line with no rate.
        QCOMPARE(c.invoiceTotalForCurrency(lines, "USD").toText(), QStringLiteral("24"));
        // Until now the SLSH line added nothing to the sum. With the rate it adds 100 / 8,500 =
        // 0.011764705882 dollars, kept to twelve decimals, so the exact text shows that the total
        // is not rounded on the way.
        c.rates.insert("SLSH", dec("8500"));
        QCOMPARE(c.invoiceTotalForCurrency(lines, "USD").toText(),
                 QStringLiteral("24.011764705882"));
        QCOMPARE(c.lineCurrencyOptions(lines), (QStringList{"USD", "KES", "SLSH"}));

        using purchase_editor::paidBaseAmount;
        // An amount a few cents short counts as full payment: 99.96 of 100 is taken as 100, while
        // 99.90 stays as it is. This absorbs the cents lost in currency conversion.
        QCOMPARE(paidBaseAmount(obj("{'paid_amount':'99.96'}"), dec("100")).toText(),
                 QStringLiteral("100"));
        QCOMPARE(paidBaseAmount(obj("{'paid_amount':'99.90'}"), dec("100")).toText(),
                 QStringLiteral("99.9"));
        // Without a paid amount it is worked out from the balance: 100 - 40 = 60. The same
        // tolerance holds for this way, so a balance of 0.03 reads as fully paid.
        QCOMPARE(paidBaseAmount(obj("{'payment_status':'PARTIAL','balance_amount':40}"), dec("100"))
                     .toText(),
                 QStringLiteral("60"));
        QCOMPARE(
            paidBaseAmount(obj("{'payment_status':'PARTIAL','balance_amount':'0.03'}"), dec("100"))
                .toText(),
            QStringLiteral("100"));
        // For a purchase marked PAID the record's own grand total, 70, wins over the total of 100
        // that was passed in.
        QCOMPARE(paidBaseAmount(obj("{'payment_status':'PAID','grand_total':'70'}"), dec("100"))
                     .toText(),
                 QStringLiteral("70"));
    }

    // ---- The screen ----------------------------------------------------------------------------

    // Opened in light, the editor of a draft, the new invoice's header, the fixed asset dialog
    // and the line editor of a foreign line follow a switch to dark and back.
    void followsThemeSwitch_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"editor", "header", "fixed_asset", "line"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void followsThemeSwitch()
    {
        QFETCH(QString, screen);
        useAppearance(false);
        const QString name = QStringLiteral("purchases_switch_") + screen;
        // The asset dialog needs neither screen nor server, so it is built alone on a plain host.
        // The other rows go through the editor.
        if (screen == QStringLiteral("fixed_asset")) {
            QWidget host;
            host.resize(900, 800);
            host.show();
            PurchaseFixedAssetDialog dialog(&host, {obj("{'id':1,'name':'Vehicles'}")},
                                            {"USD", "SLSH"}, "USD", QDate(2026, 1, 1), {});
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            if (checkFollowsTheme(&dialog, name)) checkCardFollowsTheme(&dialog);
            return;
        }
        // A QPointer, because the dialog belongs to the screen and may be deleted while the test
        // still holds it. The callback only notes the dialog and leaves it open for the checks
        // below.
        QPointer<PurchaseHeaderDialog> header;
        DialogResponder::set([&header](QDialog *d) {
            if (auto *dialog = qobject_cast<PurchaseHeaderDialog *>(d)) header = dialog;
        });
        PurchaseInvoiceCreateScreen::Args args;
        // Leaving the id out makes it a new invoice, and that is what brings up the header dialog.
        if (screen != QStringLiteral("header")) args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *editor = open(args, 1280);
        if (screen == QStringLiteral("header")) {
            QTRY_VERIFY(header && header->isVisible());
            if (checkFollowsTheme(header, name)) checkCardFollowsTheme(header);
            return;
        }
        QTRY_VERIFY(!editor->isLoading());
        QCOMPARE(editor->savedLines().size(), 3);
        if (screen == QStringLiteral("line")) {
            // Built directly instead of through openLineEditor(), whose task ends only when the
            // dialog closes. The last saved line is the one in SLSH, so the rate field is part of
            // what is checked. The test made the dialog, so it also deletes it.
            auto *line = new PurchaseLineEditorDialog(editor, editor->savedLines().last(), false);
            line->show();
            QVERIFY(QTest::qWaitForWindowExposed(line));
            if (checkFollowsTheme(line, name)) checkCardFollowsTheme(line);
            delete line;
            return;
        }
        checkFollowsTheme(m_window.get(), name);
    }

    // A KES invoice with a USD line saved without its rate: the line takes the known rate
    // and the subtotal counts it, before the invoice is approved.
    void mixedCurrencyDraftShowsItsTotal()
    {
        // These routes replace those of setUp, so they have to be set before open(). Here KES is
        // the base currency, the other way round from the defaults.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':"
                                           "['KES','USD']}")));
        m_server.on("GET", "payments/fxrates/latest/?base=KES&quote=USD",
                    FakeReply::json(200, j("{'rate':'0.008'}")));
        m_server.on("GET", "purchases/7/",
                    FakeReply::json(200, j("{'id':7,'supplier':1,'warehouse':1,"
                                           "'document_type':'INVOICE','status':'DRAFT',"
                                           "'currency':'KES','paid_amount':'0'}")));
        // The rate "0" on the second line means that none was saved, so it must not be used to
        // divide.
        m_server.on("GET", "purchase-items/",
                    FakeReply::json(200, j("[{'id':1,'product':101,'product_name':'Rice',"
                                           "'qty_ordered':'1','currency':'KES',"
                                           "'unit_cost_native':'1000'},{'id':2,'product':102,"
                                           "'product_name':'Cables','qty_ordered':'2',"
                                           "'currency':'USD','unit_cost_native':'5',"
                                           "'fx_rate_used':'0'}]")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        QTRY_VERIFY(screen->totalRows().contains(
            qMakePair(QStringLiteral("Subtotal"), QStringLiteral("KES 2,250.00"))));
        QVERIFY(screen->totalRows().contains(
            qMakePair(QStringLiteral("Total USD"), QStringLiteral("USD 10.00"))));
    }

    void loadsADocument()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        args.canPay = true;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        // Checked before the lines, so that a failed load is reported with its own message and not
        // as a wrong number of lines.
        QVERIFY2(screen->loadError().isEmpty(), qPrintable(screen->loadError()));
        QCOMPARE(screen->savedLines().size(), 3);
        QCOMPARE(*screen->savedLines().first()->itemId, qint64(1)); // sorted by id
        QCOMPARE(screen->supplierInvoiceNo(), QStringLiteral("SUP-9"));
        QVERIFY(screen->canEditDraftInvoice());
        // Line 3 is in shillings at its own rate: 4 x 25,500 / 8,500 = 12 dollars.
        const QList<QPair<QString, QString>> rows = screen->totalRows();
        QCOMPARE(rows.at(0), qMakePair(QStringLiteral("Total USD"), QStringLiteral("USD 62.50")));
        QCOMPARE(rows.at(1),
                 qMakePair(QStringLiteral("Total SLSH"), QStringLiteral("SLSH 102,000")));
        // 62.50 plus the 12 dollars of the shilling line. The next check takes off the 10 already
        // paid, which leaves 64.50.
        QVERIFY(rows.contains(qMakePair(QStringLiteral("Subtotal"), QStringLiteral("USD 74.50"))));
        QVERIFY(rows.contains(qMakePair(QStringLiteral("Balance"), QStringLiteral("USD 64.50"))));
        QVERIFY(rows.contains(
            qMakePair(QStringLiteral("FX SLSH"), QStringLiteral("1 USD = SLSH 8,500"))));
        QVERIFY(findByName<QWidget>(screen, "purchaseApproveAction"));
    }

    // The document's own currency wins over "base_currency"; one not enabled reads as the base.
    void documentCurrency_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("invoice");
        QTest::newRow("currency first")
            << j("{'id':7,'base_currency':'USD','currency':'SLSH'}") << "SLSH"
            << "SLSH";
        QTest::newRow("base only") << j("{'id':7,'base_currency':'KES'}") << "KES"
                                   << "KES";
        // The field keeps the document's EUR as it came, and only the currency used for
        // calculating falls back to USD.
        QTest::newRow("not enabled") << j("{'id':7,'currency':'EUR'}") << "EUR"
                                     << "USD";
    }
    void documentCurrency()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, field);
        QFETCH(QString, invoice);
        // A bare record without supplier or status is enough here: the test is about nothing but
        // the two currency keys.
        m_server.on("GET", "purchases/7/", FakeReply::json(200, record));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->currencyField(), field);
        QCOMPARE(screen->invoiceCurrency(), invoice);
        // SLSH is the one foreign currency in these rows with a rate on the server. It is shown
        // with six decimals, the form in which rates are also sent.
        if (invoice == QStringLiteral("SLSH"))
            QCOMPARE(screen->invoiceFxRateText(), QStringLiteral("8500.000000"));
    }

    void ratesInverseAndCached()
    {
        // Only the opposite pair is served, and under the key "fx_rate" instead of "rate". The
        // request for USD to KES gets the 404 of setUp, so the rate has to come from 1 / 0.008 =
        // 125.
        m_server.on("GET", "payments/fxrates/latest/?base=KES&quote=USD",
                    FakeReply::json(200, j("{'fx_rate':'0.008'}")));
        PurchaseInvoiceCreateScreen::Args args;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        waitForTask(screen->ensureFxRateForCurrency("kes"));
        QCOMPARE(screen->currencies().fxRateForCurrency("KES")->toText(), QStringLiteral("125"));
        // The count is taken after the first lookup; an equal count after the second one shows
        // that the known rate was used, whatever the case of the code.
        const int asked = m_server.requestsTo("GET", "payments/fxrates/latest/").size();
        waitForTask(screen->ensureFxRateForCurrency("KES"));
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), asked);
        // A code that is not enabled counts as the base currency.
        QCOMPARE(screen->currencies().fxRateForCurrency("ETB")->toText(), QStringLiteral("1"));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fails");
        QTest::newRow("suppliers") << "suppliers/" << true;
        QTest::newRow("warehouses") << "inventory/warehouses/" << true;
        QTest::newRow("document") << "purchases/7/" << true;
        QTest::newRow("items") << "purchase-items/" << true;
        // The asset categories serve only the asset dialog, so their failure is kept to itself and
        // the rest of the editor still loads.
        QTest::newRow("asset categories only") << "asset-categories/" << false;
    }
    void loadFailures()
    {
        QFETCH(QString, path);
        QFETCH(bool, fails);
        // Replaces the good answer from setUp for one path; the other requests still succeed, so
        // the error can come from nowhere else.
        m_server.on("GET", path, FakeReply::json(500, j("{'detail':'Broken'}")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        // The server's own "detail" text is what the user gets to see.
        QCOMPARE(!screen->loadError().isEmpty(), fails);
        if (fails)
            QCOMPARE(screen->loadError(), QStringLiteral("Broken"));
        else
            QVERIFY(screen->assetCategoriesFailure().contains(QStringLiteral("Broken")));
    }

    // A new invoice: the header dialog opens by itself and cannot be dismissed; the save
    // creates the document, reads an id given as text and becomes that document.
    void createsTheHeader()
    {
        useAppearance(true);
        m_server.on(
            "POST", "purchases/",
            FakeReply::json(201, j("{'id':'41','status':'DRAFT','document_type':'INVOICE'}")));
        // The screen loads the new document's lines after the save; the default answer would give
        // it three.
        m_server.on("GET", "purchase-items/", FakeReply::json(200, j("[]")));
        bool shown = false;
        DialogResponder::set([&shown](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseHeaderDialog *>(d);
            // Handles the first header dialog only. The callback runs for other dialogs as well,
            // and a second pass would create a second purchase.
            if (!dialog || shown) return;
            shown = true;
            QVERIFY(!dialog->isDismissible());
            saveScreenshot(dialog, QStringLiteral("purchases_header_dialog_dark"));
            // Waited for, because this attempt ends at once with a toast: nothing is selected yet,
            // so it must not reach the server. The check of the first POST below would catch a
            // body sent too early.
            waitForTask(dialog->create()); // no supplier, no warehouse yet
            QCOMPARE(toastText(), QStringLiteral("Select supplier and warehouse."));
            // Index 0 is the entry for "nothing chosen", so 1 is the first supplier and 2 the
            // second warehouse, whose ids are also 1 and 2.
            dialog->supplierBox()->setCurrentIndex(1);
            dialog->warehouseBox()->setCurrentIndex(2);
            // Not waited for: the save goes on after this callback has returned, and the checks
            // below wait for its results.
            dialog->create();
        });
        PurchaseInvoiceCreateScreen::Args args;
        PurchaseInvoiceCreateScreen *screen = open(args, 1200);
        QTRY_VERIFY(shown);
        QTRY_COMPARE(screen->purchaseId().value_or(0), qint64(41));
        const QJsonObject body = m_server.requestsTo("POST", "purchases/").first().jsonObject();
        QCOMPARE(body.value("supplier").toInt(), 1);
        QCOMPARE(body.value("warehouse").toInt(), 2);
        QCOMPARE(body.value("currency").toString(), QStringLiteral("USD"));
        // An empty due date has to be sent as null; leaving out the key would not pass.
        QVERIFY(body.contains("due_date") && body.value("due_date").isNull());
        QCOMPARE(body.value("invoice_date").toString(),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // One save must report exactly one change.
        QTRY_COMPARE(m_changes, 1);
        QTRY_COMPARE(toastText(), QStringLiteral("Purchase Invoice saved."));
    }

    // The header's two dates stand side by side from 460 px of content, stacked below.
    void headerDatesStackWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("420") << 420 << true;
        QTest::newRow("800") << 800 << false;
    }
    void headerDatesStackWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        bool checked = false;
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseHeaderDialog *>(d);
            if (!dialog || checked) return;
            checked = true;
            // Gives the dialog time for its layout; before that the positions mean nothing.
            QTest::qWait(50);
            const auto *invoice = dialog->findChild<QWidget *>("purchaseHeaderInvoiceDate");
            const auto *due = dialog->findChild<QWidget *>("purchaseHeaderDueDate");
            // Both positions are taken in the dialog's coordinates, as the two fields may sit in
            // different parents.
            const QPoint a = invoice->mapTo(dialog, QPoint());
            const QPoint b = due->mapTo(dialog, QPoint());
            // Stacked means that the due date starts at or below the lower edge of the invoice
            // date. Side by side means that it starts further right, so in the stacked case it
            // must not be shifted to the right either.
            QCOMPARE(b.y() >= a.y() + invoice->height(), stacked);
            QCOMPARE(b.x() > a.x(), !stacked);
            saveScreenshot(dialog, QStringLiteral("purchases_header_dialog_%1").arg(width));
            // Closes the dialog so that it does not outlive the test's local variables.
            dialog->reject();
        });
        open(PurchaseInvoiceCreateScreen::Args{}, width);
        QTRY_VERIFY(checked);
    }

    void footerActions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("draft wide") << "INVOICE"
                                    << "DRAFT" << false << QStringList{"Back", "Approve Invoice"};
        QTest::newRow("approved wide")
            << "INVOICE"
            << "APPROVED" << false << QStringList{"Back", "Return to Draft", "Receive Items"};
        QTest::newRow("approved narrow")
            << "INVOICE"
            << "APPROVED" << true << QStringList{"Details", "Return to Draft", "Receive Items"};
        QTest::newRow("received wide")
            << "INVOICE"
            << "RECEIVED" << false << QStringList{"Back", "Return to Draft", "Approve Invoice"};
        QTest::newRow("order wide")
            << "ORDER"
            << "DRAFT" << false << QStringList{"Back", "Convert to Invoice"};
        // In a narrow footer a draft order has neither "Back" nor "Details", only its main action,
        // while an approved invoice gets "Details" in the place of "Back".
        QTest::newRow("order narrow") << "ORDER"
                                      << "DRAFT" << true << QStringList{"Convert to Invoice"};
    }
    void footerActions()
    {
        QFETCH(QString, type);
        QFETCH(QString, status);
        QFETCH(bool, narrow);
        QFETCH(QStringList, labels);
        m_server.on("GET", "purchases/7/",
                    FakeReply::json(200, QJsonObject{{"id", 7},
                                                     {"supplier", 1},
                                                     {"warehouse", 1},
                                                     {"document_type", type},
                                                     {"status", status}}));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        // Both rights are given in every row, so a label that is missing comes from the type, the
        // status or the width and not from a missing right.
        args.canReceive = true;
        args.canEditApproved = true;
        args.documentType = type;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        QStringList shown;
        for (const TilloraDocumentAction &a : screen->footerActions(narrow, true))
            shown << a.label;
        // Compares the whole list, so an extra action or another order fails as well.
        QCOMPARE(shown, labels);
    }

    // ---- Lines: validity, currency, saving, scanning -----------------------------------------

    void lineValidity_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("invalid");
        // Each invalid row below differs from a valid one in a single value, so it shows which
        // rule refused the line. The rate column is the line's own rate; blank leaves the line to
        // the rates that the screen knows.
        QTest::newRow("base line") << "PRODUCT"
                                   << "USD"
                                   << "2"
                                   << "5"
                                   << "" << false << false;
        QTest::newRow("no quantity") << "PRODUCT"
                                     << "USD"
                                     << "0"
                                     << "5"
                                     << "" << false << true;
        QTest::newRow("no cost") << "PRODUCT"
                                 << "USD"
                                 << "2"
                                 << ""
                                 << "" << false << true;
        QTest::newRow("foreign, cached rate") << "PRODUCT"
                                              << "SLSH"
                                              << "2"
                                              << "5"
                                              << "" << false << false;
        // KES has no rate on the server and the line brings none. The row after it is the same
        // line with its own rate, 125, and is valid.
        QTest::newRow("foreign, no rate") << "PRODUCT"
                                          << "KES"
                                          << "2"
                                          << "5"
                                          << "" << false << true;
        QTest::newRow("foreign, own rate") << "PRODUCT"
                                           << "KES"
                                           << "2"
                                           << "5"
                                           << "125" << false << false;
        // An asset is counted in whole pieces. The category is set, so the fraction alone makes
        // this line invalid.
        QTest::newRow("asset 2.5") << "FIXED_ASSET"
                                   << "USD"
                                   << "2.5"
                                   << "5"
                                   << "" << true << true;
        QTest::newRow("asset no category") << "FIXED_ASSET"
                                           << "USD"
                                           << "2"
                                           << "5"
                                           << "" << false << true;
        QTest::newRow("asset") << "FIXED_ASSET"
                               << "USD"
                               << "2"
                               << "5"
                               << "" << true << false;
    }
    void lineValidity()
    {
        QFETCH(QString, kind);
        QFETCH(QString, currency);
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(QString, rate);
        QFETCH(bool, category);
        QFETCH(bool, invalid);
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        // Makes certain that the SLSH rate is known before the row "foreign, cached rate" is
        // judged.
        waitForTask(screen->ensureFxRateForCurrency("SLSH"));
        PurchaseDraftLine line("Van", 1, currency, Decimal(), std::nullopt);
        line.itemKind = kind;
        // The amounts are set as text, the way the fields do it, so a blank cost is really blank
        // and not a zero.
        line.setQtyText(qty);
        line.setUnitCostText(cost);
        line.fxRateText = rate;
        // Otherwise the category stays unset, which is not the same as the number 0.
        if (category) line.assetCategoryId = 3;
        QCOMPARE(screen->lineInvalid(line), invalid);
    }

    void currencyChangeReprices()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        auto line = screen->savedLines().at(2); // SLSH at 8,500
        // 8,500 shillings at 8,500 are 1 dollar. The base currency needs no rate, so the line's
        // rate text has to be cleared with the change.
        line->setUnitCostText(QStringLiteral("8500"));
        waitForTask(screen->changeDraftCurrency(line, "USD"));
        QCOMPARE(line->unitCostText(), QStringLiteral("1"));
        QVERIFY(line->fxRateText.isEmpty());
        // The way back multiplies, 1 x 8,500, and the line takes the screen's rate as its own
        // again, with six decimals.
        waitForTask(screen->changeDraftCurrency(line, "SLSH"));
        QCOMPARE(line->unitCostText(), QStringLiteral("8,500"));
        QCOMPARE(line->fxRateText, QStringLiteral("8500.000000"));
        // To a currency without any rate: the same number, and no rate carried over.
        waitForTask(screen->changeDraftCurrency(line, "KES"));
        QCOMPARE(line->unitCostText(), QStringLiteral("8,500"));
        QVERIFY(line->fxRateText.isEmpty());
        // The number was kept but it has no rate, so the line may not be saved until one is
        // entered.
        QVERIFY(screen->lineInvalid(*line));
    }

    // Changed saved lines are written first, then pending ones; a failure half-way keeps what
    // the server took, so the retry posts only what is left; an unchanged line is not sent.
    void savesLinesWithoutDuplicates()
    {
        // Two dollar lines with the ids 1 and 2, so the counts below are easy to follow: 2 saved,
        // then 2 pending beside them.
        m_server.on("GET", "purchase-items/", FakeReply::json(200, itemsJson(2)));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_COMPARE(screen->savedLines().size(), 2);
        m_server.on("PATCH", "purchase-items/1/", FakeReply::json(200, j("{'id':1}")));
        m_server.on("PATCH", "purchase-items/2/", FakeReply::json(200, j("{'id':2}")));
        m_server.on("PATCH", "purchase-items/101/", FakeReply::json(200, j("{'id':101}")));
        // The second POST fails. The first gives the id 101, and the retry, which is the third,
        // gives 103.
        int posts = 0;
        m_server.on("POST", "purchase-items/", [&posts](const FakeRequest &) {
            ++posts;
            return posts == 2 ? FakeReply::json(500, j("{'detail':'Busy'}"))
                              : FakeReply::json(201, QJsonObject{{"id", 100 + posts}});
        });
        // One field is changed in each saved line, so both have to be sent as a PATCH.
        screen->savedLines().at(0)->setQtyText(QStringLiteral("9"));
        screen->savedLines().at(1)->setUnitCostText(QStringLiteral("7"));
        // Two new lines, pending.
        auto first = std::make_shared<PurchaseDraftLine>("Tea", 5, "USD", dec("2"), std::nullopt);
        auto second = std::make_shared<PurchaseDraftLine>("Milk", 6, "USD", dec("3"), std::nullopt);
        screen->appendPendingLine(first);
        screen->appendPendingLine(second);
        // Sends PATCH 1, PATCH 2 and the POST for Tea, and then fails at Milk. Tea has moved to
        // the saved lines, which makes three, and Milk alone is still pending.
        waitForTask(screen->saveLines());
        QVERIFY(toastText().startsWith(QStringLiteral("Add item failed: Busy")));
        QCOMPARE(m_server.requestsTo("PATCH", "purchase-items/1/").size(), 1);
        QCOMPARE(screen->pendingLines().size(), 1);
        QCOMPARE(screen->savedLines().size(), 3);
        waitForTask(screen->saveLines());
        QCOMPARE(posts, 3);
        QCOMPARE(m_server.requestsTo("PATCH", "purchase-items/1/").size(), 1);
        QVERIFY(screen->pendingLines().isEmpty());
        QCOMPARE(screen->savedLines().size(), 4);
        const auto reqs = m_server.requests();
        QStringList order;
        // Reading requests are left out, because the screen may load data between the writes and
        // they would spoil the order.
        for (const FakeRequest &r : reqs)
            if (r.method != "GET")
                order << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        QCOMPARE(order.mid(0, 3),
                 (QStringList{"PATCH /api/purchase-items/1/", "PATCH /api/purchase-items/2/",
                              "POST /api/purchase-items/"}));
    }

    // The asset dialog's amount fields refuse a stray key instead of reading it as 0.
    void assetAmountKeys_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter in a whole currency") << "SLSH"
                                                    << "12a"
                                                    << "12";
        QTest::newRow("minus in a whole currency") << "SLSH"
                                                   << "-123"
                                                   << "123";
        QTest::newRow("letter in a decimal currency") << "USD"
                                                      << "1x2.5"
                                                      << "12.5";
        QTest::newRow("grouping kept") << "USD"
                                       << "12345"
                                       << "12,345";
        // In a currency without decimals the point is refused and the digits run together, giving
        // 125. The word "chosen" in the tag makes the test open the dialog in the other currency
        // and then switch to this one; under another name the row would lose that step.
        QTest::newRow("whole currency chosen") << "SLSH"
                                               << "12.5"
                                               << "125";
        QTest::newRow("decimal currency chosen") << "USD"
                                                 << "12.5"
                                                 << "12.5";
    }

    // The asset dialog's pairs of fields stand side by side when 520 px of content are there,
    // stacked below; a window that changes size lays them out again.
    void assetDialogStacksWhenNarrow()
    {
        // The dialog takes its width from the host, so the host is what the test makes narrow.
        QWidget host;
        host.resize(420, 800);
        host.show();
        PurchaseFixedAssetDialog dialog(&host, {obj("{'id':1,'name':'Vehicles'}")}, {"USD", "SLSH"},
                                        "USD", QDate(2026, 1, 1), {});
        dialog.show();
        // Stacked when the cost field starts lower than the quantity field, measured in the
        // dialog's coordinates.
        const auto stacked = [&dialog] {
            const QWidget *qty = dialog.quantityField();
            const QWidget *cost = dialog.unitCostField();
            return cost->mapTo(&dialog, QPoint()).y() > qty->mapTo(&dialog, QPoint()).y();
        };
        QTRY_VERIFY(stacked());
        saveScreenshot(&dialog, QStringLiteral("purchases_fixed_asset_dialog_420"));
        // The dialog stays open while its host grows, so the new arrangement has to come from the
        // resize itself. It arrives with later events, hence the repeated check.
        host.resize(900, 800);
        QTRY_VERIFY(!stacked());
        saveScreenshot(&dialog, QStringLiteral("purchases_fixed_asset_dialog_900"));
    }
    void assetAmountKeys()
    {
        QFETCH(QString, currency);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QWidget host;
        host.resize(900, 800);
        host.show();
        // A currency chosen in the dialog rules the amounts from then on.
        const QString startIn = QString::fromLatin1(QTest::currentDataTag()).contains("chosen")
                                    ? (currency == "USD" ? QStringLiteral("SLSH") : "USD")
                                    : currency;
        PurchaseFixedAssetDialog dialog(&host, {obj("{'id':1,'name':'Vehicles'}")}, {"USD", "SLSH"},
                                        startIn, QDate(2026, 1, 1), {});
        if (startIn != currency) dialog.chooseCurrency(currency);
        dialog.show();
        // Unit cost and residual value share one rule, so both are tried with the same keys.
        for (QLineEdit *field : {dialog.unitCostField(), dialog.residualField()}) {
            field->clear();
            field->setFocus();
            // The keys are sent one by one, as a person types; setText() would pass by the filter
            // for single keys.
            QTest::keyClicks(field, typed);
            QCOMPARE(field->text(), shown);
        }
    }

    // "Add Asset" keeps the dialog open and busy while the line is saved: a failed save leaves
    // it open with what was typed and nothing pending, a good one closes it.
    void assetDialogStaysUntilSaved_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("500") << false;
        QTest::newRow("dropped") << true;
    }
    void assetDialogStaysUntilSaved()
    {
        QFETCH(bool, dropped);
        m_server.on("GET", "asset-categories/",
                    FakeReply::json(200, j("[{'id':4,'name':'Vehicles'}]")));
        // Two kinds of failure: an answer with an error, and a connection that ends without an
        // answer. Both have to leave the dialog open.
        m_server.on("POST", "purchase-items/",
                    dropped ? FakeReply::dropped() : FakeReply::json(500, j("{'detail':'Down'}")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        QPointer<PurchaseFixedAssetDialog> shown;
        // Fills in the two fields and presses "Add Asset" as soon as the dialog appears. The cost
        // is given with its grouping comma, so the later check also shows that the text was not
        // rewritten.
        DialogResponder::set([&shown](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseFixedAssetDialog *>(d);
            if (!dialog) return;
            shown = dialog;
            dialog->nameField()->setText(QStringLiteral("Van"));
            dialog->unitCostField()->setText(QStringLiteral("8,500"));
            click(dialog->findChild<QWidget *>(QStringLiteral("purchaseAssetAdd")));
        });
        // Not waited for yet: the task lasts as long as the dialog is open, and that is what the
        // test looks at.
        auto task = screen->openFixedAssetLineDialog();
        // The request must have arrived before isSaving() is asked, because that is also false
        // before the save begins.
        QTRY_VERIFY(shown && m_server.requestsTo("POST", "purchase-items/").size() == 1);
        QTRY_VERIFY(shown && !shown->isSaving());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->nameField()->text(), QStringLiteral("Van"));
        QCOMPARE(shown->unitCostField()->text(), QStringLiteral("8,500"));
        QVERIFY(screen->pendingLines().isEmpty());
        // The server recovers, and the second press in the same dialog must now succeed with the
        // values still in its fields.
        m_server.on("POST", "purchase-items/", FakeReply::json(201, j("{'id':30}")));
        click(shown->findChild<QWidget *>(QStringLiteral("purchaseAssetAdd")));
        // The task can end only now, with the dialog closed. The pointer may already be null by
        // then, which counts as closed too.
        waitForTask(std::move(task));
        QVERIFY(!shown || !shown->isVisible());
        QCOMPARE(m_server.requestsTo("POST", "purchase-items/").size(), 2);
        QVERIFY(screen->pendingLines().isEmpty());
    }

    // A second press on a line's delete while the first runs sends nothing.
    void removingALineOnce()
    {
        // The delay keeps the first delete running while the second is tried. All three ids are
        // served, so a second delete would get an answer and be counted, whichever line it was
        // for.
        for (const char *path : {"purchase-items/1/", "purchase-items/2/", "purchase-items/3/"})
            m_server.on("DELETE", QString::fromLatin1(path), FakeReply::empty(204).delayed(400));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_COMPARE(screen->savedLines().size(), 3);
        // Both calls are made before anything is waited for. The second one finds the screen busy
        // and has to end without a request.
        auto first = screen->removeDocumentLine(0);
        auto second = screen->removeDocumentLine(0);
        QVERIFY(screen->isBusy());
        waitForTask(std::move(second));
        waitForTask(std::move(first));
        // Counts over all paths, so a delete sent for the line that moved up to index 0 would be
        // found as well.
        int deletes = 0;
        for (const FakeRequest &r : m_server.requests())
            if (r.method == "DELETE") ++deletes;
        QCOMPARE(deletes, 1);
    }

    // A line switched to the shilling keeps its layout and names its currency.
    void lineEditorFollowsTheCurrency()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, 1280);
        QTRY_COMPARE(screen->savedLines().size(), 3);
        auto line = screen->savedLines().last(); // a USD line
        QPointer<QDialog> shown;
        // Picks the editor by its object name, because other dialogs pass through the same
        // callback.
        DialogResponder::set([&shown](QDialog *d) {
            if (d->objectName() == QStringLiteral("purchaseLineEditor")) shown = d;
        });
        // Kept without waiting, so that the test can work in the open dialog. It ends after the
        // reject() below, and has to be waited for before the screen goes away.
        auto task = screen->openLineEditor(line, false);
        QTRY_VERIFY(shown && shown->isVisible());
        click(shown->findChild<QWidget *>(QStringLiteral("purchaseLineCurrency_SLSH")));
        // The rate field appears only with a foreign currency, and the extra field is what could
        // squeeze the others.
        QTRY_VERIFY(shown->findChild<QWidget *>(QStringLiteral("purchaseLineFxRate"))->isVisible());
        QTest::qWait(100);
        for (const char *name : {"purchaseLineQty", "purchaseLineUnitCost", "purchaseLineTotal",
                                 "purchaseLineFxRate"}) {
            auto *field = shown->findChild<QWidget *>(QLatin1String(name));
            // A field pressed together by a crowded layout would be lower than 30 px. The field's
            // name is the message on failure.
            QVERIFY2(field->height() >= 30, name);
        }
        QStringList captions;
        for (auto *l : shown->findChildren<TilloraLabel *>())
            captions << l->plainText();
        QVERIFY2(captions.contains(QStringLiteral("Unit Cost SLSH")),
                 qPrintable(captions.join(',')));
        QVERIFY(captions.contains(QStringLiteral("Total SLSH")));
        saveScreenshot(shown, QStringLiteral("purchases_line_editor_slsh"));
        shown->reject();
        waitForTask(std::move(task));
    }

    // Below 720 the items footer carries "Add" beside the download, and the payment link.
    void compactEditorOffersAdd()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        args.canPay = true;
        PurchaseInvoiceCreateScreen *screen = open(args, 420);
        QTRY_COMPARE(screen->savedLines().size(), 3);
        QTest::qWait(100);
        auto *add = screen->findChild<TilloraButton *>(QStringLiteral("purchaseFooterAddItem"));
        QVERIFY(add && add->isVisible() && add->isEnabled());
        // isVisible() is true even for a button pushed out of view, so its rectangle is also
        // compared with the window's.
        const QRect r(add->mapTo(m_window.get(), QPoint()), add->size());
        QVERIFY(m_window->rect().contains(r));
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("purchaseAddPayment"))->isVisible());
        saveScreenshot(m_window.get(), QStringLiteral("purchases_editor_compact_420"));
        // Any dialog that opens counts as the answer to "Add"; it is turned away at once so that
        // nothing is left open.
        bool picked = false;
        DialogResponder::set([&picked](QDialog *d) {
            picked = true;
            d->reject();
        });
        click(add);
        QTRY_VERIFY(picked);
    }

    // The scanner: a burst of at least four code characters, each within 450 ms of the one
    // before and ended by Enter or Tab within 450 ms, becomes one lookup; anything else is
    // typing.
    void barcodeBursts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("endKey"); // 0: none
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("lookups");
        // "ABC1" has exactly the four characters that are needed, and "AB1" further down is one
        // short.
        QTest::newRow("fast with Enter") << "ABC1" << 20 << int(Qt::Key_Return) << "" << 1;
        QTest::newRow("fast with Tab") << "abc-1.2_3" << 20 << int(Qt::Key_Tab) << "" << 1;
        // The gap of 500 ms is over the limit, so each character starts afresh and the end key
        // finds no code to take.
        QTest::newRow("slow typing") << "ABC1" << 500 << int(Qt::Key_Return) << "" << 0;
        QTest::newRow("no end key") << "ABC12345" << 20 << 0 << "" << 0;
        QTest::newRow("too short") << "AB1" << 20 << int(Qt::Key_Return) << "" << 0;
        QTest::newRow("blank inside") << "12 34" << 20 << int(Qt::Key_Return) << "" << 0;
        QTest::newRow("outside the pattern") << "AB#12" << 20 << int(Qt::Key_Return) << "" << 0;
        // Unicode counts this character as a letter, so the pattern has to ask for plain ASCII
        // letters.
        QTest::newRow("non-ASCII letter")
            << QString::fromUtf8("ABÇ12") << 20 << int(Qt::Key_Return) << "" << 0;
        QTest::newRow("during a save") << "ABC1" << 20 << int(Qt::Key_Return) << "save" << 0;
        QTest::newRow("in a text field") << "ABC1" << 20 << int(Qt::Key_Return) << "field" << 0;
    }
    void barcodeBursts()
    {
        QFETCH(QString, code);
        QFETCH(int, gapMs);
        QFETCH(int, endKey);
        QFETCH(QString, during);
        QFETCH(int, lookups);
        static qint64 nowUs = 0;
        nowUs = 5'000'000;
        // With this clock the gaps between the keys are exact, and a slow computer cannot turn a
        // fast burst into slow typing.
        TilloraKeyboardWedge::setClockForTests([] { return nowUs; });
        // The guard gives the real clock back even when a check ends the test early; otherwise
        // later tests would run on a clock that stands still.
        const auto restore = qScopeGuard([] { TilloraKeyboardWedge::setClockForTests({}); });
        // All searches find nothing, so a scan that is accepted ends in a dialog, which the
        // responder below cancels.
        m_server.on("GET", "inventory/balances/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "products/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "products/products/", FakeReply::json(200, j("[]")));
        // The slow delete is the "save" of the row "during a save"; it has to last longer than the
        // burst of keys.
        for (const char *path : {"purchase-items/1/", "purchase-items/2/", "purchase-items/3/"})
            m_server.on("DELETE", QString::fromLatin1(path), FakeReply::empty(204).delayed(800));
        DialogResponder::set([](QDialog *d) {
            if (auto *cancel = d->findChild<QWidget *>(QStringLiteral("cancelButton")))
                click(cancel);
        });
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, 1280);
        QTRY_COMPARE(screen->savedLines().size(), 3);
        // A text field that has the focus keeps the keys for itself, so it has to give up the
        // focus before scans are allowed.
        if (QWidget *focused = TilloraKeyboardWedge::focusedTextInput()) focused->clearFocus();
        QTRY_VERIFY(screen->barcodeCaptureAllowed());
        // Holds the running task until the end of the test; it is empty in the other rows.
        std::optional<QCoro::Task<>> saving;
        if (during == QStringLiteral("save")) saving.emplace(screen->removeDocumentLine(0));
        if (during == QStringLiteral("field")) {
            // A field with the focus: the keys are now typing, however fast they come.
            auto *edit = new QLineEdit(screen);
            edit->show();
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
        }
        TilloraKeyboardWedge *wedge = screen->barcodeWedge();
        bool endTaken = false;
        for (const QChar c : code) {
            nowUs += qint64(gapMs) * 1000;
            // The key code is only roughly right, as even "-" and "#" are sent as Key_1. The
            // character itself is in the event's text.
            QKeyEvent press(QEvent::KeyPress, c.isLetter() ? Qt::Key_A : Qt::Key_1, Qt::NoModifier,
                            QString(c));
            wedge->handleKey(&press);
        }
        if (endKey) {
            // The end key comes after 20 ms in every row, so in the slow row it is the gaps
            // between the characters that decide.
            nowUs += 20 * 1000;
            QKeyEvent press(QEvent::KeyPress, endKey, Qt::NoModifier,
                            endKey == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r"));
            endTaken = wedge->handleKey(&press);
        } else {
            // This wait is in real time, longer than the 450 ms limit.
            QTest::qWait(600); // the quiet spell only drops the buffer
        }
        // The wedge may swallow Enter or Tab only when they end a scan. In all other cases the key
        // has to go on to the widget that would normally get it.
        QCOMPARE(endTaken, lookups > 0);
        // Leaves time for a lookup started by mistake to send its request, so that the count below
        // would notice it.
        QTest::qWait(200);
        QTRY_VERIFY(!screen->isScanning());
        QCOMPARE(m_server.requestsTo("GET", "inventory/balances/").size(), lookups);
        // Lets the delayed delete finish while the screen still exists.
        if (saving) waitForTask(std::move(*saving));
    }

    // The picked product of a scan: the detail's keys over the row's, nineteen in all; when the
    // detail cannot be read the row's own values serve.
    void scannedProductKeys_data()
    {
        QTest::addColumn<bool>("detailFails");
        QTest::newRow("with the detail") << false;
        QTest::newRow("detail read fails") << true;
    }
    void scannedProductKeys()
    {
        QFETCH(bool, detailFails);
        // One stock row whose box has a barcode of its own, beside the product's. The codes are
        // stored in different cases, ABC1 and box1, and are searched for in the opposite case.
        m_server.on("GET", "inventory/balances/",
                    FakeReply::json(200, j("[{'product':17,'product_name':'Rice 5kg','sku':'R5',"
                                           "'barcode':'ABC1','qty':12,'avg_cost':'2.5',"
                                           "'units':[{'unit_code':'box','barcode':'box1'}]}]")));
        // The detail has another spelling of the name and another cost than the row, so each value
        // tells where it came from.
        m_server.on("GET", "products/products/17/",
                    detailFails ? FakeReply::json(500, j("{}"))
                                : FakeReply::json(200, j("{'id':17,'name':'Rice 5 kg','uom':'kg',"
                                                         "'description':'Long grain',"
                                                         "'last_purchase_cost':'2.75',"
                                                         "'selling_price':'4'}")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, 1280);
        QTRY_COMPARE(screen->savedLines().size(), 3);
        // The scanned text has blanks around it and the wrong case, and must still find ABC1.
        const auto picked =
            waitForTask(screen->lookupProductByBarcode(QStringLiteral(" abc1 "), 1));
        QVERIFY(picked);
        // The number of keys is the same in both rows: a value that is not known is there as null,
        // like "uom" below, and is not left out.
        QCOMPARE(picked->keys().size(), 19);
        QCOMPARE(picked->value("product_id").toInt(), 17);
        // The stock comes from the row's quantity, with or without the detail.
        QCOMPARE(picked->value("balance").toInt(), 12);
        QCOMPARE(picked->value("backend_price_base").toString(), QStringLiteral("USD"));
        if (detailFails) {
            QCOMPARE(picked->value("name").toString(), QStringLiteral("Rice 5kg"));
            // Without the detail the average cost of the row, 2.5, is the standing cost; with it
            // the last purchase cost, 2.75, goes first.
            QCOMPARE(picked->value("standing_raw").toString(), QStringLiteral("2.5"));
            QVERIFY(picked->value("uom").isNull());
        } else {
            QCOMPARE(picked->value("name").toString(), QStringLiteral("Rice 5 kg"));
            QCOMPARE(picked->value("standing_raw").toString(), QStringLiteral("2.75"));
            QCOMPARE(picked->value("uom").toString(), QStringLiteral("kg"));
            QCOMPARE(picked->value("description").toString(), QStringLiteral("Long grain"));
        }
        // A unit's own barcode makes that unit the preferred one.
        const auto boxed = waitForTask(screen->lookupProductByBarcode(QStringLiteral("BOX1"), 1));
        QCOMPARE(boxed->value("preferred_unit_code").toString(), QStringLiteral("box"));
        // A search that fails is a failure, not "not found".
        m_server.on("GET", "inventory/balances/", FakeReply::json(500, j("{}")));
        // The type of the exception does not matter here. What counts is that a failed search does
        // not come back as an empty result, which would read as an unknown product.
        bool threw = false;
        try {
            waitForTask(screen->lookupProductByBarcode(QStringLiteral("ABC1"), 1));
        } catch (...) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // ---- Fixed-asset lines ----------------------------------------------------------------

    // The first category's useful life and method start the dialog; a category without them
    // leaves what was typed; no category life at all gives 60 months.
    void assetDialogDefaults()
    {
        // The first category brings a useful life and a method, the second has neither, nor a
        // name, only a code.
        const QList<QJsonObject> categories{
            obj("{'id':4,'name':'Vehicles','useful_life_months':36,'depreciation_method':'NONE'}"),
            obj("{'id':5,'code':'FURN'}")};
        QWidget host;
        host.resize(900, 800);
        host.show();
        PurchaseFixedAssetDialog dialog(&host, categories, {"USD", "SLSH"}, "USD",
                                        QDate(2026, 12, 1), {});
        QCOMPARE(dialog.values().usefulLife, QStringLiteral("36"));
        QCOMPARE(dialog.values().method, QStringLiteral("NONE"));
        QCOMPARE(dialog.methodBox()->currentText(), QStringLiteral("Not depreciated"));
        QCOMPARE(dialog.values().categoryId, qint64(4));
        // A value typed by the user, different from the 36 of the category, to see whether the
        // next choice overwrites it.
        dialog.usefulLifeField()->setText(QStringLiteral("48"));
        // Takes an index into the list, not an id: index 1 is the category with the id 5.
        dialog.chooseCategory(1);
        QCOMPARE(dialog.values().categoryId, qint64(5));
        QCOMPARE(dialog.values().usefulLife, QStringLiteral("48"));
        QCOMPARE(dialog.values().method, QStringLiteral("NONE"));
        // Without a name the category is called by its code.
        QCOMPARE(PurchaseFixedAssetDialog::categoryName(categories.at(1)), QStringLiteral("FURN"));
        // initialValues() is asked directly, with a category that gives no life, so that the
        // general default shows.
        QCOMPARE(
            PurchaseFixedAssetDialog::initialValues({obj("{'id':5}")}, "USD", QDate()).usefulLife,
            QStringLiteral("60"));
        dialog.show();
        saveScreenshot(&dialog, QStringLiteral("purchases_fixed_asset_dialog"));
        // The dialog is open during the switch, so the second picture shows the same form in dark.
        useAppearance(true);
        saveScreenshot(&dialog, QStringLiteral("purchases_fixed_asset_dialog_dark"));
    }

    void assetChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("warning");
        // Each row breaks one rule and is otherwise correct, so the warning belongs to that rule.
        // A name made of blanks counts as no name.
        QTest::newRow("no name") << " "
                                 << "1"
                                 << "100"
                                 << "USD"
                                 << "Enter an asset name.";
        QTest::newRow("no quantity") << "Van"
                                     << ""
                                     << "100"
                                     << "USD"
                                     << "Fixed asset quantity must be a whole number.";
        QTest::newRow("zero") << "Van"
                              << "0"
                              << "100"
                              << "USD"
                              << "Fixed asset quantity must be a whole number.";
        QTest::newRow("fraction") << "Van"
                                  << "1.5"
                                  << "100"
                                  << "USD"
                                  << "Fixed asset quantity must be a whole number.";
        QTest::newRow("no cost") << "Van"
                                 << "1"
                                 << "0"
                                 << "USD"
                                 << "Enter a valid asset cost.";
        // The asset's currency is enabled but the server knows no rate for it, and the message
        // names both currencies.
        QTest::newRow("no rate") << "Van"
                                 << "1"
                                 << "100"
                                 << "KES"
                                 << "Enter FX rate for KES to USD.";
    }
    void assetChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(QString, currency);
        QFETCH(QString, warning);
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        // The values go straight to addFixedAssetLine(), without the dialog, so the checks tested
        // here are those of the screen.
        PurchaseAssetValues v;
        v.name = name;
        v.quantity = qty;
        v.unitCost = cost;
        v.currency = currency;
        v.categoryId = 1;
        waitForTask(screen->addFixedAssetLine(v));
        QCOMPARE(toastText(), warning);
        // A refused asset leaves no trace: it is neither kept as a pending line nor sent.
        QVERIFY(screen->pendingLines().isEmpty());
        QCOMPARE(m_server.requestsTo("POST", "purchase-items/").size(), 0);
    }

    // A valid asset is posted at once with the asset keys; blanks send no useful life and a
    // residual value of 0.00; a shilling asset carries the shilling rate.
    void assetLineIsSaved()
    {
        m_server.on("GET", "asset-categories/",
                    FakeReply::json(200, j("[{'id':4,'name':'Vehicles'}]")));
        m_server.on("POST", "purchase-items/", FakeReply::json(201, j("{'id':30}")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        PurchaseAssetValues v;
        // The blanks around the name are there to be removed before it is sent.
        v.name = QStringLiteral(" Delivery van ");
        v.description = QStringLiteral("White, 2019");
        v.quantity = QStringLiteral("1");
        // Given with grouping commas, as the field shows it.
        v.unitCost = QStringLiteral("85,000,000");
        v.usefulLife = QStringLiteral(" ");
        v.residual = QString();
        v.categoryId = 4;
        // In lower case here; the body below must have it in capitals.
        v.method = QStringLiteral("straight_line");
        v.currency = QStringLiteral("SLSH");
        v.availableForUse = QDate(2026, 12, 3);
        waitForTask(screen->addFixedAssetLine(v));
        const auto posts = m_server.requestsTo("POST", "purchase-items/");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("item_kind").toString(), QStringLiteral("FIXED_ASSET"));
        // The key has to be missing altogether, as an asset line belongs to no product.
        QVERIFY(!body.contains("product"));
        QCOMPARE(body.value("asset_name").toString(), QStringLiteral("Delivery van"));
        QCOMPARE(body.value("asset_category").toInt(), 4);
        QCOMPARE(body.value("asset_description").toString(), QStringLiteral("White, 2019"));
        QVERIFY(!body.contains("asset_useful_life_months"));
        QCOMPARE(body.value("asset_residual_value").toString(), QStringLiteral("0.00"));
        QCOMPARE(body.value("asset_depreciation_method").toString(),
                 QStringLiteral("STRAIGHT_LINE"));
        QCOMPARE(body.value("asset_available_for_use_date").toString(),
                 QStringLiteral("2026-12-03"));
        QCOMPARE(body.value("currency").toString(), QStringLiteral("SLSH"));
        // The rate was given nowhere in the values. It comes from the screen's rates, with six
        // decimals.
        QCOMPARE(body.value("fx_rate_used").toString(), QStringLiteral("8500.000000"));
        QVERIFY(screen->pendingLines().isEmpty());
        // The line has moved from pending to saved with the server's answer, at the end of the
        // list.
        QVERIFY(screen->savedLines().last()->isFixedAsset());
    }

    // Before the document exists the asset dialog asks for its save, naming the kind.
    void assetNeedsTheDocument()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.documentType = QStringLiteral("ORDER");
        PurchaseInvoiceCreateScreen *screen = open(args);
        // Turns the new document's header dialog away, so the purchase never gets an id.
        DialogResponder::set([](QDialog *d) { d->reject(); });
        QTRY_VERIFY(!screen->isLoading());
        // Ends with the toast, as there is no document to which the asset could be added. The text
        // says "order" because of the document type above.
        waitForTask(screen->openFixedAssetLineDialog());
        QCOMPARE(toastText(), QStringLiteral("Save purchase order first."));
    }

    void baseLineOnForeignDocumentSendsOne()
    {
        // The document is in SLSH, and the line added below is in USD, the base currency.
        m_server.on("GET", "purchases/7/",
                    FakeReply::json(200, j("{'id':7,'supplier':1,'warehouse':1,'status':'DRAFT',"
                                           "'currency':'SLSH'}")));
        m_server.on("GET", "purchase-items/", FakeReply::json(200, j("[]")));
        m_server.on("POST", "purchase-items/", FakeReply::json(201, j("{'id':9}")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        auto line = std::make_shared<PurchaseDraftLine>("Tea", 5, "USD", dec("2"), std::nullopt);
        screen->appendPendingLine(line);
        waitForTask(screen->saveLines());
        const QJsonObject body =
            m_server.requestsTo("POST", "purchase-items/").first().jsonObject();
        // The rate belongs to the line's currency against the base, not to the document's
        // currency. A dollar line therefore sends 1, although the shilling rate of 8500 is known.
        QCOMPARE(body.value("fx_rate_used").toString(), QStringLiteral("1.000000"));
    }

    void lineEditorDialog()
    {
        useAppearance(true);
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        bool shown = false;
        DialogResponder::set([&shown](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseLineEditorDialog *>(d);
            if (!dialog) return;
            shown = true;
            // The line at index 2 is in SLSH, so it has a rate field. isVisibleTo() asks whether
            // the field would show once the dialog does, and does not depend on the dialog being
            // up already.
            QVERIFY(dialog->fxRateField()->isVisibleTo(dialog));
            dialog->qtyField()->setText(QStringLiteral("0"));
            // setText() does not send textEdited, which QLineEdit keeps for changes made by the
            // user, so the signal is sent by hand to make the dialog check the line.
            Q_EMIT dialog->qtyField()->textEdited(QStringLiteral("0"));
            QCOMPARE(dialog->message(), QStringLiteral("Enter quantity, unit cost and FX rate."));
            QVERIFY(!dialog->applyButton()->isEnabled());
            // A valid quantity has to enable the button again, without closing the dialog.
            dialog->qtyField()->setText(QStringLiteral("3"));
            Q_EMIT dialog->qtyField()->textEdited(QStringLiteral("3"));
            QVERIFY(dialog->applyButton()->isEnabled());
            saveScreenshot(dialog, QStringLiteral("purchases_line_editor_foreign_dark"));
            dialog->reject();
        });
        // Rejecting gives a false result, meaning that the line was not applied.
        QVERIFY(!waitForTask(screen->openLineEditor(screen->savedLines().at(2), false)));
        // The checks inside the callback run only if the editor opened, and this proves that it
        // did.
        QVERIFY(shown);
        // "Close" keeps what was typed.
        QCOMPARE(screen->savedLines().at(2)->qtyText(), QStringLiteral("3"));
    }

    // The amount fields shape what is typed: grouped, cut to their decimals, letters and a
    // second point refused; a currency without decimals takes digits only (not the quantity).
    void lineEditorFiltersAmounts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The quantity has four decimals. The fifth is refused, not rounded in, or the end would
        // read .5679. The comma is put in while typing.
        QTest::newRow("qty") << "purchaseLineQty"
                             << "USD"
                             << "1234.56789"
                             << "1,234.5678";
        QTest::newRow("qty letters") << "purchaseLineQty"
                                     << "USD"
                                     << "1a2"
                                     << "12";
        // The quantity keeps its decimals even in SLSH: goods can be counted in fractions where
        // money cannot.
        QTest::newRow("qty in a whole currency") << "purchaseLineQty"
                                                 << "SLSH"
                                                 << "2.25"
                                                 << "2.25";
        QTest::newRow("unit cost") << "purchaseLineUnitCost"
                                   << "USD"
                                   << "12.345678"
                                   << "12.3456";
        // The point is refused and the 5 after it is taken as a further digit: 85,005.
        QTest::newRow("unit cost whole") << "purchaseLineUnitCost"
                                         << "SLSH"
                                         << "8500.5"
                                         << "85,005";
        // The total has three decimals, the unit cost above has four and the rate below has six.
        QTest::newRow("total") << "purchaseLineTotal"
                               << "USD"
                               << "1234.5678"
                               << "1,234.567";
        // Only the second point is refused; the 3 that follows joins the decimals.
        QTest::newRow("total second point") << "purchaseLineTotal"
                                            << "USD"
                                            << "1.2.3"
                                            << "1.23";
        // A point typed first gets a 0 in front, so the text is a number at any moment.
        QTest::newRow("lone point") << "purchaseLineTotal"
                                    << "USD"
                                    << "."
                                    << "0.";
        // In KES because the rate field needs a foreign currency.
        QTest::newRow("rate") << "purchaseLineFxRate"
                              << "KES"
                              << "125.12345678"
                              << "125.123456";
    }
    void lineEditorFiltersAmounts()
    {
        QFETCH(QString, field);
        QFETCH(QString, currency);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, 1280);
        QTRY_VERIFY(!screen->isLoading());
        auto line = std::make_shared<PurchaseDraftLine>(QStringLiteral("Tea"), 101, currency,
                                                        dec("1"), std::nullopt);
        QString seen;
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseLineEditorDialog *>(d);
            if (!dialog) return;
            // The row's object name picks the field, so one test body serves all four of them.
            auto *edit = dialog->findChild<QLineEdit *>(field);
            edit->clear();
            edit->setFocus();
            QTest::keyClicks(edit, typed);
            // Read before the reject, as the field may be gone once the dialog is closed.
            seen = edit->text();
            dialog->reject();
        });
        QVERIFY(!waitForTask(screen->openLineEditor(line, true)));
        QCOMPARE(seen, shown);
    }

    // The amounts stand in one row when the dialog's content is 470 px wide or more, stacked
    // below; so do batch and expiry. Nothing leaves the card.
    void lineEditorStacksWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("420") << 420 << true;
        // The window widths 549 and 550 lie on both sides of the limit: 550 leaves the content its
        // 470 px, so 80 px go to the space around it.
        QTest::newRow("549") << 549 << true;
        QTest::newRow("550") << 550 << false;
        QTest::newRow("800") << 800 << false;
    }
    void lineEditorStacksWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, width);
        QTRY_VERIFY(!screen->isLoading());
        auto line = std::make_shared<PurchaseDraftLine>(QStringLiteral("Basmati rice 25 kg"), 101,
                                                        QStringLiteral("USD"), dec("12.5"),
                                                        std::nullopt, dec("4"));
        bool checked = false;
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseLineEditorDialog *>(d);
            if (!dialog) return;
            // A failed check returns from the callback at once. Without the guard the dialog would
            // then stay open, and the wait for the editor's task would not end.
            const auto closing = qScopeGuard([dialog] { dialog->reject(); });
            QTest::qWait(50);
            // The fields sit in different parents, so all rectangles are brought into the dialog's
            // coordinates.
            const auto at = [dialog](QWidget *w) {
                return QRect(w->mapTo(dialog, QPoint()), w->size());
            };
            const QRect qty = at(dialog->qtyField());
            const QRect cost = at(dialog->unitCostField());
            const QRect total = at(dialog->totalField());
            const QRect batch =
                at(dialog->findChild<QWidget *>(QStringLiteral("purchaseLineBatch")));
            const QRect expiry = at(dialog->expiryField());
            if (stacked) {
                // In a stack each field starts no higher than the lower edge of the one before it.
                QVERIFY(cost.top() >= qty.bottom() && total.top() >= cost.bottom());
                QVERIFY(expiry.top() >= batch.bottom());
            } else {
                QCOMPARE(cost.top(), qty.top());
                QCOMPARE(total.top(), qty.top());
                // Batch and expiry are different kinds of field and may differ in height, so it is
                // enough that they overlap vertically.
                QVERIFY(expiry.top() < batch.bottom() && batch.top() < expiry.bottom());
            }
            for (const QRect &r : {qty, cost, total, batch, expiry})
                QVERIFY(dialog->rect().contains(r));
            saveScreenshot(dialog, QStringLiteral("purchases_line_editor_%1").arg(width));
            // Set last: a failed check leaves only the callback, so the flag shows that all of
            // them were reached.
            checked = true;
        });
        QVERIFY(!waitForTask(screen->openLineEditor(line, true)));
        QVERIFY(checked);
    }

    void parsesPurchaseDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("plain") << " 2031-02-03 " << QDate(2031, 2, 3);
        // The date part of the stamp is used and the time after it is ignored.
        QTest::newRow("a server time stamp") << "2030-05-01T00:00:00Z" << QDate(2030, 5, 1);
        QTest::newRow("empty") << "  " << QDate();
        QTest::newRow("not a date") << "soon" << QDate();
        QTest::newRow("no such month") << "2030-13-01" << QDate();
    }
    void parsesPurchaseDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // No value and an invalid date come to the same here, which is why the refused texts
        // expect QDate().
        QCOMPARE(parsePurchaseDate(text).value_or(QDate()), date);
    }

    // "Expiry" is picked, never typed: the date dialog opens on the line's date within its
    // bounds, and the picked day is what the line sends.
    void lineEditorPicksTheExpiry()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, 1280);
        QTRY_VERIFY(!screen->isLoading());
        auto line = std::make_shared<PurchaseDraftLine>(
            QStringLiteral("Milk"), 101, QStringLiteral("USD"), dec("1"), std::nullopt);
        // The server's form of the date. The line keeps it as it is and cuts it down to the day
        // when the body is made.
        line->expiryText = QStringLiteral("2030-05-01T00:00:00Z");
        QCOMPARE(line->toBody(7, "USD").toJson().value("expiry_date").toString(),
                 QStringLiteral("2030-05-01"));
        // The bounds of the calendar move with the current year, so the expected ones are worked
        // out from it.
        const int year = QDate::currentDate().year();
        QDate opened, first, last;
        QString shownAfter;
        // This callback runs twice, one call inside the other: for the line editor it calls
        // pickExpiry(), which opens the date dialog, and that one comes through here again and
        // takes the first branch.
        DialogResponder::set([&](QDialog *d) {
            if (auto *date = qobject_cast<TilloraDateDialog *>(d)) {
                opened = date->selectedDate();
                first = date->firstDate();
                last = date->lastDate();
                // Picks another day than the one it opened on, so an unchanged date cannot pass
                // for a picked one.
                date->selectDate(QDate(2031, 6, 15));
                click(date->findChild<QWidget *>(QStringLiteral("applyButton")));
                return;
            }
            auto *dialog = qobject_cast<PurchaseLineEditorDialog *>(d);
            if (!dialog) return;
            QVERIFY(!dialog->expiryField()->findChild<QLineEdit *>()); // nothing to type into
            waitForTask(dialog->pickExpiry());
            // The field has to show the new day while the editor is still open.
            shownAfter = dialog->expiryField()->text();
            dialog->reject();
        });
        QVERIFY(!waitForTask(screen->openLineEditor(line, true)));
        QCOMPARE(opened, QDate(2030, 5, 1));
        // From 1 January five years back to 31 December thirty years ahead.
        QCOMPARE(first, QDate(year - 5, 1, 1));
        QCOMPARE(last, QDate(year + 30, 12, 31));
        // The editor was closed by reject(), yet the date stays: the dialog works on the line
        // itself.
        QCOMPARE(line->expiryText, QStringLiteral("2031-06-15"));
        QCOMPARE(shownAfter, QStringLiteral("2031-06-15"));
    }

    // While the header saves, the new document's "Create" is disabled and a scan is not taken.
    void headerSaveHoldsCreateAndScans()
    {
        // The delays hold both saves open long enough to look at the screen in between.
        m_server.on("POST", "purchases/",
                    FakeReply::json(201, j("{'id':41,'status':'DRAFT','document_type':'INVOICE'}"))
                        .delayed(600));
        m_server.on("GET", "purchase-items/", FakeReply::json(200, j("[]")));
        m_server.on("PUT", "purchases/41/",
                    FakeReply::json(200, j("{'id':41,'status':'DRAFT','document_type':'INVOICE',"
                                           "'supplier':1,'warehouse':1}"))
                        .delayed(600));
        QPointer<PurchaseHeaderDialog> header;
        DialogResponder::set([&header](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseHeaderDialog *>(d);
            // Only the first header dialog is filled in, so one purchase is created.
            if (!dialog || header) return;
            header = dialog;
            dialog->supplierBox()->setCurrentIndex(1);
            dialog->warehouseBox()->setCurrentIndex(1);
            dialog->create();
        });
        PurchaseInvoiceCreateScreen *screen = open(PurchaseInvoiceCreateScreen::Args{}, 1200);
        auto *create = screen->findChild<QWidget *>(QStringLiteral("purchaseEditorToolbarCreate"));
        QTRY_VERIFY(header);
        // Checked while the POST is still on its way. The id from its answer, two lines below,
        // marks the end of the save.
        QTRY_VERIFY(!create->isEnabled());
        QTRY_COMPARE(screen->purchaseId().value_or(0), qint64(41));
        // The dialog may be hidden or already deleted by now; both mean that it has closed.
        QTRY_VERIFY(header.isNull() || !header->isVisible());
        DialogResponder::clear();
        // The header dialog or the screen may have left the focus in a text field, and that would
        // block scans for another reason than the one tested.
        if (QWidget *focused = TilloraKeyboardWedge::focusedTextInput()) focused->clearFocus();
        QTRY_VERIFY(screen->barcodeCaptureAllowed());
        // The task runs up to its first wait within this call, so the save has begun when the next
        // line asks about scans.
        auto saving = screen->saveHeader();
        QVERIFY(!screen->barcodeCaptureAllowed());
        QVERIFY(waitForTask(std::move(saving)));
        // After the save scans have to be allowed again, or the scanner would stay off.
        QTRY_VERIFY(screen->barcodeCaptureAllowed());
    }

    // The information row cuts a long value to one line with an ellipsis.
    void infoRowCutsLongValues()
    {
        // Long enough that it cannot fit on one line of the row's cell.
        m_server.on("GET", "suppliers/",
                    FakeReply::json(200, j("[{'id':1,'company_name':'Acacia Wholesale and "
                                           "General Trading Company of the Eastern Region'}]")));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args, 1200);
        QTRY_VERIFY(!screen->isLoading());
        auto *row = screen->findChild<QWidget *>(QStringLiteral("purchaseInfoRow"));
        QTRY_VERIFY(row && row->isVisible());
        QTest::qWait(50);
        TilloraLabel *supplier = nullptr;
        // Found by plainText(), which holds the whole name, while text() has the shortened form
        // that is on screen.
        for (auto *l : row->findChildren<TilloraLabel *>())
            if (l->plainText().startsWith(QStringLiteral("Acacia"))) supplier = l;
        QVERIFY(supplier);
        // The cell is at most 260 px wide, whatever room the window has.
        QVERIFY(supplier->width() <= 260);
        // U+2026 is the single ellipsis character, not three points.
        QVERIFY2(supplier->text().endsWith(QChar(0x2026)), qPrintable(supplier->text()));
        QVERIFY(!supplier->text().contains(u'\n'));
        saveScreenshot(m_window.get(), QStringLiteral("purchases_editor_info_row_1200"));
    }

    void barcodeUnreachableIsNotNotFound()
    {
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        PurchaseInvoiceCreateScreen *screen = open(args);
        QTRY_VERIFY(!screen->isLoading());
        // Changed after the loading, so the editor itself is fine and only the searches lose their
        // connection.
        m_server.on("GET", "inventory/balances/", FakeReply::dropped());
        m_server.on("GET", "products/", FakeReply::dropped());
        m_server.on("GET", "products/products/", FakeReply::dropped());
        // A failed search offers Retry, never the registration: Retry once, then give up.
        QStringList titles;
        // Notes the title of each dialog. While the list has one entry the dialog is confirmed,
        // which here means Retry; after that each one is rejected.
        DialogResponder::set([&titles](QDialog *d) {
            auto *title = d->findChild<QLabel *>(QStringLiteral("confirmTitle"));
            titles << (title ? title->text() : QString());
            auto *confirm = d->findChild<QWidget *>(QStringLiteral("confirmButton"));
            if (titles.size() == 1 && confirm)
                click(confirm);
            else
                d->reject();
        });
        waitForTask(screen->handleBarcodeScan(QStringLiteral("6290001")));
        // The same title twice: the retry was made, failed again, and did not turn into an offer
        // to register the product.
        QCOMPARE(titles, (QStringList{"Barcode lookup failed", "Barcode lookup failed"}));
        QVERIFY(!screen->isScanning());
        titles.clear();
        m_server.on("GET", "inventory/balances/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "products/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "products/products/", FakeReply::json(200, j("[]")));
        // With this entry the list already has two when the next dialog adds its title, so the
        // callback goes to its rejecting branch.
        titles << QString(); // the next dialog is declined
        waitForTask(screen->handleBarcodeScan(QStringLiteral("6290001")));
        // The same code with answers that are empty but successful: now the product really is
        // unknown.
        QCOMPARE(titles.last(), QStringLiteral("Product not found"));
    }

    // The editor with its lines, the header of a new invoice, the line editor and the fixed
    // asset line fit at every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QStringList checked;
        // Checks each dialog that opens during the test at all widths, notes its class if it fits,
        // and closes it so that the editor's task can end.
        DialogResponder::set([&](QDialog *d) {
            if (checkFitsAtEveryWidth(d, QStringLiteral("fit_") + d->metaObject()->className(), 800,
                                      dark))
                checked << QString::fromLatin1(d->metaObject()->className());
            d->reject();
        });
        // Without an id this is a new invoice, so the first dialog checked is its header.
        open({}, fitWidths().first());
        QTRY_COMPARE(checked.size(), 1);
        // The first window goes before the second is made, and the routes are changed in between
        // so that the second one loads twelve lines.
        m_window.reset();
        m_server.on("GET", "purchase-items/", FakeReply::json(200, itemsJson(12)));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        args.canPay = true;
        PurchaseInvoiceCreateScreen *screen = open(args, fitWidths().first());
        QTRY_VERIFY(!screen->isLoading());
        QTRY_COMPARE(screen->savedLines().size(), 12);
        if (!checkFitsAtEveryWidth(m_window.get(), QStringLiteral("fit_purchase_editor"), 900,
                                   dark))
            return;
        // The check above has changed the window's size, so the narrow width is set again before
        // the line editor opens.
        m_window->resize(fitWidths().first(), 900);
        // The line at index 2 is in SLSH, so the editor is checked with its rate field, its
        // fullest form.
        waitForTask(screen->openLineEditor(screen->savedLines().at(2), false));
        // Otherwise the callback would also take the asset dialog, and close it before its own
        // check.
        DialogResponder::clear();
        PurchaseFixedAssetDialog asset(m_window.get(), {obj("{'id':1,'name':'Vehicles'}")},
                                       {"USD", "SLSH"}, "USD", QDate(2026, 1, 1), {});
        asset.show();
        if (checkFitsAtEveryWidth(&asset, QStringLiteral("fit_purchase_fixed_asset"), 800, dark) &&
            scrollRangeLeft(&asset, QStringLiteral("purchaseAssetScroll")) == 0)
            checked << QStringLiteral("asset"); // the form stands whole in a wide window
        // The header dialog, the line editor and the asset dialog. One that never opened is missed
        // here as well as one that did not fit.
        QCOMPARE(checked.size(), 3);
    }

    void screens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lines");
        QTest::newRow("700 light 3") << 700 << false << 3;
        QTest::newRow("1200 dark 3") << 1200 << true << 3;
        QTest::newRow("1600 light 40") << 1600 << false << 40;
        QTest::newRow("1600 dark 3") << 1600 << true << 3;
    }
    void screens()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(int, lines);
        useAppearance(dark);
        // The number of lines is the row's own: 40 fill the table beyond the window, 3 leave it
        // mostly empty.
        m_server.on("GET", "purchase-items/", FakeReply::json(200, itemsJson(lines)));
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        args.canPay = true;
        PurchaseInvoiceCreateScreen *screen = open(args, width);
        QTRY_VERIFY(!screen->isLoading());
        QTRY_COMPARE(screen->savedLines().size(), lines);
        // Lets the layout and the painting finish, so that the picture does not show a half-built
        // window.
        QTest::qWait(50);
        // Width, appearance and number of lines are all in the name, so no row writes over the
        // picture of another.
        saveScreenshot(m_window.get(), QStringLiteral("purchases_editor_%1_%2_%3")
                                           .arg(width)
                                           .arg(dark ? "dark" : "light")
                                           .arg(lines));
    }
};

MIRVANTO_TEST_MAIN(TestPurchaseEditor)
#include "tst_purchase_editor.moc"
