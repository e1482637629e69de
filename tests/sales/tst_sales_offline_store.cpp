#include "core/network/http_failure.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_invoice_create_defaults.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "platform/preferences_store.h"
#include "platform/record_journal.h"
#include "sales/sales_test_support.h"
#include "support/file_size_limit.h"
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

using namespace mirvanto;

namespace {

QJsonObject invoice(const QString &clientId, const QString &note = {})
{
    return QJsonObject{{"offline_client_id", clientId}, {"note", note}, {"business", 1}};
}

QStringList clientIds()
{
    QStringList out;
    for (const QJsonObject &i : SalesOfflineStore::pendingInvoices())
        out << i.value("offline_client_id").toString();
    return out;
}

// A catalogue of `size` products, ids from 1.
QList<QJsonObject> catalogueOf(int size)
{
    QList<QJsonObject> rows;
    for (int id = 1; id <= size; ++id)
        rows.push_back(
            QJsonObject{{"id", id},
                        {"name", QStringLiteral("Product %1").arg(id)},
                        {"barcode", QStringLiteral("615%1").arg(id, 9, 10, QChar('0'))}});
    return rows;
}

// The CPU time this thread has used.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QJsonArray stored(const QString &key)
{
    return QJsonDocument::fromJson(PreferencesStore::getString(key).value_or("").toUtf8()).array();
}

} // namespace

class TestSalesOfflineStore : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::usePrivateStorage(); }

protected:
    void setUp() override {}

private Q_SLOTS:
    // ---- Ids and tests ----

    void localIds_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("local");
        QTest::newRow("-12") << QJsonValue(-12) << true;
        QTest::newRow("text with blanks") << QJsonValue(" -12 ") << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("no number") << QJsonValue("abc") << false;
        QTest::newRow("none") << QJsonValue() << false;
        QTest::newRow("positive") << QJsonValue(5) << false;
    }
    void localIds()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, local);
        QCOMPARE(SalesOfflineStore::isLocalId(value), local);
    }

    void idsAreUnique()
    {
        QSet<QString> clients;
        QSet<qint64> locals;
        for (int i = 0; i < 1000; ++i) {
            clients.insert(SalesOfflineStore::newClientId());
            locals.insert(SalesOfflineStore::newLocalId());
        }
        QCOMPARE(clients.size(), 1000);
        QCOMPARE(locals.size(), 1000);
        QVERIFY(SalesOfflineStore::newClientId().startsWith("offline-"));
        QVERIFY(SalesOfflineStore::newLocalId() < 0);
    }

    void offlineSale()
    {
        QVERIFY(!SalesOfflineStore::isOfflineSale(std::nullopt));
        QVERIFY(SalesOfflineStore::isOfflineSale(QJsonObject{{"status", " pending_sync "}}));
        QVERIFY(SalesOfflineStore::isOfflineSale(QJsonObject{{"offline_pending_sync", true}}));
        QVERIFY(!SalesOfflineStore::isOfflineSale(QJsonObject{{"offline_pending_sync", "true"}}));
    }

    void networkErrors_data()
    {
        using K = HttpFailure::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("network");
        QTest::newRow("refused") << int(K::ConnectionRefused) << 0 << true;
        QTest::newRow("unknown host") << int(K::HostNotFound) << 0 << true;
        QTest::newRow("dropped") << int(K::Connection) << 0 << true;
        QTest::newRow("time-out") << int(K::Timeout) << 0 << true;
        QTest::newRow("cancelled") << int(K::Cancelled) << 0 << false;
        QTest::newRow("500") << int(K::BadResponse) << 500 << false;
        QTest::newRow("bad data") << int(K::BadData) << 200 << false;
    }
    void networkErrors()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, network);
        const HttpFailure failure(HttpFailure::Kind(kind), "x", status);
        QCOMPARE(SalesOfflineStore::isNetworkError(failure), network);
        QCOMPARE(SalesOfflineStore::isNetworkError(std::make_exception_ptr(failure)), network);
        QVERIFY(!SalesOfflineStore::isNetworkError(UserFacingError("offline")));
    }

    // ---- Pending invoices ----

    // Invoices made offline within one second still get numbers of their own.
    void offlineNumbersAreNeverShared()
    {
        QStringList numbers;
        for (int i = 0; i < 3; ++i) {
            const QString number = SalesOfflineStore::newOfflineInvoiceNumber();
            QVERIFY2(number.startsWith(QStringLiteral("OFF-")), qPrintable(number));
            QVERIFY2(!numbers.contains(number), qPrintable(number));
            numbers << number;
            QJsonObject stored = invoice(QStringLiteral("offline-n%1").arg(i));
            stored.insert(QStringLiteral("invoice_no"), number);
            QVERIFY(SalesOfflineStore::upsertPendingInvoice(stored));
        }
    }

    void upsertKeepsOrderAndPlace()
    {
        QVERIFY(!SalesOfflineStore::upsertPendingInvoice(invoice("   ")));
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        SalesOfflineStore::upsertPendingInvoice(invoice("offline-1", "a"));
        SalesOfflineStore::upsertPendingInvoice(invoice("offline-2"));
        SalesOfflineStore::upsertPendingInvoice(invoice(" offline-1 ", "b"));
        QCOMPARE(clientIds(), (QStringList{"offline-1", "offline-2"}));
        const auto first = SalesOfflineStore::pendingInvoices().first();
        QCOMPARE(first.value("note").toString(), QStringLiteral("b"));
        QCOMPARE(first.value("status").toString(), QStringLiteral("PENDING_SYNC"));
        QCOMPARE(first.value("offline_pending_sync").toBool(), true);
        QVERIFY(!first.value("offline_updated_at").toString().isEmpty());

        // A fresh read from the preferences store gives the same queue.
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), (QStringList{"offline-1", "offline-2"}));
        SalesOfflineStore::removePendingInvoice("offline-1");
        QCOMPARE(clientIds(), (QStringList{"offline-2"}));
    }

    void stampMovesOnEveryWrite()
    {
        QString last;
        for (int i = 0; i < 20; ++i) {
            const auto record = SalesOfflineStore::upsertPendingInvoice(invoice("offline-1"));
            const QString stamp = record->value("offline_updated_at").toString();
            QVERIFY2(stamp > last, qPrintable(stamp));
            last = stamp;
        }
        QVERIFY(!SalesOfflineStore::removePendingInvoiceIfUnchanged("offline-1", "old"));
        QVERIFY(SalesOfflineStore::removePendingInvoiceIfUnchanged("offline-1", last));
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // A copy read before a push must not wipe what the push saved.
    void staleCopyKeepsServerIds()
    {
        const QJsonObject item{{"id", -5}, {"product", 7}};
        QJsonObject editorCopy = invoice("offline-1");
        editorCopy.insert("items", QJsonArray{item});
        SalesOfflineStore::upsertPendingInvoice(editorCopy);
        SalesOfflineStore::patchPendingInvoice("offline-1", [](QJsonObject &i) {
            i.insert("offline_server_sale_id", 101);
            i.insert("offline_item_server_ids", QJsonObject{{"-5", 1001}});
            QJsonObject pushed{{"id", -5}, {"product", 7}, {"offline_server_item_id", 1001}};
            i.insert("items", QJsonArray{pushed});
        });
        SalesOfflineStore::markSyncError("offline-1", "Exception: boom");

        editorCopy.insert("items", QJsonArray{item, QJsonObject{{"id", -6}, {"product", 8}}});
        const auto record = *SalesOfflineStore::upsertPendingInvoice(editorCopy);
        QCOMPARE(record.value("offline_server_sale_id").toInt(), 101);
        QCOMPARE(record.value("offline_item_server_ids").toObject().value("-5").toInt(), 1001);
        const QJsonArray items = record.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("offline_server_item_id").toInt(), 1001);
        QVERIFY(!items.at(1).toObject().contains("offline_server_item_id"));
        QCOMPARE(record.value("offline_sync_error").toString(), QStringLiteral("Exception: boom"));
        QCOMPARE(record.value("offline_business_id").toInt(), 1);
    }

    // An editor that still held a pushed invoice writes it again: it comes back knowing its
    // server sale and lines, so the next push updates them instead of making new ones.
    void rewriteAfterPushKeepsServerIds()
    {
        QJsonObject copy = invoice("offline-1");
        copy.insert("items", QJsonArray{QJsonObject{{"id", -5}, {"product", 7}}});
        SalesOfflineStore::upsertPendingInvoice(copy);
        SalesOfflineStore::patchPendingInvoice("offline-1", [](QJsonObject &i) {
            i.insert("offline_server_sale_id", 101);
            i.insert("items", QJsonArray{QJsonObject{
                                  {"id", -5}, {"product", 7}, {"offline_server_item_id", 1001}}});
        });
        SalesOfflineStore::removePendingInvoice("offline-1");
        SalesOfflineStore::removePendingInvoice("offline-unknown");
        SalesOfflineStore::resetForTests();

        const auto again = *SalesOfflineStore::upsertPendingInvoice(copy);
        QCOMPARE(again.value("offline_server_sale_id").toInt(), 101);
        QCOMPARE(again.value("offline_item_server_ids").toObject().value("-5").toInt(), 1001);
        QVERIFY(!SalesOfflineStore::upsertPendingInvoice(invoice("offline-2"))
                     ->contains("offline_server_sale_id"));
    }

    void patchDoesNotMoveTheStamp()
    {
        const auto record = SalesOfflineStore::upsertPendingInvoice(invoice("offline-1"));
        QVERIFY(SalesOfflineStore::patchPendingInvoice(
            "offline-1", [](QJsonObject &i) { i.insert("offline_server_sale_id", 3); }));
        QCOMPARE(SalesOfflineStore::pendingInvoice("offline-1")->value("offline_updated_at"),
                 record->value("offline_updated_at"));
        QVERIFY(!SalesOfflineStore::patchPendingInvoice("offline-9", [](QJsonObject &) {}));
    }

    void markSyncErrorOfUnknownWritesNothing()
    {
        SalesOfflineStore::upsertPendingInvoice(invoice("offline-1"));
        const auto before = PreferencesStore::keys();
        const qint64 size = QFileInfo(SalesOfflineStore::queueFilePath()).size();
        SalesOfflineStore::markSyncError("offline-9", UserFacingError("x"));
        QCOMPARE(PreferencesStore::keys(), before);
        QCOMPARE(QFileInfo(SalesOfflineStore::queueFilePath()).size(), size);
        SalesOfflineStore::markSyncError("offline-1",
                                         UserFacingError("Warehouse is required before syncing."));
        QCOMPARE(
            SalesOfflineStore::pendingInvoice("offline-1")->value("offline_sync_error").toString(),
            QStringLiteral("Exception: Warehouse is required before syncing."));
    }

    // A queue kept by an earlier version: an index with one key per invoice (long records in
    // files of their own, short ones in the INI file), a record the index missed, the older
    // one-list form and the list of pushed invoices. All of it is moved, in order, once.
    void earlierQueueIsMovedOnce()
    {
        const QString longNote(3000, QLatin1Char('x'));
        const auto set = [](const QString &key, const QJsonValue &value) {
            PreferencesStore::setString(
                key, value.isArray() ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson())
                                     : QString::fromUtf8(QJsonDocument(value.toObject()).toJson()));
        };
        set("sales:offline:pending_index:v1",
            QJsonArray{"offline-1", " offline-2 ", "offline-1", "offline-gone", "offline-bad"});
        set("sales:offline:pending_invoice:offline-1:v1", invoice("offline-1", longNote));
        set("sales:offline:pending_invoice:offline-2:v1", invoice("offline-2"));
        PreferencesStore::setString("sales:offline:pending_invoice:offline-bad:v1",
                                    "{\"offline_client_id\": \"offline-b");
        set("sales:offline:pending_invoice:offline~203:v1", invoice("offline 3"));
        set("sales:offline:pending_invoices:v1",
            QJsonArray{invoice("offline-2", "older"), invoice("offline-4"), invoice("")});
        set("sales:offline:pending_pushed:v1",
            QJsonArray{QJsonObject{{"offline_client_id", "offline-9"},
                                   {"offline_server_sale_id", 77},
                                   {"offline_item_server_ids", QJsonObject{{"-5", 1001}}}}});
        PreferencesStore::sync();
        SalesOfflineStore::resetForTests();

        const QStringList moved{"offline-1", "offline-2", "offline-bad",
                                "offline 3", "offline-4", ""};
        QCOMPARE(clientIds(), moved);
        QCOMPARE(SalesOfflineStore::pendingInvoice("offline-1")->value("note").toString(),
                 longNote);
        QCOMPARE(SalesOfflineStore::pendingInvoice("offline-2")->value("note").toString(),
                 QString());
        QVERIFY(SalesOfflineStore::isDamaged(*SalesOfflineStore::pendingInvoice("offline-bad")));
        QVERIFY(SalesOfflineStore::pendingInvoice("~unnamed-1"));
        QVERIFY(PreferencesStore::keys().filter("sales:offline:pending_").isEmpty());
        const QDir folder = QFileInfo(SalesOfflineStore::queueFilePath()).dir();
        QCOMPARE(folder.entryList({"*.txt"}, QDir::Files), QStringList());
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), moved);

        // What the server holds for a pushed invoice came along.
        const auto again = SalesOfflineStore::upsertPendingInvoice(invoice("offline-9"));
        QCOMPARE(again->value("offline_server_sale_id").toInt(), 77);
        QCOMPARE(again->value("offline_item_server_ids").toObject().value("-5").toInt(), 1001);

        // A move cut short before the old keys went: the queue's own copies win, none doubled.
        set("sales:offline:pending_index:v1", QJsonArray{"offline-1"});
        set("sales:offline:pending_invoice:offline-1:v1", invoice("offline-1", "stale"));
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), moved + QStringList{"offline-9"});
        QCOMPARE(SalesOfflineStore::pendingInvoice("offline-1")->value("note").toString(),
                 longNote);
        QVERIFY(PreferencesStore::keys().filter("sales:offline:pending_").isEmpty());
    }

    // The queue's file after a crash in a write, or with bytes changed on disk: every invoice
    // but the one in the bad record is read, and the queue goes on working.
    //
    // A damaged record may have held an invoice: the user is told, with where the copy of the
    // file is kept, at this start and the next ones while the copy is there. A write cut short
    // was never confirmed to anyone, and is not told.
    void damagedQueueFileKeepsTheRest_data()
    {
        QTest::addColumn<bool>("torn");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("last write cut short") << true << QStringList{"offline-1", "offline-2"};
        QTest::newRow("middle record damaged") << false << QStringList{"offline-1", "offline-3"};
    }
    void damagedQueueFileKeepsTheRest()
    {
        QFETCH(bool, torn);
        QFETCH(QStringList, kept);
        for (const QString &name :
             QDir(QFileInfo(SalesOfflineStore::queueFilePath()).absolutePath())
                 .entryList(
                     {QFileInfo(SalesOfflineStore::queueFilePath()).fileName() + ".damaged-*"}))
            QFile::remove(QFileInfo(SalesOfflineStore::queueFilePath()).absolutePath() + "/" +
                          name);
        for (const char *id : {"offline-1", "offline-2", "offline-3"})
            QVERIFY(SalesOfflineStore::upsertPendingInvoice(invoice(id)));
        QFile file(SalesOfflineStore::queueFilePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (torn) {
            // The records end where the zeros of the room made ahead begin.
            while (bytes.endsWith('\0'))
                bytes.chop(1);
            bytes.chop(10);
        } else {
            const qsizetype at = bytes.indexOf("invoice:offline-2") + 40;
            bytes[at] = char(bytes.at(at) ^ 0x20);
        }
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), kept);
        const QString told = SalesOfflineStore::unreadableNotice();
        QCOMPARE(told.isEmpty(), torn);
        QStringList copies;
        if (!torn) {
            const QFileInfo queue(SalesOfflineStore::queueFilePath());
            for (const QString &name :
                 QDir(queue.absolutePath()).entryList({queue.fileName() + ".damaged-*"}))
                copies << queue.absolutePath() + "/" + name;
            QCOMPARE(copies.size(), 1);
            QVERIFY2(told.contains(copies.first()), qPrintable(told));
            QVERIFY(SalesOfflineStore::queueNotices(1).contains(told));
        }
        QVERIFY(SalesOfflineStore::upsertPendingInvoice(invoice("offline-4")));
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), kept + QStringList{"offline-4"});
        QCOMPARE(SalesOfflineStore::unreadableNotice(), told);

        // The copy moved away by the user: nothing more to tell.
        for (const QString &copy : std::as_const(copies))
            QVERIFY(QFile::remove(copy));
        QVERIFY(SalesOfflineStore::unreadableNotice().isEmpty());
    }

    // A queue as the previous form wrote it (no form named, invoices that name no server) is
    // read and sent to the server in use, and written on in the current form.
    void queueOfTheFirstFormIsRead()
    {
        {
            RecordJournal earlier(SalesOfflineStore::queueFilePath());
            QVERIFY(earlier.put("invoice:offline-1",
                                R"({"offline_client_id":"offline-1","offline_pending_sync":true,)"
                                R"("status":"PENDING_SYNC","business":1,"note":"kept",)"
                                R"("offline_business_id":1,"offline_user_id":7,)"
                                R"("offline_updated_at":"2026-12-01T10:00:00.000"})"));
            QVERIFY(earlier.put("pushed:offline-0",
                                R"({"offline_client_id":"offline-0","offline_server_sale_id":9})"));
        }
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), QStringList{"offline-1"});
        const auto read = SalesOfflineStore::pendingInvoice("offline-1");
        QCOMPARE(read->value("note").toString(), QStringLiteral("kept"));
        QVERIFY(SalesOfflineStore::isForThisServer(*read));
        QVERIFY(SalesOfflineStore::queueNotices(1).isEmpty());

        QVERIFY(SalesOfflineStore::upsertPendingInvoice(invoice("offline-2")));
        RecordJournal now(SalesOfflineStore::queueFilePath());
        QVERIFY(now.load());
        QCOMPARE(now.value("format"), std::optional<QByteArray>("2"));
        QVERIFY(now.contains("pushed:offline-0"));
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), (QStringList{"offline-1", "offline-2"}));
        QCOMPARE(SalesOfflineStore::invoiceServer(*SalesOfflineStore::pendingInvoice("offline-2")),
                 SalesOfflineStore::serverIdentity());
    }

    // A queue a newer version wrote (a later form of its entries, or of the file itself) is
    // left exactly as it is and named: nothing of it is shown, sent or written over.
    void queueOfANewerFormIsLeftAlone_data()
    {
        QTest::addColumn<bool>("newerFile");
        QTest::newRow("later form of the entries") << false;
        QTest::newRow("later form of the file") << true;
    }
    void queueOfANewerFormIsLeftAlone()
    {
        QFETCH(bool, newerFile);
        const QString path = SalesOfflineStore::queueFilePath();
        {
            RecordJournal later(path);
            QVERIFY(later.put("format", "3"));
            QVERIFY(later.put("invoice:offline-1", R"({"offline_client_id":"offline-1"})"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (newerFile) {
            bytes[7] = '\x02';
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        file.close();

        SalesOfflineStore::resetForTests();
        QVERIFY(SalesOfflineStore::isNewerFormat());
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QVERIFY(!SalesOfflineStore::upsertPendingInvoice(invoice("offline-2")));
        SalesOfflineStore::removePendingInvoice("offline-1");
        const QStringList notes = SalesOfflineStore::queueNotices(1);
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(path), qPrintable(notes.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QVERIFY(QFile::remove(path));
    }

    // A working day of invoices made, changed, pushed and removed, the file rewritten on the
    // way: a start afterwards reads the very same queue.
    void reopenAfterManyChangesGivesTheSameQueue()
    {
        QRandomGenerator random(3);
        for (int step = 0; step < 600; ++step) {
            const QString id = QStringLiteral("offline-%1").arg(random.bounded(40));
            switch (random.bounded(5)) {
            case 0:
                SalesOfflineStore::removePendingInvoice(id);
                break;
            case 1:
                SalesOfflineStore::patchPendingInvoice(
                    id, [&](QJsonObject &i) { i.insert("offline_server_sale_id", step + 1); });
                break;
            case 2:
                SalesOfflineStore::markSyncError(id, QStringLiteral("failure %1").arg(step));
                break;
            default:
                SalesOfflineStore::upsertPendingInvoice(
                    invoice(id, QString(random.bounded(100, 2000), QLatin1Char('n'))));
            }
        }
        const auto before = SalesOfflineStore::pendingInvoices();
        QVERIFY(before.size() > 10);
        // Well under the 700 kB written: rewritten when the dead records outweighed the live.
        QVERIFY(QFileInfo(SalesOfflineStore::queueFilePath()).size() < 360 * 1024);
        SalesOfflineStore::resetForTests();
        QCOMPARE(SalesOfflineStore::pendingInvoices(), before);
    }

    // A queue that cannot be written refuses the change and says so: nothing is kept in
    // memory that is not on disk.
    void unwritableQueueRefusesChanges()
    {
        QVERIFY(QDir().mkpath(SalesOfflineStore::queueFilePath()));
        QVERIFY(!SalesOfflineStore::upsertPendingInvoice(invoice("offline-1")));
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // The disk fills up as an invoice is kept: the answer and the queue agree, now and after a
    // restart. Kept, it is queued once; refused, nothing of it is queued, and once there is
    // room again keeping it once more gives one invoice.
    void fullDiskAgreesWithTheQueue_data()
    {
        QTest::addColumn<qint64>("spare");
        QTest::newRow("room for the invoice alone") << qint64(64 * 1024);
        QTest::newRow("no room for the invoice") << qint64(0);
    }
    void fullDiskAgreesWithTheQueue()
    {
        QFETCH(qint64, spare);
        QVERIFY(SalesOfflineStore::upsertPendingInvoice(invoice("offline-1")));
        // Larger than the room the queue's file keeps ahead: writing it grows the file.
        const QJsonObject big = invoice("offline-2", QString(300 * 1024, QChar('n')));
        const qint64 size = QFileInfo(SalesOfflineStore::queueFilePath()).size();
        std::optional<QJsonObject> kept;
        {
            const test::FileSizeLimit full(size + spare);
            QVERIFY(full.isSet());
            kept = SalesOfflineStore::upsertPendingInvoice(big);
        }
        const QStringList expected =
            kept ? QStringList{"offline-1", "offline-2"} : QStringList{"offline-1"};
        QCOMPARE(clientIds(), expected);
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), expected);
        QCOMPARE(bool(kept), spare > 0);

        QVERIFY(SalesOfflineStore::upsertPendingInvoice(big));
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), (QStringList{"offline-1", "offline-2"}));
    }

    // An invoice that another running copy of the program adds (here in the same clock tick,
    // so the file's time does not tell) is in the queue this one shows after its next write.
    void invoicesOfAnotherCopyStayInView()
    {
        QVERIFY(SalesOfflineStore::upsertPendingInvoice(invoice("offline-1")));
        const QByteArray path = QFile::encodeName(SalesOfflineStore::queueFilePath());
        struct stat before
        {
        };
        QCOMPARE(::stat(path.constData(), &before), 0);
        RecordJournal other(SalesOfflineStore::queueFilePath());
        QVERIFY(other.load());
        QVERIFY(other.put("invoice:offline-2",
                          QJsonDocument(invoice("offline-2")).toJson(QJsonDocument::Compact)));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

        QVERIFY(SalesOfflineStore::upsertPendingInvoice(invoice("offline-3")));
        const QStringList all{"offline-1", "offline-2", "offline-3"};
        QCOMPARE(clientIds(), all);
        SalesOfflineStore::resetForTests();
        QCOMPARE(clientIds(), all);
    }

    void queueFollowsAnOutsideWipe()
    {
        SalesOfflineStore::upsertPendingInvoice(invoice("offline-1"));
        PreferencesStore::resetForTests();
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // ---- Caches ----

    void openSessionNone()
    {
        SalesOfflineStore::cacheOpenSession(QJsonObject{{"id", 4}});
        QCOMPARE(SalesOfflineStore::loadOpenSession()->value("id").toInt(), 4);
        SalesOfflineStore::cacheOpenSession(std::nullopt);
        QVERIFY(!SalesOfflineStore::loadOpenSession());
        QCOMPARE(PreferencesStore::getString("sales:offline:open_session:v1").value(),
                 QStringLiteral("{}"));
    }

    void customersReplaceAndMerge()
    {
        SalesOfflineStore::cacheCustomers({QJsonObject{{"id", 1}, {"name", "Amina"}}}, 7, true);
        SalesOfflineStore::cacheCustomers({}, 7, false);
        QCOMPARE(SalesOfflineStore::loadCustomers(7).size(), 1);
        SalesOfflineStore::cacheCustomers({QJsonObject{{"id", 2}, {"name", "Bile"}}}, 7, false);
        QCOMPARE(SalesOfflineStore::loadCustomers(7, "bil").size(), 1);
        QCOMPARE(SalesOfflineStore::loadCustomers(7).size(), 2);
        SalesOfflineStore::cacheCustomers({}, 7, true);
        QCOMPARE(stored("sales:offline:customers:business:7:v1").size(), 0);
        QVERIFY(PreferencesStore::contains("sales:offline:customers:business:7:v1"));
        SalesOfflineStore::cacheCustomers({QJsonObject{{"id", 3}}}, std::nullopt, true);
        QCOMPARE(stored("sales:offline:customers:v1").size(), 1);
    }

    void mergeOverlaysAndAppends()
    {
        // A row without a product id is no product: it is left out.
        SalesOfflineStore::cacheProducts(true, true,
                                         {QJsonObject{{"id", 5}, {"name", "A"}, {"price", 1}},
                                          QJsonObject{{"name", "loose"}},
                                          QJsonObject{{"id", 6}, {"name", "B"}}});
        SalesOfflineStore::cacheProducts(
            true, false,
            {QJsonObject{{"id", 5}, {"price", 2}}, QJsonObject{{"id", 7}, {"name", "C"}}});
        const auto rows = SalesOfflineStore::loadProducts(true);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), (QJsonObject{{"id", 5}, {"name", "A"}, {"price", 2}}));
        QCOMPARE(rows.at(2).value("name").toString(), QStringLiteral("C"));
    }

    // Each scan merges the product it found into the warehouse's cached catalogue. Merge after
    // merge the list stays right (a known row takes the new fields, a new one goes last, also
    // once the list was stored and read back), and one merge into thousands of rows takes
    // about as long as into a few: it once keyed every cached row at each scan.
    void scansMergeIntoALargeCatalogue()
    {
        // A scan of a product already cached (odd rounds) or a new one (even rounds).
        const auto scanned = [](int size, int round) {
            const int id = round % 2 ? round : size + round;
            return QJsonObject{{"id", id}, {"qty", QString::number(round)}};
        };
        // The fastest of three bursts of 20 scans, so a busy machine does not decide.
        const auto timeScans = [&](int size, qint64 warehouse) {
            SalesOfflineStore::cacheProducts(false, true, catalogueOf(size), warehouse);
            qint64 best = std::numeric_limits<qint64>::max();
            for (int burst = 0; burst < 3; ++burst) {
                QElapsedTimer clock;
                clock.start();
                for (int round = 1; round <= 20; ++round)
                    SalesOfflineStore::cacheProducts(
                        false, false, {scanned(size, 20 * burst + round)}, warehouse);
                best = std::min(best, clock.nsecsElapsed());
            }
            return best;
        };
        // What any change to a list of that size costs at least: its copy.
        qsizetype copied = 0;
        const auto timeCopies = [&](int size) {
            const QList<QJsonObject> rows = catalogueOf(size);
            qint64 best = std::numeric_limits<qint64>::max();
            for (int burst = 0; burst < 3; ++burst) {
                QElapsedTimer clock;
                clock.start();
                for (int round = 1; round <= 20; ++round) {
                    QList<QJsonObject> copy = rows;
                    copy[round] = scanned(size, round);
                    copied += copy.size();
                }
                best = std::min(best, clock.nsecsElapsed());
            }
            return best;
        };
        const qint64 few = timeScans(50, 4);
        const qint64 many = timeScans(5000, 5);
        const qint64 copies = timeCopies(5000);
        QCOMPARE(copied, 3 * 20 * 5000);
        QVERIFY2(many < 5 * (few + copies),
                 qPrintable(QStringLiteral("%1 µs against %2 µs and %3 µs")
                                .arg(many / 1000)
                                .arg(few / 1000)
                                .arg(copies / 1000)));

        const auto check = [](const QList<QJsonObject> &rows, int rounds) {
            QCOMPARE(rows.size(), 5000 + rounds / 2);
            QCOMPARE(
                rows.at(2),
                (QJsonObject{
                    {"id", 3}, {"name", "Product 3"}, {"barcode", "615000000003"}, {"qty", "3"}}));
            QCOMPARE(rows.at(5000), (QJsonObject{{"id", 5002}, {"qty", "2"}}));
            QCOMPARE(rows.last(),
                     (QJsonObject{{"id", 5000 + rounds}, {"qty", QString::number(rounds)}}));
        };
        check(SalesOfflineStore::loadProducts(false, {}, 5), 60);
        // Stored and read back: the next merges start from the stored list.
        SalesOfflineStore::storeCachedProducts();
        SalesOfflineStore::resetForTests();
        for (int round = 61; round <= 62; ++round)
            SalesOfflineStore::cacheProducts(false, false, {scanned(5000, round)}, 5);
        check(SalesOfflineStore::loadProducts(false, {}, 5), 62);
    }

    // The timed store of a catalogue of thousands that a scan merged into makes the list's text
    // on another thread: no event of the window's thread takes the time it takes.
    void theTimedStoreWritesAListOutOffTheWindowsThread()
    {
        const QString key = QStringLiteral("sales:offline:products:6:warehouse:v1");
        const QList<QJsonObject> rows = catalogueOf(5000);
        SalesOfflineStore::cacheProducts(false, true, rows, 6);
        SalesOfflineStore::storeCachedProducts();
        const qsizetype before = PreferencesStore::getString(key).value_or(QString()).size();
        qint64 encoding = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            QJsonArray array;
            for (const QJsonObject &row : rows)
                array.push_back(row);
            const qint64 start = threadCpuNs();
            const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
            encoding = std::min(encoding, threadCpuNs() - start);
            QVERIFY(text.size() > 5000);
        }

        SalesOfflineStore::setProductCacheStoreDelayForTests(0);
        SalesOfflineStore::cacheProducts(false, false, {QJsonObject{{"id", 5001}}}, 6);
        qint64 longest = 0;
        QElapsedTimer clock;
        clock.start();
        while (PreferencesStore::getString(key).value_or(QString()).size() <= before &&
               clock.elapsed() < 10000) {
            const qint64 start = threadCpuNs();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, threadCpuNs() - start);
        }
        QCOMPARE(stored(key).size(), 5001);
        // The list's text made on the window's thread would take all of an encoding there; what
        // is left there (handing the finished text to its file) took half of one on a loaded
        // machine, so the bound is the encoding itself.
        QVERIFY2(
            longest < encoding,
            qPrintable(
                QStringLiteral("%1 µs against %2 µs").arg(longest / 1000).arg(encoding / 1000)));
        QCOMPARE(SalesOfflineStore::loadProducts(false, {}, 6).size(), 5001);
        SalesOfflineStore::setProductCacheStoreDelayForTests(-1);
    }

    // A stored product list is read back as it was stored, without its file: a scan merges into
    // the list its last store wrote. A write of the key through the store is seen.
    void aStoredListIsNotReadBackFromItsFile()
    {
        const QString key = QStringLiteral("sales:offline:products:4:warehouse:v1");
        SalesOfflineStore::cacheProducts(false, true, catalogueOf(200), 4);
        SalesOfflineStore::storeCachedProducts();
        QCOMPARE(stored(key).size(), 200);
        const QDir folder = QFileInfo(PreferencesStore::journalPath(QStringLiteral("x"))).dir();
        const QString file = folder.filePath(QString::fromLatin1(QUrl::toPercentEncoding(key)) +
                                             QStringLiteral(".txt"));
        // Gone behind the store's back: only a read of the file would notice.
        QVERIFY(QFile::remove(file));
        QCOMPARE(SalesOfflineStore::loadProducts(false, {}, 4).size(), 200);
        SalesOfflineStore::cacheProducts(false, false, {QJsonObject{{"id", 201}}}, 4);
        QCOMPARE(SalesOfflineStore::loadProducts(false, {}, 4).size(), 201);

        SalesOfflineStore::storeCachedProducts();
        PreferencesStore::setString(key, QStringLiteral("[{\"id\":7,\"name\":\"n\"}]"));
        const QList<QJsonObject> rows = SalesOfflineStore::loadProducts(false, {}, 4);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toInt(), 7);
    }

    // The product caches reach the preferences a moment after a burst of writes, the latest
    // text of each key, and read back as cached meanwhile; a session's end drops what is not
    // stored yet.
    void productCachesAreStoredAfterTheBurst()
    {
        SalesOfflineStore::setProductCacheStoreDelayForTests(50);
        const QString listKey = QStringLiteral("sales:offline:products:3:warehouse:v1");
        const QString detailKey = QStringLiteral("sales:offline:product_detail:7:v1");
        SalesOfflineStore::cacheProducts(false, true, {QJsonObject{{"id", 5}, {"name", "A"}}}, 3);
        SalesOfflineStore::cacheProducts(false, false, {QJsonObject{{"id", 7}, {"name", "B"}}}, 3);
        SalesOfflineStore::cacheProductDetail(7, QJsonObject{{"id", 7}, {"sku", "old"}});
        SalesOfflineStore::cacheProductDetail(7, QJsonObject{{"id", 7}, {"sku", "new"}});
        QVERIFY(!PreferencesStore::contains(listKey));
        QVERIFY(!PreferencesStore::contains(detailKey));
        QCOMPARE(SalesOfflineStore::loadProducts(false, {}, 3).size(), 2);
        QCOMPARE(SalesOfflineStore::loadProductDetail(7)->value("sku"), QJsonValue("new"));

        QTRY_COMPARE(stored(listKey).size(), 2);
        QCOMPARE(stored(listKey), (QJsonArray{QJsonObject{{"id", 5}, {"name", "A"}},
                                              QJsonObject{{"id", 7}, {"name", "B"}}}));
        QCOMPARE(PreferencesStore::getString(detailKey).value_or(QString()),
                 QStringLiteral("{\"id\":7,\"sku\":\"new\"}"));
        // Read back as a new run reads them.
        PreferencesStore::reopenForTests();
        SalesOfflineStore::resetForTests();
        QCOMPARE(SalesOfflineStore::loadProducts(false, {}, 3).size(), 2);
        QCOMPARE(SalesOfflineStore::loadProductDetail(7)->value("sku"), QJsonValue("new"));

        // Stored at once on request (the application's quit does this).
        SalesOfflineStore::cacheProductDetail(8, QJsonObject{{"id", 8}});
        SalesOfflineStore::storeCachedProducts();
        QVERIFY(PreferencesStore::contains(QStringLiteral("sales:offline:product_detail:8:v1")));

        // A session's end: what was not stored goes with it.
        SalesOfflineStore::setProductCacheStoreDelayForTests(0);
        SalesOfflineStore::cacheProductDetail(9, QJsonObject{{"id", 9}});
        SalesOfflineStore::onSessionEnded();
        QVERIFY(!SalesOfflineStore::loadProductDetail(9));
        QTest::qWait(20);
        QVERIFY(!PreferencesStore::contains(QStringLiteral("sales:offline:product_detail:9:v1")));
        QVERIFY(SalesOfflineStore::loadProductDetail(8));
    }

    void productsLookupOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("own") << "sales:offline:products:3:warehouse:v1";
        QTest::newRow("warehouse's whole catalogue") << "sales:offline:products:3:all:v1";
        QTest::newRow("whole catalogue") << "sales:offline:products:all:all:v1";
        QTest::newRow("all warehouses' stock") << "sales:offline:products:all:warehouse:v1";
    }
    void productsLookupOrder()
    {
        QFETCH(QString, key);
        const QStringList keys{
            "sales:offline:products:3:warehouse:v1", "sales:offline:products:3:all:v1",
            "sales:offline:products:all:all:v1", "sales:offline:products:all:warehouse:v1"};
        // Everything from `key` on is filled; the first filled one must answer.
        for (qsizetype i = keys.indexOf(key); i < keys.size(); ++i) {
            PreferencesStore::setString(keys[i],
                                        QStringLiteral("[{\"id\":%1,\"name\":\"n\"}]").arg(i));
        }
        const auto rows = SalesOfflineStore::loadProducts(false, {}, 3);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toInt(), int(keys.indexOf(key)));
    }

    void nextNumberFallsBackToDefault()
    {
        SalesOfflineStore::cacheNextInvoiceNumber(std::nullopt, " INV-9 ");
        QCOMPARE(SalesOfflineStore::loadNextInvoiceNumber(7).value(), QStringLiteral("INV-9"));
        PreferencesStore::setString("sales:offline:next_invoice_no:v1",
                                    "{\"business:7\":\"  \",\"default\":\"INV-9\"}");
        QCOMPARE(SalesOfflineStore::loadNextInvoiceNumber(7).value(), QStringLiteral("INV-9"));
        SalesOfflineStore::cacheNextInvoiceNumber(7, "INV-12");
        QCOMPARE(SalesOfflineStore::loadNextInvoiceNumber(7).value(), QStringLiteral("INV-12"));
        SalesOfflineStore::cacheNextInvoiceNumber(7, " ");
        QCOMPARE(SalesOfflineStore::loadNextInvoiceNumber(7).value(), QStringLiteral("INV-12"));
    }

    void fxRates()
    {
        QCOMPARE(SalesOfflineStore::loadFxRate("usd", " USD")->value("rate").toDouble(), 1.0);
        SalesOfflineStore::cacheFxRate("usd", "slsh", Decimal());
        QVERIFY(!SalesOfflineStore::loadFxRate("USD", "SLSH"));
        SalesOfflineStore::cacheFxRate(" usd", "slsh ", Decimal::fromInt(8500),
                                       QJsonObject{{"id", 3}});
        const auto rate = SalesOfflineStore::loadFxRate("USD", "SLSH");
        QCOMPARE(rate->value("rate").toDouble(), 8500.0);
        QCOMPARE(rate->value("id").toInt(), 3);
        QVERIFY(!SalesOfflineStore::loadFxRate("USD", ""));
        PreferencesStore::setString("sales:offline:fx_rates:v1", "{\"USD:EUR\":{\"rate\":0}}");
        QVERIFY(!SalesOfflineStore::loadFxRate("USD", "EUR"));
    }

    void salesRowsBySession()
    {
        SalesOfflineStore::cacheSalesRows({QJsonObject{{"id", 1}, {"drawer_session", 9}},
                                           QJsonObject{{"id", 2}},
                                           QJsonObject{{"id", 3}, {"session", 8}}},
                                          true);
        QList<int> ids;
        for (const auto &row : SalesOfflineStore::loadSalesRows(9))
            ids << row.value("id").toInt();
        QCOMPARE(ids, (QList<int>{1, 2}));
        QCOMPARE(SalesOfflineStore::loadSalesRows(0).size(), 3);
    }

    void unreadableEntriesReadEmpty()
    {
        PreferencesStore::setString("sales:offline:warehouses:v1", "not json");
        QVERIFY(SalesOfflineStore::loadWarehouses().isEmpty());
        PreferencesStore::setString("sales:offline:business_settings:v1", "[1]");
        QVERIFY(!SalesOfflineStore::loadBusinessSettings());
        SalesOfflineStore::cacheWarehouses({QJsonObject{{"id", "4"}, {"name", "Main"}}});
        QCOMPARE(SalesOfflineStore::loadWarehouse(4)->value("name").toString(),
                 QStringLiteral("Main"));
    }

    // ---- Row view store ----

    void rowViewStore()
    {
        RowViewStore::setInvoiceDefault(-123, 9, "  slsh ");
        QCOMPARE(PreferencesStore::getInt("sale:-123:invoice:account").value(), 9);
        QCOMPARE(RowViewStore::getInvoiceDefaultCurrency(-123).value(), QStringLiteral("SLSH"));
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(-123).value(), 9);
        RowViewStore::setInvoiceDefault(-123, 0, " ");
        QVERIFY(!PreferencesStore::contains("sale:-123:invoice:account"));
        QVERIFY(!PreferencesStore::contains("sale:-123:invoice:currency"));
        PreferencesStore::setString("sale:5:product:7:ccy", "USD");
        PreferencesStore::setString("sale:5:item:8:ccy", "USD");
        RowViewStore::delProduct(5, 7);
        RowViewStore::delItem(5, 8);
        QVERIFY(PreferencesStore::keys().filter("sale:5").isEmpty());
    }

    // ---- Invoice defaults from the cache ----

    void cachedDefaults_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("warehouses");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("warehouse");
        QTest::addColumn<int>("count");
        // Without the business's settings its base currency is not known: blank, never a
        // guessed "USD"; the account's own currency still holds.
        QTest::newRow("nothing cached") << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << 0 << 0;
        QTest::newRow("account's own currency")
            << ""
            << R"([{"id":4,"currency_kind":"slsh","currency":"USD"}])"
            << ""
            << "SLSH"
            << "" << 0 << 0;
        QTest::newRow("base trimmed, upper-cased")
            << R"({"base_currency":"kes ","enabled_currencies":["kes"]})"
            << ""
            << ""
            << "KES"
            << "KES" << 0 << 0;
        QTest::newRow("base missing from the enabled ones")
            << R"({"base_currency":"KES","enabled_currencies":["usd","eur"]})"
            << ""
            << ""
            << "KES"
            << "KES" << 0 << 0;
        QTest::newRow("two warehouses, no default") << "{}"
                                                    << ""
                                                    << R"([{"id":1},{"id":2,"is_active":"YES"}])"
                                                    << ""
                                                    << "" << 0 << 2;
        QTest::newRow("default warehouse")
            << R"({"base_currency":"KES","default_sales_warehouse":{"id":2}})"
            << ""
            << R"([{"id":1},{"id":2},{"id":3,"is_active":"no"}])"
            << "KES"
            << "KES" << 2 << 2;
        QTest::newRow("the one active warehouse wins")
            << R"({"default_sales_warehouse":3})"
            << ""
            << R"([{"id":1},{"id":2,"is_active":0},{"id":3,"is_active":false}])"
            << ""
            << "" << 1 << 1;
    }
    void cachedDefaults()
    {
        QFETCH(QString, settings);
        QFETCH(QString, accounts);
        QFETCH(QString, warehouses);
        QFETCH(QString, currency);
        QFETCH(QString, base);
        QFETCH(int, warehouse);
        QFETCH(int, count);
        if (!settings.isEmpty())
            PreferencesStore::setString("sales:offline:business_settings:v1", settings);
        if (!accounts.isEmpty())
            PreferencesStore::setString("sales:offline:payment_accounts:v1", accounts);
        if (!warehouses.isEmpty())
            PreferencesStore::setString("sales:offline:warehouses:v1", warehouses);
        const auto defaults = SalesInvoiceCreateDefaults::cached();
        QCOMPARE(defaults.currency, currency);
        QCOMPARE(defaults.baseCurrency, base);
        QCOMPARE(defaults.warehouseCount, count);
        QCOMPARE(defaults.warehouse ? defaults.warehouse->value("id").toInt() : 0, warehouse);
    }
};

MIRVANTO_TEST_MAIN(TestSalesOfflineStore)
#include "tst_sales_offline_store.moc"
