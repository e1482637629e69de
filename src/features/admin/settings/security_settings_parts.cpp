/*
 * Builds the icon-and-text note and the red error panel of the security settings, each returned as
 * one box that carries fixed or caller-given object names.
 */
#include "features/admin/settings/security_settings_parts.h"

#include "features/admin/settings/settings_ui.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QHBoxLayout>
#include <QLayout>

namespace mirvanto::security_settings_ui {

using settings_ui::text;

QWidget *infoLine(const QString &icon, const QString &value, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("infoLine"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // Top alignment keeps the icon level with the first line when the text is taller than the
    // icon.
    row->addWidget(new TilloraIcon(icon, 18, true, box), 0, Qt::AlignTop);
    auto *l = text(value, 13, 400, false, box);
    l->setObjectName(QStringLiteral("infoLineText"));
    row->addWidget(l, 1);
    return box;
}

QWidget *errorBox(const QString &value, const QString &name, QWidget *parent)
{
    auto *box = new settings_ui::Panel(parent, 10);
    box->setObjectName(name);
    // A fixed colour, not a theme role: full strength for the border and text, 0.08 of it for the
    // fill.
    const QColor red(0xDC, 0x26, 0x26);
    box->setFill(module_kit::fade(red, 0.08));
    box->setBorderColor(red);
    auto *l = settings_ui::coloured(value, 13, 500, red, box);
    l->setObjectName(name + QStringLiteral("Text"));
    box->layout()->addWidget(l);
    return box;
}

} // namespace mirvanto::security_settings_ui
