#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/customers/customer_form_page.h"
#include "features/admin/customers/customer_statement_dialog.h"
#include "features/admin/customers/customers_list_page.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QJsonArray customers(int count, int firstId = 1)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        rows.append(QJsonObject{{"id", id},
                                {"full_name", QStringLiteral("Customer %1").arg(id)},
                                {"phone", "634567890"},
                                {"email", QStringLiteral("c%1@example.com").arg(id)},
                                {"area", "Hargeisa"},
                                {"country", "Somaliland"},
                                {"balance_usd", QStringLiteral("%1.50").arg(id * 10)},
                                {"overdue_balance_usd", id % 2 ? "5.00" : "0"}});
    }
    return rows;
}

QJsonObject page(const QJsonArray &rows, int count, bool next)
{
    return QJsonObject{{"count", count},
                       {"next", next ? QJsonValue("http://x/?page=next") : QJsonValue()},
                       {"results", rows}};
}

QString labelText(QWidget *parent, const QString &name)
{
    auto *w = findByName<QWidget>(parent, name);
    return w ? widgetText(w) : QString();
}

QWidget *openDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// A customer form past its load.
bool formLoaded(QWidget *dialog)
{
    const auto *form = dialog->findChild<CustomerFormPage *>();
    return form && !form->isLoading();
}

// A statement showing its table.
bool statementShown(QWidget *dialog)
{
    return dialog->findChild<QWidget *>("customerStatementTable");
}

// The dialog `name` that `task` opens, once `ready` holds, goes through `check`; then it is
// closed and the task finished. False when the dialog or its readiness does not come (the test
// fails) or `check` is false.
bool checkDialog(QCoro::Task<> task, const char *name, const std::function<bool(QWidget *)> &ready,
                 const std::function<bool(QWidget *)> &check)
{
    QWidget *dialog = nullptr;
    if (!waitFor([&] { return (dialog = openDialog(QString::fromLatin1(name))); }) ||
        !waitFor([&] { return ready(dialog); })) {
        QTest::qFail(name, __FILE__, __LINE__);
        return false;
    }
    const bool passed = check(dialog);
    dialog->close();
    waitForTask(std::move(task));
    return passed;
}

} // namespace

class TestCustomersDirectory : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    std::unique_ptr<TilloraCurrencyDisplayScope> m_scope;
    CustomersListPage *m_page = nullptr;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(
                        200, QJsonObject{{"base_currency", "USD"}, {"base_currency_symbol", "$"}}));
    }
    void tearDown() override
    {
        m_scope.reset();
        m_page = nullptr;
    }

    CustomersListPage *open(int width, int height = 760,
                            CustomersAccess access = CustomersAccess::admin())
    {
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>();
        m_page = new CustomersListPage(access);
        m_scope->setChild(m_page);
        m_scope->resize(width, height);
        m_scope->show();
        return m_page;
    }

    // Customer 7's statement lists `invoice`.
    void serveInvoice(const QJsonObject &invoice)
    {
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"results", QJsonArray{invoice}}}));
    }

    // Customer 7's one invoice, partly paid.
    void servePartlyPaidInvoice()
    {
        serveInvoice(QJsonObject{{"invoice_no", "A-1"},
                                 {"total_usd", "100"},
                                 {"amount_paid_usd", "60"},
                                 {"balance_usd", "40"},
                                 {"payment_status", "partial"}});
    }

    // The directory at `width` once it shows its one customer (7), whose statement lists
    // `invoice`, and its currency display has been read: a popup builds its figures anew when
    // that changes, and the widgets a test holds would go with them. Null when it does not come.
    CustomersListPage *openOneCustomer(int width, const QJsonObject &invoice)
    {
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(1), 1, false)));
        serveInvoice(invoice);
        auto *p = open(width);
        if (!waitFor([&] {
                return p->rows().size() == 1 && m_scope->loadCount() > 0 && !m_scope->isLoading();
            }))
            return nullptr;
        return p;
    }

    QList<FakeRequest> balanceRequests() const
    {
        return m_server.requestsTo("GET", "customers/balances/");
    }

private Q_SLOTS:
    // The wide layout asks for pages of 20 with the default ordering; search, sort and paging
    // ask again with what they change.
    void wideQueriesFollowTheControls()
    {
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(20), 45, true)));
        auto *p = open(1200);
        QTRY_COMPARE(p->rows().size(), 20);
        FakeRequest first = balanceRequests().first();
        QVERIFY(!first.hasQuery("q"));
        QCOMPARE(first.queryValue("page"), QStringLiteral("1"));
        QCOMPARE(first.queryValue("page_size"), QStringLiteral("20"));
        QCOMPARE(first.queryValue("ordering"), QStringLiteral("-balance_usd"));
        QCOMPARE(first.queryValue("include_zero"), QStringLiteral("1"));
        QCOMPARE(first.queryValue("include_zero_balances"), QStringLiteral("true"));
        QCOMPARE(p->total(), 45);
        QCOMPARE(labelText(p, "customersCardCountValue"), QStringLiteral("45"));

        typeText(findByName<TilloraTextField>(p, "customersSearch")->lineEdit(),
                 QStringLiteral("  amina  "));
        pressKey(findByName<TilloraTextField>(p, "customersSearch")->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(balanceRequests().size(), 2);
        QCOMPARE(balanceRequests().last().queryValue("q"), QStringLiteral("amina"));

        p->goToPage(3);
        QTRY_COMPARE(balanceRequests().size(), 3);
        QCOMPARE(balanceRequests().last().queryValue("page"), QStringLiteral("3"));
        QTRY_VERIFY(!p->isLoading());
        QCOMPARE(labelText(p, "customersPagerText"),
                 QStringLiteral("Showing 41 to 45 of 45 customers"));
        QVERIFY(!findByName<QWidget>(p, "customersPagerNext")->isEnabled());

        // Sorting goes back to page 1: balance flips, a name sort starts ascending.
        p->toggleBalanceSort();
        QCOMPARE(p->ordering(), QStringLiteral("balance_usd"));
        QCOMPARE(p->page(), 1);
        p->toggleNameSort();
        p->toggleNameSort();
        QCOMPARE(p->ordering(), QStringLiteral("-full_name"));
        p->toggleBalanceSort();
        QCOMPARE(p->ordering(), QStringLiteral("-balance_usd"));
        // Loads overlap and may reach the server out of order: look for the request, not at
        // whichever came last.
        const auto asked = [this](const std::function<bool(const FakeRequest &)> &match) {
            const QList<FakeRequest> sent = balanceRequests();
            return std::any_of(sent.begin(), sent.end(), match);
        };
        QTRY_VERIFY(asked([](const FakeRequest &r) {
            return r.queryValue("ordering") == QStringLiteral("-balance_usd");
        }));

        // Clearing the search sends no "q" at all.
        click(findByName<QWidget>(p, "customersSearchClear"));
        QTRY_VERIFY(asked([](const FakeRequest &r) {
            return r.queryValue("ordering") == QStringLiteral("-balance_usd") && !r.hasQuery("q");
        }));
    }

    void pageButtons_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("start") << 1 << 25 << 1 << 5;
        QTest::newRow("middle") << 10 << 25 << 8 << 12;
        QTest::newRow("near end") << 24 << 25 << 21 << 25;
        QTest::newRow("few pages") << 3 << 3 << 1 << 3;
    }
    void pageButtons()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        const auto window = CustomersListPage::pageWindow(page, pages);
        QTEST(window.first, "first");
        QTEST(window.second, "last");
    }

    // The pager by the width of its strip: from 560 px the text in a box at the left (36 % of
    // the strip, 220 to 340 px) beside the controls; narrower, the text above the controls.
    // The table beside it never squeezes its columns below 1040 px.
    void pagerByStripWidth_data()
    {
        QTest::addColumn<int>("beside"); // the width the window gives to something else
        QTest::addColumn<bool>("wide");
        QTest::newRow("whole window") << 0 << true;
        QTest::newRow("beside a 400 px panel") << 400 << false;
    }
    void pagerByStripWidth()
    {
        QFETCH(int, beside);
        QFETCH(bool, wide);
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(20), 45, true)));
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        auto *panel = new QWidget(&host);
        panel->setFixedWidth(beside);
        row->addWidget(panel);
        auto *scope = new TilloraCurrencyDisplayScope(nullptr, &host);
        auto *p = new CustomersListPage(CustomersAccess::admin());
        scope->setChild(p);
        row->addWidget(scope, 1);
        host.resize(960, 760);
        host.show();
        QTRY_COMPARE(p->rows().size(), 20);
        QTest::qWait(50);
        saveScreenshot(&host, QStringLiteral("customers_pager_%1").arg(wide ? "wide" : "narrow"));
        auto *strip = findByName<QWidget>(p, "customersPager");
        // The pager is drawn again when its strip crosses 560 px; its new parts show on the next
        // pass of the event loop.
        QTRY_VERIFY(strip->isVisible() &&
                    findByName<QWidget>(p, "customersPagerText")->isVisible() &&
                    findByName<QWidget>(p, "customersPagerControls")->isVisible());
        auto *text = findByName<QWidget>(p, "customersPagerText");
        auto *controls = findByName<QWidget>(p, "customersPagerControls");
        QCOMPARE(strip->width() >= 560, wide);
        const QRect t(text->mapTo(strip, QPoint()), text->size());
        const QRect c(controls->mapTo(strip, QPoint()), controls->size());
        if (wide) {
            QCOMPARE(text->width(), std::clamp(int(strip->width() * 0.36), 220, 340));
            QVERIFY(c.left() >= t.right());
            QVERIFY(qAbs(c.center().y() - t.center().y()) <= 2);
        } else {
            QVERIFY(c.top() >= t.bottom());
        }
        QVERIFY(strip->height() >= 52);
        // The table keeps 1040 px for its columns and scrolls sideways in a narrower card.
        auto *table = findByName<QTableView>(p, "customersTable");
        const auto columnsWide = [table] {
            int sum = 0;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                sum += table->columnWidth(c);
            return sum >= std::max(1040, table->viewport()->width() - 1);
        };
        QTRY_VERIFY(columnsWide());
        QTRY_COMPARE(table->horizontalScrollBar()->maximum() > 0,
                     table->viewport()->width() < 1040);
    }

    // The summary cards by the width they have: 3 columns from 980 px, 2 from 620 px (360 px on
    // the compact card list, where the third takes the whole row), else 1; lower below 720 px.
    // The rows carry the customer's avatar in either layout.
    void summaryCardsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("thirdWhole");
        QTest::addColumn<int>("height");
        QTest::newRow("1200") << 1200 << 3 << false << 88;
        QTest::newRow("800") << 800 << 2 << false << 88;
        QTest::newRow("420 compact") << 420 << 2 << true << 74;
        QTest::newRow("340 compact") << 340 << 1 << false << 74;
    }
    void summaryCardsByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, thirdWhole);
        QFETCH(int, height);
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(3), 3, false)));
        auto *p = open(width);
        QTRY_COMPARE(p->rows().size(), 3);
        QTest::qWait(50);
        saveScreenshot(m_scope.get(), QStringLiteral("customers_cards_%1").arg(width));
        QList<QWidget *> cards;
        for (const char *name :
             {"customersCardCount", "customersCardBalance", "customersCardOverdue"})
            cards << findByName<QWidget>(p, name);
        const auto rowsOfCards = [&cards] {
            QSet<int> tops;
            for (QWidget *card : cards)
                tops << card->y();
            return tops.size();
        };
        // The cards settle with the layout pass that follows the load.
        QTRY_COMPARE(rowsOfCards(), (3 + columns - 1) / columns);
        for (QWidget *card : cards) {
            QTRY_COMPARE(card->height(), height);
            QVERIFY(
                findByName<QWidget>(card, (card->objectName() + "Icon").toLatin1())->isVisible());
        }
        if (thirdWhole) QTRY_VERIFY(cards[2]->width() > cards[0]->width() + cards[1]->width());
        // Each row starts with the customer's avatar: 42 px on the card list, else 30 px.
        auto *table = findByName<QTableView>(p, "customersTable");
        const int avatar = p->isCompact() ? 42 : 30;
        QCOMPARE(table->iconSize(), QSize(avatar, avatar));
        QCOMPARE(table->horizontalHeader()->isVisible(), !p->isCompact());
        QVERIFY(!table->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        // The compact controls keep the search field wide and show Export as an icon.
        QCOMPARE(findByName<QWidget>(p, "customersExport")->isVisible(), !p->isCompact());
        QCOMPARE(findByName<QWidget>(p, "customersExportIcon")->isVisible(), p->isCompact());
    }

    // Narrow windows gather every customer in pages of 200, one request after another, and
    // stop when the server has no next page; widening loads page 1 of 20 again.
    void compactLoadsEveryPage()
    {
        m_server.on("GET", "customers/balances/", [](const FakeRequest &r) {
            const int n = r.queryValue("page").toInt();
            if (r.queryValue("page_size") == QStringLiteral("20"))
                return FakeReply::json(200, page(customers(20), 450, true));
            const int size = n < 3 ? 200 : 50;
            return FakeReply::json(200, page(customers(size, (n - 1) * 200 + 1), 450, n < 3));
        });
        auto *p = open(600, 800);
        QTRY_COMPARE(p->rows().size(), 450);
        QVERIFY(p->isCompact());
        // (A wide first load may go before the window is narrow; it is dropped.)
        QStringList pages;
        for (const FakeRequest &r : balanceRequests()) {
            if (r.queryValue("page_size") == QStringLiteral("200")) pages << r.queryValue("page");
        }
        QCOMPARE(pages, (QStringList{"1", "2", "3"}));
        QCOMPARE(labelText(p, "customersFooter"), QStringLiteral("Showing all 450 customers"));
        m_scope->resize(1200, 800);
        QTRY_COMPARE(p->rows().size(), 20);
        QVERIFY(!p->isCompact());
        QCOMPARE(balanceRequests().last().queryValue("page"), QStringLiteral("1"));
    }

    // A slow older load that answers last never replaces the newer answer.
    void olderLoadIsDropped()
    {
        std::atomic<int> calls{0};
        m_server.on("GET", "customers/balances/", [&calls](const FakeRequest &) {
            const int n = ++calls;
            if (n == 1) return FakeReply::json(200, page(customers(1, 900), 1, false)).delayed(600);
            return FakeReply::json(200, page(customers(2, 1), 2, false));
        });
        auto *p = open(1200);
        QTRY_COMPARE(calls.load(), 1);
        p->reload();
        QTRY_COMPARE(p->rows().size(), 2);
        QTest::qWait(800);
        QCOMPARE(p->rows().size(), 2);
        QCOMPARE(p->rows().first().value("id").toInt(), 1);
    }

    // A failed first load shows the server's detail in place of the screen; a failed reload
    // keeps the rows but says they could not be refreshed (no stale figure passes as current).
    void failedLoads()
    {
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(500, QJsonObject{{"detail", "Balances are offline."}}));
        auto *p = open(1200);
        QTRY_COMPARE(p->error().value_or(QString()), QStringLiteral("Balances are offline."));
        auto *failure = findByName<TilloraLoadFailurePanel>(p, "customersErrorBox");
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->message(), QStringLiteral("Balances are offline."));
        QVERIFY(failure->retryButton()->isVisible());

        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(3), 3, false)));
        p->reload();
        QTRY_COMPARE(p->rows().size(), 3);
        QVERIFY(!findByName<QLabel>(p, "customersStaleBanner")->isVisible());

        m_server.on("GET", "customers/balances/", FakeReply::htmlErrorPage(502));
        p->reload();
        QTRY_VERIFY(p->error().has_value());
        QCOMPARE(p->rows().size(), 3);
        QTRY_VERIFY(findByName<QLabel>(p, "customersStaleBanner")->isVisible());
        QVERIFY(labelText(p, "customersStaleBanner")
                    .contains(QStringLiteral("could not be refreshed")));
    }

    // A customer whose id is not a server id, or whose balance the exact amount type cannot
    // hold, fails the load with its reason and Retry: never a balance of 0.00 or a raw figure.
    void unreadableCustomerFailsTheLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("balance out of range")
            << "balance_usd" << QJsonValue(1e308) << "\"balance_usd\" is not a valid amount";
        QTest::newRow("balance past range as text")
            << "balance_usd" << QJsonValue("1e400") << "\"balance_usd\" is not a valid amount";
        QTest::newRow("overdue not a number") << "overdue_balance_usd" << QJsonValue("abc")
                                              << "\"overdue_balance_usd\" is not a valid amount";
        QTest::newRow("negative id") << "id" << QJsonValue(-7) << "no valid id";
        QTest::newRow("id not a number") << "id" << QJsonValue("x7") << "no valid id";
    }
    void unreadableCustomerFailsTheLoad()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, reason);
        QJsonArray rows = customers(2);
        QJsonObject bad = rows.at(1).toObject();
        bad.insert(key, value);
        rows.replace(1, bad);
        m_server.on("GET", "customers/balances/", FakeReply::json(200, page(rows, 2, false)));
        auto *p = open(1200);
        QTRY_VERIFY(p->error().has_value());
        QVERIFY2(p->error()->contains(QStringLiteral("cannot be read")) &&
                     p->error()->contains(reason),
                 qPrintable(*p->error()));
        QVERIFY(p->rows().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(p, "customersErrorBox");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(failure->retryButton()->isVisible());
    }

    // A balances reply of the wrong shape, on the wide page or on any page the narrow layout
    // gathers, is a failure with Retry: never "No customers found." nor cards of zero.
    void wrongShapedBalancesFailWithRetry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("badPage");
        QTest::addColumn<FakeReply>("reply");
        const FakeReply object = FakeReply::json(200, QJsonObject{{"id", 1}, {"count", 3}});
        const FakeReply notRecords = FakeReply::json(200, QJsonArray{1, 2});
        const FakeReply resultsNotList =
            FakeReply::json(200, QJsonObject{{"results", QJsonObject{{"id", 1}}}});
        const FakeReply html = FakeReply::htmlErrorPage(500);
        QTest::newRow("wide: object for the list") << 1200 << 1 << object;
        QTest::newRow("wide: results not a list") << 1200 << 1 << resultsNotList;
        QTest::newRow("wide: rows not records") << 1200 << 1 << notRecords;
        QTest::newRow("wide: html 500") << 1200 << 1 << html;
        QTest::newRow("narrow: object for the list") << 560 << 1 << object;
        QTest::newRow("narrow: second page rows not records") << 560 << 2 << notRecords;
        QTest::newRow("narrow: second page object") << 560 << 2 << object;
        QTest::newRow("narrow: second page html 500") << 560 << 2 << html;
    }
    void wrongShapedBalancesFailWithRetry()
    {
        QFETCH(int, width);
        QFETCH(int, badPage);
        QFETCH(FakeReply, reply);
        m_server.on("GET", "customers/balances/", [badPage, reply](const FakeRequest &r) {
            const int n = r.queryValue("page").toInt();
            if (n == badPage) return reply;
            return FakeReply::json(200, page(customers(200), 250, true));
        });
        auto *p = open(width, 900);
        QTRY_VERIFY(p->error().has_value());
        QTRY_VERIFY(!p->isLoading());
        QCOMPARE(p->isCompact(), width < CustomersListPage::kCompactBelow);
        QVERIFY(p->rows().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(p, "customersErrorBox");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!failure->message().contains(QLatin1Char('<')));
        QVERIFY(!findByName<QWidget>(p, "customersEmpty")->isVisible());
        QVERIFY(!findByName<QWidget>(p, "customersCardCountValue")->isVisible());

        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(3), 3, false)));
        click(failure->retryButton());
        QTRY_COMPARE(p->rows().size(), 3);
        QVERIFY(!p->error());
    }

    // The statement popup asks for the latest 50, sums "paid_usd" only and shows failures.
    void statementPopup()
    {
        // The business settings answer after the statement's rows: its money shows once they
        // come, not "..." for good.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(
                        200, QJsonObject{{"base_currency", "USD"}, {"base_currency_symbol", "$"}})
                        .delayed(1500));
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(1), 1, false)));
        auto *p = open(1200);
        QTRY_COMPARE(p->rows().size(), 1);

        // No id: no request, no popup.
        waitForTask(CustomerStatementDialog::open(p, QJsonObject{{"name", "Nobody"}}));
        QVERIFY(m_server.requestsTo("GET", "customers/7/invoices/").isEmpty());
        QVERIFY(!openDialog("customerStatementDialog"));

        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(
                        200, QJsonObject{{"results",
                                          QJsonArray{QJsonObject{{"invoice_no", "A-1"},
                                                                 {"total_usd", "100"},
                                                                 {"grand_total_usd", QJsonValue()},
                                                                 {"amount_paid_usd", "60"},
                                                                 {"balance_usd", "40"},
                                                                 {"payment_status", "partial"}},
                                                     QJsonObject{{"invoice_no", "A-2"},
                                                                 {"grand_total_usd", "50"},
                                                                 {"paid_usd", "50"},
                                                                 {"balance_usd", "0"}}}}}));
        auto task = CustomerStatementDialog::open(p, QJsonObject{{"id", 7}, {"name", "Amina"}});
        QTRY_VERIFY(openDialog("customerStatementDialog"));
        QWidget *dialog = openDialog("customerStatementDialog");
        QTRY_VERIFY(dialog->findChild<QWidget *>("customerStatementTable"));
        const FakeRequest r = m_server.requestsTo("GET", "customers/7/invoices/").first();
        QCOMPARE(r.queryValue("only_unpaid"), QStringLiteral("0"));
        QCOMPARE(r.queryValue("page_size"), QStringLiteral("50"));
        QVERIFY(!r.hasQuery("date_from"));
        QCOMPARE(labelText(dialog, "statementInvoicesValue"), QStringLiteral("2"));
        QTRY_COMPARE(labelText(dialog, "statementTotalValue"), QStringLiteral("150.00$"));
        // Shown again, the rows replace what was there: one of each figure.
        QCOMPARE(dialog->findChildren<QWidget *>("statementTotalValue").size(), 1);
        QCOMPARE(labelText(dialog, "statementPaidValue"), QStringLiteral("50.00$"));
        QCOMPARE(labelText(dialog, "statementBalanceValue"), QStringLiteral("40.00$"));
        saveScreenshot(dialog, QStringLiteral("customers_statement_popup"));
        click(findByName<QWidget>(dialog, "customerStatementCloseIcon"));
        waitForTask(std::move(task));

        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(500, QJsonObject{{"detail", "Statement service down"}}));
        auto failing = CustomerStatementDialog::open(p, QJsonObject{{"id", 7}, {"name", "Amina"}});
        QTRY_VERIFY(openDialog("customerStatementDialog") &&
                    openDialog("customerStatementDialog")
                        ->findChild<QWidget *>("customerStatementFailure"));
        dialog = openDialog("customerStatementDialog");
        QCOMPARE(labelText(dialog, "customerStatementFailure"),
                 QStringLiteral("Statement failed: Statement service down"));
        click(findByName<QWidget>(dialog, "customerStatementClose"));
        waitForTask(std::move(failing));
    }

    // "Paid" is offered only for a customer who owes something, and only with the right.
    // The figure boxes are 160 px wide; below 520 px of window they take half of it less 76 px
    // (128 to 180 px) and wrap onto a second row when the popup cannot hold four.
    void statementFiguresByWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("420") << 420 << 134 << true;
        QTest::newRow("800") << 800 << 160 << true;
        QTest::newRow("1400") << 1400 << 160 << false;
    }
    void statementFiguresByWindow()
    {
        QFETCH(int, width);
        QFETCH(int, boxWidth);
        QFETCH(bool, wraps);
        auto *p = openOneCustomer(width, QJsonObject{{"invoice_no", "A-1"},
                                                     {"grand_total_usd", "1250000"},
                                                     {"paid_usd", "60"},
                                                     {"balance_usd", "40"}});
        QVERIFY(p);
        auto task = CustomerStatementDialog::open(p, QJsonObject{{"id", 7}, {"name", "Amina"}});
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog("customerStatementDialog")) &&
                    dialog->findChild<QWidget *>("statementBalance"));
        auto *invoices = findByName<QWidget>(dialog, "statementInvoices");
        auto *balance = findByName<QWidget>(dialog, "statementBalance");
        QCOMPARE(invoices->width(), boxWidth);
        QTRY_COMPARE(balance->y() > invoices->y(), wraps);
        QVERIFY(balance->mapTo(dialog, QPoint(balance->width(), 0)).x() <= dialog->width());
        // The table keeps 820 px of columns, scrolling sideways in a narrower popup.
        auto *table = findByName<QTableView>(dialog, "customerStatementTable");
        const auto columnsWide = [table] {
            int sum = 0;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                sum += table->columnWidth(c);
            return sum >= std::max(820, table->viewport()->width());
        };
        QTRY_VERIFY(columnsWide());
        saveScreenshot(dialog, QStringLiteral("customers_statement_popup_%1").arg(width));
        click(findByName<QWidget>(dialog, "customerStatementCloseIcon"));
        waitForTask(std::move(task));
    }

    // The details popup: three 148 px figure boxes and the actions, which wrap to stay inside
    // a narrow popup; "Paid" needs an amount due.
    void detailsPopupByWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("figuresWrap");
        QTest::addColumn<bool>("paidEnabled");
        QTest::newRow("420, in credit") << 420 << "-50" << true << false;
        QTest::newRow("800, owing") << 800 << "120.50" << false << true;
        QTest::newRow("1400, owing") << 1400 << "120.50" << false << true;
    }
    void detailsPopupByWindow()
    {
        QFETCH(int, width);
        QFETCH(QString, balance);
        QFETCH(bool, figuresWrap);
        QFETCH(bool, paidEnabled);
        QJsonObject row = customers(1).first().toObject();
        row.insert("balance_usd", balance);
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(QJsonArray{row}, 1, false)));
        auto *p = open(width, 760);
        QTRY_COMPARE(p->rows().size(), 1);
        auto task = p->openDetails(p->rows().first());
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog("customerDetailsDialog")));
        auto *balanceBox = findByName<QWidget>(dialog, "customerDetailsMetricBalance");
        auto *waitingBox = findByName<QWidget>(dialog, "customerDetailsMetricWaiting");
        QVERIFY(balanceBox && waitingBox);
        QCOMPARE(balanceBox->width(), 148);
        QTRY_COMPARE(waitingBox->y() > balanceBox->y(), figuresWrap);
        for (const char *name : {"customerDetails_new_invoice", "customerDetails_history",
                                 "customerDetails_edit", "customerDetails_paid"}) {
            auto *button = findByName<QWidget>(dialog, name);
            QVERIFY2(button, name);
            QVERIFY2(button->mapTo(dialog, QPoint(button->width(), 0)).x() <= dialog->width(),
                     name);
        }
        QCOMPARE(findByName<QWidget>(dialog, "customerDetails_paid")->isEnabled(), paidEnabled);
        saveScreenshot(dialog, QStringLiteral("customers_details_popup_%1").arg(width));
        dialog->close();
        waitForTask(std::move(task));
    }

    void rowActionsFollowRights()
    {
        QJsonArray rows{QJsonObject{{"id", 1}, {"full_name", "Owes"}, {"balance_usd", "10"}},
                        QJsonObject{{"id", 2}, {"full_name", "In credit"}, {"balance_usd", "-5"}}};
        m_server.on("GET", "customers/balances/", FakeReply::json(200, page(rows, 2, false)));
        CustomersAccess viewer;
        viewer.canTakePayments = false;
        auto *p = open(1200, 760, viewer);
        QTRY_COMPARE(p->rows().size(), 2);
        QVERIFY(!p->findChild<QWidget *>("customersAddButton"));
        // With no right to manage, "edit" does nothing (no dialog opens).
        waitForTask(p->runRowAction(QStringLiteral("edit"), p->rows().first()));
        QVERIFY(!openDialog("customerFormDialog"));
    }

    // The directory, a customer's details and statement, and the create and edit forms fit at
    // every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QJsonArray rows = customers(20, 7);
        QJsonObject first = rows.first().toObject();
        first.insert("full_name", "Farah & Sons General Trading and Logistics Company");
        rows.replace(0, first);
        m_server.on("GET", "customers/balances/", FakeReply::json(200, page(rows, 45, true)));
        servePartlyPaidInvoice();
        m_server.on("GET", "customer-categories/",
                    FakeReply::json(
                        200, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1},
                                                                         {"name", "Regular"},
                                                                         {"code", "REGULAR"}}}}}));
        auto *p = open(fitWidths().first(), 900);
        QTRY_VERIFY(!p->isLoading() && !p->rows().isEmpty());
        if (!checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_customers"), 900, dark))
            return;
        // Each dialog, opened by `task`, is checked once `ready` holds, then closed.
        const auto check = [&](QCoro::Task<> task, const char *name,
                               const std::function<bool(QWidget *)> &ready) {
            return checkDialog(std::move(task), name, ready, [&](QWidget *dialog) {
                return checkFitsAtEveryWidth(
                    dialog, QStringLiteral("fit_") + QString::fromLatin1(name), 800, dark);
            });
        };
        if (!check(p->openDetails(p->rows().first()), "customerDetailsDialog",
                   [](QWidget *) { return true; }) ||
            !check(CustomerStatementDialog::open(p, p->rows().first()), "customerStatementDialog",
                   statementShown) ||
            !check(p->openCreate(), "customerFormDialog", formLoaded))
            return;
        check(p->runRowAction(QStringLiteral("edit"), p->rows().first()), "customerFormDialog",
              formLoaded);
    }

    // Opened in light, the directory (table and cards), a customer's statement and the
    // customer form follow a switch to dark and back.
    void followsThemeSwitch()
    {
        m_server.on("GET", "customers/balances/",
                    FakeReply::json(200, page(customers(20, 7), 45, true)));
        servePartlyPaidInvoice();
        m_server.on("GET", "customer-categories/",
                    FakeReply::json(200, QJsonObject{{"data", QJsonArray{}}}));
        auto *p = open(1280, 820);
        QTRY_VERIFY(!p->isLoading() && !p->rows().isEmpty());
        QTRY_VERIFY(labelText(p, "customersCardBalanceValue") != QStringLiteral("..."));
        if (!checkFollowsTheme(m_scope.get(), QStringLiteral("customers_directory"))) return;
        m_scope->resize(560, 900);
        QTRY_VERIFY(p->isCompact() && !p->isLoading());
        if (!checkFollowsTheme(m_scope.get(), QStringLiteral("customers_directory_cards"))) return;
        const auto follows = [&](QCoro::Task<> task, const char *name,
                                 const std::function<bool(QWidget *)> &ready) {
            return checkDialog(std::move(task), name, ready, [&](QWidget *dialog) {
                return checkFollowsTheme(dialog, QString::fromLatin1(name));
            });
        };
        if (!follows(CustomerStatementDialog::open(p, p->rows().first()), "customerStatementDialog",
                     statementShown))
            return;
        follows(p->openCreate(), "customerFormDialog", formLoaded);
    }

    // The statement's close icon stands out from the popup in either theme, and takes the
    // other theme's colour on a switch.
    void statementCloseIconReads()
    {
        auto *p = openOneCustomer(1200, QJsonObject{{"invoice_no", "A-1"}, {"total_usd", "100"}});
        QVERIFY(p);
        auto task = CustomerStatementDialog::open(p, QJsonObject{{"id", 7}, {"name", "Amina"}});
        QTRY_VERIFY(openDialog("customerStatementDialog"));
        QWidget *dialog = openDialog("customerStatementDialog");
        QTRY_VERIFY(dialog->findChild<QWidget *>("customerStatementTable"));
        auto *close = findByName<TilloraIconButton>(dialog, "customerStatementCloseIcon");
        QVERIFY(close);
        for (const bool dark : {false, true, false}) {
            useAppearance(dark);
            const double contrast = contrastRatio(close->glyphColor(), module_kit::surface());
            QVERIFY2(contrast >= 3.0,
                     qPrintable(QStringLiteral("%1 in %2: %3")
                                    .arg(close->glyphColor().name(), dark ? "dark" : "light")
                                    .arg(contrast)));
        }
        dialog->close();
        waitForTask(std::move(task));
    }

    // A name past what a screen can show is cut before the list lays it out, and a name with a
    // right-to-left override turns only itself: the code beside it still reads left to right,
    // in the wide table and the narrow list alike.
    void hostileNamesStayInTheirPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        const QString longName = QString(100000, QLatin1Char('W'));
        const QString override = QStringLiteral("\u202EAcme Traders");
        QTest::newRow("100,000 characters, wide") << longName << 1200;
        QTest::newRow("100,000 characters, narrow") << longName << 560;
        QTest::newRow("right-to-left override, wide") << override << 1200;
        QTest::newRow("right-to-left override, narrow") << override << 560;
        QTest::newRow("override and a stray pop, wide")
            << QStringLiteral("\u2069\u202EAcme\u2067") << 1200;
    }
    void hostileNamesStayInTheirPlace()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QJsonArray rows = customers(1, 7);
        QJsonObject row = rows.first().toObject();
        row.insert("full_name", name);
        row.insert("code", "CUST-007");
        rows[0] = row;
        m_server.on("GET", "customers/balances/", FakeReply::json(200, page(rows, 1, false)));
        auto *p = open(width);
        QTRY_COMPARE(p->rows().size(), 1);
        auto *table = p->findChild<QTableView *>();
        QVERIFY(table);
        QTRY_VERIFY(table->model()->rowCount() == 1);
        const QString cell = table->model()->index(0, 0).data().toString();
        QVERIFY2(cell.size() < 400, qPrintable(QString::number(cell.size())));
        // As the table lays it out: its lines in one paragraph.
        QString laidOut = cell;
        laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(laidOut, table->font());
        layout.beginLayout();
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        const QString second = width < 700 ? QStringLiteral("Overdue") : QStringLiteral("CUST-007");
        const qsizetype at = cell.indexOf(second);
        QVERIFY2(at > 0, qPrintable(cell.right(40)));
        for (qsizetype i = at; i + 1 < at + second.size(); ++i)
            QVERIFY2(layout.lineForTextPosition(int(i)).cursorToX(int(i)) <
                         layout.lineForTextPosition(int(i + 1)).cursorToX(int(i + 1)),
                     qPrintable(QStringLiteral("%1 turned").arg(second)));
    }

    void screenshots()
    {
        QJsonArray rows = customers(20);
        m_server.on("GET", "customers/balances/", FakeReply::json(200, page(rows, 45, true)));
        for (const bool dark : {false, true}) {
            useAppearance(dark);
            auto *p = open(1280, 820);
            QTRY_COMPARE(p->rows().size(), 20);
            QTRY_VERIFY(labelText(p, "customersCardBalanceValue") != QStringLiteral("..."));
            saveScreenshot(m_scope.get(), dark ? QStringLiteral("customers_directory_wide_dark")
                                               : QStringLiteral("customers_directory_wide_light"));
            m_scope->resize(560, 900);
            QTRY_VERIFY(p->isCompact());
            QTRY_VERIFY(!p->isLoading());
            saveScreenshot(m_scope.get(), dark
                                              ? QStringLiteral("customers_directory_narrow_dark")
                                              : QStringLiteral("customers_directory_narrow_light"));
            m_scope.reset();
        }
    }
};

MIRVANTO_TEST_MAIN(TestCustomersDirectory)
#include "tst_customers_directory.moc"
