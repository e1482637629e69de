#pragma once

#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace mirvanto {

enum class IssueSeverity { error, warning };

// One finding of the data-quality rules.
struct QualityIssue
{
    QString code;
    QString title;
    QString message;
    IssueSeverity severity = IssueSeverity::error;
};

// A product with its findings.
struct QualityRow
{
    Product product;
    QList<QualityIssue> issues;
    bool hasError() const;
};

// The fourteen data-quality rules and the row filters of the data-quality page.
class ProductQualityRules
{
public:
    using CountMap = QHash<QString, int>;

    ProductQualityRules() = delete;

    // How many products carry each trimmed, lower-cased value (absent and blank values skipped).
    static CountMap countsBy(const QList<Product> &products,
                             const std::function<std::optional<QString>(const Product &)> &pick);
    static QList<QualityIssue> inspectProduct(const Product &product, const CountMap &barcodeCounts,
                                              const QSet<qint64> &categoryIds,
                                              const CountMap &skuCounts);

    struct Filters
    {
        QString search;                           // trimmed
        QString severity = QStringLiteral("all"); // "all", "errors", "warnings"
        QString issueCode = QStringLiteral("all");
    };
    // Products with issues, errors first, then by lower-cased name; `filters` none: all rows.
    static QList<QualityRow> buildRows(const QList<Product> &products,
                                       const QList<Category> &categories,
                                       const std::optional<Filters> &filters);
    static QString categoryName(const std::optional<qint64> &id, const QList<Category> &categories);
    static bool matchesSearch(const Product &product, const QList<QualityIssue> &issues,
                              const QString &lowerQuery, const QList<Category> &categories);
    static int errorCount(const QList<QualityRow> &rows);
    static int warningCount(const QList<QualityRow> &rows);
};

} // namespace mirvanto
