/*
 * Builds the requests for the report list, the branches, one report and its exported file, and
 * turns the replies into JSON objects or into bytes with a file name. Both lists pass through one
 * row extractor that keeps only objects, and are then checked before they are returned. A single
 * report and its export share the path builder and the query builder, so equal arguments select
 * the same period and branch for both. The requests are coroutines, so a refused key or an
 * unreadable reply reaches the caller as an exception when the task is awaited.
 */
#include "features/admin/reports/reports_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace mirvanto {

namespace {

// The branch parameter is left out altogether when none is chosen, rather than sent empty.
QUrlQuery queryOf(const ReportsQuery &q)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("start_date"), ReportsApi::dateText(q.start));
    query.addQueryItem(QStringLiteral("end_date"), ReportsApi::dateText(q.end));
    if (q.branch) query.addQueryItem(QStringLiteral("branch"), QString::number(*q.branch));
    return query;
}

} // namespace

QString ReportsApi::dateText(const QDate &date)
{
    // An invalid date has no text form and gives an empty string.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<QJsonObject> ReportsApi::rows(const QJsonValue &reply)
{
    QJsonValue list = reply;
    if (reply.isObject()) {
        const QJsonObject object = reply.toObject();
        list = object.value(QLatin1String("results"));
        // The second name is tried only when the first is missing or null: {"results": []} stays
        // an empty list even if "reports" holds rows.
        if (list.isUndefined() || list.isNull()) list = object.value(QLatin1String("reports"));
    }
    QList<QJsonObject> out;
    // A reply of any other shape gives no rows, not an error.
    if (!list.isArray()) return out;
    for (const QJsonValue &item : list.toArray())
        if (item.isObject()) out.push_back(item.toObject());
    return out;
}

QString ReportsApi::reportPath(const QString &key, const QString &suffix)
{
    // Percent-encoding leaves dots as they are, so these two keys would act as path steps and lead
    // to another address.
    if (key.isEmpty() || key == QLatin1String(".") || key == QLatin1String(".."))
        throw UserFacingError(QStringLiteral("Unable to load report."));
    // A slash inside the key is encoded too, so "a/b" stays one segment: "reports/a%2Fb/".
    return QStringLiteral("reports/") + QString::fromLatin1(QUrl::toPercentEncoding(key)) +
           QLatin1Char('/') + suffix;
}

std::optional<QString> ReportsApi::fileNameFromDisposition(const QString &header)
{
    // The quotes are optional and the name ends at a quote or semicolon: both filename="q1.xlsx"
    // and filename=q1.xlsx; size=9 give q1.xlsx.
    static const QRegularExpression pattern(QStringLiteral("filename=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch match = pattern.match(header.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    QString name = match.captured(1);
    // Whichever separator comes last counts, so "out/tmp\q1.pdf" becomes "q1.pdf"; a name ending
    // in a separator is left empty and counts as none.
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

QString ReportsApi::defaultExportName(const QString &key, const QString &format)
{
    return key + (format == QLatin1String("pdf") ? QStringLiteral("_report.pdf")
                                                 : QStringLiteral("_report.xlsx"));
}

QCoro::Task<QList<QJsonObject>> ReportsApi::reports() const
{
    const HttpResponse reply = co_await ApiClient::client().get(QStringLiteral("reports/"));
    QList<QJsonObject> out = rows(reply.json());
    // A report without a key is none to open: the list could not be read.
    for (const QJsonObject &report : out)
        if (lenient::textForm(report.value(QLatin1String("key"))).trimmed().isEmpty())
            list_reply::throwUnreadable(QStringLiteral("a report"),
                                        QStringLiteral("it has no key"));
    co_return out;
}

QCoro::Task<QList<QJsonObject>> ReportsApi::branches() const
{
    QUrlQuery query;
    // No further page is requested, so the result holds at most what this one reply carries.
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    const HttpResponse reply = co_await ApiClient::client().get(QStringLiteral("branches/"), query);
    QList<QJsonObject> out = rows(reply.json());
    list_reply::requireRows(out, {QStringLiteral("a branch")});
    co_return out;
}

QCoro::Task<QJsonObject> ReportsApi::report(QString key, ReportsQuery query) const
{
    const QString path = reportPath(key);
    const QUrlQuery params = queryOf(query);
    const HttpResponse reply = co_await ApiClient::client().get(path, params);
    // A list for the report, or a report of nothing but nulls, is a failure to read it: never
    // a period without activity.
    co_return list_reply::figuresOf(reply.json(), QStringLiteral("report"),
                                    {"summary", "sections"});
}

QCoro::Task<ReportsExport> ReportsApi::exportReport(QString key, ReportsQuery query,
                                                    QString format) const
{
    HttpOptions options;
    options.query = queryOf(query);
    // Excel is requested by leaving the format parameter out.
    if (format != QLatin1String("excel"))
        options.query.addQueryItem(QStringLiteral("file_format"), format);
    setHeader(options.headers, QStringLiteral("Accept"), QStringLiteral("*/*"));
    const bool pdf = format == QLatin1String("pdf");
    options.receiveTimeoutMs = pdf ? kPdfExportTimeoutMs : kExportTimeoutMs;
    // The deadline is never shorter than the receive timeout, which it would otherwise cut off.
    options.deadlineMs = std::max(*options.receiveTimeoutMs, HttpClient::kTransferDeadlineMs);
    const QString path = reportPath(key, QStringLiteral("export/"));
    const HttpResponse reply = co_await ApiClient::client().get(path, options);

    QStringList dispositions;
    for (const auto &[name, value] : reply.headers())
        if (name.compare("content-disposition", Qt::CaseInsensitive) == 0)
            dispositions.push_back(QString::fromUtf8(value));
    // The network layer joins repeated headers into one value: two file names mean two headers.
    if (dispositions.size() == 1 && dispositions.first().count(QLatin1String("filename=")) > 1)
        dispositions.push_back(dispositions.first());
    // A single joined value was added a second time above, so both forms of a repeated header end
    // here.
    if (dispositions.size() > 1)
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The reply has several content-disposition headers."),
                          reply.status());
    ReportsExport out;
    out.bytes = reply.bytes();
    const auto name =
        dispositions.isEmpty() ? std::nullopt : fileNameFromDisposition(dispositions.first());
    // Used when there is no header or no name in it: key "sales" with "pdf" gives
    // "sales_report.pdf".
    out.fileName = name.value_or(defaultExportName(key, format));
    co_return out;
}

} // namespace mirvanto
