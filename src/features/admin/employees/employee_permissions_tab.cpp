/*
 * Shows one employee's role and permission boxes and saves each change as soon as it is made.
 * State lives in the members and render rebuilds the whole page from them, so the methods change
 * members first and then call render. loadPage reads the employees and the catalog, then
 * loadPermissions fills m_role and m_codes for the selected employee and records that employee in
 * m_loadedFor. Until that record matches the selection, tableReady is false and edits and saves
 * are refused. Role and box changes go through save, which sends one request at a time. The
 * coroutines check a QPointer after an await, because the tab may be gone by then.
 */
#include "features/admin/employees/employee_permissions_tab.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/employees/employees_ui.h"
#include "features/admin/employees/models/employee_choices_model.h"
#include "platform/gui_turns.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

const QString kLoadFallback = QStringLiteral("Unable to load employee permissions.");
const QString kSaveFallback = QStringLiteral("Unable to save employee permissions.");

// The map is built once, on the first call. A group key it does not know gets the folder icon, so
// "sales" gives point_of_sale while an unlisted key still has something to draw.
QString iconFor(const QString &key)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("products"), QStringLiteral("inventory_2")},
        {QStringLiteral("sales"), QStringLiteral("point_of_sale")},
        {QStringLiteral("dailycash_sessions"), QStringLiteral("event_repeat")},
        {QStringLiteral("dailycash"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("inventory"), QStringLiteral("inventory_2")},
        {QStringLiteral("purchases"), QStringLiteral("shopping_cart_checkout")},
        {QStringLiteral("customers"), QStringLiteral("groups")},
        {QStringLiteral("suppliers"), QStringLiteral("local_shipping")},
        {QStringLiteral("finance"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("sensitive"), QStringLiteral("visibility")},
        {QStringLiteral("admin"), QStringLiteral("admin_panel_settings")},
    };
    return icons.value(key, QStringLiteral("folder_open"));
}

// A cell filled with a colour read when painted (the table's stripes and header).
class TintCell : public QWidget
{
public:
    // The colour is passed as a function and called at every paint, so a repaint picks up the
    // current theme without rebuilding the table.
    TintCell(std::function<QColor()> color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color());
        p.setPen(OperationsThemeColors::operationsBorder());
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    std::function<QColor()> m_color;
};

} // namespace

EmployeePermissionsTab::EmployeePermissionsTab(QWidget *parent)
    : QWidget(parent)
    , m_choices(new EmployeeChoicesModel(EmployeeChoicesModel::Label::NameAndId, this))
{
    setObjectName(QStringLiteral("employeePermissionsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll);
    render();
    QPointer<EmployeePermissionsTab> self(this);
    // The load is queued so that it starts from the event loop, after construction is finished.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadPage();
    });
}

// True only when m_role and m_codes belong to the selected employee. After a switch from employee
// 4 to 7, m_loadedFor is empty until the reply for 7 is stored, so nothing of employee 4 can be
// edited or saved under 7.
bool EmployeePermissionsTab::tableReady() const
{
    return m_selected && m_loadedFor == m_selected && !isSelectedLoading();
}

void EmployeePermissionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 32 is the left and right margin of 16 px each, so the comparison uses the width the controls
    // really get.
    const bool narrow = width() - 32 < kNarrowBar;
    // render replaces the whole page, so a resize redraws only when it crosses the threshold.
    if (narrow == m_narrow) return;
    m_narrow = narrow;
    render();
}

// Rereads only the employee list and leaves the selection, role and codes alone, so it does not
// disturb the permissions on screen.
QCoro::Task<> EmployeePermissionsTab::refreshEmployees()
{
    QPointer<EmployeePermissionsTab> self(this);
    // Without a page (or with none chosen) there is nothing to keep: the whole load.
    if (m_error || !m_selected) {
        // A page load already under way reads the same list, so a second one is not started.
        if (m_pageLoading) co_return;
        QCoro::Task<> loading = loadPage();
        co_await std::move(loading);
        co_return;
    }
    try {
        QCoro::Task<EmployeeRowList> listing = EmployeesApi::rows();
        EmployeeRowList rows = co_await listing;
        if (!self) co_return;
        m_employees = std::move(rows);
        m_choices->setRows(m_employees);
    } catch (...) {
        // The list as it was stays; Refresh reads it again.
        co_return;
    }
    // A running page load or save ends with its own render, which will show the new list.
    if (self && !m_pageLoading && !m_saving) render();
}

QCoro::Task<> EmployeePermissionsTab::loadPage()
{
    QPointer<EmployeePermissionsTab> self(this);
    m_pageLoading = true;
    m_error.reset();
    render();
    try {
        QCoro::Task<EmployeeRowList> listing = EmployeesApi::rows();
        // Both tasks are created before the first await, so the two requests run side by side
        // instead of one after the other.
        QCoro::Task<QJsonValue> cataloguing = EmployeesApi::permissionCatalog();
        EmployeeRowList rows = co_await listing;
        const QJsonValue catalog = co_await cataloguing;
        if (!self) co_return;
        m_employees = std::move(rows);
        m_choices->setRows(m_employees);
        m_catalog = PermissionCatalog::fromJson(catalog);
        m_selected = keepOrFirstEmployee(m_employees, m_selected);
        // The old role and codes are dropped before the selected employee is read again, which
        // keeps tableReady false until loadPermissions has stored a fresh reply.
        m_role.reset();
        m_codes.clear();
        m_loadedFor.reset();
        if (m_selected) {
            // loadPermissions catches its own failures and leaves them in m_error, so they do not
            // reach the catch below; the closing render shows them.
            QCoro::Task<> loading = loadPermissions(*m_selected);
            co_await loading;
            if (!self) co_return;
        }
    } catch (...) {
        if (!self) co_return;
        // A reply that holds no list fails the load as a server error does.
        m_error = tilloraErrorMessage(std::current_exception(), kLoadFallback);
    }
    m_pageLoading = false;
    render();
}

// Reads one employee's permissions and keeps the answer only if that employee is still selected.
// If 7 is chosen while the request for 4 is running, the reply for 4 changes neither the role, the
// codes nor the error.
QCoro::Task<> EmployeePermissionsTab::loadPermissions(qint64 id)
{
    QPointer<EmployeePermissionsTab> self(this);
    m_loadingFor = id;
    m_error.reset();
    render();
    try {
        QCoro::Task<QJsonValue> loading = EmployeesApi::permissions(id);
        const QJsonValue reply = co_await loading;
        // Drawn on a turn of its own: the other tabs' loads answer at about the same time.
        co_await gui_turns::ownTurn();
        if (!self) co_return;
        if (m_selected == id) {
            const EmployeePermissionSet set = EmployeePermissionSet::fromJson(reply);
            m_role = set.role;
            m_codes = set.codes;
            m_loadedFor = id;
        }
    } catch (...) {
        if (!self) co_return;
        if (m_selected == id) {
            m_error = tilloraErrorMessage(std::current_exception(), kLoadFallback);
            m_loadedFor.reset();
        }
    }
    // Only the latest request clears the marker. When 4 finishes after 7 was started, m_loadingFor
    // holds 7 and stays, so the tab still counts as loading.
    if (m_loadingFor == id) m_loadingFor.reset();
    render();
}

// Choosing the employee already selected does nothing. Otherwise the previous employee's role,
// codes and loaded mark are cleared before the request, so they never stand beside the new
// selection.
QCoro::Task<> EmployeePermissionsTab::changeEmployee(qint64 id)
{
    if (m_selected == id) co_return;
    m_selected = id;
    m_role.reset();
    m_codes.clear();
    m_loadedFor.reset();
    QCoro::Task<> loading = loadPermissions(id);
    co_await loading;
}

// A role found in the catalog replaces the whole set of codes, including boxes ticked by hand. A
// value the catalog does not know leaves the codes as they are, and an empty value clears the
// role. The change is accepted during a running save, which then sends once more.
QCoro::Task<> EmployeePermissionsTab::changeRole(QString value)
{
    if (!tableReady()) co_return;
    m_role = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    if (const PermissionRole *role = m_catalog.role(value))
        m_codes = QSet<QString>(role->permissions.begin(), role->permissions.end());
    render();
    QCoro::Task<> saving = save(false);
    co_await saving;
}

QCoro::Task<> EmployeePermissionsTab::togglePermission(QString code, bool on)
{
    // Unlike changeRole, this refuses a change while a save is running. The tests on the code
    // match the table, where hidden codes have no box and a box with an empty code is disabled.
    if (!tableReady() || m_saving || code.isEmpty() || isHiddenPermissionCode(code)) co_return;
    if (on)
        m_codes.insert(code);
    else
        m_codes.remove(code);
    render();
    QCoro::Task<> saving = save(false);
    co_await saving;
}

// Sends the full set of codes and the role, not a difference. The Save button passes true to get a
// success toast; the automatic saves after an edit pass false and stay quiet unless they fail.
QCoro::Task<> EmployeePermissionsTab::save(bool showToast)
{
    QPointer<EmployeePermissionsTab> self(this);
    if (!m_selected || !tableReady()) co_return;
    // A call during a running save only leaves a note. However many such calls come while one
    // request is out, they lead to a single further request.
    if (m_saving) {
        m_saveAgain = true;
        co_return;
    }
    const qint64 id = *m_selected;
    bool failed = false;
    m_saving = true;
    render();
    try {
        // Each round reads m_codes and m_role afresh. If the role changes while the first request
        // is out, m_saveAgain is true when it returns and a second request carries the newer
        // state. The loop stops once another employee is selected, because the members then no
        // longer describe id.
        do {
            m_saveAgain = false;
            const QStringList codes(m_codes.begin(), m_codes.end());
            QCoro::Task<QJsonValue> sending = EmployeesApi::savePermissions(id, codes, m_role);
            co_await sending;
            if (!self) co_return;
        } while (m_saveAgain && m_selected == id);
        if (showToast) showTilloraSuccess(this, QStringLiteral("Employee permissions saved."));
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        showTilloraError(this, tilloraErrorMessage(failure, kSaveFallback));
        failed = true;
    } catch (...) {
        if (!self) co_return;
    }
    // C++ does not allow co_await inside a catch handler, so the handler sets a flag and the
    // reload happens here.
    if (failed) {
        // Back to what the server holds.
        m_saveAgain = false;
        // Cleared before the reload because loadPermissions renders, and the controls would
        // otherwise still be drawn as saving.
        m_saving = false;
        QCoro::Task<> reloading = loadPermissions(id);
        co_await reloading;
        if (!self) co_return;
    }
    m_saveAgain = false;
    m_saving = false;
    render();
}

// Builds a new body from the members and swaps it into the scroll area. The cases are tested in
// order: a first load shows only the loading panel, a failure without employees only the failure,
// and otherwise the controls come first, followed by a failure if there is one and then by the
// empty notice, a loading panel or the table.
void EmployeePermissionsTab::render()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("permissionsBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (m_pageLoading && m_employees.isEmpty() && !m_error) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading employee permissions..."), 160, body));
        column->addStretch(1);
        employees_ui::replaceBody(m_scroll, body);
        return;
    }
    QPointer<EmployeePermissionsTab> self(this);
    // Dereferences m_error, so it may be called only where m_error is known to be set.
    const auto failure = [this, self, body] {
        auto *panel =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load employee permissions"),
                                        m_employees.isEmpty() ? 160 : 0, body);
        panel->setObjectName(QStringLiteral("permissionsLoadFailure"));
        panel->setMessage(*m_error);
        panel->retryButton()->setObjectName(QStringLiteral("permissionsRetry"));
        panel->setOnRetry([self] {
            if (self) self->loadPage();
        });
        return panel;
    };
    if (m_error && m_employees.isEmpty()) {
        // No list to choose from: the failure alone, never "No employees found."
        column->addWidget(failure());
        column->addStretch(1);
        employees_ui::replaceBody(m_scroll, body);
        return;
    }
    column->addWidget(controls(body));
    // With employees already known, a failure sits below the controls instead of replacing them,
    // so another employee can still be chosen.
    if (m_error) column->addWidget(failure());
    if (m_employees.isEmpty()) {
        column->addWidget(employees_ui::noEmployeesPanel(QStringLiteral("permissionsEmpty"), body));
    } else if (isSelectedLoading() || m_pageLoading) {
        column->addWidget(new TilloraLoadingPanel(
            QStringLiteral("Loading selected employee permissions..."), 160, body));
    } else if (tableReady()) {
        auto *head = new QHBoxLayout;
        head->addWidget(employees_ui::title(QStringLiteral("Permission Groups"), 15, body), 1);
        auto *count =
            employees_ui::muted(QStringLiteral("%1 selected").arg(m_codes.size()), 13, body);
        count->setObjectName(QStringLiteral("permissionsCount"));
        head->addWidget(count);
        column->addLayout(head);
        column->addWidget(table(body));
    }
    column->addStretch(1);
    employees_ui::replaceBody(m_scroll, body);
}

// Builds the bar from the current state at each render. Handlers capture a QPointer to the tab and
// read the picked value from the combo box before they call into it.
QWidget *EmployeePermissionsTab::controls(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("permissionsControls"));
    module_kit::themedSheet(bar, [] {
        return QStringLiteral("#permissionsControls { background: %1; border: 1px solid %2;"
                              " border-radius: 8px; }")
            .arg(OperationsThemeColors::operationsTableHeader().name(QColor::HexArgb),
                 OperationsThemeColors::operationsBorder().name(QColor::HexArgb));
    });
    QPointer<EmployeePermissionsTab> self(this);
    auto *employee = employees_ui::employeeDropdown(QStringLiteral("permissionsEmployee"), bar);
    // The picker shows the tab's model: a page redrawn builds no item per employee.
    employees_ui::showChoices(employee, m_choices);
    // Setting the index in code does not emit activated, so drawing the page never starts a load
    // by itself.
    employee->setCurrentIndex(m_choices->rowOf(m_selected));
    employee->setEnabled(!isSelectedLoading() && !m_pageLoading);
    connect(employee, &QComboBox::activated, this, [self, employee](int index) {
        if (self) self->changeEmployee(employee->itemData(index).toLongLong());
    });

    auto *role = employees_ui::dropdown(QStringLiteral("permissionsRole"), bar);
    role->setPlaceholderText(QStringLiteral("Role"));
    for (const PermissionRole &r : m_catalog.roles)
        role->addItem(r.label, r.value);
    // findData gives -1 for a role missing from the catalog, the same as for no role, and the box
    // then shows its placeholder.
    role->setCurrentIndex(m_role ? role->findData(*m_role) : -1);
    role->setEnabled(tableReady() && !m_saving && !m_catalog.roles.isEmpty());
    connect(role, &QComboBox::activated, this, [self, role](int index) {
        if (self) self->changeRole(role->itemData(index).toString());
    });

    auto *refresh =
        new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), bar);
    refresh->setObjectName(QStringLiteral("permissionsRefresh"));
    // Refresh and Save get a handler only while their action is allowed; the render at the end of
    // a load or save builds them again with it.
    if (!isSelectedLoading() && !m_saving && !m_pageLoading)
        refresh->setOnPressed([self] {
            if (self) self->loadPage();
        });
    auto *saveButton = new TilloraButton(QStringLiteral("Save Permissions"), bar);
    saveButton->setObjectName(QStringLiteral("permissionsSave"));
    saveButton->setIconName(QStringLiteral("check"));
    saveButton->setLoading(m_saving);
    if (tableReady() && !m_saving)
        saveButton->setOnPressed([self] {
            if (self) self->save(true);
        });

    auto *employeeBox = employees_ui::labelled(QStringLiteral("Employee"), employee, bar);
    auto *roleBox = employees_ui::labelled(QStringLiteral("Role"), role, bar);
    if (m_narrow) {
        auto *column = new QVBoxLayout(bar);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        column->addWidget(employeeBox);
        column->addWidget(roleBox);
        auto *line = new QHBoxLayout;
        line->addWidget(refresh);
        saveButton->setExpanded(true);
        line->addWidget(saveButton, 1);
        column->addLayout(line);
    } else {
        auto *line = new QHBoxLayout(bar);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(8);
        line->addWidget(employeeBox, 1);
        line->addWidget(roleBox, 1);
        // The buttons are aligned to the bottom of the row, level with the lower edge of the
        // labelled pickers.
        line->addWidget(refresh, 0, Qt::AlignBottom);
        line->addWidget(saveButton, 0, Qt::AlignBottom);
    }
    return bar;
}

QWidget *EmployeePermissionsTab::table(QWidget *parent)
{
    auto *frame = new employees_ui::Panel(parent, 1);
    frame->setObjectName(QStringLiteral("permissionsTable"));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The stretches share the width 9 to 31, so at 800 px the group column gets 180 and the
    // permissions 620, as long as the minimum sizes of the cells allow it.
    grid->setColumnStretch(0, 9);
    grid->setColumnStretch(1, 31);
    static_cast<QVBoxLayout *>(frame->layout())->addLayout(grid);
    auto headCell = [frame](const QString &text) {
        auto *cell =
            new TintCell([] { return OperationsThemeColors::operationsTableHeader(); }, frame);
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(10, 8, 10, 8);
        line->addWidget(employees_ui::muted(text, 12, cell));
        return cell;
    };
    grid->addWidget(headCell(QStringLiteral("Group")), 0, 0);
    grid->addWidget(headCell(QStringLiteral("Permissions")), 0, 1);
    QPointer<EmployeePermissionsTab> self(this);
    int index = 0;
    for (const PermissionGroup &group : m_catalog.groups) {
        // A copy for the lambda, which runs at paint time, when index has long moved on.
        const int stripe = index;
        auto colour = [stripe] { return OperationsThemeColors::operationsTableStripe(stripe); };
        auto *groupCell = new TintCell(colour, frame);
        auto *gline = new QHBoxLayout(groupCell);
        gline->setContentsMargins(10, 8, 10, 8);
        gline->setSpacing(6);
        auto *icon = new TilloraIcon(iconFor(group.key), 18, false, groupCell);
        gline->addWidget(icon, 0, Qt::AlignTop);
        auto *label = employees_ui::title(group.label, 13, groupCell);
        label->setWordWrap(false);
        gline->addWidget(label, 1, Qt::AlignTop);
        // Row 0 holds the headings, so group 0 goes into row 1.
        grid->addWidget(groupCell, index + 1, 0);

        auto *cell = new TintCell(colour, frame);
        auto *flow = new TilloraFlowLayout(cell, 2);
        flow->setContentsMargins(6, 6, 6, 6);
        for (const PermissionRow &permission : group.permissions) {
            // A hidden code gets no box, but if it is in m_codes it stays there and is passed on
            // with the next save.
            if (isHiddenPermissionCode(permission.code)) continue;
            auto *check = new QCheckBox(permission.label, cell);
            check->setObjectName(QStringLiteral("permission:") + permission.code);
            check->setFixedSize(124, 24);
            check->setChecked(!permission.code.isEmpty() && m_codes.contains(permission.code));
            QFont font = check->font();
            font.setPixelSize(12);
            // A ticked label is heavier and so wider. The weight is set before the text is
            // measured, so that the cut fits the font actually drawn.
            font.setWeight(check->isChecked() ? QFont::DemiBold : QFont::Normal);
            check->setFont(font);
            // The label on one line, cut with an ellipsis; a cut label shows whole in the
            // tooltip, above the description.
            const int room =
                check->width() -
                check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) -
                check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check) - 4;
            const QString shown =
                QFontMetrics(font).elidedText(permission.label, Qt::ElideRight, room);
            check->setText(shown);
            QStringList tip;
            if (shown != permission.label) tip << permission.label;
            if (!permission.description.trimmed().isEmpty()) tip << permission.description;
            if (!tip.isEmpty()) check->setToolTip(tip.join(QLatin1Char('\n')));
            check->setEnabled(!m_saving && !permission.code.isEmpty());
            // Copied because permission refers into m_catalog, which a later page load replaces.
            const QString code = permission.code;
            // clicked comes from the user's click and not from setChecked, so filling the table
            // saves nothing.
            connect(check, &QCheckBox::clicked, this, [self, code](bool on) {
                if (self) self->togglePermission(code, on);
            });
            flow->addWidget(check);
        }
        grid->addWidget(cell, index + 1, 1);
        ++index;
    }
    return frame;
}

} // namespace mirvanto
