// The expenses list: the rows' rules (order, page windows, what a row offers, the sums, the
// CSV), the page against a scripted server (filters and their queries, the table and cards,
// delete), the approval with the payment split over accounts, and the editor modal.

#include "core/network/api_client.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_new_page.h"
#include "features/admin/expenses/expenses_page.h"
#include "features/admin/expenses/expenses_recurring_modal.h"
#include "features/admin/expenses/expenses_recurring_page.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_approval.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Parses one object written in the j() notation. Text that does not parse, or whose top level is
// an array, gives an empty object without any message, so a typing slip shows up only as a row
// without fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// Exact decimal from a literal. The parse result is dereferenced unchecked, so the text has to be
// a valid number.
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

QSet<QString> codes(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The message of the toast now showing, or an empty string when there is none. The toast appears
// some time after the action that causes it, so the page tests poll this with QTRY_ macros.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Currency data with USD as both base and display currency and 8500 SLSH to the dollar: 8500 SLSH
// comes out as 1.00$. Only these two currencies have a rate here, and the tests use KES as a
// currency whose rate is not known.
ExpensesCurrencyData usdData()
{
    ExpensesCurrencyData data;
    data.display.loaded = true;
    data.display.baseCurrency = data.display.displayCurrency = QStringLiteral("USD");
    data.display.symbols = {{"USD", "$"}, {"SLSH", "Sh"}};
    data.display.rates = {{"USD", Decimal::fromInt(1)}, {"SLSH", Decimal::fromInt(8500)}};
    return data;
}

// Five rows, three money, one product and one service, which setUp() deals out to three routes by
// "_expense_source". Row 3 is a foreign amount without "amount_base", and rows 2 and 3 share a
// date so that the order within a day can be checked. Four are drafts and one is approved; the key
// figures in pageListsAndFilters count on that.
const char *kRows =
    "["
    "{'id':1,'_expense_source':'money','status':'DRAFT','expense_date':'2026-03-05','currency':'"
    "USD',"
    "'amount':'45','amount_base':'45','vendor':'Taxi','category_name':'Transport','pay_from':1,"
    "'pay_from_name':'Cash'},"
    "{'id':2,'_expense_source':'money','status':'APPROVED','expense_date':'2026-03-04',"
    "'currency':'SLSH','amount':'850000','amount_base':'100.00','vendor':'Fridge',"
    "'category_name':'Repairs','pay_from':2},"
    "{'id':3,'_expense_source':'money','status':'DRAFT','expense_date':'2026-03-04',"
    "'currency':'SLSH','amount':'425000','vendor':'','category_name':'Cleaning','pay_from':2},"
    "{'id':7,'_source_id':7,'_expense_source':'product','status':'DRAFT','expense_date':"
    "'2026-03-03','currency':'USD','amount':'20.00','amount_base':'20.00','vendor':'Soap',"
    "'lines':[{'qty':1}],'pay_from_name':'Inventory'},"
    "{'id':9,'_source_id':9,'_expense_source':'service','status':'DRAFT','expense_date':"
    "'2026-03-02','currency':'USD','amount':'12','vendor':'Plumber','pay_from':1}]";

// In the server's order; the modal does not sort them.
const char *kModalTemplates =
    "[{'id':1,'vendor':'Generator service','category_name':'Repairs','pay_from_name':'Cash',"
    "'currency':'USD','amount':'250','is_active':true},"
    "{'id':2,'vendor':'','category_name':'Cleaning','currency':'SLSH','amount':'600000.4',"
    "'is_active':'true'},"
    "{'id':3,'category_name':'Security','pay_from_name':'Shilling','currency':'SLSH',"
    "'amount':'1,000','is_active':false},"
    "{'id':4,'currency':'USD','amount':'12.5','is_active':true}]";

// While alive, answers the expense account chooser with the first account whose name starts
// with `prefix` (any account when it is empty). `rows()` holds the lines it was offered, each
// as its text and its currency code joined by " | ".
class AccountChooserAnswer
{
public:
    // The answer comes from a timer because the code that opens the chooser is itself waiting for
    // it inside a nested event loop. The timer is also the connection's context object, so no call
    // can arrive after this object is gone. It has to be created before the step that opens the
    // chooser and outlive it.
    explicit AccountChooserAnswer(QString prefix = {})
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, prefix] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Every visible top-level window is looked at on each tick; the hidden ones are
                // passed over, so a chooser that has already closed is not answered again.
                if (w->objectName() != QStringLiteral("expenseSelectAccount") || !w->isVisible())
                    continue;
                auto *list = w->findChild<QListWidget *>("expenseAccountList");
                // The lines are recorded once, at the first sight of a filled list, before the
                // choice below closes it.
                if (list && m_rows.isEmpty()) {
                    for (int i = 0; i < list->count(); ++i)
                        m_rows << list->item(i)->text() + QStringLiteral(" | ") +
                                      list->item(i)->data(expenses_ui::kAccountCodeRole).toString();
                    saveScreenshot(w, QStringLiteral("expenses_select_account"));
                }
                // An empty prefix matches every text, so the first line is taken. When no line
                // matches, the loop ends without a choice and the next tick tries again.
                for (int i = 0; list && i < list->count(); ++i) {
                    if (list->item(i)->text().startsWith(prefix)) {
                        // Emits the signal a mouse click would cause, which needs no position on
                        // screen. The return keeps one tick to one choice.
                        Q_EMIT list->itemClicked(list->item(i));
                        return;
                    }
                }
            }
        });
        m_poll.start(50);
    }
    QStringList rows() const { return m_rows; }

private:
    QTimer m_poll;
    QStringList m_rows;
};

// Pays the 425000 SLSH expense (50 USD) in part from two accounts: 255000 SLSH from the
// shilling drawer in the first row, and 20 USD from Cash in a second row, whose account is
// picked.
void splitAcrossTwoAccounts(PaymentNoteEditorDialog *note)
{
    // "Full paid" goes off before the amounts are typed; shillingExpenseSplitWithDollarsBalances
    // shows that turning it on makes a line take the rest. At 8500 SLSH to the dollar, 255,000
    // SLSH is 30 USD, and with the 20 USD below it makes the 50 USD of the expense.
    note->setFullPaid(false);
    note->editAmount(0, QStringLiteral("255,000"));
    note->addRow();
    // The second row has to exist before index 1 can be used below.
    QTRY_COMPARE(note->rowCount(), 2);
    // This wait ends only when something answers the account chooser, so the caller needs an
    // AccountChooserAnswer alive or a DialogResponder that handles "expenseSelectAccount".
    waitForTask(note->pickAccount(1));
    note->editAmount(1, QStringLiteral("20"));
}

} // namespace

// Each test runs against routes that setUp() registers anew; a test that needs another reply
// registers the same route again, before or after it opens the page. Pages are built by openPage()
// into m_host, dialogs are answered through DialogResponder or AccountChooserAnswer, and results
// are read from the page, the toast and the requests the server recorded.
class TestExpensesList : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the widget tree under test. Giving it a new host destroys the old one with its page, so
    // a pointer from an earlier openPage() is dead after the next call.
    std::unique_ptr<QWidget> m_host;
    // The rows behind the three list routes. The handlers parse it anew at every request, so a
    // change to it would show at the next load.
    QByteArray m_rows;
    // Counts the approvals posted in approvalRefusalsAndDefault, where the first answer differs
    // from later ones.
    int m_approvals = 0;
    // The list behind the monthly modal, set by openMonthlyModal(). As a QPointer it becomes null
    // when m_host destroys the page.
    QPointer<ExpensesPage> m_page;

protected:
    // The routes registered here are the common ground of the tests. tearDown() clears them, so a
    // reply replaced in one test does not reach the next.
    void setUp() override
    {
        QVERIFY(m_server.start());
        // The address is read only after start(), so that it is that of the running server.
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_rows = j(kRows);
        m_approvals = 0;
        // The enabled currencies are also what the monthly modal offers in its currency box, in
        // this order; monthlyModalOpensOn compares them.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','secondary_currency':'SLSH',"
                                           "'enabled_currencies':['USD','SLSH'],"
                                           "'currency_symbols':{'USD':'$','SLSH':'Sh'},"
                                           "'auto_currency_exchange_enabled':true}")));
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
        // Only SLSH has a rate, in units per base unit. Every other quote gets a 404, which is how
        // approvalRefusalsAndDefault reaches its refusal for KES.
        m_server.on("GET", "payments/fxrates/latest/", [](const FakeRequest &r) {
            if (r.queryValue("quote") == "SLSH") return FakeReply::json(200, j("{'rate':'8500'}"));
            return FakeReply::json(404, j("{'detail':'No rate.'}"));
        });
        m_server.on(
            "GET", "expense-categories/",
            FakeReply::json(200, j("[{'id':1,'name':'Repairs'},{'id':3,'name':'Transport'}]")));
        // The third account is inactive but has the largest dollar balance, so code that forgot to
        // check "is_active" would offer or prefer it and fail the chooser tests.
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(200, j("[{'id':1,'name':'Cash','currency':'USD','balance':'50'},"
                                   "{'id':2,'name':'Shilling','currency':'SLSH',"
                                   "'balance':'500000'},{'id':4,'name':'Old',"
                                   "'currency':'USD','is_active':false,'balance':'999'}]")));
        // The query is ignored: the reply holds the money rows whatever the filters are. Tests of
        // filters therefore check the query that was sent, not fewer rows, and the March dates do
        // not tie the tests to a certain month.
        m_server.on("GET", "expenses/", [this](const FakeRequest &) {
            QJsonArray money;
            for (const QJsonValue &v : QJsonDocument::fromJson(m_rows).array())
                if (v.toObject().value("_expense_source").toString() == "money") money.append(v);
            return FakeReply::json(200, money);
        });
        // Product rows go out with the field names this route uses: the vendor as "title" and the
        // date as "performed_at". The page has to bring them into the same shape as the money
        // rows.
        m_server.on("GET", "service-usages/", [this](const FakeRequest &) {
            QJsonArray out;
            for (const QJsonValue &v : QJsonDocument::fromJson(m_rows).array())
                if (v.toObject().value("_expense_source").toString() == "product") {
                    QJsonObject o = v.toObject();
                    o.insert("title", o.value("vendor"));
                    o.insert("performed_at", o.value("expense_date"));
                    // Two units at 10 USD each make 20, the same as the row's own amount, so the
                    // figures agree whichever of the two is read.
                    o.insert("lines", QJsonArray{QJsonObject{{"qty", 2}, {"unit_cost_usd", "10"}}});
                    out.append(o);
                }
            return FakeReply::json(200, out);
        });
        // Service rows likewise, with the vendor as "description", the date as "created_at" and
        // the account as "pay_from_account".
        m_server.on("GET", "service-expenses/", [this](const FakeRequest &) {
            QJsonArray out;
            for (const QJsonValue &v : QJsonDocument::fromJson(m_rows).array())
                if (v.toObject().value("_expense_source").toString() == "service") {
                    QJsonObject o = v.toObject();
                    o.insert("description", o.value("vendor"));
                    o.insert("created_at", o.value("expense_date"));
                    o.insert("pay_from_account", 1);
                    out.append(o);
                }
            return FakeReply::json(200, out);
        });
    }
    // The order matters. The responder goes first because its lambda may refer to locals of the
    // test that has just ended; then the widgets go while the server still runs, so that no page
    // is left to ask a stopped one.
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Shows a page in a host of the given size and returns once its first load has ended, or
    // nullptr after ten seconds, which is why callers check the result. The host owns the page.
    // Calling it twice in a test destroys the first page.
    ExpensesPage *openPage(ExpensesAccess access = ExpensesAccess::admin(),
                           QSize size = {1280, 800},
                           ExpensesInitialAction action = ExpensesInitialAction::none)
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The page is placed in a currency scope, and tests reach its state through
        // ExpensesCurrency::of(page).
        auto *scope = new ExpensesCurrencyScope;
        ExpensesPage::Options options;
        options.access = std::move(access);
        options.initialAction = action;
        auto *page = new ExpensesPage(options);
        scope->setChild(page);
        layout->addWidget(scope);
        m_host->resize(size);
        m_host->show();
        // Both conditions are needed: a page that has not begun to load is not loading either. A
        // failed load counts as well, which the failure tests rely on. The currency data is not
        // waited for; a test that needs it checks loaded() itself.
        if (!waitFor([page] { return page->loadCount() > 0 && !page->isLoading(); }, 10000))
            return nullptr;
        return page;
    }

    // The list built with the monthly action, and the modal it opens over it.
    QPointer<QDialog> openMonthlyModal(QSize size = {1280, 800})
    {
        // Returns a null pointer when the modal does not show within ten seconds. The QPointer
        // lets a test see with !dialog that the modal has been destroyed, not merely hidden.
        QPointer<QDialog> shown;
        // Installed before the page is built, because the modal opens by itself once the page is
        // ready. The responder only notes the dialog and leaves it open. It is declared after
        // `shown`, which it refers to, and so is gone before it.
        DialogResponder::Scope responder([&shown](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("expensesRecurringModalDialog"))
                shown = dialog;
        });
        m_page = openPage(ExpensesAccess::admin(), size, ExpensesInitialAction::monthly);
        waitFor([&shown] { return !shown.isNull(); }, 10000);
        return shown;
    }

    static ExpensesRecurringModal *modalOf(QDialog *dialog)
    {
        return findByName<ExpensesRecurringModal>(dialog, "expensesRecurringModal");
    }

    // The rows in the order of kRows, id 1 first. page->rows() is sorted by date instead, so equal
    // indexes in the two lists can mean different rows.
    QList<QJsonObject> rows() const
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : QJsonDocument::fromJson(m_rows).array())
            out << v.toObject();
        return out;
    }

private Q_SLOTS:
    // ---- rules -----------------------------------------------------------------------------
    void pageWindows_data()
    {
        // The window holds five page numbers with the current one in the middle, and is pushed
        // back inside the range at either end: page 10 of 20 gives 8 to 12, while page 19 gives 16
        // to 20 rather than 17 to 21. With fewer than five pages it holds them all.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("window");
        QTest::newRow("20 pages, page 1") << 1 << 20 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("page 3") << 3 << 20 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("page 4") << 4 << 20 << QList<int>{2, 3, 4, 5, 6};
        QTest::newRow("page 10") << 10 << 20 << QList<int>{8, 9, 10, 11, 12};
        QTest::newRow("page 19") << 19 << 20 << QList<int>{16, 17, 18, 19, 20};
        QTest::newRow("page 20") << 20 << 20 << QList<int>{16, 17, 18, 19, 20};
        QTest::newRow("3 pages") << 3 << 3 << QList<int>{1, 2, 3};
    }
    void pageWindows()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QTEST(expense_rows::pageWindow(page, pages), "window");
    }

    void slicesAndOrder()
    {
        // Ten rows make a page and `end` is exclusive: page 3 of 25 rows runs from 20 to 25, and
        // exactly ten rows still make one page, not two.
        ExpensePageSlice s = expense_rows::pageSlice(25, 3);
        QCOMPARE(s.start, 20);
        QCOMPARE(s.end, 25);
        QCOMPARE(s.pageCount, 3);
        s = expense_rows::pageSlice(10, 1);
        QCOMPARE(s.pageCount, 1);
        QCOMPARE(s.end, 10);
        QCOMPARE(expense_rows::pageSlice(25, 9).page, 3); // above the count: the last page
        // No rows still count as one page, so the pager has a page to stand on.
        QCOMPARE(expense_rows::pageSlice(0, 1).pageCount, 1);

        const QList<QJsonObject> sorted = expense_rows::sortedByDate(rows());
        QList<qint64> ids;
        for (const QJsonObject &r : sorted)
            ids << expense_rows::asInt(r.value("id"));
        // Newest day first, and within a day the higher id first: rows 3 and 2 are both of 4 March
        // and come in that order, although kRows has them the other way round.
        QCOMPARE(ids, (QList<qint64>{1, 3, 2, 7, 9}));
    }

    void rowPredicates_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QStringList>("rights");
        // The letters of the actions a row offers: e for edit, a for approve, d for delete, in
        // that order. An empty text means that the row offers none of them.
        QTest::addColumn<QString>("offers"); // e a d
        // Without a source the row counts as money, and the status is compared without regard to
        // case.
        QTest::newRow("money draft")
            << j("{'status':'draft'}") << QStringList{"expenses.manage"} << "ead";
        // A service draft can be approved and deleted, but not edited, even with the manage right.
        QTest::newRow("service draft") << j("{'_expense_source':'service','status':'DRAFT'}")
                                       << QStringList{"expenses.manage"} << "ad";
        // The lines decide what a product draft offers. With lines it can be approved but not
        // deleted; without them it is the other way round. Editing is open in both cases.
        QTest::newRow("product with lines")
            << j("{'_expense_source':'product','status':'DRAFT','lines':[{}]}")
            << QStringList{"expenses.manage"} << "ea";
        // Lines that are not an array count as no lines.
        QTest::newRow("product without lines")
            << j("{'_expense_source':'product','status':'DRAFT','lines':'x'}")
            << QStringList{"expenses.manage"} << "ed";
        QTest::newRow("approved") << j("{'status':'APPROVED'}") << QStringList{"expenses.manage"}
                                  << "";
        QTest::newRow("void") << j("{'status':'VOID'}") << QStringList{"expenses.manage"} << "";
        // The approve right gives approval alone, and the edit right gives editing and deletion
        // without approval.
        QTest::newRow("approve only")
            << j("{'status':'DRAFT'}") << QStringList{"expenses.approve"} << "a";
        QTest::newRow("edit only")
            << j("{'status':'DRAFT'}") << QStringList{"expenses.edit"} << "ed";
    }
    void rowPredicates()
    {
        QFETCH(QByteArray, row);
        QFETCH(QStringList, rights);
        const QJsonObject r = QJsonDocument::fromJson(row).object();
        const ExpensesAccess access = ExpensesAccess::fromPermissionCodes(false, codes(rights));
        // Built in the same fixed order as the expected text, so one comparison checks the offered
        // and the withheld actions together.
        QString offers;
        if (expense_rows::canEdit(r, access)) offers += 'e';
        if (expense_rows::canApprove(r, access)) offers += 'a';
        if (expense_rows::canDelete(r, access)) offers += 'd';
        QTEST(offers, "offers");
    }

    void keyFiguresSum_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("left");
        // 45 + 100.00 + 1,000.10 = 1,145.10. The approved shilling row adds its "amount_base", the
        // grouping comma is read, "usd" counts as the base currency, and the void row is in the
        // sum too.
        QTest::newRow("base figures and base amounts")
            << j("[{'amount':'45','currency':'USD'},{'amount':'850000','currency':'SLSH',"
                 "'amount_base':'100.00','status':'APPROVED'},{'amount':'1,000.10',"
                 "'currency':'usd','status':'VOID'}]")
            << "1145.1" << 0;
        // The sum does not convert. usdData() knows a rate for SLSH, yet a foreign row without a
        // base figure is left out and counted in withoutBase, so only the 5 USD are summed.
        QTest::newRow("foreign without a base figure is left out")
            << j("[{'amount':'425000','currency':'SLSH'},{'amount':'5','currency':'USD'}]") << "5"
            << 1;
        // "amount_usd" stands in when "amount_base" is absent: the row adds 3, not 9.
        QTest::newRow("second key")
            << j("[{'amount':'9','currency':'SLSH','amount_usd':'3'}]") << "3" << 0;
        // Ten thousand times 0.01 has to make exactly 100. Adding up binary floating-point numbers
        // would drift here; the decimal type does not.
        QTest::newRow("ten thousand cents") << QByteArray() << "100" << 0;
    }
    void keyFiguresSum()
    {
        QFETCH(QByteArray, rows);
        QList<QJsonObject> list;
        // An empty column stands for the generated list of the last data row, not for a list
        // without rows.
        if (rows.isEmpty())
            for (int i = 0; i < 10000; ++i)
                list << QJsonObject{{"amount", "0.01"}, {"currency", "USD"}};
        else
            for (const QJsonValue &v : QJsonDocument::fromJson(rows).array())
                list << v.toObject();
        const ExpenseKeyFigures k = expense_rows::keyFigures(list, usdData());
        QFETCH(QString, total);
        QCOMPARE(k.total, *Decimal::parse(total));
        QTEST(k.withoutBase, "left");
    }

    // The list's two amounts of a KES business: the base amount (at the known rate when the
    // server gave none) in the display currency, and the amount as spent in its own currency.
    void listAmountsOfAForeignExpense_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("native");
        // 150,000 SLSH at 8600 to the base unit is 17.44 KES. SLSH amounts are written without
        // decimals.
        QTest::newRow("slsh, no base figure") << j("{'currency':'SLSH','amount':'150000'}") << "KES"
                                              << "17.44KSh"
                                              << "150,000Sh";
        // A base figure from the server wins over the rate: 17.50 is shown, not the 17.44 that the
        // rate would give.
        QTest::newRow("slsh, base given") << j("{'currency':'SLSH','amount':'150000',"
                                               "'amount_base':'17.50'}")
                                          << "KES"
                                          << "17.50KSh"
                                          << "150,000Sh";
        // The base amount is then converted for display: 17.50 KES times 0.008 is 0.14 USD. The
        // native column does not follow the display currency.
        QTest::newRow("shown in usd") << j("{'currency':'SLSH','amount':'150000',"
                                           "'amount_base':'17.50'}")
                                      << "USD"
                                      << "0.14$"
                                      << "150,000Sh";
        QTest::newRow("base row") << j("{'currency':'KES','amount':'250'}") << "KES"
                                  << "250.00KSh"
                                  << "250.00KSh";
        // Without a rate and a base figure there is no amount to show, hence the dash. The native
        // text still works, with the currency code in place of a symbol that is not known.
        QTest::newRow("no rate") << j("{'currency':'EUR','amount':'5'}") << "KES"
                                 << "-"
                                 << "5.00EUR";
    }
    void listAmountsOfAForeignExpense()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, display);
        ExpensesCurrencyData data;
        data.display.loaded = true;
        data.display.baseCurrency = QStringLiteral("KES");
        data.display.displayCurrency = display;
        // Exchange is switched on only for the row that is displayed in another currency than the
        // base.
        data.display.autoExchange = display != QLatin1String("KES");
        data.display.symbols = {{"KES", "KSh"}, {"USD", "$"}, {"SLSH", "Sh"}};
        data.display.rates = {{"KES", Decimal::fromInt(1)},
                              {"USD", *Decimal::parse(u"0.008")},
                              {"SLSH", Decimal::fromInt(8600)}};
        ExpenseLookups lookups;
        lookups.baseCurrency = QStringLiteral("KES");
        const QJsonObject expense = QJsonDocument::fromJson(row).object();
        QTEST(ExpenseRowsModel::amountText(expense, data), "amount");
        QTEST(ExpenseRowsModel::nativeText(expense, lookups, data), "native");
        ExpenseRowsModel model;
        // The native column's heading carries no currency code, unlike the amount column, whose
        // heading reads "Amount (USD)" in pageListsAndFilters.
        model.setPage({expense}, 0, lookups, data, {}, Qt::gray);
        QCOMPARE(model.headerData(ExpenseRowsModel::Native, Qt::Horizontal).toString(),
                 QStringLiteral("Native"));
    }

    void csvExport()
    {
        // A cell is put in quotes when it holds a comma, a quote or a line break, with inner
        // quotes doubled. Both CRLF and a lone CR become a single LF inside the quotes.
        QCOMPARE(expense_rows::csvCell("a,b"), QStringLiteral("\"a,b\""));
        QCOMPARE(expense_rows::csvCell("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\""));
        QCOMPARE(expense_rows::csvCell("a\r\nb\rc"), QStringLiteral("\"a\nb\nc\""));
        // A spreadsheet would run a cell that starts with =, +, - or @ as a formula. The leading
        // apostrophe makes it plain text. With a comma as well, the apostrophe goes inside the
        // quotes.
        QCOMPARE(expense_rows::csvCell("=SUM(A1)"), QStringLiteral("'=SUM(A1)"));
        QCOMPARE(expense_rows::csvCell("-5+1"), QStringLiteral("'-5+1"));
        QCOMPARE(expense_rows::csvCell("@x,y"), QStringLiteral("\"'@x,y\""));
        QCOMPARE(expense_rows::csvFileName(QDate(2026, 3, 1)),
                 QStringLiteral("expenses_20260301.csv"));

        // Empty lookups: the names in the file can come only from the rows themselves.
        ExpenseLookups lookups;
        QList<QJsonObject> list{
            obj("{'id':1,'expense_date':'2026-03-02','vendor':'=cmd','currency':'USD',"
                "'amount':'1234.5','status':'draft','category_name':'Repairs',"
                "'pay_from_name':'Cash'}"),
            obj("{'id':2,'expense_date':'2026-03-01','vendor':' ','currency':'SLSH',"
                "'amount':'8500','status':'APPROVED'}")};
        const QString csv = expense_rows::csvText(list, lookups, usdData());
        // The first column counts the lines and does not show ids. Row 2 has no base figure, so
        // its Amount cell is empty, while Native shows 8500 SLSH at the rate as 1.00$. An account
        // that is not known is a dash, and a category that is not known is an empty cell. The last
        // line ends with a line break too.
        QCOMPARE(csv, QStringLiteral(
                          "No,Date,Description,Category,Account,Amount (USD),Native (USD),Status\n"
                          "1,2026-03-02,'=cmd,Repairs,Cash,\"1,234.50$\",\"1,234.50$\",DRAFT\n"
                          "2,2026-03-01,,,-,,1.00$,APPROVED\n"));
    }

    void csvCells_data()
    {
        QTest::addColumn<QString>("text");
        // False for text the export builds itself, such as amounts: it is quoted as usual but gets
        // no apostrophe.
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Taxi" << true << "Taxi";
        QTest::newRow("empty") << "" << true << "";
        // A sign standing alone is no formula and stays as it is. This keeps the dash that the
        // export writes for an unknown account.
        QTest::newRow("lone sign") << "-" << true << "-";
        QTest::newRow("lone equals") << "=" << true << "=";
        QTest::newRow("plus") << "+1 555" << true << "'+1 555";
        QTest::newRow("sign inside") << "a=b-c" << true << "a=b-c";
        // With the apostrophe a negative amount would no longer be a number to a spreadsheet, so
        // the export's own figures are exempt.
        QTest::newRow("own negative amount") << "-5.00$" << false << "-5.00$";
        QTest::newRow("own comma") << "1,234.50$" << false << "\"1,234.50$\"";
        QTest::newRow("quote only") << "5\" pipe" << true << "\"5\"\" pipe\"";
        QTest::newRow("formula and quote") << "=\"x\"" << true << "\"'=\"\"x\"\"\"";
        QTest::newRow("lone cr") << "a\rb" << true << "\"a\nb\"";
        QTest::newRow("cr before formula") << "\r=x" << true << "\"\n=x\"";
        QTest::newRow("leading space") << " =x" << true << " =x";
        QTest::newRow("tab") << "a\tb" << true << "a\tb";
        // The quotes come from the comma alone. Characters outside ASCII pass through unchanged
        // and do not cause quoting.
        QTest::newRow("non-ASCII") << QStringLiteral("Café Ünal, 東京 🚕") << true
                                   << QStringLiteral("\"Café Ünal, 東京 🚕\"");
        // Only the comma separates cells in this file, so a semicolon needs no quotes.
        QTest::newRow("semicolon") << "a;b" << true << "a;b";
    }
    void csvCells()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromServer);
        QTEST(expense_rows::csvCell(text, fromServer), "cell");
    }

    // Every kind of cell the export writes, from rows in every shape the list keeps, against
    // the bytes the export has always written.
    void csvTrickyRows()
    {
        ExpenseLookups lookups;
        // Id 1 occurs twice, first with a blank name, and the export has to write "Fuel, oil". The
        // id of the second category is text, as is the row's reference to it, and the two still
        // match.
        lookups.categories = {obj("{'id':1,'name':'  '}"), obj("{'id':1,'name':'Fuel, oil'}"),
                              obj("{'id':'2','name':'=Ops'}"), obj("{'id':3,'name':'Café'}")};
        // The second account has only a label, which serves as its name. Id 3 occurs twice: the
        // first entry is taken although it has no name, so the cell reads "Account 3" and not
        // "Shadow".
        lookups.accounts = {obj("{'id':1,'name':'Main \\u0022Till\\u0022','currency':'USD'}"),
                            obj("{'id':2,'label':'-Petty','currency':'SLSH'}"),
                            obj("{'id':3,'currency':'USD','is_active':false}"),
                            obj("{'id':3,'name':'Shadow','currency':'USD'}")};
        // The rows vary the type and spelling of each field: a category as number, text or object,
        // amounts as number, grouped text or "1e3", a date that is a number, a status with spaces
        // or in mixed case. None of them may drop a row or shift a cell.
        const QList<QJsonObject> list{
            obj("{'id':1,'expense_date':'2026-03-02','vendor':'Taxi, airport','category':1,"
                "'pay_from':1,'currency':'USD','amount':'12.5','amount_base':'12.5',"
                "'status':' approved '}"),
            obj("{'id':2,'expense_date':'2026-03-02','vendor':'Line one\\r\\nline "
                "\\u0022two\\u0022',"
                "'category':'2','pay_from':2,'currency':'slsh','amount':'1,700,000',"
                "'status':'DRAFT'}"),
            obj("{'id':3,'expense_date':'2026-03-03','vendor':'  ','category':{'id':3},"
                "'pay_from':3,'currency':'USD','amount':-40,'amount_usd':'-40',"
                "'status':'@risk'}"),
            obj("{'id':4,'expense_date':'2026-03-03','vendor':'+tip','category':{'id':9,"
                "'name':''},'pay_from':99,'currency':'KES','amount':'250','status':''}"),
            obj("{'id':5,'_source_id':41,'_expense_source':'product','expense_date':"
                "'2026-03-01','vendor':'Soap – 東京','category_name':'Stock','currency':'USD',"
                "'amount':'3.333','amount_base':'3.333','pay_from_name':'Inventory',"
                "'status':'APPROVED'}"),
            obj("{'id':6,'_expense_source':'service','expense_date':'2026-03-03',"
                "'vendor':'Plumber','category_name':' -  ','category':7,'pay_from_name':'=1+1',"
                "'currency':'','amount':'0','amount_base':'','status':'DRAFT'}"),
            obj("{'id':7,'expense_date':2026,'category':'x','pay_from':'0','amount':'abc',"
                "'status':'Draft'}"),
            obj("{'id':6,'expense_date':'2026-03-03','vendor':'Same day and id',"
                "'currency':'USD','amount':'1e3','status':'APPROVED'}"),
            obj("{'id':8,'expense_date':'2025-12-31','vendor':'Same figure, other currency',"
                "'currency':'KES','amount':'250','amount_base':'250','status':'DRAFT'}")};
        const QString csv = expense_rows::csvText(list, lookups, usdData());
        // Some cells traced: id 3 has a blank vendor, so its description is its category, Café. Id
        // 2 has 1,700,000 SLSH, 200.00$ at 8500. "1e3" is read as 1,000.00. "abc" leaves Amount
        // empty and gives 0.00$ as Native. The two rows with id 6 share a date as well and keep
        // the order they came in. The KES rows have no rate, so Native stays in shillings.
        QCOMPARE(csv,
                 QStringLiteral(
                     "No,Date,Description,Category,Account,Amount (USD),Native (USD),Status\n"
                     "1,2026-03-03,Plumber,-,'=1+1,0.00$,0.00$,DRAFT\n"
                     "2,2026-03-03,Same day and id,,-,\"1,000.00$\",\"1,000.00$\",APPROVED\n"
                     "3,2026-03-03,'+tip,Category 9,-,,250.00KSh,\n"
                     "4,2026-03-03,Café,Café,Account 3,-40.00$,-40.00$,'@RISK\n"
                     "5,2026-03-02,\"Line one\n"
                     "line \"\"two\"\"\",'=Ops,'-Petty,,200.00$,DRAFT\n"
                     "6,2026-03-02,\"Taxi, airport\",\"Fuel, oil\",\"Main "
                     "\"\"Till\"\"\",12.50$,12.50$,APPROVED\n"
                     "7,2026-03-01,Soap – 東京,Stock,Inventory,3.33$,3.33$,APPROVED\n"
                     "8,2026,,,-,,0.00$,DRAFT\n"
                     "9,2025-12-31,\"Same figure, other currency\",,-,250.00$,250.00KSh,DRAFT\n"));
    }

    void approvalRules()
    {
        ExpenseApprovalRates rates;
        rates.base = QStringLiteral("USD");
        // 25 KES to one USD, so 500 KES is 20 USD and back.
        rates.rates.insert(QStringLiteral("KES"), d("25"));
        // The KES balance of 600 is worth 24 USD. For a payment of 20 USD the first account is
        // short, the second covers it, and the third would cover it but is inactive.
        rates.accounts = {obj("{'id':1,'currency':'USD','balance':'10'}"),
                          obj("{'id':2,'currency':'KES','balance':'600'}"),
                          obj("{'id':3,'currency':'USD','balance':'100','is_active':false}")};
        QCOMPARE(rates.nativeToBase("KES", d("500")), std::optional(d("20")));
        QCOMPARE(rates.baseToNative("KES", d("20")), std::optional(d("500")));
        // An amount in a currency without a rate has no base value, which is different from zero.
        // Zero itself needs no rate.
        QCOMPARE(rates.nativeToBase("SLSH", d("5")), std::nullopt);
        QCOMPARE(rates.nativeToBase("SLSH", d("0")), std::optional(Decimal()));
        // The row's own account, inactive or short, comes first.
        QCOMPARE(rates.preferredAccount(obj("{'pay_from':3}"), d("20"))->value("id").toInt(), 3);
        // Else the first active one that covers it: 20 USD is 500 KES.
        QCOMPARE(rates.preferredAccount(obj("{}"), d("20"))->value("id").toInt(), 2);
        // Both short: the first active one.
        QCOMPARE(rates.preferredAccount(obj("{}"), d("5000"))->value("id").toInt(), 1);

        // The check leaves the wording of amounts to its caller. This plain form gives "USD 100";
        // the page passes one that gives "$ 40.00".
        const auto text = [](Decimal a, const QString &c) {
            return c + QLatin1Char(' ') + a.toText();
        };
        rates.accounts = {obj("{'id':1,'currency':'USD','balance':'100'}")};
        // Lines on the same account are added up before they are held against its balance. 40 and
        // 70 would each fit into 100, but together they need 110.
        QCOMPARE(rates.balanceProblem({{1, d("40"), "USD", {}}, {1, d("70"), "USD", {}}}, text),
                 std::optional<QString>(
                     QStringLiteral("Insufficient balance: USD 100 / required USD 110")));
        rates.accounts = {obj("{'id':1,'currency':'USD','balance':'110'}")};
        // Spending the balance to the last unit is allowed: 110 against 110 is no problem.
        QCOMPARE(rates.balanceProblem({{1, d("40"), "USD", {}}, {1, d("70"), "USD", {}}}, text),
                 std::nullopt);
    }

    // ---- the page --------------------------------------------------------------------------
    void pageListsAndFilters()
    {
        ExpensesPage *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->rows().size(), 5);
        // The page opens on the current month, starting with its first day.
        QCOMPARE(page->from(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
        // The first card counts the rows, the third the drafts and the fourth the approved ones:
        // in kRows 5, 4 and 1.
        QCOMPARE(page->keyFigureTexts().at(0), QStringLiteral("5"));
        QCOMPARE(page->keyFigureTexts().at(2), QStringLiteral("4"));
        QCOMPARE(page->keyFigureTexts().at(3), QStringLiteral("1"));
        QVERIFY(page->isWide());
        QCOMPARE(page->model()->rowCount(), 5);
        QCOMPARE(page->model()->headerData(5, Qt::Horizontal).toString(),
                 QStringLiteral("Amount (USD)"));
        QCOMPARE(page->pagerText(), QStringLiteral("Showing 1 to 5 of 5 results"));
        // The currency data arrives apart from the rows, so the screenshot waits for it to have
        // the amounts in their final form.
        QTRY_VERIFY(ExpensesCurrency::of(page).loaded());
        saveScreenshot(m_host.get(), QStringLiteral("expenses_list_table_light"));

        m_server.clearRequests();
        // Setting a filter starts a load at once, so waiting for isLoading() to end right after it
        // is enough. Each load is awaited before the next filter is set, which makes the last
        // recorded request the one that carries all three.
        page->setStatusFilter(QStringLiteral("DRAFT"));
        QTRY_VERIFY(!page->isLoading());
        page->setCategoryFilter(3);
        QTRY_VERIFY(!page->isLoading());
        page->setAccountFilter(2);
        QTRY_VERIFY(!page->isLoading());
        const FakeRequest last = m_server.requestsTo("GET", "expenses/").last();
        QCOMPARE(last.queryValue("status"), QStringLiteral("DRAFT"));
        QCOMPARE(last.queryValue("category"), QStringLiteral("3"));
        QCOMPARE(last.queryValue("pay_from"), QStringLiteral("2"));
        // The category and the account have pills with their names; the status has none.
        QCOMPARE(page->pillTexts(), (QStringList{"Transport", "Shilling"}));
        // Given the wrong way round, the two days are exchanged, so the query's "from" is the
        // earlier one.
        page->setRange(QDate(2026, 3, 31), QDate(2026, 3, 1)); // swapped
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(m_server.requestsTo("GET", "expenses/").last().queryValue("from"),
                 QStringLiteral("2026-03-01"));
        page->resetFilters();
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->pillTexts().isEmpty());
        // After a reset the status is left out of the query altogether, not sent empty.
        QVERIFY(!m_server.requestsTo("GET", "expenses/").last().hasQuery("status"));
    }

    // A list reply that is no list, a 500 or a page of HTML shows the failure with Retry,
    // never "No expenses for this month"; Retry asks again and the rows show.
    void unreadableListShowsAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Several of these replies have status 200, so the status alone does not tell a good
        // reply. Here the JSON is valid but "results" holds an object where a list belongs.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
        // A proper list whose only row has nothing but nulls. It counts as unreadable too, rather
        // than as a list with one blank row.
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
        QTest::newRow("truncated json") << 200 << QByteArray("{\"results\":[{\"id\":4,\"amou");
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Server Error</body></html>");
    }
    void unreadableListShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const FakeReply good = FakeReply::json(200, QJsonArray{rows().first()});
        // Registered before the page opens, so that its very first load fails.
        m_server.on("GET", "expenses/", FakeReply::json(status, body));
        ExpensesPage *page = openPage();
        QVERIFY(page);
        auto *failure = findByName<TilloraLoadFailurePanel>(page, "expensesLoadFailure");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!failure->message().isEmpty());
        // The message for an empty list has to stay hidden, since an unreadable reply says nothing
        // about whether there are expenses.
        QVERIFY(!findByName<QWidget>(page, "expensesListMessage")->isVisible());
        // No figures beside the failure: a dash on every card.
        QCOMPARE(page->keyFigureTexts(), QStringList(4, QStringLiteral("\u2014")));
        if (status == 500)
            saveScreenshot(m_host.get(), QStringLiteral("expenses_list_load_failed"));
        // The server recovers before Retry is clicked, so the click alone has to bring the rows.
        m_server.on("GET", "expenses/", good);
        click(failure->retryButton());
        QTRY_VERIFY(!failure->isVisible());
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->model()->rowCount() > 0);
        // Retry shows what a first load of the same reply shows.
        const QStringList figures = page->keyFigureTexts();
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(page);
        // This destroys the page used so far, which is why its figures and texts were copied
        // above. The new page loads the same good reply without a failure before it.
        ExpensesPage *first = openPage();
        QTRY_VERIFY(!first->isLoading() && first->model()->rowCount() > 0);
        QCOMPARE(first->keyFigureTexts(), figures);
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // While the rows are read the cards show no figures: a dash, not zeros; a reload of another
    // range does not show the last range's figures meanwhile.
    void figuresWaitForTheRows()
    {
        const QStringList dashes(4, QStringLiteral("\u2014"));
        ExpensesPage *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->keyFigureTexts().at(0), QStringLiteral("5"));

        // The delay keeps the reload running long enough to read the cards in the meantime.
        m_server.on("GET", "expenses/",
                    FakeReply::json(200, QJsonArray{rows().first()}).delayed(400));
        page->loadList();
        // Checked without waiting: loadList() has to mark the page as loading before it returns.
        // The other tests' waits after a filter change depend on this.
        QVERIFY(page->isLoading());
        QCOMPARE(page->keyFigureTexts(), dashes);
        QTRY_VERIFY(!page->isLoading());
        // The new reply has one money row, but the product and service routes still answer with
        // theirs, so the count is taken from the page.
        QCOMPARE(page->keyFigureTexts().at(0), QString::number(page->rows().size()));
        QVERIFY(page->keyFigureTexts().at(1) != dashes.at(1));
    }

    void pills_data()
    {
        QTest::addColumn<QString>("search");
        // For category and account, 0 means that no filter is set; the test turns it into nullopt.
        QTest::addColumn<qint64>("category");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QString>("accountBox");
        QTest::newRow("none") << "" << qint64(0) << qint64(0) << QStringList{} << "All Accounts";
        // A search of spaces is trimmed to nothing and counts as no search.
        QTest::newRow("blank search")
            << "   " << qint64(0) << qint64(0) << QStringList{} << "All Accounts";
        QTest::newRow("search and category") << " taxi " << qint64(3) << qint64(0)
                                             << QStringList{"taxi", "Transport"} << "All Accounts";
        QTest::newRow("active account")
            << "" << qint64(0) << qint64(2) << QStringList{"Shilling"} << "Shilling";
        // An inactive account is still sent and has its pill; the drop-down shows all.
        QTest::newRow("inactive account")
            << "" << qint64(0) << qint64(4) << QStringList{"Old"} << "All Accounts";
        // A filter whose name is not known still gets a pill, named after its id, so that it can
        // be seen and the list is not narrowed for no visible reason.
        QTest::newRow("unknown ids") << "" << qint64(9) << qint64(77)
                                     << QStringList{"Category 9", "Account 77"} << "All Accounts";
    }
    void pills()
    {
        QFETCH(QString, search);
        QFETCH(qint64, category);
        QFETCH(qint64, account);
        QFETCH(QStringList, pills);
        QFETCH(QString, accountBox);
        ExpensesPage *page = openPage();
        QVERIFY(page);
        m_server.clearRequests();
        page->setSearch(search);
        QTRY_VERIFY(!page->isLoading());
        page->setCategoryFilter(category ? std::optional(category) : std::nullopt);
        QTRY_VERIFY(!page->isLoading());
        page->setAccountFilter(account ? std::optional(account) : std::nullopt);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->pillTexts(), pills);
        QCOMPARE(findByName<QComboBox>(page, "expensesAccountFilter")->currentText(), accountBox);
        const FakeRequest last = m_server.requestsTo("GET", "expenses/").last();
        QCOMPARE(last.queryValue("q"), search.trimmed());
        // The account goes into the query exactly when one is chosen, including the inactive and
        // the unknown one that the drop-down does not show.
        QCOMPARE(last.hasQuery("pay_from"), account != 0);
        if (account) QCOMPARE(last.queryValue("pay_from"), QString::number(account));
        QCOMPARE(page->findChild<QWidget *>("expensesPill") != nullptr, !pills.isEmpty());
        // Each pill shows the icon of its filter before its text.
        QStringList icons;
        if (!search.trimmed().isEmpty()) icons << QStringLiteral("search");
        if (category) icons << QStringLiteral("category");
        if (account) icons << QStringLiteral("account_balance_wallet");
        QStringList shown;
        // Only an icon label has the "glyph" property, so the labels with the pills' texts are
        // passed over.
        for (QWidget *pill : page->findChildren<QWidget *>(QStringLiteral("expensesPill")))
            for (QLabel *glyph : pill->findChildren<QLabel *>())
                if (glyph->property("glyph").isValid())
                    shown << glyph->property("glyph").toString();
        QCOMPARE(shown, icons);
        if (pills.size() == 2) saveScreenshot(m_host.get(), QStringLiteral("expenses_list_pills"));
    }

    void filterSheetAppliesAtOnce()
    {
        // At this width the toolbar has the Filters button that opens the sheet.
        ExpensesPage *page = openPage(ExpensesAccess::admin(), {820, 900});
        QVERIFY(page);
        QVERIFY(findByName<QWidget>(page, "expensesFilters")->isVisibleTo(page));
        m_server.clearRequests();
        const auto loadsSent = [this] { return m_server.requestsTo("GET", "expenses/").size(); };
        bool shown = false;
        bool eachAtOnce = false;
        // The responder runs while openFilters() waits for the sheet. It refers to locals of this
        // test, so it is cleared before they go out of scope.
        DialogResponder::set([&](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("expensesFilterDialog")) return;
            shown = true;
            // Each change loads at once: its request reaches the server before the next change
            // is made. (Requests sent close together may reach the server in any order.)
            for (auto *chip : dialog->findChildren<QPushButton *>("expensesStatusChip"))
                if (chip->text() == QStringLiteral("Draft")) chip->click();
            eachAtOnce = waitFor([&] { return loadsSent() == 1; });
            auto *category = findByName<QComboBox>(dialog, "expensesSheetCategory");
            const int index = category->findData(qint64(3));
            category->setCurrentIndex(index);
            // Setting the index from code does not make Qt send `activated`, which stands for a
            // choice made by the user, so it is emitted by hand.
            Q_EMIT category->activated(index);
            eachAtOnce = eachAtOnce && waitFor([&] { return loadsSent() == 2; });
            saveScreenshot(dialog, QStringLiteral("expenses_filter_sheet"));
            // Unlike the chip and the category, typed text does not load by itself. It goes out
            // with "Apply filters", which is why the second request has no "q" and there are three
            // requests, not four.
            typeText(findByName<QLineEdit>(dialog, "expensesSearch"), QStringLiteral("taxi"));
            click(findByName<QWidget>(dialog, "expensesApplyFilters"));
        });
        // Ends when the sheet closes, which the click on "Apply filters" brings about.
        waitForTask(page->openFilters());
        QVERIFY(shown);
        QVERIFY(eachAtOnce);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->statusFilter(), QStringLiteral("DRAFT"));
        QCOMPARE(page->categoryFilter(), std::optional<qint64>(3));
        QTRY_COMPARE(loadsSent(), 3);
        const QList<FakeRequest> loads = m_server.requestsTo("GET", "expenses/");
        QCOMPARE(loads.size(), 3); // the chip, the category, then "Apply filters"
        QCOMPARE(loads.at(0).queryValue("status"), QStringLiteral("DRAFT"));
        QVERIFY(!loads.at(1).hasQuery("q"));
        QCOMPARE(loads.at(2).queryValue("q"), QStringLiteral("taxi"));
        QCOMPARE(loads.at(2).queryValue("category"), QStringLiteral("3"));
        QCOMPARE(page->pillTexts(), (QStringList{"taxi", "Transport"}));
        DialogResponder::clear();
    }

    void pageCardsAndDarkTable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pageCardsAndDarkTable()
    {
        QFETCH(bool, dark);
        // The appearance belongs to the whole application, so it is set before the page is built
        // and put back to light at the end for the tests that follow.
        useAppearance(dark);
        // At 899 px the list stands as cards; resized to 1280 the same page has to change over to
        // the table.
        ExpensesPage *page = openPage(ExpensesAccess::admin(), {899, 900});
        QVERIFY(page);
        QVERIFY(!page->isWide());
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        saveScreenshot(m_host.get(), QStringLiteral("expenses_list_cards") + suffix);
        m_host->resize(1280, 800);
        QTRY_VERIFY(page->isWide());
        QTest::qWait(50); // the new layout settles
        if (dark) saveScreenshot(m_host.get(), QStringLiteral("expenses_list_table_dark"));
        useAppearance(false);
    }

    // Opened in light, the list as a table with its filter pills and as cards follows a switch
    // to dark and back.
    void followsThemeSwitch()
    {
        useAppearance(false);
        ExpensesPage *page = openPage();
        QVERIFY(page);
        QTRY_VERIFY(ExpensesCurrency::of(page).loaded());
        // A category filter puts a pill on the page, so that the pill's colours are checked along
        // with the table's.
        page->setCategoryFilter(3);
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->pillTexts().size(), 1);
        // When the table fails the check the test ends here, and the cards do not add a second
        // report of the same cause.
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("expenses_list_table"))) return;
        m_host->resize(899, 900);
        QTRY_VERIFY(!page->isWide());
        checkFollowsTheme(m_host.get(), QStringLiteral("expenses_list_cards"));
    }

    // Opened in light, the list's filter dialog with its status chips follows a switch to dark
    // and back.
    void filterSheetFollowsThemeSwitch()
    {
        useAppearance(false);
        ExpensesPage *page = openPage(ExpensesAccess::admin(), {820, 900});
        QVERIFY(page);
        bool shown = false;
        DialogResponder::set([&shown](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("expensesFilterDialog")) return;
            shown = true;
            checkFollowsTheme(dialog, QStringLiteral("expenses_filter_sheet"));
            useAppearance(false);
            // Closing the sheet lets the wait on openFilters() end.
            dialog->reject();
        });
        waitForTask(page->openFilters());
        DialogResponder::clear();
        QVERIFY(shown);
    }

    // The filter sheet stands on the window's bottom edge, centred and at most 560 wide, at
    // every width; in a low window its fields scroll and "Apply filters" stays in sight across
    // the sheet; its close button loads nothing.
    void filterSheetStandsOnTheBottomEdge_data() { addFitRows(FitRows::widthsInOne); }
    void filterSheetStandsOnTheBottomEdge()
    {
        QFETCH(bool, dark);
        // Sets the appearance for as long as this object lives, so every way out of the test
        // leaves it.
        const InAppearance appearance(dark);
        ExpensesPage *page = openPage(ExpensesAccess::admin(), {820, 900});
        QVERIFY(page);
        QWidget *host = m_host.get();
        m_server.clearRequests();
        bool shown = false;
        DialogResponder::set([&shown, host, dark](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("expensesFilterDialog")) return;
            shown = true;
            auto *shell = qobject_cast<TilloraDialogShell *>(dialog);
            QVERIFY(shell);
            checkFitsAtEveryWidth(dialog, QStringLiteral("expenses_filter_sheet"), 900, dark);
            // Resizes the window and measures the sheet in it. Both rectangles are in screen
            // coordinates, since the card and the host are not measured from the same parent. The
            // card may be one pixel off the centre, as an odd difference in width cannot be halved
            // evenly, but the gap of 12 px below it has to be exact.
            const auto placed = [host, shell](QSize size) {
                host->resize(size);
                QTest::qWait(30); // the sheet refits to the new window
                const QRect window(host->mapToGlobal(QPoint(0, 0)), host->size());
                const QRect card(shell->card()->mapToGlobal(QPoint(0, 0)), shell->card()->size());
                QVERIFY2(card.width() <= 560, qPrintable(QString::number(card.width())));
                QVERIFY(qAbs(card.center().x() - window.center().x()) <= 1);
                QCOMPARE(window.bottom() - card.bottom(), 12);
                QVERIFY(card.top() >= window.top());
            };
            for (const QSize size : {QSize(420, 900), QSize(800, 900), QSize(1400, 900)})
                placed(size);
            // At 420 px of height the fields no longer fit, so they have to scroll while the
            // button stays below them at the card's width less 32 px.
            placed(QSize(800, 420));
            auto *fields = findByName<QScrollArea>(dialog, "expensesFilterFields");
            QVERIFY(fields->verticalScrollBar()->maximum() > 0);
            auto *apply = findByName<QWidget>(dialog, "expensesApplyFilters");
            QVERIFY(apply->isVisible());
            QCOMPARE(apply->width(), shell->card()->width() - 32);
            saveScreenshot(dialog, QStringLiteral("expenses_filter_sheet_low"));
            auto *close = findByName<QWidget>(dialog, "tilloraDialogClose");
            QCOMPARE(close->toolTip(), QStringLiteral("Close"));
            click(close);
        });
        waitForTask(page->openFilters());
        DialogResponder::clear();
        QVERIFY(shown);
        // The requests were cleared before the sheet opened, so this covers opening, resizing and
        // closing it.
        QVERIFY(m_server.requestsTo("GET", "expenses/").isEmpty());
    }

    // The toolbar's controls keep inside its padding when the page scrolls (its scroll bar takes
    // room from the column): whole lines below 560 px of toolbar, halves up to 1020, one row
    // from there.
    void toolbarControlsKeepInsideItsPadding_data()
    {
        QTest::addColumn<QSize>("size");
        // The heights are small on purpose: the page has to be taller than the window for its
        // scroll bar to appear.
        QTest::addColumn<int>("lines");
        QTest::newRow("420") << QSize(420, 700) << 7;
        QTest::newRow("800") << QSize(800, 500) << 3;
        QTest::newRow("1400") << QSize(1400, 400) << 1;
    }
    void toolbarControlsKeepInsideItsPadding()
    {
        QFETCH(QSize, size);
        QFETCH(int, lines);
        ExpensesPage *page = openPage(ExpensesAccess::admin(), size);
        QVERIFY(page);
        auto *scroll = findByName<QScrollArea>(page, "expensesPageScroll");
        // Without the scroll bar the toolbar would be measured at a width that is not the one
        // under test.
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        auto *toolbar = findByName<QWidget>(page, "expensesToolbar");
        QSet<int> tops;
        // The expression is evaluated again until every visible control lies inside, as the layout
        // settles only some time after the scroll bar has appeared. `tops` is emptied on each try,
        // so positions from an earlier layout are not counted.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                tops.clear();
                for (const char *name : {"expensesRange", "expensesCategoryFilter",
                                         "expensesAccountFilter", "expensesStatusFilter",
                                         "expensesFilters", "expensesReset", "expensesExport"}) {
                    auto *control = findByName<QWidget>(toolbar, name);
                    // A control that is hidden at this width has no valid place and forms no line.
                    if (!control->isVisibleTo(toolbar)) continue;
                    const QRect r = control->geometry();
                    if (!toolbar->contentsRect().adjusted(10, 0, -10, 0).contains(r)) return false;
                    tops.insert(r.top());
                }
                return true;
            }(),
            2000);
        // Controls on one line share their top edge, so the number of different tops is the number
        // of lines.
        QCOMPARE(int(tops.size()), lines);
        saveScreenshot(m_host.get(), QStringLiteral("expenses_list_toolbar_%1").arg(size.width()));
    }

    // The key figures stand two to a row while the summary bar (the page less its 16 px
    // margins) is narrower than 720, four from there.
    void keyFiguresFollowTheBarWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fourInARow");
        // 751 less 16 px on either side is 719, just below the limit; 752 gives 720, which is the
        // first width with four in a row.
        QTest::newRow("bar 719") << 751 << false;
        QTest::newRow("bar 720") << 752 << true;
    }
    void keyFiguresFollowTheBarWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, fourInARow);
        // The tall window leaves no need for a scroll bar, which would take width from the bar and
        // move the limit.
        ExpensesPage *page = openPage(ExpensesAccess::admin(), {width, 1400});
        QVERIFY(page);
        const QList<QWidget *> cards = page->findChildren<QWidget *>("expensesKpi");
        QCOMPARE(cards.size(), 4);
        // With four to a row the last card is level with the first. With two to a row it stands in
        // the second row.
        QTRY_COMPARE(cards.at(3)->y() == cards.at(0)->y(), fourInARow);
    }

    // Without the rights the two parts differ: the key figures exist but are hidden, while the
    // create button is not built at all.
    void viewerSeesNoFigures()
    {
        ExpensesPage *page =
            openPage(ExpensesAccess::fromPermissionCodes(false, codes({"expenses.view"})));
        QVERIFY(page);
        QVERIFY(!findByName<QWidget>(page, "expensesKpi")->isVisibleTo(page));
        QVERIFY(!page->findChild<QWidget *>("expensesCreateButton"));
    }

    void deletesBySource()
    {
        m_server.on("DELETE", "service-expenses/9/", FakeReply::empty(204));
        m_server.on("DELETE", "expenses/3/",
                    FakeReply::json(400, j("{'detail':'Only drafts can be deleted.'}")));
        ExpensesPage *page = openPage();
        QVERIFY(page);
        // Confirms each deletion until another responder is set below.
        DialogResponder::set(
            [](QDialog *dialog) { click(findByName<QWidget>(dialog, "confirmButton")); });
        waitForTask(page->deleteRow(
            obj("{'id':9,'_source_id':9,'_expense_source':'service','status':'DRAFT'}")));
        QCOMPARE(m_server.requestsTo("DELETE", "service-expenses/9/").size(), 1);
        QTRY_COMPARE(toastText(), QStringLiteral("Deleted"));
        waitForTask(page->deleteRow(obj("{'id':3,'status':'DRAFT'}")));
        // A refusal shows the status together with the server's own reason.
        QTRY_COMPARE(toastText(), QStringLiteral("HTTP 400 • detail: Only drafts can be deleted."));
        // Now the question is declined. The requests are cleared first, because the refused
        // deletion above went to the same address and would be counted.
        DialogResponder::set([](QDialog *dialog) { dialog->reject(); });
        m_server.clearRequests();
        waitForTask(page->deleteRow(obj("{'id':3,'status':'DRAFT'}")));
        QVERIFY(m_server.requestsTo("DELETE", "expenses/3/").isEmpty());
    }

    void exportsTheCsv()
    {
        // The process id in the name keeps test runs going on side by side out of each other's
        // folder.
        const QString folder = QDir::temp().filePath(
            QStringLiteral("expenses-export-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(folder);
        qputenv("XDG_DOWNLOAD_DIR", folder.toUtf8());
        ExpensesPage *page = openPage();
        QVERIFY(page);
        QString written;
        // The path is taken from the page's signal, so the test does not have to guess where the
        // file went.
        connect(page, &ExpensesPage::exported, this,
                [&written](const QString &path) { written = path; });
        waitForTask(page->exportCsv());
        QTRY_VERIFY(!written.isEmpty());
        QVERIFY(written.endsWith(expense_rows::csvFileName(page->from())));
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("No,Date,Description"));
        // One line break after the header and one after each of the five rows; no cell of these
        // rows holds a break of its own.
        QCOMPARE(bytes.count('\n'), 6);
        file.remove();
    }

    // ---- approval --------------------------------------------------------------------------
    void approvesAServiceRowAtOnce()
    {
        // No responder is set: a service row is approved without the payment dialog, and a dialog
        // opening here would keep the task from ending.
        m_server.on("POST", "service-expenses/9/approve/", FakeReply::json(200, j("{}")));
        ExpensesPage *page = openPage();
        QVERIFY(page);
        waitForTask(page->approveRow(
            obj("{'id':9,'_source_id':9,'_expense_source':'service','status':'DRAFT'}")));
        QCOMPARE(m_server.requestsTo("POST", "service-expenses/9/approve/").size(), 1);
        QTRY_COMPARE(toastText(), QStringLiteral("Expense approved."));
    }

    void approvesSlshFromTwoAccounts()
    {
        m_server.on("POST", "expenses/3/approve/", FakeReply::json(200, j("{}")));
        ExpensesPage *page = openPage();
        QVERIFY(page);
        bool shown = false;
        DialogResponder::set([&shown](QDialog *dialog) {
            auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog);
            // The account chooser passes through this responder too. It is left alone here and
            // answered by the AccountChooserAnswer below.
            if (!note) return;
            shown = true;
            saveScreenshot(dialog, QStringLiteral("expenses_approval_dialog"));
            splitAcrossTwoAccounts(note);
            note->finish(PaymentNoteEditorAction::primary);
        });
        // The account picker of the second row.
        const AccountChooserAnswer chooser;
        const QJsonObject row = page->rows().at(1); // id 3, SLSH draft, newest of its day
        QCOMPARE(expense_rows::asInt(row.value("id")), 3);
        waitForTask(page->approveRow(row));
        // Shows that the dialog really opened; without it a page that skipped the dialog would go
        // unnoticed at this point.
        QVERIFY(shown);
        // The active accounts, each its name over its balance in its own currency, its code
        // at the right.
        QCOMPARE(chooser.rows(),
                 QStringList({QStringLiteral("Cash  ·  Balance $ 50.00 | USD"),
                              QStringLiteral("Shilling  ·  Balance Sh 500,000 | SLSH")}));
        // The page has read the rate for the expense's currency itself; the split's 50 USD rest on
        // it.
        QCOMPARE(page->fxRates().value("SLSH"), d("8500"));
        const QList<FakeRequest> approvals = m_server.requestsTo("POST", "expenses/3/approve/");
        QCOMPARE(approvals.size(), 1);
        const QJsonObject body = approvals.first().jsonObject();
        QCOMPARE(body.value("note").toString(), QStringLiteral("Expense payment"));
        const QJsonArray payments = body.value("payments").toArray();
        QCOMPARE(payments.size(), 2);
        // The first payment comes from the expense's own "pay_from" account, the Shilling drawer,
        // and the payments keep the order of the dialog's rows.
        QCOMPARE(payments[0].toObject().value("money_account").toInt(), 2);
        // Each amount is sent in its account's currency, without grouping, and a whole number goes
        // out with one decimal place.
        QCOMPARE(payments[0].toObject().value("amount").toString(), QStringLiteral("255000.0"));
        QCOMPARE(payments[0].toObject().value("currency").toString(), QStringLiteral("SLSH"));
        QCOMPARE(payments[1].toObject().value("money_account").toInt(), 1);
        QCOMPARE(payments[1].toObject().value("amount").toString(), QStringLiteral("20.0"));
        QTRY_COMPARE(toastText(), QStringLiteral("Expense approved."));
    }

    void approvalRefusalsAndDefault()
    {
        ExpensesPage *page = openPage();
        QVERIFY(page);
        // Without a rate for its own currency the expense is not paid as a base amount.
        waitForTask(
            page->approveRow(obj("{'id':5,'currency':'KES','amount':'10','status':'DRAFT'}")));
        QTRY_COMPARE(toastText(), QStringLiteral("Missing FX rate for KES."));

        // Too much from one account: nothing is sent, and the dialog stays with its rows.
        QPointer<PaymentNoteEditorDialog> open;
        // Expense 1 is for 45 USD, and the account's balance is lowered to 40 further down, so
        // this attempt has to be refused.
        DialogResponder::set([&open](QDialog *dialog) {
            if (auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog)) {
                open = note;
                note->setFullPaid(false);
                note->editAmount(0, QStringLiteral("45"));
                note->finish(PaymentNoteEditorAction::primary);
            }
        });
        // The first answer takes 30 seconds, far beyond the deadline of 1.5 seconds set later, so
        // the first approval times out. Any later one would be answered at once.
        m_server.on("POST", "expenses/1/approve/", [this](const FakeRequest &) {
            return ++m_approvals == 1 ? FakeReply::json(200, j("{}")).delayed(30000)
                                      : FakeReply::json(200, j("{}"));
        });
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(200, j("[{'id':1,'name':'Cash','currency':'USD','balance':'40'}]")));
        // Has the page read the accounts again, so that it knows the new balance. The page is
        // passed as a parameter, not captured: parameters are kept in the coroutine's frame, while
        // captures live in the lambda object, which may be gone when the coroutine resumes.
        waitForTask([](ExpensesPage *p) -> QCoro::Task<> {
            QCoro::Task<> reading = p->boot();
            co_await std::move(reading);
        }(page));
        // Kept rather than awaited. After the refusal the dialog stays open, so this task ends
        // only when the dialog is rejected at the end of the test.
        QCoro::Task<> refused = page->approveRow(page->rows().first());
        QTRY_VERIFY(toastText().startsWith(
            QStringLiteral("Insufficient balance: $ 40.00 / required $ 45.00")));
        // The refusal is made on this side, before anything is posted.
        QCOMPARE(m_approvals, 0);
        QVERIFY(open && open->isVisible());
        QCOMPARE(open->amountText(0), QStringLiteral("45"));

        // "Approve Default" from the same dialog: no payments, the default note, no balance
        // check; a time-out reloads the list behind the dialog, which stays for another try.
        ApiClient::client().setDeadlineMs(1500);
        // Noted before the second attempt, to recognise the reload that follows the time-out.
        const int loads = page->loadCount();
        open->finish(PaymentNoteEditorAction::secondary);
        QTRY_COMPARE(m_approvals, 1);
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > loads, 10000);
        ApiClient::client().setDeadlineMs(HttpClient::kDefaultDeadlineMs);
        QVERIFY(open && open->isVisible() && !open->isSubmitting());
        const QJsonObject body =
            m_server.requestsTo("POST", "expenses/1/approve/").first().jsonObject();
        // The whole body is compared, which also proves that no "payments" are sent.
        QCOMPARE(body, obj("{'approve':true,'note':'Expense approved using default account'}"));
        // Ends the approval, so that the task held in `refused` can finish before its page is
        // destroyed.
        open->reject();
        waitForTask(std::move(refused));
    }

    // One approval per expense at a time; its dialog stays open and busy while the server
    // answers, and a refusal leaves the rows as they were for another try.
    void approvalWaitsForTheServerOnce()
    {
        std::atomic<int> posts{0};
        m_server.on("POST", "expenses/3/approve/", [&posts](const FakeRequest &) {
            // The refusal takes 600 ms, long enough to see the dialog busy and to try a second
            // start. The next post is accepted.
            if (++posts == 1)
                return FakeReply::json(400,
                                       j("{'detail':'The payments do not cover the expense.'}"))
                    .delayed(600);
            return FakeReply::json(200, j("{}"));
        });
        ExpensesPage *page = openPage();
        QVERIFY(page);
        QPointer<PaymentNoteEditorDialog> open;
        int dialogs = 0;
        DialogResponder::set([&open, &dialogs](QDialog *dialog) {
            if (auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog)) {
                open = note;
                ++dialogs;
                // Nothing is edited, so the dialog's own proposal is sent: one row with the whole
                // amount.
                note->finish(PaymentNoteEditorAction::primary);
            }
        });
        const QJsonObject row = page->rows().at(1); // id 3, 425,000 SLSH
        // Held while the dialog is open, through the refusal, and awaited only after the second
        // attempt.
        QCoro::Task<> first = page->approveRow(row);
        QTRY_VERIFY(open && open->isSubmitting());
        QVERIFY(page->isApproving(row));
        const QString amount = open->amountText(0);
        // A second start while the first waits does nothing.
        waitForTask(page->approveRow(row));
        QCOMPARE(dialogs, 1);
        QTRY_COMPARE(toastText(), QStringLiteral("HTTP 400 • detail: The payments do not cover "
                                                 "the expense."));
        QTRY_VERIFY(!open->isSubmitting());
        QVERIFY(open->isVisible());
        QCOMPARE(open->rowCount(), 1);
        QCOMPARE(open->amountText(0), amount);
        // The approval lasts as long as its dialog, not just as long as a request: after the
        // refusal the expense still counts as being approved.
        QVERIFY(page->isApproving(row));

        // The same dialog is used again. The responder acts only when a dialog opens, so this
        // second try has to be made by hand.
        open->finish(PaymentNoteEditorAction::primary);
        waitForTask(std::move(first));
        QCOMPARE(posts.load(), 2);
        QVERIFY(!page->isApproving(row));
        QTRY_COMPARE(toastText(), QStringLiteral("Expense approved."));
    }

    // A shilling expense split over a shilling and a dollar account balances: the dollar line
    // that takes the rest covers it to the cent, and a total over it by less than a cent counts
    // as exact.
    void shillingExpenseSplitWithDollarsBalances()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES',"
                                           "'USD'],'currency_symbols':{'KES':'KSh','USD':'$'}}")));
        m_server.on("GET", "payments/fxrates/latest/", [](const FakeRequest &r) {
            // The rate is in dollars per shilling, one divided by 130 and cut after twelve
            // decimals. The amounts therefore do not convert back exactly, which is what this test
            // needs.
            if (r.queryValue("base") == "KES" && r.queryValue("quote") == "USD")
                return FakeReply::json(200, j("{'rate':'0.007692307692'}")); // 130 KES a dollar
            return FakeReply::json(404, j("{'detail':'No rate.'}"));
        });
        // The expense names no account, so the first active one that covers it takes the first
        // row: the till with 50,000 KES, which comes first in the list.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("[{'id':8,'name':'Shilling till','currency':'KES',"
                                           "'balance':'50000'},{'id':7,'name':'Dollar cash',"
                                           "'currency':'USD','balance':'10'}]")));
        m_server.on("POST", "expenses/11/approve/", FakeReply::json(200, j("{}")));
        ExpensesPage *page = openPage();
        QVERIFY(page);
        QString restText;
        bool balanced = false;
        DialogResponder::set([&restText, &balanced](QDialog *dialog) {
            auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog);
            if (!note) return;
            note->setFullPaid(false);
            note->editAmount(0, QStringLiteral("1,000.00"));
            note->addRow();
            waitForTask(note->pickAccount(1));
            // Turned on again after the second row has its account, so that the rest goes to the
            // dollar line.
            note->setFullPaid(true);
            restText = note->amountText(1);
            const PaymentNoteEditorDialog::Summary summary = note->summary();
            // 7.73 dollars are 1,004.90 shillings, 0.26 more than the rest. That is less than one
            // cent of a dollar, so the sum must count as paid exactly, with nothing remaining and
            // nothing over.
            balanced = !summary.overpaid && !summary.overLimit && summary.remaining.isZero();
            note->finish(PaymentNoteEditorAction::primary);
        });
        // The prefix makes it pass over the till, which the chooser would otherwise offer first.
        const AccountChooserAnswer chooser(QStringLiteral("Dollar cash"));
        waitForTask(page->approveRow(obj("{'id':11,'_expense_source':'money','status':'DRAFT',"
                                         "'currency':'KES','amount':'2004.64'}")),
                    15000);
        // 1,004.64 shillings are 7.728 dollars: the dollar line takes 7.73.
        QCOMPARE(restText, QStringLiteral("7.73"));
        QVERIFY(balanced);
        const QList<FakeRequest> approvals = m_server.requestsTo("POST", "expenses/11/approve/");
        QCOMPARE(approvals.size(), 1);
        const QJsonArray payments = approvals.first().jsonObject().value("payments").toArray();
        QCOMPARE(payments.size(), 2);
        QCOMPARE(payments[0].toObject().value("money_account").toInt(), 8);
        QCOMPARE(payments[0].toObject().value("amount").toString(), QStringLiteral("1000.0"));
        QCOMPARE(payments[1].toObject().value("money_account").toInt(), 7);
        QCOMPARE(payments[1].toObject().value("amount").toString(), QStringLiteral("7.73"));
        QCOMPARE(payments[1].toObject().value("currency").toString(), QStringLiteral("USD"));
    }

    // The category list opens as a drop-down beside its field (below, or above when the room
    // below is short), showing its entries, without covering the field.
    void categoryListDropsDown()
    {
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':1,'name':'Repairs'},{'id':3,'name':'Transport'},"
                                           "{'id':5,'name':'Rent'},{'id':6,'name':'Fuel'},"
                                           "{'id':7,'name':'Power'}]")));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        auto *form = new ExpensesNewPage(ExpensesAccess::admin());
        layout->addWidget(form);
        m_host->resize(700, 760);
        m_host->show();
        QTRY_VERIFY(!form->isLoading());
        QComboBox *category = form->categoryBox();
        QTRY_VERIFY(category->count() >= 5);
        // Some Qt styles place the list so that the current entry lies on the field. With a later
        // entry current, such a list would reach up over the field and fail the checks below.
        category->setCurrentIndex(3);
        category->showPopup();
        QTRY_VERIFY(category->view()->isVisible());
        // The field and the list are compared in screen coordinates, as the list is a window of
        // its own.
        const QRect field(category->mapToGlobal(QPoint(0, 0)), category->size());
        QWidget *popup = category->view()->window();
        const QRect list = popup->frameGeometry();
        saveScreenshot(m_host.get(), QStringLiteral("expenses_new_category_open"));
        // A drop-down meets its field's edge (the one pixel of the border it may share).
        QVERIFY2(!list.intersects(field.adjusted(0, 1, 0, -1)), "the list covers its field");
        QVERIFY(list.top() >= field.bottom() - 1 || list.bottom() <= field.top() + 1);
        // Beside the field also means close to it: at most 6 px between the two edges that face
        // each other.
        QVERIFY(std::abs(list.top() - field.bottom()) <= 6 ||
                std::abs(list.bottom() - field.top()) <= 6);
        // Every entry shows.
        QVERIFY(category->view()
                    ->visualRect(category->model()->index(category->count() - 1, 0))
                    .bottom() <= category->view()->viewport()->height());
        category->hidePopup();
    }

    // ---- the editor modal ------------------------------------------------------------------
    void editorUpdatesKeepingTheCurrency()
    {
        m_server.on("PATCH", "expenses/3/", FakeReply::json(200, j("{'id':3}")));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // A row with an id makes the form an editor, which saves with PATCH to that expense.
        auto *form =
            new ExpensesNewPage(ExpensesAccess::admin(),
                                obj("{'id':3,'currency':'SLSH','amount':'15000.00',"
                                    "'category':1,'pay_from':2,'vendor':'Old',"
                                    "'reference':'R','note':'N','expense_date':'2026-03-04'}"));
        layout->addWidget(form);
        m_host->resize(700, 760);
        m_host->show();
        QTRY_VERIFY(!form->isLoading());
        QVERIFY(form->isEditor());
        QCOMPARE(form->currentCurrency(), QStringLiteral("SLSH"));
        // SLSH has no decimals, so "15000.00" is shown as 15,000.
        QCOMPARE(form->amountField()->text(), QStringLiteral("15,000"));
        QCOMPARE(form->selectedAccount(), std::optional<qint64>(2));
        // Only accounts in the expense's currency are offered, and of the three only one is in
        // SLSH.
        QCOMPARE(form->accountBox()->count(), 1);
        QVERIFY(showsText(form, QStringLiteral("Update Expense")));
        // Its pay-from entries: the name over the balance, the code at the right, 58 px tall.
        QComboBox *payFrom = form->accountBox();
        // An entry's text holds both of its lines, which the helper takes apart; the code is kept
        // apart from it in a data role.
        const QStringList lines = expenses_ui::accountEntryLines(payFrom->itemText(0));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Balance ")));
        QCOMPARE(payFrom->itemData(0, expenses_ui::kAccountCodeRole).toString(),
                 QStringLiteral("SLSH"));
        QCOMPARE(payFrom->view()->sizeHintForRow(0), expenses_ui::kAccountEntryHeight);
        payFrom->showPopup();
        QTRY_VERIFY(payFrom->view()->isVisible());
        // The 8 px leave room for the popup's frame around the list.
        QVERIFY(payFrom->view()->window()->height() <= expenses_ui::kAccountListMaxHeight + 8);
        saveScreenshot(payFrom->view()->window(), QStringLiteral("expenses_editor_pay_from_open"));
        payFrom->hidePopup();
        // With an account chosen the editor says the approval takes the money from it.
        QVERIFY(findByName<QWidget>(form, "expenseAccountNote")->isVisible());
        // Its date picker opens on today, not on the expense's earlier date.
        QDate shownDay;
        {
            // The responder is limited to this block, as it rejects whatever dialog opens and must
            // not act on a later one.
            DialogResponder::Scope responder([&shownDay](QDialog *dialog) {
                if (auto *picker = qobject_cast<TilloraDateDialog *>(dialog))
                    shownDay = picker->selectedDate();
                dialog->reject();
            });
            QTest::mouseClick(findByName<QLineEdit>(form, "expenseDate"), Qt::LeftButton);
            QTRY_VERIFY(shownDay.isValid());
        }
        QCOMPARE(shownDay, QDate::currentDate());
        // Leaving the picker without a choice keeps the expense's own date.
        QCOMPARE(findByName<QLineEdit>(form, "expenseDate")->text(), QStringLiteral("2026-03-04"));
        saveScreenshot(m_host.get(), QStringLiteral("expenses_editor_modal_light"));
        // A cleared text has to be sent as an empty value. Were it left out of the body, the
        // server would keep the old vendor.
        findByName<QLineEdit>(form, "expenseVendor")->clear();
        bool saved = false;
        connect(form, &ExpensesNewPage::saved, this, [&saved] { saved = true; });
        waitForTask(form->save());
        QVERIFY(saved);
        const QJsonObject body = m_server.requestsTo("PATCH", "expenses/3/").first().jsonObject();
        // The whole body is compared: the amount goes out without grouping or decimals, and the
        // currency is still SLSH.
        QCOMPARE(body,
                 obj("{'amount':'15000','category':1,'currency':'SLSH','expense_date':'2026-03-04',"
                     "'note':'N','pay_from':2,'reference':'R','vendor':''}"));
    }

    void editorKeepsAForeignRowCurrency()
    {
        m_server.on("POST", "expenses/", FakeReply::json(201, j("{'id':50}")));
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        // The row has a currency that is not enabled and no id, so saving would create a new
        // expense. The form keeps KES instead of falling back to USD.
        auto *form = new ExpensesNewPage(ExpensesAccess::admin(),
                                         obj("{'currency':'KES','amount':'100','category':1}"));
        layout->addWidget(form);
        m_host->resize(700, 700);
        m_host->show();
        QTRY_VERIFY(!form->isLoading());
        QCOMPARE(form->currentCurrency(), QStringLiteral("KES"));
        // None of the accounts is in KES, so none is chosen, the note about the account stays
        // hidden and the save is refused before any request.
        QCOMPARE(form->selectedAccount(), std::nullopt);
        QVERIFY(!findByName<QWidget>(form, "expenseAccountNote")->isVisible());
        waitForTask(form->save());
        QTRY_COMPARE(toastText(), QStringLiteral("Please select a KES account"));
        QVERIFY(m_server.requestsTo("POST", "expenses/").isEmpty());
    }

    // ---- the monthly template modal --------------------------------------------------------
    void monthlyModalOpensOn_data()
    {
        QTest::addColumn<QByteArray>("accounts");
        QTest::addColumn<QString>("currency");
        // 0 means that no account is chosen.
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QStringList>("options");
        // The number of entries in the account box: the active accounts in the form's currency.
        QTest::addColumn<int>("offered");
        // The inactive dollar account is never offered, even in its own currency.
        QTest::newRow("an active base account")
            << j("[{'id':4,'name':'Old','currency':'USD','is_active':false},"
                 "{'id':1,'name':'Cash','currency':'USD','balance':'50'},"
                 "{'id':2,'name':'Shilling','currency':'SLSH'}]")
            << "USD" << qint64(1) << QStringList{"USD", "SLSH"} << 1;
        // None active in the base: the first active account of any currency, in its currency,
        // which the options then hold; an inactive account's currency is not offered.
        QTest::newRow("no active base account")
            << j("[{'id':4,'name':'Old','currency':'USD','is_active':false},"
                 "{'id':6,'name':'Euro','currency':'EUR','is_active':'false'},"
                 "{'id':5,'name':'Kenya','currency':'kes','balance':'10'},"
                 "{'id':2,'name':'Shilling','currency':'SLSH'}]")
            << "KES" << qint64(5) << QStringList{"USD", "SLSH", "KES"} << 1;
        // With no account at all the form stays on the base currency, and its account box is empty
        // and disabled.
        QTest::newRow("no accounts")
            << j("[]") << "USD" << qint64(0) << QStringList{"USD", "SLSH"} << 0;
    }
    void monthlyModalOpensOn()
    {
        QFETCH(QByteArray, accounts);
        QFETCH(QString, currency);
        QFETCH(qint64, account);
        QFETCH(QStringList, options);
        QFETCH(int, offered);
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, accounts));
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j("[]")));
        QPointer<QDialog> dialog = openMonthlyModal();
        QVERIFY(dialog);
        ExpensesRecurringModal *modal = modalOf(dialog);
        RecurringTemplateForm *form = modal->form();
        QCOMPARE(form->currency(), currency);
        QCOMPARE(form->account().value_or(0), account);
        QCOMPARE(form->currencyBox()->currentText(), currency);
        QStringList shownOptions;
        for (int i = 0; i < form->currencyBox()->count(); ++i)
            shownOptions << form->currencyBox()->itemText(i);
        QCOMPARE(shownOptions, options);
        QCOMPARE(form->accountBox()->count(), offered);
        QCOMPARE(form->accountBox()->isEnabled(), offered > 0);
        QVERIFY(showsText(modal, QStringLiteral("No monthly expenses yet")));
        // The category and the amount are filled in first, so that the account is the only thing
        // left to complain about.
        if (account == 0) {
            form->selectCategory(1);
            typeText(form->amountField(), "10");
            click(findByName(dialog, "recurringModalSave"));
            QTRY_COMPARE(toastText(), QStringLiteral("Please select a USD account"));
            QVERIFY(m_server.requestsTo("POST", "recurring-expenses/").isEmpty());
        }
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }

    // Opened in light, the monthly modal with its form and list follows a switch to dark and
    // back.
    void monthlyModalFollowsThemeSwitch()
    {
        useAppearance(false);
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kModalTemplates)));
        QPointer<QDialog> dialog = openMonthlyModal();
        QVERIFY(dialog);
        // The templates have to be listed before the check, so that their rows are part of it.
        QTRY_VERIFY(showsText(modalOf(dialog), QStringLiteral("Generator service")));
        checkFollowsTheme(m_host.get(), QStringLiteral("expenses_monthly_modal"));
        useAppearance(false);
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }

    void monthlyModalChecksThenSavesOnce()
    {
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j("[]")));
        std::atomic<int> posts{0};
        m_server.on("POST", "recurring-expenses/", [&posts](const FakeRequest &) {
            // Refused once; then slow, and made.
            if (posts.fetch_add(1) == 0)
                return FakeReply::json(400, j("{'amount':['Too large for the period.']}"));
            return FakeReply::json(201, j("{'id':9,'is_active':true}")).delayed(400);
        });
        QPointer<QDialog> dialog = openMonthlyModal();
        QVERIFY(dialog);
        auto *shell = qobject_cast<TilloraDialogShell *>(dialog.data());
        RecurringTemplateForm *form = modalOf(dialog)->form();
        auto *save = findByName<TilloraButton>(dialog, "recurringModalSave");
        // Clicks Save and waits for the one message expected. The form checks the category first,
        // then the account, then the account's currency and last the amount, so each step below
        // mends one thing and meets the next message.
        const auto problem = [&](const QString &expected) {
            click(save);
            QTRY_COMPARE(toastText(), expected);
        };
        problem(QStringLiteral("Please select Category"));
        form->selectCategory(1);
        form->selectAccount(std::nullopt);
        problem(QStringLiteral("Please select a USD account"));
        // Account 2 is in SLSH while the form is still on USD.
        form->selectAccount(2);
        problem(QStringLiteral("Default account must use USD"));
        // Into a currency without decimals the fraction is rounded: 12.50 is thirteen, not
        // 1,250.
        typeText(form->amountField(), "12.50");
        form->changeCurrency("SLSH");
        QCOMPARE(form->amountField()->text(), QStringLiteral("13"));
        // Account 2 suits SLSH and is kept. On the way back to USD it no longer does, and the form
        // takes the dollar account 1 in its place.
        QCOMPARE(form->account(), std::optional<qint64>(2));
        form->changeCurrency("USD");
        QCOMPARE(form->account(), std::optional<qint64>(1));
        typeText(form->amountField(), "0");
        problem(QStringLiteral("Enter a valid Amount"));
        // None of the refusals above came from the server.
        QVERIFY(m_server.requestsTo("POST", "recurring-expenses/").isEmpty());

        // The grouping comma is dropped as the amount is typed, and the field keeps both decimals.
        typeText(form->amountField(), "1,045.50");
        QCOMPARE(form->amountField()->text(), QStringLiteral("1045.50"));
        typeText(findByName<QLineEdit>(dialog, "recurringVendor"), "  Landlord ");
        click(save);
        QTRY_VERIFY(toastText().contains(QStringLiteral("Too large for the period.")));
        QTRY_COMPARE(save->label(), QStringLiteral("Save Monthly"));
        QVERIFY(dialog->isVisible());
        // After the server's refusal the modal stays open with what was entered, so it can be
        // corrected and sent again.
        QCOMPARE(form->amountField()->text(), QStringLiteral("1045.50"));

        const int loads = m_page->loadCount();
        click(save);
        // While it saves: "Saving...", and neither Escape nor Close ends the modal.
        QTRY_COMPARE(save->label(), QStringLiteral("Saving..."));
        QVERIFY(save->isLoading());
        QVERIFY(shell->isBusy());
        QVERIFY(!findByName<QWidget>(dialog, "recurringModalClose")->isEnabled());
        QVERIFY(!form->amountField()->isEnabled());
        pressKey(dialog, Qt::Key_Escape);
        // A second click during the save must not post again; the count of two posts below proves
        // it.
        click(save);
        QVERIFY(dialog->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(toastText(),
                                  QStringLiteral("Monthly expense saved. This month draft was "
                                                 "created."),
                                  10000);
        QTRY_VERIFY(!dialog);
        QCOMPARE(posts.load(), 2);
        // Checked without waiting, directly after the modal is gone: the list behind it has to be
        // read again before the modal closes, not after.
        QVERIFY(m_page->loadCount() > loads);
        QVERIFY(!m_page->isLoading());
        // The vendor is trimmed, the amount keeps its decimals as text, and the day of the month
        // is 1.
        QCOMPARE(m_server.requestsTo("POST", "recurring-expenses/").last().jsonObject(),
                 obj("{'category':1,'pay_from':1,'currency':'USD','amount':'1045.50',"
                     "'day_of_month':1,'vendor':'Landlord'}"));
    }

    void monthlyModalSwitches()
    {
        std::atomic<bool> switched{false};
        m_server.on("GET", "recurring-expenses/", [&switched](const FakeRequest &) {
            QByteArray body = j(kModalTemplates);
            // After the switch the list answers with every template off whose "is_active" was the
            // boolean true. The one with the text "true" does not match and stays as it is.
            if (switched) body.replace("\"is_active\":true}", "\"is_active\":false}");
            return FakeReply::json(200, body);
        });
        m_server.on("PATCH", "recurring-expenses/1/", [&switched](const FakeRequest &) {
            switched = true;
            return FakeReply::json(200, j("{'id':1,'is_active':false}")).delayed(200);
        });
        m_server.on("PATCH", "recurring-expenses/3/",
                    FakeReply::json(400, j("{'is_active':['Locked period.']}")));
        QPointer<QDialog> dialog = openMonthlyModal();
        QVERIFY(dialog);
        ExpensesRecurringModal *modal = modalOf(dialog);
        // The title is the vendor; a template without that field takes its category, and one with
        // neither is called "Monthly". An empty vendor stays an empty title and does not fall back
        // to the category.
        const QStringList titles{"Generator service", "", "Security", "Monthly"};
        // SLSH amounts lose their decimals, 600000.4 becoming 600,000. An account name that is not
        // given is a dash, and a day that is not given is day 1.
        const QStringList subtitles{
            "USD 250.00 • Cash • monthly day 1", "SLSH 600,000 • - • monthly day 1",
            "SLSH 1,000 • Shilling • monthly day 1", "USD 12.50 • - • monthly day 1"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(findByName<QLabel>(modal, QStringLiteral("recurringModalTitle%1").arg(i))
                         ->toolTip(),
                     titles.at(i));
            QCOMPARE(findByName<QLabel>(modal, QStringLiteral("recurringModalSubtitle%1").arg(i))
                         ->toolTip(),
                     subtitles.at(i));
        }
        // Only the boolean true is on.
        QVERIFY(!findByName<TilloraSwitch>(modal, "recurringModalSwitch1")->isChecked());
        QVERIFY(findByName<QWidget>(modal, "recurringModalList")->height() <=
                ExpensesRecurringModal::kListHeight);

        const int loads = m_page->loadCount();
        click(findByName<TilloraSwitch>(modal, "recurringModalSwitch0"));
        // Not ahead of the server: on, and held still while the call runs.
        auto *held = findByName<TilloraSwitch>(modal, "recurringModalSwitch0");
        QVERIFY(held->isChecked());
        QVERIFY(!held->isEnabled());
        // Counts only the switches that the server accepted; the refused one below leaves it at 1.
        QTRY_COMPARE(modal->switchesDone(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "recurring-expenses/1/").first().jsonObject(),
                 obj("{'is_active':false}"));
        // One read when the modal opened and one after the switch, so the state shown is the
        // server's and not assumed.
        QCOMPARE(m_server.requestsTo("GET", "recurring-expenses/").size(), 2);
        QTRY_VERIFY(!findByName<TilloraSwitch>(modal, "recurringModalSwitch0")->isChecked());

        // A refused switch says why and stays where it was; nothing is read again.
        click(findByName<TilloraSwitch>(modal, "recurringModalSwitch2"));
        QTRY_VERIFY(toastText().contains(QStringLiteral("Locked period.")));
        QVERIFY(!findByName<TilloraSwitch>(modal, "recurringModalSwitch2")->isChecked());
        QCOMPARE(m_server.requestsTo("GET", "recurring-expenses/").size(), 2);
        QCOMPARE(modal->switchesDone(), 1);
        // Switching leaves the list behind the modal alone.
        QCOMPARE(m_page->loadCount(), loads);
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }

    void monthlyModalStaysClosed()
    {
        // The right to create expenses is not enough for the monthly templates.
        const ExpensesAccess viewer =
            ExpensesAccess::fromPermissionCodes(false, codes({"expenses.view", "expenses.create"}));
        bool opened = false;
        // Notes any dialog at all. It stays in place for both halves of the test, so `opened`
        // speaks for both.
        DialogResponder::Scope responder([&opened](QDialog *) { opened = true; });
        QVERIFY(openPage(viewer, {1280, 800}, ExpensesInitialAction::monthly));
        QTRY_COMPARE(toastText(),
                     QStringLiteral("You do not have permission to manage monthly expenses."));
        // The right is checked first: without it the templates are not even asked for.
        QVERIFY(m_server.requestsTo("GET", "recurring-expenses/").isEmpty());

        // Without the templates it does not open, and says why rather than nothing.
        m_server.on("GET", "recurring-expenses/", FakeReply::json(500, j("{'detail':'down'}")));
        QVERIFY(openPage(ExpensesAccess::admin(), {1280, 800}, ExpensesInitialAction::monthly));
        QTRY_VERIFY(
            toastText().startsWith(QStringLiteral("Monthly expenses could not be loaded: ")));
        QVERIFY(toastText().contains(QStringLiteral("down")));
        // The first page sent no such request, so this one is the second page's, and the failure
        // is not followed by another attempt.
        QCOMPARE(m_server.requestsTo("GET", "recurring-expenses/").size(), 1);
        QVERIFY(!opened);
    }

    void monthlyModalScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("wide light") << false << QSize(1280, 800) << "expenses_list_monthly_light";
        QTest::newRow("wide dark") << true << QSize(1280, 800) << "expenses_list_monthly_dark";
        QTest::newRow("narrow dark")
            << true << QSize(520, 860) << "expenses_list_monthly_dark_narrow";
    }
    void monthlyModalScreens()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, name);
        useAppearance(dark);
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j(kModalTemplates)));
        QPointer<QDialog> dialog = openMonthlyModal(size);
        QVERIFY(dialog);
        RecurringTemplateForm *form = modalOf(dialog)->form();
        // The fields are filled in only for the picture; nothing is saved, and the modal is
        // rejected afterwards.
        form->selectCategory(1);
        typeText(form->amountField(), "250");
        typeText(findByName<QLineEdit>(dialog, "recurringVendor"), "Generator service");
        QTest::qWait(100); // the card settles on its size
        saveScreenshot(dialog, name);
        dialog->reject();
        QTRY_VERIFY(!dialog);
        useAppearance(false);
    }

    // The approval dialog, paid whole and split over two accounts, and the split's Select
    // Account fit the window at 420, 800 and 1400 px in both appearances.
    void approvalDialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    void approvalDialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("POST", "expenses/3/approve/", FakeReply::json(200, j("{}")));
        ExpensesPage *page = openPage(ExpensesAccess::admin(), {1400, 860});
        QVERIFY(page);
        int checked = 0;
        // One responder serves both dialogs. The chooser opens from within
        // splitAcrossTwoAccounts(), so this function is entered a second time while the first call
        // still waits there for an account.
        DialogResponder::set([&checked, dark](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("expenseSelectAccount")) {
                checkFitsAtEveryWidth(dialog, QStringLiteral("expenses_select_account"), 860, dark);
                ++checked;
                auto *list = dialog->findChild<QListWidget *>("expenseAccountList");
                // Takes the first line, the Cash account, which the split's 20 USD are meant for.
                Q_EMIT list->itemClicked(list->item(0));
                return;
            }
            auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog);
            if (!note) return;
            checkFitsAtEveryWidth(note, QStringLiteral("expenses_approval_dialog"), 860, dark);
            splitAcrossTwoAccounts(note);
            checkFitsAtEveryWidth(note, QStringLiteral("expenses_approval_split_dialog"), 860,
                                  dark);
            ++checked;
            note->finish(PaymentNoteEditorAction::primary);
        });
        waitForTask(page->approveRow(page->rows().at(1)));
        // One for the chooser and one for the approval dialog, so neither check can be skipped
        // unnoticed.
        QCOMPARE(checked, 2);
    }
};

// The test class with its Q_OBJECT is declared in this .cpp, so the moc output has to be included
// here, after the class, for its slots to be known.
MIRVANTO_TEST_MAIN(TestExpensesList)
#include "tst_expenses_list.moc"
