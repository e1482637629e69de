/*
 * Draws a rounded, bordered surface around one replaceable content widget. The constructor and
 * later callers both go through setContent, and the colours are fetched at each paint.
 */
#include "features/admin/inventory/inventory_panel.h"

#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_kit_style.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

InventoryPanel::InventoryPanel(QWidget *content, QMargins margin, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin);
    layout->setSpacing(0);
    setContent(content);
    followTheme(this);
}

void InventoryPanel::setContent(QWidget *content)
{
    // Without this check, passing the current content again would schedule it for deletion and
    // still keep it.
    if (m_content == content) return;
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deferred deletion lets the old content replace itself from its own signal handler.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) layout()->addWidget(content);
}

void InventoryPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(inventoryBorder(), 1));
    p.setBrush(inventorySurface());
    // The 1 px pen is centred on the path, so the half-pixel inset keeps the whole stroke inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace mirvanto
