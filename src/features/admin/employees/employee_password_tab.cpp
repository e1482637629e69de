/*
 * Loads the active employees and sends a new password for the chosen one, on a stack of three
 * pages: loading, form and failure. loadEmployees and save are coroutines that share m_busy and
 * take the same course: set the flag, call refresh, await the server, clear the flag, call refresh
 * again. refresh derives the visible page and the enabled controls from the members, so code that
 * changes those members has to call it afterwards. The tab can be destroyed during an await, so
 * both coroutines test a QPointer before they touch a member again.
 */
#include "features/admin/employees/employee_password_tab.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/employees/employees_ui.h"
#include "features/admin/employees/models/employee_choices_model.h"
#include "features/admin/employees/models/employee_rows.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace mirvanto {

EmployeePasswordTab::EmployeePasswordTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("employeePasswordTab"));
    // The order in which pages are added to this stack is fixed by refresh, which picks them by
    // number: 0 loading, 1 form, 2 failure.
    m_stack = new QStackedLayout(this);
    m_loadingView = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->setContentsMargins(16, 16, 16, 16);
    loadingColumn->addWidget(
        new TilloraLoadingPanel(QStringLiteral("Loading employees..."), 160, m_loadingView));
    loadingColumn->addStretch(1);
    m_stack->addWidget(m_loadingView);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_formView = new QWidget;
    auto *outer = new QVBoxLayout(m_formView);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *panel = new employees_ui::Panel(m_formView);
    // As wide as the page allows up to 720 px, centred by stretches (an aligned item would
    // shrink to its size hint).
    panel->setMaximumWidth(720);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(0);
    centred->addWidget(panel, 1);
    centred->addStretch(0);
    outer->addLayout(centred);
    outer->addStretch(1);
    // The cast is unchecked, so it relies on Panel having a QVBoxLayout as its layout.
    auto *column = static_cast<QVBoxLayout *>(panel->layout());
    m_employee = employees_ui::employeeDropdown(QStringLiteral("passwordEmployee"), panel);
    m_choices = new EmployeeChoicesModel(EmployeeChoicesModel::Label::NameAndId, this);
    employees_ui::showChoices(m_employee, m_choices);
    column->addWidget(employees_ui::labelled(QStringLiteral("Employee"), m_employee, panel));
    // activated fires only for a choice made by the user, so the setCurrentIndex call in refresh
    // does not write back into m_selected.
    connect(m_employee, &QComboBox::activated, this,
            [this](int index) { m_selected = m_employee->itemData(index).toLongLong(); });
    column->addSpacing(12);
    TilloraTextField::Options o;
    o.label = QStringLiteral("New Password");
    o.hint = QStringLiteral("At least 6 characters");
    o.prefixIcon = new TilloraIcon(QStringLiteral("password"), 18, true);
    o.obscureText = true;
    m_password = new TilloraTextField(o, panel);
    m_password->setObjectName(QStringLiteral("passwordNew"));
    column->addWidget(m_password);
    column->addSpacing(16);
    m_save = new TilloraButton(
        QStringLiteral("Save Password"), [this] { save(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), panel);
    m_save->setObjectName(QStringLiteral("passwordSave"));
    m_save->setExpanded(true);
    column->addWidget(m_save);
    scroll->setWidget(m_formView);
    m_stack->addWidget(scroll);
    auto *failureView = new QWidget(this);
    auto *failureColumn = new QVBoxLayout(failureView);
    failureColumn->setContentsMargins(16, 16, 16, 16);
    m_failure =
        new TilloraLoadFailurePanel(QStringLiteral("Could not load employees"), 160, failureView);
    m_failure->setObjectName(QStringLiteral("passwordLoadFailure"));
    m_failure->setOnRetry([this] { loadEmployees(); });
    failureColumn->addWidget(m_failure);
    failureColumn->addStretch(1);
    m_stack->addWidget(failureView);
    // refresh dereferences the failure panel, the picker and the Save button, so it can run only
    // once all of them exist.
    refresh();
    QPointer<EmployeePasswordTab> self(this);
    // The load starts from the event loop, after the constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadEmployees();
    });
}

void EmployeePasswordTab::refresh()
{
    m_failure->setMessage(m_loadError.value_or(QString()));
    // The loading page shows only while there are no employees yet. A first load has m_busy set
    // and an empty list, so page 0; a reload over a filled list keeps the form on page 1 with its
    // controls disabled; a failed load ends with m_loadError set, so page 2.
    if (m_busy && m_employees.isEmpty())
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_loadError ? 2 : 1);
    m_employee->setCurrentIndex(m_choices->rowOf(m_selected));
    m_employee->setEnabled(!m_busy);
    m_save->setLoading(m_busy);
    m_save->setEnabled(!m_busy && !m_employees.isEmpty());
}

QCoro::Task<> EmployeePasswordTab::loadEmployees()
{
    QPointer<EmployeePasswordTab> self(this);
    m_busy = true;
    // Clearing the old error before refresh is what takes a Retry from the failure page back to
    // the loading page.
    m_loadError.reset();
    refresh();
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
        QCoro::Task<EmployeeRowList> loading = EmployeesApi::rows(query);
        EmployeeRowList rows = co_await loading;
        if (!self) co_return;
        m_employees = std::move(rows);
        // The model takes the new rows before the closing refresh asks it for the row of
        // m_selected.
        m_choices->setRows(m_employees);
        m_selected = keepOrFirstEmployee(m_employees, m_selected);
    } catch (const HttpFailure &) {
        if (!self) co_return;
        employees_ui::message(this, QStringLiteral("Unable to load employees."), true);
        m_loadError = tilloraErrorMessage(std::current_exception(),
                                          QStringLiteral("Unable to load employees."));
    } catch (...) {
        // A reply that holds no list fails the load as a server error does.
        if (!self) co_return;
        m_loadError = tilloraErrorMessage(std::current_exception(),
                                          QStringLiteral("Unable to load employees."));
    }
    if (!self) co_return;
    m_busy = false;
    refresh();
}

QCoro::Task<> EmployeePasswordTab::save()
{
    QPointer<EmployeePasswordTab> self(this);
    // The one flag covers loading and saving, so a password cannot be sent while the list is being
    // read or twice at once.
    if (m_busy) co_return;
    // Spaces at the ends are neither counted nor sent: "abc12 " becomes five characters and is
    // refused below.
    const QString password = m_password->text().trimmed();
    if (!m_selected) {
        employees_ui::message(this, QStringLiteral("Select an employee."), true);
        co_return;
    }
    if (password.size() < 6) {
        employees_ui::message(this, QStringLiteral("Use a password with at least 6 characters."),
                              true);
        co_return;
    }
    // Copied before the await, so the request keeps the employee it was started for.
    const qint64 id = *m_selected;
    m_busy = true;
    refresh();
    try {
        QCoro::Task<> sending = EmployeesApi::setPassword(id, password);
        co_await sending;
        if (!self) co_return;
        m_password->setText(QString());
        employees_ui::message(this, QStringLiteral("Password updated."));
    } catch (const HttpFailure &) {
        if (self) employees_ui::message(this, QStringLiteral("Unable to update password."), true);
    } catch (...) {
    }
    // Success and failure both come through here, so the form is released again either way.
    if (!self) co_return;
    m_busy = false;
    refresh();
}

} // namespace mirvanto
