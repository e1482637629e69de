#pragma once

#include "core/money/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// A supplier or warehouse to choose: its id and its label.
struct PurchaseIdLabel
{
    qint64 id = 0;
    QString label;

    bool operator==(const PurchaseIdLabel &) const = default;
};

// A money account that can pay: "label" is the display text ("Main till (USD - 120.50)"),
// "name" the account's own label, "currency" upper-cased (may be empty), "balance" the server's
// value untouched (may be null).
struct PurchaseMoneyAccount
{
    qint64 id = 0;
    QString label;
    QString name;
    QString currency;
    QJsonValue balance;

    QJsonObject toJson() const;
    static std::optional<PurchaseMoneyAccount> fromJson(const QJsonObject &row);
};

// One page of purchase documents.
struct PurchasePage
{
    int count = 0;
    QJsonValue next;     // as sent (null when none)
    QJsonValue previous; // as sent (null when none)
    QList<QJsonObject> results;
    // A page object's "summary" ({} when absent or not an object); none for a bare-list reply.
    std::optional<QJsonObject> summary;

    bool hasNext() const;
    bool hasPrevious() const;
};

// The body of a purchase line ("purchase-items/").
struct PurchaseLineBody
{
    qint64 purchaseId = 0;
    QString itemKind = QStringLiteral("PRODUCT"); // "PRODUCT" or "FIXED_ASSET"
    std::optional<qint64> productId;
    Decimal qty;
    QString unitCode;
    QString unitName;
    Decimal unitFactor; // sent when above 0
    Decimal unitCost;
    QString currency;
    Decimal unitCostNative;
    std::optional<Decimal> fxRate;
    QString batchNo;
    QString expiryDate;
    std::optional<qint64> assetCategory;
    QString assetName;
    QString assetDescription;
    int assetUsefulLifeMonths = 0;
    std::optional<Decimal> assetResidualValue;
    QString assetDepreciationMethod;
    QString assetAvailableForUseDate;

    bool isFixedAsset() const;
    QJsonObject toJson() const;
};

// One refund of a return to draft.
struct PurchaseRefund
{
    qint64 moneyAccount = 0;
    Decimal amount;
};

// A cash payment of one purchase. Always created unapproved.
struct PurchaseCashPayment
{
    qint64 moneyAccount = 0;
    qint64 purchaseId = 0;
    Decimal amount;
    QString reference;
    QString note;
    bool fullPaid = false;

    QJsonObject toJson() const;
};

// The REST client of the purchases screens: documents, lines, goods receipts, payables and the
// look-ups they need (suppliers, warehouses, money accounts, rates, products). Static only, no
// state: every call goes to the server through the shared client, so it carries the selected
// branch. Replies are handed on as objects exactly as the server sent them.
//
// Failures: most calls pass the HTTP client's failure on as it is (HttpFailure). The workflow
// posts (convert, approve, return to draft, the credit calls) throw a UserFacingError worded
// "HTTP <status> • <the reply's text or its entries>" instead. The client's own failures are
// UserFacingErrors too.
class PurchasesApi
{
public:
    PurchasesApi() = delete;

    static constexpr int kLookupPageLimit = 20;
    // Pages followed at most by the look-ups that read every page.
    static constexpr int kMaxPages = 100;

    // ---- Documents ----------------------------------------------------------------------
    static QCoro::Task<PurchasePage> listPage(QDate from, QDate to, int page, int pageSize,
                                              std::optional<qint64> supplierId = {},
                                              QString documentType = {});
    static QCoro::Task<QJsonObject> getPurchase(qint64 id);
    // POST "purchases/" without an id, else PUT "purchases/<id>/". A reply that is not an
    // object is a failure.
    static QCoro::Task<QJsonObject> saveHeader(QJsonObject body, std::optional<qint64> id);
    static QCoro::Task<> deletePurchase(qint64 id);
    static QCoro::Task<QJsonObject> convertOrderToInvoice(qint64 id);
    static QCoro::Task<QJsonObject> approve(qint64 id, QString note = {});
    static QCoro::Task<> returnToDraft(qint64 id, QList<PurchaseRefund> refunds,
                                       QString refundReference = {});
    static QCoro::Task<QJsonObject> markReceived(qint64 id);
    static QCoro::Task<> openCredit(qint64 id);
    static QCoro::Task<> syncCredit(qint64 id);
    static QCoro::Task<QList<QJsonObject>> payments(qint64 id);
    static QCoro::Task<QJsonObject> postCashPayment(PurchaseCashPayment payment);
    // Receives every product line still open on the document (one goods receipt with its lines,
    // then applied; mark-received when nothing is open), then ensurePayable. Stops at the first
    // failure; what was done stays done on the server.
    static QCoro::Task<> receiveAll(qint64 id);
    // The newest payable of the document, made through the credit calls when there is none.
    static QCoro::Task<QJsonObject> ensurePayable(qint64 id);
    static QCoro::Task<std::optional<QJsonObject>> payable(qint64 id);

    // ---- Lines --------------------------------------------------------------------------
    static QCoro::Task<QList<QJsonObject>> items(qint64 purchaseId);
    static QCoro::Task<QJsonObject> addItem(PurchaseLineBody line);
    static QCoro::Task<QJsonObject> updateItem(qint64 lineId, PurchaseLineBody line);
    static QCoro::Task<> deleteItem(qint64 lineId);

    // ---- Payables, look-ups and rates -----------------------------------------------------
    // Open and partly paid payables of a supplier (every supplier for none or 0), oldest
    // first, at most 100.
    static QCoro::Task<QList<QJsonObject>> listPayables(std::optional<qint64> supplierId);
    // Suppliers by company name, every page; `search` is sent to the server trimmed.
    static QCoro::Task<QList<PurchaseIdLabel>> suppliers(QString search = {});
    static QCoro::Task<QList<PurchaseIdLabel>> warehouses();
    static QCoro::Task<QList<PurchaseMoneyAccount>> moneyAccounts();
    // GET "payments/fxrates/latest/"; none for any failure or a reply that is not an object.
    static QCoro::Task<std::optional<QJsonObject>> latestFxRate(QString base, QString quote);

    // ---- Products -------------------------------------------------------------------------
    // Product rows for a search, from the first of "inventory/balances/", "products/" and
    // "products/products/" that yields rows. A path answering 404 or 405 hands over to the
    // next; any other failure (or a reply that holds no list) is thrown at once, so a caller
    // can tell "could not search" from "nothing matched". Empty only when a path answered.
    static QCoro::Task<QList<QJsonObject>> products(QString search,
                                                    std::optional<qint64> warehouse);
    // The product record from "products/products/<id>/", else "products/<id>/"; none when
    // neither answers with an object. 404 and 405 hand over; any other failure is thrown.
    static QCoro::Task<std::optional<QJsonObject>> productDetail(qint64 productId);

    // ---- Readers (for the screens and tests) ---------------------------------------------
    static PurchasePage pageFrom(const QJsonValue &body);
    static QList<PurchaseIdLabel> idLabelRows(const QJsonValue &body);
    // The accounts one can pay from: inactive ones ("is_active" false) are left out.
    static QList<PurchaseMoneyAccount> accountRows(const QJsonValue &body);
    // The normalised product rows of a product search reply (fifteen keys each).
    static QList<QJsonObject> productRows(const QJsonValue &body);
    // "HTTP <status> • ..." of a failure of a workflow post.
    static QString convertedFailureText(int status, const QJsonValue &body);
    // The shortest decimal text, always with a fraction: 3 -> "3.0", 2.5 -> "2.5".
    static QString plainDecimal(const Decimal &value);
    // A lookup row's id: "id", "pk" or "value" as a whole number (a fraction truncated).
    static std::optional<qint64> lookupId(const QJsonObject &row);
    // A lookup row's label: "label", "name", "company_name", ... as text, untrimmed.
    static QString lookupLabel(const QJsonObject &row);
};

} // namespace mirvanto
