/*
 * Puts the five employee sections behind one sidebar and one header. The constructor makes the
 * frame first, then fills a stacked widget with the sections and hands it to the frame, so the
 * later steps can rely on both m_frame and m_stack. A sidebar press runs selectSection, which
 * moves m_section, the visible page and the highlighted entry together. The header depends on the
 * frame's width instead and is rebuilt when that changes.
 */
#include "features/admin/employees/employees_layout.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/employees/employee_access_tab.h"
#include "features/admin/employees/employee_create_tab.h"
#include "features/admin/employees/employee_password_tab.h"
#include "features/admin/employees/employee_permissions_tab.h"
#include "features/admin/employees/employees_list_tab.h"
#include "platform/navigator.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mirvanto {

EmployeesLayout::EmployeesLayout(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("employeesLayout"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("employees");
    options.sidebarTitle = QStringLiteral("Employees");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = 250;
    options.sidebarGap = 10;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options, this);
    outer->addWidget(m_frame);
    applyOperationsModuleTheme(this);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("employeesSections"));
    auto *create = new EmployeeCreateTab;
    auto *access = new EmployeeAccessTab(std::nullopt, false);
    auto *permissions = new EmployeePermissionsTab;
    // Pages go in by the order of Section, since its number is used as the stack index: create 0,
    // list 1, password 2, access 3, permissions 4. A page inserted without a matching enum value
    // in the same place would make selectSection open the wrong one.
    m_stack->addWidget(create);
    m_stack->addWidget(new EmployeesListTab);
    m_stack->addWidget(new EmployeePasswordTab);
    m_stack->addWidget(access);
    m_stack->addWidget(permissions);
    // An employee made here is offered at once by the pickers of the other sections.
    connect(create, &EmployeeCreateTab::created, this, [access, permissions] {
        access->refreshEmployees();
        permissions->refreshEmployees();
    });
    // A stacked widget shows the first page added to it, so without this line the create page
    // would be on screen while m_section says list.
    m_stack->setCurrentIndex(int(m_section));
    m_frame->setContent(m_stack);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
    refreshEntries();
    rebuildHeader();
}

QWidget *EmployeesLayout::sectionView(Section section) const
{
    return m_stack->widget(int(section));
}

void EmployeesLayout::selectSection(Section section)
{
    m_section = section;
    m_stack->setCurrentIndex(int(section));
    refreshEntries();
}

void EmployeesLayout::refreshEntries()
{
    QPointer<EmployeesLayout> self(this);
    // The selected flag is worked out while the entry is made, so a move to another section needs
    // the whole list made again. The press handler outlives this call and therefore holds only the
    // guarded pointer.
    auto entry = [this, self](const QString &icon, const QString &title, Section section) {
        return sidebarItem(
            icon, title,
            [self, section] {
                if (self) self->selectSection(section);
            },
            m_section == section);
    };
    QList<TilloraSidebarItem> items{
        entry(QStringLiteral("person_add_alt"), QStringLiteral("Create Employee"), Section::create),
        entry(QStringLiteral("groups"), QStringLiteral("Employee List"), Section::list),
        entry(QStringLiteral("password"), QStringLiteral("Password"), Section::password),
        entry(QStringLiteral("schedule"), QStringLiteral("Access Rules"), Section::access),
        entry(QStringLiteral("admin_panel_settings"), QStringLiteral("Permissions"),
              Section::permissions),
        sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"),
                    [self] {
                        if (!self) return;
                        // With no navigator found the press does nothing.
                        if (Navigator *nav = Navigator::of(self))
                            nav->replaceAll(QStringLiteral("/admin"));
                    }),
    };
    m_frame->setEntries(items);
}

void EmployeesLayout::rebuildHeader()
{
    TilloraModuleHeader::Fields fields;
    fields.title = QStringLiteral("Employees");
    // Read once for each header, so a header already made does not follow the width: wideChanged
    // has to bring a new one.
    fields.desktop = m_frame->isWide();
    // Docked, the sidebar is on screen: the menu button is the narrow form's way to it.
    QPointer<TilloraModuleFrame> frame(m_frame);
    if (!fields.desktop)
        fields.onMenu = [frame] {
            if (frame) frame->openDrawer();
        };
    m_frame->setHeader(new TilloraModuleHeader(fields));
}

QWidget *createEmployeesLayout(QWidget *parent)
{
    return new EmployeesLayout(parent);
}

} // namespace mirvanto
