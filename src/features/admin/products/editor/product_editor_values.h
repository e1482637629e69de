#pragma once

#include "features/admin/products/editor/product_units.h"
#include "features/admin/products/models/product.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// The working values of the product editor, as typed.
struct ProductEditorValues
{
    std::optional<qint64> editingProductId;
    QString name;
    QString sku;
    QString barcode;
    QString price;
    QString cost;
    QString minLevel;
    QString reorder;
    QString description;
    bool active = true;
    std::optional<qint64> categoryId;
    QString unitFamily = QStringLiteral("count");
    QString baseUnit = QStringLiteral("pcs");
    QList<ProductUnitDraft> units;

    std::optional<QByteArray> pickedImageBytes;
    std::optional<QString> pickedImageName;
    std::optional<QString> imageUrl;
    bool removeImage = false;

    // The editor's starting values for a product (none: a new one) in the given category.
    static ProductEditorValues fromProduct(const std::optional<Product> &product,
                                           std::optional<qint64> fallbackCategory);

    // The field messages: "name", "category", "factor:<row>", "price", "cost", "min_level",
    // "reorder_point". Empty when the values can be saved.
    QList<QPair<QString, QString>> validate() const;
    // The body of the create or update request.
    QJsonObject body(bool canViewCost) const;
};

} // namespace mirvanto
