#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <iterator>
#include <limits>
#include <memory>
#include <optional>

namespace mirvanto {

class HttpResponse;

// The rows of one employees list load, kept once and shared by every copy. A row is kept as
// its JSON text (a slice of the reply) with its id beside it, and read into an object
// when asked for: 30,000 employees cost about their reply's size, where 30,000 JSON objects
// cost four times it. Read-only; in the server's order.
class EmployeeRowList
{
public:
    EmployeeRowList() = default;
    // Rows already read (a small list, a test's rows).
    EmployeeRowList(const QList<QJsonObject> &rows); // NOLINT: rows convert as they are

    // The rows of an "hr/employees/" reply, read as employeeRowsOf reads its JSON: a bare list
    // or a page's "results", a row without a valid id being a failure (thrown).
    static EmployeeRowList fromReply(const HttpResponse &reply);

    qsizetype size() const { return m_d ? m_d->ids.size() : 0; }
    bool isEmpty() const { return size() == 0; }
    QJsonObject at(qsizetype i) const;
    QJsonObject first() const { return at(0); }
    std::optional<qint64> idAt(qsizetype i) const;
    // employeeNameOf of the row (read from the row when asked for).
    QString nameAt(qsizetype i) const;
    // The first row with this id, or -1.
    qsizetype indexOfId(qint64 id) const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QJsonObject;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QJsonObject;
        const_iterator(const EmployeeRowList *list, qsizetype i)
            : m_list(list)
            , m_i(i)
        {}
        QJsonObject operator*() const { return m_list->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }
        bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

    private:
        const EmployeeRowList *m_list;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Data
    {
        QByteArray text;            // the rows' JSON text, each a slice of it
        QList<QJsonObject> objects; // or the rows themselves, when they came read
        QList<quint32> starts;      // a row's slice begins here (a reply is far below 4 GB)
        QList<quint32> lengths;     // and is this long
        QList<qint64> ids;          // kNoId for a row without one
    };
    static constexpr qint64 kNoId = std::numeric_limits<qint64>::min();
    static void addRow(Data &d, qsizetype start, qsizetype end, const QJsonObject &row);

    std::shared_ptr<const Data> m_d;
};

} // namespace mirvanto
