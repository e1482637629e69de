#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// A supplier the new-supplier form saved, as other modules need it.
struct SavedSupplier
{
    qint64 id = 0;
    QString companyName;
};

// The new-supplier form other modules open (the purchase screens' "Add"). The app installs the
// suppliers module's form here at start-up; unwired, addSupplier completes with none at once.
class SupplierFormHooks
{
public:
    using Sheet = std::function<QCoro::Task<std::optional<SavedSupplier>>(QWidget *context)>;

    SupplierFormHooks() = delete;

    static void setNewSupplierSheet(Sheet sheet);
    // The form over `context`; the saved supplier, or none when it was closed without saving.
    static QCoro::Task<std::optional<SavedSupplier>> addSupplier(QWidget *context);
};

} // namespace mirvanto
