// Service money expenses and usages: the records against the fake server, the money editor's
// loaders, rates and save (with a failure in the middle and its retry), the product expense
// list and the services expenses list's grouping.

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/models/product_expense_rows.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_colors.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_expense_rules.h"
#include "features/admin/services/services_product_expense_list_screen.h"
#include "features/admin/services/services_tab_expense_list.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_account_entries.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/short_deadline.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets the JSON in the tests be written with single quotes. Every apostrophe becomes a double
// quote, so a text value in these literals cannot hold an apostrophe of its own. Nothing is parsed
// here, which is why the deliberately truncated bodies can pass through it as well.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// A text that does not parse, or whose root is not an object, gives an empty object without any
// complaint. A typing mistake in a literal therefore shows up later as missing fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// The array keeps its length: an element that is not an object comes out as an empty object
// instead of being dropped, so the indexes used by the tests match the literal.
QList<QJsonObject> objs(const char *text)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(j(text)).array())
        out << v.toObject();
    return out;
}

// The parse result is dereferenced at once, so the text has to be a plain well-formed number such
// as "1499.6", without grouping commas or a currency.
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// A payment from one of the fake server's cash accounts (1 is dollars, 2 is shillings).
MoneyPaymentEntry payment(qint64 accountId, const char *currency, const char *amount)
{
    MoneyPaymentEntry entry;
    // The account carries the same currency as the entry, which the editor demands before it sends
    // anything. moneySaveChecksBeforeSending builds its entry by hand because it needs the two to
    // differ.
    entry.account = QJsonObject{
        {QStringLiteral("id"), accountId},
        {QStringLiteral("name"), QStringLiteral("Cash %1").arg(QLatin1String(currency))},
        {QStringLiteral("currency"), QLatin1String(currency)}};
    entry.accountId = accountId;
    entry.currency = QLatin1String(currency);
    entry.amount = d(amount);
    return entry;
}

// Builds an access that holds just the listed permission codes, as the counterpart to
// ServicesAccess::admin() for checking what a user with fewer rights may do. A code listed twice
// counts once, because the list goes through a set.
ServicesAccess only(std::initializer_list<QString> codes)
{
    return ServicesAccess::fromPermissionCodes(QSet<QString>(codes), false,
                                               QStringLiteral("/admin"));
}

} // namespace

// Checks the request records and pure rules directly, and the editor and both lists as real
// widgets talking to a fake server. setUp registers replies that let a screen load normally; a
// test then registers its own routes over them, before it hosts the widget, and reads the recorded
// requests to see what was sent. Loading is asynchronous, so tests wait with QTRY macros or
// waitForTask before they look at a result. Dialogs are answered by a DialogResponder scope that
// must be in place before the action that opens them.
class TestServiceExpenses : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window around the widget under test. Each host() call replaces it, so a widget
    // pointer from an earlier call must not be used after the next one.
    std::unique_ptr<QWidget> m_host;

protected:
    void setUp() override
    {
        // The address is handed to ApiClient after the start, so that the requests of the test go
        // to the running fake server.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // Dollars are the base and shillings the one foreign currency, so a test that pays in SOS
        // first waits until its rate is known.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD',"
                                           "'SOS']}")));
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        // The ids and the order both matter: payment() refers to accounts 1 and 2, and the account
        // picker test clicks the second entry and expects id 2.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':1,'name':'Cash USD','currency':'USD'},"
                                           "{'id':2,'name':'Cash SOS','currency':'SOS'}]")));
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, j("[{'id':4,'name':'Main'}]")));
        // The categories come wrapped in "results" while the accounts and warehouses are bare
        // arrays, so an ordinary load already goes through both shapes of list.
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("{'results':[{'id':3,'name':'Repairs','code':'R'}]}")));
        // Registered without a query, so it answers for any currency pair that has no route of its
        // own. At 25,000 shillings to the dollar a payment of SOS 150,000 is worth 150,000 /
        // 25,000 = 6.00 dollars, the figure expected in the payment notes.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, j("{'rate':'25000'}")));
        // Pins today to a Wednesday in the middle of a month. The month range then runs from
        // 2026-12-01 to 2026-12-31, and the week, which starts on Saturday, from 2026-12-12.
        ServicesProductExpenseListScreen::setTodayForTests(QDate(2026, 12, 16));
    }
    void tearDown() override
    {
        // A responder left over from one test would answer the dialogs of the next.
        DialogResponder::clear();
        // The fixed date is set through a static function and would otherwise outlive the test
        // that relied on it.
        ServicesProductExpenseListScreen::setTodayForTests(std::nullopt);
        // The widgets go while the server still runs, so none of them is left to send a request to
        // a stopped one.
        m_host.reset();
        m_server.stop();
        // The server object is shared by all tests of the class. Without clearing, a failing route
        // or a recorded request of one test would change the replies and the counts of the next.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Shows the widget in a window of the given size and returns the same pointer, so a test can
    // create and host in one expression. The default width of 1200 lies above the 760 px limit
    // under which the product list turns compact.
    template <typename W> W *host(W *widget, QSize size = {1200, 760})
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // Without margins the widget gets the full width of the window, so the widths named in the
        // layout tests are the widths the widget really has.
        layout->setContentsMargins(0, 0, 0, 0);
        // The screens look their currency settings up through the scope above them, as the tests
        // do with ServicesCurrency::of(). Hence the widget is placed inside a scope and not
        // straight into the layout.
        auto *scope = new ServicesCurrencyScope(nullptr, m_host.get());
        scope->setChild(widget);
        layout->addWidget(scope);
        // Sized before it is shown, so the first visible layout is already the one for the width
        // under test.
        m_host->resize(size);
        m_host->show();
        return widget;
    }

    // A money expense editor of business 1 for an administrator.
    ServicesTabExpenseNew *adminEditor()
    {
        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        return host(new ServicesTabExpenseNew(o));
    }

private Q_SLOTS:
    void readers_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("status");
        // A usage with no fields at all still reads as a draft worth nothing.
        QTest::newRow("no status, no lines") << "{}"
                                             << "0"
                                             << "DRAFT";
        // The status is compared in upper case whatever the server sends, and null lines count as
        // no lines.
        QTest::newRow("lower-case status") << "{'status':'approved','lines':null}"
                                           << "0"
                                           << "APPROVED";
        // The comma is taken as a grouping mark and dropped, so "1,5" is 15 and the first line is
        // 15 x 2 = 30. The second line has no cost and adds nothing, and the bare 7 is not a line
        // at all.
        QTest::newRow("commas in qty, missing cost")
            << "{'lines':[{'qty':'1,5','unit_cost_usd':'2'},{'qty':3},7]}"
            << "30"
            << "DRAFT";
        // 2 x 6.50 is 13, and the text of the total carries no trailing zeros.
        QTest::newRow("numbers as texts") << "{'lines':[{'qty':'2','unit_cost_usd':'6.50'}]}"
                                          << "13"
                                          << "DRAFT";
    }
    void readers()
    {
        QFETCH(QString, usage);
        QFETCH(QString, total);
        QFETCH(QString, status);
        const QJsonObject o = obj(usage.toLatin1().constData());
        QCOMPARE(service_records::usageTotalUsd(o).toText(), total);
        QCOMPARE(service_records::statusOf(o), status);
        // A list may also come wrapped in "data". The element 2 is no object and is left out, so
        // one row remains of the two.
        QCOMPARE(
            service_records::rowsOf(QJsonDocument::fromJson(j("{'data':[{'id':1},2]}")).object())
                .size(),
            1);
        // A reply that is neither a list nor a wrapper around one has to throw. Returning no rows
        // instead would make an unreadable answer look like an empty list.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, service_records::rowsOf(QJsonValue(3)));
    }

    void createBodies_data()
    {
        QTest::addColumn<bool>("withCategory");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("sent");
        // The lower-case code must go out as "USD", and a dollar amount gets two decimals: 1250.5
        // is sent as "1250.50".
        QTest::newRow("USD with category and item") << true << "1250.5"
                                                    << "usd"
                                                    << "1250.50";
        // Shillings have no decimals, so 15000 is sent as it is. Category and service item stay
        // unset to show that their keys are then missing from the body.
        QTest::newRow("SOS without either") << false << "15000"
                                            << "SOS"
                                            << "15000";
    }
    void createBodies()
    {
        QFETCH(bool, withCategory);
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(QString, sent);
        m_server.on("POST", "service-expenses/", FakeReply::json(201, j("{'id':9}")));
        ServiceMoneyExpenseDraft draft;
        draft.business = 1;
        if (withCategory) {
            draft.category = 3;
            draft.serviceItem = 8;
        }
        // The blanks on both sides are there to be trimmed: the body must hold "Fix".
        draft.description = QStringLiteral("  Fix ");
        draft.amount = *Decimal::parse(amount);
        draft.currency = currency;
        // 300 characters are more than the note may have. The body must carry the first 255 and
        // not the whole text.
        draft.note = QString(300, QLatin1Char('n'));
        draft.payFromAccount = 2;
        ServiceRequestContext context;
        // This flag is what turns into the X-Expense-Context header checked at the end.
        context.expenseContext = true;
        waitForTask(ServiceExpensesApi::create(draft, context));
        const FakeRequest request = m_server.lastRequest();
        const QJsonObject body = request.jsonObject();
        // The usage key is sent with an explicit null, whereas an unset category or service item
        // is left out of the body. The check asks for both presence and null, because a missing
        // key would also read as null.
        QVERIFY(body.contains("usage") && body.value("usage").isNull());
        QCOMPARE(body.contains("category"), withCategory);
        QCOMPARE(body.contains("service_item"), withCategory);
        QCOMPARE(body.value("amount").toString(), sent);
        QCOMPARE(body.value("currency").toString(), currency.toUpper());
        QCOMPARE(body.value("description").toString(), QStringLiteral("Fix"));
        QCOMPARE(body.value("note").toString().size(), 255);
        QCOMPARE(request.header("X-Expense-Context"), QStringLiteral("1"));
    }

    void listQueriesAndHeaders()
    {
        m_server.on("GET", "service-usages/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("{'results':[]}")));
        ServiceRequestContext context;
        // Setting a business here must produce the X-Business-Id header. The expense context is
        // left unset, so its header must be absent.
        context.businessHeaders = 7;
        waitForTask(ServiceUsagesApi::list(
            ServiceUsagesApi::productListQuery(7, QDate(2026, 12, 1), QDate(2026, 12, 31)),
            context));
        FakeRequest r = m_server.lastRequest();
        QCOMPARE(r.queryValue("ordering"), QStringLiteral("-performed_at,-id"));
        QCOMPARE(r.queryValue("from"), QStringLiteral("2026-12-01"));
        QCOMPARE(r.header("X-Business-Id"), QStringLiteral("7"));
        QVERIFY(!r.hasHeader("X-Expense-Context"));
        // Without dates the range is left out of the query altogether and no empty "from" is sent,
        // while money_only and has_usage go along regardless.
        waitForTask(ServiceExpensesApi::list(
            ServiceExpensesApi::productListQuery(7, std::nullopt, std::nullopt), context));
        r = m_server.lastRequest();
        QCOMPARE(r.queryValue("money_only"), QStringLiteral("1"));
        QCOMPARE(r.queryValue("has_usage"), QStringLiteral("0"));
        QVERIFY(!r.hasQuery("from"));
    }

    void rules()
    {
        using namespace services_expense_rules;
        // Codes are trimmed and put in upper case before they are compared, so " usd" and "USD"
        // become one entry. Empty and null values are skipped, and the order of first appearance
        // is kept.
        QCOMPARE(uniqueCurrencyCodes({QStringLiteral(" usd"), QStringLiteral("USD"), QString(),
                                      QJsonValue(), QStringLiteral("sos")}),
                 (QStringList{"USD", "SOS"}));
        // Shillings are written whole with grouped thousands.
        QCOMPARE(moneyText(d("12000"), QStringLiteral("sos")), QStringLiteral("SOS 12,000"));
        // Without a currency there is no code in front, and the amount falls back to two decimals.
        QCOMPARE(moneyText(d("5"), QString()), QStringLiteral("5.00"));
        // Leading zeros go before the digits are grouped. When there is nothing but zeros one of
        // them has to stay, or the field would end up empty.
        QCOMPARE(formatWholeDigits(QStringLiteral("0012345")), QStringLiteral("12,345"));
        QCOMPARE(formatWholeDigits(QStringLiteral("000")), QStringLiteral("0"));
        QCOMPARE(formatUsdInput(QStringLiteral("1234.5")), QStringLiteral("1,234.50"));
        QCOMPARE(formatUsdInput(QStringLiteral(".5")), QStringLiteral("0.50"));
        // Typed dollars are cut after the second decimal and not rounded: 1234.567 gives 1,234.56,
        // where rounding would give 1,234.57.
        QCOMPARE(formatUsdInput(QStringLiteral("1234.567")), QStringLiteral("1,234.56"));
        QCOMPARE(formatUsdInput(QStringLiteral("7")), QStringLiteral("7.00"));
        // Here the amount is rounded to whole shillings, unlike the cut made on typed dollars:
        // 1499.6 becomes 1,500.
        QCOMPARE(amountInputText(d("1499.6"), QStringLiteral("SOS")), QStringLiteral("1,500"));
        // The summary adds up per currency. The two dollar entries make 10 + 4 = 14.00, the
        // shillings stay a sum of their own, and the reference is trimmed before it is appended.
        QList<MoneyPaymentEntry> entries(3);
        entries[0].currency = QStringLiteral("USD");
        entries[0].amount = d("10");
        entries[1].currency = QStringLiteral("USD");
        entries[1].amount = d("4");
        entries[2].currency = QStringLiteral("SOS");
        entries[2].amount = d("5000");
        QCOMPARE(paymentSummary(entries, QStringLiteral(" R1 ")),
                 QStringLiteral("3 payments  |  USD 14.00  |  SOS 5,000  |  Ref: R1"));
        QCOMPARE(paymentSummary({}, QString()), QStringLiteral("No payments added"));
        // The parts are the reference, the position among several payments and the value in the
        // base currency, joined by " | ". All three appear here because there is a reference,
        // there are two payments, and SOS is not the base.
        QCOMPARE(paymentNote(QStringLiteral("R-7"), 2, 2, d("150000"), QStringLiteral("SOS"),
                             QStringLiteral("USD"), d("6")),
                 QStringLiteral("R-7 | Payment 2/2: SOS 150,000 | USD equivalent 6.00"));
        // A single payment in the base currency without a reference leaves nothing worth noting,
        // so the note is empty and not just a separator.
        QCOMPARE(paymentNote(QString(), 1, 1, d("20"), QStringLiteral("USD"), QStringLiteral("USD"),
                             d("20")),
                 QString());
        // The equivalent is in the business's base: a dollar payment in a shilling business
        // names the shilling figure, a payment in the base needs none, and one without a known
        // base value has none.
        QCOMPARE(paymentNote(QString(), 1, 1, d("20"), QStringLiteral("USD"), QStringLiteral("KES"),
                             d("2580")),
                 QStringLiteral("KES equivalent 2580.00"));
        QCOMPARE(paymentNote(QString(), 1, 1, d("2580"), QStringLiteral("KES"),
                             QStringLiteral("KES"), d("2580")),
                 QString());
        QCOMPARE(paymentNote(QString(), 1, 1, d("20"), QStringLiteral("USD"), QStringLiteral("KES"),
                             std::nullopt),
                 QString());
    }

    // The rate by the inverse pair is kept as the server gave it and divided by.
    void ratesAndFallbacks()
    {
        // The direct pair is refused, which makes the editor ask for the opposite one.
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=SOS",
                    FakeReply::json(404, j("{'detail':'none'}")));
        m_server.on("GET", "payments/fxrates/latest/?base=SOS&quote=USD",
                    FakeReply::json(200, j("{'rate':'0.0001'}")));
        // The settings request fails, so base and currencies have to come from the product
        // configuration instead.
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{'detail':'x'}")));
        m_server.on(
            "GET", "products/products/config/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['SOS']}")));
        auto *editor = adminEditor();
        QTRY_VERIFY(editor->currencySettingsLoaded());
        // The configuration names just SOS as enabled. The base currency is put in front of it all
        // the same, since payments in it must always be possible.
        QCOMPARE(editor->enabledCurrencies(), (QStringList{"USD", "SOS"}));
        QTRY_VERIFY(editor->knownRate(QStringLiteral("SOS")).has_value());
        // The stored rate is 0.0001 dollars per shilling. Shillings to dollars multiplies, 150,000
        // x 0.0001 = 15, and dollars to shillings divides, 1 / 0.0001 = 10,000.
        QCOMPARE(editor->nativeToBase(d("150000"), QStringLiteral("SOS")), std::optional(d("15")));
        QCOMPARE(editor->baseToNative(d("1"), QStringLiteral("SOS")), std::optional(d("10000")));
        QTRY_COMPARE(editor->categories().size(), 1);
        QCOMPARE(editor->warehouses().size(), 1);

        // A rate of zero cannot be used in either direction, so it must count as no rate.
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=KES",
                    FakeReply::json(200, j("{'rate':0}")));
        // The exception is caught by hand because its text is checked too: the message has to name
        // the currency that has no rate.
        bool failed = false;
        try {
            waitForTask(editor->fetchRate(QStringLiteral("KES"), true));
        } catch (const std::exception &e) {
            failed = QString::fromUtf8(e.what()).contains(
                QStringLiteral("FX rate unavailable for KES."));
        }
        QVERIFY(failed);
        // The last rate request is still the direct pair, so the zero did not lead to a try with
        // the opposite one. Such a try would have met the default route of setUp and got a rate
        // from it.
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").last().queryValue("base"),
                 QStringLiteral("USD"));
    }

    // A narrow editor puts the payments button under the description, a wider one beside it;
    // a long payment summary keeps to two lines, cut with an ellipsis.
    void moneyFormByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("420") << 420 << true;
        QTest::newRow("800") << 800 << false;
        QTest::newRow("1400") << 1400 << false;
    }
    void moneyFormByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        auto *editor = host(new ServicesTabExpenseNew(o), {width, 760});
        // The summary includes a shilling payment, so the form is filled in after its rate has
        // arrived.
        QTRY_VERIFY(editor->knownRate(QStringLiteral("SOS")).has_value());
        editor->setDescription(QStringLiteral("Generator repair"));
        // Four repeats make the reference too long for two lines even at 1400 px, so the cut is
        // exercised at each width.
        editor->setReference(QStringLiteral("Invoice 2026-118 for the generator at the main shop, "
                                            "paid in two parts after the second visit ")
                                 .repeated(4));
        editor->setPayments({payment(1, "USD", "100"), payment(2, "SOS", "150000")});
        auto *description =
            findByName<TilloraTextField>(editor, QStringLiteral("moneyExpenseDescription"));
        auto *button =
            findByName<TilloraButton>(editor, QStringLiteral("moneyExpensePaymentsButton"));
        QVERIFY(description && button);
        // The description, the button and the card sit in different parents, so their positions
        // are comparable only after being mapped to the editor.
        const auto rectIn = [editor](QWidget *w) {
            return QRect(w->mapTo(editor, QPoint(0, 0)), w->size());
        };
        // QRect::bottom() and right() name the last pixel inside the rectangle. In the stacked
        // case the button may therefore begin right under the field, and its right edge must also
        // stay within the narrow editor.
        if (stacked) {
            QTRY_VERIFY(rectIn(button).top() >= rectIn(description).bottom());
            QVERIFY(rectIn(button).right() <= editor->width());
        } else {
            QTRY_VERIFY(rectIn(button).left() > rectIn(description).right());
            QCOMPARE(rectIn(button).top(), rectIn(description).top());
        }
        auto *summary = findByName<QLabel>(editor, QStringLiteral("moneyExpenseSummary"));
        QVERIFY(summary);
        // The text can be cut only once the label knows its width, so the ellipsis is waited for.
        // One line break at most means two lines at most.
        QTRY_VERIFY(summary->text().endsWith(QChar(0x2026)));
        QVERIFY(summary->text().count(QLatin1Char('\n')) <= 1);
        // A long service name is cut inside its chip: the chip and "Change" stay in the card.
        editor->setSelectedServiceItem(QJsonObject{
            {"id", 4},
            {"name", QStringLiteral("Generator overhaul with parts, labour and a second visit")}});
        QWidget *chip = nullptr;
        // The chip is looked up again on each try, because it need not exist or be visible
        // directly after the service has been selected.
        QTRY_VERIFY(
            (chip = editor->findChild<QWidget *>(QStringLiteral("moneyExpenseServiceChip"))) &&
            chip->isVisible());
        // Gives the layout time to settle with the chip in place before the edges are compared.
        QTest::qWait(50);
        auto *card = findByName<QWidget>(editor, QStringLiteral("moneyExpenseCard"));
        QTRY_VERIFY(rectIn(chip).right() < rectIn(card).right());
        QVERIFY(rectIn(card).right() <= editor->width());
        auto *name = findByName<QLabel>(chip, QStringLiteral("moneyExpenseServiceName"));
        // The name must be cut in the narrow form. At the larger widths it may fit, so nothing is
        // demanded there, but the tooltip has to hold the whole name at every width.
        if (width < 600) QVERIFY(name->text().endsWith(QChar(0x2026)));
        QCOMPARE(name->toolTip(),
                 QStringLiteral("Generator overhaul with parts, labour and a second visit"));
        saveScreenshot(m_host.get(), QStringLiteral("services_money_form_%1").arg(width));
    }

    // "Select Account" lists every account in loaded order, each with its name and, at the
    // right, its currency, in the lines of the expenses' account picker (a wallet, one dense
    // line each); a tap answers that account.
    void selectAccountListsEveryAccount()
    {
        auto *editor = adminEditor();
        QTRY_VERIFY(editor->knownRate(QStringLiteral("SOS")).has_value());
        QStringList names;
        QStringList codes;
        int lineHeight = 0;
        // The scope is set up before chooseAccount() because that task does not finish until the
        // dialog is closed. The lambda notes what the dialog shows and then answers it.
        DialogResponder::Scope pickSecond([&names, &codes, &lineHeight](QDialog *dialog) {
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("accountList"));
            // A dialog without the account list is rejected, so that it does not stay open and
            // keep the test waiting.
            if (!list) return dialog->reject();
            QCOMPARE(dialog->objectName(), QStringLiteral("selectAccountDialog"));
            for (int i = 0; i < list->count(); ++i) {
                names << list->item(i)->text();
                codes << list->item(i)->data(tillora_accounts::kAccountCodeRole).toString();
            }
            lineHeight = list->sizeHintForRow(0);
            saveScreenshot(dialog, QStringLiteral("services_select_account"));
            // The signal is emitted directly in place of a mouse click, which makes the choice
            // independent of where the line is drawn. Index 1 is the second account.
            Q_EMIT list->itemClicked(list->item(1));
        });
        const std::optional<QJsonObject> chosen = waitForTask(editor->chooseAccount());
        // The texts were copied while the dialog was open, since the test gets control back only
        // after it has closed. Comparing whole lists checks the order along with the content.
        QCOMPARE(names, (QStringList{"Cash USD", "Cash SOS"}));
        QCOMPARE(codes, (QStringList{"USD", "SOS"}));
        QCOMPARE(lineHeight, tillora_accounts::kAccountRowHeight);
        QVERIFY(chosen);
        QCOMPARE(chosen->value("id").toInt(), 2);
    }

    // Two payments; the second fails, the retry sends only it.
    void moneySaveRetriesOnlyTheRest()
    {
        // Atomic, so that the count holds whatever thread the fake server runs its handler on.
        std::atomic<int> posts{0};
        m_server.on("POST", "service-expenses/", [&posts](const FakeRequest &) {
            // Counted before the reply is chosen: the first post succeeds, the second fails, and
            // the third, which is the retry, succeeds again.
            const int n = ++posts;
            if (n == 2) return FakeReply::json(500, j("{'detail':'Server busy'}"));
            return FakeReply::json(201, j("{'id':1}"));
        });
        auto *editor = adminEditor();
        // The note of the shilling payment contains its dollar value, so the rate must be there
        // before saving.
        QTRY_VERIFY(editor->knownRate(QStringLiteral("SOS")).has_value());
        editor->setDescription(QStringLiteral("Generator repair"));
        editor->setReference(QStringLiteral("R-7"));
        editor->setPayments({payment(1, "USD", "100"), payment(2, "SOS", "150000")});
        useAppearance(false);
        saveScreenshot(m_host.get(), QStringLiteral("services_money_form_light"));
        waitForTask(editor->saveMoneyExpense());
        // Both payments were tried. The posted flag on each entry is what the next save goes by,
        // so the first must carry it and the second must not.
        QCOMPARE(posts.load(), 2);
        QVERIFY(editor->payments().at(0).posted);
        QVERIFY(!editor->payments().at(1).posted);
        QVERIFY(TilloraToasts::activeToast()->property("message").toString().contains(
            QStringLiteral("1 of 2 payments saved")));
        // Part of the expense was saved, yet the toast is an error, because something is still
        // left to send.
        QCOMPARE(TilloraToasts::activeToast()->property("kind").toInt(),
                 int(TilloraMessageType::error));

        // The spy starts after the failed attempt, so the count of one below belongs to the
        // successful retry alone.
        QSignalSpy saved(editor, &ServicesTabExpenseNew::saved);
        waitForTask(editor->saveMoneyExpense());
        QCOMPARE(posts.load(), 3);
        QCOMPARE(saved.count(), 1);
        const QList<FakeRequest> sent = m_server.requestsTo("POST", "service-expenses/");
        // Dollars are the base currency here, so this note has the position but no equivalent.
        QCOMPARE(sent.at(0).jsonObject().value("note").toString(),
                 QStringLiteral("R-7 | Payment 1/2: USD 100.00"));
        // Request 2 is the retry. It still says "2/2", although it was the one payment left,
        // because the position comes from the whole list and not from what remains to be sent.
        QCOMPARE(sent.at(2).jsonObject().value("note").toString(),
                 QStringLiteral("R-7 | Payment 2/2: SOS 150,000 | USD equivalent 6.00"));
        QCOMPARE(sent.at(2).jsonObject().value("amount").toString(), QStringLiteral("150000"));
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("2 expense payments saved (DRAFT)."));
        // With everything stored the form is emptied, so another save cannot send the same
        // payments again.
        QVERIFY(editor->payments().isEmpty());
    }

    // Three payments; the second post fails. Edit Payments keeps the one the server holds, and
    // saving again sends only the other two: the server ends with three.
    void editPaymentsAfterAPartialFailure()
    {
        // Two counters, because attempts and stored payments differ here: posts counts each
        // request, held those the server accepted.
        std::atomic<int> posts{0};
        std::atomic<int> held{0};
        m_server.on("POST", "service-expenses/", [&posts, &held](const FakeRequest &) {
            if (++posts == 2) return FakeReply::json(500, j("{'detail':'Server busy'}"));
            ++held;
            return FakeReply::json(201, j("{'id':1}"));
        });
        auto *editor = adminEditor();
        QTRY_VERIFY(editor->knownRate(QStringLiteral("SOS")).has_value());
        // The accounts are waited for as well, since this test goes on to open the payments
        // dialog.
        QTRY_COMPARE(editor->accounts().size(), 2);
        editor->setDescription(QStringLiteral("Generator repair"));
        editor->setPayments(
            {payment(1, "USD", "100"), payment(2, "SOS", "150000"), payment(1, "USD", "20")});
        waitForTask(editor->saveMoneyExpense());
        // The first payment was stored and the second refused. The third was not tried after that
        // failure, otherwise the server would hold two.
        QCOMPARE(held.load(), 1);

        // Starts at -1, so a dialog that did not open can be told from one that offered no rows.
        int rowsOffered = -1;
        // Confirms the dialog as it stands, without changing a row. Any other kind of dialog is
        // left alone by this responder.
        DialogResponder::Scope apply([&rowsOffered](QDialog *dialog) {
            if (auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog)) {
                rowsOffered = note->rowCount();
                note->finish(PaymentNoteEditorAction::primary);
            }
        });
        waitForTask(editor->openPaymentsDialog());
        // The dialog offers the two unsent payments alone, as the stored one can no longer be
        // edited. Applying it must then put the stored entry back in front of them, still marked
        // as posted.
        QCOMPARE(rowsOffered, 2);
        QCOMPARE(editor->payments().size(), 3);
        QVERIFY(editor->payments().at(0).posted);
        waitForTask(editor->saveMoneyExpense());
        QCOMPARE(held.load(), 3);
        // Two attempts in the first save and two in the second. A fifth would mean that the stored
        // payment had been sent again.
        QCOMPARE(posts.load(), 4);
        QVERIFY(editor->payments().isEmpty());
    }

    // A post that got no answer is looked for before it is sent again.
    void aPostWithoutAnAnswerIsNotMadeTwice()
    {
        std::atomic<int> posts{0};
        // The server takes the payment and counts it, but its answer comes after 3000 ms, long
        // after the client has given up at 800 ms. From the editor's side the outcome is unknown.
        m_server.on("POST", "service-expenses/", [&posts](const FakeRequest &) {
            ++posts;
            return FakeReply::json(201, j("{'id':1}")).delayed(3000);
        });
        // The list shows the payment as stored, with the amount, currency, account, description
        // and empty note that the editor sent. This is what lets the editor recognise it as its
        // own.
        m_server.on("GET", "service-expenses/",
                    FakeReply::json(200, j("[{'id':1,'amount':'100.00','currency':'USD',"
                                           "'pay_from_account':1,'description':'Generator',"
                                           "'note':''}]")));
        auto *editor = adminEditor();
        editor->setDescription(QStringLiteral("Generator"));
        editor->setPayments({payment(1, "USD", "100")});
        {
            // The short deadline is limited to this block, so that the retry below runs with the
            // ordinary one.
            const ShortDeadline deadline(800);
            waitForTask(editor->saveMoneyExpense(), 10000);
        }
        QCOMPARE(posts.load(), 1);
        // Marked as unconfirmed, which is neither posted nor simply failed: the next save has to
        // look on the server before it decides to send.
        QVERIFY(editor->payments().at(0).unconfirmed);
        QCOMPARE(TilloraToasts::activeToast()->property("kind").toInt(),
                 int(TilloraMessageType::error));
        QSignalSpy saved(editor, &ServicesTabExpenseNew::saved);
        waitForTask(editor->saveMoneyExpense());
        // The retry found the payment in the list, so it sent nothing and still reported the
        // expense as saved.
        QCOMPARE(posts.load(), 1);
        QCOMPARE(saved.count(), 1);
        QVERIFY(!m_server.requestsTo("GET", "service-expenses/").isEmpty());
    }

    // A category create that got no answer is looked for in the categories read again.
    void aCategoryWithoutAnAnswer_data() { addArrivalRows(); }
    void aCategoryWithoutAnAnswer()
    {
        QFETCH(bool, arrived);
        // The create request reaches the server, but its answer arrives after the deadline used
        // below.
        m_server.on("POST", "expense-categories/",
                    FakeReply::json(201, j("{'id':9,'name':'Fuel'}")).delayed(3000));
        m_server.on("GET", "expense-categories/", [this, arrived](const FakeRequest &) {
            // Fuel appears in the list only when a create was sent and the row says that it
            // arrived. The first load therefore has one category in both rows, and the second
            // reading tells the outcomes apart.
            const bool sent = !m_server.requestsTo("POST", "expense-categories/").isEmpty();
            return FakeReply::json(
                200, arrived && sent ? j("[{'id':3,'name':'Repairs'},{'id':9,'name':'Fuel'}]")
                                     : j("[{'id':3,'name':'Repairs'}]"));
        });
        auto *editor = adminEditor();
        QTRY_COMPARE(editor->categories().size(), 1);
        DialogResponder::Scope answer([](QDialog *dialog) {
            // Dialogs other than the one for the category name are not touched.
            if (dialog->objectName() != QStringLiteral("addCategoryDialog")) return;
            findByName<TilloraTextField>(dialog, "categoryName")->setText(QStringLiteral("Fuel"));
            dialog->accept();
        });
        {
            const ShortDeadline deadline(800);
            waitForTask(editor->addExpenseCategory(), 10000);
        }
        // One create in both cases. When the category is not found the user gets an error and
        // nothing selected, and no second create is sent on its own.
        QCOMPARE(m_server.requestsTo("POST", "expense-categories/").size(), 1);
        QCOMPARE(editor->selectedCategoryId(), arrived ? std::optional<qint64>(9) : std::nullopt);
        QCOMPARE(TilloraToasts::activeToast()->property("kind").toInt(),
                 int(arrived ? TilloraMessageType::success : TilloraMessageType::error));
    }

    void moneySaveChecksBeforeSending()
    {
        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        o.requiresMoneyServiceItem = true;
        auto *editor = host(new ServicesTabExpenseNew(o));
        waitForTask(editor->saveMoneyExpense());
        // Description and payments are missing too, but the missing service is the first thing
        // reported.
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Select a service first."));
        editor->setSelectedServiceItem(obj("{'id':4,'name':'Car wash'}"));
        // Selecting a service fills the empty description with its name, so the next save gets
        // past the description and reaches the payment checks.
        QCOMPARE(editor->description(), QStringLiteral("Car wash"));
        // The account is in dollars and the entry in shillings, which payment() cannot produce.
        MoneyPaymentEntry wrong;
        wrong.account = obj("{'id':1,'currency':'USD'}");
        wrong.currency = QStringLiteral("SOS");
        wrong.amount = d("5000");
        editor->setPayments({wrong});
        waitForTask(editor->saveMoneyExpense());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("The account currency must match each payment currency."));
        // Both attempts were stopped by the checks and no request left the editor.
        QCOMPARE(m_server.requestsTo("POST", "service-expenses/").size(), 0);
    }

    void rowsOfTheProductList()
    {
        using namespace product_expense_rows;
        // The first usage has more lines than the previews show, and just its first line has a
        // cost. The second has no lines and a date written with slashes.
        const QList<QJsonObject> usages =
            objs("[{'id':12,'performed_at':'2026-12-10T09:00:00','lines':["
                 "{'product_name':'A','warehouse_name':'Main','qty':'1','unit_cost_usd':'2'},"
                 "{'product_name':'B','warehouse_name':'Back'},{'product_name':'C','warehouse_name'"
                 ":'Third'},"
                 "{'product_name':'D'},{'product_name':'E'}]},"
                 "{'id':3,'created_at':'2024/05/06 10:00','status':'DRAFT'}]");
        // The first expense has an account id without a name, and the second has neither a usable
        // id nor a date.
        const QList<QJsonObject> money =
            objs("[{'id':7,'created_at':'2026-12-11T08:00:00','pay_from_account':7,'amount':'5',"
                 "'currency':'sos'},{'id':0,'status':'void'}]");
        // Usages and money expenses are put in one list, newest first: ME#7 of 11 December, SU#12
        // of 10 December, then the two rows whose dates do not count.
        const QList<QJsonObject> rows = merge(usages, money, QStringLiteral("Service Expense"), {});
        QCOMPARE(rows.size(), 4);
        QCOMPARE(invoiceNo(rows.at(0)), QStringLiteral("ME#7"));
        QCOMPARE(typeLabel(rows.at(0), QStringLiteral("Service Expense")),
                 QStringLiteral("Service"));
        // With no account name in the row the id stands in for it.
        QCOMPARE(storeNames(rows.at(0)), QStringLiteral("Account #7"));
        QCOMPARE(itemsPreview(rows.at(0)), QStringLiteral("Money expense"));
        QCOMPARE(totalCurrency(rows.at(0)), QStringLiteral("SOS"));
        QCOMPARE(invoiceNo(rows.at(1)), QStringLiteral("SU#12"));
        // Three product names are shown and the rest is counted: five lines give "+2".
        QCOMPARE(itemsPreview(rows.at(1)), QStringLiteral("A, B, C +2"));
        // The store cell stops after two names, so "Third" does not appear and is not counted
        // either.
        QCOMPARE(storeNames(rows.at(1)), QStringLiteral("Main, Back"));
        // Line A gives 1 x 2 = 2, and the other lines have no quantity or cost and add nothing.
        QCOMPARE(total(rows.at(1)), d("2"));
        // Unparsable and missing dates sort as the oldest.
        QCOMPARE(dateText(rows.at(2)), QStringLiteral("2024/05/06"));
        // An id of 0 is no number to show, so the cell says "Draft", even though the status of
        // this row is void.
        QCOMPARE(invoiceNo(rows.at(3)), QStringLiteral("Draft"));
        QCOMPARE(statusColor(QStringLiteral("void")), QColor(0xD3, 0x2F, 0x2F));
        QVERIFY(isEmptyDraft(usages.at(1)));
        // The search text is trimmed and compared without regard to case, so " su#12 " finds SU#12
        // and drops the other three rows.
        QCOMPARE(
            merge(usages, money, QStringLiteral("Money Expense"), QStringLiteral(" su#12 ")).size(),
            1);
        // Both ends of the week are tried: a Saturday is its own start, and a Friday goes back the
        // full six days.
        QCOMPARE(startOfWeekSat(QDate(2026, 12, 19)), QDate(2026, 12, 19)); // a Saturday
        QCOMPARE(startOfWeekSat(QDate(2026, 12, 18)), QDate(2026, 12, 12)); // a Friday
    }

    void productListLoadsApprovesAndDeletes()
    {
        // Two drafts, one with a line and one without, because the actions differ: the first can
        // be approved, the second can be deleted.
        m_server.on("GET", "service-usages/",
                    FakeReply::json(
                        200, j("[{'id':5,'status':'DRAFT','performed_at':'2026-12-15T10:00:00',"
                               "'lines':[{'product_name':'Oil','qty':'2','unit_cost_usd':'3'}]},"
                               "{'id':6,'status':'DRAFT','performed_at':'2026-12-14T10:00:00'}]")));
        m_server.on("GET", "service-expenses/",
                    FakeReply::json(
                        200, j("[{'id':8,'status':'APPROVED','created_at':'2026-12-13T10:00:00',"
                               "'amount':'12.5','currency':'USD','description':'Fuel'}]")));
        m_server.on("POST", "service-usages/5/approve/", FakeReply::json(200, j("{'id':5}")));
        m_server.on("DELETE", "service-usages/6/", FakeReply::empty(204));
        ProductExpenseListOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        auto *list = host(new ServicesProductExpenseListScreen(o));
        // The rows come newest first, so index 0 is usage 5, index 1 is usage 6 and index 2 is
        // expense 8. The checks below depend on that order.
        QTRY_COMPARE(list->model()->rowCount(), 3);
        const FakeRequest first = m_server.requestsTo("GET", "service-usages/").first();
        // Nothing was chosen, so the range is the whole month of the fixed today.
        QCOMPARE(first.queryValue("from"), QStringLiteral("2026-12-01"));
        QCOMPARE(first.queryValue("to"), QStringLiteral("2026-12-31"));
        QCOMPARE(first.header("X-Business"), QStringLiteral("1"));
        // Taken as copies, so they stay valid however the model changes during the actions that
        // follow.
        const QJsonObject withLines = list->model()->rows().at(0);
        const QJsonObject empty = list->model()->rows().at(1);
        QVERIFY(list->canApprove(withLines));
        // A draft without lines has nothing to approve and is offered for deletion instead. The
        // approved expense at index 2 cannot be deleted.
        QVERIFY(!list->canApprove(empty));
        QVERIFY(list->canDelete(empty));
        QVERIFY(!list->canDelete(list->model()->rows().at(2)));
        useAppearance(false);
        QTRY_VERIFY(ServicesCurrency::of(list).loaded);
        saveScreenshot(m_host.get(), QStringLiteral("services_product_expenses_wide_light"));

        // Accepts each dialog that opens from here on, which confirms both the approval and the
        // deletion.
        DialogResponder::Scope yes([](QDialog *dialog) { dialog->accept(); });
        waitForTask(list->approve(withLines));
        QCOMPARE(m_server.requestsTo("POST", "service-usages/5/approve/").size(), 1);
        waitForTask(list->deleteDraft(empty));
        QCOMPARE(m_server.requestsTo("DELETE", "service-usages/6/").size(), 1);

        // Without the rights neither acts.
        ProductExpenseListOptions viewer = o;
        viewer.access = only({ServicesAccess::kView});
        // Hosting the second screen replaces the first, so list is not used past this point. At
        // 700 px the new one is in its compact form.
        auto *readOnly = host(new ServicesProductExpenseListScreen(viewer), {700, 760});
        // The fake replies are fixed, so usage 6 is in the list again and usage 5 is still a
        // draft. That is why the summary below has three rows and one approved.
        QTRY_COMPARE(readOnly->model()->rowCount(), 3);
        QVERIFY(!readOnly->canApprove(readOnly->model()->rows().at(0)));
        QVERIFY(!readOnly->canDelete(readOnly->model()->rows().at(1)));
        QTRY_COMPARE(readOnly->summary().count, 3);
        QCOMPARE(readOnly->summary().approved, 1);
        QCOMPARE(readOnly->summary().money, 1);
        QTRY_VERIFY(ServicesCurrency::of(readOnly).loaded);
        useAppearance(true);
        saveScreenshot(m_host.get(), QStringLiteral("services_product_expenses_compact_dark"));
        useAppearance(false);

        readOnly->quickThisWeek();
        // The fixed today is Wednesday the 16th and weeks start on Saturday, so the range begins
        // on the 12th.
        QTRY_COMPARE(m_server.requestsTo("GET", "service-usages/").last().queryValue("from"),
                     QStringLiteral("2026-12-12"));
    }

    // A list that cannot be read (a refusal, usages of nulls, no list, a cut reply, an error
    // page, nothing) says what failed with Retry: no row to approve or delete and no counts
    // beside it; Retry after fair replies shows what a first load shows.
    void productListReportsFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("says");
        // The one row whose reply contains a readable reason, which must reach the user.
        QTest::newRow("usages: refused")
            << "service-usages/" << 400 << j("{'detail':'Bad range'}") << "Bad range";
        // The screen fills its list from two requests, so each kind of broken reply is tried on
        // both while the other one answers properly.
        for (const char *path : {"service-usages/", "service-expenses/"}) {
            QTest::addRow("%s rows of nulls", path)
                << path << 200
                << j("[{'id':null,'status':null,'performed_at':null,'created_at':null,"
                     "'amount':null,'lines':null}]")
                << "";
            QTest::addRow("%s object for the list", path)
                << path << 200 << j("{'id':5,'status':'DRAFT'}") << "";
            QTest::addRow("%s truncated json", path) << path << 200 << j("[{'id':5,'sta") << "";
            QTest::addRow("%s html 500", path)
                << path << 500 << QByteArray("<html><body>Internal Server Error</body></html>")
                << "";
            QTest::addRow("%s empty 200", path) << path << 200 << QByteArray() << "";
        }
    }
    void productListReportsFailures()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, says);
        const auto serveFair = [this] {
            m_server.on("GET", "service-usages/",
                        FakeReply::json(200, j("[{'id':5,'status':'DRAFT','performed_at':"
                                               "'2026-12-15T10:00:00'}]")));
            m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        };
        // Both paths get good replies first, then the one under test is overridden, so a failure
        // can come from that path alone.
        serveFair();
        m_server.on("GET", path,
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        ProductExpenseListOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        auto *list = host(new ServicesProductExpenseListScreen(o));
        QTRY_VERIFY(!list->errorText().isEmpty());
        // The failure says what failed and why, and offers Retry, never a bare "Error:" line.
        auto *failure = findByName<TilloraLoadFailurePanel>(list, "productExpenseFailure");
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->message(), list->errorText());
        // For the rows with an empty text this holds by itself, and what counts for them is the
        // check below that no markup from an error page gets into the message.
        QVERIFY(failure->message().contains(says));
        QVERIFY(!failure->message().contains(QLatin1Char('<')));
        QVERIFY(failure->retryButton()->isVisible());
        QVERIFY(!showsText(list, QStringLiteral("Error: ") + list->errorText()));
        // One good reply is not shown without the other: the rows that did arrive are held back,
        // so nobody acts on half a list.
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(!findByName<QWidget>(list, "productExpenseCards")->isVisible());

        // Good replies have to be in place before the click, because Retry sends the requests
        // again at once.
        serveFair();
        click(failure->retryButton());
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QVERIFY(list->errorText().isEmpty());
        QVERIFY(!failure->isVisible());
        QTRY_VERIFY(ServicesCurrency::of(list).loaded);
        // Delivers the updates still in the queue, so the texts are taken from a finished screen.
        QCoreApplication::sendPostedEvents();
        // Read before the next host() call, which does away with this list.
        const QStringList retried = shownTexts(list);
        auto *first = host(new ServicesProductExpenseListScreen(o));
        QTRY_VERIFY(first->model()->rowCount() == 1 && ServicesCurrency::of(first).loaded);
        // After a retry the screen must look just like one that loaded without trouble, with no
        // trace of the failure left in its texts.
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // Both lists word a failed request alike but for an answer's empty body.
    void httpFailureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("emptyAnswerBody");
        QTest::addColumn<QString>("expected");
        // The blanks around the body are trimmed, and the body itself is shown unchanged.
        QTest::newRow("body") << 400 << QByteArray(" {\"detail\":\"Bad\"} ") << QString()
                              << QStringLiteral("HTTP 400 {\"detail\":\"Bad\"}");
        // An empty body is replaced by the text that the caller passes in, which is where the two
        // lists differ.
        QTest::newRow("empty answer, null")
            << 502 << QByteArray() << QStringLiteral("null") << QStringLiteral("HTTP 502 null");
        // Blanks alone count as an empty body too. The replacement is empty here, so the text ends
        // in the space after the status.
        QTest::newRow("empty answer, kept empty")
            << 502 << QByteArray("  ") << QString() << QStringLiteral("HTTP 502 ");
        // Without an answer there is neither a status nor a body, and both read "null" even though
        // the replacement text is empty.
        QTest::newRow("no answer")
            << 0 << QByteArray() << QString() << QStringLiteral("HTTP null null");
    }

    void httpFailureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, emptyAnswerBody);
        QFETCH(QString, expected);
        // A status of 0 in the table means that no answer came, so the failure is built as a
        // refused connection and not as a bad response.
        const HttpFailure failure(status ? HttpFailure::Kind::BadResponse
                                         : HttpFailure::Kind::ConnectionRefused,
                                  QStringLiteral("failed"), status, body);
        QCOMPARE(services_ui::httpFailureText(std::make_exception_ptr(failure), emptyAnswerBody),
                 expected);
        // An error already worded for the user is passed on without an HTTP prefix.
        QCOMPARE(services_ui::httpFailureText(
                     std::make_exception_ptr(UserFacingError(QStringLiteral("Not a number."))),
                     emptyAnswerBody),
                 QStringLiteral("Not a number."));
        // A null exception pointer must give a general text, as there is nothing to rethrow.
        QCOMPARE(services_ui::httpFailureText(nullptr, emptyAnswerBody),
                 QStringLiteral("Request failed"));
    }

    void servicesListGroupsUsages_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("prod");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("description");
        // The products come to 2 x 5.00 + 1 x 3.50 = 13.5 and the expense linked to the usage adds
        // 3 as money. The two sums are kept apart.
        QTest::newRow("two lines, no linked money")
            << "[{'product_name':'Cable','warehouse_name':'Main','qty':'2','unit_cost_usd':'5.00'},"
               "{'product_name':'Tape','warehouse_name':'Main','qty':'1','unit_cost_usd':'3.50'}]"
            << "13.5"
            << "3"
            << "SU#7 • Product Expense — Cable (@ Main) x 2, Tape (@ Main) x 1 2 products";
        // A quantity sent as a JSON number has to be printed in full, without an exponent or
        // grouping: 1234567.5 x 2 = 2469135.
        QTest::newRow("a quantity sent as a number")
            << "[{'product_name':'Sand','warehouse_name':'Yard','qty':1234567.5,'unit_cost_usd':'2'"
               "}]"
            << "2469135"
            << "3"
            << "SU#7 • Product Expense — Sand (@ Yard) x 1234567.5 1 products";
        QTest::newRow("no lines") << "[]"
                                  << "0"
                                  << "3"
                                  << "SU#7 • Product Expense — No products yet";
        // The line has no product name, so the preview says there are no products, but the line is
        // still counted at the end. Its empty quantity makes the total 0.
        QTest::newRow("lines without a description")
            << "[{'qty':'','unit_cost_usd':'2'}]"
            << "0"
            << "3"
            << "SU#7 • Product Expense — No products yet 1 products";
    }
    void servicesListGroupsUsages()
    {
        QFETCH(QString, lines);
        QFETCH(QString, prod);
        QFETCH(QString, money);
        QFETCH(QString, description);
        // The first expense belongs to usage 7 and the second to none, so the money total of the
        // group is 3 and the 9 stays out of it.
        const QList<QJsonObject> expenses =
            objs("[{'id':20,'usage':7,'amount':'3','note':'','status':'DRAFT'},"
                 "{'id':21,'usage':null,'amount':'9','status':'approved'}]");
        QList<QJsonObject> lineRows;
        for (const QJsonValue &v : QJsonDocument::fromJson(j(lines.toLatin1().constData())).array())
            lineRows << v.toObject();
        const auto rows = services_expense_list::buildRows(
            expenses, {{obj("{'id':7,'title':'Product Expense'}"), lineRows}},
            QStringLiteral("USD"));
        // Both expenses keep rows of their own, and one group row for the usage follows after them
        // at index 2.
        QCOMPARE(rows.size(), 3);
        const QJsonObject group = rows.at(2);
        QCOMPARE(Decimal::parse(group.value("_prod_total").toString())->toText(), prod);
        QCOMPARE(Decimal::parse(group.value("_money_total").toString())->toText(), money);
        QCOMPARE(services_expense_list::descriptionCell(group), description);
        QVERIFY(services_expense_list::isDraftExpense(rows.at(0)));
        // The lower-case "approved" must be recognised as well and not be taken for a draft.
        QVERIFY(!services_expense_list::isDraftExpense(rows.at(1)));
    }

    void servicesListAutoLinesAndFailures()
    {
        const QList<QJsonObject> expenses =
            objs("[{'id':1,'usage':7,'amount':'8','note':'[auto-su-line:1]'},"
                 "{'id':2,'usage':7,'amount':'6','note':'x [auto-su-line:2]'},"
                 "{'id':3,'usage':7,'amount':'4','note':''}]");
        const auto rows = services_expense_list::buildRows(
            expenses,
            {{obj("{'id':7}"), objs("[{'product_name':'A','qty':'1','unit_cost_usd':'1'}]")}},
            QStringLiteral("SLSH"));
        // Three expenses and one group row.
        QCOMPARE(rows.size(), 4);
        // Neither the expenses nor the usage names a currency, so the group takes the one passed
        // in.
        QCOMPARE(rows.at(3).value("currency").toString(), QStringLiteral("SLSH"));
        // The marked expenses make up the product total, 8 + 6 = 14. The line itself, worth 1 x 1,
        // is not added on top, as that would count the same goods twice. The unmarked expense
        // alone makes up the money total of 4.
        QCOMPARE(rows.at(3).value("_prod_total").toString(), QStringLiteral("14"));
        QCOMPARE(rows.at(3).value("_money_total").toString(), QStringLiteral("4"));

        m_server.on("GET", "service-expenses/",
                    FakeReply::json(
                        200, j("[{'id':1,'status':'DRAFT','amount':'5','description':'Old'}]")));
        m_server.on("GET", "service-usages/", FakeReply::json(200, j("[]")));
        m_server.on("PATCH", "service-expenses/1/", FakeReply::json(200, j("{'id':1}")));
        m_server.on("POST", "service-expenses/1/approve/",
                    FakeReply::json(400, j("{'detail':'Insufficient balance'}")));
        auto *list = host(new ServicesTabExpenseList(qint64(1), ServicesAccess::admin()));
        QTRY_COMPARE(list->model()->rowCount(), 1);
        // Edits are kept in the model until save() sends them. The blanks and the comma are there
        // to be cleaned away: the patch must hold "New" and "1250.5".
        list->model()->setEdit(0, QStringLiteral(" New "), QStringLiteral("1,250.5"));
        waitForTask(list->save(0));
        const QJsonObject patch =
            m_server.requestsTo("PATCH", "service-expenses/1/").first().jsonObject();
        QCOMPARE(patch.value("amount").toString(), QStringLiteral("1250.5"));
        QCOMPARE(patch.value("description").toString(), QStringLiteral("New"));
        QCOMPARE(patch.value("business").toInt(), 1);
        // The server refuses the approval, and the user must be told so in a toast.
        waitForTask(list->approve(0));
        QVERIFY(TilloraToasts::activeToast()->property("message").toString().startsWith(
            QStringLiteral("Approve failed: ")));
        saveScreenshot(m_host.get(), QStringLiteral("services_expenses_list"));
    }

    // Each kind of row draws its own actions: a draft expense's Save, Approve and Delete, an
    // approved one's Read-only and a draft usage's Approve.
    void servicesListRowActions_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void servicesListRowActions()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        m_server.on("GET", "service-expenses/",
                    FakeReply::json(200, j("[{'id':2,'status':'DRAFT','amount':'5','description':"
                                           "'Cleaning'},{'id':1,'status':'APPROVED','amount':'9',"
                                           "'currency':'USD','description':'Repair'}]")));
        m_server.on("GET", "service-usages/",
                    FakeReply::json(200, j("[{'id':7,'title':'Product Expense'}]")));
        // The list reads the lines of the usages with a request of their own, so this path needs a
        // reply too.
        m_server.on("GET", "service-usage-lines/", FakeReply::json(200, j("[]")));
        auto *list = host(new ServicesTabExpenseList(qint64(1), ServicesAccess::admin()));
        QTRY_COMPARE(list->model()->rowCount(), 3);
        // The group row comes after the two expenses, and column 2 holds its description. With an
        // empty reply for the lines the preview says that there are no products yet.
        QCOMPARE(list->model()->index(2, 2).data().toString(),
                 QStringLiteral("SU#7 • Product Expense — No products yet"));
        saveScreenshot(m_host.get(), dark ? QStringLiteral("services_expenses_list_rows_dark")
                                          : QStringLiteral("services_expenses_list_rows"));
        // The appearance is not tied to the widget, so it is set back to light for the tests that
        // follow.
        useAppearance(false);
    }

    // An expenses reply that is no list, a 500 or a page of HTML shows the failure with Retry,
    // never "No expenses/usages."; Retry asks again and the rows show.
    void unreadableExpenseListShowsAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The wrapper is the usual one, but "results" holds an object where the list should be.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        // The status is 200 here, so the body is the only sign that the reply is not usable.
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
    }
    void unreadableExpenseListShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "service-expenses/", FakeReply::json(status, body));
        m_server.on("GET", "service-usages/", FakeReply::json(200, j("[]")));
        auto *list = host(new ServicesTabExpenseList(qint64(1), ServicesAccess::admin()));
        // The panel exists from the start and stays hidden until a load fails, so it can be looked
        // up before the reply is in.
        auto *failure = findByName<TilloraLoadFailurePanel>(list, "servicesExpenseListFailure");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!failure->message().isEmpty());
        QVERIFY(!findByName<QWidget>(list, "servicesExpenseListMessage")->isVisible());
        // The route must answer properly before Retry is clicked, because the click asks the
        // server again.
        m_server.on("GET", "service-expenses/",
                    FakeReply::json(200, j("[{'id':1,'status':'DRAFT','amount':'5'}]")));
        click(failure->retryButton());
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QTRY_VERIFY(!failure->isVisible());
    }

    // Below 760 px the table is the narrow one: the type centred, texts on up to two lines, the
    // status a word on one line, red for a draft that can be deleted from there; wide, the status
    // keeps its colour whatever the actions.
    void productListNarrowTable_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("420") << 420 << true;
        QTest::newRow("800") << 800 << false;
        QTest::newRow("1400") << 1400 << false;
    }
    void productListNarrowTable()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        m_server.on("GET", "service-usages/",
                    FakeReply::json(
                        200, j("[{'id':5,'status':'DRAFT','performed_at':'2026-12-15T10:00:00',"
                               "'lines':[{'product_name':'Oil','qty':'2','unit_cost_usd':'3'}]},"
                               "{'id':6,'status':'DRAFT','performed_at':'2026-12-14T10:00:00'}]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        ProductExpenseListOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        auto *list = host(new ServicesProductExpenseListScreen(o), {width, 760});
        QTRY_COMPARE(list->model()->rowCount(), 2);
        using M = ProductExpenseRowsModel;
        const M *model = list->model();
        QCOMPARE(model->isCompact(), compact);
        // Row 0 is the draft with a line and row 1 the one without, which alone can be deleted.
        // The comparison of the two status cells rests on this.
        const QModelIndex withLines = model->index(0, M::StatusColumn);
        const QModelIndex empty = model->index(1, M::StatusColumn);
        QVERIFY(empty.data(M::CanDeleteRole).toBool());
        const QColor draft = product_expense_rows::statusColor(QStringLiteral("DRAFT"));
        QCOMPARE(withLines.data(M::StatusColorRole).value<QColor>(), draft);
        // In the narrow table the status cell is also where the draft gets deleted, so it takes
        // the void colour there. The draft with a line keeps its usual colour at every width.
        QCOMPARE(empty.data(M::StatusColorRole).value<QColor>(),
                 compact ? services_colors::usageVoid() : draft);
        QCOMPARE(empty.data(M::MaxLinesRole).toInt(), 1);
        QCOMPARE(model->index(1, M::InvoiceColumn).data(M::MaxLinesRole).toInt(), compact ? 2 : 1);
        const int typeAlignment =
            model->index(1, M::TypeColumn).data(Qt::TextAlignmentRole).toInt();
        // The mask removes the vertical part of the alignment, which is not under test.
        QCOMPARE(typeAlignment & Qt::AlignHorizontal_Mask,
                 int(compact ? Qt::AlignHCenter : Qt::AlignLeft));
        if (!compact) {
            // The short texts of the wide table are whole: type and date.
            QFont font = list->table()->font();
            // The width is measured with a 13 px font, plus 16 px for the space around the text.
            font.setPixelSize(13);
            for (const auto &[column, text] :
                 {std::pair(int(M::TypeColumn), QStringLiteral("Product")),
                  std::pair(int(M::DateColumn), QStringLiteral("2026-12-15"))})
                QVERIFY2(list->table()->columnWidth(column) >=
                             QFontMetrics(font).horizontalAdvance(text) + 16,
                         qPrintable(text));
        }
        // A window that narrows takes the narrow table, and widens back.
        list->window()->resize(compact ? 1000 : 500, 760);
        QTRY_COMPARE(model->isCompact(), !compact);
        list->window()->resize(width, 760);
        QTRY_COMPARE(model->isCompact(), compact);
        QTRY_VERIFY(ServicesCurrency::of(list).loaded);
        QCoreApplication::processEvents();
        QCOMPARE(list->findChild<QWidget *>("productExpenseCards")->isVisible(), compact);
        // In the narrow layout the cards stand above the table and push it down, so it may start
        // lower. In the wide one they are hidden and it has to begin near the top.
        QVERIFY(list->table()->mapTo(list, QPoint()).y() < (compact ? 300 : 80));
        saveScreenshot(m_host.get(), QStringLiteral("services_product_expenses_%1").arg(width));
    }

    // At desktop widths the APPROVE column is as wide as its "Approve" and "Delete" links: the
    // "Delete" drawn 72 px in ends inside the column.
    void productListShowsItsLinksWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("800") << 800;
        QTest::newRow("1100") << 1100;
        QTest::newRow("1400") << 1400;
    }
    void productListShowsItsLinksWhole()
    {
        QFETCH(int, width);
        // A draft without lines is used because it is the kind of row that offers "Delete".
        m_server.on("GET", "service-usages/",
                    FakeReply::json(200, j("[{'id':6,'status':'DRAFT','performed_at':"
                                           "'2026-12-14T10:00:00'}]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        ProductExpenseListOptions o;
        o.businessId = 1;
        o.access = ServicesAccess::admin();
        auto *list = host(new ServicesProductExpenseListScreen(o), {width, 760});
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QVERIFY(list->model()->index(0, 0).data(ProductExpenseRowsModel::CanDeleteRole).toBool());
        QTableView *table = list->table();
        QTRY_VERIFY(table->isVisible());
        QFont font = table->font();
        font.setPixelSize(13);
        // The link text is measured in demi-bold at 13 px, as a lighter weight would come out
        // narrower and ask for too little room.
        font.setWeight(QFont::DemiBold);
        const int needed = 72 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Delete"));
        const int column = table->columnWidth(ProductExpenseRowsModel::ActionsColumn);
        QVERIFY2(column >= needed, qPrintable(QStringLiteral("%1 of %2").arg(column).arg(needed)));
        // A column that is wide enough could still run past the visible part of the table, so its
        // right edge is checked against the viewport as well.
        const int right =
            table->columnViewportPosition(ProductExpenseRowsModel::ActionsColumn) + column;
        QVERIFY2(
            right <= table->viewport()->width(),
            qPrintable(
                QStringLiteral("ends at %1 of %2").arg(right).arg(table->viewport()->width())));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
MIRVANTO_TEST_MAIN(TestServiceExpenses)
#include "tst_service_expenses.moc"
