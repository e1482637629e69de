#pragma once

#include "features/admin/products/models/product.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// A product list reply as ProductListReader reads it.
struct ProductListReply
{
    QList<Product> products;
    bool isPage = false;      // a page object, not a bare list
    std::optional<int> count; // a page's "count", as lenient::toIntOrNull reads it
    QString next;             // a page's "next", as lenient::nextLink reads it
};

// Reads a product list reply (a page object with its rows under "results", or a bare list of
// rows) straight from its bytes into products, without building a QJsonDocument first: reading
// thousands of products that way costs about as much as the document alone.
//
// It reads only what it can read exactly as QJsonDocument followed by Product::fromJson would:
// plain JSON text in UTF-8, numbers without exponents, each key once. Anything else (not JSON,
// an exponent, a row that is not an object, a key given twice, a product whose units cannot be
// read, ...) gives none, and the caller reads the reply the general way, which then gives the
// same products or the same failure.
class ProductListReader
{
public:
    static std::optional<ProductListReply> read(QByteArrayView bytes);
};

} // namespace mirvanto
