#include "shared/ui/tillora_metric_tile.h"

#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QLabel>

namespace mirvanto::module_kit {

QFrame *metricTile(const MetricTileSpec &spec, QWidget *parent)
{
    auto *tile = box(spec.objectName, spec.radius, spec.fill, spec.border, parent);
    tile->setProperty("metricLabel", spec.label);
    const auto line = [tile](QBoxLayout *to, const QString &value, const MetricLine &look) {
        QLabel *l = label(value, look.px, look.weight, look.color, tile);
        if (!look.objectName.isEmpty()) l->setObjectName(look.objectName);
        l->setWordWrap(look.wrap);
        if (look.elide) elide(l);
        to->addWidget(l);
    };
    if (!spec.badgeIcon.isEmpty()) {
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(spec.margins);
        column->setSpacing(spec.spacing);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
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
            spec.extra->setParent(tile);
            column->addWidget(spec.extra);
        }
        if (spec.withDetail) line(column, spec.detail, spec.detailLine);
        if (spec.linesAtTop) column->addStretch(1);
        return tile;
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spec.spacing);
    if (spec.valueFirst) line(texts, spec.value, spec.valueLine);
    line(texts, spec.label, spec.labelLine);
    if (!spec.valueFirst) line(texts, spec.value, spec.valueLine);
    if (spec.extra) {
        spec.extra->setParent(tile);
        texts->addWidget(spec.extra);
    }
    if (spec.withDetail) line(texts, spec.detail, spec.detailLine);
    if (spec.linesAtTop) texts->addStretch(1);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(spec.margins);
    row->addLayout(texts, 1);
    if (!spec.icon.isEmpty()) {
        auto *square = new QLabel(tile);
        square->setFixedSize(56, 56);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(TilloraIcons::pixmap(spec.icon, spec.iconColor, 30));
        square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                                  .arg(withAlpha(spec.iconColor, 0.12).name(QColor::HexArgb)));
        row->addWidget(square);
    }
    return tile;
}

} // namespace mirvanto::module_kit
