#pragma once

#include "features/admin/accounting/accounting_ledger_service.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;

namespace mirvanto {

class TilloraButton;
class TilloraSwitch;
class TilloraTextField;

// "Add Ledger Account" / "Edit Ledger Account": code, name, type, normal balance, parent,
// description and the posting and active switches. It saves by itself and closes with true
// once the server has the account; a refusal stays in the dialog. A system account keeps its
// code, type and normal balance.
class LedgerAccountDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    // `accounts` are the choices (the page's list, which a search may narrow); `chart` is the
    // whole chart, from which the edited account's descendants are found (`accounts` when
    // empty). A search that hides a child must not let its own descendant become the parent.
    LedgerAccountDialog(QWidget *context, AccountingLedgerService service,
                        std::optional<LedgerAccount> account, QList<LedgerAccount> accounts,
                        QList<LedgerAccount> chart = {});

    bool editingSystemAccount() const;
    // The accounts that may be the parent: the current type's, never the edited account or one
    // of its descendants.
    QList<LedgerAccount> parentOptions() const;
    QString accountType() const { return m_type; }
    QString normalBalance() const { return m_normal; }
    std::optional<qint64> parentId() const { return m_parent; }
    void chooseType(const QString &type);
    void chooseNormalBalance(const QString &code);
    void chooseParent(std::optional<qint64> id);
    QJsonObject body() const;
    bool isSaving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QCoro::Task<> save();

    TilloraTextField *codeField() const { return m_code; }
    TilloraTextField *nameField() const { return m_name; }
    TilloraTextField *descriptionField() const { return m_description; }
    TilloraSwitch *postingSwitch() const { return m_posting; }
    TilloraSwitch *activeSwitch() const { return m_active; }
    QComboBox *typeBox() const { return m_typeBox; }
    QComboBox *normalBox() const { return m_normalBox; }
    QComboBox *parentBox() const { return m_parentBox; }
    TilloraButton *saveButton() const { return m_save; }

    // Opens the dialog; true when an account was saved.
    static QCoro::Task<bool> ask(QWidget *context, AccountingLedgerService service,
                                 std::optional<LedgerAccount> account,
                                 QList<LedgerAccount> accounts, QList<LedgerAccount> chart = {});

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillParents();
    void refresh();

    AccountingLedgerService m_service;
    std::optional<LedgerAccount> m_account;
    QList<LedgerAccount> m_accounts;
    QList<LedgerAccount> m_chart;
    QString m_type = QStringLiteral("ASSET");
    QString m_normal = QStringLiteral("DEBIT");
    std::optional<qint64> m_parent;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLabel *m_errorBox = nullptr;
    TilloraTextField *m_code = nullptr;
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_description = nullptr;
    QComboBox *m_typeBox = nullptr;
    QComboBox *m_normalBox = nullptr;
    QComboBox *m_parentBox = nullptr;
    TilloraSwitch *m_posting = nullptr;
    TilloraSwitch *m_active = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraButton *m_save = nullptr;
    bool m_filling = false;
};

} // namespace mirvanto
