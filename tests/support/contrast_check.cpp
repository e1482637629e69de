#include "support/contrast_check.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_theme_button.h"
#include "support/fit_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mirvanto::test {

namespace {

double luminance(const QColor &color)
{
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// What a widget shows as text: the text, the colour it says it draws it in, its size and the
// part of the widget (its own coordinates) where the glyphs are.
struct ShownText
{
    QString text;
    QColor color;
    int pixelSize = 0;
    bool bold = false;
    QRect glyphArea;
};

ShownText fromFont(const QWidget *widget, const QString &text, const QColor &color,
                   const QRect &area)
{
    const QFontInfo info(widget->font());
    return {text, color, info.pixelSize(), info.weight() >= QFont::DemiBold, area};
}

std::optional<ShownText> shownText(const QWidget *widget)
{
    const QColor foreground = widget->palette().color(widget->foregroundRole());
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (!label->pixmap().isNull() || label->movie()) return std::nullopt;
        const QString text = widgetText(label).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return fromFont(label, text, foreground, label->contentsRect());
    }
    if (const auto *kit = qobject_cast<const TilloraButton *>(widget)) {
        // A kit button without an action is drawn disabled: not read. A filled one (the action
        // gradient, the secondary or danger fill) keeps its white caption on the fill the
        // business's design gives it.
        const bool filled = kit->variant() != TilloraButtonVariant::outline &&
                            kit->variant() != TilloraButtonVariant::ghost;
        if (!kit->isActionable() || kit->text().trimmed().isEmpty() || filled) return std::nullopt;
        // Its caption is the kit's own 13 px regular, in the colour of its look.
        return ShownText{kit->text().trimmed(), kit->visual().foreground, 13, false,
                         kit->rect().adjusted(4, 4, -4, -4)};
    }
    if (const auto *theme = qobject_cast<const TilloraThemeButton *>(widget);
        theme && theme->kind() == TilloraThemeButton::Kind::filled)
        return std::nullopt;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        const QString text = widgetText(button).trimmed();
        if (text.isEmpty()) return std::nullopt;
        if (const auto *tool = qobject_cast<const QToolButton *>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return std::nullopt;
        QRect area = button->rect().adjusted(3, 3, -3, -3);
        // A check box's or radio button's indicator is not its text.
        const bool check = qobject_cast<const QCheckBox *>(button) != nullptr;
        if (check || qobject_cast<const QRadioButton *>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            area = button->style()->subElementRect(check ? QStyle::SE_CheckBoxContents
                                                         : QStyle::SE_RadioButtonContents,
                                                   &option, button);
        }
        return fromFont(button, text, foreground, area);
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        // An empty box shows its placeholder, which is a hint, not text.
        if (edit->echoMode() == QLineEdit::NoEcho || edit->text().trimmed().isEmpty())
            return std::nullopt;
        return fromFont(edit, edit->text().trimmed(), foreground,
                        edit->rect().adjusted(3, 3, -3, -3));
    }
    return std::nullopt;
}

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// How far `pixel` lies from the nearest blend of `ink` over `paper` (what an antialiased glyph
// edge in `ink` is drawn as), in 0..255 per channel; `share` is that blend's share of ink.
double offBlend(QRgb pixel, const QColor &ink, QRgb paper, double &share)
{
    const double d[3] = {double(ink.red() - qRed(paper)), double(ink.green() - qGreen(paper)),
                         double(ink.blue() - qBlue(paper))};
    const double p[3] = {double(qRed(pixel) - qRed(paper)), double(qGreen(pixel) - qGreen(paper)),
                         double(qBlue(pixel) - qBlue(paper))};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t =
        length > 0 ? std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length, 0.0, 1.0) : 0.0;
    double off = 0;
    for (int i = 0; i < 3; ++i)
        off = std::max(off, std::abs(p[i] - t * d[i]));
    share = t;
    return off;
}

constexpr int kGlyphStep = 24; // a pixel this far from the background is part of a glyph
constexpr double kBlendSlack = 28;
constexpr double kFullStem = 0.7; // text drawn in the said colour has stems this close to it

// The colours read off the pixels of `area` (image coordinates): the background (the most
// common opaque colour) and, when the glyphs are not drawn in `said`, the colour they are drawn
// in (the strongest glyph pixel).
struct Sampled
{
    QColor background;
    std::optional<QColor> drawn;
};

std::optional<Sampled> sample(const QImage &image, const QRect &area, const QRect &glyphArea,
                              const QColor &said)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) ++counts[pixel];
        }
    if (counts.isEmpty()) return std::nullopt;
    QRgb paper = counts.begin().key();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(paper)) paper = it.key();

    Sampled result{QColor(paper), std::nullopt};
    const QColor saidOpaque =
        said.alpha() == 255
            ? said
            : QColor(qRound(said.alphaF() * said.red() + (1 - said.alphaF()) * qRed(paper)),
                     qRound(said.alphaF() * said.green() + (1 - said.alphaF()) * qGreen(paper)),
                     qRound(said.alphaF() * said.blue() + (1 - said.alphaF()) * qBlue(paper)));
    int glyphs = 0;
    int fitting = 0;
    double fullest = 0; // the largest share of the said colour a glyph pixel shows
    QRgb strongest = paper;
    double strongestRatio = 1;
    for (int y = glyphArea.top(); y <= glyphArea.bottom(); ++y)
        for (int x = glyphArea.left(); x <= glyphArea.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255 || distance(pixel, paper) <= kGlyphStep) continue;
            ++glyphs;
            double share = 0;
            if (offBlend(pixel, saidOpaque, paper, share) <= kBlendSlack) {
                ++fitting;
                fullest = std::max(fullest, share);
            }
            if (const double ratio = contrastRatio(QColor(pixel), QColor(paper));
                ratio > strongestRatio) {
                strongestRatio = ratio;
                strongest = pixel;
            }
        }
    // Glyphs in another colour, or in a fainter one of the same hue (no stem reaches the said
    // colour), are read as drawn.
    if (glyphs >= 6 && (fitting * 2 < glyphs || fullest < kFullStem))
        result.drawn = QColor(strongest);
    return result;
}

QString describe(const QWidget *widget, const QString &text)
{
    QString shown = text.simplified();
    if (shown.size() > 40) shown = shown.left(40) + QStringLiteral("...");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    return name + QStringLiteral(" \"") + shown + QLatin1Char('"');
}

// Whether another widget is drawn over the middle of `widget` (a scrim, a popup, a sheet).
bool coveredAt(const QWidget *widget, const QWidget *window, const QRect &seen)
{
    const QWidget *top = window->childAt(seen.center());
    return top && top != widget && !widget->isAncestorOf(top) && !top->isAncestorOf(widget);
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double requiredContrast(int pixelSize, bool bold)
{
    return pixelSize >= 18 || (bold && pixelSize >= 14) ? 3.0 : 4.5;
}

QStringList contrastProblems(QWidget *window)
{
    QStringList problems;
    if (!window) return problems;
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal scale = image.width() / qreal(std::max(1, window->width()));
    auto toImage = [&](const QRect &r) {
        return QRect(qFloor(r.x() * scale), qFloor(r.y() * scale), qFloor(r.width() * scale),
                     qFloor(r.height() * scale)) &
               image.rect();
    };
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || !widget->isEnabled()) continue;
        widget->ensurePolished();
        const std::optional<ShownText> shown = shownText(widget);
        if (!shown || shown->color.alpha() == 0) continue;
        const QRect seen = seenRect(widget, window);
        if (seen.width() < 3 || seen.height() < 3 || coveredAt(widget, window, seen)) continue;
        const QPoint origin = widget->mapTo(window, QPoint(0, 0));
        const QRect area = toImage(seen);
        const QRect glyphArea = toImage(shown->glyphArea.translated(origin) & seen);
        if (area.isEmpty() || glyphArea.isEmpty()) continue;
        const std::optional<Sampled> sampled = sample(image, area, glyphArea, shown->color);
        if (!sampled) continue;
        const QColor text = sampled->drawn.value_or(shown->color);
        const QColor opaque =
            text.alpha() == 255
                ? text
                : QColor::fromRgbF(text.alphaF() * text.redF() +
                                       (1 - text.alphaF()) * sampled->background.redF(),
                                   text.alphaF() * text.greenF() +
                                       (1 - text.alphaF()) * sampled->background.greenF(),
                                   text.alphaF() * text.blueF() +
                                       (1 - text.alphaF()) * sampled->background.blueF());
        const double ratio = contrastRatio(opaque, sampled->background);
        const double needed = requiredContrast(shown->pixelSize, shown->bold);
        if (ratio + 1e-9 >= needed) continue;
        problems << QStringLiteral("%1 (%2 px%3): text %4%5 on %6 is %7:1, needs %8:1")
                        .arg(describe(widget, shown->text))
                        .arg(shown->pixelSize)
                        .arg(shown->bold ? QStringLiteral(" bold") : QString())
                        .arg(opaque.name(QColor::HexRgb),
                             sampled->drawn ? QStringLiteral(" (as drawn)") : QString(),
                             sampled->background.name(QColor::HexRgb))
                        .arg(ratio, 0, 'f', 2)
                        .arg(needed, 0, 'f', 1);
    }
    problems.removeDuplicates();
    return problems;
}

bool checkContrast(QWidget *window, const QString &name, bool dark, CallSite where)
{
    if (!window) {
        QTest::qFail("no window to check", where.file, where.line);
        return false;
    }
    const QStringList problems = contrastProblems(window);
    if (problems.isEmpty()) return true;
    const QString message = QStringLiteral("%1 (%2) has text too faint to read:\n  %3")
                                .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     problems.join(QStringLiteral("\n  ")));
    QTest::qFail(qPrintable(message), where.file, where.line);
    return false;
}

} // namespace mirvanto::test
