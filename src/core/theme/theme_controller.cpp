#include "core/theme/theme_controller.h"

#include "platform/preferences_store.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace mirvanto {

namespace {

struct ThemeHolder
{
    TilloraThemeState state;
    TilloraTheme theme = state.theme();
    bool applyToApp = true;
    bool styleChosen = false;
    // The start view is up without the application style sheet (loadFromStorageNow()).
    bool styleSheetHeld = false;
};

ThemeHolder &holder()
{
    static ThemeHolder h;
    return h;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

TilloraThemeState storedState()
{
    const auto name = PreferencesStore::getString(key(ThemeController::kThemeNameKey));
    const auto mode = PreferencesStore::getString(key(ThemeController::kAppearanceModeKey));
    return {themeNameFromStorage(name), appearanceModeFromStorage(mode)};
}

} // namespace

ThemeController::ThemeController(QObject *parent)
    : QObject(parent)
{}

ThemeController *ThemeController::instance()
{
    static ThemeController *controller = [] {
        auto *c = new ThemeController(QCoreApplication::instance());
        c->setObjectName(QStringLiteral("themeController"));
        return c;
    }();
    return controller;
}

const TilloraThemeState &ThemeController::state()
{
    return holder().state;
}
const TilloraTheme &ThemeController::theme()
{
    return holder().theme;
}
const TilloraThemePalette &ThemeController::palette()
{
    return holder().theme.palette;
}
const MirvantoSemantic &ThemeController::semantic()
{
    return holder().theme.semantic;
}
bool ThemeController::isDark()
{
    return holder().theme.isDark();
}

void ThemeController::loadFromStorageNow()
{
    // The start view paints its own colours: the style sheet (its parse, and the polish of
    // every widget by it) waits for the first client screen.
    holder().styleSheetHeld = true;
    setState(storedState(), Deferred::keep);
}

QCoro::Task<> ThemeController::loadFromStorage()
{
    setState(storedState(), Deferred::keep);
    co_return;
}

void ThemeController::applyDeferred()
{
    ThemeHolder &h = holder();
    if (!h.styleSheetHeld) return;
    h.styleSheetHeld = false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (h.applyToApp && app) app->setStyleSheet(h.theme.styleSheet());
}

bool ThemeController::hasDeferred()
{
    return holder().styleSheetHeld;
}

QCoro::Task<> ThemeController::applyTheme(const QString &appearanceMode, const QString &themeName)
{
    const TilloraAppearanceMode mode = appearanceModeFromStorage(appearanceMode);
    const TilloraThemeName name = themeNameFromStorage(themeName);
    PreferencesStore::setString(key(kThemeNameKey), storageKey(name));
    PreferencesStore::setString(key(kAppearanceModeKey), storageKey(mode));
    PreferencesStore::sync();
    setState({name, mode});
    co_return;
}

QCoro::Task<> ThemeController::setAppearanceMode(TilloraAppearanceMode mode)
{
    PreferencesStore::setString(key(kAppearanceModeKey), storageKey(mode));
    PreferencesStore::sync();
    setState(holder().state.copyWith(mode));
    co_return;
}

void ThemeController::setState(const TilloraThemeState &state, Deferred deferred)
{
    ThemeHolder &h = holder();
    h.state = state;
    h.theme = state.theme();
    if (deferred == Deferred::apply) h.styleSheetHeld = false;
    applyToApplication();
    Q_EMIT changed(h.state);
}

void ThemeController::setApplyToApplication(bool apply)
{
    holder().applyToApp = apply;
}

void ThemeController::applyToApplication()
{
    ThemeHolder &h = holder();
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!h.applyToApp || !app) return;
    if (!h.styleChosen) {
        // Fusion paints every standard control from the palette, so all twelve palettes and
        // three appearances reach the controls the kit does not paint itself.
        h.styleChosen = true;
        if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive))
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    AppTextStyles::ensureFontsLoaded();
    QFont font = AppTextStyles::body().font();
    font.setWeight(QFont::Normal);
    QApplication::setFont(font);
    QApplication::setPalette(h.theme.toQPalette());
    if (!h.styleSheetHeld) app->setStyleSheet(h.theme.styleSheet());
}

void ThemeController::resetForTests()
{
    ThemeHolder &h = holder();
    h.state = TilloraThemeState{};
    h.theme = h.state.theme();
    h.styleSheetHeld = false;
    applyToApplication();
}

} // namespace mirvanto
