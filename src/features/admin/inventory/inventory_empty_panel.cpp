/*
 * Builds the placeholder for an empty list as one centred column on the panel's content widget.
 * The optional parts, message and action, are created or added only when given, together with the
 * spacing above them, so a missing part leaves no gap. The accessors read the text back from the
 * labels.
 */
#include "features/admin/inventory/inventory_empty_panel.h"

#include "core/theme/theme_controller.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirvanto {

InventoryEmptyPanel::InventoryEmptyPanel(const QString &title, const QString &message,
                                         TilloraButton *action, QWidget *parent)
    : InventoryPanel(new QWidget, QMargins(16, 16, 16, 16), parent)
{
    setObjectName(QStringLiteral("inventoryEmptyPanel"));
    QWidget *body = content();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *icon = new QLabel(body);
    icon->setObjectName(QStringLiteral("inventoryEmptyIcon"));
    icon->setAlignment(Qt::AlignCenter);
    // The pixmap holds fixed colours, so it has to be drawn again with the current palette. The
    // same function draws it now and is handed to followTheme() for later.
    auto paintIcon = [icon] {
        icon->setPixmap(
            tilloraGlyph(QStringLiteral("inventory_2"), ThemeController::palette().icon, 34, icon));
    };
    paintIcon();
    followTheme(icon, paintIcon);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    column->addSpacing(8);
    // The colour is passed as a function rather than a value, so it can be asked for again instead
    // of being fixed at construction.
    m_title = new TilloraLabel(
        title, tilloraTextStyle(16, 600), [] { return inventoryText(); }, body);
    m_title->setObjectName(QStringLiteral("inventoryEmptyTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    // A message of spaces alone counts as blank: no label is made and m_message stays null, which
    // message() has to check.
    if (!message.trimmed().isEmpty()) {
        column->addSpacing(4);
        m_message = new TilloraLabel(
            message, tilloraTextStyle(12, 400), [] { return inventoryMutedText(); }, body);
        m_message->setObjectName(QStringLiteral("inventoryEmptyMessage"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        column->addWidget(m_message);
    }
    if (action) {
        column->addSpacing(12);
        m_action = action;
        // Makes the caller's button a child of the panel's body, which deletes it along with
        // itself.
        action->setParent(body);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
}

QString InventoryEmptyPanel::title() const
{
    return m_title->plainText();
}

QString InventoryEmptyPanel::message() const
{
    return m_message ? m_message->plainText() : QString();
}

} // namespace mirvanto
