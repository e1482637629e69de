/*
 * Holds the replaceable functions that build the purchase editor and the supplier payment screen.
 * A setter stores a function in a static slot, and editor() and payment() look into that slot on
 * each call and pass on their arguments and parent. The setters must therefore run before a screen
 * is first asked for. An empty slot leads to unwired(), which logs the arguments as describe()
 * words them.
 */
#include "features/admin/suppliers/purchase_screen_hooks.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QDebug>

namespace mirvanto {

namespace {

// Built on first use and returned by reference, so the setter and editor() share one slot whatever
// order start-up code runs in.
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

// What an unwired hook opens: a fault of the program's start-up, not a page a user should meet.
// Debug builds stop at once; others log it and show the failure in place of the screen.
QWidget *unwired(const QString &title, const QString &what, QWidget *parent)
{
    // Logged before the assertion, because a debug build ends there and would otherwise leave no
    // trace of the arguments.
    qCritical().noquote() << "No" << title << "screen is installed for" << what;
    Q_ASSERT_X(false, "PurchaseScreenHooks",
               "the purchases module installs its screens at start-up");
    auto *panel = new TilloraLoadFailurePanel(QObject::tr("Could not open ") + title, 160, parent);
    panel->setObjectName(QStringLiteral("purchaseScreenUnavailable"));
    panel->setMessage(QObject::tr("This screen is not available in this build."));
    // Hidden because a retry has nothing to repeat: the slot would still be empty.
    panel->retryButton()->hide();
    return panel;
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

// The multi-argument arg() fills the places in one pass, so a "%" inside documentType is not taken
// for another place. onChanged is left out of the text.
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
    // An empty std::function tests false, and calling it would throw, so storing an empty factory
    // puts the hook back to unwired.
    if (editorFactory()) return editorFactory()(args, parent);
    return unwired(QObject::tr("the purchase invoice"), describe(args), parent);
}

QWidget *PurchaseScreenHooks::payment(const SupplierPaymentArgs &args, QWidget *parent)
{
    if (paymentFactory()) return paymentFactory()(args, parent);
    return unwired(QObject::tr("supplier payments"), describe(args), parent);
}

} // namespace mirvanto
