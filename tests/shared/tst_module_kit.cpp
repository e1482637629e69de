// The kit's labels and boxes take their colours from the theme's roles and take them again when
// the theme changes; a fixed colour stays as given.

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_module_kit.h"

#include "support/appearance.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// A colour counts as present only when the sheet spells it as #AARRGGBB, so 0xFFD32F2F is looked
// for as #ffd32f2f. The same colour written as rgb() or #RRGGBB would not be found.
bool sheetHolds(const QWidget *w, const QColor &color)
{
    return w->styleSheet().contains(color.name(QColor::HexArgb), Qt::CaseInsensitive);
}

} // namespace

class TestModuleKit : public TestCase
{
    Q_OBJECT

private slots:
    void colorsFollowTheTheme()
    {
        useAppearance(false);
        // The host owns the widgets, so they go with it even when a failed check returns early.
        auto host = std::make_unique<QWidget>();
        QLabel *plain = module_kit::label(QStringLiteral("Total"), 13, 600, {}, host.get());
        // The role is passed as a function and not called, which lets the colour be asked for
        // again after a switch. The label in `red` gets a plain value instead.
        QLabel *muted =
            module_kit::label(QStringLiteral("Note"), 11, 400, module_kit::muted, host.get());
        const QColor red(0xFFD32F2F);
        QLabel *fixed = module_kit::label(QStringLiteral("Due"), 11, 400, red, host.get());
        QFrame *card = module_kit::box(QStringLiteral("card"), 12, {}, {}, host.get());
        auto *adopted = new QLabel(QStringLiteral("Made elsewhere"), host.get());
        module_kit::dressLabel(adopted, 12, 400, module_kit::muted);
        host->show();

        // The role functions answer for the current theme, so the light values are copied before
        // the switch to have something to compare with afterwards.
        const QColor lightText = module_kit::text();
        const QColor lightMuted = module_kit::muted();
        const QColor lightSurface = module_kit::surface();
        QVERIFY(sheetHolds(plain, lightText));
        QVERIFY(sheetHolds(muted, lightMuted));
        QVERIFY(sheetHolds(card, lightSurface));

        useAppearance(true);
        // If both themes shared these colours, the checks below would pass without any widget
        // being restyled.
        QVERIFY(module_kit::text() != lightText && module_kit::surface() != lightSurface);
        QTRY_VERIFY(sheetHolds(plain, module_kit::text()));
        QTRY_VERIFY(sheetHolds(muted, module_kit::muted()));
        QTRY_VERIFY(sheetHolds(card, module_kit::surface()));
        QTRY_VERIFY(sheetHolds(adopted, module_kit::muted()));
        // Checked after the waits above, when the other widgets have already taken the dark theme.
        QVERIFY(sheetHolds(fixed, red));
        // The new colour has to replace the old one in the sheet, not merely join it.
        QVERIFY(!sheetHolds(plain, lightText));

        useAppearance(false);
        QTRY_VERIFY(sheetHolds(plain, lightText));
        QTRY_VERIFY(sheetHolds(card, lightSurface));
        QTRY_VERIFY(sheetHolds(adopted, lightMuted));
    }

    // A look given again to a kit box or label (a tinted tile, a state that recolours a name)
    // is the one it keeps and follows: the first look does not come back with the theme.
    void aLaterLookReplacesTheFirst()
    {
        useAppearance(false);
        auto host = std::make_unique<QWidget>();
        const QColor tint(0x1F6A5AE0);
        QFrame *tile = module_kit::box(QStringLiteral("tile"), 10, {}, {}, host.get());
        // The box was first made with the theme's default colours. Were that look still followed,
        // the switch below would put the surface colour back over the tint.
        module_kit::styleBox(tile, 10, tint, QColor(Qt::transparent));
        auto *restyled = new QFrame(host.get());
        restyled->setObjectName(QStringLiteral("restyled"));
        module_kit::styleBox(restyled, 8, {}, {});
        // Only the background is fixed here. The empty border still means the theme's own, so the
        // loop expects the tint and the current border() together.
        module_kit::styleBox(restyled, 8, tint, {});
        QLabel *name = module_kit::label(QStringLiteral("Name"), 13, 600, {}, host.get());
        module_kit::dressLabel(name, 13, 600, module_kit::muted);
        auto *adopted = new QLabel(QStringLiteral("Made elsewhere"), host.get());
        module_kit::dressLabel(adopted, 12, 400, module_kit::muted);
        module_kit::dressLabel(adopted, 12, 400, module_kit::text);
        // A kit label given a pill's own sheet keeps it; one given a themed sheet follows that.
        QLabel *pill =
            module_kit::label(QStringLiteral("Running"), 12, 600, module_kit::muted, host.get());
        pill->setStyleSheet(QStringLiteral("QLabel { border-radius: 7px; }"));
        QLabel *chip = module_kit::label(QStringLiteral("Open"), 12, 600, {}, host.get());
        // The sheet is built by a function that reads surface() when it runs, so running it again
        // gives the new theme's colour.
        module_kit::themedSheet(chip, [] {
            return QStringLiteral("QLabel { background: %1; }")
                .arg(module_kit::surface().name(QColor::HexArgb));
        });
        host->show();
        QVERIFY(sheetHolds(tile, tint));
        QVERIFY(sheetHolds(name, module_kit::muted()));

        for (const bool dark : {true, false}) {
            useAppearance(dark);
            // The tint is already in place before the switch, so a check made at once would pass
            // too early. The wait gives a late restyle time to do its damage first.
            QTest::qWait(20);
            QVERIFY(sheetHolds(tile, tint));
            QVERIFY(sheetHolds(restyled, tint));
            QVERIFY(sheetHolds(restyled, module_kit::border()));
            QVERIFY(sheetHolds(name, module_kit::muted()));
            QVERIFY(sheetHolds(adopted, module_kit::text()));
            QCOMPARE(pill->styleSheet(), QStringLiteral("QLabel { border-radius: 7px; }"));
            QTRY_VERIFY(sheetHolds(chip, module_kit::surface()));
        }
    }
};

MIRVANTO_TEST_MAIN(TestModuleKit)
#include "tst_module_kit.moc"
