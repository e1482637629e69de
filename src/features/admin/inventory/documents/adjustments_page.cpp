/*
 * Lists stock adjustments under an inline filter bar and creates new drafts through a dialog. The
 * filter fields are the state of the query: a choice in one of the selects, a submitted search or
 * Apply calls load(), and fetchRows() reads all three fields afresh. StockDocumentsPage drives the
 * rest and calls back here for warehouses, rows, columns, cards and the detail dialog. create()
 * hands a NewAdjustmentDialog and two API calls to the base's createThrough(), so the typed values
 * travel as one NewAdjustmentPick.
 */
#include "features/admin/inventory/documents/adjustments_page.h"

#include "features/admin/inventory/api/adjustments_api.h"
#include "features/admin/inventory/documents/adjustment_detail_page.h"
#include "features/admin/inventory/documents/new_document_dialog.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/inventory_dialog.h"
#include "features/admin/inventory/inventory_panel.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_time_field.h"

#include <QDateTime>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// The filter bar: search, warehouse, status and Apply, wrapping; below 760 px the first three
// take the whole width.
class AdjustmentFilters : public QWidget
{
public:
    AdjustmentFilters(QList<QWidget *> controls, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_controls(std::move(controls))
    {
        auto *flow = new TilloraFlowLayout(this, 12);
        for (QWidget *control : m_controls)
            flow->addWidget(control);
    }

    // The controls' widths follow the bar's, so they never hold it (and the page) wider than
    // the room it is given, e.g. once a scroll bar takes some.
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // At 759 px the first three controls each become 759 wide and so stack one per row; from
        // 760 on they are 300, 220 and 160.
        const bool narrow = event->size().width() < 760;
        const int widths[] = {300, 220, 160};
        // The fourth control, Apply, keeps its own width; the size check covers a bar made with
        // fewer controls.
        for (int i = 0; i < 3 && i < m_controls.size(); ++i)
            m_controls.at(i)->setFixedWidth(narrow ? event->size().width() : widths[i]);
    }

private:
    QList<QWidget *> m_controls;
};

// "New Adjustment": one warehouse (none chosen at first), the posting date and a reason.
class NewAdjustmentDialog : public NewDocumentDialog<NewAdjustmentPick>
{
public:
    // The two buttons are made by the caller and handed to the base; what this constructor adds is
    // switching Create on and off by whether a warehouse is chosen.
    NewAdjustmentDialog(QWidget *context, const QList<QJsonObject> &warehouses,
                        TilloraButton *cancel, TilloraButton *create)
        : NewDocumentDialog(context, QStringLiteral("New Adjustment"), QStringLiteral("edit_note"),
                            cancel, create)
    {
        setObjectName(QStringLiteral("newAdjustmentDialog"));
        auto *column = new QVBoxLayout(content());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_warehouse = new InventoryFilterSelect(QStringLiteral("Warehouse"),
                                                QStringLiteral("warehouse"), content());
        m_warehouse->setObjectName(QStringLiteral("newAdjustmentWarehouse"));
        m_warehouse->setItems(
            InventoryFilterSelect::warehouseItems(warehouses, QStringLiteral("Select warehouse")));
        column->addWidget(m_warehouse);
        m_date =
            new TilloraDateTimeField(QStringLiteral("Posting Date"), QStringLiteral("Select date"),
                                     QDateTime::currentDateTime(), content());
        m_date->setObjectName(QStringLiteral("newAdjustmentDate"));
        column->addWidget(m_date);
        TilloraTextField::Options note;
        note.label = QStringLiteral("Reason or reference (optional)");
        note.hint = QStringLiteral("Breakage, shrinkage or invoice");
        m_note = new TilloraTextField(note, content());
        m_note->setObjectName(QStringLiteral("newAdjustmentNote"));
        column->addWidget(m_note);
        // No warehouse is chosen at first, so pick() would be empty now and Create has to start
        // switched off.
        create->setEnabled(false);
        // Choosing the empty entry again turns Create off, as the state is taken from pick() and
        // not from the signal's value. With the button as context, the connection ends when the
        // button is destroyed.
        connect(m_warehouse, &InventoryFilterSelect::chosen, create,
                [this, create](const QVariant &) { create->setEnabled(pick().has_value()); });
    }

    // An invalid variant means no warehouse and gives nullopt, the sign that nothing can be
    // created yet. A cleared date falls back to the current moment; the note goes out as typed and
    // is trimmed in create().
    std::optional<NewAdjustmentPick> pick() const override
    {
        const QVariant id = m_warehouse->currentValue();
        if (!id.isValid()) return std::nullopt;
        return NewAdjustmentPick{id.toLongLong(),
                                 m_date->value().value_or(QDateTime::currentDateTime()),
                                 m_note->text()};
    }

protected:
    // Switches the three inputs together, so that none of them can be changed while the others are
    // locked; the buttons are not touched here.
    void setFieldsEnabled(bool enabled) override
    {
        m_warehouse->setEnabled(enabled);
        m_date->setEnabled(enabled);
        m_note->setEnabled(enabled);
    }

private:
    InventoryFilterSelect *m_warehouse = nullptr;
    TilloraDateTimeField *m_date = nullptr;
    TilloraTextField *m_note = nullptr;
};

StockDocumentsPage::Texts adjustmentsTexts()
{
    StockDocumentsPage::Texts texts;
    texts.objectName = QStringLiteral("adjustmentsPage");
    texts.title = QStringLiteral("Stock Adjustments");
    texts.subtitle = QStringLiteral("Review corrections before they are posted to inventory.");
    texts.loading = QStringLiteral("Loading adjustments...");
    texts.emptyTitle = QStringLiteral("No adjustments found");
    texts.emptyMessage =
        QStringLiteral("Create an adjustment when recorded stock needs correction.");
    texts.newLabel = QStringLiteral("New Adjustment");
    texts.newIcon = QStringLiteral("edit_note");
    return texts;
}

} // namespace

AdjustmentsPage::AdjustmentsPage(bool canAdjust, bool canViewCost, QWidget *parent)
    : StockDocumentsPage(canAdjust, canViewCost, adjustmentsTexts(), parent)
{
    TilloraTextField::Options search;
    search.label = QStringLiteral("Search");
    search.hint = QStringLiteral("Note, product or warehouse...");
    m_search = new TilloraTextField(search);
    m_search->setObjectName(QStringLiteral("adjustmentSearch"));
    // The text is not watched while it is typed: it takes effect when it is submitted, on Apply,
    // or when one of the selects changes.
    connect(m_search, &TilloraTextField::submitted, this, [this] { load(); });
    m_warehouse =
        new InventoryFilterSelect(QStringLiteral("Warehouse"), QStringLiteral("warehouse"));
    m_warehouse->setObjectName(QStringLiteral("adjustmentWarehouseFilter"));
    // No warehouses are known yet; warehousesChanged() fills the list in.
    m_warehouse->setItems(InventoryFilterSelect::warehouseItems({}));
    connect(m_warehouse, &InventoryFilterSelect::chosen, this, [this] { load(); });
    m_status = new InventoryFilterSelect(QStringLiteral("Status"), QStringLiteral("flag"));
    m_status->setObjectName(QStringLiteral("adjustmentStatusFilter"));
    // "All Statuses" carries an invalid QVariant, which fetchRows() turns into no status filter.
    // The other two values are sent to the server as they stand.
    m_status->setItems({{QStringLiteral("All Statuses"), QVariant()},
                        {QStringLiteral("Draft"), QStringLiteral("DRAFT")},
                        {QStringLiteral("Approved"), QStringLiteral("APPROVED")}});
    connect(m_status, &InventoryFilterSelect::chosen, this, [this] { load(); });
    auto *apply = new TilloraButton(
        QStringLiteral("Apply"), [this] { load(); }, TilloraButtonVariant::primary,
        QStringLiteral("filter_alt"));
    apply->setObjectName(QStringLiteral("adjustmentFiltersApply"));
    auto *bar = new AdjustmentFilters({m_search, m_warehouse, m_status, apply});
    auto *panel = new InventoryPanel(bar, QMargins(12, 12, 12, 12));
    // The fields are made first and build() comes last, because fetchRows() and
    // warehousesChanged() use them without a null check.
    build(panel, true);
}

void AdjustmentsPage::warehousesChanged()
{
    // The current choice is handed over along with the new entries, so that a filter chosen
    // earlier can be kept.
    m_warehouse->setItems(InventoryFilterSelect::warehouseItems(warehouses()),
                          m_warehouse->currentValue());
}

QCoro::Task<> AdjustmentsPage::create()
{
    // Without the right, or with a creation already under way, no dialog is opened.
    if (!canAdjust() || isCreating()) co_return;
    const NewDocumentButtons buttons = newDocumentButtons(QStringLiteral("Adjustment"));
    // The first callback sends the draft for what was picked. The second lists the draft
    // adjustments of the same warehouse, with no search text.
    QCoro::Task<> creating = createThrough<NewAdjustmentPick>(
        new NewAdjustmentDialog(this, warehouses(), buttons.cancel, buttons.create),
        QStringLiteral("adjustment"),
        [](const NewAdjustmentPick &pick) {
            // Blank text, such as three spaces, becomes nullopt instead of an empty note.
            const QString note = pick.note.trimmed();
            return AdjustmentsApi().createAdjustment(
                pick.effectiveDate.date(),
                note.isEmpty() ? std::nullopt : std::optional<QString>(note), pick.warehouseId);
        },
        [](const NewAdjustmentPick &pick) {
            return AdjustmentsApi().listAdjustments(std::nullopt, QStringLiteral("DRAFT"),
                                                    pick.warehouseId);
        });
    co_await std::move(creating);
}

QCoro::Task<QList<QJsonObject>> AdjustmentsPage::fetchWarehouses() const
{
    co_return co_await AdjustmentsApi().listWarehouses();
}

QCoro::Task<QList<QJsonObject>> AdjustmentsPage::fetchRows() const
{
    // All three filters are read before the await, so one request holds values from the same
    // moment. With " box " typed, no warehouse and "Draft" chosen, the call gets "box", "DRAFT"
    // and nullopt.
    const QString search = m_search->text().trimmed();
    const QVariant warehouse = m_warehouse->currentValue();
    const QVariant status = m_status->currentValue();
    co_return co_await AdjustmentsApi().listAdjustments(
        search.isEmpty() ? std::nullopt : std::optional<QString>(search),
        status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt,
        warehouse.isValid() ? std::optional<qint64>(warehouse.toLongLong()) : std::nullopt);
}

QList<InventoryColumn> AdjustmentsPage::columns() const
{
    using namespace stock_document_text;
    QList<InventoryColumn> out;
    InventoryColumn posting{QStringLiteral("Posting Date"), 2};
    posting.text = [](const QJsonObject &row, int) {
        // A value that gives no day shows as a dash.
        const auto day = dayOf(row.value(QStringLiteral("effective_date")));
        return day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("-");
    };
    out << posting;
    InventoryColumn created{QStringLiteral("Created"), 3};
    created.text = [](const QJsonObject &row, int) {
        return localDateTime(row.value(QStringLiteral("created_at")));
    };
    out << created;
    InventoryColumn warehouse{QStringLiteral("Warehouse"), 3};
    warehouse.maxWidth = 180;
    // Captures the page for its warehouse names, so the column must not be used after the page is
    // gone.
    warehouse.text = [this](const QJsonObject &row, int) {
        return warehouseName(row.value(QStringLiteral("warehouse")));
    };
    out << warehouse;
    out << statusColumn();
    InventoryColumn items{QStringLiteral("Items"), 1};
    items.numeric = true;
    items.text = [](const QJsonObject &row, int) { return QString::number(itemsCount(row)); };
    out << items;
    InventoryColumn note = noteColumn(4);
    note.maxWidth = 280;
    out << note;
    return out;
}

InventoryCard AdjustmentsPage::card(const QJsonObject &row) const
{
    using namespace stock_document_text;
    const auto day = dayOf(row.value(QStringLiteral("effective_date")));
    // A row with three lines and no readable day gives "Posting - | 3 items".
    return documentCard(
        row, warehouseName(row.value(QStringLiteral("warehouse"))),
        QStringLiteral("Posting ") +
            (day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("-")) +
            QStringLiteral(" | ") + QString::number(itemsCount(row)) + QStringLiteral(" items"));
}

StockDocumentDialog *AdjustmentsPage::makeDialog(qint64 id)
{
    return new AdjustmentDetailPage(this, id, canAdjust(), canViewCost());
}

} // namespace mirvanto
