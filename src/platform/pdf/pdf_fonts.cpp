#include "platform/pdf/pdf_fonts.h"

#include "platform/pdf/pdf_error.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerPdfAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace mirvanto {

namespace {

const char *const kFontFiles[] = {
    ":/assets/fonts/Ubuntu-Regular.ttf",
    ":/assets/fonts/Ubuntu-Medium.ttf",
    ":/assets/fonts/Ubuntu-Bold.ttf",
};

// The second shipped family, behind the first for the glyphs Ubuntu lacks (arrows such as
// "→", among others), so a document never falls back to a font of the machine.
const char *const kFallbackFontFiles[] = {
    ":/assets/fonts/Inter-Regular.ttf",
    ":/assets/fonts/Inter-Medium.ttf",
    ":/assets/fonts/Inter-Bold.ttf",
};

QString &fallbackFamily()
{
    static QString family = QStringLiteral("Inter");
    return family;
}

QMutex &fontsMutex()
{
    static QMutex mutex;
    return mutex;
}

bool &fontsLoaded()
{
    static bool loaded = false;
    return loaded;
}

QString &loadedFamily()
{
    static QString family = QStringLiteral("Ubuntu");
    return family;
}

bool hasShippedStyles(const QString &family)
{
    const QStringList styles = QFontDatabase::styles(family);
    return styles.contains(QStringLiteral("Regular")) &&
           styles.contains(QStringLiteral("Medium")) && styles.contains(QStringLiteral("Bold"));
}

// Adds the shipped files of one family; `family` becomes the name the regular file gives.
template <std::size_t N> void loadFamily(const char *const (&files)[N], QString &family)
{
    for (const char *file : files) {
        const QString path = QString::fromLatin1(file);
        QFile font(path);
        if (!font.open(QIODevice::ReadOnly))
            throw PdfError(QStringLiteral("The document font %1 cannot be read.").arg(path));
        const int id = QFontDatabase::addApplicationFontFromData(font.readAll());
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw PdfError(QStringLiteral("The document font %1 cannot be read.").arg(path));
        if (path.endsWith(QStringLiteral("Regular.ttf"))) family = families.first();
    }
}

} // namespace

void PdfFonts::ensureLoaded()
{
    QMutexLocker lock(&fontsMutex());
    if (fontsLoaded()) return;
    registerPdfAssets();
    if (!hasShippedStyles(loadedFamily())) loadFamily(kFontFiles, loadedFamily());
    if (!hasShippedStyles(fallbackFamily())) loadFamily(kFallbackFontFiles, fallbackFamily());
    fontsLoaded() = true;
}

QString PdfFonts::family()
{
    QMutexLocker lock(&fontsMutex());
    return loadedFamily();
}

const QPaintDevice *PdfFonts::layoutDevice()
{
    thread_local const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch: QImage rounds dotsPerMeter * 0.0254 to 72.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

QFont PdfFonts::font(PdfFontWeight weight, double sizePt)
{
    // Every document gets the shipped files, whether or not its builder registered them.
    ensureLoaded();
    QFont font;
    QString fallback;
    {
        QMutexLocker lock(&fontsMutex());
        fallback = fallbackFamily();
    }
    font.setFamilies({family(), fallback, QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(sizePt);
    switch (weight) {
    case PdfFontWeight::Regular:
        font.setWeight(QFont::Normal);
        break;
    case PdfFontWeight::Medium:
        font.setWeight(QFont::Medium);
        break;
    case PdfFontWeight::Bold:
        font.setWeight(QFont::Bold);
        break;
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return QFont(font, layoutDevice());
}

} // namespace mirvanto
