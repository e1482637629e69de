#pragma once

#include "features/admin/products/admin_products_page.h"
#include "features/admin/products/products_nav.h"
#include "platform/navigator.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace mirvanto {

// The one screen the products pages live in: a nested navigator with the catalogue
// ("/products", AdminProductsPage with the product editor) and the data-quality page
// ("/data-quality", only with the rights for it), opened with the rights of the workspace. Each
// page sits in its own module frame (TilloraModuleFrame) with the products sidebar.
class ProductsModule : public QWidget
{
    Q_OBJECT
public:
    explicit ProductsModule(AdminProductsPageOptions options,
                            const QString &initialRoute = ProductsNav::kProducts,
                            QWidget *parent = nullptr);

    const AdminProductsPageOptions &options() const { return m_options; }
    Navigator *navigator() const { return m_navigator; }
    // Whether the rights allow the data-quality page.
    bool canOpenDataQuality() const;

private:
    QWidget *generate(const RouteArgs &route);

    AdminProductsPageOptions m_options;
    QPointer<Navigator> m_navigator;
};

// The products screen of the admin workspace ("/admin/products"): every right, the data-quality
// entry, home "/admin".
QWidget *createProductsModule(QWidget *parent = nullptr);
// "/admin/products/data-quality": the same module opened on its data-quality page.
QWidget *createProductsDataQualityModule(QWidget *parent = nullptr);
// The same screen for the employee workspace ("/employee/products"), with the rights of the
// employee's permission codes and home "/employee".
QWidget *createEmployeeProductsModule(const QStringList &permissionCodes, bool fullAccess,
                                      QWidget *parent = nullptr);

} // namespace mirvanto
