#include "platform/record_journal.h"

#include "platform/owner_only_files.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvanto {

Q_LOGGING_CATEGORY(lcJournal, "mirvanto.platform.journal", QtInfoMsg)

namespace {

// The file: a header, then records. A record: its mark, the length of its body, the CRC-32C
// of the length and the body, then the body: one or more changes, each an operation byte, the
// key's length and bytes and, for a put, the value's length and bytes. Numbers are 32-bit,
// little-endian.
constexpr QByteArrayView kHeader("MVJRNL\x00\x01", 8);
constexpr QByteArrayView kMark("\x1eREC", 4);
constexpr qsizetype kRecordHead = 12; // mark, length, checksum
constexpr char kPut = 'P';
constexpr char kRemove = 'R';
constexpr quint32 kMaxBody = 512u * 1024 * 1024;
// A journal is rewritten only past this size, so a short queue is not rewritten every few changes.
constexpr qint64 kCompactFloor = 64 * 1024;
// The room made ahead whenever a record would reach past the end of the file.
constexpr qint64 kGrowBy = 256 * 1024;

// ---- CRC-32C (Castagnoli), eight bytes a step --------------------------------------------

using CrcTables = std::array<std::array<quint32, 256>, 8>;

constexpr CrcTables makeCrcTables()
{
    CrcTables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
        t[0][i] = c;
    }
    for (quint32 i = 0; i < 256; ++i) {
        for (int s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xffu];
    }
    return t;
}

constexpr CrcTables kCrc = makeCrcTables();

quint32 crc32cTable(const char *data, qsizetype size, quint32 crc)
{
    crc = ~crc;
    const auto *p = reinterpret_cast<const uchar *>(data);
    while (size >= 8) {
        const quint32 lo = qFromLittleEndian<quint32>(p) ^ crc;
        const quint32 hi = qFromLittleEndian<quint32>(p + 4);
        crc = kCrc[7][lo & 0xffu] ^ kCrc[6][(lo >> 8) & 0xffu] ^ kCrc[5][(lo >> 16) & 0xffu] ^
              kCrc[4][lo >> 24] ^ kCrc[3][hi & 0xffu] ^ kCrc[2][(hi >> 8) & 0xffu] ^
              kCrc[1][(hi >> 16) & 0xffu] ^ kCrc[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = (crc >> 8) ^ kCrc[0][(crc ^ *p++) & 0xffu];
    return ~crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same sum by the processor's own instruction (SSE 4.2), several times faster: a first read
// checks every byte of the file.
__attribute__((target("sse4.2"))) quint32 crc32cInstruction(const char *data, qsizetype size,
                                                            quint32 crc)
{
    quint64 c = ~crc;
    while (size >= 8) {
        quint64 word = 0;
        std::memcpy(&word, data, 8);
        c = _mm_crc32_u64(c, word);
        data += 8;
        size -= 8;
    }
    crc = quint32(c);
    while (size-- > 0)
        crc = _mm_crc32_u8(crc, uchar(*data++));
    return ~crc;
}

quint32 crc32c(const char *data, qsizetype size, quint32 crc = 0)
{
    static const bool instruction = __builtin_cpu_supports("sse4.2");
    return instruction ? crc32cInstruction(data, size, crc) : crc32cTable(data, size, crc);
}
#else
quint32 crc32c(const char *data, qsizetype size, quint32 crc = 0)
{
    return crc32cTable(data, size, crc);
}
#endif

// ---- Records -------------------------------------------------------------------------------

void putNumber(QByteArray &out, quint32 n)
{
    char bytes[4];
    qToLittleEndian(n, bytes);
    out.append(bytes, 4);
}

quint32 numberAt(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// The checksum of the record whose head is at `record`: its length and its body.
quint32 recordChecksum(const char *record)
{
    return crc32c(record + kRecordHead, numberAt(record + 4), crc32c(record + 4, 4));
}

qint64 entryBytes(const QByteArray &key, const QByteArray &value)
{
    // What the entry takes as a record of its own in a fresh file.
    return kRecordHead + 1 + 4 + key.size() + 4 + value.size();
}

void appendRecord(QByteArray &out, const QList<RecordJournal::Change> &changes)
{
    qsizetype body = 0;
    for (const auto &c : changes)
        body += 1 + 4 + c.key.size() + (c.value ? 4 + c.value->size() : 0);
    const qsizetype start = out.size();
    out.reserve(start + kRecordHead + body);
    out.append(kMark.data(), kMark.size());
    putNumber(out, quint32(body));
    putNumber(out, 0); // the checksum, filled in below
    for (const auto &c : changes) {
        out.append(c.value ? kPut : kRemove);
        putNumber(out, quint32(c.key.size()));
        out.append(c.key);
        if (c.value) {
            putNumber(out, quint32(c.value->size()));
            out.append(*c.value);
        }
    }
    const quint32 crc = recordChecksum(out.constData() + start);
    qToLittleEndian(crc, out.data() + start + 8);
}

// The record at `pos`, whole and with a good checksum, decoded into `out`; the position after
// it in `next`.
bool readRecord(const QByteArray &data, qsizetype pos, qsizetype *next,
                QList<RecordJournal::Change> &out)
{
    const qsizetype size = data.size();
    if (size - pos < kRecordHead) return false;
    const char *p = data.constData() + pos;
    if (QByteArrayView(p, 4) != kMark) return false;
    const quint32 body = numberAt(p + 4);
    if (body > kMaxBody || qint64(body) > size - pos - kRecordHead) return false;
    if (recordChecksum(p) != numberAt(p + 8)) return false;

    out.clear();
    const char *at = p + kRecordHead;
    const char *end = at + body;
    const auto take = [&](QByteArray &bytes) {
        if (end - at < 4) return false;
        const quint32 n = numberAt(at);
        at += 4;
        if (qint64(n) > end - at) return false;
        bytes = QByteArray(at, n);
        at += n;
        return true;
    };
    while (at < end) {
        const char op = *at++;
        RecordJournal::Change change;
        if (op != kPut && op != kRemove) return false;
        if (!take(change.key)) return false;
        if (op == kPut) {
            QByteArray value;
            if (!take(value)) return false;
            change.value = std::move(value);
        }
        out.push_back(std::move(change));
    }
    if (out.isEmpty()) return false;
    *next = pos + kRecordHead + body;
    return true;
}

// Whether the bytes in [pos, last) are one whole record that fails its checksum (damage on
// disk) rather than what a write cut short leaves (fewer bytes than its head says).
bool isWholeRecord(const QByteArray &data, qsizetype pos, qsizetype last)
{
    if (last - pos < kRecordHead) return false;
    const char *p = data.constData() + pos;
    return QByteArrayView(p, 4) == kMark && qint64(numberAt(p + 4)) + kRecordHead == last - pos;
}

bool syncFolderOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

RecordJournal::RecordJournal(QString path)
    : m_path(std::move(path))
    , m_encodedPath(QFile::encodeName(m_path))
{}

RecordJournal::~RecordJournal()
{
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void RecordJournal::clear()
{
    m_entries.clear();
    m_order.clear();
    m_nextSeq = 1;
    m_liveBytes = 0;
    m_end = 0;
    m_fileSize = 0;
    m_dirtyTo = 0;
    m_mustRewrite = false;
}

namespace {
qint64 mtimeNs(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}
} // namespace

void RecordJournal::remember()
{
    struct stat info
    {
    };
    const bool seen = m_file.isOpen() ? ::fstat(m_file.handle(), &info) == 0
                                      : ::stat(m_encodedPath.constData(), &info) == 0;
    if (!seen) {
        m_seenSize = -1;
        m_seenMtimeNs = 0;
        m_seenInode = m_seenDevice = 0;
        m_seenTail.clear();
        return;
    }
    m_seenSize = info.st_size;
    m_seenMtimeNs = mtimeNs(info);
    m_seenInode = info.st_ino;
    m_seenDevice = info.st_dev;
    m_seenTail = tailHead();
}

qint64 RecordJournal::tailLength() const
{
    return std::min<qint64>(std::max<qint64>(m_dirtyTo - m_end, 0), kGrowBy) + kSeenTailBytes;
}

QByteArray RecordJournal::tailHead() const
{
    const bool open = m_file.isOpen();
    const int fd = open ? m_file.handle() : ::open(m_encodedPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // A record still being written when the file was read shows as bytes cut short past the
    // last good record: all of them count, and some room after, which the rest of it fills.
    QByteArray head(qsizetype(tailLength()), Qt::Uninitialized);
    const ssize_t n = ::pread(fd, head.data(), size_t(head.size()), m_end);
    if (!open) ::close(fd);
    head.resize(n > 0 ? qsizetype(n) : 0);
    return head;
}

bool RecordJournal::changedOnDisk() const
{
    struct stat info
    {
    };
    if (::stat(m_encodedPath.constData(), &info) != 0) return m_seenSize != -1;
    if (m_seenSize != info.st_size || m_seenMtimeNs != mtimeNs(info) ||
        m_seenInode != quint64(info.st_ino) || m_seenDevice != quint64(info.st_dev))
        return true;
    // An append by another writer into the room made ahead leaves the size as it was, and the
    // file's time may not move between two appends: what follows the last record tells.
    return tailHead() != m_seenTail;
}

bool RecordJournal::read(QByteArray *data)
{
    m_file.close();
    clear();
    m_loaded = true;
    m_readable = true;
    m_report = {};
    ++m_generation;
    data->clear();

    QFile file(m_path);
    if (!file.exists()) {
        remember();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcJournal) << "cannot read" << m_path << file.errorString();
        m_readable = false;
        remember();
        return false;
    }
    // The file as it is before it is read: a write that lands while it is read is seen as a
    // change later, never taken for part of what was read.
    remember();
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcJournal) << "cannot read" << m_path << file.errorString();
        data->clear();
        m_readable = false;
        remember();
        return false;
    }
    file.close();

    // A file of a later form than this build writes is read no further, and never written.
    constexpr qsizetype kVersionAt = kHeader.size() - 1;
    if (data->size() > kVersionAt && data->startsWith(kHeader.first(kVersionAt)) &&
        uchar(data->at(kVersionAt)) > uchar(kHeader.at(kVersionAt))) {
        qCWarning(lcJournal) << m_path << "was written by a newer version; it is left as it is";
        m_report.newerFormat = true;
        m_readable = false;
        data->clear();
        return false;
    }

    qsizetype pos = 0;
    qsizetype goodEnd = 0;
    // Without a good header (one cut short, or damaged) the records are looked for all the same.
    if (data->startsWith(kHeader)) pos = goodEnd = kHeader.size();
    QList<Change> changes;
    while (pos < data->size()) {
        qsizetype next = 0;
        if (readRecord(*data, pos, &next, changes)) {
            for (const Change &c : std::as_const(changes))
                applyInMemory(c);
            ++m_report.records;
            pos = goodEnd = next;
            continue;
        }
        // No good record here: go on from the next one that is, if any.
        qsizetype found = -1;
        for (qsizetype from = pos + 1;;) {
            const qsizetype at = data->indexOf(kMark, from);
            if (at < 0) break;
            qsizetype after = 0;
            QList<Change> probe;
            if (readRecord(*data, at, &after, probe)) {
                found = at;
                break;
            }
            from = at + 1;
        }
        if (found < 0) {
            // The tail: zeros are room made ahead; anything else before them is a write cut
            // short, or a last record damaged on disk, and is written over next.
            qsizetype last = data->size();
            while (last > pos && data->at(last - 1) == 0)
                --last;
            if (last > pos) {
                m_report.cutBytes = last - pos;
                m_dirtyTo = last;
                if (isWholeRecord(*data, pos, last)) {
                    ++m_report.damagedRecords;
                    m_mustRewrite = true;
                }
            }
            break;
        }
        ++m_report.damagedRecords;
        m_mustRewrite = true;
        pos = found;
    }
    // Without a good record, a file cut short counts as none: the next write starts it again.
    m_end = goodEnd;
    m_fileSize = data->size();
    m_dirtyTo = std::max<qint64>(m_dirtyTo, m_end);
    m_seenTail = data->mid(m_end, tailLength());
    return true;
}

void RecordJournal::keepDamagedCopy(const QByteArray &data)
{
    // The newest copy already holds these bytes when an earlier start could not write the file
    // afresh: it serves again, and no copy is added.
    const QFileInfo info(m_path);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    QStringList copies =
        info.dir().entryList({prefix + u'*'}, QDir::Files | QDir::Hidden, QDir::Name);
    // Only whole copies: a write of one cut short has a suffix of its own.
    copies.removeIf([&](const QString &name) { return name.size() != prefix.size() + 19; });
    if (!copies.isEmpty()) {
        const QString newest = info.dir().filePath(copies.constLast());
        QFile old(newest);
        if (old.size() == data.size() && old.open(QIODevice::ReadOnly) && old.readAll() == data) {
            m_report.damagedCopy = newest;
            m_mustRewrite = true;
            qCWarning(lcJournal) << m_path << "holds" << m_report.damagedRecords
                                 << "damaged records; they are skipped, its bytes are kept in"
                                 << newest;
            return;
        }
    }

    // Written and flushed whole before anything of the file is dropped.
    const QString copy =
        m_path + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    QSaveFile out(copy);
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok) {
        OwnerOnlyFiles::protect(out);
        ok = out.write(data) == data.size();
        ok = ok ? out.commit() : (out.cancelWriting(), false);
    }
    if (ok) {
        syncFolderOf(copy);
        m_report.damagedCopy = copy;
    }
    // The damaged bytes go with the next rewrite only once they are kept.
    m_mustRewrite = ok;
    qCWarning(lcJournal) << m_path << "holds" << m_report.damagedRecords
                         << "damaged records; they are skipped, a copy of the file is"
                         << (ok ? copy : QStringLiteral("not kept: ") + out.errorString());
}

bool RecordJournal::load()
{
    QByteArray data;
    if (!read(&data)) return false;
    if (m_report.damagedRecords > 0) {
        // Looked at again under the lock, so that a write in progress elsewhere is not taken
        // for damage, then copied once and written afresh without the damaged bytes.
        if (lock()) {
            const bool ok = read(&data);
            if (ok && m_report.damagedRecords > 0) {
                keepDamagedCopy(data);
                if (m_mustRewrite && rewrite({})) m_report.rewritten = true;
            }
            unlock();
            if (!ok) return false;
        } else {
            keepDamagedCopy(data);
        }
    }
    if (m_report.cutBytes > 0 && m_report.damagedRecords == 0)
        qCInfo(lcJournal) << m_path << "ends in" << m_report.cutBytes
                          << "bytes of a write that was cut short; they are dropped";
    return true;
}

bool RecordJournal::lock()
{
    const QByteArray lockPath = QFile::encodeName(this->lockPath());
    const QDeadlineTimer deadline(m_lockWait);
    std::chrono::milliseconds pause(1);
    for (bool folderMade = false;;) {
        if (m_lockFd < 0) {
            m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_lockFd < 0 && errno == ENOENT && !folderMade) {
                folderMade = true;
                if (OwnerOnlyFiles::makeFolder(QFileInfo(m_path).absolutePath())) continue;
            }
            if (m_lockFd < 0) {
                qCWarning(lcJournal) << "cannot write" << m_path
                                     << ": its lock file cannot be made," << std::strerror(errno);
                return false;
            }
        }
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            // Held, unless the lock file was removed (or replaced) since it was opened: another
            // writer would then lock the file now at the path.
            struct stat held
            {
            };
            struct stat atPath
            {
            };
            if (::fstat(m_lockFd, &held) == 0 && ::stat(lockPath.constData(), &atPath) == 0 &&
                held.st_ino == atPath.st_ino && held.st_dev == atPath.st_dev)
                return true;
            ::close(m_lockFd);
            m_lockFd = -1;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qCWarning(lcJournal) << "cannot write" << m_path << ": its lock cannot be taken,"
                                 << std::strerror(errno);
            return false;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcJournal) << "cannot write" << m_path
                                 << ": another program held its lock for" << m_lockWait.count()
                                 << "ms; the change is not written";
            return false;
        }
        // Holders keep it for one write, a few milliseconds: look again soon, then less often.
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            pause, std::chrono::milliseconds(deadline.remainingTime() + 1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

void RecordJournal::unlock()
{
    if (m_lockFd >= 0) ::flock(m_lockFd, LOCK_UN);
}

bool RecordJournal::tailTaken() const
{
    // Another writer appends where the last good record ends, into room that held zeros (or
    // what a write cut short left, which is read again all the same). The file's time alone
    // cannot tell: it moves in steps coarser than two appends.
    const bool open = m_file.isOpen();
    const int fd = open ? m_file.handle() : ::open(m_encodedPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, m_end);
    if (!open) ::close(fd);
    for (ssize_t i = 0; i < n; ++i) {
        if (head[i] != 0) return true;
    }
    return false;
}

std::optional<QByteArray> RecordJournal::value(const QByteArray &key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd()) return std::nullopt;
    return it->value;
}

QList<std::pair<QByteArray, QByteArray>> RecordJournal::entries() const
{
    QList<std::pair<QByteArray, QByteArray>> out;
    out.reserve(m_order.size());
    for (auto it = m_order.cbegin(); it != m_order.cend(); ++it)
        out.push_back({it.value(), m_entries.value(it.value()).value});
    return out;
}

void RecordJournal::applyInMemory(const Change &change)
{
    auto it = m_entries.find(change.key);
    if (!change.value) {
        if (it == m_entries.end()) return;
        m_liveBytes -= entryBytes(change.key, it->value);
        m_order.remove(it->seq);
        m_entries.erase(it);
        return;
    }
    if (it != m_entries.end()) {
        m_liveBytes += change.value->size() - it->value.size();
        it->value = *change.value;
        return;
    }
    const quint64 seq = m_nextSeq++;
    m_entries.insert(change.key, Entry{seq, *change.value});
    m_order.insert(seq, change.key);
    m_liveBytes += entryBytes(change.key, *change.value);
}

bool RecordJournal::apply(const QList<Change> &changes)
{
    if (!m_loaded) load();
    if (!m_readable) return false;
    if (!lock()) return false;
    const bool ok = applyLocked(changes);
    unlock();
    return ok;
}

bool RecordJournal::applyLocked(const QList<Change> &changes)
{
    // What another writer added since this one last looked comes first.
    if (changedOnDisk() || tailTaken()) {
        QByteArray data;
        if (!read(&data)) return false;
        if (m_report.damagedRecords > 0) {
            keepDamagedCopy(data);
        }
    }

    // Removals of keys that are not there write nothing.
    QList<Change> effective;
    effective.reserve(changes.size());
    QHash<QByteArray, bool> present; // keys this batch put or removed
    for (const Change &c : changes) {
        const auto known = present.constFind(c.key);
        const bool there = known != present.constEnd() ? *known : m_entries.contains(c.key);
        if (!c.value && !there) continue;
        present.insert(c.key, c.value.has_value());
        effective.push_back(c);
    }
    if (effective.isEmpty()) return true;

    if (m_mustRewrite || shouldCompactWith(effective)) {
        if (rewrite(effective)) return true;
    }
    QByteArray record;
    appendRecord(record, effective);
    if (!append(record)) return false;
    for (const Change &c : std::as_const(effective))
        applyInMemory(c);
    return true;
}

bool RecordJournal::shouldCompactWith(const QList<Change> &changes) const
{
    qint64 incoming = 0;
    for (const Change &c : changes)
        incoming += kRecordHead + 1 + 4 + c.key.size() + (c.value ? 4 + c.value->size() : 0);
    const qint64 end = m_end + incoming;
    if (end < kCompactFloor) return false;
    const qint64 dead = end - kHeader.size() - m_liveBytes;
    return dead > m_liveBytes;
}

bool RecordJournal::openForAppend()
{
    if (m_file.isOpen()) return true;
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(m_path).absolutePath())) return false;
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qCWarning(lcJournal) << "cannot write" << m_path << m_file.errorString();
        return false;
    }
    OwnerOnlyFiles::protect(m_file);
    return true;
}

bool RecordJournal::writeAt(const QByteArray &bytes)
{
    return m_file.seek(m_end) && m_file.write(bytes) == bytes.size() &&
           ::fdatasync(m_file.handle()) == 0;
}

bool RecordJournal::rollBack(qint64 sizeBefore, qint64 reached)
{
    // Zeros are room made ahead to a reader; past the old end the file is cut back.
    const qint64 cutTo = std::max(sizeBefore, m_end);
    bool ok = true;
    if (m_file.size() > cutTo) ok = m_file.resize(cutTo);
    const qint64 zeroTo = std::min(reached, cutTo);
    if (zeroTo > m_end) {
        const QByteArray zeros(zeroTo - m_end, '\0');
        ok = m_file.seek(m_end) && m_file.write(zeros) == zeros.size() && ok;
    }
    return ::fdatasync(m_file.handle()) == 0 && ok;
}

bool RecordJournal::append(const QByteArray &record)
{
    const bool made = m_seenSize < 0;
    if (!openForAppend()) return false;
    QByteArray bytes;
    if (m_end == 0) bytes.append(kHeader.data(), kHeader.size());
    bytes.append(record);
    const qint64 recordEnd = m_end + bytes.size();
    const qint64 sizeBefore = m_file.size();
    // What is left of a write cut short goes, and past the end of the file room is made ahead,
    // in the same write.
    const qint64 cleanEnd = std::max(recordEnd, m_dirtyTo);
    const bool grows = recordEnd > m_fileSize;
    const qint64 roomEnd = grows ? std::max(cleanEnd, recordEnd + kGrowBy) : cleanEnd;
    const auto padded = [&bytes, recordEnd](qint64 end) {
        return bytes + QByteArray(end - recordEnd, '\0');
    };

    qint64 writeEnd = roomEnd;
    bool written = writeAt(padded(writeEnd));
    if (!written && roomEnd > cleanEnd) {
        // No room for the room ahead (a full disk): the record alone, after the file is put
        // back as it was.
        qCInfo(lcJournal) << "no room to grow" << m_path << m_file.errorString();
        if (rollBack(sizeBefore, roomEnd)) {
            writeEnd = cleanEnd;
            written = writeAt(padded(writeEnd));
        }
    }
    if (!written) {
        qCWarning(lcJournal) << "cannot write" << m_path << m_file.errorString();
        // The change was not made: whatever of it reached the file goes, so that no later read
        // finds a change its caller was told had failed. Where even that cannot be written,
        // what the file now holds decides.
        if (rollBack(sizeBefore, writeEnd)) {
            m_dirtyTo = m_end;
        } else {
            QByteArray there(bytes.size(), Qt::Uninitialized);
            const ssize_t n = ::pread(m_file.handle(), there.data(), size_t(there.size()), m_end);
            if (n == there.size() && there == bytes) {
                qCWarning(lcJournal) << "the change is in" << m_path << "all the same";
                m_end = recordEnd;
                m_dirtyTo = std::max(m_dirtyTo, recordEnd);
                m_fileSize = std::max(m_fileSize, m_file.size());
                remember();
                return true;
            }
            // Whatever part of it reached the file fails its checksum and is written over next.
            m_dirtyTo = std::max(m_dirtyTo, writeEnd);
        }
        m_fileSize = m_file.size();
        m_file.close();
        remember();
        return false;
    }
    m_end = recordEnd;
    m_dirtyTo = recordEnd;
    m_fileSize = std::max(m_fileSize, writeEnd);
    if (made) syncFolderOf(m_path);
    remember();
    return true;
}

bool RecordJournal::rewrite(const QList<Change> &changes)
{
    // The new state in memory first, put back when the file could not be written.
    const auto entries = m_entries;
    const auto order = m_order;
    const quint64 nextSeq = m_nextSeq;
    const qint64 liveBytes = m_liveBytes;
    for (const Change &c : changes)
        applyInMemory(c);

    QByteArray bytes;
    bytes.reserve(kHeader.size() + m_liveBytes + kGrowBy);
    bytes.append(kHeader.data(), kHeader.size());
    for (auto it = m_order.cbegin(); it != m_order.cend(); ++it)
        appendRecord(bytes, {{it.value(), m_entries.value(it.value()).value}});
    const qint64 end = bytes.size();
    bytes.append(QByteArray(kGrowBy, '\0'));

    bool ok = OwnerOnlyFiles::makeFolder(QFileInfo(m_path).absolutePath());
    QSaveFile out(m_path);
    ok = ok && out.open(QIODevice::WriteOnly);
    if (ok) {
        OwnerOnlyFiles::protect(out);
        ok = out.write(bytes) == bytes.size();
        ok = ok ? out.commit() : (out.cancelWriting(), false);
    }
    if (!ok) {
        qCWarning(lcJournal) << "cannot rewrite" << m_path << out.errorString();
        m_entries = entries;
        m_order = order;
        m_nextSeq = nextSeq;
        m_liveBytes = liveBytes;
        return false;
    }
    // The rename on disk too: later appends go to the new file.
    syncFolderOf(m_path);
    m_file.close();
    m_end = m_dirtyTo = end;
    m_fileSize = bytes.size();
    m_mustRewrite = false;
    remember();
    return true;
}

} // namespace mirvanto
