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

// Three box-blur passes over the alpha channel approximate a gaussian of the given sigma.
void blurAlpha(QImage &image, qreal sigma)
{
    if (sigma <= 0) return;
    const int w = image.width();
    const int h = image.height();
    const int radius = std::max(1, int(std::round(sigma * 0.9)));
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto px = [&](int i) -> uchar & {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                return image.scanLine(y)[x * 4 + 3];
            };
            for (int i = 0; i < inner; ++i)
                line[i] = px(i);
            int sum = 0;
            const int window = radius * 2 + 1;
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, inner - 1)];
            for (int i = 0; i < inner; ++i) {
                px(i) = uchar(sum / window);
                const int add = std::clamp(i + radius + 1, 0, inner - 1);
                const int sub = std::clamp(i - radius, 0, inner - 1);
                sum += line[add] - line[sub];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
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
        auto *image = new QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        {
            QPainter p(image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 255));
            p.drawRoundedRect(QRectF(pad, pad, shape.width(), shape.height()), radius + spread,
                              radius + spread);
        }
        blurAlpha(*image, sigma * dpr);
        // Tint: keep the blurred alpha, take the colour's channels.
        for (int y = 0; y < image->height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image->scanLine(y));
            for (int x = 0; x < image->width(); ++x) {
                const int a = qAlpha(row[x]) * color.alpha() / 255;
                row[x] = qRgba(color.red() * a / 255, color.green() * a / 255,
                               color.blue() * a / 255, a);
            }
        }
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

void followTheme(QWidget *widget, std::function<void()> apply)
{
    if (!widget) return;
    new ThemeFollower(widget, std::move(apply));
}

} // namespace mirvanto
