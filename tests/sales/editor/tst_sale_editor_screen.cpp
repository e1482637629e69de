/*
 * Drives the sale editor screen against a fake HTTP server and checks what its state, its editor
 * inputs and its widgets show. The helpers build invoice JSON and read totals and footer actions
 * back as plain strings; a test registers its own sale reply, opens the screen inside an access
 * scope, and waits for the asynchronous load before comparing. State rows arrive before the redraw
 * that feeds the editor's inputs, so a wait on the state is often followed by a second wait on
 * what is drawn. Settings, exchange rate and account replies are registered before each test, and
 * the routes are cleared after it because one server object serves the whole run.
 */
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_shown_name.h"
#include "shared/widgets/document_editor/document_desktop_lines.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/document_lines_model.h"
#include "shared/widgets/document_editor/tillora_document_detail_row.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_editor_footer.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QJsonObject item(int i)
{
    const bool native = i % 3 == 2;
    QJsonObject o{{"id", 100 + i},
                  {"line_type", "PRODUCT"},
                  {"product", 10 + i},
                  {"product_name", QStringLiteral("Product %1").arg(i + 1)},
                  {"qty", QString::number(1 + i % 4)},
                  {"unit_code", i % 4 == 1 ? "box" : "pcs"},
                  {"unit_name", i % 4 == 1 ? "Box of 24" : "Pieces"}};
    if (native) {
        // The price key differs by currency: "unit_price" with SLSH, "unit_price_usd" with USD. A
        // line carries one of the two, never both.
        o.insert("unit_currency", "SLSH");
        o.insert("unit_price", "17000");
    } else {
        o.insert("unit_currency", "USD");
        o.insert("unit_price_usd", QString::number(2.5 + i));
    }
    return o;
}

// Carries no subtotal, total or balance, so those figures on the screen have to be worked out from
// the lines, "paid_usd" and the exchange rate. Changing a price here or in item() changes the sums
// expected in opensServerInvoice().
QJsonObject invoice(qint64 id, int lines, const QString &status = QStringLiteral("DRAFT"))
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i)
        items.append(item(i));
    return QJsonObject{{"id", id},
                       {"status", status},
                       {"invoice_no", QStringLiteral("INV-%1").arg(id)},
                       {"currency", "USD"},
                       {"issue_date", "2026-12-01"},
                       {"due_date", "2026-12-08"},
                       {"warehouse", 7},
                       {"warehouse_name", "Main Store"},
                       {"business", 1},
                       {"customer", 3},
                       {"customer_name", "Amina Yusuf"},
                       {"customer_phone", "+252 63 444 1200"},
                       {"customer_email", "amina@example.com"},
                       {"customer_balance_usd", "12.5"},
                       {"note", "Deliver after 5 pm"},
                       {"paid_usd", "4"},
                       {"items", items}};
}

// Flattens the totals list to "label: value" strings so that one comparison covers labels, values
// and their order.
QStringList detailTexts(const QWidget *root)
{
    QStringList out;
    const auto *list = root->findChild<TilloraDocumentDetailsList *>("saleEditorTotals");
    // An empty list, not a crash, while the widget does not exist yet; a QTRY_COMPARE on the
    // result then simply tries again.
    if (!list) return out;
    for (const auto &r : list->rows())
        out << r.label + QStringLiteral(": ") + r.value;
    return out;
}

// Lists the footer actions in order. A disabled action gets " (off)" appended, so an expected
// label without that suffix also proves the action can be used.
QStringList actionLabels(const SaleEditorScreen &screen)
{
    QStringList out;
    // An action with a builder is listed without the suffix even when isEnabled() is false.
    for (const auto &a : screen.editor()->inputs().footerActions)
        out << a.label + (a.isEnabled() || a.builder ? QString() : QStringLiteral(" (off)"));
    return out;
}

// Sets the sale id and leaves the other parameters at their defaults; offline() does the same with
// the client id. Parameters with neither set open a new invoice, as readOnlyForUserWithoutCreate()
// does.
SaleEditorScreen::Params server(qint64 saleId)
{
    SaleEditorScreen::Params p;
    p.saleId = saleId;
    return p;
}

SaleEditorScreen::Params offline(const QString &clientId)
{
    SaleEditorScreen::Params p;
    p.offlineClientId = clientId;
    return p;
}

// The screen inside the sales access scope, as the sales workspace shows it.
struct Shown
{
    // Owns the window. The screen beside it is a plain pointer that Shown never deletes, so it
    // must not be used once the Shown value is gone.
    std::unique_ptr<SalesAccessScope> scope;
    SaleEditorScreen *screen = nullptr;
};

// Returns as soon as the window is shown, without waiting for any reply, so callers must wait for
// the state themselves. The default width of 1600 is wide enough for the full footer; the default
// access is an administrator's.
Shown show(SaleEditorScreen::Params params, int width = 1600,
           SalesAccessPtr access = SalesAccess::admin())
{
    Shown s;
    s.screen = new SaleEditorScreen(std::move(params));
    s.scope = std::make_unique<SalesAccessScope>(access, s.screen);
    s.scope->resize(width, 900);
    s.scope->show();
    return s;
}

} // namespace

// Qt Test runs private slots as tests and takes rows from a slot of the same name ending in
// "_data". setUp() and tearDown() sit under "protected" so that they are not picked up as tests
// themselves.
class TestSaleEditorScreen : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fonts come first because the tests measure text, and the widths they get depend on the
        // font that is loaded.
        AppTextStyles::ensureFontsLoaded();
        ThemeController::resetForTests();
    }

protected:
    void setUp() override
    {
        // The server has to be running before resetSales(), which is given its address.
        QVERIFY(m_server.start());
        resetSales(m_server.url());
        // USD is the base currency and SLSH the one other enabled currency, so a single rate is
        // needed. The default receipt account, 1, matches the id in the accounts reply below;
        // without that match there would be no account for the default payment bucket to name.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"secondary_currency", "SLSH"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                             {"currency_symbols", QJsonObject{{"USD", "$"}}},
                                             {"default_sales_receipt_account", 1}}));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(
                        200, QJsonObject{{"base", "USD"}, {"quote", "SLSH"}, {"rate", "8500"}}));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Main till"},
                                                                {"currency", "USD"},
                                                                {"branch", 1},
                                                                {"is_active", true}}}));
    }
    // Clears the routes so that one test's sale reply cannot answer the next, and goes back to the
    // light appearance because screenshots() may have switched to dark. Doing it here also covers
    // a test that returned early on a failed check.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        useAppearance(false);
    }

private Q_SLOTS:
    void opensServerInvoice()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 3)));
        auto shown = show(server(5));
        SaleEditorState *state = shown.screen->state();
        // The row count is part of the wait because the lines can land after the sale itself.
        QTRY_VERIFY(state->sale && !state->busy && state->rows.size() == 3);
        QCOMPARE(state->invoiceNo, QStringLiteral("INV-5"));
        QCOMPARE(state->issueDate, QStringLiteral("2026-12-01"));
        QCOMPARE(state->noteText(), QStringLiteral("Deliver after 5 pm"));
        QCOMPARE(state->customer->value("name").toString(), QStringLiteral("Amina Yusuf"));
        // The default bucket comes from two replies put together: the account id in the settings
        // and the entry with that id in the accounts list.
        QCOMPARE(state->payments.defaultBucket->value("id").toInteger(), 1);
        QVERIFY(!state->hasUnsavedItems());
        // One rate lookup for the one non-base currency.
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 1);

        QTRY_VERIFY(shown.screen->editor()->isVisible());
        // The state is filled before the editor is drawn again, so the inputs get a wait of their
        // own.
        QTRY_COMPARE(shown.screen->editor()->inputs().lines.size(), 3);
        const auto &in = shown.screen->editor()->inputs();
        QCOMPARE(in.title, QStringLiteral("Sale Invoice Editor"));
        QCOMPARE(in.lines.size(), 3);
        QCOMPARE(in.lines.at(2).totalText, QStringLiteral("51,000SLSH"));
        QCOMPARE(in.lineCurrencyOptions, (QStringList{"USD", "SLSH"}));
        // USD lines: 1 x 2.5 + 2 x 3.5 = 9.50. SLSH line: 51,000 / 8,500 = 6.00 USD. The subtotal
        // is therefore 15.50, and 4.00 paid leaves 11.50. The comparison retries because the rate
        // may arrive after the lines.
        QTRY_COMPARE(detailTexts(shown.screen),
                     (QStringList{"Total USD: 9.50$", "Total SLSH: 51,000SLSH", "Subtotal: 15.50$",
                                  "Discount: 0%", "Amount Paid: 4.00$", "Balance: 11.50$",
                                  "FX SLSH: 1 USD = SLSH 8,500"}));
        QCOMPARE(actionLabels(*shown.screen),
                 (QStringList{"Invoice settings", "Back", "Approve Invoice"}));

        // "Add Item" is the picker's one entry point.
        int asked = 0;
        connect(shown.screen, &SaleEditorScreen::pickProductRequested, this, [&] { ++asked; });
        // Calls the editor's callback directly instead of clicking, so the test does not depend on
        // where the button is drawn. The callback must be set here; for a read-only viewer it is
        // empty.
        shown.screen->editor()->inputs().onAddItem();
        QCOMPARE(asked, 1);
    }

    // Opens an invoice held on the device. It must be in the offline store before the screen
    // opens, because an id the store does not know ends in the notice that offlineInvoiceMissing()
    // checks.
    void opensOfflineInvoice()
    {
        QJsonObject record = invoice(-77, 2);
        record.insert("offline_client_id", "offline-42");
        // The customer's name stays in the record while the id goes, so the check below proves
        // that a name alone does not make a selected customer.
        record.remove("customer");
        SalesOfflineStore::upsertPendingInvoice(record);
        // Stores a rate of 8000, different from the fake server's 8500, for the pair the SLSH
        // lines need. This invoice has two lines, both in USD, so no figure compared here rests on
        // it.
        SalesOfflineStore::cacheFxRate("USD", "SLSH", Decimal::fromInt(8000));
        // The spaces around the id are deliberate: the invoice is still found, so the id is
        // trimmed before the lookup.
        auto shown = show(offline(QStringLiteral("  offline-42 ")));
        SaleEditorState *state = shown.screen->state();
        QTRY_VERIFY(state->sale && !state->loadingOffline);
        QVERIFY(state->isOfflineDraft());
        QCOMPARE(state->rows.size(), 2);
        QVERIFY(!state->customer);
        QTRY_VERIFY(shown.screen->editor()->isVisible());
        // The footer is drawn again once the lines are in.
        QTRY_COMPARE(actionLabels(*shown.screen),
                     (QStringList{"Back", "Print receipt", "Sync Draft"}));
        QVERIFY(showsText(shown.screen, QStringLiteral("Pending Sync")));
        // Nothing of the server's invoices was asked.
        QVERIFY(m_server.requestsTo("GET", "sales/-77/").isEmpty());
    }

    void offlineInvoiceMissing()
    {
        auto shown = show(offline(QStringLiteral("offline-nope")));
        QTRY_VERIFY(showsText(shown.screen, QStringLiteral("Offline invoice was not found.")));
        QVERIFY(shown.screen->notice()->isVisible());
        // With nothing loaded the notice takes the editor's place; the two are not shown together.
        QVERIFY(!shown.screen->editor()->isVisible());
    }

    // A failed load says why and offers a retry that opens the invoice.
    void failedLoadAndRetry()
    {
        m_server.on("GET", "sales/8/",
                    FakeReply::json(503, QJsonObject{{"detail", "Server is restarting."}}));
        auto shown = show(server(8));
        QTRY_VERIFY(shown.screen->notice()->isVisible());
        const auto *text = shown.screen->findChild<QLabel *>("saleEditorNoticeText");
        // The notice must hold both the screen's own sentence and the "detail" text from the
        // server's reply, so the user sees what failed and why.
        QVERIFY(text->text().contains(QStringLiteral("Unable to load the invoice.")));
        QVERIFY(text->text().contains(QStringLiteral("Server is restarting.")));
        saveScreenshot(shown.scope.get(), QStringLiteral("sale_editor_load_failed"));

        // Registering the same method and path again has to replace the 503 reply before the
        // click, or the retry would fail just as the first load did.
        m_server.on("GET", "sales/8/", FakeReply::json(200, invoice(8, 1)));
        click(findByName<QWidget>(shown.screen, QStringLiteral("saleEditorRetry")));
        QTRY_VERIFY(shown.screen->editor()->isVisible());
        QTRY_COMPARE(shown.screen->state()->rows.size(), 1);
        // A successful retry must also clear the stored error, not merely hide the notice.
        QVERIFY(!shown.screen->state()->loadError);
    }

    // A sale whose id is not a server id, or whose amounts or quantities the exact amount type
    // cannot hold, is a failed load: the notice, never an editable draft with Approve.
    void unreadableInvoiceIsAFailedLoad_data()
    {
        // "onLine" says where the bad value goes: into the first line when true, at the top level
        // of the sale when false. The first line is priced in USD, so replacing "unit_price_usd"
        // hits the price it really uses.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("onLine");
        QTest::newRow("negative id") << "id" << QJsonValue(-7) << false;
        // The key is not part of invoice(), so this row adds a total that the other tests never
        // send.
        QTest::newRow("total out of range") << "grand_total_usd" << QJsonValue(1e308) << false;
        QTest::newRow("quantity not a number") << "qty" << QJsonValue("abc") << true;
        // Sent as a string because 1e400 does not fit a double; as a JSON number it could not
        // reach the parser intact.
        QTest::newRow("price past range") << "unit_price_usd" << QJsonValue("1e400") << true;
    }
    void unreadableInvoiceIsAFailedLoad()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, onLine);
        QJsonObject sale = invoice(9, 2);
        if (onLine) {
            QJsonArray items = sale.value("items").toArray();
            // toArray() and toObject() return copies, so the changed line has to be put back into
            // the array and the array back into the sale.
            QJsonObject first = items.first().toObject();
            first.insert(key, value);
            items.replace(0, first);
            sale.insert("items", items);
        } else {
            sale.insert(key, value);
        }
        m_server.on("GET", "sales/9/", FakeReply::json(200, sale));
        auto shown = show(server(9));
        // Waiting for the notice comes first. The checks that follow, such as a hidden editor, no
        // sale and no rows, would also hold before the load had finished and would then prove
        // nothing.
        QTRY_VERIFY(shown.screen->notice()->isVisible());
        const auto *text = shown.screen->findChild<QLabel *>("saleEditorNoticeText");
        QVERIFY2(text->text().contains(QStringLiteral("cannot be read")), qPrintable(text->text()));
        QVERIFY(!shown.screen->editor()->isVisible());
        QVERIFY(!shown.screen->state()->sale);
        QVERIFY(shown.screen->state()->rows.isEmpty());
    }

    // An approved invoice on a window that has the compact footer: nothing to add, pay or
    // approve, but "Back" leads to the list.
    void approvedInvoiceKeepsItsWayBack()
    {
        m_server.on("GET", "sales/6/", FakeReply::json(200, invoice(6, 2, "APPROVED")));
        // 1280 is under the 1440 pixels below which the footer turns compact, so this covers the
        // short labels; the read-only test at 1600 covers the long ones.
        auto shown = show(server(6), 1280);
        QTRY_VERIFY(shown.screen->state()->rows.size() == 2 && !shown.screen->state()->busy);
        QTRY_VERIFY(shown.screen->editor()->inputs().compactFooter);
        // The footer is drawn again once the lines are in.
        QTRY_COMPARE(actionLabels(*shown.screen), (QStringList{"Receipt", "Back"}));
    }

    void readOnlyForUserWithoutCreate()
    {
        m_server.on("GET", "sales/6/", FakeReply::json(200, invoice(6, 2, "APPROVED")));
        // Grants viewing and nothing that allows creating, which is what makes the editor
        // read-only here and refuses a new invoice further down.
        const auto viewer = SalesAccess::fromPermissionCodes(false, {"sales.view"});
        auto shown = show(server(6), 1600, viewer);
        QTRY_VERIFY(shown.screen->state()->rows.size() == 2 && !shown.screen->state()->busy);
        QTRY_VERIFY(shown.screen->editor()->inputs().readOnly);
        const auto &in = shown.screen->editor()->inputs();
        // Read-only is expressed by leaving the callbacks empty, so code that calls them must
        // check them first.
        QVERIFY(!in.onAddItem);
        QVERIFY(!in.onRemoveLine);
        // A receipt is printed again by anyone who sees the invoice.
        // The footer is drawn again once the lines are in.
        QTRY_COMPARE(actionLabels(*shown.screen), (QStringList{"Back", "Print receipt"}));

        // Empty parameters ask for a new invoice. Without the right to create, the screen answers
        // with its notice.
        auto newOne = show({}, 1600, viewer);
        QTRY_VERIFY(newOne.screen->notice()->isVisible());
        QVERIFY(showsText(newOne.screen, QStringLiteral("Your account cannot create invoices.")));
    }

    // A customer's name from the server is cut and isolated on the customer card and in the
    // header details, so a right-to-left override in it turns nothing shown beside it.
    void hostileCustomerNamesStayInTheirPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('W'));
        QTest::newRow("right-to-left override") << QStringLiteral("\u202EAcme Traders");
    }
    void hostileCustomerNamesStayInTheirPlace()
    {
        QFETCH(QString, name);
        QJsonObject sale = invoice(5, 3);
        sale.insert("customer_name", name);
        m_server.on("GET", "sales/5/", FakeReply::json(200, sale));
        auto shown = show(server(5));
        SaleEditorScreen *screen = shown.screen;
        QTRY_VERIFY(screen->state()->rows.size() == 3 && !screen->state()->busy);
        // 0x2068 and 0x2069 are Unicode's first strong isolate and pop directional isolate.
        // Requiring both on a shortened text proves the closing mark survives the cut; losing it
        // would let the name's direction reach the text after it.
        const auto isolatedAndCut = [](const QString &text) {
            return text.size() < 400 && text.startsWith(QChar(0x2068)) &&
                   text.endsWith(QChar(0x2069));
        };
        // Read again at each try: a redraw while the settings and rates land builds them anew.
        const auto card = [screen] {
            auto *panel = screen->findChild<TilloraDocumentPartySummaryPanel *>(
                QStringLiteral("saleEditorCustomerCard"));
            // An empty text fails the check above, so a card that is not built yet leads to
            // another try instead of a null access.
            return panel ? panel->fields().name : QString();
        };
        const auto header = [screen] {
            QWidget *info = screen->editor()->inputs().itemsHeaderInfo;
            QWidget *pair =
                info ? info->findChild<QWidget *>(QStringLiteral("saleEditorInfo_Customer"))
                     : nullptr;
            QWidget *value = pair ? pair->findChild<QWidget *>(QStringLiteral("value")) : nullptr;
            // Reads the tool tip, so the full-text hint is held to the same limit and isolation as
            // the name on the card.
            return value ? value->toolTip() : QString();
        };
        QTRY_VERIFY2(isolatedAndCut(card()), qPrintable(QString::number(card().size())));
        QTRY_VERIFY2(isolatedAndCut(header()), qPrintable(QString::number(header().size())));
    }

    // A redraw keeps the customer card, the header details and the items footer while what they
    // show stays; a change builds them again, and a width that hides them gives them up.
    void redrawsKeepUnchangedWidgets()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 3)));
        auto shown = show(server(5));
        SaleEditorScreen *screen = shown.screen;
        QTRY_VERIFY(screen->state()->rows.size() == 3 && !screen->state()->busy);
        QTRY_VERIFY(screen->editor()->inputs().itemsHeaderInfo);
        const auto card = [screen] {
            return screen->findChild<QWidget *>(QStringLiteral("saleEditorCustomerCard"));
        };
        // The settings, rates and accounts load beside the invoice and may land after its lines
        // (on a slow machine): what the card shows is settled once a redraw keeps all three.
        const auto redrawKeepsThem = [&] {
            // QPointer turns null when its widget is destroyed, so a replaced widget cannot be
            // taken for the old one even if the new one gets the same address.
            const QPointer<QWidget> before[] = {card(), screen->editor()->inputs().itemsHeaderInfo,
                                                screen->editor()->inputs().itemsFooter};
            screen->redrawNow();
            // Widgets dropped with deleteLater() stay alive until this event is delivered. Sending
            // it now makes a rebuilt card show up as a change at once, not some time later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return before[0] && before[0] == card() &&
                   before[1] == screen->editor()->inputs().itemsHeaderInfo &&
                   before[2] == screen->editor()->inputs().itemsFooter;
        };
        QTRY_VERIFY(redrawKeepsThem());
        QPointer<QWidget> cardBefore = card();
        QPointer<QWidget> info = screen->editor()->inputs().itemsHeaderInfo;
        QPointer<QWidget> footer = screen->editor()->inputs().itemsFooter;
        QVERIFY(cardBefore && info && footer);
        // Repeats the redraw once things have settled, now with a separate check for each widget,
        // so a failure names the one that was rebuilt.
        screen->redrawNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(card(), cardBefore.data());
        QCOMPARE(screen->editor()->inputs().itemsHeaderInfo, info.data());
        QCOMPARE(screen->editor()->inputs().itemsFooter, footer.data());

        // Changes the customer directly in the state, hence the explicit redraw after it.
        screen->state()->customer->insert(QStringLiteral("name"), QStringLiteral("Omar Farah"));
        screen->redrawNow();
        // The old card and header go away through the event loop, so their end is waited for,
        // while their replacements can be checked straight after.
        QTRY_VERIFY(!cardBefore);
        QTRY_VERIFY(!info);
        QCOMPARE(qobject_cast<TilloraDocumentPartySummaryPanel *>(card())->fields().name,
                 shown_name::isolated(QStringLiteral("Omar Farah")));
        QVERIFY(showsText(screen->editor()->inputs().itemsHeaderInfo,
                          shown_name::isolated(QStringLiteral("Omar Farah"))));
        // The items footer does not show the customer, so it must be the same widget as before:
        // the three are rebuilt independently of each other.
        QCOMPARE(screen->editor()->inputs().itemsFooter, footer.data());

        // Compact and back before the dropped widgets are gone: new ones are shown.
        shown.scope->resize(900, 900);
        // The deferred deletes are deliberately not delivered between the two resizes, so the
        // dropped header still exists when the wide layout asks for one. Reusing it would leave
        // the screen with a widget about to be destroyed.
        screen->redrawNow();
        QVERIFY(!screen->editor()->inputs().itemsHeaderInfo);
        shown.scope->resize(1600, 900);
        screen->redrawNow();
        QPointer<QWidget> again = screen->editor()->inputs().itemsHeaderInfo;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The deletes have run by now; a pointer that is still set proves the header on show was
        // not among the dropped widgets.
        QVERIFY(again);
        QTRY_VERIFY(again->isVisible());
        QVERIFY(card() && card()->isVisible());
    }

    // The side sections (customer, totals, notes, download) are there at every width: beside
    // the lines where the rail fits, else behind "Invoice Details"; without the rail the
    // totals also show under the lines.
    void widths_data()
    {
        // The rows sit on both sides of three changes: header details appear between 800 and 1200,
        // while the side rail and the full footer appear between 1280 and 1500. When a layout
        // limit moves, check which rows it crosses.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<bool>("totalsStrip");
        QTest::addColumn<bool>("headerInfo");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("420") << 420 << false << true << false
                             << QStringList{"Add payment", "Add", "Approve"};
        QTest::newRow("600") << 600 << false << true << false
                             << QStringList{"Add payment", "Add", "Approve"};
        QTest::newRow("800") << 800 << false << true << false
                             << QStringList{"Add payment", "Add", "Approve"};
        QTest::newRow("1200") << 1200 << false << true << true
                              << QStringList{"Add payment", "Add", "Approve"};
        QTest::newRow("1280") << 1280 << false << true << true
                              << QStringList{"Add payment", "Add", "Approve"};
        QTest::newRow("1500") << 1500 << true << false << true
                              << QStringList{"Invoice settings", "Back", "Approve Invoice"};
    }
    void widths()
    {
        QFETCH(int, width);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 3)));
        auto shown = show(server(5), width);
        QTRY_VERIFY(shown.screen->state()->rows.size() == 3 && !shown.screen->state()->busy);
        QTRY_COMPARE(shown.screen->editor()->inputs().lines.size(), 3);
        const auto &in = shown.screen->editor()->inputs();
        QVERIFY(!in.sideSections.isEmpty());
        QVERIFY(shown.screen->findChild<QWidget *>(QStringLiteral("saleEditorDownload")));
        QTEST(shown.screen->editor()->showsSideRail(), "rail");
        QFETCH(bool, totalsStrip);
        auto *strip = shown.screen->findChild<QWidget *>(QStringLiteral("saleEditorTotalsStrip"));
        // Comparing with the expected value covers both cases: where the rail is shown, a strip
        // that is missing or hidden passes as false.
        QTRY_COMPARE(strip != nullptr && strip->isVisible(), totalsStrip);
        if (totalsStrip) {
            QVERIFY(showsText(strip, QStringLiteral("Amount Paid")));
            QVERIFY(showsText(strip, QStringLiteral("Balance")));
        }
        QTEST(in.itemsHeaderInfo != nullptr, "headerInfo");
        QTEST(actionLabels(*shown.screen), "actions");
        // Ties the footer to the 1440 limit: 1280 is compact, 1500 is not.
        QCOMPARE(in.compactFooter, width < 1440);

        // Where the lines show their unit, "Box of 24" is never cut: the column grows to it
        // and the product name gives way.
        auto *lines = shown.screen->findChild<DocumentDesktopLines *>();
        if (lines && !lines->isColumnHidden(DocumentLinesModel::unitColumn)) {
            // Rounded up so that a fraction of a pixel still counts; the column must then leave 16
            // pixels more than the text.
            const int text = int(std::ceil(QFontMetricsF(AppTextStyles::body().font())
                                               .horizontalAdvance(QStringLiteral("Box of 24"))));
            QVERIFY2(
                lines->columnWidth(DocumentLinesModel::unitColumn) >= text + 16,
                qPrintable(QString::number(lines->columnWidth(DocumentLinesModel::unitColumn))));
        }
    }

    // A new invoice without lines shows what it comes to beside paid and balance.
    void emptyInvoiceStripShowsItsTotal()
    {
        QJsonObject empty = invoice(6, 0);
        // Replaces the usual payment of 4, so paid and total are both zero.
        empty.insert("paid_usd", "0");
        m_server.on("GET", "sales/6/", FakeReply::json(200, empty));
        auto shown = show(server(6), 800);
        QTRY_VERIFY(shown.screen->state()->sale && !shown.screen->state()->busy);
        QWidget *total = nullptr;
        // The search is repeated inside the condition because a redraw may replace the widget
        // between tries. The object name contains the label, space included, so renaming the label
        // breaks the lookup.
        QTRY_VERIFY((total = shown.screen->findChild<QWidget *>("saleEditorTotal_Total USD")) &&
                    total->isVisible());
        QVERIFY(showsText(total, QStringLiteral("0.00$")));
    }

    // On a narrow window the header's gear drops a menu of the invoice's settings near it, not
    // a band across the middle of the screen.
    void narrowSettingsDropAMenu()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 3)));
        auto shown = show(server(5), 420);
        QTRY_VERIFY(shown.screen->state()->rows.size() == 3 && !shown.screen->state()->busy);
        shown.screen->openMobileSettings();
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = shown.screen->findChild<QMenu *>("saleEditorSettingsMenu")) &&
                    menu->isVisible());
        QStringList labels;
        for (QAction *a : menu->actions())
            labels << a->text();
        QCOMPARE(labels, QStringList{"Convert to Quotation"});
        // Narrower than 300 on a 420 pixel window, and starting in the upper third of the screen:
        // together these tell a drop-down menu from a band across the middle.
        QVERIFY2(menu->width() < 300, qPrintable(QString::number(menu->width())));
        const QRect screenArea(shown.screen->mapToGlobal(QPoint(0, 0)), shown.screen->size());
        QVERIFY(menu->geometry().top() < screenArea.top() + screenArea.height() / 3);
        menu->close();
    }

    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before the screen is built.
        const InAppearance appearance(dark);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 12)));
        auto shown = show(server(5), fitWidths().first());
        QTRY_VERIFY(shown.screen->state()->rows.size() == 12 && !shown.screen->state()->busy);
        QTRY_COMPARE(shown.screen->editor()->inputs().lines.size(), 12);
        checkFitsAtEveryWidth(shown.scope.get(), QStringLiteral("fit_sale_editor"), 900, dark);
    }

    // Opened in light, the sale editor follows a switch to dark and back.
    void followsThemeSwitch()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 3)));
        auto shown = show(server(5), 1280);
        QTRY_VERIFY(shown.screen->state()->rows.size() == 3 && !shown.screen->state()->busy);
        QTRY_COMPARE(shown.screen->editor()->inputs().lines.size(), 3);
        checkFollowsTheme(shown.scope.get(), QStringLiteral("sale_editor"));
    }

    // Opened in light at a phone's width, the editor's cards and its details sheet follow a
    // switch to dark and back.
    void narrowFollowsThemeSwitch()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, 3)));
        auto shown = show(server(5), 420);
        QTRY_VERIFY(shown.screen->state()->rows.size() == 3 && !shown.screen->state()->busy);
        QTRY_COMPARE(shown.screen->editor()->inputs().lines.size(), 3);
        // Stops when the first theme check fails, so the sheet is not opened on a screen already
        // known to be wrong.
        if (!checkFollowsTheme(shown.scope.get(), QStringLiteral("sale_editor_narrow"))) return;
        // Its details, in their sheet.
        TilloraDocumentEditor *editor = shown.screen->editor();
        // The returned task is kept while the sheet is open, then the sheet is rejected and the
        // task awaited, in that order, so it is finished before the screen it belongs to is
        // destroyed.
        auto opening = editor->openDetails();
        QTRY_VERIFY(editor->detailsSheet() && editor->detailsSheet()->isVisible());
        checkFollowsTheme(editor->detailsSheet(), QStringLiteral("sale_editor_details_sheet"));
        editor->detailsSheet()->reject();
        waitForTask(std::move(opening));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lines");
        // Two line counts, six widths and two appearances give 24 rows, named like "420_dark_3".
        // Forty lines overflow the window, which is what puts the totals' position to the test.
        for (const int lines : {3, 40})
            for (const int width : {420, 700, 800, 1100, 1280, 1600})
                for (const bool dark : {false, true})
                    QTest::addRow("%d_%s_%d", width, dark ? "dark" : "light", lines)
                        << width << dark << lines;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(int, lines);
        // Set before the screen is created so that it is built in this appearance from the start;
        // tearDown() switches back.
        useAppearance(dark);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(5, lines)));
        auto shown = show(server(5), width);
        QTRY_VERIFY(shown.screen->state()->rows.size() == lines && !shown.screen->state()->busy);
        QTRY_COMPARE(shown.screen->editor()->inputs().lines.size(), lines);
        // The window must be exposed, and is given a further 50 ms to paint, before its picture is
        // taken.
        QVERIFY(QTest::qWaitForWindowExposed(shown.scope.get()));
        QTest::qWait(50);
        // The totals are in sight at every width: in the rail, else under the lines.
        {
            auto *strip =
                shown.screen->findChild<QWidget *>(QStringLiteral("saleEditorTotalsStrip"));
            auto *totals = shown.screen->findChild<QWidget *>(QStringLiteral("saleEditorTotals"));
            QTRY_VERIFY((strip && strip->isVisible()) || (totals && totals->isVisible()));
            // However long the lines, what the customer owes is on screen, not scrolled away.
            QWidget *shownTotals = strip && strip->isVisible() ? strip : totals;
            // Maps the totals into the window's coordinates so that they can be compared with its
            // rectangle. The whole widget must lie inside; one partly scrolled out of view fails.
            const QRect inWindow(shownTotals->mapTo(shown.scope.get(), QPoint(0, 0)),
                                 shownTotals->size());
            QVERIFY2(shown.scope->rect().contains(inWindow),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(inWindow.x())
                                    .arg(inWindow.y())
                                    .arg(inWindow.width())
                                    .arg(inWindow.height())));
        }
        const QString name = QStringLiteral("sale_editor_%1_%2_%3_lines")
                                 .arg(width)
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(lines);
        // An empty result counts as a failure, so a picture that could not be saved does not go
        // unnoticed.
        QVERIFY(!saveScreenshot(shown.scope.get(), name).isEmpty());
    }

private:
    FakeServer m_server;
};

// The class uses Q_OBJECT inside a .cpp, so the .moc include after this line has to stay, and its
// name has to follow the file's name.
MIRVANTO_TEST_MAIN(TestSaleEditorScreen)
#include "tst_sale_editor_screen.moc"
