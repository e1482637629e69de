/*
 * Registers two factories with PurchaseScreenHooks, one for the supplier payment panel and one for
 * the purchase editor. Neither captures anything: each builds its widget from the arguments and
 * parent given at the call.
 */
#include "features/admin/purchases/purchase_screen_installer.h"

#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/supplier_payment_screen.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "shared/widgets/tillora_currency_display_scope.h"

namespace mirvanto {

void installPurchaseScreens()
{
    PurchaseScreenHooks::setPaymentFactory([](const SupplierPaymentArgs &args, QWidget *parent) {
        return createSupplierPaymentPanel(args.onSaved, args.supplierId, parent);
    });
    PurchaseScreenHooks::setEditorFactory([](const PurchaseEditorArgs &args, QWidget *parent) {
        PurchaseInvoiceCreateScreen::Args a;
        a.purchaseId = args.purchaseId;
        a.readOnly = args.readOnly;
        a.canReceive = args.allowReceive;
        a.canPay = args.allowPay;
        a.canEditApproved = args.allowEditApproved;
        a.documentType = args.documentType;
        // The editor takes a callback that returns a task, so the plain one is wrapped in a
        // coroutine that finishes right after calling it. It is captured by copy because `args` is
        // only a reference, and an unset callback stays unset.
        if (args.onChanged)
            a.onChanged = [changed = args.onChanged]() -> QCoro::Task<> {
                changed();
                co_return;
            };
        // The scope comes first because the editor is constructed with it. The caller receives the
        // scope, not the editor inside it.
        auto *scope = new TilloraCurrencyDisplayScope(nullptr, parent);
        scope->setObjectName(QStringLiteral("purchaseEditorPanel"));
        scope->setChild(new PurchaseInvoiceCreateScreen(std::move(a), scope));
        return static_cast<QWidget *>(scope);
    });
}

} // namespace mirvanto
