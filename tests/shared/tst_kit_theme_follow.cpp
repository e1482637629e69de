// The kit's labels, cells and icons made in one theme look, after a switch, as if they had been
// made in the other: no palette role, text colour or drawn glyph stays behind.

#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_metric_tile.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_table_cell.h"
#include "support/appearance.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// What a widget's icon shows: a label's pixmap or a button's icon at its size.
QImage picture(const QWidget *w)
{
    if (const auto *l = qobject_cast<const QLabel *>(w)) return l->pixmap().toImage();
    const auto *b = qobject_cast<const QAbstractButton *>(w);
    return b ? b->icon().pixmap(b->iconSize(), 1.0).toImage() : QImage();
}

// How many of the widget's drawn pixels are within a step of `colour`.
int pixelsNear(QWidget *w, const QColor &colour)
{
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int near = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 8 &&
                std::abs(c.green() - colour.green()) <= 8 &&
                std::abs(c.blue() - colour.blue()) <= 8)
                ++near;
        }
    return near;
}

// A window in the light appearance holding `content`.
std::unique_ptr<QWidget> shown(QWidget *content)
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(content);
    window->resize(320, 120);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
}

} // namespace

class TestKitThemeFollow : public TestCase
{
    Q_OBJECT

protected:
    void setUp() override { useAppearance(false); }
    void tearDown() override { useAppearance(false); }

private Q_SLOTS:
    // A kit label made in one theme has, after a switch, the palette of a kit label made in the
    // other (every group and role: the background it fills, what its children take), on a card
    // of its own colours.
    void labelPaletteAfterSwitch()
    {
        auto *card = new QWidget;
        module_kit::themedSheet(card, [] {
            return QStringLiteral("background: %1; color: %2;")
                .arg(cssColor(module_kit::surface()), cssColor(module_kit::text()));
        });
        auto *layout = new QVBoxLayout(card);
        const auto make = [layout] {
            auto *l = new TilloraLabel(QStringLiteral("Cash drawer"), TilloraTextStyle{},
                                       TilloraLabel::onSurfaceVariant());
            l->setAutoFillBackground(true);
            layout->addWidget(l);
            return l;
        };
        TilloraLabel *label = make();
        const auto window = shown(card);
        QVERIFY(window);
        for (const bool dark : {true, false}) {
            useAppearance(dark);
            const std::unique_ptr<TilloraLabel> fresh(make());
            QTRY_VERIFY(label->palette() == fresh->palette());
        }
        checkFollowsTheme(window.get(), QStringLiteral("kit_label_on_card"));
    }

    // A table cell's text is drawn in the colour its options give, and in the theme's text
    // colour of the moment when they give none.
    void tableCellTextColour()
    {
        const QColor given(0xFF16A34A);
        TilloraTableCell::Options options;
        options.color = given;
        auto *coloured = new TilloraTableCell(QStringLiteral("MMMMMMMM"), options);
        auto *plain = new TilloraTableCell(QStringLiteral("MMMMMMMM"), TilloraTableCell::Options{});
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->addWidget(coloured);
        layout->addWidget(plain);
        const auto window = shown(holder);
        QVERIFY(window);
        auto *colouredText = qobject_cast<QLabel *>(coloured->child());
        QVERIFY(colouredText);
        QVERIFY2(pixelsNear(colouredText, given) > 20, "the cell's colour is not its text's");
        for (const bool dark : {true, false}) {
            useAppearance(dark);
            const QColor text = TilloraKitColors::current().onSurface;
            QTRY_VERIFY(pixelsNear(plain->child(), text) > 20);
            QVERIFY(pixelsNear(colouredText, given) > 20);
        }
    }

    // An icon given a role of the theme is, after a switch, the icon made fresh in the new
    // theme; one given a fixed colour keeps it.
    void iconsFollowSwitch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("glyph in a role") << "glyph";
        QTest::newRow("glyph of no colour") << "glyphDefault";
        QTest::newRow("tinted icon square") << "square";
        QTest::newRow("button icon in a role") << "buttonRole";
        QTest::newRow("button icon of no colour") << "buttonDefault";
        QTest::newRow("glyph in a fixed colour") << "fixed";
    }
    void iconsFollowSwitch()
    {
        QFETCH(QString, kind);
        const std::function<QWidget *()> make = [kind]() -> QWidget * {
            const QString name = QStringLiteral("receipt_long");
            if (kind == QLatin1String("glyph"))
                return module_kit::glyph(name, module_kit::muted, 20);
            if (kind == QLatin1String("glyphDefault")) return module_kit::glyph(name, {}, 20);
            if (kind == QLatin1String("square"))
                return module_kit::tintedIconSquare(name, module_kit::primary, {});
            if (kind == QLatin1String("fixed"))
                return module_kit::glyph(name, QColor(0xFF6A5AE0), 20);
            auto *b = new QToolButton;
            b->setIconSize(QSize(18, 18));
            b->setIcon(kind == QLatin1String("buttonRole")
                           ? TilloraIcons::iconInRole(name, module_kit::text, 18)
                           : TilloraIcons::icon(name, QColor(), 18));
            return b;
        };
        QWidget *widget = make();
        const auto window = shown(widget);
        QVERIFY(window);
        const QImage light = picture(widget);
        QVERIFY(!light.isNull());
        for (const bool dark : {true, false}) {
            useAppearance(dark);
            const std::unique_ptr<QWidget> fresh(make());
            QTRY_COMPARE(picture(widget), picture(fresh.get()));
        }
        checkFollowsTheme(window.get(), QStringLiteral("kit_icon_") + kind);
    }

    // A picture set on a themed glyph from outside (another state's icon) is kept by a switch.
    void pixmapSetFromOutsideStays()
    {
        QLabel *glyph = module_kit::glyph(QStringLiteral("star"), module_kit::muted, 20);
        const auto window = shown(glyph);
        QVERIFY(window);
        const QPixmap own = TilloraIcons::pixmap(QStringLiteral("star"), QColor(0xFFF59E0B), 20);
        glyph->setPixmap(own);
        useAppearance(true);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(glyph->pixmap().toImage(), own.toImage());
    }
};

MIRVANTO_TEST_MAIN(TestKitThemeFollow)
#include "tst_kit_theme_follow.moc"
