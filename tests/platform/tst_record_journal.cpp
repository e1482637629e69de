#include "platform/record_journal.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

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

    // A record whose bytes changed on disk is skipped, the records around it still count, a
    // copy of the file is kept, and the next change writes a clean file.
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
        QByteArray bytes = readFile(m_path);
        bytes[offset] = char(bytes.at(offset) ^ 0x5a);
        writeFile(m_path, bytes);

        RecordJournal journal(m_path);
        QVERIFY(journal.load());
        const auto keysOf = [](const Entries &entries) {
            QByteArrayList keys;
            for (const auto &[key, value] : entries)
                keys << key;
            return keys;
        };
        QCOMPARE(keysOf(journal.entries()), kept);
        QCOMPARE(journal.lastLoad().damagedRecords, 1);
        QCOMPARE(readFile(journal.lastLoad().damagedCopy), bytes);

        QVERIFY(journal.put("d", "next"));
        RecordJournal again(m_path);
        QVERIFY(again.load());
        QCOMPARE(again.lastLoad().damagedRecords, 0);
        QCOMPARE(again.lastLoad().cutBytes, 0);
        QCOMPARE(keysOf(again.entries()), kept + QByteArrayList{"d"});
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
};

MIRVANTO_TEST_MAIN(TestRecordJournal)
#include "tst_record_journal.moc"
