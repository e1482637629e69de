#include "features/admin/suppliers/supplier_form_hooks.h"

namespace mirvanto {

namespace {

SupplierFormHooks::Sheet &sheetHook()
{
    static SupplierFormHooks::Sheet hook;
    return hook;
}

} // namespace

void SupplierFormHooks::setNewSupplierSheet(Sheet sheet)
{
    sheetHook() = std::move(sheet);
}

QCoro::Task<std::optional<SavedSupplier>> SupplierFormHooks::addSupplier(QWidget *context)
{
    if (!sheetHook()) co_return std::nullopt;
    // A copy: the hook may be replaced while the form is open.
    const Sheet sheet = sheetHook();
    QCoro::Task<std::optional<SavedSupplier>> showing = sheet(context);
    co_return co_await std::move(showing);
}

} // namespace mirvanto
