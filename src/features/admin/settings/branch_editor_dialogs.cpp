/*
 * Builds the forms for editing a branch and for creating a warehouse, and turns their fields back
 * into drafts. Each constructor fills the shared column from a draft and ends with addSave(),
 * which ties the save button to the name field. Pressing save validates that field and accepts the
 * dialog; the dialogs send nothing themselves, so the caller reads draft() and does the saving.
 */
#include "features/admin/settings/branch_editor_dialogs.h"

#include "features/admin/settings/branches_section_parts.h"
#include "features/admin/settings/settings_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using branches_ui::combo;

using settings_ui::text;

// options() is static because it runs before the base class exists, when no member of this object
// may be used yet.
SectionEditorDialog::SectionEditorDialog(QWidget *context, const QString &title,
                                         const QString &icon)
    : TilloraTitledDialog(context, options(title, icon))
{}

// Accepts only when a required field has been set and is valid. Before addSave() has run there is
// no such field, so the call does nothing.
void SectionEditorDialog::submit()
{
    if (!m_required || !m_required->validate()) return;
    accept();
}

// Call this last, since the button is added below whatever the column holds by then. It also gives
// the Close button its handler.
void SectionEditorDialog::addSave(const QString &objectName, const QString &label,
                                  TilloraTextField *required)
{
    m_required = required;
    auto *save = new TilloraButton(label, content());
    save->setObjectName(objectName);
    save->setButtonHeight(44);
    save->setExpanded(true);
    save->setOnPressed([this] { submit(); });
    column()->addWidget(save);
    // Close was made in options(), before there was a `this` to capture, so it is looked up by
    // object name here. Renaming it in one place alone would leave it without this handler.
    if (auto *close = findChild<TilloraButton *>(QStringLiteral("editorClose")))
        close->setOnPressed([this] { reject(); });
}

TilloraTitledDialog::Options SectionEditorDialog::options(const QString &title, const QString &icon)
{
    Options o;
    o.title = title;
    o.icon = icon;
    o.maxWidth = 560;
    o.content = new QWidget;
    // column() casts the content's layout to QVBoxLayout, so this layout must keep that type.
    auto *c = new QVBoxLayout(o.content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("editorClose"));
    close->setVariant(TilloraButtonVariant::ghost);
    o.actions = {close};
    return o;
}

BranchEditorDialog::BranchEditorDialog(QWidget *context, bool editing,
                                       const branch_rows::BranchDraft &draft)
    : SectionEditorDialog(context,
                          editing ? QStringLiteral("Edit Branch") : QStringLiteral("New Branch"),
                          QStringLiteral("store"))
{
    setObjectName(QStringLiteral("branchEditor"));
    // The local name hides the method column(), hence the explicit `this->`.
    QVBoxLayout *column = this->column();
    const auto field = [&](const QString &label, const QString &value, const QString &name,
                           int lines = 1) {
        TilloraTextField::Options o;
        o.label = label;
        // The same number sets the minimum and maximum, so the address field is two lines high and
        // does not grow.
        o.minLines = lines;
        o.maxLines = lines;
        auto *f = new TilloraTextField(o, content());
        f->setObjectName(name);
        f->setText(value);
        column->addWidget(f);
        return f;
    };
    m_name = field(QStringLiteral("Branch Name"), draft.name, QStringLiteral("branchName"));
    m_name->setValidator([](const QString &t) -> std::optional<QString> {
        // The text is trimmed as in draft(), so a name of blanks cannot pass here and then come
        // out empty.
        if (t.trimmed().isEmpty()) return QStringLiteral("Enter a branch name");
        return std::nullopt;
    });
    m_code = field(QStringLiteral("Code"), draft.code, QStringLiteral("branchCode"));
    m_phone = field(QStringLiteral("Phone"), draft.phone, QStringLiteral("branchPhone"));
    m_email = field(QStringLiteral("Email"), draft.email, QStringLiteral("branchEmail"));
    m_address = field(QStringLiteral("Address"), draft.address, QStringLiteral("branchAddress"), 2);
    auto *row = new QHBoxLayout;
    row->addWidget(text(QStringLiteral("Active"), 13, 600, false, content()), 1);
    m_active = new TilloraSwitch(draft.active, content());
    m_active->setObjectName(QStringLiteral("branchActive"));
    row->addWidget(m_active);
    column->addLayout(row);
    addSave(QStringLiteral("branchSave"),
            editing ? QStringLiteral("Save Branch") : QStringLiteral("Create Branch"), m_name);
}

branch_rows::BranchDraft BranchEditorDialog::draft() const
{
    // The values are matched to the draft's members by position. Five of them are strings, so
    // swapping two would still compile and put, say, the phone into the email.
    return {m_name->text().trimmed(),  m_code->text().trimmed(),    m_phone->text().trimmed(),
            m_email->text().trimmed(), m_address->text().trimmed(), m_active->isChecked()};
}

// `refill` decides only the branch: true takes the draft's own choice, even when it is none, and
// false picks the default for the given list. Name, code and the switch come from the draft either
// way.
WarehouseEditorDialog::WarehouseEditorDialog(QWidget *context, const QList<BranchModel> &branches,
                                             const branch_rows::WarehouseDraft &draft, bool refill)
    : SectionEditorDialog(context, QStringLiteral("New Warehouse"), QStringLiteral("warehouse"))
{
    setObjectName(QStringLiteral("warehouseEditor"));
    QVBoxLayout *column = this->column();
    column->addWidget(text(QStringLiteral("Create a stock location and attach it to a branch."), 12,
                           400, true, content()));
    TilloraTextField::Options o;
    o.label = QStringLiteral("Warehouse Name");
    o.hint = QStringLiteral("Main Store");
    o.validator = [](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("Enter a warehouse name");
        return std::nullopt;
    };
    m_name = new TilloraTextField(o, content());
    m_name->setObjectName(QStringLiteral("warehouseName"));
    m_name->setText(draft.name);
    column->addWidget(m_name);
    TilloraTextField::Options c;
    c.label = QStringLiteral("Code");
    c.hint = QStringLiteral("WH-A");
    m_code = new TilloraTextField(c, content());
    m_code->setObjectName(QStringLiteral("warehouseCode"));
    m_code->setText(draft.code);
    column->addWidget(m_code);
    column->addWidget(text(QStringLiteral("Branch"), 12, 400, true, content()));
    m_branch = combo(QStringLiteral("warehouseBranch"), content());
    // The invalid QVariant marks "no branch chosen", which draft() turns into an empty optional.
    // It must stay the first entry, as index 0 is the fallback below.
    m_branch->addItem(QStringLiteral("Use default branch"), QVariant());
    for (const BranchModel &b : branches)
        m_branch->addItem(branch_rows::entryLabel(b), b.id);
    const std::optional<qint64> start =
        refill ? draft.branch : branch_rows::defaultBranchId(branches);
    // findData() gives -1 for an id that is not listed, and max() turns that into 0. A draft with
    // branch 7 whose branch has since left the list therefore shows "Use default branch".
    m_branch->setCurrentIndex(start ? std::max(0, m_branch->findData(*start)) : 0);
    column->addWidget(m_branch);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(text(QStringLiteral("Active"), 13, 600, false, content()));
    texts->addWidget(
        text(QStringLiteral("Inactive warehouses stay listed but are not preferred in new stock "
                            "work."),
             12, 400, true, content()));
    row->addLayout(texts, 1);
    m_active = new TilloraSwitch(draft.active, content());
    m_active->setObjectName(QStringLiteral("warehouseActive"));
    row->addWidget(m_active);
    column->addLayout(row);
    addSave(QStringLiteral("warehouseSave"), QStringLiteral("Create Warehouse"), m_name);
}

branch_rows::WarehouseDraft WarehouseEditorDialog::draft() const
{
    // The id is read from the entry's data, not its label, so two branches with the same label
    // stay distinct.
    const QVariant id = m_branch->currentData();
    return {m_name->text().trimmed(), m_code->text().trimmed(),
            id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt,
            m_active->isChecked()};
}

} // namespace mirvanto
