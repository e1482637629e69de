// A gradient title paints its text from the brand gradient's blue at its first letter to its
// purple at its last, wherever the label places it, and cuts a text too wide with an ellipsis.

#include "shared/ui/tillora_gradient_title.h"

#include "support/test_main.h"

#include <QImage>

using namespace mirvanto;

namespace {

// The fully drawn pixels of the leftmost and rightmost columns that hold any.
std::pair<QColor, QColor> endColors(const QImage &image, int *left = nullptr)
{
    auto columnColor = [&](int x) -> std::optional<QColor> {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255) return c;
        }
        return std::nullopt;
    };
    std::optional<QColor> first, last;
    for (int x = 0; x < image.width() && !first; ++x) {
        first = columnColor(x);
        if (first && left) *left = x;
    }
    for (int x = image.width() - 1; x >= 0 && !last; --x)
        last = columnColor(x);
    return {first.value_or(QColor()), last.value_or(QColor())};
}

QImage paint(TilloraGradientTitle &title)
{
    QImage image(title.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    title.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestGradientTitle : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void paintsTheBrandGradientAcrossItsText_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("width");
        QTest::newRow("centred") << int(Qt::AlignCenter) << 300;
        QTest::newRow("left") << int(Qt::AlignLeft | Qt::AlignVCenter) << 300;
        QTest::newRow("right, wide") << int(Qt::AlignRight | Qt::AlignVCenter) << 600;
    }
    void paintsTheBrandGradientAcrossItsText()
    {
        QFETCH(int, alignment);
        QFETCH(int, width);
        TilloraGradientTitle title(QStringLiteral("HIH"), 24);
        title.setAlignment(Qt::Alignment(alignment));
        title.resize(width, 40);
        int left = -1;
        const auto [first, last] = endColors(paint(title), &left);
        // 0xFF3B73D5 at the first letter, 0xFF9A57D3 at the last, as close as the glyphs' edges
        // allow.
        QVERIFY2(first.red() < 0x60 && first.blue() > 0xC0,
                 qPrintable(first.name() + QLatin1Char(' ') + last.name()));
        QVERIFY2(last.red() > 0x80 && last.blue() > 0xC0 && last.green() < 0x68,
                 qPrintable(first.name() + QLatin1Char(' ') + last.name()));
        if (Qt::Alignment(alignment) & Qt::AlignHCenter) QVERIFY(left > width / 4);
        if (Qt::Alignment(alignment) & Qt::AlignRight) QVERIFY(left > width / 2);
        if (Qt::Alignment(alignment) & Qt::AlignLeft) QVERIFY(left < 6);
    }

    void cutsATextTooWide()
    {
        TilloraGradientTitle title(QStringLiteral("Customer Payments"), 17);
        title.resize(200, 30);
        QCOMPARE(title.shownText(), QStringLiteral("Customer Payments"));
        title.resize(80, 30);
        QVERIFY(title.shownText().endsWith(QChar(0x2026)));
        QVERIFY(title.sizeHint().width() > 80);
    }
};

MIRVANTO_TEST_MAIN(TestGradientTitle)
#include "tst_gradient_title.moc"
