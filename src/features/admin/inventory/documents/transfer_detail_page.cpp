/*
 * Fills in the shared stock document dialog for a transfer. Fixed wording and prompt settings go
 * to the base constructor, and the overrides supply loading, saving, approval and the header
 * texts. Requests go out under documentId(), while the header texts and the picker's warehouse
 * come from record(), which can be empty.
 */
#include "features/admin/inventory/documents/transfer_detail_page.h"

#include "core/utils/lenient.h"
#include "features/admin/inventory/api/transfers_api.h"
#include "features/admin/inventory/documents/stock_document_text.h"

namespace mirvanto {

namespace {

StockDocumentDialog::Kind transferKind()
{
    StockDocumentDialog::Kind kind;
    kind.objectName = QStringLiteral("transferDetail");
    kind.icon = QStringLiteral("local_shipping");
    kind.titlePrefix = QStringLiteral("Transfer #");
    kind.loadingText = QStringLiteral("Loading transfer...");
    kind.qtyColumn = QStringLiteral("Quantity");
    kind.qtyKey = QStringLiteral("qty");
    kind.prompt.qtyLabel = QStringLiteral("Quantity");
    kind.prompt.qtyInitial = QStringLiteral("1");
    // A transfer moves stock one way, so the prompt takes only quantities above 0: 0 and -2 are
    // both refused.
    kind.prompt.signedQty = false;
    kind.missingWarehouse = QStringLiteral("Source warehouse was not found.");
    kind.approveTitle = QStringLiteral("Approve Transfer");
    kind.approveMessage = QStringLiteral("Are you sure you want to approve this transfer?");
    kind.approvedToast = QStringLiteral("Transfer approved successfully.");
    return kind;
}

// Takes the kind by value and returns it, so the cost flag can be set inside the base initializer,
// before the constructor body runs.
StockDocumentDialog::Kind withCost(StockDocumentDialog::Kind kind, bool mayViewCost)
{
    kind.prompt.showCost = mayViewCost;
    return kind;
}

} // namespace

TransferDetailPage::TransferDetailPage(QWidget *context, qint64 transferId, bool mayTransfer,
                                       bool mayViewCost)
    : StockDocumentDialog(context, transferId, mayTransfer, mayViewCost,
                          withCost(transferKind(), mayViewCost))
{
    // The base is complete by now, so virtual calls from start() reach the overrides below; from
    // the base constructor they would not.
    start();
}

QCoro::Task<QJsonObject> TransferDetailPage::fetch() const
{
    co_return co_await TransfersApi().getTransfer(documentId());
}

// Nothing is caught here, so a failed request reaches the caller that awaits the save.
QCoro::Task<> TransferDetailPage::saveItems(QJsonArray items) const
{
    co_await TransfersApi().patchTransferHeader(documentId(), items);
}

QCoro::Task<> TransferDetailPage::sendApproval() const
{
    co_await TransfersApi().approveTransfer(documentId());
}

QString TransferDetailPage::subtitleText() const
{
    // An absent record reads as an empty object, which leaves the dash for both sides: "- -> -".
    const QJsonObject r = record().value_or(QJsonObject());
    using stock_document_text::firstText;
    return firstText(r, {QStringLiteral("warehouse_from_name"), QStringLiteral("warehouse_from")},
                     QStringLiteral("-")) +
           QStringLiteral(" -> ") +
           firstText(r, {QStringLiteral("warehouse_to_name"), QStringLiteral("warehouse_to")},
                     QStringLiteral("-"));
}

QList<QPair<QString, QString>> TransferDetailPage::metaPairs() const
{
    const QJsonObject r = record().value_or(QJsonObject());
    QJsonValue when = r.value(QStringLiteral("created_at"));
    // A missing key reads as undefined and a JSON null as null, so both tests are needed before
    // approved_at steps in.
    if (when.isUndefined() || when.isNull()) when = r.value(QStringLiteral("approved_at"));
    QList<QPair<QString, QString>> out;
    out.push_back({QStringLiteral("Date"), stock_document_text::ownClockDateTime(when, true)});
    out.push_back(
        {QStringLiteral("Items"), QString::number(stock_document_text::itemsOf(r).size())});
    const QString note = lenient::textForm(r.value(QStringLiteral("note")));
    // The trim only decides whether the note appears; the text shown keeps its own spaces.
    if (!note.trimmed().isEmpty()) out.push_back({QStringLiteral("Note"), note});
    return out;
}

std::optional<qint64> TransferDetailPage::pickerWarehouse() const
{
    // Must come first: reading through the empty optional below would be undefined behaviour.
    if (!record()) return std::nullopt;
    return lenient::toInt64OrNull(record()->value(QStringLiteral("warehouse_from")));
}

QString TransferDetailPage::writeFailureText(std::exception_ptr failure) const
{
    return stock_document_text::serverMessage(failure);
}

} // namespace mirvanto
