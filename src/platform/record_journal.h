#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace mirvanto {

// A small keyed store kept in one append-only file: every change (one or several puts and
// removals) is appended as one checksummed record and flushed to disk before the call returns,
// so a change costs one flushed write however many entries the store holds, and a start reads
// one file. The file is grown ahead in steps of zeros, so that a flushed append only writes data
// into room already there: no file size to commit, no wait for the file system's journal, which
// is what makes a flush slow on a busy disk. A record cut short by a crash, or one whose checksum
// fails, is skipped on reading; the records after it still count, and the next append writes
// over what is left of it. When the dead records outweigh the live entries, the next change
// writes a fresh file of the live entries instead (atomically, through QSaveFile).
//
// A file with damaged records is copied once (`<file>.damaged-<time>`, flushed) and, right
// after, written afresh with its readable records, so the next start finds a clean file. When it
// cannot be written afresh it stays as it is, and later starts keep no second copy of the same
// bytes.
//
// Several programs (or several objects) may use one file. Every write, an append or a fresh
// file, happens while holding an exclusive flock() on `<file>.lock`, waited for at most
// lockWait(). The lock file stays; the lock is the kernel's, so a holder that dies lets go of
// it at once, and taking it writes nothing to disk (a lock made by creating a file would make
// every change wait for the file system's journal). Under the lock the store first reads again
// what another writer added since it last looked, so records are never interleaved or written
// over and a change is made against the current contents. A change for which the lock could not
// be had is refused like a failed write: nothing is written, nothing changes in memory. Reading
// takes no lock.
//
// Entries keep the order of their first put; putting a key again changes its value in place.
// The file is the owner's alone (0600). Not shared between threads.
class RecordJournal
{
public:
    struct Change
    {
        QByteArray key;
        std::optional<QByteArray> value; // none removes the key
    };

    // What the last load() found in the file.
    struct LoadReport
    {
        int records = 0;        // good records read
        int damagedRecords = 0; // records skipped because their checksum or form failed
        qint64 cutBytes = 0;    // bytes at the end that are no whole record (a torn write)
        // Where a copy of the file was kept before anything of it is dropped (damaged records
        // only; a torn tail is what an interrupted write leaves and needs no copy).
        // Found earlier with the same bytes, the copy is that one, and no new copy is made.
        QString damagedCopy;
        // The damaged records were dropped from the file at once: the next start reads it clean.
        bool rewritten = false;
        // The file names a later form than this build knows: nothing of it was read, and it
        // is never written (load() gives false).
        bool newerFormat = false;
    };

    static constexpr std::chrono::milliseconds kDefaultLockWait{2000};

    explicit RecordJournal(QString path);
    ~RecordJournal();
    RecordJournal(const RecordJournal &) = delete;
    RecordJournal &operator=(const RecordJournal &) = delete;

    QString path() const { return m_path; }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }
    // How long a write waits for another holder of the lock before it is refused.
    std::chrono::milliseconds lockWait() const { return m_lockWait; }
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

    // Reads the file afresh (a missing file is an empty store). False when it exists but could
    // not be read; the store is then empty and refuses changes, so nothing on disk is lost.
    bool load();
    bool isLoaded() const { return m_loaded; }
    const LoadReport &lastLoad() const { return m_report; }
    // Counts the reads of the file, load() or one made before a write because another writer
    // had changed it: a copy of the entries taken at one value is current while it stays.
    quint64 generation() const { return m_generation; }
    // Whether the file on disk is no longer the one last read or written here: removed, made,
    // replaced, grown or appended to (in the room made ahead) by someone else. One stat() and
    // one short read.
    bool changedOnDisk() const;

    qsizetype count() const { return m_entries.size(); }
    bool contains(const QByteArray &key) const { return m_entries.contains(key); }
    std::optional<QByteArray> value(const QByteArray &key) const;
    // Every live entry, in the order of first put.
    QList<std::pair<QByteArray, QByteArray>> entries() const;

    // Applies the changes as one record: on disk (flushed) and in memory, or, when it gives
    // false, neither. A removal of a missing key is left out; nothing left writes nothing.
    bool apply(const QList<Change> &changes);
    bool put(const QByteArray &key, const QByteArray &value) { return apply({{key, value}}); }
    bool remove(const QByteArray &key) { return apply({{key, std::nullopt}}); }

    // What the records take in the file (the room made ahead left out), and what the live
    // entries would take in a fresh one.
    qint64 fileBytes() const { return m_end; }
    qint64 liveBytes() const { return m_liveBytes; }

private:
    struct Entry
    {
        quint64 seq = 0;
        QByteArray value;
    };

    void clear();
    bool read(QByteArray *data);
    // Keeps the damaged file's bytes in a copy beside it; the file is rewritten without them
    // (m_mustRewrite) only when the copy is there.
    void keepDamagedCopy(const QByteArray &data);
    bool lock();
    void unlock();
    bool tailTaken() const;
    // The bytes after the last good record, as the file holds them now: those a write cut short
    // left, and the first ones after.
    QByteArray tailHead() const;
    qint64 tailLength() const;
    void applyInMemory(const Change &change);
    bool applyLocked(const QList<Change> &changes);
    bool shouldCompactWith(const QList<Change> &changes) const;
    bool append(const QByteArray &record);
    // Writes `bytes` at the end of the last good record and flushes them.
    bool writeAt(const QByteArray &bytes);
    // Undoes a write that failed: the bytes it may have reached (up to `reached`) are zeroed
    // and the file is cut back to `sizeBefore`. False when that could not be written.
    bool rollBack(qint64 sizeBefore, qint64 reached);
    bool rewrite(const QList<Change> &changes);
    bool openForAppend();
    void remember();

    QString m_path;
    QByteArray m_encodedPath;
    bool m_loaded = false;
    bool m_readable = true;
    bool m_mustRewrite = false; // damaged records in the file: the next change writes it afresh
    LoadReport m_report;
    quint64 m_generation = 0;
    int m_lockFd = -1; // the lock file, kept open once made
    std::chrono::milliseconds m_lockWait = kDefaultLockWait;

    QHash<QByteArray, Entry> m_entries;
    QMap<quint64, QByteArray> m_order; // seq -> key
    quint64 m_nextSeq = 1;
    qint64 m_liveBytes = 0;

    QFile m_file;          // open for writing once the first change is written
    qint64 m_end = 0;      // end of the last good record: the next one goes here
    qint64 m_fileSize = 0; // past m_end the file holds zeros (room made ahead) or, after a
    qint64 m_dirtyTo = 0;  // write cut short, bytes up to m_dirtyTo that are overwritten next
    // The file as last seen, to tell another writer's change: -1 for no file.
    qint64 m_seenSize = -1;
    qint64 m_seenMtimeNs = 0;
    quint64 m_seenInode = 0;
    quint64 m_seenDevice = 0;
    static constexpr qsizetype kSeenTailBytes = 64;
    QByteArray m_seenTail; // tailHead() as last seen
};

} // namespace mirvanto
