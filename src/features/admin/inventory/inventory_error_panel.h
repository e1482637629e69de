#pragma once

#include "features/admin/inventory/inventory_panel.h"

#include <QString>

#include <functional>

class QBoxLayout;
class QLayout;
class QVBoxLayout;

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

// A list page's loading panel and, under it, the holder its failure shows in.
struct InventoryLoadStates
{
    QWidget *loading = nullptr;
    QWidget *errorHolder = nullptr;
    QVBoxLayout *errorLayout = nullptr;

    // Adds the loading panel (`loadingText`, `loadingHeight` high) and the failure's holder to
    // `column`.
    static InventoryLoadStates addTo(QBoxLayout *column, const QString &loadingText,
                                     int loadingHeight);
    // When `failed`, shows the failure `message` whose Retry runs `retry`, named `objectName`;
    // the holder shows only then.
    void showFailure(bool failed, const QString &message, std::function<void()> retry,
                     const QString &objectName) const;
};

} // namespace mirvanto
