// Many rounds of random failures across offline sales, edits during pushes, sign-outs and
// sign-ins; at the end the server must hold every invoice exactly once with its last lines,
// and the queue must be empty.

#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/auth/auth_service.h"
#include "features/auth/session_hooks.h"
#include "platform/preferences_store.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "support/build_speed.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <random>

using namespace mirvanto;
using namespace mirvanto::test;
using Fault = SalesFakeBackend::Fault;

namespace {

constexpr int kRounds = 60;
// MIRVANTO_FAULT_SEED picks another sequence of faults (the default is fixed).
unsigned faultSeed()
{
    // An unset variable or a text that is not a number leaves ok false and gives the fixed seed;
    // "0" parses and counts as a seed of its own.
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("MIRVANTO_FAULT_SEED").toUInt(&ok);
    return ok ? seed : 20240501u;
}

// What the server must hold for one client id at the end. store() overwrites it at each save, so
// it describes the last saved version of the invoice.
struct Expected
{
    qint64 business = 0;
    QJsonArray items;
    QString note;
    double paid = 0;
};

// Reduces lines to sorted "product x quantity" texts, so that neither line order nor line ids
// matter in a comparison. Products 7 and 3 with quantities "2.000" and "1.000" give "3x1.000",
// "7x2.000". Equal lines stay as separate entries, so a line added twice shows up, and quantities
// are compared as text.
QStringList lineKeys(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        out << QStringLiteral("%1x%2")
                   .arg(item.value("product").toInt())
                   .arg(item.value("qty").toString());
    }
    out.sort();
    return out;
}

} // namespace

class TestSalesSyncFaults : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // Built on m_server and declared after it, so it is destroyed first.
    std::unique_ptr<SalesFakeBackend> m_backend;
    // Drives the choices made by the test itself. Some draws happen inside timers, so a seed
    // repeats the sequence of numbers but not exactly which step gets which number.
    std::mt19937 m_rng{faultSeed()};
    QMap<QString, Expected> m_expected;
    // The lines of each saved version by client id, printed when a check fails; no check depends
    // on it.
    QMap<QString, QStringList> m_history;
    QString m_refusing;
    qint64 m_business = 1;
    bool m_signedIn = false;
    // Sign-outs that were scheduled and whose following sign-in has not happened yet. A round may
    // not end before this is back at 0.
    int m_signInsDue = 0;
    // Goes out negated as the id of a new line (-1, -2, ...) and is never reset, so no two lines
    // made here share a local id.
    qint64 m_nextLocal = 1;
    int m_invoices = 0, m_edits = 0, m_staleEdits = 0, m_signOuts = 0, m_downRounds = 0;

    // Gives 0 to n - 1. A value of 0 for n would divide by zero, so callers that pass a list size
    // must know that the list is not empty.
    int roll(int n) { return int(m_rng() % unsigned(n)); }

    void signIn(qint64 business)
    {
        m_business = business;
        m_signedIn = true;
        ApiClient::setAuthToken(QStringLiteral("token-b%1").arg(business));
        PreferencesStore::setInt("business_id", business);
        // As a sign-in does: the session is the server's, even when it starts while the server
        // cannot be reached.
        PreferencesStore::setString("session_server", m_server.url());
        // Comes last, because the hooks start the sync, which needs the token and business of this
        // session to be in place.
        SessionHooks::notifySignedIn(business);
    }

    // Repeats the steps of a sign-out without the server: the hooks hear of it first, then the
    // token goes, then the preferences outside the kept keys, and last the wipe is announced.
    // Invoices not yet pushed must outlive all of this, or the final checks find them missing.
    void signOut()
    {
        ++m_signOuts;
        m_signedIn = false;
        SessionHooks::notifySignedOut();
        ApiClient::setAuthToken(std::nullopt);
        PreferencesStore::wipeExcept(AuthService::keptKeys());
        SessionHooks::notifyWipe();
    }

    // Saves an invoice to the queue and notes the same version as the expected result. Creation
    // and both kinds of edit go through here, so the queue and m_expected change together.
    void store(const QJsonObject &invoice)
    {
        const auto record = SalesOfflineStore::upsertPendingInvoice(invoice);
        QVERIFY(record);
        if (record->value("offline_business_id").toInteger() !=
            invoice.value("business").toInteger())
            qWarning() << "stamp differs" << invoice.value("offline_client_id").toString()
                       << record->value("offline_business_id").toInteger() << m_business
                       << PreferencesStore::getInt("business_id").value_or(-1)
                       << QJsonDocument(*record).toJson(QJsonDocument::Compact).left(600);
        Expected &e = m_expected[invoice.value("offline_client_id").toString()];
        // Taken from the stored record and not from the invoice passed in, since
        // pendingOfBusiness() selects by this stamp too.
        e.business = record->value("offline_business_id").toInteger();
        e.items = invoice.value("items").toArray();
        QStringList lines;
        for (const QJsonValue &v : e.items)
            lines << QStringLiteral("%1:%2x%3")
                         .arg(v.toObject().value("id").toInteger())
                         .arg(v.toObject().value("product").toInt())
                         .arg(v.toObject().value("qty").toString());
        m_history[invoice.value("offline_client_id").toString()] << lines.join(' ');
        e.note = invoice.value("note").toString();
        // The invoices made here carry exactly one payment, so the first entry is the whole
        // amount.
        e.paid = invoice.value("offline_payment_entries")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("amount_native")
                     .toDouble();
    }

    // Queues an invoice of one to three lines with products 1 to 6, quantities 1.000 to 5.000 and
    // one payment of 1 to 90. The small range of products makes two lines with the same product
    // likely.
    void createInvoice()
    {
        QJsonArray items;
        const int lines = 1 + roll(3);
        for (int i = 0; i < lines; ++i)
            items << productItem(-(m_nextLocal++), 1 + roll(6),
                                 QStringLiteral("%1.000").arg(1 + roll(5)));
        const QString clientId = SalesOfflineStore::newClientId();
        store(
            pendingInvoice(clientId, items, {paymentEntry(40, double(1 + roll(90)))}, m_business));
        ++m_invoices;
    }

    // Invoices of the other business stay in the queue after a switch, so they are filtered out
    // here; an edit must not touch them under the wrong session.
    QStringList pendingOfBusiness() const
    {
        QStringList out;
        for (const QJsonObject &invoice : SalesOfflineStore::pendingInvoices()) {
            if (invoice.value("offline_business_id").toInteger() == m_business)
                out << invoice.value("offline_client_id").toString();
        }
        return out;
    }

    // Makes one random change to a copy of the invoice and returns it; nothing is saved until the
    // caller passes it to store().
    QJsonObject edited(QJsonObject invoice)
    {
        QJsonArray items = invoice.value("items").toArray();
        switch (roll(5)) {
        case 0:
            items << productItem(-(m_nextLocal++), 1 + roll(6),
                                 QStringLiteral("%1.000").arg(1 + roll(5)));
            break;
        case 1:
            // The last line is never removed: with one line left the case falls through and
            // changes its quantity instead. This keeps items non-empty, which the roll over its
            // size in the next case relies on.
            if (items.size() > 1) {
                items.removeAt(roll(int(items.size())));
                break;
            }
            Q_FALLTHROUGH();
        case 2: {
            const int at = roll(int(items.size()));
            QJsonObject item = items.at(at).toObject();
            item.insert("qty", QStringLiteral("%1.000").arg(1 + roll(9)));
            item.remove("offline_line_payload");
            items.replace(at, item);
            break;
        }
        case 3:
            invoice.insert("note", QStringLiteral("edited %1").arg(m_rng()));
            break;
        default:
            invoice.insert("offline_payment_entries",
                           QJsonArray{paymentEntry(40, double(1 + roll(90)))});
        }
        // The array taken out above is a copy, so changed lines reach the invoice only through
        // this insert.
        invoice.insert("items", items);
        return invoice;
    }

    // Reads, changes and saves without returning to the event loop, so the edit builds on the
    // newest stored version. It also runs from timers that may fire after a sign-out or once the
    // queue is empty, and then does nothing.
    void editNow()
    {
        const QStringList ids = pendingOfBusiness();
        if (!m_signedIn || ids.isEmpty()) return;
        const QString id = ids.at(roll(int(ids.size())));
        store(edited(*SalesOfflineStore::pendingInvoice(id)));
        ++m_edits;
    }

    // An editor that read the invoice a moment ago and saves it now.
    void editStaleLater(int delayMs)
    {
        const QStringList ids = pendingOfBusiness();
        if (!m_signedIn || ids.isEmpty()) return;
        // The copy is taken and changed now but saved after the delay. By then a push may have
        // altered the queued invoice or finished it, and the save still brings the older copy
        // back. The expectation changes only at the save, so a dropped edit leaves no trace.
        const QJsonObject copy =
            edited(*SalesOfflineStore::pendingInvoice(ids.at(roll(int(ids.size())))));
        const qint64 business = m_business;
        QTimer::singleShot(delayMs, this, [this, copy, business] {
            // Skipped when signed out or in the other business at that moment. A sign-out followed
            // by a sign-in to the same business in between does not stop the save.
            if (!m_signedIn || m_business != business) return;
            store(copy);
            ++m_staleEdits;
        });
    }

    // Waits until neither a push nor a full run is active and returns false on timeout. Each short
    // wait runs the event loop, without which the sync could not move on.
    bool settle(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (SalesOfflineSync::isPushRunning() || SalesOfflineSync::isRunInProgress()) {
            if (t.elapsed() > scaledMs(timeoutMs)) return false;
            QTest::qWait(5);
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_refusing = refusingAddress();
    }
    void cleanupTestCase() { m_server.stop(); }

    void randomFaultsLoseAndDoubleNothing()
    {
        QElapsedTimer clock;
        clock.start();
        resetSales(m_server.url(), 1, 120);
        SessionHooks::resetForTests();
        AuthService::resetForTests();
        // Comes after the resets, so that the sync's hooks are in place for the first signIn().
        SalesOfflineSync::installSessionHooks();
        m_backend = std::make_unique<SalesFakeBackend>(m_server);
        m_backend->install();
        m_backend->setLateReplyMs(300);
        // These tokens must match the "token-b%1" text built in signIn(); the backend learns from
        // them which business a request belongs to.
        m_backend->setTokenBusiness("token-b1", 1);
        m_backend->setTokenBusiness("token-b2", 2);
        signIn(1);

        // The server has a generator of its own, so the number of requests does not shift the
        // draws from m_rng.
        std::mt19937 serverRng(faultSeed() + 1);
        std::atomic<int> faultPercent{0};
        m_backend->setFaultPlan([&serverRng, &faultPercent](const FakeRequest &) {
            // A draw of 0 to 99 below the percentage gives a fault: at 30 the draws 0 to 29 do,
            // and at 0 none can.
            if (int(serverRng() % 100) >= faultPercent.load()) return Fault::None;
            static const Fault kinds[] = {Fault::Error500, Fault::DropBefore, Fault::DropAfter,
                                          Fault::TimeoutAfter};
            return kinds[serverRng() % 4];
        });

        for (int round = 0; round < kRounds; ++round) {
            const bool down = roll(100) < 20;
            if (down) {
                ++m_downRounds;
                // For about one round in five the client is pointed at an address that refuses
                // connections, so its requests do not reach the fake server at all.
                ApiClient::setServerAddress(m_refusing);
            }
            faultPercent = roll(35);
            if (m_signedIn) {
                for (int i = roll(3); i > 0; --i)
                    createInvoice();
                for (int i = roll(2); i > 0; --i)
                    editNow();
            }

            if (m_signedIn) {
                // Started but not yet awaited, so the edits and the sign-out scheduled below can
                // fall in the middle of the push.
                auto push = SalesOfflineSync::syncPendingInvoices(m_business);
                for (int i = roll(3); i > 0; --i)
                    QTimer::singleShot(roll(40), this, [this] { editNow(); });
                if (roll(100) < 40) editStaleLater(5 + roll(40));
                if (roll(100) < 20) {
                    // Raised here and not in the timer; otherwise the wait at the end of the round
                    // could see 0 before the sign-out has even begun.
                    ++m_signInsDue;
                    QTimer::singleShot(roll(60), this, [this] {
                        signOut();
                        // In 70 of 100 cases the same business signs in again, otherwise the other
                        // one: 3 - 1 is 2 and 3 - 2 is 1.
                        const qint64 next = roll(100) < 70 ? m_business : 3 - m_business;
                        QTimer::singleShot(1 + roll(30), this, [this, next] {
                            signIn(next);
                            --m_signInsDue;
                        });
                    });
                }
                waitForTask(std::move(push), 30000);
            }
            // The latest edit is due 44 ms after scheduling (5 + 39), so this wait lets the edits
            // land in their own round. Sign-outs can take longer and are covered by the counter.
            QTest::qWait(50);
            QTRY_COMPARE(m_signInsDue, 0);
            QVERIFY2(settle(), "the sync did not come to rest");
            // Restored only after the sync has come to rest, so the whole round stays without a
            // server.
            if (down) ApiClient::setServerAddress(m_server.url());
            if (!m_signedIn) signIn(m_business);
        }

        // Quiet network: every business pushes what it has.
        faultPercent = 0;
        for (const qint64 business : {1, 2}) {
            signOut();
            signIn(business);
            // A pass may end with invoices left, so the push is repeated up to 20 times and stops
            // as soon as this business has none.
            for (int attempt = 0; attempt < 20 && !pendingOfBusiness().isEmpty(); ++attempt) {
                QVERIFY(settle());
                waitForTask(SalesOfflineSync::syncPendingInvoices(business), 30000);
            }
            QVERIFY(settle());
            for (const QString &id : pendingOfBusiness())
                qWarning() << "still pending"
                           << QJsonDocument(*SalesOfflineStore::pendingInvoice(id))
                                  .toJson(QJsonDocument::Compact)
                           << m_history.value(id);
            QVERIFY2(pendingOfBusiness().isEmpty(), qPrintable(pendingOfBusiness().join(", ")));
        }
        // Stops the retry timer before the results are read.
        SalesOfflineSync::stopAfterLogout();

        // Counts the queue of both businesses, unlike pendingOfBusiness().
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QVERIFY2(m_backend->violations().isEmpty(), qPrintable(m_backend->violations().join("; ")));
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
            const auto sales = m_backend->salesWithClientId(it.key());
            // A size of 0 means a lost invoice, and 2 or more a doubled one.
            QVERIFY2(sales.size() == 1, qPrintable(QStringLiteral("%1 is on the server %2 times")
                                                       .arg(it.key())
                                                       .arg(sales.size())));
            const QJsonObject sale = sales.first();
            // QCOMPARE leaves the method on failure, so the details are printed before it: the
            // saved versions, the server's lines and the logged requests for this sale and its
            // lines.
            if (lineKeys(sale.value("items").toArray()) != lineKeys(it->items)) {
                QSet<QString> paths{
                    QStringLiteral("/api/sales/%1/").arg(sale.value("id").toInt()),
                    QStringLiteral("/api/sales/%1/add_item/").arg(sale.value("id").toInt())};
                for (const QJsonValue &v : sale.value("items").toArray())
                    paths.insert(QStringLiteral("/api/sale-items/%1/")
                                     .arg(v.toObject().value("id").toInt()));
                qWarning() << "history" << m_history.value(it.key());
                for (const QJsonValue &v : sale.value("items").toArray())
                    qWarning() << "server line" << v.toObject().value("id").toInt()
                               << v.toObject().value("product").toInt()
                               << v.toObject().value("qty").toString();
                for (const QString &line : m_backend->log())
                    if (paths.contains(line.section(' ', 1, 1))) qWarning() << line;
            }
            QCOMPARE(lineKeys(sale.value("items").toArray()), lineKeys(it->items));
            QCOMPARE(sale.value("note").toString(), it->note);
            QCOMPARE(sale.value("business").toInteger(), it->business);
            QStringList payments;
            for (const QJsonValue &v : sale.value("payment_lines").toArray())
                payments << v.toObject().value("amount_native").toString();
            // Exactly one payment is allowed, compared as text with two decimals: 37 becomes
            // "37.00". A payment sent twice makes the list longer and fails.
            QCOMPARE(payments, QStringList{QString::number(it->paid, 'f', 2)});
        }
        // The loop found one sale for each expected invoice, so equal totals rule out further
        // sales under an unknown client id.
        QCOMPARE(m_backend->sales().size(), m_expected.size());

        int byKind[5] = {0, 0, 0, 0, 0};
        // The last word of a log line is read as the fault's number. Text that is no number counts
        // as 0, and the clamp keeps the index inside the five slots.
        for (const QString &line : m_backend->log())
            ++byKind[std::clamp(line.section(' ', -1).toInt(), 0, 4)];
        // Prints the seed, which can be set in MIRVANTO_FAULT_SEED to draw the same numbers again,
        // and shows how much the run really covered.
        qInfo("fault rounds (seed %u): %d rounds, %d invoices, %d edits (%d stale), %d sign-outs, "
              "%d rounds with the server refusing, %d injected server faults (%d answered 500, "
              "%d dropped before, %d dropped after applying, %d late after applying), %d drafts, "
              "%d repeated creates recognised by the server, "
              "%lld ms",
              faultSeed(), kRounds, m_invoices, m_edits, m_staleEdits, m_signOuts, m_downRounds,
              m_backend->faultsInjected(), byKind[int(Fault::Error500)],
              byKind[int(Fault::DropBefore)], byKind[int(Fault::DropAfter)],
              byKind[int(Fault::TimeoutAfter)], m_backend->createdDrafts(),
              m_backend->repeatCreates(), qint64(clock.elapsed()));
        SessionHooks::resetForTests();
        AuthService::resetForTests();
    }
};

MIRVANTO_TEST_MAIN(TestSalesSyncFaults)
#include "tst_sales_sync_faults.moc"
