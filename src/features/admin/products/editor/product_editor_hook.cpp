/*
 * Runs the product editor for the products page, from a request to the reloaded list. Each request
 * starts a coroutine that sees to a category, fetches the full product when its units are absent,
 * builds the dialog from the page's state and waits for it to finish. While it waits, the page
 * holds the editor's barcode field and a scan handler, and both are taken back afterwards. The
 * page can be destroyed during a co_await, so it is held in a QPointer and tested after each one.
 */
#include "features/admin/products/editor/product_editor_hook.h"

#include "features/admin/products/admin_products_page.h"
#include "features/admin/products/editor/product_barcode_card.h"
#include "features/admin/products/editor/product_editor_dialog.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_service.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_toasts.h"

#include <QPointer>

namespace mirvanto {

namespace {

QCoro::Task<> runEditor(QPointer<AdminProductsPage> page, std::optional<Product> product)
{
    if (!page || !page->options().canManage) co_return;
    if (page->categories().isEmpty()) {
        // "New Product" stops quietly when no category comes of it; opening a product says why.
        const bool made = co_await page->createCategoryDialog();
        if (!page) co_return;
        if (!made && page->categories().isEmpty()) {
            if (product) showTilloraWarning(page, QStringLiteral("Create a category first."));
            co_return;
        }
    }
    if (product && product->units.isEmpty()) {
        try {
            ProductsService service;
            Product full = co_await service.getProduct(product->id);
            product = full;
        } catch (...) {
        }
        // Tested outside the try block, so that it covers a fetch that threw as well as one that
        // succeeded.
        if (!page) co_return;
    }
    std::optional<qint64> fallback = page->selectedCategoryId();
    // With no category selected, a new product starts in the page's first one; a product's own
    // category replaces this in fromProduct().
    if (!fallback && !page->categories().isEmpty()) fallback = page->categories().first().id;
    ProductEditorDialog::Options options;
    options.categories = page->categories();
    options.canViewCost = page->options().canViewCost;
    options.imagesEnabled = page->productImagesEnabled();
    options.currencyLabel = page->currencyView()->priceCurrencyLabel();
    if (product && product->category)
        options.ownCategoryName = page->categoryName(product->category);
    auto *dialog =
        new ProductEditorDialog(ProductEditorValues::fromProduct(product, fallback), options, page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close, so the handler stored by the page holds a guarded
    // pointer.
    QPointer<ProductEditorDialog> guard(dialog);
    page->setEditorBarcodeField(dialog->barcodeCard());
    page->setEditorBarcodeHandler([guard](const QString &code) {
        if (guard) guard->applyScannedBarcode(code);
    });
    QObject::connect(dialog, &ProductEditorDialog::saved, page,
                     [page](bool created, const Product &) {
                         if (!page) return;
                         showTilloraSuccess(page, QStringLiteral("Saved."));
                         page->loadItems(created, created);
                     });
    page->setEditorOpen(true);
    co_await awaitDialog(dialog);
    if (!page) co_return;
    page->setEditorOpen(false);
    page->setEditorBarcodeHandler({});
    page->setEditorBarcodeField(nullptr);
}

} // namespace

void installProductEditor(AdminProductsPage *page)
{
    QPointer<AdminProductsPage> guard(page);
    // The page is the context object, so the connection ends with it; the coroutine takes the
    // guard because it may still be suspended then.
    QObject::connect(page, &AdminProductsPage::newProductRequested, page,
                     [guard] { runEditor(guard, std::nullopt); });
    QObject::connect(page, &AdminProductsPage::editProductRequested, page,
                     [guard](const Product &product) { runEditor(guard, product); });
}

} // namespace mirvanto
