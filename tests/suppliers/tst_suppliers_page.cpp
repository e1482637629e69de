/*
 * Runs the supplier directory against a fake server and checks what the page shows, what it asks
 * for and which dialogs it opens. setUp starts the server, points ApiClient at it and registers
 * three suppliers with balances of 100, -40 and 0. A case replaces single replies before showPage
 * to shape the first load, or after it to shape a reload. showPage builds the page inside a
 * currency scope and hands it back once loading is over. Dialogs are answered by a
 * DialogResponder::Scope, which has to exist before the call that opens the dialog.
 */
#include "core/network/api_client.h"
#include "features/admin/suppliers/supplier_form_sheet.h"
#include "features/admin/suppliers/suppliers_page.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets the JSON below be written with single quotes. Each one is replaced, so a value must not
// contain an apostrophe: it would end the string early and break the JSON.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Each row covers a different reading. The first has no code, so it shows as SUP-001, and no
// "is_active", yet it counts as active. The second brings its own code and is inactive. The third
// gives its flag as text. That makes two active suppliers of three.
const char *kSuppliers = "[{'id':1,'company_name':'Acacia Wholesale','email':'a@acacia.example',"
                         "'phone':'0634123456','area':'Hargeisa','country':'Somaliland'},"
                         "{'id':2,'company_name':'Berbera Port Traders','code':'S-002',"
                         "'is_active':false},"
                         "{'id':3,'company_name':'Coastal Foods','is_active':'true'}]";

// Marks a disabled entry, as in "Paid (off)", so a single list comparison covers the labels, their
// order and whether each can be chosen.
QStringList menuEntries(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return out;
}

} // namespace

// The supplier directory against the fake server: its figures, row actions by permission and
// balance, its failed loads, search and the form's result.
class TestSuppliersPage : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window on show and the page inside it.
    std::unique_ptr<TilloraCurrencyDisplayScope> m_scope;
    // Points into m_scope without owning the page, so it is valid only until the scope is reset or
    // replaced.
    SuppliersPage *m_page = nullptr;

protected:
    void setUp() override
    {
        // The server has to run before its address is handed to ApiClient in the next line.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "suppliers/", FakeReply::json(200, j(kSuppliers)));
        // The three balances come as a text, a negative number and a plain zero. The text '100'
        // has to be read as 10000 cents, just as a number would be.
        m_server.on("GET", "suppliers/1/balance/", FakeReply::json(200, j("{'balance':'100'}")));
        m_server.on("GET", "suppliers/2/balance/", FakeReply::json(200, j("{'balance':-40}")));
        m_server.on("GET", "suppliers/3/balance/", FakeReply::json(200, j("{'balance':0}")));
        // A dollar business: its figures name the dollar.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD']}")));
    }
    void tearDown() override
    {
        // The page goes before the server stops, so no live page is left asking a stopped server.
        // Clearing the routes and requests keeps one case's replies and counts out of the next.
        DialogResponder::clear();
        m_scope.reset();
        m_page = nullptr;
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Gives null when the first load does not end in time, which is why callers wrap it in
    // QVERIFY. A load that ends in failure still gives the page, because failed loads are counted
    // too. A second call replaces the scope, and pointers into the earlier page are then no longer
    // valid.
    SuppliersPage *showPage(SuppliersAccess access = SuppliersAccess::admin(),
                            QSize size = {1280, 760}, bool openCreate = false)
    {
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>();
        m_page = new SuppliersPage(access, openCreate);
        m_scope->setChild(m_page);
        m_scope->resize(size);
        m_scope->show();
        if (!waitFor([&] { return m_page->loadCount() > 0 && !m_page->isLoading(); }))
            return nullptr;
        // The currency loads apart from the suppliers and its wait does not decide the result, so
        // cases that compare a formatted amount wait for the text itself.
        waitFor([&] { return TilloraCurrencyDisplay::of(m_page).loaded; });
        return m_page;
    }

    // A label that is not found gives an empty text, so the comparison in the caller fails without
    // a null access.
    QString summary(const char *name)
    {
        auto *label = findByName<QLabel>(m_page, QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

private Q_SLOTS:
    void showsFiguresAndRows()
    {
        QVERIFY(showPage());
        QCOMPARE(m_page->suppliers().size(), 3);
        QCOMPARE(summary("summaryTotalSuppliers"), QStringLiteral("3"));
        // Only positive balances count: 100, -40 and 0 make 100.
        QCOMPARE(m_page->totalBalanceCents(), qint64(10000));
        QTRY_COMPARE(summary("summaryTotalBalance"), QStringLiteral("100.00$"));
        // "is_active" given as a text reads as what it says.
        QCOMPARE(summary("summaryActiveSuppliers"), QStringLiteral("2"));
        auto *table = findByName<QTableView>(m_page, QStringLiteral("suppliersTable"));
        QVERIFY(table && table->isVisible());
        // The role after Qt::UserRole carries a cell's extra text: the supplier's code in the
        // first column and the phone in the second.
        QCOMPARE(table->model()->index(0, 0).data(Qt::UserRole + 1).toString(),
                 QStringLiteral("SUP-001"));
        // The stored 0634123456 loses its leading 0, gains the country code +252 and is grouped as
        // 63 412 3456.
        QCOMPARE(table->model()->index(0, 1).data(Qt::UserRole + 1).toString(),
                 QStringLiteral("+252 63 412 3456"));
        QCOMPARE(table->model()->index(0, 2).data().toString(),
                 QStringLiteral("Hargeisa, Somaliland"));
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_directory_wide"));

        // The page asks the server for the order by name, so the fake server's rows are already in
        // that order.
        QCOMPARE(m_server.requestsTo("GET", "suppliers/").first().queryValue("ordering"),
                 QStringLiteral("company_name"));
    }

    // Opened in light, the directory (table and cards) and a supplier's details follow a switch
    // to dark and back.
    void followsThemeSwitch()
    {
        QVERIFY(showPage());
        // Waiting for the amount with its currency keeps a late change of text out of the theme
        // check.
        QTRY_COMPARE(summary("summaryTotalBalance"), QStringLiteral("100.00$"));
        if (!checkFollowsTheme(m_scope.get(), QStringLiteral("suppliers_directory"))) return;
        m_scope->resize(420, 800);
        QTRY_VERIFY(findByName<QTableView>(m_page, QStringLiteral("suppliersCards"))->isVisible());
        if (!checkFollowsTheme(m_scope.get(), QStringLiteral("suppliers_directory_cards"))) return;
        // Goes back to the wide layout, so the details are opened over the table again.
        m_scope->resize(1280, 760);
        // Set only inside the responder, so it stays false, and the case fails, when the dialog
        // never opens.
        bool followed = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            followed = checkFollowsTheme(dialog, QStringLiteral("supplier_details"));
            dialog->reject();
        });
        // The task lasts until the dialog closes, so it is the responder's reject that lets this
        // wait end.
        waitForTask(m_page->openSupplierDetails(m_page->suppliers().first()));
        QVERIFY(followed);
    }

    // The directory and a supplier's details fit at every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Has to be a named object: the appearance is held for the rest of the function, through
        // both the directory and the details.
        const InAppearance appearance(dark);
        QVERIFY(showPage(SuppliersAccess::admin(), {fitWidths().first(), 900}));
        if (!checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_suppliers"), 900, dark))
            return;
        bool checked = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            // As in the theme case, the flag shows that the dialog really appeared and was
            // measured.
            checked =
                checkFitsAtEveryWidth(dialog, QStringLiteral("fit_supplier_details"), 800, dark);
            dialog->reject();
        });
        waitForTask(m_page->openSupplierDetails(m_page->suppliers().first()));
        QVERIFY(checked);
    }

    void rowActionsFollowBalanceAndRights_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::addColumn<bool>("pay");
        // An index into the loaded list, not an id: 0, 1 and 2 stand for the balances 100, -40 and
        // 0.
        QTest::addColumn<int>("supplier");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("positive balance")
            << true << true << 0 << QStringList{"Edit", "Paid", "Statement"};
        QTest::newRow("negative balance")
            << true << true << 1 << QStringList{"Edit", "Paid (off)", "Statement"};
        QTest::newRow("zero balance")
            << true << true << 2 << QStringList{"Edit", "Paid (off)", "Statement"};
        QTest::newRow("no rights") << false << false << 0 << QStringList{"Statement"};
    }
    void rowActionsFollowBalanceAndRights()
    {
        QFETCH(bool, manage);
        QFETCH(bool, pay);
        QFETCH(int, supplier);
        QFETCH(QStringList, entries);
        SuppliersAccess access;
        access.canManage = manage;
        access.canPay = pay;
        QVERIFY(showPage(access));
        const Supplier s = m_page->suppliers().at(supplier);
        // "Paid" can be chosen only above zero. At -40 or 0 it stays in the menu but is disabled,
        // and without the right to pay it is missing altogether.
        QCOMPARE(menuEntries(m_page->rowActionsMenu(s)), entries);

        // The details dialog offers the same.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            QCOMPARE(showsText(dialog, QStringLiteral("Edit")), manage);
            // The list is searched for the exact entry "Paid", so "Paid (off)" does not count.
            // Where the menu shows the entry disabled, the dialog must leave it out.
            QCOMPARE(showsText(dialog, QStringLiteral("Paid")), entries.contains("Paid"));
            QVERIFY(showsText(dialog, QStringLiteral("Statement")));
            if (supplier == 0 && manage)
                saveScreenshot(dialog, QStringLiteral("suppliers_details_dialog"));
            dialog->reject();
        });
        waitForTask(m_page->openSupplierDetails(s));
    }

    void floatingButtonFollowsRights()
    {
        SuppliersAccess none;
        // Asks for the form to open with the page, which must have no effect without the right to
        // manage.
        QVERIFY(showPage(none, {1280, 760}, true));
        QVERIFY(!m_page->findChild<QWidget *>("suppliersFab"));
        // Gives a form that should not open the time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!findInAppOrNull());
        m_scope.reset();

        SuppliersAccess purchasesOnly;
        purchasesOnly.canCreatePurchases = true;
        QVERIFY(showPage(purchasesOnly));
        QVERIFY(m_page->findChild<QWidget *>("suppliersFab"));
        QCOMPARE(menuEntries(m_page->floatingActionsMenu()), QStringList{"New Invoice"});
        // Builds a new page with full rights in place of the purchases-only one, so the menu gains
        // its second entry.
        QMenu *menu = showPage()->floatingActionsMenu();
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(menuEntries(menu), (QStringList{"New Invoice", "New Supplier"}));
        // Each entry is an icon and a label.
        for (QAction *entry : menu->actions())
            QVERIFY2(!entry->icon().isNull(), qPrintable(entry->text()));
    }

    void searchThatMatchesNothingShowsEmptyState()
    {
        QVERIFY(showPage());
        // Replaced after the first load, so the three rows are there first and only the search
        // comes back empty.
        m_server.on("GET", "suppliers/", FakeReply::json(200, j("[]")));
        auto *search = findByName<TilloraTextField>(m_page, QStringLiteral("suppliersSearch"));
        QVERIFY(search);
        // The spaces must be trimmed before the request: "  zzz  " is sent as q=zzz.
        typeText(search->lineEdit(), QStringLiteral("  zzz  "));
        pressKey(search->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(m_page->suppliers().size(), 0);
        // The search is still the last request here, because an empty list has no suppliers whose
        // balances would be asked for.
        QCOMPARE(m_server.lastRequest().queryValue("q"), QStringLiteral("zzz"));
        QCOMPARE(summary("summaryTotalSuppliers"), QStringLiteral("0"));
        QVERIFY(showsText(m_page, QStringLiteral("No suppliers found")));
        QVERIFY(showsText(m_page, QStringLiteral("New Supplier")));
        QVERIFY(!m_page->errorView());

        // Clearing the field asks again without "q".
        m_page->clearSearch();
        QTRY_COMPARE(m_page->suppliers().size(), 0);
        // The list is empty both before and after clearing, so the count above tells nothing about
        // the new request; this wait is what sees it arrive.
        QTRY_VERIFY(!m_server.lastRequest().hasQuery("q"));
    }

    // A 401, a 500, a reply without a list and a page of HTML each show the failure with
    // Retry, never "No suppliers found".
    void failedFirstLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << QByteArray() << "Authentication required"
                             << "Please log in again to view Suppliers.";
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"Boom"})") << "Error"
                                      << "Boom";
        QTest::newRow("object for the list")
            << 200 << QByteArray(R"({"results":{"id":1}})") << "Error"
            << "The server's answer holds no list of suppliers.";
        // An empty expected message means that the wording is left open: the page must say
        // something, but the text is not fixed.
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>") << "Error"
                              << QString();
    }
    void failedFirstLoads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // An empty body selects a reply without content, which is how the 401 row is sent. The
        // route must be in place before showPage, since it is the first load that has to fail.
        m_server.on("GET", "suppliers/",
                    body.isEmpty() ? FakeReply::empty(status) : FakeReply::json(status, body));
        QVERIFY(showPage());
        QVERIFY(m_page->errorView());
        QCOMPARE(m_page->errorView()->title(), title);
        if (message.isEmpty())
            QVERIFY(!m_page->errorView()->message().isEmpty());
        else
            QCOMPARE(m_page->errorView()->message(), message);
        QVERIFY(m_page->errorView()->retryButton()->isVisible());

        // Retry loads again; once it works the rows show.
        m_server.on("GET", "suppliers/", FakeReply::json(200, j(kSuppliers)));
        // The working reply was registered just before the click, so the retry is the first
        // request to meet it.
        click(m_page->errorView()->retryButton());
        QTRY_COMPARE(m_page->suppliers().size(), 3);
        QVERIFY(m_page->findChild<QTableView *>("suppliersTable")->isVisible());

        // A later failure keeps the rows and shows nothing over them.
        m_server.on("GET", "suppliers/", FakeReply::json(500, j("{'detail':'Boom'}")));
        // Only a first load that fails brings up the error view. With rows already on show, the
        // failed load still raises the count by one but leaves the three suppliers in place.
        const int loads = m_page->loadCount();
        waitForTask(m_page->load());
        QCOMPARE(m_page->loadCount(), loads + 1);
        QCOMPARE(m_page->suppliers().size(), 3);
        QVERIFY(m_page->findChild<QTableView *>("suppliersTable")->isVisible());
    }

    void failedBalanceCountsAsZero()
    {
        // Only one of the three balance requests fails, while the list itself loads as usual.
        m_server.on("GET", "suppliers/1/balance/", FakeReply::json(500, j("{'detail':'x'}")));
        QVERIFY(showPage());
        QVERIFY(m_page->errorText().isEmpty());
        QCOMPARE(m_page->balanceCents(1), qint64(0));
        // The failed 100 counts as 0, the -40 is left out as negative and the third is 0, so
        // nothing remains of the total.
        QCOMPARE(m_page->totalBalanceCents(), qint64(0));
    }

    void manySuppliersLoadTheirBalances()
    {
        QJsonArray rows;
        // The ids run from 101 to 140, and the balance routes below are built from the same sum.
        for (int i = 1; i <= 40; ++i)
            rows.append(
                QJsonObject{{"id", 100 + i}, {"company_name", QStringLiteral("S%1").arg(i)}});
        m_server.on("GET", "suppliers/", FakeReply::json(200, rows));
        for (int i = 1; i <= 40; ++i)
            m_server.on("GET", QStringLiteral("suppliers/%1/balance/").arg(100 + i),
                        FakeReply::json(200, QJsonObject{{"balance", QStringLiteral("0.10")}}));
        QVERIFY(showPage());
        // One balance for each supplier shows that none of the forty requests was dropped. At 10
        // cents each they give 400 cents, a sum that adding 0.10 as a binary fraction could miss.
        QCOMPARE(m_page->balances().size(), 40);
        // Forty 0.10 balances add up to exactly 4.00.
        QCOMPARE(m_page->totalBalanceCents(), qint64(400));
    }

    void savedFormReloadsAndClosedFormDoesNot()
    {
        QVERIFY(showPage());
        // Both halves of the case count from here: closing the form must leave the number as it
        // is, saving must raise it by exactly one.
        const int loads = m_page->loadCount();
        DialogResponder::Scope closeIt([](QDialog *dialog) { dialog->reject(); });
        waitForTask(m_page->openForm(m_page->suppliers().at(0)));
        // A reload would start only after the form has closed, so the page gets a moment to show
        // an unwanted one.
        QTest::qWait(50);
        QCOMPARE(m_page->loadCount(), loads);
        QVERIFY(!activeTilloraSnackBar(m_page));

        m_server.on("PATCH", "suppliers/1/",
                    FakeReply::json(200, j("{'id':1,'company_name':'Acacia Ltd'}")));
        // Registered while closeIt is still in scope, so the case relies on the newer responder
        // being the one that answers.
        DialogResponder::Scope saveIt([](QDialog *dialog) {
            // The cast is unchecked and relies on the supplier form being the only dialog opened
            // from here on.
            auto *sheet = static_cast<SupplierFormSheet *>(dialog);
            sheet->field("company_name")->setText(QStringLiteral("Acacia Ltd"));
            // This responder does not reject the dialog: the form has to close by itself after the
            // PATCH succeeds, which ends the wait on openForm.
            click(sheet->submitButton());
        });
        waitForTask(m_page->openForm(m_page->suppliers().at(0)));
        QTRY_COMPARE(m_page->loadCount(), loads + 1);
        QWidget *bar = activeTilloraSnackBar(m_page);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Supplier updated"));
    }

    // At the widths the directory is shown in (alone, or beside the module's sidebar in a 1280
    // or 1440 window), light and dark: no heading of the table is cut.
    void tableHeadingsShowWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Four widths in two appearances make eight rows. Their names, such as 1000_dark, also
        // become part of the screenshot names, so they have to stay unique.
        for (const int width : {1000, 1160, 1280, 1600})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void tableHeadingsShowWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        QVERIFY(showPage(SuppliersAccess::admin(), {width, 760}));
        auto *table = findByName<QTableView>(m_page, QStringLiteral("suppliersTable"));
        QTRY_VERIFY(table && table->isVisible());
        QHeaderView *head = table->horizontalHeader();
        // Everything fits beside the sidebar of a 1280 window: no sideways scroll.
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        // A heading is whole when its section is at least as wide as the header's own size hint
        // for it. A failure prints the heading concerned.
        for (int c = 0; c < table->model()->columnCount(); ++c)
            QVERIFY2(head->sectionSize(c) >= head->sectionSizeHint(c),
                     qPrintable(table->model()->headerData(c, Qt::Horizontal).toString()));
        saveScreenshot(m_scope.get(),
                       QStringLiteral("suppliers_directory_%1").arg(QTest::currentDataTag()));
    }

    // A pull past the top of the table (wide) or the cards (narrow) loads the suppliers and
    // their balances again.
    void pullingDownReloads_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("view");
        QTest::newRow("table") << 1280 << "suppliersTable";
        QTest::newRow("cards") << 420 << "suppliersCards";
    }
    void pullingDownReloads()
    {
        QFETCH(int, width);
        QFETCH(QString, view);
        QVERIFY(showPage(SuppliersAccess::admin(), {width, 760}));
        // Drops the requests of the first load, so the counts of one below belong to the pull
        // alone.
        m_server.clearRequests();
        auto *list = findByName<QTableView>(m_page, view);
        QTRY_VERIFY(list->isVisible());
        const int before = m_page->loadCount();
        // The two wheel moves together must cause one reload, not one each.
        wheelOver(list);
        wheelOver(list);
        QTRY_COMPARE(m_page->loadCount(), before + 1);
        QCOMPARE(m_server.requestsTo("GET", "suppliers/").size(), 1);
        // One supplier's balance stands for the rest: it shows that the pull also refreshes the
        // figures, not just the list.
        QCOMPARE(m_server.requestsTo("GET", "suppliers/2/balance/").size(), 1);
    }

    // The figures stand three, two or one a row by the width; the third takes the whole row
    // only when two compact ones share a row.
    void summaryFiguresFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("thirdWhole");
        QTest::newRow("narrow, compact pairs") << 420 << 2 << true;
        QTest::newRow("wide, compact pairs") << 700 << 2 << true;
        QTest::newRow("wide pairs") << 800 << 2 << false;
        QTest::newRow("three a row") << 1400 << 3 << false;
    }
    void summaryFiguresFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, thirdWhole);
        QVERIFY(showPage(SuppliersAccess::admin(), {width, 760}));
        // The checks below go by position, so they rely on the cards being found in the order in
        // which they are laid out.
        const QList<QWidget *> cards =
            m_page->findChildren<QWidget *>(QStringLiteral("supplierSummaryCard"));
        QCOMPARE(cards.size(), 3);
        // The first two figures share a row at every width tested. Waiting for that also gives the
        // layout time to settle before the plain comparisons.
        QTRY_COMPARE(cards[1]->y(), cards[0]->y());
        QCOMPARE(cards[2]->y() == cards[0]->y(), columns == 3);
        if (columns == 2) {
            QCOMPARE(cards[2]->x(), cards[0]->x());
            // Half as wide again is the dividing line. With a first card of 200 pixels, a third
            // one of about 400 passes 300 and fills the row, while one of 200 only fills its
            // column.
            QCOMPARE(cards[2]->width() > cards[0]->width() * 3 / 2, thirdWhole);
        }
        // One pixel of difference is allowed, because a row's width does not always divide evenly
        // among its columns.
        if (!thirdWhole) QVERIFY(qAbs(cards[2]->width() - cards[0]->width()) <= 1);
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_figures_%1").arg(width));
    }

    void narrowWindowShowsCards()
    {
        QVERIFY(showPage(SuppliersAccess::admin(), {420, 760}));
        auto *cards = findByName<QTableView>(m_page, QStringLiteral("suppliersCards"));
        QVERIFY(cards);
        QTRY_VERIFY(cards->isVisible());
        // The table still exists in the narrow layout and is only hidden, so it can be found and
        // asked whether it is visible.
        QVERIFY(!m_page->findChild<QTableView *>("suppliersTable")->isVisible());
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_directory_narrow"));
    }

private:
    // Looks through the application's top-level widgets, since an open form is a window of its own
    // and need not be found below the page. A form that exists but is hidden does not count.
    QWidget *findInAppOrNull()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("supplierFormSheet") && w->isVisible()) return w;
        return nullptr;
    }
};

MIRVANTO_TEST_MAIN(TestSuppliersPage)
#include "tst_suppliers_page.moc"
