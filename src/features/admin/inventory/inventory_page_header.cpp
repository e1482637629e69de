/*
 * Builds the title block of an inventory page: a wrapping title and, when there is one, a wrapping
 * subtitle below it. The text colours are passed as functions that read the active theme, and the
 * getters read the texts back from the labels.
 */
#include "features/admin/inventory/inventory_page_header.h"

#include "features/admin/inventory/inventory_module_theme.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QVBoxLayout>

namespace mirvanto {

InventoryPageHeader::InventoryPageHeader(const QString &title, const QString &subtitle,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryPageHeader"));
    setMaximumWidth(720);
    // Takes the row's width (up to 720) even when aligned left: a wrapped subtitle would
    // otherwise be laid out at its narrow size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_title = new TilloraLabel(
        title, tilloraTextStyle(20, 700), [] { return inventoryText(); }, this);
    m_title->setObjectName(QStringLiteral("inventoryPageTitle"));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    // A subtitle of blanks alone counts as none: no label is made, so no 4 px gap is left under
    // the title.
    if (!subtitle.trimmed().isEmpty()) {
        m_subtitle = new TilloraLabel(
            subtitle, tilloraTextStyle(12, 400), [] { return inventoryMutedText(); }, this);
        m_subtitle->setObjectName(QStringLiteral("inventoryPageSubtitle"));
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
    }
}

QString InventoryPageHeader::title() const
{
    return m_title->plainText();
}

QString InventoryPageHeader::subtitle() const
{
    // Without a label the result is empty, even if the constructor was given blanks.
    return m_subtitle ? m_subtitle->plainText() : QString();
}

} // namespace mirvanto
