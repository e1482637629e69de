#pragma once

namespace mirvanto {

class AdminProductsPage;

// Connects the products page's "New Product" and edit requests to the editor, and routes the
// page's scanner keys to it while it is open. Call once after creating the page.
void installProductEditor(AdminProductsPage *page);

} // namespace mirvanto
