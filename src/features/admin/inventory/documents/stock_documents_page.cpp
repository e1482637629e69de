/*
 * Runs a list page that shows exactly one of a loading panel, an error, an empty notice or the
 * rows. build() wires the widgets and queues bootstrap(), which reads the warehouses and then
 * calls load(); showBody() sets what is visible from m_loading, m_error and m_rows. Opening a
 * document waits for its dialog and then loads the list again. The waiting methods are coroutines,
 * and those that touch the page after a wait first check a QPointer to it, since the page may be
 * destroyed meanwhile.
 */
#include "features/admin/inventory/documents/stock_documents_page.h"

#include "core/utils/lenient.h"
#include "features/admin/inventory/documents/stock_document_dialog.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_empty_panel.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_list_load.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_page.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QListView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

StockDocumentsPage::StockDocumentsPage(bool mayEdit, bool mayViewCost, Texts texts, QWidget *parent)
    : QWidget(parent)
    , m_mayEdit(mayEdit)
    , m_mayViewCost(mayViewCost)
    , m_texts(std::move(texts))
{
    setObjectName(m_texts.objectName);
}

StockDocumentsPage::~StockDocumentsPage()
{
    m_loads.invalidate();
}

void StockDocumentsPage::build(QWidget *filterBar, bool columnsByContent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (filterBar) column->addWidget(filterBar);

    m_loadingPanel = new TilloraLoadingPanel(m_texts.loading, 160);
    m_loadingPanel->setObjectName(m_texts.objectName + QStringLiteral("Loading"));
    column->addWidget(m_loadingPanel);
    m_errorHolder = new QWidget;
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_errorHolder);
    m_empty = new InventoryEmptyPanel(m_texts.emptyTitle, m_texts.emptyMessage);
    m_empty->setObjectName(m_texts.objectName + QStringLiteral("Empty"));
    column->addWidget(m_empty);

    m_model = new InventoryRowsModel(this);
    // columns() is pure virtual, so this works only once the subclass's own constructor is
    // running; called from the base constructor it would have no override to reach.
    m_model->setColumns(columns());
    m_model->setCardOf([this](const QJsonObject &row) { return card(row); });
    InventoryRowsView::Options view;
    view.narrowBelow = kTableFrom;
    view.rowHeight = 56;
    view.contentWidths = columnsByContent;
    m_rowsView = new InventoryRowsView(m_model, view);
    m_rowsView->setObjectName(m_texts.objectName + QStringLiteral("Rows"));
    column->addWidget(m_rowsView);
    auto openIndex = [this](const QModelIndex &index) {
        // m_model is filled from m_rows, so a view's row number indexes both; the bound check
        // drops a click on a row beyond the current list.
        if (index.isValid() && index.row() < m_rows.size()) open(m_rows.at(index.row()));
    };
    connect(m_rowsView->table(), &QAbstractItemView::clicked, this, openIndex);
    connect(m_rowsView->cards(), &QAbstractItemView::clicked, this, openIndex);

    InventoryPage::Options options;
    options.title = m_texts.title;
    options.subtitle = m_texts.subtitle;
    options.content = content;
    options.refresh = [this] { return load(); };
    if (m_mayEdit) {
        options.floatingAction =
            new InventoryFloatingAction(m_texts.newIcon, m_texts.newLabel, [this] { create(); });
        options.floatingAction->setObjectName(m_texts.objectName + QStringLiteral("New"));
    }
    m_page = new InventoryPage(options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inventoryThemedRoute(m_page));

    InventoryCurrency::watch(this, [this] { m_model->setColumns(columns()); });
    showBody();
    // The zero timer runs the first load from the event loop, after the subclass's constructor has
    // finished, and `this` as context drops the call if the page is gone by then.
    QTimer::singleShot(0, this, [this] { bootstrap(); });
}

QString StockDocumentsPage::warehouseName(const QJsonValue &value) const
{
    return stock_document_text::warehouseName(m_warehouses, value);
}

QCoro::Task<> StockDocumentsPage::bootstrap()
{
    QCoro::Task<> reading = runWarehousesThenList(
        this, m_loads, m_loading, m_error, [this] { showBody(); },
        [this] { return fetchWarehouses(); }, stock_document_text::failureText,
        [this](QList<QJsonObject> warehouses) {
            m_warehouses = std::move(warehouses);
            // From here on a retry after an error reads only the list. m_warehouses is already
            // filled when warehousesChanged() runs, so an override can use it.
            m_warehousesRead = true;
            warehousesChanged();
        },
        [this] { return load(); });
    co_await std::move(reading);
}

QCoro::Task<> StockDocumentsPage::load()
{
    QPointer<StockDocumentsPage> self(this);
    QCoro::Task<InventoryLoaded<QList<QJsonObject>>> loading = runInventoryLoad<QList<QJsonObject>>(
        this, m_loads, m_loading, m_error, [this] { showBody(); }, [this] { return fetchRows(); },
        stock_document_text::failureText);
    InventoryLoaded<QList<QJsonObject>> rows = co_await std::move(loading);
    // The page may be gone, so `self` is tested before the member m_loads is read. A load
    // overtaken by a newer one leaves here without clearing m_loading, which then belongs to the
    // newer load.
    if (!self || !m_loads.isCurrent(rows.ticket)) co_return;
    // Without a value the earlier rows stay in m_rows and in the model, and showBody() decides by
    // m_error what is seen.
    if (rows.value) {
        m_rows = std::move(*rows.value);
        m_model->setRows(m_rows);
    }
    m_loading = false;
    showBody();
}

QCoro::Task<> StockDocumentsPage::open(const QJsonObject &row)
{
    // `row` may refer into m_rows, which a later load() replaces, so its id is taken before
    // anything suspends.
    const auto id = inventory_text::idOf(row.value(QStringLiteral("id")));
    if (!id) co_return;
    QCoro::Task<> opening = openId(*id);
    co_await std::move(opening);
}

QCoro::Task<> StockDocumentsPage::openId(qint64 id)
{
    // One dialog at a time: m_dialog is set before the first wait, so a second click while it is
    // open ends here.
    if (m_dialog) co_return;
    QPointer<StockDocumentsPage> self(this);
    // Parented to this page, the dialog finds the page's currency data above it.
    m_dialog = makeDialog(id);
    QCoro::Task<int> closing = awaitDialog(m_dialog);
    co_await std::move(closing);
    if (!self) co_return;
    m_dialog = nullptr;
    QCoro::Task<> again = load();
    co_await std::move(again);
}

QCoro::Task<> StockDocumentsPage::showCreate(QDialog *dialog,
                                             std::shared_ptr<NewDocumentOutcome> outcome)
{
    QPointer<StockDocumentsPage> self(this);
    m_creating = true;
    // `outcome` is shared with the dialog's submit function, which works while this coroutine
    // waits, so it is read only after the dialog has closed.
    QCoro::Task<int> asking = awaitDialog(dialog);
    co_await std::move(asking);
    if (!self) co_return;
    m_creating = false;
    // Three ends: no answer leaves the list as it is; an answer without an id loads it again; an
    // id opens that document, and openId() loads the list once its dialog closes.
    if (!outcome->answered) co_return;
    if (!outcome->created) {
        QCoro::Task<> again = load();
        co_await std::move(again);
        co_return;
    }
    QCoro::Task<> opening = openId(*outcome->created);
    co_await std::move(opening);
}

// Text and colour come from the same field through statusTag() and statusTagColor(), the pair
// documentCard() uses too, so table and cards show a status alike.
InventoryColumn StockDocumentsPage::statusColumn()
{
    using namespace stock_document_text;
    InventoryColumn status{QStringLiteral("Status"), 2};
    status.look = InventoryColumn::Look::Pill;
    status.text = [](const QJsonObject &row, int) {
        return statusTag(row.value(QStringLiteral("status")));
    };
    status.color = [](const QJsonObject &row) {
        return statusTagColor(row.value(QStringLiteral("status")));
    };
    return status;
}

InventoryColumn StockDocumentsPage::noteColumn(int stretch)
{
    InventoryColumn note{QStringLiteral("Note"), stretch};
    note.text = [](const QJsonObject &row, int) {
        return inventory_text::textOr(row, QStringLiteral("note"));
    };
    return note;
}

InventoryCard StockDocumentsPage::documentCard(const QJsonObject &row, const QString &title,
                                               const QString &line)
{
    using namespace stock_document_text;
    InventoryCard card;
    card.title = title;
    card.trailing = statusTag(row.value(QStringLiteral("status")));
    card.trailingColor = statusTagColor(row.value(QStringLiteral("status")));
    card.trailingPill = true;
    card.lines << InventoryCard::Line{line};
    const QString note = lenient::textForm(row.value(QStringLiteral("note")));
    // A note of blanks alone adds no line; any other is shown untrimmed.
    if (!note.trimmed().isEmpty()) card.lines << InventoryCard::Line{note, false};
    return card;
}

void StockDocumentsPage::showBody()
{
    // An error left in m_error is not shown while a load runs, so loading wins over failure. The
    // visibility conditions below exclude one another: with loading off, no error and no rows,
    // only the empty panel shows.
    const bool failed = !m_loading && m_error.has_value();
    m_loadingPanel->setVisible(m_loading);
    if (failed)
        InventoryErrorPanel::showIn(
            m_errorLayout, *m_error,
            [this] {
                // Retry restores what the first load gives: the warehouses first when they
                // were never read, so the rows name them.
                if (m_warehousesRead)
                    load();
                else
                    bootstrap();
            },
            m_texts.objectName + QStringLiteral("Error"));
    m_errorHolder->setVisible(failed);
    m_empty->setVisible(!m_loading && !failed && m_rows.isEmpty());
    m_rowsView->setVisible(!m_loading && !failed && !m_rows.isEmpty());
}

} // namespace mirvanto
