/*
 * Cuts the rows of a list reply to the page size, with withPageRows() finding the lists and
 * pageRows() copying the rows that stay.
 */
#include "core/utils/page_rows.h"

#include <QJsonObject>
#include <QString>

namespace mirvanto::lenient {

QJsonArray pageRows(const QJsonArray &rows, int pageSize)
{
    if (pageSize < 1 || rows.size() <= pageSize) return rows;
    QJsonArray out;
    for (qsizetype i = 0; i < pageSize; ++i)
        out.push_back(rows.at(i));
    return out;
}

QJsonValue withPageRows(const QJsonValue &reply, int pageSize)
{
    if (pageSize < 1) return reply;
    if (reply.isArray()) return pageRows(reply.toArray(), pageSize);
    if (!reply.isObject()) return reply;
    QJsonObject page = reply.toObject();
    // Both keys are tried, so a page with a list under each has the two cut separately.
    for (const QString &key : {QStringLiteral("results"), QStringLiteral("data")}) {
        const QJsonValue rows = page.value(key);
        if (rows.isArray() && rows.toArray().size() > pageSize)
            page.insert(key, pageRows(rows.toArray(), pageSize));
    }
    return page;
}

} // namespace mirvanto::lenient
