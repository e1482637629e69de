/*
 * Lists the stock counts and stacks the detail of one count over them. load() fetches the rows,
 * and showBody() builds the content from m_loading, m_error and m_counts, so these must be set
 * before it is called. openNewCount() waits for a dialog, puts the new count at the head of the
 * list and opens it; closeCount() goes back to the list and loads it again. The page can be
 * destroyed while a coroutine waits, so both coroutines hold a QPointer and test it before
 * touching members again.
 */
#include "features/admin/inventory/documents/counts_page.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/documents/count_detail_page.h"
#include "features/admin/inventory/documents/count_text.h"
#include "features/admin/inventory/documents/new_count_sheet.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/documents/stock_status_pill.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_list_load.h"
#include "features/admin/inventory/inventory_list_rows.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"

#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A count: its badge, title, subtitle (wrapping between its parts on a narrow page instead of
// pushing the status off) and status.
QWidget *countRow(const QStringList &texts, const QColor &color, std::function<void()> open,
                  QWidget *parent)
{
    // `texts` comes in the order rowTexts() gives: title, subtitle, pill. value() returns an empty
    // string for a missing entry, where at() would assert.
    auto *row = new InventoryListRow(
        QStringLiteral("checklist"), [] { return tilloraPalette().primary; }, std::move(open),
        parent);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new TilloraLabel(
        texts.value(0), AppTextStyles::body().withWeight(600), [] { return inventoryText(); }, row);
    title->setObjectName(QStringLiteral("countRowTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto *subtitle = new TilloraLabel(
        texts.value(1), AppTextStyles::caption(), [] { return inventoryMutedText(); }, row);
    subtitle->setObjectName(QStringLiteral("countRowSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    // The stretch gives the texts all the spare width, which keeps the pill at the far end of the
    // row.
    row->line()->addLayout(column, 1);
    row->line()->addWidget(new StockStatusPill(texts.value(2), color, row));
    return row;
}

} // namespace

CountsPage::CountsPage(bool canCount, bool canViewCost, QWidget *parent)
    : QWidget(parent)
    , m_canCount(canCount)
    , m_canViewCost(canViewCost)
{
    setObjectName(QStringLiteral("countsPage"));
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);

    InventoryPage::Options options;
    options.title = QStringLiteral("Stock Counts");
    options.subtitle = QStringLiteral("Count warehouse stock and review quantity differences.");
    options.content = content;
    options.refresh = [this] { return load(); };
    if (m_canCount) {
        options.floatingAction =
            new InventoryFloatingAction(QStringLiteral("playlist_add_check"),
                                        QStringLiteral("New Count"), [this] { openNewCount(); });
        options.floatingAction->setObjectName(QStringLiteral("newCountAction"));
    }
    m_page = new InventoryPage(options, this);
    m_stack = new QStackedWidget(this);
    // The list is the first widget in the stack, and closeCount() relies on its index 0.
    m_stack->addWidget(inventoryThemedRoute(m_page));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    // The rows hold money as finished text, so a currency change needs them built again. During a
    // load this can wait, since load() ends with showBody().
    InventoryCurrency::watch(this, [this] {
        if (!m_loading) showBody();
    });
    // m_loading starts as true, so this first call shows the loading state before any request has
    // been made.
    showBody();
    // The first load starts from the event loop, after the constructor has returned. With `this`
    // as context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { load(); });
}

CountsPage::~CountsPage()
{
    // Takes loads still under way out of date before the members they report to are gone.
    m_loads.invalidate();
}

QStringList CountsPage::rowTexts(const QJsonObject &count) const
{
    QStringList subtitle{
        count_text::warehouseText(count),
        stock_document_text::localDateTime(count.value(QStringLiteral("started_at")))};
    // The total is passed as text because a JSON number would go through a double and could lose
    // digits. Without the right to see costs the subtitle has two parts, with it three.
    if (m_canViewCost)
        subtitle << QStringLiteral("Value ") + InventoryCurrency::of(this).money(QJsonValue(
                                                   count_text::countedValueTotal(count).toText()));
    return {count_text::title(count), subtitle.join(QStringLiteral(" | ")),
            count_text::listLabel(count)};
}

QCoro::Task<> CountsPage::load()
{
    QPointer<CountsPage> self(this);
    QCoro::Task<InventoryLoaded<QList<QJsonObject>>> loading = runInventoryLoad<QList<QJsonObject>>(
        this, m_loads, m_loading, m_error, [this] { showBody(); },
        [] { return InventoryApi().listCounts(); }, stock_document_text::failureText);
    InventoryLoaded<QList<QJsonObject>> rows = co_await std::move(loading);
    // The page is tested first because m_loads belongs to it. A ticket that is no longer current
    // means this answer has been overtaken, so it must change neither the rows nor the loading
    // flag.
    if (!self || !m_loads.isCurrent(rows.ticket)) co_return;
    // When the load brought no value, the rows of the earlier load stay in m_counts.
    if (rows.value) m_counts = std::move(*rows.value);
    m_loading = false;
    showBody();
}

void CountsPage::showBody()
{
    // True means the loading or failure view has taken the content, so neither the rows nor the
    // empty panel may follow. The callback lets that view start a new load.
    if (showInventoryLoadState(m_content, m_loading, m_error,
                               QStringLiteral("Loading stock counts..."), QStringLiteral("counts"),
                               [this] { load(); }))
        return;
    if (m_counts.isEmpty()) {
        // Users who may not count get the panel with a null action, so no button is made for them.
        TilloraButton *action = nullptr;
        if (m_canCount) {
            action = new TilloraButton(
                QStringLiteral("New Count"), [this] { openNewCount(); },
                TilloraButtonVariant::primary, QStringLiteral("playlist_add_check"));
            action->setObjectName(QStringLiteral("newCountButton"));
        }
        auto *empty = new InventoryEmptyPanel(
            QStringLiteral("No stock counts yet"),
            QStringLiteral("Start a count by selecting a warehouse."), action);
        empty->setObjectName(QStringLiteral("countsEmpty"));
        m_content->addWidget(empty);
        return;
    }
    const QColor secondary = tilloraPalette().secondary;
    const QColor muted = inventoryMutedText();
    // The row builder captures locals by reference and is valid only while showBody() runs. The
    // tap callback inside it runs later, so it copies `id`.
    m_content->addWidget(inventoryRowsPanel(
        m_counts.size(),
        [&](qsizetype i, QWidget *list) {
            const QJsonObject count = m_counts.at(i);
            const auto id = lenient::toInt64OrNull(count.value(QStringLiteral("id")));
            QWidget *row = countRow(
                rowTexts(count), count_text::listColor(count_text::status(count), secondary, muted),
                [this, id] {
                    // A count without a readable id is still listed, but a tap on it does nothing.
                    if (id) openCount(*id);
                },
                list);
            row->setObjectName(QStringLiteral("countRow%1").arg(i));
            return row;
        },
        QStringLiteral("countsList")));
}

QCoro::Task<> CountsPage::openNewCount()
{
    // m_creating lets only one sheet be open at a time, however often the action is tapped.
    if (!m_canCount || m_creating) co_return;
    QPointer<CountsPage> self(this);
    m_creating = true;
    auto *sheet = new NewCountSheet(this);
    QCoro::Task<std::optional<QJsonObject>> asking =
        awaitDialogValue(sheet, [](NewCountSheet *s) { return s->created(); });
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    if (!self) co_return;
    // Reset before the answer is looked at, so that a cancelled sheet does not block the next one.
    m_creating = false;
    if (!answer) co_return;
    const auto id = lenient::toInt64OrNull(answer->value(QStringLiteral("id")));
    if (!id) co_return;
    // Shows the new count at once without a request; the load in closeCount() later replaces this
    // entry with the server's list.
    m_counts.prepend(*answer);
    showBody();
    openCount(*id);
}

void CountsPage::openCount(qint64 id)
{
    // One detail at a time: a second tap while a count is open is ignored. The QPointer also turns
    // null if the detail is destroyed elsewhere.
    if (m_detail) return;
    // Inside this page, the count sees the list's currency data.
    m_detail = new CountDetailPage(id, m_canCount, m_canViewCost);
    connect(m_detail, &CountDetailPage::closeRequested, this, [this] { closeCount(); });
    m_stack->addWidget(inventoryThemedRoute(m_detail));
    m_stack->setCurrentWidget(m_detail);
}

void CountsPage::closeCount()
{
    if (!m_detail) return;
    QWidget *detail = m_detail;
    // Cleared first, so a repeated close request returns at the top instead of removing the widget
    // twice.
    m_detail = nullptr;
    m_stack->setCurrentIndex(0);
    m_stack->removeWidget(detail);
    // removeWidget() only takes the page out of the stack and does not delete it. Deletion is put
    // off because the close request comes from a signal of the detail, which may still be running.
    detail->deleteLater();
    load();
}

} // namespace mirvanto
