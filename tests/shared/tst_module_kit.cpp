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
        auto host = std::make_unique<QWidget>();
        QLabel *plain = module_kit::label(QStringLiteral("Total"), 13, 600, {}, host.get());
        QLabel *muted =
            module_kit::label(QStringLiteral("Note"), 11, 400, module_kit::muted, host.get());
        const QColor red(0xFFD32F2F);
        QLabel *fixed = module_kit::label(QStringLiteral("Due"), 11, 400, red, host.get());
        QFrame *card = module_kit::box(QStringLiteral("card"), 12, {}, {}, host.get());
        auto *adopted = new QLabel(QStringLiteral("Made elsewhere"), host.get());
        module_kit::dressLabel(adopted, 12, 400, module_kit::muted);
        host->show();

        const QColor lightText = module_kit::text();
        const QColor lightMuted = module_kit::muted();
        const QColor lightSurface = module_kit::surface();
        QVERIFY(sheetHolds(plain, lightText));
        QVERIFY(sheetHolds(muted, lightMuted));
        QVERIFY(sheetHolds(card, lightSurface));

        useAppearance(true);
        QVERIFY(module_kit::text() != lightText && module_kit::surface() != lightSurface);
        QTRY_VERIFY(sheetHolds(plain, module_kit::text()));
        QTRY_VERIFY(sheetHolds(muted, module_kit::muted()));
        QTRY_VERIFY(sheetHolds(card, module_kit::surface()));
        QTRY_VERIFY(sheetHolds(adopted, module_kit::muted()));
        QVERIFY(sheetHolds(fixed, red));
        QVERIFY(!sheetHolds(plain, lightText));

        useAppearance(false);
        QTRY_VERIFY(sheetHolds(plain, lightText));
        QTRY_VERIFY(sheetHolds(card, lightSurface));
        QTRY_VERIFY(sheetHolds(adopted, lightMuted));
    }
};

MIRVANTO_TEST_MAIN(TestModuleKit)
#include "tst_module_kit.moc"
