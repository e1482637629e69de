#include "platform/app_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAssetsQrc()
{
    Q_INIT_RESOURCE(assets);
}

namespace mirvanto {

namespace {

const QString kInterFallback = QStringLiteral("Inter");
const QString kUbuntuFallback = QStringLiteral("Ubuntu");

const char *const kInterFiles[] = {
    ":/assets/fonts/Inter-Regular.ttf",
    ":/assets/fonts/Inter-Medium.ttf",
    ":/assets/fonts/Inter-SemiBold.ttf",
    ":/assets/fonts/Inter-Bold.ttf",
};
const char *const kUbuntuFiles[] = {
    ":/assets/fonts/Ubuntu-Regular.ttf",
    ":/assets/fonts/Ubuntu-Medium.ttf",
    ":/assets/fonts/Ubuntu-Bold.ttf",
};

struct LoadedFonts
{
    bool attempted = false;
    bool complete = false;
    bool pdfAttempted = false;
    QString uiFamily;
    QString pdfFamily;
};

LoadedFonts &loadedFonts()
{
    static LoadedFonts fonts;
    return fonts;
}

std::mutex &loadMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Registers each file; returns the family of the first one that registered (empty when none).
template <std::size_t N> QString registerFiles(const char *const (&files)[N], bool &complete)
{
    QString family;
    for (const char *file : files) {
        const QString path = QString::fromLatin1(file);
        const int id = AppFonts::addFontFile(path);
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("AppFonts: could not register %s", qPrintable(path));
            complete = false;
            continue;
        }
        if (family.isEmpty()) family = families.constFirst();
    }
    return family;
}

} // namespace

void initAssetResources()
{
    static const bool registered = [] {
        registerAssetsQrc();
        return true;
    }();
    Q_UNUSED(registered);
}

bool AppFonts::ensureLoaded()
{
    // Another thread may be registering them: a call meanwhile waits for it.
    const std::lock_guard lock(loadMutex());
    LoadedFonts &fonts = loadedFonts();
    if (fonts.attempted) return fonts.complete;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Not cached: registering works once the application object exists.
        qWarning("AppFonts: fonts need a QGuiApplication");
        return false;
    }
    initAssetResources();
    fonts.attempted = true;
    fonts.complete = true;
    fonts.uiFamily = registerFiles(kInterFiles, fonts.complete);
    return fonts.complete;
}

QString AppFonts::uiFamily()
{
    ensureLoaded();
    const QString &family = loadedFonts().uiFamily;
    return family.isEmpty() ? kInterFallback : family;
}

QString AppFonts::pdfFamily()
{
    ensureLoaded();
    LoadedFonts &fonts = loadedFonts();
    // Only documents use it: registered on the first ask, not while the window opens.
    if (fonts.attempted && !fonts.pdfAttempted) {
        fonts.pdfAttempted = true;
        bool complete = true;
        fonts.pdfFamily = registerFiles(kUbuntuFiles, complete);
    }
    const QString &family = fonts.pdfFamily;
    return family.isEmpty() ? kUbuntuFallback : family;
}

// A font compiled in uncompressed is handed to the font database where it lies, so the start
// does not copy the files into fresh memory; anything else is read as a file.
int AppFonts::addFontFile(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.size() > 0) {
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
    }
    return QFontDatabase::addApplicationFont(path);
}

QString AppFonts::ubuntuFontPath(QFont::Weight weight)
{
    // Nearest shipped weight, heavier first above Medium (as CSS font matching does).
    if (weight < QFont::Medium) return QString::fromLatin1(kUbuntuFiles[0]);
    if (weight < QFont::DemiBold) return QString::fromLatin1(kUbuntuFiles[1]);
    return QString::fromLatin1(kUbuntuFiles[2]);
}

} // namespace mirvanto
