/*
 * Decides which money account and payment time belong to a sale line, and brings the line's draft
 * payment on the server in step with it. Choices live in the state's lineMaps, under the row key
 * until the line is saved and under its item id afterwards. The getters fill these maps as they
 * read, so a default once shown stays the choice. Changing an account or time on a saved line
 * marks its item as dirty and as having a chosen payment, which allows saveLinePaymentForRow to
 * create one. That method builds the request with paymentBody, sends it, and then copies the reply
 * into the local sale's payment lines.
 */
#include "features/admin/sales/editor/sale_editor_line_payments.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_editor_text.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>

namespace mirvanto {

namespace {

const QString kPaymentLines = QStringLiteral("payment_lines");

std::optional<qint64> intOf(const QJsonValue &v)
{
    return lenient::toInt64OrNull(v);
}

} // namespace

QString SaleEditorLinePayments::bucketCurrency(const SaleEditorState &state, const Bucket &bucket)
{
    return SaleEditorPaymentBuckets::bucketCurrency(bucket, state.currencies.baseCurrency);
}

bool SaleEditorLinePayments::bucketMatchesCurrency(const SaleEditorState &state,
                                                   const Bucket &bucket, const QString &code)
{
    // No account matches no currency, so bucketForCurrency moves on to the default for an empty
    // choice. The code is trimmed and upper-cased before it is compared.
    if (!bucket) return false;
    return bucketCurrency(state, bucket) == code.trimmed().toUpper();
}

SaleEditorLinePayments::Bucket
SaleEditorLinePayments::bucketForCurrency(const SaleEditorState &state, const Bucket &bucket,
                                          const QString &code)
{
    // Keeps the rule that a line is paid into an account of its own currency: a USD account
    // offered for a KES line is replaced by the KES default. The result is empty when that
    // currency has no default.
    if (bucketMatchesCurrency(state, bucket, code)) return bucket;
    return defaultPaymentBucket(state, code);
}

SaleEditorLinePayments::Bucket
SaleEditorLinePayments::defaultPaymentBucket(const SaleEditorState &state, const QString &code)
{
    return state.payments.defaultPaymentBucket(code.trimmed().toUpper(),
                                               state.currencies.baseCurrency);
}

QList<QJsonObject> SaleEditorLinePayments::bucketsForRow(const SaleEditorState &state,
                                                         const CombinedRow &row)
{
    // Accounts keep the order they have in the state, and only those in the line's currency are
    // offered.
    QList<QJsonObject> out;
    for (const QJsonObject &b : state.payments.buckets)
        if (bucketMatchesCurrency(state, b, row.currency)) out.append(b);
    return out;
}

SaleEditorLinePayments::Bucket SaleEditorLinePayments::selectedBucketForRow(SaleEditorState &state,
                                                                            const CombinedRow &row)
{
    // Finds the account in a fixed order: the remembered one, then for a saved line that of its
    // last draft payment, then the currency's default. The result is written back, so this changes
    // the state although it reads like a getter, but it marks nothing dirty.
    auto &maps = state.lineMaps;
    Bucket chosen;
    if (!row.itemId) {
        if (maps.bucketByRow.contains(row.key)) chosen = maps.bucketByRow.value(row.key);
        // Checked on each call and not only when chosen, because the line's currency may have
        // changed since the account was remembered.
        chosen = bucketForCurrency(state, chosen, row.currency);
        if (chosen)
            maps.bucketByRow.insert(row.key, *chosen);
        else
            maps.bucketByRow.remove(row.key);
        return chosen;
    }
    const qint64 id = *row.itemId;
    if (maps.bucketByItemId.contains(id)) {
        chosen = maps.bucketByItemId.value(id);
    } else {
        const QList<QJsonObject> drafts = draftLinePaymentsForItem(state, id);
        if (!drafts.isEmpty()) {
            // The last draft counts, the same one that saveLinePaymentForRow keeps. Its account is
            // read from "account", and from "bucket" only when the first key is absent.
            const QJsonObject &last = drafts.last();
            chosen = state.payments.bucketById(last.contains(QStringLiteral("account"))
                                                   ? last.value(QStringLiteral("account"))
                                                   : last.value(QStringLiteral("bucket")));
        }
    }
    chosen = bucketForCurrency(state, chosen, row.currency);
    if (chosen)
        maps.bucketByItemId.insert(id, *chosen);
    else
        maps.bucketByItemId.remove(id);
    return chosen;
}

void SaleEditorLinePayments::changeRowBucket(SaleEditorState &state, const CombinedRow &row,
                                             Bucket bucket)
{
    // An account of the wrong currency is not stored; the default of the line's currency takes its
    // place.
    const Bucket chosen = bucketForCurrency(state, bucket, row.currency);
    auto &maps = state.lineMaps;
    if (!row.itemId) {
        if (chosen)
            maps.bucketByRow.insert(row.key, *chosen);
        else
            maps.bucketByRow.remove(row.key);
    } else {
        if (chosen)
            maps.bucketByItemId.insert(*row.itemId, *chosen);
        else
            maps.bucketByItemId.remove(*row.itemId);
        state.dirtyItemIds.insert(*row.itemId);
        // Without this mark an item that has no draft payment would not get one, as
        // saveLinePaymentForRow stops for items nobody chose a payment for.
        state.paymentChosenItemIds.insert(*row.itemId);
    }
    state.redraw();
}

QList<QJsonObject> SaleEditorLinePayments::salePaymentLines(const SaleEditorState &state)
{
    QList<QJsonObject> out;
    // Returns copies, so changing one does not change the sale; the methods that edit the lines
    // write the whole array back. Entries that are not objects are left out.
    if (!state.sale) return out;
    for (const QJsonValue &v : state.sale->value(kPaymentLines).toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

QList<QJsonObject> SaleEditorLinePayments::draftLinePaymentsForItem(const SaleEditorState &state,
                                                                    qint64 itemId)
{
    QList<QJsonObject> out;
    for (const QJsonObject &line : salePaymentLines(state)) {
        // Only drafts may be changed from the editor, so payments in any other status are passed
        // over. The order of the sale is kept, which callers rely on when they take the last draft
        // as the current one.
        if (lenient::toString(line.value(QStringLiteral("status"))).trimmed().toUpper() !=
            QStringLiteral("DRAFT"))
            continue;
        if (intOf(line.value(QStringLiteral("sale_item"))) == itemId) out.append(line);
    }
    return out;
}

void SaleEditorLinePayments::upsertLocalPaymentLine(SaleEditorState &state, const QJsonObject &line)
{
    const auto id = intOf(line.value(QStringLiteral("id")));
    // A reply without a readable id is ignored, since a later update or delete could not address
    // such a line.
    if (!state.sale || !id) return;
    QJsonArray out;
    bool replaced = false;
    for (const QJsonObject &existing : salePaymentLines(state)) {
        // Replaces the first line with this id at its own place, so the order of the payments
        // stays. A line not found is added at the end.
        if (!replaced && intOf(existing.value(QStringLiteral("id"))) == id) {
            out.append(line);
            replaced = true;
        } else {
            out.append(existing);
        }
    }
    if (!replaced) out.append(line);
    state.sale->insert(kPaymentLines, out);
}

void SaleEditorLinePayments::removeLocalPaymentLineIds(SaleEditorState &state,
                                                       const QSet<qint64> &ids)
{
    if (!state.sale || ids.isEmpty()) return;
    QJsonArray out;
    for (const QJsonObject &existing : salePaymentLines(state)) {
        const auto id = intOf(existing.value(QStringLiteral("id")));
        // Lines without an id cannot be matched and are kept.
        if (id && ids.contains(*id)) continue;
        out.append(existing);
    }
    state.sale->insert(kPaymentLines, out);
}

std::optional<QString> SaleEditorLinePayments::apiDateTimeFromText(const QString &text,
                                                                   const QDate &today)
{
    // Accepts the two forms a payment time can have: a clock time, which is taken as today's, or a
    // full date and time. "02:05 PM" becomes today at 14:05:00.000, written without a time zone.
    // Empty or unreadable text gives nullopt.
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QTime time = QTime::fromString(t.toUpper(), QStringLiteral("hh:mm AP"));
    if (time.isValid())
        return QDateTime(today, time).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QDateTime full = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (full.isValid()) return full.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return std::nullopt;
}

QString SaleEditorLinePayments::fmtDisplayTime(const QDateTime &time)
{
    // The date and the seconds are lost here, which is why a picked moment is also kept in full in
    // paidAtMomentByItemId.
    return time.toString(QStringLiteral("hh:mm AP"));
}

QString SaleEditorLinePayments::selectedTimeForRow(SaleEditorState &state, const CombinedRow &row)
{
    // A line not yet saved shows when it was added, or nothing if that is unknown, and is not
    // written to the map.
    if (!row.itemId)
        return row.createdAt ? fmtDisplayTime(row.createdAt->toLocalTime()) : QString();
    auto &paidAt = state.lineMaps.paidAtByItemId;
    if (paidAt.contains(*row.itemId)) return paidAt.value(*row.itemId);
    QDateTime when;
    const QList<QJsonObject> drafts = draftLinePaymentsForItem(state, *row.itemId);
    if (!drafts.isEmpty())
        when = lenient::toDateTime(drafts.last(), QStringLiteral("paid_at")).toLocalTime();
    // With no draft time the current time is taken once and remembered, so the text does not move
    // on with the clock at later redraws.
    if (!when.isValid()) when = QDateTime::currentDateTime();
    const QString text = fmtDisplayTime(when);
    paidAt.insert(*row.itemId, text);
    return text;
}

void SaleEditorLinePayments::setPaidAt(SaleEditorState &state, const CombinedRow &row,
                                       const QTime &time)
{
    // A line without an item id has no entry to keep the time under, so the call does nothing for
    // it.
    if (!row.itemId || !time.isValid()) return;
    state.lineMaps.paidAtByItemId.insert(*row.itemId,
                                         fmtDisplayTime(QDateTime(QDate::currentDate(), time)));
    state.dirtyItemIds.insert(*row.itemId);
    state.paymentChosenItemIds.insert(*row.itemId);
    // Tells paymentBody that the user set the time. Only then is the remembered text sent, and not
    // a time that was merely shown.
    state.paidAtEditedItemIds.insert(*row.itemId);
    state.redraw();
}

void SaleEditorLinePayments::setPaidAt(SaleEditorState &state, const CombinedRow &row,
                                       const QDateTime &moment)
{
    if (!row.itemId || !moment.isValid()) return;
    state.lineMaps.paidAtByItemId.insert(*row.itemId, fmtDisplayTime(moment));
    // The full moment is kept beside its text because the text has no date; paymentBody prefers
    // it, so a payment dated yesterday is not moved to today.
    state.lineMaps.paidAtMomentByItemId.insert(*row.itemId, moment);
    state.dirtyItemIds.insert(*row.itemId);
    state.paymentChosenItemIds.insert(*row.itemId);
    state.paidAtEditedItemIds.insert(*row.itemId);
    state.redraw();
}

QDateTime SaleEditorLinePayments::selectedMomentForRow(SaleEditorState &state,
                                                       const CombinedRow &row)
{
    if (!row.itemId)
        return row.createdAt ? row.createdAt->toLocalTime() : QDateTime::currentDateTime();
    // A moment the user picked is returned as it is, with its date and seconds.
    if (const auto it = state.lineMaps.paidAtMomentByItemId.constFind(*row.itemId);
        it != state.lineMaps.paidAtMomentByItemId.cend())
        return *it;
    QDateTime when;
    const QList<QJsonObject> drafts = draftLinePaymentsForItem(state, *row.itemId);
    if (!drafts.isEmpty())
        when = lenient::toDateTime(drafts.last(), QStringLiteral("paid_at")).toLocalTime();
    // Calling this may store a text for the item, as selectedTimeForRow remembers what it shows.
    const QTime shown =
        QTime::fromString(selectedTimeForRow(state, row).toUpper(), QStringLiteral("hh:mm AP"));
    if (!when.isValid()) when = QDateTime::currentDateTime();
    // The day comes from the draft, or from today without one, and the clock time from the text on
    // screen. A draft paid at 14:05:37 and shown as "02:05 PM" gives 14:05:00 on the draft's day.
    if (shown.isValid()) when.setTime(shown);
    return when;
}

std::optional<QJsonObject> SaleEditorLinePayments::paymentBody(SaleEditorState &state,
                                                               const CombinedRow &row,
                                                               std::optional<Decimal> rate)
{
    // An empty result means there is nothing to send: no sale, an unsaved line, no account with an
    // id, or a total that is not positive. A missing rate or an amount too large throws instead,
    // because the user has to learn why the payment was not saved.
    if (!state.sale || !row.itemId) return std::nullopt;
    const qint64 itemId = *row.itemId;
    auto &maps = state.lineMaps;
    Bucket bucket = maps.bucketByItemId.contains(itemId)
                        ? Bucket(maps.bucketByItemId.value(itemId))
                        : defaultPaymentBucket(state, row.currency);
    // Runs again even for a remembered account, since the line may have changed its currency after
    // the account was chosen.
    bucket = bucketForCurrency(state, bucket, row.currency);
    const auto accountId = bucket ? intOf(bucket->value(QStringLiteral("id"))) : std::nullopt;
    if (!accountId) return std::nullopt;
    maps.bucketByItemId.insert(itemId, *bucket);

    // A base line counts with rate 1 and leaves "fx_rate_used" out. For any other currency the
    // caller must supply a positive rate.
    const bool base = state.currencies.isBaseCurrency(row.currency);
    const Decimal fx = base ? Decimal::fromInt(1) : rate.value_or(Decimal());
    if (!base && !fx.isPositive())
        throw UserFacingError(QStringLiteral("FX rate was not found for the ") + row.currency +
                              QStringLiteral(" line."));
    const Decimal amount = base ? row.totalUsd() : row.totalSlsh();
    if (!amount.isValid())
        throw UserFacingError(QStringLiteral("The ") + row.currency +
                              QStringLiteral(" line's total is too large."));
    if (!amount.isPositive()) return std::nullopt;

    QJsonObject body{
        {QStringLiteral("sale"), state.sale->value(QStringLiteral("id"))},
        {QStringLiteral("sale_item"), itemId},
        {QStringLiteral("account"), *accountId},
        {QStringLiteral("currency"), row.currency},
        {QStringLiteral("amount_native"), SaleEditorText::wireAmount(amount, row.currency)}};
    if (!base) body.insert(QStringLiteral("fx_rate_used"), fx.fixed(6));
    const bool hasDraft = !draftLinePaymentsForItem(state, itemId).isEmpty();
    // The payment time is chosen in order: the picked moment, then the edited text, then, for a
    // first payment, the time the line was added.
    if (state.paidAtEditedItemIds.contains(itemId) && maps.paidAtMomentByItemId.contains(itemId)) {
        body.insert(QStringLiteral("paid_at"), maps.paidAtMomentByItemId.value(itemId).toString(
                                                   QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    } else if (state.paidAtEditedItemIds.contains(itemId)) {
        // Edited text that cannot be read leaves "paid_at" out instead of failing the save.
        if (const auto at = apiDateTimeFromText(maps.paidAtByItemId.value(itemId)))
            body.insert(QStringLiteral("paid_at"), *at);
    } else if (!hasDraft && row.createdAt) {
        // With a draft present and no edit of the time, "paid_at" is not part of the request, so
        // ordinary line edits do not send a new payment time.
        body.insert(QStringLiteral("paid_at"), row.createdAt->toLocalTime().toString(
                                                   QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }
    return body;
}

QCoro::Task<> SaleEditorLinePayments::saveLinePaymentForRow(QPointer<SaleEditorState> state,
                                                            quint64 key,
                                                            std::optional<Decimal> rate)
{
    if (!state) co_return;
    const CombinedRow *row = state->rowByKey(key);
    // The line must already be saved, since the payment refers to its item id. The row pointer is
    // used only before the first wait.
    if (!row || !row->itemId) co_return;
    const qint64 itemId = *row->itemId;
    const QList<QJsonObject> drafts = draftLinePaymentsForItem(*state, itemId);
    // A line gets a payment line only where the cashier made one: an edit of the line follows
    // the payment it already has, and never makes one.
    if (drafts.isEmpty() && !state->paymentChosenItemIds.contains(itemId)) co_return;
    // Built before any request goes out, so a missing rate or a total too large throws while the
    // server's payments are still untouched.
    const std::optional<QJsonObject> body = paymentBody(*state, *row, rate);
    if (!body) co_return;

    const std::optional<QJsonObject> kept =
        drafts.isEmpty() ? std::nullopt : std::optional<QJsonObject>(drafts.last());
    QSet<qint64> extra;
    // A line should end with one draft. Of drafts 11, 12 and 13, the first two are collected for
    // deletion and 13 is updated. With no drafts at all the loop does not run.
    for (qsizetype i = 0; i + 1 < drafts.size(); ++i)
        if (const auto id = intOf(drafts[i].value(QStringLiteral("id")))) extra.insert(*id);
    if (!extra.isEmpty()) {
        // One after another; the local lines change only once every delete went through.
        const QList<qint64> ids = extra.values();
        for (const qint64 id : ids) {
            co_await SalesServiceApi::deleteSalePaymentLine(id);
            if (!state) co_return;
        }
        removeLocalPaymentLineIds(*state, extra);
    }

    // A kept draft without a readable id cannot be updated, so it leads to a new payment, just
    // like having no draft.
    const auto keptId = kept ? intOf(kept->value(QStringLiteral("id"))) : std::nullopt;
    // Not a conditional expression: GCC 12 miscompiles a co_await inside one.
    QJsonObject reply;
    bool created = !keptId;
    if (keptId) {
        try {
            reply = co_await SalesServiceApi::updateSalePaymentLine(*body, *keptId);
        } catch (const HttpFailure &failure) {
            // Gone from the server: the line gets a new one.
            if (failure.status() != 404) throw;
            // Any other failure is passed on to the caller. The new payment is created after the
            // handler, since C++ does not allow co_await inside a catch block.
            created = true;
        }
        if (!state) co_return;
        // The vanished payment leaves the local sale first, so that the new one does not stand
        // beside it under another id.
        if (created) removeLocalPaymentLineIds(*state, {*keptId});
    }
    if (created) reply = co_await SalesServiceApi::createSalePaymentLine(*body);
    if (!state) co_return;
    upsertLocalPaymentLine(*state, reply);
    if (created) {
        // For a new payment the server's reply decides the time shown, turned into local time.
        // After an update the remembered text stays as it is.
        const QDateTime at = lenient::toDateTime(reply, QStringLiteral("paid_at"));
        if (at.isValid())
            state->lineMaps.paidAtByItemId.insert(itemId, fmtDisplayTime(at.toLocalTime()));
    }
}

} // namespace mirvanto
