#pragma once

#include <QList>
#include <QWidget>

class QStackedWidget;

namespace mirvanto {

class TilloraModuleFrame;

// The employees administration ("/admin/employees"): five sections in the module frame (create,
// list, password, access rules, permissions), all made when it opens and kept alive while
// hidden, and a way back to the admin home.
class EmployeesLayout : public QWidget
{
    Q_OBJECT
public:
    enum class Section { create = 0, list, password, access, permissions };

    explicit EmployeesLayout(QWidget *parent = nullptr);

    static constexpr int kWideBreakpoint = 1000;

    Section section() const { return m_section; }
    void selectSection(Section section);
    QWidget *sectionView(Section section) const;
    TilloraModuleFrame *frame() const { return m_frame; }

private:
    void refreshEntries();
    void rebuildHeader();

    Section m_section = Section::list;
    TilloraModuleFrame *m_frame = nullptr;
    QStackedWidget *m_stack = nullptr;
};

QWidget *createEmployeesLayout(QWidget *parent = nullptr);

} // namespace mirvanto
