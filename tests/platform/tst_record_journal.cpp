#include "platform/record_journal.h"
#include "support/file_size_limit.h"
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirvanto;

namespace {

using Entries = QList<std::pair<QByteArray, QByteArray>>;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArrayList keysOf(const Entries &entries)
{
    QByteArrayList keys;
    for (const auto &[key, value] : entries)
        keys << key;
    return keys;
}

// Set in a copy of this test started to hold the lock: the lock file's path.
constexpr char kHolderVariable[] = "MIRVANTO_TEST_JOURNAL_LOCK_HOLDER";

// The journal's lock, held the way another program holds it: its own open file, locked.
class HeldLock
{
public:
    explicit HeldLock(const QString &lockPath)
        : m_fd(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) release();
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool held() const { return m_fd >= 0; }
    void release()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The holder's part: take the lock, say so, keep it until the test closes our input.
void holdLockUntilStdinCloses(const QString &lockPath)
{
    HeldLock lock(lockPath);
    QVERIFY(lock.held());
    std::fputs("lock held\n", stdout);
    std::fflush(stdout);
    pollfd input{0, POLLIN, 0};
    char byte = 0;
    while (::poll(&input, 1, 30000) > 0 && ::read(0, &byte, 1) > 0) {
    }
}

Entries reopened(const QString &path)
{
    RecordJournal journal(path);
    journal.load();
    return journal.entries();
}

// What one put of a one-byte key takes in the file: the record's head, the operation, two
// lengths, the key and the value.
constexpr qsizetype kHeaderBytes = 8;
qsizetype putBytes(qsizetype valueSize)
{
    return 12 + 1 + 4 + 1 + 4 + valueSize;
}

} // namespace

class TestRecordJournal : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    // Three puts of 100-byte values under "a", "b" and "c", one record each.
    void writeThree()
    {
        RecordJournal journal(m_path);
        QVERIFY(journal.put("a", QByteArray(100, 'a')));
        QVERIFY(journal.put("b", QByteArray(100, 'b')));
        QVERIFY(journal.put("c", QByteArray(100, 'c')));
        QCOMPARE(journal.fileBytes(), kHeaderBytes + 3 * putBytes(100));
    }

    // The file's records, without the room made ahead.
    QByteArray records() { return readFile(m_path).left(kHeaderBytes + 3 * putBytes(100)); }

    // Flips one byte of the file; gives its new bytes.
    QByteArray damageAt(int offset)
    {
        QByteArray bytes = readFile(m_path);
        bytes[offset] = char(bytes.at(offset) ^ 0x5a);
        writeFile(m_path, bytes);
        return bytes;
    }

    QStringList damagedCopies() const
    {
        QStringList paths;
        for (const QString &name : QDir(m_dir->path()).entryList({"queue.journal.damaged-*"}))
            paths << m_dir->filePath(name);
        return paths;
    }

protected:
    void setUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("queue.journal"));
    }

private Q_SLOTS:
    // Entries keep the order of their first put, a batch is one record, a removal of a missing
    // key writes nothing, and the file (the owner's alone) reads back the same.
    void keepsOrderAcrossAReopen()
    {
        RecordJournal journal(m_path);
        QVERIFY(journal.load());
        QCOMPARE(journal.count(), 0);
        QVERIFY(journal.put("a", "1"));
        QVERIFY(journal.put("b", "2"));
        QVERIFY(journal.put("c", "3"));
        QVERIFY(journal.put("a", "1 again"));
        QVERIFY(journal.apply({{"b", std::nullopt}, {"d", QByteArray("4")}, {"b", "5"}}));
        const qint64 size = QFileInfo(m_path).size();
        QVERIFY(journal.remove("missing"));
        QCOMPARE(QFileInfo(m_path).size(), size);

        const Entries expected{{"a", "1 again"}, {"c", "3"}, {"d", "4"}, {"b", "5"}};
        QCOMPARE(journal.entries(), expected);
        RecordJournal again(m_path);
        QVERIFY(again.load());
        QCOMPARE(again.entries(), expected);
        QCOMPARE(again.lastLoad().records, 5);

        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    // Two thousand changes: the file is rewritten when the dead records outweigh the live
    // ones, stays within bounds, and a reopen at any point gives what was written.
    void manyChangesReadBackTheSame()
    {
        QRandomGenerator random(7);
        QMap<QByteArray, QByteArray> model;
        QByteArrayList order;
        RecordJournal journal(m_path);
        qint64 written = 0;
        for (int step = 0; step < 2000; ++step) {
            const QByteArray key = "k" + QByteArray::number(random.bounded(60));
            if (random.bounded(4) == 0) {
                QVERIFY(journal.remove(key));
                model.remove(key);
                order.removeAll(key);
            } else {
                const QByteArray value(random.bounded(50, 3000), char('a' + step % 26));
                QVERIFY(journal.put(key, value));
                if (!model.contains(key)) order.push_back(key);
                model.insert(key, value);
                written += value.size();
            }
            if (step % 400 == 0 || step == 1999) {
                Entries expected;
                for (const QByteArray &k : std::as_const(order))
                    expected.push_back({k, model.value(k)});
                QCOMPARE(reopened(m_path), expected);
                QCOMPARE(journal.entries(), expected);
            }
        }
        const qint64 used = journal.fileBytes();
        QVERIFY2(used < written / 4, qPrintable(QString::number(used)));
        QVERIFY2(used <= 2 * journal.liveBytes() + 64 * 1024 + 4096,
                 qPrintable(QStringLiteral("%1 for %2 live").arg(used).arg(journal.liveBytes())));
    }

    // A write cut short by a crash: the change it held is not there, everything before it is,
    // and the next change is written over what is left of it. Zeros after the records are the
    // room made ahead for later writes, not damage.
    void tornTail_data()
    {
        QTest::addColumn<int>("cut");   // bytes cut off the last record
        QTest::addColumn<int>("zeros"); // zeros after what is left
        const int half = int(putBytes(100) / 2);
        QTest::newRow("last byte") << 1 << 0;
        QTest::newRow("half the record") << half << 0;
        QTest::newRow("only part of its head") << int(putBytes(100) - 5) << 0;
        QTest::newRow("half the record, then room") << half << 700;
        QTest::newRow("whole, then room") << 0 << 700;
    }
    void tornTail()
    {
        QFETCH(int, cut);
        QFETCH(int, zeros);
        writeThree();
        QByteArray bytes = records();
        bytes.chop(cut);
        bytes.append(QByteArray(zeros, '\0'));
        writeFile(m_path, bytes);

        RecordJournal journal(m_path);
        QVERIFY(journal.load());
        const QByteArrayList kept = cut ? QByteArrayList{"a", "b"} : QByteArrayList{"a", "b", "c"};
        QByteArrayList keys;
        for (const auto &[key, value] : journal.entries())
            keys << key;
        QCOMPARE(keys, kept);
        QCOMPARE(journal.lastLoad().damagedRecords, 0);
        QCOMPARE(journal.lastLoad().cutBytes, qint64(cut ? putBytes(100) - cut : 0));
        QVERIFY(journal.lastLoad().damagedCopy.isEmpty());

        QVERIFY(journal.put("d", "after"));
        RecordJournal again(m_path);
        QVERIFY(again.load());
        QCOMPARE(again.lastLoad().cutBytes, 0);
        QCOMPARE(again.entries().last(), (std::pair<QByteArray, QByteArray>("d", "after")));
        QCOMPARE(again.count(), kept.size() + 1);
    }

    // A record whose bytes changed on disk is skipped, the records around it still count, one
    // copy of the file is kept, and the file is written afresh at once: a second start reads it
    // clean and keeps no second copy.
    void damagedRecord_data()
    {
        const int second = int(kHeaderBytes + putBytes(100));
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArrayList>("kept");
        QTest::newRow("a value byte of the middle record")
            << second + 40 << QByteArrayList{"a", "c"};
        QTest::newRow("the middle record's length") << second + 5 << QByteArrayList{"a", "c"};
        QTest::newRow("the middle record's mark") << second << QByteArrayList{"a", "c"};
        QTest::newRow("the file's header") << 2 << QByteArrayList{"a", "b", "c"};
        QTest::newRow("a value byte of the last record")
            << int(kHeaderBytes + 2 * putBytes(100) + 60) << QByteArrayList{"a", "b"};
    }
    void damagedRecord()
    {
        QFETCH(int, offset);
        QFETCH(QByteArrayList, kept);
        writeThree();
        const QByteArray bytes = damageAt(offset);

        RecordJournal journal(m_path);
        QVERIFY(journal.load());
        QCOMPARE(keysOf(journal.entries()), kept);
        QCOMPARE(journal.lastLoad().damagedRecords, 1);
        QVERIFY(journal.lastLoad().rewritten);
        QCOMPARE(damagedCopies(), QStringList{journal.lastLoad().damagedCopy});
        QCOMPARE(readFile(journal.lastLoad().damagedCopy), bytes);
        QCOMPARE(QFileInfo(journal.lastLoad().damagedCopy).permissions() & 0x0077, 0);

        RecordJournal second(m_path);
        QVERIFY(second.load());
        QCOMPARE(second.lastLoad().damagedRecords, 0);
        QCOMPARE(second.lastLoad().cutBytes, 0);
        QVERIFY(second.lastLoad().damagedCopy.isEmpty());
        QCOMPARE(second.entries(), journal.entries());
        QCOMPARE(damagedCopies().size(), 1);

        QVERIFY(journal.put("d", "next"));
        RecordJournal again(m_path);
        QVERIFY(again.load());
        QCOMPARE(again.lastLoad().damagedRecords, 0);
        QCOMPARE(keysOf(again.entries()), kept + QByteArrayList{"d"});
    }

    // While the file cannot be written afresh (here: another holder keeps the lock) it stays as
    // it is, every start reads the same records, and the one copy serves them all; the first
    // change once the lock is free drops the damaged bytes.
    void damagedFileKeptWhileItCannotBeRewritten()
    {
        writeThree();
        const QByteArray bytes = damageAt(int(kHeaderBytes + putBytes(100) + 40));
        HeldLock other(m_path + QStringLiteral(".lock"));
        QVERIFY(other.held());

        QString copy;
        for (int start = 0; start < 2; ++start) {
            RecordJournal journal(m_path);
            journal.setLockWait(std::chrono::milliseconds(20));
            QVERIFY(journal.load());
            QCOMPARE(keysOf(journal.entries()), (QByteArrayList{"a", "c"}));
            QVERIFY(!journal.lastLoad().rewritten);
            if (start == 0) copy = journal.lastLoad().damagedCopy;
            QCOMPARE(journal.lastLoad().damagedCopy, copy);
            QCOMPARE(damagedCopies(), QStringList{copy});
            QVERIFY(!journal.put("d", "1"));
            QCOMPARE(readFile(m_path), bytes);
        }

        other.release();
        RecordJournal journal(m_path);
        QVERIFY(journal.load());
        QVERIFY(journal.lastLoad().rewritten);
        QCOMPARE(damagedCopies(), QStringList{copy});
        QCOMPARE(readFile(copy), bytes);
        RecordJournal clean(m_path);
        QVERIFY(clean.load());
        QCOMPARE(clean.lastLoad().damagedRecords, 0);
        QCOMPARE(keysOf(clean.entries()), (QByteArrayList{"a", "c"}));
    }

    // Two writers of one file (two running copies of the program) each read what the other
    // added before writing, so no record is written over, even when the file's time does not
    // move between their writes (it moves in clock ticks; here it is held still).
    void twoWritersTakeTurns()
    {
        // A write that lands in the same clock tick as the one before: the file's time is put
        // back to what it was.
        const auto inOneTick = [this](const std::function<bool()> &write) {
            struct stat before
            {
            };
            const QByteArray path = QFile::encodeName(m_path);
            const bool existed = ::stat(path.constData(), &before) == 0;
            if (!write()) return false;
            const timespec times[2] = {before.st_atim, before.st_mtim};
            return !existed || ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
        };
        RecordJournal first(m_path);
        RecordJournal second(m_path);
        QVERIFY(first.load());
        QVERIFY(second.load());
        QByteArrayList expected;
        for (int i = 0; i < 40; ++i) {
            RecordJournal &writer = i % 2 ? second : first;
            const QByteArray key = (i % 2 ? "second-" : "first-") + QByteArray::number(i);
            QVERIFY(inOneTick([&] { return writer.put(key, QByteArray(50 + i, 'x')); }));
            expected << key;
            QCOMPARE(keysOf(writer.entries()), expected);
        }
        // A removal of the other's entry, and a batch, against the current contents.
        const quint64 before = first.generation();
        QVERIFY(inOneTick([&] { return second.remove("first-0"); }));
        QVERIFY(inOneTick([&] {
            return first.apply({{"first-2", std::nullopt}, {"first-0", QByteArray("back")}});
        }));
        QCOMPARE(first.generation(), before + 1);
        expected.removeAll("first-0");
        expected.removeAll("first-2");
        expected << "first-0";

        RecordJournal reader(m_path);
        QVERIFY(reader.load());
        QCOMPARE(reader.lastLoad().damagedRecords, 0);
        QCOMPARE(reader.lastLoad().cutBytes, 0);
        QCOMPARE(keysOf(reader.entries()), expected);
        QCOMPARE(reader.value("first-0"), QByteArray("back"));
        QCOMPARE(reader.entries(), first.entries());
    }

    // Another process holding the lock: a change waits its bounded time and is refused, the
    // file untouched; once the holder lets go, or dies holding it, the change is written.
    void lockHeldByAnotherProcess_data()
    {
        QTest::addColumn<bool>("holderDies");
        QTest::newRow("holder lets go") << false;
        QTest::newRow("holder dies") << true;
    }
    void lockHeldByAnotherProcess()
    {
        const QString holderOf = qEnvironmentVariable(kHolderVariable);
        if (!holderOf.isEmpty()) {
            holdLockUntilStdinCloses(holderOf);
            return;
        }
        QFETCH(bool, holderDies);
        writeThree();
        const QByteArray before = readFile(m_path);

        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHolderVariable), m_path + QStringLiteral(".lock"));
        // The holder's own temporary folders go inside this test's, which removes them even
        // when the holder is killed before it cleans up.
        const QString holderTemp = m_dir->filePath(QStringLiteral("holder-tmp"));
        QVERIFY(QDir().mkpath(holderTemp));
        env.insert(QStringLiteral("TMPDIR"), holderTemp);
        holder.setProcessEnvironment(env);
        holder.start(
            QCoreApplication::applicationFilePath(),
            test::selfArguments({QStringLiteral("lockHeldByAnotherProcess:holder lets go")}));
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("lock held"),
                                 20000);

        RecordJournal journal(m_path);
        journal.setLockWait(std::chrono::milliseconds(300));
        QVERIFY(journal.load());
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!journal.put("d", "1"));
        QVERIFY(waited.elapsed() >= 300);
        QVERIFY(waited.elapsed() < 5000);
        QCOMPARE(journal.count(), 3);
        QCOMPARE(readFile(m_path), before);

        if (holderDies) {
            holder.kill();
            QVERIFY(holder.waitForFinished());
        } else {
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(20000));
            QCOMPARE(holder.exitCode(), 0);
        }
        QVERIFY(journal.put("d", "1"));
        QCOMPARE(keysOf(reopened(m_path)), (QByteArrayList{"a", "b", "c", "d"}));
    }
    // A change that cannot be written is refused and leaves nothing behind, in memory either.
    void failedWriteChangesNothing()
    {
        writeFile(m_dir->filePath("file"), "not a folder");
        RecordJournal journal(m_dir->filePath("file/queue.journal"));
        QVERIFY(journal.load());
        QVERIFY(!journal.put("a", "1"));
        QCOMPARE(journal.count(), 0);
        QVERIFY(!journal.apply({{"a", QByteArray("1")}, {"b", QByteArray("2")}}));
        QVERIFY(journal.entries().isEmpty());

        // A file that is there but cannot be read is never written over.
        QVERIFY(QDir().mkpath(m_path));
        RecordJournal unreadable(m_path);
        QVERIFY(!unreadable.load());
        QVERIFY(!unreadable.put("a", "1"));
        QVERIFY(QFileInfo(m_path).isDir());
    }

    // The disk fills up during a write that grows the file: the change is in the file when the
    // call says so, and nowhere (then, or read again later) when it says it failed.
    void fullDiskAgreesWithTheAnswer_data()
    {
        QTest::addColumn<qint64>("spare");
        QTest::addColumn<bool>("kept");
        QTest::newRow("room for the record, not the room ahead") << qint64(4096) << true;
        QTest::newRow("no room for the record") << qint64(-4096) << false;
    }
    void fullDiskAgreesWithTheAnswer()
    {
        QFETCH(qint64, spare);
        QFETCH(bool, kept);
        constexpr int kValue = 300 * 1024; // more than the room made ahead
        RecordJournal journal(m_path);
        QVERIFY(journal.put("a", "1"));
        const qint64 recordEnd = journal.fileBytes() + putBytes(kValue);
        bool put = false;
        {
            const mirvanto::test::FileSizeLimit full(recordEnd + spare);
            QVERIFY(full.isSet());
            put = journal.put("b", QByteArray(kValue, 'b'));
        }
        const QByteArrayList expected = put ? QByteArrayList{"a", "b"} : QByteArrayList{"a"};
        QCOMPARE(keysOf(reopened(m_path)), expected);
        QCOMPARE(journal.contains("b"), put);
        // Without the room ahead the record alone is written, where it fits.
        QCOMPARE(put, kept);

        // Once there is room again, the next change reads back with the earlier ones alone.
        QVERIFY(journal.put("c", "3"));
        QCOMPARE(keysOf(reopened(m_path)), expected + QByteArrayList{"c"});
        RecordJournal again(m_path);
        QVERIFY(again.load());
        QCOMPARE(again.lastLoad().damagedRecords, 0);
    }

    // Another writer of the same file (a second window of the program) is noticed.
    void noticesChangesFromElsewhere()
    {
        RecordJournal first(m_path);
        QVERIFY(first.load());
        QVERIFY(!first.changedOnDisk());
        QVERIFY(first.put("a", "1"));
        QVERIFY(!first.changedOnDisk());

        RecordJournal second(m_path);
        QVERIFY(second.load());
        QVERIFY(second.put("b", "2"));
        QVERIFY(first.changedOnDisk());
        QVERIFY(first.load());
        QCOMPARE(first.count(), 2);

        QVERIFY(QFile::remove(m_path));
        QVERIFY(first.changedOnDisk());
        QVERIFY(first.load());
        QCOMPARE(first.count(), 0);
    }

    // Another writer's append in the clock tick of the last read: it goes into the room made
    // ahead, so the file's size and time are what they were, and it is noticed all the same,
    // also when the read caught it half written.
    void noticesAnAppendInTheSameTick_data()
    {
        QTest::addColumn<bool>("halfWrittenWhenRead");
        QTest::newRow("read before it") << false;
        QTest::newRow("read while it is written") << true;
    }
    void noticesAnAppendInTheSameTick()
    {
        QFETCH(bool, halfWrittenWhenRead);
        const QByteArray path = QFile::encodeName(m_path);
        struct stat before
        {
        };
        const auto holdTime = [&] {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
        };
        const auto overwrite = [&](const QByteArray &bytes) {
            QFile file(m_path);
            return file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size();
        };

        RecordJournal first(m_path);
        RecordJournal second(m_path);
        QVERIFY(first.load());
        QVERIFY(first.put("a", "1"));
        QVERIFY(second.load());
        QByteArray earlier = readFile(m_path);
        while (earlier.endsWith('\0'))
            earlier.chop(1);
        QVERIFY(::stat(path.constData(), &before) == 0);
        QVERIFY(first.put("b", QByteArray(200, 'y')));
        const QByteArray whole = readFile(m_path);
        QCOMPARE(whole.size(), qsizetype(before.st_size));
        if (halfWrittenWhenRead) {
            qsizetype recordEnd = whole.size();
            while (whole.at(recordEnd - 1) == '\0')
                --recordEnd;
            QByteArray half = whole;
            const qsizetype cut = earlier.size() + 120;
            half.replace(cut, recordEnd - cut, QByteArray(recordEnd - cut, '\0'));
            QVERIFY(overwrite(half));
            QVERIFY(holdTime());
            QVERIFY(second.load());
            QVERIFY(!second.contains("b"));
            QVERIFY(overwrite(whole));
        }
        QVERIFY(holdTime());

        QVERIFY(second.changedOnDisk());
        QVERIFY(second.load());
        QCOMPARE(second.value("b"), QByteArray(200, 'y'));
        QVERIFY(!second.changedOnDisk());
    }
};

MIRVANTO_TEST_MAIN(TestRecordJournal)
#include "tst_record_journal.moc"
