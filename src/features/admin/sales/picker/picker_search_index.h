#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace mirvanto {

// The picker's local filter over the rows it holds, run on every keystroke: each row's searched
// texts are lower-cased once when the rows are set, so a query is one pass of substring tests
// (well under a millisecond for 10,000 rows).
class PickerSearchIndex
{
public:
    enum class Kind {
        Products, // "name", "sku", "barcode" and the display category
        Services, // "name", "code" and "category"
    };

    explicit PickerSearchIndex(Kind kind = Kind::Products)
        : m_kind(kind)
    {}

    void setRows(const QList<QJsonObject> &rows);
    int size() const { return int(m_haystacks.size()); }
    // Positions of the rows that hold the query (trimmed, lower-cased) in one of their texts, in
    // row order, at most `cap` (below 0: all); an empty query keeps every row.
    QList<int> filter(const QString &query, int cap = -1) const;

private:
    Kind m_kind;
    QList<QString> m_haystacks;
};

} // namespace mirvanto
