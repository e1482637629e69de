/*
 * Drives the payments module against a fake server, from its request clients and JSON helpers
 * through the shell, the accounts tab and the account dialog to an account's transactions and the
 * printed statement. setUp starts the server and registers what most screens ask for: settings
 * with USD as base currency, two branches and a rate of 8000 SLSH per dollar. A test adds its own
 * replies before it opens a widget, because the widget starts loading by itself. Dialogs and
 * printing are caught by static hooks, and tearDown clears these and destroys the window before it
 * stops the server.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/theme/theme_controller.h"
#include "features/admin/payments/account_dialog.h"
#include "features/admin/payments/account_statement_pdf.h"
#include "features/admin/payments/account_txn_rows.h"
#include "features/admin/payments/account_txns_page.h"
#include "features/admin/payments/account_visuals.h"
#include "features/admin/payments/accounts_table_model.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/payments_api.h"
#include "features/admin/payments/payments_page.h"
#include "features/admin/payments/tab_accounts.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/preferences_store.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>

#include <poppler-qt6.h>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON be written with single quotes inside C++ strings: {'id':1} becomes {"id":1}. Every
// single quote is swapped, so a value cannot contain an apostrophe.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// For objects only: a list or malformed text gives an empty object without complaint.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// The parsed value is taken without a check, so the text has to be a readable number.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Builds the envelope the list endpoints answer with. "next" is an address when more pages follow
// and JSON null, which a default QJsonValue is, on the last one.
QJsonObject page(const QJsonArray &rows, bool next = false)
{
    return QJsonObject{{"results", rows},
                       {"next", next ? QJsonValue("http://x/?page=2") : QJsonValue()}};
}

// Branch and active flag are JSON values and not plain types, so that a test can pass null for a
// shared account or the text "true" for a flag. The balance is text, which keeps its decimals
// exact.
QJsonObject account(int id, const char *name, const char *currency, QJsonValue branch,
                    const char *balance, QJsonValue active = true, const char *type = "CASH_DRAWER")
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"code", ""},
                       {"type", type},
                       {"currency", currency},
                       {"branch", branch},
                       {"is_active", active},
                       {"balance", balance}};
}

} // namespace

// The payments module: its clients, the shell, the accounts tab, the account dialog, an
// account's transactions and its statement.
class TestPaymentsAccounts : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the widgets shown by a test. Assigning a new window destroys the old one with
    // everything in it, so pointers into the old one end there.
    std::unique_ptr<QWidget> m_window;

protected:
    void setUp() override
    {
        // Started anew for each test, as tearDown stops it. The address is read after the start
        // and handed to the client before any request can go out.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "currencies/", FakeReply::json(200, QJsonArray{}));
        // Several tests lean on these two currencies: USD is what totals are counted in, and EUR
        // counts as not enabled.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}}}));
        // One branch has no code and one has a code and a small first letter, so that the group
        // labels and their order can be told apart: "East" comes before "west (W)".
        m_server.on("GET", "branches/me/",
                    FakeReply::json(200, j("[{'id':5,'name':'East','code':''},"
                                           "{'id':6,'name':'west','code':'W'}]")));
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=SLSH",
                    FakeReply::json(200, j("{'rate':'8000'}")));
    }
    void tearDown() override
    {
        // The hooks go first, so that none reaches the next test. The window goes before the
        // server, so that no live widget is left asking a server that has stopped. Light is put
        // back because a test may have ended in dark.
        DialogResponder::clear();
        AccountStatementPrintSeam::clear();
        m_window.reset();
        useAppearance(false);
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Sets the reply for the accounts list; calling it again replaces the reply for the requests
    // that follow.
    void accounts(const QJsonArray &rows, bool next = false)
    {
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, page(rows, next)));
    }

    // Shows an accounts tab that fills its own window and waits for its first load. Gives null
    // when the load does not end in time, so callers check the pointer first. A load that failed
    // has ended too, and its tab is returned.
    AccountsTab *showTab(AccountsTab::Config config = {}, QSize size = {1280, 760})
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        // Without margins the tab is as wide as the window, so the size asked for is the width its
        // layout goes by.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tab = new AccountsTab(config, m_window.get());
        layout->addWidget(tab);
        m_window->resize(size);
        m_window->show();
        // A tab that has not begun to load is not loading either, so the flag alone could end the
        // wait too early. The recorded request shows that the load did begin.
        if (!waitFor([&] {
                return !tab->isLoading() &&
                       !m_server.requestsTo("GET", "payments/accounts/").isEmpty();
            }))
            return nullptr;
        return tab;
    }

    // The FX rates section's one rate: 8000 SLSH to the dollar.
    void oneFxRate()
    {
        m_server.on(
            "GET", "payments/fxrates/",
            FakeReply::json(200, j("[{'id':1,'base_currency':'USD','quote_currency':"
                                   "'SLSH','rate':'8000','as_of':'2025-03-01T00:00:00Z'}]")));
    }

    // The payments module opened at its legacy tab `tab` in `root`, shown at `size`; null when
    // it does not come.
    static PaymentsPage *openModule(Navigator &root, int tab, QSize size)
    {
        // The home route is registered although it is not opened here, because going back home
        // from the module leads to it.
        root.registerRoute("/admin", [](const RouteArgs &) { return new QLabel("home"); });
        // The tab is captured by value, since the navigator runs this builder after the line has
        // passed.
        root.registerRoute("/admin/payments",
                           [tab](const RouteArgs &) { return createPaymentsModule(tab); });
        root.resize(size);
        root.show();
        root.replaceAll("/admin/payments");
        // The result of the wait is not used: if the page did not come, the cast below gives null.
        waitFor([&] { return qobject_cast<PaymentsPage *>(root.currentPage()) != nullptr; });
        return qobject_cast<PaymentsPage *>(root.currentPage());
    }

    // Shows the module's three sections in turn, each once it has faded in and loaded, and runs
    // `check` on it under the section's name; stops at the first that fails (the test has
    // failed then).
    static void eachSection(PaymentsPage *module, const std::function<bool(const QString &)> &check)
    {
        // The position of a name is the number of its section, so the order must match the
        // module's own.
        const QStringList names{"payments_accounts", "payments_transactions", "payments_fx"};
        for (int section = 0; section < names.size(); ++section) {
            // The QTRY_ macros return from this helper and not from the test, so a caller has to
            // ask whether the test has failed before it goes on.
            module->navigate(section);
            QTRY_VERIFY(module->currentPage());
            // While the old section is still fading out over the new one, a picture would show
            // both.
            QTRY_VERIFY(!module->findChild<QWidget *>(QStringLiteral("paymentsSectionGhost")));
            QTest::qWait(200); // the section's loads
            if (!check(names.at(section))) return;
        }
    }

private Q_SLOTS:
    // ---- Clients --------------------------------------------------------------------------

    void cleanDropsNullsAndBlanks()
    {
        // Nulls and texts of blanks are dropped, but false and 0 are real values and stay. What
        // stays is not touched: " USD " keeps its spaces, and the order is kept as well.
        const payments::Fields in{{"q", "   "},      {"page", 2},   {"type", QJsonValue()},
                                  {"reference", ""}, {"note", "n"}, {"allow_inverse", false},
                                  {"code", " USD "}, {"zero", 0}};
        const payments::Fields out = payments::clean(in);
        QStringList keys;
        for (const auto &e : out)
            keys << e.first;
        QCOMPARE(keys, (QStringList{"page", "note", "allow_inverse", "code", "zero"}));
        QCOMPARE(out.at(3).second.toString(), QStringLiteral(" USD "));
        // The same rule for a JSON object. Empty lists and objects are not blanks and remain.
        QCOMPARE(payments::clean(obj("{'a':null,'b':' ','c':[],'d':{}}")).keys(),
                 (QStringList{"c", "d"}));
    }

    // ---- Account type visuals and branch labels ---------------------------------------

    void accountTypesAndBranchNames()
    {
        // The code is matched without regard to case or surrounding blanks. Any of the three texts
        // below, unknown or empty, gives the cash drawer.
        QCOMPARE(visualForAccountType(QStringLiteral(" bank ")).label,
                 QStringLiteral("Bank Account"));
        for (const QString &other : {QStringLiteral("SAVINGS"), QString(), QStringLiteral("  ")})
            QCOMPARE(visualForAccountType(other).typeCode, QStringLiteral("CASH_DRAWER"));
        // The word "null" as text is not taken for a name, so the branch object's display_name is
        // used, then its name, trimmed. A branch given as a bare number has no name to show and
        // the result is empty.
        QCOMPARE(branchNameFromRow(obj("{'branch_name':'null','branch':{'display_name':'Main'}}")),
                 QStringLiteral("Main"));
        QCOMPARE(branchNameFromRow(obj("{'branch':{'name':' North '}}")), QStringLiteral("North"));
        QCOMPARE(branchNameFromRow(obj("{'branch_name':'','branch':7}")), QString());
    }

    void clientsSendTheirRequests()
    {
        // All replies are registered up front; the checks that follow look at what was sent and
        // hardly at what came back.
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, page({})));
        m_server.on("GET", "payments/transactions/", FakeReply::json(200, page({})));
        m_server.on("POST", "payments/accounts/", FakeReply::json(201, j("{'id':1}")));
        m_server.on("PUT", "payments/accounts/4/", FakeReply::json(200, j("{'id':4}")));
        m_server.on("POST", "payments/transactions/", FakeReply::json(201, j("{'id':9}")));
        m_server.on("POST", "payments/transactions/7/approve/", FakeReply::json(200, j("{}")));
        m_server.on("POST", "payments/fxrates/convert/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "payments/fxrates/", FakeReply::json(200, page({})));

        const AccountsApi accounts;
        waitForTask(accounts.list(3));
        FakeRequest r = m_server.lastRequest();
        // A path written with a leading "/" stays under "/api/".
        QCOMPARE(r.path, QStringLiteral("/api/payments/accounts/"));
        // The whole query is compared as one string, so the order of its parts counts too.
        QCOMPARE(r.query.toString(), QStringLiteral("ordering=name&page=3"));

        // Empty dates and accounts leave no trace in the query; page and ordering remain.
        waitForTask(accounts.listTxns({}, {}, {}, 1, {}));
        QCOMPARE(m_server.lastRequest().query.toString(),
                 QStringLiteral("page=1&ordering=-created_at"));
        // The arguments are the first day, the last day, the paying account, the page, the
        // receiving account and the account itself: 4, 2, 5 and 6 come out as from_account=4,
        // page=2, to_account=5 and account=6.
        waitForTask(accounts.listTxns(QDate(2025, 3, 1), QDate(2025, 3, 31), 4, 2, 5, 6));
        QCOMPARE(
            m_server.lastRequest().query.toString(),
            QStringLiteral("from_account=4&to_account=5&account=6&page=2&ordering=-created_at"
                           "&created_at__date__gte=2025-03-01&created_at__date__lte=2025-03-31"));

        // A null "branch" saves a shared account: unfiltered bodies keep their nulls.
        waitForTask(accounts.update(4, obj("{'name':'A','code':null,'branch':null}")));
        r = m_server.lastRequest();
        QCOMPARE(r.method, QByteArray("PUT"));
        QVERIFY(r.jsonObject().contains("code") && r.jsonObject().value("code").isNull());
        QVERIFY(r.jsonObject().contains("branch") && r.jsonObject().value("branch").isNull());

        const TxnApi txns;
        // Creating a transaction drops its blank fields, so two of the four keys are sent. This
        // differs from updating an account, where a null carries meaning and has to arrive.
        waitForTask(
            txns.create(obj("{'txn_type':'RECEIPT','reference':'','note':'  ','to_account':3}")));
        QCOMPARE(m_server.lastRequest().jsonObject().keys(),
                 (QStringList{"to_account", "txn_type"}));
        waitForTask(txns.approve(7, true));
        QCOMPARE(m_server.lastRequest().jsonObject(), obj("{'allow_overdraft':true}"));
        // Called with just the two currencies, the conversion asks for an amount of 1, sent as
        // text, and allows the inverse rate.
        waitForTask(txns.convertFx("USD", "SLSH"));
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 obj("{'amount':'1','base':'USD','quote':'SLSH','allow_inverse':true}"));
        waitForTask(txns.list(2));
        QCOMPARE(m_server.lastRequest().query.toString(),
                 QStringLiteral("ordering=-created_at&page=2"));
        // The same accounts list as above but with the page before the ordering, so the two
        // clients do not share one query string.
        waitForTask(txns.listAccounts());
        QCOMPARE(m_server.lastRequest().query.toString(), QStringLiteral("page=1&ordering=name"));

        const FxApi fx;
        waitForTask(fx.list(1));
        QCOMPARE(m_server.lastRequest().query.toString(), QStringLiteral("ordering=-as_of&page=1"));
    }

    void listRepliesAndFailures()
    {
        // The 5 among the rows is no object and is skipped, which leaves one row; a null "next"
        // means no further page.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("{'results':[{'id':1},5],'next':null}")));
        const AccountsApi api;
        auto read = payments::readListPage(waitForTask(api.list(1)));
        QCOMPARE(read.rows.size(), 1);
        QVERIFY(!read.hasNext);
        // A page without its list of rows is a failure to read it, never an empty page.
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("{'next':'x'}")));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, payments::readListPage(waitForTask(api.list(1))));
        // A bare list is not a page.
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("[{'id':1}]")));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, payments::readListPage(waitForTask(api.list(1))));
        // A refusal reaches the caller with its body.
        m_server.on("POST", "payments/accounts/",
                    FakeReply::json(400, j("{'name':['Required.']}")));
        try {
            // QFAIL marks the case in which the refused call returns normally. A failure of
            // another type is not caught here and fails the test too.
            waitForTask(api.create({}));
            QFAIL("no failure");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 400);
            // Has to be asked inside the handler, where the current exception is set. The body is
            // written out without quotes around keys or values.
            QCOMPARE(payments::failureTextForm(std::current_exception()),
                     QStringLiteral("{name: [Required.]}"));
        }
    }

    void textForm_data()
    {
        // The text form leaves out the quotes, separates with a comma and a space, writes whole
        // numbers without decimals and null as a word, and does the same at every depth the rows
        // try.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("map") << j("{'detail':'Not allowed'}") << "{detail: Not allowed}";
        QTest::newRow("nested") << j("{'a':[1,2.5,true,null],'b':{'c':'d'}}")
                                << "{a: [1, 2.5, true, null], b: {c: d}}";
        QTest::newRow("list") << j("['x','y']") << "[x, y]";
    }
    void textForm()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        // The literal is either a list or an object, and QJsonValue takes each of them but not the
        // document.
        const QJsonValue value = QJsonDocument::fromJson(json).isArray()
                                     ? QJsonValue(QJsonDocument::fromJson(json).array())
                                     : QJsonValue(QJsonDocument::fromJson(json).object());
        QCOMPARE(payments::textForm(value), text);
        QCOMPARE(payments::textForm(QJsonValue("plain")), QStringLiteral("plain"));
    }

    // ---- Shell ----------------------------------------------------------------------------

    void legacyTabs_data()
    {
        // Five old tab numbers map onto three sections: 0 and 1 to the accounts, 2 to the
        // transactions, 3 and 4 to the FX rates. Numbers outside that range go to the nearest end,
        // so -5 gives 0 and 9 gives 2.
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("section");
        QTest::newRow("-5") << -5 << 0;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("3") << 3 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("9") << 9 << 2;
    }
    void legacyTabs()
    {
        QFETCH(int, tab);
        QFETCH(int, section);
        QCOMPARE(PaymentsRoutes::fromLegacyTab(tab), section);
    }

    void shellLaysOutAndNavigates()
    {
        accounts({});
        Navigator root;
        // Legacy tab 3 is section 2, which the next checks confirm. The width of 1000 is the least
        // at which the frame counts as wide; one pixel less makes it narrow and brings in the
        // drawer.
        auto *page = openModule(root, 3, {1000, 700});
        QVERIFY(page);
        QCOMPARE(page->section(), 2);
        QCOMPARE(page->title(), QStringLiteral("FX Rates"));
        QTRY_VERIFY(page->frame()->isWide());
        root.resize(999, 700);
        QTRY_VERIFY(!page->frame()->isWide());
        // The drawer closes on a choice, also of the section already shown.
        page->frame()->openDrawer();
        QTRY_VERIFY(page->frame()->isDrawerOpen());
        page->navigate(2);
        QTRY_VERIFY(!page->frame()->isDrawerOpen());
        QCOMPARE(page->section(), 2);
        page->navigate(0);
        QCOMPARE(page->title(), QStringLiteral("Money Accounts"));
        // The old section fades out over the new one, which fades in; then both are gone.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("paymentsSectionGhost")));
        QVERIFY(TilloraCrossFade::isFadingIn(page->currentPage()));
        QTRY_VERIFY(!page->findChild<QWidget *>(QStringLiteral("paymentsSectionGhost")));
        // The page may be null while it is being built, hence the check before the cast.
        QTRY_VERIFY(page->currentPage() && qobject_cast<AccountsTab *>(page->currentPage()));
        const auto entries = page->frame()->entries();
        // The three sections and the way home, which stands last.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(3).title, QStringLiteral("Back Home"));
        QVERIFY(entries.at(0).selected);
        page->goHome();
        // Going home clears the stack and leaves the home route alone in it, so nothing of the
        // module can be returned to.
        QTRY_COMPARE(root.routeNames(), QStringList{"/admin"});
    }

    // ---- Accounts tab ---------------------------------------------------------------------

    void groupsTotalsAndBaseValues()
    {
        // Each row stands for one case: a foreign currency, names that differ only in case, a
        // shared account without a branch, an inactive account, a flag sent as text and an account
        // without a currency.
        accounts({account(1, "bank", "USD", 6, "10"), account(2, "Alpha", "SLSH", 5, "1000000"),
                  account(3, "alpha", "USD", 5, "2.5"),
                  account(4, "Vault", "USD", QJsonValue(), "100"),
                  account(5, "Old", "USD", 5, "7", false),
                  // Flags as servers write them read as what they say.
                  account(6, "Texty", "USD", 6, "1", "true"), account(7, "Nocur", "", 6, "10")});
        auto *tab = showTab();
        QVERIFY(tab);
        QStringList names;
        // Collects the names in the tab's own order. Capitals sort before small letters, which
        // puts "Alpha" first and "alpha" near the end. The inactive "Old" is missing, while
        // "Texty" with its flag "true" is there.
        for (const QJsonObject &row : tab->rows())
            names << row.value("name").toString();
        QCOMPARE(names, (QStringList{"Alpha", "Nocur", "Texty", "Vault", "alpha", "bank"}));
        // Groups follow the branches by label, and accounts without a branch come last as shared.
        const auto groups = tab->accountGroups();
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups.at(0).label, QStringLiteral("East"));
        QCOMPARE(groups.at(1).label, QStringLiteral("west (W)"));
        QCOMPARE(groups.at(2).label, QStringLiteral("Shared accounts"));
        // 1,000,000 SLSH at 8,000 per USD is 125 USD, divided by the rate as the server gave it.
        QCOMPARE(groups.at(0).total, dec("127.5"));
        QCOMPARE(tab->baseValue("SLSH", dec("1000000")), dec("125"));
        // East has 125 + 2.5 = 127.5, west has 10 + 1 and the shared group 100, together 238.5.
        // The account without a currency is listed but adds nothing, because its base value is 0.
        QCOMPARE(tab->totalBase(), dec("238.5"));
        // The sign follows the number. Dollars get two decimals and shillings none; the shilling
        // check compares just the first nine characters and so leaves the sign out of it.
        QCOMPARE(tab->amountText("USD", dec("1234.5")), QStringLiteral("1,234.50$"));
        QCOMPARE(tab->amountText("-", dec("10")), QStringLiteral("10.00-"));
        QCOMPARE(tab->amountText("SLSH", dec("1500000")).left(9), QStringLiteral("1,500,000"));
        QCOMPARE(tab->baseValue("", dec("10")), Decimal());
        QVERIFY(!tab->showSharedToggle()); // no branch selected
        const auto *label = findByName<QLabel>(tab, "accountsHeaderTotal");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("238.50$"));
        // Entry 0 of the model is the header of the first group, which is why the first account
        // sits in row 1.
        QCOMPARE(tab->model()->entry(0).countText, QStringLiteral("2 accounts"));
        // An account row's last button says it opens the account's transactions.
        const int action = tab->model()->columnCount() - 1;
        QCOMPARE(tab->model()->index(1, action).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Open transactions"));
        saveScreenshot(m_window.get(), "payments_accounts_table_light");
        useAppearance(true);
        tab->refresh();
        QTRY_VERIFY(!tab->isLoading());
        saveScreenshot(m_window.get(), "payments_accounts_table_dark");
        // Below the narrow breakpoint the cards take the table's place, and the change is waited
        // for before the picture is taken.
        m_window->resize(420, 800);
        QTRY_VERIFY(tab->cards()->isVisible());
        saveScreenshot(m_window.get(), "payments_accounts_cards_dark");
        useAppearance(false);
        tab->refresh();
        QTRY_VERIFY(!tab->isLoading());
        saveScreenshot(m_window.get(), "payments_accounts_cards_light");
    }

    // The module's three sections in its frame (the accounts list with its Balance column, the
    // transactions, the FX rates), New and Edit Account, and an account's transactions page
    // fit the window at 420, 800 and 1400 px in both appearances.
    void accountsFit_data() { addFitRows(FitRows::widthsInOne); }
    void accountsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // Long names and large balances are chosen to press on the column widths; short ones would
        // fit almost anywhere.
        accounts({account(1, "Main operating bank account", "USD", 6, "1250000.75"),
                  account(2, "Shilling drawer", "SLSH", 5, "185000000"),
                  account(3, "Petty cash", "USD", 5, "2.5")});
        m_server.on(
            "GET", "payments/transactions/",
            FakeReply::json(200, page({obj("{'id':1,'txn_type':'TRANSFER','from_account':1,"
                                           "'to_account':2,'amount_from':'1250','currency_from':"
                                           "'USD','amount_to':'10000000','currency_to':'SLSH',"
                                           "'from_account_name':'Main operating bank account',"
                                           "'to_account_name':'Shilling drawer','reference':"
                                           "'Till float for the week','status':'DRAFT',"
                                           "'created_at':'2025-03-02T10:00:00Z'}"),
                                       obj("{'id':2,'txn_type':'RECEIPT','to_account':3,"
                                           "'amount_to':'50','currency_to':'USD','customer_name':"
                                           "'Amina Hassan','status':'APPROVED','created_at':"
                                           "'2025-03-03T10:00:00Z'}")})));
        oneFxRate();
        Navigator root;
        auto *module = openModule(root, 0, {1400, 800});
        QVERIFY(module);
        // The check measures the whole navigator, so the frame around a section has to fit as
        // well.
        eachSection(module, [&](const QString &name) {
            return checkFitsAtEveryWidth(&root, name, 800, dark);
        });
        // A failed check ends the helper but not this function, and going on would only pile
        // further failures on the first.
        if (QTest::currentTestFailed()) return;

        AccountDialog::Fields fields;
        fields.currencyOptions = {*TilloraCurrencies::findBuiltIn("USD"),
                                  *TilloraCurrencies::findBuiltIn("SLSH")};
        fields.baseCurrency = "USD";
        fields.branches = {BranchModel::fromJson(obj("{'id':5,'name':'East'}"))};
        // The first turn has no account and shows the New dialog. The second fills the account in
        // the same fields and shows Edit, so this order is needed.
        for (const bool edit : {false, true}) {
            if (edit) fields.account = account(1, "Main operating bank account", "USD", 5, "1");
            auto *dialog = new AccountDialog(&root, fields);
            dialog->show();
            const bool fits =
                checkFitsAtEveryWidth(dialog,
                                      edit ? QStringLiteral("payments_edit_account_dialog")
                                           : QStringLiteral("payments_new_account_dialog"),
                                      800, dark);
            // Deleted before the result is looked at, so that the dialog is gone on both ways out.
            delete dialog;
            if (!fits) return;
        }

        m_server.on("GET", "payments/transactions/?page=1",
                    FakeReply::json(200, page({obj("{'id':1,'txn_type':'RECEIPT','to_account':1,"
                                                   "'amount_to':'50','currency_to':'USD',"
                                                   "'customer_name':'Amina Hassan','reference':"
                                                   "'R1','created_at':'2025-03-02T10:00:00Z'}")})));
        auto *txns = new AccountTxnsPage(
            obj("{'id':1,'name':'Main operating bank account','currency':'USD'}"));
        // The transactions page gets a window of its own, and a layout without margins makes it
        // follow each width that is tried.
        const auto owner = std::make_unique<QWidget>();
        QWidget *window = owner.get();
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(txns);
        window->resize(1400, 800);
        window->show();
        QTRY_VERIFY(!txns->isLoading());
        checkFitsAtEveryWidth(window, QStringLiteral("payments_account_txns"), 800, dark);
    }

    void inverseRateWhenTheFirstFails()
    {
        // With the direct rate refused, the tab asks for the opposite one: 1,000,000 × 0.000125 =
        // 125, the same value that dividing by 8000 gives.
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=SLSH",
                    FakeReply::json(404, j("{'detail':'none'}")));
        m_server.on("GET", "payments/fxrates/latest/?base=SLSH&quote=USD",
                    FakeReply::json(200, j("{'rate':0.000125}")));
        accounts({account(2, "Alpha", "SLSH", 5, "1000000")});
        auto *tab = showTab();
        QVERIFY(tab);
        QCOMPARE(tab->baseValue("SLSH", dec("1000000")), dec("125"));

        // A first answer without a usable rate asks for no inverse: the value is 0.
        m_server.clearRequests();
        m_server.on("GET", "payments/fxrates/latest/?base=USD&quote=SLSH",
                    FakeReply::json(200, j("{'rate':'abc'}")));
        waitForTask(tab->refresh());
        QCOMPARE(tab->baseValue("SLSH", dec("1000000")), Decimal());
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 1);
    }

    // A pull past the top of the table (wide) or the cards (narrow) loads the accounts again;
    // embedded in a host that scrolls, the tab offers no pull.
    void pullingDownReloads_data()
    {
        // 1280 px shows the table and 420 the cards; the embedded row uses the wide layout, so
        // that embedding is all that differs from the first.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("embedded");
        QTest::newRow("table") << 1280 << false;
        QTest::newRow("cards") << 420 << false;
        QTest::newRow("embedded") << 1280 << true;
    }
    void pullingDownReloads()
    {
        QFETCH(int, width);
        QFETCH(bool, embedded);
        accounts({account(1, "Drawer", "USD", 5, "10")});
        AccountsTab::Config config;
        config.embedded = embedded;
        auto *tab = showTab(config, {width, 760});
        QVERIFY(tab);
        // Picks the list that is on screen at this width. The cast gives both branches of the
        // conditional one common type.
        QAbstractScrollArea *rows =
            width < 700
                ? static_cast<QAbstractScrollArea *>(findByName<QListView>(tab, "accountsCards"))
                : findByName<QTableView>(tab, "accountsTable");
        QTRY_VERIFY(rows->isVisible());
        // Taken after the first load, so just the requests caused by the pull are counted.
        const qsizetype before = m_server.requestsTo("GET", "payments/accounts/").size();
        // Two turns of the wheel must lead to one more request, not two; in an embedded tab they
        // lead to none.
        wheelOver(rows);
        wheelOver(rows);
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(m_server.requestsTo("GET", "payments/accounts/").size(),
                 before + (embedded ? 0 : 1));
    }

    void sharedToggleUnderABranch()
    {
        // Set before the tab opens, so that its first load already stands under a branch.
        ApiClient::setBranchId(5);
        accounts({account(1, "Drawer", "USD", 5, "10"),
                  account(2, "Bank", "USD", QJsonValue(), "5"),
                  account(3, "Safe", "USD", QJsonValue(), "5")});
        auto *tab = showTab();
        QVERIFY(tab);
        QVERIFY(tab->showSharedToggle());
        // Both accounts without a branch are held back. The total is then 10, and it becomes 10 +
        // 5 + 5 = 20 once they are shown.
        QCOMPARE(tab->visibleRows().size(), 1);
        QCOMPARE(tab->headerNote(),
                 QStringLiteral("2 shared accounts hidden from this branch total."));
        auto *toggle = findByName<QPushButton>(tab, "sharedAccountsToggle");
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Show shared"));
        QCOMPARE(tab->totalBase(), dec("10"));
        click(toggle);
        QVERIFY(tab->showShared());
        QCOMPARE(toggle->text(), QStringLiteral("Hide shared"));
        QCOMPARE(tab->totalBase(), dec("20"));
        QCOMPARE(tab->accountGroups().last().label, QStringLiteral("Shared accounts"));
        QCOMPARE(tab->headerNote(), QStringLiteral("Shared accounts are included in this total."));
        saveScreenshot(m_window.get(), "payments_accounts_shared");
        // Drawn as the kit's pill: round ends, never a bare square box around the words.
        const QImage shot = m_window->grab().toImage();
        // Compares the pixel at the button's corner with the one in the middle of its top edge.
        // Round ends leave the background visible in the corner, so the two must differ by more
        // than 30 in lightness or hue; a square box would give the same colour in both places.
        const QPoint at = toggle->mapTo(m_window.get(), QPoint());
        const QColor corner = shot.pixelColor(at);
        const QColor edge = shot.pixelColor(at + QPoint(toggle->width() / 2, 0));
        QVERIFY2(qAbs(corner.lightness() - edge.lightness()) > 30 ||
                     qAbs(corner.hue() - edge.hue()) > 30,
                 qPrintable(corner.name() + QStringLiteral(" vs ") + edge.name()));
        // A branch change turns it off again.
        ApiClient::setBranchId(6);
        QTRY_VERIFY(!tab->showShared());
    }

    void loadMoreAppendsAndResorts()
    {
        // The pages are told apart by the query. The first names a next page, the second does not.
        m_server.on("GET", "payments/accounts/?page=1",
                    FakeReply::json(200, page({account(1, "M", "USD", 5, "1")}, true)));
        m_server.on("GET", "payments/accounts/?page=2",
                    FakeReply::json(200, page({account(2, "B", "USD", 5, "1")})));
        auto *tab = showTab();
        QVERIFY(tab);
        QVERIFY(tab->hasNextPage());
        auto *more = findByName<QWidget>(tab, "accountsLoadMore");
        QVERIFY(more && more->isVisible());
        click(more);
        QTRY_COMPARE(tab->rows().size(), 2);
        // "B" came with the second page but stands first: the rows are sorted again as a whole,
        // not just added at the end. The button then goes, as no page is left.
        QCOMPARE(tab->rows().first().value("name").toString(), QStringLiteral("B"));
        QTRY_VERIFY(!more->isVisible());
    }

    void failedLoadShowsTheReason()
    {
        // The detail of a server error is shown word for word. showTab() still returns the tab,
        // since it waits for the load to end and not for it to succeed.
        m_server.on("GET", "payments/accounts/", FakeReply::json(500, j("{'detail':'Boom'}")));
        auto *tab = showTab();
        QVERIFY(tab);
        QCOMPARE(tab->errorText(), QStringLiteral("Boom"));
        auto *failure = findByName<TilloraLoadFailurePanel>(tab, "accountsError");
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->message(), QStringLiteral("Boom"));
        // "results" holds an object where a list belongs. The tab reports a failure and shows no
        // rows instead of reading the object as an account.
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("{'results':{'id':1}}")));
        waitForTask(tab->refresh());
        QVERIFY(!tab->errorText().isEmpty());
        QVERIFY(tab->rows().isEmpty());
        m_server.on("GET", "payments/accounts/", FakeReply::htmlErrorPage(502));
        waitForTask(tab->refresh());
        QVERIFY(!tab->errorText().isEmpty());
        // No markup from an error page may reach the user.
        QVERIFY(!tab->errorText().contains('<'));
        // Even an empty list counts as a failure when it comes without its envelope; taken as "no
        // accounts" it would hide that the reply was wrong.
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, j("[]")));
        waitForTask(tab->refresh());
        QVERIFY(!tab->errorText().isEmpty());
        // Retry asks again; once it works the rows show.
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(200, j("{'results':[{'id':1,'name':'Cash','currency':'USD'}]}")));
        // The panel is the one found after the first failure; it stays the same object through the
        // refreshes.
        click(failure->retryButton());
        QTRY_COMPARE(tab->rows().size(), 1);
        QTRY_VERIFY(!failure->isVisible());
    }

    // What a proxy that rewrites the accounts reply gives: every shape is a failure with Retry,
    // never a list of blank accounts or "No accounts"; Retry after a fair reply shows what a
    // first load shows.
    void unreadableAccountsFailWithRetry_data()
    {
        QTest::addColumn<FakeReply>("reply");
        // The envelope is right, but the one account has neither id nor name. Taken as it is, it
        // would show as a blank row.
        QTest::newRow("rows of nulls")
            << FakeReply::json(200, j("{'results':[{'id':null,'name':null,'currency':null,"
                                      "'balance':null,'is_active':null}],'next':null}"));
        QTest::newRow("object for the list") << FakeReply::json(200, j("{'results':{'id':1}}"));
        QTest::newRow("a bare list") << FakeReply::json(200, j("[{'id':1,'name':'Cash'}]"));
        QTest::newRow("html 500") << FakeReply::htmlErrorPage(500);
        // Cut off in the middle of a name, so it is no JSON at all.
        QTest::newRow("truncated json")
            << FakeReply::json(200, QByteArray("{\"results\":[{\"id\":1,\"name\":\"Ca"));
    }
    void unreadableAccountsFailWithRetry()
    {
        QFETCH(FakeReply, reply);
        m_server.on("GET", "payments/accounts/", reply);
        auto *tab = showTab();
        QVERIFY(tab);
        QVERIFY(!tab->errorText().isEmpty());
        QVERIFY(!tab->errorText().contains(QLatin1Char('<')));
        // The opening of the cut-off name must not turn up in the message, which would mean that
        // the raw reply is shown.
        QVERIFY(!tab->errorText().contains(QLatin1String("\"Ca")));
        QVERIFY(tab->rows().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(tab, "accountsError");
        QTRY_VERIFY(failure->isVisible());

        // Set before the click, because Retry sends its request as soon as it is pressed.
        accounts({account(1, "Till", "USD", 5, "120.50"), account(2, "Safe", "EUR", 5, "9")});
        click(failure->retryButton());
        QTRY_COMPARE(tab->rows().size(), 2);
        QTRY_VERIFY(!failure->isVisible() && !tab->isLoading());
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(tab);
        // Opens a second tab for comparison. This replaces the window and destroys the first tab,
        // so its texts were copied above and neither it nor its failure panel may be used from
        // here on.
        AccountsTab *first = showTab();
        QVERIFY(first);
        QTRY_COMPARE(shownTexts(first), retried);
    }

    void manageModeListsEveryAccountAndReloadsAfterASave()
    {
        accounts({account(1, "Live", "USD", 5, "1"), account(2, "Off", "EUR", 5, "1", false)});
        int changed = 0;
        AccountsTab::Config config;
        // Manage mode also lists inactive accounts, so both rows are expected where the plain tab
        // would show one.
        config.manageMode = true;
        config.showHeader = true;
        // The tab expects a coroutine here, and co_return is what makes the lambda one. It counts
        // how often a save is reported.
        config.onAccountsChanged = [&changed]() -> QCoro::Task<> {
            ++changed;
            co_return;
        };
        auto *tab = showTab(config);
        QVERIFY(tab);
        QCOMPARE(tab->rows().size(), 2);
        QCOMPARE(findByName<QLabel>(tab, "accountsHeaderCaption")->text(),
                 QStringLiteral("2 accounts"));
        // An account whose currency is not enabled still finds it first in its dialog.
        QCOMPARE(tab->dialogCurrencyOptions(tab->rows().last()).first().code,
                 QStringLiteral("EUR"));
        saveScreenshot(m_window.get(), "payments_accounts_manage");

        m_server.on("PUT", "payments/accounts/2/", FakeReply::json(200, j("{'id':2}")));
        // Set before the dialog opens, because openEdit() does not finish until the dialog has
        // closed. The responder stands in for the user and saves the account unchanged.
        DialogResponder::set([](QDialog *dialog) {
            if (auto *d = qobject_cast<AccountDialog *>(dialog)) d->submit();
        });
        waitForTask(tab->openEdit(tab->rows().last()));
        // The report may come a little after the dialog has closed, so it is waited for; one save
        // gives one report and one PUT.
        QTRY_COMPARE(changed, 1);
        QCOMPARE(m_server.requestsTo("PUT", "payments/accounts/2/").size(), 1);
    }

    // ---- Account dialog -------------------------------------------------------------------

    void dialogDefaultsAndTypeTiles()
    {
        AccountDialog::Fields fields;
        fields.currencyOptions = {*TilloraCurrencies::findBuiltIn("USD"),
                                  *TilloraCurrencies::findBuiltIn("SLSH")};
        fields.baseCurrency = "USD";
        fields.branches = {BranchModel::fromJson(obj("{'id':5,'name':'East'}"))};
        // No branch in the list has this id, so the dialog has to make up an entry for it.
        fields.selectedBranchId = 9;
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 800);
        m_window->show();
        auto *dialog = new AccountDialog(m_window.get(), fields);
        dialog->show();
        QTest::qWait(50);
        QCOMPARE(dialog->currency(), QStringLiteral("USD"));
        QCOMPARE(dialog->branch(), std::optional<qint64>(9));
        // A selected branch that is not loaded still shows.
        QCOMPARE(dialog->branchItems().at(1).first, QStringLiteral("Branch #9"));
        // Choosing a type on a new account fills in the name and the code that go with it.
        dialog->selectAccountType(visualForAccountType("BANK"));
        QCOMPARE(dialog->nameText(), QStringLiteral("Bank Account"));
        QCOMPARE(dialog->codeText(), QStringLiteral("BANK"));
        // From here on the name is the user's own, so the next type leaves it alone; the code has
        // not been touched and goes on following the type.
        findByName<TilloraTextField>(dialog, "accountNameField")->setText("Till 2");
        dialog->selectAccountType(visualForAccountType("safe"));
        QCOMPARE(dialog->nameText(), QStringLiteral("Till 2"));
        QCOMPARE(dialog->codeText(), QStringLiteral("SAFE"));
        QCOMPARE(dialog->type(), QStringLiteral("SAFE"));
        // A code of blanks is saved as null and not as blanks. No branch is saved as null too,
        // which makes the account a shared one.
        findByName<TilloraTextField>(dialog, "accountCodeField")->setText("  ");
        dialog->setBranch(std::nullopt);
        QCOMPARE(dialog->body(),
                 obj("{'name':'Till 2','code':null,'type':'SAFE','currency':'USD','branch':null,"
                     "'is_active':true}"));
        saveScreenshot(dialog, "payments_account_dialog_light");
        delete dialog;
        useAppearance(true);
        // Built afresh under the dark appearance, so the picture shows a dialog that was opened in
        // dark and not one that was switched.
        dialog = new AccountDialog(m_window.get(), fields);
        dialog->show();
        QTest::qWait(50);
        saveScreenshot(dialog, "payments_account_dialog_dark");
        delete dialog;

        // No options: the base currency; other branch unselected: shared.
        fields.currencyOptions.clear();
        fields.baseCurrency = "ETB";
        // 0 stands for no branch selected, and the dialog then starts on shared.
        fields.selectedBranchId = 0;
        AccountDialog plain(m_window.get(), fields);
        QCOMPARE(plain.currency(), QStringLiteral("ETB"));
        QCOMPARE(plain.branch(), std::nullopt);
        // Choosing a type keeps the business's base currency.
        plain.selectAccountType(visualForAccountType("BANK"));
        QCOMPARE(plain.currency(), QStringLiteral("ETB"));
    }

    // The dialog is 720 wide from a 760 px window, else 24 narrower than the window; its tiles
    // pair up from 560 px of room and its fields from 620, else each takes a row.
    void dialogColumnsFollowTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<bool>("pairs");
        QTest::newRow("420") << 420 << 396 << false;
        QTest::newRow("800") << 800 << 720 << true;
        QTest::newRow("1400") << 1400 << 720 << true;
    }
    void dialogColumnsFollowTheWindow()
    {
        QFETCH(int, width);
        QFETCH(int, cardWidth);
        QFETCH(bool, pairs);
        AccountDialog::Fields fields;
        fields.currencyOptions = {*TilloraCurrencies::findBuiltIn("USD")};
        fields.baseCurrency = "USD";
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 760);
        m_window->show();
        auto *dialog = new AccountDialog(m_window.get(), fields);
        dialog->show();
        // The width follows the window after a layout pass, so it is waited for: 420 - 24 = 396,
        // and 720 from 760 px on.
        QTRY_COMPARE(dialog->card()->width(), cardWidth);
        // As high as its content, up to 32 less than the window.
        QTRY_COMPARE(dialog->card()->height(),
                     qMin(dialog->card()->layout()->totalHeightForWidth(cardWidth), 760 - 32));
        // Gives a widget's place relative to the card, so that tiles and fields deep in different
        // layouts can be compared.
        const auto top = [dialog](const char *name) {
            auto *w = dialog->findChild<QWidget *>(QLatin1String(name));
            return w->mapTo(dialog->card(), QPoint(0, 0));
        };
        const QPoint cash = top("accountTypeTile_cash_drawer");
        const QPoint safe = top("accountTypeTile_safe");
        // Two widgets with the same top stand side by side, which must be so exactly when the row
        // says pairs.
        QCOMPARE(cash.y() == safe.y(), pairs);
        // The rows stand 8 px apart: the tiles take no more height than they need.
        const QWidget *firstTile =
            dialog->findChild<QWidget *>(QStringLiteral("accountTypeTile_cash_drawer"));
        // The third tile. In pairs it opens the second row, one step of tile height plus 8 below
        // the first; one to a row it stands two such steps below.
        const QPoint mobile = top("accountTypeTile_mobile_money");
        QCOMPARE(mobile.y() - cash.y(), (pairs ? 1 : 2) * (firstTile->height() + 8));
        const QPoint name = top("accountNameField");
        const QPoint code = top("accountCodeField");
        QCOMPARE(name.y() == code.y(), pairs);
        const QWidget *last = dialog->findChild<QWidget *>(QStringLiteral("accountTypeTile_bank"));
        // The right edge of this tile must not reach past the card.
        QVERIFY(last->mapTo(dialog->card(), QPoint(last->width(), 0)).x() <= cardWidth);
        QTest::qWait(50);
        saveScreenshot(dialog, QStringLiteral("payments_account_dialog_%1").arg(width));
        // Narrowed while open, the tiles stand one to a row, still 8 px apart.
        m_window->resize(420, 760);
        QTRY_COMPARE(dialog->card()->width(), 396);
        QTRY_VERIFY(top("accountTypeTile_safe").y() > top("accountTypeTile_cash_drawer").y());
        QTRY_COMPARE(top("accountTypeTile_mobile_money").y() -
                         top("accountTypeTile_cash_drawer").y(),
                     2 * (firstTile->height() + 8));
        delete dialog;
    }

    void dialogEditsReadTheRowLeniently()
    {
        AccountDialog::Fields fields;
        fields.currencyOptions = {*TilloraCurrencies::findBuiltIn("USD")};
        fields.baseCurrency = "USD";
        // The row is written as a loose server might send it: id and flag as text, a type the kit
        // does not know, a currency missing from the options and a branch given as an object.
        fields.account = obj("{'id':'12','name':'Safe','code':'S1','type':'weird','currency':'KES',"
                             "'branch':{'id':7,'display_name':'Hub'},'is_active':'true'}");
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 700);
        m_window->show();
        AccountDialog dialog(m_window.get(), fields);
        QCOMPARE(dialog.currency(), QStringLiteral("KES"));
        // An unknown type is kept as it came, so that saving does not quietly turn the account
        // into another type.
        QCOMPARE(dialog.type(), QStringLiteral("weird"));
        QVERIFY(dialog.active());
        QVERIFY(findByName<TilloraSwitch>(&dialog, "accountActiveSwitch")->isChecked());
        QCOMPARE(dialog.editId(), std::optional<qint64>(12));
        QCOMPARE(dialog.branchItems().at(1).first, QStringLiteral("Hub"));
        // Read from text but written back as a real boolean.
        QCOMPARE(dialog.body().value("is_active"), QJsonValue(true));
    }

    void dialogSavesOrShowsTheRefusal()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_window->show();
        AccountDialog::Fields fields;
        fields.baseCurrency = "USD";
        fields.account = obj("{'id':'x1','name':'Broken'}");
        auto *dialog = new AccountDialog(m_window.get(), fields);
        dialog->show();
        // An edit whose id does not read is never saved as a new account.
        waitForTask(dialog->submit());
        // Counts every request, so not even a harmless one has gone out; the reason stands in the
        // dialog instead.
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!dialog->errorText().isEmpty());
        delete dialog;

        // Without an account the same fields open the dialog for a new one, which saves with POST.
        fields.account.reset();
        m_server.on("POST", "payments/accounts/",
                    FakeReply::json(400, j("{'name':['This field may not be blank.']}")));
        dialog = new AccountDialog(m_window.get(), fields);
        dialog->show();
        waitForTask(dialog->submit());
        // A refusal of one field is shown under the field's name, with a capital, followed by the
        // server's own words.
        QCOMPARE(dialog->errorText(), QStringLiteral("Name: This field may not be blank."));
        QVERIFY(findByName<QLabel>(dialog, "accountDialogError")->isVisible());
        QVERIFY(dialog->isVisible());
        saveScreenshot(dialog, "payments_account_dialog_error");
        delete dialog;

        // The delay keeps the save running long enough for the attempt to dismiss the dialog to
        // fall inside it.
        m_server.on("POST", "payments/accounts/", FakeReply::json(201, j("{'id':3}")).delayed(300));
        DialogResponder::set([](QDialog *d) {
            auto *dialog = qobject_cast<AccountDialog *>(d);
            // The save is started and not waited for, which leaves the dialog busy when reject()
            // is called on the next step.
            dialog->submit();
            // Not dismissed while it saves.
            dialog->reject();
        });
        // True is the answer after a save. Had the dialog been dismissed in between, the result
        // would not be true.
        const auto result = waitForTask(showAccountDialog(m_window.get(), fields));
        QCOMPARE(result, std::optional<bool>(true));
    }

    // ---- Account transactions ---------------------------------------------------------------

    void amountLines_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("line");
        // Each row is seen from account 4. A receipt adds amount_to, a payment takes away
        // amount_from, and each side brings its own currency.
        QTest::newRow("receipt")
            << j("{'txn_type':'RECEIPT','amount_to':'1234.5','currency_to':'USD'}")
            << "+ 1,234.50 USD";
        QTest::newRow("payment")
            << j("{'txn_type':'PAYMENT','amount_from':1500,'currency_from':'SLSH'}")
            << "- 1,500 SLSH";
        // A transfer counts as incoming when to_account is the account and as outgoing when
        // from_account is; the next row shows that an id given as text matches as well.
        QTest::newRow("transfer in") << j("{'txn_type':'TRANSFER','to_account':4,'amount_to':'2',"
                                          "'currency_to':'USD','from_account':8}")
                                     << "+ 2.00 USD";
        QTest::newRow("transfer out")
            << j("{'txn_type':'TRANSFER','to_account':8,'from_account':'4',"
                 "'amount_from':'3','currency_from':'USD'}")
            << "- 3.00 USD";
        // A transfer between two other accounts has no amount from this one's view, which a dash
        // shows, as opposed to 0.00.
        QTest::newRow("neither") << j("{'txn_type':'TRANSFER','to_account':8,'from_account':9}")
                                 << "—";
        // The direction is known and the amount does not read, so the line keeps its sign and
        // shows zero.
        QTest::newRow("no amount")
            << j("{'txn_type':'RECEIPT','amount_to':'x','currency_to':'USD'}") << "+ 0.00 USD";
    }
    void amountLines()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, line);
        QCOMPARE(account_txns::amountLineForAccount(QJsonDocument::fromJson(row).object(), 4),
                 line);
    }

    void sideNames()
    {
        // With no customer named, a receipt shows its note as the source. A payment shows the
        // other party, trimmed, and a dash when it knows none.
        QCOMPARE(account_txns::fromName(obj("{'txn_type':'RECEIPT','note':'Walk-in'}")),
                 QStringLiteral("Walk-in"));
        QCOMPARE(account_txns::toName(obj("{'txn_type':'PAYMENT','counterparty_name':' Acme '}")),
                 QStringLiteral("Acme"));
        QCOMPARE(account_txns::toName(obj("{'txn_type':'PAYMENT'}")), QStringLiteral("—"));
        QCOMPARE(account_txns::fromName(obj("{'txn_type':'TRANSFER','from_account_name':'Safe'}")),
                 QStringLiteral("Safe"));
        // An empty reference becomes "-". A time that does not read is shown as the text it was,
        // as in the last check.
        QCOMPARE(
            account_txns::subtitleOf(obj("{'reference':'','created_at':'2025-03-14T15:15:00Z'}")),
            QStringLiteral("Ref: - | 2025/03/14 3:15PM"));
        QCOMPARE(account_txns::subtitleOf(obj("{'reference':'R1','created_at':'soon'}")),
                 QStringLiteral("Ref: R1 | soon"));
    }

    void accountTransactionsPage()
    {
        const QJsonObject acc = obj("{'id':4,'name':'Main Safe','currency':'USD'}");
        // Of the two rows just the first concerns account 4; the transfer from 8 to 9 is there to
        // be filtered out by the page itself. The true at the end announces a second page.
        m_server.on("GET", "payments/transactions/?page=1",
                    FakeReply::json(200, page({obj("{'id':1,'txn_type':'RECEIPT','to_account':4,"
                                                   "'amount_to':'50','currency_to':'USD',"
                                                   "'customer_name':'Amina','reference':'R1',"
                                                   "'created_at':'2025-03-02T10:00:00Z'}"),
                                               obj("{'id':2,'txn_type':'TRANSFER','to_account':9,"
                                                   "'from_account':8}")},
                                              true)));
        m_server.on(
            "GET", "payments/transactions/?page=2",
            FakeReply::json(200, page({obj("{'id':3,'txn_type':'TRANSFER','from_account':4,"
                                           "'to_account':9,'amount_from':'20',"
                                           "'currency_from':'USD','from_account_name':'Main Safe',"
                                           "'to_account_name':'Bank',"
                                           "'created_at':'2025-03-05T09:00:00Z'}")})));
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        auto *txns = new AccountTxnsPage(acc, m_window.get());
        layout->addWidget(txns);
        m_window->resize(900, 700);
        m_window->show();
        QTRY_VERIFY(!txns->isLoading());
        QCOMPARE(txns->title(), QStringLiteral("Main Safe (USD)"));
        // "All" asks for this account's rows and keeps only those naming it.
        QCOMPARE(m_server.lastRequest().queryValue("account"), QStringLiteral("4"));
        QVERIFY(!m_server.lastRequest().hasQuery("from_account"));
        // One of the two rows sent is kept, but the next page is still asked for by its number, 2,
        // whatever was filtered out.
        QCOMPARE(txns->rows().size(), 1);
        QCOMPARE(txns->nextPage(), std::optional<int>(2));
        QVERIFY(findByName<QWidget>(txns, "accountTxnsPdfButton")->isEnabled());
        click(findByName<QWidget>(txns, "accountTxnsLoadMore"));
        QTRY_COMPARE(txns->rows().size(), 2);
        QTRY_VERIFY(findByName<QLabel>(txns, "accountTxnsEnd")->isVisible());
        // The amount comes from the model's own role and is seen from this account: the transfer
        // to the bank leaves it, hence the minus.
        QCOMPARE(txns->list()->model()->index(1, 0).data(AccountTxnsModel::AmountRole).toString(),
                 QStringLiteral("- 20.00 USD"));
        saveScreenshot(m_window.get(), "payments_account_txns_light");

        // A range of 1 to 31 March is both days included.
        txns->setRange(QDate(2025, 3, 1), QDate(2025, 3, 31));
        QTRY_VERIFY(!txns->isLoading());
        QCOMPARE(txns->rangeLabel(), QStringLiteral("2025/03/01 12:00AM → 2025/03/31 12:00AM"));
        // Just the days are sent, with both bounds inclusive; the times in the label are for show.
        QCOMPARE(m_server.lastRequest().queryValue("created_at__date__gte"),
                 QStringLiteral("2025-03-01"));
        QCOMPARE(m_server.lastRequest().queryValue("created_at__date__lte"),
                 QStringLiteral("2025-03-31"));
        // With no end the label closes with dots and the upper bound is left out of the query.
        txns->setRange(QDate(2025, 3, 1), std::nullopt);
        QTRY_VERIFY(!txns->isLoading());
        QCOMPARE(txns->rangeLabel(), QStringLiteral("2025/03/01 12:00AM → …"));
        QVERIFY(!m_server.lastRequest().hasQuery("created_at__date__lte"));

        // "Outgoing" relies on the server's filter.
        txns->setTab(AccountTxnsPage::Outgoing);
        QTRY_VERIFY(!txns->isLoading());
        QCOMPARE(m_server.lastRequest().queryValue("from_account"), QStringLiteral("4"));
        // The fake server ignores the filter and sends the same two rows, and both are shown, even
        // the transfer that does not name account 4. This is what tells the tab apart from "All",
        // which filters again.
        QCOMPARE(txns->rows().size(), 2);
        // Pulling the list down asks again from the first page.
        const qsizetype asked = m_server.requestsTo("GET", "payments/transactions/").size();
        wheelOver(txns->list());
        QTRY_COMPARE(m_server.requestsTo("GET", "payments/transactions/").size(), asked + 1);
        QCOMPARE(m_server.lastRequest().queryValue("page"), QStringLiteral("1"));
        QTRY_VERIFY(!txns->isLoading());
        useAppearance(true);
        saveScreenshot(m_window.get(), "payments_account_txns_dark");

        // Registered without a query, so it has to answer for page 1 as well, in place of the
        // reply given for it above.
        m_server.on("GET", "payments/transactions/", FakeReply::json(503, j("{'detail':'Down'}")));
        waitForTask(txns->fetch(true));
        QVERIFY(txns->errorText().contains("503") || !txns->errorText().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(txns, "accountTxnsError");
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->message(), txns->errorText());
        // Retry asks again; an empty answer then shows the empty text, not the failure.
        m_server.on("GET", "payments/transactions/", FakeReply::json(200, page({})));
        click(failure->retryButton());
        QTRY_VERIFY(findByName<QLabel>(txns, "accountTxnsEmpty")->isVisible());
        QVERIFY(txns->errorText().isEmpty());
        // With no rows there is nothing to print, so the button is off, while it was on with the
        // first page's single row.
        QVERIFY(!findByName<QWidget>(txns, "accountTxnsPdfButton")->isEnabled());
    }

    // The account cards follow the window: loaded at their widest width, narrowed to a phone's
    // and widened back, each card and its balance at the right stand inside the list.
    void accountCardsFollowTheWindow()
    {
        accounts({account(1, "bank", "USD", 6, "10"), account(2, "Alpha", "SLSH", 5, "1000000")});
        // 20 px under the breakpoint is close to the widest that still shows cards and not the
        // table.
        auto *tab = showTab({}, {AccountsTab::kNarrowBreakpoint - 20, 760});
        QVERIFY(tab);
        QListView *cards = tab->cards();
        // Goes down and back to the first width, because rows measured once and kept would fit on
        // one way and not on the other.
        for (const int width :
             {AccountsTab::kNarrowBreakpoint - 20, 420, AccountsTab::kNarrowBreakpoint - 20}) {
            m_window->resize(width, 760);
            // The viewport must have followed the window: narrower than it, but by less than 120
            // px, which leaves room for margins and a scroll bar.
            QTRY_VERIFY(cards->isVisible() && cards->viewport()->width() < width);
            QTRY_VERIFY(cards->viewport()->width() > width - 120);
            // The helper lists the rows that reach past the viewport, and the list is put into the
            // message, so a failure names them.
            QTRY_VERIFY2(rowsPastViewport(cards).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    rowsPastViewport(cards).join(u'\n')));
            if (width == 420) saveScreenshot(m_window.get(), "payments_account_cards_narrowed_420");
        }
    }

    // An account's transaction rows follow the window when it narrows: each row stays as wide as
    // the list, its amount in view, with no sideways scrolling.
    void transactionRowsFollowANarrowerWindow()
    {
        m_server.on("GET", "payments/transactions/",
                    FakeReply::json(200, page({obj("{'id':1,'txn_type':'RECEIPT','to_account':4,"
                                                   "'amount_to':'50','currency_to':'USD',"
                                                   "'customer_name':'Amina'}")})));
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        auto *txns = new AccountTxnsPage(obj("{'id':4,'name':'Main Safe','currency':'USD'}"),
                                         m_window.get());
        layout->addWidget(txns);
        m_window->resize(1400, 700);
        m_window->show();
        QTRY_COMPARE(txns->rows().size(), 1);
        QListView *list = txns->list();
        // Makes sure the rows were laid out wide first. Without it, a list that had not yet been
        // laid out could pass the narrow checks without having shrunk.
        QTRY_VERIFY(list->visualRect(list->model()->index(0, 0)).width() > 1000);
        for (const int width : {800, 420}) {
            m_window->resize(width, 700);
            QTRY_COMPARE(list->visualRect(list->model()->index(0, 0)).width(),
                         list->viewport()->width());
            // The amount stands at the right of the row, so any sideways scrolling would mean that
            // it can slip out of view.
            QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        }
        saveScreenshot(m_window.get(), QStringLiteral("payments_account_txns_narrowed"));
    }

    // An account's transactions open in a sheet that stands 12 px above the window's bottom
    // edge, as wide as the window allows up to 980, and closes from its own button.
    void transactionsSheetStandsOnTheBottom_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void transactionsSheetStandsOnTheBottom()
    {
        QFETCH(int, width);
        m_server.on("GET", "payments/transactions/", FakeReply::json(200, page({})));
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 760);
        m_window->show();
        // The positions below are compared on screen, so the window has to be there first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The task lasts as long as the sheet is open. It is kept here and waited for at the end,
        // after the close button has been pressed; waiting for it now would not return.
        QCoro::Task<> opening = showAccountTxnsSheet(
            m_window.get(), obj("{'id':4,'name':'Main Safe','currency':'USD'}"));
        TilloraDialogShell *sheet = nullptr;
        // The sheet is looked up again on each try and kept once found.
        QTRY_VERIFY((sheet = shownOfType<TilloraDialogShell>()));
        QCOMPARE(sheet->objectName(), QStringLiteral("accountTxnsSheet"));
        const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
        // Measured anew at each call, in screen coordinates, because the card can still move while
        // it is waited for.
        const auto card = [sheet] {
            return QRect(sheet->card()->mapToGlobal(QPoint(0, 0)), sheet->card()->size());
        };
        // Both rectangles count their last row of pixels the same way, so the difference is the
        // gap itself.
        QTRY_COMPARE(card().bottom(), window.bottom() - 12);
        // 12 px on each side: 420 gives 396 and 800 gives 776, while 1400 would give 1376 and is
        // held at 980.
        QCOMPARE(card().width(), qMin(width - 24, 980));
        QVERIFY(card().top() >= window.top());
        // One pixel is allowed for the rounding of odd widths.
        QVERIFY(qAbs(card().center().x() - window.center().x()) <= 1);
        // A chosen range, its longest label, leaves the toolbar inside the sheet.
        auto *txns = sheet->findChild<AccountTxnsPage *>();
        QVERIFY(txns);
        txns->setRange(QDate(2025, 3, 1), QDate(2025, 3, 31));
        QTRY_VERIFY(!txns->isLoading());
        auto *refresh = findByName<QWidget>(sheet, "accountTxnsRefresh");
        QTRY_VERIFY(refresh->mapTo(sheet->card(), QPoint(refresh->width(), 0)).x() <=
                    sheet->card()->width());
        auto *clear = findByName<QWidget>(sheet, "accountTxnsClearRange");
        QVERIFY(clear->isVisible());
        // At its full preferred width, so the long range label beside it has not squeezed it.
        QCOMPARE(clear->width(), clear->sizeHint().width());
        // The button may have to shorten its label in a narrow sheet, so the full text has to be
        // in the tooltip.
        QCOMPARE(findByName<QWidget>(sheet, "accountTxnsRange")->toolTip(),
                 QStringLiteral("2025/03/01 12:00AM → 2025/03/31 12:00AM"));
        saveScreenshot(sheet, QStringLiteral("payments_account_txns_sheet_%1").arg(width));
        click(findByName<QWidget>(sheet, "accountTxnsClose"));
        // Finishes only when the sheet has closed; a close button that did nothing would leave the
        // task open and fail here.
        waitForTask(std::move(opening));
        QVERIFY(!shownOfType<TilloraDialogShell>());
    }

    // Opened in light, each section (the accounts as a table and as cards, the transactions,
    // the FX rates), an account's dialog and its transactions page follow a switch to dark and
    // back.
    void followsThemeSwitch()
    {
        // Covers the table's different rows: a foreign currency, a shared account and an inactive
        // one.
        accounts({account(1, "Main bank", "USD", 6, "1250"),
                  account(2, "Drawer", "SLSH", 5, "8000"),
                  account(3, "Vault", "USD", QJsonValue(), "100"),
                  account(4, "Old", "USD", 5, "7", false)});
        m_server.on(
            "GET", "payments/transactions/",
            FakeReply::json(200, page({obj("{'id':1,'txn_type':'TRANSFER','from_account':1,"
                                           "'to_account':2,'amount_from':'1','currency_from':"
                                           "'USD','amount_to':'8000','currency_to':'SLSH',"
                                           "'status':'DRAFT','created_at':'2025-03-02T10:00:00Z'}"),
                                       obj("{'id':2,'txn_type':'RECEIPT','to_account':3,"
                                           "'amount_to':'50','currency_to':'USD','status':"
                                           "'APPROVED','created_at':'2025-03-03T10:00:00Z'}")})));
        oneFxRate();
        Navigator root;
        auto *module = openModule(root, 0, {1280, 760});
        QVERIFY(module);
        eachSection(module, [&](const QString &name) { return checkFollowsTheme(&root, name); });
        // The helper stops at a failure without ending this function.
        if (QTest::currentTestFailed()) return;
        module->navigate(0);
        QTRY_VERIFY(qobject_cast<AccountsTab *>(module->currentPage()));
        // The same tab, made narrow so that the cards show. They draw themselves apart from the
        // table and need their own check.
        root.resize(420, 800);
        QTRY_VERIFY(qobject_cast<AccountsTab *>(module->currentPage())->cards()->isVisible());
        if (!checkFollowsTheme(&root, QStringLiteral("payments_accounts_cards"))) return;

        AccountDialog::Fields fields;
        fields.currencyOptions = {*TilloraCurrencies::findBuiltIn("USD")};
        fields.baseCurrency = "USD";
        fields.account = account(1, "Main bank", "USD", 5, "1");
        {
            // In a block of its own, so that the dialog is gone before the transactions page
            // opens.
            AccountDialog dialog(&root, fields);
            dialog.show();
            if (!checkFollowsTheme(&dialog, QStringLiteral("payments_account_dialog"))) return;
        }

        m_server.on("GET", "payments/transactions/?page=1",
                    FakeReply::json(200, page({obj("{'id':1,'txn_type':'RECEIPT','to_account':1,"
                                                   "'amount_to':'50','currency_to':'USD',"
                                                   "'created_at':'2025-03-02T10:00:00Z'}")})));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *txns = new AccountTxnsPage(obj("{'id':1,'name':'Main bank','currency':'USD'}"));
        layout->addWidget(txns);
        window.resize(900, 700);
        window.show();
        QTRY_VERIFY(!txns->isLoading());
        checkFollowsTheme(&window, QStringLiteral("payments_account_txns"));
    }

    // ---- Statement ------------------------------------------------------------------------

    void statementRowsAndTotals()
    {
        AccountStatementInput input;
        input.account = obj("{'id':4,'name':'Main Safe','currency':'USD'}");
        // Given out of order on purpose: the statement sorts by time, so the payment of 3 March,
        // first here, ends up last.
        input.rows = {obj("{'txn_type':'PAYMENT','from_account':4,'amount_from':'30.5',"
                          "'currency_from':'USD','created_at':'2025-03-03T10:00:00Z'}"),
                      obj("{'txn_type':'RECEIPT','to_account':4,'amount_to':'100','currency_to':'',"
                          "'customer_name':'Amina','created_at':'2025-03-01T10:00:00Z'}"),
                      obj("{'txn_type':'TRANSFER','to_account':9,'from_account':8,"
                          "'created_at':'2025-03-02T10:00:00Z'}"),
                      obj("{'txn_type':'TRANSFER','to_account':4,'amount_to':'250000',"
                          "'currency_to':'SLSH','created_at':'bad'}")};
        const AccountStatement statement = accountStatement(input);
        QCOMPARE(statement.lines.size(), 4);
        // A row whose time does not read counts as 1970: first.
        QCOMPARE(statement.lines.at(0).credit, QStringLiteral("250,000"));
        QCOMPARE(statement.lines.at(1).source, QStringLiteral("Amina"));
        QCOMPARE(statement.lines.at(1).credit, QStringLiteral("100.00"));
        // The balance runs from line to line: 250,000 and then 100 make 250,100.00. The transfer
        // between two other accounts still takes a line but has neither debit nor credit.
        QCOMPARE(statement.lines.at(1).balance, QStringLiteral("250,100.00"));
        QCOMPARE(statement.lines.at(2).debit, QString());
        QCOMPARE(statement.lines.at(2).credit, QString());
        QCOMPARE(statement.lines.at(3).debit, QStringLiteral("30.50"));
        // Credits are 250,000 + 100 = 250,100, the one debit is 30.5, and the net change is their
        // difference, 250,069.5.
        QCOMPARE(statement.totalCredit, dec("250100"));
        QCOMPARE(statement.totalDebit, dec("30.5"));
        QCOMPARE(statement.netChange(), dec("250069.5"));

        QCOMPARE(statementRangeText({}, {}), QStringLiteral("All Dates"));
        // Blanks in the account's name become underscores in the file name.
        QCOMPARE(statementFileName("Main Safe"), QStringLiteral("Account_Statement_Main_Safe.pdf"));
        // A stored name of blanks counts as none and gives the placeholder; a real one is trimmed.
        PreferencesStore::setString("business_name", "   ");
        QCOMPARE(statementBusinessName(QJsonObject{}), QStringLiteral("Business Name"));
        PreferencesStore::setString("business_name", " Demo Traders ");
        QCOMPARE(statementBusinessName(QJsonObject{}), QStringLiteral("Demo Traders"));
    }

    void statementPrintsAsAPdf()
    {
        const QJsonObject acc = obj("{'id':4,'name':'Main Safe','currency':'USD'}");
        QJsonArray rows;
        // 70 rows are enough to run past one page. Even numbers are payments from account 4 and
        // odd ones receipts into it. The day is 1 + i % 28, written with two digits, so it stays
        // between 01 and 28.
        for (int i = 0; i < 70; ++i)
            rows.append(QJsonObject{
                {"id", i},
                {"txn_type", i % 2 ? "RECEIPT" : "PAYMENT"},
                {"to_account", i % 2 ? 4 : 0},
                {"from_account", i % 2 ? 0 : 4},
                {"amount_to", "12.5"},
                {"amount_from", "3"},
                {"currency_to", "USD"},
                {"currency_from", "USD"},
                {"customer_name", "Customer"},
                {"created_at",
                 QStringLiteral("2025-03-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QChar('0'))}});
        m_server.on("GET", "payments/transactions/", FakeReply::json(200, page(rows)));
        PreferencesStore::setString("business_name", "Demo Traders");
        QByteArray pdf;
        QString job;
        // Takes the finished bytes and the job name where the printer would have got them. The
        // lambda holds locals by reference, and tearDown takes it away again.
        AccountStatementPrintSeam::set([&](const QByteArray &bytes, const QString &name) {
            pdf = bytes;
            job = name;
        });
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        auto *txns = new AccountTxnsPage(acc, m_window.get());
        layout->addWidget(txns);
        m_window->resize(900, 700);
        m_window->show();
        QTRY_VERIFY(!txns->isLoading());
        QCOMPARE(txns->rows().size(), 70);
        click(findByName<QWidget>(txns, "accountTxnsPdfButton"));
        // Building the document takes longer than the usual wait allows for, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(!pdf.isEmpty(), 20000);
        QCOMPARE(job, QStringLiteral("Account_Statement_Main_Safe.pdf"));
        auto document = Poppler::Document::loadFromData(pdf);
        QVERIFY(document);
        QVERIFY(document->numPages() >= 2);
        // An empty rectangle, as passed to text() below, asks for the text of the whole page.
        std::unique_ptr<Poppler::Page> first(document->page(0));
        const QString text = first->text(QRectF());
        QVERIFY(text.contains("Demo Traders"));
        QVERIFY(text.contains("Date & Time"));
        QVERIFY(text.contains("Page 1 of"));
        // The totals stand after the last row, so they are looked for on the last page.
        std::unique_ptr<Poppler::Page> last(document->page(document->numPages() - 1));
        const QString lastText = last->text(QRectF());
        QVERIFY(lastText.contains("Net Change:"));
        // 35 receipts of 12.50 and 35 payments of 3.00.
        QVERIFY(lastText.contains("437.50"));
        // The net change: 437.50 less 35 × 3.00 = 105.00.
        QVERIFY(lastText.contains("332.50"));
        // The pictures go where the variable says, or into the working directory when it is not
        // set.
        const QString dir = QString::fromLocal8Bit(qgetenv("MIRVANTO_SCREENSHOT_DIR"));
        for (int i = 0; i < document->numPages(); ++i) {
            // Every page is drawn, not just the two whose text was read, and a page that cannot be
            // drawn gives a null image.
            const QImage image = PdfRaster::renderPage(pdf, i, 110);
            QVERIFY(!image.isNull());
            image.save((dir.isEmpty() ? QStringLiteral(".") : dir) +
                       QStringLiteral("/payments_statement_page%1.png").arg(i + 1));
        }
    }
};

MIRVANTO_TEST_MAIN(TestPaymentsAccounts)
#include "tst_payments_accounts.moc"
