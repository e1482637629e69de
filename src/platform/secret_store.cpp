#include "platform/secret_store.h"

#include "platform/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <coroutine>
#include <deque>
#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(lcSecretStore, "mirvanto.secrets")

namespace mirvanto {

namespace {

using namespace std::chrono_literals;

const QString kService = QStringLiteral("mirvanto");
// A credential store that has not answered by then is treated as absent for this run. Long
// enough for a person to unlock a keyring when asked.
constexpr auto kKeychainTimeout = 60s;

// Keys the session always uses; removeAllExcept() also clears them when the index is lost.
const QStringList kWellKnownKeys = {QStringLiteral("jwt_token"), QStringLiteral("refresh_token"),
                                    QStringLiteral("trusted_device_token")};

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct State
{
    SecretStore::Backend backend = SecretStore::Backend::Undecided;
    QString testFilePath;
};

State &state()
{
    static State s;
    return s;
}

QString appDataDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share/mirvanto");
    return dir;
}

QString indexFilePath()
{
    return appDataDir() + QStringLiteral("/secret_names.json");
}

// One operation at a time, in the order they were asked for: a wipe that is still deleting
// keys never removes a token written after it was asked for. Each waiter is woken on its own
// (no shared signal), from the event loop.
struct OperationQueue
{
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiters;
};

OperationQueue &queue()
{
    static OperationQueue q;
    return q;
}

// `co_await turn.wait()` waits for this operation's turn; the turn passes on when `turn` goes.
class QueueTurn
{
public:
    QueueTurn() = default;
    QueueTurn(const QueueTurn &) = delete;
    QueueTurn &operator=(const QueueTurn &) = delete;
    ~QueueTurn()
    {
        if (!m_held) return;
        auto &q = queue();
        if (q.waiters.empty()) {
            q.busy = false;
            return;
        }
        // Handed straight to the next in line, so nobody can overtake it.
        const std::coroutine_handle<> next = q.waiters.front();
        q.waiters.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }

    // Completes when this operation's turn has come.
    auto wait()
    {
        struct Awaiter
        {
            QueueTurn *turn;
            bool await_ready()
            {
                auto &q = queue();
                if (q.busy) return false;
                q.busy = true;
                turn->m_held = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> waiter)
            {
                queue().waiters.push_back(waiter);
            }
            void await_resume() { turn->m_held = true; }
        };
        return Awaiter{this};
    }

private:
    bool m_held = false;
};

// --- owner-only file ---------------------------------------------------------------------

bool ensureOwnerOnly(const QString &path)
{
    QFile f(path);
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!(f.permissions() & others)) return true;
    return f.setPermissions(kOwnerOnly);
}

QJsonObject loadJsonObject(const QString &path)
{
    QFile f(path);
    if (!f.exists()) return {};
    if (!ensureOwnerOnly(path))
        qCWarning(lcSecretStore) << "could not restrict the permissions of" << path;
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcSecretStore) << "could not open" << path << f.errorString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcSecretStore) << "ignoring unreadable secrets file" << path;
        return {};
    }
    return doc.object();
}

// Writes `doc` to `path` through a temporary file that is made owner-only before a byte of
// it is written, then renamed over the old file.
bool saveJson(const QString &path, const QJsonDocument &doc)
{
    OwnerOnlyFiles::prepareFolder(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcSecretStore) << "could not create" << path << f.errorString();
        return false;
    }
    if (!f.setPermissions(kOwnerOnly)) {
        qCWarning(lcSecretStore) << "could not make" << path << "owner-only; nothing written";
        f.cancelWriting();
        return false;
    }
    f.write(doc.toJson(QJsonDocument::Compact));
    if (!f.commit()) {
        qCWarning(lcSecretStore) << "could not write" << path << f.errorString();
        return false;
    }
    return true;
}

std::optional<QString> fileRead(const QString &key)
{
    const QJsonObject map = loadJsonObject(SecretStore::fallbackFilePath());
    const QJsonValue v = map.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

bool fileWrite(const QString &key, const QString &value)
{
    const QString path = SecretStore::fallbackFilePath();
    QJsonObject map = loadJsonObject(path);
    map.insert(key, value);
    return saveJson(path, QJsonDocument(map));
}

// Removes the keys for which `drop` holds; a missing file stays missing.
template <class Pred> void fileRemoveWhere(Pred drop)
{
    const QString path = SecretStore::fallbackFilePath();
    if (!QFile::exists(path)) return;
    QJsonObject map = loadJsonObject(path);
    bool changed = false;
    const QStringList keys = map.keys();
    for (const QString &k : keys) {
        if (drop(k)) {
            map.remove(k);
            changed = true;
        }
    }
    if (changed && !saveJson(path, QJsonDocument(map)))
        qCWarning(lcSecretStore) << "could not remove secrets from" << path;
}

// --- index of key names (credential store) --------------------------------------------------

QSet<QString> loadIndex()
{
    QFile f(indexFilePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    QSet<QString> names;
    for (const QJsonValue &v : doc.array())
        if (v.isString()) names.insert(v.toString());
    return names;
}

void saveIndex(const QSet<QString> &names)
{
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    if (!saveJson(indexFilePath(), QJsonDocument(QJsonArray::fromStringList(sorted))))
        qCWarning(lcSecretStore) << "could not save the index of secret names";
}

void addToIndex(const QString &key)
{
    QSet<QString> names = loadIndex();
    if (names.contains(key)) return;
    names.insert(key);
    saveIndex(names);
}

void removeFromIndex(const QSet<QString> &keys)
{
    QSet<QString> names = loadIndex();
    const qsizetype before = names.size();
    for (const QString &k : keys)
        names.remove(k);
    if (names.size() != before) saveIndex(names);
}

// --- credential store -------------------------------------------------------------------

enum class JobOutcome { Ok, NotFound, Failed, Unavailable };

// Runs a keychain job to its end and disposes of it. A read job's text goes to `text`.
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job, QString *text = nullptr)
{
    job->setAutoDelete(false);
    // Listen before starting: a job may report its failure straight from start().
    auto finished = qCoro(job, &QKeychain::Job::finished, kKeychainTimeout);
    job->start();
    const auto fired = co_await finished;
    if (!fired) {
        // It deletes itself if it ever finishes.
        job->setAutoDelete(true);
        qCWarning(lcSecretStore) << "the credential store did not answer in time";
        co_return JobOutcome::Unavailable;
    }
    JobOutcome outcome = JobOutcome::Unavailable;
    switch (job->error()) {
    case QKeychain::NoError:
        outcome = JobOutcome::Ok;
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job); read && text)
            *text = read->textData();
        break;
    case QKeychain::EntryNotFound:
        outcome = JobOutcome::NotFound;
        break;
    case QKeychain::CouldNotDeleteEntry:
        qCWarning(lcSecretStore) << "credential store:" << job->errorString();
        outcome = JobOutcome::Failed;
        break;
    default:
        qCInfo(lcSecretStore) << "credential store unavailable:" << job->errorString();
        break;
    }
    job->deleteLater();
    co_return outcome;
}

void switchToFile()
{
    if (state().backend == SecretStore::Backend::File) return;
    qCInfo(lcSecretStore) << "no credential store: keeping the session in an owner-only file"
                          << SecretStore::fallbackFilePath();
    state().backend = SecretStore::Backend::File;
}

// Without a session bus the credential store cannot answer, and asking it would only make the
// keyring library try to start a bus of its own and complain on the console.
bool sessionBusKnown()
{
#ifdef Q_OS_LINUX
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
    return true;
#endif
}

bool usesKeychain()
{
    if (state().backend == SecretStore::Backend::Undecided && !sessionBusKnown()) switchToFile();
    return state().backend != SecretStore::Backend::File;
}

void markKeychainWorks()
{
    if (state().backend == SecretStore::Backend::Undecided)
        state().backend = SecretStore::Backend::Keychain;
}

} // namespace

SecretStore::Backend SecretStore::backend()
{
    return state().backend;
}

QString SecretStore::fallbackFilePath()
{
    if (!state().testFilePath.isEmpty()) return state().testFilePath;
    return appDataDir() + QStringLiteral("/secrets.json");
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key)
{
    if (key.isEmpty()) co_return std::nullopt;
    QueueTurn turn;
    co_await turn.wait();

    if (usesKeychain()) {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        QString text;
        const JobOutcome outcome = co_await runJob(job, &text);
        if (outcome != JobOutcome::Unavailable) {
            markKeychainWorks();
            if (outcome == JobOutcome::Ok) co_return text;
            co_return std::nullopt;
        }
        switchToFile();
    }
    co_return fileRead(key);
}

QCoro::Task<> SecretStore::write(QString key, QString value)
{
    if (key.isEmpty()) throw std::invalid_argument("SecretStore::write: empty key");
    QueueTurn turn;
    co_await turn.wait();

    if (usesKeychain()) {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(value);
        const JobOutcome outcome = co_await runJob(job);
        if (outcome == JobOutcome::Ok) {
            markKeychainWorks();
            addToIndex(key);
            // An older copy in the fallback file must not outlive the one in the store.
            fileRemoveWhere([&key](const QString &k) { return k == key; });
            co_return;
        }
        switchToFile();
    }
    if (!fileWrite(key, value))
        throw std::runtime_error("Unable to store the sign-in details on this computer.");
}

QCoro::Task<> SecretStore::remove(QString key)
{
    if (key.isEmpty()) co_return;
    QueueTurn turn;
    co_await turn.wait();

    if (usesKeychain()) {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        const JobOutcome outcome = co_await runJob(job);
        if (outcome == JobOutcome::Unavailable) {
            switchToFile();
        } else {
            markKeychainWorks();
            if (outcome != JobOutcome::Failed) removeFromIndex({key});
        }
    }
    // In the file, or a copy left there by a run that had no credential store.
    fileRemoveWhere([&key](const QString &k) { return k == key; });
}

QCoro::Task<bool> SecretStore::removeAllExcept(QSet<QString> keep)
{
    QueueTurn turn;
    co_await turn.wait();

    bool cleared = true;
    if (usesKeychain()) {
        QSet<QString> names = loadIndex();
        for (const QString &k : kWellKnownKeys)
            names.insert(k);
        QSet<QString> removed;
        for (const QString &name : std::as_const(names)) {
            if (keep.contains(name)) continue;
            auto *job = new QKeychain::DeletePasswordJob(kService);
            job->setKey(name);
            JobOutcome outcome = co_await runJob(job);
            if (outcome == JobOutcome::Failed) {
                // Refused: an empty value in its place leaves nothing to use.
                auto *blank = new QKeychain::WritePasswordJob(kService);
                blank->setKey(name);
                blank->setTextData(QString());
                outcome = co_await runJob(blank);
                if (outcome == JobOutcome::Ok) {
                    qCWarning(lcSecretStore) << "a secret could not be deleted; blanked instead";
                    continue;
                }
                cleared = false;
                if (outcome != JobOutcome::Unavailable) continue;
            }
            if (outcome == JobOutcome::Unavailable) {
                // What is left stays in the credential store until it answers again.
                cleared = false;
                switchToFile();
                break;
            }
            markKeychainWorks();
            removed.insert(name);
        }
        if (!removed.isEmpty()) removeFromIndex(removed);
    }
    fileRemoveWhere([&keep](const QString &k) { return !keep.contains(k); });
    co_return cleared;
}

void SecretStore::useFileBackendForTests(const QString &path)
{
    state().testFilePath = path;
    state().backend = Backend::File;
}

void SecretStore::resetForTests()
{
    state() = State{};
}

} // namespace mirvanto
