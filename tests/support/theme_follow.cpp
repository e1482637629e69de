/*
 * Finds widgets that keep the other appearance's colours after a switch between light and dark.
 * Both appearances of the current theme become sets of colours sorted by use, and subtracting one
 * from the other leaves the colours that give a leftover away. themeLeftovers() weighs the style
 * sheets, icons and palettes of the visible widgets against those stale sets. The two check
 * functions switch to dark and then to light, poll until the window settles or time runs out, and
 * record one test failure that covers both rounds. They must be called in the light appearance.
 */
#include "support/theme_follow.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "support/appearance.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace mirvanto::test {

namespace {

// One appearance's colours, sorted by what they may paint. They are kept as QRgb, so alpha is part
// of the value: the same colour at another alpha is a different entry.
struct RoleColours
{
    QSet<QRgb> backgrounds;
    QSet<QRgb> texts;
    QSet<QRgb> lines;  // borders, dividers, grid lines
    QSet<QRgb> glyphs; // what icons are drawn in: texts, icon colours, accents
};

// Skips invalid colours, because the rgba() of an invalid QColor is opaque black, which would then
// pass for a real role colour.
void insertValid(QSet<QRgb> &into, std::initializer_list<QColor> colours)
{
    for (const QColor &c : colours)
        if (c.isValid()) into.insert(c.rgba());
}

// Theme fields go into the set of the use they serve, while named and module roles go into all
// four. The result depends on the arguments alone, so light and dark can be built side by side
// whichever appearance is active.
RoleColours roleColours(const TilloraTheme &t, const QList<ThemeRoleOf> &moduleRoles)
{
    using Ops = OperationsThemeColors;
    RoleColours out;
    insertValid(out.backgrounds,
                {t.scheme.surface, t.scheme.background, t.scheme.surfaceContainer,
                 t.scaffoldBackground, t.cardColor, t.inputFill, t.dialogBackground,
                 Ops::operationsSurface(t), Ops::operationsBackground(t),
                 Ops::operationsTableHeader(t), Ops::operationsTableStripe(t, 1)});
    // An optional scheme colour that is not set becomes an invalid QColor here, which
    // insertValid() drops.
    insertValid(out.texts, {t.scheme.onSurface, t.scheme.onSurfaceVariant.value_or(QColor()),
                            t.textColor, t.mutedColor, t.hintColor, t.iconColor,
                            Ops::operationsText(t), Ops::operationsMuted(t)});
    insertValid(out.lines,
                {t.scheme.outline, t.scheme.outlineVariant.value_or(QColor()), t.dividerColor,
                 t.inputBorder, t.cardBorderColor, Ops::operationsBorder(t)});
    // Copied before the accents are added, so an accent counts as a glyph colour but not as a text
    // colour.
    out.glyphs = out.texts;
    const TilloraKitColors kit = TilloraKitColors::fromTheme(t);
    insertValid(out.glyphs,
                {t.primaryIconColor, t.appBarForeground, t.listTileTextColor, t.scheme.primary,
                 t.scheme.onBackground, kit.onSurface, kit.onSurfaceVariant, kit.palette.primary,
                 kit.palette.icon, accentOnSurface(kit)});
    // The named roles say something in any of the three.
    QList<QColor> named;
    for (ThemeRole role : kAllThemeRoles)
        named << roleColor(role, t);
    for (const ThemeRoleOf &role : moduleRoles)
        named << role(t);
    // Being in every set works both ways: a named role of the other appearance is suspect wherever
    // it is found, and one of the current appearance clears that colour for every use.
    for (const QColor &c : named)
        if (c.isValid()) {
            out.backgrounds.insert(c.rgba());
            out.texts.insert(c.rgba());
            out.lines.insert(c.rgba());
            out.glyphs.insert(c.rgba());
        }
    return out;
}

// The colours only `from`'s roles have, kind by kind.
RoleColours onlyIn(const RoleColours &from, const RoleColours &other)
{
    // A colour both appearances have proves nothing, so it drops out: backgrounds {A, B} minus {B,
    // C} leave {A}. The match is exact, so a shade one step away stays in the result.
    return {from.backgrounds - other.backgrounds, from.texts - other.texts,
            from.lines - other.lines, from.glyphs - other.glyphs};
}

// Two colours alike to the eye, alpha left out: a glyph's rendering rounds its colour a little.
bool nearColour(QRgb a, QRgb b)
{
    // Each channel may differ by up to 3: 100 and 103 match, 100 and 104 do not. The relation does
    // not chain (100, 103 and 106), so compare against one fixed reference.
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3;
}

// The kind of colour a sheet's property sets.
const QSet<QRgb> &staleOfKind(const RoleColours &stale, const QString &property)
{
    // Expects the property name in lower case, as sheetColours() delivers it. The prefix also
    // takes in the shorthand "background" next to "background-color".
    if (property.startsWith(QStringLiteral("background")) ||
        property == QStringLiteral("alternate-background-color") ||
        property == QStringLiteral("selection-background-color"))
        return stale.backgrounds;
    if (property.startsWith(QStringLiteral("border")) ||
        property.startsWith(QStringLiteral("outline")) ||
        property == QStringLiteral("gridline-color"))
        return stale.lines;
    // Everything else counts as text, "color" and "selection-color" among them.
    return stale.texts;
}

// Gives an invalid colour for a form it does not read, such as percentages for the red, green and
// blue channels; sheetColours() then leaves that value out.
QColor parseColour(const QString &text)
{
    static const QRegularExpression rgba(
        QStringLiteral(R"(rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+%?)\s*)?\))"));
    // QColor reads eight hex digits with the alpha first, as #AARRGGBB.
    if (text.startsWith(QLatin1Char('#'))) return QColor(text);
    const auto m = rgba.match(text);
    if (!m.hasMatch()) return {};
    QColor c(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString a = m.captured(4);
    if (a.isEmpty()) return c;
    // Alpha comes in three forms: "50%" becomes 0.5, a value with a point is a fraction, and a
    // whole number such as "128" is on the 0 to 255 scale. A bare "1" is taken as the fraction, so
    // fully opaque, not as 1 of 255.
    if (a.endsWith(QLatin1Char('%')))
        c.setAlphaF(float(a.chopped(1).toDouble() / 100.0));
    else if (a.contains(QLatin1Char('.')) || a == QStringLiteral("1") || a == QStringLiteral("0"))
        c.setAlphaF(float(a.toDouble()));
    else
        c.setAlpha(a.toInt());
    return c;
}

// Each "property: value" of a sheet's declarations (selectors left out) with the colours in
// its value.
QList<std::pair<QString, QColor>> sheetColours(const QString &sheet)
{
    // The word boundary rejects hex runs of other lengths: "#12345" gives no match instead of
    // being cut to "#123".
    static const QRegularExpression colour(
        QStringLiteral(R"(#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})\b|rgba?\([^)]*\))"));
    QStringList bodies;
    // With braces present only the text between them is read, or a selector such as "#add" would
    // pass for a three-digit colour. A sheet of bare declarations has no braces and is one body as
    // a whole.
    if (sheet.contains(QLatin1Char('{'))) {
        static const QRegularExpression body(QStringLiteral(R"(\{([^}]*)\})"));
        for (auto it = body.globalMatch(sheet); it.hasNext();)
            bodies << it.next().captured(1);
    } else {
        bodies << sheet;
    }
    QList<std::pair<QString, QColor>> out;
    for (const QString &b : bodies)
        for (const QString &declaration : b.split(QLatin1Char(';'))) {
            // Splits at the first colon only, since a value can hold more of them, as in a
            // url(:/...) resource path. Pieces without a colon, such as the blank after the last
            // semicolon, are skipped.
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            const QString property = declaration.left(colon).trimmed().toLower();
            const QString value = declaration.mid(colon + 1);
            // One value can hold several colours, such as the stops of a gradient; each gets its
            // own entry under the same property.
            for (auto it = colour.globalMatch(value); it.hasNext();) {
                const QColor c = parseColour(it.next().captured(0));
                if (c.isValid()) out.append({property, c});
            }
        }
    return out;
}

// The one colour an icon's picture is drawn in, from its most opaque pixels (a glyph's edges
// are the same colour, only fainter); none when the picture holds several colours (a photo, a
// flag, a letter on a disc) or is all but transparent.
std::optional<QRgb> glyphColour(const QImage &picture)
{
    // ARGB32 is not premultiplied, so a faint pixel keeps its real colour, and each scan line can
    // be read as an array of QRgb. A null picture has no rows and ends as "no colour" below.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAlpha(line[x]));
    }
    // Below about a quarter of full alpha nothing is solid enough to judge.
    if (strongest < 64) return std::nullopt;
    // The bar follows the strongest pixel, so a faded icon can still be judged: 255 gives 229, and
    // 100 gives 90.
    const int opaque = strongest * 9 / 10;
    QHash<QRgb, int> counts;
    int total = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= opaque) {
                // Alpha is forced to full so that pixels differing only in opacity count as one
                // colour.
                ++counts[line[x] | 0xFF000000u];
                ++total;
            }
    }
    QRgb most = 0;
    int mostCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    // Rendering spreads one colour over close neighbours, so those count towards the commonest
    // one.
    int alike = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (nearColour(it.key(), most)) alike += it.value();
    // At least nine tenths of the counted pixels must agree: of 200 pixels, 180 pass and 179 do
    // not. Integers keep the limit exact.
    if (alike * 10 < total * 9) return std::nullopt;
    return most;
}

// A linear scan, because a match with tolerance cannot use the set's hash lookup.
bool nearAny(QRgb colour, const QSet<QRgb> &set)
{
    for (const QRgb c : set)
        if (nearColour(colour, c)) return true;
    return false;
}

// Builds the part of a problem line that lets a reader find the widget, for example: saveButton
// QPushButton "Save".
QString describe(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        // An unnamed widget is found by the nearest named one it stands in.
        name = QStringLiteral("(unnamed)");
        for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (!up->objectName().isEmpty()) {
                name = QStringLiteral("(unnamed, in %1)").arg(up->objectName());
                break;
            }
    }
    const QString glyph = w->property("glyph").toString();
    const QString text = widgetText(w);
    // The arguments are filled in by a single call, so a "%1" inside a widget's text is not taken
    // for a placeholder. The text is cut to 40 characters to keep the line short.
    return QStringLiteral("%1 %2%3%4")
        .arg(name, QString::fromLatin1(w->metaObject()->className()),
             glyph.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(glyph),
             text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text.left(40)));
}

} // namespace

// Only reads the widgets, so it can be polled. `dark` is the caller's word for the current
// appearance and is not compared with ThemeController, which supplies just the theme's name.
QStringList themeLeftovers(const QWidget *window, bool dark, const QList<ThemeRoleOf> &moduleRoles)
{
    const TilloraThemeName name = ThemeController::state().themeName;
    const RoleColours light = roleColours(AppTheme::light(name), moduleRoles);
    const RoleColours darkColours = roleColours(AppTheme::dark(name), moduleRoles);
    // In dark the suspects are the colours only light has, and the other way round.
    const RoleColours stale = dark ? onlyIn(light, darkColours) : onlyIn(darkColours, light);
    const RoleColours &current = dark ? darkColours : light;
    // A glyph's colour is weighed without its alpha: a faded icon is still in its role.
    const auto staleGlyph = [&](QRgb colour) {
        // The second test is needed because the match has tolerance: with a stale grey of 32 and a
        // current grey of 34, a glyph drawn in 33 is near both and must not be reported.
        return nearAny(colour, stale.glyphs) && !nearAny(colour, current.glyphs);
    };

    QStringList problems;
    // findChildren() leaves out the window itself, so it is put in first.
    QList<const QWidget *> widgets{window};
    for (const QWidget *child : window->findChildren<QWidget *>())
        widgets << child;
    for (const QWidget *w : widgets) {
        // isVisible() is also false when an ancestor is hidden, so a window that is not shown
        // gives an empty list whatever its colours are.
        if (!w->isVisible()) continue;
        // Reads only the sheet set on this widget; a sheet inherited from an ancestor is reported
        // once, at that ancestor.
        for (const auto &[property, c] : sheetColours(w->styleSheet())) {
            if (staleOfKind(stale, property).contains(c.rgba()))
                problems << QStringLiteral("%1: sheet %2 %3")
                                .arg(describe(w), property, c.name(QColor::HexArgb));
        }
        // What icons show: a picture is weighed by the one colour it is drawn in, a kit icon
        // widget by the colour it paints its glyph with now.
        QImage picture;
        const char *pictureKind = nullptr;
        if (const auto *l = qobject_cast<const QLabel *>(w)) {
            picture = l->pixmap().toImage();
            pictureKind = "pixmap";
        } else if (const auto *b = qobject_cast<const QAbstractButton *>(w);
                   b && !b->icon().isNull()) {
            // The icon is rendered in Normal mode even for a disabled button, since greying would
            // change the colour being weighed, and in the on or off state the button has now.
            const QSize size = b->iconSize().isValid() ? b->iconSize() : QSize(16, 16);
            picture = b->icon()
                          .pixmap(size, w->devicePixelRatioF(), QIcon::Normal,
                                  b->isChecked() ? QIcon::On : QIcon::Off)
                          .toImage();
            pictureKind = "icon";
        }
        if (!picture.isNull())
            if (const auto colour = glyphColour(picture); colour && staleGlyph(*colour))
                problems << QStringLiteral("%1: %2 drawn in %3")
                                .arg(describe(w), QString::fromLatin1(pictureKind),
                                     QColor(*colour).name(QColor::HexArgb));
        QColor painted;
        if (const auto *b = qobject_cast<const TilloraIconButton *>(w))
            painted = b->glyphColor();
        else if (const auto *i = qobject_cast<const TilloraIcon *>(w))
            painted = i->color();
        if (painted.isValid() && staleGlyph(painted.rgba()))
            problems
                << QStringLiteral("%1: glyph %2").arg(describe(w), painted.name(QColor::HexArgb));
        // A widget's own sheet sets its palette too: that sheet was weighed above.
        if (!w->testAttribute(Qt::WA_SetPalette) || !w->styleSheet().isEmpty()) continue;
        const QPalette &p = w->palette();
        const struct
        {
            QPalette::ColorRole role;
            const char *name;
            bool background;
        } roles[] = {
            {QPalette::Window, "Window", true}, {QPalette::Base, "Base", true},
            {QPalette::Button, "Button", true}, {QPalette::WindowText, "WindowText", false},
            {QPalette::Text, "Text", false},    {QPalette::ButtonText, "ButtonText", false}};
        for (const auto &r : roles) {
            // Reads the Active group whether or not the window has the focus, so the result does
            // not depend on window activation.
            const QColor c = p.color(QPalette::Active, r.role);
            // A line drawn as a filled strip (a divider) fills its Window with a line colour.
            const bool isStale = r.background ? stale.backgrounds.contains(c.rgba()) ||
                                                    stale.lines.contains(c.rgba())
                                              : stale.texts.contains(c.rgba());
            if (isStale)
                problems << QStringLiteral("%1: palette %2 %3")
                                .arg(describe(w), QString::fromLatin1(r.name),
                                     c.name(QColor::HexArgb));
        }
    }
    // Unnamed siblings can yield the same line, so the number of problems is not the number of
    // widgets at fault.
    problems.removeDuplicates();
    return problems;
}

// Failures of both rounds are gathered before reporting, so one run shows what stays behind in
// each direction.
bool checkFollowsTheme(QWidget *window, const QString &name, const QList<ThemeRoleOf> &moduleRoles,
                       CallSite where)
{
    // Starting in dark would make the first round no switch at all, and it would prove nothing.
    if (ThemeController::isDark()) {
        QTest::qFail("checkFollowsTheme: open the screen in the light appearance first", where.file,
                     where.line);
        return false;
    }
    QStringList failures;
    for (const bool dark : {true, false}) {
        useAppearance(dark);
        // Widgets that re-read the theme do it a turn after the change, some through a
        // deferred delete or a timer: wait for them as long as any condition, then report what
        // is still left.
        QStringList problems;
        QCoreApplication::processEvents();
        // Each poll replaces `problems`, so after a timeout it holds the latest leftovers. That is
        // why the result of waitFor() is not looked at.
        waitFor([&] {
            problems = themeLeftovers(window, dark, moduleRoles);
            return problems.isEmpty();
        });
        saveScreenshot(window, name + (dark ? QStringLiteral("_switched_dark")
                                            : QStringLiteral("_switched_light")));
        for (const QString &p : problems)
            failures << QStringLiteral("after the switch to %1: %2")
                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), p);
    }
    if (failures.isEmpty()) return true;
    // qFail() records the failure but does not leave the test function; the false returned lets
    // the caller stop.
    QTest::qFail(qPrintable(QStringLiteral("%1 keeps the other theme's colours:\n  %2")
                                .arg(name, failures.join(QStringLiteral("\n  ")))),
                 where.file, where.line);
    return false;
}

// Judges the card by a pixel of the rendered dialog and asks only whether it is dark or light, not
// which colour it is.
bool checkCardFollowsTheme(TilloraDialogShell *dialog, CallSite where)
{
    if (ThemeController::isDark()) {
        QTest::qFail("checkCardFollowsTheme: open the dialog in the light appearance first",
                     where.file, where.line);
        return false;
    }
    // The card's own fill: inside its left edge, half way down, where no content lies.
    const auto cardFill = [dialog] {
        // Every call renders the dialog anew, so each poll sees the card as it would be painted at
        // that moment.
        const QImage shot = dialog->grab().toImage();
        const QWidget *card = dialog->card();
        const QPoint at = card->mapTo(dialog, QPoint(4, card->height() / 2));
        // The grab is in device pixels while the point is in logical ones: at a ratio of 2, (24,
        // 200) is read at (48, 400).
        return shot.pixelColor((QPointF(at) * shot.devicePixelRatio()).toPoint());
    };
    QStringList failures;
    for (const bool dark : {true, false}) {
        useAppearance(dark);
        QColor fill;
        QCoreApplication::processEvents();
        waitFor([&] {
            fill = cardFill();
            // Lightness runs from 0 to 255, and anything below 128 counts as dark.
            return (fill.lightness() < 128) == dark;
        });
        if ((fill.lightness() < 128) != dark)
            failures << QStringLiteral("after the switch to %1 the card is %2")
                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                 fill.name(QColor::HexArgb));
    }
    if (failures.isEmpty()) return true;
    QTest::qFail(qPrintable(QStringLiteral("%1 keeps its card in the other theme:\n  %2")
                                .arg(dialog->objectName(), failures.join(QStringLiteral("\n  ")))),
                 where.file, where.line);
    return false;
}

} // namespace mirvanto::test
