// The kit label's wrapped heights: whatever changed since a width was measured (the text, the
// font, the margins), the height for that width is QLabel's own for the label as it now is. A
// line cut to fit a narrow window shows whole again once the window is wide enough. A font set
// on the label (an italic note, a bold figure) outlasts the theme's next pass.

#include "shared/ui/tillora_label.h"

#include "support/appearance.h"
#include "support/test_main.h"

#include <QHBoxLayout>

using namespace mirvanto;

namespace {

const QString kShort = QStringLiteral("Employee 12");
const QString kLong = QStringLiteral("Employee 12 of the night shift at the harbour road branch, "
                                     "who also keeps the stock of the old market");

// A plain QLabel set up as `label` is: the height QLabel works out for it.
int qlabelHeight(const TilloraLabel &label, int width)
{
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setWordWrap(label.wordWrap());
    reference.setFont(label.font());
    reference.setText(label.text());
    reference.setMargin(label.margin());
    reference.setIndent(label.indent());
    reference.setContentsMargins(label.contentsMargins());
    reference.setAlignment(label.alignment());
    return reference.heightForWidth(width);
}

// The rightmost column of `widget` drawn in another colour than its first pixel; -1: none.
int inkRight(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    const QRgb ground = image.pixel(0, 0);
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != ground) return x;
        }
    }
    return -1;
}

} // namespace

class TestTilloraLabel : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void heightFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("longer text") << "text";
        QTest::newRow("larger font") << "font";
        QTest::newRow("margin") << "margin";
        QTest::newRow("contents margins") << "contents";
    }
    void heightFollowsChanges()
    {
        QFETCH(QString, change);
        TilloraLabel label(kShort, TilloraTextStyle{}.withSize(13), TilloraLabel::onSurface());
        label.setWordWrap(true);
        const QList<int> widths{120, 240, 480};
        for (int width : widths)
            QCOMPARE(label.heightForWidth(width), qlabelHeight(label, width));
        if (change == "text") label.setPlainText(kLong);
        if (change == "font") label.setTextStyle(TilloraTextStyle{}.withSize(22));
        if (change == "margin") label.setMargin(9);
        if (change == "contents") label.setContentsMargins(4, 11, 4, 13);
        for (int width : widths) {
            QCOMPARE(label.heightForWidth(width), qlabelHeight(label, width));
            // Asked again, the kept answer.
            QCOMPARE(label.heightForWidth(width), qlabelHeight(label, width));
        }
    }

    // More widths than are kept: every answer is still the label's own.
    void manyWidths()
    {
        TilloraLabel label(kLong, TilloraTextStyle{}.withSize(13), TilloraLabel::onSurface());
        label.setWordWrap(true);
        for (int round = 0; round < 2; ++round) {
            for (int width = 60; width <= 600; width += 45)
                QCOMPARE(label.heightForWidth(width), qlabelHeight(label, width));
        }
    }

    // A one-line label between stretches (a centred row of captioned values) is cut while the
    // window is narrow; widened, the row gives it its whole text's width back.
    void cutLineGrowsBack()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->addStretch();
        auto *label = new TilloraLabel(QStringLiteral("Dahlak Hardware"),
                                       TilloraTextStyle{}.withSize(14).withWeight(600),
                                       TilloraLabel::onSurface(), &window);
        label->setMaxLines(1);
        label->setMinimumWidth(24);
        row->addWidget(label);
        row->addStretch();
        window.resize(70, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(label->text().endsWith(QStringLiteral("...")) ||
                    label->text().endsWith(QChar(0x2026)));
        window.resize(600, 40);
        QTRY_COMPARE(label->text(), QStringLiteral("Dahlak Hardware"));
    }

    // A label with a line height is laid out as a paragraph, yet draws its text as typed: runs
    // of blanks keep their width, and markup is text.
    void paragraphDrawsPlainText()
    {
        const TilloraTextStyle style = TilloraTextStyle{}.withSize(13).withWeight(400);
        const auto drawnRight = [&style](const QString &text) {
            TilloraLabel label(text, style, TilloraLabel::fixed(Qt::black));
            label.setLineHeight(1.45);
            label.setAutoFillBackground(true);
            QPalette pal = label.palette();
            pal.setColor(QPalette::Window, Qt::white);
            label.setPalette(pal);
            label.resize(400, 40);
            return inkRight(label);
        };
        const QFontMetrics metrics(style.font());
        const int blanks = metrics.horizontalAdvance(QStringLiteral("   "));
        const int one = drawnRight(QStringLiteral("Rows: 51 Errors: 0"));
        const int four = drawnRight(QStringLiteral("Rows: 51    Errors: 0"));
        QVERIFY(one > 0);
        QVERIFY2(std::abs(four - one - blanks) <= 2,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(one).arg(four).arg(blanks)));
        const int markup = drawnRight(QStringLiteral("<b>Rows</b>"));
        QVERIFY(std::abs(markup - metrics.horizontalAdvance(QStringLiteral("<b>Rows</b>"))) <= 4);
    }

    void ownFontKept_data()
    {
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("weight");
        QTest::newRow("italic") << true << 400;
        QTest::newRow("bold") << false << 700;
    }
    void ownFontKept()
    {
        QFETCH(bool, italic);
        QFETCH(int, weight);
        test::useAppearance(false);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *label = new TilloraLabel(QStringLiteral("No file selected"),
                                       TilloraTextStyle{}.withSize(13).withWeight(400),
                                       TilloraLabel::onSurfaceVariant(), &window);
        row->addWidget(label);
        QFont font = label->font();
        font.setItalic(italic);
        font.setWeight(QFont::Weight(weight));
        label->setFont(font);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto kept = [&] {
            return label->font().italic() == italic && label->font().weight() == weight;
        };
        // The palette the label sets brings the theme round again a turn later.
        QCoreApplication::processEvents();
        QVERIFY(kept());
        label->setPlainText(QStringLiteral("Only the first 50 rows are shown."));
        QVERIFY(kept());
        test::useAppearance(true);
        QCoreApplication::processEvents();
        QVERIFY(kept());
        test::useAppearance(false);
        // A new style keeps the slant.
        label->setTextStyle(TilloraTextStyle{}.withSize(12).withWeight(500));
        QCOMPARE(label->font().italic(), italic);
        QCOMPARE(label->font().pixelSize(), 12);
        // The style's own font given back, the label follows its style again.
        label->setFont(TilloraTextStyle{}.withSize(12).withWeight(500).font());
        label->setTextStyle(TilloraTextStyle{}.withSize(15).withWeight(400));
        QCOMPARE(label->font().pixelSize(), 15);
        QVERIFY(!label->font().italic());
    }
};

MIRVANTO_TEST_MAIN(TestTilloraLabel)

#include "tst_tillora_label.moc"
