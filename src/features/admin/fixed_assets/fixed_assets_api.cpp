/*
 * Turns calls from the fixed-assets page into HTTP requests and their replies into JSON objects.
 * Lists go through rows(), which treats an unreadable reply as a failure, while single objects go
 * through map(), which does not. The class adds no caching or retrying of its own, and errors
 * thrown while sending or reading pass to the awaiting caller as exceptions. Arguments are mostly
 * taken by value, so they live in the coroutine frame for as long as a request is under way.
 */
#include "features/admin/fixed_assets/fixed_assets_api.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/page_rows.h"

#include <QUrlQuery>

namespace mirvanto {

namespace {

// The prefix must end with a slash and the suffix must begin with one. idPath("fixed-assets/", 42)
// gives "fixed-assets/42/", and with "/image/" as suffix it gives "fixed-assets/42/image/".
QString idPath(const char *prefix, qint64 id, const char *suffix = "/")
{
    return QLatin1String(prefix) + QString::number(id) + QLatin1String(suffix);
}

QUrlQuery pageSize(int size)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QString::number(size));
    return query;
}

// Passed along with the bodies built by orderedBody(), because sendBytes() receives plain bytes
// and has to be told their content type.
const QString kJson = QStringLiteral("application/json");

} // namespace

// Sets up the shared client before any request method can reach it through client().
FixedAssetsApi::FixedAssetsApi()
{
    ApiClient::init();
}

// Returns a reference to the client that ApiClient holds, so FixedAssetsApi objects neither own
// one nor carry their own settings.
HttpClient &FixedAssetsApi::client() const
{
    return ApiClient::client();
}

// Finds the list in the reply, converts it to objects and then checks the rows. The check comes
// before the return, so callers do not have to repeat it.
QList<QJsonObject> FixedAssetsApi::rows(const QJsonValue &body)
{
    // A reply that holds no list, or a row without a valid id, is a failure to read it, never
    // an empty register nor a record of blanks.
    QList<QJsonObject> out = lenient::objectsOf(
        list_reply::rowsOf(body, QStringLiteral("records"), lenient::PageRows::ResultsOnly));
    list_reply::requireRows(out, {QStringLiteral("a record")});
    return out;
}

// An array, a null or any other non-object becomes an empty object without an error. Callers
// should therefore take the absence of an exception, not the content, as the sign of success.
QJsonObject FixedAssetsApi::map(const QJsonValue &body)
{
    return body.isObject() ? body.toObject() : QJsonObject();
}

// Writes a JSON object with its members in the order given, which QJsonObject cannot do because it
// keeps its keys sorted. The members ("b", 1) and ("a", 2) give {"b":1,"a":2}, where a QJsonObject
// would put "a" first. An empty list gives {}, and repeated names are not merged.
QByteArray FixedAssetsApi::orderedBody(const QList<QPair<QString, QJsonValue>> &members)
{
    QByteArray out("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        // The name is encoded as a JSON value too, so quoting and escaping are left to the
        // encoder.
        out += HttpClient::encodeJson(QJsonValue(members.at(i).first));
        out += ':';
        out += HttpClient::encodeJson(members.at(i).second);
    }
    out += '}';
    return out;
}

// A search of only blanks counts as no search, and " van " is sent as q=van. Unlike the other
// lists here, this one asks for no page size.
QCoro::Task<QList<QJsonObject>> FixedAssetsApi::assets(QString search, QString status) const
{
    QUrlQuery query;
    if (!search.trimmed().isEmpty()) query.addQueryItem(QStringLiteral("q"), search.trimmed());
    if (!status.isEmpty()) query.addQueryItem(QStringLiteral("status"), status);
    const HttpResponse reply = co_await client().get(QStringLiteral("fixed-assets/"), query);
    co_return rows(reply.json());
}

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::categories(bool activeOnly) const
{
    QUrlQuery query;
    // When false, the filter is left out altogether; active=false is not sent.
    if (activeOnly) query.addQueryItem(QStringLiteral("active"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    const HttpResponse reply = co_await client().get(QStringLiteral("asset-categories/"), query);
    // The 200 repeats the page_size asked for above, so the two must be changed together.
    co_return rows(lenient::withPageRows(reply.json(), 200));
}

// Makes one request and follows no further pages. The size in the query and the one given to
// withPageRows() have to agree.
QCoro::Task<QList<QJsonObject>> FixedAssetsApi::depreciationRuns() const
{
    const HttpResponse reply =
        co_await client().get(QStringLiteral("asset-depreciation-runs/"), pageSize(100));
    co_return rows(lenient::withPageRows(reply.json(), 100));
}

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::counts() const
{
    const HttpResponse reply =
        co_await client().get(QStringLiteral("asset-counts/"), pageSize(100));
    co_return rows(lenient::withPageRows(reply.json(), 100));
}

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::maintenance() const
{
    const HttpResponse reply =
        co_await client().get(QStringLiteral("asset-maintenance/"), pageSize(100));
    co_return rows(lenient::withPageRows(reply.json(), 100));
}

// Asks for 200 rows where runs, counts and maintenance ask for 100; the number appears twice here
// as well.
QCoro::Task<QList<QJsonObject>> FixedAssetsApi::journals() const
{
    const HttpResponse reply =
        co_await client().get(QStringLiteral("asset-journal-entries/"), pageSize(200));
    co_return rows(lenient::withPageRows(reply.json(), 200));
}

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::custodians() const
{
    const HttpResponse reply =
        co_await client().get(QStringLiteral("fixed-assets/custodians/"), pageSize(200));
    co_return rows(lenient::withPageRows(reply.json(), 200));
}

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::branches() const
{
    const HttpResponse reply = co_await client().get(QStringLiteral("branches/"), pageSize(200));
    co_return rows(lenient::withPageRows(reply.json(), 200));
}

// The asset is chosen by a query parameter, not by the path, because documents form a collection
// of their own.
QCoro::Task<QList<QJsonObject>> FixedAssetsApi::documents(qint64 assetId) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("asset"), QString::number(assetId));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
    const HttpResponse reply = co_await client().get(QStringLiteral("asset-documents/"), query);
    co_return rows(reply.json());
}

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::moneyAccounts() const
{
    // The accounts lie under "payments/", so a client scoped to that prefix is used in place of
    // the shared one. It is a local of the coroutine and so stays alive until the reply has
    // arrived.
    const HttpClient scoped = ApiClient::scoped(QStringLiteral("payments/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    query.addQueryItem(QStringLiteral("is_active"), QStringLiteral("true"));
    const HttpResponse reply = co_await scoped.get(QStringLiteral("accounts/"), query);
    co_return rows(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::dashboard() const
{
    const HttpResponse reply = co_await client().get(QStringLiteral("fixed-assets/dashboard/"));
    // A reply that is not one object, or holds none of the figures, is a failure to read it,
    // never a dashboard of zeros.
    co_return list_reply::figuresOf(
        reply.json(), QStringLiteral("fixed assets summary"),
        {"position", "maintenance_due_count", "warranty_expiring_count"});
}

QCoro::Task<QJsonObject> FixedAssetsApi::createAsset(QJsonObject payload) const
{
    const HttpResponse reply = co_await client().post(QStringLiteral("fixed-assets/"), payload);
    co_return map(reply.json());
}

// PATCH describes a partial change, so the payload needs to hold only the members to be altered.
QCoro::Task<QJsonObject> FixedAssetsApi::updateAsset(qint64 id, QJsonObject payload) const
{
    const HttpResponse reply = co_await client().patch(idPath("fixed-assets/", id), payload);
    co_return map(reply.json());
}

// The confirmation travels in the body of the DELETE request. It is not compared with the asset's
// number here, so a mismatch can only be noticed by the server.
QCoro::Task<> FixedAssetsApi::deleteAsset(qint64 id, QString confirmation) const
{
    const QJsonObject body{{QStringLiteral("confirm_asset_number"), confirmation}};
    co_await client().deleteResource(idPath("fixed-assets/", id), body);
}

QCoro::Task<QJsonObject> FixedAssetsApi::uploadAssetImage(qint64 id, QByteArray bytes,
                                                          QString fileName) const
{
    HttpMultipart form;
    // The bytes are moved into the form to spare a copy of the image, so `bytes` must not be read
    // after this line.
    form.addFile(QStringLiteral("image"), fileName, std::move(bytes));
    HttpOptions options;
    // Uploads set the client's transfer deadline explicitly, leaving the other options at their
    // defaults.
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpResponse reply =
        co_await client().sendMultipart(idPath("fixed-assets/", id, "/image/"), form, options);
    co_return map(reply.json());
}

// Unlike deleteAsset(), this reads the reply and returns it, as removing the image leaves the
// asset in place.
QCoro::Task<QJsonObject> FixedAssetsApi::deleteAssetImage(qint64 id) const
{
    const HttpResponse reply =
        co_await client().deleteResource(idPath("fixed-assets/", id, "/image/"));
    co_return map(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::activate(qint64 id, QString availableForUseDate,
                                                  QString note) const
{
    QList<QPair<QString, QJsonValue>> members{
        {QStringLiteral("available_for_use_date"), availableForUseDate}};
    // A blank note is left out of the body, and any other is sent trimmed: " ready " goes out as
    // "ready".
    if (!note.trimmed().isEmpty()) members.push_back({QStringLiteral("note"), note.trimmed()});
    const HttpResponse reply = co_await client().sendBytes(
        "POST", idPath("fixed-assets/", id, "/activate/"), orderedBody(members), kJson);
    co_return map(reply.json());
}

// All five members are always sent, in the order listed, including an empty location or note.
QCoro::Task<QJsonObject> FixedAssetsApi::transfer(qint64 id, qint64 branchId,
                                                  std::optional<qint64> custodianId,
                                                  QString effectiveDate, QString location,
                                                  QString note) const
{
    // The custodian is written even when there is none: an id of 7 gives 7, and no value gives an
    // explicit null, so the member is never just missing.
    const QByteArray body = orderedBody({
        {QStringLiteral("branch"), QJsonValue(branchId)},
        {QStringLiteral("effective_date"), effectiveDate},
        {QStringLiteral("location"), location},
        {QStringLiteral("custodian"),
         custodianId ? QJsonValue(*custodianId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("note"), note},
    });
    const HttpResponse reply =
        co_await client().sendBytes("POST", idPath("fixed-assets/", id, "/transfer/"), body, kJson);
    co_return map(reply.json());
}

// The amount is sent as text with the given number of decimals, which avoids passing it through a
// floating-point JSON number. The body puts amount before note, while the parameters come the
// other way round.
QCoro::Task<QJsonObject> FixedAssetsApi::impair(qint64 id, QString effectiveDate, QString note,
                                                Decimal amount, int decimals) const
{
    const QByteArray body = orderedBody({
        {QStringLiteral("effective_date"), effectiveDate},
        {QStringLiteral("amount"), amount.fixed(decimals)},
        {QStringLiteral("note"), note},
    });
    const HttpResponse reply =
        co_await client().sendBytes("POST", idPath("fixed-assets/", id, "/impair/"), body, kJson);
    co_return map(reply.json());
}

// Handles both ways of retiring an asset, which differ only in the path: asset 42 goes to
// "fixed-assets/42/write-off/" when writeOff is set and to "fixed-assets/42/dispose/" otherwise.
// Proceeds are sent in both cases.
QCoro::Task<QJsonObject> FixedAssetsApi::dispose(qint64 id, QString effectiveDate,
                                                 std::optional<qint64> moneyAccountId, QString note,
                                                 bool writeOff, Decimal proceeds,
                                                 int decimals) const
{
    QList<QPair<QString, QJsonValue>> members{
        {QStringLiteral("effective_date"), effectiveDate},
        {QStringLiteral("proceeds"), proceeds.fixed(decimals)},
    };
    // Added between proceeds and note, so the order of these calls fixes the order in the body.
    // Without an account the member is omitted, not sent as null as transfer() does for a
    // custodian.
    if (moneyAccountId)
        members.push_back({QStringLiteral("money_account"), QJsonValue(*moneyAccountId)});
    members.push_back({QStringLiteral("note"), note});
    const HttpResponse reply = co_await client().sendBytes(
        "POST", idPath("fixed-assets/", id, writeOff ? "/write-off/" : "/dispose/"),
        orderedBody(members), kJson);
    co_return map(reply.json());
}

// The id decides between the two requests: with one, the existing category is patched; without
// one, a new category is posted.
QCoro::Task<QJsonObject> FixedAssetsApi::saveCategory(QJsonObject payload,
                                                      std::optional<qint64> id) const
{
    if (id) {
        const HttpResponse reply =
            co_await client().patch(idPath("asset-categories/", *id), payload);
        co_return map(reply.json());
    }
    const HttpResponse reply = co_await client().post(QStringLiteral("asset-categories/"), payload);
    co_return map(reply.json());
}

// Sends the date alone and returns the figures for it. The page passes the same date text to
// createDepreciationRun() once the preview is accepted.
QCoro::Task<QJsonObject> FixedAssetsApi::depreciationPreview(QString throughDate) const
{
    const QJsonObject body{{QStringLiteral("through_date"), throughDate}};
    const HttpResponse reply =
        co_await client().post(QStringLiteral("asset-depreciation-runs/preview/"), body);
    co_return map(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::createDepreciationRun(QString throughDate) const
{
    // Built with orderedBody() so that through_date comes before note; a QJsonObject would sort
    // note first. The note is always present and always empty.
    const QByteArray body = orderedBody(
        {{QStringLiteral("through_date"), throughDate}, {QStringLiteral("note"), QString()}});
    const HttpResponse reply = co_await client().sendBytes(
        "POST", QStringLiteral("asset-depreciation-runs/"), body, kJson);
    co_return map(reply.json());
}

// The run is named by the path alone and no body is given. The run's status is not checked here;
// the page offers the action only for a DRAFT.
QCoro::Task<QJsonObject> FixedAssetsApi::postDepreciationRun(qint64 id) const
{
    const HttpResponse reply =
        co_await client().post(idPath("asset-depreciation-runs/", id, "/post/"));
    co_return map(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::reverseDepreciationRun(qint64 id) const
{
    const HttpResponse reply =
        co_await client().post(idPath("asset-depreciation-runs/", id, "/reverse/"));
    co_return map(reply.json());
}

// This, submitCount() and approveCount() are separate requests on the same count. No order between
// them is enforced here.
QCoro::Task<QJsonObject> FixedAssetsApi::populateCount(qint64 id) const
{
    const HttpResponse reply = co_await client().post(idPath("asset-counts/", id, "/populate/"));
    co_return map(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::submitCount(qint64 id) const
{
    const HttpResponse reply = co_await client().post(idPath("asset-counts/", id, "/submit/"));
    co_return map(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::approveCount(qint64 id) const
{
    const HttpResponse reply = co_await client().post(idPath("asset-counts/", id, "/approve/"));
    co_return map(reply.json());
}

// The id is that of a single count item, not of the count that the three methods above take.
QCoro::Task<QJsonObject> FixedAssetsApi::updateCountItem(qint64 id, QJsonObject payload) const
{
    const HttpResponse reply = co_await client().patch(idPath("asset-count-items/", id), payload);
    co_return map(reply.json());
}

// Chooses between patch and post by the id, in the same way as saveCategory().
QCoro::Task<QJsonObject> FixedAssetsApi::saveMaintenance(QJsonObject payload,
                                                         std::optional<qint64> id) const
{
    if (id) {
        const HttpResponse reply =
            co_await client().patch(idPath("asset-maintenance/", *id), payload);
        co_return map(reply.json());
    }
    const HttpResponse reply =
        co_await client().post(QStringLiteral("asset-maintenance/"), payload);
    co_return map(reply.json());
}

QCoro::Task<QJsonObject> FixedAssetsApi::uploadDocument(qint64 assetId, QByteArray bytes,
                                                        QString fileName, QString title) const
{
    HttpMultipart form;
    // The request goes to the collection path, so the owning asset has to be named in the form,
    // where its id is sent as text.
    form.addField(QStringLiteral("asset"), QString::number(assetId));
    form.addField(QStringLiteral("title"), title);
    form.addFile(QStringLiteral("file"), fileName, std::move(bytes));
    HttpOptions options;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpResponse reply =
        co_await client().sendMultipart(QStringLiteral("asset-documents/"), form, options);
    co_return map(reply.json());
}

// Takes the document's own id, not the asset's. Nothing is returned, so a failure can reach the
// caller only as an exception.
QCoro::Task<> FixedAssetsApi::deleteDocument(qint64 id) const
{
    co_await client().deleteResource(idPath("asset-documents/", id));
}

} // namespace mirvanto
