/*
 * Reads a category from server JSON leniently and writes it back under the same nine keys. A
 * missing field takes a default or stays empty instead of failing the read, and the text form is
 * built from the JSON form.
 */
#include "features/admin/products/models/category.h"

#include "core/utils/lenient.h"
#include "features/admin/products/models/product_json.h"

#include <QJsonDocument>

namespace mirvanto {

using namespace product_json;

Category Category::fromJson(const QJsonObject &json)
{
    Category c;
    // A missing or unreadable id becomes 0, whereas the optional references below stay empty.
    c.id = lenient::idOf(json.value(QStringLiteral("id"))).value_or(0);
    c.business = lenient::idOf(json.value(QStringLiteral("business")));
    c.name = lenient::textForm(json.value(QStringLiteral("name")));
    c.slug = lenient::textFormOrNull(json.value(QStringLiteral("slug")));
    c.parent = lenient::idOf(json.value(QStringLiteral("parent")));
    const QJsonValue active = json.value(QStringLiteral("is_active"));
    // Absent or null means active, but a present value that is not a JSON boolean, such as 1 or
    // "true", reads as inactive.
    c.isActive = (active.isNull() || active.isUndefined()) ? true : active.toBool(false);
    // Not an id, but read by the same lenient integer reader.
    c.order = lenient::idOf(json.value(QStringLiteral("order")));
    c.childrenCount = lenient::idOf(json.value(QStringLiteral("children_count"))).value_or(0);
    c.productsCount = lenient::idOf(json.value(QStringLiteral("products_count"))).value_or(0);
    return c;
}

QJsonObject Category::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("business"), intOrNull(business)},
        {QStringLiteral("name"), name},
        {QStringLiteral("slug"), textOrNull(slug)},
        {QStringLiteral("parent"), intOrNull(parent)},
        {QStringLiteral("is_active"), isActive},
        {QStringLiteral("order"), intOrNull(order)},
        {QStringLiteral("children_count"), childrenCount},
        {QStringLiteral("products_count"), productsCount},
    };
}

QString Category::toString() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

} // namespace mirvanto
