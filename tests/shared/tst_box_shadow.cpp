// The kit's blurred shadow keeps its pixels whatever the box: the shadow a long box gets is the
// one its whole shape blurred gives, at 1 and 2 device pixels per pixel, for wide and tall cards,
// small chips, circles and boxes off the pixel grid.

#include "shared/ui/tillora_kit_style.h"

#include "support/test_main.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace mirvanto;

namespace {

// The shadow drawn the plain way: the whole shape filled, three box blurs over its alpha (along
// the rows, then down the columns), tinted.
QImage wholeShapeShadow(const QRectF &shape, qreal radius, const QColor &color, qreal blur,
                        qreal dpr, int *padOut)
{
    // Blur 18 gives a sigma of about 10.89, while blur 0 gives sigma 0, which skips the blur
    // passes below and leaves a margin of 1.
    const qreal sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
    // The margin gives the blurred edge room on each side: for sigma 10.89, three sigmas are
    // 32.68, rounded up to 33, plus 1 is 34.
    const int pad = int(std::ceil(sigma * 3)) + 1;
    *padOut = pad;
    // The size is rounded to whole logical pixels before it is scaled. A 480 x 300 box with blur
    // 18 becomes 548 x 368, then 1096 x 736 at 2 device pixels a pixel.
    QImage image((shape.size() + QSizeF(pad * 2, pad * 2)).toSize() * dpr,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This scope ends the painter before the blur reads and writes the image's bytes.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        // Filled opaque so that alpha holds the bare coverage of the shape; the shadow's own
        // colour and alpha come in after the blur.
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(QRectF(pad, pad, shape.width(), shape.height()), radius, radius);
    }
    const qreal s = sigma * dpr;
    if (s > 0) {
        const int w = image.width();
        const int h = image.height();
        // The box spans 2r + 1 samples. Sigma 10.89 at one device pixel gives r = 10 and 21
        // samples; at two, r = 20 and 41 samples.
        const int r = std::max(1, int(std::round(s * 0.9)));
        std::vector<int> line(std::max(w, h));
        // Even passes run along rows and odd ones down columns. Each pass truncates its averages,
        // so another order or grouping could change pixel values.
        for (int k = 0; k < 6; ++k) {
            const bool horizontal = k % 2 == 0;
            const int outer = horizontal ? h : w;
            const int inner = horizontal ? w : h;
            for (int o = 0; o < outer; ++o) {
                auto px = [&](int i) -> uchar & {
                    // Alpha is the top byte of an ARGB32 pixel, which lies at offset 3 on a
                    // little-endian machine.
                    return horizontal ? image.scanLine(o)[i * 4 + 3] : image.scanLine(i)[o * 4 + 3];
                };
                // The pass writes in place, so it averages from a copy; otherwise the window would
                // pick up samples it had already blurred.
                for (int i = 0; i < inner; ++i)
                    line[i] = px(i);
                int sum = 0;
                // Positions past an end repeat the end sample, so the divisor stays 2r + 1. With r
                // = 10, the first window counts sample 0 eleven times.
                for (int i = -r; i <= r; ++i)
                    sum += line[std::clamp(i, 0, inner - 1)];
                for (int i = 0; i < inner; ++i) {
                    px(i) = uchar(sum / (2 * r + 1));
                    // Slides the window one step by adding the sample that enters and dropping the
                    // one that leaves, so the cost doesn't grow with r.
                    sum += line[std::clamp(i + r + 1, 0, inner - 1)] -
                           line[std::clamp(i - r, 0, inner - 1)];
                }
            }
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Full coverage with alpha 46 gives 46, and coverage 128 gives 23. The channels are
            // multiplied by this result because the format is premultiplied.
            const int a = qAlpha(row[x]) * color.alpha() / 255;
            row[x] =
                qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
        }
    }
    // Set last: the painter above scales by dpr itself, and an image already carrying the ratio
    // would be scaled twice.
    image.setDevicePixelRatio(dpr);
    return image;
}

// The fill is needed because a new QImage starts with undefined pixels. Both sides of the
// comparison use this canvas, so their sizes and ratios agree.
QImage canvas(const QSizeF &size, qreal dpr)
{
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// "" when the images are the same, else where they first differ.
QString firstDifference(const QImage &a, const QImage &b)
{
    // Checked first, since the loop reads both images with the bounds of the first.
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

} // namespace

class TestBoxShadow : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void shadowIsTheWholeShapeBlurred_data()
    {
        QTest::addColumn<QRectF>("box");
        // QTest matches streamed types exactly, so values for qreal columns are written as 16.0,
        // not 16.
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("spread");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QColor>("color");
        const QColor dialog(0, 0, 0, 46);
        QTest::newRow("dialog card")
            << QRectF(22, 22, 452, 388) << 16.0 << 18.0 << 0.0 << 1.0 << dialog;
        QTest::newRow("window-wide card")
            << QRectF(22, 22, 1232, 812) << 14.0 << 18.0 << 0.0 << 1.0 << dialog;
        QTest::newRow("tall, narrow")
            << QRectF(10, 10, 140, 900) << 12.0 << 14.0 << 0.0 << 1.0 << QColor(0, 0, 0, 40);
        QTest::newRow("square corners")
            << QRectF(5, 5, 300, 200) << 0.0 << 18.0 << 0.0 << 1.0 << dialog;
        QTest::newRow("2 device pixels a pixel")
            << QRectF(22, 22, 480, 300) << 16.0 << 18.0 << 0.0 << 2.0 << dialog;
        QTest::newRow("spread, tinted")
            << QRectF(8, 8, 360, 120) << 8.0 << 14.0 << 3.0 << 1.0 << QColor(37, 99, 235, 71);
        QTest::newRow("little blur")
            << QRectF(4, 4, 220, 40) << 6.0 << 4.0 << 0.0 << 1.0 << QColor(0, 0, 0, 50);
        QTest::newRow("small chip")
            << QRectF(6, 6, 32, 32) << 16.0 << 10.0 << 0.0 << 1.0 << QColor(0, 0, 0, 60);
        // The radius of 40 exceeds half the height, 24; QPainter cuts it down to fit when the
        // reference shape is drawn.
        QTest::newRow("radius over half the side")
            << QRectF(10, 10, 400, 48) << 40.0 << 12.0 << 0.0 << 1.0 << QColor(0, 0, 0, 60);
        QTest::newRow("off the pixel grid")
            << QRectF(10.5, 10.25, 400.5, 260.75) << 12.5 << 18.0 << 0.0 << 1.0 << dialog;
        QTest::newRow("1.5 device pixels a pixel")
            << QRectF(22, 22, 420, 300) << 16.0 << 18.0 << 0.0 << 1.5 << dialog;
    }
    void shadowIsTheWholeShapeBlurred()
    {
        QFETCH(QRectF, box);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        QFETCH(qreal, spread);
        QFETCH(qreal, dpr);
        QFETCH(QColor, color);
        const QPointF offset(0, 6);
        const QSizeF area(box.right() + 80, box.bottom() + 80);

        QImage painted = canvas(area, dpr);
        {
            QPainter p(&painted);
            paintBoxShadow(p, box, radius, color, offset, blur, spread);
        }
        // Spread moves each side outwards and is added to the radius too: 360 x 120 with radius 8
        // and spread 3 becomes 366 x 126 with radius 11.
        const QRectF shape = box.adjusted(-spread, -spread, spread, spread);
        int pad = 0;
        const QImage whole = wholeShapeShadow(shape, radius + spread, color, blur, dpr, &pad);
        QImage expected = canvas(area, dpr);
        {
            QPainter p(&expected);
            // The shape sits at (pad, pad) inside its image, so the margin is taken off again. For
            // the dialog card the image lands at (-12, -6), and the part off the canvas is
            // clipped.
            p.drawImage(shape.topLeft() + offset - QPointF(pad, pad), whole);
        }
        const QString difference = firstDifference(painted, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        // Drawn again from the kept image: the same pixels.
        QImage again = canvas(area, dpr);
        {
            QPainter p(&again);
            paintBoxShadow(p, box, radius, color, offset, blur, spread);
        }
        QVERIFY(again == painted);
    }
};

MIRVANTO_TEST_MAIN(TestBoxShadow)
#include "tst_box_shadow.moc"
