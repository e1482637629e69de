#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"

#include "support/appearance.h"
#include "support/test_main.h"

#include <QImage>

using namespace mirvanto;
using namespace mirvanto::test;

// A button that can do nothing looks like it: a danger button with no action (or one turned
// off) takes the disabled look in both themes, and a button comes alive once something listens
// to its click.
class TestTilloraButton : public TestCase
{
    Q_OBJECT

protected:
    void tearDown() override { useAppearance(false); }

private Q_SLOTS:
    void dangerWithoutActionLooksDisabled_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dangerWithoutActionLooksDisabled()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        TilloraButton bare(QStringLiteral("Restore Backup"));
        bare.setVariant(TilloraButtonVariant::danger);
        QVERIFY(!bare.isActionable());
        QVERIFY(bare.visual().background.color() != kTilloraDanger);
        QCOMPARE(bare.visual().foreground, bare.visual().disabledForeground);

        TilloraButton off(QStringLiteral("Delete"), {}, TilloraButtonVariant::danger);
        QVERIFY(off.visual().background.color() != kTilloraDanger);

        TilloraButton live(
            QStringLiteral("Delete"), [] {}, TilloraButtonVariant::danger);
        QCOMPARE(live.visual().background.color(), kTilloraDanger);
        live.setEnabled(false);
        QVERIFY(live.visual().background.color() != kTilloraDanger);

        // A button whose click is handled through a connection is live.
        TilloraButton connected(QStringLiteral("Restore Backup"));
        connected.setVariant(TilloraButtonVariant::danger);
        int clicks = 0;
        QObject::connect(&connected, &QAbstractButton::clicked, &connected, [&] { ++clicks; });
        QVERIFY(connected.isActionable());
        QCOMPARE(connected.visual().background.color(), kTilloraDanger);
        connected.click();
        QCOMPARE(clicks, 1);
    }

    // A trailing glyph (a drop-down's arrow) takes its own room: the button grows by it, and a
    // caption too long for the button is cut short of it, so the arrow is still drawn at the end.
    void trailingIconKeepsItsRoom()
    {
        TilloraButton plain(
            QStringLiteral("All suppliers"), [] {}, TilloraButtonVariant::outline,
            QStringLiteral("local_shipping"));
        TilloraButton pill(
            QStringLiteral("All suppliers"), [] {}, TilloraButtonVariant::outline,
            QStringLiteral("local_shipping"));
        pill.setTrailingIconName(QStringLiteral("expand_more"));
        QCOMPARE(pill.trailingIconName(), QStringLiteral("expand_more"));
        QCOMPARE(pill.sizeHint().width(), plain.sizeHint().width() + 18 + 8);
        QCOMPARE(pill.minimumSizeHint().width(), plain.minimumSizeHint().width() + 18 + 8);

        pill.setLabel(QStringLiteral("A supplier whose name is far too long for the pill"));
        // The pixels in the caption's colour within the last 18 px before the end padding.
        const auto inkAtTheEnd = [](TilloraButton &button) {
            button.resize(180, 40);
            QImage shot(button.size(), QImage::Format_ARGB32);
            shot.fill(Qt::transparent);
            button.render(&shot);
            const QColor fg = button.visual().foreground;
            int ink = 0;
            for (int x = 180 - 14 - 18; x < 180 - 14; ++x)
                for (int y = 11; y < 29; ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.alpha() > 0 && qAbs(c.red() - fg.red()) < 40 &&
                        qAbs(c.green() - fg.green()) < 40 && qAbs(c.blue() - fg.blue()) < 40)
                        ++ink;
                }
            return ink;
        };
        const int inkPixels = inkAtTheEnd(pill);
        TilloraButton shortCaption(
            QStringLiteral("All"), [] {}, TilloraButtonVariant::outline,
            QStringLiteral("local_shipping"));
        QCOMPARE(inkAtTheEnd(shortCaption), 0);
        QVERIFY2(inkPixels > 4, qPrintable(QString::number(inkPixels)));
    }
};

MIRVANTO_TEST_MAIN(TestTilloraButton)
#include "tst_tillora_button.moc"
