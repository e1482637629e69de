/*
 * Creates a styled drop-down and a small tinted pill for a short label. Both take the given parent
 * as their Qt owner, so a caller places them in a layout and need not delete them.
 */
#include "features/admin/settings/branches_section_parts.h"

#include "features/admin/settings/settings_ui.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto::branches_ui {

QComboBox *combo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMinimumHeight(40);
    c->setMaxVisibleItems(9);
    styleTilloraInput(c, 13);
    return c;
}

QWidget *badge(const QString &label, const QColor &colour, QWidget *parent)
{
    auto *b = new settings_ui::Panel(parent, 0);
    b->setFill(module_kit::fade(colour, 0.08));
    b->setBorderColor(Qt::transparent);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 3, 8, 3);
    row->addWidget(settings_ui::coloured(label, 11, 600, colour, b));
    // The cast is unchecked: Panel has to keep a QVBoxLayout as its layout.
    static_cast<QVBoxLayout *>(b->layout())->addLayout(row);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace mirvanto::branches_ui
