#pragma once

// The branch selector of the page headers: shows the selected branch, opens a menu to change
// it, and shows the loading and failure states of the branch list (`TilloraBranchSelector`).

#include "core/branch/branch_state.h"
#include "shared/widgets/tillora_pressable_face.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace mirvanto {

class TilloraBranchSelector : public TilloraPressableFace
{
    Q_OBJECT
public:
    // compact: icon only, 42 wide. width: the largest width of the full form. locked: the user
    // may not change the branch (the selector keeps the locked branch selected).
    explicit TilloraBranchSelector(bool compact = false, int width = 220, bool locked = false,
                                   QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

    // What the surface shows now (for tests and accessibility).
    QString labelText() const { return m_label; }
    bool isInteractive() const { return m_interactive; }
    bool isShowingSpinner() const;
    bool hasError() const;

    // Opens the branch menu under the surface (as a click does); returns it while open.
    QMenu *openMenu();
    QMenu *currentMenu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    // The menu when there are branches to choose from; a retry of the load when it failed.
    bool canActivate() const override { return m_interactive || m_errorOnly; }
    void activateFace() override;

private:
    void rebuild();
    void scheduleLockCorrection(qint64 id);

    bool m_compact;
    int m_maxWidth;
    bool m_locked;

    QString m_label;
    bool m_visibleSurface = false;
    bool m_interactive = false;
    bool m_loadingOnly = false; // no branches, loading
    bool m_errorOnly = false;   // no branches, error: a tap retries
    int m_spinnerTimer = 0;
    int m_spinnerAngle = 0;
    bool m_lockCorrectionPending = false;
    QPointer<QMenu> m_menu;
};

} // namespace mirvanto
