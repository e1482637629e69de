#pragma once

#include "features/admin/settings/models/branch_rows.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QList>
#include <QString>
#include <QVBoxLayout>

class QComboBox;

namespace mirvanto {

class TilloraSwitch;
class TilloraTextField;

// What the branch and warehouse editors share: a titled dialog 560 wide with a Close action,
// its fields in a column 10 apart, and a full-width save button that accepts once the name
// field is valid.
class SectionEditorDialog : public TilloraTitledDialog
{
public:
    SectionEditorDialog(QWidget *context, const QString &title, const QString &icon);

    void submit();

protected:
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(content()->layout()); }
    // Ends the form with the save button; `required` must hold a valid value to save.
    void addSave(const QString &objectName, const QString &label, TilloraTextField *required);

private:
    static Options options(const QString &title, const QString &icon);

    TilloraTextField *m_required = nullptr;
};

class BranchEditorDialog : public SectionEditorDialog
{
public:
    BranchEditorDialog(QWidget *context, bool editing, const branch_rows::BranchDraft &draft);

    branch_rows::BranchDraft draft() const;

private:
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    TilloraTextField *m_phone = nullptr;
    TilloraTextField *m_email = nullptr;
    TilloraTextField *m_address = nullptr;
    TilloraSwitch *m_active = nullptr;
};

class WarehouseEditorDialog : public SectionEditorDialog
{
public:
    WarehouseEditorDialog(QWidget *context, const QList<BranchModel> &branches,
                          const branch_rows::WarehouseDraft &draft, bool refill);

    branch_rows::WarehouseDraft draft() const;

private:
    TilloraTextField *m_name = nullptr;
    TilloraTextField *m_code = nullptr;
    QComboBox *m_branch = nullptr;
    TilloraSwitch *m_active = nullptr;
};

} // namespace mirvanto
