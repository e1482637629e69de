/*
 * Builds the card that date dialogs share and swaps its body between a compact and a wide form.
 * The constructor lays out header, body holder and divider; the derived constructor then calls
 * addFooter() and, last, startBody(). From there rebuildBody() makes empty widgets, has the
 * derived class fill them through buildBody() and refresh(), and refits the card if it is on
 * screen.
 */
#include "shared/widgets/tillora_date_dialog_frame.h"

#include "shared/ui/tillora_divider.h"
#include "shared/widgets/tillora_calendar_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

TilloraDateDialogFrame::TilloraDateDialogFrame(QWidget *context, const QString &title,
                                               int compactBelow, const QSize &wideCard)
    : TilloraDialogShell(context)
    , m_compactBelow(compactBelow)
{
    setWindowTitle(title);
    setCardRadius(8);
    setBarrierColor(QColor(0, 0, 0, 46));
    setFillWidth(true);
    // A 500 × 800 window with a compact width of 640 allows 480 × 776. A 700 × 900 window with a
    // 680 × 640 wide card allows 652 × 640.
    setMaximumCardSize([compactBelow, wideCard](const QSize &window) {
        if (window.width() < compactBelow) return window - QSize(20, 24);
        return QSize(std::min(wideCard.width(), window.width() - 48),
                     std::min(wideCard.height(), window.height() - 48));
    });

    m_column = new QVBoxLayout(card());
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = new TilloraDateDialogHeader(title);
    connect(m_header, &TilloraDateDialogHeader::closeRequested, this, &QDialog::reject);
    m_column->addWidget(m_header);
    m_bodyHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_bodyHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_bodyHolder, 1);
    m_column->addWidget(new TilloraDivider);
}

QHBoxLayout *TilloraDateDialogFrame::addFooter()
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 14, 18, 14);
    footer->setSpacing(12);
    m_column->addLayout(footer);
    return footer;
}

// Cannot move into the frame's constructor: the virtual calls in rebuildBody() reach the derived
// class only once its own constructor is running.
void TilloraDateDialogFrame::startBody()
{
    m_compact = hostSize().width() < m_compactBelow;
    rebuildBody();
    connect(this, &TilloraDialogShell::hostResized, this, [this](const QSize &size) {
        const bool compact = size.width() < m_compactBelow;
        if (compact == m_compact) return;
        m_compact = compact;
        rebuildBody();
    });
}

void TilloraDateDialogFrame::rebuildBody()
{
    if (m_body) {
        // Deletion waits for the event loop, so the old body is hidden to take no room in the
        // holder's layout until then.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(m_compact ? QStringLiteral("compactBody") : QStringLiteral("wideBody"));
    m_presetBox = new QWidget;
    m_presetBox->setObjectName(QStringLiteral("presets"));
    buildBody();
    m_bodyHolder->layout()->addWidget(m_body);
    refresh();
    // A layout shows a widget added to a shown window only later: the refit below must count
    // the new body with its presets, or a window that crosses the compact width leaves the card
    // at the header's and footer's height with the body squeezed between them.
    m_body->show();
    if (isVisible()) refit();
}

QLayout *TilloraDateDialogFrame::clearPresets()
{
    QLayout *layout = m_presetBox->layout();
    // Deleting a layout item leaves its widget alive, so the two are freed separately. The widget
    // goes by deleteLater() because the refresh may come from a click on that very button.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    return layout;
}

} // namespace mirvanto
