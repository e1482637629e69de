/*
 * Shows a failed load with its message and a Retry button, and manages where a list page puts it.
 * A page calls InventoryLoadStates::addTo() once to place the loading panel and the error holder
 * in its column, then showFailure() after each load. On failure that goes through showIn(), which
 * builds a fresh panel in the holder.
 */
#include "features/admin/inventory/inventory_error_panel.h"

#include "core/theme/theme_roles.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The icon and the message, asking for the message's width on one line: a wrapping label
// alone asks for a narrow column, so the row broke a short message over three lines beside
// an empty panel. In a narrower row it is given that row's width and wraps to it.
class ErrorLine : public QWidget
{
public:
    ErrorLine(QLabel *icon, TilloraLabel *message, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_message(message)
    {}

    // With a 22 px icon, a gap of 10 and a text 200 px wide this asks for 22 + 10 + 200 + 1 = 233;
    // the spare pixel keeps the text from wrapping at its exact width. The height comes from the
    // layout, which the panel's constructor installs after creating this widget, hence the null
    // check for the gap.
    QSize sizeHint() const override
    {
        const int gap = layout() ? layout()->spacing() : 0;
        const int width = m_icon->sizeHint().width() + gap +
                          m_message->fontMetrics().horizontalAdvance(m_message->plainText()) + 1;
        return {width, heightForWidth(width)};
    }

private:
    QLabel *m_icon;
    TilloraLabel *m_message;
};

} // namespace

InventoryErrorPanel *InventoryErrorPanel::showIn(QLayout *holder, const QString &message,
                                                 std::function<void()> retry,
                                                 const QString &objectName)
{
    // Taking index 0 moves the next item up, so the loop ends when the layout is empty. Deleting
    // an item does not delete its widget, which is why both are released. The widget goes by
    // deleteLater() because the call may come from the old panel's own Retry button, still
    // handling its click.
    while (QLayoutItem *item = holder->takeAt(0)) {
        if (QWidget *old = item->widget()) old->deleteLater();
        delete item;
    }
    auto *panel = new InventoryErrorPanel(message, std::move(retry));
    // Replaces the name set by the constructor, so pages can tell their panels apart.
    panel->setObjectName(objectName);
    holder->addWidget(panel);
    return panel;
}

InventoryErrorPanel::InventoryErrorPanel(const QString &message, std::function<void()> retry,
                                         QWidget *parent)
    : InventoryPanel(new QWidget, QMargins(16, 16, 16, 16), parent)
{
    setObjectName(QStringLiteral("inventoryErrorPanel"));
    QWidget *body = content();
    auto *row = new TilloraFlowLayout(body, 12);
    row->setRowAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The icon and the message stay together; the button wraps below them when narrow.
    auto *icon = new QLabel;
    icon->setPixmap(tilloraGlyph(QStringLiteral("error_outline"), theme_role::danger(), 22, icon));
    m_message =
        new TilloraLabel(message, tilloraTextStyle(14, 500), [] { return inventoryText(); });
    m_message->setObjectName(QStringLiteral("inventoryErrorMessage"));
    // Wrapping lets the message grow in height when the row is narrower than the width ErrorLine
    // asks for.
    m_message->setWordWrap(true);
    auto *text = new ErrorLine(icon, m_message, body);
    auto *line = new QHBoxLayout(text);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addWidget(m_message, 1, Qt::AlignVCenter);
    row->addWidget(text);

    m_retry = new TilloraButton(QStringLiteral("Retry"), std::move(retry),
                                TilloraButtonVariant::primary, QStringLiteral("refresh"), body);
    m_retry->setObjectName(QStringLiteral("inventoryRetry"));
    m_retry->setButtonHeight(44);
    row->addWidget(m_retry);
}

QString InventoryErrorPanel::message() const
{
    return m_message->plainText();
}

InventoryLoadStates InventoryLoadStates::addTo(QBoxLayout *column, const QString &loadingText,
                                               int loadingHeight)
{
    // The struct only points at the widgets; they belong to the column's parent widget, and copies
    // of the struct refer to the same ones.
    InventoryLoadStates states;
    states.loading = new TilloraLoadingPanel(loadingText, loadingHeight);
    column->addWidget(states.loading);
    states.errorHolder = new QWidget;
    states.errorLayout = new QVBoxLayout(states.errorHolder);
    states.errorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(states.errorHolder);
    return states;
}

void InventoryLoadStates::showFailure(bool failed, const QString &message,
                                      std::function<void()> retry, const QString &objectName) const
{
    // After a success the last panel stays in the holder, hidden, until the next failure replaces
    // it. The loading panel is not touched here; the page shows and hides it.
    if (failed) InventoryErrorPanel::showIn(errorLayout, message, std::move(retry), objectName);
    errorHolder->setVisible(failed);
}

} // namespace mirvanto
