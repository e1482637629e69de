#pragma once

// The records the services screens and the expenses module share: service money expenses
// ("service-expenses/"), expense categories ("expense-categories/"), service usages
// ("service-usages/") and their lines ("service-usage-lines/"). Records stay the server's JSON
// objects; this is the one place for their paths, query keys, bodies, headers and readers.

#include "core/money/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

struct HttpOptions;

// The headers a screen adds to its requests on the service resources.
struct ServiceRequestContext
{
    // "X-Business" and "X-Business-Id" with this id (the lists send them, the editor does not).
    std::optional<qint64> businessHeaders;
    // "X-Expense-Context: 1" (the expenses module hosts the screen).
    bool expenseContext = false;

    HttpOptions options(QUrlQuery query = {}) const;
};

namespace service_records {

// An integer as it is, another number truncated, a text of a whole number; else none.
std::optional<qint64> intOf(const QJsonValue &v);
// A number as it is; a text with every "," removed, trimmed and parsed; else none.
std::optional<Decimal> decimalOf(const QJsonValue &v);
// decimalOf, 0 when none.
Decimal decimalOr0(const QJsonValue &v);
// "status" upper-cased and trimmed; "DRAFT" when missing or blank.
QString statusOf(const QJsonObject &record);
bool isDraft(const QJsonObject &record);
// "lines" when it is a list, its object entries only.
QList<QJsonObject> linesOf(const QJsonObject &usage);
// The total of a usage in the base currency: the sum over its lines of "qty" x "unit_cost_usd"
// (unreadable values count 0).
Decimal usageTotalUsd(const QJsonObject &usage);
// A list, or an object's "results" (else "data") list; object entries only. A reply that
// holds no list throws (HttpFailure, BadData).
QList<QJsonObject> rowsOf(const QJsonValue &reply);
// "yyyy-MM-dd".
QString dayText(const QDate &day);
// The amount as the server takes it: exactly 2 decimals without separators, or none for a
// currency with 0 decimal places ("1250.50", "15000").
QString amountText(Decimal amount, const QString &currency);
// The note's first 255 characters.
QString cutNote(const QString &note);
// A money expense's note marks the product cost of a usage line.
bool isAutoUsageLineNote(const QJsonObject &expense);

} // namespace service_records

// The body of one created service money expense, in the server's key order.
struct ServiceMoneyExpenseDraft
{
    qint64 business = 0;
    std::optional<qint64> category;
    QJsonValue serviceItem; // the picked item's "id" as it came; undefined for none
    QString description;
    Decimal amount;
    QString currency;
    QString note;
    qint64 payFromAccount = 0;

    QJsonObject toJson() const;
};

class ServiceExpensesApi
{
public:
    ServiceExpensesApi() = delete;

    // The services expenses list: "business", "limit" 500, "ordering" "-id".
    static QUrlQuery servicesListQuery(qint64 business);
    // The product expense list: "business", "limit" 500, "ordering" "-created_at,-id",
    // "money_only" 1, "has_usage" 0, and "from"/"to" when set.
    static QUrlQuery productListQuery(qint64 business, std::optional<QDate> from,
                                      std::optional<QDate> to);

    // GET "service-expenses/" (the first page).
    static QCoro::Task<QList<QJsonObject>> list(QUrlQuery query, ServiceRequestContext context);
    // GET with the query as it is; the raw reply (for paged readers).
    static QCoro::Task<QJsonValue> listReply(QUrlQuery query, ServiceRequestContext context);
    static QCoro::Task<> create(ServiceMoneyExpenseDraft draft, ServiceRequestContext context);
    // Whether the business's latest money expenses hold one with what create sends for the
    // draft (amount, currency, account, description, note): a create that got no answer.
    static QCoro::Task<bool> holds(ServiceMoneyExpenseDraft draft, ServiceRequestContext context);
    // PATCH with "description" (trimmed), "amount" (the text without ","), "currency" (left
    // out when blank: the record keeps its own) and "business" when known.
    static QCoro::Task<> update(qint64 id, QString description, QString amount, QString currency,
                                std::optional<qint64> business, ServiceRequestContext context);
    static QCoro::Task<> remove(qint64 id, ServiceRequestContext context);
    static QCoro::Task<> approve(qint64 id, ServiceRequestContext context);
};

class ExpenseCategoriesApi
{
public:
    ExpenseCategoriesApi() = delete;

    // GET "expense-categories/" with "ordering" "name" and "limit" (the editor asks 200, the
    // expenses client 100).
    static QCoro::Task<QList<QJsonObject>> list(int limit = 200);
    // POST {"name", "code" (only when not blank)}; the new category.
    static QCoro::Task<QJsonObject> create(QString name, QString code);
    // "name", else "label", with " (code)" when it has a code.
    static QString labelOf(const QJsonObject &category);
};

// One line of a usage as the client writes it.
struct ServiceUsageLineDraft
{
    qint64 business = 0;
    std::optional<qint64> usage;
    QJsonValue serviceItem; // undefined: the line carries no service
    QJsonValue product;     // null allowed on update
    std::optional<qint64> warehouse;
    QString qty;
    QString unitCostUsd;
    QString note;

    QJsonObject toJson() const;
};

class ServiceUsagesApi
{
public:
    ServiceUsagesApi() = delete;

    // The product expense list: "business", "limit" 500, "ordering" "-performed_at,-id",
    // "from"/"to" when set.
    static QUrlQuery productListQuery(qint64 business, std::optional<QDate> from,
                                      std::optional<QDate> to);
    // The services expenses list: drafts only, "limit" 300.
    static QUrlQuery draftsQuery(qint64 business);

    static QCoro::Task<QList<QJsonObject>> list(QUrlQuery query, ServiceRequestContext context);
    static QCoro::Task<QJsonValue> listReply(QUrlQuery query, ServiceRequestContext context);
    static QCoro::Task<QJsonObject> read(qint64 id, ServiceRequestContext context);
    // POST {"business", "category" (when chosen), "title" "Product Expense", "note",
    // "performed_at"}; the new usage (it must hold "id").
    static QCoro::Task<QJsonObject> create(qint64 business, std::optional<qint64> category,
                                           QString note, QDateTime performedAt,
                                           ServiceRequestContext context);
    static QCoro::Task<> remove(qint64 id, ServiceRequestContext context);
    static QCoro::Task<QJsonObject> approve(qint64 id, ServiceRequestContext context);

    // The lines of one usage: "usage", "limit" 500, "ordering" "id".
    static QCoro::Task<QList<QJsonObject>> lines(qint64 usage, ServiceRequestContext context);
    static QCoro::Task<QJsonObject> createLine(ServiceUsageLineDraft line,
                                               ServiceRequestContext context);
    static QCoro::Task<QJsonObject> updateLine(qint64 id, ServiceUsageLineDraft line,
                                               ServiceRequestContext context);
    static QCoro::Task<> removeLine(qint64 id, ServiceRequestContext context);
};

} // namespace mirvanto
