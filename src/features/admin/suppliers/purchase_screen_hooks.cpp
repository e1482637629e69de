#include "features/admin/suppliers/purchase_screen_hooks.h"

#include "features/placeholder/placeholder_page.h"

namespace mirvanto {

namespace {

PurchaseScreenHooks::EditorFactory &editorFactory()
{
    static PurchaseScreenHooks::EditorFactory factory;
    return factory;
}

PurchaseScreenHooks::PaymentFactory &paymentFactory()
{
    static PurchaseScreenHooks::PaymentFactory factory;
    return factory;
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

void PurchaseScreenHooks::setEditorFactory(EditorFactory factory)
{
    editorFactory() = std::move(factory);
}

void PurchaseScreenHooks::setPaymentFactory(PaymentFactory factory)
{
    paymentFactory() = std::move(factory);
}

QString PurchaseScreenHooks::describe(const PurchaseEditorArgs &args)
{
    return QStringLiteral("Purchase %1, type %2, read-only %3, receive %4, pay %5, "
                          "edit approved %6")
        .arg(args.purchaseId ? QString::number(*args.purchaseId) : QStringLiteral("new"),
             args.documentType, yesNo(args.readOnly), yesNo(args.allowReceive),
             yesNo(args.allowPay), yesNo(args.allowEditApproved));
}

QString PurchaseScreenHooks::describe(const SupplierPaymentArgs &args)
{
    return QStringLiteral("Supplier %1")
        .arg(args.supplierId ? QString::number(*args.supplierId) : QStringLiteral("none"));
}

QWidget *PurchaseScreenHooks::editor(const PurchaseEditorArgs &args, QWidget *parent)
{
    if (editorFactory()) return editorFactory()(args, parent);
    PlaceholderPage::Options options;
    options.detail = describe(args);
    auto *page = new PlaceholderPage(QObject::tr("Purchase invoice"), options, parent);
    page->setObjectName(QStringLiteral("purchaseEditorPlaceholder"));
    return page;
}

QWidget *PurchaseScreenHooks::payment(const SupplierPaymentArgs &args, QWidget *parent)
{
    if (paymentFactory()) return paymentFactory()(args, parent);
    PlaceholderPage::Options options;
    options.detail = describe(args);
    auto *page = new PlaceholderPage(QObject::tr("Supplier payments"), options, parent);
    page->setObjectName(QStringLiteral("supplierPaymentPlaceholder"));
    return page;
}

} // namespace mirvanto
