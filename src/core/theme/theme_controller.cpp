#include "core/theme/theme_controller.h"

#include "platform/preferences_store.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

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

// Fusion with two changes. It frames check boxes and radio buttons in the window colour made
// darker, which in a dark theme is darker than the rows they sit on and in a light one too faint
// to find: the frame takes the theme's outline colour. And it opens a drop-down's list over its
// field, the current entry where the field was, covering the fields around it: the list drops
// below its field (above it when the room below is short).
class ThemedFusionStyle : public QProxyStyle
{
public:
    ThemedFusionStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) && option) {
            // Fusion's frame is the window colour darkened by 140 %.
            const QColor window = ThemeController::theme().scheme.outline.lighter(140);
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
                QStyleOptionButton copy(*button);
                copy.palette.setColor(QPalette::Window, window);
                QProxyStyle::drawPrimitive(element, &copy, painter, widget);
                return;
            }
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
                QStyleOptionViewItem copy(*item);
                copy.palette.setColor(QPalette::Window, window);
                QProxyStyle::drawPrimitive(element, &copy, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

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
        QApplication::setStyle(new ThemedFusionStyle);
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
