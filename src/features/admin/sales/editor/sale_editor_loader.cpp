/*
 * Brings an invoice into the editor's shared state, either from the server or from the record the
 * device keeps for an offline invoice. Both loads go through the same stages: currencies and
 * payment accounts first, then the header, then the lines, because the header's currency leans on
 * the accounts and the lines are priced with the rates. Exchange rates and payment accounts have a
 * server path and a cached path, and rates found are remembered in the state's currencies for
 * later use. The state can disappear while a request is awaited, so it is tested again after a
 * wait before it is touched.
 */
#include "features/admin/sales/editor/sale_editor_loader.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sale_record_check.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QTextDocument>

namespace mirvanto {

namespace {

// A missing reply gives the default Decimal, which callers turn down with isPositive, so "no
// reply" and "a reply without a usable rate" take the same path.
Decimal replyRate(const std::optional<QJsonObject> &reply)
{
    if (!reply) return {};
    return SaleEditorText::toDecimal(reply->value(QStringLiteral("rate")));
}

// Tests both that there is a rate and that it is above zero. A stored zero thus counts as unknown
// and is looked up again instead of being used to convert prices.
bool positive(const std::optional<Decimal> &rate)
{
    return rate && rate->isPositive();
}

} // namespace

// ---- Currencies and rates ------------------------------------------------------------------

QCoro::Task<> SaleEditorLoader::loadBusinessSettings(State state)
{
    // The settings the device last read stand until the server answers: a slow or absent server
    // never shows the lines in a currency that is not the business's.
    if (const std::optional<QJsonObject> cached = SalesOfflineStore::loadBusinessSettings();
        cached && state) {
        state->currencies.applyBusinessSettings(*cached);
        // Lines may already be on screen when the base currency changes, so they are told of it
        // before the redraw.
        for (CombinedRow &row : state->rows)
            row.followBase(state->currencies.baseCurrency);
        state->redraw();
    }
    const std::optional<QJsonObject> settings = co_await SalesServiceApi::currentBusinessSettings();
    // With no answer the cached settings applied above simply stay in force.
    if (!settings || !state) co_return;
    try {
        state->currencies.applyBusinessSettings(*settings);
        // Lines already shown follow a base currency that arrived after them.
        for (CombinedRow &row : state->rows)
            row.followBase(state->currencies.baseCurrency);
        // Must happen before loadSale picks the default account, since settingsReceiptBucket is
        // asked for there. The cached settings above do not set it.
        state->payments.applySettingsReceiptAccount(settings);
        state->redraw();
        co_await loadFxRate(state);
    } catch (...) {
        // The exception may come out of loadFxRate, that is after another wait, so the state has
        // to be tested here too.
        if (!state) co_return;
        state->currencies.resetSettings();
        state->redraw();
    }
}

// Refreshes the rate shown beside the base currency. The secondary currency comes from the
// currencies themselves, so the settings or the invoice must have been applied first.
QCoro::Task<> SaleEditorLoader::loadFxRate(State state)
{
    if (!state) co_return;
    const QString secondary = state->currencies.effectiveSecondaryCurrency();
    if (secondary.isEmpty()) {
        // Without a secondary currency an old rate would belong to nothing, so it is cleared.
        state->currencies.secondaryFxRate.reset();
        state->redraw();
        co_return;
    }
    const std::optional<Decimal> rate = co_await loadFxRateForCurrency(state, secondary, true);
    // When no rate is found, the previous secondary rate is left as it was.
    if (positive(rate) && state) {
        state->currencies.secondaryFxRate = rate;
        state->redraw();
    }
}

// Answers from memory when it can and asks the server only for a currency whose rate is not yet
// known, so a known rate is not renewed here; reloadFxRateForCurrency does that. An empty code
// counts as the base currency and gives 1. `notify` is false when the caller redraws by itself, as
// rebuildRowsFromSale does after its last line.
QCoro::Task<std::optional<Decimal>>
SaleEditorLoader::loadFxRateForCurrency(State state, QString code, bool notify)
{
    if (!state) co_return std::nullopt;
    const QString c = SaleEditorCurrencies::normalize(code);
    if (c.isEmpty() || state->currencies.isBaseCurrency(c)) co_return Decimal::fromInt(1);
    if (const auto known = state->currencies.fxRateForCurrency(c); positive(known)) co_return known;
    const QString base = state->currencies.baseCurrency;
    // A rate is per unit of the base: none is asked for while the base is not known.
    if (base.isEmpty()) co_return std::nullopt;
    const std::optional<QJsonObject> reply = co_await SalesServiceApi::latestFxRate(base, c);
    const Decimal rate = replyRate(reply);
    if (!rate.isPositive()) co_return std::nullopt;
    // The rate is still returned when the state has gone during the request; only remembering it
    // is skipped.
    if (state) {
        state->currencies.rememberFxRate(c, rate);
        if (notify) state->redraw();
    }
    co_return rate;
}

// Asks the server even when a rate is already known, and falls back on the known one when the
// reply has no positive rate. The result is empty only when neither exists, the base currency is
// unknown or the state has gone.
QCoro::Task<std::optional<Decimal>> SaleEditorLoader::reloadFxRateForCurrency(State state,
                                                                              QString code)
{
    if (!state) co_return std::nullopt;
    const QString c = SaleEditorCurrencies::normalize(code);
    if (c.isEmpty() || state->currencies.isBaseCurrency(c)) co_return Decimal::fromInt(1);
    const QString base = state->currencies.baseCurrency;
    if (base.isEmpty()) co_return std::nullopt;
    const std::optional<QJsonObject> reply = co_await SalesServiceApi::latestFxRate(base, c);
    if (!state) co_return std::nullopt;
    const Decimal rate = replyRate(reply);
    if (rate.isPositive()) {
        state->currencies.rememberFxRate(c, rate);
        co_return rate;
    }
    co_return state->currencies.fxRateForCurrency(c);
}

// Works without any request: the rate in memory comes first, then the one in the offline store. A
// rate found in the store is remembered, so the next call for that currency ends at the first
// lookup.
std::optional<Decimal> SaleEditorLoader::loadCachedFxRateForCurrency(State state,
                                                                     const QString &code)
{
    if (!state) return std::nullopt;
    const QString c = SaleEditorCurrencies::normalize(code);
    if (c.isEmpty() || state->currencies.isBaseCurrency(c)) return Decimal::fromInt(1);
    if (const auto known = state->currencies.fxRateForCurrency(c); positive(known)) return known;
    const auto entry = SalesOfflineStore::loadFxRate(state->currencies.baseCurrency, c);
    // The stored entry may hold its rate under either key. No entry gives the default Decimal,
    // which the next test rejects.
    const Decimal rate =
        entry ? SaleEditorText::toDecimal(lenient::firstPresent(*entry, {"rate", "fx_rate"}))
              : Decimal();
    if (!rate.isPositive()) return std::nullopt;
    state->currencies.rememberFxRate(c, rate);
    return rate;
}

// Works out the rate a saved line was priced with, as units of the line's currency per unit of the
// base. It tries the stored rate, then the line totals, then the unit prices. With no stored rate,
// a line total of 100 and a USD total of 4 give 100 / 4 = 25.
std::optional<Decimal> SaleEditorLoader::offlineSavedItemFx(const SaleEditorState &state,
                                                            const QJsonObject &item,
                                                            const QString &currency)
{
    const QString c = SaleEditorCurrencies::normalize(currency);
    if (c.isEmpty() || state.currencies.isBaseCurrency(c)) return Decimal::fromInt(1);
    const Decimal used = SaleEditorText::toDecimal(item.value(QStringLiteral("fx_rate_used")));
    if (used.isPositive()) return used;
    // Without the rate it was saved with, the line's own figures give it.
    const auto ratio = [](Decimal native, Decimal usd) -> std::optional<Decimal> {
        // Both figures must be above zero: this rules out a division by zero, and a line with a
        // zero total goes on to its unit prices.
        if (!native.isPositive() || !usd.isPositive()) return std::nullopt;
        const Decimal rate = native / usd;
        return rate.isPositive() ? std::optional<Decimal>(rate) : std::nullopt;
    };
    // The totals are tried before the unit prices; only when they give no rate does the last
    // return decide, and it may give none.
    if (const auto rate =
            ratio(SaleEditorText::toDecimal(
                      lenient::firstPresent(item, {"line_total_slsh", "line_total"})),
                  SaleEditorText::toDecimal(item.value(QStringLiteral("line_total_usd")))))
        return rate;
    return ratio(
        SaleEditorText::toDecimal(lenient::firstPresent(item, {"unit_price_slsh", "unit_price"})),
        SaleEditorText::toDecimal(item.value(QStringLiteral("unit_price_usd"))));
}

// ---- Payment accounts ------------------------------------------------------------------------

QCoro::Task<> SaleEditorLoader::loadPaymentBuckets(State state)
{
    try {
        const QList<QJsonObject> rows = co_await SalesServiceApi::listInvoiceMoneyAccounts();
        if (!state) co_return;
        state->payments.apply(rows, state->currencies.uiCurrency, state->currencies.baseCurrency);
    } catch (...) {
        // A handler cannot contain co_await, so the fallback has to be an ordinary function. It
        // also tests the state itself, which may have gone by the time the request failed.
        loadCachedPaymentBuckets(state);
    }
    if (state) state->redraw();
}

void SaleEditorLoader::loadCachedPaymentBuckets(State state)
{
    if (!state) return;
    const QList<QJsonObject> rows = SalesOfflineStore::loadPaymentAccounts();
    // An empty cache must not wipe out accounts that are already loaded.
    if (rows.isEmpty()) return;
    state->payments.apply(rows, state->currencies.uiCurrency, state->currencies.baseCurrency);
    state->redraw();
}

// Brings back the account and currency the device stored for this invoice. A stored account that
// still exists sets both the default account and the editor's currency; otherwise only the stored
// currency is used, and with neither the currency stays as it is. The header is applied after this
// and may replace the currency with the invoice's own.
QCoro::Task<> SaleEditorLoader::restoreInvoiceDefaultMoneyAccount(State state, qint64 saleId)
{
    if (!state) co_return;
    // The stored id can only be matched against loaded accounts. An offline invoice takes them
    // from the cache, so that opening it needs no server.
    if (state->payments.buckets.isEmpty()) {
        if (state->isOfflineDraft())
            loadCachedPaymentBuckets(state);
        else
            co_await loadPaymentBuckets(state);
    }
    // Needed for the branch that waits for loadPaymentBuckets.
    if (!state) co_return;
    const std::optional<qint64> accountId = RowViewStore::getInvoiceDefaultAccountId(saleId);
    const std::optional<QString> storedCurrency = RowViewStore::getInvoiceDefaultCurrency(saleId);
    QString restored;
    const auto bucket = accountId ? state->payments.bucketById(QJsonValue(*accountId))
                                  : std::optional<QJsonObject>();
    if (bucket) {
        state->payments.defaultBucket = bucket;
        restored = SaleEditorPaymentBuckets::bucketCurrency(bucket, state->currencies.baseCurrency);
    } else {
        restored = storedCurrency.value_or(QString()).trimmed().toUpper();
    }
    if (!restored.isEmpty())
        state->currencies.uiCurrency = state->currencies.normalizeUiCurrency(restored);
}

// ---- The invoice -----------------------------------------------------------------------------

QString SaleEditorLoader::invoiceDefaultLineCurrency(const SaleEditorState &state)
{
    // The default account's currency wins, then the sale's own, then the one the editor is in.
    // With an account in EUR and a sale in USD, the EUR code is the one normalized and returned.
    const auto &c = state.currencies;
    if (state.payments.defaultBucket) {
        const QString code =
            SaleEditorPaymentBuckets::bucketCurrency(state.payments.defaultBucket, c.baseCurrency);
        if (!code.trimmed().isEmpty()) return c.normalizeUiCurrency(code);
    }
    QString code =
        state.sale
            ? lenient::toString(state.sale->value(QStringLiteral("currency"))).trimmed().toUpper()
            : QString();
    if (code.isEmpty()) code = c.uiCurrency;
    return c.normalizeUiCurrency(code);
}

// Copies the sale's header into the editor's fields, overwriting what was typed there.
// `state.sale` must hold a record, as it is read without a test. It should run after the default
// account is restored, since that account decides the currency of a sale that names none.
void SaleEditorLoader::applyHeaderFromSale(SaleEditorState &state)
{
    const QJsonObject &s = *state.sale;
    const QString currency =
        lenient::toString(s.value(QStringLiteral("currency"))).trimmed().toUpper();
    state.currencies.uiCurrency = currency.isEmpty()
                                      ? invoiceDefaultLineCurrency(state)
                                      : state.currencies.normalizeUiCurrency(currency);
    // The dates are replaced only when the record has the key, so a record without them leaves the
    // editor's dates alone. The number and note below are replaced in either case.
    if (s.contains(QStringLiteral("issue_date")))
        state.issueDate = lenient::toString(s.value(QStringLiteral("issue_date")));
    if (s.contains(QStringLiteral("due_date")))
        state.dueDate = lenient::toString(s.value(QStringLiteral("due_date")));
    state.invoiceNo = lenient::toString(s.value(QStringLiteral("invoice_no")));
    state.note->setPlainText(lenient::toString(s.value(QStringLiteral("note"))));

    // The warehouse's own name: the sale's, else the one the device keeps for its id.
    QJsonValue warehouseName = s.value(QStringLiteral("warehouse_name"));
    if (lenient::toString(warehouseName).trimmed().isEmpty()) {
        const auto id = lenient::idOf(s.value(QStringLiteral("warehouse")));
        const auto known = id ? SalesOfflineStore::loadWarehouse(*id) : std::nullopt;
        const QString name =
            known ? lenient::toString(known->value(QStringLiteral("name"))).trimmed() : QString();
        warehouseName = name.isEmpty() ? QJsonValue(QStringLiteral("Warehouse")) : QJsonValue(name);
    }
    // Besides the id and name, the business is kept because ensureInvoiceNoSuggestedAndSaved reads
    // it from here to ask for the next number.
    state.warehouse =
        QJsonObject{{QStringLiteral("id"), s.value(QStringLiteral("warehouse"))},
                    {QStringLiteral("name"), warehouseName},
                    {QStringLiteral("business"), s.value(QStringLiteral("business"))}};

    const QJsonValue customer = s.value(QStringLiteral("customer"));
    if (customer.isUndefined() || customer.isNull()) {
        state.customer.reset();
    } else {
        // The sale may carry only the customer's id. The name already in the editor is then used,
        // and a plain word if there is none.
        QString name = lenient::toString(s.value(QStringLiteral("customer_name")));
        if (name.isEmpty() && state.customer)
            name = lenient::toString(state.customer->value(QStringLiteral("name")));
        if (name.isEmpty()) name = QStringLiteral("Customer");
        QJsonObject c{{QStringLiteral("id"), customer}, {QStringLiteral("name"), name}};
        for (const auto &[from, to] :
             {std::pair{"customer_phone", "phone"}, std::pair{"customer_email", "email"},
              std::pair{"customer_balance_usd", "balance_usd"}}) {
            // A key the sale does not have is left out of the customer, while an explicit null is
            // copied.
            const QJsonValue v = s.value(QString::fromLatin1(from));
            if (!v.isUndefined()) c.insert(QString::fromLatin1(to), v);
        }
        state.customer = c;
    }
}

// Gives a server invoice without a number one and saves it at once. The number is the preview the
// state already holds, else the server's next one, else one built from the sale's id, so a failed
// preview still ends with a number. loadSale calls it only when the number is blank and the
// invoice is not approved.
QCoro::Task<> SaleEditorLoader::ensureInvoiceNoSuggestedAndSaved(State state)
{
    if (!state || !state->sale) co_return;
    const auto saleId = lenient::toInt64OrNull(state->sale->value(QStringLiteral("id")));
    if (!saleId || *saleId <= 0) co_return;
    // One suggestion per invoice and editor: a failed save is not sent again by every reload.
    if (state->invoiceNoSuggestedFor == saleId) co_return;
    // Set before the first wait, so a second call that arrives while this one is suspended returns
    // at the test above instead of saving another number.
    state->invoiceNoSuggestedFor = saleId;
    QString number = state->nextInvoiceNoPreview.value_or(QString()).trimmed();
    if (number.isEmpty()) {
        const std::optional<qint64> business =
            state->warehouse
                ? lenient::toInt64OrNull(state->warehouse->value(QStringLiteral("business")))
                : std::nullopt;
        try {
            auto asking = SalesServiceApi::nextInvoiceNumberPreview(business);
            const std::optional<QString> next = co_await asking;
            number = next.value_or(QString());
        } catch (...) {
        }
        if (!state) co_return;
        number = number.trimmed();
    }
    // The id is padded to six digits and never cut: 42 gives INV-000042 and 1234567 gives
    // INV-1234567.
    if (number.isEmpty()) {
        const QString digits = QString::number(*saleId);
        number = QStringLiteral("INV-") +
                 (digits.size() < 6 ? digits.rightJustified(6, QLatin1Char('0')) : digits);
    }
    // Shown before it is saved, so the user sees the number even if the request fails.
    state->invoiceNo = number;
    state->redraw();
    try {
        const QJsonObject header{{QStringLiteral("invoice_no"), number}};
        auto saving = SalesServiceApi::updateSaleHeader(header, *saleId);
        co_await saving;
        if (!state) co_return;
        auto reading = SalesServiceApi::getSale(*saleId);
        QJsonObject sale = co_await reading;
        // The invoice may have become an offline one during the requests; the server's copy must
        // not then replace the offline record.
        if (!state || state->isOfflineDraft()) co_return;
        if (!SaleRecordCheck::problem(sale)) state->sale = sale;
        // Reached only when neither request threw. The number counts as saved even if the sale
        // read back could not be used, because the header update itself went through.
        state->cleanInvoiceNo = number;
    } catch (...) {
        // The number stays in the header; the next save sends it.
    }
}

// Loads the server invoice named by `saleId` and returns the text of a failure. An empty result
// does not prove a load: it also comes back when there is no id or the state has gone. `busy` is
// set throughout, so a new way out with the state still there has to clear it.
QCoro::Task<std::optional<QString>> SaleEditorLoader::loadSale(State state)
{
    if (!state || !state->saleId) co_return std::nullopt;
    const qint64 saleId = *state->saleId;
    state->busy = true;
    state->loadError.reset();
    state->redraw();
    std::optional<QString> failure;
    try {
        QJsonObject sale = co_await SalesServiceApi::getSale(saleId);
        if (!state) co_return std::nullopt;
        // A sale that cannot be read as one is a failed load: never an editable draft.
        if (const auto problem = SaleRecordCheck::problem(sale))
            throw UserFacingError(QStringLiteral("The server sent an invoice that cannot be "
                                                 "read: ") +
                                  *problem + QStringLiteral("."));
        // Set only after the check, so a record that cannot be read leaves the sale held before in
        // place.
        state->sale = sale;
        state->currencies.applyFromInvoice(sale);
        // The settings come before the accounts because applying the accounts needs the base
        // currency.
        co_await loadBusinessSettings(state);
        if (!state) co_return std::nullopt;
        co_await loadPaymentBuckets(state);
        if (!state) co_return std::nullopt;
        co_await restoreInvoiceDefaultMoneyAccount(state, saleId);
        if (!state) co_return std::nullopt;
        applyHeaderFromSale(*state);
        // So the invoice's own warehouse scans on if the connection drops.
        SaleEditorHeaderPickers::warmProductOfflineCache(*state);
        // Replaces the account restored above: the receipt account from the settings wins, else
        // one is chosen for the invoice's currency. It has to follow applyHeaderFromSale, which
        // settles that currency.
        if (auto receipt = state->payments.settingsReceiptBucket())
            state->payments.defaultBucket = receipt;
        else
            state->payments.defaultBucket = state->payments.defaultPaymentBucket(
                state->currencies.uiCurrency, state->currencies.baseCurrency);
        co_await rebuildRowsFromSale(state);
        if (!state) co_return std::nullopt;
        // Marked before a number is suggested, so the suggestion is not taken as saved along with
        // the loaded header; cleanInvoiceNo is set separately once the server has accepted it.
        state->markHeaderClean();
        if (state->invoiceNo.trimmed().isEmpty() && !state->isApprovedInvoice()) {
            co_await ensureInvoiceNoSuggestedAndSaved(state);
            if (!state) co_return std::nullopt;
        }
    } catch (...) {
        failure = SaleEditorText::apiErrorText(std::current_exception());
    }
    if (!state) co_return std::nullopt;
    // The load error is set only when there is no sale to show. A failed reload keeps the sale on
    // screen, and the caller gets the message through the return value.
    if (failure && !state->sale) state->loadError = failure;
    state->busy = false;
    state->redraw();
    co_return failure;
}

// Opens a pending offline invoice from the device's store, found by its client id. It follows the
// order of loadSale but takes accounts and rates from what the device holds and suggests no
// invoice number.
QCoro::Task<std::optional<QString>> SaleEditorLoader::loadOfflineSale(State state)
{
    if (!state) co_return std::nullopt;
    state->offlineNotFound = false;
    state->loadingOffline = true;
    state->redraw();
    std::optional<QJsonObject> record;
    for (const QJsonObject &r : SalesOfflineStore::pendingInvoices()) {
        if (lenient::toString(r.value(QStringLiteral("offline_client_id"))) ==
            state->offlineClientId) {
            record = r;
            break;
        }
    }
    if (!record) {
        state->loadingOffline = false;
        state->offlineNotFound = true;
        state->redraw();
        co_return QStringLiteral("Offline invoice was not found.");
    }
    // A damaged record is reported as a load error, not as missing, and is turned away before any
    // of it reaches the state.
    if (SalesOfflineStore::isDamaged(*record)) {
        state->loadingOffline = false;
        state->loadError = SalesOfflineStore::damagedInvoiceText();
        state->redraw();
        co_return state->loadError;
    }
    std::optional<QString> failure;
    try {
        state->sale = record;
        state->currencies.applyFromInvoice(*record);
        loadCachedPaymentBuckets(state);
        // The stored account and currency are kept by invoice id, so a record without a readable
        // id skips this step.
        if (const auto id = SaleEditorText::toInt(record->value(QStringLiteral("id"))))
            co_await restoreInvoiceDefaultMoneyAccount(state, *id);
        if (!state) co_return std::nullopt;
        applyHeaderFromSale(*state);
        co_await rebuildRowsFromSale(state);
        if (!state) co_return std::nullopt;
        state->markHeaderClean();
        state->loadingOffline = false;
        state->offlineNotFound = false;
    } catch (...) {
        failure = SaleEditorText::apiErrorText(std::current_exception());
        if (!state) co_return std::nullopt;
        state->loadingOffline = false;
        state->offlineNotFound = true;
    }
    state->redraw();
    co_return failure;
}

// Replaces all lines with the sale's items and drops the marks of unsaved changes, so edits not
// yet in the sale are lost. It makes two passes: the first gathers the rates and may wait for the
// server, the second builds the lines without a wait, so the new list appears complete.
QCoro::Task<> SaleEditorLoader::rebuildRowsFromSale(State state)
{
    if (!state) co_return;
    state->rows.clear();
    state->dirtyItemIds.clear();
    state->paymentChosenItemIds.clear();
    state->paidAtEditedItemIds.clear();
    // The loop below works on its own copy of the items, so the sale may be replaced during a wait
    // without disturbing it.
    const QJsonArray items =
        state->sale ? state->sale->value(QStringLiteral("items")).toArray() : QJsonArray();
    const bool offline = state->isOfflineDraft();

    QHash<QString, std::optional<Decimal>> rates;
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        QString code = lenient::toString(item.value(QStringLiteral("unit_currency"))).trimmed();
        if (code.isEmpty()) code = state->currencies.baseCurrency;
        code = code.toUpper();
        // Three items in one currency lead to a single lookup. A currency without a rate is
        // entered as well, so it is not asked for again by the next item.
        if (rates.contains(code)) continue;
        std::optional<Decimal> rate;
        if (offline) {
            // The rate in memory goes first; failing that, the first item in this currency
            // supplies it from its saved figures, and the other items in that currency share it.
            rate = state->currencies.fxRateForCurrency(code);
            if (!rate) rate = offlineSavedItemFx(*state, item, code);
        } else {
            rate = co_await loadFxRateForCurrency(state, code, false);
            if (!state) co_return;
        }
        rates.insert(code, rate);
    }

    QList<CombinedRow> rows;
    rows.reserve(items.size());
    const QString base = state->currencies.baseCurrency;
    for (const QJsonValue &v : items) {
        const QJsonObject item = v.toObject();
        // The code must come out as in the first pass, blank meaning the base currency, because it
        // is the key to the rate. A code that is not in the table gives a line without a rate.
        QString code = lenient::toString(item.value(QStringLiteral("unit_currency"))).trimmed();
        code = code.isEmpty() ? base : code.toUpper();
        rows.append(CombinedRow::fromSaved(item, base, rates.value(code)));
    }
    state->rows = std::move(rows);
    // Rates worked out from an offline item are known only to this table until now; remembering
    // them lets lines added later be priced with them.
    for (auto it = rates.cbegin(); it != rates.cend(); ++it)
        if (positive(it.value())) state->currencies.rememberFxRate(it.key(), *it.value());
    SaleEditorPaymentNotes::syncFromSale(*state);
    state->redraw();
}

// Reads the sale again after a change and replaces only the record, not the lines, so what the
// user is typing is left alone. A failed request changes nothing.
QCoro::Task<> SaleEditorLoader::refreshSaleTotals(State state)
{
    if (!state || !state->sale) co_return;
    const auto id = lenient::idOf(state->sale->value(QStringLiteral("id")));
    if (!id) co_return;
    try {
        QJsonObject sale = co_await SalesServiceApi::getSale(*id);
        // A reply that comes after the invoice went offline is dropped, since the state then holds
        // the offline record.
        if (!state || state->isOfflineDraft()) co_return;
        if (SaleRecordCheck::problem(sale)) co_return; // the totals shown stay
        state->sale = sale;
        state->redraw();
    } catch (...) {
    }
}

} // namespace mirvanto
