#include "features/admin/notifications/tillora_notifications_service.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_client.h"
#include "core/utils/lenient.h"
#include "core/utils/page_rows.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QObject>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

QJsonValue jsonOrUndefined(const HttpResponse &response)
{
    try {
        return response.json();
    } catch (const HttpFailure &) {
        return QJsonValue(QJsonValue::Undefined);
    }
}

QJsonValue noBody()
{
    return QJsonValue(QJsonValue::Undefined);
}

QString categoryKey(const std::optional<QString> &category)
{
    return category ? category->trimmed().toUpper() : QString();
}

QString unreadCountPath()
{
    return QStringLiteral("notifications/unread-count/");
}

QString listPath()
{
    return QStringLiteral("notifications/");
}

QUrlQuery listQuery(int pageSize, bool unreadOnly, const std::optional<QString> &category)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    if (unreadOnly) query.addQueryItem(QStringLiteral("unread"), QStringLiteral("1"));
    const QString key = categoryKey(category);
    if (!key.isEmpty()) query.addQueryItem(QStringLiteral("category"), key);
    return query;
}

QString markReadPath(qint64 id)
{
    return QStringLiteral("notifications/%1/mark-read/").arg(id);
}

QString markAllPath()
{
    return QStringLiteral("notifications/mark-all-read/");
}

HttpOptions markAllOptions(const std::optional<QString> &category)
{
    HttpOptions options;
    const QString key = categoryKey(category);
    if (!key.isEmpty()) options.query.addQueryItem(QStringLiteral("category"), key);
    return options;
}

QString reschedulePath(qint64 saleId)
{
    return QStringLiteral("sales/%1/reschedule-due-date/").arg(saleId);
}

QJsonObject rescheduleBody(const QString &dueDate)
{
    QJsonObject body;
    body.insert(QStringLiteral("due_date"), dueDate);
    return body;
}

QList<TilloraNotification> readList(const QJsonValue &json)
{
    QList<TilloraNotification> out;
    const QJsonArray rows = lenient::listOf(json, lenient::PageRows::ResultsOnly);
    for (const QJsonObject &row : lenient::objectsOf(rows))
        out.push_back(TilloraNotification::fromJson(row));
    return out;
}

int readUpdated(const QJsonValue &json)
{
    if (!json.isObject()) return 0;
    return int(notification_json::lenientInt(json.toObject().value(QStringLiteral("updated"))));
}

[[noreturn]] void rethrowAs(const HttpFailure &failure, const QString &fallback)
{
    throw UserFacingError(TilloraNotificationsService::messageOf(failure, fallback));
}

// ---- One count read at a time ---------------------------------------------------------------
//
// Every bell on screen polls the count on its own timer and when it appears (a screen may
// carry several), and the inbox asks for it too: a read still running for the same client and
// session is joined instead of sent again. A server that takes connections and answers nothing
// then holds one connection for the count, not one per bell. A read started before a change
// to the inbox ended is not joined by one asked after it.

class CountRead : public QObject
{
    Q_OBJECT
public:
    QString key;
    bool done = false;
    TilloraNotificationSummary summary;
    std::exception_ptr failure;

    void finish()
    {
        done = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

QList<std::shared_ptr<CountRead>> &runningCountReads()
{
    static QList<std::shared_ptr<CountRead>> reads;
    return reads;
}

quint64 &inboxChanges()
{
    static quint64 changes = 0;
    return changes;
}

QString countReadKey(const HttpClient &client)
{
    const auto branch = ApiClient::branchId();
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(quintptr(&client))
        .arg(client.baseUrl().toString(), ApiClient::authToken().value_or(QString()),
             branch ? QString::number(*branch) : QString())
        .arg(inboxChanges());
}

// Marks the inbox changed once the write ends, however it ends.
struct InboxChange
{
    ~InboxChange() { ++inboxChanges(); }
};

} // namespace

TilloraNotificationsService::TilloraNotificationsService(const HttpClient *client)
    : m_client(client)
{}

const HttpClient &TilloraNotificationsService::client() const
{
    return m_client ? *m_client : ApiClient::client();
}

QString TilloraNotificationsService::messageOf(const HttpFailure &failure, const QString &fallback)
{
    // The first message key the server sent decides; a list or map reads as its JSON text.
    ErrorTextRules rules;
    rules.reading = ErrorTextRules::Reading::Flat;
    rules.firstPresentDecides = true;
    rules.fieldLines = false;
    rules.bareText = false;
    return errorBodyText(failure, rules).value_or(fallback);
}

QCoro::Task<TilloraNotificationSummary> TilloraNotificationsService::unreadSummary() const
{
    const HttpClient &http = client();
    const QString key = countReadKey(http);
    auto &reads = runningCountReads();
    const auto running = std::find_if(reads.cbegin(), reads.cend(),
                                      [&key](const auto &read) { return read->key == key; });
    if (running != reads.cend()) {
        const std::shared_ptr<CountRead> read = *running;
        if (!read->done) co_await qCoro(read.get(), &CountRead::finished);
        if (read->failure) std::rethrow_exception(read->failure);
        co_return read->summary;
    }
    const auto read = std::make_shared<CountRead>();
    read->key = key;
    reads.push_back(read);
    try {
        try {
            const HttpResponse reply = co_await http.get(unreadCountPath());
            read->summary = TilloraNotificationSummary::fromJson(jsonOrUndefined(reply));
        } catch (const HttpFailure &failure) {
            rethrowAs(failure, loadFallback());
        }
    } catch (...) {
        read->failure = std::current_exception();
    }
    runningCountReads().removeOne(read);
    read->finish();
    if (read->failure) std::rethrow_exception(read->failure);
    co_return read->summary;
}

bool TilloraNotificationsService::isCountReadRunning()
{
    return !runningCountReads().isEmpty();
}

QCoro::Task<QList<TilloraNotification>>
TilloraNotificationsService::list(int pageSize, bool unreadOnly,
                                  std::optional<QString> category) const
{
    try {
        const HttpResponse reply =
            co_await client().get(listPath(), listQuery(pageSize, unreadOnly, category));
        // A page holds at most the rows asked for.
        co_return readList(lenient::withPageRows(jsonOrUndefined(reply), pageSize));
    } catch (const HttpFailure &failure) {
        rethrowAs(failure, loadFallback());
    }
}

QCoro::Task<TilloraNotification>
TilloraNotificationsService::markAsRead(qint64 notificationId) const
{
    const InboxChange change;
    QJsonValue json;
    try {
        const HttpResponse reply = co_await client().post(markReadPath(notificationId), noBody());
        json = jsonOrUndefined(reply);
    } catch (const HttpFailure &failure) {
        rethrowAs(failure, markReadFallback());
    }
    if (!json.isObject()) throw UserFacingError(markReadFallback());
    co_return TilloraNotification::fromJson(json.toObject());
}

QCoro::Task<int> TilloraNotificationsService::markAllAsRead(std::optional<QString> category) const
{
    const InboxChange change;
    try {
        const HttpResponse reply =
            co_await client().post(markAllPath(), noBody(), markAllOptions(category));
        co_return readUpdated(jsonOrUndefined(reply));
    } catch (const HttpFailure &failure) {
        rethrowAs(failure, markAllFallback());
    }
}

QCoro::Task<> TilloraNotificationsService::rescheduleInvoiceDueDate(qint64 saleId,
                                                                    QString dueDate) const
{
    const InboxChange change;
    try {
        co_await client().post(reschedulePath(saleId), rescheduleBody(dueDate));
    } catch (const HttpFailure &failure) {
        rethrowAs(failure, rescheduleFallback());
    }
}

QString notificationFailureText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const UserFacingError &e) {
        return e.message();
    } catch (const HttpFailure &e) {
        return e.message();
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
        if (at >= 0) text.remove(at, 11);
        return text;
    } catch (...) {
    }
    return TilloraNotificationsService::loadFallback();
}

} // namespace mirvanto

#include "tillora_notifications_service.moc"
