// The product expense document (create panel, draft, read-only, approved, a usage that fails to
// load, saving with a failure in the middle and its retry, approval with pending rows, line
// replies without ids), the usage line dialog (conversions, keypad, picked cost, unit label)
// and the services dashboard (reader, scale and labels, filters, overlapping loads).

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_dashboard_rules.h"
#include "features/admin/services/services_dashboard_tab.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_usage_line_dialog.h"
#include "features/admin/services/services_usage_rules.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/product_picker.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/short_deadline.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;
using namespace mirvanto::services_usage_rules;

namespace {

// Lets the tests write JSON with single quotes by turning each one into a double quote. A text
// inside such JSON therefore cannot hold an apostrophe: it would end the string early. Double
// quotes already in the text pass through unchanged.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Parses the same single-quoted JSON into an object. Text that is not valid JSON, or whose top
// level is no object, gives an empty object and no error, so a typing mistake in a test shows up
// only in its comparisons.
QJsonObject obj(const QString &text)
{
    return QJsonDocument::fromJson(j(text.toUtf8().constData())).object();
}

// Dereferences the parse result without a check, so it may be given only literals that are known
// to parse.
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Builds an access that holds just the listed permission codes, for tests that need a narrower
// account than ServicesAccess::admin().
ServicesAccess only(std::initializer_list<QString> codes)
{
    return ServicesAccess::fromPermissionCodes(QSet<QString>(codes), false,
                                               QStringLiteral("/admin"));
}

// Reads the text of the toast shown now from its "message" property. With no toast showing it
// returns an empty string, so a comparison fails with a readable message where a null widget would
// crash the run.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// The saved usage behind service-usages/5/. Its one line is 2 at 4.25, a total of 8.50, kept in
// store 4, which setUp also lists as "Main". Several tests edit this text after j() has run: they
// swap "DRAFT" for another status or put a second line before the closing "]}", so both pieces
// must occur exactly once.
const char *kDraft = "{'id':5,'status':'DRAFT','category':3,'note':'Wash',"
                     "'performed_at':'2026-12-10T10:22:00.000','lines':["
                     "{'id':11,'product':1,'product_name':'Shampoo','product_sku':'SH-1',"
                     "'product_uom':'bottle','warehouse':4,'warehouse_name':'Main','qty':'2',"
                     "'unit_cost_usd':'4.25','note':''}]}";

// A reply of `body`: a page of HTML when it starts with '<', JSON otherwise.
FakeReply reply(int status, const QByteArray &body)
{
    // Looking at the first character lets a data row carry the body alone, with no separate column
    // for its content type.
    return body.startsWith('<') ? FakeReply::html(status, body) : FakeReply::json(status, body);
}

// A month of nine days, three services and both kinds of expenses.
QString richDashboardReply()
{
    // The days are joined by hand because the whole reply is text; the comma goes before each
    // entry except the first, which keeps the array valid.
    QString trend;
    // Profit is computed from the same terms as revenue and expenses, so each day adds up: day 1
    // has 52 revenue, 29 expenses and 23 profit, day 9 has 148, 20 and 128. The day is padded to
    // two digits, giving dates such as 2026-12-01.
    for (int i = 1; i <= 9; ++i)
        trend += QStringLiteral("%1{'period':'2026-12-%2','revenue_usd':%3,'expenses_usd':%4,"
                                "'profit_usd':%5}")
                     .arg(i > 1 ? "," : "")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(40 + i * 12)
                     .arg(20 + (i % 3) * 9)
                     .arg(40 + i * 12 - 20 - (i % 3) * 9);
    // Figures come both as numbers and as texts, one with a thousands comma, so the reader meets
    // both forms. The split adds up to the expenses figure (212.25 + 400 = 612.25), and "Phone
    // repair" runs at a loss (160 - 190 = -30) so that a negative profit and margin are drawn too.
    return QStringLiteral(
               "{'kpis':{'revenue_usd':'2,140.50','expenses_usd':'612.25','profit_usd':1528.25,"
               "'profit_margin_pct':71.4,'usages':6},'summary':{'sale_line_count':25,"
               "'active_services':10},'trend':[%1],'expense_split':{'auto_usd':212.25,"
               "'money_usd':400},'by_service':[{'service':'Generator hire','revenue_usd':1250,"
               "'expenses_usd':13,'profit_usd':1237,'margin_pct':98.96,'usages':1},"
               "{'service':'Phone repair','revenue_usd':160,'expenses_usd':190,'profit_usd':-30,"
               "'margin_pct':-18.75,'usages':2},{'service':'Oil change','revenue_usd':150,"
               "'expenses_usd':40,'profit_usd':110,'margin_pct':73.3,'usages':1}]}")
        .arg(trend);
}

} // namespace

// Drives the real editor, dialog and dashboard widgets against a fake HTTP server. A slot with a
// matching _data slot runs once for each row of it. Tests follow one pattern: replace the routes
// they care about, build the widget, wait for its loads, act, then check both what is shown and
// which requests were sent. State is kept between tests only by the server, the host window and
// the picked product, all reset in tearDown.
class TestServicesDocuments : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window and, through Qt's parent chain, the widget under test. Replacing it deletes
    // that widget, so pointers from an earlier host() call are dead afterwards.
    std::unique_ptr<QWidget> m_host;
    // What the product picker hands back when it is opened. An empty object stands for a picker
    // closed without a choice.
    QJsonObject m_picked;

protected:
    // Registers the replies of an ordinary working business before any widget exists, since the
    // widgets start loading when they are built. A test that needs another answer registers the
    // same method and path again, before building its widget if the first load should see it.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD',"
                                           "'SLSH'],'auto_currency_exchange_enabled':true}")));
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, j("[{'id':4,'name':'Main'},{'id':6,'name':'Depot'}]")));
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':3,'name':'Cleaning'}]")));
        // One base unit is 8,500 SLSH in these tests. The expected amounts below rest on this
        // rate, for example 4.25 USD shown as SLSH 36,125.
        m_server.on("GET", "payments/fxrates/latest/?quote=SLSH",
                    FakeReply::json(200, j("{'rate':'8500'}")));
        m_server.on("GET", "service-usages/5/", FakeReply::json(200, j(kDraft)));
        ProductPickerHooks::setDialog(
            [this](QWidget *, PickItemsOptions) -> QCoro::Task<std::optional<QJsonObject>> {
                co_return m_picked.isEmpty() ? std::nullopt : std::optional(m_picked);
            });
    }
    // The widgets are destroyed before the server stops, so none of them is left alive without its
    // server. Routes and recorded requests are cleared because tests count requests exactly, and
    // the light appearance is restored after tests that switch to dark.
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        m_picked = {};
        useAppearance(false);
    }

    // Shows a widget inside a currency scope in a window of the given size and returns the same
    // pointer. The window owns the widget; a second call in one test destroys the first widget, so
    // anything needed from it must be read before.
    template <typename W> W *host(W *widget, QSize size = {1500, 820})
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // With no margins the layout takes nothing from the window's width, which matters to tests
        // that expect a certain arrangement at a certain width.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *scope = new ServicesCurrencyScope(nullptr, m_host.get());
        scope->setChild(widget);
        layout->addWidget(scope);
        m_host->resize(size);
        m_host->show();
        return widget;
    }

    // Opens the products editor and waits until it is usable: settings and stores loaded and, for
    // an existing usage, the usage read as well. It returns null when a wait runs out, so callers
    // check the pointer first. Tests of failing loads cannot use it, because the state it waits
    // for never comes.
    ServicesTabExpenseNew *editor(std::optional<qint64> usageId, ServicesAccess access,
                                  QSize size = {1500, 820})
    {
        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.mode = ExpenseMode::products;
        o.usageId = usageId;
        o.access = std::move(access);
        // Rows built by pendingRow carry no service, so the editor is told not to require one;
        // this lets them be saved.
        o.requiresServiceItem = false;
        auto *e = host(new ServicesTabExpenseNew(o), size);
        if (!waitFor([e] { return e->currencySettingsLoaded() && !e->warehouses().isEmpty(); }))
            return nullptr;
        // Waiting for the usage alone is not enough: the editor also has to be out of its busy
        // state, since line actions are withheld while it is saving.
        if (usageId && !waitFor([e] { return e->currentUsage() && !e->isSaving(); }))
            return nullptr;
        return e;
    }

    // Makes an unsaved row but does not add it; the test passes it to appendUsageRow when it wants
    // it in the document. The default product 2 differs from product 1 of the saved line, so the
    // two rows cannot be mistaken for each other when lines are matched.
    std::shared_ptr<UsageRow> pendingRow(ServicesTabExpenseNew *e, const char *qty,
                                         const char *cost, qint64 product = 2)
    {
        auto row = e->newUsageRow();
        row->product = QJsonObject{{"id", product}, {"name", QStringLiteral("P%1").arg(product)}};
        row->qty = QString::fromLatin1(qty);
        row->unitCost = QString::fromLatin1(cost);
        return row;
    }

    // The add dialog of a new line (1 at 2.00, with its product or none) in usage 5's editor
    // shown at `size`, open with its keypad; null when the editor or the dialog does not show.
    UsageLineDialog *openLineDialog(QSize size, bool withProduct)
    {
        // The dialog's parent is the editor. Callers delete it when done, and if a check ends the
        // test early it still goes with the host window.
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin(), size);
        if (!e) return nullptr;
        auto row = pendingRow(e, "1", "2.00");
        if (!withProduct) row->product.reset();
        auto *dialog = new UsageLineDialog(e, row, true, {"USD", "SLSH"}, QStringLiteral("USD"));
        // open() returns at once and exec() would not, so the test goes on while the dialog is on
        // screen and can resize its window.
        dialog->open();
        if (!QTest::qWaitForWindowExposed(dialog)) {
            delete dialog;
            return nullptr;
        }
        return dialog;
    }

private Q_SLOTS:
    // ---- rules ----

    void keypad_data()
    {
        // The field travels as a plain int and is cast back in keypad(). The row names show 0 as
        // the quantity and 1 as the unit price.
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("start");
        // "fresh" means the field has just been entered, so the first digit replaces its text and
        // does not extend it.
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        // The 5 replaces the "1" because the field is fresh; the 0 is then appended to it, giving
        // 50 and not 0 alone.
        QTest::newRow("fresh quantity: 5 0")
            << 0 << 4 << "1" << true << QStringList{"5", "0"} << "50";
        // Zeros typed into an empty field collapse into a single one, and the next row shows that
        // a digit typed after them takes their place: 7, not 007.
        QTest::newRow("clear then 00")
            << 0 << 4 << "50" << false << QStringList{"clear", "00"} << "0";
        QTest::newRow("leading zero dropped")
            << 0 << 4 << "50" << false << QStringList{"clear", "00", "7"} << "7";
        QTest::newRow("+1 on 2.5") << 0 << 4 << "2.5" << false << QStringList{"+1"} << "3.5";
        // +1 adds to the value in the field even when it is fresh, and the result drops the empty
        // decimals: 0.00 becomes 1.
        QTest::newRow("+1 on a blank price")
            << 1 << 2 << "0.00" << true << QStringList{"+1"} << "1";
        // Where no decimals are allowed the point is ignored and typing goes on, so 1 2 . 3 4
        // reads as 1234 and is shown with its thousands comma.
        QTest::newRow("no point without decimals")
            << 1 << 0 << "" << true << QStringList{"1", "2", ".", "3", "4"} << "1,234";
        // The seventh digit goes past the two decimals allowed: 1234.567 ends up as 1,234.57, not
        // cut to 1,234.56.
        QTest::newRow("money shows two decimals")
            << 1 << 2 << "" << true << QStringList{"1", "2", "3", "4", ".", "5", "6", "7"}
            << "1,234.57";
        // A point typed into a fresh field drops the old 99 and starts a new number with a leading
        // zero.
        QTest::newRow("point after fresh")
            << 2 << 2 << "99" << true << QStringList{".", "5"} << "0.5";
        // Removing the last digit also regroups the rest: 1,234 loses its 4 and its comma.
        QTest::newRow("back") << 1 << 2 << "1,234" << false << QStringList{"back"} << "123";
        QTest::newRow("a second point is ignored")
            << 1 << 2 << "1.5" << false << QStringList{".", "2"} << "1.52";
    }
    void keypad()
    {
        QFETCH(int, field);
        QFETCH(int, decimals);
        QFETCH(QString, start);
        QFETCH(bool, fresh);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        Keypad pad;
        pad.field = UsageField(field);
        pad.decimals = decimals;
        pad.fresh = fresh;
        QString text = start;
        // The same Keypad handles the whole sequence and each result is fed back as the next text.
        // This is how the fresh flag is shown to last for one key only; a new Keypad per key would
        // replace the text each time.
        for (const QString &key : keys)
            text = pad.apply(text, key);
        QCOMPARE(text, shown);
    }

    void pickedCost_data()
    {
        QTest::addColumn<QString>("picked");
        // An empty rate means the editor does not know the currency's rate.
        QTest::addColumn<QString>("slshRate");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("base");
        // Costs are tried in turn and a zero one is passed over, so the average cost is taken; its
        // comma is dropped on reading.
        QTest::newRow("first positive cost, commas")
            << "{'standing_raw':0,'product_avg_cost':'1,250.50','backend_price_base':'USD'}"
            << ""
            << "1250.50"
            << "USD";
        // With no price base given, the amount is taken to be in the business's own base and is
        // not converted, whatever that base is.
        QTest::newRow("a shilling business keeps a shilling cost as it stands")
            << "{'product_last_purchase_cost':'11.65'}"
            << ""
            << "11.65"
            << "KES";
        // The price base is compared without regard to case: "kes" equals the base KES, so the
        // amount stays 11.65 although a rate for another currency is known.
        QTest::newRow("shilling price base in a shilling business")
            << "{'selling_raw':'11.65','backend_price_base':'kes'}"
            << "570"
            << "11.65"
            << "KES";
        QTest::newRow("missing price base is the base") << "{'selling_raw':'12'}"
                                                        << ""
                                                        << "12.00"
                                                        << "USD";
        // The amount is divided by the rate per base unit: 5700 / 570 = 10.00.
        QTest::newRow("another price base through its rate")
            << "{'selling_raw':5700,'backend_price_base':'SLSH'}"
            << "570"
            << "10.00"
            << "USD";
        // Without a known rate the picker's own rate is a fallback, but only because the picker
        // was showing the base currency: 5700 x 0.5 = 2850.00.
        QTest::newRow("no rate: the picker's own rate when it shows the base")
            << "{'selling_raw':5700,'backend_price_base':'SLSH','ui_currency':'usd',"
               "'fx_rate':0.5}"
            << ""
            << "2850.00"
            << "USD";
        // The same product without "ui_currency" gives no cost. Its fx_rate cannot be tied to the
        // base, and a blank price is preferred to a wrong one.
        QTest::newRow("no rate at all: no cost")
            << "{'selling_raw':5700,'backend_price_base':'SLSH','fx_rate':'0.5'}"
            << ""
            << ""
            << "USD";
        // Zero and negative amounts do not count as costs, so nothing is filled in.
        QTest::newRow("nothing positive") << "{'standing_raw':0,'price':'-3'}"
                                          << ""
                                          << ""
                                          << "USD";
    }
    void pickedCost()
    {
        QFETCH(QString, picked);
        QFETCH(QString, slshRate);
        QFETCH(QString, cost);
        QFETCH(QString, base);
        // The editor's conversion into the base: by the shilling's rate per base unit when known.
        const auto toBase = [&slshRate](Decimal amount,
                                        const QString &code) -> std::optional<Decimal> {
            if (code != QStringLiteral("SLSH") || slshRate.isEmpty()) return std::nullopt;
            return amount / *Decimal::parse(slshRate);
        };
        // No cost is compared as an empty string, which is how the data rows write it.
        const auto got = unitCostFromPicked(obj(picked), base, toBase);
        QCOMPARE(got ? got->fixed(2) : QString(), cost);
    }

    void unitLabel_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("label");
        // An empty product text stands for no product at all, which differs from a product that
        // has no units; both end in the label "Unit".
        QTest::newRow("no product") << ""
                                    << "Unit";
        // The unit marked as base is used even though another one comes first, and its name is
        // trimmed and put in capitals.
        QTest::newRow("base unit wins")
            << "{'units':[{'unit_name':'box'},{'unit_name':' pcs ','is_base':true}]}"
            << "PCS";
        // An inactive unit is skipped. A unit that does not say whether it is active counts as
        // active, and its code serves when it has no name.
        QTest::newRow("first active when no base")
            << "{'units':[{'unit_name':'crate','is_active':false},{'unit_code':'kg'}]}"
            << "KG";
        // Without a units list the product's own keys are used; the blank "uom" is passed over and
        // the next key is tried.
        QTest::newRow("product keys") << "{'uom':' ','unit_code':'ltr'}"
                                      << "LTR";
        QTest::newRow("nothing") << "{'units':[]}"
                                 << "Unit";
    }
    void unitLabel()
    {
        QFETCH(QString, product);
        QFETCH(QString, label);
        const std::optional<QJsonObject> p =
            product.isEmpty() ? std::nullopt : std::optional(obj(product));
        // The namespace has to be written out: inside this class the plain name finds the test
        // slot unitLabel() and hides the function being tested.
        QCOMPARE(services_usage_rules::unitLabel(p), label);
    }

    void rowsAndStatuses()
    {
        // Ids arrive here as texts and are still read as numbers. A comma in a quantity is a
        // thousands separator and never a decimal one, so "1,5" reads as 15; a line without a cost
        // counts as zero.
        const UsageRow row = rowFromLine(obj("{'id':'9','product':1,'qty':'1,5','service_item':"
                                             "'7','warehouse':4}"));
        QCOMPARE(row.lineId, std::optional<qint64>(9));
        QCOMPARE(row.service->value("id").toInteger(), 7);
        QCOMPARE(rowQty(row), d("15"));
        QCOMPARE(rowUnit(row), Decimal());
        // A line that gives no quantity is taken as 1, and one that names no service leaves the
        // row without a service, not with an empty one.
        QVERIFY(rowFromLine(obj("{'product':1}")).qty == QStringLiteral("1"));
        QVERIFY(!rowFromLine(obj("{'product':1}")).service);
        // A store known only by its id still needs a name to show, so one is made from the id.
        QCOMPARE(storeOfLines({obj("{'warehouse':4}")})->value("name").toString(),
                 QStringLiteral("Store #4"));
        // Statuses are matched without regard to case and by their beginning for pending ones.
        // "rejected" is shown as a draft, which goes with the editor letting a rejected usage be
        // approved.
        QCOMPARE(documentStatus(QStringLiteral("approved")), TilloraDocumentStatus::approved);
        QCOMPARE(documentStatus(QStringLiteral("PENDING_X")), TilloraDocumentStatus::pending);
        QCOMPARE(documentStatus(QStringLiteral("rejected")), TilloraDocumentStatus::draft);
        UsageRow typed;
        typed.product = QJsonObject{{"id", 1}};
        typed.qty = QStringLiteral("1,000");
        typed.unitCost = QStringLiteral("2");
        // The two checks read the typed text differently: rowInvalid takes "1,000", while the
        // check made before posting a row reports it under the quantity message.
        QVERIFY(!rowInvalid(typed, false));
        QCOMPARE(pendingRowProblem(typed, false),
                 std::optional<QString>(QStringLiteral("Quantity must be > 0 for all rows.")));
        const ServiceUsageLineDraft plain = lineDraft(typed, 1, 5, 4, false);
        // A row without a service leaves the key out of the request altogether; it does not send a
        // null.
        QVERIFY(!plain.toJson().contains("service_item"));
    }

    // ---- the document ----

    void createPanelThenDocument()
    {
        // The reply has a new id and no lines, which is enough for the editor to leave the create
        // panel and show an empty document.
        m_server.on("POST", "service-usages/",
                    FakeReply::json(201, j("{'id':8,'status':'DRAFT','lines':[]}")));
        ServicesTabExpenseNew *e = editor(std::nullopt, ServicesAccess::admin());
        QVERIFY(e);
        QVERIFY(e->createPanel()->isVisible());
        QVERIFY(!e->documentEditor()->isVisible());
        e->setSelectedCategoryId(3);
        // The spaces around the note are deliberate: the request must carry it trimmed.
        e->setUsageNote(QStringLiteral("  Wash bay  "));
        saveScreenshot(m_host.get(), QStringLiteral("services_product_expense_create"));
        waitForTask(e->createProductUsage());
        // Checks the request itself, not just the screen: the fixed title, the trimmed note, the
        // chosen category, the business, and a time in ISO form, recognised by its "T".
        const QJsonObject body =
            m_server.requestsTo("POST", "service-usages/").first().jsonObject();
        QCOMPARE(body.value("title").toString(), QStringLiteral("Product Expense"));
        QCOMPARE(body.value("note").toString(), QStringLiteral("Wash bay"));
        QCOMPARE(body.value("category").toInt(), 3);
        QCOMPARE(body.value("business").toInt(), 1);
        QVERIFY(body.value("performed_at").toString().contains(QLatin1Char('T')));
        QCOMPARE(toastText(), QStringLiteral("Product expense created. Add items now."));
        QTRY_VERIFY(e->documentEditor()->isVisible());
        QCOMPARE(e->documentEditor()->inputs().emptyItemsText,
                 QStringLiteral("No items added yet."));
        QVERIFY(bool(e->documentEditor()->inputs().onAddItem));
        // Even an admin cannot approve the draft at this point, since it has no lines yet.
        QVERIFY(!e->canApproveProductUsage());
    }

    // A usage create that got no answer is looked for before another is sent.
    void aCreateWithoutAnAnswer_data() { addArrivalRows(); }
    void aCreateWithoutAnAnswer()
    {
        QFETCH(bool, arrived);
        // The answer takes 3 seconds while the client below waits 0.8, so the create ends without
        // the app knowing whether the server took it.
        m_server.on("POST", "service-usages/",
                    FakeReply::json(201, j("{'id':8,'status':'DRAFT','lines':[]}")).delayed(3000));
        // Plays the server's list of usages. When the create is to have arrived, it returns the
        // very body that was posted, with an id added, so the editor can recognise its own usage
        // by its contents. Otherwise the list is empty.
        m_server.on("GET", "service-usages/", [this, arrived](const FakeRequest &) {
            QJsonArray held;
            const QList<FakeRequest> sent = m_server.requestsTo("POST", "service-usages/");
            if (arrived && !sent.isEmpty()) {
                QJsonObject usage = sent.first().jsonObject();
                usage.insert("id", 8);
                usage.insert("lines", QJsonArray());
                held << usage;
            }
            return FakeReply::json(200, QJsonDocument(held).toJson());
        });
        ServicesTabExpenseNew *e = editor(std::nullopt, ServicesAccess::admin());
        QVERIFY(e);
        e->setUsageNote(QStringLiteral("Wash bay"));
        {
            // The short deadline holds only inside these braces, so the second create below runs
            // with the ordinary one.
            const ShortDeadline deadline(800);
            waitForTask(e->createProductUsage(), 10000);
        }
        QVERIFY(!e->currentUsage());
        m_server.on("POST", "service-usages/",
                    FakeReply::json(201, j("{'id':9,'status':'DRAFT','lines':[]}")));
        // The second try first looks at the list. If usage 8 is there it is adopted and nothing
        // more is posted; if not, a new create is sent and answered with 9. The number of posts
        // shows that no duplicate is made.
        waitForTask(e->createProductUsage());
        QVERIFY(e->currentUsage());
        QCOMPARE(e->currentUsage()->value("id").toInt(), arrived ? 8 : 9);
        QCOMPARE(m_server.requestsTo("POST", "service-usages/").size(), arrived ? 1 : 2);
    }

    // A toast's kind is the outcome's: a refusal whose words hold "created" is an error.
    void productToastsFollowTheOutcome()
    {
        m_server.on("POST", "service-usages/",
                    FakeReply::json(400, j("{'detail':'A usage was already created today.'}")));
        ServicesTabExpenseNew *e = editor(std::nullopt, ServicesAccess::admin());
        QVERIFY(e);
        waitForTask(e->createProductUsage());
        QVERIFY(toastText().startsWith(QStringLiteral("Create failed: ")));
        QVERIFY(toastText().contains(QStringLiteral("created")));
        // The kind is compared apart from the text, because the text alone holds both "failed" and
        // "created".
        QCOMPARE(TilloraToasts::activeToast()->property("kind").toInt(),
                 int(TilloraMessageType::error));
        // The create panel stays up after a refusal, so what was entered can be corrected and sent
        // again.
        QVERIFY(e->createPanel()->isVisible());
    }

    // Stores that fail to load are a failure with Retry, never "No active stores found."
    void storesThatFailToLoadShowRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A success status with the wrong shape counts as a failure too: an object where a list
        // belongs must not be read as an empty list.
        QTest::newRow("an object for the list") << 200 << j("{'detail':'x'}");
        QTest::newRow("a server failure") << 500 << j("{'detail':'Server down'}");
        QTest::newRow("a page of HTML") << 500 << QByteArray("<html><body>Oops</body></html>");
    }
    void storesThatFailToLoadShowRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "inventory/warehouses/", reply(status, body));
        // The options are filled in here because editor() waits for a store to arrive, and in this
        // test none does at first.
        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.mode = ExpenseMode::products;
        o.access = ServicesAccess::admin();
        auto *e = host(new ServicesTabExpenseNew(o));
        QTRY_VERIFY(!e->warehousesError().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(e, "productExpenseStoresFailure");
        QVERIFY(failure && failure->isVisible());
        QVERIFY(!findByName<QWidget>(e, "productExpenseNoStores")->isVisible());
        // The good reply has to be in place before the click, since Retry asks at once. The same
        // panel is then checked again, so it must be hidden and not deleted.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, j("[{'id':4,'name':'Main'}]")));
        click(failure->retryButton());
        QTRY_COMPARE(e->warehouses().size(), 1);
        QVERIFY(!failure->isVisible());
    }

    // In a business whose base is the shilling, unit costs ("unit_cost_usd") are shilling amounts:
    // shown as they stand, a picked shilling cost kept as it is, and the line dialog's
    // "Registered" names the currency once.
    void shillingCostsInAShillingBusiness()
    {
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES']}")));
        // This route exists so that a needless conversion to the dollar would get an answer. The
        // loop at the end of the test proves that it is never asked for.
        m_server.on("GET", "payments/fxrates/latest/?base=KES&quote=USD",
                    FakeReply::json(200, j("{'rate':'0.0078125'}")));
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        QTRY_VERIFY(e->currencySettingsLoaded());
        QCOMPARE(e->baseCurrency(), QStringLiteral("KES"));
        // 4 at 2.5 gives KES 10.00, with no conversion in between. The new row is the last line
        // because the saved one comes before it.
        auto row = pendingRow(e, "4", "2.5");
        QCOMPARE(row->currency, QStringLiteral("KES"));
        e->appendUsageRow(row);
        const TilloraDocumentLine line = e->documentEditor()->inputs().lines.last();
        QCOMPARE(line.unitPriceText, QStringLiteral("KES 2.50"));
        QCOMPARE(line.totalText, QStringLiteral("KES 10.00"));

        m_picked = obj("{'line_type':'PRODUCT','product_id':2,'name':'Wax',"
                       "'product_last_purchase_cost':'11.65'}");
        auto picked = e->newUsageRow();
        // The picked cost has no price base, so it goes into the row as the same 11.65, already in
        // the business's currency.
        waitForTask(e->pickProductIntoRow(picked, false));
        QCOMPARE(picked->unitCost, QStringLiteral("11.65"));

        picked->qty = QStringLiteral("2");
        // 2 x 11.65 = 23.30, and the label names KES once although the editor currency and the
        // base are the same.
        UsageLineDialog dialog(e, picked, false, {"KES"}, QStringLiteral("KES"));
        QCOMPARE(dialog.nativeUnitText(), QStringLiteral("11.65"));
        QCOMPARE(findByName<QLabel>(&dialog, "usageLineRegistered")->text(),
                 QStringLiteral("KES 23.30"));
        // Typing the same price and accepting must leave 11.65 as it is. A trip through another
        // currency with rounding to two places could change it.
        dialog.typeUnitPrice(QStringLiteral("11.65"));
        dialog.done(QDialog::Accepted);
        QCOMPARE(picked->unitCost, QStringLiteral("11.65"));
        for (const FakeRequest &r : m_server.requestsTo("GET", "payments/fxrates/latest/"))
            QVERIFY(r.queryValue(QStringLiteral("quote")) != QStringLiteral("USD"));
    }

    void documentStates_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("approveShown");
        QTest::addColumn<bool>("approveEnabled");
        const QString draft = QString::fromLatin1(j(kDraft));
        QString approved = draft;
        // The replacement works on the JSON after its quotes are converted and includes them, so
        // only the status value can match. The lower case also checks that statuses are read
        // without regard to case.
        approved.replace(QStringLiteral("\"DRAFT\""), QStringLiteral("\"approved\""));
        QString rejected = draft;
        rejected.replace(QStringLiteral("\"DRAFT\""), QStringLiteral("\"rejected\""));
        const QStringList all{"services.usage.create", "services.usage.approve"};
        QTest::newRow("draft") << draft << all << false << true << true << true;
        // With only the approval permission the lines cannot be changed, and the Approve button is
        // shown but disabled.
        QTest::newRow("draft, view only")
            << draft << QStringList{"services.usage.approve"} << true << false << true << false;
        QTest::newRow("approved") << approved << all << true << false << false << false;
        // A rejected usage is not read-only, yet offers no adding or removing of lines; it can
        // still be approved.
        QTest::newRow("rejected: no line actions, approvable")
            << rejected << all << false << false << true << true;
    }
    void documentStates()
    {
        QFETCH(QString, usage);
        QFETCH(QStringList, codes);
        QFETCH(bool, readOnly);
        QFETCH(bool, canAdd);
        QFETCH(bool, approveShown);
        QFETCH(bool, approveEnabled);
        m_server.on("GET", "service-usages/5/", FakeReply::json(200, usage.toUtf8()));
        ServicesAccess access = ServicesAccess::fromPermissionCodes(
            QSet<QString>(codes.begin(), codes.end()), false, QStringLiteral("/admin"));
        ServicesTabExpenseNew *e = editor(5, access);
        QVERIFY(e);
        // The inputs are what the editor last handed to the document view. A missing callback
        // means the action is not offered, so testing the callback tests the button's presence.
        const TilloraDocumentEditorInputs &in = e->documentEditor()->inputs();
        QCOMPARE(in.readOnly, readOnly);
        QCOMPARE(bool(in.onAddItem), canAdd);
        QCOMPARE(bool(in.onRemoveLine), canAdd);
        QCOMPARE(in.lines.size(), 1);
        QCOMPARE(in.lines.first().name, QStringLiteral("Shampoo"));
        // 2 at 4.25 is 8.50. The store comes from the usage's line, and 10:22 must come through
        // without a time zone shift.
        QCOMPARE(in.lines.first().totalText, QStringLiteral("USD 8.50"));
        QCOMPARE(in.lines.first().unitText, QStringLiteral("BOTTLE"));
        QCOMPARE(e->selectedWarehouse()->value("name").toString(), QStringLiteral("Main"));
        QCOMPARE(e->performedAt().time().toString("HH:mm"), QStringLiteral("10:22"));
        const auto approve = std::find_if(
            in.footerActions.begin(), in.footerActions.end(),
            [](const TilloraDocumentAction &a) { return a.label == QStringLiteral("Approve"); });
        QCOMPARE(approve != in.footerActions.end(), approveShown);
        // The button is looked at only when it should be there; otherwise the iterator is the end
        // of the list and must not be dereferenced.
        if (approveShown) QCOMPARE(approve->isEnabled(), approveEnabled);
    }

    void aUsageThatFailsToLoad()
    {
        m_server.on("GET", "service-usages/77/",
                    FakeReply::json(404, j("{'detail':'Not found.'}")));
        // Built by hand because editor() would wait for a usage that never loads.
        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.mode = ExpenseMode::products;
        o.usageId = 77;
        o.access = ServicesAccess::admin();
        auto *e = host(new ServicesTabExpenseNew(o));
        QTRY_VERIFY(toastText().startsWith(QStringLiteral("Load failed: ")));
        // The busy state has to end after the failure too; then no usage is held and the create
        // panel is what remains.
        QTRY_VERIFY(!e->isSaving());
        QVERIFY(!e->currentUsage());
        QVERIFY(e->createPanel()->isVisible());
    }

    // The second of three rows fails: the first stays saved, a retry posts only the rest.
    void savingWithAFailureInTheMiddle()
    {
        // Counts posts over both saves. The first save posts rows a and b, and b is refused; the
        // second posts b and c. Hence 4 posts in all, with c not tried in the first save.
        std::atomic<int> posts{0};
        m_server.on("POST", "service-usage-lines/", [&posts](const FakeRequest &) {
            const int n = ++posts;
            if (n == 2) return FakeReply::json(400, j("{'detail':'Out of stock'}"));
            return FakeReply::json(201, QJsonObject{{"id", 100 + n}});
        });
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        auto a = pendingRow(e, "1", "2");
        auto b = pendingRow(e, "2", "3");
        auto c = pendingRow(e, "3", "4");
        e->appendUsageRow(a);
        e->appendUsageRow(b);
        e->appendUsageRow(c);
        QCOMPARE(e->pendingCount(), 3);
        QVERIFY(!waitForTask(e->saveProductsUsage()));
        QVERIFY(toastText().startsWith(QStringLiteral("Save failed: ")));
        // The first row keeps its new id 101 and is no longer pending, which is what stops the
        // retry from posting it twice.
        QVERIFY(a->saved);
        QCOMPARE(a->lineId, std::optional<qint64>(101));
        QVERIFY(!b->saved && !c->saved);
        QCOMPARE(e->pendingCount(), 2);
        QVERIFY(waitForTask(e->saveProductsUsage()));
        QCOMPARE(posts.load(), 4);
        QVERIFY(b->saved && c->saved);
        const auto sent = m_server.requestsTo("POST", "service-usage-lines/");
        // The third post is the retry of b. pendingRow sets no store, so the warehouse 4 in the
        // request comes from the document.
        QCOMPARE(sent.at(2).jsonObject().value("qty").toString(), QStringLiteral("2"));
        QCOMPARE(sent.at(2).jsonObject().value("warehouse").toInt(), 4);
        QCOMPARE(sent.at(2).jsonObject().value("usage").toInt(), 5);
        // The total covers the saved line and the three new ones: 8.50 + 1x2 + 2x3 + 3x4 = 28.50.
        QCOMPARE(e->usageTotal(), d("28.5"));
    }

    // A line post that got no answer is looked for in the usage before it is sent again.
    void aLineWithoutAnAnswer_data() { addArrivalRows(); }
    void aLineWithoutAnAnswer()
    {
        QFETCH(bool, arrived);
        // The answer comes long after the 0.8 second deadline below, so the first save fails
        // without knowing whether the line was stored.
        m_server.on("POST", "service-usage-lines/",
                    FakeReply::json(201, j("{'id':12}")).delayed(3000));
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        auto row = pendingRow(e, "1", "2");
        e->appendUsageRow(row);
        {
            const ShortDeadline deadline(800);
            QVERIFY(!waitForTask(e->saveProductsUsage(), 10000));
        }
        // An unanswered post must not mark the row as saved; it stays pending and the next save
        // takes it up.
        QVERIFY(!row->saved);
        if (arrived) {
            QString after = QString::fromLatin1(j(kDraft));
            after.replace(QStringLiteral("]}"),
                          QStringLiteral(",{\"id\":12,\"product\":2,\"qty\":\"1\"}]}"));
            m_server.on("GET", "service-usages/5/", FakeReply::json(200, after.toUtf8()));
        }
        m_server.on("POST", "service-usage-lines/", FakeReply::json(201, j("{'id':13}")));
        QVERIFY(waitForTask(e->saveProductsUsage()));
        QVERIFY(row->saved);
        QCOMPARE(row->lineId, std::optional<qint64>(arrived ? 12 : 13));
        QCOMPARE(m_server.requestsTo("POST", "service-usage-lines/").size(), arrived ? 1 : 2);
    }

    // While rows are posted, no line can be removed or shown in another currency.
    void lineActionsWaitWhileSaving()
    {
        // The delay keeps the save running long enough to look at the editor in the middle of it.
        m_server.on("POST", "service-usage-lines/",
                    FakeReply::json(201, j("{'id':40}")).delayed(400));
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        e->appendUsageRow(pendingRow(e, "1", "2"));
        // A QCoro task starts running when it is created, so the save is already under way here;
        // the handle is kept to wait for its end further down.
        auto saving = e->saveProductsUsage();
        QTRY_VERIFY(e->isSaving());
        const TilloraDocumentEditorInputs &in = e->documentEditor()->inputs();
        QVERIFY(!in.onRemoveLine);
        QVERIFY(!in.onChangeLineCurrency);
        QVERIFY(!in.onAddItem);
        // Calling the delete directly, past the missing button, must do nothing while rows are
        // being posted. Both rows are still there at the end: the saved line and the new one.
        waitForTask(e->confirmDeleteUsageLine(e->usageRows().first()->key));
        QVERIFY(waitForTask(std::move(saving)));
        QCOMPARE(e->usageRows().size(), 2);
        // The inputs are read again after the save, and the callbacks are back.
        QVERIFY(bool(e->documentEditor()->inputs().onRemoveLine));
    }

    void approvalWithPendingRows_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved, then approved") << false;
        QTest::newRow("the save fails: not approved") << true;
    }
    void approvalWithPendingRows()
    {
        QFETCH(bool, saveFails);
        m_server.on("POST", "service-usage-lines/",
                    saveFails ? FakeReply::json(500, j("{'detail':'Boom'}"))
                              : FakeReply::json(201, j("{'id':60}")));
        m_server.on("POST", "service-usages/5/approve/",
                    FakeReply::json(200, j("{'id':5,'status':'APPROVED','lines':[]}")));
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        e->appendUsageRow(pendingRow(e, "1", "2"));
        e->appendUsageRow(pendingRow(e, "2", "2"));
        // Keeps the question's text from the confirmation, then accepts it. The responder is set
        // before approving because the dialog opens within that call.
        QString asked;
        DialogResponder::Scope yes([&asked](QDialog *dialog) {
            for (QLabel *l : dialog->findChildren<QLabel *>())
                if (widgetText(l).contains(QStringLiteral("item(s)"))) asked = widgetText(l);
            dialog->accept();
        });
        waitForTask(e->approveProductUsage());
        QCOMPARE(asked, QStringLiteral(
                            "2 item(s) have unsaved changes. Save them and approve this expense?"));
        // The approve request itself is checked, not just the status shown: after a failed save it
        // must not be sent at all, or the usage would be approved without its pending rows.
        const bool approved = !m_server.requestsTo("POST", "service-usages/5/approve/").isEmpty();
        QCOMPARE(approved, !saveFails);
        QCOMPARE(e->isApproved(), !saveFails);
        if (!saveFails) {
            QCOMPARE(toastText(), QStringLiteral("Product expense approved."));
            // An approved document keeps a single footer action, since saving and approving no
            // longer apply.
            QCOMPARE(e->documentEditor()->inputs().footerActions.size(), 1);
        }
    }

    // A create reply without an id: the usage read back names the new line, so its update
    // goes to that line; without one, nothing is claimed as sent.
    void aCreateReplyWithoutLineIds_data()
    {
        QTest::addColumn<bool>("readBackNamesIt");
        QTest::newRow("the usage read back names the line") << true;
        QTest::newRow("no line to take") << false;
    }
    void aCreateReplyWithoutLineIds()
    {
        QFETCH(bool, readBackNamesIt);
        // The server accepts the line but does not say which id it gave it.
        m_server.on("POST", "service-usage-lines/", FakeReply::json(201, j("{}")));
        m_server.on("PATCH", "service-usage-lines/12/",
                    FakeReply::json(200, j("{'id':12,'product':2,'product_name':'P2','qty':'5',"
                                           "'unit_cost_usd':'2.00'}")));
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        if (readBackNamesIt) {
            QString after = QString::fromLatin1(j(kDraft));
            after.replace(QStringLiteral("]}"),
                          QStringLiteral(",{\"id\":12,\"product\":2,\"qty\":\"1\"}]}"));
            m_server.on("GET", "service-usages/5/", FakeReply::json(200, after.toUtf8()));
        }
        auto row = pendingRow(e, "1", "2");
        e->appendUsageRow(row);
        QVERIFY(waitForTask(e->saveProductsUsage()));
        // The row counts as saved either way, since the server did accept it; posting it again
        // would make a second line. Only its id may stay unknown.
        QVERIFY(row->saved);
        QCOMPARE(row->lineId, readBackNamesIt ? std::optional<qint64>(12) : std::nullopt);
        row->qty = QStringLiteral("5");
        // With id 12 known, the change goes to that line as one PATCH. With none, the update
        // reports failure and sends nothing, so the user is not told of a change the server never
        // saw.
        const bool updated = waitForTask(e->updateSavedUsageLine(row->key));
        QCOMPARE(updated, readBackNamesIt);
        QCOMPARE(m_server.requestsTo("PATCH", "service-usage-lines/12/").size(),
                 readBackNamesIt ? 1 : 0);
        QCOMPARE(toastText().startsWith(QStringLiteral("Line update failed")), !readBackNamesIt);
        if (!readBackNamesIt) {
            // Deleting follows the same rule: without an id the server cannot be told which line
            // to drop, so the row stays in the document after the failure toast.
            DialogResponder::Scope yes([](QDialog *dialog) { dialog->accept(); });
            waitForTask(e->confirmDeleteUsageLine(row->key));
            QVERIFY(toastText().startsWith(QStringLiteral("Delete failed")));
            QVERIFY(e->usageRow(row->key));
        }
    }

    void deletingAndLineCurrency()
    {
        m_server.on("DELETE", "service-usage-lines/11/", FakeReply::empty(204));
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        const int saved = e->usageRows().first()->key;
        // The rate loads on its own after the editor is ready; the change of currency below needs
        // it to be known.
        QTRY_VERIFY(e->knownRate(QStringLiteral("SLSH")).has_value());
        // The code is trimmed and put in capitals. Only the display changes: 4.25 x 8500 is shown
        // as SLSH 36,125, with no decimals.
        waitForTask(e->changeProductUsageLineCurrency(saved, QStringLiteral(" slsh ")));
        QCOMPARE(e->documentEditor()->inputs().lines.first().unitPriceText,
                 QStringLiteral("SLSH 36,125"));
        auto fresh = pendingRow(e, "1", "1");
        e->appendUsageRow(fresh);
        DialogResponder::Scope yes([](QDialog *dialog) { dialog->accept(); });
        waitForTask(e->confirmDeleteUsageLine(fresh->key));
        QCOMPARE(toastText(), QStringLiteral("Line deleted."));
        waitForTask(e->confirmDeleteUsageLine(saved));
        QCOMPARE(m_server.requestsTo("DELETE", "service-usage-lines/11/").size(), 1);
        QVERIFY(e->usageRows().isEmpty());
    }

    // ---- the line dialog ----

    void lineDialogConversions_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("reopened");
        // What is stored is the base amount rounded to two places: 10000 / 8500 = 1.176, kept as
        // 1.18. Opening the line again converts that back, 1.18 x 8500 = 10,030, so the typed
        // figure does not return exactly.
        QTest::newRow("SLSH at 8,500") << "SLSH"
                                       << "10000"
                                       << "1.18"
                                       << "10,030";
        // In the base currency nothing is converted, but the price is still rounded to two places,
        // 12.345 to 12.35.
        QTest::newRow("base as typed") << "USD"
                                       << "12.345"
                                       << "12.35"
                                       << "12.35";
        // An empty price is stored as empty and not as zero, although the reopened dialog shows 0.
        QTest::newRow("nothing typed") << "SLSH"
                                       << ""
                                       << ""
                                       << "0";
    }
    void lineDialogConversions()
    {
        QFETCH(QString, currency);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, reopened);
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        QTRY_VERIFY(e->knownRate(QStringLiteral("SLSH")).has_value());
        auto row = pendingRow(e, "1", "");
        {
            // The first dialog is closed and destroyed before the second opens on the same row, so
            // the second can show only what was stored in the row.
            UsageLineDialog dialog(e, row, true, {"USD", "SLSH"}, currency);
            dialog.typeUnitPrice(typed);
            dialog.done(QDialog::Accepted);
        }
        QCOMPARE(row->unitCost, stored);
        UsageLineDialog again(e, row, false, {"USD", "SLSH"}, currency);
        QCOMPARE(again.nativeUnitText(), reopened.isEmpty() ? QString() : reopened);
    }

    // The line dialog, its keypad open, fits the window at 420, 800 and 1400 px in both
    // appearances: never taller than an 800 px window, the rest of it scrolled to.
    void lineDialogFits_data() { addFitRows(); }
    void lineDialogFits()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        auto *dialog = openLineDialog({width, 800}, true);
        QVERIFY(dialog);
        // The height of 800 is the window's; the check runs with the dialog already on screen and
        // its keypad open.
        checkFits(dialog, QStringLiteral("services_usage_line_dialog"), width, 800, dark);
        delete dialog;
    }

    // Opened in light, the line dialog with its keypad, its pickers (one missing its product)
    // and its currency choice follows a switch to dark and back.
    void lineDialogFollowsThemeSwitch()
    {
        useAppearance(false);
        // Opened without a product so that the picker's marked state is painted as well and has to
        // change its colours too.
        auto *dialog = openLineDialog({800, 800}, false);
        QVERIFY(dialog);
        checkFollowsTheme(dialog, QStringLiteral("services_usage_line_dialog"));
        useAppearance(false);
        delete dialog;
    }

    // The three amounts stand side by side in a wide window and one above the other below
    // 520 px, also when the window changes size while the dialog is open; a missing product
    // is named in the picker box.
    void lineDialogAmountsFollowTheWindow()
    {
        auto *dialog = openLineDialog({800, 800}, false);
        QVERIFY(dialog);
        auto *qty = findByName<QLineEdit>(dialog, QStringLiteral("usageLineQty"));
        auto *total = findByName<QLineEdit>(dialog, QStringLiteral("usageLineTotal"));
        QVERIFY(qty && total);
        // Gives positions within the dialog, since the fields may sit in different containers and
        // their own y values could not be compared.
        const auto top = [dialog](QWidget *w) { return w->mapTo(dialog, QPoint(0, 0)).y(); };
        // The layout settles through events, so positions are polled and not read once.
        QTRY_COMPARE(top(qty), top(total));
        QCOMPARE(findByName<QLabel>(dialog, QStringLiteral("usageLineProductValue"))->text(),
                 QStringLiteral("Select product"));
        m_host->resize(420, 800);
        // Being lower is not enough: the total has to start below the bottom edge of the quantity,
        // so a small misalignment does not pass as stacking.
        QTRY_VERIFY(top(total) > top(qty) + qty->height());
        m_host->resize(800, 800);
        QTRY_COMPARE(top(qty), top(total));
        delete dialog;
    }

    void lineDialogKeysAndCurrency()
    {
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        QTRY_VERIFY(e->knownRate(QStringLiteral("SLSH")).has_value());
        auto row = pendingRow(e, "1", "2.00");
        UsageLineDialog dialog(e, row, true, {"USD", "SLSH"}, QStringLiteral("USD"));
        // The quantity field is active and fresh when the dialog opens, so 3 replaces the 1, and
        // the total follows: 3 x 2.00 = 6.00.
        for (const char *key : {"3"})
            dialog.pressKey(QString::fromLatin1(key));
        QCOMPARE(row->qty, QStringLiteral("3"));
        QCOMPARE(dialog.nativeTotalText(), QStringLiteral("6.00"));
        // Typing a total works backwards to the unit price and leaves the quantity alone: 90 / 3 =
        // 30.00.
        dialog.setActiveField(UsageField::total);
        for (const char *key : {"9", "0"})
            dialog.pressKey(QString::fromLatin1(key));
        QCOMPARE(row->unitCost, QStringLiteral("30.00"));
        // Switching the currency converts what is shown, 30 x 8500 = 255,000.
        waitForTask(dialog.changeEditorCurrency(QStringLiteral("SLSH")));
        QCOMPARE(dialog.editorCurrency(), QStringLiteral("SLSH"));
        QCOMPARE(dialog.nativeUnitText(), QStringLiteral("255,000"));
        // From here no rate can be fetched. A change to EUR must then be refused as a whole: the
        // currency stays SLSH and the toast says what is needed.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(404, j("{}")));
        waitForTask(dialog.changeEditorCurrency(QStringLiteral("EUR")));
        QCOMPARE(dialog.editorCurrency(), QStringLiteral("SLSH"));
        QCOMPARE(toastText(), QStringLiteral("FX rate is required for EUR."));
        dialog.show();
        dialog.resize(560, 860);
        saveScreenshot(&dialog, QStringLiteral("services_usage_line_dialog_light"));
    }

    // Cancelling a new row adds nothing; closing a saved row's dialog puts it back.
    void cancelAndCloseRestore()
    {
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin());
        QVERIFY(e);
        m_picked = obj("{'line_type':'PRODUCT','product_id':2,'name':'Brush','selling_raw':'3'}");
        DialogResponder::Scope cancel([](QDialog *dialog) { dialog->reject(); });
        // Called without a row, so a new one is made for the picked product. Its line dialog is
        // cancelled by the responder, and the row must neither stay in the document nor be posted.
        waitForTask(e->pickProductIntoRow(nullptr, true));
        QCOMPARE(e->usageRows().size(), 1);
        QVERIFY(m_server.requestsTo("POST", "service-usage-lines/").isEmpty());
        auto saved = e->usageRows().first();
        // Changes the row while its dialog is open, the way typing does, and then closes the
        // dialog without accepting.
        DialogResponder::Scope typeAndClose([saved](QDialog *dialog) {
            saved->qty = QStringLiteral("99");
            dialog->reject();
        });
        QVERIFY(!waitForTask(e->openUsageLineDialog(saved, false)));
        // The quantity is back to the saved 2 and no PATCH was sent, so closing leaves no trace on
        // the row or on the server.
        QCOMPARE(saved->qty, QStringLiteral("2"));
        QVERIFY(m_server.requestsTo("PATCH", "service-usage-lines/11/").isEmpty());
    }

    void documentScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("wide light")
            << false << QSize(1500, 820) << "services_product_expense_wide_light";
        QTest::newRow("narrow dark")
            << true << QSize(640, 900) << "services_product_expense_narrow_dark";
    }
    void documentScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        useAppearance(dark);
        ServicesTabExpenseNew *e = editor(5, ServicesAccess::admin(), size);
        QVERIFY(e);
        QTRY_VERIFY(e->knownRate(QStringLiteral("SLSH")).has_value());
        auto row = pendingRow(e, "3", "1.50");
        row->note = QStringLiteral("spare");
        e->appendUsageRow(row);
        e->refreshProducts();
        QTest::qWait(200);
        // The side rail appears from a window width of 1440, so the 1500 px row has it and the 640
        // px row does not.
        QCOMPARE(e->documentEditor()->showsSideRail(), size.width() >= 1440);
        saveScreenshot(m_host.get(), name);
    }

    // ---- the dashboard ----

    void dashboardRules()
    {
        using namespace services_dashboard;
        // Commas are dropped before parsing, and what is no number, a boolean included, counts as
        // zero.
        QCOMPARE(num(QJsonValue("1,234.5")), d("1234.5"));
        QCOMPARE(num(QJsonValue("abc")), Decimal());
        QCOMPARE(num(QJsonValue(true)), Decimal());
        // Both entries are kept, even the one that is not an object, so positions in the list do
        // not shift.
        QCOMPARE(asListOfMap(QJsonArray{1, QJsonObject{{"a", 1}}}).size(), 2);
        QCOMPARE(scaleOf({0, -3}).max, 1.0);
        QCOMPARE(scaleOf({-50, 10}).min, -60.0);
        QCOMPARE(scaleOf({100}).max, 120.0);
        QCOMPARE(scaleOf({100}).gridStep(), 30.0);
        // Axis texts round to whole thousands, millions or billions, with halves going away from
        // zero: 1500 is 2K and -2,500,000 is -3M. Below a thousand the number stands as it is.
        QCOMPARE(axisText(1500), QStringLiteral("2K"));
        QCOMPARE(axisText(-2500000), QStringLiteral("-3M"));
        QCOMPARE(axisText(3e9), QStringLiteral("3B"));
        QCOMPARE(axisText(999), QStringLiteral("999"));
        // Nine points get every third label. With no points the step is still 1, so it can be used
        // as a divisor or loop step.
        QCOMPARE(labelEvery(9), 3);
        QCOMPARE(labelEvery(0), 1);
        // The year is cut from a full date, while a period that is already short is left alone;
        // long service names are cut to 7 letters.
        QCOMPARE(periodLabel(QStringLiteral("2026-12-05")), QStringLiteral("12-05"));
        QCOMPARE(periodLabel(QStringLiteral("12-05")), QStringLiteral("12-05"));
        QCOMPARE(serviceLabel(QStringLiteral("Generatorhire")), QStringLiteral("Generat"));
        QCOMPARE(shareText(d("25"), d("100")), QStringLiteral("25%"));
    }

    void dashboardReader_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("tableRows");
        // One figure, even a zero, makes the reply a real record: the missing ones read as zero
        // and each empty part shows its own text.
        QTest::newRow("a month of zeros") << "{'kpis':{'revenue_usd':0}}"
                                          << QStringList{"0 service sale lines",
                                                         "0.00% margin",
                                                         "0 active services",
                                                         "No trend data",
                                                         "No expenses",
                                                         "No service data",
                                                         "No services found for this range."}
                                          << 0;
        // The margin 12.345 is shown with two decimals as 12.35%, and the two kinds of expenses
        // add up to 25 + 75 = 100.00.
        QTest::newRow("numbers as texts")
            << "{'kpis':{'revenue_usd':'1,500','profit_usd':'-20','profit_margin_pct':'12.345',"
               "'usages':'1,204'},'summary':{'sale_line_count':'3'},"
               "'expense_split':{'auto_usd':'25','money_usd':75}}"
            << QStringList{"3 service sale lines", "12.35% margin", "1,204", "Total 100.00$"} << 0;
        QString eight = QStringLiteral("{'by_service':[");
        for (int i = 1; i <= 8; ++i)
            eight += QStringLiteral("%1{'service':'Service %2','revenue_usd':%3,"
                                    "'margin_pct':12.345}")
                         .arg(i > 1 ? "," : "")
                         .arg(i)
                         .arg(i * 10);
        // The ninth service has neither a name nor a margin, and its row still counts. In the
        // table the same 12.345 has one decimal, 12.3%, unlike on the card.
        eight += QStringLiteral(",{'revenue_usd':1}]}");
        QTest::newRow("nine services") << eight << QStringList{"12.3%", "-"} << 9;
    }
    void dashboardReader()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, shown);
        QFETCH(int, tableRows);
        m_server.on("GET", "dashboard/overview/", FakeReply::json(200, j(reply.toUtf8())));
        auto *dash = host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()));
        QTRY_VERIFY(dash->loadCount() == 1 && !dash->isLoading());
        // Amounts depend on the currency settings, which load apart from the dashboard's own data,
        // so both have to be in before any text is compared.
        QTRY_VERIFY(ServicesCurrency::of(dash).loaded);
        QTest::qWait(50);
        for (const QString &text : shown) {
            bool found = showsText(dash, text);
            // Table cells are painted from the model and are no widgets of their own, so a text
            // not found among the widgets is looked for in the tables' data.
            if (!found)
                for (QTableView *t : dash->findChildren<QTableView *>())
                    for (int r = 0; r < t->model()->rowCount() && !found; ++r)
                        for (int c = 0; c < t->model()->columnCount() && !found; ++c)
                            found = t->model()->index(r, c).data().toString() == text;
            QVERIFY2(found, qPrintable(text));
        }
        auto *table = dash->findChild<QTableView *>(QStringLiteral("servicesDashboardTable"));
        // With no services there may be no table at all, which counts as zero rows.
        QCOMPARE(table ? table->model()->rowCount() : 0, tableRows);
        const QString request =
            m_server.requestsTo("GET", "dashboard/overview/").first().header("X-Business-Id");
        QCOMPARE(request, QStringLiteral("1"));
    }

    // "Apply filters" always asks a custom range; "Reset" the current month; a slow older
    // reply never replaces a newer one.
    void dashboardFiltersAndOverlaps()
    {
        // Numbers the requests. The first is the load on opening, the second the custom filter,
        // whose reply is held back for 500 ms, and the third the reset, which overtakes it.
        std::atomic<int> calls{0};
        m_server.on("GET", "dashboard/overview/", [&calls](const FakeRequest &) {
            const int n = ++calls;
            if (n == 2) return FakeReply::json(200, j("{'kpis':{'usages':2}}")).delayed(500);
            return FakeReply::json(200, QJsonObject{{"kpis", QJsonObject{{"usages", n}}}});
        });
        auto *dash = host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()));
        QTRY_VERIFY(calls.load() == 1 && !dash->isLoading());
        const QUrlQuery first = m_server.requestsTo("GET", "dashboard/overview/").first().query;
        QCOMPARE(first.queryItemValue("month"), QDate::currentDate().toString("yyyy-MM"));
        QCOMPARE(first.queryItemValue("group"), QStringLiteral("day"));
        const auto [start, end] = dash->query().currentRange();
        // The range passed is the current month's own, so the test shows that applying filters
        // sends from and to even when they match the month.
        dash->applyFilters(start, end, QStringLiteral("week"), false);
        // Waits only until the server has the second request, so the reset starts while its reply
        // is still outstanding.
        QTRY_VERIFY(calls.load() == 2);
        dash->resetToThisMonth();
        QTRY_VERIFY(calls.load() == 3 && !dash->isLoading());
        // Long enough for the 500 ms reply to arrive. The data must still be that of request 3.
        QTest::qWait(700);
        QCOMPARE(dash->data().value("kpis").toObject().value("usages").toInt(), 3);
        const auto asked = m_server.requestsTo("GET", "dashboard/overview/");
        QCOMPARE(asked.at(1).queryValue("from"), start.toString("yyyy-MM-dd"));
        QCOMPARE(asked.at(1).queryValue("to"), end.toString("yyyy-MM-dd"));
        QVERIFY(!asked.at(1).hasQuery("month"));
        // Follows the last argument of applyFilters above.
        QCOMPARE(asked.at(1).queryValue("include_unassigned"), QStringLiteral("false"));
        // The reset also drops the weekly grouping and goes back to days.
        QCOMPARE(asked.at(2).queryValue("group"), QStringLiteral("day"));
        QVERIFY(asked.at(2).hasQuery("month"));
    }

    // A KES business's month: its key figures read whole in a narrow window, and the
    // dashboard's buttons stand clear of the chart and the table of its many services.
    void dashboardOfAKesBusinessFits_data() { addFitRows(); }
    void dashboardOfAKesBusinessFits()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES'],"
                                           "'currency_symbols':{'KES':'KSh'}}")));
        // Fourteen services make the table long enough for the body to scroll in the 860 px
        // window; each has revenue 100 + i, expenses 12 and profit 88 + i.
        QString services;
        for (int i = 0; i < 14; ++i)
            services += QStringLiteral("%1{'service':'Service %2','revenue_usd':%3,"
                                       "'expenses_usd':12,'profit_usd':%4,'margin_pct':50,"
                                       "'usages':2}")
                            .arg(i ? "," : "")
                            .arg(i + 1)
                            .arg(100 + i)
                            .arg(88 + i);
        const QString reply =
            QStringLiteral("{'kpis':{'revenue_usd':'3,129.62','expenses_usd':'1,244.90',"
                           "'profit_usd':'1,884.72','profit_margin_pct':60.2,'usages':28},"
                           "'summary':{'sale_line_count':31,'active_services':14},"
                           "'trend':[{'period':'2026-12-01','revenue_usd':300,'expenses_usd':90,"
                           "'profit_usd':210},{'period':'2026-12-02','revenue_usd':420,"
                           "'expenses_usd':100,'profit_usd':320}],'by_service':[%1]}")
                .arg(services);
        m_server.on("GET", "dashboard/overview/", FakeReply::json(200, j(reply.toUtf8())));
        auto *dash =
            host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()), {width, 860});
        QTRY_VERIFY(dash->loadCount() == 1 && !dash->isLoading());
        QTRY_VERIFY(ServicesCurrency::of(dash).loaded);
        checkFits(m_host.get(), QStringLiteral("services_dashboard_kes"), width, 860, dark);
        // The first text of each pair completes the label's object name; the second is the whole
        // figure with the symbol from the settings placed after it.
        const QList<QPair<QString, QString>> figures{
            {"Revenue", "3,129.62KSh"}, {"Expenses", "1,244.90KSh"}, {"Profit", "1,884.72KSh"}};
        for (const auto &[name, figure] : figures) {
            const auto *value =
                dash->findChild<QLabel *>(QStringLiteral("servicesKpiValue") + name);
            QVERIFY(value);
            QCOMPARE(value->text(), figure);
            // A label's text can be complete while its painting is cut, so the width of the text
            // is measured against the room the label has.
            QVERIFY2(QFontMetrics(value->font()).horizontalAdvance(figure) <=
                         value->contentsRect().width(),
                     qPrintable(name + QStringLiteral(" is cut")));
        }
        // The buttons stand beside the scrolled body, never over it.
        if (const auto *actions = dash->findChild<QWidget *>("servicesDashboardActions")) {
            const auto *scroll = dash->findChild<QScrollArea *>("servicesDashboardScroll");
            QVERIFY(scroll);
            // Both rectangles are brought into the dashboard's coordinates before they are
            // compared. The viewport is used, since the content inside it is larger and moves.
            const QRect body(scroll->viewport()->mapTo(dash, QPoint()), scroll->viewport()->size());
            const QRect bar(actions->mapTo(dash, QPoint()), actions->size());
            QVERIFY2(!body.intersects(bar), "the buttons cover the body");
        }
    }

    void dashboardFits_data() { addFitRows(); }
    void dashboardFits()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "dashboard/overview/",
                    FakeReply::json(200, j(richDashboardReply().toUtf8())));
        // The full reply is used so that the charts, the expense split and the service table are
        // laid out, not the short texts of an empty month.
        auto *dash =
            host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()), {width, 860});
        QTRY_VERIFY(dash->loadCount() == 1 && !dash->isLoading());
        QTRY_VERIFY(ServicesCurrency::of(dash).loaded);
        checkFits(m_host.get(), QStringLiteral("services_dashboard"), width, 860, dark);
    }

    void dashboardStatesAndScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("wide light") << false << QSize(1280, 860) << "services_dashboard_wide_light";
        QTest::newRow("wide dark") << true << QSize(1280, 860) << "services_dashboard_wide_dark";
        QTest::newRow("compact light")
            << false << QSize(600, 1500) << "services_dashboard_compact_light";
        QTest::newRow("compact dark")
            << true << QSize(600, 1500) << "services_dashboard_compact_dark";
    }
    void dashboardStatesAndScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        useAppearance(dark);
        const QString reply = richDashboardReply();
        m_server.on("GET", "dashboard/overview/", FakeReply::json(200, j(reply.toUtf8())));
        auto *dash = host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()), size);
        QTRY_VERIFY(dash->loadCount() == 1 && !dash->isLoading());
        QTRY_VERIFY(ServicesCurrency::of(dash).loaded);
        QTest::qWait(400);
        // From 780 px the buttons stand in their own bar; below that the bar is not built and a
        // "Filters" entry takes its place, so exactly one of the two must be there.
        const bool wide = size.width() >= 780;
        QCOMPARE(dash->findChild<QWidget *>(QStringLiteral("servicesDashboardActions")) != nullptr,
                 wide);
        QCOMPARE(showsText(dash, QStringLiteral("Filters")), !wide);
        saveScreenshot(m_host.get(), name);
    }

    // A theme switch while the dashboard is open paints it in the new theme, and back.
    void dashboardFollowsThemeSwitch()
    {
        useAppearance(false);
        m_server.on("GET", "dashboard/overview/",
                    FakeReply::json(200, j(richDashboardReply().toUtf8())));
        auto *dash =
            host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()), QSize(1280, 860));
        QTRY_VERIFY(dash->loadCount() == 1 && !dash->isLoading());
        QTRY_VERIFY(ServicesCurrency::of(dash).loaded);
        // The share of the dashboard painted near white.
        const auto lightShare = [dash] {
            // Paints the widget into an image and samples every fourth pixel both ways, which is
            // plenty for a share. The divisor can be one row or column too large: 860 rows give
            // 215 samples but count as 216, a difference far smaller than the limits used below.
            const QImage shot = dash->grab().toImage();
            qsizetype light = 0;
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4)
                    if (shot.pixelColor(x, y).lightnessF() > 0.9) ++light;
            return double(light) / double((shot.height() / 4 + 1) * (shot.width() / 4 + 1));
        };
        QTRY_VERIFY(showsText(dash, QStringLiteral("Revenue")));
        QTRY_VERIFY(lightShare() > 0.5);
        // The charts grow in when the page is built, and only then.
        const auto animatedCharts = [dash] {
            // Returns the number of charts and how many of them are set to animate. Charts are
            // recognised by class name among the scene items; toGraphicsObject() gives null for
            // plain items, which are skipped.
            int animated = 0;
            int charts = 0;
            for (QGraphicsView *view : dash->findChildren<QGraphicsView *>()) {
                if (!view->scene()) continue;
                for (QGraphicsItem *item : view->scene()->items()) {
                    QGraphicsObject *chart = item->toGraphicsObject();
                    if (!chart || !chart->inherits("QChart")) continue;
                    ++charts;
                    if (chart->property("animationOptions").toInt() != 0) ++animated;
                }
            }
            return std::pair{charts, animated};
        };
        // The count is checked first: with no charts found, the comparison of the two numbers
        // would hold for nothing.
        QVERIFY(animatedCharts().first >= 3);
        QCOMPARE(animatedCharts().second, animatedCharts().first);
        useAppearance(true);
        // The switch is followed through events, so the share is polled; on failure the last
        // measured share is printed.
        QTRY_VERIFY2(lightShare() < 0.1, qPrintable(QString::number(lightShare())));
        QVERIFY(animatedCharts().first >= 3);
        // The charts built again for the new theme have their animation options at 0, so a switch
        // does not replay the opening animation.
        QCOMPARE(animatedCharts().second, 0);
        // Still the dashboard, in the dark theme.
        QTRY_VERIFY(showsText(dash, QStringLiteral("Revenue")));
        QVERIFY(dash->findChild<QTableView *>(QStringLiteral("servicesDashboardTable")));
        saveScreenshot(m_host.get(), QStringLiteral("services_dashboard_switched_dark"));
        // Going back covers the other direction: colours set once for dark would keep the
        // dashboard dark here.
        useAppearance(false);
        QTRY_VERIFY(lightShare() > 0.5);
        QTRY_VERIFY(showsText(dash, QStringLiteral("Revenue")));
    }

    // The key figure cards: 4 in a row from 980 px of grid, 2 below, each card the shape of its
    // column count; a page resized within one band finds its columns again.
    void dashboardCardsFollowTheirWidth_data()
    {
        // The window opens at "start" and is then resized to "width"; the two are equal in rows
        // without a resize. The ratio is a card's width divided by its height.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("ratio");
        QTest::newRow("compact") << 600 << 600 << 2 << 1.75;
        QTest::newRow("narrow band") << 750 << 750 << 2 << 1.55;
        QTest::newRow("wide, under 980 of grid") << 900 << 900 << 2 << 1.55;
        QTest::newRow("wide") << 1280 << 1280 << 4 << 2.35;
        // Ends at the same 900 px as the row above but gets there from 1280, so the cards have to
        // give up four columns without the page being built anew by a load.
        QTest::newRow("wide resized narrower") << 1280 << 900 << 2 << 1.55;
    }
    void dashboardCardsFollowTheirWidth()
    {
        QFETCH(int, start);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(double, ratio);
        m_server.on(
            "GET", "dashboard/overview/",
            FakeReply::json(200, j("{'kpis':{'revenue_usd':'123456789012.5','usages':3},"
                                   "'summary':{'sale_line_count':4,'active_services':2}}")));
        auto *dash =
            host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()), QSize(start, 900));
        QTRY_VERIFY(dash->loadCount() == 1 && !dash->isLoading());
        QTRY_VERIFY(ServicesCurrency::of(dash).loaded);
        // The resize comes after the load, when the cards already exist and must rearrange
        // themselves.
        if (width != start) m_host->resize(width, 900);
        QTest::qWait(100);
        QList<QWidget *> cards;
        for (const char *name : {"Revenue", "Expenses", "Profit", "Usages"})
            cards << dash->findChild<QWidget *>(QStringLiteral("servicesKpi") + name);
        for (QWidget *card : cards)
            QVERIFY(card && card->isVisible());
        // Cards at the same height as the first one are in its row, so their number is the number
        // of columns.
        int inFirstRow = 0;
        for (QWidget *card : cards)
            if (card->y() == cards.first()->y()) ++inFirstRow;
        QCOMPARE(inFirstRow, columns);
        const QWidget *first = cards.first();
        // The small tolerance allows for sizes rounded to whole pixels; the message gives the real
        // size when the shape is wrong.
        QVERIFY2(qAbs(double(first->width()) / first->height() - ratio) < 0.05,
                 qPrintable(QStringLiteral("%1x%2").arg(first->width()).arg(first->height())));
        // A long value keeps one line inside its card: in smaller type, and where even that is
        // too wide, cut with an ellipsis and whole in its tooltip.
        auto *value = dash->findChild<QLabel *>(QStringLiteral("servicesKpiValueRevenue"));
        QVERIFY(value->geometry().right() <= first->width());
        QVERIFY(QFontMetrics(value->font()).horizontalAdvance(value->text()) <=
                value->contentsRect().width());
        // A tooltip may be present only once the type has been made smaller, so a value that fits
        // at full size carries none.
        QVERIFY(value->font().pixelSize() < 19 || value->toolTip().isEmpty());
        if (value->text().endsWith(QChar(0x2026)))
            QCOMPARE(value->toolTip(), QStringLiteral("123,456,789,012.50$"));
        if (width == start && width == 750)
            saveScreenshot(m_host.get(), QStringLiteral("services_dashboard_750"));
    }

    // A dashboard reply that is no record is a failure with Retry, never a month of zeros.
    void dashboardUnreadableReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list for the record") << 200 << j("[{'kpis':{'revenue_usd':5}}]");
        QTest::newRow("a page of HTML") << 500 << QByteArray("<html><body>Oops</body></html>");
        // Unlike a month of zeros, a reply with no figure at all says nothing about the month, so
        // it is treated as unreadable; the next row does the same with keys that are present but
        // null.
        QTest::newRow("no figures") << 200 << j("{}");
        QTest::newRow("every figure null")
            << 200
            << j("{'kpis':{'revenue_usd':null,'profit_usd':null},'summary':null,"
                 "'trend':[],'by_service':[{'service_name':null,'revenue_usd':null}]}");
        // Cut off inside a text, so it does not parse, although the status is 200.
        QTest::newRow("truncated json") << 200 << j("{'kpis':{'revenue_usd':'1,5");
    }
    void dashboardUnreadableReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "dashboard/overview/", reply(status, body));
        auto *dash = host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()));
        // The tab builds its body again when the currency settings come, and a body shows once
        // the event loop has run: wait for the Retry of the body shown now.
        const auto shownRetry = [dash]() -> QWidget * {
            for (QWidget *w : dash->findChildren<QWidget *>("servicesDashboardRetry"))
                if (w->isVisible()) return w;
            return nullptr;
        };
        QTRY_VERIFY(dash->errorText().has_value() && shownRetry());
        // The margin text of an empty month must not show beside the error.
        QVERIFY(!showsText(dash, QStringLiteral("0.00% margin")));

        // Retry after a fair reply shows what a first load of it shows.
        const FakeReply fair = FakeReply::json(
            200, j("{'kpis':{'revenue_usd':'1,500','profit_usd':'-20','profit_margin_pct':"
                   "'12.345','usages':'1,204'},'summary':{'sale_line_count':'3'},"
                   "'by_service':[{'service':'Generator hire','revenue_usd':40}]}"));
        m_server.on("GET", "dashboard/overview/", fair);
        // The button is looked up again at this point, since the body that held the earlier one
        // may have been rebuilt.
        click(shownRetry());
        QTRY_VERIFY(!dash->errorText() && !dash->isLoading());
        QTRY_VERIFY(showsText(dash, QStringLiteral("12.35% margin")));
        // Read before the next host() call, which destroys this dashboard.
        const QStringList retried = shownTexts(dash);
        auto *first = host(new ServicesDashboardTab(qint64(1), ServicesAccess::admin()));
        QTRY_VERIFY(first->loadCount() == 1 && !first->isLoading());
        // Both tabs were given the same reply, so equal texts mean that nothing of the failed load
        // is left behind after a retry.
        QTRY_COMPARE(shownTexts(first), retried);
    }

    void dashboardFailureAndNoBusiness()
    {
        m_server.on("GET", "dashboard/overview/",
                    FakeReply::json(500, j("{'detail':'Server down'}")));
        // An account that may only see reports gets the dashboard and its Retry, but no button for
        // a new expense.
        auto *dash = host(new ServicesDashboardTab(qint64(1), only({"services.reports"})));
        QTRY_VERIFY(dash->errorText().has_value());
        QVERIFY(dash->findChild<QWidget *>(QStringLiteral("servicesDashboardRetry")));
        QVERIFY(!dash->findChild<QWidget *>(QStringLiteral("servicesDashboardNew")));
        // Opened directly, past the missing button: the picker checks the permission itself and
        // answers with a toast.
        waitForTask(dash->openExpenseTypePicker());
        QCOMPARE(toastText(), QStringLiteral("Your account cannot create service expenses."));
        // Forgets the requests of the first dashboard, so the empty list checked at the end speaks
        // only of the tab without a business.
        m_server.clearRequests();
        auto *none = host(new ServicesDashboardTab(std::nullopt, ServicesAccess::admin()));
        // Without a business the tab asks for none and says so, once its body shows.
        QTRY_VERIFY(showsText(none, QStringLiteral("Please select a Business first.")));
        QVERIFY(m_server.requestsTo("GET", "dashboard/overview/").isEmpty());
    }
};

// The .moc include after this is needed because the class with Q_OBJECT is declared in a source
// file and not in a header; without it the class's meta-object code would be missing.
MIRVANTO_TEST_MAIN(TestServicesDocuments)
#include "tst_services_documents.moc"
