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
    const auto name = PreferencesStore::getString(key(kThemeNameKey));
    const auto mode = PreferencesStore::getString(key(kAppearanceModeKey));
    setState({themeNameFromStorage(name), appearanceModeFromStorage(mode)});
}

QCoro::Task<> ThemeController::loadFromStorage()
{
    loadFromStorageNow();
    co_return;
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

void ThemeController::setState(const TilloraThemeState &state)
{
    ThemeHolder &h = holder();
    h.state = state;
    h.theme = state.theme();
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
    app->setStyleSheet(h.theme.styleSheet());
}

void ThemeController::resetForTests()
{
    ThemeHolder &h = holder();
    h.state = TilloraThemeState{};
    h.theme = h.state.theme();
    applyToApplication();
}

} // namespace mirvanto
