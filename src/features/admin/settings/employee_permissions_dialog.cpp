/*
 * Shows one employee's role and permission codes as an editable form and writes the result back.
 * The constructor lays out the frame and queues load(), which fetches the catalogue and the
 * employee's current set; buildBody() then turns them into a role list and a table of checkboxes.
 * Edits change m_role and m_selected first and syncChecks() copies those into the widgets, so the
 * widgets are a view and not the source. refresh() applies the loading, saving and error state and
 * has to run after buildBody(), which replaces the widgets it works on. A successful save() keeps
 * the reply and closes the dialog.
 */
#include "features/admin/settings/employee_permissions_dialog.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/models/branch_rows.h"
#include "features/admin/settings/models/staff_forms.h"
#include "features/admin/settings/settings_ui.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using settings_ui::text;

namespace {

// One cell of the groups table: lines on its right and bottom (the table draws the others).
class GroupCell : public QWidget
{
public:
    // The header flag only adds the tinted background; the lines are the same for both kinds of
    // cell.
    GroupCell(QWidget *parent, bool header)
        : QWidget(parent)
        , m_header(header)
    {
        setMinimumHeight(52);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_header)
            p.fillRect(rect(), module_kit::fade(OperationsThemeColors::operationsMuted(), 0.08));
        p.setPen(OperationsThemeColors::operationsBorder());
        // The last pixel column is width() - 1, so a cell 170 px wide gets its right line at x =
        // 169. A line at x = 170 would fall outside the widget and be clipped.
        p.drawLine(width() - 1, 0, width() - 1, height());
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    bool m_header;
};

// Draws the top and left edges that the cells leave out, so neighbouring cells share one line and
// none is doubled. It relies on the grid's 1 px margin at the left and top, without which the
// cells would cover these lines.
class GroupsTable : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(OperationsThemeColors::operationsBorder());
        p.drawLine(0, 0, width(), 0);
        p.drawLine(0, 0, 0, height());
    }
};

QWidget *cellText(const QString &value, bool bold, QWidget *parent)
{
    auto *cell = new GroupCell(parent, false);
    auto *c = new QVBoxLayout(cell);
    c->setContentsMargins(10, 6, 10, 6);
    auto *label = text(value, 13, bold ? 600 : 400, false, cell);
    // Caps the label at two lines of text: with a line spacing of 17 px the limit is 36 px. A
    // longer group name is cut off and does not stretch the row.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    c->addWidget(label, 0, Qt::AlignVCenter);
    return cell;
}

// Runs as an argument to the base class, before the dialog's members exist, so the buttons cannot
// be stored here. The constructor finds them again by the object names set below; if a name
// changes on one side alone, findChild() returns null and the next call goes through a null
// pointer.
TilloraTitledDialog::Options dialogOptions()
{
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Edit Permissions");
    o.icon = QStringLiteral("admin_panel_settings");
    o.maxWidth = 1080;
    o.content = new QWidget;
    auto *c = new QVBoxLayout(o.content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    auto *cancel = new TilloraButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("permissionsCancel"));
    cancel->setVariant(TilloraButtonVariant::ghost);
    cancel->setButtonHeight(38);
    auto *save = new TilloraButton(QStringLiteral("Save Permissions"));
    save->setObjectName(QStringLiteral("permissionsSave"));
    save->setButtonHeight(38);
    o.actions = {cancel, save};
    return o;
}

} // namespace

EmployeePermissionsDialog::EmployeePermissionsDialog(QWidget *context, QJsonObject employee)
    : TilloraTitledDialog(context, dialogOptions())
    , m_employee(std::move(employee))
    , m_id(branch_rows::idOf(m_employee.value(QStringLiteral("id"))))
{
    setObjectName(QStringLiteral("employeePermissionsDialog"));
    setFollowContent(true);
    // The limit follows the window: a content size of 900 x 600 gives a card of at most 932 x 720.
    setMaximumCardSize([](const QSize &window) {
        const QSize content = staff_forms::dialogContentSize(window);
        return QSize(content.width() + 32, content.height() + 120);
    });
    // The cast holds because dialogOptions() puts a QVBoxLayout on the content widget; the two
    // must change together.
    auto *column = static_cast<QVBoxLayout *>(content()->layout());
    const QString name = branch_rows::textOrDash(m_employee.value(QStringLiteral("full_name")));
    // A name that comes back as "-" counts as missing, and the line then reads "Employee".
    auto *who = text(name == QLatin1String("-") ? QStringLiteral("Employee") : name, 13, 400, true,
                     content());
    who->setObjectName(QStringLiteral("permissionsEmployee"));
    who->setWordWrap(false);
    column->addWidget(who);
    m_loadingPanel =
        new TilloraLoadingPanel(QStringLiteral("Loading permissions..."), 160, content());
    column->addWidget(m_loadingPanel);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("permissionsBody"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    auto *scroll = new TilloraFitScrollArea(body, content());
    scroll->setObjectName(QStringLiteral("permissionsScroll"));
    m_scroll = scroll;
    // The stretch of 1 gives the scroll area the height that the name line and the loading panel
    // leave over.
    column->addWidget(scroll, 1);

    QPointer<EmployeePermissionsDialog> self(this);
    m_cancel = findChild<TilloraButton *>(QStringLiteral("permissionsCancel"));
    m_saveButton = findChild<TilloraButton *>(QStringLiteral("permissionsSave"));
    m_cancel->setOnPressed([this] { reject(); });
    m_saveButton->setOnPressed([self] {
        if (self) self->save();
    });
    // The body is built once before any data is there, so m_errorBox and the other body widgets
    // exist; refresh() keeps it hidden while m_loading is set.
    buildBody();
    refresh();
    // Without an id there is nothing to load or save. The body is built again with the error box
    // in place, no request is queued, and canSave() stays false because m_id is empty.
    if (!m_id) {
        m_loading = false;
        m_error = QStringLiteral("Employee record is missing an ID.");
        buildBody();
        refresh();
        return;
    }
    // Starts the load from the event loop, after construction has finished. With the dialog as the
    // timer's context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

// Either a username or an email is enough. The answer decides whether the role list can be used
// and whether the note under it appears; the permission checkboxes do not depend on it.
bool EmployeePermissionsDialog::hasLoginAccount() const
{
    return branch_rows::textOrDash(m_employee.value(QStringLiteral("username"))) !=
               QLatin1String("-") ||
           branch_rows::textOrDash(m_employee.value(QStringLiteral("email"))) != QLatin1String("-");
}

bool EmployeePermissionsDialog::canSave() const
{
    // After a failed load the selection is empty: saving it would wipe the employee's codes.
    return m_id && m_loaded && !m_loading && !m_saving;
}

// Needs m_id to be set, since it is dereferenced below: the constructor returns before queuing a
// load without one, and the Retry panel is built only when there is one.
QCoro::Task<> EmployeePermissionsDialog::load()
{
    QPointer<EmployeePermissionsDialog> self(this);
    m_loading = true;
    m_error.reset();
    refresh();
    try {
        // Both calls are made before the first co_await, so the second request does not wait for
        // the first reply.
        QCoro::Task<QJsonValue> catalog = EmployeesApi::permissionCatalog();
        QCoro::Task<QJsonValue> current = EmployeesApi::permissions(*m_id);
        const QJsonValue catalogReply = co_await catalog;
        const QJsonValue currentReply = co_await current;
        // The dialog may be gone by the time the replies arrive. After a wait, no member may be
        // touched until this check has passed; the catch block needs its own because a failure
        // also arrives after a wait.
        if (!self) co_return;
        m_catalog = PermissionCatalog::fromJson(catalogReply);
        const EmployeePermissionSet set = EmployeePermissionSet::fromJson(currentReply);
        m_role = set.role;
        // A blank role is kept as no role, so the list shows no choice and save() passes an empty
        // optional instead of blank text.
        if (m_role && m_role->trimmed().isEmpty()) m_role.reset();
        m_selected = set.codes;
        m_loaded = true;
    } catch (...) {
        if (!self) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to load employee permissions."));
    }
    // buildBody() reads m_loading, m_loaded and m_error to choose between the form and the failure
    // panel, so the flag has to be cleared first. refresh() comes last because the new widgets
    // start out with default states.
    m_loading = false;
    buildBody();
    refresh();
}

// Replaces the selection and does not merge: with a and b ticked, a role that holds b and c leaves
// b and c. The role's codes are taken whether or not a checkbox exists for them. A code the
// catalogue does not know still becomes m_role, with an empty selection.
void EmployeePermissionsDialog::changeRole(const QString &code)
{
    const PermissionRole *role = m_catalog.role(code);
    m_role = code;
    m_selected.clear();
    if (role)
        for (const QString &c : role->permissions)
            m_selected.insert(c);
    syncChecks();
}

// The role stays as it is when single codes are changed, so the codes sent may differ from the
// role's own.
void EmployeePermissionsDialog::togglePermission(const QString &code, bool ticked)
{
    if (ticked)
        m_selected.insert(code);
    else
        m_selected.remove(code);
    syncChecks();
}

QCoro::Task<> EmployeePermissionsDialog::save()
{
    QPointer<EmployeePermissionsDialog> self(this);
    // Also stops a second press: m_saving is set before the first wait, and canSave() is false
    // while it is set.
    if (!canSave()) co_return;
    m_saving = true;
    m_error.reset();
    refresh();
    try {
        // The codes come out of a QSet, so their order in the request is arbitrary and must not
        // carry meaning.
        QCoro::Task<QJsonValue> sending = EmployeesApi::savePermissions(
            *m_id, QStringList(m_selected.begin(), m_selected.end()), m_role);
        const QJsonValue reply = co_await sending;
        if (!self) co_return;
        // A reply that is not an object is stored as an empty one, so saved() still holds a value
        // after a successful save. It is set before accept(), so that whoever handles the closing
        // can read it.
        m_saved = reply.isObject() ? reply.toObject() : QJsonObject();
        m_saving = false;
        accept();
        co_return;
    } catch (...) {
        if (!self) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to save employee permissions."));
    }
    // Reached only after a failure. The selection is untouched, so the user can press Save again
    // with the same ticks.
    m_saving = false;
    refresh();
}

void EmployeePermissionsDialog::buildBody()
{
    QWidget *body = m_body->parentWidget();
    // Built when the dialog opens and once the load ended, never from a signal of its own.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both are deleted here. For the
        // stretch at the end widget() is null, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    // These pointed at widgets that have just been deleted. They must be cleared before
    // syncChecks() or refresh() runs, as both follow whatever is left here; the failure path below
    // leaves them empty.
    m_checks.clear();
    m_roleChoice = nullptr;
    m_count = nullptr;

    // The m_id test keeps the missing-ID error out of this branch, because a Retry could not help
    // there; that message goes to the error box of the normal form.
    if (m_id && !m_loaded && !m_loading && m_error) {
        // Without the catalogue and the employee's codes there is nothing to edit: the failure
        // with Retry, never an empty catalogue.
        m_errorBox = nullptr;
        auto *failure = new TilloraLoadFailurePanel(
            QStringLiteral("Could not load employee permissions"), 160, body);
        failure->setObjectName(QStringLiteral("permissionsLoadFailure"));
        failure->setMessage(*m_error);
        QPointer<EmployeePermissionsDialog> self(this);
        failure->setOnRetry([self] {
            if (self) self->load();
        });
        m_body->addWidget(failure);
        m_body->addStretch(1);
        return;
    }
    m_errorBox = new settings_ui::ErrorBox(QStringLiteral("permissionsError"), body);
    m_body->addWidget(m_errorBox);

    auto *roleBox = new QWidget(body);
    auto *roleColumn = new QVBoxLayout(roleBox);
    roleColumn->setContentsMargins(0, 0, 0, 0);
    roleColumn->setSpacing(4);
    roleColumn->addWidget(text(QStringLiteral("Role"), 12, 500, true, roleBox));
    m_roleChoice = new QComboBox(roleBox);
    m_roleChoice->setObjectName(QStringLiteral("permissionsRole"));
    m_roleChoice->setMinimumHeight(44);
    m_roleChoice->setMaximumWidth(420);
    styleTilloraInput(m_roleChoice, 13);
    // The label is what the user sees and the value is the item data. findData() and changeRole()
    // work with the value, so two roles may share a label.
    for (const PermissionRole &r : std::as_const(m_catalog.roles))
        m_roleChoice->addItem(r.label, r.value);
    // A role that is missing from the catalogue gives -1, which shows an empty choice while m_role
    // keeps its value.
    m_roleChoice->setCurrentIndex(m_role ? m_roleChoice->findData(*m_role) : -1);
    // activated fires on a user's choice and not on setCurrentIndex(), so syncChecks() can set the
    // index without calling changeRole() again and wiping single ticks.
    connect(m_roleChoice, &QComboBox::activated, this,
            [this](int i) { changeRole(m_roleChoice->itemData(i).toString()); });
    roleColumn->addWidget(m_roleChoice);
    m_body->addWidget(roleBox);
    if (!hasLoginAccount()) {
        auto *note = text(
            QStringLiteral("This employee has no login account, so role cannot be changed here."),
            12, 400, true, body);
        note->setObjectName(QStringLiteral("permissionsNoLogin"));
        m_body->addWidget(note);
    }

    auto *headingRow = new QWidget(body);
    auto *heading = new QHBoxLayout(headingRow);
    heading->setContentsMargins(0, 4, 0, 0);
    heading->addWidget(text(QStringLiteral("Permissions"), 14, 600, false, headingRow), 1);
    m_count = text(QString(), 12, 500, true, headingRow);
    m_count->setObjectName(QStringLiteral("permissionsCount"));
    m_count->setWordWrap(false);
    heading->addWidget(m_count);
    m_body->addWidget(headingRow);

    if (m_catalog.groups.isEmpty()) {
        auto *empty = new settings_ui::Panel(body, 16);
        empty->setObjectName(QStringLiteral("permissionsEmpty"));
        empty->setFill(module_kit::fade(OperationsThemeColors::operationsMuted(), 0.08));
        empty->setBorderColor(Qt::transparent);
        empty->layout()->addWidget(
            text(QStringLiteral("No permissions found."), 13, 600, false, empty));
        empty->layout()->addWidget(
            text(QStringLiteral("Permission catalog is empty."), 12, 400, true, empty));
        m_body->addWidget(empty);
    } else {
        auto *table = new GroupsTable(body);
        table->setObjectName(QStringLiteral("permissionGroups"));
        auto *grid = new QGridLayout(table);
        // One pixel at the left and top is left free for the lines GroupsTable draws; the zero
        // spacing below lets the cells' own lines meet.
        grid->setContentsMargins(1, 1, 0, 0);
        grid->setSpacing(0);
        grid->setColumnMinimumWidth(0, 170);
        grid->setColumnStretch(1, 1);
        for (int col = 0; col < 2; ++col) {
            auto *head = new GroupCell(table, true);
            head->setMinimumHeight(40);
            auto *c = new QVBoxLayout(head);
            c->setContentsMargins(10, 6, 10, 6);
            c->addWidget(text(col == 0 ? QStringLiteral("Group") : QStringLiteral("Permissions"),
                              12, 700, true, head));
            if (col == 0) head->setFixedWidth(170);
            grid->addWidget(head, 0, col);
        }
        // Row 0 holds the two headings, so the groups start at 1. A group with no visible
        // permissions still gets its row.
        int row = 1;
        for (const PermissionGroup &group : std::as_const(m_catalog.groups)) {
            QWidget *label = cellText(group.label, true, table);
            label->setFixedWidth(170);
            grid->addWidget(label, row, 0);
            auto *chips = new GroupCell(table, false);
            auto *flow = new TilloraFlowLayout(chips, 4);
            flow->setContentsMargins(8, 8, 8, 8);
            for (const PermissionRow &p : staff_forms::visiblePermissions(group)) {
                auto *chip = new QCheckBox(chips);
                chip->setObjectName(QStringLiteral("permission_") + p.code);
                chip->setProperty("code", p.code);
                chip->setFixedSize(150, 30);
                chip->setToolTip(p.description.isEmpty() ? p.label : p.description);
                const QString label = p.label.isEmpty() ? p.code : p.label;
                // The full label is kept as a property because the visible text may be shortened;
                // syncChecks() needs it to shorten again from the start.
                chip->setProperty("label", label);
                // Of the chip's 150 px, 118 go to the text, which leaves 32 for the box and the
                // gaps.
                chip->setText(chip->fontMetrics().elidedText(label, Qt::ElideRight, 118));
                // A row without a code cannot be saved. It is also kept out of m_checks, so
                // refresh(), which enables the chips listed there, does not switch it on again.
                chip->setEnabled(!p.code.isEmpty());
                const QString code = p.code;
                connect(chip, &QCheckBox::clicked, this,
                        [this, code](bool on) { togglePermission(code, on); });
                // One code can have several chips when it is listed more than once; keeping them
                // in a list lets a tick on one show on the others.
                if (!p.code.isEmpty()) m_checks[p.code].append(chip);
                flow->addWidget(chip);
            }
            grid->addWidget(chips, row, 1);
            ++row;
        }
        m_body->addWidget(table);
    }
    m_body->addStretch(1);
    // New checkboxes start unticked, so the selection has to be copied into them before the body
    // is shown.
    syncChecks();
}

// Copies m_selected and m_role into the widgets. setChecked() does not emit clicked, so this does
// not lead back into togglePermission().
void EmployeePermissionsDialog::syncChecks()
{
    for (auto it = m_checks.begin(); it != m_checks.end(); ++it) {
        const bool on = m_selected.contains(it.key());
        for (QCheckBox *chip : std::as_const(it.value())) {
            chip->setChecked(on);
            QFont f = chip->font();
            f.setWeight(on ? QFont::DemiBold : QFont::Normal);
            chip->setFont(f);
            // The heavier font of a ticked chip is wider, so the text is shortened again after
            // each font change, from the full label and not from the text already cut.
            chip->setText(chip->fontMetrics().elidedText(chip->property("label").toString(),
                                                         Qt::ElideRight, 118));
        }
    }
    // Counts codes and not chips: 12 selected codes of which 10 have a chip read "12 selected".
    if (m_count) m_count->setPlainText(QStringLiteral("%1 selected").arg(m_selected.size()));
    if (m_roleChoice) {
        const int index = m_role ? m_roleChoice->findData(*m_role) : -1;
        if (m_roleChoice->currentIndex() != index) m_roleChoice->setCurrentIndex(index);
    }
}

// Can be called at any time after the constructor has made the frame: the error box and the role
// list may be null while the failure panel is shown, hence the checks.
void EmployeePermissionsDialog::refresh()
{
    m_loadingPanel->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    if (m_errorBox) m_errorBox->setMessage(m_error);
    if (m_roleChoice)
        m_roleChoice->setEnabled(!m_saving && hasLoginAccount() && !m_catalog.roles.isEmpty());
    for (auto it = m_checks.begin(); it != m_checks.end(); ++it)
        for (QCheckBox *chip : std::as_const(it.value()))
            chip->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setLabel(m_saving ? QStringLiteral("Saving...")
                                    : QStringLiteral("Save Permissions"));
    m_saveButton->setLoading(m_saving);
    // canSave() is false during a save, so m_saving is added to keep the button enabled while it
    // shows its loading state; a press then ends at the check in save().
    m_saveButton->setEnabled(canSave() || m_saving);
    TilloraDialogShell::setBusy(m_saving);
}

} // namespace mirvanto
