#pragma once

#include "platform/module_nav.h"

#include <QString>

class QWidget;

namespace mirvanto {

// The products module's nested navigator, for the pages and their sidebars.
class ProductsNav : public ModuleNav<ProductsNav>
{
public:
    // The module's routes.
    static inline const QString kProducts = QStringLiteral("/products");
    static inline const QString kDataQuality = QStringLiteral("/data-quality");

    // Shows the module route `route` in place of the page `from`: inside the module when the page
    // sits in one, else as the application route of the admin workspace ("/admin/products",
    // "/admin/products/data-quality") on the nearest navigator.
    static void open(QWidget *from, const QString &route);
    // The application route of a module route in the admin workspace.
    static QString adminRoute(const QString &route);
};

} // namespace mirvanto
