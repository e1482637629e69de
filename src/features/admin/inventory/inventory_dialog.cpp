/*
 * Gives inventory dialogs a common frame by filling in the options of the titled dialog they
 * derive from. The class adds no behaviour of its own beyond the object name.
 */
#include "features/admin/inventory/inventory_dialog.h"

#include "features/admin/inventory/inventory_module_theme.h"

namespace mirvanto {

namespace {

// A free function because the options must be complete before the base constructor runs, when no
// member of the dialog can be used yet. The insets, margins and colours set here apply to every
// InventoryDialog.
TilloraTitledDialog::Options dialogOptions(const QString &title, const QString &icon,
                                           QWidget *content, QList<QWidget *> actions,
                                           int maxContentWidth)
{
    TilloraTitledDialog::Options options;
    options.title = title;
    options.icon = icon;
    options.content = content;
    options.actions = std::move(actions);
    options.maxWidth = maxContentWidth;
    options.insetPadding = 24;
    options.contentPadding = QMargins(16, 12, 16, 8);
    options.colors = inventorySurfaceColors();
    return options;
}

} // namespace

InventoryDialog::InventoryDialog(QWidget *context, const QString &title, const QString &icon,
                                 QWidget *content, QList<QWidget *> actions, int maxContentWidth)
    : TilloraTitledDialog(context,
                          dialogOptions(title, icon, content, std::move(actions), maxContentWidth))
{
    setObjectName(QStringLiteral("inventoryDialog"));
}

} // namespace mirvanto
