#pragma once

#include "core/branch/branch_model.h"
#include "features/admin/payments/account_visuals.h"
#include "features/admin/payments/payments_api.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QScrollArea;

namespace mirvanto {

class TilloraButton;
class TilloraCurrencyPicker;
class TilloraIconButton;
class TilloraSwitch;
class TilloraTextField;

// Creates a money account or edits one: its type (four tiles), name, code, currency, branch
// scope and active flag. The server decides what it accepts; a refusal shows in the dialog.
class AccountDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    struct Fields
    {
        std::optional<QJsonObject> account; // none: a new account
        QList<TilloraCurrencyOption> currencyOptions;
        QString baseCurrency;
        QList<BranchModel> branches;
        std::optional<qint64> selectedBranchId;
    };
    // The dialog's done() code for "Cancel" (false); a save accepts (true); the close button
    // and Escape reject (no result).
    static constexpr int kCancelled = 2;

    AccountDialog(QWidget *context, Fields fields);

    bool isEditing() const { return m_fields.account.has_value(); }
    bool isSaving() const { return m_saving; }
    QString errorText() const { return m_error; }
    QString type() const { return m_type; }
    QString currency() const { return m_currency; }
    std::optional<qint64> branch() const { return m_branch; }
    bool active() const { return m_active; }
    QString nameText() const;
    QString codeText() const;
    // The id an edit saves under: the row's "id" as a whole number, or none.
    std::optional<qint64> editId() const;

    // The body a save sends.
    QJsonObject body() const;
    // The code the dialog starts with for a raw currency value.
    QString normalizeCurrency(const QString &raw) const;
    bool hasBranchId(std::optional<qint64> id) const;
    QString selectedBranchFallbackLabel() const;
    // The branch scope items: label and value (none: shared).
    QList<QPair<QString, std::optional<qint64>>> branchItems() const;

    void selectAccountType(const AccountTypeVisual &visual);
    void setCurrency(const QString &code);
    void setBranch(std::optional<qint64> branch);
    QCoro::Task<> submit();

    // Ignored while saving.
    void reject() override;

private:
    void build();
    void refreshTiles();
    void refreshBranchItems();
    void setSaving(bool saving);

    Fields m_fields;
    AccountsApi m_api;
    QString m_type = QStringLiteral("CASH_DRAWER");
    QString m_currency;
    std::optional<qint64> m_branch;
    bool m_active = true;
    bool m_saving = false;
    QString m_error;

    TilloraIconButton *m_close = nullptr;
    QList<QWidget *> m_tiles;
    QWidget *m_tileGrid = nullptr;
    QWidget *m_fieldGrid = nullptr;
    QList<QWidget *> m_fieldCells;
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    TilloraCurrencyPicker *m_picker = nullptr;
    QComboBox *m_branchBox = nullptr;
    TilloraSwitch *m_switch = nullptr;
    QLabel *m_errorLabel = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_save = nullptr;
};

// Opens the dialog over `context`: true after a save, false from "Cancel", none when it was
// closed otherwise.
QCoro::Task<std::optional<bool>> showAccountDialog(QWidget *context, AccountDialog::Fields fields);

} // namespace mirvanto
