#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QList>
#include <QString>

namespace mirvanto {

// The dialog frame of the inventory module: the kit's titled dialog on the inventory surface
// and border, its content at most 560 px wide (620 for the wider forms) inside margins of 16,
// 12, 16 and 8, and the actions in a wrapping row at the end (none: no action row). Open it
// with awaitDialog().
class InventoryDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kWideWidth = 620;

    InventoryDialog(QWidget *context, const QString &title, const QString &icon, QWidget *content,
                    QList<QWidget *> actions = {}, int maxContentWidth = kWidth);
};

} // namespace mirvanto
