#pragma once

#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The store for secrets: session tokens ("jwt_token", "refresh_token", "trusted_device_token")
// and anything else that must not sit in the preferences store.
//
// Secrets live in the operating system's credential store (QtKeychain, service "mirvanto").
// Where no credential store answers (no session bus, no secret service: tests and CI), the
// first failing call switches the store to an owner-only file (mode 0600, a small JSON map in
// the app data folder) for the rest of the run. The names of the keys written through the
// credential store are kept in a names-only index file beside it, so removeAllExcept() can
// find them again after a restart.
//
// Values are never logged. Calls are queued in order: a read after a write sees the write.
class SecretStore
{
public:
    enum class Backend { Undecided, Keychain, File };

    // The stored value, or none when the key was never written or was removed.
    static QCoro::Task<std::optional<QString>> read(QString key);
    // Throws std::runtime_error (with a user-facing text) when the value could not be stored.
    static QCoro::Task<> write(QString key, QString value);
    // Removing a key that is not there is not an error.
    static QCoro::Task<> remove(QString key);
    // Removes every secret this client stored except those named in `keep`. A secret the
    // credential store refuses to delete is overwritten with an empty value. False when some
    // secret may still be there (a refusal that the overwrite could not mend, a store that
    // stopped answering).
    static QCoro::Task<bool> removeAllExcept(QSet<QString> keep);

    // Which store answers now (Undecided until the first call).
    static Backend backend();
    // The owner-only file used where no credential store answers.
    static QString fallbackFilePath();

    // Tests: skip the credential store and keep secrets in `path` (created 0600 on first write).
    static void useFileBackendForTests(const QString &path);
    // Tests: forget everything held in memory (backend choice, path), like a restart.
    // Files on disk are left alone.
    static void resetForTests();
};

} // namespace mirvanto
