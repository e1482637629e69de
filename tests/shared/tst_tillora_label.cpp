// The kit label's wrapped heights: whatever changed since a width was measured (the text, the
// font, the margins), the height for that width is QLabel's own for the label as it now is. A
// line cut to fit a narrow window shows whole again once the window is wide enough.

#include "shared/ui/tillora_label.h"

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
};

MIRVANTO_TEST_MAIN(TestTilloraLabel)

#include "tst_tillora_label.moc"
