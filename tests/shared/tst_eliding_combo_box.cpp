// The kit's eliding drop-down draws what a plain QComboBox draws for a short choice and for its
// placeholder while nothing is chosen ("Select supplier" in the placeholder colour), and ends a
// choice too long for the field in an ellipsis.

#include "shared/ui/tillora_eliding_combo_box.h"
#include "shared/ui/tillora_input_style.h"

#include "support/test_main.h"

#include <QImage>

using namespace mirvanto;

namespace {

template <typename Box> QImage drawn(Box &box, int current, const QString &placeholder)
{
    styleTilloraInput(&box);
    box.addItem(QStringLiteral("+ Add new supplier"));
    box.addItem(QStringLiteral("Dahlak Hardware"));
    box.setCurrentIndex(current);
    box.setPlaceholderText(placeholder);
    box.resize(260, 40);
    return box.grab().toImage();
}

} // namespace

class TestElidingComboBox : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void drawsAsQComboBox_data()
    {
        QTest::addColumn<int>("current");
        QTest::newRow("placeholder") << -1;
        QTest::newRow("choice") << 1;
    }
    void drawsAsQComboBox()
    {
        QFETCH(int, current);
        const QString placeholder = QStringLiteral("Select supplier");
        TilloraElidingComboBox box;
        QComboBox reference;
        QCOMPARE(drawn(box, current, placeholder), drawn(reference, current, placeholder));
        QCOMPARE(box.shownText(), current < 0 ? placeholder : QStringLiteral("Dahlak Hardware"));
    }

    // Nothing chosen, the placeholder is drawn: the field is not the empty one.
    void placeholderDrawn()
    {
        TilloraElidingComboBox withPlaceholder;
        TilloraElidingComboBox empty;
        QVERIFY(drawn(withPlaceholder, -1, QStringLiteral("Select supplier")) !=
                drawn(empty, -1, QString()));
    }

    void longChoiceElided()
    {
        TilloraElidingComboBox box;
        styleTilloraInput(&box);
        const QString name = QStringLiteral("Harbour Road Hardware and Building Supplies Limited");
        box.addItem(name);
        box.resize(160, 40);
        const QString shown = box.shownText();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(shown.chopped(1)));
    }
};

MIRVANTO_TEST_MAIN(TestElidingComboBox)

#include "tst_eliding_combo_box.moc"
