/*
 * Turns icon names into text, pixmaps and icons drawn with a bundled icon font. A name goes
 * through the codepoint map to a short string, which paintGlyph draws for a given size, colour and
 * pixel ratio; font and map are both loaded on first use and then kept. Single pixmaps go through
 * QPixmapCache on the GUI thread, while icons of a fixed colour sit in a static hash. Icons
 * without a fixed colour carry an engine that asks for its colour on every request and hands the
 * work to the fixed icon of that colour.
 */
#include "shared/ui/tillora_icons.h"

#include "platform/app_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSet>
#include <QThread>
#include <QtMath>

namespace mirvanto {

namespace {

const QString kFontPath = QStringLiteral(":/assets/icons/MaterialIcons-Regular.ttf");
const QString kMapPath = QStringLiteral(":/assets/icons/MaterialIcons-Regular.json");

struct IconFont
{
    // Set once a registration has been tried, so a failed one is neither repeated nor reported
    // again; `family` then stays empty, which is how callers see the failure.
    bool attempted = false;
    QString family;
};

IconFont &iconFont()
{
    static IconFont state;
    if (state.attempted) return state;
    // The cast gives null both when no application exists and when it is a plain QCoreApplication,
    // so one test covers both cases.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Not cached: the font can be registered once the application object exists.
        qWarning("TilloraIcons: the icon font needs a QGuiApplication");
        return state;
    }
    initAssetResources();
    state.attempted = true;
    const int id = AppFonts::addFontFile(kFontPath);
    // A negative id leaves the list empty, so a font that fails to load and one without families
    // end in the same warning.
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        qWarning("TilloraIcons: could not register %s", qPrintable(kFontPath));
    else
        state.family = families.constFirst();
    return state;
}

// Name to codepoint, read once from the map shipped beside the font ({"add": "E145", ...}).
const QHash<QString, char32_t> &codepoints()
{
    // The lambda runs once, on the first call. A failed load is therefore final too: the map stays
    // empty and every name counts as unknown.
    static const QHash<QString, char32_t> map = [] {
        initAssetResources();
        QHash<QString, char32_t> result;
        QFile file(kMapPath);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("TilloraIcons: could not open %s", qPrintable(kMapPath));
            return result;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isObject()) {
            qWarning("TilloraIcons: %s is not a JSON object: %s", qPrintable(kMapPath),
                     qPrintable(error.errorString()));
            return result;
        }
        const QJsonObject object = doc.object();
        result.reserve(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            bool ok = false;
            // A value that is not a string reads as an empty one and fails to parse, so a bad
            // entry is skipped without losing the others. "E145" in base 16 gives 57669. Zero is
            // refused because lookUp() uses it for "unknown", and 0x10FFFF is the last Unicode
            // code point.
            const uint code = it.value().toString().toUInt(&ok, 16);
            if (ok && code > 0 && code <= 0x10FFFF) result.insert(it.key(), char32_t(code));
        }
        return result;
    }();
    return map;
}

char32_t lookUp(const QString &name)
{
    const auto &map = codepoints();
    const auto it = map.constFind(name);
    if (it != map.constEnd()) return it.value();
    // Names already reported, so a widget that repaints with a wrong name logs one line and not
    // one per paint.
    static QSet<QString> warned;
    if (!warned.contains(name)) {
        warned.insert(name);
        qWarning("TilloraIcons: unknown icon name \"%s\"", qPrintable(name));
    }
    return 0;
}

QColor resolved(const QColor &color)
{
    return color.isValid() ? color : QGuiApplication::palette().color(QPalette::WindowText);
}

qreal applicationRatio()
{
    // With several screens Qt answers with the highest ratio among them.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

QString glyphOf(char32_t code)
{
    // A code above 0xFFFF becomes a surrogate pair, so one glyph may be two QChars long.
    return code == 0 ? QString() : QString::fromUcs4(&code, 1);
}

QPixmap paintGlyph(const QString &glyph, const QColor &color, int size, qreal ratio)
{
    // Rounded up so a fractional ratio does not cut the last row: size 18 at ratio 1.25 is 22.5,
    // hence 23 device pixels.
    const int device = qCeil(size * ratio);
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined pixels, so it has to be cleared before the glyph is drawn
    // on it.
    pixmap.fill(Qt::transparent);

    const QFont font = TilloraIcons::font(size);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    // Centre the glyph's em box: the icons are drawn to fill it, padding included.
    const QFontMetricsF metrics(font, &pixmap);
    const qreal x = (size - metrics.horizontalAdvance(glyph)) / 2.0;
    // drawText() wants the baseline, so the ascent is added to the top of the centred line. With
    // size 24, ascent 20 and descent 2 the line starts at 1 and the baseline lies at 21.
    const qreal y = (size - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    painter.drawText(QPointF(x, y), glyph);
    painter.end();
    return pixmap;
}

} // namespace

QString TilloraIcons::family()
{
    return iconFont().family;
}

char32_t TilloraIcons::codepoint(const QString &name)
{
    return lookUp(name);
}

QString TilloraIcons::glyph(const QString &name)
{
    return glyphOf(lookUp(name));
}

QFont TilloraIcons::font(int pixelSize)
{
    QFont font(family());
    // Qt refuses a pixel size of zero or less, hence the floor of 1.
    font.setPixelSize(qMax(1, pixelSize));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    // A glyph missing from the icon font must not be drawn from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QPixmap TilloraIcons::pixmap(const QString &name, const QColor &color, int size,
                             qreal devicePixelRatio)
{
    const QString text = glyph(name);
    // Without the family check a missing icon font would let the code be drawn in some default
    // font.
    if (text.isEmpty() || size <= 0 || family().isEmpty()) return QPixmap();
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : applicationRatio();
    const QColor paint = resolved(color);
    // Screens draw the same few icons again on every build: the painted glyph is kept. Pixmaps
    // belong to the GUI thread, and so does the cache; a painting thread draws its own.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return paintGlyph(text, paint, size, ratio);
    // Whatever changes the pixels is part of the key, the colour as ARGB so that alpha counts too.
    // The prefix keeps these entries apart from others in the cache, which the whole application
    // shares.
    const QString key = QStringLiteral("tilloraIcon|%1|%2|%3|%4")
                            .arg(name)
                            .arg(paint.rgba(), 8, 16)
                            .arg(size)
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = paintGlyph(text, paint, size, ratio);
        // The cache may drop entries at any time, so the pixmap in hand is returned and not read
        // back.
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

namespace {

QColor applicationText()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

// An icon whose glyph is drawn in its role's colour of the moment: each request is answered by
// the kit's (cached) icon in that colour, so it looks exactly like one made in that colour.
class RoleIconEngine : public QIconEngine
{
public:
    RoleIconEngine(QString name, std::function<QColor()> role, int size)
        : m_name(std::move(name))
        , m_role(std::move(role))
        , m_size(size)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        now().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return now().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return now().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return now().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return now().availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    // An engine is made only by iconInRole(), after its checks on name, size and font, or cloned
    // from such a one.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("tilloraRoleIcon"); }
    QIconEngine *clone() const override { return new RoleIconEngine(m_name, m_role, m_size); }

private:
    QIcon now() const
    {
        // The role is asked on each request and its answer is not kept. An invalid answer is
        // replaced here because icon() would otherwise wrap a second role engine inside this one.
        const QColor color = m_role();
        return TilloraIcons::icon(m_name, color.isValid() ? color : applicationText(), m_size);
    }

    QString m_name;
    std::function<QColor()> m_role;
    int m_size;
};

} // namespace

QIcon TilloraIcons::iconInRole(const QString &name, std::function<QColor()> role, int size)
{
    if (glyph(name).isEmpty() || size <= 0 || family().isEmpty()) return QIcon();
    if (!role) role = &applicationText;
    // The QIcon takes ownership of the engine.
    return QIcon(new RoleIconEngine(name, std::move(role), size));
}

QIcon TilloraIcons::icon(const QString &name, const QColor &color, int size)
{
    if (!color.isValid()) return iconInRole(name, &applicationText, size);
    const QString text = glyph(name);
    if (text.isEmpty() || size <= 0 || family().isEmpty()) return QIcon();
    const QColor paint = color;

    static QHash<QString, QIcon> cache;
    // The pixel ratio is not in the key, since one icon holds the pixmaps for several ratios.
    const QString key = QStringLiteral("%1|%2|%3").arg(name).arg(paint.rgba(), 8, 16).arg(size);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return it.value();

    QIcon icon;
    // A screen at 1.5 adds a third pixmap, so the glyph is drawn for that ratio and not scaled
    // from another; at 1.0 or 2.0 nothing is added.
    QList<qreal> ratios{1.0, 2.0};
    const qreal screen = applicationRatio();
    if (!ratios.contains(screen)) ratios.append(screen);
    for (const qreal ratio : ratios)
        icon.addPixmap(paintGlyph(text, paint, size, ratio));
    cache.insert(key, icon);
    return icon;
}

} // namespace mirvanto
