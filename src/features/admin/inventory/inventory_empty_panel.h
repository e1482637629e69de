#pragma once

#include "features/admin/inventory/inventory_panel.h"

#include <QString>

namespace mirvanto {

class TilloraButton;
class TilloraLabel;

// The empty state of an inventory list: a box icon, the title, the message when it is not blank
// and, 12 px below, the action when one is given (taken over).
class InventoryEmptyPanel : public InventoryPanel
{
    Q_OBJECT
public:
    explicit InventoryEmptyPanel(const QString &title, const QString &message = {},
                                 TilloraButton *action = nullptr, QWidget *parent = nullptr);

    QString title() const;
    // Empty when the message is blank (then none is shown).
    QString message() const;
    TilloraButton *action() const { return m_action; }

private:
    TilloraLabel *m_title = nullptr;
    TilloraLabel *m_message = nullptr;
    TilloraButton *m_action = nullptr;
};

} // namespace mirvanto
