/*
 * Drives a CustomerInvoicesPanel against a local fake server and checks what it asks for, shows
 * and keeps. A test first registers the reply for the invoices route, then calls open(), which
 * puts the panel in a currency display scope and shows it; the first load follows without another
 * call. Replies arrive through the event loop, so the first check after an action polls with a
 * QTRY macro and plain checks follow once it holds. The server and the scope are fixture members:
 * setUp clears the server's routes and recorded requests, tearDown destroys the scope.
 */
#include "core/network/api_client.h"
#include "features/admin/customers/customer_invoices_panel.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <algorithm>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {
// Gives unpaid invoices with ids 1 to count, or an empty array for 0. The length is separate from
// the "count" a reply declares, so a test can announce 21 invoices and send only the 20 of one
// page.
QJsonArray rows(int count)
{
    QJsonArray out;
    for (int i = 1; i <= count; ++i)
        out.append(QJsonObject{{"id", i}, {"balance_usd", "5"}, {"payment_status", "UNPAID"}});
    return out;
}
} // namespace

// Qt Test runs each private slot as a test; a slot named with the suffix _data fills the table for
// the slot it is named after, which then runs once per row.
class TestCustomerInvoicesPanel : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window on screen. Pointers returned by open() are valid only while this scope
    // lives.
    std::unique_ptr<TilloraCurrencyDisplayScope> m_scope;

protected:
    void setUp() override
    {
        // QVERIFY returns from setUp when the server fails to start, so the client is not pointed
        // at a server that is not running.
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        // The reset comes before the address and token are set, so that both hold when the panel
        // sends its first request.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    void tearDown() override { m_scope.reset(); }

    // Shows a new panel for the customer and returns it without waiting for the load. Register the
    // route first. The scope holds the panel, so callers must not delete it.
    CustomerInvoicesPanel *open(const QJsonObject &customer)
    {
        // Assigning a new scope destroys the one before it, so after a second open() in the same
        // test the first panel's pointer must not be used.
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>();
        auto *panel = new CustomerInvoicesPanel(customer);
        m_scope->setChild(panel);
        m_scope->resize(1000, 700);
        m_scope->show();
        return panel;
    }

private Q_SLOTS:
    // 21 unpaid invoices make two pages; switching the filter asks for page 1 of all invoices;
    // a failed load keeps what was shown and says so.
    void pagesFilterAndFailure()
    {
        // With 20 invoices to a page, a count of 21 gives two pages, the second holding one. The
        // route returns this same reply whatever the query, so the later checks look at the
        // parameters sent and not at different rows.
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 21}, {"results", rows(20)}}));
        auto *panel = open(QJsonObject{{"id", 4}, {"name", "Amina"}});
        QTRY_COMPARE(panel->rows().size(), 20);
        QCOMPARE(panel->pages(), 2);
        QVERIFY(findByName<QWidget>(panel, "customerInvoicesPagerText")->isVisible());
        const FakeRequest first = m_server.requestsTo("GET", "customers/4/invoices/").first();
        QCOMPARE(first.queryValue("only_unpaid"), QStringLiteral("1"));
        QCOMPARE(first.queryValue("page_size"), QStringLiteral("20"));

        panel->goToPage(2);
        QTRY_COMPARE(m_server.requestsTo("GET", "customers/4/invoices/").last().queryValue("page"),
                     QStringLiteral("2"));
        // Three requests are expected in all: the first load, page 2 and the filter change.
        // Waiting for the third makes sure that last() below is the filter's request and not the
        // one for page 2.
        panel->setOnlyUnpaid(false);
        QTRY_COMPARE(m_server.requestsTo("GET", "customers/4/invoices/").size(), 3);
        const FakeRequest all = m_server.requestsTo("GET", "customers/4/invoices/").last();
        QCOMPARE(all.queryValue("only_unpaid"), QStringLiteral("0"));
        QCOMPARE(all.queryValue("page"), QStringLiteral("1"));

        // The status is 200, but a bare list is not the page object the panel's reader accepts, so
        // this load fails on its shape.
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}}}));
        // The filter change already asked for page 1, so this counts on goToPage loading again
        // even when the page number stays the same.
        panel->goToPage(1);
        // The bar is null until the failure is reported, so each poll tests the pointer before
        // reading its text.
        QTRY_VERIFY(activeTilloraSnackBar(panel) &&
                    activeTilloraSnackBar(panel)->property("text").toString() ==
                        QStringLiteral("Fetch invoices failed"));
        // Had the bare list been taken, there would be one row here; 20 rows and a count of 21
        // show that the earlier page stayed.
        QCOMPARE(panel->rows().size(), 20);
        QCOMPARE(panel->count(), 21);
        saveScreenshot(m_scope.get(), QStringLiteral("customer_invoices_panel"));
    }

    // A first load that fails (down, a server error, a reply that is not JSON) shows the failure
    // with Retry, not "No invoices found."; Retry with a fair server shows the rows.
    void failedFirstLoadOffersRetry_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("dropped") << 0;
        QTest::newRow("500") << 1;
        QTest::newRow("not JSON") << 2;
    }
    void failedFirstLoadOffersRetry()
    {
        QFETCH(int, shape);
        // The handler reads this flag by reference at each request, so clearing it later changes
        // the reply without registering the route again. The handler must not run after this
        // function returns, as the flag is a local.
        bool down = true;
        m_server.on("GET", "customers/4/invoices/", [&down, shape](const FakeRequest &) {
            if (!down) return FakeReply::json(200, QJsonObject{{"count", 3}, {"results", rows(3)}});
            // Shape 2 answers 200 with JSON cut off in the middle of a key, so the failure has to
            // come from parsing the body and not from the status.
            return shape == 0   ? FakeReply::dropped()
                   : shape == 1 ? FakeReply::htmlErrorPage(500)
                                : FakeReply::json(200, "{\"count\": 3, \"resu");
        });
        auto *panel = open(QJsonObject{{"id", 4}, {"name", "Amina"}});
        // Looked up once and used again after the retry, so the test relies on the panel showing
        // and hiding this widget and not building a new one.
        auto *failure = findByName<TilloraLoadFailurePanel>(panel, "customerInvoicesError");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!failure->message().isEmpty());
        QVERIFY(!findByName<QLabel>(panel, "customerInvoicesEmpty")->isVisible());
        saveScreenshot(m_scope.get(), QStringLiteral("customer_invoices_failed"));

        // The flag is cleared before the click, otherwise the retry would meet the same failure.
        down = false;
        click(failure->retryButton());
        QTRY_COMPARE(panel->rows().size(), 3);
        QTRY_VERIFY(findByName<QWidget>(panel, "customerInvoicesTable")->isVisible());
        QVERIFY(!failure->isVisible());
    }

    // Opened in light, the panel (its toolbar, table, chips and pager) follows a switch to dark
    // and back.
    void followsThemeSwitch()
    {
        // A count of 21 is one more than a page holds, which puts the pager on screen for the
        // theme check too.
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 21}, {"results", rows(20)}}));
        auto *panel = open(QJsonObject{{"id", 4}, {"name", "Amina"}});
        QTRY_COMPARE(panel->rows().size(), 20);
        checkFollowsTheme(m_scope.get(), QStringLiteral("customer_invoices_panel"));
    }

    // The toolbar by the panel's width: from 620 px one row, the heading first; narrower, the
    // heading on its own line with the controls under it. The table keeps 900 px of columns.
    void toolbarByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("800") << 800 << true;
        QTest::newRow("1400") << 1400 << true;
    }
    void toolbarByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 3}, {"results", rows(3)}}));
        auto *panel = open(QJsonObject{{"id", 4}, {"name", "Amina"}});
        // open() shows the scope 1000 px wide, so the 420 row tests a toolbar that has to change
        // its arrangement and not one that starts out narrow.
        m_scope->resize(width, 600);
        QTRY_COMPARE(panel->rows().size(), 3);
        // Lets the event loop run so the screenshot shows the settled layout; the checks below
        // poll by themselves.
        QTest::qWait(50);
        saveScreenshot(m_scope.get(), QStringLiteral("customer_invoices_toolbar_%1").arg(width));
        auto *heading = findByName<QWidget>(panel, "customerInvoicesHeading");
        auto *unpaid = findByName<QWidget>(panel, "customerInvoicesOnlyUnpaid");
        auto *exporter = findByName<QWidget>(panel, "customerInvoicesExport");
        // Maps a widget's rectangle into the panel's coordinates, so widgets with different
        // parents can be compared.
        const auto box = [panel](QWidget *w) {
            return QRect(w->mapTo(panel, QPoint()), w->size());
        };
        // The toolbar settles with the layout pass that follows the resize.
        if (oneRow) {
            // One row means that the checkbox starts at or after the heading's right edge and
            // their vertical centres differ by at most 12 px, which leaves room for controls of
            // different heights.
            QTRY_VERIFY(box(unpaid).left() >= box(heading).right() &&
                        qAbs(box(unpaid).center().y() - box(heading).center().y()) <= 12);
        } else {
            QTRY_VERIFY(box(unpaid).top() >= box(heading).bottom());
        }
        QTRY_VERIFY(box(exporter).right() <= panel->width());
        auto *table = findByName<QTableView>(panel, "customerInvoicesTable");
        // The columns must reach 900 px even when the viewport is narrower, as at 420, and must
        // fill the viewport when it is wider than 900.
        const auto columnsWide = [table] {
            int sum = 0;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                sum += table->columnWidth(c);
            return sum >= std::max(900, table->viewport()->width());
        };
        QTRY_VERIFY(columnsWide());
    }

    // The pager's controls are icon buttons named by their tips, whole at 420 px; each row's
    // status sits in a chip of its tone and ends with an "Open" button.
    void pagerAndRowControls()
    {
        QJsonArray list = rows(2);
        list.append(QJsonObject{{"id", 9}, {"payment_status", "PAID"}});
        // 41 invoices at 20 a page make 3 pages, hence "1 / 3" below. The page count comes from
        // "count", not from the three rows sent.
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 41}, {"results", list}}));
        auto *panel = open(QJsonObject{{"id", 4}, {"name", "Amina"}});
        m_scope->resize(420, 600);
        QTRY_COMPARE(panel->rows().size(), 3);
        QTRY_VERIFY(findByName<QWidget>(panel, "customerInvoicesLast")->isVisible());
        for (const auto &[name, tip] :
             {std::pair{"customerInvoicesFirst", "First"},
              std::pair{"customerInvoicesPrev", "Prev"}, std::pair{"customerInvoicesNext", "Next"},
              std::pair{"customerInvoicesLast", "Last"}}) {
            auto *button = findByName<QWidget>(panel, name);
            QCOMPARE(button->toolTip(), QString::fromLatin1(tip));
            // Maps the button's right edge into the panel, so a button cut off at 420 px fails,
            // and the message names which one.
            QVERIFY2(button->mapTo(panel, QPoint(button->width(), 0)).x() <= panel->width(), name);
        }
        QCOMPARE(widgetText(findByName<QWidget>(panel, "customerInvoicesPageText")),
                 QStringLiteral("1 / 3"));
        QVERIFY(!findByName<QWidget>(panel, "customerInvoicesPrev")->isEnabled());
        QVERIFY(findByName<QWidget>(panel, "customerInvoicesNext")->isEnabled());
        // findChildren follows the order of the children, so last() is the PAID row only as long
        // as the chips are created in row order.
        const QList<QLabel *> chips = panel->findChildren<QLabel *>("customerInvoicesStatusChip");
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips.last()->text(), QStringLiteral("PAID"));
        QCOMPARE(panel->findChildren<QWidget *>("customerInvoicesOpen").size(), 3);
        saveScreenshot(m_scope.get(), QStringLiteral("customer_invoices_pager_420"));
    }

    // "Page size" opens a menu of the four sizes, the current one ticked; choosing one asks
    // for page 1 in that size.
    void pageSizeMenu()
    {
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 3}, {"results", rows(3)}}));
        auto *panel = open(QJsonObject{{"id", 4}, {"name", "Amina"}});
        QTRY_COMPARE(panel->rows().size(), 3);
        QTest::mouseClick(findByName<QWidget>(panel, "customerInvoicesPageSize"), Qt::LeftButton);
        QMenu *menu = nullptr;
        // The assignment sits inside the polled expression, so the pointer is set by the same poll
        // that ends the wait.
        QTRY_VERIFY((menu = panel->findChild<QMenu *>("customerInvoicesPageSizeMenu")));
        QStringList entries;
        QAction *fifty = nullptr;
        for (QAction *a : menu->actions()) {
            // A star marks a ticked entry, so one list comparison covers the texts, their order
            // and which size is current.
            entries << a->text() + (a->isChecked() ? "*" : "");
            if (a->text() == "50 / page") fifty = a;
        }
        // This comparison also guards the pointer used next: it passes only if "50 / page" is
        // among the entries, so fifty is not null.
        QCOMPARE(entries, (QStringList{"10 / page", "20 / page*", "30 / page", "50 / page"}));
        // Triggering the action directly does not dismiss the popup, so the menu is closed by
        // hand.
        fifty->trigger();
        menu->close();
        QTRY_COMPARE(
            m_server.requestsTo("GET", "customers/4/invoices/").last().queryValue("page_size"),
            QStringLiteral("50"));
    }

    // A count that fits one page hides the pager; a customer without an id fails the load, said
    // as a failure and not as no invoices.
    void onePageAndNoCustomer()
    {
        // 20 invoices fill one page exactly, the largest count that needs no pager.
        m_server.on("GET", "customers/4/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 20}, {"results", rows(20)}}));
        auto *panel = open(QJsonObject{{"id", 4}});
        QTRY_COMPARE(panel->rows().size(), 20);
        QVERIFY(!findByName<QWidget>(panel, "customerInvoicesPagerText")->isVisible());

        // The route for customer 4 still answers with 20 rows, so the empty list below shows that
        // none of them reached a customer without an id.
        auto *none = open(QJsonObject{{"name", "Nobody"}});
        QTRY_VERIFY(activeTilloraSnackBar(none));
        QVERIFY(none->rows().isEmpty());
        QVERIFY(findByName<TilloraLoadFailurePanel>(none, "customerInvoicesError")->isVisible());
        QVERIFY(!findByName<QLabel>(none, "customerInvoicesEmpty")->isVisible());
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included here, after the
// full class.
MIRVANTO_TEST_MAIN(TestCustomerInvoicesPanel)
#include "tst_customer_invoices_panel.moc"
