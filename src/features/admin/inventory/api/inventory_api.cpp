/*
 * Turns calls about warehouses, stock balances and stock counts into HTTP requests and hands the
 * JSON replies back as objects. Methods build a query or a body, leaving out optional fields that
 * were not given. Warehouse writes, historical balances and the upload wrap their request in an
 * action for InventoryRequests, which may run it twice; the other stock count calls go through a
 * StockDocumentsApi on the counts path. The class keeps nothing between calls.
 */
#include "features/admin/inventory/api/inventory_api.h"

#include "core/network/api_client.h"
#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/inventory/api/stock_documents_api.h"

#include <QUrlQuery>

#include <algorithm>

namespace mirvanto {

namespace {

const QString kWarehouses = QStringLiteral("inventory/warehouses/");
const QString kBalances = QStringLiteral("inventory/balances/");
const QString kCounts = QStringLiteral("inventory/counts/");

// Built anew for each call: the object holds no more than the collection path.
StockDocumentsApi counts()
{
    return StockDocumentsApi(kCounts);
}

// Path and body are taken by value, so they live in the coroutine's own frame while it waits; a
// reference could outlive what the caller passed.
QCoro::Task<HttpResponse> post(QString path, QJsonValue body = {})
{
    co_return co_await ApiClient::client().post(path, body);
}

QCoro::Task<HttpResponse> patch(QString path, QJsonValue body)
{
    co_return co_await ApiClient::client().patch(path, body);
}

// The upload's progress is told in the file's bytes: the share of the whole body sent so far.
QCoro::Task<HttpResponse> sendUpload(QString path, HttpMultipart form,
                                     InventoryApi::Progress progress, qint64 total)
{
    // The options and the form stay in this coroutine's frame until the transfer ends. The whole
    // function is what gets repeated after a 401, so the progress then starts again from 0.
    HttpOptions options;
    options.headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    if (progress) {
        // The body is larger than the file because of the multipart framing, so the count is
        // scaled: with a file of 1000 bytes in a body of 1200, 600 sent bytes are told as 500. The
        // division is done in double, as whole numbers would give 0 until the end, and std::min
        // keeps rounding from passing the total.
        options.uploadProgress = [progress, total](qint64 sent, qint64 body) {
            progress(std::min(total, qint64(double(sent) / double(body) * double(total))), total);
        };
        progress(0, total);
    }
    HttpResponse response = co_await ApiClient::client().sendMultipart(path, form, options);
    // Reached only when the request did not throw, so a failed upload does not get this closing
    // report.
    if (progress) progress(total, total);
    co_return response;
}

} // namespace

QCoro::Task<QList<QJsonObject>> InventoryApi::listWarehousesAll(int pageSize) const
{
    co_return co_await StockDocumentsApi::listWarehouses(pageSize);
}

QCoro::Task<QList<QJsonObject>> InventoryApi::listWarehouses() const
{
    co_return co_await listWarehousesAll(100);
}

QCoro::Task<QJsonObject> InventoryApi::createWarehouse(QString code, bool isActive,
                                                       QString name) const
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    if (!code.isEmpty()) body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("is_active"), isActive);
    // The body is captured by copy, so a repeat after a session renewal posts the same warehouse
    // again, and the action does not depend on this call's locals.
    InventoryRequests::Action action = [body] { return post(kWarehouses, body); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> InventoryApi::patchWarehouseActive(qint64 warehouseId, bool isActive) const
{
    QJsonObject body;
    body.insert(QStringLiteral("is_active"), isActive);
    const QString path = InventoryRequests::itemPath(kWarehouses, warehouseId);
    InventoryRequests::Action action = [path, body] { return patch(path, body); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QList<QJsonObject>> InventoryApi::getWarehouseBalances() const
{
    // The empty braces select the overload with a parameter and give it an empty function, which
    // the page walk skips.
    co_return co_await getWarehouseBalances({});
}

QCoro::Task<QList<QJsonObject>>
InventoryApi::getWarehouseBalances(std::function<void(const QList<QJsonObject> &rows)> onPage) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("product__name"));
    // The balances page reads a balance by its names and figures, not by an id: only a row of
    // nothing but nulls is no balance.
    list_reply::RowRule rule{QStringLiteral("a stock balance"), QStringLiteral("product")};
    rule.idOptional = true;
    // Pages reach onPage while the walk is still running. When a later page fails, the task throws
    // although earlier rows were already handed over, so a listener must be ready to drop them.
    co_return co_await InventoryRequests::allPages(kBalances, query, std::move(onPage),
                                                   std::move(rule));
}

QCoro::Task<QJsonObject>
InventoryApi::getHistoricalBalances(QDate asOf, bool negativeOnly, QString search,
                                    std::optional<qint64> warehouseId) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("as_of"), InventoryRequests::dateText(asOf));
    // Sent as text in both cases, so the request states the choice instead of relying on the
    // server's default.
    query.addQueryItem(QStringLiteral("negative_only"),
                       negativeOnly ? QStringLiteral("true") : QStringLiteral("false"));
    // The test is for presence, not for value: an id of 0 would be sent, and only a missing id
    // leaves the filter out.
    if (warehouseId) query.addQueryItem(QStringLiteral("warehouse"), QString::number(*warehouseId));
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty()) query.addQueryItem(QStringLiteral("search"), trimmed);
    InventoryRequests::Action action = [query] {
        return ApiClient::client().get(kBalances + QStringLiteral("historical/"), query);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QList<QJsonObject>> InventoryApi::listCounts() const
{
    QUrlQuery query;
    // No page size is given, so the server's own page length decides how many counts come back.
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-started_at"));
    co_return co_await counts().list(query);
}

QCoro::Task<QJsonObject> InventoryApi::createCount(QString note, qint64 warehouseId) const
{
    QJsonObject body;
    body.insert(QStringLiteral("warehouse"), warehouseId);
    if (!note.isEmpty()) body.insert(QStringLiteral("note"), note);
    co_return co_await counts().create(body);
}

QCoro::Task<QJsonObject> InventoryApi::getCount(qint64 countId) const
{
    co_return co_await counts().get(countId);
}

QCoro::Task<QJsonObject> InventoryApi::patchCount(qint64 countId, std::optional<QString> status,
                                                  std::optional<QDateTime> startedAt,
                                                  std::optional<QJsonArray> items) const
{
    // Only the fields that were given enter the body, so the others are not mentioned to the
    // server. With none given, an empty object is sent.
    QJsonObject body;
    if (status && !status->isEmpty()) body.insert(QStringLiteral("status"), *status);
    if (startedAt)
        body.insert(QStringLiteral("started_at"),
                    InventoryRequests::dateTimeWithOffset(*startedAt));
    // An empty array is still sent as "items": []; only a missing value leaves the key out. The
    // two must not be confused by a caller that means to keep the items.
    if (items) body.insert(QStringLiteral("items"), *items);
    co_return co_await counts().patch(countId, body);
}

QCoro::Task<QJsonObject> InventoryApi::addItemToCount(qint64 countId, std::optional<QString> note,
                                                      qint64 productId, QJsonValue qtyCounted) const
{
    QJsonObject body;
    body.insert(QStringLiteral("product"), productId);
    body.insert(QStringLiteral("qty_counted"), qtyCounted);
    if (note && !note->isEmpty()) body.insert(QStringLiteral("note"), *note);
    co_return co_await counts().act(countId, QStringLiteral("add_item"), body);
}

QCoro::Task<QJsonObject> InventoryApi::applyCount(qint64 countId) const
{
    co_return co_await counts().act(countId, QStringLiteral("apply"));
}

QCoro::Task<> InventoryApi::refreshCountSnapshots(qint64 countId) const
{
    // Goes through the call that does not parse the answer, so an empty or non-object reply is no
    // failure here; HTTP failures still propagate.
    co_await counts().actIgnoringReply(countId, QStringLiteral("refresh_snapshots"));
}

QCoro::Task<QJsonObject> InventoryApi::uploadCountExcel(qint64 countId, HttpMultipart::File file,
                                                        Progress progress) const
{
    const QString path =
        InventoryRequests::itemPath(kCounts, countId, QStringLiteral("upload-excel"));
    HttpMultipart form;
    // Overrides whatever field name the caller set. It must come before push_back, which copies
    // the file into the form.
    file.name = QStringLiteral("file");
    form.files.push_back(file);
    // The size of the file alone, without the multipart framing; sendUpload scales its reports to
    // this figure.
    const qint64 total = file.bytes.size();
    // The action owns its copy of the form, so a repeat sends the same bytes. QByteArray shares
    // its data between copies, so capturing the form does not duplicate the workbook in memory.
    InventoryRequests::Action action = [path, form, progress, total] {
        return sendUpload(path, form, progress, total);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

// Only labels the bytes as an XLSX workbook; the content is not checked, so bytes of another
// format get the same type.
HttpMultipart::File InventoryApi::multipartFromBytes(QByteArray bytes, QString fileName)
{
    return HttpMultipart::File{
        QStringLiteral("file"), std::move(fileName),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        std::move(bytes)};
}

} // namespace mirvanto
