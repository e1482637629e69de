/*
 * Runs the wallet's texts, money dialog, tabs and page against a fake server whose answers the
 * tests change as they go, and at the end against a demo backend. The tabs poll through a
 * ManualClock, so time moves only when a test calls advance(), and the requests the server
 * recorded can be counted exactly. Server handlers run on other threads and share their state with
 * the tests under m_mutex. Usually a test opens the page, waits for its loads, changes what the
 * server answers, advances the clock and waits again before it compares. tearDown destroys the
 * widgets before it stops the server.
 */
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/wallet/wallet_api.h"
#include "features/admin/wallet/wallet_approve.h"
#include "features/admin/wallet/wallet_clock.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_home.h"
#include "features/admin/wallet/wallet_money_dialog.h"
#include "features/admin/wallet/wallet_page.h"
#include "features/admin/wallet/wallet_rows.h"
#include "features/admin/wallet/wallet_transactions.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON be written with single quotes inside C++ strings. Each single quote is replaced, so
// the text itself cannot hold an apostrophe.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that does not parse, or is no object, gives an empty object without any error, so a slip in
// a literal shows up later as missing fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// For bytes that already have double quotes, such as the result of j() kept in a data row.
QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Periodic ticks on demand: advance() fires every tick that falls due, in time order.
class ManualClock : public WalletClock
{
public:
    // The handle is a child of the owner: when the owner is destroyed the handle goes too, and the
    // QPointer in the timer turns null, which ends the ticks. Deleting the handle alone does the
    // same. The first tick falls due one whole interval from now, not at once.
    QObject *every(QObject *owner, int intervalMs, std::function<void()> tick) override
    {
        auto *handle = new QObject(owner);
        m_timers.push_back(Timer{handle, intervalMs, m_now + intervalMs, std::move(tick)});
        return handle;
    }

    // With a 3000 ms timer started at 0, advance(2999) fires nothing, a further advance(1) fires
    // once, and advance(9000) after that fires three times. The ticks run inside this call, but
    // the replies to requests they start still need the event loop.
    void advance(int ms)
    {
        const qint64 end = m_now + ms;
        for (;;) {
            Timer *next = nullptr;
            // Takes the live timer that is due first. The strict comparison lets the timer
            // registered earlier go first when two fall due together, so the order is the same on
            // every run.
            for (Timer &t : m_timers)
                if (t.handle && t.due <= end && (!next || t.due < next->due)) next = &t;
            if (!next) break;
            // The clock stands at the tick's own time while it runs, so a timer started from
            // within a tick counts from there and not from the end of the advance.
            m_now = next->due;
            // The next due time is set before the tick runs. The tick may call every(), which can
            // move the vector's storage and leave this pointer dangling.
            next->due += next->interval;
            // Copied for the same reason: the function being run must not lie in storage that a
            // new timer could move.
            const auto tick = next->tick;
            tick();
        }
        // Reached also when nothing was due, so short advances add up.
        m_now = end;
    }

    // Counts the timers whose handle still lives. Entries of dead timers stay in the list and are
    // skipped here and in advance().
    int running() const
    {
        int n = 0;
        for (const Timer &t : m_timers)
            n += t.handle ? 1 : 0;
        return n;
    }

private:
    struct Timer
    {
        QPointer<QObject> handle;
        int interval;
        qint64 due;
        std::function<void()> tick;
    };
    std::vector<Timer> m_timers;
    qint64 m_now = 0;
};

// A TCP relay in front of a server that can be taken down (connections refused and cut) and
// brought back on the same port, as a server that stops and starts again.
class TcpRelay : public QObject
{
public:
    // Port 0 lets the system choose a free port. It is noted at once because comeBack() has to
    // listen on that same port for the address already given out to work again.
    bool listen(quint16 target)
    {
        m_target = target;
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0)) return false;
        m_port = m_server.serverPort();
        return true;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Closing the listener refuses new connections but leaves accepted ones open, so those are
    // aborted one by one. Without that a kept-alive connection would go on reaching the server.
    void goDown()
    {
        m_server.close();
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets))
            if (socket) socket->abort();
        m_sockets.clear();
    }
    bool comeBack() { return m_server.listen(QHostAddress::LocalHost, m_port); }

private:
    // Pairs each client connection with one to the target and copies bytes both ways. The relay
    // looks at nothing in them, so whatever the client and server speak passes unchanged.
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *in = m_server.nextPendingConnection()) {
            // A child of the client side, so deleting that one deletes the pair.
            auto *out = new QTcpSocket(in);
            m_sockets << in << out;
            connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            // Bytes that reached the client side before its readyRead was connected raise no
            // signal of their own. They are sent on here, once the target has accepted.
            connect(out, &QTcpSocket::connected, out, [in, out] { out->write(in->readAll()); });
            // Deferred, because the socket is still in the middle of emitting its own signal.
            connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            // When the server closes, the client side closes too, but disconnectFromHost() first
            // sends what is still waiting to be written, so the end of a reply is not cut off.
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            out->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    QTcpServer m_server;
    quint16 m_target = 0;
    quint16 m_port = 0;
    // The pairs delete themselves when a client leaves, so these pointers may turn null before
    // goDown() walks the list.
    QList<QPointer<QTcpSocket>> m_sockets;
};

// One USD is 8500 SLSH. The expected texts build on it: 850,000 SLSH show as $100.00.
const wallet::Currencies kCurrencies{QStringLiteral("USD"), QStringLiteral("$"),
                                     QStringLiteral("SLSH"), Decimal::fromInt(8500)};

// The ids are used as plain numbers in the data rows: 1 is in the base currency, 2 in the
// conversion currency, 3 and 4 share a third one. Balances come both as strings and as a number,
// as either must be read.
const QList<QJsonObject> kAccounts{
    obj("{'id':1,'name':'Main Safe','code':'CASH-001','currency':'USD','balance':'1234.5'}"),
    obj("{'id':2,'name':'Shilling drawer','currency':'SLSH','balance':850000}"),
    obj("{'id':3,'name':'Euro','currency':'EUR','balance':'10'}"),
    obj("{'id':4,'name':'Euro two','currency':'EUR','balance':'0'}")};

QJsonArray accountsArray()
{
    QJsonArray rows;
    for (const QJsonObject &a : kAccounts)
        rows.append(a);
    return rows;
}

// The id decides the kind: an odd one is a receipt into account 2, an even one a payment out of
// account 1, with null on the other side. Draft 1000 is therefore a payment with the reference
// R1000.
QJsonObject txn(int id, const char *status = "APPROVED")
{
    return QJsonObject{{"id", id},
                       {"txn_type", id % 2 ? "RECEIPT" : "PAYMENT"},
                       {"status", status},
                       {"from_account", id % 2 ? QJsonValue() : QJsonValue(1)},
                       {"to_account", id % 2 ? QJsonValue(2) : QJsonValue()},
                       {"amount_from", "10"},
                       {"amount_to", "85000"},
                       {"currency_from", "USD"},
                       {"currency_to", "SLSH"},
                       {"reference", QStringLiteral("R%1").arg(id)},
                       {"created_at", "2026-12-16T10:00:00Z"}};
}

} // namespace

// The wallet: its clients, row and card texts, the money dialog, the three tabs' loads, polls
// and approvals, the page, and a walkthrough against the demo backend.
class TestWallet : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns whatever place() puts in it, so resetting it ends the pages and tabs of a test.
    std::unique_ptr<QWidget> m_window;

    // What the fake server answers; guarded, the handlers run on its threads.
    std::mutex m_mutex;
    // Three pages at 20 rows each: 20, 20 and 5.
    int m_transactionsTotal = 45;
    // Two pages, 20 and 5 drafts.
    int m_draftsTotal = 25;
    bool m_down = false;
    std::optional<FakeReply> m_broken; // served for every transactions list while set
    // Ids the approval handler has accepted; paged() leaves them out from then on, which is how a
    // draft disappears at the next poll.
    QSet<int> m_approved;

    // Builds one page of 20 from a row count alone. The caller must hold m_mutex, because
    // m_approved is read here and the totals passed in are guarded too. Drafts count down from
    // 1000 and the others from 500, so the two lists never share an id in these tests.
    FakeReply paged(const FakeRequest &request, int total, const char *status)
    {
        // A request without a page number reads as 0 and is raised to 1.
        const int page = qMax(1, request.queryValue("page").toInt());
        QJsonArray rows;
        // For a total of 45, page 3 runs over i = 40 to 44 and gives the ids 460 to 456. A page
        // past the end gives no rows.
        for (int i = (page - 1) * 20; i < qMin(total, page * 20); ++i) {
            const int id = status[0] == 'D' ? 1000 - i : 500 - i;
            // Skipped without a substitute: the page gets one row shorter, and where the pages
            // begin does not shift.
            if (m_approved.contains(id)) continue;
            rows.append(txn(id, status));
        }
        // Null on the last page. With 45 rows page 2 points on, as 40 < 45; with 40 rows page 2 is
        // the end, as 40 < 40 is false.
        const QJsonValue next =
            page * 20 < total ? QJsonValue(QStringLiteral("?page=%1").arg(page + 1)) : QJsonValue();
        return FakeReply::json(200, QJsonObject{{"results", rows}, {"next", next}});
    }

protected:
    // Runs before each test and gives it a fresh window, the default totals and the usual routes.
    // A test that needs another answer registers its own route afterwards, and that one then
    // serves.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        {
            // The test methods share this object, so numbers changed by the test before are put
            // back. The lock ends with the block, before any route is registered.
            std::lock_guard lock(m_mutex);
            m_transactionsTotal = 45;
            m_draftsTotal = 25;
            m_down = false;
            m_approved.clear();
        }
        m_server.on("GET", "business-settings/me/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            if (m_down) return FakeReply::dropped();
            return FakeReply::json(200, obj("{'base_currency':'USD','secondary_currency':'SLSH',"
                                            "'enabled_currencies':['USD','SLSH']}"));
        });
        m_server.on("GET", "payments/fxrates/latest/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            if (m_down) return FakeReply::dropped();
            return FakeReply::json(200, obj("{'rate':'8500.000000'}"));
        });
        m_server.on("GET", "payments/accounts/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            if (m_down) return FakeReply::dropped();
            return FakeReply::json(200, QJsonObject{{"results", accountsArray()}, {"next", {}}});
        });
        m_server.on("GET", "payments/transactions/", [this](const FakeRequest &request) {
            std::lock_guard lock(m_mutex);
            if (m_down) return FakeReply::dropped();
            if (m_broken) return *m_broken;
            // The drafts differ from the other lists by this query value alone. Home and the
            // transactions tab both get the APPROVED rows.
            if (request.queryValue("status") == "DRAFT")
                return paged(request, m_draftsTotal, "DRAFT");
            return paged(request, m_transactionsTotal, "APPROVED");
        });
        m_window = std::make_unique<QWidget>();
        new QVBoxLayout(m_window.get());
        m_window->layout()->setContentsMargins(0, 0, 0, 0);
        m_window->resize(420, 820);
        // Shown already here, so that widgets placed later become visible and are laid out, which
        // the checks on visibility and geometry need.
        m_window->show();
    }
    // The order counts. The window goes first, so its pages stop polling while the server still
    // answers. The record of requests is cleared last, when the stopped server can add nothing
    // more to it.
    void tearDown() override
    {
        DialogResponder::clear();
        m_window.reset();
        useAppearance(false);
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // The layout makes the window the widget's parent, so the test need not delete it. The pointer
    // comes back in its own type.
    template <typename T> T *place(T *widget)
    {
        m_window->layout()->addWidget(widget);
        return widget;
    }

    // Counts recorded GET requests to a path. With no key given it counts them all; with a key,
    // those whose query has exactly that value.
    int requests(const char *path, const QString &key = {}, const QString &value = {}) const
    {
        int n = 0;
        for (const FakeRequest &r : m_server.requestsTo("GET", QString::fromLatin1(path)))
            if (key.isEmpty() || r.queryValue(key) == value) ++n;
        return n;
    }
    int draftRequests() const { return requests("payments/transactions/", "status", "DRAFT"); }
    // What is left after the drafts: the first pages of Home and the requests of the transactions
    // tab counted together. One poll of the whole page therefore adds two while the tab shows one
    // page.
    int listRequests() const { return requests("payments/transactions/") - draftRequests(); }

    void setDown(bool down)
    {
        std::lock_guard lock(m_mutex);
        m_down = down;
    }

    // Waits until no tab is loading any more. That includes loads that failed, so it also serves
    // the tests where the server is down. The outcome of the wait is dropped, and the caller's own
    // checks tell whether the data arrived.
    WalletPage *openPage(ManualClock &clock)
    {
        auto *page = place(new WalletPage(&clock));
        [[maybe_unused]] const bool loaded = waitFor([page] {
            return !page->home()->isLoading() && !page->transactions()->isLoading() &&
                   !page->approvals()->isLoading();
        });
        return page;
    }

private Q_SLOTS:
    // Every way back leaves the wallet: its bar's button, Escape and Alt+Left, to the page it
    // was opened over; opened as the only page, to the admin home.
    void aWayBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("overAnotherPage");
        // Two places and three ways make six rows.
        for (const bool over : {true, false}) {
            const QString where = over ? QStringLiteral("over a page") : QStringLiteral("alone");
            QTest::newRow(qPrintable("button, " + where)) << "button" << over;
            QTest::newRow(qPrintable("Escape, " + where)) << "escape" << over;
            QTest::newRow(qPrintable("Alt+Left, " + where)) << "alt" << over;
        }
    }
    void aWayBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, overAnotherPage);
        ManualClock clock;
        auto *nav = place(new Navigator);
        nav->registerRoute(QStringLiteral("/admin"), [](const RouteArgs &) {
            auto *home = new QWidget;
            home->setObjectName(QStringLiteral("homeStandIn"));
            return home;
        });
        // The page keeps using the clock it is given here, so the clock has to outlive the page.
        nav->registerRoute(QStringLiteral("/admin/wallet"),
                           [&clock](const RouteArgs &) { return new WalletPage(&clock); });
        if (overAnotherPage) {
            // Gives two entries, with the admin page below the wallet. The other branch leaves the
            // wallet as the only entry, so there is nothing beneath it to go back to.
            nav->replaceAll(QStringLiteral("/admin"));
            nav->push(QStringLiteral("/admin/wallet"));
        } else {
            nav->replaceAll(QStringLiteral("/admin/wallet"));
        }
        WalletPage *page = nullptr;
        // The lookup is repeated on each try, so page is set to the one found at last.
        QTRY_VERIFY((page = nav->findChild<WalletPage *>()) && page->isVisible());
        QVERIFY(page->backButton()->isVisible());
        m_window->activateWindow();
        // Focus and keyboard shortcuts depend on the window being active, so the keys below must
        // wait for it.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        page->backButton()->setFocus();
        if (how == "button")
            click(page->backButton());
        else if (how == "escape")
            QTest::keyClick(page->backButton(), Qt::Key_Escape);
        else
            QTest::keyClick(page->backButton(), Qt::Key_Left, Qt::AltModifier);
        // Both starts end at the same single entry. Opened alone, the wallet has to be replaced by
        // the admin page, not just taken away.
        QTRY_COMPARE(nav->routeNames(), QStringList{QStringLiteral("/admin")});
        // The page must be gone, not merely hidden: a hidden one would go on polling.
        QTRY_VERIFY(!nav->findChild<WalletPage *>());
        // Deleted here while the local clock is still alive, since the route above holds a
        // reference to it.
        delete nav;
    }

    // ---- Texts --------------------------------------------------------------------------

    void filterQueries_data()
    {
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("query");
        // An account with a direction gives two fields: account keeps the rows that touch it, and
        // to_account narrows them to the incoming side.
        QTest::newRow("in with account") << qint64(4) << "IN"
                                         << ""
                                         << "page=2&ordering=-created_at&account=4&to_account=4";
        QTest::newRow("out with account") << qint64(4) << "OUT"
                                          << ""
                                          << "page=2&ordering=-created_at&account=4&from_account=4";
        // The direction is relative to an account, so without one IN adds nothing and the query is
        // that of all transactions.
        QTest::newRow("in without account") << qint64(0) << "IN"
                                            << ""
                                            << "page=2&ordering=-created_at";
        QTest::newRow("transfers") << qint64(0) << "TRANSFER"
                                   << ""
                                   << "page=2&ordering=-created_at&txn_type=TRANSFER";
        QTest::newRow("blank search") << qint64(0) << "ALL"
                                      << "  "
                                      << "page=2&ordering=-created_at";
        QTest::newRow("search, all of one account")
            << qint64(7) << "ALL"
            << "rent"
            << "page=2&ordering=-created_at&account=7&q=rent";
    }
    void filterQueries()
    {
        QFETCH(qint64, account);
        QFETCH(QString, mode);
        QFETCH(QString, search);
        QFETCH(QString, query);
        WalletTxnFilters filters;
        // Zero stands for no account in the data rows and leaves the optional unset.
        if (account) filters.account = account;
        filters.mode = mode;
        filters.search = search;
        // The whole query is compared as one string, so the order of the fields is checked with
        // them.
        QCOMPARE(payments::queryOf(WalletTxnApi::fieldsOf(filters.query(2))).toString(), query);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("draftPath");
        QTest::addColumn<QString>("amount");
        QTest::newRow("receipt from outside")
            << j("{'txn_type':'RECEIPT','from_account':null,'to_account':5,'amount_to':'250000',"
                 "'currency_to':'SLSH'}")
            << "Customer Payment  •  RECEIPT  •  Ref: -"
            << "Source: Customer/External  •  To: #5"
            << "Source: External/Customer  →  To: #5"
            << "+ 250,000 SLSH";
        QTest::newRow("transfer across currencies")
            << j("{'txn_type':'TRANSFER','from_account':1,'to_account':2,'amount_from':100.5,"
                 "'currency_from':'USD','amount_to':'1100000','currency_to':'SLSH'}")
            << "Transfer  •  TRANSFER  •  Ref: -"
            << "From: Main Safe  →  To: Shilling drawer"
            << "From: #1  →  To: #2"
            << "- 100.50 USD   →   + 1,100,000 SLSH";
        // SLSH shows without decimals, so -2.5 becomes -3. The leading minus belongs to the
        // outgoing side and is put before the number whatever its own sign, which gives "- -3".
        QTest::newRow("payment with PO in the note")
            << j("{'txn_type':'PAYMENT','from_account':3,'to_account':null,'note':'PO:5',"
                 "'amount_from':'-2.5','currency_from':'SLSH'}")
            << "Purchase Order  •  PAYMENT  •  Ref: -"
            << "From: Euro  •  Destination: External"
            << "From: #3  →  Dest: -"
            << "- -3 SLSH";
        // An amount that is no number reads as 0.00. PO:5 makes a purchase order when it stands in
        // the note, as in the row above, but not as the reference.
        QTest::newRow("PO as reference is not matched")
            << j("{'txn_type':'PAYMENT','from_account':9,'reference':'PO:5','amount_from':'abc',"
                 "'currency_from':'USD'}")
            << "Expense  •  PAYMENT  •  Ref: PO:5"
            << "From: #9  •  Destination: External"
            << "From: #9  →  Dest: -"
            << "- 0.00 USD";
        // The code is printed as it came, in lower case, yet the amount gets the two decimals and
        // the grouping of USD.
        QTest::newRow("service expense, code in lower case")
            << j("{'txn_type':'PAYMENT','from_account':1,'reference':'SVCE#12','amount_from':'1999."
                 "5',"
                 "'currency_from':'usd'}")
            << "Service Expense  •  PAYMENT  •  Ref: SVCE#12"
            << "From: Main Safe  •  Destination: External"
            << "From: #1  →  Dest: -"
            << "- 1,999.50 usd";
        // Without a currency both amounts get two decimals and no code behind them.
        QTest::newRow("other type, no currency")
            << j("{'txn_type':'ADJUST','amount_from':3,'amount_to':'3'}")
            << "Transaction  •  ADJUST  •  Ref: -"
            << "From: External  →  To: External"
            << "From: -  →  To: -"
            << "- 3.00   →   + 3.00";
    }
    void rowTexts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QString, draftPath);
        QFETCH(QString, amount);
        // The two path texts name accounts differently. pathLine looks the id up in kAccounts and
        // falls back to the number, as with #5 and #9, which are not in the list; draftPathLine
        // gives the number in each case.
        const QJsonObject r = obj(row);
        QCOMPARE(txn_display::titleLine(r), title);
        QCOMPARE(wallet::pathLine(kAccounts, r), path);
        QCOMPARE(wallet::draftPathLine(r), draftPath);
        QCOMPARE(wallet::amountText(r), amount);
    }

    void cardTexts_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<bool>("rateKnown");
        QTest::addColumn<QString>("masked");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("choice");
        // The last four characters of the code are shown, so CASH-001 ends in "-001". Without a
        // code the id stands in, filled up with zeros: 7 gives 0007 and 12345 gives 2345.
        QTest::newRow("base with code")
            << j("{'id':1,'code':'CASH-001','currency':'USD','balance':'1234.5'}") << true
            << "**** **** **** -001"
            << "$1,234.50"
            << ""
            << "$1,234.50";
        QTest::newRow("base, negative")
            << j("{'id':7,'currency':'USD','balance':-5}") << true << "**** **** **** 0007"
            << "$-5.00"
            << ""
            << "$-5.00";
        // 850,000 divided by the rate of 8500 is the $100.00 of the second line.
        QTest::newRow("conversion currency with its base value")
            << j("{'id':12345,'currency':'SLSH','balance':'850000'}") << true
            << "**** **** **** 2345"
            << "850,000"
            << "$100.00"
            << "850,000 SLSH";
        // Without a rate the second line stays empty instead of showing a zero or a wrong value.
        // There is no id either, so the number ends in 0000.
        QTest::newRow("conversion currency, no rate")
            << j("{'currency':'SLSH','balance':'850000'}") << false << "**** **** **** 0000"
            << "850,000"
            << ""
            << "850,000 SLSH";
        QTest::newRow("another currency")
            << j("{'id':3,'currency':'EUR','balance':'1234.5'}") << true << "**** **** **** 0003"
            << "1,234.50"
            << ""
            << "1,234.50 EUR";
        QTest::newRow("no currency, no balance") << j("{'id':3}") << true << "**** **** **** 0003"
                                                 << "0.00"
                                                 << ""
                                                 << "0.00";
    }
    void cardTexts()
    {
        QFETCH(QByteArray, account);
        QFETCH(bool, rateKnown);
        QFETCH(QString, masked);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, choice);
        wallet::Currencies currencies = kCurrencies;
        // The rate is present here but a default Decimal, while moneyDialogChecks empties the
        // optional. Both must act as no rate known.
        if (!rateKnown) currencies.rate = Decimal();
        const QJsonObject a = obj(account);
        QCOMPARE(wallet::maskedNumber(a), masked);
        const wallet::BalanceTexts texts = wallet::balanceTexts(a, currencies);
        QCOMPARE(texts.primary, primary);
        QCOMPARE(texts.secondary, secondary);
        QCOMPARE(wallet::accountBalanceText(a, currencies), choice);
    }

    // The business's own base and conversion currencies, not fixed codes.
    void currenciesComeFromTheBusiness()
    {
        // The conversion currency is not named in the settings: it comes from the enabled list, as
        // the one that is not the base. With KES as base and KES and USD enabled, it is USD.
        TilloraBusinessCurrencySettings settings;
        settings.baseCurrency = QStringLiteral("KES");
        settings.baseCurrencySymbol = QStringLiteral("KSh");
        settings.enabledCurrencies = {QStringLiteral("KES"), QStringLiteral("USD")};
        const wallet::Currencies c = wallet::Currencies::fromSettings(settings);
        QCOMPARE(c.base, QStringLiteral("KES"));
        QCOMPARE(c.conversion, QStringLiteral("USD"));
        // The symbol goes with the base currency. USD is the conversion currency here and gets a
        // bare number, though the other tests show it with a dollar sign.
        QCOMPARE(wallet::balanceTexts(obj("{'currency':'KES','balance':'5'}"), c).primary,
                 QStringLiteral("KSh5.00"));
        QCOMPARE(wallet::balanceTexts(obj("{'currency':'USD','balance':'5'}"), c).primary,
                 QStringLiteral("5.00"));
    }

    // ---- Money dialog -------------------------------------------------------------------

    void moneyDialogChecks_data()
    {
        // In these rows account 0 means none chosen. An empty message means that the input is
        // accepted, and then body is what would be sent.
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("rateKnown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("body");
        // Spaces around the amount are dropped, and the rest goes out as typed: 12.5 is not padded
        // to 12.50.
        QTest::newRow("deposit 12.5")
            << "RECEIPT" << qint64(0) << qint64(3) << " 12.5 " << true << ""
            << j("{'txn_type':'RECEIPT','to_account':3,'amount_to':'12.5','reference':'ref'}");
        // A comma is refused outright. Reading it as a thousands mark or as a decimal point would
        // be a guess about money.
        QTest::newRow("comma") << "RECEIPT" << qint64(0) << qint64(3) << "1,000" << true
                               << "Amount is invalid." << QByteArray();
        QTest::newRow("empty") << "PAYMENT" << qint64(1) << qint64(0) << "  " << true
                               << "Amount is required." << QByteArray();
        QTest::newRow("negative withdrawal passes")
            << "PAYMENT" << qint64(1) << qint64(0) << "-4" << true << ""
            << j("{'txn_type':'PAYMENT','from_account':1,'amount_from':'-4','reference':'ref'}");
        QTest::newRow("no deposit account") << "RECEIPT" << qint64(0) << qint64(0) << "1" << true
                                            << "Choose deposit account." << QByteArray();
        QTest::newRow("no withdraw account") << "PAYMENT" << qint64(0) << qint64(0) << "1" << true
                                             << "Choose withdraw account." << QByteArray();
        QTest::newRow("no to account") << "TRANSFER" << qint64(1) << qint64(0) << "1" << true
                                       << "Choose from and to accounts." << QByteArray();
        QTest::newRow("same account") << "TRANSFER" << qint64(1) << qint64(1) << "1" << true
                                      << "Accounts must be different." << QByteArray();
        // Account 1 is in USD and 3 in EUR. The rate known is between USD and SLSH, so no other
        // pair can be converted.
        QTest::newRow("base to EUR")
            << "TRANSFER" << qint64(1) << qint64(3) << "1" << true
            << "Only USD/SLSH cross-currency transfer is supported here." << QByteArray();
        QTest::newRow("no rate") << "TRANSFER" << qint64(1) << qint64(2) << "1" << false
                                 << "FX rate is required for cross-currency transfer."
                                 << QByteArray();
        // Accounts 3 and 4 are both in EUR, so the same amount stands on both sides and no rate is
        // sent.
        QTest::newRow("same currency")
            << "TRANSFER" << qint64(3) << qint64(4) << "7" << true << ""
            << j("{'txn_type':'TRANSFER','from_account':3,'to_account':4,'amount_from':'7',"
                 "'amount_to':'7','reference':'ref'}");
        // Across currencies the dialog sends the amount that leaves and the rate, but not the
        // amount that arrives.
        QTest::newRow("base to conversion")
            << "TRANSFER" << qint64(1) << qint64(2) << "100" << true << ""
            << j("{'txn_type':'TRANSFER','from_account':1,'to_account':2,'amount_from':'100',"
                 "'exchange_rate':'8500.000000','reference':'ref'}");
        // 8,500,000 at 1/8500 arrive as 1,000.00, not the 1,003 a six-decimal rate gives.
        QTest::newRow("conversion to base, full precision")
            << "TRANSFER" << qint64(2) << qint64(1) << "8500000" << true << ""
            << j("{'txn_type':'TRANSFER','from_account':2,'to_account':1,'amount_from':'8500000',"
                 "'exchange_rate':'0.000117647059','reference':'ref'}");
    }
    void moneyDialogChecks()
    {
        QFETCH(QString, type);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, amount);
        QFETCH(bool, rateKnown);
        QFETCH(QString, message);
        QFETCH(QByteArray, body);
        wallet::Currencies currencies = kCurrencies;
        // Empties the optional itself, the case of a rate that was never read.
        if (!rateKnown) currencies.rate.reset();
        WalletMoneyDialog dialog(m_window.get(), type, kAccounts, WalletHomeApi(), currencies);
        // A deposit has no source box and a withdrawal no target box, so the pointer is tested
        // first. Setting nullopt matters as well: the dialog has chosen the first account by
        // itself, and the rows for a missing account need that undone.
        if (dialog.fromBox())
            dialog.setFromAccount(from ? std::optional<qint64>(from) : std::nullopt);
        if (dialog.toBox()) dialog.setToAccount(to ? std::optional<qint64>(to) : std::nullopt);
        dialog.amount()->setText(amount);
        // The spaces must be trimmed, as the expected bodies hold "ref". The note of nothing but
        // spaces must leave no field at all.
        dialog.reference()->setText(QStringLiteral(" ref "));
        dialog.note()->setText(QStringLiteral("   "));
        QCOMPARE(dialog.validate().value_or(QString()), message);
        if (message.isEmpty()) {
            QCOMPARE(payments::clean(dialog.body()), obj(body));
            if (dialog.body().contains("exchange_rate")) {
                const Decimal rate =
                    *Decimal::parse(dialog.body().value("exchange_rate").toString());
                // Works out what the rate sent would yield. 8,500,000 × 0.000117647059 is
                // 1000.0000015, which rounds to 1000; the other way 100 × 8500 is 850,000.
                const Decimal received = (*Decimal::parse(amount) * rate).rounded(2);
                QCOMPARE(received.toText(),
                         from == 2 ? QStringLiteral("1000") : QStringLiteral("850000"));
            }
        }
    }

    void moneyDialogPreselectsAndSaves()
    {
        // The first account is preselected on the side the kind needs.
        {
            WalletMoneyDialog deposit(m_window.get(), "RECEIPT", kAccounts, WalletHomeApi(),
                                      kCurrencies);
            QCOMPARE(deposit.toAccount(), std::optional<qint64>(1));
            QCOMPARE(deposit.title(), QStringLiteral("Deposit"));
            WalletMoneyDialog transfer(m_window.get(), "TRANSFER", kAccounts, WalletHomeApi(),
                                       kCurrencies);
            QCOMPARE(transfer.fromAccount(), std::optional<qint64>(1));
            // The target of a transfer is left open: choosing the first account there too would
            // offer a transfer from an account to itself.
            QVERIFY(!transfer.toAccount());
            // With no accounts there is nothing to choose beforehand, and the check reports it in
            // place of a crash or a request.
            WalletMoneyDialog none(m_window.get(), "RECEIPT", {}, WalletHomeApi(), kCurrencies);
            none.amount()->setText("1");
            QCOMPARE(*none.validate(), QStringLiteral("Choose deposit account."));
        }
        // A refusal shows the whole body; the dialog cannot be dismissed while it saves.
        m_server.on("POST", "payments/transactions/",
                    FakeReply::json(400, j("{'detail':'Not allowed','code':7}")).delayed(300));
        auto *dialog = new WalletMoneyDialog(m_window.get(), "PAYMENT", kAccounts, WalletHomeApi(),
                                             kCurrencies);
        // Tells at the end whether the dialog still exists: it is not known here whether closing
        // has already deleted it.
        QPointer guard(dialog);
        dialog->show();
        dialog->amount()->setText("5");
        dialog->submit();
        // Submitting returns before the reply is there. The 300 ms delay of the refusal keeps the
        // dialog in this state for the checks that follow.
        QVERIFY(dialog->isSaving());
        QVERIFY(!findByName<TilloraButton>(dialog, "walletMoneySave")->isEnabled());
        QCOMPARE(findByName<TilloraButton>(dialog, "walletMoneySave")->label(),
                 QStringLiteral("Saving..."));
        // Closing now would leave the user without the outcome of a request that is already on its
        // way.
        dialog->reject();
        QVERIFY(dialog->isVisible());
        QTRY_VERIFY(!dialog->isSaving());
        QCOMPARE(findByName<QLabel>(dialog, "walletMoneyError")->text(),
                 QStringLiteral("Error: {detail: Not allowed, code: 7}"));
        QVERIFY(findByName<TilloraButton>(dialog, "walletMoneySave")->isEnabled());
        QVERIFY(findByName<TilloraButton>(dialog, "walletMoneyCancel")->isEnabled());
        // Registered again for the same path, the new answer takes the place of the refusal, so
        // the same dialog can succeed on a second press.
        m_server.on("POST", "payments/transactions/", FakeReply::json(201, j("{'id':9}")));
        dialog->submit();
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        // Reference and note were left empty and are not in the body.
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 obj("{'txn_type':'PAYMENT','from_account':1,'amount_from':'5'}"));
        // If the dialog is already gone the guard is null, and deleting null does nothing.
        delete guard;
    }

    // A deposit whose answer is lost (the client's time-out) is read back before anything may
    // be sent again: made, the dialog closes as a success; not there yet, it keeps what was
    // typed and says so, and the next press reads back first, so a deposit that reached the
    // server after the read-back is not made twice; an earlier deposit like it is not taken
    // for it.
    void lostDepositIsReadBack_data()
    {
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<bool>("late");
        QTest::newRow("made, answered too late") << true << false;
        QTest::newRow("never arrived") << false << false;
        QTest::newRow("made after the read-back") << false << true;
    }
    void lostDepositIsReadBack()
    {
        QFETCH(bool, arrives);
        QFETCH(bool, late);
        // Two seconds against a reply held back for six: the client gives up long before the
        // answer, which is the lost reply this test is about.
        HttpClient::setDefaultDeadlineMs(2000);
        // The deadline is a setting shared by all clients, so it must go back to the default even
        // when a check fails and returns early.
        const auto restore =
            qScopeGuard([] { HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs); });
        // Has the same account, amount and reference as the deposit the test types, and is in the
        // list from the start. The one thing that tells the new deposit apart is its id, 8 instead
        // of 7.
        const QJsonObject earlier = obj("{'id':7,'txn_type':'RECEIPT','to_account':1,"
                                        "'amount_to':'250.00','reference':'DEP-1','note':''}");
        QJsonObject made = earlier;
        made["id"] = 8;
        // Shared between the handlers, which run on the server's threads, and the test. They hold
        // it by value through the shared pointer because the routes stay registered after this
        // function has returned.
        auto saved = std::make_shared<std::atomic<bool>>(false);
        // Stands in for the route from setUp, so the read-back sees these rows. Once saved is set,
        // the new deposit comes first, as in a list with the newest on top.
        m_server.on("GET", "payments/transactions/", [earlier, made, saved](const FakeRequest &) {
            QJsonArray rows{earlier};
            if (*saved) rows.prepend(made);
            return FakeReply::json(200, QJsonObject{{"results", rows}, {"next", QJsonValue()}});
        });
        m_server.on("POST", "payments/transactions/", [arrives, saved, made](const FakeRequest &) {
            // The deposit counts as made when the request arrives, not when the answer goes out,
            // so the read-back can find it while the client has had no reply.
            if (arrives) *saved = true;
            return FakeReply::json(201, made).delayed(6000);
        });
        auto dialog = std::make_unique<WalletMoneyDialog>(m_window.get(), "RECEIPT", kAccounts,
                                                          WalletHomeApi(), kCurrencies);
        dialog->show();
        dialog->setToAccount(1);
        dialog->amount()->setText("250");
        dialog->reference()->setText("DEP-1");
        dialog->submit();
        // The time covers the two-second deadline and the read-back after it, with room for a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isSaving(), 15000);
        if (!arrives) {
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->errorText().contains("nothing was saved yet"));
            QCOMPARE(dialog->amount()->text(), QStringLiteral("250"));
            // The deposit turns up after the first read-back has found nothing and before the user
            // presses again, the moment at which a blind second send would double it.
            if (late) *saved = true;
            // Answers at once from here on, so the second press ends without a time-out.
            m_server.on("POST", "payments/transactions/", [saved, made](const FakeRequest &) {
                *saved = true;
                return FakeReply::json(201, made);
            });
            dialog->submit();
            QTRY_VERIFY(!dialog->isSaving());
        }
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // One POST where the deposit was made: either the first read-back finds it, or the
        // read-back before the second press does and nothing is sent. Two where the first never
        // took effect, because then the second press has to send it again.
        QCOMPARE(m_server.requestsTo("POST", "payments/transactions/").size(),
                 arrives || late ? 1 : 2);
    }

    // ---- Tabs and page ------------------------------------------------------------------

    void pollTimingAndLifetime()
    {
        ManualClock clock;
        WalletPage *page = openPage(clock);
        // Opening loads all three tabs, not only the one shown.
        QCOMPARE(page->selectedTab(), 0);
        // Home asks for the rate by the conversion currency of the business.
        QCOMPARE(requests("payments/fxrates/latest/", "quote", "SLSH"), 1);
        QCOMPARE(draftRequests(), 1);
        QCOMPARE(listRequests(), 2); // home's first page and the transactions tab's
        QCOMPARE(page->home()->cards().size(), 4);
        QCOMPARE(page->home()->historyModel()->rowCount(), WalletHomeTab::kHistoryRows);
        QCOMPARE(page->home()->cards().at(1)->secondaryText(), QStringLiteral("$100.00"));
        // One timer for each of the three tabs.
        QCOMPARE(clock.running(), 3);

        // One millisecond short of the interval. The short wait that follows gives a request sent
        // too early the time to reach the server and be counted.
        clock.advance(2999);
        QTest::qWait(50);
        QCOMPARE(draftRequests(), 1);
        clock.advance(1);
        // Each tab polls; Home is shown, the approvals tab asks for its drafts all the same.
        QTRY_COMPARE(draftRequests(), 2);
        // Home and the transactions tab add one request each to the two from opening.
        QTRY_COMPARE(listRequests(), 4);
        QTRY_VERIFY(!page->home()->isRefreshing() && !page->transactions()->isRefreshing());
        QCOMPARE(requests("payments/fxrates/latest/"), 1); // only a full load asks for the rate

        // Switching tabs keeps each as it was.
        page->transactions()->loadMore();
        // The second page is added to the first. The tab switches after this must neither reload
        // the list nor cut it back to 20.
        QTRY_COMPARE(page->transactions()->transactions().size(), 40);
        page->selectTab(2);
        page->selectTab(1);
        QCOMPARE(page->transactions()->transactions().size(), 40);

        // Balances hide on every card at once.
        page->selectTab(0);
        page->home()->toggleBalance();
        for (WalletBalanceCard *card : page->home()->cards()) {
            QCOMPARE(card->balanceText(), QStringLiteral("******"));
            QVERIFY(card->secondaryText().isEmpty());
            // The amount fades into the stars; a poll that changes nothing fades nothing.
            QVERIFY(card->isFading());
        }
        // The fade must have ended before the next tick, or the check after it could not tell an
        // old fade from one the poll had started.
        QTRY_VERIFY(!page->home()->cards().at(0)->isFading());
        clock.advance(3000);
        // Every tab's poll is answered before the count below is taken: a request still on its
        // way would reach the server after the page is gone and read as one it sent.
        QTRY_COMPARE(draftRequests(), 3);
        QTRY_VERIFY(!page->home()->isRefreshing() && !page->transactions()->isRefreshing());
        // The poll draws the cards anew, so this also shows that the stars stay without being
        // faded in again.
        QVERIFY(!page->home()->cards().at(0)->isFading());
        QCOMPARE(page->home()->cards().at(0)->maskedText(), QStringLiteral("**** **** **** -001"));

        delete page;
        // The timers belong to the page through their handles, so none may be left once it is
        // deleted.
        QCOMPARE(clock.running(), 0);
        const int before = m_server.requestCount();
        // Long enough for three ticks of each tab, had any survived.
        clock.advance(9000);
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), before);
    }

    // The cards page one at a time: a sideways swipe moves one card however many steps it
    // sends, a dragged scroll bar snaps to a card, and a poll keeps the card shown.
    void cardsPageOneAtATime()
    {
        ManualClock clock;
        auto *home = place(new WalletHomeTab(clock));
        QTRY_VERIFY(!home->isLoading());
        QCOMPARE(home->cards().size(), 4);
        auto *carousel = findByName<QScrollArea>(home, "walletCards");
        QScrollBar *bar = carousel->horizontalScrollBar();
        // Where card `i` stands in the row now (the cards are drawn anew on every poll).
        const auto at = [home, bar](int i) {
            // The bar cannot scroll past its maximum, so the last cards never reach the left edge.
            // For them the end of the range is the right place.
            return qMin(home->cards().at(i)->x(), bar->maximum());
        };
        // Before the first layout the cards all stand at 0, and the positions compared below would
        // mean nothing.
        QTRY_VERIFY(home->cards().at(1)->x() > 0);
        // One swipe made of a begin, six steps of -30 and an end. Treating each step as a turn of
        // the wheel would run several cards on; together they count as one gesture and move one
        // card. The small upright part of 2 in each step must not turn it into a page scroll.
        wheelOver(carousel, 0, Qt::ScrollBegin);
        for (int i = 0; i < 6; ++i)
            wheelOver(carousel, 2, Qt::ScrollUpdate, -30);
        wheelOver(carousel, 0, Qt::ScrollEnd);
        QCOMPARE(home->currentCard(), 1);
        QTRY_COMPARE(bar->value(), at(1));
        // A tilt of the wheel back, one step: the first card.
        wheelOver(carousel, 0, Qt::NoScrollPhase, 120);
        QCOMPARE(home->currentCard(), 0);
        QTRY_COMPARE(bar->value(), 0);
        // Holding the slider down stands for a drag. The snap is due at the release, not while the
        // value changes.
        bar->setSliderDown(true);
        // Lets go a third of a card short of card 2. With cards at 300 and 600 that is 500, which
        // is nearer to 600, so the snap goes forward.
        bar->setValue(at(2) - (at(2) - at(1)) / 3);
        bar->setSliderDown(false);
        QCOMPARE(home->currentCard(), 2);
        QTRY_COMPARE(bar->value(), at(2));
        clock.advance(3000);
        QTRY_VERIFY(!home->isRefreshing());
        QCOMPARE(home->currentCard(), 2);
        // Read at once and without a retry: the poll has to leave the bar where it is, not scroll
        // it back into place.
        QCOMPARE(bar->value(), at(2));
        // An upright wheel over the cards is the page's.
        wheelOver(carousel, -120);
        QCOMPARE(home->currentCard(), 2);
        // Where the last cards all fit, the pager stops at the first that ends the row.
        m_window->resize(1280, 820);
        QTRY_VERIFY(carousel->viewport()->width() > 1000);
        // In the wide window the bar reaches its end already with card 1 as the current one, so
        // the choice of card 2 from before is brought down to it.
        QTRY_COMPARE(home->currentCard(), 1);
        // Card 3 is in view already, and asking for it stops at the same last position.
        home->showCard(3);
        QCOMPARE(home->currentCard(), 1);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void refreshReadsEveryPageShown()
    {
        ManualClock clock;
        auto *tab = place(new WalletTransactionsTab(clock));
        QTRY_VERIFY(!tab->isLoading());
        tab->loadMore();
        QTRY_COMPARE(tab->page(), 2);
        {
            std::lock_guard lock(m_mutex);
            // With 70 rows there are four pages, so page 3 is full and the list still goes on
            // after it.
            m_transactionsTotal = 70;
        }
        tab->loadMore();
        QTRY_COMPARE(tab->page(), 3);
        // Cleared so that the count below holds the requests of this one tick.
        m_server.clearRequests();
        clock.advance(3000);
        // A refresh asks for each page that is shown. Reading the first alone would cut the list
        // back to 20 rows or leave the later ones out of date.
        QTRY_COMPARE(listRequests(), 3);
        QTRY_VERIFY(!tab->isRefreshing());
        QList<int> pages;
        for (const FakeRequest &r : m_server.requestsTo("GET", "payments/transactions/"))
            pages << r.queryValue("page").toInt();
        QCOMPARE(pages, (QList<int>{1, 2, 3}));
        // Page 2 now ends the list: the tick stops there and the tab follows it.
        {
            std::lock_guard lock(m_mutex);
            // With 40 rows page 2 has no next page. The tick wants three pages but finds the end
            // after two and must not ask for a third.
            m_transactionsTotal = 40;
        }
        m_server.clearRequests();
        clock.advance(3000);
        QTRY_VERIFY(listRequests() == 2 && !tab->isRefreshing());
        // Gives a stray third request time to arrive before the count is read again.
        QTest::qWait(50);
        QCOMPARE(listRequests(), 2);
        // The tab steps back from page 3 to the page that now ends the list, and with it
        // nextPage() is empty.
        QCOMPARE(tab->page(), 2);
        QVERIFY(!tab->nextPage());
        QCOMPARE(tab->transactions().size(), 40);
        // Pulling the list down starts again from the first page.
        m_server.clearRequests();
        wheelOver(tab->list());
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(listRequests(), 1);
        QCOMPARE(tab->page(), 1);
        QCOMPARE(tab->transactions().size(), 20);
    }

    // A load started while a poll waits for its reply wins: the poll's rows never land.
    void staleRepliesAfterReload()
    {
        ManualClock clock;
        auto *tab = place(new WalletTransactionsTab(clock));
        QTRY_VERIFY(!tab->isLoading());
        // Answers for page 1 in place of the general route. The search text in the query tells the
        // two requests apart: the poll's reply is held back for 400 ms and the filtered one is
        // not, so they come back in the opposite order from the one they were sent in.
        m_server.on("GET", "payments/transactions/?page=1", [this](const FakeRequest &request) {
            std::lock_guard lock(m_mutex);
            FakeReply reply = paged(request, m_transactionsTotal, "APPROVED");
            // The poll (no filter) is slow; the filtered load answers at once.
            return request.hasQuery("q") ? reply : reply.delayed(400);
        });
        clock.advance(3000);
        QTRY_VERIFY(tab->isRefreshing());
        // The first load and the poll. Waiting for the second makes sure that the poll has reached
        // the server before the filtered load begins.
        QTRY_COMPARE(listRequests(), 2);
        WalletTxnFilters filters;
        filters.search = QStringLiteral("  R500 ");
        waitForTask(tab->applyFilters(filters));
        QCOMPARE(m_server.lastRequest().queryValue("q"), QStringLiteral("R500"));
        // The poll must be over before the rows are checked, as its late reply is the one that
        // could spoil them.
        QTRY_VERIFY(!tab->isRefreshing());
        QCOMPARE(tab->filters().search, QStringLiteral("R500"));
        // Still the filtered load's rows, one page of them, no duplicates.
        QCOMPARE(tab->transactions().size(), 20);
        QCOMPARE(tab->page(), 1);

        // The approvals tab: "Load more" adds the second page until the next successful tick.
        auto *approvals = place(new WalletApproveTab(clock));
        QTRY_VERIFY(!approvals->isLoading());
        QCOMPARE(approvals->drafts().size(), 20);
        approvals->loadMore();
        approvals->loadMore(); // a second press while the first runs asks for nothing more
        QTRY_COMPARE(approvals->drafts().size(), 25);
        // Asking for page 2 twice would add its five rows twice.
        QCOMPARE(requests("payments/transactions/", "page", "2"), 1);
        clock.advance(3000);
        // Seeing the poll begin and then end proves that a whole round has passed. Waiting for the
        // end alone could succeed before it had begun.
        QTRY_VERIFY(approvals->isPolling());
        QTRY_VERIFY(!approvals->isPolling());
        // Unlike the transactions tab, this one goes back to the first page at a tick, so the five
        // drafts of page 2 are gone and page 2 is on offer again.
        QCOMPARE(approvals->drafts().size(), 20);
        QCOMPARE(approvals->nextPage(), std::optional<int>(2));
    }

    // The filters rise from the bottom of the window, 12 px above its edge and centred, at every
    // width and after the window changes size. "Clear" then "Cancel" changes nothing; "Clear"
    // then "Apply" lists every account's transactions again; Enter in the search applies.
    void filtersSheetRisesFromTheBottom_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void filtersSheetRisesFromTheBottom()
    {
        QFETCH(int, width);
        m_window->resize(width, 760);
        ManualClock clock;
        auto *tab = place(new WalletTransactionsTab(clock));
        // The accounts are waited for as well, since the first of them is used just below.
        QTRY_VERIFY(!tab->isLoading() && !tab->accounts().isEmpty());
        WalletTxnFilters filtered;
        filtered.account = payments::idValue(tab->accounts().first().value("id"));
        filtered.mode = QStringLiteral("IN");
        waitForTask(tab->applyFilters(filtered));

        // Returns null when no sheet appears in time, and the caller checks it. A QVERIFY in here
        // would return without a value, which a function that returns a pointer cannot do.
        const auto openSheet = [tab]() -> WalletFiltersDialog * {
            click(findByName<QWidget>(tab, "walletFiltersButton"));
            WalletFiltersDialog *sheet = nullptr;
            if (!waitFor([&] { return (sheet = shownOfType<WalletFiltersDialog>()) != nullptr; }))
                return nullptr;
            return sheet;
        };
        const auto standsOnTheBottom = [this](WalletFiltersDialog *sheet) {
            // Both rectangles are taken in screen coordinates, since the card and the window have
            // no common origin otherwise.
            const QRect card(sheet->card()->mapToGlobal(QPoint(0, 0)), sheet->card()->size());
            const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
            // QRect::bottom() is the last row inside, so one is added to get the edge. In a window
            // from 0 to 760 the card has to end at 748. The centres may differ by one pixel
            // because halves of odd widths are cut off.
            return card.bottom() + 1 == window.bottom() + 1 - 12 &&
                   qAbs(card.center().x() - window.center().x()) <= 1;
        };
        WalletFiltersDialog *sheet = openSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(standsOnTheBottom(sheet));
        saveScreenshot(sheet, QStringLiteral("wallet_filters_sheet_%1").arg(width));
        // The sheet is open while the height changes, so it has to move with the lower edge both
        // up and down again.
        m_window->resize(width, 640);
        QTRY_VERIFY(standsOnTheBottom(sheet));
        m_window->resize(width, 760);
        QTRY_VERIFY(standsOnTheBottom(sheet));
        // Clear, then Cancel: the filters in force stay.
        const int before = listRequests();
        click(findByName<QWidget>(sheet, "walletFilterClear"));
        QVERIFY(sheet->isVisible());
        // Clear changes the choices in the sheet alone. The tab keeps its filters until they are
        // applied, which the checks after Cancel show.
        QCOMPARE(sheet->filters().mode, QStringLiteral("ALL"));
        click(findByName<QWidget>(sheet, "walletFilterCancel"));
        QTRY_VERIFY(!shownOfType<WalletFiltersDialog>());
        QCOMPARE(tab->filters().mode, QStringLiteral("IN"));
        QCOMPARE(tab->filters().account, filtered.account);
        // Neither Clear nor Cancel may have reloaded the list.
        QCOMPARE(listRequests(), before);
        // Clear, then Apply: every transaction of every account.
        sheet = openSheet();
        QVERIFY(sheet);
        click(findByName<QWidget>(sheet, "walletFilterClear"));
        click(findByName<QWidget>(sheet, "walletFilterApply"));
        QTRY_VERIFY(!shownOfType<WalletFiltersDialog>());
        // One request for the two presses: Clear does not load by itself, Apply does.
        QTRY_COMPARE(listRequests(), before + 1);
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(tab->filters().mode, QStringLiteral("ALL"));
        QCOMPARE(tab->filters().account, std::nullopt);
        QVERIFY(!m_server.lastRequest().hasQuery("account"));
        // Enter in the search field applies it, trimmed.
        sheet = openSheet();
        QVERIFY(sheet);
        auto *search = findByName<TilloraTextField>(sheet, "walletFilterSearch");
        search->setText(QStringLiteral("  R77 "));
        pressKey(search->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!shownOfType<WalletFiltersDialog>());
        QTRY_COMPARE(tab->filters().search, QStringLiteral("R77"));
        QTRY_COMPARE(m_server.lastRequest().queryValue("q"), QStringLiteral("R77"));
    }

    // The rows follow the window when it narrows: each stays as wide as the list, its status
    // mark in view.
    void rowsFollowANarrowerWindow()
    {
        m_window->resize(1280, 760);
        ManualClock clock;
        auto *tab = place(new WalletTransactionsTab(clock));
        QTRY_VERIFY(!tab->isLoading() && !tab->transactions().isEmpty());
        QListView *list = tab->list();
        // The index stays good through the test because the polls hang on the manual clock, which
        // is not advanced here, so no refresh replaces the rows.
        const QModelIndex first = list->model()->index(0, 0);
        // The rows must have been laid out wide first, or the narrow widths below would prove
        // nothing about shrinking.
        QTRY_VERIFY(list->visualRect(first).width() > 1000);
        for (const int width : {800, 420}) {
            m_window->resize(width, 760);
            QTRY_COMPARE(list->visualRect(first).width(), list->viewport()->width());
        }
    }

    void approvalFlow()
    {
        ManualClock clock;
        auto *tab = place(new WalletApproveTab(clock));
        QTRY_VERIFY(!tab->isLoading());
        const QJsonObject first = tab->drafts().first();
        QCOMPARE(first.value("id").toInt(), 1000);

        // A string id does nothing; a cancelled confirmation sends nothing.
        waitForTask(tab->approve(QJsonObject{{"id", "1000"}}));
        QString question;
        QStringList details;
        // Called with the dialog in place of a user. It picks the question by its first word and
        // the details by the name of the box they sit in, then declines.
        DialogResponder::set([&question, &details](QDialog *dialog) {
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                if (label->text().startsWith("Ma ")) question = label->text();
                if (label->parentWidget()->objectName() == "walletConfirmDetails")
                    details << label->text();
            }
            dialog->reject();
        });
        waitForTask(tab->approve(first));
        QCOMPARE(question, QStringLiteral("Ma hubtaa inaad ansixinayso macaamilkan?"));
        // The amount stands here as the server sent it, 10 and not 10.00 as in the rows of the
        // lists.
        QCOMPARE(details, (QStringList{"Type: PAYMENT", "Ref: R1000", "Amount: - 10 USD",
                                       "Created: 2026-12-16T10:00:00Z"}));
        QCOMPARE(m_server.requestsTo("POST", "payments/transactions/1000/approve/").size(), 0);

        // Refused: "Failed: " and the body on a red bar; the row stays a draft.
        DialogResponder::set([](QDialog *dialog) { dialog->accept(); });
        // The delay leaves 300 ms in which the approval is under way and a tick can be tried.
        m_server.on("POST", "payments/transactions/1000/approve/",
                    FakeReply::json(403, j("{'detail':'Not allowed'}")).delayed(300));
        const int draftsBefore = draftRequests();
        // Not waited for, so the test can go on while the approval is still running.
        tab->approve(first);
        QTRY_VERIFY(tab->approving().contains(1000));
        // No poll while an approval waits for the server.
        clock.advance(3000);
        // Well below the 300 ms of the reply, so the count is read while the approval is still
        // waiting.
        QTest::qWait(100);
        QCOMPARE(draftRequests(), draftsBefore);
        QTRY_VERIFY(tab->approving().isEmpty());
        QWidget *bar = activeTilloraSnackBar(tab);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Failed: {detail: Not allowed}"));
        QCOMPARE(tab->drafts().first().value("status").toString(), QStringLiteral("DRAFT"));
        // The server is told explicitly not to let the account go below zero.
        QCOMPARE(m_server.lastRequest().jsonObject(), obj("{'allow_overdraft':false}"));

        // Approved: the row is replaced and reads "Verified" until the next poll drops it.
        m_server.on("POST", "payments/transactions/1000/approve/", [this](const FakeRequest &) {
            std::lock_guard lock(m_mutex);
            // Noted under the lock, so that the next list built by paged() leaves the row out.
            m_approved.insert(1000);
            return FakeReply::json(200, j("{'id':1000,'status':'APPROVED','note':'ok'}"));
        });
        waitForTask(tab->approve(first));
        QCOMPARE(tab->drafts().first().value("status").toString(), QStringLiteral("APPROVED"));
        QCOMPARE(tab->drafts().first().value("note").toString(), QStringLiteral("ok"));
        // The reply to the approval has no reference. Keeping R1000 shows that its fields are laid
        // over the old row and do not replace the row as a whole.
        QCOMPARE(tab->drafts().first().value("reference").toString(), QStringLiteral("R1000"));
        QCOMPARE(activeTilloraSnackBar(tab)->property("text").toString(),
                 QStringLiteral("Transaction approved successfully"));
        clock.advance(3000);
        // Up to this poll the approved row stays in the list, so the user sees the outcome before
        // it goes.
        QTRY_VERIFY(tab->drafts().first().value("id").toInt() != 1000);
    }

    // A transactions reply that is no list, a 500 or a page of HTML shows each list's failure
    // with Retry, never an empty list; Retry asks again and the rows show.
    void unreadableListsShowAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The status is 200 and the JSON is valid, but results is an object. Taking that for an
        // empty list would hide the fault.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
        // Here results is a proper list, but its row has no usable id, and that has to count as
        // unreadable too.
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
        QTest::newRow("truncated json") << 200 << QByteArray("{\"results\":[{\"id\":1,\"amou");
    }
    void unreadableListsShowAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        {
            std::lock_guard lock(m_mutex);
            // Set before the page opens, so it is the first load that meets it. Accounts, settings
            // and the rate are still answered as usual.
            m_broken = FakeReply::json(status, body);
        }
        ManualClock clock;
        WalletPage *page = openPage(clock);
        QVERIFY(!page->transactions()->errorText().isEmpty());
        QVERIFY(!page->approvals()->errorText().isEmpty());
        auto *transactions =
            findByName<TilloraLoadFailurePanel>(page->transactions(), "walletTransactionsError");
        auto *approvals =
            findByName<TilloraLoadFailurePanel>(page->approvals(), "walletApproveError");
        // The panel and the tab must tell the same failure.
        QCOMPARE(transactions->message(), page->transactions()->errorText());
        QCOMPARE(approvals->message(), page->approvals()->errorText());
        {
            std::lock_guard lock(m_mutex);
            m_broken.reset();
        }
        // The failure panel sits on a tab that is not shown yet, and a button has to be visible to
        // be clicked.
        page->selectTab(1);
        QTRY_VERIFY(transactions->isVisible());
        click(transactions->retryButton());
        QTRY_COMPARE(page->transactions()->transactions().size(), 20);
        QVERIFY(page->transactions()->errorText().isEmpty());
        page->selectTab(2);
        QTRY_VERIFY(approvals->isVisible());
        click(approvals->retryButton());
        QTRY_COMPARE(page->approvals()->drafts().size(), 20);
        QVERIFY(page->approvals()->errorText().isEmpty());
        QVERIFY(!transactions->message().contains(QLatin1String("\"amou")));
        // Retry shows what a first load of the same replies shows.
        QTRY_VERIFY(!page->transactions()->isLoading() && !page->approvals()->isLoading());
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        // The visible texts after a recovery by Retry are kept and compared with those of a new
        // page that loads the same replies at the first go. A difference would mean that the
        // failure had left something behind.
        const QStringList history = shownTexts(page->transactions());
        const QStringList drafts = shownTexts(page->approvals());
        delete page;
        // The new page gets a clock of its own, on which no time has passed, so no poll mixes in.
        ManualClock firstClock;
        WalletPage *first = openPage(firstClock);
        first->selectTab(1);
        QTRY_COMPARE(shownTexts(first->transactions()), history);
        first->selectTab(2);
        QTRY_COMPARE(shownTexts(first->approvals()), drafts);
    }

    // A failed first load shows its error with Retry; the next good poll brings every tab back.
    void recoveryAfterFailures()
    {
        // Down before the page opens, so that no tab has any earlier data to fall back on.
        setDown(true);
        ManualClock clock;
        WalletPage *page = openPage(clock);
        QVERIFY(!page->home()->errorText().isEmpty());
        QVERIFY(!page->transactions()->errorText().isEmpty());
        QVERIFY(!page->approvals()->errorText().isEmpty());
        auto *failure = findByName<TilloraLoadFailurePanel>(page->home(), "walletHomeError");
        // The panel is on screen once the page is: wait for it rather than read it at once.
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->message(), page->home()->errorText());
        clock.advance(3000); // still down: nothing changes
        // The polls must have failed and ended before the server returns, or a request still open
        // could succeed and blur the two steps.
        QTRY_VERIFY(!page->home()->isRefreshing() && !page->transactions()->isRefreshing() &&
                    !page->approvals()->isPolling());
        QVERIFY(!page->home()->errorText().isEmpty());

        setDown(false);
        // A single tick has to be enough, with no press on Retry.
        clock.advance(3000);
        QTRY_VERIFY(page->home()->errorText().isEmpty());
        QTRY_VERIFY(page->transactions()->errorText().isEmpty());
        QTRY_VERIFY(page->approvals()->errorText().isEmpty());
        QTRY_COMPARE(page->home()->cards().size(), 4);
        QCOMPARE(page->transactions()->transactions().size(), 20);
        QCOMPARE(page->approvals()->drafts().size(), 20);
        // The rate comes with the next full load (Retry or "See all").
        QVERIFY(!page->home()->currencies().hasRate());
        click(findByName<TilloraButton>(page, "walletSeeAll"));
        QTRY_VERIFY(page->home()->currencies().hasRate());
    }

    // Home, the transactions and approvals tabs and the money dialog fit at every width in both
    // appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Bound to this scope, so the appearance goes back when the test returns, at an early
        // return as well.
        const InAppearance appearance(dark);
        ManualClock clock;
        m_window->resize(fitWidths().first(), 900);
        WalletPage *page = openPage(clock);
        QTRY_COMPARE(page->home()->cards().size(), 4);
        const QStringList tabs{"fit_wallet_home", "fit_wallet_transactions",
                               "fit_wallet_approvals"};
        for (int tab = 0; tab < 3; ++tab) {
            page->selectTab(tab);
            // The check before has moved the window through the widths, so the next tab starts
            // from the first one again.
            m_window->resize(fitWidths().first(), 900);
            if (!checkFitsAtEveryWidth(m_window.get(), tabs.at(tab), 900, dark)) return;
        }
        page->selectTab(0);
        m_window->resize(fitWidths().first(), 900);
        for (const char *type : {"RECEIPT", "PAYMENT", "TRANSFER"}) {
            auto *dialog =
                new WalletMoneyDialog(page->home(), type, kAccounts, WalletHomeApi(), kCurrencies);
            dialog->show();
            const bool fits = checkFitsAtEveryWidth(
                dialog, QStringLiteral("fit_wallet_money_") + QString::fromLatin1(type).toLower(),
                800, dark);
            // Deleted before the result is acted on, so a dialog that does not fit is not left
            // behind on the page.
            delete dialog;
            if (!fits) return;
        }
    }

    // Opened in light, each tab and the money dialog follow a switch to dark and back.
    void followsThemeSwitch()
    {
        ManualClock clock;
        m_window->resize(1280, 800);
        WalletPage *page = openPage(clock);
        QTRY_COMPARE(page->home()->cards().size(), 4);
        const QStringList tabs{"wallet_home", "wallet_transactions", "wallet_approvals"};
        for (int tab = 0; tab < 3; ++tab) {
            page->selectTab(tab);
            if (!checkFollowsTheme(m_window.get(), tabs.at(tab))) return;
        }
        page->selectTab(0);
        auto dialog = std::make_unique<WalletMoneyDialog>(page->home(), "TRANSFER", kAccounts,
                                                          WalletHomeApi(), kCurrencies);
        // With the source preselected and the target set here, the amount is the one thing wrong,
        // and the error shown is about it.
        dialog->setToAccount(2);
        // The comma makes the amount invalid, so submitting stops at the check and sends nothing.
        // The error line is then part of what has to follow the theme.
        dialog->amount()->setText("1,5");
        dialog->submit(); // the amount is refused: its error line shows
        dialog->show();
        checkFollowsTheme(dialog.get(), QStringLiteral("wallet_money_dialog"));
    }

    // The bottom bar draws the selected destination's icon filled and the others outlined:
    // an unselected icon inks far fewer pixels than the same icon selected.
    void navIconsOutlinedUntilSelected()
    {
        // Never shown: grab() renders it all the same.
        WalletNavBar bar;
        bar.resize(420, WalletNavBar::kHeight);
        // The icon's pixels wholly in its colour (a glyph's inside, or the middle of a line).
        const auto ink = [&bar](int index) {
            const QImage image = bar.grab().toImage();
            const QRect r = bar.destinationRect(index);
            // A box of 28 by 28 pixels around the icon, 9 below the top of the destination. With
            // the centre at x = 70 it covers the columns 56 to 83. The label under the icon stays
            // outside, as its pixels would be counted too.
            const QRect icon(r.center().x() - 14, r.top() + 9, 28, 28);
            // A selected destination is drawn in another colour than the rest, so the colour to
            // count depends on the state.
            const QRgb colour = (index == bar.selected() ? ThemeController::palette().primary
                                                         : OperationsThemeColors::operationsMuted())
                                    .rgb();
            int count = 0;
            for (int y = icon.top(); y <= icon.bottom(); ++y)
                for (int x = icon.left(); x <= icon.right(); ++x)
                    count += image.pixel(x, y) == colour;
            return count;
        };
        for (int index : {0, 1, 2}) {
            // Selects the neighbour first, so this destination is drawn unselected: for 0 that is
            // 1, and for 2 it is 0 again.
            bar.setSelected((index + 1) % 3);
            const int outlined = ink(index);
            bar.setSelected(index);
            const int filled = ink(index);
            // Filled has to give more than twice the pixels: 100 outlined ones call for at least
            // 201.
            QVERIFY2(
                outlined * 2 < filled,
                qPrintable(QStringLiteral("%1: %2 of %3").arg(index).arg(outlined).arg(filled)));
        }
    }

    void screenshots()
    {
        ManualClock clock;
        // Two appearances, two widths and four pictures each give sixteen files, told apart by the
        // suffix, such as _1280_dark.
        for (const bool dark : {false, true}) {
            useAppearance(dark);
            for (const int width : {420, 1280}) {
                m_window->resize(width, width == 420 ? 820 : 800);
                WalletPage *page = openPage(clock);
                QTRY_COMPARE(page->home()->cards().size(), 4);
                const QString suffix = QStringLiteral("_%1%2").arg(width).arg(dark ? "_dark" : "");
                QTest::qWait(50);
                saveScreenshot(m_window.get(), "wallet_home" + suffix);
                page->selectTab(1);
                QTest::qWait(50);
                saveScreenshot(m_window.get(), "wallet_transactions" + suffix);
                page->selectTab(2);
                QTest::qWait(50);
                saveScreenshot(m_window.get(), "wallet_approvals" + suffix);
                // Home is the dialog's parent and has to be the tab in view while the dialog is
                // shown.
                page->selectTab(0);
                auto *dialog = new WalletMoneyDialog(page->home(), "TRANSFER", kAccounts,
                                                     WalletHomeApi(), kCurrencies);
                dialog->setToAccount(2);
                dialog->amount()->setText("1,5");
                dialog->submit();
                dialog->show();
                QTest::qWait(80);
                saveScreenshot(dialog, "wallet_money_dialog" + suffix);
                // The dialog goes before the page. It is a child of Home, so deleting the page
                // first would free it and this pointer would dangle.
                delete dialog;
                delete page;
            }
        }
    }

    // Against the demo backend: deposit, withdraw and transfer from Home, find them in the
    // transactions tab, approve a draft.
    void demoBackendWalkthrough()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        ManualClock clock;
        m_window->resize(420, 820);
        WalletPage *page = openPage(clock);
        WalletHomeTab *home = page->home();
        QVERIFY2(home->errorText().isEmpty(), qPrintable(home->errorText()));
        QVERIFY(home->currencies().hasRate());
        // Takes the first account in the base currency and the first in the conversion currency,
        // as the backend's ids are not known beforehand.
        std::optional<qint64> usd;
        std::optional<qint64> slsh;
        for (const QJsonObject &row : home->accounts()) {
            const QString currency = row.value("currency").toString();
            if (!usd && currency == home->currencies().base) usd = row.value("id").toInteger();
            if (!slsh && currency == home->currencies().conversion)
                slsh = row.value("id").toInteger();
        }
        QVERIFY(usd && slsh);
        // The seconds since the epoch make the tag differ between runs, so a search for it finds
        // this run's transactions and not older ones.
        const QString tag = QStringLiteral("WLT-%1").arg(QDateTime::currentSecsSinceEpoch());
        // Makes one money movement the way a user does: openMoneyAction() opens the dialog, and
        // the responder fills it in and submits. The result is the dialog's error text, or empty
        // when it closed by itself.
        const auto record = [&](const QString &type, std::optional<qint64> from,
                                std::optional<qint64> to, const QString &amount) {
            QString failure;
            DialogResponder::Scope responder([&](QDialog *d) {
                auto *dialog = qobject_cast<WalletMoneyDialog *>(d);
                // The responder is given other dialogs as well and leaves those alone.
                if (!dialog) return;
                if (dialog->fromBox()) dialog->setFromAccount(from);
                if (dialog->toBox()) dialog->setToAccount(to);
                dialog->amount()->setText(amount);
                dialog->reference()->setText(tag + "-" + type);
                dialog->submit();
                // If the dialog is still open after three seconds, its error is kept and it is
                // closed, so the wait on the task cannot hang. With the dialog as context the
                // timer is dropped when the dialog is destroyed.
                QTimer::singleShot(3000, dialog, [dialog, &failure] {
                    failure = dialog->errorText();
                    dialog->reject();
                });
            });
            waitForTask(home->openMoneyAction(type));
            return failure;
        };
        // The deposit comes first because the other two draw on it: 40 less 15 and 10 leaves 15,
        // so the account need not have held any money before.
        QCOMPARE(record("RECEIPT", std::nullopt, *usd, "40"), QString());
        QCOMPARE(record("PAYMENT", *usd, std::nullopt, "15"), QString());
        QCOMPARE(record("TRANSFER", *usd, *slsh, "10"), QString());
        // Home shows them at once (its refresh after a save).
        QStringList references;
        for (const QJsonObject &row : home->transactions())
            references << row.value("reference").toString();
        QVERIFY(references.contains(tag + "-RECEIPT"));
        QVERIFY(references.contains(tag + "-TRANSFER"));

        WalletTransactionsTab *txns = page->transactions();
        WalletTxnFilters filters;
        filters.search = tag;
        waitForTask(txns->applyFilters(filters));
        // The three movements share the tag at the start of their references, so one search finds
        // them all.
        QCOMPARE(txns->transactions().size(), 3);
        for (const QJsonObject &row : txns->transactions()) {
            if (row.value("txn_type").toString() != "TRANSFER") continue;
            // 10 USD at the server's rate, received in the conversion currency.
            const Decimal received = payments::amountOf(row.value("amount_to")).value_or(Decimal());
            // Rounded to whole units, as the conversion currency is shown without decimals. At a
            // rate of 8500 the 10 would arrive as 85,000.
            const Decimal expected = (Decimal::fromInt(10) * *home->currencies().rate).rounded(0);
            QCOMPARE(received.rounded(0).toText(), expected.toText());
        }

        WalletApproveTab *approvals = page->approvals();
        clock.advance(3000);
        // The deposit was made after the page had loaded its drafts, so the tick above is what
        // brings it into this list.
        QTRY_VERIFY(std::any_of(approvals->drafts().begin(), approvals->drafts().end(),
                                [&](const QJsonObject &row) {
                                    return row.value("reference").toString() == tag + "-RECEIPT";
                                }));
        QJsonObject draft;
        for (const QJsonObject &row : approvals->drafts())
            if (row.value("reference").toString() == tag + "-RECEIPT") draft = row;
        DialogResponder::set([](QDialog *dialog) { dialog->accept(); });
        waitForTask(approvals->approve(draft));
        // Found again by id and not by place, since the list may have changed order. No tick comes
        // in between, so the approved row is still there.
        bool verified = false;
        for (const QJsonObject &row : approvals->drafts())
            if (row.value("id") == draft.value("id"))
                verified = row.value("status").toString() == "APPROVED";
        QVERIFY(verified);

        // The server goes away for ten seconds and comes back: every tab recovers by itself.
        TcpRelay relay;
        // The relay stands in front of the running backend. The backend itself is never stopped,
        // so its data and sign-in outlast the outage.
        QVERIFY(relay.listen(quint16(QUrl(backend.url()).port())));
        ApiClient::setServerAddress(relay.url());
        // The page is opened anew after the address has changed, so that its requests go through
        // the relay from the start.
        delete page;
        page = openPage(clock);
        QVERIFY(page->home()->errorText().isEmpty());
        relay.goDown();
        click(findByName<TilloraButton>(page, "walletSeeAll"));
        QTRY_VERIFY(!page->home()->errorText().isEmpty());
        // Home was reloaded by the button. These two loads are started directly and waited for, so
        // both tabs have met the outage when their errors are read.
        waitForTask(page->transactions()->fetch(true));
        waitForTask(page->approvals()->bootstrap());
        QVERIFY(!page->transactions()->errorText().isEmpty());
        QVERIFY(!page->approvals()->errorText().isEmpty());
        // Real time and the manual clock move on together, a second each. Ticks fall due at 3, 6
        // and 9 seconds, so each tab polls three times against a dead address.
        for (int second = 0; second < 10; ++second) {
            QTest::qWait(1000);
            clock.advance(1000);
        }
        // The failed polls must not have wiped the error, which would leave an empty page without
        // a reason.
        QVERIFY(!page->home()->errorText().isEmpty());
        QVERIFY(relay.comeBack());
        // The clock stands 10 seconds after the page opened and the next tick is due at 12, so
        // this step covers exactly one more. That one poll has to bring the tabs back.
        clock.advance(3000);
        QTRY_VERIFY(page->home()->errorText().isEmpty());
        QTRY_VERIFY(page->transactions()->errorText().isEmpty());
        QTRY_VERIFY(page->approvals()->errorText().isEmpty());
        QVERIFY(!page->home()->accounts().isEmpty());
        QVERIFY(!page->transactions()->transactions().isEmpty());
        // Gone before the backend stops, so no poll is left running against a closed server.
        delete page;
        QVERIFY(backend.stop());
    }
};

MIRVANTO_TEST_MAIN(TestWallet)
#include "tst_wallet.moc"
