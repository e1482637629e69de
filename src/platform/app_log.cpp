/*
 * Turns each Qt message into one scrubbed line and appends it to a file that is moved aside when
 * it grows too large. install() puts handleMessage() in Qt's path; until open() has run, lines
 * gather in a list in memory, and open() writes them out ahead of newer ones. The state sits in
 * one Log object, and its mutex orders the writes, so lines from several threads never mix and a
 * rotation never cuts into one. install() and open() may come in either order, but only messages
 * after install() are seen.
 */
#include "platform/app_log.h"

#include "platform/owner_only_files.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvanto {

namespace {

// Bounds the memory taken before open(): the first 500 lines are kept, and later ones are left out
// of the file, though they can still be echoed.
constexpr qsizetype kWaitingLines = 500;

struct Log
{
    std::mutex mutex;
    bool installed = false;
    bool echo = true;
    QtMessageHandler previous = nullptr;
    QString folder;
    QString path;
    int fd = -1;
    // Bytes in the current file, counted here so that no line needs a question to the file system.
    qint64 size = 0;
    // Set by open() even when the file could not be opened. This flag, not fd, decides whether a
    // line waits, so lines do not pile up after a failure.
    bool opened = false;
    QList<QByteArray> waiting;
};

Log &log()
{
    // Built at the first call, which the language makes thread-safe, so a message logged early
    // finds it ready.
    static Log l;
    return l;
}

QString fileIn(const QString &folder)
{
    return folder + QStringLiteral("/mirvanto.log");
}

int openAppend(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND puts every write at the end of the file, and O_CLOEXEC keeps the descriptor out of
    // programs this one starts. The result is -1 when the open fails.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // A file left by another writer keeps its mode otherwise.
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take only part of what it is given: of 300 bytes it may accept 200, and the next
    // turn offers the other 100.
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n <= 0) return;
        at += n;
        left -= n;
    }
}

// Called with the mutex held: mirvanto.log becomes mirvanto.log.1, and so on up the kept files.
void rotate(Log &l)
{
    ::close(l.fd);
    l.fd = -1;
    // QFile::rename() does not replace an existing file, so the oldest goes first and the rest
    // move from the highest number down. With three kept files, .3 is removed, .2 becomes .3, .1
    // becomes .2, and the current file becomes .1.
    QFile::remove(l.path + QStringLiteral(".%1").arg(AppLog::kKeptFiles));
    for (int i = AppLog::kKeptFiles - 1; i >= 1; --i)
        QFile::rename(l.path + QStringLiteral(".%1").arg(i),
                      l.path + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(l.path, l.path + QStringLiteral(".1"));
    l.fd = openAppend(l.path);
    l.size = 0;
}

void writeLine(Log &l, const QByteArray &line)
{
    if (l.fd < 0) return;
    // Rotation comes before the line that would pass the limit, so no line is split. At 1,048,500
    // bytes a line of 76 still fits, while one of 77 starts a new file. An empty file is never
    // rotated, so a line longer than the limit is written whole.
    if (l.size > 0 && l.size + line.size() > AppLog::kRotateBytes) rotate(l);
    // rotate() may have failed to open the new file.
    if (l.fd < 0) return;
    writeAll(l.fd, line);
    l.size += line.size();
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Scrubbed before the lock is taken, so threads do not wait on each other's pattern matching.
    const QString text = AppLog::scrub(message);
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8() +
        levelName(type) + ' ' + (context.category ? context.category : "default") + ": " +
        text.toUtf8() + '\n';
    Log &l = log();
    {
        std::lock_guard lock(l.mutex);
        if (l.opened)
            writeLine(l, line);
        else if (l.waiting.size() < kWaitingLines)
            l.waiting.push_back(line);
    }
    // The terminal gets what it got before, scrubbed the same way.
    if (l.echo && l.previous) l.previous(type, context, text);
}

struct Pattern
{
    QRegularExpression expression;
    QString replacement;
};

const QList<Pattern> &patterns()
{
    // Built once and shared by every thread; the list is const from then on.
    static const QList<Pattern> list = [] {
        const auto insensitive = QRegularExpression::CaseInsensitiveOption;
        QList<Pattern> p;
        // A credential after its scheme's name: "Bearer eyJ...", "Token 9f2c...".
        p.push_back(
            {QRegularExpression(QStringLiteral(R"(\b(Bearer|Token|JWT|Basic)\s+[^\s"',;&]+)"),
                                insensitive),
             QStringLiteral("\\1 [hidden]")});
        // A JSON Web Token anywhere.
        p.push_back({QRegularExpression(
                         QStringLiteral(R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)")),
                     QStringLiteral("[hidden]")});
        // The value of a key that names a secret, in JSON, a header, a query or "key=value".
        p.push_back(
            {QRegularExpression(
                 QStringLiteral(
                     R"((\b["']?[A-Za-z_-]*(?:password|passwd|token|secret|authorization|api[_-]?key|otp|recovery[_-]?codes?|(?:verification|two[_-]?factor|reset|totp)[_-]?code)[A-Za-z_-]*["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,&;)}\]]+))"),
                 insensitive),
             QStringLiteral("\\1[hidden]")});
        // A bare "code" key holds a sign-in code.
        p.push_back({QRegularExpression(QStringLiteral(R"((["']code["']\s*:\s*)("[^"]*"|\d+))"),
                                        insensitive),
                     QStringLiteral("\\1[hidden]")});
        return p;
    }();
    return list;
}

} // namespace

QString AppLog::scrub(QString line)
{
    // The order counts. "Authorization: Bearer abc" first becomes "Authorization: Bearer
    // [hidden]", then the key pattern hides the word after the colon too: "Authorization: [hidden]
    // [hidden]". The key pattern alone stops at the space and would leave "abc" readable.
    for (const Pattern &pattern : patterns())
        line.replace(pattern.expression, pattern.replacement);
    return line;
}

void AppLog::install(bool verbose, bool echo)
{
    Log &l = log();
    {
        std::lock_guard lock(l.mutex);
        // A second installation would get handleMessage() back as the previous handler, and
        // echoing would then call itself without end.
        if (l.installed) return;
        l.installed = true;
        l.echo = echo;
    }
    // Debug lines are for --verbose (QT_LOGGING_RULES still has the last word).
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("qt.*.debug=false\n"
                                                              "mirvanto.*.debug=true")
                                             : QStringLiteral("*.debug=false"));
    l.previous = qInstallMessageHandler(handleMessage);
}

QString AppLog::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one, so the log's place does not depend
    // on the working directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/mirvanto");
}

bool AppLog::open(const QString &folder)
{
    // The scrubbing patterns are compiled here, beside the window's thread, not by the first
    // line the window's thread logs.
    for (const Pattern &pattern : patterns())
        pattern.expression.optimize();
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    const bool made = OwnerOnlyFiles::makeFolder(dir);
    const QString path = fileIn(dir);
    const int fd = made ? openAppend(path) : -1;
    struct stat st
    {
    };
    // An existing file is continued, so its present size counts towards the rotation limit.
    const qint64 size = fd >= 0 && ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;

    Log &l = log();
    // Taken only after the slow file work, so threads that log meanwhile are not held up by it.
    // The waiting lines are written under this same lock, which keeps newer lines behind them.
    std::lock_guard lock(l.mutex);
    if (l.fd >= 0) ::close(l.fd);
    l.folder = dir;
    l.path = path;
    l.fd = fd;
    l.size = size;
    l.opened = true;
    for (const QByteArray &line : std::as_const(l.waiting))
        writeLine(l, line);
    l.waiting.clear();
    // Straight to stderr: a Qt message here would enter handleMessage() and wait for the mutex
    // this thread already holds.
    if (fd < 0) std::fprintf(stderr, "mirvanto: could not open the log %s\n", qPrintable(path));
    return fd >= 0;
}

QString AppLog::filePath()
{
    Log &l = log();
    std::lock_guard lock(l.mutex);
    return l.path.isEmpty() ? fileIn(defaultFolder()) : l.path;
}

void AppLog::resetForTests()
{
    Log &l = log();
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(l.mutex);
        if (l.fd >= 0) ::close(l.fd);
        previous = l.previous;
        const bool installed = l.installed;
        l.fd = -1;
        l.size = 0;
        l.opened = false;
        l.path.clear();
        l.folder.clear();
        l.waiting.clear();
        l.installed = false;
        l.previous = nullptr;
        // With no handler of ours in place there is none to put back, so Qt's handler and filter
        // rules stay as they are.
        if (!installed) return;
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

} // namespace mirvanto
