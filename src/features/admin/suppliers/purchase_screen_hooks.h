#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// What the supplier screens hand to the purchase editor they embed.
struct PurchaseEditorArgs
{
    std::optional<qint64> purchaseId;
    bool readOnly = false;
    bool allowReceive = false;
    bool allowPay = false;
    bool allowEditApproved = false;
    QString documentType = QStringLiteral("INVOICE");
    // Called after each change the editor makes.
    std::function<void()> onChanged;
};

// What the supplier screens hand to the supplier payment screen they embed.
struct SupplierPaymentArgs
{
    // Called (and awaited) after a payment was saved.
    std::function<QCoro::Task<>()> onSaved;
    std::optional<qint64> supplierId;
};

// The purchase screens the suppliers module embeds (the purchase editor in the statement, the
// supplier payment screen in the directory and on its route). The app installs the purchases
// module's screens here at start-up (installModuleSeams); a hook left unwired is a fault of
// the start-up: debug builds stop, others log it and show a failure in place of the screen.
class PurchaseScreenHooks
{
public:
    using EditorFactory = std::function<QWidget *(const PurchaseEditorArgs &, QWidget *parent)>;
    using PaymentFactory = std::function<QWidget *(const SupplierPaymentArgs &, QWidget *parent)>;

    PurchaseScreenHooks() = delete;

    static void setEditorFactory(EditorFactory factory);
    static void setPaymentFactory(PaymentFactory factory);
    static QWidget *editor(const PurchaseEditorArgs &args, QWidget *parent);
    static QWidget *payment(const SupplierPaymentArgs &args, QWidget *parent);

    // The arguments in one line ("Purchase 15, read-only no, ..."), as a log names them.
    static QString describe(const PurchaseEditorArgs &args);
    static QString describe(const SupplierPaymentArgs &args);
};

} // namespace mirvanto
