#pragma once

#include "shared/widgets/tillora_branch_selector.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace mirvanto {

// The header bar of the wide admin home, of every module screen in its wide layout (through
// TilloraModuleHeader) and of the employee home. One row, left to right: an optional menu
// button, the page's actions and the notification bell, the page title in the middle, and the
// branch selector with (on windows wider than 640 px) a chip with the business name. The sizes
// follow the window's width in three steps: compact up to 640 px, medium below 980, wide.
class DashboardHeader : public QWidget
{
    Q_OBJECT
public:
    enum class SizeClass { compact, medium, wide };

    // Takes the menu button and the actions into the header. The bell is the header's own,
    // built through TilloraProfileHooks::notificationBellFactory().
    DashboardHeader(std::optional<QString> title = {}, QWidget *menuButton = nullptr,
                    QList<QWidget *> actions = {}, bool branchLocked = false,
                    QWidget *parent = nullptr);

    static SizeClass sizeClassFor(int windowWidth);
    struct Metrics
    {
        int horizontalPadding;
        int verticalPadding;
        int titleMaxWidth;
        int titleFontSize;
        int branchSelectorWidth;
        int chipMaxWidth; // 0: no chip
        int gap;          // after the menu button, around the title, before the chip
        int actionSpace;  // right of each action
        int afterActions; // after the last action and after the bell
    };
    static Metrics metricsFor(SizeClass sizeClass);

    SizeClass sizeClass() const { return m_sizeClass; }
    std::optional<QString> title() const { return m_title; }
    bool isBranchLocked() const { return m_branchLocked; }
    QWidget *menuButton() const { return m_menuButton; }
    const QList<QWidget *> &actions() const { return m_actions; }
    // The bell TilloraProfileHooks builds, or nullptr when none is wired.
    QWidget *bell() const { return m_bell; }
    TilloraBranchSelector *branchSelector() const { return m_branchSelector; }
    // The business chip, or nullptr on compact windows.
    QWidget *businessChip() const { return m_chip; }
    // The title widget (empty text without a title).
    QWidget *titleWidget() const { return m_titleWidget; }
    QWidget *leftArea() const { return m_leftArea; }
    QWidget *rightArea() const { return m_rightArea; }

    // The chip's text: the stored "business_name" trimmed, or "Business Name".
    static QString loadBusinessName();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int windowWidth() const;
    void watchWindow();
    void relayout(bool force);

    std::optional<QString> m_title;
    QPointer<QWidget> m_menuButton;
    QList<QWidget *> m_actions;
    bool m_branchLocked;
    SizeClass m_sizeClass = SizeClass::wide;
    bool m_laidOut = false;

    QHBoxLayout *m_row = nullptr;
    QWidget *m_leftArea = nullptr;
    QWidget *m_rightArea = nullptr;
    QWidget *m_titleWidget = nullptr;
    QWidget *m_bell = nullptr;
    QPointer<TilloraBranchSelector> m_branchSelector;
    QPointer<QWidget> m_chip;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace mirvanto
