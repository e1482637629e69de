// The purchase editor's lines: adding products and fixed assets, editing, changing unit or
// currency, removing, and saving them to the server.

#include "features/admin/purchases/purchase_invoice_create_screen.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_api.h"
#include "features/admin/purchases/purchase_line_editor_dialog.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/product_picker.h"

#include <QJsonArray>
#include <QPointer>

namespace mirvanto {

using namespace purchase_amounts;

// ---- Lines (adding, editing, saving)
// -------------------------------------------------------------

bool PurchaseInvoiceCreateScreen::isWholeQuantity(const Decimal &q)
{
    // The distance to the nearest integer is compared with a small tolerance, so tiny decimal
    // residue does not reject a count: 3.0000004 is off by 0.0000004 and passes, while 2.5 is off
    // by 0.5 and fails. A difference of exactly 0.000001 already fails.
    const Decimal diff = (q - q.rounded(0)).abs();
    return diff < *Decimal::parse(u"0.000001");
}

// Answers from the line's current values, without a message or a server call. Quantity and unit
// cost must be above zero for both kinds of line, and a currency other than the base one needs a
// positive rate from the line or the cache. A product line is done after that; a fixed asset also
// needs a whole quantity, a category id of at least 1 and a name that is not blank.
bool PurchaseInvoiceCreateScreen::lineInvalid(const PurchaseDraftLine &line) const
{
    if (!line.qty().isPositive() || !line.unitCost().isPositive()) return true;
    if (!m_currencies.isBase(line.currency)) {
        const auto rate = m_currencies.lineFxRate(line);
        if (!rate || !rate->isPositive()) return true;
    }
    if (!line.isFixedAsset()) return false;
    return !isWholeQuantity(line.qty()) || line.assetCategoryId.value_or(0) < 1 ||
           line.name.trimmed().isEmpty();
}

void PurchaseInvoiceCreateScreen::refreshLines()
{
    refreshEditor();
}

// Document indexes run through the saved lines first and then on into the pending ones. With two
// saved and three pending lines, index 3 becomes 1 after the subtraction and gives the second
// pending line. An index outside both lists gives null, which callers must check. The shared
// pointer keeps the line alive for coroutines that hold it while the lists change.
std::shared_ptr<PurchaseDraftLine> PurchaseInvoiceCreateScreen::lineAt(int index) const
{
    if (index < 0) return nullptr;
    if (index < m_savedLines.size()) return m_savedLines.at(index);
    index -= int(m_savedLines.size());
    return index < m_pendingLines.size() ? m_pendingLines.at(index) : nullptr;
}

// The rate goes along so the line can work out its cost in its own currency; without a positive
// rate the line is told so through an empty optional.
void PurchaseInvoiceCreateScreen::changeDraftUnit(PurchaseDraftLine &line, const QString &code)
{
    const auto rate = m_currencies.lineFxRate(line);
    line.applyUnitCode(code, rate && rate->isPositive() ? rate : std::nullopt);
    refreshEditor();
}

// Moves a line to another currency and carries its unit cost through the base currency. Rates
// count units of a currency per one base unit, so the old rate divides and the new one multiplies:
// 40 at rate 4 is 10 in base, and 10 at rate 2.5 becomes 25. Nothing is saved here; callers decide
// whether the server needs to hear of it.
QCoro::Task<>
PurchaseInvoiceCreateScreen::changeDraftCurrency(std::shared_ptr<PurchaseDraftLine> line,
                                                 QString currency)
{
    QPointer self(this);
    const QString from = m_currencies.normalize(line->currency);
    const QString to = m_currencies.normalize(currency);
    const Decimal u = line->unitCost();
    // Cost and old rate are read before the first suspension and before the line is touched,
    // because both belong to the currency being left.
    const auto oldRate = m_currencies.lineFxRate(*line);
    if (!m_currencies.isBase(to) && !m_currencies.fxRateForCurrency(to)) {
        co_await ensureFxRateForCurrency(to);
        if (!self) co_return;
    }
    bool converted = false;
    if (from != to && u.isPositive() && oldRate && oldRate->isPositive()) {
        const Decimal base = m_currencies.isBase(from) ? u : u / *oldRate;
        const auto toRate = m_currencies.fxRateForCurrency(to);
        if (toRate) {
            const Decimal n = m_currencies.isBase(to) ? base : base * *toRate;
            if (n.isValid() && n.isPositive()) {
                line->setUnitCost(n, to);
                converted = true;
            }
        }
    }
    // Without a usable old cost, old rate or new rate the number is kept and only reformatted for
    // the new currency. This must come before the currency is assigned below, as it does in the
    // converting branch.
    if (!converted) line->formatForCurrency(to);
    line->currency = to;
    // A rate belongs to its currency: a line moved to a currency without a known rate asks for
    // one instead of keeping the old currency's.
    if (m_currencies.isBase(to)) {
        line->fxRateText.clear();
    } else if (const auto rate = m_currencies.fxRateForCurrency(to)) {
        line->fxRateText = rate->fixed(6);
    } else {
        line->fxRateText.clear();
    }
    refreshEditor();
}

// Shows the editor on the shared line and waits for it to close. The lines are redrawn whether or
// not the edit was applied, and a dialog that closes without a result counts as not applied. In
// add mode the line is not yet in either list, so the caller has to append it on true.
QCoro::Task<bool>
PurchaseInvoiceCreateScreen::openLineEditor(std::shared_ptr<PurchaseDraftLine> line, bool addMode)
{
    QPointer self(this);
    auto *dialog = new PurchaseLineEditorDialog(this, line, addMode);
    auto reading = [](PurchaseLineEditorDialog *d) { return d->applied(); };
    QCoro::Task<std::optional<bool>> showing = awaitDialogResult(dialog, reading);
    const std::optional<bool> applied = co_await std::move(showing);
    if (self) refreshEditor();
    co_return applied.value_or(false);
}

// The line is looked up once, before the dialog opens, and held by pointer, so the edit stays with
// it even if its index changes meanwhile. An applied edit is saved straight away.
QCoro::Task<> PurchaseInvoiceCreateScreen::editDocumentLine(int index)
{
    const auto line = lineAt(index);
    if (!line || !canEditDraftInvoice()) co_return;
    QPointer self(this);
    QCoro::Task<bool> editing = openLineEditor(line, false);
    const bool applied = co_await std::move(editing);
    if (self && applied) co_await saveLines();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::changeDocumentLineCurrency(int index, QString currency)
{
    const auto line = lineAt(index);
    if (!line || !canEditDraftInvoice()) co_return;
    QPointer self(this);
    co_await changeDraftCurrency(line, currency);
    // Only a line the server already knows is saved at once. A pending line keeps its new currency
    // locally and goes out with the next save.
    if (self && line->itemId) co_await saveLines();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::removeDocumentLine(int index)
{
    const auto line = lineAt(index);
    if (!line || !canEditDraftInvoice()) co_return;
    // A line without an item id never got an id from the server, so dropping it from the pending
    // list is the whole removal.
    if (!line->itemId) {
        m_pendingLines.removeAll(line);
        refreshEditor();
        co_return;
    }
    // One delete at a time: a second press while the first runs sends nothing.
    if (isBusy()) co_return;
    QPointer self(this);
    // The flag is raised before the request suspends, and both the success and the failure path
    // clear it before redrawing; an exit that skips this would leave the screen in its removing
    // state.
    m_removingLine = true;
    refreshEditor();
    try {
        QCoro::Task<> deleting = PurchasesApi::deleteItem(*line->itemId);
        co_await std::move(deleting);
        if (!self) co_return;
        co_await reloadItems();
        if (!self) co_return;
        m_removingLine = false;
        refreshEditor();
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return;
        showTilloraSuccess(this, QStringLiteral("Item removed."));
    } catch (...) {
        if (!self) co_return;
        m_removingLine = false;
        refreshEditor();
        showTilloraError(this, QStringLiteral("Delete failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Network error")));
    }
}

// Lets the user pick a product or ask for a fixed asset, and hands the result to the matching add
// routine. A warehouse is required first because the picker's options are bound to it.
QCoro::Task<> PurchaseInvoiceCreateScreen::pickProduct()
{
    if (!canEditDraftInvoice() || m_addingItems) co_return;
    if (!m_warehouseId) {
        showTilloraWarning(this, QStringLiteral("Select warehouse first."));
        co_return;
    }
    QPointer self(this);
    // The rate is fetched before the options are filled in, so the picker can show prices in the
    // invoice currency. If none turns up, the picker still opens, only without a rate in its
    // options.
    if (!m_currencies.isBase(m_invoiceCurrency) && !moneyValue(m_invoiceFxRateText).isPositive()) {
        co_await ensureFxRateForCurrency(m_invoiceCurrency);
        if (!self) co_return;
    }
    PickItemsOptions o;
    o.warehouseId = m_warehouseId;
    o.productsOnly = true;
    o.includeAllProducts = true;
    o.allowCreateProduct = true;
    o.currency = m_invoiceCurrency;
    o.backendPriceBase = m_currencies.baseCurrency;
    if (!m_currencies.isBase(m_invoiceCurrency))
        if (const auto rate = m_currencies.fxRateForCurrency(m_invoiceCurrency)) o.fxRate = *rate;
    o.extraTabLabel = QStringLiteral("Asset");
    o.extraTabBuilder = [](ProductPickerHost *host) { return buildPurchaseAssetPickerTab(host); };
    QCoro::Task<std::optional<QJsonObject>> picking = showPickProductDialog(this, o);
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // The Asset tab answers through the same result object as a product pick, and this marker
    // tells them apart. It has to be tested before the product route, which insists on a product
    // id.
    if (lenient::toString(picked->value(QStringLiteral("line_type"))) ==
        QStringLiteral("FIXED_ASSET_REQUEST")) {
        co_await openFixedAssetLineDialog();
        co_return;
    }
    co_await addPickedProduct(*picked);
}

// Opens the asset dialog once the purchase exists on the server, since submitting saves the line
// immediately and that call needs the purchase id. The callbacks hold a guarded pointer, as they
// may run after the screen is gone.
QCoro::Task<> PurchaseInvoiceCreateScreen::openFixedAssetLineDialog()
{
    if (!canEditDraftInvoice()) co_return;
    if (!m_purchaseId) {
        showTilloraWarning(this, QStringLiteral("Save ") + documentSingular().toLower() +
                                     QStringLiteral(" first."));
        co_return;
    }
    QPointer self(this);
    // Categories are loaded once and kept for later openings. An empty result is not treated as
    // cached, so a category created in the meantime is found on the next try.
    if (m_assetCategories.isEmpty()) {
        try {
            const FixedAssetsApi assetsApi;
            QCoro::Task<QList<QJsonObject>> loading = assetsApi.categories(true);
            const QList<QJsonObject> rows = co_await std::move(loading);
            if (!self) co_return;
            m_assetCategories = rows;
        } catch (...) {
            if (self)
                showTilloraError(this, QStringLiteral("Load asset categories failed: ") +
                                           tilloraErrorMessage(std::current_exception(),
                                                               QStringLiteral("Network error")));
            co_return;
        }
    }
    if (m_assetCategories.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Create an active asset category first."));
        co_return;
    }
    auto *dialog = new PurchaseFixedAssetDialog(
        this, m_assetCategories, m_currencies.lineCurrencyOptions(allLines()),
        m_currencies.normalize(m_invoiceCurrency), m_invoiceDate, [self](const QString &code) {
            if (self) self->ensureFxRateForCurrency(code);
        });
    // The dialog stays open while its line is saved and closes only once the server has it.
    dialog->setSubmit([self](PurchaseAssetValues values) -> QCoro::Task<bool> {
        if (!self) co_return false;
        QCoro::Task<bool> adding = self->addFixedAssetLine(std::move(values));
        co_return co_await std::move(adding);
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
}

// Checks the dialog's values, builds a fixed asset line and saves it. True lets the dialog close;
// false keeps it open with the values still in it, after a warning where a check failed. Each
// check runs before the line joins the pending list, so rejected input leaves the document
// unchanged.
QCoro::Task<bool> PurchaseInvoiceCreateScreen::addFixedAssetLine(PurchaseAssetValues v)
{
    if (!canEditDraftInvoice()) co_return false;
    QPointer self(this);
    const QString name = v.name.trimmed();
    if (name.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Enter an asset name."));
        co_return false;
    }
    const Decimal q = moneyValue(v.quantity);
    if (!q.isPositive() || !isWholeQuantity(q)) {
        showTilloraWarning(this, QStringLiteral("Fixed asset quantity must be a whole number."));
        co_return false;
    }
    const Decimal cost = moneyValue(v.unitCost);
    if (!cost.isPositive()) {
        showTilloraWarning(this, QStringLiteral("Enter a valid asset cost."));
        co_return false;
    }
    const QString currency = m_currencies.normalize(v.currency);
    // Stays empty for the base currency, which needs no rate. For another currency the cached rate
    // is required, and it is read only after the fetch has finished.
    std::optional<Decimal> rate;
    if (!m_currencies.isBase(currency)) {
        co_await ensureFxRateForCurrency(currency);
        if (!self) co_return false;
        rate = m_currencies.fxRateForCurrency(currency);
        if (!rate) {
            showTilloraWarning(
                this, QStringLiteral("Enter FX rate for ") + currency + QStringLiteral(" to ") +
                          m_currencies.normalize(m_currencyField) + QStringLiteral("."));
            co_return false;
        }
    }
    QJsonObject category = m_assetCategories.isEmpty() ? QJsonObject() : m_assetCategories.first();
    for (const QJsonObject &c : m_assetCategories)
        if (lenient::idOf(c.value(QStringLiteral("id"))).value_or(0) == v.categoryId) category = c;
    auto line = std::make_shared<PurchaseDraftLine>(name, 0, currency, cost, rate, q);
    line->itemKind = QStringLiteral("FIXED_ASSET");
    line->assetCategoryId = lenient::idOf(category.value(QStringLiteral("id")));
    line->assetCategoryName = PurchaseFixedAssetDialog::categoryName(category);
    line->assetDescription = v.description.trimmed();
    // Only text that is an integer as a whole sets the useful life: "36" gives 36 months, while a
    // blank field or "3.5" leaves it unset rather than zero.
    bool whole = false;
    const int months = v.usefulLife.trimmed().toInt(&whole);
    line->assetUsefulLifeMonths = whole ? std::optional<int>(months) : std::nullopt;
    line->assetResidualValue = moneyValue(v.residual);
    line->assetDepreciationMethod = v.method.trimmed().toUpper();
    line->assetAvailableForUseDate = v.availableForUse.isValid()
                                         ? v.availableForUse.toString(QStringLiteral("yyyy-MM-dd"))
                                         : QString();
    // The line must be in the pending list before the save, because saving reads its work from
    // that list and not from an argument.
    appendPendingLine(line);
    QCoro::Task<bool> saving = saveLines();
    const bool saved = co_await std::move(saving);
    if (!self) co_return false;
    // A line the server took leaves the pending list; one it did not stays with the dialog,
    // which keeps the values, so it is not left on the document twice.
    const bool taken = !m_pendingLines.contains(line);
    if (!taken) {
        m_pendingLines.removeAll(line);
        refreshEditor();
    }
    // Leaving the pending list is enough for success even when the save reported a failure.
    // Otherwise the dialog would stay open and a second submit would create the asset again.
    co_return saved || taken;
}

// Turns a picker result into a draft line in the invoice currency, lets the user adjust it, then
// appends and saves it. The product id is product 0 or below when missing, and such a pick is
// refused before anything else is read.
QCoro::Task<> PurchaseInvoiceCreateScreen::addPickedProduct(QJsonObject picked)
{
    if (!canEditDraftInvoice()) co_return;
    const qint64 productId = asInt(picked.value(QStringLiteral("product_id")));
    if (productId <= 0) {
        showTilloraError(this, QStringLiteral("Product selection is missing an id."));
        co_return;
    }
    // The keys stand in order of preference, with the selling price last, behind the cost fields.
    // The result is the base cost from which the unit costs are derived.
    const Decimal b = asDecimal(lenient::firstPresent(
        picked, {"standing_raw", "product_last_purchase_cost", "product_avg_cost",
                 "last_purchase_cost", "avg_cost", "selling_raw"}));
    Decimal c = asDecimal(picked.value(QStringLiteral("fx_rate")));
    // A rate that comes back from the picker replaces the cached one and the invoice's own rate
    // text, so the document and its new line agree. Otherwise the cached rate is used, which is 1
    // for the base currency and zero here when none is known.
    if (c.isPositive() && !m_currencies.isBase(m_invoiceCurrency)) {
        m_currencies.rates.insert(m_currencies.normalize(m_invoiceCurrency), c);
        m_invoiceFxRateText = c.fixed(6);
    } else {
        c = m_currencies.fxRateForCurrency(m_invoiceCurrency).value_or(Decimal());
    }
    const QList<QJsonObject> units = purchase_units::purchaseUnitList(
        picked.value(QStringLiteral("units")),
        lenient::toString(picked.value(QStringLiteral("base_unit"))), b);
    std::optional<QJsonObject> unit;
    const QString preferred =
        lenient::toString(picked.value(QStringLiteral("preferred_unit_code"))).trimmed().toLower();
    // The preferred code is compared without regard to case or outer spaces. The loop does not
    // stop at a match, so with duplicate codes the last one wins; with no match the default
    // purchase unit is used.
    if (!preferred.isEmpty())
        for (const QJsonObject &u : units)
            if (lenient::toString(u.value(QStringLiteral("unit_code"))).trimmed().toLower() ==
                preferred)
                unit = u;
    if (!unit) unit = purchase_units::defaultPurchaseUnit(units);
    const Decimal p = purchase_units::purchaseUnitCostUsd(unit, b);
    // The unit's cost starts in the base currency and is multiplied by the invoice rate: 8 at a
    // rate of 1.5 becomes 12. With no rate known the base figure is put on the line unchanged, for
    // the user to correct in the editor.
    Decimal cost = p;
    if (!m_currencies.isBase(m_invoiceCurrency)) {
        if (const auto rate = m_currencies.fxRateForCurrency(m_invoiceCurrency))
            cost = p * *rate;
        else if (c.isPositive())
            cost = p * c;
    }
    QString name = lenient::toString(picked.value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("Product #") + QString::number(productId);
    // A base currency line carries no rate of its own, and a zero rate is passed as absent so that
    // it cannot be mistaken for a real one.
    const std::optional<Decimal> lineRate =
        m_currencies.isBase(m_invoiceCurrency) || !c.isPositive() ? std::nullopt
                                                                  : std::optional<Decimal>(c);
    auto line =
        std::make_shared<PurchaseDraftLine>(name, productId, m_invoiceCurrency, cost, lineRate);
    if (unit) {
        line->unitCode = lenient::toString(unit->value(QStringLiteral("unit_code")));
        line->unitName = lenient::toString(unit->value(QStringLiteral("unit_name")));
    }
    line->unitFactorToBase = purchase_units::purchaseUnitFactor(unit);
    line->unitOptions = units;
    line->baseCostUsd = b;
    // Until the editor returns true the line belongs to this coroutine alone, so cancelling leaves
    // nothing to undo.
    QPointer self(this);
    QCoro::Task<bool> editing = openLineEditor(line, true);
    const bool added = co_await std::move(editing);
    if (!self || !added) co_return;
    // If the save fails, the line stays pending on the document and can be retried, unlike a fixed
    // asset, whose dialog still holds its values.
    appendPendingLine(line);
    co_await saveLines();
}

void PurchaseInvoiceCreateScreen::appendPendingLine(std::shared_ptr<PurchaseDraftLine> line)
{
    m_pendingLines << std::move(line);
    refreshEditor();
}

namespace {

// A line that cannot be saved as it stands: shown as a warning, not as a failed call.
class LineCheckFailure : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

} // namespace

// The save used by the line actions: it runs the real save and turns its exceptions into toasts,
// so callers see only true or false. It gives false without a message when the invoice cannot be
// edited or another save is running.
QCoro::Task<bool> PurchaseInvoiceCreateScreen::saveLines()
{
    if (!canEditDraftInvoice() || m_addingItems) co_return false;
    QPointer self(this);
    try {
        QCoro::Task<> saving = persistLines();
        co_await std::move(saving);
        co_return true;
    } catch (const LineCheckFailure &check) {
        // This handler has to come before the general one, which would otherwise show a line to be
        // corrected as a failed call.
        if (self) showTilloraWarning(this, check.message());
    } catch (...) {
        if (!self) co_return false;
        showTilloraError(this, QStringLiteral("Add item failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Network error")));
    }
    co_return false;
}

// Saves the lines for a caller that must not go on without them. Failures are thrown to that
// caller instead of being shown here. A document with no lines returns early, because the save
// itself treats having nothing to do as an error.
QCoro::Task<> PurchaseInvoiceCreateScreen::saveLinesFirst()
{
    if (m_savedLines.isEmpty() && m_pendingLines.isEmpty()) co_return;
    QCoro::Task<> saving = persistLines();
    co_await std::move(saving);
    // The save works through a copy of the pending list, so a line appended while it was running
    // is still here afterwards and must stop the caller.
    if (!m_pendingLines.isEmpty())
        throw UserFacingError(QStringLiteral("Pending items were not saved."));
}

// The request body as JSON, used to tell whether a saved line has changed. It has to be built by
// the same rules as the update request, including a rate only when the line's currency differs
// from the document's; a rule changed in one place alone would make edits go unnoticed or
// unchanged lines be sent again.
QJsonObject PurchaseInvoiceCreateScreen::lineBodyJson(const PurchaseDraftLine &line) const
{
    const QString documentCurrency = m_currencyField.trimmed().isEmpty()
                                         ? m_currencies.baseCurrency
                                         : m_currencies.normalize(m_currencyField);
    PurchaseLineBody body = line.toBody(m_purchaseId.value_or(0), documentCurrency);
    if (line.currency.trimmed().toUpper() != documentCurrency)
        body.fxRate = m_currencies.lineFxRate(line);
    return body.toJson();
}

// Checks the lines, then updates changed saved lines and posts pending ones, one request after
// another. It reports by throwing and shows no message itself. The steps are not one transaction:
// lines accepted before a failure stay saved, and the rest remain as they were for the next
// attempt.
QCoro::Task<> PurchaseInvoiceCreateScreen::persistLines()
{
    if (m_addingItems) throw UserFacingError(QStringLiteral("Items are being saved."));
    if (!m_purchaseId)
        throw LineCheckFailure(QStringLiteral("Save ") + documentSingular().toLower() +
                               QStringLiteral(" first."));
    if (m_savedLines.isEmpty() && m_pendingLines.isEmpty())
        throw LineCheckFailure(QStringLiteral("No pending changes."));
    const QString documentCurrency = m_currencyField.trimmed().isEmpty()
                                         ? m_currencies.baseCurrency
                                         : m_currencies.normalize(m_currencyField);
    // Both lists are checked completely before the first request, so a bad last line stops the
    // save while the server is still untouched. A saved line can fail as well, since it may have
    // been edited since.
    for (const auto &line : m_savedLines + m_pendingLines) {
        const Decimal q = line->qty();
        if (!q.isPositive() || !line->unitCost().isPositive())
            throw LineCheckFailure(QStringLiteral("Enter valid quantity and cost."));
        if (line->isFixedAsset()) {
            if (!isWholeQuantity(q))
                throw LineCheckFailure(
                    QStringLiteral("Fixed asset quantity must be a whole number."));
            if (line->assetCategoryId.value_or(0) < 1)
                throw LineCheckFailure(
                    QStringLiteral("Select an asset category for every fixed asset line."));
            if (line->name.trimmed().isEmpty())
                throw LineCheckFailure(
                    QStringLiteral("Enter an asset name for every fixed asset line."));
        } else if (line->productId <= 0) {
            throw LineCheckFailure(QStringLiteral("Product selection is missing an id."));
        }
        // The rule the line editor shows: a base line converts at 1, another at its own or
        // the cached rate.
        const auto rate = m_currencies.lineFxRate(*line);
        if (line->currency.trimmed().toUpper() != documentCurrency &&
            (!rate || !rate->isPositive()))
            throw LineCheckFailure(QStringLiteral("Enter FX rate for ") + line->currency +
                                   QStringLiteral(" to ") + documentCurrency + QStringLiteral("."));
    }
    QPointer self(this);
    // Raised only after the checks, so their exceptions need no cleanup. From here on it keeps a
    // second save from starting and posting the same pending lines.
    m_addingItems = true;
    refreshEditor();
    try {
        // Each line that the server took becomes a saved line at once, so a retry after a
        // failure half-way never posts it twice.
        const QList<std::shared_ptr<PurchaseDraftLine>> saved = m_savedLines;
        // The loop runs over a copy because entries of the member list are replaced inside it, and
        // the list can change during each wait.
        for (const auto &line : saved) {
            if (!line->itemId || *line->itemId < 1) continue;
            // Only a line the user changed is sent again.
            if (!line->savedBody.isEmpty() && line->savedBody == lineBodyJson(*line)) continue;
            PurchaseLineBody body = line->toBody(*m_purchaseId, documentCurrency);
            if (line->currency.trimmed().toUpper() != documentCurrency)
                body.fxRate = m_currencies.lineFxRate(*line);
            QCoro::Task<QJsonObject> call = PurchasesApi::updateItem(*line->itemId, body);
            const QJsonObject reply = co_await std::move(call);
            if (!self) co_return;
            // The position is looked up after the reply, as an earlier index may no longer fit. A
            // line that has left the list meanwhile gives -1, and its rebuilt copy is dropped.
            const int at = int(m_savedLines.indexOf(line));
            auto rebuilt = std::make_shared<PurchaseDraftLine>(PurchaseDraftLine::fromItem(
                resultRow(reply, *line, true), line->name, documentCurrency));
            // The comparison body comes from the rebuilt line and not from the one sent, so values
            // adjusted by the server do not look like an edit at the next save.
            rebuilt->savedBody = lineBodyJson(*rebuilt);
            if (at >= 0) m_savedLines[at] = rebuilt;
        }
        const QList<std::shared_ptr<PurchaseDraftLine>> pending = m_pendingLines;
        for (const auto &line : pending) {
            PurchaseLineBody body = line->toBody(*m_purchaseId, documentCurrency);
            if (line->currency.trimmed().toUpper() != documentCurrency)
                body.fxRate = m_currencies.lineFxRate(*line);
            QCoro::Task<QJsonObject> call = PurchasesApi::addItem(body);
            const QJsonObject reply = co_await std::move(call);
            if (!self) co_return;
            // The line leaves the pending list before its reply is read, so trouble in rebuilding
            // it cannot lead to a second post.
            m_pendingLines.removeAll(line);
            auto added = std::make_shared<PurchaseDraftLine>(PurchaseDraftLine::fromItem(
                resultRow(reply, *line, false), line->name, documentCurrency));
            added->savedBody = lineBodyJson(*added);
            m_savedLines << added;
        }
    } catch (...) {
        // The flag and the redraw need a living screen, but the exception is passed on in either
        // case, so the caller still learns that the save failed.
        if (self) {
            m_addingItems = false;
            refreshEditor();
        }
        throw;
    }
    m_addingItems = false;
    refreshEditor();
}

// Completes a server reply with the values that were sent, so a sparse reply can still be rebuilt
// into a full line. A key is filled only when it is absent or null: a reply with id 7 and a null
// unit cost keeps its id, and a line cost of 12.5 is filled in as "12.5000". Empty strings and
// zeros from the server count as answers and stay.
QJsonObject PurchaseInvoiceCreateScreen::resultRow(const QJsonObject &reply,
                                                   const PurchaseDraftLine &line,
                                                   bool updated) const
{
    QJsonObject row = reply;
    auto fill = [&row](const QString &key, const QJsonValue &value) {
        if (!row.contains(key) || row.value(key).isNull()) row.insert(key, value);
    };
    // Only an update can supply the id from the line. For a new line it has to come from the
    // reply, since the draft has none.
    if (updated && line.itemId) fill(QStringLiteral("id"), *line.itemId);
    fill(QStringLiteral("purchase"), m_purchaseId.value_or(0));
    fill(QStringLiteral("item_kind"), line.itemKind);
    fill(QStringLiteral("product"), line.productId);
    // A name in the reply goes before the draft's, so a product renamed on the server shows its
    // current name.
    fill(QStringLiteral("product_name"), reply.contains(QStringLiteral("name"))
                                             ? reply.value(QStringLiteral("name"))
                                             : QJsonValue(line.name));
    fill(QStringLiteral("asset_name"), line.name);
    if (line.assetCategoryId) fill(QStringLiteral("asset_category"), *line.assetCategoryId);
    fill(QStringLiteral("asset_category_name"), line.assetCategoryName);
    fill(QStringLiteral("qty_ordered"), PurchasesApi::plainDecimal(line.qty()));
    fill(QStringLiteral("currency"), line.currency);
    fill(QStringLiteral("unit_cost"), line.unitCost().fixed(4));
    fill(QStringLiteral("unit_cost_native"), line.unitCost().fixed(4));
    fill(QStringLiteral("fx_rate_used"), line.fxRateText);
    fill(QStringLiteral("unit_code"), line.unitCode);
    fill(QStringLiteral("unit_name"), line.unitName);
    fill(QStringLiteral("unit_factor_to_base"), line.unitFactorToBase.toText());
    fill(QStringLiteral("batch_no"), line.batchText);
    fill(QStringLiteral("expiry_date"), line.expiryText);
    QJsonArray units;
    for (const QJsonObject &u : line.unitOptions)
        units.append(u);
    fill(QStringLiteral("product_units"), units);
    fill(QStringLiteral("product_base_unit"), line.unitCode);
    return row;
}

} // namespace mirvanto
