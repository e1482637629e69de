/*
 * Builds a label whose pill shape, tint and border come from a style sheet derived from one
 * colour.
 */
#include "shared/ui/tillora_status_pill.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"

#include <QSizePolicy>

namespace mirvanto::module_kit {

QLabel *statusPill(const QString &objectName, const QString &text, const QColor &color,
                   bool outlined, QWidget *parent)
{
    auto *pill = new QLabel(text, parent);
    pill->setObjectName(objectName);
    // Markup in the text is shown as typed, not interpreted.
    pill->setTextFormat(Qt::PlainText);
    pill->setFont(tilloraFont(12, 600));
    // HexArgb keeps the alpha; the plain colour name would drop it and make the tint opaque.
    const QString tint = withAlpha(color, 0.10).name(QColor::HexArgb);
    // Border and padding take 3 px above and below when outlined, 4 px otherwise, hence the radius
    // smaller by one.
    if (outlined)
        pill->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                           "border-radius: 10px; padding: 2px 8px; }")
                .arg(color.name(QColor::HexArgb), tint,
                     withAlpha(color, 0.35).name(QColor::HexArgb)));
    else
        pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: "
                                           "11px; padding: 4px 8px; }")
                                .arg(color.name(QColor::HexArgb), tint));
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

} // namespace mirvanto::module_kit
