/*
 * Fills in the hooks of StockDocumentDialog for one stock adjustment: the base runs the dialog,
 * and this code supplies the fixed texts, the API calls and the values read from the record.
 * fetch() brings the record in, and the readers take it from record(), which can be empty, so they
 * fall back to an empty object or nullopt. Changing the posting date is the one flow kept here: it
 * claims the dialog with beginWrite(), asks for a day, sends it, releases with endWrite() and then
 * loads the record again.
 */
#include "features/admin/inventory/documents/adjustment_detail_page.h"

#include "core/utils/lenient.h"
#include "features/admin/inventory/api/adjustments_api.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QPointer>

namespace mirvanto {

namespace {

// The quantity is a signed change read from qty_delta, so the prompt has to accept values such as
// -3. The cost field follows the cost right.
StockDocumentDialog::Kind adjustmentKind(bool mayViewCost)
{
    StockDocumentDialog::Kind kind;
    kind.objectName = QStringLiteral("adjustmentDetail");
    kind.icon = QStringLiteral("tune");
    kind.titlePrefix = QStringLiteral("Adjustment #");
    kind.loadingText = QStringLiteral("Loading adjustment...");
    kind.qtyColumn = QStringLiteral("Adjustment");
    kind.qtyKey = QStringLiteral("qty_delta");
    kind.prompt.qtyLabel = QStringLiteral("Adjustment Qty");
    kind.prompt.signedQty = true;
    kind.prompt.showCost = mayViewCost;
    kind.missingWarehouse = QStringLiteral("Warehouse was not found.");
    kind.approveTitle = QStringLiteral("Approve Adjustment");
    kind.approveMessage = QStringLiteral("Are you sure you want to approve this adjustment?");
    kind.approvedToast = QStringLiteral("Adjustment approved successfully.");
    return kind;
}

} // namespace

AdjustmentDetailPage::AdjustmentDetailPage(QWidget *context, qint64 adjustmentId, bool mayAdjust,
                                           bool mayViewCost)
    : StockDocumentDialog(context, adjustmentId, mayAdjust, mayViewCost,
                          adjustmentKind(mayViewCost))
{
    // Started from this constructor and not from the base one: while a base constructor runs,
    // virtual calls do not reach overrides such as fetch().
    start();
}

QCoro::Task<QJsonObject> AdjustmentDetailPage::fetch() const
{
    co_return co_await AdjustmentsApi().getAdjustment(documentId());
}

QCoro::Task<> AdjustmentDetailPage::saveItems(QJsonArray items) const
{
    co_await AdjustmentsApi().patchAdjustment(documentId(), std::nullopt, items);
}

QCoro::Task<> AdjustmentDetailPage::sendApproval() const
{
    co_await AdjustmentsApi().approveAdjustment(documentId());
}

QString AdjustmentDetailPage::subtitleText() const
{
    return stock_document_text::firstText(
        record().value_or(QJsonObject()),
        {QStringLiteral("warehouse_name"), QStringLiteral("warehouse")}, QStringLiteral("-"));
}

QList<QPair<QString, QString>> AdjustmentDetailPage::metaPairs() const
{
    const QJsonObject r = record().value_or(QJsonObject());
    QJsonValue when = r.value(QStringLiteral("created_at"));
    // A record without created_at shows its approval time under "Created" instead; a missing and a
    // null value count alike.
    if (when.isUndefined() || when.isNull()) when = r.value(QStringLiteral("approved_at"));
    QList<QPair<QString, QString>> out;
    out.push_back({QStringLiteral("Created"), stock_document_text::ownClockDateTime(when)});
    out.push_back({QStringLiteral("Posting Date"),
                   stock_document_text::dayText(r.value(QStringLiteral("effective_date")))});
    out.push_back(
        {QStringLiteral("Items"), QString::number(stock_document_text::itemsOf(r).size())});
    const QString note = lenient::textForm(r.value(QStringLiteral("note")));
    if (!note.trimmed().isEmpty()) out.push_back({QStringLiteral("Note"), note});
    return out;
}

std::optional<qint64> AdjustmentDetailPage::pickerWarehouse() const
{
    if (!record()) return std::nullopt;
    return lenient::toInt64OrNull(record()->value(QStringLiteral("warehouse")));
}

QString AdjustmentDetailPage::writeFailureText(std::exception_ptr failure) const
{
    return QStringLiteral("Error: ") + stock_document_text::failureText(failure);
}

QWidget *AdjustmentDetailPage::metaAction()
{
    auto *button =
        new TilloraIconButton(QStringLiteral("calendar_month"), QStringLiteral("Edit posting date"),
                              [this] { editEffectiveDate(); });
    button->setObjectName(QStringLiteral("editPostingDate"));
    button->setEnabled(!isBusy());
    return button;
}

QCoro::Task<> AdjustmentDetailPage::editEffectiveDate()
{
    // beginWrite() comes last, so that a document that is not editable is turned away before
    // anything has been claimed. From here on, each way out with the page alive must call
    // endWrite().
    if (!isEditable() || !beginWrite()) co_return;
    // The page can be destroyed during the awaits below; after each one the pointer is checked
    // before a member is touched.
    QPointer<AdjustmentDetailPage> self(this);
    const auto day = stock_document_text::dayOf(
        record().value_or(QJsonObject()).value(QStringLiteral("effective_date")));
    const QDateTime first(day.value_or(QDate::currentDate()), QTime(0, 0));
    QCoro::Task<std::optional<QDateTime>> picking = showTilloraDateTimePicker(this, first);
    const std::optional<QDateTime> picked = co_await std::move(picking);
    if (!self) co_return;
    if (!picked) {
        endWrite();
        co_return;
    }
    try {
        // Just the day is passed on; the time chosen in the picker is dropped.
        QCoro::Task<QJsonObject> saving =
            AdjustmentsApi().patchAdjustment(documentId(), picked->date());
        co_await std::move(saving);
        if (!self) co_return;
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, writeFailureText(std::current_exception()));
        endWrite();
        co_return;
    }
    // The write is over at this point; the reload takes the new date from the server and not from
    // the picker.
    endWrite();
    QCoro::Task<> again = load();
    co_await std::move(again);
    if (!self) co_return;
    // If the reload failed, no success is announced, although the date itself was saved.
    if (!error()) showTilloraSuccess(this, QStringLiteral("Posting date updated successfully."));
}

} // namespace mirvanto
