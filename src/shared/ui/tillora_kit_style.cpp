#include "shared/ui/tillora_kit_style.h"

#include "core/theme/theme_controller.h"
#include "platform/app_fonts.h"
#include "shared/ui/tillora_icons.h"

#include <QCache>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace mirvanto {

TilloraKitColors TilloraKitColors::fromTheme(const TilloraTheme &theme)
{
    TilloraKitColors c;
    c.dark = theme.isDark();
    c.surface = theme.scheme.surface;
    c.onSurface = theme.scheme.onSurface;
    c.onSurfaceVariant = theme.scheme.onSurfaceVariant.value_or(theme.scheme.onSurface);
    c.outlineVariant = theme.scheme.outlineVariant.value_or(theme.scheme.onBackground);
    c.divider = theme.dividerColor;
    c.background = theme.scaffoldBackground;
    c.error = theme.scheme.error;
    c.palette = theme.palette;
    return c;
}

TilloraKitColors TilloraKitColors::current()
{
    return fromTheme(ThemeController::theme());
}

double relativeLuminance(const QColor &color)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double minimumContrast(const QColor &foreground, std::initializer_list<QColor> backgrounds)
{
    double lowest = std::numeric_limits<double>::infinity();
    for (const QColor &background : backgrounds)
        lowest = std::min(lowest, contrastRatio(foreground, background));
    return lowest;
}

QColor readableForeground(const QColor &background, const QColor &preferred)
{
    if (minimumContrast(preferred, {background}) >= 4.5) return preferred;
    const QColor white(0xFFFFFFFF);
    const double dark = contrastRatio(kTilloraNearBlack, background);
    const double light = contrastRatio(white, background);
    return light > dark ? white : kTilloraNearBlack;
}

QColor accentOnSurface(const TilloraKitColors &colors)
{
    return readableForeground(colors.surface, colors.palette.primary);
}

namespace {

// The box radius, in device pixels, of each of the three passes that approximate a gaussian.
int boxRadius(qreal sigma)
{
    return std::max(1, int(std::round(sigma * 0.9)));
}

// Three box-blur passes, each along the rows and then down the columns, over the alpha channel
// approximate a gaussian of the given sigma. Each box sums a window of values read before the
// pass wrote over them, and takes the value of the edge beyond the image's edges.
void blurAlpha(QImage &image, qreal sigma)
{
    if (sigma <= 0) return;
    const int w = image.width();
    const int h = image.height();
    const int radius = boxRadius(sigma);
    const int window = radius * 2 + 1;
    std::vector<int> line(std::max(w, h));
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // `count` alpha bytes from `first`, `step` bytes apart.
    auto pass = [&](uchar *first, int count, qsizetype step) {
        for (int i = 0; i < count; ++i)
            line[i] = first[i * step];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += line[std::clamp(i, 0, count - 1)];
        for (int i = 0; i < count; ++i) {
            first[i * step] = uchar(sum / window);
            sum += line[std::clamp(i + radius + 1, 0, count - 1)] -
                   line[std::clamp(i - radius, 0, count - 1)];
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y)
            pass(bits + y * stride + 3, w, 4);
        for (int x = 0; x < w; ++x)
            pass(bits + x * 4 + 3, h, stride);
    }
}

// The shape (a rounded box of `size` inside `pad` on every side) as opaque black, blurred, then
// tinted: keep the blurred alpha, take the colour's channels.
QImage blurredShape(const QSize &imageSize, const QSizeF &size, qreal radius, int pad, qreal dpr,
                    qreal sigma, const QColor &color)
{
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), radius, radius);
    }
    blurAlpha(image, sigma * dpr);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]) * color.alpha() / 255;
            row[x] =
                qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
        }
    }
    return image;
}

// How a long side of the shadow is made from a shorter one, in device pixels: the blur reaches
// `reach` pixels, so away from the corners every row (or column) of a straight side is the same,
// and the shadow of a box `shrink` pixels shorter gives the whole side once its middle line is
// repeated `shrink` times from `at`.
struct Stretch
{
    int at = 0;
    int shrink = 0; // 0: blur the side at its length
};

// `length` and `corner` in logical pixels (whole ones); `pad` and `reach` in device pixels.
Stretch stretchOf(qreal length, qreal corner, int pad, int reach, int dpr)
{
    // A corner's antialiased edge, with a pixel to spare on each side.
    const int cornerPixels = int(std::ceil(std::max<qreal>(corner, 0) * dpr)) + 2;
    // The straight part of the side that no corner's pixels reach.
    const int straight = int(length) * dpr - 2 * cornerPixels;
    // What the shorter box keeps of it: a middle line with the blur's reach on both sides.
    const int kept = 2 * reach + 3;
    const int shrink = (straight - kept) / dpr; // in whole logical pixels
    if (shrink < 16) return {};
    return {pad + cornerPixels + reach + 1, shrink * dpr};
}

// `small` grown by the stretches: the lines before `at` as they are, the line at `at` repeated,
// then the rest.
QImage stretched(const QImage &small, const QSize &size, Stretch across, Stretch down)
{
    if (!across.shrink && !down.shrink) return small;
    QImage out(size, small.format());
    const int atX = across.shrink ? across.at : small.width();
    for (int y = 0; y < size.height(); ++y) {
        const int from = !down.shrink || y < down.at ? y
                         : y < down.at + down.shrink ? down.at
                                                     : y - down.shrink;
        const auto *in = reinterpret_cast<const QRgb *>(small.constScanLine(from));
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        std::copy(in, in + atX, row);
        if (!across.shrink) continue;
        std::fill(row + atX, row + atX + across.shrink, in[atX]);
        std::copy(in + atX, in + small.width(), row + atX + across.shrink);
    }
    return out;
}

} // namespace

void paintBoxShadow(QPainter &painter, const QRectF &box, qreal radius, const QColor &color,
                    QPointF offset, qreal blur, qreal spread)
{
    if (box.isEmpty() || color.alpha() == 0) return;
    const QRectF shape = box.adjusted(-spread, -spread, spread, spread);
    const qreal sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
    const int pad = int(std::ceil(sigma * 3)) + 1;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    const QSize imageSize((shape.size() + QSizeF(pad * 2, pad * 2)).toSize() * dpr);
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(imageSize.width())
                            .arg(imageSize.height())
                            .arg(radius)
                            .arg(color.rgba())
                            .arg(blur)
                            .arg(dpr);
    static QCache<QString, QImage> cache(64);
    QImage *cached = cache.object(key);
    if (!cached) {
        const qreal corner = radius + spread;
        // A box of whole pixels at a whole device pixel ratio: its long sides are made from a
        // shorter box's shadow, the same pixels for a fraction of the blur's work (a dialog
        // blurs its shadow the first time it opens at a size).
        Stretch across;
        Stretch down;
        const int wholeDpr = int(dpr);
        if (sigma > 0 && wholeDpr == dpr && wholeDpr >= 1 &&
            shape.width() == std::floor(shape.width()) &&
            shape.height() == std::floor(shape.height())) {
            const int reach = 3 * boxRadius(sigma * dpr);
            const int padPixels = pad * wholeDpr;
            across = stretchOf(shape.width(), corner, padPixels, reach, wholeDpr);
            down = stretchOf(shape.height(), corner, padPixels, reach, wholeDpr);
        }
        const QSizeF smallShape(shape.width() - across.shrink / dpr,
                                shape.height() - down.shrink / dpr);
        const QSize smallSize(imageSize.width() - across.shrink, imageSize.height() - down.shrink);
        auto *image = new QImage(
            stretched(blurredShape(smallSize, smallShape, corner, pad, dpr, sigma, color),
                      imageSize, across, down));
        image->setDevicePixelRatio(dpr);
        cached = image;
        cache.insert(key, image, 1);
    }
    painter.drawImage(shape.topLeft() + offset - QPointF(pad, pad), *cached);
}

QFont tilloraFont(double pixelSize, int weight)
{
    static const bool fontsLoaded = AppFonts::ensureLoaded();
    Q_UNUSED(fontsLoaded);
    TilloraTextStyle style;
    style.size = pixelSize;
    style.weight = weight;
    return style.font();
}

TilloraTextStyle tilloraTextStyle(double pixelSize, int weight, double lineHeight)
{
    TilloraTextStyle style;
    style.size = pixelSize;
    style.weight = weight;
    style.lineHeight = lineHeight;
    return style;
}

QPixmap tilloraGlyph(const QString &name, const QColor &color, int size, const QWidget *context)
{
    const qreal dpr = context ? context->devicePixelRatioF() : qApp ? qApp->devicePixelRatio() : 1;
    return TilloraIcons::pixmap(name, color, size, dpr);
}

void paintGlyph(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                int size)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = TilloraIcons::pixmap(name, color, size, dpr);
    if (pixmap.isNull()) return;
    const QRectF target(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size);
    painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
}

void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal strokeWidth,
                  qreal phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc =
        rect.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    // The arc grows and shrinks while it turns, like the platform's progress circles.
    const qreal sweep = 40 + 220 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal start = -phase * 720;
    painter.drawArc(arc, int(start * 16), int(-sweep * 16));
    painter.restore();
}

QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    if (width <= 0 || maxLines <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QFontMetricsF metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.push_back(metrics.elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

namespace {

class ThemeFollower : public QObject
{
public:
    ThemeFollower(QWidget *widget, std::function<void()> apply)
        : QObject(widget)
        , m_widget(widget)
        , m_apply(std::move(apply))
    {
        connect(ThemeController::instance(), &ThemeController::changed, this,
                [this] { refresh(); });
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Not at once: these events come while Qt repolishes every widget of the application
        // for a new style sheet, from a list it took before; an apply that rebuilds children
        // there would leave that list pointing at deleted widgets.
        if (watched == m_widget &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
            if (!m_refreshing && !m_pending) {
                m_pending = true;
                QTimer::singleShot(0, this, [this] {
                    m_pending = false;
                    refresh();
                });
            }
        }
        return false;
    }

private:
    void refresh()
    {
        if (!m_widget) return;
        m_refreshing = true;
        if (m_apply) m_apply();
        m_widget->update();
        m_refreshing = false;
    }

    QPointer<QWidget> m_widget;
    std::function<void()> m_apply;
    bool m_refreshing = false;
    bool m_pending = false;
};

} // namespace

QObject *followTheme(QWidget *widget, std::function<void()> apply)
{
    if (!widget) return nullptr;
    return new ThemeFollower(widget, std::move(apply));
}

} // namespace mirvanto
