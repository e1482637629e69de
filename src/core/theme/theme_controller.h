#pragma once

// The theme state of the client (palette + appearance, stored under "theme_name" and
// "appearance_mode") and the one controller that holds it, applies it to the whole application
// (QPalette + application style sheet) and announces every change. Kit widgets read the active
// theme here: ThemeController::palette(), ::theme(), ::isDark(), ::semantic(); widgets that
// paint themselves re-read it on QEvent::PaletteChange / QEvent::StyleChange, or connect to
// ThemeController::instance()->changed.

#include "core/theme/app_theme.h"
#include "core/theme/tillora_theme_palette.h"

#include <QObject>

#include <QCoroTask>

namespace mirvanto {

struct TilloraThemeState
{
    TilloraThemeName themeName = TilloraThemeName::tilloraPurple;
    TilloraAppearanceMode appearanceMode = TilloraAppearanceMode::light;

    TilloraThemeState copyWith(TilloraAppearanceMode mode) const { return {themeName, mode}; }
    // The application theme of this state.
    TilloraTheme theme() const { return AppTheme::forMode(themeName, appearanceMode); }

    bool operator==(const TilloraThemeState &other) const = default;
};

class ThemeController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kThemeNameKey = "theme_name";
    static constexpr const char *kAppearanceModeKey = "appearance_mode";

    // The one controller of the application (made on first use, lives for the run).
    static ThemeController *instance();

    // The active state and theme (the initial state before anything is read).
    static const TilloraThemeState &state();
    static const TilloraTheme &theme();
    static const TilloraThemePalette &palette();
    static const MirvantoSemantic &semantic();
    static bool isDark();

    // Reads "theme_name" and "appearance_mode" and replaces the state.
    QCoro::Task<> loadFromStorage();
    // Stores the canonical keys of both texts (theme name first) and replaces the state.
    QCoro::Task<> applyTheme(const QString &appearanceMode, const QString &themeName);
    // Stores the mode alone and keeps the palette.
    QCoro::Task<> setAppearanceMode(TilloraAppearanceMode mode);

    // The start-up form of loadFromStorage, for the start view before the first frame: the
    // state, the application palette and font apply now; the application style sheet waits for
    // applyDeferred(), which the start calls before it makes the first client screen (the start
    // view paints its own colours). Until then loadFromStorage() keeps it waiting; applyTheme(),
    // setAppearanceMode() and resetForTests() apply everything at once.
    void loadFromStorageNow();
    // Applies the style sheet loadFromStorageNow() held back; a no-op when nothing is held back.
    static void applyDeferred();
    static bool hasDeferred();

    // Whether the controller pushes its theme onto qApp (palette + style sheet). On by default;
    // set before the first change to keep a test's application untouched.
    static void setApplyToApplication(bool apply);
    // Pushes the current theme onto the application now.
    static void applyToApplication();

    // Tests only: back to the initial state (not announced) and re-applied.
    static void resetForTests();

Q_SIGNALS:
    // After the state changed and the application palette and style sheet were replaced (the
    // style sheet only later while the start holds it back).
    void changed(const mirvanto::TilloraThemeState &state);

private:
    explicit ThemeController(QObject *parent = nullptr);
    enum class Deferred { keep, apply };
    void setState(const TilloraThemeState &state, Deferred deferred = Deferred::apply);
};

// themeControllerProvider / appThemeProvider: the controller and the theme of its state.
inline ThemeController *themeControllerProvider()
{
    return ThemeController::instance();
}
inline const TilloraTheme &appThemeProvider()
{
    return ThemeController::theme();
}

// The palette of the current theme (tilloraPurple before anything is read).
inline const TilloraThemePalette &tilloraPalette()
{
    return ThemeController::palette();
}

} // namespace mirvanto
