#pragma once

#include "core/network/http_client.h"
#include "core/network/list_reply.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <functional>

namespace mirvanto {

// The plumbing the four inventory REST clients share: the request wrapper that renews the
// session once when the server answers 401, and the readers of list and object replies. The
// replies stay plain maps; nothing here words a message.
class InventoryRequests
{
public:
    InventoryRequests() = delete;

    // A walk of all pages past this many is taken for a server that never ends its list, and
    // fails saying so rather than stopping short.
    static constexpr int kMaxPages = 10000;

    using Action = std::function<QCoro::Task<HttpResponse>()>;

    // Runs `action`. On a 401 failure the action runs once more with the session's token: at
    // once when the token changed while the request travelled (another caller renewed it),
    // else after the session's refresh (one refresh runs at a time for the whole program;
    // concurrent callers await it) gave a new token. Without a new token the first failure
    // propagates; a failure of the repeat propagates as it is. Every other failure propagates
    // unchanged, without a refresh.
    static QCoro::Task<HttpResponse> send(Action action);

    // GET `path` with `query` and then every "next" link (moved onto the configured server),
    // through send(). Each reply adds the rows of an object's "results" list or of a bare list;
    // a reply without a list fails (BadData). The walk reads on to the last page; a link it has
    // already followed, or more than kMaxPages pages, fails (BadData) saying the list could not be
    // read to its end, never a list cut short in silence.
    // With a `rule` naming a record, a row that breaks it (no valid id, an unreadable amount)
    // fails the walk (BadData) before its page is handed on.
    static QCoro::Task<QList<QJsonObject>> allPages(QString path, QUrlQuery query,
                                                    list_reply::RowRule rule = {});
    // allPages, handing each page's rows to `onPage` as it arrives (before the next is asked).
    using PageRows = std::function<void(const QList<QJsonObject> &rows)>;
    static QCoro::Task<QList<QJsonObject>> allPages(QString path, QUrlQuery query, PageRows onPage,
                                                    list_reply::RowRule rule = {});
    // One GET through send(): the rows of an object's "results" list or of a bare list, else
    // none; a "next" link is not followed. A row that breaks `rule` fails as in allPages.
    static QCoro::Task<QList<QJsonObject>> firstPage(QString path, QUrlQuery query,
                                                     list_reply::RowRule rule = {});
    // send() of `action`, whose reply must be a JSON object; anything else fails (BadData).
    static QCoro::Task<QJsonObject> object(Action action);

    // The rows of one list reply, each of which must be an object; a reply without a list and a
    // row of another kind are BadData.
    static QList<QJsonObject> rowsOf(const QJsonValue &reply, const HttpResponse &response);
    // The id as one path segment: "inventory/counts/" + 7 + "/" gives "inventory/counts/7/".
    static QString itemPath(const QString &collection, qint64 id, const QString &action = {});
    // "2025-03-01".
    static QString dateText(const QDate &date);
    // "2025-03-01T00:00:00.000": local time with milliseconds and no zone designator.
    static QString dateTimeText(const QDateTime &dateTime);
    // "2025-03-01T09:30:00.000+03:00": local time with milliseconds and its UTC offset ("Z" at
    // UTC), so the server reads the moment it was.
    static QString dateTimeWithOffset(const QDateTime &dateTime);
};

} // namespace mirvanto
