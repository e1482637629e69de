/*
 * Turns a MetricTileSpec into a finished frame of labels, with a badge, an icon square or a foot
 * bar where the spec asks for them. One local helper makes the text lines, so label, value and
 * detail share the same rules for fitting, wrapping and eliding. Two layouts part from there: a
 * tile with a badge is built and returned first, and otherwise the lines are gathered in a column
 * that is then set in a row beside the icon square.
 */
#include "shared/ui/tillora_metric_tile.h"

#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QLabel>

namespace mirvanto::module_kit {

QLabel *tintedIconSquare(const QString &icon, const KitColor &color, const MetricIconSquare &look,
                         QWidget *parent)
{
    auto *square = new QLabel(parent);
    square->setFixedSize(look.side, look.side);
    square->setAlignment(Qt::AlignCenter);
    // None: the glyph in the application's text colour (the icons' own default).
    const auto none = [] { return QColor(); };
    // Both painters copy what they use, since with a themed colour the kit keeps them and calls
    // them again after this function has returned.
    const auto pixmap = [icon, color, look, none] {
        return TilloraIcons::pixmap(icon, color.resolve(none), look.glyph);
    };
    const auto sheet = [color, look, none] {
        // The HexArgb name carries the alpha; a plain name() would drop it and paint the square in
        // the full colour.
        return QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
            .arg(withAlpha(color.resolve(none), look.tint).name(QColor::HexArgb))
            .arg(look.radius);
    };
    if (color.followsTheme()) {
        themedPixmap(square, pixmap);
        themedSheet(square, sheet);
    } else {
        square->setPixmap(pixmap());
        square->setStyleSheet(sheet());
    }
    return square;
}

QFrame *metricTile(const MetricTileSpec &spec, QWidget *parent)
{
    auto *tile = box(spec.objectName, spec.radius, spec.fill, spec.border, parent);
    tile->setProperty("metricLabel", spec.label);
    const auto line = [tile, &spec](QBoxLayout *to, const QString &value, const MetricLine &look) {
        QLabel *l = spec.makeLabel ? spec.makeLabel(value, look, tile)
                    : look.fitSmallest > 0
                        ? dressLabel(new TilloraFitLabel(value, int(look.px), look.fitSmallest,
                                                         look.weight, tile),
                                     look.px, look.weight, look.color)
                        : label(value, look.px, look.weight, look.color, tile);
        if (!look.objectName.isEmpty()) l->setObjectName(look.objectName);
        // Ignoring the width hint lets the column decide the label's width, and the type shrinks
        // to fit that. `wrap` is not applied to such a line.
        if (look.fitSmallest > 0)
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        else
            l->setWordWrap(look.wrap);
        if (look.elide) elide(l);
        to->addWidget(l);
    };
    // This branch returns on its own, so valueFirst, rowSpacing, icon, foot and footBar have no
    // effect on a tile with a badge.
    if (!spec.badgeIcon.isEmpty()) {
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(spec.margins);
        column->setSpacing(spec.lineSpacing);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        // Half the side as radius makes a circle (38 gives 19), and the border shares the fill's
        // colour so that no ring shows.
        auto *badge = box(spec.objectName + QStringLiteral("Icon"), spec.badgeSide / 2,
                          spec.badgeColor, spec.badgeColor, tile);
        badge->setFixedSize(spec.badgeSide, spec.badgeSide);
        auto *badgeLayout = new QVBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(glyph(spec.badgeIcon, Qt::white, spec.badgeGlyph, badge), 0,
                               Qt::AlignCenter);
        top->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        line(texts, spec.label, spec.labelLine);
        line(texts, spec.value, spec.valueLine);
        top->addLayout(texts, 1);
        column->addLayout(top);
        if (spec.extra) {
            // The tile owns the widget from here on. A second tile made from the same spec would
            // pull it out of the first.
            spec.extra->setParent(tile);
            column->addWidget(spec.extra);
        }
        if (spec.withDetail) line(column, spec.detail, spec.detailLine);
        if (spec.linesAtTop) column->addStretch(1);
        return tile;
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spec.lineSpacing);
    if (spec.valueFirst) {
        line(texts, spec.value, spec.valueLine);
        line(texts, spec.label, spec.labelLine);
    } else {
        line(texts, spec.label, spec.labelLine);
        line(texts, spec.value, spec.valueLine);
    }
    if (spec.extra) {
        spec.extra->setParent(tile);
        texts->addWidget(spec.extra);
    }
    if (spec.withDetail) line(texts, spec.detail, spec.detailLine);
    if (spec.linesAtTop) texts->addStretch(1);
    // Runs after the stretch, so what it adds lands at the foot. The column belongs to no widget
    // yet, so the tile is passed along to serve as parent.
    if (spec.foot) spec.foot(texts, tile);
    QHBoxLayout *row = nullptr;
    if (spec.footBar.isValid()) {
        auto *outer = new QVBoxLayout(tile);
        // Without margins the bar can run along the tile's whole foot; spec.margins go on the
        // inner row instead.
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        row = new QHBoxLayout;
        outer->addLayout(row, 1);
        auto *bar = new QFrame(tile);
        bar->setFixedHeight(3);
        bar->setStyleSheet(
            QStringLiteral("background: %1; border: none; border-bottom-left-radius: "
                           "%2px; border-bottom-right-radius: %2px;")
                .arg(spec.footBar.name())
                .arg(spec.radius));
        outer->addWidget(bar);
    } else {
        row = new QHBoxLayout(tile);
    }
    row->setContentsMargins(spec.margins);
    if (spec.rowSpacing >= 0) row->setSpacing(spec.rowSpacing);
    QLabel *square = spec.icon.isEmpty()
                         ? nullptr
                         : tintedIconSquare(spec.icon, spec.iconColor, spec.iconSquare, tile);
    // Without an alignment the fixed-size square is centred in the row's height.
    const Qt::Alignment squareAlignment =
        spec.iconSquare.atTop ? Qt::Alignment(Qt::AlignTop) : Qt::Alignment();
    if (square && spec.iconSquare.leading) row->addWidget(square, 0, squareAlignment);
    row->addLayout(texts, 1);
    if (square && !spec.iconSquare.leading) row->addWidget(square, 0, squareAlignment);
    return tile;
}

} // namespace mirvanto::module_kit
