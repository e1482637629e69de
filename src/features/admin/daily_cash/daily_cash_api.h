#pragma once

#include "core/money/decimal.h"
#include "core/network/http_client.h"
#include "features/admin/daily_cash/models/daily_cash_session.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The REST client of the cash sessions, their counts and the cash buckets. Every caller of the
// session calls (the sales workspace's new-invoice guard, the open-session tab, the count
// editor) goes through here. Requests go through ApiClient::scoped, so a status outside
// 200-299 arrives as HttpFailure; a reply of the wrong shape as UserFacingError.
class DailyCashApi
{
public:
    DailyCashApi() = delete;

    // ---- Sessions and shifts --------------------------------------------------------------

    // GET "sessions/current/": the open session, or none for a 404.
    static QCoro::Task<std::optional<DailyCashSession>> currentSession();
    // GET "sessions/?status=OPEN": the reply body as sent (a list or a page object). The
    // second form asks through the caller's client (its limits and its watch of the link).
    static QCoro::Task<QJsonValue> openSessionsReply();
    static QCoro::Task<QJsonValue> openSessionsReply(HttpClient client);
    // The rows of a sessions reply: a bare list or "results"; objects only.
    static QList<QJsonObject> sessionRows(const QJsonValue &body);
    // POST "sessions/open/" on a shift with a note; the reply as it came (any 2xx).
    static QCoro::Task<HttpResponse> openSession(qint64 shiftId, QString note);
    // GET "shifts/". With acceptPage a page object's "results" (else "data") is read too and
    // items that are not objects are skipped; without it any other reply is UserFacingError.
    static QCoro::Task<QList<DailyCashShift>> shifts(bool acceptPage);
    // The shifts of a reply body as shifts() reads them; none when it holds no list.
    static std::optional<QList<DailyCashShift>> shiftsFrom(const QJsonValue &body, bool acceptPage);
    static QCoro::Task<QJsonValue> shiftsReply();

    // ---- Counts ---------------------------------------------------------------------------

    static QCoro::Task<QJsonValue> businessSettings();
    static QCoro::Task<QJsonValue> countableAccounts();
    // GET "counts/" with one query item; throws UserFacingError unless the reply is a list.
    static QCoro::Task<QList<QJsonObject>> counts(QString key, QString value);
    static QCoro::Task<QJsonValue> expectedPreview(qint64 sessionId);
    // GET "payments/fxrates/latest/": the reply's "rate" when it reads above 0, else none.
    // A failed request gives none too.
    static QCoro::Task<std::optional<Decimal>> readRate(QString base, QString quote,
                                                        std::optional<QString> at);
    static QCoro::Task<QJsonObject> createCount(QJsonObject body);
    static QCoro::Task<QJsonObject> updateCount(qint64 countId, QJsonObject body);
    static QCoro::Task<> approveCount(qint64 countId, qint64 sessionId, QString note);

    // ---- Buckets --------------------------------------------------------------------------

    // GET "buckets/?status=ALL": throws UserFacingError unless the reply is a list.
    static QCoro::Task<QList<QJsonObject>> buckets();
    // GET "payments/accounts/": a list or "results".
    static QCoro::Task<QList<QJsonObject>> moneyAccounts();
    static QCoro::Task<> createBucket(QJsonObject body);
    // PATCH "buckets/<id>/"; only when the server has no such address (404, 405) is the body
    // sent again as a POST with its "id".
    static QCoro::Task<> updateBucket(qint64 bucketId, QJsonObject body);

    // The id as one percent-encoded path segment followed by "/".
    static QString idSegment(qint64 id);
};

} // namespace mirvanto
