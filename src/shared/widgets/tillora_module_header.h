#pragma once

#include "shared/widgets/dashboard_header.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {

// The round "Menu" button of module pages: the leading control of their headers (narrow
// layouts open the module's drawer with it).
class TilloraModuleMenuButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TilloraModuleMenuButton(std::function<void()> onTap, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(38, 38); }
    // The border of the circle: 0xFF303B49 on a dark scheme, 0xFFE2E8F0 otherwise.
    static QColor borderColor(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// The title bar of a module page. Desktop form: the dashboard header (title, menu button,
// actions and a refresh button, bell, branch selector). Narrow form: a 64 px band with the
// title (and subtitle) painted in the brand gradient in the middle, the menu button at the left
// and the actions at the right.
class TilloraModuleHeader : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        QString title;
        QString subtitle;
        bool desktop = true;
        std::function<void()> onMenu;
        std::function<void()> onRefresh;
        // Taken into the header.
        QList<QWidget *> actions;
        bool lockBranchToEmployee = false;
        // Replaces title and subtitle in the narrow form; taken into the header.
        QWidget *titleView = nullptr;
    };

    explicit TilloraModuleHeader(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    bool isDesktop() const { return m_fields.desktop; }
    // Switches between the two forms (a module layout calls it when its width class changes).
    void setDesktop(bool desktop);

    // The desktop form's dashboard header, or nullptr.
    DashboardHeader *dashboardHeader() const { return m_dashboard; }
    // The refresh button, when there is an onRefresh.
    QWidget *refreshButton() const { return m_refresh; }
    QWidget *menuButton() const { return m_menu; }
    // Narrow form: the space kept clear on each side of the title (58, or 98 with actions).
    int titleClearance() const;
    // Narrow form: the title block (or the title view) and the right-hand row, or nullptr.
    QWidget *titleBlock() const { return m_titleBlock; }
    QWidget *actionsRow() const { return m_actionsRow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void placeNarrow();

    Fields m_fields;
    QWidget *m_content = nullptr;
    QPointer<DashboardHeader> m_dashboard;
    QPointer<QWidget> m_refresh;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_band;
    QPointer<QWidget> m_titleBlock;
    QPointer<QWidget> m_actionsRow;
};

} // namespace mirvanto
