/*
 * Turns picked products, barcode scans and quick edits into changes to the lines in m_state, then
 * asks for a redraw and usually an autosave. A scan or pick first gets the currency's rate loaded,
 * then becomes a CombinedRow, and either raises a matching line's quantity or is appended as a new
 * line. Quick edits find their line by key, change its texts and mark a saved line's item id
 * dirty. The coroutines hold a QPointer to the saver and test it with m_state after waiting,
 * because the editor may close meanwhile; lines are looked up again by key rather than kept as
 * pointers. A returned key of 0 means that no line was added or raised.
 */
#include "features/admin/sales/editor/sale_editor_line_saver.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_currencies.h"
#include "features/admin/sales/editor/sale_editor_line_payments.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_offline_record.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/next_emission.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_highlight_fades.h"
#include "shared/widgets/product_picker.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>

namespace mirvanto {

namespace {

// Whether 1 / value is a decimal Decimal holds exactly: the value's digits, read as a whole
// number, have no prime factor but 2 and 5, and the inverse needs at most 12 decimals.
bool hasExactInverse(Decimal value)
{
    // Worked example: 0.08 has 2 decimals and the digits 8, which is three twos, so the inverse
    // needs 3 - 2 = 1 decimal, and indeed 1 / 0.08 = 12.5. The value 3 leaves the factor 3 over,
    // so its inverse never ends and the answer is false.
    QString text = value.toText();
    const qsizetype point = text.indexOf(u'.');
    const int decimals = point < 0 ? 0 : int(text.size() - point - 1);
    text.remove(u'.');
    bool ok = false;
    qint64 digits = text.toLongLong(&ok);
    // Zero must stop here: 0 % 2 stays 0, so the loop over the twos would never end. Digits too
    // long for a qint64 also count as not exact.
    if (!ok || digits <= 0) return false;
    int twos = 0;
    int fives = 0;
    for (; digits % 2 == 0; digits /= 2)
        ++twos;
    for (; digits % 5 == 0; digits /= 5)
        ++fives;
    // Each decimal of the inverse takes away one factor 2 and one factor 5, so the larger count
    // decides how many are needed. The value's own decimals shift the point the other way and are
    // subtracted.
    return digits == 1 && std::max(twos, fives) - decimals <= Decimal::kDecimals;
}

// The rate a picked record was priced with, as the picker had it from the server: its
// "ui_fx_rate", unless that was worked out from the other way's quote ("fx_rate_inverse"); such
// a rate stands only when it is that quote's exact inverse (0.0001 gives 10000).
std::optional<Decimal> pickedRecordRate(const QJsonObject &picked)
{
    // Once an inverse quote is present, "ui_fx_rate" is not used even if the quote is refused. The
    // caller then gets no rate instead of a rounded one.
    const QJsonValue inverseValue = picked.value(QStringLiteral("fx_rate_inverse"));
    if (!inverseValue.isUndefined() && !inverseValue.isNull()) {
        const Decimal inverse = SaleEditorText::toDecimal(inverseValue);
        if (!inverse.isPositive() || !hasExactInverse(inverse)) return std::nullopt;
        const Decimal rate =
            Decimal::convert(Decimal::fromInt(1), inverse, Decimal::RateDirection::Divide);
        return rate.isPositive() ? std::optional<Decimal>(rate) : std::nullopt;
    }
    // A missing, zero or negative rate becomes nullopt, so callers need not tell a zero rate from
    // none.
    const Decimal given = SaleEditorText::toDecimal(picked.value(QStringLiteral("ui_fx_rate")));
    return given.isPositive() ? std::optional<Decimal>(given) : std::nullopt;
}

} // namespace

// ---- Adding lines ---------------------------------------------------------------------------

QString SaleEditorLineSaver::pickedCurrency(const QJsonObject &picked) const
{
    // The record's own currency wins, and the invoice's default line currency stands in when the
    // record names none. Both are upper case, so they can be compared with normalized codes.
    // Without m_state the result may be empty.
    const QString currency =
        lenient::toTrimmedString(picked.value(QStringLiteral("ui_currency"))).toUpper();
    if (!currency.isEmpty() || !m_state) return currency;
    return SaleEditorLoader::invoiceDefaultLineCurrency(*m_state).trimmed().toUpper();
}

QCoro::Task<std::optional<Decimal>> SaleEditorLineSaver::loadPickedRate(QString currency)
{
    // Takes the currency by value because the coroutine may outlive the caller's string. No
    // currency and the base currency both answer 1 without loading anything.
    if (!m_state) co_return std::nullopt;
    const QString c = SaleEditorCurrencies::normalize(currency);
    if (c.isEmpty() || m_state->currencies.isBaseCurrency(c)) co_return Decimal::fromInt(1);
    // An offline draft can only use a rate cached earlier, so this branch does not wait for the
    // network.
    if (m_state->isOfflineDraft())
        co_return SaleEditorLoader::loadCachedFxRateForCurrency(m_state, c);
    co_return co_await rateFor(c);
}

CombinedRow SaleEditorLineSaver::rowFromPicked(const QJsonObject &picked)
{
    // m_state must be set here, as it is dereferenced without a check; addPickedLine asks
    // canEdit() first.
    auto &c = m_state->currencies;
    const QString fallback = SaleEditorLoader::invoiceDefaultLineCurrency(*m_state);
    const QString currency = pickedCurrency(picked);
    // The editor's own rate comes before the record's, so lines of one currency on the same
    // invoice are priced with the same rate. The record's rate fills in only when the editor has
    // no positive one.
    std::optional<Decimal> rate = c.fxRateForCurrency(currency);
    if (!rate || !rate->isPositive()) rate = pickedRecordRate(picked);
    CombinedRow row = CombinedRow::fromPicker(picked, fallback, c.baseCurrency, rate);
    const QString unit =
        lenient::toTrimmedString(picked.value(QStringLiteral("preferred_unit_code")));
    // The preferred unit is applied after the row is built, since it changes a row that already
    // has its currency and prices, and it gets the same rate.
    if (!unit.isEmpty()) row.applyUnitCode(unit, rate);
    // The creation time is kept because a line not yet saved shows it as its payment time, and a
    // first payment without an edited time is sent with it.
    if (!row.createdAt) row.createdAt = QDateTime::currentDateTime();
    // A line in another currency than the base makes that currency the invoice's: new lines
    // default to it and it comes second among the line currencies.
    if (!c.isBaseCurrency(row.currency)) {
        // The finished row may have another currency than the record named, and the rate found
        // above belongs to the record's currency. In that case the rate is asked for again.
        const std::optional<Decimal> lineRate =
            row.currency == currency ? rate : c.fxRateForCurrency(row.currency);
        if (lineRate && lineRate->isPositive()) {
            c.rememberFxRate(row.currency, *lineRate);
            c.secondaryCurrency = row.currency;
            c.uiCurrency = row.currency;
            c.secondaryFxRate = *lineRate;
        }
    }
    return row;
}

const CombinedRow *SaleEditorLineSaver::matchingBarcodeRow(const CombinedRow &row) const
{
    // Searches from the end, so with several equal lines the one added last is raised. Product,
    // currency and unit must agree, the unit without regard to case or outer spaces; the price is
    // not compared. The pointer leads into m_state->rows and must not be kept once that list
    // changes.
    for (qsizetype i = m_state->rows.size() - 1; i >= 0; --i) {
        const CombinedRow &r = m_state->rows[i];
        // Rows without a product id are skipped, since two missing ids would otherwise count as
        // the same product.
        if (r.isService() || r.productId != row.productId || !row.productId) continue;
        if (r.currency != row.currency) continue;
        if (r.unitCode.trimmed().toLower() != row.unitCode.trimmed().toLower()) continue;
        return &r;
    }
    return nullptr;
}

QString SaleEditorLineSaver::formatScanQty(Decimal qty)
{
    // Three decimals are kept, so raising a quantity of 1.25 by one gives 2.25 with nothing lost.
    return qty.rounded(3).toText();
}

quint64 SaleEditorLineSaver::appendRow(CombinedRow row)
{
    if (!m_state) return 0;
    // The key is copied first because the row is moved into the list below and must not be read
    // after that.
    const quint64 key = row.key;
    // An account already remembered under this key is kept. Otherwise the line starts with the
    // default account of its currency, or with none when there is no such account.
    if (!m_state->lineMaps.bucketByRow.contains(key)) {
        if (const auto bucket =
                SaleEditorLinePayments::defaultPaymentBucket(*m_state, row.currency))
            m_state->lineMaps.bucketByRow.insert(key, *bucket);
    }
    m_state->rows.append(std::move(row));
    showPickedRowFeedback(key);
    m_state->redraw();
    // The row has to be in the list before this, because the autosave is given only the key and
    // must find the line by it.
    scheduleRowAutoSave(key, 0);
    return key;
}

quint64 SaleEditorLineSaver::addPickedLine(const QJsonObject &picked, bool mergeMatching)
{
    if (!canEdit()) return 0;
    CombinedRow row = rowFromPicked(picked);
    if (mergeMatching) {
        if (const CombinedRow *match = matchingBarcodeRow(row)) {
            // The match is const, so the same line is fetched again by key in order to change it.
            CombinedRow *target = m_state->rowByKey(match->key);
            target->qtyText = formatScanQty(target->qty() + Decimal::fromInt(1));
            // A saved line has to be marked dirty to show that it differs from the server's copy.
            // A line without an item id has no such copy yet.
            if (target->itemId) m_state->dirtyItemIds.insert(*target->itemId);
            const quint64 key = target->key;
            showPickedRowFeedback(key);
            m_state->redraw();
            scheduleRowAutoSave(key, 0);
            return key;
        }
    }
    return appendRow(std::move(row));
}

QCoro::Task<quint64> SaleEditorLineSaver::addPickedLineWithRate(QJsonObject picked,
                                                                bool mergeMatching)
{
    // The picked record is held by value, so it survives the wait for the rate. Afterwards the
    // editor may be gone or closed to edits; the first is tested here and the second again inside
    // addPickedLine.
    QPointer<SaleEditorLineSaver> self(this);
    if (!canEdit()) co_return quint64(0);
    const QString currency = pickedCurrency(picked);
    auto load = loadPickedRate(currency);
    // The rate returned is dropped on purpose: rowFromPicked asks the editor's currencies for it.
    // What matters is that loading ends before the row is built.
    co_await std::move(load);
    if (!self || !m_state) co_return quint64(0);
    co_return addPickedLine(picked, mergeMatching);
}

bool SaleEditorLineSaver::isAcceptedCode(const QString &code)
{
    return looksLikeProductLookupCode(code);
}

QCoro::Task<> SaleEditorLineSaver::handleBarcodeScan(QString code)
{
    QPointer<SaleEditorLineSaver> self(this);
    // One scan runs at a time. A scan that arrives while another is being looked up, or while the
    // editor is busy, is dropped and not queued.
    if (!canEdit() || m_barcodeBusy || m_state->busy) co_return;
    code = code.trimmed();
    if (!isAcceptedCode(code)) co_return;
    // The warehouse must have a readable id; a chosen warehouse without one is treated like none.
    const auto warehouse =
        m_state->warehouse ? lenient::toInt64OrNull(m_state->warehouse->value(QStringLiteral("id")))
                           : std::nullopt;
    if (!warehouse) {
        showTilloraWarning(m_host, QStringLiteral("Select Warehouse first."));
        co_return;
    }
    if (!m_lookup) {
        showTilloraWarning(m_host, QStringLiteral("Barcode not found: ") + code);
        co_return;
    }
    // Nothing on screen shows the flag (it only keeps the scanner's capture off), so setting
    // and clearing it redraws nothing: the line added or raised redraws the lines.
    m_barcodeBusy = true;
    try {
        // The lookup prices the product in the invoice's line currency with its rate.
        const QString currency = SaleEditorLoader::invoiceDefaultLineCurrency(*m_state);
        // The rate is loaded before the lookup starts, since the lookup prices the product with
        // it.
        auto loadCurrency = loadPickedRate(currency);
        co_await std::move(loadCurrency);
        if (!self || !m_state) co_return;
        const std::optional<QJsonObject> picked = co_await m_lookup(code);
        if (!self || !m_state) co_return;
        // The product may come back in another currency than the invoice's default, for instance
        // KES where USD was expected. Its own rate is then loaded too, before rowFromPicked needs
        // it.
        if (picked && pickedCurrency(*picked) != SaleEditorCurrencies::normalize(currency)) {
            const QString own = pickedCurrency(*picked);
            auto loadOwn = loadPickedRate(own);
            co_await std::move(loadOwn);
            if (!self || !m_state) co_return;
        }
        if (!picked) {
            // Scans merge, so scanning the same product twice gives one line with quantity 2 and
            // not two lines. The timer test makes sure that a save was really scheduled before it
            // is brought forward.
            showTilloraWarning(m_host, QStringLiteral("Barcode not found: ") + code);
        } else if (const quint64 key = addPickedLine(*picked, true);
                   key && m_timers.contains(key)) {
            // Nothing else changes the scanned line now: its save leaves at once instead of
            // after the redraw that the line asks for.
            cancelTimer(key);
            // Set before the save starts, so the save can already see which line came from the
            // scanner.
            m_scannedSave = key;
            runAutoSave(key);
        }
    } catch (...) {
        // The host may have gone during the wait, and an error has nowhere to be shown then.
        if (self && m_host)
            showTilloraError(m_host, QStringLiteral("Barcode scan failed: ") +
                                         SaleEditorText::apiErrorText(std::current_exception()));
    }
    if (!self) co_return;
    // A product found, an unknown code and a failed lookup all arrive here, so the scanner can be
    // used again after each.
    m_barcodeBusy = false;
}

// ---- Quick editors --------------------------------------------------------------------------

bool SaleEditorLineSaver::applyNumber(quint64 key, Field field, Decimal value)
{
    if (!canEdit()) return false;
    CombinedRow *row = m_state->rowByKey(key);
    if (!row) return false;
    // Zero and negative values are refused before the line is touched, which also keeps the total
    // case from storing a price of zero or less for them.
    if (!value.isPositive()) {
        showTilloraWarning(m_host, QStringLiteral("Enter a value greater than 0."));
        return false;
    }
    const bool base = m_state->currencies.isBaseCurrency(row->currency);
    // A line keeps its price in one of two texts, depending on whether its currency is the base.
    // The reference lets both price cases below write to the right one.
    QString &price = base ? row->usdText : row->slshText;
    switch (field) {
    case Field::quantity:
        row->qtyText = SaleEditorText::quantityText(value);
        break;
    case Field::unitPrice:
        price = SaleEditorText::moneyInputText(value, row->currency);
        break;
    case Field::total: {
        Decimal q = row->qty();
        // A total needs a quantity to be divided by, so an empty or zero quantity becomes 1 and
        // the whole total becomes the unit price.
        if (!q.isPositive()) {
            row->qtyText = QStringLiteral("1");
            q = Decimal::fromInt(1);
        }
        // The total itself is not stored; it is turned into a unit price. A total of 30 on a
        // quantity of 4 sets the price to 7.5.
        const Decimal unitPrice = value / q;
        if (!unitPrice.isValid()) {
            showTilloraWarning(m_host, QStringLiteral("Enter a smaller total."));
            return false;
        }
        price = SaleEditorText::moneyInputText(unitPrice, row->currency);
        break;
    }
    }
    if (row->itemId) m_state->dirtyItemIds.insert(*row->itemId);
    m_state->redraw();
    scheduleRowAutoSave(key, 0);
    return true;
}

bool SaleEditorLineSaver::applyUnit(quint64 key, const QString &code)
{
    if (!canEdit()) return false;
    CombinedRow *row = m_state->rowByKey(key);
    // Choosing the unit the line already has answers false, and so causes neither a redraw nor a
    // save.
    if (!row || code.isEmpty() || code == row->unitCode) return false;
    row->applyUnitCode(code, m_state->currencies.fxRateForCurrency(row->currency));
    if (row->itemId) m_state->dirtyItemIds.insert(*row->itemId);
    m_state->redraw();
    scheduleRowAutoSave(key, 0);
    return true;
}

QCoro::Task<> SaleEditorLineSaver::loadRatesForCurrencyChange(QString from, QString to)
{
    QPointer<SaleEditorLineSaver> self(this);
    // The target comes first because changeRowCurrency refuses without its rate, while a missing
    // source rate can still be bridged by the line's stored base price.
    const QStringList codes{to, from};
    for (const QString &code : codes) {
        if (!self || !m_state) co_return;
        if (m_state->currencies.isBaseCurrency(code)) continue;
        if (m_state->isOfflineDraft()) {
            SaleEditorLoader::loadCachedFxRateForCurrency(m_state, code);
        } else {
            // A failed load is swallowed so that the other currency is still tried.
            // changeRowCurrency then finds out which rate is missing and tells the user.
            try {
                co_await SaleEditorLoader::loadFxRateForCurrency(m_state, code, true);
            } catch (...) {
            }
        }
    }
}

bool SaleEditorLineSaver::changeRowCurrency(CombinedRow &row, const QString &code)
{
    // All refusals come before the first write to the row, so a refused change leaves the line as
    // it was. On success the line is redrawn and a saved one marked dirty, but no autosave is
    // scheduled here, unlike in applyNumber and applyUnit.
    if (!m_state) return false;
    const QString target = code.trimmed().toUpper();
    if (target.isEmpty() || row.currency == target) return false;
    auto &c = m_state->currencies;
    const auto refuse = [this](const QString &text) {
        if (m_host) showTilloraWarning(m_host, text);
        return false;
    };
    const Decimal toRate = c.fxRateForCurrency(target).value_or(Decimal());
    // The base currency needs no rate; any other target must have a positive one, or the price
    // could not be converted.
    if (!c.isBaseCurrency(target) && !toRate.isPositive()) {
        if (m_state->isOfflineDraft())
            return refuse(QStringLiteral("FX rate for ") + target +
                          QStringLiteral(" is not available offline. Sync once online."));
        return refuse(QStringLiteral("FX rate for ") + target +
                      QStringLiteral(" is not available, so the price cannot be converted. The "
                                     "line stays in ") +
                      row.currency + QLatin1Char('.'));
    }
    // Read while the row still has its old currency, which decides which price text holds the
    // current price. A price of 300 at rate 100 is 3 in the base, and at a target rate of 50 it
    // becomes 150.
    const bool fromBase = c.isBaseCurrency(row.currency);
    const Decimal fromRate = c.fxRateForCurrency(row.currency).value_or(Decimal());
    const Decimal price = fromBase ? row.upUsd() : row.upSlsh();
    // Through the base currency: divided by the rate it leaves, times the rate it goes to.
    Decimal basePrice = fromBase ? price
                        : fromRate.isPositive() && price.isPositive()
                            ? Decimal::convert(price, fromRate, Decimal::RateDirection::Divide)
                            : Decimal();
    // Without a usable source rate or price, the base price stored with the line stands in: the
    // original one if present, else the registered one.
    if (!basePrice.isPositive()) basePrice = row.originalUsd.value_or(row.registeredUsd);
    // Reached with a price that has no way into the base currency; changing only the currency code
    // would silently alter what the line is worth. A line without any price passes, as there is
    // nothing to convert.
    if (!basePrice.isPositive() && price.isPositive())
        return refuse(QStringLiteral("FX rate for ") + row.currency +
                      QStringLiteral(" is not available, so the price cannot be converted to ") +
                      target + QLatin1Char('.'));
    // The price keeps its value in the base: converted at full precision and kept to the places
    // its wire form carries (four for a base price, six for another currency's), so the line's
    // total, rounded once, is what it was worth (10 x 105.57 KES stays 1,055.70 KES in USD).
    if (basePrice.isPositive()) {
        if (c.isBaseCurrency(target)) {
            row.usdText = SaleEditorText::grouped(basePrice, 2, 4);
        } else {
            const Decimal native =
                Decimal::convert(basePrice, toRate, Decimal::RateDirection::Multiply);
            if (!native.isValid())
                return refuse(QStringLiteral("The converted price is too large."));
            row.slshText = SaleEditorText::exactInputText(native, target);
        }
    }
    // The currency changes only after the price is converted, because the steps before it read the
    // old one.
    row.currency = target;
    // A money account has one currency, so the old account no longer fits. The target's default
    // replaces it, and with no default the entry is removed instead of keeping the wrong account.
    const auto bucket = SaleEditorLinePayments::defaultPaymentBucket(*m_state, target);
    auto &maps = m_state->lineMaps;
    if (!row.itemId) {
        if (bucket)
            maps.bucketByRow.insert(row.key, *bucket);
        else
            maps.bucketByRow.remove(row.key);
    } else {
        if (bucket)
            maps.bucketByItemId.insert(*row.itemId, *bucket);
        else
            maps.bucketByItemId.remove(*row.itemId);
        m_state->dirtyItemIds.insert(*row.itemId);
    }
    m_state->redraw();
    return true;
}

QCoro::Task<bool> SaleEditorLineSaver::changeRowCurrencyWithRate(quint64 key, QString code)
{
    QPointer<SaleEditorLineSaver> self(this);
    const CombinedRow *row = m_state ? m_state->rowByKey(key) : nullptr;
    if (!row) co_return false;
    const QString target = SaleEditorCurrencies::normalize(code);
    if (target.isEmpty() || row->currency == target) co_return false;
    // The row pointer must not be used after this wait, as the list of lines may have changed; the
    // line is looked up again by key below.
    co_await loadRatesForCurrencyChange(row->currency, target);
    if (!self || !m_state || !canEdit()) co_return false;
    // The line may have gone meanwhile.
    CombinedRow *now = m_state->rowByKey(key);
    co_return now &&changeRowCurrency(*now, target);
}

// ---- Highlight --------------------------------------------------------------------------------

static_assert(SaleEditorLineSaver::kFeedbackMs > DocumentHighlightFades::kDurationMs,
              "a line's mark outlasts its highlight");

void SaleEditorLineSaver::showPickedRowFeedback(quint64 key)
{
    if (!m_state) return;
    auto &maps = m_state->lineMaps;
    // Each pick gets a new number, so picking the same line again, say with 4 and then 5, can be
    // told apart from the highlight already running.
    maps.pickedFeedback.insert(key, ++maps.pickedFeedbackSeq);
    // A second pick restarts the time the mark stays, so the earlier timer is replaced.
    if (QTimer *old = m_feedbackTimers.take(key)) old->deleteLater();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, key, timer] {
        // A replaced timer is deleted later, not at once, and may still fire before that. The
        // comparison keeps it from removing the mark of the newer pick.
        if (m_feedbackTimers.value(key) != timer) return;
        m_feedbackTimers.remove(key);
        timer->deleteLater();
        // The line's flash has faded out by now: dropping its mark changes nothing on the
        // screen, so the editor is not drawn again for it (the next redraw takes it along).
        if (m_state) m_state->lineMaps.pickedFeedback.remove(key);
    });
    m_feedbackTimers.insert(key, timer);
    timer->start(kFeedbackMs);
    TilloraFeedback::playPickProduct();
}

void SaleEditorLineSaver::clearPickedRowFeedback(quint64 key)
{
    // Stopping comes first so that the timer cannot fire between now and its deferred deletion.
    // Nothing is redrawn here; that is left to the caller.
    if (QTimer *t = m_feedbackTimers.take(key)) {
        t->stop();
        t->deleteLater();
    }
    if (m_state) m_state->lineMaps.pickedFeedback.remove(key);
}

} // namespace mirvanto
