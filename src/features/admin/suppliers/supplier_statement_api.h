#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// A supplier to choose in the statement: its id and its label.
struct SupplierChoice
{
    qint64 id = 0;
    QString label;
};

// One page of a supplier's purchase documents.
struct SupplierStatementPage
{
    QList<QJsonObject> rows;
    int count = 0;
};

// The calls the supplier statement makes on the purchases endpoints, on the shared client.
// Failures are thrown as they come (HttpFailure, or UserFacingError for a reply of the wrong
// shape).
class SupplierStatementApi
{
public:
    SupplierStatementApi() = delete;

    static constexpr int kChoiceLimit = 20;

    // GET "suppliers/" with "search" and "q" = the trimmed search, "limit" 20 and "ordering"
    // "company_name". Rows of a list, "results" or "data"; each with an id ("id", "pk" or
    // "value") and a label ("label", "name", "company_name", "supplier_name", "title",
    // "display_name" or "code"); others are dropped.
    static QCoro::Task<QList<SupplierChoice>> suppliers(QString search = {});
    // GET "purchases/" of one supplier from `from` to `to`, newest first.
    static QCoro::Task<SupplierStatementPage> listPage(QDate from, QDate to, int page, int pageSize,
                                                       qint64 supplierId);
    // The choices of a suppliers reply.
    static QList<SupplierChoice> choicesFrom(const QJsonValue &body);
};

} // namespace mirvanto
