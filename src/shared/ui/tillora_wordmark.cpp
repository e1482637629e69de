/*
 * Supplies the word-mark widget: a picture scaled to fit 168 x 36, or a bold text label when the
 * picture cannot be read. WordmarkLabel keeps the scaled picture and, on each theme change, shows
 * it as it is or passes it through inkedWordmark().
 */
#include "shared/ui/tillora_wordmark.h"

#include "core/theme/theme_controller.h"
#include "platform/bundled_image.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace mirvanto {

namespace {

constexpr int kWidth = 168;
constexpr int kHeight = 36;

class WordmarkLabel : public QLabel
{
public:
    WordmarkLabel(QImage mark, QWidget *parent)
        : QLabel(parent)
        , m_mark(std::move(mark))
    {
        setFixedSize(kWidth, kHeight);
        apply();
        followTheme(this, [this] { apply(); });
    }

private:
    // The stored picture is never altered, so each recolouring starts from the original and a
    // return to the light theme restores it.
    void apply()
    {
        // The picture's own lettering is drawn for a light card; a dark one takes the theme's.
        const QImage shown = ThemeController::isDark()
                                 ? inkedWordmark(m_mark, TilloraKitColors::current().onSurface)
                                 : m_mark;
        setPixmap(QPixmap::fromImage(shown));
    }

    QImage m_mark;
};

} // namespace

QImage inkedWordmark(const QImage &mark, const QColor &ink)
{
    // The thresholds below need straight colours: in a premultiplied format a half-transparent
    // light pixel would look dark. `out` detaches from `mark` when it is written to.
    QImage out = mark.convertToFormat(QImage::Format_ARGB32);
    const QRgb inkRgb = ink.rgb();
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const int alpha = qAlpha(px);
            if (alpha == 0) continue;
            // Neutral and dark is lettering (the straight colour of an unpremultiplied pixel).
            const int r = qRed(px), g = qGreen(px), b = qBlue(px);
            const int high = std::max({r, g, b});
            const int low = std::min({r, g, b});
            // (30, 34, 40) has a spread of 10 and a peak of 40, so it is inked; (20, 40, 120) is
            // too colourful and (200, 200, 200) too light, so both stay.
            if (high - low > 40 || high > 110) continue;
            line[x] = qRgba(qRed(inkRgb), qGreen(inkRgb), qBlue(inkRgb), alpha);
        }
    }
    return out;
}

QWidget *tilloraWordmark(const QString &objectName, QWidget *parent)
{
    QImage mark = readBundledImage(QStringLiteral(":/assets/mirvanto-wordmark.png"));
    QWidget *widget = nullptr;
    if (!mark.isNull()) {
        mark = mark.scaled(QSize(kWidth, kHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        widget = new WordmarkLabel(std::move(mark), parent);
    } else {
        widget = tilloraText(QStringLiteral("Mirvanto"), 16, 700, false, parent);
    }
    widget->setObjectName(objectName);
    return widget;
}

} // namespace mirvanto
