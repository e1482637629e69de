// The purchase editor's view: the lines and totals it shows, the side panels, the items header
// and footer, the footer actions, and the editor's page as the window's width bands choose.

#include "features/admin/purchases/purchase_invoice_create_screen.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/document_editor/document_details_sheet.h"
#include "shared/widgets/document_editor/tillora_document_details_list.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"
#include "shared/widgets/document_editor/tillora_document_notes_panel.h"
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

namespace mirvanto {

using namespace purchase_amounts;

namespace {

// Lower bounds, in window pixels, of the layout bands. From 1440 up the side sections sit in the
// page and the footer uses its wide set of actions; from 1000 up the items header carries the
// captioned info row; from 720 up the editor shows its own add button. resizeEvent and
// refreshEditor must test the same constants, or a resize could cross a threshold without a
// rebuild.
constexpr int kWideFooter = 1440;
constexpr int kInfoRow = 1000;
constexpr int kTableAdd = 720;

// The colour is handed over as a function that reads the module palette, not as a colour value,
// unlike the fixed role that captioned can set.
TilloraLabel *caption(const QString &text, QWidget *parent)
{
    return new TilloraLabel(
        text, AppTextStyles::caption(), [] { return module_kit::muted(); }, parent);
}

TilloraLabel *strong(const QString &text, QWidget *parent)
{
    return new TilloraLabel(
        text, AppTextStyles::body().withWeight(600), [] { return module_kit::text(); }, parent);
}

// A muted caption over one line of a semi-bold value, at most `maxWidth` wide.
QWidget *captioned(const QString &label, const QString &value, int maxWidth, QWidget *parent,
                   std::optional<QColor> color = std::nullopt)
{
    auto *box = new QWidget(parent);
    box->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(caption(label, box));
    auto *v = strong(value, box);
    // Replaces the default text colour with a fixed one, so the colour is the one the caller read
    // when the row was built.
    if (color) v->setColorRole(TilloraLabel::fixed(*color));
    v->setMaximumWidth(maxWidth);
    // One line, cut with an ellipsis: a long supplier name never widens the row.
    v->setMaxLines(1);
    // A small minimum lets the layout squeeze the value when space is short; the tooltip still
    // holds the full text.
    v->setMinimumWidth(24);
    v->setToolTip(value);
    column->addWidget(v);
    return box;
}

} // namespace

// ---- The view
// ------------------------------------------------------------------------------------

int PurchaseInvoiceCreateScreen::screenWidth() const
{
    // Layout bands follow the top-level window, not this widget, so anything beside the screen
    // inside the window does not shift the thresholds.
    const QWidget *w = window();
    return w ? w->width() : width();
}

// Rebuilds the editor only when the window moves into another band, because refreshEditor creates
// new widgets and actions each time. Going from 1100 to 1300 stays in band 2 and costs nothing;
// reaching 1440 gives band 3 and a rebuild.
void PurchaseInvoiceCreateScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = screenWidth();
    const int band = w >= kWideFooter ? 3 : w >= kInfoRow ? 2 : w >= kTableAdd ? 1 : 0;
    if (band != m_lastWidthBand) {
        // The band is stored even if refreshEditor then returns early because another page is
        // showing. Nothing is lost by that, since refresh reads the width afresh when it brings
        // the editor page up.
        m_lastWidthBand = band;
        refreshEditor();
    }
}

// Joins the non-blank facts about a line into one string, for example "UOM Box  |  Batch B7  |
// Pending". A fixed asset shows its category, useful life and availability date, and leaves out
// unit, batch and expiry. With no facts at all the result is empty.
QString PurchaseInvoiceCreateScreen::lineSubtitle(const PurchaseDraftLine &line) const
{
    QStringList parts;
    if (line.isFixedAsset()) {
        parts << QStringLiteral("Fixed asset");
        if (!line.assetCategoryName.trimmed().isEmpty()) parts << line.assetCategoryName.trimmed();
        // An unset life counts as 0 here, which also guarantees that the optional holds a value
        // when the next line dereferences it.
        if (line.assetUsefulLifeMonths.value_or(0) > 0)
            parts << QString::number(*line.assetUsefulLifeMonths) + QStringLiteral(" months");
        if (!line.assetAvailableForUseDate.trimmed().isEmpty())
            parts << QStringLiteral("Available ") + line.assetAvailableForUseDate.trimmed();
    } else {
        if (!line.unitDisplay().trimmed().isEmpty())
            parts << QStringLiteral("UOM ") + line.unitDisplay().trimmed();
        if (!line.batchText.trimmed().isEmpty())
            parts << QStringLiteral("Batch ") + line.batchText.trimmed();
        if (!line.expiryText.trimmed().isEmpty())
            parts << QStringLiteral("Expiry ") + line.expiryText.trimmed();
    }
    if (line.isPending()) parts << QStringLiteral("Pending");
    return parts.join(QStringLiteral("  |  "));
}

// Turns the draft lines into display rows with every amount already formatted, so the editor needs
// no currency logic of its own.
QList<TilloraDocumentLine> PurchaseInvoiceCreateScreen::documentLines() const
{
    QList<TilloraDocumentLine> out;
    int index = 0;
    for (const PurchaseDraftLine *line : allLines()) {
        TilloraDocumentLine d;
        // The position in allLines() is the row's identity. The edit, remove and currency
        // callbacks in refreshEditor read it back with toInt(), so allLines() must keep its order
        // between building the rows and handling a click.
        d.source = index++;
        d.name = line->name;
        d.subtitle = lineSubtitle(*line);
        d.currency = line->currency;
        d.quantityText = line->qty().groupedUpTo(4);
        d.unitText = line->isFixedAsset() ? QStringLiteral("asset") : line->unitDisplay();
        d.unitPriceText = m_currencies.moneyText(line->unitCost(), line->currency);
        d.totalText = m_currencies.moneyText(line->lineAmount(), line->currency);
        out << d;
    }
    return out;
}

// Builds the totals as label and value pairs in a fixed order: one "Total" row per currency in
// use, Subtotal, then for invoices Amount Paid and Balance, and last the FX rates. sideSections
// picks its styling and dividers by matching these label texts and this order, so change both
// together.
QList<QPair<QString, QString>> PurchaseInvoiceCreateScreen::totalRows() const
{
    QList<QPair<QString, QString>> rows;
    const QList<const PurchaseDraftLine *> lines = allLines();
    // Collects the currencies that at least one line uses, in the order lineCurrencyOptions gives
    // and without repeats. Currencies that are merely on offer get no row.
    QStringList inUse;
    for (const QString &c : m_currencies.lineCurrencyOptions(lines))
        for (const PurchaseDraftLine *l : lines)
            if (m_currencies.normalize(l->currency) == c && !inUse.contains(c)) inUse << c;
    // Sums each currency in its own money, without conversion. EUR lines of 5 and 7 give one
    // "Total EUR" row of 12, whatever the other lines use.
    for (const QString &c : inUse) {
        Decimal sum;
        for (const PurchaseDraftLine *l : lines)
            if (m_currencies.normalize(l->currency) == c) sum += l->lineAmount();
        rows << qMakePair(QStringLiteral("Total ") + c, m_currencies.moneyText(sum, c));
    }
    const Decimal total = invoiceTotalUsd();
    rows << qMakePair(QStringLiteral("Subtotal"),
                      m_currencies.moneyText(total, m_currencies.baseCurrency));
    if (!isOrder()) {
        // Without a loaded purchase nothing counts as paid, so the balance equals the total.
        const Decimal paid = m_purchase ? asDecimal(m_purchase->value("paid_amount")) : Decimal();
        rows << qMakePair(QStringLiteral("Amount Paid"),
                          m_currencies.moneyText(paid, m_currencies.baseCurrency));
        const Decimal balance = total - paid;
        // An overpaid invoice shows a zero balance, not a negative one: a total of 100 with 120
        // paid gives 0.
        rows << qMakePair(QStringLiteral("Balance"),
                          m_currencies.moneyText(balance.isPositive() ? balance : Decimal(),
                                                 m_currencies.baseCurrency));
    }
    // One rate row for each foreign currency in use; the base currency needs none.
    for (const QString &c : inUse) {
        if (m_currencies.isBase(c)) continue;
        // The first line in this currency with a positive rate decides the row. Later lines with a
        // different rate do not change what is shown.
        std::optional<Decimal> rate;
        for (const PurchaseDraftLine *l : lines) {
            if (m_currencies.normalize(l->currency) != c) continue;
            const auto r = m_currencies.lineFxRate(*l);
            if (r && r->isPositive()) {
                rate = r;
                break;
            }
        }
        // Falls back to the general rate for the currency when no line carries a usable one.
        if (!rate) rate = m_currencies.fxRateForCurrency(c);
        // A missing, zero or negative rate drops the row altogether, so no meaningless rate is
        // printed.
        if (!rate || !rate->isPositive()) continue;
        // The rate reads as units of the foreign currency per one base unit: with base USD and a
        // EUR rate of 0.92 the row says "1 USD = EUR 0.92".
        rows << qMakePair(QStringLiteral("FX ") + c,
                          QStringLiteral("1 ") + m_currencies.baseCurrency + QStringLiteral(" = ") +
                              c + QLatin1Char(' ') + rate->groupedUpTo(4));
    }
    return rows;
}

// Creates fresh panels on each call: the party summary, the totals, the notes and, for a saved
// invoice, the download button. They are made without a parent, so call this only when the
// sections are handed to something that takes them, as refreshEditor and openDetailsSheet do.
QList<TilloraDocumentSideSection> PurchaseInvoiceCreateScreen::sideSections(bool readOnly) const
{
    QList<TilloraDocumentSideSection> sections;
    // The method is const but the edit callback starts a non-const action on the screen, hence the
    // cast.
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    TilloraDocumentPartySummaryPanel::Fields party;
    party.documentLabel = isOrder() ? QStringLiteral("Order") : QStringLiteral("Invoice");
    // With no document number the label falls back to the record id, so id 42 reads "PO42".
    party.documentNumber = documentNumber().isEmpty()
                               ? QStringLiteral("PO") + QString::number(m_purchaseId.value_or(0))
                               : documentNumber();
    const QString supplier = purchase_editor::lookupLabel(m_suppliers, m_supplierId);
    // lookupLabel's "-" is treated as no match: the supplier then gets a generic heading, while
    // the warehouse line below is left out.
    party.name = supplier == QStringLiteral("-") ? QStringLiteral("Supplier") : supplier;
    const QString warehouse = purchase_editor::lookupLabel(m_warehouses, m_warehouseId);
    if (warehouse != QStringLiteral("-"))
        party.infoLines << QStringLiteral("Warehouse ") + warehouse;
    if (isOrder())
        party.infoLines << QStringLiteral("Status ") +
                               purchase_editor::statusLabel(documentStatus());
    else
        party.infoLines << QStringLiteral("Payment ") +
                               lenient::toString(m_purchase ? m_purchase->value("payment_status")
                                                            : QJsonValue(),
                                                 QStringLiteral("UNPAID"))
                                   .toUpper();
    // The edit handler is set only when the document can be edited; otherwise the panel gets none.
    if (!readOnly) party.onEdit = [self] { self->openCreateDialog(); };
    auto *panel = new TilloraDocumentPartySummaryPanel(party);
    panel->setObjectName(QStringLiteral("purchaseSupplierPanel"));
    sections << TilloraDocumentSideSection{QString(), QString(), panel};

    QList<TilloraDocumentDetail> details;
    const QList<QPair<QString, QString>> rows = totalRows();
    for (int i = 0; i < rows.size(); ++i) {
        TilloraDocumentDetail d;
        d.label = rows.at(i).first;
        d.value = rows.at(i).second;
        // Rows are recognised by label, so these strings must match the ones in totalRows exactly.
        // A renamed label would still be listed but would lose its emphasis, size and divider.
        const QString &label = d.label;
        if (label == QStringLiteral("Subtotal") || label == QStringLiteral("Amount Paid") ||
            label == QStringLiteral("Balance"))
            d.emphasized = true;
        // Balance is the figure to stand out: primary colour, one and a half times the size, and
        // exempt from the uniform sizing of the other values.
        if (label == QStringLiteral("Balance")) {
            d.valueColor = ThemeController::palette().primary;
            d.valueScale = 1.5;
            d.uniformSize = false;
        }
        if (label.startsWith(QStringLiteral("FX "))) {
            d.labelScale = 0.86;
            d.valueScale = 0.86;
        }
        // The bounds check comes first, so the last row never looks past the end of the list.
        const bool nextIsRate =
            i + 1 < rows.size() && rows.at(i + 1).first.startsWith(QStringLiteral("FX "));
        // True on the last of the per-currency rows. With "Total EUR", "Total USD", "Subtotal" it
        // holds for "Total USD" only; "Subtotal" does not match because the prefix test is on the
        // start of the label.
        const bool lastTotal =
            label.startsWith(QStringLiteral("Total ")) &&
            (i + 1 >= rows.size() || !rows.at(i + 1).first.startsWith(QStringLiteral("Total ")));
        // Dividers split the list into groups: currency totals, then Subtotal with Amount Paid,
        // then Balance, then rates. The line before the rates follows Balance on an invoice and
        // Subtotal on an order, and is drawn only if a rate row really comes next.
        d.dividerAfter = lastTotal || label == QStringLiteral("Amount Paid") ||
                         ((label == QStringLiteral("Balance") ||
                           (isOrder() && label == QStringLiteral("Subtotal"))) &&
                          nextIsRate);
        details << d;
    }
    auto *list = new TilloraDocumentDetailsList(details);
    list->setObjectName(QStringLiteral("purchaseTotals"));
    sections << TilloraDocumentSideSection{QString(), QString(), list};

    auto *notes =
        new TilloraDocumentNotesPanel(m_note, !readOnly,
                                      QStringLiteral("Add notes for this ") +
                                          documentSingular().toLower() + QStringLiteral("..."));
    notes->setObjectName(QStringLiteral("purchaseNotes"));
    sections << TilloraDocumentSideSection{
        (isOrder() ? QStringLiteral("Order") : QStringLiteral("Invoice")) +
            QStringLiteral(" Notes"),
        QStringLiteral("sticky_note_2"), notes};
    // Orders and unsaved documents get no download section.
    if (m_purchaseId && !isOrder()) {
        auto *download = new QWidget;
        auto *row = new QHBoxLayout(download);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(downloadMenu(false, QStringLiteral("Download Invoice"), download));
        row->addStretch();
        sections << TilloraDocumentSideSection{QString(), QString(), download};
    }
    return sections;
}

// Label and enabled state are taken from m_exporting when the button is made, so a change in
// export state shows only after the editor is rebuilt.
QWidget *PurchaseInvoiceCreateScreen::downloadMenu(bool compact, const QString &label,
                                                   QWidget *parent) const
{
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    // The press handler runs later than this call, so it holds a guarded pointer that turns null
    // once the screen is destroyed.
    QPointer<PurchaseInvoiceCreateScreen> guard(self);
    auto *button =
        new TilloraButton(m_exporting ? QStringLiteral("Downloading...") : label, {},
                          TilloraButtonVariant::outline, QStringLiteral("download"), parent);
    button->setObjectName(QStringLiteral("purchaseDownloadMenu"));
    button->setButtonHeight(40);
    button->setToolTip(QStringLiteral("Download invoice"));
    QFont f = button->font();
    f.setPixelSize(compact ? 12 : 13);
    button->setFont(f);
    button->setEnabled(m_purchaseId.has_value() && !m_exporting);
    button->setOnPressed([guard, button] {
        if (!guard) return;
        QMenu menu(button);
        QAction *pdf = menu.addAction(QStringLiteral("PDF"));
        QAction *png = menu.addAction(QStringLiteral("PNG"));
        QAction *picked = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        // exec() runs its own event loop while the menu is open, and the screen may go away in
        // that time, so the guard is tested again. A menu closed without a choice returns null and
        // exports nothing.
        if (!guard || !picked) return;
        // The flag means PNG; choosing PDF passes false.
        guard->exportDocument(picked == png);
        Q_UNUSED(pdf);
    });
    return button;
}

// Builds the centred row of supplier, warehouse, number and status, with a stretch at each end to
// keep it in the middle. refreshEditor asks for it only from 1000 pixels up.
QWidget *PurchaseInvoiceCreateScreen::itemsHeaderInfo() const
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("purchaseInfoRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    line->addStretch();
    line->addWidget(captioned(QStringLiteral("Supplier"),
                              purchase_editor::lookupLabel(m_suppliers, m_supplierId), 260, row));
    line->addWidget(captioned(QStringLiteral("Warehouse"),
                              purchase_editor::lookupLabel(m_warehouses, m_warehouseId), 220, row));
    const QString number = documentNumber();
    line->addWidget(captioned(isOrder() ? QStringLiteral("Order") : QStringLiteral("Invoice"),
                              number.isEmpty() ? QStringLiteral("-") : number, 150, row));
    line->addWidget(captioned(QStringLiteral("Status"),
                              purchase_editor::statusLabel(documentStatus()), 120, row,
                              ThemeController::palette().primary));
    line->addStretch();
    return row;
}

// Returns null when there is nothing to offer: a read-only document, or a window wide enough for
// the editor's own add button combined with no payment link. The caller passes that null on as no
// footer.
QWidget *PurchaseInvoiceCreateScreen::itemsFooter(bool narrow, bool readOnly) const
{
    if (readOnly) return nullptr;
    // Below the width where the editor shows its own add button, the footer carries "Add"
    // (and, for a saved invoice, the download menu) above the payment link, so a phone-wide
    // window still offers every action. An order has no payment link but still its "Add".
    const bool addRow = narrow && screenWidth() < kTableAdd;
    // The link appears for invoices when the screen was opened with payment allowed. Whether it
    // can be pressed is a separate test, canAddPaymentFromFooter, below.
    const bool payLink = !isOrder() && m_args.canPay;
    if (!addRow && !payLink) return nullptr;
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("purchaseItemsFooter"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (addRow) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *add = new TilloraButton(
            QStringLiteral("Add"), [self] { self->pickProduct(); }, TilloraButtonVariant::primary,
            QStringLiteral("add"), box);
        add->setObjectName(QStringLiteral("purchaseFooterAddItem"));
        // Adding needs a saved purchase and an editable draft, and is blocked while an earlier add
        // is still running.
        add->setEnabled(!m_addingItems && canEditDraftInvoice() && m_purchaseId.has_value());
        // Add and Download share the row 7 to 3; on an order, which has no Download here, Add
        // takes the full width.
        row->addWidget(add, 7);
        if (!isOrder() && m_purchaseId)
            row->addWidget(downloadMenu(true, QStringLiteral("Download"), box), 3);
        column->addLayout(row);
    }
    if (payLink) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch();
        auto *pay = new TilloraButton(
            m_posting ? QStringLiteral("Adding payment...") : QStringLiteral("Add payment"),
            [self] { self->openPaidDialog(); }, TilloraButtonVariant::ghost,
            QStringLiteral("payments"), box);
        pay->setObjectName(QStringLiteral("purchaseAddPayment"));
        pay->setEnabled(canAddPaymentFromFooter());
        line->addWidget(pay);
        column->addLayout(line);
    }
    return box;
}

// Chooses the footer actions for the document kind and state. An action that is not allowed right
// now stays in the list but gets no onPressed handler, so the footer keeps its shape while work is
// running.
QList<TilloraDocumentAction> PurchaseInvoiceCreateScreen::footerActions(bool narrow,
                                                                        bool readOnly) const
{
    auto *self = const_cast<PurchaseInvoiceCreateScreen *>(this);
    const bool editable = documentStatus() == TilloraDocumentStatus::draft ||
                          documentStatus() == TilloraDocumentStatus::pending;
    // Approval needs a saved, editable invoice with at least one line, in draft or pending status.
    const bool approvable =
        !isOrder() && !readOnly && m_purchaseId && !allLines().isEmpty() && editable;
    // Conversion looks at the read-only flag the screen was opened with, not at the readOnly
    // argument, which is derived from canEditDraftInvoice.
    const bool convertible =
        isOrder() && !m_args.readOnly && m_purchaseId && !allLines().isEmpty() && editable;
    const bool busy = isBusy();
    // Prepared once for both layouts; the narrow one only adds the compact flag. The wording
    // depends on whether any line is inventory: without one there is nothing to count in, so it
    // reads "Mark Received".
    TilloraDocumentAction receive;
    receive.label =
        hasInventoryLines() ? QStringLiteral("Receive Items") : QStringLiteral("Mark Received");
    receive.icon = hasInventoryLines() ? QStringLiteral("inventory_2") : QStringLiteral("verified");
    receive.variant = TilloraButtonVariant::outline;
    receive.objectName = QStringLiteral("purchaseReceiveAction");
    receive.loading = m_posting;
    if (!busy) receive.onPressed = [self] { self->openReceiveItemsDialog(); };
    QList<TilloraDocumentAction> actions;
    if (narrow) {
        // A narrow order ends here with Convert as its single action; the rest of this branch is
        // for invoices.
        if (isOrder()) {
            TilloraDocumentAction convert;
            convert.label = QStringLiteral("Convert to Invoice");
            convert.icon = QStringLiteral("receipt_long");
            convert.loading = m_converting;
            convert.compact = true;
            convert.objectName = QStringLiteral("purchaseConvertAction");
            if (convertible && !busy) convert.onPressed = [self] { self->convertOrderToInvoice(); };
            actions << convert;
            return actions;
        }
        // Below 1440 the side sections are not in the page, so this action opens the same sections
        // in a sheet. It has a handler even while the screen is busy.
        TilloraDocumentAction details;
        details.label = QStringLiteral("Details");
        details.icon = QStringLiteral("receipt_long");
        details.variant = TilloraButtonVariant::outline;
        details.compact = true;
        details.objectName = QStringLiteral("purchaseDetailsAction");
        details.onPressed = [self] { self->openDetailsSheet(); };
        actions << details;
        if (canReturnToDraft() && !m_args.readOnly) {
            TilloraDocumentAction back;
            back.label = QStringLiteral("Return to Draft");
            back.icon = QStringLiteral("undo");
            back.variant = TilloraButtonVariant::outline;
            back.compact = true;
            back.objectName = QStringLiteral("purchaseReturnToDraftAction");
            if (!busy) back.onPressed = [self] { self->openInvoiceSettingsDialog(); };
            actions << back;
        }
        // Receive and Approve exclude each other: an invoice that can only have its items received
        // gets Receive in the slot where Approve would be.
        if (canReceiveItemsOnly()) {
            receive.compact = true;
            actions << receive;
        } else {
            TilloraDocumentAction approve;
            approve.label = QStringLiteral("Approve");
            approve.icon = QStringLiteral("verified");
            approve.loading = m_posting;
            approve.compact = true;
            approve.objectName = QStringLiteral("purchaseApproveAction");
            if (approvable && !busy) approve.onPressed = [self] { self->openApproveDialog(); };
            actions << approve;
        }
        return actions;
    }
    TilloraDocumentAction back;
    back.label = QStringLiteral("Back");
    back.icon = QStringLiteral("arrow_back");
    back.variant = TilloraButtonVariant::outline;
    back.objectName = QStringLiteral("purchaseBackAction");
    if (!isBusy()) back.onPressed = [self] { self->leaveEditor(); };
    actions << back;
    if (!isOrder() && !m_args.readOnly && canReturnToDraft()) {
        TilloraDocumentAction toDraft;
        toDraft.label = QStringLiteral("Return to Draft");
        toDraft.icon = QStringLiteral("undo");
        // In the wide footer this is an icon at the leading side, so the tooltip carries the
        // wording that the narrow button shows as its label.
        toDraft.iconOnly = true;
        toDraft.leading = true;
        toDraft.tooltip = QStringLiteral("Return to Draft");
        toDraft.objectName = QStringLiteral("purchaseReturnToDraftAction");
        if (!busy) toDraft.onPressed = [self] { self->openInvoiceSettingsDialog(); };
        actions << toDraft;
    }
    if (isOrder()) {
        TilloraDocumentAction convert;
        convert.label = QStringLiteral("Convert to Invoice");
        convert.icon = QStringLiteral("receipt_long");
        convert.loading = m_converting;
        convert.objectName = QStringLiteral("purchaseConvertAction");
        if (convertible && !busy) convert.onPressed = [self] { self->convertOrderToInvoice(); };
        actions << convert;
    } else if (canReceiveItemsOnly()) {
        actions << receive;
    } else {
        TilloraDocumentAction approve;
        approve.label = QStringLiteral("Approve Invoice");
        approve.icon = QStringLiteral("verified");
        approve.loading = m_posting;
        approve.objectName = QStringLiteral("purchaseApproveAction");
        if (approvable && !busy) approve.onPressed = [self] { self->openApproveDialog(); };
        actions << approve;
    }
    return actions;
}

// Builds the sections anew with the same read-only rule as refreshEditor, so the sheet and the
// wide side column agree on what can be edited.
void PurchaseInvoiceCreateScreen::openDetailsSheet()
{
    const QList<TilloraDocumentSideSection> sections = sideSections(!canEditDraftInvoice());
    auto *sheet = new DocumentDetailsSheet(this, sections);
    sheet->setObjectName(QStringLiteral("purchaseDetailsSheet"));
    awaitDialog(sheet);
}

// Without an onBack callback, leaving does nothing.
void PurchaseInvoiceCreateScreen::leaveEditor()
{
    if (m_args.onBack) m_args.onBack();
}

// Picks the page to show, and the order of the tests matters: loading hides an earlier error, an
// error hides the form for a new purchase, and the editor appears only once a purchase id exists.
// Before the stack has been built the call does nothing.
void PurchaseInvoiceCreateScreen::refresh()
{
    if (!m_stack) return;
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPage);
        return;
    }
    if (!m_loadError.isEmpty()) {
        m_failurePanel->setMessage(m_loadError);
        m_stack->setCurrentWidget(m_failurePanel);
        return;
    }
    if (!m_purchaseId) {
        // The create button is locked while the header is being saved, so a second press cannot
        // start another save.
        if (m_toolbarCreate) m_toolbarCreate->setEnabled(!m_savingHeader);
        m_stack->setCurrentWidget(m_newPage);
        return;
    }
    // The editor must be the current page before refreshEditor runs, since that method returns at
    // once for any other page.
    m_stack->setCurrentWidget(m_editor);
    refreshEditor();
}

// Gathers the screen's whole state into one set of inputs and hands it to the editor. Call it
// after any change to lines, status or busy flags; buttons and texts keep the values they were
// built with until then. It does nothing while the editor page is not showing.
void PurchaseInvoiceCreateScreen::refreshEditor()
{
    if (!m_editor || m_stack->currentWidget() != m_editor) return;
    const int w = screenWidth();
    const bool readOnly = !canEditDraftInvoice();
    TilloraDocumentEditorInputs in;
    in.kind = isOrder() ? TilloraDocumentKind::purchaseOrder : TilloraDocumentKind::purchaseInvoice;
    in.status = documentStatus();
    in.lines = documentLines();
    // The panels are built only when there is room for them, as each sideSections call allocates
    // new widgets.
    if (w >= kWideFooter) in.sideSections = sideSections(readOnly);
    // The footer turns narrow below 1440, the items footer below only 1000. At 1200 pixels the
    // actions are the narrow set while the info row is still shown.
    in.footerActions = footerActions(w < kWideFooter, readOnly);
    if (w >= kInfoRow) in.itemsHeaderInfo = itemsHeaderInfo();
    in.itemsFooter = itemsFooter(w < kInfoRow, readOnly);
    // The editor keeps these callbacks beyond this call, so each one checks the guarded pointer
    // before touching the screen.
    QPointer self(this);
    // Set for read-only documents too, unlike the remove, currency and add callbacks below.
    in.onEditLine = [self](const TilloraDocumentLine &line) {
        if (self) self->editDocumentLine(line.source.toInt());
    };
    if (!readOnly) {
        in.onRemoveLine = [self](const TilloraDocumentLine &line) {
            if (self) self->removeDocumentLine(line.source.toInt());
        };
        in.onChangeLineCurrency = [self](const TilloraDocumentLine &line, const QString &code) {
            if (self) self->changeDocumentLineCurrency(line.source.toInt(), code);
        };
        // No add callback is supplied while an add is in progress, so the editor cannot start a
        // second one.
        if (!m_addingItems)
            in.onAddItem = [self] {
                if (self) self->pickProduct();
            };
    }
    // Complements the Add button in itemsFooter: at 719 pixels the items footer carries it, at 720
    // the editor shows its own, and a read-only document has neither.
    in.showFooterAddItem = !readOnly && w >= kTableAdd;
    in.lineCurrencyOptions = m_currencies.lineCurrencyOptions(allLines());
    in.addItemLabel = QStringLiteral("Add Item");
    in.emptyItemsText = QStringLiteral("No items added yet.");
    in.readOnly = readOnly;
    in.busy = isBusy();
    in.wideFooterAddButton = true;
    in.addItemInHeader = false;
    in.stripedRows = false;
    in.allowCompactLayout = true;
    in.cardMobileLines = true;
    in.maxContentWidth = 2200;
    m_editor->setInputs(std::move(in));
}
} // namespace mirvanto
