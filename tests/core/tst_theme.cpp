/*
 * Tests the theme code from the bottom up: reading stored keys, the palette table, blending, the
 * light, dark and eye comfort themes, and the colours derived for operations screens. The later
 * tests drive the shared ThemeController, whose changes reach the preferences, the application
 * palette and the application style sheet, and then check real widgets by events, geometry and
 * grabbed pixels. That state belongs to the process and outlives a test, so a test that depends on
 * the live theme first applies or loads its own. Controller calls return tasks, and waitForTask
 * has to finish before the result is read. Several tests also save screenshots.
 */
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/widgets/tillora_theme_mode_button.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTask>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace mirvanto;
using mirvanto::test::waitForTask;

namespace {

// Counts the palette and style changes a plain widget receives.
class ChangeProbe : public QWidget
{
public:
    // Read as a sum with styleChanges: the tests ask whether a widget was told at all, not by
    // which of the two events.
    int paletteChanges = 0;
    int styleChanges = 0;

protected:
    // Counts before handing the event on; the base call keeps QWidget's own reaction to a palette
    // or style change.
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::PaletteChange) ++paletteChanges;
        if (e->type() == QEvent::StyleChange) ++styleChanges;
        QWidget::changeEvent(e);
    }
};

// Returns the folder for saved images and creates it, parents included, on each call.
// MIRVANTO_SCREENSHOT_DIR wins when it holds a path; unset and empty both read as an empty string
// and fall back to a folder under the system's temporary directory.
QString screenshotDir()
{
    QString dir = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("mirvanto-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

QColor rgb(QRgb v)
{
    // fromRgba takes the alpha from the top byte, so constants need the leading FF to be opaque.
    // 0xFF1D2530 is opaque; 0x1D2530 would be fully transparent and compare unequal.
    return QColor::fromRgba(v);
}

} // namespace

// The private slots are run by Qt Test, and a slot whose name ends in _data supplies the rows for
// the slot of the same name without it.
class TestTheme : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    // Sets no theme, so a test that looks at the live one has to apply or load it first.
    void setUp() override {}

private Q_SLOTS:
    void themeNameFromStorage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("absent");
        // The enum travels as an int, which Qt Test can store in a column and print on a mismatch
        // without further registration.
        QTest::addColumn<int>("expected");
        const int purple = int(TilloraThemeName::tilloraPurple);
        const int ocean = int(TilloraThemeName::oceanBlue);
        // Surrounding blanks are dropped before the key is matched, so " ocean_blue  " still finds
        // the ocean palette.
        QTest::newRow("key with blanks") << " ocean_blue  " << false << ocean;
        QTest::newRow("value name") << "oceanBlue" << false << ocean;
        // Storage key and value name are accepted, but the display name and a key in other letter
        // case are not; both end at the purple default.
        QTest::newRow("display name") << "Ocean Blue" << false << purple;
        QTest::newRow("key in capitals") << "OCEAN_BLUE" << false << purple;
        QTest::newRow("empty") << "" << false << purple;
        // Stored text is ignored when absent is true; the row stands for a key that was never
        // written, as opposed to one written empty.
        QTest::newRow("absent") << "" << true << purple;
        QTest::newRow("last palette")
            << "neutral_gray" << false << int(TilloraThemeName::neutralGray);
    }
    void themeNameFromStorage()
    {
        QFETCH(QString, stored);
        QFETCH(bool, absent);
        QFETCH(int, expected);
        // Keeps the two cases apart: no value becomes nullopt, while an empty text stays an
        // optional that holds "".
        const auto value = absent ? std::nullopt : std::optional<QString>(stored);
        // The namespace is spelled out because this slot has the same name and would hide the free
        // function inside the class.
        QCOMPARE(int(mirvanto::themeNameFromStorage(value)), expected);
    }

    void appearanceFromStorage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("dark") << "dark" << int(TilloraAppearanceMode::dark);
        // Appearance keys are matched exactly. Unlike the palette names above, they are neither
        // trimmed nor accepted as value names, so "Dark", " dark" and "eyeComfort" all give light.
        QTest::newRow("Dark capital") << "Dark" << int(TilloraAppearanceMode::light);
        QTest::newRow("leading blank") << " dark" << int(TilloraAppearanceMode::light);
        QTest::newRow("eye_comfort") << "eye_comfort" << int(TilloraAppearanceMode::eyeComfort);
        QTest::newRow("value name") << "eyeComfort" << int(TilloraAppearanceMode::light);
    }
    void appearanceFromStorage()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        QCOMPARE(int(appearanceModeFromStorage(stored)), expected);
    }

    void paletteTable()
    {
        // Pins the number of palettes; the gallery's count of 36 images is this 12 times three
        // appearances, so adding a palette means changing both.
        QCOMPARE(allTilloraThemeNames().size(), size_t(12));
        for (TilloraThemeName name : allTilloraThemeNames()) {
            const TilloraThemePalette &p = AppColors::palette(name);
            // Catches an entry filed under the wrong name, which would otherwise show another
            // theme's colours without any error.
            QCOMPARE(p.themeName, name);
            QCOMPARE(p.buttonBackground, p.primary);
            QCOMPARE(p.fabBackground, p.primary);
            QCOMPARE(p.buttonForeground, QColor(Qt::white));
            QCOMPARE(p.brandGradient.colors.size(), 2);
            // Round trip: the key written for a theme has to lead back to the same theme, or a
            // saved choice would change on the next load.
            QCOMPARE(AppColors::paletteForKey(storageKey(name)).themeName, name);
        }
        QCOMPARE(label(TilloraThemeName::tilloraPurple), QStringLiteral("Mirvanto Purple"));
        const auto &ocean = AppColors::palette(TilloraThemeName::oceanBlue);
        // Colours are pinned as literal values, so an accidental edit of the table fails here
        // instead of passing through comparisons of the table with itself.
        QCOMPARE(ocean.actionGradient.colors.first(), rgb(0xFF0284C7));
        QCOMPARE(ocean.icon, rgb(0xFF0284C7));
        const auto &emerald = AppColors::palette(TilloraThemeName::emeraldGreen);
        QCOMPARE(emerald.actionGradient, emerald.brandGradient);
        // 42 lies outside the twelve names, and the lookup has to answer with the purple palette
        // rather than read past its table.
        QCOMPARE(AppColors::palette(static_cast<TilloraThemeName>(42)).themeName,
                 TilloraThemeName::tilloraPurple);
        // The semantic colours take their gradient from the palette they are built for, while a
        // default-built set already has its danger colour.
        QCOMPARE(MirvantoSemantic::forPalette(emerald).gradient, emerald.brandGradient);
        QCOMPARE(MirvantoSemantic{}.danger, rgb(0xFFDC2626));
    }

    // Colours blend gradually but a name cannot, so the result switches to the other theme's name
    // at exactly 0.5: 0.49 still reports purple, 0.5 reports soft red. At 0 and 1 the primary must
    // equal the end colours exactly.
    void lerpTakesOtherNameFromHalf()
    {
        const auto &a = AppColors::palette(TilloraThemeName::tilloraPurple);
        const auto &b = AppColors::palette(TilloraThemeName::softRed);
        QCOMPARE(a.lerp(b, 0.49).themeName, TilloraThemeName::tilloraPurple);
        QCOMPARE(a.lerp(b, 0.5).themeName, TilloraThemeName::softRed);
        QCOMPARE(a.lerp(b, 1.0).primary, b.primary);
        QCOMPARE(a.lerp(b, 0.0).primary, a.primary);
        // Gradients of unequal length can be blended: three colours against the two of a brand
        // gradient give two.
        TilloraGradient three;
        three.colors = {Qt::red, Qt::green, Qt::blue};
        QCOMPARE(three.lerp(a.brandGradient, 0.5).colors.size(), 2);
    }

    void appearancesOfThemes()
    {
        // The three appearances are built directly from one palette, without the controller, so
        // nothing live changes and differences come from the appearance alone.
        const TilloraTheme light = AppTheme::light(TilloraThemeName::softRed);
        const TilloraTheme dark = AppTheme::dark(TilloraThemeName::softRed);
        const TilloraTheme eye = AppTheme::eyeComfort(TilloraThemeName::softRed);
        QVERIFY(!light.isDark());
        QVERIFY(dark.isDark());
        // Eye comfort counts as a light theme, so code that branches on isDark treats it like
        // light.
        QVERIFY(!eye.isDark());
        QCOMPARE(light.scheme.surface, QColor(Qt::white));
        QCOMPARE(dark.scheme.surface, rgb(0xFF1D2530));
        QCOMPARE(dark.scaffoldBackground, rgb(0xFF151B24));
        QCOMPARE(eye.scheme.surface, rgb(0xFFF9FBF8));
        QCOMPARE(eye.scaffoldBackground, rgb(0xFFF2F6F3));
        // The text colour is optional, so the expected value is wrapped too; a style without a
        // colour of its own would fail the comparison.
        QCOMPARE(eye.textTheme.bodySmall.color, std::optional<QColor>(rgb(0xFF687970)));
        QCOMPARE(light.textTheme.titleMedium.weight, 600);
        QCOMPARE(light.textTheme.bodyMedium.size, 14.0);
        // Eye comfort keeps the light accents and app bar.
        QCOMPARE(eye.appBarBackground, light.appBarBackground);
        QCOMPARE(eye.palette, light.palette);
        // ...and the scheme's colours it does not name.
        QCOMPARE(eye.scheme.outlineVariant, light.scheme.outlineVariant);
        QCOMPARE(eye.scheme.primary, light.scheme.primary);
        // The accent of soft red in dark. The style sheet checks further down look for the same
        // colour as "#c45858", after a switch to dark and after one to light.
        QCOMPARE(dark.palette.primary, rgb(0xFFC45858));
    }

    void operationsColours()
    {
        using C = OperationsThemeColors;
        const TilloraTheme light = AppTheme::light(TilloraThemeName::tilloraPurple);
        const TilloraTheme dark = AppTheme::dark(TilloraThemeName::tilloraPurple);
        // Row 0 keeps the plain surface and row 1 gets the tint, so striping starts with the
        // second row.
        QCOMPARE(C::operationsTableStripe(light, 0), light.scheme.surface);
        QCOMPARE(C::operationsTableStripe(light, 1),
                 compositeOver(rgb(0xFF6A5AE0), 0.025, QColor(Qt::white)));
        // The same stripe in numbers: 0.025 of 6A5AE0 (106, 90, 224) over white gives 251.3, 250.9
        // and 254.2, rounded to 251, 251 and 254. This would catch a mistake inside compositeOver,
        // which the comparison before it shares.
        QCOMPARE(C::operationsTableStripe(light, 1), QColor(251, 251, 254));
        QCOMPARE(C::operationsBorder(dark),
                 compositeOver(dark.scheme.onSurface, 0.16, rgb(0xFF1D2530)));
        // On a dark surface the border has to be lighter than what it surrounds, or it would sink
        // into the background.
        QVERIFY(C::operationsBorder(dark).lightness() > rgb(0xFF1D2530).lightness());
        QCOMPARE(C::operationsTableHeader(light),
                 compositeOver(rgb(0xFF6A5AE0), 0.06, QColor(Qt::white)));

        // Works on a copy with the optional variant colour removed; muted text then falls back to
        // the normal text colour instead of an unset one.
        TilloraTheme noVariant = light;
        noVariant.scheme.onSurfaceVariant.reset();
        QCOMPARE(C::operationsMuted(noVariant), C::operationsText(noVariant));

        // Derives the module theme from an ambient one. Palette, semantic colours and text theme
        // pass through unchanged, while cards, dividers, dialogs and list tiles take the
        // operations colours worked out from that same ambient theme.
        const TilloraTheme module = operationsModuleTheme(dark);
        QCOMPARE(module.palette, dark.palette);
        QCOMPARE(module.semantic, dark.semantic);
        QCOMPARE(module.cardRadius, AppRadii::menuItem);
        QCOMPARE(module.dividerColor, C::operationsBorder(dark));
        QCOMPARE(module.textTheme, dark.textTheme);
        QCOMPARE(module.cardBorderColor, C::operationsBorder(dark));
        QCOMPARE(module.cardBorderWidth, 1);
        QCOMPARE(module.dialogSurfaceTint, C::operationsSurface(dark));
        QCOMPARE(module.listTileTextColor, C::operationsText(dark));
        // The module's tile styles are optional, hence the wrapping; the expected style is rebuilt
        // step by step from the base text style, so colour and weight are both checked.
        QCOMPARE(module.listTileTitleStyle,
                 std::optional(
                     AppTextStyles::body().withColor(C::operationsText(dark)).withWeight(600)));
        QCOMPARE(module.listTileSubtitleStyle,
                 std::optional(AppTextStyles::caption().withColor(C::operationsMuted(dark))));
        // The ambient theme has no card border of its own.
        QCOMPARE(dark.cardBorderWidth, 0);
    }

    void applyThemeStoresCanonicalKeys()
    {
        // The spy has to exist before the call, because a signal sent earlier is not counted.
        QSignalSpy spy(ThemeController::instance(), &ThemeController::changed);
        // The appearance comes first and the palette second, both as text. Both are given as value
        // names here: the palette accepts that and is stored as emerald_green, the appearance does
        // not and is stored as light.
        waitForTask(ThemeController::instance()->applyTheme(QStringLiteral("eyeComfort"),
                                                            QStringLiteral("emeraldGreen")));
        QCOMPARE(PreferencesStore::getString(QStringLiteral("theme_name")),
                 std::optional<QString>(QStringLiteral("emerald_green")));
        QCOMPARE(PreferencesStore::getString(QStringLiteral("appearance_mode")),
                 std::optional<QString>(QStringLiteral("light")));
        QCOMPARE(ThemeController::state().themeName, TilloraThemeName::emeraldGreen);
        QCOMPARE(ThemeController::state().appearanceMode, TilloraAppearanceMode::light);
        QCOMPARE(ThemeController::palette().primary, rgb(0xFF2F8F72));
        // One notification for the pair, so listeners do not repaint once for the palette and
        // again for the appearance.
        QCOMPARE(spy.count(), 1);
    }

    // The pair survives a restart: it is on disk, and a fresh controller state reads it back.
    void appearanceAndPaletteSurviveRestart()
    {
        waitForTask(ThemeController::instance()->applyTheme(QStringLiteral("dark"),
                                                            QStringLiteral("soft_red")));
        // Opens the store's file by its path and reads the keys directly, so the key names and the
        // INI format are checked without going through PreferencesStore.
        QSettings onDisk(PreferencesStore::filePath(), QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("theme_name")).toString(), QStringLiteral("soft_red"));
        QCOMPARE(onDisk.value(QStringLiteral("appearance_mode")).toString(),
                 QStringLiteral("dark"));

        // Drops the state in memory but leaves the stored values. The check for the default state
        // matters: without it, the values after the load could simply be those left from
        // applyTheme.
        ThemeController::resetForTests();
        QCOMPARE(ThemeController::state(), TilloraThemeState{});
        waitForTask(ThemeController::instance()->loadFromStorage());
        QCOMPARE(ThemeController::state().themeName, TilloraThemeName::softRed);
        QCOMPARE(ThemeController::state().appearanceMode, TilloraAppearanceMode::dark);
        QVERIFY(ThemeController::isDark());
    }

    void setAppearanceKeepsPaletteAndRepaintsLive()
    {
        // Starts from light, so that the later switch to dark is a real change, and from a palette
        // other than the default, so that losing it would show.
        waitForTask(ThemeController::instance()->applyTheme(QStringLiteral("light"),
                                                            QStringLiteral("soft_red")));
        ChangeProbe probe;
        probe.show();
        // Showing a widget can already bring such events, so the count is taken after show and
        // before the switch, and later compared against this base.
        const int before = probe.paletteChanges + probe.styleChanges;
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        QCOMPARE(ThemeController::state().themeName, TilloraThemeName::softRed);
        QCOMPARE(PreferencesStore::getString(QStringLiteral("appearance_mode")),
                 std::optional<QString>(QStringLiteral("dark")));
        // The whole application took the new look, and an open widget was told.
        QCOMPARE(QApplication::palette().color(QPalette::Window), rgb(0xFF151B24));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), rgb(0xFFC45858));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#c45858")));
        // Waits, because the change events may arrive through the event loop after the task has
        // finished.
        QTRY_VERIFY(probe.paletteChanges + probe.styleChanges > before);
        // The probe sets no palette of its own, so it has to inherit the window colour of the
        // application.
        QCOMPARE(probe.palette().color(QPalette::Window), rgb(0xFF151B24));
    }

    // The start holds the style sheet back (its view paints its own colours) but not the
    // palette; a re-read keeps it held, a theme the user picks applies it at once, and what is
    // held back arrives once.
    void startHoldsOnlyTheStyleSheetBack()
    {
        // Written straight to the store, bypassing the controller, as a value left by an earlier
        // run would be.
        PreferencesStore::setString(QString::fromLatin1(ThemeController::kAppearanceModeKey),
                                    QStringLiteral("dark"));
        // Clears the sheet an earlier test may have applied; otherwise the emptiness check below
        // would say nothing about the load.
        qApp->setStyleSheet(QString());
        // The direct form of the load, with no task to wait for: the palette is in place when it
        // returns and the style sheet is marked as deferred.
        ThemeController::instance()->loadFromStorageNow();
        QVERIFY(ThemeController::hasDeferred());
        QVERIFY(ThemeController::isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 ThemeController::theme().toQPalette().color(QPalette::Window));
        QVERIFY(qApp->styleSheet().isEmpty());
        // Loading again through the task must not release the sheet; that is left to applyTheme
        // here.
        waitForTask(ThemeController::instance()->loadFromStorage());
        QVERIFY(ThemeController::hasDeferred());
        QVERIFY(qApp->styleSheet().isEmpty());

        waitForTask(ThemeController::instance()->applyTheme(QStringLiteral("light"),
                                                            QStringLiteral("soft_red")));
        QVERIFY(!ThemeController::hasDeferred());
        QCOMPARE(qApp->styleSheet(), ThemeController::theme().styleSheet());
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#c45858")));

        // Nothing is held any more: a late call leaves the user's sheet alone.
        qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        ThemeController::applyDeferred();
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    }

    void modeButtonSwitchesLive()
    {
        // Fixes light as the starting point, which the tick on the first menu entry below relies
        // on.
        waitForTask(ThemeController::instance()->applyTheme(QStringLiteral("light"),
                                                            QStringLiteral("soft_red")));
        QWidget window;
        window.resize(480, 320);
        // Both buttons are children of the window on the stack and are deleted with it.
        auto *button = new TilloraThemeModeButton(false, &window);
        auto *compact = new TilloraThemeModeButton(true, &window);
        // The first button is 40 wide and sits at the origin, so x = 60 leaves a gap of 20 and the
        // two do not overlap in the screenshot.
        compact->move(60, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->size(), QSize(40, 40));
        QCOMPARE(compact->size(), QSize(36, 36));
        QCOMPARE(button->toolTip(), QStringLiteral("Theme"));

        QSignalSpy applied(button, &TilloraThemeModeButton::modeApplied);
        // The click returns while the menu is still open, which is what lets the test go on and
        // use it. A menu that ran its own blocking loop would hold the test here.
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu *menu = button->currentMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Light"));
        QVERIFY(menu->actions().at(0)->isChecked());
        // The entry is found by its object name, which ends in the mode's storage key, so a
        // changed label does not break the lookup.
        auto *darkAction = menu->findChild<QWidgetAction *>(QStringLiteral("themeModeAction_dark"));
        QVERIFY(darkAction);
        // A QWidgetAction shows a widget as its row, so the click goes to that widget and not to a
        // position in the menu.
        QTest::mouseClick(darkAction->defaultWidget(), Qt::LeftButton);

        // The mode is applied after the click has returned, hence the wait. Argument 1 of the
        // signal is the message, the same text the snack bar shows.
        QTRY_COMPARE(applied.count(), 1);
        QCOMPARE(applied.at(0).at(1).toString(), QStringLiteral("Dark theme enabled."));
        QCOMPARE(ThemeController::state().appearanceMode, TilloraAppearanceMode::dark);
        QCOMPARE(ThemeController::state().themeName, TilloraThemeName::softRed);
        QCOMPARE(QApplication::palette().color(QPalette::Window), rgb(0xFF151B24));
        auto *snack = window.findChild<QLabel *>(QStringLiteral("themeModeSnackBar"));
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("Dark theme enabled."));
        // The button must drop its menu pointer once the menu is done, or a later use would reach
        // a menu that is gone.
        QTRY_VERIFY(!button->currentMenu());
        window.grab().save(screenshotDir() + QStringLiteral("/theme_mode_button_dark.png"));

        // Eye comfort: the menu ticks "Comfortable"; choosing the active mode stores it again.
        button->chooseMode(TilloraAppearanceMode::eyeComfort);
        // The spy keeps counting across the whole test, so this is the second change and the one
        // at the end the third.
        QTRY_COMPARE(applied.count(), 2);
        QMenu *again = button->openMenu();
        QVERIFY(again->actions().at(2)->isChecked());
        // Gives the event loop a moment to lay out and paint the menu before it is grabbed.
        QTest::qWait(20);
        again->grab().save(screenshotDir() + QStringLiteral("/theme_mode_menu_eye_comfort.png"));
        QCOMPARE(again->actions().at(2)->text(), QStringLiteral("Comfortable"));
        again->close();
        // With the stored key removed, finding eye_comfort afterwards proves a new write; the
        // state in memory is already eye comfort and would prove nothing.
        PreferencesStore::remove(QStringLiteral("appearance_mode"));
        button->chooseMode(TilloraAppearanceMode::eyeComfort);
        QTRY_COMPARE(applied.count(), 3);
        QCOMPARE(PreferencesStore::getString(QStringLiteral("appearance_mode")),
                 std::optional<QString>(QStringLiteral("eye_comfort")));
    }

    // The application style gives scroll bars a slim handle and no arrow buttons, in the theme's
    // colours, in every appearance.
    void scrollBarsAreSlimWithoutArrows_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
        // The row name is for reading; the value is the storage key, since applyTheme would turn
        // "eye comfort" with a blank into light.
        QTest::newRow("eye comfort") << "eye_comfort";
    }

    void scrollBarsAreSlimWithoutArrows()
    {
        QFETCH(QString, mode);
        waitForTask(
            ThemeController::instance()->applyTheme(mode, QStringLiteral("tillora_purple")));
        QScrollArea area;
        // The content of 700 by 900 is larger than this area in both directions, so both scroll
        // bars appear. The area takes ownership of the label.
        area.resize(260, 180);
        auto *content = new QLabel(QStringLiteral("Rows"));
        content->setMinimumSize(700, 900);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        for (QScrollBar *bar : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
            QTRY_VERIFY(bar->isVisible());
            const bool vertical = bar->orientation() == Qt::Vertical;
            // Thickness is measured across the bar: the width of a vertical one, the height of a
            // horizontal one.
            QVERIFY((vertical ? bar->width() : bar->height()) <= 10);
            // The style works out the handle from range, value and page step. The option is filled
            // by hand from the bar's public getters, as QScrollBar's own way of filling it is
            // protected.
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.pageStep = bar->pageStep();
            option.singleStep = bar->singleStep();
            option.subControls = QStyle::SC_All;
            if (vertical) option.state |= QStyle::State_Horizontal;
            for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
                const QRect r =
                    bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar);
                // A rectangle without width or without height takes no space, so either one is
                // enough to say that the arrow button is absent.
                QVERIFY2(r.width() <= 0 || r.height() <= 0, qPrintable(mode));
            }
            // A rounded handle on a clear track: the handle's corner shows the track, its middle
            // does not.
            const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                              QStyle::SC_ScrollBarSlider, bar);
            // Above 2 pixels each way, so that corner and centre are different pixels and the
            // comparisons below mean something.
            QVERIFY(handle.width() > 2 && handle.height() > 2);
            // Grabs the whole area rather than the bar, so a clear track shows what really lies
            // behind it.
            const QImage image = area.grab().toImage();
            // Translates a point of the bar to the area and uses it directly as a pixel position,
            // which holds when one logical pixel is one image pixel.
            auto colourAt = [&](QPoint p) { return image.pixelColor(bar->mapTo(&area, p)); };
            // A point 3 pixels before the far end of the track. The bar stands at its minimum, so
            // the handle is at the other end, and it is short: about 180 of 900 is visible, a
            // fifth of the track.
            const QPoint trackPoint = vertical ? QPoint(bar->width() / 2, bar->height() - 3)
                                               : QPoint(bar->width() - 3, bar->height() / 2);
            QVERIFY(!handle.contains(trackPoint));
            QCOMPARE(colourAt(handle.topLeft()), colourAt(trackPoint));
            QVERIFY(colourAt(handle.center()) != colourAt(trackPoint));
        }
        QVERIFY(area.grab().save(screenshotDir() + QStringLiteral("/theme_scroll_bars_") + mode +
                                 QStringLiteral(".png")));
    }

    // Date fields with a calendar button and drop-downs draw their button inside their frame
    // (the frame as whole on the right as on the left), show a chevron there, and a date field
    // at its size hint shows its whole text, in every appearance.
    void dropDownButtonsStayInsideTheFrame_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void dropDownButtonsStayInsideTheFrame()
    {
        QFETCH(QString, mode);
        waitForTask(
            ThemeController::instance()->applyTheme(mode, QStringLiteral("tillora_purple")));
        QWidget screen;
        auto *column = new QVBoxLayout(&screen);
        auto *date = new QDateEdit(QDate(2026, 12, 14));
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("Main till"), QStringLiteral("Shilling till")});
        // Left alignment keeps the date field at its size hint; without it the column would
        // stretch the field and the text would fit whatever the hint was. The combo box is
        // stretched on purpose of the layout's default.
        column->addWidget(date, 0, Qt::AlignLeft);
        column->addWidget(combo);
        screen.resize(320, 140);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(date->width(), date->sizeHint().width());
        auto *edit = date->findChild<QLineEdit *>();
        QVERIFY(edit);
        // Compares the inner editor with the width of the shown text, so a size hint that forgets
        // the calendar button fails with both figures in the message.
        QVERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(date->text()),
                 qPrintable(QStringLiteral("%1 px for %2").arg(edit->width()).arg(date->text())));
        // Two colours differ when one channel is more than 40 apart, so slight shading from smooth
        // edges is not taken for a difference.
        const auto differs = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) > 40 || qAbs(a.green() - b.green()) > 40 ||
                   qAbs(a.blue() - b.blue()) > 40;
        };
        // The list type is written out because the two elements have different pointer types and a
        // plain braced list could not be deduced.
        for (QWidget *field : std::initializer_list<QWidget *>{date, combo}) {
            const QImage face = field->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const int w = face.width();
            const int h = face.height();
            // Compares the three outer columns with their mirror images: in a field 120 wide, 0
            // with 119, 1 with 118 and 2 with 117. A button drawn over the right frame would break
            // the match.
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < h; ++y)
                    QVERIFY2(!differs(face.pixelColor(x, y), face.pixelColor(w - 1 - x, y)),
                             qPrintable(QStringLiteral("%1: column %2, row %3")
                                            .arg(field->metaObject()->className())
                                            .arg(x)
                                            .arg(y)));
            // The chevron: something other than the fill in the middle of the button.
            const QColor fill = face.pixelColor(w / 2, 3);
            bool chevron = false;
            // Searches nine rows around the middle, from 24 to 7 pixels before the right edge; for
            // a width of 120 that is x from 96 to 113. The last 6 columns are left out so that the
            // frame cannot pass for a chevron. Both loops stop at the first hit.
            for (int x = w - 24; x < w - 6 && !chevron; ++x)
                for (int y = h / 2 - 4; y <= h / 2 + 4 && !chevron; ++y)
                    chevron = differs(face.pixelColor(x, y), fill);
            QVERIFY2(chevron, field->metaObject()->className());
        }
    }

    // A small sample screen in every palette and appearance, saved for looking at.
    void gallery()
    {
        // One screen is built once and then given a new theme for each image, so the gallery also
        // exercises switching on widgets that are already open.
        QWidget screen;
        screen.setObjectName(QStringLiteral("gallerySample"));
        screen.resize(520, 400);
        auto *layout = new QVBoxLayout(&screen);
        auto *title = new QLabel(QStringLiteral("Daily sales"));
        title->setObjectName(QStringLiteral("galleryTitle"));
        auto *caption = new QLabel(QStringLiteral("Figures of the selected branch"));
        caption->setObjectName(QStringLiteral("galleryCaption"));
        auto *search = new QLineEdit;
        search->setPlaceholderText(QStringLiteral("Search invoices"));
        auto *table = new QTableWidget(4, 3);
        table->setHorizontalHeaderLabels(
            {QStringLiteral("Invoice"), QStringLiteral("Customer"), QStringLiteral("Total")});
        table->setAlternatingRowColors(true);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        // Fills four sample rows: INV-100 to INV-103, with totals from 120.50$ to 480.50$. The
        // alternating colours need several rows to show.
        for (int r = 0; r < 4; ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("INV-10%1").arg(r)));
            table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("Customer %1").arg(r + 1)));
            table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("%1.50$").arg(120 * (r + 1))));
        }
        auto *row = new QHBoxLayout;
        auto *save = new QPushButton(QStringLiteral("Save"));
        save->setDefault(true);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        auto *kitPrimary = new TilloraButton(QStringLiteral("Approve"), [] {});
        auto *kitOutline = new TilloraButton(
            QStringLiteral("Export"), [] {}, TilloraButtonVariant::outline);
        auto *modeButton = new TilloraThemeModeButton(false);
        row->addWidget(save);
        row->addWidget(cancel);
        row->addWidget(kitPrimary);
        row->addWidget(kitOutline);
        row->addStretch();
        row->addWidget(modeButton);
        layout->addWidget(title);
        layout->addWidget(caption);
        layout->addWidget(search);
        layout->addWidget(table);
        layout->addLayout(row);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        const QString dir = screenshotDir();
        int saved = 0;
        for (TilloraThemeName name : allTilloraThemeNames()) {
            for (TilloraAppearanceMode mode : allTilloraAppearanceModes()) {
                // Takes the appearance first and the palette second, the reverse of the two loops
                // and of the file name.
                waitForTask(
                    ThemeController::instance()->applyTheme(storageKey(mode), storageKey(name)));
                const TilloraTheme &theme = ThemeController::theme();
                // Title and caption are plain labels whose fonts and caption colour are set by
                // hand. The colour is written into the label's own sheet as a fixed value, so it
                // has to be renewed after each switch.
                title->setFont(AppTextStyles::title().font());
                caption->setFont(AppTextStyles::caption().font());
                caption->setStyleSheet(
                    QStringLiteral("color: %1;").arg(cssColor(theme.mutedColor)));
                // Lets pending style and layout events run first, or the image could still show
                // parts of the previous theme.
                QApplication::processEvents();
                const QImage image = screen.grab().toImage();
                // The page background follows the appearance.
                QCOMPARE(image.pixelColor(2, image.height() / 2), theme.scaffoldBackground);
                const QString file =
                    dir +
                    QStringLiteral("/theme_%1_%2.png").arg(storageKey(name), storageKey(mode));
                QVERIFY(image.save(file));
                ++saved;
            }
        }
        // Twelve palettes in three appearances. The count would notice a list that became shorter,
        // which the loops alone would accept.
        QCOMPARE(saved, 36);
    }
};

// The test class is declared in this source file, so the moc file included below has to stay;
// without it the class would lack its signal and slot tables and not link.
MIRVANTO_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
