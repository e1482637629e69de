/*
 * Shows which invoices are on the page and lets the user move to another one. setState is the way
 * in: it writes the summary, rebuilds the buttons when the page, the page count or the theme has
 * changed, and hides the pager when one page is enough. A press only calls the function given at
 * construction; the pager does not change its own page, so the owner has to answer with a new
 * setState. The layout turns from a row into a column when the width is small.
 */
#include "features/admin/sales/list/invoice_pager.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_module_kit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace mirvanto {

InvoicePager::InvoicePager(std::function<void(int)> goToPage, QWidget *parent)
    : QWidget(parent)
    , m_goToPage(std::move(goToPage))
{
    setObjectName(QStringLiteral("invoicePager"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(12, 10, 12, 10);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("invoicePagerText"));
    // The colour is read inside the function, so each call gives the colour of the theme at that
    // moment.
    module_kit::themedSheet(m_text, [] {
        return QStringLiteral("color: %1;").arg(OperationsThemeColors::operationsMuted().name());
    });
    m_buttons = new QWidget(this);
    m_buttonRow = new QHBoxLayout(m_buttons);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    m_buttonRow->setSpacing(4);
    // The text takes the stretch, which pushes the buttons to the far end of the row.
    m_layout->addWidget(m_text, 1);
    m_layout->addWidget(m_buttons);
    // Hidden until setState reports more than one page.
    setVisible(false);
}

// Keeps the page in the middle where it can and slides the window back at the end. Of 8 pages,
// page 2 gives 1 to 5 and page 5 gives 3 to 7; page 7 would start at 5 and run to 9, so the start
// moves back to 4. With fewer than five pages all are listed, and with none the list is empty.
QList<int> InvoicePager::pageWindow(int page, int totalPages)
{
    const int count = std::min(5, totalPages);
    int start = page > 3 ? page - 2 : 1;
    if (start + count - 1 > totalPages) start = totalPages - count + 1;
    QList<int> out;
    for (int i = 0; i < count; ++i)
        out << start + i;
    return out;
}

QString InvoicePager::summaryText() const
{
    return m_text->text();
}

void InvoicePager::setState(int page, int totalPages, qsizetype first, qsizetype last,
                            qsizetype count)
{
    setVisible(totalPages > 1);
    m_text->setText(
        QStringLiteral("Showing %1 to %2 of %3 invoices").arg(first).arg(last).arg(count));
    // The key holds what the buttons depend on. The invoice range is left out because only the
    // text, already set above, uses it. Anything new that changes the buttons must be added here,
    // or they stay as they were.
    const QString key =
        QStringLiteral("%1/%2/%3").arg(page).arg(totalPages).arg(ThemeController::isDark());
    if (m_buttons->property("shownFor").toString() == key) return;
    m_buttons->setProperty("shownFor", key);
    // takeAt hands the layout item over, so it is deleted here, but its widget is separate. The
    // widget may be the very button whose press led to this call, so it is hidden and deleted
    // later. Its name is cleared so that a search by name finds the new button and not the old
    // one.
    while (QLayoutItem *item = m_buttonRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    // The handlers hold copies of the function and the page number, so they do not reach back into
    // the pager's fields.
    auto go = m_goToPage;
    auto *previous = new TilloraIconButton(QStringLiteral("chevron_left"),
                                           QStringLiteral("Previous"), m_buttons);
    previous->setObjectName(QStringLiteral("pagerPrevious"));
    if (page >= 2)
        previous->setOnPressed([go, page] { go(page - 1); });
    else
        previous->setOnPressed({});
    previous->setEnabled(page >= 2);
    m_buttonRow->addWidget(previous);
    // Also what shownPages reports; it is empty when the pager is hidden.
    m_shown = totalPages > 1 ? pageWindow(page, totalPages) : QList<int>{};
    for (const int n : std::as_const(m_shown)) {
        auto *button = new QPushButton(QString::number(n), m_buttons);
        button->setObjectName(QStringLiteral("pagerPage%1").arg(n));
        button->setFlat(true);
        button->setFixedSize(32, 32);
        button->setCursor(n == page ? Qt::ArrowCursor : Qt::PointingHandCursor);
        module_kit::themedSheet(button, [current = n == page] {
            return current ? QStringLiteral("QPushButton { background: %1; color: white; "
                                            "border-radius: 6px; font-weight: 600; border: none; "
                                            "padding: 0px; min-width: 32px; min-height: 32px; }")
                                 .arg(ThemeController::palette().primary.name())
                           : QStringLiteral("QPushButton { color: %1; background: transparent; "
                                            "border: none; padding: 0px; min-width: 32px; "
                                            "min-height: 32px; }")
                                 .arg(OperationsThemeColors::operationsText().name());
        });
        // The current page gets no handler, so pressing it does not load the same page again.
        if (n != page) connect(button, &QPushButton::clicked, this, [go, n] { go(n); });
        m_buttonRow->addWidget(button);
        button->show();
    }
    auto *next =
        new TilloraIconButton(QStringLiteral("chevron_right"), QStringLiteral("Next"), m_buttons);
    next->setObjectName(QStringLiteral("pagerNext"));
    if (page < totalPages)
        next->setOnPressed([go, page] { go(page + 1); });
    else
        next->setOnPressed({});
    next->setEnabled(page < totalPages);
    m_buttonRow->addWidget(next);
    arrange();
}

// From 560 pixels the text and buttons stand side by side; at 559 the buttons go below the text.
// It runs on each resize, so it returns early when the direction already fits and avoids a
// needless new layout.
void InvoicePager::arrange()
{
    const bool wide = width() >= 560;
    if (wide == m_wide &&
        m_layout->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(wide ? 12 : 8);
}

void InvoicePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void InvoicePager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), OperationsThemeColors::operationsSurface());
    p.setPen(OperationsThemeColors::operationsBorder());
    p.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace mirvanto
