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
    const auto line = [tile, &spec](QBoxLayout *to, const QString &value, const MetricLine &look) {
        QLabel *l = spec.makeLine ? spec.makeLine(value, look, tile)
                                  : label(value, look.px, look.weight, look.color, tile);
        if (!look.objectName.isEmpty()) l->setObjectName(look.objectName);
        l->setWordWrap(look.wrap);
        to->addWidget(l);
    };
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spec.lineSpacing);
    if (spec.valueFirst) {
        line(texts, spec.value, spec.valueLine);
        line(texts, spec.label, spec.labelLine);
    } else {
        line(texts, spec.label, spec.labelLine);
        line(texts, spec.value, spec.valueLine);
    }
    if (spec.withDetail) line(texts, spec.detail, spec.detailLine);
    if (spec.linesAtTop) texts->addStretch(1);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(spec.margins);
    if (spec.spacing >= 0) row->setSpacing(spec.spacing);
    QLabel *square = nullptr;
    if (!spec.icon.isEmpty()) {
        square = new QLabel(tile);
        square->setFixedSize(spec.iconBox, spec.iconBox);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(TilloraIcons::pixmap(spec.icon, spec.iconColor, spec.iconPx));
        square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                                  .arg(withAlpha(spec.iconColor, 0.12).name(QColor::HexArgb))
                                  .arg(spec.iconRadius));
    }
    if (square && spec.iconLeading) row->addWidget(square);
    row->addLayout(texts, 1);
    if (square && !spec.iconLeading) row->addWidget(square);
    return tile;
}

} // namespace mirvanto::module_kit
