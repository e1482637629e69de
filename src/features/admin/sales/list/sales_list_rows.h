#pragma once

#include "features/admin/sales/list/sales_list_figures.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace mirvanto {

// The row rules of the sales list that need no server: the session of an invoice and the order
// of the list, the merge of pending offline invoices, the map of draft customer payments, paging,
// and the dates and range test of cash sessions.
class SalesListRows
{
public:
    SalesListRows() = delete;

    static constexpr int kPageSize = 20;

    // A whole number: numbers truncate toward zero, texts parse as whole numbers; none otherwise.
    static std::optional<qint64> asIntOrNull(const QJsonValue &value);
    static qint64 asInt(const QJsonValue &value) { return asIntOrNull(value).value_or(0); }

    // The first present of "drawer_session", "session", "cash_session", "daily_cash_session" when
    // it reads above 0, else the first of those that is an object with an "id" above 0.
    static std::optional<qint64> saleSessionId(const QJsonObject &row);
    // The rows of the session, in their order. With `keepUnassigned`, rows that carry no session
    // at all are kept too (pending invoices are stored without one).
    // `pending` and, after it, each of `heldBack` (invoices the server refused) that it lacks:
    // such an invoice needs the user, so it is listed whatever session it was made in.
    static QList<QJsonObject> withHeldBack(QList<QJsonObject> pending,
                                           const QList<QJsonObject> &heldBack);
    // What holds the queue back, for the list's notice; empty when nothing does.
    static QString heldBackNotice(const QList<QJsonObject> &heldBack);
    static QList<QJsonObject> rowsForSession(const QList<QJsonObject> &rows, qint64 sessionId,
                                             bool keepUnassigned = false);
    // The pending rows that the server has not listed yet (by "offline_client_id"), followed by
    // the server's rows.
    static QList<QJsonObject> mergePending(const QList<QJsonObject> &pending,
                                           const QList<QJsonObject> &serverRows);

    static std::optional<QDateTime> openedAt(const QJsonObject &row);
    // Oldest first; undated rows after dated ones; then by id, then by invoice number.
    static int compareOpenedOrder(const QJsonObject &a, const QJsonObject &b);
    // Sorts once with keys computed once per row.
    static void sortByOpenedOrder(QList<QJsonObject> &rows);

    // Fills the two draft maps from the "customer-payments/" rows.
    static void buildDraftPaymentMap(const QList<QJsonObject> &payments,
                                     InvoiceFigureContext &context);

    static int totalPages(qsizetype rowCount);
    static qsizetype pageStartIndex(int page, qsizetype rowCount);
    static qsizetype pageEndIndex(int page, qsizetype rowCount);
    static int clampPage(int page, qsizetype rowCount);

    // Sessions.
    static qint64 sessionId(const QJsonObject &session)
    {
        return asInt(session.value(QStringLiteral("id")));
    }
    static std::optional<QDate> sessionDate(const QJsonObject &session);
    static bool sessionInDateRange(const QJsonObject &session, std::optional<QDate> from,
                                   std::optional<QDate> to);
};

} // namespace mirvanto
