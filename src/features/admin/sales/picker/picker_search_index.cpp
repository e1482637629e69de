/*
 * Turns each row into one lower-case string and answers queries with substring tests over those
 * strings. Results are row positions, so they stay valid only until the caller's rows change and
 * setRows() is called again.
 */
#include "features/admin/sales/picker/picker_search_index.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/picker/picker_catalogue.h"

namespace mirvanto {

namespace {

// Between the texts of one row: no query holds it, so a match never spans two texts.
constexpr QChar kSeparator = QChar(0x1f);

} // namespace

void PickerSearchIndex::setRows(const QList<QJsonObject> &rows)
{
    m_haystacks.clear();
    m_haystacks.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        const auto text = [&row](const char *key) {
            return lenient::toString(row.value(QLatin1String(key)));
        };
        QString haystack;
        // Products are searched by the same display category that the table model shows in its
        // Category cell.
        if (m_kind == Kind::Products)
            haystack = text("name") + kSeparator + text("sku") + kSeparator + text("barcode") +
                       kSeparator + PickerCatalogue::displayCategory(row);
        else
            haystack = text("name") + kSeparator + text("code") + kSeparator + text("category");
        m_haystacks.push_back(haystack.toLower());
    }
}

QList<int> PickerSearchIndex::filter(const QString &query, int cap) const
{
    const QString q = query.trimmed().toLower();
    // The cap never exceeds the row count: 50 over 3 rows gives 3, and 0 gives no rows.
    const int limit = cap < 0 ? int(m_haystacks.size()) : std::min(cap, int(m_haystacks.size()));
    QList<int> out;
    out.reserve(limit);
    // Stops once the limit is reached, so the earliest matches win.
    for (int i = 0; i < m_haystacks.size() && out.size() < limit; ++i) {
        if (q.isEmpty() || m_haystacks.at(i).contains(q)) out.push_back(i);
    }
    return out;
}

} // namespace mirvanto
