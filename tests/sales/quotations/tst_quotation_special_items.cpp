/*
 * Drives the quotations and special items screen and its form dialog against a fake HTTP server,
 * then checks both the widgets and the requests that reached the server. setUp registers default
 * replies for the two list endpoints, and a test that needs another answer registers its own
 * before it builds the screen. Loading is asynchronous, so tests poll the loading flags or wait on
 * the returned task before they read rows, toasts or request counts. The server is shared by the
 * tests, so its request log and routes are cleared around each one.
 */
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/quotations/quotations_special_items_screen.h"
#include "features/admin/sales/quotations/special_item_dialogs.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// What the toast on screen says; empty when none shows.
QString toastText()
{
    // Reading the text by property name needs no toast type beyond QWidget. A toast without that
    // property would also give an empty string.
    const QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

QJsonArray specialItems()
{
    // The order matters: tests take items().first() and expect it to be id 1, which their PATCH
    // routes name. The second row has no unit or supplier, so the lists are also built from
    // incomplete data.
    return QJsonArray{
        QJsonObject{{"id", 1},
                    {"item_name", "Blue tiles"},
                    {"qty_needed", "25"},
                    {"uom", "box"},
                    {"status", "NEEDED"},
                    {"expected_supplier", "Coastal Imports"}},
        QJsonObject{
            {"id", 2}, {"item_name", "Inverter"}, {"qty_needed", "1"}, {"status", "ORDERED"}}};
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name.
class TestQuotationSpecialItems : public TestCase
{
    Q_OBJECT

private:
    // Outlives the single test, so requests left in its log would upset the exact counts that
    // several tests compare.
    FakeServer m_server;

protected:
    void setUp() override
    {
        AppTextStyles::ensureFontsLoaded();
        // The server starts before resetSales is given its URL. If the start fails, QVERIFY leaves
        // setUp at once and no list route is registered.
        QVERIFY(m_server.start());
        m_server.clearRequests();
        resetSales(m_server.url());
        m_server.on(
            "GET", "sales/quotations/",
            FakeReply::json(200, QJsonArray{QJsonObject{
                                     {"id", 9}, {"total_usd", "1,250.00"}, {"status", "DRAFT"}}}));
        m_server.on("GET", "sales/special-order-items/", FakeReply::json(200, specialItems()));
    }
    void tearDown() override
    {
        // A responder can hold references to a test's local variables, as the save test's does, so
        // it must not outlast that test. The same goes for the routes cleared below.
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
    }

private Q_SLOTS:
    void rowTexts()
    {
        QCOMPARE(QuotationsSpecialItemsScreen::quoteTexts(QJsonObject{{"status", "DRAFT"}},
                                                          QStringLiteral("0.00$")),
                 (QStringList{"Quotation", "- • DRAFT", "0.00$"}));
        // The row has no unit, status or supplier. The exact match therefore also fixes what
        // stands in for them: the double space after the quantity, the dash and an empty third
        // text.
        QCOMPARE(QuotationsSpecialItemsScreen::itemTexts(
                     QJsonObject{{"item_name", "Inverter"}, {"qty_needed", "1"}}),
                 (QStringList{"Inverter", "Qty 1  • -", ""}));
    }

    void bothListsLoadAndSearchIsTrimmed()
    {
        QuotationsSpecialItemsScreen screen;
        screen.resize(900, 700);
        screen.show();
        QTRY_VERIFY(!screen.quotesLoading() && !screen.itemsLoading());
        QCOMPARE(screen.items().size(), 2);
        QCOMPARE(screen.quotes().size(), 1);
        // With an empty search field the parameter is left out altogether, not sent as an empty
        // value.
        QVERIFY(
            !m_server.requestsTo("GET", "sales/special-order-items/").first().hasQuery("search"));
        screen.searchField()->setText(QStringLiteral("  tiles "));
        // Awaiting the fetch makes sure both lists have been requested again, so last() below
        // reads the searches made with the new text and not the opening loads.
        waitForTask(screen.fetchAll());
        QCOMPARE(
            m_server.requestsTo("GET", "sales/special-order-items/").last().queryValue("search"),
            QStringLiteral("tiles"));
        QCOMPARE(m_server.requestsTo("GET", "sales/quotations/").last().queryValue("search"),
                 QStringLiteral("tiles"));
        screen.tabs()->setCurrentIndex(1);
        // Runs the event loop briefly so the newly chosen tab is laid out and painted before the
        // picture is taken.
        QTest::qWait(30);
        QVERIFY(!saveScreenshot(&screen, QStringLiteral("quotation_special_items")).isEmpty());
    }

    // Opened in light, both lists follow a switch to dark and back, and in dark a row's lines
    // stand out from its card.
    void followsThemeSwitch()
    {
        QuotationsSpecialItemsScreen screen;
        screen.resize(900, 700);
        screen.show();
        QTRY_VERIFY(!screen.quotesLoading() && !screen.itemsLoading());
        // A failed check inside a helper ends only the helper, so its result has to stop the test
        // here.
        if (!checkFollowsTheme(&screen, QStringLiteral("quotation_special_items"))) return;
        screen.tabs()->setCurrentIndex(1);
        QTest::qWait(30);
        if (!checkFollowsTheme(&screen, QStringLiteral("quotation_special_quotes"))) return;
        useAppearance(true);
        int checked = 0;
        for (auto *line : screen.findChildren<QLabel *>()) {
            // Labels on the tab that is not current are not visible, so this pass covers only the
            // rows of tab 1, chosen above.
            if (!line->isVisible() || !line->objectName().startsWith(QStringLiteral("specialRow")))
                continue;
            QWidget *card = line->parentWidget();
            // The fill is taken from the card as painted, near its left edge at half height,
            // because a background set by a style need not show in the palette.
            const QColor fill = card->grab().toImage().pixelColor(6, card->height() / 2);
            const QColor ink = line->palette().color(QPalette::WindowText);
            // 4.5 to 1 is the WCAG AA minimum contrast for text of normal size.
            QVERIFY2(contrastRatio(ink, fill) >= 4.5,
                     qPrintable(line->objectName() + QStringLiteral(": ") + ink.name() +
                                QStringLiteral(" on ") + fill.name()));
            ++checked;
        }
        // Without this, a changed object name or an empty list would let the loop pass with
        // nothing compared.
        QVERIFY(checked > 0);
        useAppearance(false);
    }

    // Opened in light, the new quotation and the new special item forms follow a switch to
    // dark and back.
    void formsFollowThemeSwitch_data()
    {
        QTest::addColumn<bool>("quotation");
        QTest::newRow("quotation") << true;
        QTest::newRow("special item") << false;
    }
    void formsFollowThemeSwitch()
    {
        QFETCH(bool, quotation);
        QWidget host;
        host.resize(900, 760);
        host.show();
        auto *dialog = new SpecialItemsFormDialog(
            &host, quotation ? SpecialItemsFormDialog::Kind::quotation
                             : SpecialItemsFormDialog::Kind::specialItem);
        dialog->show();
        QTRY_VERIFY(dialog->isVisible());
        checkFollowsTheme(dialog, quotation ? QStringLiteral("quotation_special_new_quote")
                                            : QStringLiteral("quotation_special_new_item"));
        // Deleting the dialog while its host is alive also removes it from the host's children, so
        // the host does not delete it again. The check's result can be ignored above because only
        // this cleanup follows.
        delete dialog;
    }

    // Both lists, the new quotation and the new special item forms fit windows of 420, 800 and
    // 1400 px in both themes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Kept in a named local so that the appearance holds until the test ends; an unnamed
        // temporary would be gone after this statement.
        const InAppearance appearance(dark);
        QuotationsSpecialItemsScreen screen;
        screen.resize(fitWidths().first(), 900);
        screen.show();
        QTRY_VERIFY(!screen.quotesLoading() && !screen.itemsLoading());
        for (const int tab : {0, 1}) {
            screen.tabs()->setCurrentIndex(tab);
            // The tab number goes into the name, giving fit_special_items_0 and
            // fit_special_items_1, so the two tabs' results stay apart.
            if (!checkFitsAtEveryWidth(&screen, QStringLiteral("fit_special_items_%1").arg(tab),
                                       900, dark))
                return;
        }
        for (const auto kind :
             {SpecialItemsFormDialog::Kind::quotation, SpecialItemsFormDialog::Kind::specialItem}) {
            // Each form starts from the narrowest step's host size again, whatever size the
            // earlier checks left.
            screen.resize(fitWidths().first(), 900);
            auto *dialog = new SpecialItemsFormDialog(&screen, kind);
            dialog->show();
            QTRY_VERIFY(dialog->isVisible());
            // The result is stored so that the dialog is deleted before a failure returns, and so
            // that the two forms are never open together.
            const bool fits = checkFitsAtEveryWidth(
                dialog, QStringLiteral("fit_special_items_form_%1").arg(int(kind)), 900, dark);
            delete dialog;
            if (!fits) return;
        }
    }

    void statusChangeSendsAndReloadsItemsOnly()
    {
        m_server.on("PATCH", "sales/special-order-items/1/",
                    FakeReply::json(200, QJsonObject{{"id", 1}}));
        QuotationsSpecialItemsScreen screen;
        screen.show();
        QTRY_VERIFY(!screen.quotesLoading() && !screen.itemsLoading());
        // Taken once the opening loads are done, as the baseline that shows the status change adds
        // no quotation request.
        const int quoteLoads = int(m_server.requestsTo("GET", "sales/quotations/").size());
        // The first row is already NEEDED, so this also shows that choosing the current status
        // still sends a request.
        waitForTask(screen.setItemStatus(screen.items().first(), QStringLiteral("NEEDED")));
        QCOMPARE(m_server.requestsTo("PATCH", "sales/special-order-items/1/").first().jsonObject(),
                 (QJsonObject{{"status", "NEEDED"}}));
        // Two requests: the opening load and the reload after the PATCH.
        QCOMPARE(m_server.requestsTo("GET", "sales/special-order-items/").size(), 2);
        QCOMPARE(int(m_server.requestsTo("GET", "sales/quotations/").size()), quoteLoads);
        // A row whose id is not a whole number sends nothing.
        waitForTask(screen.setItemStatus(QJsonObject{{"id", "1"}}, QStringLiteral("ORDERED")));
        // The id was the string "1". Had it been converted to a number, it would have reached this
        // same route and made the count 2.
        QCOMPARE(m_server.requestsTo("PATCH", "sales/special-order-items/1/").size(), 1);
    }

    void failedListKeepsRowsAndSaysWhich()
    {
        int calls = 0;
        m_server.on("GET", "sales/special-order-items/", [&calls](const FakeRequest &) {
            // The counter goes up before the comparison, so call 1 gets the rows and every later
            // call gets the 500.
            return ++calls == 1 ? FakeReply::json(200, specialItems())
                                : FakeReply::json(500, QJsonObject{{"detail", "Try later."}});
        });
        QuotationsSpecialItemsScreen screen;
        screen.show();
        QTRY_VERIFY(!screen.itemsLoading());
        waitForTask(screen.fetchSpecialItems());
        // These are the two rows of the first load; the failed reload did not empty the list. The
        // toast joins the list's name to the server's detail text.
        QCOMPARE(screen.items().size(), 2);
        QCOMPARE(toastText(), QStringLiteral("Special items failed: Try later."));
    }

    // A first load that fails says so with Retry, never "No items found."; Retry loads again.
    void failedFirstLoadOffersRetry()
    {
        bool down = true;
        const auto reply = [&down](const QJsonArray &rows) {
            // The rows are copied into the handler but the flag is held by reference, so setting
            // down to false later changes the answers of both routes without registering them
            // again.
            return [&down, rows](const FakeRequest &) {
                return down ? FakeReply::json(500, QJsonObject{{"detail", "Try later."}})
                            : FakeReply::json(200, rows);
            };
        };
        m_server.on("GET", "sales/special-order-items/", reply(specialItems()));
        m_server.on("GET", "sales/quotations/",
                    reply(QJsonArray{QJsonObject{{"total_usd", "5"}, {"status", "DRAFT"}}}));
        QuotationsSpecialItemsScreen screen;
        screen.resize(900, 700);
        screen.show();
        QTRY_VERIFY(!screen.quotesLoading() && !screen.itemsLoading());
        for (const char *name : {"specialItemsFailure", "specialQuotesFailure"}) {
            auto *failed = findByName<TilloraLoadFailurePanel>(&screen, QLatin1String(name));
            QVERIFY2(failed, name);
            QCOMPARE(failed->message(), QStringLiteral("Try later."));
        }
        // findChild gives null when no such label exists, so this proves the empty-list text was
        // not created at all, not merely hidden.
        QVERIFY(!screen.findChild<QLabel *>(QStringLiteral("specialItemsEmpty")));
        QVERIFY(!screen.findChild<QLabel *>(QStringLiteral("specialQuotesEmpty")));
        screen.tabs()->setCurrentIndex(1);
        QVERIFY(
            !saveScreenshot(&screen, QStringLiteral("quotation_special_items_failed")).isEmpty());

        down = false;
        click(findByName<TilloraLoadFailurePanel>(&screen, QStringLiteral("specialItemsFailure"))
                  ->retryButton());
        QTRY_COMPARE(screen.items().size(), 2);
        // Polled because the panel may be removed a few events after the rows arrive.
        QTRY_VERIFY(
            !screen.findChild<TilloraLoadFailurePanel *>(QStringLiteral("specialItemsFailure")));
        QCOMPARE(screen.quotes().size(), 0); // the other list waits for its own Retry
    }

    // A status the server refuses is said; the list stays as it was.
    void refusedStatusChangeIsSaid()
    {
        m_server.on("PATCH", "sales/special-order-items/1/",
                    FakeReply::json(400, QJsonObject{{"detail", "Already received."}}));
        QuotationsSpecialItemsScreen screen;
        screen.show();
        QTRY_VERIFY(!screen.itemsLoading());
        // The refusal is registered for id 1 only, so this relies on that row being first in the
        // list.
        waitForTask(screen.setItemStatus(screen.items().first(), QStringLiteral("NEEDED")));
        QCOMPARE(toastText(), QStringLiteral("Status update failed: Already received."));
        QCOMPARE(screen.items().size(), 2);
    }

    void quotationDialogBodies()
    {
        QWidget host;
        host.resize(800, 700);
        host.show();
        // A dollar business whose settings the device has read.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"USD"}})");
        // Built after the cached settings are written, so the base currency can come from the
        // cache; this test registers no settings reply.
        auto *dialog = new SpecialItemsFormDialog(&host, SpecialItemsFormDialog::Kind::quotation);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->field(QStringLiteral("specialCustomerName"))->setText(QStringLiteral(" Yusuf "));
        dialog->field(QStringLiteral("specialManualName"))->setText(QStringLiteral("Door frame"));
        dialog->setSource(QStringLiteral("PRODUCT"));
        // With PRODUCT as the source and nothing picked, the line carries product as an explicit
        // null, and the manual name already typed is left out.
        QJsonObject line = dialog->body().value("items").toArray().first().toObject();
        QVERIFY(line.contains("product"));
        QVERIFY(line.value("product").isNull());
        QVERIFY(!line.contains("manual_name"));
        dialog->selectProduct(QJsonObject{{"id", 8},
                                          {"name", "Frame"},
                                          {"selling_price", QJsonValue::Null},
                                          {"price_usd", "14.50"}});
        // selling_price is null in the chosen product, so the unit price is filled from price_usd.
        QCOMPARE(dialog->field(QStringLiteral("specialUnitPrice"))->text(),
                 QStringLiteral("14.50"));
        // Switching back drops the product key even though one was picked, and the manual name
        // typed earlier has survived both switches.
        dialog->setSource(QStringLiteral("MANUAL"));
        const QJsonObject body = dialog->body();
        line = body.value("items").toArray().first().toObject();
        QCOMPARE(body.value("customer_name").toString(), QStringLiteral("Yusuf"));
        QCOMPARE(line.value("manual_name").toString(), QStringLiteral("Door frame"));
        QVERIFY(!line.contains("product"));
        // The test never sets a quantity, so this is the form's default, sent as a string.
        QCOMPARE(line.value("qty").toString(), QStringLiteral("1"));
        QCOMPARE(line.value("unit_currency").toString(), QStringLiteral("USD"));
        dialog->close();
    }

    // The unit currencies offered are the business's: its base first (the default), then the
    // enabled ones; a code the business does not use falls back to the base.
    void quotationCurrenciesFollowBusiness()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(
                        200, QJsonObject{{"base_currency", "kes"},
                                         {"enabled_currencies", QJsonArray{"USD", "KES", " "}}}));
        QWidget host;
        host.resize(800, 700);
        host.show();
        auto *dialog = new SpecialItemsFormDialog(&host, SpecialItemsFormDialog::Kind::quotation);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *box = dialog->findChild<QComboBox *>(QStringLiteral("specialUnitCurrency"));
        QVERIFY(box);
        // Polled because the settings arrive after the dialog is built. The base "kes" becomes KES
        // and goes first, USD follows, the repeated KES is dropped and the blank entry is skipped,
        // leaving two.
        QTRY_COMPARE(dialog->currencies(), QStringList({"KES", "USD"}));
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("KES"));
        // Builds the body afresh on each call, so every check sees the currency selected at that
        // moment.
        const auto unitCurrency = [dialog] {
            return dialog->body().value("items").toArray().first().toObject().value(
                "unit_currency");
        };
        QCOMPARE(unitCurrency(), QJsonValue("KES"));
        dialog->setUnitCurrency(QStringLiteral(" usd "));
        QCOMPARE(box->currentText(), QStringLiteral("USD"));
        QCOMPARE(unitCurrency(), QJsonValue("USD"));
        dialog->setUnitCurrency(QStringLiteral("SLSH"));
        // USD was selected just before, so this shows an unknown code goes to the base and does
        // not keep the previous choice.
        QCOMPARE(unitCurrency(), QJsonValue("KES"));
        dialog->close();
    }

    void failedSaveKeepsDialogThenSavedReloadsItems()
    {
        int calls = 0;
        m_server.on("POST", "sales/special-order-items/", [&calls](const FakeRequest &) {
            return ++calls == 1
                       ? FakeReply::json(400, QJsonObject{{"manual_name",
                                                           QJsonArray{"This field is required."}}})
                       : FakeReply::json(201, QJsonObject{{"id", 3}});
        });
        QuotationsSpecialItemsScreen screen;
        screen.show();
        QTRY_VERIFY(!screen.itemsLoading());
        int saves = 0;
        DialogResponder::set([&saves](QDialog *d) {
            auto *form = qobject_cast<SpecialItemsFormDialog *>(d);
            // Leaves any other kind of dialog alone.
            if (!form) return;
            form->field(QStringLiteral("specialManualName"))->setText(QStringLiteral("Grout"));
            // The first POST gets the 400. Waiting for it lets the checks below see the form still
            // open with its text intact.
            waitForTask(form->save());
            ++saves;
            QVERIFY(form->isVisible());
            QVERIFY(toastText().startsWith(QStringLiteral("Save failed: ")));
            QCOMPARE(form->field(QStringLiteral("specialManualName"))->text(),
                     QStringLiteral("Grout"));
            // Not awaited here: this second POST gets the 201, and the wait on newSpecialItem
            // below covers the rest.
            form->save();
        });
        waitForTask(screen.newSpecialItem());
        // Shows that the responder really met the form, and only once; its own checks would
        // otherwise never have run.
        QCOMPARE(saves, 1);
        QCOMPARE(m_server.requestsTo("POST", "sales/special-order-items/")
                     .last()
                     .jsonObject()
                     .value("manual_name"),
                 QJsonValue(QStringLiteral("Grout")));
        // The opening load plus one reload after the successful save; the refused save caused
        // none.
        QCOMPARE(m_server.requestsTo("GET", "sales/special-order-items/").size(), 2);
    }
};

// The class is declared in a source file with Q_OBJECT, so its generated .moc has to be included
// at the end or the meta-object code would be missing at link time.
MIRVANTO_TEST_MAIN(TestQuotationSpecialItems)
#include "tst_quotation_special_items.moc"
