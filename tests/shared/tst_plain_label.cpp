// A plain label that keeps its laid-out line paints the same pixels as QLabel: for left, right,
// centred, top and bottom alignment, texts wider than the label (clipped), right-to-left text,
// bold and small type, a text colour of its own, and after its text and font change; the cases
// it leaves to QLabel (word wrap, a margin, disabled) stay QLabel's. Its size hints are QLabel's,
// and a kept line drawn in a rectangle is what QPainter::drawText draws there.

#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_plain_label.h"

#include "support/test_main.h"

#include <QImage>
#include <QPainter>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

struct Look
{
    QString text;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    QSize size{160, 28};
    QColor color;
    bool wordWrap = false;
    int margin = 0;
    bool enabled = true;
};

void dress(QLabel &label, const Look &look)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(look.text);
    label.setAlignment(look.align);
    label.setFont(look.font);
    label.setWordWrap(look.wordWrap);
    label.setMargin(look.margin);
    label.setEnabled(look.enabled);
    if (look.color.isValid()) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, look.color);
        label.setPalette(palette);
    }
    label.resize(look.size);
}

QImage picture(QWidget &widget)
{
    // Painted twice: the second paint is the one drawn from the kept line.
    widget.grab();
    return widget.grab().toImage();
}

} // namespace

Q_DECLARE_METATYPE(Look)

class TestPlainLabel : public TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void paintsAsQLabel_data()
    {
        QTest::addColumn<Look>("look");
        const QFont body = tilloraFont(12, 400);
        const QFont bold = tilloraFont(13, 700);
        const QFont large = tilloraFont(20, 700);
        const auto look = [](QString text, Qt::Alignment align, QFont font, QSize size = {160, 28},
                             QColor color = {}) {
            Look l;
            l.text = std::move(text);
            l.align = align;
            l.font = std::move(font);
            l.size = size;
            l.color = color;
            return l;
        };
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        QTest::newRow("left") << look(QStringLiteral("Cash Flow Overview"), left, bold);
        QTest::newRow("right money") << look(QStringLiteral("1,234,567.89$"), right, body);
        QTest::newRow("centred") << look(QStringLiteral("USD"), Qt::AlignCenter, body);
        QTest::newRow("top") << look(QStringLiteral("Top"), Qt::AlignLeft | Qt::AlignTop, body,
                                     {80, 40});
        QTest::newRow("bottom") << look(QStringLiteral("Bottom"), Qt::AlignRight | Qt::AlignBottom,
                                        body, {80, 40});
        QTest::newRow("large, odd height")
            << look(QStringLiteral("$12.5K"), left, large, {120, 31});
        QTest::newRow("wider than the label, clipped") << look(
            QStringLiteral("Sale invoice INV-00042 to a walk-in customer"), left, body, {90, 20});
        QTest::newRow("right, clipped") << look(
            QStringLiteral("Sale invoice INV-00042 to a walk-in customer"), right, body, {90, 20});
        QTest::newRow("right to left")
            << look(QStringLiteral("\u0645\u0628\u064a\u0639\u0627\u062a"), left, body);
        QTest::newRow("own colour")
            << look(QStringLiteral("-45.00$"), right, bold, {100, 24}, QColor(0xFFDC2626));
        Look wrapped = look(QStringLiteral("Could not load this panel. Refresh to try again."),
                            Qt::AlignCenter, body, {120, 60});
        wrapped.wordWrap = true;
        QTest::newRow("word wrap (QLabel's)") << wrapped;
        Look margin = look(QStringLiteral("Margin"), left, body);
        margin.margin = 4;
        QTest::newRow("margin (QLabel's)") << margin;
        Look disabled = look(QStringLiteral("Disabled"), left, body);
        disabled.enabled = false;
        QTest::newRow("disabled (QLabel's)") << disabled;
    }

    void paintsAsQLabel()
    {
        QFETCH(Look, look);
        QLabel plain;
        TilloraPlainLabel kept;
        dress(plain, look);
        dress(kept, look);
        QCOMPARE(picture(kept), picture(plain));
    }

    // Layouts size it as they size QLabel.
    void asksForQLabelsSize_data() { paintsAsQLabel_data(); }

    void asksForQLabelsSize()
    {
        QFETCH(Look, look);
        QLabel plain;
        TilloraPlainLabel kept;
        dress(plain, look);
        dress(kept, look);
        QCOMPARE(kept.sizeHint(), plain.sizeHint());
        QCOMPARE(kept.minimumSizeHint(), plain.minimumSizeHint());
        // A fit label of the same text and type measures it as the font's metrics do.
        TilloraFitLabel fit(look.text, look.font.pixelSize(), look.font.pixelSize(),
                            look.font.weight());
        QCOMPARE(fit.sizeHint().width() - 2, QFontMetrics(fit.font()).horizontalAdvance(look.text));
        kept.setContentsMargins(3, 1, 5, 2);
        plain.setContentsMargins(3, 1, 5, 2);
        kept.setMinimumWidth(7);
        plain.setMinimumWidth(7);
        QCOMPARE(kept.sizeHint(), plain.sizeHint());
        QCOMPARE(kept.minimumSizeHint(), plain.minimumSizeHint());
    }

    // A kept line draws as QPainter::drawText draws the text in a rectangle: off the pixel grid,
    // in each alignment, clipped, on a painter with antialiasing, and again with a new text.
    void lineDrawsAsDrawText_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        const QString title = QStringLiteral("Money Accounts");
        QTest::newRow("sidebar row")
            << QRectF(48.0, 3.0, 150.5, 38.0) << int(Qt::AlignLeft | Qt::AlignVCenter) << title;
        QTest::newRow("right") << QRectF(10.25, 5.5, 160.0, 30.0)
                               << int(Qt::AlignRight | Qt::AlignVCenter) << title;
        QTest::newRow("centred") << QRectF(0.5, 0.5, 199.0, 39.0) << int(Qt::AlignCenter) << title;
        QTest::newRow("bottom") << QRectF(4, 2, 120, 36) << int(Qt::AlignLeft | Qt::AlignBottom)
                                << title;
        QTest::newRow("clipped") << QRectF(20, 10, 40, 12) << int(Qt::AlignLeft | Qt::AlignVCenter)
                                 << title;
        QTest::newRow("elided") << QRectF(48.0, 3.0, 60.0, 38.0)
                                << int(Qt::AlignLeft | Qt::AlignVCenter)
                                << QStringLiteral("Money Acc\u2026");
        QTest::newRow("two lines (drawText's)")
            << QRectF(0, 0, 200, 40) << int(Qt::AlignLeft | Qt::AlignTop)
            << QStringLiteral("Two\nlines");
    }

    void lineDrawsAsDrawText()
    {
        QFETCH(QRectF, rect);
        QFETCH(int, flags);
        QFETCH(QString, text);
        const auto paint = [&](bool kept, TilloraTextLine &line) {
            QImage image(220, 44, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setFont(tilloraFont(15, 400));
            p.setPen(QColor(0xFF1F2937));
            if (kept)
                line.draw(p, rect, flags, text);
            else
                p.drawText(rect, flags, text);
            return image;
        };
        TilloraTextLine line;
        const QImage expected = paint(false, line);
        QCOMPARE(paint(true, line), expected);
        QCOMPARE(paint(true, line), expected); // from the kept line
    }

    // A changed text or font is laid out again, not drawn from the old line.
    void followsItsTextAndFont()
    {
        QLabel plain;
        TilloraPlainLabel kept;
        Look look;
        look.text = QStringLiteral("This Month");
        look.font = tilloraFont(12, 500);
        dress(plain, look);
        dress(kept, look);
        QCOMPARE(picture(kept), picture(plain));
        for (QLabel *label : {static_cast<QLabel *>(&plain), static_cast<QLabel *>(&kept)}) {
            label->setText(QStringLiteral("December 2026"));
            label->setFont(tilloraFont(14, 700));
        }
        QCOMPARE(picture(kept), picture(plain));
        QCOMPARE(kept.sizeHint(), plain.sizeHint());
        for (QLabel *label : {static_cast<QLabel *>(&plain), static_cast<QLabel *>(&kept)})
            label->setText(QString());
        QCOMPARE(picture(kept), picture(plain));
    }

    // Lines laid out lately are shared by every label, and never across fonts: after many other
    // texts (so that kept lines are dropped), one text in two weights paints and measures as a
    // QLabel of each.
    void sharedLinesFollowTheirFont()
    {
        for (int i = 0; i < 1000; ++i) {
            TilloraTextLine line;
            QVERIFY(line.line(QStringLiteral("Row %1").arg(i), tilloraFont(12, 400), nullptr,
                              Qt::LeftToRight));
        }
        for (const int weight : {400, 700, 400}) {
            QLabel plain;
            TilloraPlainLabel kept;
            Look look;
            look.text = QStringLiteral("Recent Transactions");
            look.font = tilloraFont(13, weight);
            dress(plain, look);
            dress(kept, look);
            QCOMPARE(picture(kept), picture(plain));
            QCOMPARE(kept.sizeHint(), plain.sizeHint());
        }
    }
};

MIRVANTO_TEST_MAIN(TestPlainLabel)
#include "tst_plain_label.moc"
