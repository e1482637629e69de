#pragma once

#include "features/admin/inventory/inventory_panel.h"

#include <QString>

#include <functional>

class QLayout;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;

// A failed load in place of an inventory list: a red error icon, the message and a "Retry"
// button that runs `retry`, in one row that wraps on narrow widths.
class InventoryErrorPanel : public InventoryPanel
{
    Q_OBJECT
public:
    InventoryErrorPanel(const QString &message, std::function<void()> retry,
                        QWidget *parent = nullptr);

    // Replaces whatever `holder` shows with a new panel named `objectName`.
    static InventoryErrorPanel *showIn(QLayout *holder, const QString &message,
                                       std::function<void()> retry, const QString &objectName);

    QString message() const;
    TilloraButton *retryButton() const { return m_retry; }

private:
    TilloraLabel *m_message = nullptr;
    TilloraButton *m_retry = nullptr;
};

} // namespace mirvanto
