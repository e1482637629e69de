/*
 * Loads a client module once per process and hands out the function table its entry returns. The
 * public function looks in a table of results under a lock; on a miss the module is opened, first
 * from the folder of the start library and then by the loader's search path. Its entry is then
 * looked up by name and called, and the result is kept, failures included.
 */
#include "platform/loadable_module.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <dlfcn.h>

#include <mutex>

namespace mirvanto {

namespace {

// The folder of the shared object this function is in: the start library, beside the client
// library and its modules.
QByteArray startLibraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&startLibraryFolder), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath().toLocal8Bit();
}

const void *openModule(const char *module, const char *entry, LoadableModuleScope scope)
{
    // RTLD_NOW resolves functions at load, so a missing one fails here and not at a later call.
    const int mode = RTLD_NOW | (scope == LoadableModuleScope::Global ? RTLD_GLOBAL : RTLD_LOCAL);
    const QByteArray file = QByteArrayLiteral("lib") + module + QByteArrayLiteral(".so");
    const QByteArray folder = startLibraryFolder();
    void *handle = nullptr;
    QByteArray failure;
    if (!folder.isEmpty()) {
        const QByteArray path = folder + '/' + file;
        handle = dlopen(path.constData(), mode);
        // A module that is there but does not load says why; the search path is tried next.
        if (!handle && QFileInfo::exists(QString::fromLocal8Bit(path))) failure = dlerror();
    }
    // A name without a slash makes dlopen use its search path.
    if (!handle) handle = dlopen(file.constData(), mode);
    if (!handle) {
        // An error kept from the folder is more telling than the search path's, so it is not
        // overwritten.
        if (failure.isEmpty()) failure = dlerror();
        qWarning("The client module %s cannot be loaded: %s", file.constData(),
                 failure.constData());
        return nullptr;
    }
    using Entry = const void *(*)();
    const auto function = reinterpret_cast<Entry>(dlsym(handle, entry));
    if (!function) {
        qWarning("The client module %s has no %s", file.constData(), entry);
        return nullptr;
    }
    return function();
}

} // namespace

const void *loadableModuleApi(const char *module, const char *entry, LoadableModuleScope scope)
{
    static std::mutex mutex;
    static QHash<QByteArray, const void *> loaded;
    // Held while the module loads, so two threads cannot load it twice. The mutex is not
    // recursive: a module's entry must not call back into this function.
    const std::lock_guard lock(mutex);
    const QByteArray key = QByteArray(module) + '/' + entry;
    const auto found = loaded.constFind(key);
    if (found != loaded.constEnd()) return *found;
    const void *api = openModule(module, entry, scope);
    // A nullptr is stored too: a failed load is not tried again.
    loaded.insert(key, api);
    return api;
}

} // namespace mirvanto
