/*
 * Hosts the products pages in a nested navigator and decides by the workspace's rights which page
 * a route opens. The constructor points known and unknown routes alike at one factory method,
 * generate, then pushes the first route. The create functions at the end differ only in the rights
 * and the first route they pass.
 */
#include "features/admin/products/products_module.h"

#include "features/admin/products/editor/product_editor_hook.h"
#include "features/admin/products/quality/products_data_quality_page.h"

#include <QVBoxLayout>

namespace mirvanto {

ProductsModule::ProductsModule(AdminProductsPageOptions options, const QString &initialRoute,
                               QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("productsModule"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator;
    m_navigator->setObjectName(QStringLiteral("productsNavigator"));
    column->addWidget(m_navigator);
    auto factory = [this](const RouteArgs &route) { return generate(route); };
    // The routes must be registered before the push below, which needs them to build the first
    // page.
    m_navigator->registerRoute(ProductsNav::kProducts, factory);
    m_navigator->registerRoute(ProductsNav::kDataQuality, factory);
    m_navigator->setUnknownRouteFactory(factory);
    ProductsNav::setNav(m_navigator);
    m_navigator->push(initialRoute);
}

// Both are needed: the workspace must offer the page and the user must be able to manage products.
bool ProductsModule::canOpenDataQuality() const
{
    return m_options.showDataQuality && m_options.canManage;
}

QWidget *ProductsModule::generate(const RouteArgs &route)
{
    // The rights are checked here as well as at any entry that leads here, so a first route or a
    // direct push cannot get past them.
    if (route.name == ProductsNav::kDataQuality && canOpenDataQuality())
        return new ProductsDataQualityPage;
    // The catalogue, also for a route the rights refuse.
    auto *page = new AdminProductsPage(m_options);
    installProductEditor(page);
    return page;
}

QWidget *createProductsModule(QWidget *parent)
{
    return new ProductsModule(AdminProductsPageOptions::admin(), ProductsNav::kProducts, parent);
}

QWidget *createProductsDataQualityModule(QWidget *parent)
{
    return new ProductsModule(AdminProductsPageOptions::admin(), ProductsNav::kDataQuality, parent);
}

QWidget *createEmployeeProductsModule(const QStringList &permissionCodes, bool fullAccess,
                                      QWidget *parent)
{
    return new ProductsModule(AdminProductsPageOptions::employee(permissionCodes, fullAccess),
                              ProductsNav::kProducts, parent);
}

} // namespace mirvanto
