#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"

#include "support/appearance.h"
#include "support/test_main.h"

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
};

MIRVANTO_TEST_MAIN(TestTilloraButton)
#include "tst_tillora_button.moc"
