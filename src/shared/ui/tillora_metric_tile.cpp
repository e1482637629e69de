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
        to->addWidget(l);
    };
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    line(texts, spec.label, spec.labelLine);
    line(texts, spec.value, spec.valueLine);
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
