/*
 * Lists stock transfers under four filters and opens the dialogs that set those filters, create a
 * transfer or show one. The filters are members of the page: the filter dialog writes them through
 * the page's setters, and fetchRows() reads them for each request. A source, destination or status
 * choice loads at once, while typed search text waits for a submit or "Apply". create() hands a
 * dialog and two requests to createThrough(), and the other overrides give the shared page its
 * warehouses, rows, columns, cards and detail dialog.
 */
#include "features/admin/inventory/documents/transfers_page.h"

#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/api/transfers_api.h"
#include "features/admin/inventory/documents/new_document_dialog.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/documents/transfer_detail_page.h"
#include "features/admin/inventory/inventory_dialog.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_panel.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// One width for all four filters keeps them even as the flow layout wraps; two side by side need
// at least 520 px.
constexpr int kFilterWidth = 260;

// The filter dialog leaves `without` unset and offers every warehouse; the new-transfer dialog
// passes the id picked in its other select.
QList<InventoryFilterSelect::Item> warehouseItems(const QList<QJsonObject> &warehouses,
                                                  std::optional<qint64> without = {})
{
    return InventoryFilterSelect::warehouseItems(warehouses, QStringLiteral("All Warehouses"),
                                                 without);
}

// An invalid variant stands for no choice and must become none here: toLongLong() alone would make
// it id 0, which would count as a set filter.
std::optional<qint64> idValue(const QVariant &value)
{
    if (!value.isValid()) return std::nullopt;
    return value.toLongLong();
}

// "Filter Transfers": search, source, destination and status; every choice loads at once. Four
// filters do not fit one bar beside a transfer's two warehouses, so unlike the adjustments'
// inline bar they live in this dialog.
class TransferFiltersDialog : public InventoryDialog
{
public:
    // Each control starts from the page's current filter and writes changes straight back. "Close"
    // therefore undoes nothing: choices made and text typed stay on the page.
    TransferFiltersDialog(TransfersPage *page, TilloraButton *close, TilloraButton *apply)
        : InventoryDialog(page, QStringLiteral("Filter Transfers"), QStringLiteral("filter_alt"),
                          new QWidget, {close, apply})
    {
        setObjectName(QStringLiteral("transferFiltersDialog"));
        // Turns null when the page is deleted, so a handler that fires after that does nothing
        // instead of reaching a dead page.
        QPointer<TransfersPage> target(page);
        auto *flow = new TilloraFlowLayout(content(), 12);
        TilloraTextField::Options search;
        search.label = QStringLiteral("Search");
        search.hint = QStringLiteral("Note or warehouse...");
        auto *field = new TilloraTextField(search, content());
        field->setObjectName(QStringLiteral("transferSearch"));
        field->setText(page->searchText());
        field->setFixedWidth(kFilterWidth);
        connect(field, &TilloraTextField::changed, this, [target](const QString &text) {
            if (target) target->setSearchText(text);
        });
        connect(field, &TilloraTextField::submitted, this, [target] {
            if (target) target->load();
        });
        flow->addWidget(field);

        auto *from = new InventoryFilterSelect(QStringLiteral("From Warehouse"),
                                               QStringLiteral("warehouse"), content());
        from->setObjectName(QStringLiteral("transferFromFilter"));
        // Both warehouse filters list every warehouse, so the same one can be chosen in each; only
        // the new-transfer dialog keeps them apart.
        from->setItems(warehouseItems(page->warehouses()),
                       page->sourceFilter() ? QVariant(*page->sourceFilter()) : QVariant());
        from->setFixedWidth(kFilterWidth);
        connect(from, &InventoryFilterSelect::chosen, this, [target](const QVariant &v) {
            if (target) target->chooseSource(idValue(v));
        });
        flow->addWidget(from);

        auto *to = new InventoryFilterSelect(QStringLiteral("To Warehouse"),
                                             QStringLiteral("warehouse"), content());
        to->setObjectName(QStringLiteral("transferToFilter"));
        to->setItems(warehouseItems(page->warehouses()),
                     page->destinationFilter() ? QVariant(*page->destinationFilter()) : QVariant());
        to->setFixedWidth(kFilterWidth);
        connect(to, &InventoryFilterSelect::chosen, this, [target](const QVariant &v) {
            if (target) target->chooseDestination(idValue(v));
        });
        flow->addWidget(to);

        auto *status =
            new InventoryFilterSelect(QStringLiteral("Status"), QStringLiteral("flag"), content());
        status->setObjectName(QStringLiteral("transferStatusFilter"));
        // The first entry carries an invalid variant, which the handler turns into none. The other
        // two values reach listTransfers() as written here.
        status->setItems({{QStringLiteral("All Statuses"), QVariant()},
                          {QStringLiteral("Draft"), QStringLiteral("DRAFT")},
                          {QStringLiteral("Approved"), QStringLiteral("APPROVED")}},
                         page->statusFilter() ? QVariant(*page->statusFilter()) : QVariant());
        status->setFixedWidth(kFilterWidth);
        connect(status, &InventoryFilterSelect::chosen, this, [target](const QVariant &v) {
            if (!target) return;
            target->chooseStatus(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
        });
        flow->addWidget(status);

        close->setOnPressed([this] { reject(); });
        // The selects have already loaded on each choice; this load is what brings in search text
        // that was typed but not submitted.
        apply->setOnPressed([this, target] {
            accept();
            if (target) target->load();
        });
    }
};

// "New Transfer": a source and a destination that differ, and an optional note.
class NewTransferDialog : public NewDocumentDialog<NewTransferPick>
{
public:
    NewTransferDialog(QWidget *context, QList<QJsonObject> warehouses, TilloraButton *cancel,
                      TilloraButton *create)
        : NewDocumentDialog(context, QStringLiteral("New Transfer"),
                            QStringLiteral("local_shipping"), cancel, create)
        , m_warehouses(std::move(warehouses))
    {
        setObjectName(QStringLiteral("newTransferDialog"));
        auto *column = new QVBoxLayout(content());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_from = new InventoryFilterSelect(QStringLiteral("From Warehouse"),
                                           QStringLiteral("warehouse"), content());
        m_from->setObjectName(QStringLiteral("newTransferFrom"));
        column->addWidget(m_from);
        m_to = new InventoryFilterSelect(QStringLiteral("To Warehouse"),
                                         QStringLiteral("warehouse"), content());
        m_to->setObjectName(QStringLiteral("newTransferTo"));
        column->addWidget(m_to);
        TilloraTextField::Options note;
        note.label = QStringLiteral("Note (optional)");
        note.hint = QStringLiteral("Invoice or transfer reference");
        m_note = new TilloraTextField(note, content());
        m_note->setObjectName(QStringLiteral("newTransferNote"));
        column->addWidget(m_note);
        connect(m_from, &InventoryFilterSelect::chosen, this, [this](const QVariant &v) {
            // The id must be stored before refill(), which reads both ids to build the lists and
            // to decide whether "Create" is on.
            m_source = idValue(v);
            refill();
        });
        connect(m_to, &InventoryFilterSelect::chosen, this, [this](const QVariant &v) {
            m_destination = idValue(v);
            refill();
        });
        // Runs last, once both selects and the note exist. It fills the selects and turns "Create"
        // off, as no warehouse is chosen yet.
        refill();
    }

    InventoryFilterSelect *from() const { return m_from; }
    InventoryFilterSelect *to() const { return m_to; }

    // None until both warehouses are chosen and differ: source 3 with destination 3 gives none, 3
    // with 5 gives a pick. The test stands on its own and does not rely on the selects hiding each
    // other's choice. The note goes along untrimmed; create() trims it.
    std::optional<NewTransferPick> pick() const override
    {
        if (!m_source || !m_destination || *m_source == *m_destination) return std::nullopt;
        return NewTransferPick{*m_source, *m_destination, m_note->text()};
    }

protected:
    void setFieldsEnabled(bool enabled) override
    {
        m_from->setEnabled(enabled);
        m_to->setEnabled(enabled);
        m_note->setEnabled(enabled);
    }

private:
    // Each select offers every warehouse but the one chosen in the other.
    void refill()
    {
        // With source 3 and destination 5, the first list has everything but 5 and selects 3, the
        // second everything but 3 and selects 5. The current choice is passed again because the
        // items are replaced. Setting one side back to no choice returns its warehouse to the
        // other list.
        m_from->setItems(warehouseItems(m_warehouses, m_destination),
                         m_source ? QVariant(*m_source) : QVariant());
        m_to->setItems(warehouseItems(m_warehouses, m_source),
                       m_destination ? QVariant(*m_destination) : QVariant());
        // Follows pick(), so the button is on exactly when there is a valid pair, and must be
        // worked out again after either choice.
        createButton()->setEnabled(pick().has_value());
    }

    QList<QJsonObject> m_warehouses;
    // The choices are held here and not read back from the selects, so they survive each refill of
    // the lists. None means not chosen yet.
    std::optional<qint64> m_source;
    std::optional<qint64> m_destination;
    InventoryFilterSelect *m_from = nullptr;
    InventoryFilterSelect *m_to = nullptr;
    TilloraTextField *m_note = nullptr;
};

StockDocumentsPage::Texts transfersTexts()
{
    StockDocumentsPage::Texts texts;
    texts.objectName = QStringLiteral("transfersPage");
    texts.title = QStringLiteral("Stock Transfers");
    texts.subtitle = QStringLiteral("Move stock between warehouses and review transfer status.");
    texts.loading = QStringLiteral("Loading transfers...");
    texts.emptyTitle = QStringLiteral("No transfers found");
    texts.emptyMessage = QStringLiteral("Create a transfer to move stock between warehouses.");
    texts.newLabel = QStringLiteral("New Transfer");
    texts.newIcon = QStringLiteral("local_shipping");
    return texts;
}

} // namespace

TransfersPage::TransfersPage(bool canTransfer, bool canViewCost, QWidget *parent)
    : StockDocumentsPage(canTransfer, canViewCost, transfersTexts(), parent)
{
    auto *bar = new QWidget;
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new TilloraLabel(
                        QStringLiteral("Transfer filters"), AppTextStyles::body().withWeight(600),
                        [] { return inventoryText(); }, bar),
                    1);
    m_clear = new TilloraIconButton(
        QStringLiteral("filter_alt_off"), QStringLiteral("Clear filters"),
        [this] { clearFilters(); }, bar);
    m_clear->setObjectName(QStringLiteral("transfersClearFilters"));
    // Hidden because a new page has no filter set; filtersChanged() keeps it in step from then on.
    m_clear->setVisible(false);
    line->addWidget(m_clear);
    auto *openFilters = new TilloraIconButton(
        QStringLiteral("filter_alt"), QStringLiteral("Filter transfers"),
        [this] { showFilterDialog(); }, bar);
    openFilters->setObjectName(QStringLiteral("transfersOpenFilters"));
    line->addWidget(openFilters);
    auto *panel = new InventoryPanel(bar, QMargins(12, 8, 8, 8));
    // The limit is on the panel only, so the holder around it can still take the full width.
    panel->setMaximumWidth(720);
    auto *holder = new QWidget;
    auto *holderLine = new QHBoxLayout(holder);
    holderLine->setContentsMargins(0, 0, 0, 0);
    holderLine->addWidget(panel);
    build(holder);
}

// Does not load, since it runs on each change of the field. Until the next load() the rows can lag
// behind the text.
void TransfersPage::setSearchText(const QString &text)
{
    m_search = text;
    filtersChanged();
}

// A search of only spaces is no filter, in line with fetchRows(), which trims the same way. The
// warehouse tests ask whether an id is set, not whether it is nonzero.
bool TransfersPage::hasFilters() const
{
    return !m_search.trimmed().isEmpty() || m_status || m_from || m_to;
}

// Must run after each change to a filter member, or the clear button would show the wrong state.
void TransfersPage::filtersChanged()
{
    m_clear->setVisible(hasFilters());
}

void TransfersPage::chooseStatus(std::optional<QString> status)
{
    // An empty status is stored as none, so neither hasFilters() nor the request takes it for a
    // filter.
    m_status = status && !status->isEmpty() ? status : std::nullopt;
    filtersChanged();
    load();
}

void TransfersPage::chooseSource(std::optional<qint64> id)
{
    // Set before load(), so that the request is built with the new source.
    m_from = id;
    filtersChanged();
    load();
}

void TransfersPage::chooseDestination(std::optional<qint64> id)
{
    m_to = id;
    filtersChanged();
    load();
}

// Resets all four members first and then loads once; going through the three choose methods would
// start three loads. It also drops the search text, which those methods leave alone.
void TransfersPage::clearFilters()
{
    m_search.clear();
    m_status.reset();
    m_from.reset();
    m_to.reset();
    filtersChanged();
    load();
}

// The flag stays up for the whole wait, so a second press while the dialog is open returns at once
// and no second dialog appears.
QCoro::Task<> TransfersPage::showFilterDialog()
{
    if (m_filterOpen) co_return;
    // Taken before the wait, while the page surely exists, so that it can tell afterwards whether
    // the page is still there.
    QPointer<TransfersPage> self(this);
    m_filterOpen = true;
    auto *close = new TilloraButton(QStringLiteral("Close"), {}, TilloraButtonVariant::outline);
    close->setObjectName(QStringLiteral("transferFiltersClose"));
    auto *apply = new TilloraButton(QStringLiteral("Apply"), {}, TilloraButtonVariant::primary,
                                    QStringLiteral("filter_alt"));
    apply->setObjectName(QStringLiteral("transferFiltersApply"));
    QCoro::Task<int> closing = awaitDialog(new TransferFiltersDialog(this, close, apply));
    co_await std::move(closing);
    // The page can be destroyed while the dialog is open. The coroutine then resumes with a
    // dangling `this`, so this check must come before any member is touched.
    if (!self) co_return;
    m_filterOpen = false;
}

QCoro::Task<> TransfersPage::create()
{
    // Does nothing without the right to transfer, nor while an earlier creation is still running,
    // so no second dialog is built.
    if (!canTransfer() || isCreating()) co_return;
    const NewDocumentButtons buttons = newDocumentButtons(QStringLiteral("Transfer"));
    QCoro::Task<> creating = createThrough<NewTransferPick>(
        new NewTransferDialog(this, warehouses(), buttons.cancel, buttons.create),
        QStringLiteral("transfer"),
        [](const NewTransferPick &pick) {
            // A note of only spaces is sent as none, and others lose their outer spaces: " ref 7 "
            // goes out as "ref 7".
            const QString note = pick.note.trimmed();
            return TransfersApi().createTransfer(note.isEmpty() ? std::nullopt
                                                                : std::optional<QString>(note),
                                                 pick.warehouseFrom, pick.warehouseTo);
        },
        [](const NewTransferPick &pick) {
            // Asks for drafts between the two picked warehouses and ignores the page's own
            // filters, which could otherwise leave the new draft out.
            return TransfersApi().listTransfers(std::nullopt, QStringLiteral("DRAFT"),
                                                pick.warehouseFrom, pick.warehouseTo);
        });
    co_await std::move(creating);
}

QCoro::Task<QList<QJsonObject>> TransfersPage::fetchWarehouses() const
{
    co_return co_await TransfersApi().listWarehousesAll();
}

QCoro::Task<QList<QJsonObject>> TransfersPage::fetchRows() const
{
    // Only the request gets the trimmed text; m_search keeps it as typed, so the filter dialog
    // reopens with what the user entered. A blank search goes as none, not as an empty string.
    const QString search = m_search.trimmed();
    co_return co_await TransfersApi().listTransfers(
        search.isEmpty() ? std::nullopt : std::optional<QString>(search), m_status, m_from, m_to);
}

QList<InventoryColumn> TransfersPage::columns() const
{
    using namespace stock_document_text;
    QList<InventoryColumn> out;
    InventoryColumn date{QStringLiteral("Date"), 2};
    // This column and the next split one created_at value into its day and its time of day.
    date.text = [](const QJsonObject &row, int) {
        return localDate(row.value(QStringLiteral("created_at")));
    };
    out << date;
    InventoryColumn time{QStringLiteral("Time"), 2};
    time.text = [](const QJsonObject &row, int) {
        return localTime12(row.value(QStringLiteral("created_at")));
    };
    out << time;
    InventoryColumn from{QStringLiteral("From Warehouse"), 3};
    // The name is looked up each time the text is asked for, not when the columns are built. The
    // lambda holds `this`, so the columns must not be used after the page is gone.
    from.text = [this](const QJsonObject &row, int) {
        return warehouseName(row.value(QStringLiteral("warehouse_from")));
    };
    out << from;
    InventoryColumn to{QStringLiteral("To Warehouse"), 3};
    to.text = [this](const QJsonObject &row, int) {
        return warehouseName(row.value(QStringLiteral("warehouse_to")));
    };
    out << to;
    out << statusColumn() << noteColumn(5);
    return out;
}

// Names both warehouses through the same lookup as the columns, so a card and a table row agree.
// Here created_at is shown whole instead of split in two.
InventoryCard TransfersPage::card(const QJsonObject &row) const
{
    return documentCard(
        row,
        warehouseName(row.value(QStringLiteral("warehouse_from"))) + QStringLiteral(" -> ") +
            warehouseName(row.value(QStringLiteral("warehouse_to"))),
        stock_document_text::localDateTime(row.value(QStringLiteral("created_at"))));
}

// The dialog gets the page's rights as they stand when it is made, with the page as its context.
StockDocumentDialog *TransfersPage::makeDialog(qint64 id)
{
    return new TransferDetailPage(this, id, canTransfer(), canViewCost());
}

} // namespace mirvanto
