/*
 * Lays out the frame of an inventory page and runs its refresh. The constructor stacks a progress
 * bar over a scrolling column that holds the header, the content and an end gap; the floating
 * action stays outside the layouts and is placed by hand. The button, the key and the pull all
 * lead to refresh(), where m_refreshing lets one run go on at a time.
 */
#include "features/admin/inventory/inventory_page.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page_header.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_pull_refresh.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace mirvanto {

InventoryPage::InventoryPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_refreshAction(std::move(options.refresh))
{
    setObjectName(QStringLiteral("inventoryPage"));
    inventoryThemedRoute(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_progress = new TilloraLoadingBar(3, std::nullopt, this);
    m_progress->setObjectName(QStringLiteral("inventoryRefreshProgress"));
    m_progress->setVisible(false);
    outer->addWidget(m_progress);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("inventoryPageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar the content has to fit the page's width, as setWidgetResizable()
    // lets the column follow the viewport.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll, 1);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("inventoryPageColumn"));
    const auto paintColumn = [column] {
        QPalette pal = column->palette();
        pal.setColor(QPalette::Window, OperationsThemeColors::operationsBackground());
        column->setPalette(pal);
    };
    paintColumn();
    followTheme(column, paintColumn);
    column->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(options.margin);
    body->setSpacing(0);

    if (options.showHeader) {
        auto *headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(0, 0, 0, 0);
        m_header = new InventoryPageHeader(options.title, options.subtitle, column);
        // The title block takes the row's width up to its own maximum (the stretch after it
        // takes the rest), so the subtitle wraps only when the page is narrow.
        headerRow->addWidget(m_header, 1, Qt::AlignTop);
        headerRow->addStretch(0);
        if (m_refreshAction) {
            // The task refresh() returns is dropped here and in the handlers below. A QCoro task
            // starts at once and runs on without its handle, so the refresh still completes.
            m_refreshButton = new TilloraIconButton(
                QStringLiteral("refresh"), QStringLiteral("Refresh (F5)"), [this] { refresh(); },
                column);
            m_refreshButton->setObjectName(QStringLiteral("inventoryRefresh"));
            headerRow->addWidget(m_refreshButton, 0, Qt::AlignTop);
        }
        body->addLayout(headerRow);
        body->addSpacing(12);
    }
    if (options.content) {
        m_content = options.content;
        body->addWidget(m_content);
    }
    body->addSpacing(kEndGap);
    // The stretch takes spare height, so short content stays at the top.
    body->addStretch(1);
    m_scroll->setWidget(column);
    m_scroll->viewport()->setAutoFillBackground(false);

    if (m_refreshAction) {
        auto *shortcut = new QShortcut(QKeySequence::Refresh, this);
        // The key works only while the focus is in this page or a child of it, so other pages with
        // the same shortcut do not compete for it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { refresh(); });
        TilloraPullRefresh::install(
            m_scroll, [this] { refresh(); }, [this] { return m_refreshing; });
    }

    if (options.floatingAction) {
        m_floating = options.floatingAction;
        // The action becomes a child of the page, not of the column, so it stays put while the
        // column scrolls.
        m_floating->setParent(this);
        m_floating->resize(m_floating->sizeHint());
        m_floating->raise();
        placeFloatingAction();
    }
}

QCoro::Task<> InventoryPage::refresh()
{
    // A call during a running refresh returns at once; it neither queues another run nor waits for
    // the first.
    if (!m_refreshAction || m_refreshing) co_return;
    // The page may be destroyed during the await. The pointer then turns null, and no member may
    // be touched after it.
    QPointer<InventoryPage> self(this);
    m_refreshing = true;
    m_progress->setVisible(true);
    if (m_refreshButton) m_refreshButton->setEnabled(false);
    // The copy lives in the coroutine's frame, so the function and its captures outlast the page
    // if that goes away mid-refresh.
    const Refresh action = m_refreshAction;
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (...) {
        // The page shows its own failure; the frame only stops its progress.
    }
    if (!self) co_return;
    // Success and failure both come through here; otherwise the flag would stay set and block
    // every later refresh.
    m_refreshing = false;
    m_progress->setVisible(false);
    if (m_refreshButton) m_refreshButton->setEnabled(true);
}

void InventoryPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingAction();
}

void InventoryPage::placeFloatingAction()
{
    if (!m_floating) return;
    const QSize size = m_floating->sizeHint();
    // Keeps 16 px from the right and bottom edges: on a 400 by 700 page, an action of 140 by 48
    // lands at x 244, y 636.
    m_floating->setGeometry(width() - size.width() - 16, height() - size.height() - 16,
                            size.width(), size.height());
    m_floating->raise();
}

} // namespace mirvanto
