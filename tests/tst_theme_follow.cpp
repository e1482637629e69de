/*
 * Puts one widget in a window, switches the appearance and asks themeLeftovers which colours
 * stayed behind. The rows of findsColoursLeftBehind pair a way of colouring a widget with a part
 * of the problem text it must give, or with an empty text where no problem may be named. The
 * widget is built and shown in light before the switch, because a colour counts as left behind
 * only if it was taken under the other theme. A second test goes from dark back to light. Both
 * leave the appearance changed or rely on it being light at the start, so tearDown puts light
 * back.
 */
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "support/appearance.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// The theme-switch check is a test tool: it names a widget left in the other theme's colours,
// and passes what follows the theme or never depended on it.
class TestThemeFollow : public TestCase
{
    Q_OBJECT

protected:
    // A failed QVERIFY returns from the test function at once, so light is restored here and not
    // at the end of a test body, where a failure would skip it.
    void tearDown() override { useAppearance(false); }

private Q_SLOTS:
    void findsColoursLeftBehind_data()
    {
        // The kind picks the branch that builds the widget in the test below. A kind that no
        // branch names falls into the last one, which builds the hidden label, so a misspelt kind
        // would not be noticed as such.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // part of the one problem line; empty: none
        QTest::newRow("a role") << "role"
                                << "";
        QTest::newRow("a baked text colour") << "bakedText"
                                             << "sheet color";
        QTest::newRow("a baked background") << "bakedBackground"
                                            << "sheet background";
        QTest::newRow("a baked border") << "bakedBorder"
                                        << "sheet border";
        QTest::newRow("a baked palette") << "bakedPalette"
                                         << "palette Window";
        QTest::newRow("a sheet that follows") << "followed"
                                              << "";
        QTest::newRow("white text in every theme") << "white"
                                                   << "";
        QTest::newRow("a fixed semantic colour") << "semantic"
                                                 << "";
        QTest::newRow("a hidden widget") << "hidden"
                                         << "";
        QTest::newRow("a glyph drawn once") << "bakedGlyph"
                                            << "pixmap drawn in";
        QTest::newRow("a button's icon drawn once") << "bakedButtonIcon"
                                                    << "icon drawn in";
        QTest::newRow("a kit icon button given a colour once") << "bakedIconButton"
                                                               << "glyph";
        QTest::newRow("a white glyph") << "whiteGlyph"
                                       << "";
        QTest::newRow("a picture of several colours") << "picture"
                                                      << "";
    }
    // The order matters: build in light, show, switch to dark, then look. The widget under test is
    // the window's one child, so a problem found comes from it or from the bare window around it.
    void findsColoursLeftBehind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        QWidget *w = nullptr;
        if (kind == QLatin1String("role")) {
            // The function muted itself is handed over, not its result, so the label can ask for
            // the colour again after a switch. The next branch calls muted() and hands over one
            // fixed light colour.
            w = module_kit::label(QStringLiteral("Note"), 12, 400, module_kit::muted);
        } else if (kind == QLatin1String("bakedText")) {
            w = module_kit::label(QStringLiteral("Note"), 12, 400, module_kit::muted());
        } else if (kind == QLatin1String("bakedBackground")) {
            w = module_kit::box(QStringLiteral("card"), 8, module_kit::surface(), {});
        } else if (kind == QLatin1String("bakedBorder")) {
            w = new QLabel(QStringLiteral("Note"));
            // The border colour is written into the sheet as text when this line runs. Nothing
            // runs it again, so the sheet still holds the light value in dark.
            w->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; }")
                                 .arg(cssColor(module_kit::border())));
        } else if (kind == QLatin1String("bakedPalette")) {
            w = new QWidget;
            QPalette p = w->palette();
            p.setColor(QPalette::Window, module_kit::surface());
            w->setPalette(p);
        } else if (kind == QLatin1String("followed")) {
            auto *l = new QLabel(QStringLiteral("Note"));
            // The callback calls surface() anew each time it runs, so the sheet it writes has the
            // colour of the theme in force then. The same sheet set once without followTheme would
            // be a leftover.
            followTheme(l, [l] {
                l->setStyleSheet(
                    QStringLiteral("background: %1;").arg(module_kit::surface().name()));
            });
            l->setStyleSheet(QStringLiteral("background: %1;").arg(module_kit::surface().name()));
            w = l;
        } else if (kind == QLatin1String("white")) {
            w = module_kit::label(QStringLiteral("On the accent"), 12, 400, QColor(Qt::white));
        } else if (kind == QLatin1String("semantic")) {
            w = module_kit::label(QStringLiteral("Paid"), 12, 400, theme_role::success());
        } else if (kind == QLatin1String("bakedGlyph")) {
            w = module_kit::glyph(QStringLiteral("close"), module_kit::text(), 20);
        } else if (kind == QLatin1String("bakedButtonIcon")) {
            auto *b = new QToolButton;
            b->setIcon(TilloraIcons::icon(QStringLiteral("add"), module_kit::muted(), 18));
            w = b;
        } else if (kind == QLatin1String("bakedIconButton")) {
            auto *b = new TilloraIconButton(QStringLiteral("close"), QStringLiteral("Close"));
            // The override takes the colour text() has now, in light, and is not set again after
            // the switch.
            b->setGlyphColorOverride(module_kit::text());
            w = b;
        } else if (kind == QLatin1String("whiteGlyph")) {
            w = module_kit::glyph(QStringLiteral("close"), Qt::white, 20);
        } else if (kind == QLatin1String("picture")) {
            // A light-theme text colour beside the accent: a picture, not a glyph.
            QPixmap picture(20, 20);
            picture.fill(module_kit::text());
            // The left ten columns get the accent and the right ten keep the text colour. The
            // painter is a temporary that ends with this statement, so painting is finished before
            // the label takes the pixmap.
            QPainter(&picture).fillRect(0, 0, 10, 20, QColor(0xFF2563EB));
            auto *l = new QLabel;
            l->setPixmap(picture);
            w = l;
        } else {
            // The same fixed colour as in bakedText, which is a problem there. Hiding the label is
            // the one difference, so this row shows that hidden widgets are passed over.
            w = module_kit::label(QStringLiteral("Note"), 12, 400, module_kit::muted());
            // Hidden explicitly before the window is shown: Qt then leaves the child hidden when
            // its parent appears.
            w->setVisible(false);
        }
        layout->addWidget(w);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        useAppearance(true);
        QStringList problems;
        // The list is read again on each try until it is empty or 300 ms have gone, which gives
        // widgets that follow the theme time to do so. The result is ignored, since for a baked
        // colour the wait is meant to run out; problems then holds the last reading.
        waitFor([&] { return (problems = themeLeftovers(window.get(), true)).isEmpty(); }, 300);
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        } else {
            // One problem exactly: a second line would mean that one baked colour is reported
            // twice or that something else is wrongly named. The lines found are printed on
            // failure.
            QVERIFY2(problems.size() == 1 && problems.first().contains(expected),
                     qPrintable(problems.join(QLatin1Char('\n'))));
        }
    }

    // Back in light, what was made in dark and baked there is named too.
    void findsDarkColoursBackInLight()
    {
        // Dark comes first, so that text() below yields the dark theme's colour and the label
        // keeps it after the switch to light.
        useAppearance(true);
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(module_kit::label(QStringLiteral("Note"), 12, 400, module_kit::text()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        useAppearance(false);
        const QStringList problems = themeLeftovers(window.get(), false);
        QCOMPARE(problems.size(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestThemeFollow)
#include "tst_theme_follow.moc"
