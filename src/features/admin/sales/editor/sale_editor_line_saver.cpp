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

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace mirvanto {

namespace {

int &retryBase()
{
    static int ms = 1000;
    return ms;
}

QString failureText(const std::exception_ptr &error)
{
    return SaleEditorText::apiErrorText(error);
}

// A failure that may pass by itself: no reply, or the server failing.
bool isTransient(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return !failure.hasResponse() || failure.status() >= 500 || failure.status() == 429;
    } catch (...) {
        return false;
    }
}

std::optional<qint64> saleIdOf(const SaleEditorState &state)
{
    if (!state.sale) return std::nullopt;
    return lenient::serverIdOf(state.sale->value(QStringLiteral("id")));
}

QList<QJsonObject> itemsOf(const QJsonObject &sale)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : sale.value(QStringLiteral("items")).toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

// The ids of the invoice's lines, read in place: asked before each new line's add.
QSet<qint64> itemIdsOf(const QJsonObject &sale)
{
    QSet<qint64> ids;
    const QJsonArray items = sale.value(QLatin1String("items")).toArray();
    ids.reserve(items.size());
    for (const QJsonValue &v : items) {
        if (!v.isObject()) continue;
        if (const auto id = lenient::toInt64OrNull(v.toObject().value(QLatin1String("id"))))
            ids.insert(*id);
    }
    return ids;
}

} // namespace

SaleEditorLineSaver::SaleEditorLineSaver(SaleEditorState *state, QWidget *host)
    : QObject(host)
    , m_state(state)
    , m_host(host)
{}

SaleEditorLineSaver::~SaleEditorLineSaver() = default;

void SaleEditorLineSaver::setRetryBaseForTests(int ms)
{
    retryBase() = ms;
}

bool SaleEditorLineSaver::canEdit() const
{
    if (!m_state || !m_host || !m_state->hasInvoice()) return false;
    if (!SalesAccessScope::of(m_host)->can(QStringLiteral("sales.create"))) return false;
    return !m_state->isApprovedInvoice();
}

void SaleEditorLineSaver::cancelTimer(quint64 key)
{
    if (QTimer *t = m_timers.take(key)) {
        t->stop();
        t->deleteLater();
    }
}

void SaleEditorLineSaver::forgetMissingRows()
{
    if (!m_state) return;
    QSet<quint64> present;
    for (const CombinedRow &row : std::as_const(m_state->rows))
        present.insert(row.key);
    for (const quint64 key : m_timers.keys())
        if (!present.contains(key)) cancelTimer(key);
    for (const quint64 key : m_feedbackTimers.keys())
        if (!present.contains(key)) clearPickedRowFeedback(key);
    for (const quint64 key : m_retries.keys())
        if (!present.contains(key)) m_retries.remove(key);
}

// ---- Autosave -----------------------------------------------------------------------------

void SaleEditorLineSaver::scheduleRowAutoSave(quint64 key, int delayMs)
{
    if (!canEdit()) return;
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row || !row->isComplete()) return;
    cancelTimer(key);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(std::max(0, delayMs));
    connect(timer, &QTimer::timeout, this, [this, key, timer] {
        if (m_timers.value(key) != timer) return;
        m_timers.remove(key);
        timer->deleteLater();
        runAutoSave(key);
    });
    m_timers.insert(key, timer);
    timer->start();
}

QCoro::Task<> SaleEditorLineSaver::runAutoSave(quint64 key)
{
    QPointer<SaleEditorLineSaver> self(this);
    if (!canEdit()) co_return;
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row || m_state->rowInvalid(*row)) co_return;
    if (m_state->isOfflineDraft()) {
        saveOfflineDraft();
        co_return;
    }
    if (m_saving.contains(key)) {
        scheduleRowAutoSave(key, kBusyRetryMs);
        co_return;
    }
    m_saving.insert(key);
    std::exception_ptr error;
    try {
        co_await saveRow(key);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    m_saving.remove(key);
    if (m_scannedSave == key) m_scannedSave.reset();
    if (error) {
        noteFailure(key, error);
        if (m_host)
            showTilloraError(m_host, QStringLiteral("Auto-save error: ") + failureText(error));
    } else if (m_state) {
        m_retries.remove(key);
        m_state->lineMaps.saveErrorByRow.remove(key);
        m_state->redraw();
        Q_EMIT rowSaved(key);
    }
    Q_EMIT rowSaveEnded(key);
}

void SaleEditorLineSaver::noteFailure(quint64 key, const std::exception_ptr &error)
{
    if (!m_state || !m_state->rowByKey(key)) return;
    m_state->lineMaps.saveErrorByRow.insert(key, failureText(error));
    m_state->redraw();
    // The line stays as typed; one the server may take later is tried again by itself, any
    // other waits for the user's next change.
    if (!isTransient(error)) return;
    const int n = m_retries.value(key);
    m_retries.insert(key, n + 1);
    const int pause = std::min(30000, retryBase() << std::min(n, 5));
    if (!m_timers.contains(key)) scheduleRowAutoSave(key, pause);
}

QCoro::Task<> SaleEditorLineSaver::waitUntilIdle(quint64 key)
{
    QPointer<SaleEditorLineSaver> self(this);
    while (self && m_saving.contains(key))
        co_await nextEmission(this, &SaleEditorLineSaver::rowSaveEnded);
}

QCoro::Task<std::optional<Decimal>> SaleEditorLineSaver::rateFor(QString currency)
{
    QPointer<SaleEditorLineSaver> self(this);
    if (!m_state) co_return std::nullopt;
    if (m_state->currencies.isBaseCurrency(currency)) co_return Decimal::fromInt(1);
    std::optional<Decimal> rate;
    try {
        rate = co_await SaleEditorLoader::reloadFxRateForCurrency(m_state, currency);
    } catch (...) {
    }
    if (!self || !m_state) co_return std::nullopt;
    if (!rate || !rate->isPositive()) rate = m_state->currencies.fxRateForCurrency(currency);
    co_return rate;
}

// ---- One line -------------------------------------------------------------------------------

QSet<qint64> SaleEditorLineSaver::takenItemIds(quint64 exceptKey) const
{
    QSet<qint64> ids;
    if (!m_state) return ids;
    for (const CombinedRow &row : std::as_const(m_state->rows))
        if (row.key != exceptKey && row.itemId) ids.insert(*row.itemId);
    return ids;
}

std::optional<qint64> SaleEditorLineSaver::savedItemIdForRow(const QJsonObject &sale,
                                                             const CombinedRow &row,
                                                             const QSet<qint64> &known) const
{
    const QJsonValue items = sale.value(QStringLiteral("items"));
    if (!items.isArray()) return std::nullopt;
    // Read in place: the invoice's lines are many and the match is mostly the last.
    const QJsonArray list = items.toArray();
    const QSet<qint64> taken = takenItemIds(row.key);
    auto matches = [&row](const QJsonObject &item) {
        const QString type = lenient::toString(item.value(QStringLiteral("line_type"))).toUpper();
        if (row.isService())
            return type == QStringLiteral("SERVICE") &&
                   lenient::toInt64OrNull(item.value(QStringLiteral("service_item"))) ==
                       row.serviceItemId;
        if (type == QStringLiteral("SERVICE")) return false;
        if (lenient::toInt64OrNull(item.value(QStringLiteral("product"))) != row.productId)
            return false;
        const QString unit = lenient::toString(item.value(QStringLiteral("unit_code")));
        return unit.isEmpty() || row.unitCode.isEmpty() || unit == row.unitCode;
    };
    // Newest first; a line that another line already holds, or one that was there before this
    // line's add, is the last choice.
    for (const bool strict : {true, false}) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const QJsonValue at = list.at(i);
            if (!at.isObject()) continue;
            const QJsonObject item = at.toObject();
            const auto id = lenient::toInt64OrNull(item.value(QStringLiteral("id")));
            if (!id || !matches(item)) continue;
            if (strict && (taken.contains(*id) || known.contains(*id))) continue;
            if (!strict && taken.contains(*id)) continue;
            return id;
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> SaleEditorLineSaver::reconcileLostAdd(quint64 key)
{
    QPointer<SaleEditorLineSaver> self(this);
    if (!m_state || !m_lostAdds.contains(key)) co_return false;
    const auto saleId = saleIdOf(*m_state);
    if (!saleId) co_return false;
    const QJsonObject sale = co_await SalesServiceApi::getSale(*saleId);
    // An invoice that went offline meanwhile keeps the add as its marker.
    if (!self || !m_state || m_state->isOfflineDraft()) co_return false;
    m_state->sale = sale;
    CombinedRow *row = m_state->rowByKey(key);
    if (!row) co_return false;
    const QSet<qint64> known = m_lostAdds.value(key).known;
    // Only a line that is new since the lost add can be its line.
    const QSet<qint64> taken = takenItemIds(key);
    std::optional<qint64> adopted;
    const QList<QJsonObject> list = itemsOf(sale);
    for (qsizetype i = list.size() - 1; i >= 0 && !adopted; --i) {
        const auto id = lenient::toInt64OrNull(list[i].value(QStringLiteral("id")));
        if (!id || known.contains(*id) || taken.contains(*id)) continue;
        QJsonObject only = sale;
        only.insert(QStringLiteral("items"), QJsonArray{list[i]});
        if (savedItemIdForRow(only, *row, {}) == id) adopted = id;
    }
    m_lostAdds.remove(key);
    if (!adopted) co_return false;
    row->itemId = adopted;
    co_return true;
}

QCoro::Task<> SaleEditorLineSaver::saveRow(quint64 key, bool forceItemSave)
{
    QPointer<SaleEditorLineSaver> self(this);
    std::exception_ptr error;
    try {
        co_await saveRowOnline(key, forceItemSave);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return;
    // Turned offline meanwhile by another line's save: the stored invoice holds this line.
    if (self && m_state && m_state->isOfflineDraft()) co_return;
    // Without a connection the cashier carries on: the invoice is kept on this device, whole,
    // and reaches the server later with the offline queue.
    if (self && SalesOfflineStore::isNetworkError(error) && switchToOfflinePending()) co_return;
    std::rethrow_exception(error);
}

QCoro::Task<> SaleEditorLineSaver::saveRowOnline(quint64 key, bool forceItemSave)
{
    QPointer<SaleEditorLineSaver> self(this);
    // The invoice may turn offline while a request is under way (another line's save lost the
    // connection): what it stored then holds this line too, so nothing more is done here.
    auto gone = [&] { return !self || !m_state || m_state->isOfflineDraft(); };
    if (!m_state || !m_state->hasInvoice()) co_return;
    const CombinedRow *start = m_state->rowByKey(key);
    if (!start || !start->isComplete()) co_return;
    if (m_state->isOfflineDraft()) {
        saveOfflineDraft();
        co_return;
    }
    if (!start->qty().isPositive() || !start->enteredPrice().isPositive()) co_return;
    const auto saleId = saleIdOf(*m_state);
    if (!saleId) co_return;

    const std::optional<Decimal> rate = co_await rateFor(start->currency);
    if (!self || !m_state) co_return;
    if (m_state->isOfflineDraft()) {
        saveOfflineDraft();
        co_return;
    }

    bool adopted = false;
    if (m_lostAdds.contains(key)) {
        adopted = co_await reconcileLostAdd(key);
        if (gone()) co_return;
    }

    CombinedRow *row = m_state->rowByKey(key);
    if (!row) co_return;
    if (!row->itemId) {
        const QJsonObject payload = row->buildAddPayload(rate);
        // Sent first: the bookkeeping below is done while the server works, and no reply can
        // arrive before the await on this thread.
        QCoro::Task<QJsonObject> adding = SalesServiceApi::addItemFull(payload, *saleId);
        // The line as sent: a line still the same when the reply comes sends the same add, so
        // its body is built again only for a line changed meanwhile.
        const CombinedRow sent = *row;
        const QSet<qint64> known = itemIdsOf(m_state->sale.value_or(QJsonObject()));
        // Until its reply comes the server may hold the line without the editor knowing: a
        // save after a lost reply (or the offline invoice's push) looks for it first.
        m_lostAdds.insert(key, UnansweredAdd{known, lenient::toTrimmedString(
                                                        payload.value(QStringLiteral("qty")))});
        QJsonObject reply;
        try {
            reply = co_await std::move(adding);
        } catch (...) {
            // A reply that says the line was refused, or an add that never left the device,
            // leaves nothing to look for.
            const std::exception_ptr failure = std::current_exception();
            if (self && !gone() &&
                (!SalesOfflineStore::isNetworkError(failure) || SalesLink::isUnsent(failure)))
                m_lostAdds.remove(key);
            throw;
        }
        if (gone()) co_return;
        m_lostAdds.remove(key);
        m_state->sale = reply;
        row = m_state->rowByKey(key);
        if (!row) co_return;
        const auto id = savedItemIdForRow(reply, *row, known);
        if (!id) throw UserFacingError(QStringLiteral("Item was not saved."));
        // Changes typed while the add was under way are patched by the next save.
        const bool changedMeanwhile = !(*row == sent) && row->buildAddPayload(rate) != payload;
        row->itemId = id;
        if (changedMeanwhile)
            row->serverBehind = true;
        else
            row->markClean();
        auto &maps = m_state->lineMaps;
        SaleEditorLinePayments::Bucket bucket =
            maps.bucketByRow.contains(key)
                ? SaleEditorLinePayments::Bucket(maps.bucketByRow.take(key))
                : SaleEditorLinePayments::defaultPaymentBucket(*m_state, row->currency);
        bucket = SaleEditorLinePayments::bucketForCurrency(*m_state, bucket, row->currency);
        if (bucket) maps.bucketByItemId.insert(*id, *bucket);
        if (!row->isService() && row->productId) RowViewStore::delProduct(*saleId, *row->productId);
        if (changedMeanwhile) scheduleRowAutoSave(key, 0);
        co_return;
    }

    if (adopted || forceItemSave || row->isChanged()) {
        const QJsonObject payload = row->buildPatchPayload(rate);
        const qint64 itemId = *row->itemId;
        bool removed = false;
        try {
            co_await SalesServiceApi::updateSaleItemBody(payload, itemId);
        } catch (const HttpFailure &failure) {
            // The server no longer has the line: it is added again.
            if (failure.status() != 404) throw;
            removed = true;
        }
        if (gone()) co_return;
        row = m_state->rowByKey(key);
        if (!row) co_return;
        if (removed) {
            m_state->dirtyItemIds.remove(itemId);
            m_state->paymentChosenItemIds.remove(itemId);
            m_state->paidAtEditedItemIds.remove(itemId);
            row->itemId.reset();
            co_await saveRowOnline(key, forceItemSave);
            co_return;
        }
        if (row->buildPatchPayload(rate) == payload) {
            row->markClean();
        } else {
            row->serverBehind = true;
            scheduleRowAutoSave(key, 0);
        }
    }
    const qint64 itemId = *row->itemId;
    if (m_state->dirtyItemIds.contains(itemId) || m_state->paidAtEditedItemIds.contains(itemId)) {
        co_await SaleEditorLinePayments::saveLinePaymentForRow(m_state, key, rate);
        // The editor may have closed meanwhile: this saver with it.
        if (gone()) co_return;
        m_state->dirtyItemIds.remove(itemId);
        m_state->paymentChosenItemIds.remove(itemId);
        m_state->paidAtEditedItemIds.remove(itemId);
    }
}

// ---- All lines ------------------------------------------------------------------------------

QCoro::Task<bool> SaleEditorLineSaver::saveAll(bool force)
{
    QPointer<SaleEditorLineSaver> self(this);
    if (!m_state || !m_host) co_return false;
    if (!SalesAccessScope::of(m_host)->can(QStringLiteral("sales.create"))) {
        showTilloraWarning(m_host, QStringLiteral("Your account cannot edit invoices."));
        co_return false;
    }
    if (!m_state->hasInvoice()) co_return true;
    for (const CombinedRow &row : std::as_const(m_state->rows)) {
        if (m_state->rowInvalid(row)) {
            showTilloraWarning(m_host, QStringLiteral("Fix quantity and price before saving."));
            co_return false;
        }
    }
    // An offline invoice is written whole, header and payments too, even without lines.
    if (m_state->isOfflineDraft()) co_return saveOfflineDraft();
    if (m_state->rows.isEmpty()) co_return true;

    for (const quint64 key : m_timers.keys())
        cancelTimer(key);
    // A save already under way would add its line a second time: wait for it.
    for (const quint64 key : m_saving.values()) {
        co_await waitUntilIdle(key);
        if (!self || !m_state) co_return false;
    }
    QList<quint64> fresh;
    QList<quint64> saved;
    for (const CombinedRow &row : std::as_const(m_state->rows))
        (row.itemId ? saved : fresh).append(row.key);
    try {
        for (const quint64 key : fresh) {
            m_saving.insert(key);
            co_await saveRow(key);
            if (!self) co_return false;
            m_saving.remove(key);
            Q_EMIT rowSaveEnded(key);
        }
        for (const quint64 key : saved) {
            const CombinedRow *row = m_state ? m_state->rowByKey(key) : nullptr;
            if (!row || !row->itemId) continue;
            const bool needs = force || row->isChanged() ||
                               m_state->dirtyItemIds.contains(*row->itemId) ||
                               m_state->paidAtEditedItemIds.contains(*row->itemId);
            if (!needs) continue;
            m_saving.insert(key);
            co_await saveRow(key, force);
            if (!self) co_return false;
            m_saving.remove(key);
            Q_EMIT rowSaveEnded(key);
        }
    } catch (...) {
        const auto error = std::current_exception();
        if (!self) co_return false;
        for (const quint64 key : m_saving.values()) {
            m_saving.remove(key);
            noteFailure(key, error);
            Q_EMIT rowSaveEnded(key);
        }
        if (m_host) showTilloraError(m_host, QStringLiteral("Save error: ") + failureText(error));
        co_return false;
    }
    if (m_state) {
        m_state->lineMaps.saveErrorByRow.clear();
        m_state->redraw();
    }
    co_return true;
}

// ---- Removal ----------------------------------------------------------------------------------

QCoro::Task<bool> SaleEditorLineSaver::removeRow(quint64 key)
{
    QPointer<SaleEditorLineSaver> self(this);
    if (!m_state || !m_state->rowByKey(key)) co_return false;
    cancelTimer(key);
    clearPickedRowFeedback(key);
    m_retries.remove(key);

    auto dropLocally = [this](quint64 k) {
        auto &rows = m_state->rows;
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [k](const CombinedRow &r) { return r.key == k; }),
                   rows.end());
        m_state->lineMaps.bucketByRow.remove(k);
        m_state->lineMaps.saveErrorByRow.remove(k);
    };
    auto forgetItem = [this](qint64 id) {
        auto &maps = m_state->lineMaps;
        maps.bucketByItemId.remove(id);
        maps.paidAtByItemId.remove(id);
        maps.paidAtMomentByItemId.remove(id);
        m_state->dirtyItemIds.remove(id);
        m_state->paymentChosenItemIds.remove(id);
        m_state->paidAtEditedItemIds.remove(id);
    };

    if (m_state->isOfflineDraft()) {
        const CombinedRow *row = m_state->rowByKey(key);
        const std::optional<qint64> id = row->itemId;
        dropLocally(key);
        if (id) forgetItem(*id);
        m_state->redraw();
        saveOfflineDraft(id ? QSet<qint64>{*id} : QSet<qint64>{});
        co_return true;
    }

    // A save of this line that is under way ends first, so its server line is known.
    co_await waitUntilIdle(key);
    if (!self || !m_state || !m_state->rowByKey(key)) co_return false;
    // That save may have turned the invoice offline: the line is then removed there.
    if (m_state->isOfflineDraft()) co_return co_await removeRow(key);
    m_saving.insert(key);
    bool offline = false;
    try {
        if (!m_state->rowByKey(key)->itemId && m_lostAdds.contains(key)) {
            co_await reconcileLostAdd(key);
            if (!self || !m_state) co_return false;
            offline = m_state->isOfflineDraft();
        }
    } catch (...) {
        const auto error = std::current_exception();
        if (!self) co_return false;
        m_saving.remove(key);
        Q_EMIT rowSaveEnded(key);
        if (m_host)
            showTilloraError(m_host, QStringLiteral("Delete item error: ") + failureText(error));
        co_return false;
    }
    if (offline) {
        m_saving.remove(key);
        Q_EMIT rowSaveEnded(key);
        co_return co_await removeRow(key);
    }
    const CombinedRow *row = m_state->rowByKey(key);
    if (!row) {
        m_saving.remove(key);
        co_return false;
    }
    if (!row->itemId) {
        m_saving.remove(key);
        dropLocally(key);
        m_state->redraw();
        Q_EMIT rowSaveEnded(key);
        co_await SaleEditorLoader::refreshSaleTotals(m_state);
        co_return true;
    }

    const qint64 itemId = *row->itemId;
    const auto saleId = saleIdOf(*m_state);
    if (!saleId) {
        m_saving.remove(key);
        co_return false;
    }
    // The line's own draft payment lines go first: left behind they would still pay the
    // invoice, or pay a later line that the server gives the same id.
    try {
        QSet<qint64> paymentIds;
        for (const QJsonObject &line :
             SaleEditorLinePayments::draftLinePaymentsForItem(*m_state, itemId))
            if (const auto id = lenient::serverIdOf(line.value(QStringLiteral("id"))))
                paymentIds.insert(*id);
        const QList<qint64> ids = paymentIds.values();
        for (const qint64 id : ids) {
            try {
                co_await SalesServiceApi::deleteSalePaymentLine(id);
            } catch (const HttpFailure &failure) {
                if (failure.status() != 404) throw;
            }
            if (!self || !m_state) co_return false;
            QSet<qint64> gone;
            gone.insert(id);
            SaleEditorLinePayments::removeLocalPaymentLineIds(*m_state, gone);
        }
    } catch (...) {
        const auto error = std::current_exception();
        if (!self) co_return false;
        m_saving.remove(key);
        Q_EMIT rowSaveEnded(key);
        if (m_host)
            showTilloraError(m_host, QStringLiteral("Delete item error: ") + failureText(error));
        co_return false;
    }
    RowViewStore::delItem(*saleId, itemId);
    std::exception_ptr deleteError;
    try {
        co_await SalesServiceApi::deleteItem(itemId);
    } catch (const HttpFailure &failure) {
        // Already gone is removed.
        if (failure.status() != 404) deleteError = std::current_exception();
    } catch (...) {
        deleteError = std::current_exception();
    }
    if (!self || !m_state) co_return false;
    if (deleteError) {
        // A failed or lost reply may still have removed the line: the server's copy decides, so
        // the row is neither kept for a line that is gone nor dropped for one that is there.
        bool gone = false;
        try {
            QCoro::Task<QJsonObject> reading = SalesServiceApi::getSale(*saleId);
            const QJsonObject sale = co_await reading;
            if (!self || !m_state) co_return false;
            gone = true;
            for (const QJsonObject &item : itemsOf(sale)) {
                if (lenient::toInt64OrNull(item.value(QStringLiteral("id"))) == itemId)
                    gone = false;
            }
        } catch (...) {
        }
        if (!self || !m_state) co_return false;
        if (gone) deleteError = nullptr;
    }
    if (m_state->isOfflineDraft()) {
        // Turned offline meanwhile: the push removes the server line, whatever became of this
        // request.
        m_saving.remove(key);
        Q_EMIT rowSaveEnded(key);
        co_return co_await removeRow(key);
    }
    try {
        if (deleteError) std::rethrow_exception(deleteError);
        forgetItem(itemId);
        dropLocally(key);
        m_saving.remove(key);
        Q_EMIT rowSaveEnded(key);
        QJsonObject fresh = co_await SalesServiceApi::getSale(*saleId);
        if (!self || !m_state) co_return true;
        // An offline invoice made meanwhile was made without the line.
        if (m_state->isOfflineDraft()) co_return true;
        m_state->sale = fresh;
        mergeRowsFromSale();
        m_state->redraw();
    } catch (...) {
        const auto error = std::current_exception();
        if (!self) co_return false;
        if (m_saving.remove(key)) Q_EMIT rowSaveEnded(key);
        if (m_host)
            showTilloraError(m_host, QStringLiteral("Delete item error: ") + failureText(error));
        co_return false;
    }
    co_return true;
}

void SaleEditorLineSaver::mergeRowsFromSale()
{
    if (!m_state || !m_state->sale) return;
    const QString base = m_state->currencies.baseCurrency;
    QHash<qint64, qsizetype> oldBySaved;
    const QList<CombinedRow> old = m_state->rows;
    for (qsizetype i = 0; i < old.size(); ++i)
        if (old[i].itemId) oldBySaved.insert(*old[i].itemId, i);

    QList<CombinedRow> rows;
    QSet<quint64> used;
    for (const QJsonObject &item : itemsOf(*m_state->sale)) {
        QString code = lenient::toString(item.value(QStringLiteral("unit_currency"))).trimmed();
        code = code.isEmpty() ? base : code.toUpper();
        CombinedRow fresh =
            CombinedRow::fromSaved(item, base, m_state->currencies.fxRateForCurrency(code));
        if (fresh.itemId && oldBySaved.contains(*fresh.itemId)) {
            const CombinedRow &mine = old[oldBySaved.value(*fresh.itemId)];
            used.insert(mine.key);
            // A line with changes not yet on the server keeps them.
            if (mine.isChanged() || m_timers.contains(mine.key) || m_saving.contains(mine.key)) {
                rows.append(mine);
                continue;
            }
            fresh.key = mine.key;
        }
        rows.append(fresh);
    }
    // Lines that are not on the server (yet) stay, in their order.
    for (const CombinedRow &mine : old)
        if (!used.contains(mine.key) && !mine.itemId) rows.append(mine);
    m_state->rows = rows;
    forgetMissingRows();
}

// ---- Offline invoice ------------------------------------------------------------------------

bool SaleEditorLineSaver::saveOfflineDraft(const QSet<qint64> &removedIds)
{
    if (!m_state || !m_state->sale) return false;
    const QString clientId =
        lenient::toTrimmedString(m_state->sale->value(QStringLiteral("offline_client_id")));
    if (clientId.isEmpty()) return false;

    // A line in another currency is only stored with the rate it was priced at.
    for (const CombinedRow &row : std::as_const(m_state->rows)) {
        if (!row.isComplete() || !row.qty().isPositive() || row.isBaseLine()) continue;
        const auto fx = m_state->currencies.fxRateForCurrency(row.currency);
        if (!fx || !fx->isPositive()) {
            showTilloraWarning(m_host, QStringLiteral("FX rate is required for ") +
                                           row.currency.trimmed().toUpper() + QStringLiteral("."));
            return false;
        }
    }

    // New lines get their local id first, so the record and the lines agree.
    for (CombinedRow &row : m_state->rows)
        if (!row.itemId && row.isComplete()) row.itemId = SalesOfflineStore::newLocalId();

    QList<QJsonObject> lines;
    QSet<qint64> shownIds;
    for (const CombinedRow &row : std::as_const(m_state->rows)) {
        if (!row.itemId) continue;
        shownIds.insert(*row.itemId);
        if (!row.isComplete()) continue;
        const auto fx = m_state->currencies.fxRateForCurrency(row.currency);
        QJsonObject addBody;
        try {
            addBody = row.buildAddPayload(fx);
        } catch (const UserFacingError &error) {
            showTilloraWarning(m_host, error.message());
            return false;
        }
        QJsonObject line = SaleEditorOfflineRecord::itemFromRow(*m_state, row, addBody);
        if (row.createdAt)
            line.insert(QStringLiteral("created_at"), row.createdAt->toString(Qt::ISODateWithMs));
        if (!row.isBaseLine() && fx)
            line.insert(QStringLiteral("fx_rate_used"), fx->toJsonNumber(Decimal::kDecimals));
        lines.append(line);
    }

    const auto change = [&](QJsonObject &record) {
        QHash<qint64, QJsonObject> storedById;
        QList<QJsonObject> untouched;
        for (const QJsonValue &v : record.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = v.toObject();
            const auto id = lenient::toInt64OrNull(item.value(QStringLiteral("id")));
            if (id) storedById.insert(*id, item);
            // A stored line the editor does not show is kept, unless the user removed it.
            if (!id || (!shownIds.contains(*id) && !removedIds.contains(*id)))
                untouched.append(item);
        }
        QJsonArray items;
        for (const CombinedRow &row : std::as_const(m_state->rows)) {
            if (!row.itemId) continue;
            const qint64 id = *row.itemId;
            auto it = std::find_if(lines.cbegin(), lines.cend(), [id](const QJsonObject &l) {
                return lenient::toInt64OrNull(l.value(QStringLiteral("id"))) == id;
            });
            if (it == lines.cend()) {
                // Incomplete lines are kept as stored, so the user can fix or remove them.
                if (storedById.contains(id)) items.append(storedById.value(id));
                continue;
            }
            QJsonObject merged = storedById.value(id);
            for (auto k = it->begin(); k != it->end(); ++k)
                merged.insert(k.key(), k.value());
            items.append(merged);
        }
        for (const QJsonObject &item : std::as_const(untouched))
            items.append(item);
        record.insert(QStringLiteral("items"), items);
        QJsonArray itemBodies;
        for (const QJsonValue &item : std::as_const(items)) {
            const QJsonValue body = item.toObject().value(QStringLiteral("offline_line_payload"));
            if (body.isObject()) itemBodies.append(body);
        }
        record.insert(QStringLiteral("offline_items_payload"), itemBodies);
        // A line whose add to the server draft got no reply: the push looks for what that add
        // made before it adds the line again.
        for (const CombinedRow &row : std::as_const(m_state->rows)) {
            const auto lost = m_lostAdds.constFind(row.key);
            if (lost == m_lostAdds.cend() || !row.itemId || !row.isComplete()) continue;
            SalesOfflineStore::PendingItemAdd marker;
            marker.key = lenient::toTrimmedString(QJsonValue(*row.itemId));
            marker.knownIds = lost->known;
            marker.targetKey =
                row.isService() ? QStringLiteral("service_item") : QStringLiteral("product");
            marker.target = row.isService() ? row.serviceItemId : row.productId;
            marker.qty = lost->qty;
            SalesOfflineStore::putPendingItemAdd(record, marker);
        }
        SaleEditorOfflineRecord::writeHeaderAndPayments(*m_state, record);
    };
    auto stored = SalesOfflineStore::changePendingInvoice(clientId, change);
    if (!stored && !SalesOfflineStore::pendingInvoice(clientId)) {
        // The offline queue sent the invoice meanwhile: it is queued again with what changed
        // since, and its push updates the server draft it made.
        QJsonObject record = *m_state->sale;
        change(record);
        stored = SalesOfflineStore::upsertPendingInvoice(record);
    }
    if (!stored) return false;
    for (const CombinedRow &row : std::as_const(m_state->rows))
        if (row.itemId && row.isComplete()) m_lostAdds.remove(row.key);
    m_state->sale = *stored;
    // The stored record is the whole saved state of an offline line: nothing is left to send
    // for the lines just written (they have no payment lines of their own until they sync).
    for (CombinedRow &row : m_state->rows) {
        if (!row.isComplete()) continue;
        row.markClean();
        if (row.itemId) {
            m_state->dirtyItemIds.remove(*row.itemId);
            m_state->paymentChosenItemIds.remove(*row.itemId);
            m_state->paidAtEditedItemIds.remove(*row.itemId);
        }
    }
    m_state->lineMaps.saveErrorByRow.clear();
    SaleEditorPaymentNotes::syncFromSale(*m_state);
    m_state->markHeaderClean();
    m_state->redraw();
    return true;
}

bool SaleEditorLineSaver::switchToOfflinePending()
{
    if (!m_state || !m_state->sale) return false;
    if (m_state->isOfflineDraft()) return saveOfflineDraft();
    const QJsonObject server = *m_state->sale;
    const auto serverId = lenient::serverIdOf(server.value(QStringLiteral("id")));

    QString clientId = lenient::toTrimmedString(server.value(QStringLiteral("offline_client_id")));
    if (clientId.isEmpty()) clientId = SalesOfflineStore::newClientId();
    QJsonObject record = server;
    record.insert(QStringLiteral("id"), SalesOfflineStore::newLocalId());
    record.insert(QStringLiteral("offline_client_id"), clientId);
    record.insert(QStringLiteral("offline_pending_sync"), true);
    if (serverId) record.insert(QStringLiteral("offline_server_sale_id"), *serverId);
    record.insert(QStringLiteral("status"), QStringLiteral("PENDING_SYNC"));
    QString number = m_state->invoiceNo.trimmed();
    if (number.isEmpty()) number = SalesOfflineStore::newOfflineInvoiceNumber();
    record.insert(QStringLiteral("invoice_no"), number);
    // Only a draft the server no longer has is created anew from this.
    QJsonObject create;
    const QJsonValue warehouseValue = m_state->warehouse
                                          ? m_state->warehouse->value(QStringLiteral("id"))
                                          : server.value(QStringLiteral("warehouse"));
    const auto warehouse = lenient::idOf(warehouseValue);
    create.insert(QStringLiteral("warehouse"), warehouse ? QJsonValue(*warehouse) : QJsonValue());
    if (const auto business = lenient::idOf(server.value(QStringLiteral("business"))))
        create.insert(QStringLiteral("business"), *business);
    create.insert(QStringLiteral("currency"), m_state->currencies.uiCurrency.trimmed().toUpper());
    record.insert(QStringLiteral("offline_create_payload"), create);
    record.insert(QStringLiteral("offline_created_at"),
                  QDateTime::currentDateTime().toString(Qt::ISODateWithMs));

    // The record holds the lines the editor shows, each standing for its server line, so the
    // push updates them and removes those the cashier removes meanwhile. A server line the
    // editor does not show (one a lost add made) is left to the add's marker.
    QSet<qint64> shown;
    for (const CombinedRow &row : std::as_const(m_state->rows))
        if (row.itemId && *row.itemId > 0) shown.insert(*row.itemId);
    QJsonArray items;
    QJsonObject serverIds;
    for (const QJsonObject &item : itemsOf(server)) {
        const auto id = lenient::serverIdOf(item.value(QStringLiteral("id")));
        if (!id || !shown.contains(*id)) continue;
        items.append(item);
        serverIds.insert(QString::number(*id), *id);
    }
    record.insert(QStringLiteral("items"), items);
    record.insert(QStringLiteral("offline_item_server_ids"), serverIds);

    QHash<quint64, std::optional<qint64>> idsBefore;
    for (const CombinedRow &row : std::as_const(m_state->rows))
        idsBefore.insert(row.key, row.itemId);
    const bool stored = SalesOfflineStore::upsertPendingInvoice(record).has_value();
    if (stored) m_state->sale = record;
    if (!stored || !saveOfflineDraft()) {
        // Nothing changes: the draft stays a server draft and the save fails as it came.
        if (stored) SalesOfflineStore::removePendingInvoice(clientId);
        m_state->sale = server;
        for (CombinedRow &row : m_state->rows)
            if (idsBefore.contains(row.key)) row.itemId = idsBefore.value(row.key);
        m_state->redraw();
        return false;
    }
    m_state->mode = SaleEditorState::Mode::offline;
    m_state->offlineClientId = clientId;
    for (const quint64 key : m_timers.keys())
        cancelTimer(key);
    m_retries.clear();
    if (m_host)
        showTilloraWarning(m_host,
                           QStringLiteral("Connection lost. Invoice saved offline and will sync "
                                          "later."));
    return true;
}

} // namespace mirvanto
