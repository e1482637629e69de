// Service items: the reading rules, the REST calls against the fake server, the item dialog's
// save order (with a failing picture step and its retry) and the catalogue screen.

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/services/api/service_items_api.h"
#include "features/admin/services/create_service_dialog.h"
#include "features/admin/services/models/service_items_model.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_tab_services.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/pull_down.h"
#include "support/short_deadline.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Fixtures are written with single quotes and turned into JSON here, which spares the escapes. The
// swap hits each apostrophe in the text, so a fixture value cannot hold one: 'it's' would end the
// string early.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Wraps the text in brackets before parsing and takes the first element, so a bare value goes
// through the same path as an object. Text that does not parse leaves an empty array, and at(0)
// then yields an undefined value instead of an error; toObject() on that is an empty object.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson("[" + j(text) + "]").array().at(0);
}

// Three rows that differ on purpose: clean values with a lower-case and a padded currency code, a
// price with a thousands comma and a text flag, and an unreadable price with a numeric flag and no
// currency. The catalogue test relies on their order and number, and deletes the row with id 1.
const char *kItems =
    "[{'id':1,'name':'Oil change','code':'OIL','category':'Vehicles','base_price':'25.00',"
    "'price_currency':'USD','is_active':true,'enabled_currencies':['usd',' slsh '],"
    "'currency_symbols':{'usd':'$','SLSH':'SLSH'}},"
    "{'id':2,'name':'Tailoring','base_price':'1,250.50','price_currency':'SLSH',"
    "'is_active':'true'},"
    "{'id':3,'name':'wash','base_price':'abc','is_active':1}]";

} // namespace

// Qt Test calls a slot once per row of the slot with the same name and the _data ending, and reads
// the row with QFETCH. The tests share one fake server whose list route answers from m_items, so a
// test changes what the catalogue loads by changing the rows or by registering its own route for
// the same path.
class TestServiceCatalogue : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Top-level window of the running test. Pages laid out in it and dialogs parented to it are
    // its children, so resetting it destroys them too.
    std::unique_ptr<QWidget> m_host;
    // Guards m_items between the list route, which copies the rows while answering, and a test
    // body that swaps them.
    std::mutex m_mutex;
    QJsonArray m_items;

protected:
    // The server has to be started before its address is handed to ApiClient. The rows are filled
    // before the list route that reads them exists, which is why this assignment takes no lock.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_items = QJsonDocument::fromJson(j(kItems)).array();
        // Answers from m_items as they stand when the request arrives, so a test can change the
        // rows and have the next load see them without registering the route again.
        m_server.on("GET", "service-items/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            return FakeReply::json(200, m_items);
        });
        // Base currency USD with SLSH enabled. Items that name no currency are therefore expected
        // in dollars unless a test replaces this route.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD',"
                                           "'SLSH'],'auto_currency_exchange_enabled':true}")));
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
    }
    // The widgets go before the server stops, so no page is left to send requests to a stopped
    // server. Clearing the recorded requests matters as much as clearing the routes: the tests
    // compare exact request counts.
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Builds the page in a fresh host and waits until it has rows and has finished loading.
    // Returns nullptr when that does not happen in time, so callers check the result first. The
    // list must hold at least one readable row; tests of failing replies build the page themselves
    // because this wait would not end well for them.
    ServicesTabServices *openCatalogue(ServicesAccess access, QSize size = {1100, 700})
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; adding it to the layout hands it to m_host.
        auto *page = new ServicesTabServices(qint64(1), std::move(access));
        layout->addWidget(page);
        m_host->resize(size);
        m_host->show();
        if (!waitFor([&] { return page->model()->rowCount() > 0 && !page->isLoading(); }))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void readingRules_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("currency"); // blank: the base, and none is known here
        QTest::addColumn<bool>("active");
        // The comma is a thousands separator: '1,250.50' reads as 1250.5, and the text form drops
        // the trailing zero.
        QTest::newRow("commas in the price") << "{'base_price':'1,250.50','is_active':true}"
                                             << "1250.5"
                                             << "" << true;
        // An unreadable price counts as 0 instead of failing, and the text 'true' is as good as
        // the boolean.
        QTest::newRow("junk price, text flag") << "{'base_price':'abc','is_active':'true'}"
                                               << "0"
                                               << "" << true;
        QTest::newRow("missing price and flag") << "{}"
                                                << "0"
                                                << "" << false;
        // With no price_currency the base_currency is used, trimmed and upper-cased: ' sos '
        // becomes SOS. The price is a JSON number here, not text, and 'no' reads as inactive.
        QTest::newRow("base currency fallback, blanks")
            << "{'base_currency':' sos ','base_price':12.5,'is_active':'no'}"
            << "12.5"
            << "SOS" << false;
        // Both currencies are present, so USD would show up here if the order of preference were
        // turned round.
        QTest::newRow("price currency first")
            << "{'price_currency':'slsh','base_currency':'USD','is_active':0}"
            << "0"
            << "SLSH" << false;
    }
    void readingRules()
    {
        QFETCH(QString, item);
        QFETCH(QString, price);
        QFETCH(QString, currency);
        QFETCH(bool, active);
        // The Latin-1 copy is a temporary that lives until the end of this statement, long enough
        // for json() to read through the pointer.
        const QJsonObject o = json(item.toLatin1().constData()).toObject();
        QCOMPARE(ServiceItemsApi::basePrice(o).toText(), price);
        QCOMPARE(ServiceItemsApi::priceCurrencyOf(o), currency);
        QCOMPARE(ServiceItemsApi::isActive(o), active);
    }

    void namesPicturesAndReplies()
    {
        // Two words give the first letter of each, a single word gives its first two letters, and
        // a blank name falls back to SV; the result is upper case.
        QCOMPARE(ServiceItemsApi::serviceInitials(QStringLiteral("Oil change")),
                 QStringLiteral("OC"));
        QCOMPARE(ServiceItemsApi::serviceInitials(QStringLiteral("wash")), QStringLiteral("WA"));
        QCOMPARE(ServiceItemsApi::serviceInitials(QStringLiteral("   ")), QStringLiteral("SV"));
        QCOMPARE(ServiceItemsApi::avatarColor(QStringLiteral("OC")), QColor(0xD97706));

        // From here on the test only builds addresses and parses values, so it sends nothing to
        // this host. setUp points ApiClient back at the fake server.
        ApiClient::setServerAddress(QStringLiteral("https://erp.example.com"));
        const QString base = ApiClient::baseUrl().toString();
        QVERIFY(base.endsWith(QStringLiteral("/api/")));
        // Cuts the five characters of "/api/", leaving the origin without a closing slash. Picture
        // paths hang off that origin and not off the API path, and a path without a leading slash
        // gets one, so both spellings below give the same address.
        const QString origin = base.left(base.size() - 5);
        QCOMPARE(ServiceItemsApi::resolveImageUrl(QStringLiteral("/media/a.png")),
                 std::optional<QString>(origin + QStringLiteral("/media/a.png")));
        QCOMPARE(ServiceItemsApi::resolveImageUrl(QStringLiteral("media/a.png")),
                 std::optional<QString>(origin + QStringLiteral("/media/a.png")));
        // A full address is kept as it is apart from the blanks around it.
        QCOMPARE(ServiceItemsApi::resolveImageUrl(QStringLiteral(" https://cdn.example/a.png ")),
                 std::optional<QString>(QStringLiteral("https://cdn.example/a.png")));
        // A blank text and a null both mean that there is no picture, which is nullopt and not an
        // empty address.
        QCOMPARE(ServiceItemsApi::resolveImageUrl(QStringLiteral("  ")), std::nullopt);
        QCOMPARE(ServiceItemsApi::resolveImageUrl(QJsonValue()), std::nullopt);

        // A reply that holds no list is a failure to read it, never an empty catalogue.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, ServiceItemsApi::itemsOf(json("{'results':'x'}")));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, ServiceItemsApi::itemsOf(QJsonValue(5)));
        // Entries that are not objects are skipped without failing the list: of the three entries
        // the bare 2 is dropped, leaving two. The next check reads the same kind of list from
        // under 'results'.
        QCOMPARE(ServiceItemsApi::itemsOf(json("[{'id':1},2,{'id':3}]")).size(), 2);
        QCOMPARE(ServiceItemsApi::itemsOf(json("{'results':[{'id':1}]}")).size(), 1);
        // Keys are trimmed and upper-cased and values trimmed. An entry with a blank key or a
        // blank value is dropped, so only USD is left of the three.
        QCOMPARE(ServiceItemsApi::readStringMap(json("{' usd ':' $ ','':'x','EUR':''}")),
                 (QHash<QString, QString>{{"USD", "$"}}));
    }

    void writePayloadAndErrorTexts_data()
    {
        // An empty expected text in a row means that the exact wording is not fixed; the test then
        // checks only that the write error says something and does not show the page's markup.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("remove");
        QTest::newRow("detail") << 400 << j("{'detail':'Name taken'}") << "Name taken"
                                << "Name taken";
        // QJsonObject keeps its keys sorted, so walking a parsed object would meet base_price
        // before name. Expecting the name's message shows that the order of the raw reply is
        // followed. The field's value is a list, and the message is that list as JSON text.
        QTest::newRow("first field in the server's order")
            << 400 << j("{'name':['Required'],'base_price':['Bad']}") << "[\"Required\"]"
            << "[\"Required\"]";
        QTest::newRow("html page") << 502 << QByteArray("<html>Bad gateway</html>") << ""
                                   << "";
    }
    void writePayloadAndErrorTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, write);
        QFETCH(QString, remove);
        // Both calls get the same reply, so one row checks how the write and the delete word the
        // same failure.
        m_server.on("POST", "service-items/", FakeReply::json(status, body));
        m_server.on("DELETE", "service-items/4/", FakeReply::json(status, body));
        ServiceItemPayload payload;
        payload.business = 1;
        payload.name = QStringLiteral("  Wash ");
        // A decimal comma, kept as typed: the payload check below expects "12,5" to be sent
        // unchanged.
        payload.basePrice = QStringLiteral("12,5");
        QString writeText;
        try {
            waitForTask(ServiceItemsApi::create(payload));
        } catch (...) {
            // std::current_exception() gives the failure only inside the handler, so the text is
            // made here. If create() did not throw, writeText would stay empty and both branches
            // below would fail.
            writeText = ServiceItemsApi::writeErrorText(std::current_exception());
        }
        QString removeText;
        try {
            waitForTask(ServiceItemsApi::remove(4));
        } catch (...) {
            removeText = ServiceItemsApi::deleteErrorText(std::current_exception());
        }
        if (write.isEmpty()) {
            QVERIFY(!writeText.isEmpty());
            QVERIFY(!writeText.contains(QStringLiteral("<html>")));
        } else {
            QCOMPARE(writeText, write);
            QCOMPARE(removeText, remove);
        }
        // The name is trimmed from "  Wash " to "Wash". The two fields left unset differ: code
        // goes out as null, category as an empty string. is_active is true without being set. The
        // whole object is compared, so an extra key fails as well; the order of keys plays no
        // part.
        const QJsonObject sent = m_server.requestsTo("POST", "service-items/").first().jsonObject();
        QCOMPARE(sent, QJsonObject({{"business", 1},
                                    {"name", "Wash"},
                                    {"code", QJsonValue()},
                                    {"category", ""},
                                    {"base_price", "12,5"},
                                    {"is_active", true}}));
    }

    // The two calls treat an empty search differently: list() leaves the key out when the text is
    // blank, while searchActive() sends it even when empty. Their limits differ too, 200 against
    // 50. lastRequest() is read right after each call, before the next one replaces it.
    void listSendsItsQuery()
    {
        waitForTask(ServiceItemsApi::list(9, QStringLiteral("   ")));
        FakeRequest sent = m_server.lastRequest();
        QCOMPARE(sent.queryValue("business"), QStringLiteral("9"));
        QCOMPARE(sent.queryValue("limit"), QStringLiteral("200"));
        QVERIFY(!sent.hasQuery("search"));
        waitForTask(ServiceItemsApi::searchActive(9, QString(), true));
        sent = m_server.lastRequest();
        QCOMPARE(sent.queryValue("active"), QStringLiteral("1"));
        QCOMPARE(sent.queryValue("limit"), QStringLiteral("50"));
        QVERIFY(sent.hasQuery("search"));
        QCOMPARE(sent.header("X-Expense-Context"), QStringLiteral("1"));
    }

    // A create whose picture upload fails leaves the dialog editing the new item: the retry
    // patches it and uploads again, and never creates a second one.
    void dialogSavesInOrderAndRetriesThePicture()
    {
        // Counts uploads in the route handler and is read in the test body, hence atomic. The
        // handler holds this local by reference, so the route must not be called after the test
        // returns.
        std::atomic<int> uploads{0};
        m_server.on("POST", "service-items/", FakeReply::json(201, j("{'id':41,'name':'Wash'}")));
        m_server.on("PATCH", "service-items/41/",
                    FakeReply::json(200, j("{'id':41,'name':'Wash'}")));
        m_server.on("POST", "service-items/41/image/", [&uploads](const FakeRequest &) {
            // The increment comes first, so the first upload sees 1 and gets the 413; the second
            // sees 2 and succeeds.
            if (++uploads == 1) return FakeReply::json(413, j("{'detail':'Too large.'}"));
            return FakeReply::json(200, j("{'id':41,'name':'Wash','image_url':'/media/41.png'}"));
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 700);
        m_host->show();
        auto *dialog = new CreateServiceDialog(m_host.get(), 1);
        // Waiting for the dialog starts before anything can close it; the result is collected at
        // the end, after the second save has accepted it.
        QCoro::Task<int> closing = awaitDialog(dialog);
        // Turns null if the dialog is destroyed, which lets the test check after the failed save
        // that the dialog is still there before using it.
        QPointer<CreateServiceDialog> guard(dialog);
        QTRY_VERIFY(dialog->isVisible());
        findByName<TilloraTextField>(dialog, QStringLiteral("serviceName"))
            ->setText(QStringLiteral("Wash"));
        // The hex escape ends at P, which is no hex digit, so the first byte is 0x89 and the rest
        // is plain text.
        dialog->setPickedImage(QByteArray("\x89PNG-bytes"), QStringLiteral("wash.png"));
        // The price's label comes with its currency, after the field is built: the field is
        // as tall as the other labelled ones, its box whole under the label.
        QCOMPARE(findByName<TilloraTextField>(dialog, QStringLiteral("servicePrice"))->height(),
                 findByName<TilloraTextField>(dialog, QStringLiteral("serviceName"))->height());
        useAppearance(false);
        saveScreenshot(dialog, QStringLiteral("service_item_dialog_light"));
        // First save: the POST answers with id 41, then upload 1 is refused with 413. The dialog
        // stays open with the server's detail as its error and now edits item 41.
        waitForTask(dialog->save());
        QVERIFY(guard);
        QCOMPARE(dialog->errorText(), QStringLiteral("Too large."));
        QVERIFY(dialog->isEdit());
        // Second save: a PATCH to item 41 and upload 2, which succeeds, so the dialog closes as
        // accepted. That makes one POST, one PATCH and two uploads in total.
        waitForTask(dialog->save());
        QCOMPARE(waitForTask(std::move(closing)), int(QDialog::Accepted));
        QCOMPARE(m_server.requestsTo("POST", "service-items/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "service-items/41/").size(), 1);
        QCOMPARE(uploads.load(), 2);
        // Takes the retry's upload, to show that the picked picture and its file name survived the
        // failed attempt without being picked again.
        const FakeRequest upload = m_server.requestsTo("POST", "service-items/41/image/").last();
        QVERIFY(upload.part(QStringLiteral("image")));
        QCOMPARE(upload.part(QStringLiteral("image"))->fileName, QStringLiteral("wash.png"));
    }

    // A create that got no answer: the next save looks for the item and sends none when the
    // server holds it.
    void dialogCreateWithoutAnAnswer_data() { addArrivalRows(); }
    void dialogCreateWithoutAnAnswer()
    {
        QFETCH(bool, arrived);
        // The reply is held back for 3000 ms while the deadline below is 800 ms, so the first save
        // ends without an answer although the server has recorded the request.
        m_server.on("POST", "service-items/",
                    FakeReply::json(201, j("{'id':41,'name':'Wash'}")).delayed(3000));
        // Item 41 is listed only once a POST has been recorded and only in the row where the
        // create arrived. Otherwise the list holds "Wash bay", whose name merely begins like the
        // new one: taking it for the item would give id 7 and fail the check below.
        m_server.on("GET", "service-items/", [this, arrived](const FakeRequest &) {
            const bool sent = !m_server.requestsTo("POST", "service-items/").isEmpty();
            return FakeReply::json(200, arrived && sent
                                            ? j("[{'id':41,'name':'Wash','code':null}]")
                                            : j("[{'id':7,'name':'Wash bay','code':'WB'}]"));
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 700);
        m_host->show();
        auto *dialog = new CreateServiceDialog(m_host.get(), 1);
        QCoro::Task<int> closing = awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        findByName<TilloraTextField>(dialog, QStringLiteral("serviceName"))
            ->setText(QStringLiteral("Wash"));
        {
            // The block confines the short deadline to the first save; the second one runs after
            // it has ended.
            const ShortDeadline deadline(800);
            waitForTask(dialog->save(), 10000);
        }
        QVERIFY(!dialog->errorText().isEmpty());
        // Unlike a failed picture step, a create without an answer leaves no id to edit, so the
        // dialog must still be in create mode.
        QVERIFY(!dialog->isEdit());
        // The new route answers at once with a different id, so the saved id tells which path was
        // taken: 41 was found in the list with one POST sent, 42 came from a second POST.
        m_server.on("POST", "service-items/", FakeReply::json(201, j("{'id':42,'name':'Wash'}")));
        waitForTask(dialog->save());
        QVERIFY(dialog->saved());
        QCOMPARE(dialog->saved()->value("id").toInt(), arrived ? 41 : 42);
        QCOMPARE(waitForTask(std::move(closing)), int(QDialog::Accepted));
        QCOMPARE(m_server.requestsTo("POST", "service-items/").size(), arrived ? 1 : 2);
    }

    void dialogEditsWithoutAnIdSendNothing()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 700);
        m_host->show();
        // An item without an id opens the dialog as an edit, but there is nothing to address the
        // PATCH to. The price is given as a number and is expected in the field as "12.5".
        auto *dialog = new CreateServiceDialog(
            m_host.get(), 1,
            json("{'name':'Wash','base_price':12.5,'is_active':'true'}").toObject());
        QCoro::Task<int> closing = awaitDialog(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(findByName<TilloraTextField>(dialog, QStringLiteral("servicePrice"))->text(),
                 QStringLiteral("12.5"));
        dialog->setPickedImage(QByteArray("png"), QStringLiteral("a.png"));
        // Removing the picture also drops one that was picked but not yet uploaded.
        dialog->removePicture();
        QVERIFY(!dialog->hasPicture());
        waitForTask(dialog->save());
        QCOMPARE(dialog->errorText(),
                 QStringLiteral("Exception: Service ID could not be resolved."));
        QCOMPARE(m_server.requestsTo("PATCH", "service-items/").size(), 0);
        // True is the dark appearance and false the light one; the light one is put back before
        // the dialog closes.
        useAppearance(true);
        saveScreenshot(dialog, QStringLiteral("service_item_dialog_dark"));
        useAppearance(false);
        // The refused save left the dialog open, so it is rejected here to let the waiting task
        // finish before the test ends.
        dialog->reject();
        waitForTask(std::move(closing));
    }

    void catalogueShowsPricesSearchesAndDeletes()
    {
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, j("{'rate':'11000'}")));
        ServicesTabServices *page = openCatalogue(ServicesAccess::admin());
        QVERIFY(page);
        QCOMPARE(page->model()->rowCount(), 3);
        ServiceItemsModel *model = page->model();
        // Dollars show two decimals. The second row shows none, so 1,250.50 is rounded to 1,251,
        // and the third has an unreadable price and no currency, which gives zero in the base
        // currency USD.
        QCOMPARE(model->index(0, ServiceItemsModel::PriceColumn).data().toString(),
                 QStringLiteral("$ 25.00"));
        // Another price currency, without a rate for that pair: its own currency and symbol.
        QCOMPARE(model->index(1, ServiceItemsModel::PriceColumn).data().toString(),
                 QStringLiteral("SLSH 1,251"));
        // This row's flag is the text 'true', so the reading rule for flags reaches the screen
        // too.
        QCOMPARE(model->index(1, ServiceItemsModel::StatusColumn).data().toString(),
                 QStringLiteral("Active"));
        QCOMPARE(model->index(2, ServiceItemsModel::PriceColumn).data().toString(),
                 QStringLiteral("$ 0.00"));
        QVERIFY(findByName<QWidget>(page, QStringLiteral("servicesNewService")));
        useAppearance(false);
        saveScreenshot(m_host.get(), QStringLiteral("services_catalogue_wide_light"));

        auto *search = findByName<QLineEdit>(page, QStringLiteral("servicesSearch"));
        // Typed with blanks around it and expected in the query without them.
        typeText(search, QStringLiteral(" oil "));
        pressKey(search, Qt::Key_Return);
        QTRY_COMPARE(m_server.lastRequest().queryValue("search"), QStringLiteral("oil"));
        // A pull on the table at its top reads the list again, with the search.
        QTRY_VERIFY(!page->isLoading());
        // Counted only once loading is over, so that a request still under way from the search is
        // not taken for the one the pull causes.
        const qsizetype asked = m_server.requestsTo("GET", "service-items/").size();
        wheelOver(findByName<QTableView>(page, QStringLiteral("servicesTable")));
        QTRY_COMPARE(m_server.requestsTo("GET", "service-items/").size(), asked + 1);
        QCOMPARE(m_server.lastRequest().queryValue("search"), QStringLiteral("oil"));

        {
            // The row leaves the served list before the delete is sent, because the reload that
            // follows must already find two rows. The lock keeps the change apart from a request
            // being answered.
            std::lock_guard lock(m_mutex);
            m_items.removeAt(0);
        }
        m_server.on("DELETE", "service-items/1/", FakeReply::empty(204));
        // Accepts the confirmation that deleteService() opens, as long as this object lives.
        // Without it the awaited delete would have nobody to answer the dialog.
        DialogResponder::Scope yes([](QDialog *d) { d->accept(); });
        waitForTask(page->deleteService(json("{'id':1,'name':'Oil change'}").toObject()));
        QCOMPARE(m_server.requestsTo("DELETE", "service-items/1/").size(), 1);
        QTRY_COMPARE(page->model()->rowCount(), 2);
        QVERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Service deleted"));
    }

    // From 680 px the search, Refresh and "New Service" share one row; below it the two buttons
    // stand under the field at its right. The search shows its glyph in front of the text.
    void catalogueHeaderByWidth_data()
    {
        QTest::addColumn<int>("width");
        // One width below the breakpoint and two above it, so both arrangements are covered.
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void catalogueHeaderByWidth()
    {
        QFETCH(int, width);
        ServicesTabServices *page = openCatalogue(ServicesAccess::admin(), {width, 700});
        QVERIFY(page);
        auto *search = findByName<QLineEdit>(page, QStringLiteral("servicesSearch"));
        auto *create = findByName<QWidget>(page, QStringLiteral("servicesNewService"));
        QVERIFY(search && create);
        // A search glyph stands in front of the text, which starts after it.
        auto *glyph = search->findChild<QWidget *>(QStringLiteral("tilloraInputLeadingIcon"));
        QVERIFY(glyph && glyph->isVisible());
        // The field is still empty, so its cursor stands where the text will begin; that point
        // must not lie under the glyph.
        QVERIFY(search->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() >=
                glyph->geometry().right());
        // Maps a widget into the page's coordinates. Positions relative to different parents could
        // not be compared.
        const auto rectIn = [page](QWidget *w) {
            return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
        };
        if (width < ServicesTabServices::kHeaderRowBreakpoint) {
            // Stacked: the button begins below the field's bottom edge and ends at the same right
            // edge, give or take a pixel. It is polled because the layout may still be settling
            // after the page is shown.
            QTRY_VERIFY(rectIn(create).top() > rectIn(search).bottom());
            QVERIFY(qAbs(rectIn(create).right() - rectIn(search).right()) <= 1);
        } else {
            QTRY_VERIFY(rectIn(create).left() > rectIn(search).right());
            // Sharing a row is checked as vertical overlap and not as equal tops, so controls of
            // different heights pass.
            QVERIFY(rectIn(create).top() < rectIn(search).bottom());
        }
        saveScreenshot(m_host.get(), QStringLiteral("services_catalogue_%1").arg(width));
    }

    // An item that names no currency is priced in the business's base, never in dollars: the
    // base of the settings, or, when they cannot be read, the one the device last read.
    void anItemWithoutACurrencyIsInTheBase_data()
    {
        QTest::addColumn<bool>("settingsRead");
        QTest::newRow("settings read") << true;
        QTest::newRow("settings unreadable, the device's copy") << false;
    }
    void anItemWithoutACurrencyIsInTheBase()
    {
        QFETCH(bool, settingsRead);
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES']}")));
        if (!settingsRead) {
            // This read has to succeed before the routes are broken: it leaves KES as the device's
            // copy, and the page opened afterwards gets a 500 from both routes and has to fall
            // back on that copy. In the other order there would be no KES to fall back on.
            waitForTask(TilloraCurrencies::businessSettings());
            m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{'detail':'x'}")));
            m_server.on("GET", "products/products/config/",
                        FakeReply::json(500, j("{'detail':'x'}")));
        }
        {
            std::lock_guard lock(m_mutex);
            m_items =
                QJsonDocument::fromJson(j("[{'id':5,'name':'Wash','base_price':'100'}]")).array();
        }
        ServicesTabServices *page = openCatalogue(ServicesAccess::admin());
        QVERIFY(page);
        // KES replaced the USD of setUp, so a price in dollars would stand out: 100 must read KSh
        // 100.00. It is polled because the rows can show before the currency is settled.
        QTRY_COMPARE(page->model()->index(0, ServiceItemsModel::PriceColumn).data().toString(),
                     QStringLiteral("KSh 100.00"));
        QCOMPARE(page->priceCurrency(), QStringLiteral("KES"));
    }

    // The picture preview shows over the window while the pointer is on an avatar, and goes
    // with the screen: none is left on the window once the page is replaced or closed.
    void picturePreviewGoesWithTheScreen()
    {
        {
            // The default rows have no picture, so one with an image_url takes their place before
            // the page loads.
            std::lock_guard lock(m_mutex);
            m_items =
                QJsonDocument::fromJson(j("[{'id':1,'name':'Oil change','base_price':'25',"
                                          "'price_currency':'USD','image_url':'/media/oil.png'}]"))
                    .array();
        }
        ServicesTabServices *page = openCatalogue(ServicesAccess::admin());
        QVERIFY(page);
        QTableView *table = page->table();
        const QRect cell =
            table->visualRect(page->model()->index(0, ServiceItemsModel::ServiceColumn));
        // Twenty pixels into the service cell, at half its height, lands on the avatar.
        QTest::mouseMove(table->viewport(), QPoint(cell.left() + 20, cell.center().y()));
        // Looks the preview up on the window at each call instead of keeping a pointer: it may not
        // exist before the pointer moves, and a kept pointer would dangle after the page is
        // deleted.
        const auto preview = [this] {
            return m_host->findChild<QWidget *>(QStringLiteral("servicesImagePreview"));
        };
        QTRY_VERIFY(preview() && preview()->isVisible());
        // Hiding the page only hides the preview; it is still found on the window. Deleting the
        // page further down must remove it altogether.
        page->hide();
        QVERIFY(!preview()->isVisible());
        page->show();
        // One pixel away from the earlier point, so that the pointer really moves and the hover is
        // noticed again.
        QTest::mouseMove(table->viewport(), QPoint(cell.left() + 21, cell.center().y()));
        QTRY_VERIFY(preview()->isVisible());
        // Deleting a child takes it out of its parent, so m_host does not delete the page a second
        // time in tearDown.
        delete page;
        QVERIFY(!preview());
    }

    void catalogueWithoutManageOffersNoActions()
    {
        const auto viewOnly = ServicesAccess::fromPermissionCodes({ServicesAccess::kView}, false,
                                                                  QStringLiteral("/employee"));
        ServicesTabServices *page = openCatalogue(viewOnly, {600, 700});
        QVERIFY(page);
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("servicesNewService")));
        QVERIFY(page->table()->isColumnHidden(ServiceItemsModel::CodeColumn));
        // Calls the delete directly, past the missing button: the method itself has to refuse when
        // the access does not allow managing, and no request may go out.
        waitForTask(page->deleteService(json("{'id':1,'name':'Oil change'}").toObject()));
        QCOMPARE(m_server.requestsTo("DELETE", "service-items/1/").size(), 0);
        // The table built in the light theme takes the dark theme's surface when it changes.
        const QString lightSurface = OperationsThemeColors::operationsSurface().name();
        useAppearance(true);
        const QString darkSurface = OperationsThemeColors::operationsSurface().name();
        QVERIFY(darkSurface != lightSurface);
        QTRY_VERIFY(page->table()->styleSheet().contains(darkSurface));
        saveScreenshot(m_host.get(), QStringLiteral("services_catalogue_narrow_dark"));
        useAppearance(false);
    }

    // A catalogue reply that is no list, a 500 or a page of HTML shows the failure with Retry,
    // never "No services found"; Retry asks again and the rows show.
    void unreadableCatalogueShowsAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
        // The list itself is well formed, but its single row has neither id nor name. That is
        // expected to count as unreadable, not as a catalogue with one blank row.
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
        // Cut off in the middle of a key. The check for "na further down makes sure that this raw
        // fragment does not end up in the message shown.
        QTest::newRow("truncated json") << 200 << QByteArray("{\"results\":[{\"id\":1,\"na");
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Server Error</body></html>");
    }
    void unreadableCatalogueShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Registered before the page exists, so its first load already gets the bad reply.
        m_server.on("GET", "service-items/", FakeReply::json(status, body));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        auto *page = new ServicesTabServices(qint64(1), ServicesAccess::admin());
        layout->addWidget(page);
        m_host->resize(900, 600);
        m_host->show();
        auto *failure = findByName<TilloraLoadFailurePanel>(page, "servicesLoadFailure");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!failure->message().isEmpty());
        // The page's ordinary message must stay hidden while the failure panel shows; the two are
        // separate widgets.
        QVERIFY(!findByName<QWidget>(page, "servicesMessage")->isVisible());
        QVERIFY(!failure->message().contains(QLatin1String("\"na")));
        // The good reply has to be in place before the click, as Retry sends its request straight
        // to this route.
        m_server.on("GET", "service-items/", FakeReply::json(200, m_items));
        click(failure->retryButton());
        QTRY_VERIFY(page->model()->rowCount() > 0);
        QTRY_VERIFY(!failure->isVisible());
        // Retry shows what a first load of the same reply shows.
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(page);
        // A second window of the same size as m_host, because the page arranges itself by width
        // and a different size could change the texts. It lives on the stack and takes its page
        // with it when the test returns.
        QWidget host;
        auto *first = new ServicesTabServices(qint64(1), ServicesAccess::admin());
        (new QVBoxLayout(&host))->addWidget(first);
        host.resize(900, 600);
        host.show();
        // Waits for the second page to load the same rows before the texts are compared.
        QTRY_VERIFY(first->model()->rowCount() == page->model()->rowCount());
        QTRY_COMPARE(shownTexts(first), retried);
    }

    void catalogueFailureShowsTheBody()
    {
        m_server.on("GET", "service-items/", FakeReply::json(500, j("{'detail':'Boom'}")));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        auto *page = new ServicesTabServices(qint64(1), ServicesAccess::admin());
        layout->addWidget(page);
        m_host->resize(900, 600);
        m_host->show();
        // The failure arrives some time after the page is shown, so the test polls for it and then
        // looks for the server's detail inside the text.
        QTRY_VERIFY(!page->errorText().isEmpty());
        QVERIFY(page->errorText().contains(QStringLiteral("Boom")));

        // Without a business there is nothing to load: the page has to say so by itself, at once,
        // with no reply from the server involved.
        auto *none = new ServicesTabServices(std::nullopt, ServicesAccess::admin());
        layout->addWidget(none);
        QVERIFY(showsText(
            none,
            QStringLiteral("Business could not be resolved. Select a business and try again.")));
    }
};

// The test class is declared in this source file and uses Q_OBJECT, so the code moc makes for it
// has to be included here, after the class.
MIRVANTO_TEST_MAIN(TestServiceCatalogue)
#include "tst_service_catalogue.moc"
