#pragma once

#include "features/admin/suppliers/supplier.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;
class TilloraSwitch;
class TilloraTextField;

// The form that creates a supplier (no supplier given: "New Supplier") or edits one ("Edit
// Supplier"), shown as a tall sheet over the window. "Create Supplier" / "Save Changes"
// validates, saves through SuppliersApi and closes with the supplier the server saved; "Close"
// and "Cancel" close it with nothing. While a save runs the sheet cannot be closed or sent
// again; a failed save keeps everything typed and shows the failure in a snack bar.
//
// Standalone, so that the purchase screens can open it too: showSupplierFormSheet().
class SupplierFormSheet : public TilloraDialogShell
{
    Q_OBJECT
public:
    SupplierFormSheet(QWidget *context, std::optional<Supplier> supplier = {});

    bool isEditing() const { return m_supplier.has_value(); }
    bool isSaving() const { return m_saving; }
    // The supplier the server saved, once the sheet was accepted.
    std::optional<Supplier> saved() const { return m_saved; }
    // The field of a JSON key ("company_name", "pay_term_days", ...), or nullptr.
    TilloraTextField *field(const QString &key) const { return m_fields.value(key); }
    TilloraSwitch *activeSwitch() const { return m_active; }
    TilloraButton *submitButton() const { return m_submit; }

    // The record the fields describe (texts trimmed; the edited supplier's id, else 0).
    Supplier supplierFromFields() const;

    // "Required" for blank text; else none.
    static std::optional<QString> required(const QString &text);
    // Blank, or one "@" with text before it and a point with text around it after it, without
    // blanks; else "Invalid email".
    static std::optional<QString> emailOrNull(const QString &text);
    // Blank, or a whole number with an optional sign; else "Enter a number".
    static std::optional<QString> intOrNull(const QString &text);

    QCoro::Task<> submit();

private:
    TilloraTextField *
    addField(const QString &key, const QString &label, int maxLines = 1,
             std::function<std::optional<QString>(const QString &)> validator = {});
    void setSaving(bool saving);

    std::optional<Supplier> m_supplier;
    std::optional<Supplier> m_saved;
    QHash<QString, TilloraTextField *> m_fields;
    TilloraSwitch *m_active = nullptr;
    TilloraIconButton *m_close = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_submit = nullptr;
    bool m_saving = false;
};

// Opens the sheet over `context` and completes with the saved supplier, or none when it was
// closed without saving.
QCoro::Task<std::optional<Supplier>> showSupplierFormSheet(QWidget *context,
                                                           std::optional<Supplier> supplier = {});

} // namespace mirvanto
