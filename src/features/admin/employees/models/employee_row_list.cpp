#include "features/admin/employees/models/employee_row_list.h"

#include "core/network/http_client.h"
#include "core/network/list_reply.h"
#include "core/utils/json_text.h"
#include "features/admin/employees/models/employee_rows.h"

#include <QJsonValue>

namespace mirvanto {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

qsizetype skipSpace(const QByteArray &text, qsizetype i)
{
    while (i < text.size() && isSpace(text.at(i)))
        ++i;
    return i;
}

// The end (one past) of the string that opens at `i`, or -1.
qsizetype stringEnd(const QByteArray &text, qsizetype i)
{
    const char *p = text.constData();
    const qsizetype n = text.size();
    for (++i; i < n; ++i) {
        const char c = p[i];
        if (c == '\\')
            ++i;
        else if (c == '"')
            return i + 1;
    }
    return -1;
}

// The end (one past) of the object or list that opens at `i`, or -1 when it does not close.
qsizetype containerEnd(const QByteArray &text, qsizetype i)
{
    const char *p = text.constData();
    const qsizetype n = text.size();
    int depth = 0;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '"') {
            const qsizetype end = stringEnd(text, i);
            if (end < 0) return -1;
            i = end - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return -1;
}

// Where the rows' list opens in a reply that is a bare list or an object with a "results" list
// (the other keys are skipped as they are), or -1 when the reply is of another shape.
qsizetype rowsListStart(const QByteArray &text)
{
    qsizetype i = skipSpace(text, 0);
    if (i >= text.size()) return -1;
    if (text.at(i) == '[') return i;
    if (text.at(i) != '{') return -1;
    i = skipSpace(text, i + 1);
    while (i < text.size() && text.at(i) == '"') {
        const qsizetype keyEnd = stringEnd(text, i);
        if (keyEnd < 0) return -1;
        const QByteArray key = text.mid(i + 1, keyEnd - i - 2);
        i = skipSpace(text, keyEnd);
        if (i >= text.size() || text.at(i) != ':') return -1;
        i = skipSpace(text, i + 1);
        if (i >= text.size()) return -1;
        if (key == "results") return text.at(i) == '[' ? i : -1;
        qsizetype valueEnd = -1;
        if (text.at(i) == '{' || text.at(i) == '[')
            valueEnd = containerEnd(text, i);
        else if (text.at(i) == '"')
            valueEnd = stringEnd(text, i);
        else {
            valueEnd = i;
            while (valueEnd < text.size() && text.at(valueEnd) != ',' && text.at(valueEnd) != '}')
                ++valueEnd;
        }
        if (valueEnd < 0) return -1;
        i = skipSpace(text, valueEnd);
        if (i >= text.size() || text.at(i) != ',') return -1;
        i = skipSpace(text, i + 1);
    }
    return -1;
}

} // namespace

EmployeeRowList::EmployeeRowList(const QList<QJsonObject> &rows)
{
    auto d = std::make_shared<Data>();
    d->objects = rows;
    for (const QJsonObject &row : rows)
        addRow(*d, 0, 0, row);
    m_d = std::move(d);
}

void EmployeeRowList::addRow(Data &d, qsizetype start, qsizetype end, const QJsonObject &row)
{
    d.starts.push_back(quint32(start));
    d.lengths.push_back(quint32(end - start));
    d.ids.push_back(employeeIdOf(row).value_or(kNoId));
}

EmployeeRowList EmployeeRowList::fromReply(const HttpResponse &reply)
{
    // Each row is read alone, so the whole reply is never held as JSON objects at once. A
    // reply the scan cannot follow (not JSON, another shape, a row that is no object) is read
    // whole, as employeeRowsOf reads it, to fail or be read the same way.
    const auto readWhole = [&reply] { return EmployeeRowList(employeeRowsOf(reply.json())); };
    const QByteArray &body = reply.bytes();
    qsizetype i = rowsListStart(body);
    if (i < 0 || containerEnd(body, i) < 0) return readWhole();
    auto d = std::make_shared<Data>();
    d->text = body;
    i = skipSpace(body, i + 1);
    if (i < body.size() && body.at(i) == ']') {
        EmployeeRowList none;
        none.m_d = std::move(d);
        return none;
    }
    while (i < body.size()) {
        if (body.at(i) != '{') return readWhole();
        const qsizetype end = containerEnd(body, i);
        if (end < 0) return readWhole();
        const std::optional<QJsonValue> row =
            json_text::parse(QByteArray::fromRawData(body.constData() + i, end - i));
        if (!row || !row->isObject()) return readWhole();
        // The row check of employeeRowsOf: a row without a valid id fails the list.
        const QJsonObject object = row->toObject();
        list_reply::requireRows({object}, {QStringLiteral("an employee")});
        addRow(*d, i, end, object);
        i = skipSpace(body, end);
        if (i >= body.size()) return readWhole();
        if (body.at(i) == ']') break;
        if (body.at(i) != ',') return readWhole();
        i = skipSpace(body, i + 1);
    }
    EmployeeRowList out;
    out.m_d = std::move(d);
    return out;
}

QJsonObject EmployeeRowList::at(qsizetype i) const
{
    if (!m_d || i < 0 || i >= m_d->starts.size()) return {};
    if (!m_d->objects.isEmpty()) return m_d->objects.at(i);
    const std::optional<QJsonValue> row = json_text::parse(QByteArray::fromRawData(
        m_d->text.constData() + m_d->starts.at(i), qsizetype(m_d->lengths.at(i))));
    return row ? row->toObject() : QJsonObject();
}

std::optional<qint64> EmployeeRowList::idAt(qsizetype i) const
{
    if (!m_d || i < 0 || i >= m_d->ids.size() || m_d->ids.at(i) == kNoId) return std::nullopt;
    return m_d->ids.at(i);
}

QString EmployeeRowList::nameAt(qsizetype i) const
{
    if (!m_d || i < 0 || i >= m_d->ids.size()) return {};
    return employeeNameOf(at(i));
}

qsizetype EmployeeRowList::indexOfId(qint64 id) const
{
    // A scan of the ids: a few microseconds for 30,000, where an index would cost a megabyte.
    return m_d ? m_d->ids.indexOf(id) : -1;
}

} // namespace mirvanto
