// The product mode of the service expense editor: the create panel, the document of the usage's
// lines and its actions.

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_ui.h"
#include "features/admin/services/services_usage_line_dialog.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/product_picker.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace services_usage_rules;

namespace {

// A captioned field of the create panel: it asks for its width and takes less in a window
// narrower than that, never less than 160 px.
class FieldBox : public QWidget
{
public:
    FieldBox(int width, QWidget *parent)
        : QWidget(parent)
        , m_width(width)
    {
        // The lower bound is the smaller of the two values. A 280 px field may shrink to 160,
        // while the 120 px box of the Create button gets 120 as both minimum and maximum and so
        // keeps a fixed width.
        setMinimumWidth(std::min(width, 160));
        setMaximumWidth(width);
    }
    // Only the width is overridden. The height still comes from the layout inside, so a caption or
    // a taller field makes the box grow.
    QSize sizeHint() const override { return {m_width, QWidget::sizeHint().height()}; }

private:
    int m_width;
};

// An invalid date-time gives an empty string here, not an error.
QString dayText(const QDateTime &at)
{
    return at.toString(QStringLiteral("dd MMM yyyy"));
}

// Builds one "caption value" pair as a single rich text label, so the two parts can differ in
// colour and size without a layout of their own.
QLabel *headerEntry(const QString &label, const QString &value, const QColor &valueColor,
                    int maxWidth, QWidget *parent)
{
    auto *entry = new QLabel(parent);
    entry->setTextFormat(Qt::RichText);
    // An invalid QColor, which is what {} passes, stands for the default text colour.
    const QColor valueText =
        valueColor.isValid() ? valueColor : OperationsThemeColors::operationsText();
    // Both texts are escaped because names come from data and would otherwise be read as markup.
    // The four values go into one arg() call, which replaces all markers in a single pass, so a
    // "%1" inside a store name stays as it is.
    entry->setText(QStringLiteral("<span style=\"color:%1\">%2 </span>"
                                  "<span style=\"color:%3; font-size:15px; font-weight:600\">"
                                  "%4</span>")
                       .arg(OperationsThemeColors::operationsMuted().name(), label.toHtmlEscaped(),
                            valueText.name(), value.toHtmlEscaped()));
    entry->setMaximumWidth(maxWidth);
    entry->setToolTip(value);
    return entry;
}

} // namespace

// ---- the view ---------------------------------------------------------------------------

void ServicesTabExpenseNew::buildProductsView()
{
    // Installs the layout on this widget and creates the members that the refresh methods write
    // to, so it has to run before them and only once per instance.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_productStack = new QStackedWidget(this);
    outer->addWidget(m_productStack);

    auto *scroll = new QScrollArea(m_productStack);
    // The page follows the width of the viewport, which lets the flow layout below wrap its fields
    // instead of forcing a horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(page);
    // This has to be the first page added: refreshProducts() finds the create page as widget(0).
    m_productStack->addWidget(scroll);

    auto *panel = services_ui::box(QStringLiteral("productExpenseCreatePanel"), 12,
                                   module_kit::surface, {}, page);
    m_createPanel = panel;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *iconBox = services_ui::box(
        QStringLiteral("productExpenseIcon"), 8,
        services_ui::withAlpha(ThemeController::palette().primary, 0.12), {}, panel);
    iconBox->setFixedSize(38, 38);
    auto *iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(new TilloraIcon(QStringLiteral("inventory_2"), 20, true, iconBox), 0,
                          Qt::AlignCenter);
    header->addWidget(iconBox);
    header->addWidget(services_ui::label(QStringLiteral("Product Expense"), 16, 700, {}, panel));
    header->addStretch(1);
    column->addLayout(header);

    auto *fields = new QWidget(panel);
    auto *flow = new TilloraFlowLayout(fields, 12);
    // Wraps a field in a FieldBox with its caption above. An empty caption adds no label at all,
    // as for the Create button.
    const auto labelled = [fields](const QString &caption, QWidget *field, int width) {
        auto *box = new FieldBox(width, fields);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        if (!caption.isEmpty())
            v->addWidget(services_ui::label(caption, 12, 600, module_kit::muted, box));
        // The fields are created without a parent, so this is where the box takes ownership and
        // they get deleted together with the panel.
        field->setParent(box);
        v->addWidget(field);
        return box;
    };

    m_category = categoryBox(QStringLiteral("productExpenseCategory"), nullptr);
    // The star that marks the category as required depends on expenseContext; the store caption
    // carries it in both cases. Only the caption changes here.
    flow->addWidget(labelled(m_o.expenseContext ? QStringLiteral("Expense Category *")
                                                : QStringLiteral("Expense Category"),
                             m_category, 280));

    m_store = new QComboBox;
    m_store->setObjectName(QStringLiteral("productExpenseStore"));
    m_store->setMinimumHeight(38);
    // activated fires on a choice by the user, not on setCurrentIndex(). The index is used
    // directly on m_warehouses, which works because refreshCreatePanel() adds the entries in the
    // same order. An extra entry for a store outside the list sits one past the end, so the range
    // check ignores it and the selection stays as it was.
    connect(m_store, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_updatingStores || index < 0 || index >= m_warehouses.size()) return;
        m_selectedWarehouse = m_warehouses.at(index);
    });
    flow->addWidget(labelled(QStringLiteral("Store *"), m_store, 280));

    TilloraTextField::Options dateOptions;
    // The date can't be typed. A tap opens the picker, and the text is written from m_performedAt
    // in refreshCreatePanel().
    dateOptions.readOnly = true;
    m_dateField = new TilloraTextField(dateOptions);
    m_dateField->setObjectName(QStringLiteral("productExpenseDate"));
    connect(m_dateField, &TilloraTextField::tapped, this, [this] { pickUsageDate(); });
    flow->addWidget(labelled(QStringLiteral("Date"), m_dateField, 180));

    TilloraTextField::Options noteOptions;
    noteOptions.minLines = 1;
    noteOptions.maxLines = 2;
    m_noteField = new TilloraTextField(noteOptions);
    m_noteField->setObjectName(QStringLiteral("productExpenseNote"));
    // The note is filled in once, here. refreshCreatePanel() changes only its read-only state, so
    // text being typed survives a refresh.
    m_noteField->setText(m_usageNote);
    flow->addWidget(labelled(QStringLiteral("Note"), m_noteField, 360));

    // This first handler is replaced on each refreshCreatePanel(), which takes it away while the
    // panel is disabled.
    m_create = new TilloraButton(
        QStringLiteral("Create"), [this] { createProductUsage(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"));
    m_create->setObjectName(QStringLiteral("productExpenseCreate"));
    m_create->setButtonHeight(40);
    flow->addWidget(labelled(QString(), m_create, 120));
    column->addWidget(fields);

    m_noStores = services_ui::label(QStringLiteral("No active stores found."), 13, 500,
                                    module_kit::muted, panel);
    m_noStores->setObjectName(QStringLiteral("productExpenseNoStores"));
    column->addWidget(m_noStores);
    m_storesFailure =
        new TilloraLoadFailurePanel(QStringLiteral("Stores could not be loaded"), 120, panel);
    m_storesFailure->setObjectName(QStringLiteral("productExpenseStoresFailure"));
    m_storesFailure->setOnRetry([this] { loadWarehouses(); });
    column->addWidget(m_storesFailure);
    pageColumn->addWidget(panel);
    // The stretch takes the spare height, so the panel stays at the top of the page.
    pageColumn->addStretch(1);

    m_document = new TilloraDocumentEditor(m_productStack);
    m_document->setObjectName(QStringLiteral("productExpenseDocument"));
    m_productStack->addWidget(m_document);
    // The refreshes come last because refreshProducts() goes straight on to write to the store,
    // date, note and button widgets made above.
    refreshCategories();
    refreshProducts();
}

// Picks the page from m_currentUsage alone: without a usage the create panel shows, with one its
// document. Only the page being shown is refreshed.
void ServicesTabExpenseNew::refreshProducts()
{
    // The stack exists only after buildProductsView(), so an earlier call does nothing.
    if (!m_productStack) return;
    if (!m_currentUsage) {
        m_productStack->setCurrentWidget(m_productStack->widget(0));
        refreshCreatePanel();
    } else {
        m_productStack->setCurrentWidget(m_document);
        refreshDocument();
    }
}

// Brings the create panel in line with the current state. The store list is rebuilt from scratch
// each time and the selection is restored by id, since positions may have changed.
void ServicesTabExpenseNew::refreshCreatePanel()
{
    const bool enabled = !isReadOnly() && !m_saving;
    // While this flag is set the handler of the store box returns at once, so refilling the list
    // can't change m_selectedWarehouse.
    m_updatingStores = true;
    m_store->clear();
    // If nothing matches, -1 leaves the box without a current entry.
    int selected = -1;
    // Going through QVariant makes a numeric id and a text id comparable: 7 and "7" both become
    // "7".
    const QString selectedId =
        m_selectedWarehouse
            ? m_selectedWarehouse->value(QStringLiteral("id")).toVariant().toString()
            : QString();
    for (const QJsonObject &w : m_warehouses) {
        m_store->addItem(w.value(QStringLiteral("name")).toString());
        // The empty check keeps a selected store without an id from matching a listed store that
        // also lacks one. If an id occurs twice, the later entry wins.
        if (!selectedId.isEmpty() &&
            w.value(QStringLiteral("id")).toVariant().toString() == selectedId)
            selected = m_store->count() - 1;
    }
    // A selected store that is not in the list, for example because the list is still empty, is
    // added at the end so that its name stays visible. With three stores loaded it gets index 3,
    // which the handler rejects as out of range.
    if (selected < 0 && m_selectedWarehouse) {
        m_store->addItem(m_selectedWarehouse->value(QStringLiteral("name")).toString());
        selected = m_store->count() - 1;
    }
    m_store->setCurrentIndex(selected);
    m_updatingStores = false;
    m_store->setEnabled(enabled);
    m_dateField->setText(dayText(m_performedAt));
    m_noteField->setReadOnly(!enabled);
    m_create->setLoading(m_saving);
    // An empty function removes the action, so a press can't start a second create while one is
    // being saved.
    m_create->setOnPressed(enabled ? std::function<void()>([this] { createProductUsage(); })
                                   : std::function<void()>());
    const bool storesFailed = !m_warehousesError.isEmpty();
    // An empty list counts as "no stores" only once loading has ended without an error. A failure
    // shows the retry panel instead, so the two messages never appear together.
    m_noStores->setVisible(m_warehouses.isEmpty() && !storesFailed && !m_warehousesLoading);
    m_storesFailure->setMessage(m_warehousesError);
    m_storesFailure->setVisible(storesFailed);
    if (m_category) m_category->setEnabled(enabled);
}

// Returns a new widget without a parent on each call; the caller has to hand it on to an owner, as
// refreshDocument() does through the inputs.
QWidget *ServicesTabExpenseNew::documentHeaderInfo() const
{
    auto *info = new QWidget;
    info->setObjectName(QStringLiteral("productExpenseHeaderInfo"));
    auto *flow = new TilloraFlowLayout(info, 16);
    const QString store =
        m_selectedWarehouse ? m_selectedWarehouse->value(QStringLiteral("name")).toString() : "";
    // Trimmed first, so a name made only of spaces also shows as "-".
    const QString category = categoryName(m_selectedCategoryId).trimmed();
    flow->addWidget(
        headerEntry(QStringLiteral("Store"), store.isEmpty() ? "-" : store, {}, 260, info));
    flow->addWidget(headerEntry(QStringLiteral("Category"), category.isEmpty() ? "-" : category, {},
                                190, info));
    flow->addWidget(headerEntry(QStringLiteral("Date"), dayText(m_performedAt), {}, 150, info));
    flow->addWidget(headerEntry(
        QStringLiteral("Status"), usageStatusText(),
        isApproved() ? theme_role::success() : ThemeController::palette().primary, 130, info));
    return info;
}

// Turns the usage rows into display lines in the same order. The lines are copies: edits go back
// through the row key, not through these values.
QList<TilloraDocumentLine> ServicesTabExpenseNew::documentLines() const
{
    QList<TilloraDocumentLine> lines;
    for (const auto &row : m_usageRows) {
        TilloraDocumentLine line;
        // The key is what the line callbacks in refreshDocument() use to find the row again, so it
        // must identify one row.
        line.source = row->key;
        const QString name =
            row->product ? row->product->value(QStringLiteral("name")).toString() : QString();
        // The placeholder is for a row without a product. A product that has no name gives an
        // empty text instead.
        line.name = row->product ? name : QStringLiteral("Product");
        // Only parts with text are joined, so a missing service or SKU leaves no stray separator.
        // With both, the result reads like "Service Used: Repair  |  AB-1".
        QStringList parts;
        const QString service =
            row->service ? row->service->value(QStringLiteral("name")).toString().trimmed() : "";
        if (!service.isEmpty()) parts << QStringLiteral("Service Used: ") + service;
        const QString sku =
            row->product ? row->product->value(QStringLiteral("sku")).toString().trimmed() : "";
        if (!sku.isEmpty()) parts << sku;
        line.subtitle = parts.join(QStringLiteral("  |  "));
        // The code is normalised before it is used for conversion and display: " eur " becomes
        // "EUR", and a blank one falls back to the base currency.
        QString code = row->currency.trimmed().toUpper();
        if (code.isEmpty()) code = m_baseCurrency;
        line.currency = code;
        line.quantityText = quantityText(rowQty(*row));
        line.unitText = unitLabel(row->product);
        const Decimal unit = rowUnit(*row);
        // The total is converted from its own base amount, not multiplied up from the unit price
        // shown on the line.
        const Decimal total = rowTotal(*row);
        // Unit costs are in the base; without the rates a line shows them under its own code.
        line.unitPriceText =
            services_expense_rules::moneyText(baseToNative(unit, code).value_or(unit), code);
        line.totalText =
            services_expense_rules::moneyText(baseToNative(total, code).value_or(total), code);
        lines << line;
    }
    return lines;
}

// Builds the three side sections in display order: details, summary and currency. Their widgets
// are new on each call and no pointer to them is kept, so they are never updated in place; a
// change shows only after another refreshDocument().
QList<TilloraDocumentSideSection> ServicesTabExpenseNew::documentSideSections() const
{
    QList<TilloraDocumentSideSection> sections;
    // The id is optional. The title is "Expense #42" when there is one and plain "Expense"
    // otherwise.
    const auto id = currentUsageId();
    const QString store =
        m_selectedWarehouse ? m_selectedWarehouse->value(QStringLiteral("name")).toString() : "";
    const QColor statusColour =
        isApproved() ? theme_role::success() : ThemeController::palette().primary;
    // One scale goes to both label and value, which is how the currency section gets smaller text
    // than the details. Without a colour the value is left unset for the list to decide.
    const auto detail = [](const QString &label, const QString &value, double scale,
                           std::optional<QColor> colour = std::nullopt) {
        TilloraDocumentDetail d;
        d.label = label;
        d.value = value;
        d.valueColor = colour;
        d.uniformSize = false;
        d.labelScale = scale;
        d.valueScale = scale;
        d.dividerAfter = true;
        return d;
    };
    auto *details = new TilloraDocumentDetailsList(
        {detail(QStringLiteral("Status"), usageStatusText(), 1.0, statusColour),
         detail(QStringLiteral("Date"), dayText(m_performedAt), 1.0),
         detail(QStringLiteral("Store"), store.isEmpty() ? QStringLiteral("-") : store, 1.0)});
    details->setObjectName(QStringLiteral("productExpenseDetails"));
    sections << TilloraDocumentSideSection{id ? QStringLiteral("Expense #%1").arg(*id)
                                              : QStringLiteral("Expense"),
                                           QStringLiteral("receipt_long"), details};

    // Summary: the base total, up to three other currencies, saved and pending counts.
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("productExpenseSummary"));
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The total is taken once in the base currency, and the other amounts below are all converted
    // from it.
    const Decimal total = usageTotal();
    auto *totalLabel = services_ui::label(baseMoneyText(total), 16, 700,
                                          ThemeController::palette().primary, summary);
    totalLabel->setObjectName(QStringLiteral("productExpenseTotal"));
    column->addWidget(totalLabel);
    // Counts only the amounts really shown. A currency without a rate is skipped and does not use
    // up a place: with base USD, then EUR, GBP, JPY and CHF enabled and no rate for EUR, the lines
    // are GBP, JPY and CHF.
    int shown = 0;
    for (const QString &code : m_enabledCurrencies) {
        if (code == m_baseCurrency || shown >= 3) continue;
        const auto native = baseToNative(total, code);
        if (!native) continue;
        ++shown;
        column->addWidget(services_ui::label(services_expense_rules::moneyText(*native, code), 12,
                                             400, module_kit::muted, summary));
    }
    auto *metrics = new QHBoxLayout;
    metrics->setContentsMargins(0, 6, 0, 0);
    metrics->setSpacing(28);
    const auto metric = [summary](const QString &caption, int value, const QColor &colour,
                                  const QString &name) {
        auto *box = new QWidget(summary);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(services_ui::label(caption, 10, 500, module_kit::muted, box));
        auto *number = services_ui::label(QString::number(value), 14, 700, colour, box);
        number->setObjectName(name);
        v->addWidget(number);
        return box;
    };
    metrics->addWidget(
        metric(QStringLiteral("Saved"), savedCount(), {}, QStringLiteral("productExpenseSaved")));
    // The pending count turns to the danger colour as soon as a row is invalid; otherwise the
    // invalid QColor is passed, as for the saved count.
    metrics->addWidget(metric(QStringLiteral("Pending"), pendingCount(),
                              hasInvalidRows() ? theme_role::danger() : QColor(),
                              QStringLiteral("productExpensePending")));
    metrics->addStretch(1);
    column->addLayout(metrics);
    sections << TilloraDocumentSideSection{QStringLiteral("Summary"), QStringLiteral("summarize"),
                                           summary};

    // Unlike the summary, this list has no limit of three, and a currency without a rate stays
    // visible as "Not available".
    QList<TilloraDocumentDetail> fx;
    fx << detail(QStringLiteral("Enabled"), m_enabledCurrencies.join(QStringLiteral(", ")), 0.88);
    for (const QString &code : m_enabledCurrencies) {
        if (code == m_baseCurrency) continue;
        const auto rate = knownRate(code);
        // The rate is shown by converting one unit of the base. With base USD and 0.9 EUR to the
        // dollar, the value is "1 USD = " followed by 0.9 formatted as EUR.
        fx << detail(
            QStringLiteral("FX ") + code,
            rate ? QStringLiteral("1 %1 = ").arg(m_baseCurrency) +
                       services_expense_rules::moneyText(rate->fromBase(Decimal::fromInt(1)), code)
                 : QStringLiteral("Not available"),
            0.86);
    }
    auto *rates = new TilloraDocumentDetailsList(fx);
    rates->setObjectName(QStringLiteral("productExpenseRates"));
    sections << TilloraDocumentSideSection{QStringLiteral("Currency"),
                                           QStringLiteral("currency_exchange"), rates};
    return sections;
}

// Rebuilds the complete input of the document editor from the current state, handlers included.
// What the user may do is mostly expressed by which handlers are set, so this has to run again
// after saving starts or ends and after approval.
void ServicesTabExpenseNew::refreshDocument()
{
    if (!m_document) return;
    const bool approved = isApproved();
    // Saving is kept apart from the right to edit: the handlers below need both, while the busy
    // state is also passed to the editor on its own.
    const bool editable = canEditProductUsage() && !approved;
    const bool busy = m_saving;
    // The handlers are stored in the editor and may run later. The QPointer becomes null when this
    // widget is destroyed, and each handler checks it before use.
    QPointer self(this);
    TilloraDocumentEditorInputs in;
    in.kind = TilloraDocumentKind::salesInvoice;
    in.status = documentStatus(usageStatusText());
    in.lines = documentLines();
    in.sideSections = documentSideSections();
    in.itemsHeaderInfo = documentHeaderInfo();
    // The hint belongs to the draft state only; in other states the footer stays unset.
    if (usageStatusText() == QStringLiteral("DRAFT")) {
        auto *hint = services_ui::label(QStringLiteral("Items auto-save after adding or editing."),
                                        12, 400, module_kit::muted);
        hint->setAlignment(Qt::AlignRight);
        hint->setObjectName(QStringLiteral("productExpenseAutoSave"));
        in.itemsFooter = hint;
    }
    if (editable && !busy)
        in.onAddItem = [self] {
            if (self) self->pickProductIntoRow(nullptr, true);
        };
    in.addItemLabel = m_o.requiresServiceItem ? QStringLiteral("Add Product / Service")
                                              : QStringLiteral("Add Product");
    // This handler is set in every state, so it checks the permission, saving and approval itself
    // at the moment of the call rather than relying on the values from the last refresh.
    in.onEditLine = [self](const TilloraDocumentLine &line) {
        if (!self || !self->canEditProductUsage() || self->m_saving || self->isApproved()) return;
        for (const auto &row : self->m_usageRows)
            if (row->key == line.source.toInt()) {
                // The row is looked up by key, since its position may have changed; if it is gone,
                // nothing happens. Returning right after the call means the loop does not step on
                // through the list once the dialog has been opened.
                self->openUsageLineDialog(row, false);
                return;
            }
    };
    // Removing a line or changing its currency waits while rows are being posted.
    if (editable && !busy) {
        // Only the key is passed on, so the handler holds no reference to a row that may be gone
        // by then.
        in.onRemoveLine = [self](const TilloraDocumentLine &line) {
            if (self) self->confirmDeleteUsageLine(line.source.toInt());
        };
        in.onChangeLineCurrency = [self](const TilloraDocumentLine &line, const QString &code) {
            if (self) self->changeProductUsageLineCurrency(line.source.toInt(), code);
        };
    }
    in.lineCurrencyOptions = m_enabledCurrencies;
    in.emptyItemsText = QStringLiteral("No items added yet.");
    // Saving is not part of this condition; it is reported through busy, so a running save does
    // not present the document as read-only.
    in.readOnly = approved || !m_o.access.canCreateUsage();
    in.busy = busy;
    in.addItemInHeader = true;
    in.stripedRows = true;
    in.allowCompactLayout = false;
    in.cardMobileLines = true;
    in.invoiceConcept = false;
    in.showFooterAddItem = true;
    in.wideFooterAddButton = false;
    in.compactFooter = false;

    // Back is shown in every state but has no handler while saving, so the editor can't be left
    // through it in the middle of a post.
    TilloraDocumentAction back;
    back.label = QStringLiteral("Back");
    back.icon = QStringLiteral("arrow_back");
    back.variant = TilloraButtonVariant::outline;
    back.objectName = QStringLiteral("productExpenseBack");
    if (!busy)
        back.onPressed = [self] {
            if (self) self->leaveProductUsageEditor();
        };
    in.footerActions << back;
    // An approved usage has no Approve action at all. Before that the button is always present,
    // with a handler only when canApproveProductUsage() agrees, and it shows as loading during a
    // save.
    if (!approved) {
        TilloraDocumentAction approve;
        approve.label = QStringLiteral("Approve");
        approve.icon = QStringLiteral("verified");
        approve.variant = TilloraButtonVariant::primary;
        approve.loading = busy;
        approve.objectName = QStringLiteral("productExpenseApprove");
        if (canApproveProductUsage())
            approve.onPressed = [self] {
                if (self) self->approveProductUsage();
            };
        in.footerActions << approve;
    }
    // The inputs are moved out, so everything has to be set before this line and nothing may be
    // read from them after it.
    m_document->setInputs(std::move(in));
}

} // namespace mirvanto
