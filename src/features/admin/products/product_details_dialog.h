#pragma once

#include "features/admin/products/models/product.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QCoroTask>

namespace mirvanto {

class ProductsTableModel;

// The details of one product on the narrow layout: name, picture, category, codes, unit,
// prices in the view currency (cost and profit with their rights), status, date and
// description, with "Edit" (with the manage right) and "Close". It shows the product as it was
// when opened.
class ProductDetailsDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    // The dialog's result code when "Edit" was pressed.
    static constexpr int kEdit = 2;

    struct Rights
    {
        bool canManage = true;
        bool canViewCost = true;
        bool canViewProfit = true;
    };

    ProductDetailsDialog(QWidget *context, const Product &product, const ProductsTableModel *model,
                         const Rights &rights);

    // Opens the dialog; true when the user chose "Edit".
    static QCoro::Task<bool> ask(QWidget *context, Product product, const ProductsTableModel *model,
                                 Rights rights);
};

} // namespace mirvanto
