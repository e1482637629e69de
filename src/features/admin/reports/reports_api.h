#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// A saved report export: the server's bytes and the file name it gave.
struct ReportsExport
{
    QByteArray bytes;
    QString fileName;
};

// Which period and branch a report covers; the period's both days included.
struct ReportsQuery
{
    std::optional<qint64> branch;
    QDate start;
    QDate end;
};

// The reports client: the report list, one report as JSON, the branches for the filter and the
// server's XLSX or PDF export. Requests go through the shared API client (token and branch
// header included); failures reach the caller unchanged as HttpFailure.
class ReportsApi
{
public:
    static constexpr int kExportTimeoutMs = 35000;
    static constexpr int kPdfExportTimeoutMs = 120000;

    // GET "reports/": a list, or the list under "results" (else "reports").
    QCoro::Task<QList<QJsonObject>> reports() const;
    // GET "branches/" with page_size 200; only the first page.
    QCoro::Task<QList<QJsonObject>> branches() const;
    // GET reports/{key}/: the reply object (an empty one for any other shape).
    QCoro::Task<QJsonObject> report(QString key, ReportsQuery query) const;
    // GET reports/{key}/export/: "excel" sends no file_format (the server's workbook), any
    // other format is sent as "file_format".
    QCoro::Task<ReportsExport> exportReport(QString key, ReportsQuery query,
                                            QString format = QStringLiteral("excel")) const;

    static QString dateText(const QDate &date);
    // The object rows of a list reply: the reply itself, or its "results" (else "reports").
    static QList<QJsonObject> rows(const QJsonValue &reply);
    // The path of a report: the key as one encoded segment. Throws UserFacingError for a key
    // that is empty or names no segment ("." or "..").
    static QString reportPath(const QString &key, const QString &suffix = {});
    // The file name in a content-disposition value ("filename=", quoted or not, up to a
    // quote or ";"), reduced to its last path component; none when there is none.
    static std::optional<QString> fileNameFromDisposition(const QString &header);
    static QString defaultExportName(const QString &key, const QString &format);
};

} // namespace mirvanto
