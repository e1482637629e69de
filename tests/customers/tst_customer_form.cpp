/*
 * Tests the customer form against a fake server: what it sends on create, edit and retry, what it
 * refuses to send, and how it reports failures. A test adds the routes it needs, opens a form with
 * open(), fills fields by object name, awaits submit(), and then reads the requests the server
 * recorded and the form's finished signal. Server, API client and preferences are prepared again
 * before each test, and the form is destroyed after it. A few tests call the form's static readers
 * directly, without a window.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/customers/customer_form_page.h"
#include "features/admin/customers/customers_palette.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Makes a plain test picture of the given size as PNG bytes in memory. The fill is needed because
// a new QImage has undefined pixels.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Types into a field found by its object name. A name that is not found leaves the form as it was,
// so a renamed field shows up in the later checks on the request.
void setText(QWidget *form, const char *name, const QString &text)
{
    auto *f = findByName<TilloraTextField>(form, QString::fromLatin1(name));
    if (f) f->setText(text);
}

} // namespace

// Holds one server for the whole class and one form per test; the pointers the tests work with are
// borrowed from m_form.
class TestCustomerForm : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Declared after the server, so it is destroyed before it. Empty between tests.
    std::unique_ptr<CustomerFormPage> m_form;

protected:
    // Gives each test the same start: no routes or requests left from the last one, a client
    // pointing at this server, business 3 and two basic lookups. Tests that change the address or
    // remove the business rely on this to restore them.
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        // The reset comes before the address and the token, so that it cannot undo them.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        PreferencesStore::setString(QStringLiteral("business_id"), QStringLiteral("3"));
        // Two currencies, which is the number the opening balance test later waits for in its
        // drop-down.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}}}));
        // Three categories that compete to be the default: the first in the list, one with the
        // code REGULAR, and one flagged is_default. The create test expects id 1, so the code wins
        // over both position and flag.
        m_server.on(
            "GET", "customer-categories/",
            FakeReply::json(
                200,
                QJsonObject{
                    {"data",
                     QJsonArray{
                         QJsonObject{{"id", 9}, {"name", "Plain"}},
                         QJsonObject{{"id", 1}, {"name", "Regular"}, {"code", "REGULAR"}},
                         QJsonObject{{"id", 2}, {"name", "Default"}, {"is_default", true}}}}}));
    }
    // Destroys the form before the next setUp resets the client and clears the routes it was
    // using.
    void tearDown() override { m_form.reset(); }

    // Opens a form, empty without a row and for editing with one, and waits until loading is over
    // and the categories have arrived. Returns null when that does not happen in time, so callers
    // check the pointer first. The form stays owned by m_form.
    CustomerFormPage *open(std::optional<QJsonObject> row = std::nullopt)
    {
        m_form = std::make_unique<CustomerFormPage>(row);
        m_form->resize(1000, 760);
        m_form->show();
        if (!waitFor([this] { return !m_form->isLoading() && !m_form->categories().isEmpty(); }))
            return nullptr;
        return m_form.get();
    }

private Q_SLOTS:
    // A new customer: the business id from the preferences, the default category, trimmed and
    // lower-cased texts, the credit limit with two decimals, whole pay term days.
    void createSendsTheBody()
    {
        m_server.on("POST", "customers/", FakeReply::json(201, QJsonObject{{"id", 41}}));
        // The create route is already in place; it has to be registered before submit() runs.
        auto *form = open();
        QVERIFY(form);
        QCOMPARE(form->categoryId(), std::optional<qint64>(1));
        setText(form, "customerFormName", QStringLiteral("  Amina Hassan "));
        setText(form, "customerFormEmail", QStringLiteral(" Amina@Example.COM "));
        setText(form, "customerFormCreditLimit", QStringLiteral("12.5"));
        setText(form, "customerFormPayTerm", QStringLiteral("30"));
        // Created before the submit, since a signal sent earlier would not be counted. Its
        // argument tells whether the customer was saved.
        QSignalSpy finished(form, &CustomerFormPage::finished);
        waitForTask(form->submit());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        // Taking the first request is sound here because the checks above have ended the test if
        // nothing was saved.
        const QJsonObject body = m_server.requestsTo("POST", "customers/").first().jsonObject();
        QCOMPARE(body.value("business").toInt(), 3);
        QCOMPARE(body.value("full_name").toString(), QStringLiteral("Amina Hassan"));
        QCOMPARE(body.value("email").toString(), QStringLiteral("amina@example.com"));
        QCOMPARE(body.value("category").toInt(), 1);
        // Amounts travel as text with two decimals, so "12.5" becomes "12.50", while the pay term
        // below is a JSON number.
        QCOMPARE(body.value("credit_limit").toString(), QStringLiteral("12.50"));
        QCOMPARE(body.value("pay_term_days").toInt(), 30);
        // Neither country nor area was filled in by the test; these are the values a new form
        // starts with.
        QCOMPARE(body.value("country").toString(), QStringLiteral("Somaliland"));
        QCOMPARE(body.value("area").toString(), QStringLiteral("Hargeisa"));
        // On create, fields left empty are missing from the body altogether. An edit behaves
        // differently and sends emptied fields, as a later test shows.
        QVERIFY(!body.contains("phone"));
        QVERIFY(!body.contains("note"));
        // No opening balance was asked for.
        QVERIFY(m_server.requestsTo("POST", "customers/41/opening-balance/").isEmpty());
    }

    // A failed save's snack bar leaves Save and Close in sight and in reach.
    void saveFailureLeavesTheActionsClear_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 420;
    }
    void saveFailureLeavesTheActionsClear()
    {
        QFETCH(int, width);
        // The error body has no fields, so the message is the bare "Save failed" with no details
        // behind it.
        m_server.on("POST", "customers/", FakeReply::json(500, QJsonObject{}));
        auto *form = open();
        QVERIFY(form);
        // Resized after opening, because open() gives the form its usual width of 1000.
        form->resize(width, 760);
        setText(form, "customerFormName", QStringLiteral("Amina Test"));
        setText(form, "customerFormPhone", QStringLiteral("0712345678"));
        waitForTask(form->submit());
        QWidget *bar = activeTilloraSnackBar(form);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Save failed"));
        for (const char *name : {"customerFormSave", "customerFormClose"}) {
            auto *button = findByName<QWidget>(form, name);
            // The button's corner is mapped to the window so that it can be compared with the
            // bar's geometry, which is relative to the bar's parent. Checked for both buttons,
            // with the button's name as the failure message.
            const QRect at(button->mapTo(form->window(), QPoint()), button->size());
            QVERIFY2(!bar->geometry().intersects(at), name);
        }
        saveScreenshot(form, QStringLiteral("customer_form_save_failed_%1").arg(width));
    }

    // What the form refuses before any request.
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("pay");
        QTest::addColumn<bool>("opening");
        // Blank characters alone do not count as a name. The phone is valid, so the name is the
        // one reason for the refusal.
        QTest::newRow("blank name") << "  "
                                    << "0634567890"
                                    << "" << false;
        // The name is fine and the email field is left untouched, so the form has no way to reach
        // the customer.
        QTest::newRow("no phone, no email") << "Amina"
                                            << ""
                                            << "" << false;
        // Name and phone are valid; the opening balance is switched on and its amount is left as
        // the form shows it.
        QTest::newRow("opening amount zero") << "Amina"
                                             << "0634567890"
                                             << "" << true;
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, opening);
        auto *form = open();
        QVERIFY(form);
        setText(form, "customerFormName", name);
        setText(form, "customerFormPhone", phone);
        findByName<TilloraSwitch>(form, "customerFormOpeningOn")->setChecked(opening);
        QSignalSpy finished(form, &CustomerFormPage::finished);
        waitForTask(form->submit());
        // No signal means the form stays open for the user to correct it, and no POST means the
        // refusal came before the network.
        QCOMPARE(finished.size(), 0);
        QVERIFY(m_server.requestsTo("POST", "customers/").isEmpty());
        // The opening amount is the case whose message is checked, and it belongs at the field
        // itself.
        if (opening)
            QCOMPARE(findByName<TilloraTextField>(form, "customerFormOpeningAmount")->errorText(),
                     std::optional<QString>(QStringLiteral("Enter a valid amount")));
    }

    // An edit sends the fields the user emptied, so the server clears them.
    void editSendsClearedFields()
    {
        m_server.on("PATCH", "customers/8/", FakeReply::json(200, QJsonObject{{"id", 8}}));
        // The row mixes spellings such as phoneAlt and creditLimit with is_active, and the form
        // has to read them; what it sends back uses phone_alt and credit_limit.
        QJsonObject row{{"id", 8},
                        {"name", "Bile"},
                        {"phone", "0634567890"},
                        {"phoneAlt", "1"},
                        {"address", "Old Road"},
                        {"creditLimit", "100"},
                        {"note", "vip"},
                        {"is_active", "false"},
                        {"category", 9},
                        {"email", "Bile@X.com"}};
        auto *form = open(row);
        QVERIFY(form);
        QCOMPARE(findByName<TilloraTextField>(form, "customerFormName")->text(),
                 QStringLiteral("Bile"));
        // The address is shown as it was stored. Lower case is applied on sending, as the last
        // check of this test shows.
        QCOMPARE(findByName<TilloraTextField>(form, "customerFormEmail")->text(),
                 QStringLiteral("Bile@X.com"));
        QVERIFY(findByName<TilloraSwitch>(form, "customerFormActive")->isChecked());
        // The customer's own category stays selected, although a new form would choose 1.
        QCOMPARE(form->categoryId(), std::optional<qint64>(9));
        setText(form, "customerFormAddress", QString());
        setText(form, "customerFormPhoneAlt", QString());
        setText(form, "customerFormCreditLimit", QString());
        setText(form, "customerFormNote", QString());
        waitForTask(form->submit());
        const QList<FakeRequest> patches = m_server.requestsTo("PATCH", "customers/8/");
        // A single PATCH: with no new photo there is no upload to follow.
        QCOMPARE(patches.size(), 1);
        const QJsonObject body = patches.first().jsonObject();
        // A missing key would read as undefined, which is not equal to an empty text, so this
        // proves that the key was sent.
        QCOMPARE(body.value("address"), QJsonValue(QString()));
        QCOMPARE(body.value("phone_alt"), QJsonValue(QString()));
        QCOMPARE(body.value("note"), QJsonValue(QString()));
        // An emptied amount goes out as JSON null, while emptied texts go out as empty strings.
        QVERIFY(body.contains("credit_limit") && body.value("credit_limit").isNull());
        QCOMPARE(body.value("email").toString(), QStringLiteral("bile@x.com"));
    }

    // A customer whose id is not a server id, or whose figures the exact amount type cannot
    // hold, is never opened for editing: the form says why, Save stays off and nothing is sent.
    void unreadableCustomerIsNotEditable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("reason");
        // 1e308 still fits a double, so JSON itself accepts it; the limit being tested is the one
        // of the amount type.
        QTest::newRow("credit limit out of range")
            << "credit_limit" << QJsonValue(1e308) << "\"credit_limit\" is not a valid amount";
        // As text the number is beyond a double as well. The reason has to quote the key as the
        // row spells it, here creditLimit rather than credit_limit.
        QTest::newRow("credit limit past range as text")
            << "creditLimit" << QJsonValue("1e400") << "\"creditLimit\" is not a valid amount";
        QTest::newRow("balance not a number")
            << "balance_usd" << QJsonValue("abc") << "\"balance_usd\" is not a valid amount";
        QTest::newRow("negative id") << "id" << QJsonValue(-7) << "no valid id";
        // A default QJsonValue is null, so the key is present but holds nothing.
        QTest::newRow("no id") << "id" << QJsonValue() << "no valid id";
    }
    void unreadableCustomerIsNotEditable()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, reason);
        QJsonObject row{{"id", 8}, {"name", "Bile"}, {"phone", "0634567890"}};
        // Starts from a readable customer and changes one thing: insert replaces the id or adds
        // the figure, so the refusal can be traced to that value.
        row.insert(key, value);
        auto *form = open(row);
        QVERIFY(form);
        QVERIFY(form->unreadable());
        QVERIFY2(form->unreadable()->contains(reason), qPrintable(*form->unreadable()));
        // A row was passed in, yet the form must not count as an edit, or a save could go to a
        // customer it could not read.
        QVERIFY(!form->isEdit());
        auto *notice = findByName<QLabel>(form, "customerFormUnreadable");
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), *form->unreadable());
        // The look is checked for one row, since the notice is the same widget in the others. A
        // false result ends the test here.
        if (QByteArray(QTest::currentDataTag()) == "negative id") {
            saveScreenshot(form, QStringLiteral("customer_form_unreadable"));
            // The notice takes the dark theme's panel on a switch, and the light one back.
            if (!checkFollowsTheme(
                    form, QStringLiteral("customer_form_unreadable"),
                    {customers_palette::unreadableFillIn, customers_palette::unreadableTextIn}))
                return;
        }
        QVERIFY(!findByName<QWidget>(form, "customerFormSave")->isEnabled());
        // Nothing of the row is shown in the fields, so a partly read customer cannot be mistaken
        // for a complete one.
        QVERIFY(findByName<TilloraTextField>(form, "customerFormName")->text().isEmpty());
        // Calls submit() directly, past the disabled button, to show that the method refuses by
        // itself.
        waitForTask(form->submit());
        // The form's own lookups are GET requests; a request with another method would mean that
        // something was written.
        for (const FakeRequest &sent : m_server.requests())
            QCOMPARE(sent.method, QByteArray("GET"));
    }

    // A create whose later step failed is not created again: the retry updates that customer
    // and sends only the missing steps.
    void retryAfterPartialFailure_data()
    {
        QTest::addColumn<bool>("photoFails");
        QTest::newRow("opening balance fails") << false;
        QTest::newRow("photo fails") << true;
    }
    // Runs the same two submits with one step failing the first time. If the photo fails: create,
    // upload refused, then an update, a second upload and one opening balance. If the opening
    // balance fails: create, one upload, opening balance refused, then an update and a second
    // opening balance.
    void retryAfterPartialFailure()
    {
        QFETCH(bool, photoFails);
        m_server.on("POST", "customers/", FakeReply::json(201, QJsonObject{{"id", 55}}));
        // The counters are shared, so copies of the handlers count together, and atomic, so it
        // does not matter on which thread a handler runs.
        auto uploadsSeen = std::make_shared<std::atomic<int>>(0);
        auto postsSeen = std::make_shared<std::atomic<int>>(0);
        m_server.on("PATCH", "customers/55/", [photoFails, uploadsSeen](const FakeRequest &r) {
            // Parts mark an upload, and a JSON update has none. The counter moves only when the
            // photo is meant to fail, so the first upload gets the 500 and the next one passes.
            if (!r.parts.isEmpty() && photoFails && (*uploadsSeen)++ == 0)
                return FakeReply::json(500, QJsonObject{{"profile_image", "Storage is full"}});
            return FakeReply::json(200, QJsonObject{{"id", 55}});
        });
        m_server.on("POST", "customers/55/opening-balance/",
                    [photoFails, postsSeen](const FakeRequest &) {
                        // The mirror case: the first opening balance is refused and later ones are
                        // accepted, unless this row is about the photo.
                        if (!photoFails && (*postsSeen)++ == 0)
                            return FakeReply::json(
                                400, QJsonObject{{"amount", QJsonArray{"Ledger closed"}}});
                        return FakeReply::json(201, QJsonObject{{"id", 1}});
                    });
        auto *form = open();
        QVERIFY(form);
        setText(form, "customerFormName", QStringLiteral("Amina"));
        setText(form, "customerFormPhone", QStringLiteral("0634567890"));
        // Passed through the same compaction the form offers, so the upload carries a real JPEG.
        form->setPickedPhoto(CustomerFormPage::compactProfileImage(png(40, 40)));
        findByName<TilloraSwitch>(form, "customerFormOpeningOn")->setChecked(true);
        setText(form, "customerFormOpeningAmount", QStringLiteral("75"));
        QSignalSpy finished(form, &CustomerFormPage::finished);
        waitForTask(form->submit());
        // The first try is not reported as finished, but the form already knows id 55 and has
        // become an edit. That is what keeps the second try from creating a duplicate.
        QCOMPARE(finished.size(), 0);
        QCOMPARE(form->savedId(), std::optional<qint64>(55));
        QVERIFY(form->isEdit());

        waitForTask(form->submit());
        QCOMPARE(finished.size(), 1);
        // Paths are matched whole, so the posts to customers/55/opening-balance/ are not counted
        // here. One create over both tries is the point of the test.
        QCOMPARE(m_server.requestsTo("POST", "customers/").size(), 1);
        int uploads = 0, jsonPatches = 0;
        // Sorts the updates by their content: with parts it is an upload, without parts a JSON
        // update. The JSON one belongs to the retry.
        for (const FakeRequest &r : m_server.requestsTo("PATCH", "customers/55/"))
            (r.parts.isEmpty() ? jsonPatches : uploads) += 1;
        QCOMPARE(jsonPatches, 1);
        QCOMPARE(uploads, photoFails ? 2 : 1);
        const QList<FakeRequest> openings =
            m_server.requestsTo("POST", "customers/55/opening-balance/");
        // A step that succeeded is not repeated: one opening balance when the photo had failed,
        // two when the balance itself was refused once.
        QCOMPARE(openings.size(), photoFails ? 1 : 2);
        QCOMPARE(openings.last().jsonObject().value("amount").toString(), QStringLiteral("75.00"));
        // The first PATCH is the upload in both rows, because the first submit sends no JSON
        // update after the create.
        const FakePart *part =
            m_server.requestsTo("PATCH", "customers/55/").first().part("profile_image");
        QVERIFY(part);
        QCOMPARE(part->fileName, QStringLiteral("customer_profile.jpg"));
    }

    // The rate of a foreign opening balance is sent as typed, not cut to two decimals.
    void openingRateKeepsItsPrecision()
    {
        m_server.on("POST", "customers/", FakeReply::json(201, QJsonObject{{"id", 5}}));
        m_server.on("POST", "customers/5/opening-balance/", FakeReply::json(201, QJsonObject{}));
        auto *form = open();
        QVERIFY(form);
        // open() does not wait for the business settings, so the currency list may fill a little
        // later.
        QTRY_COMPARE(findByName<QComboBox>(form, "customerFormOpeningCurrency")->count(), 2);
        setText(form, "customerFormName", QStringLiteral("Amina"));
        setText(form, "customerFormEmail", QStringLiteral("a@x.so"));
        findByName<TilloraSwitch>(form, "customerFormOpeningOn")->setChecked(true);
        auto *currency = findByName<QComboBox>(form, "customerFormOpeningCurrency");
        currency->setCurrentText(QStringLiteral("SLSH"));
        // setCurrentText does not send activated, which Qt keeps for a choice made by the user, so
        // the test sends it to let the form react as to a real choice.
        Q_EMIT currency->activated(currency->currentIndex());
        // Grouping commas are accepted in both numbers. The amount gets two decimals, "850,000"
        // becoming 850000.00, while the rate keeps its three: "8,500.125" becomes 8500.125.
        setText(form, "customerFormOpeningAmount", QStringLiteral("850,000"));
        setText(form, "customerFormFxRate", QStringLiteral("8,500.125"));
        waitForTask(form->submit());
        const QJsonObject body =
            m_server.requestsTo("POST", "customers/5/opening-balance/").first().jsonObject();
        QCOMPARE(body.value("amount").toString(), QStringLiteral("850000.00"));
        QCOMPARE(body.value("currency").toString(), QStringLiteral("SLSH"));
        QCOMPARE(body.value("fx_rate_to_usd").toString(), QStringLiteral("8500.125"));
        // Ten characters, the length of a date such as 2026-12-14 without a time. The day itself
        // is not pinned.
        QCOMPARE(body.value("date").toString().size(), 10);
    }

    void photosAreCompacted_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("sent");
        // The longer side is brought down to 512 and the other follows: 2000 by 1000 shrinks by
        // 0.256 to 512 by 256. A picture that already fits, like 300 by 300, is not enlarged.
        QTest::newRow("wide") << 2000 << 1000 << QSize(512, 256);
        QTest::newRow("tall") << 600 << 1200 << QSize(256, 512);
        QTest::newRow("small") << 300 << 300 << QSize(300, 300);
    }
    void photosAreCompacted()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        const QByteArray out = CustomerFormPage::compactProfileImage(png(w, h));
        // The buffer is not opened here; QImageReader opens a closed device for reading by itself.
        QBuffer buffer;
        buffer.setData(out);
        QImageReader reader(&buffer);
        // The source was a PNG, so the format found in the data proves that the picture was
        // encoded again. This matches the .jpg name used for the upload.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QTEST(reader.size(), "sent");
        // Bytes that cannot be read as a picture come back unchanged instead of empty.
        QCOMPARE(CustomerFormPage::compactProfileImage("not an image"), QByteArray("not an image"));
    }

    void readersOfTheForm()
    {
        // The list may come under "results" as well as under "data", which the standard route
        // uses. The bare 5 is not an object and is dropped, leaving one row.
        const QJsonObject categories =
            QJsonObject{{"results", QJsonArray{5, QJsonObject{{"id", 4}}}}};
        QCOMPARE(CustomerFormPage::categoryRows(categories).size(), 1);
        QCOMPARE(CustomerFormPage::categoryName(QJsonObject{{"id", 4}}),
                 QStringLiteral("Category"));
        // With neither a code nor a default flag, the category at hand is still chosen.
        QCOMPARE(CustomerFormPage::defaultCategoryId({QJsonObject{{"id", 7}}}),
                 std::optional<qint64>(7));
        // From here on the client points at an example address; no request is made, and setUp puts
        // the fake server back for the next test.
        ApiClient::setServerAddress(QStringLiteral("https://srv.example"));
        // With or without a leading slash, the path is joined to the server address by exactly one
        // slash. A blank path gives no address at all.
        QCOMPARE(CustomerFormPage::resolveMediaUrl(QStringLiteral("media/a.jpg")),
                 std::optional<QString>(QStringLiteral("https://srv.example/media/a.jpg")));
        QCOMPARE(CustomerFormPage::resolveMediaUrl(QStringLiteral("/media/a.jpg")),
                 std::optional<QString>(QStringLiteral("https://srv.example/media/a.jpg")));
        QCOMPARE(CustomerFormPage::resolveMediaUrl(QStringLiteral("  ")), std::nullopt);

        // The fields must appear in the order of the reply, phone before email. QJsonObject sorts
        // its keys and would put email first, so the raw text is what decides the order.
        const QByteArray raw = R"({"phone":["Too short","Digits only"],"email":"Taken"})";
        const HttpFailure failure(HttpFailure::Kind::BadResponse, QStringLiteral("400"), 400, raw);
        // Lists are shown in brackets and fields are separated by a bar. The failure is passed as
        // an exception pointer, the form in which a caught error can be handed on.
        QCOMPARE(CustomerFormPage::saveFailureText(std::make_exception_ptr(failure)),
                 QStringLiteral("phone: [Too short, Digits only] | email: Taken"));
        // A reply with an empty object has no details to show, so the status text "500" is not
        // shown either.
        QCOMPARE(CustomerFormPage::saveFailureText(std::make_exception_ptr(HttpFailure(
                     HttpFailure::Kind::BadResponse, QStringLiteral("500"), 500, "{}"))),
                 QStringLiteral("Save failed"));
        // A save that got no reply says why.
        QCOMPARE(
            CustomerFormPage::saveFailureText(std::make_exception_ptr(HttpFailure(
                HttpFailure::Kind::ConnectionRefused, QStringLiteral("Server not reachable.")))),
            QStringLiteral("Save failed: Server not reachable."));
    }

    // Without a business the banner shows and Save stays off.
    void noBusinessNoSave()
    {
        // Takes away what setUp stored, and has to happen before the form is opened.
        PreferencesStore::remove(QStringLiteral("business_id"));
        auto *form = open();
        QVERIFY(form);
        QVERIFY(!form->businessId());
        // The categories still load, so open() succeeds; what is missing is the business, and this
        // alone turns Save off.
        QVERIFY(findByName<QWidget>(form, "customerFormBanner")->isVisible());
        QVERIFY(!findByName<QWidget>(form, "customerFormSave")->isEnabled());
        // Waits for the fields to be shown, so that the screenshot has the form in it and not just
        // the banner.
        QTRY_VERIFY(findByName<QWidget>(form, "customerFormPhone")->isVisible());
        saveScreenshot(form, QStringLiteral("customer_form_no_business"));
        // The banner's "Ok" leaves the form without saving.
        QSignalSpy finished(form, &CustomerFormPage::finished);
        QTest::mouseClick(findByName<QWidget>(form, "customerFormBannerOk"), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
    }

    // The form's frame: the loading panel until the form is ready, the header's close icon,
    // the country and area choices under their names, and the photo as a round picture (a
    // person on a disc without one).
    void frameAndPhoto()
    {
        // Built by hand instead of with open(), which returns after loading and would miss the
        // loading panel.
        m_form = std::make_unique<CustomerFormPage>(std::nullopt);
        m_form->resize(1000, 760);
        m_form->show();
        // Checked before the event loop has run, so no reply can have been handled yet.
        QVERIFY(findByName<QWidget>(m_form.get(), "customerFormLoading")->isVisible());
        QTRY_VERIFY(!m_form->isLoading());
        CustomerFormPage *form = m_form.get();
        QVERIFY(!findByName<QWidget>(form, "customerFormLoading")->isVisible());
        // Collects the text of all labels in the form, so the check does not depend on where in
        // the layout the captions stand.
        QStringList captions;
        for (QLabel *l : form->findChildren<QLabel *>())
            captions << l->text();
        QVERIFY(captions.contains("Country") && captions.contains("Area/City"));
        auto *circle = findByName<QWidget>(form, "customerFormPhotoCircle");
        QCOMPARE(circle->size(), QSize(74, 74));
        QVERIFY(circle->findChild<QLabel *>("customerFormPhotoNone"));
        form->setPickedPhoto(CustomerFormPage::compactProfileImage(png(40, 40)));
        auto *picture = circle->findChild<QLabel *>("customerFormPhotoPicture");
        QVERIFY(picture && !picture->pixmap().isNull());
        // findChild also finds hidden widgets, so the placeholder has to be removed from the
        // circle, not merely hidden behind the picture.
        QVERIFY(!circle->findChild<QLabel *>("customerFormPhotoNone"));
        saveScreenshot(form, QStringLiteral("customer_form_photo"));
        QSignalSpy finished(form, &CustomerFormPage::finished);
        QTest::mouseClick(findByName<QWidget>(form, "customerFormCloseIcon"), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        // Closing by the icon reports false, like the banner's button, although a photo had been
        // picked.
        QCOMPARE(finished.first().first().toBool(), false);
    }
};

// As with any Q_OBJECT class declared in a source file, the moc file below must be included after
// the class and carry this file's name.
MIRVANTO_TEST_MAIN(TestCustomerForm)
#include "tst_customer_form.moc"
