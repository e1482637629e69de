#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto {

// A product category.
struct Category
{
    qint64 id = 0;
    std::optional<qint64> business;
    QString name;
    std::optional<QString> slug;
    std::optional<qint64> parent;
    bool isActive = true;
    std::optional<qint64> order;
    qint64 childrenCount = 0;
    qint64 productsCount = 0;

    static Category fromJson(const QJsonObject &json);
    // Every key, null where there is no value.
    QJsonObject toJson() const;
    QString toString() const;

    bool operator==(const Category &) const = default;
};

} // namespace mirvanto
