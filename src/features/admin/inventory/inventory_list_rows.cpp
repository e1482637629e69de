/*
 * Builds the common parts of the inventory lists: a tinted icon badge, a clickable row that starts
 * with it, a bordered panel of such rows, and the loading or error state shown in a list's place.
 * The badge and the row paint themselves from colours looked up at each paint. A page calls
 * showInventoryLoadState() first and fills the layout itself only when that returns false.
 */
#include "features/admin/inventory/inventory_list_rows.h"

#include "core/theme/theme_controller.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_panel.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

InventoryRowBadge::InventoryRowBadge(QString icon, std::function<QColor()> tint, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_tint(std::move(tint))
{
    setFixedSize(42, 42);
}

void InventoryRowBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tint is a function asked at each paint, so a repaint after a theme change picks up the
    // new colour.
    QColor fill = m_tint();
    fill.setAlphaF(0.10f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 8, 8);
    p.drawPixmap(
        (width() - 22) / 2, (height() - 22) / 2,
        TilloraIcons::pixmap(m_icon, ThemeController::theme().iconColor, 22, devicePixelRatioF()));
}

InventoryListRow::InventoryListRow(const QString &icon, std::function<QColor()> tint,
                                   std::function<void()> open, QWidget *parent)
    : QWidget(parent)
    , m_open(std::move(open))
{
    setCursor(Qt::PointingHandCursor);
    m_line = new QHBoxLayout(this);
    m_line->setContentsMargins(16, 10, 16, 10);
    m_line->setSpacing(14);
    m_line->addWidget(new InventoryRowBadge(icon, std::move(tint), this));
}

void InventoryListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the row, so a press that is dragged off it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_open();
    QWidget::mouseReleaseEvent(event);
}

void InventoryListRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), inventorySurface());
}

InventoryPanel *inventoryRowsPanel(qsizetype count,
                                   const std::function<QWidget *(qsizetype, QWidget *)> &row,
                                   const QString &objectName)
{
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < count; ++i) {
        rows->addWidget(row(i, list));
        // Dividers go between rows only: three rows get two, while one row or none gets none.
        if (i + 1 < count) rows->addWidget(new TilloraDivider(Qt::Horizontal, 0, list));
    }
    // A margin of one keeps the panel's border clear of the rows.
    auto *panel = new InventoryPanel(list, QMargins(1, 1, 1, 1));
    panel->setObjectName(objectName);
    return panel;
}

bool showInventoryLoadState(QVBoxLayout *layout, bool loading, const std::optional<QString> &error,
                            const QString &loadingText, const QString &name,
                            std::function<void()> retry)
{
    // Taking an item out does not delete its widget, so both are freed here. The widget goes
    // through deleteLater() because this may run from a signal of a control inside it, such as
    // Retry, which must finish first.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    // Loading wins over an error when both are set.
    if (loading) {
        auto *panel = new TilloraLoadingPanel(loadingText, 160);
        panel->setObjectName(name + QStringLiteral("Loading"));
        layout->addWidget(panel);
        return true;
    }
    if (error) {
        auto *panel = new InventoryErrorPanel(*error, std::move(retry));
        panel->setObjectName(name + QStringLiteral("Error"));
        layout->addWidget(panel);
        return true;
    }
    // The layout is now empty and the caller adds the list.
    return false;
}

} // namespace mirvanto
