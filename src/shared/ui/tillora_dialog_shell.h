#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

namespace mirvanto {

// The frame of the kit's dialogs: a frameless window holding one rounded card (surface colour,
// soft shadow), placed over the application window it was opened from and sized against that
// window's size, which it follows while open. Open it with awaitDialog() (platform/dialogs.h).
//
// While it shows, the window that opened it is dimmed by the barrier colour (none: no dim).
// Escape or a press outside the card (on the dimmed window or beside the card) cancels a
// dismissible dialog; a dialog that is not dismissible (one that must be answered, or a form a
// stray press must not throw away) and one that is busy (saving) ignore both and can only be
// closed by their own controls. Once the user has typed into one of its fields (not a search
// field; on the keys, through an input method or by a middle-button paste), a dismissible
// dialog first asks whether to discard what was typed.
class TilloraDialogShell : public QDialog
{
    Q_OBJECT
public:
    explicit TilloraDialogShell(QWidget *context);
    ~TilloraDialogShell() override;

    // The card the content goes into: give it a layout.
    QWidget *card() const { return m_card; }

    void setCardRadius(qreal radius);
    // Invalid: the theme's surface colour.
    void setCardColor(const QColor &color);
    void setCardBorder(const QColor &color, qreal width);
    void setCardShadow(const QColor &color, QPointF offset, qreal blur);
    void setBarrierColor(const QColor &color);
    // The card grows into place over `ms` when it shows (ease-out cubic, from 90 %); 0: it
    // shows at its size at once.
    void setGrowIn(int ms) { m_growInMs = ms; }
    // What assistive technology names the barrier by ("Close": pressing it would close).
    void setBarrierLabel(const QString &label) { m_barrierLabel = label; }
    // Whether the dialog's nature lets a press outside or Escape close it; see setBusy() for
    // the time a save is on its way.
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }
    // While busy (a save on its way), neither a press outside nor Escape closes the dialog,
    // whatever setDismissible() said; once it is no longer busy, that holds again.
    void setBusy(bool busy) { m_busy = busy; }
    bool isBusy() const { return m_busy; }
    // Whether a press outside asks before it throws away what the user typed (on by default).
    void setAskBeforeDiscarding(bool ask) { m_askBeforeDiscarding = ask; }
    // Whether the user has typed into one of the dialog's fields since it opened.
    bool hasTypedEdits() const { return m_typed; }
    // Off: a press outside the card leaves even a dismissible dialog open (Escape still cancels
    // it). For questions that must be answered with a button: a quick second press on what
    // opened one lands on the dim and would otherwise cancel it unseen.
    void setClosesOnOutsidePress(bool closes) { m_closesOnOutsidePress = closes; }
    bool closesOnOutsidePress() const { return m_closesOnOutsidePress; }
    // On: the card takes the whole allowed width; off: its content's width within it.
    void setFillWidth(bool fill);
    // The card's largest size for a window size; by default 24 px from every edge.
    void setMaximumCardSize(std::function<QSize(const QSize &window)> rule);
    // On: while open, the card refits whenever its content asks for a new layout (rows added or
    // removed, parts shown or hidden), once for all the changes of one pass. Off (the default):
    // it fits when it opens and when the window changes size, and on refit().
    void setFollowContent(bool follow);
    // The button Enter presses when the widget with the focus leaves the key alone (a text
    // field, a label), and Ctrl+Enter wherever the focus is (a select field opens on Enter):
    // the dialog's confirming action. None (the default): Enter does nothing.
    // A disabled or hidden button, or a busy dialog, takes no Enter.
    void setEnterButton(QAbstractButton *button) { m_enterButton = button; }
    QAbstractButton *enterButton() const { return m_enterButton; }
    // A value: the card stands across the window's bottom edge, `gap` px above it and centred
    // across it (a sheet rising from the bottom); none (the default): in the window's middle.
    void setBottomGap(std::optional<int> gap);

    // The application window the dialog sizes itself against (the outermost window above the
    // context), or nullptr.
    QWidget *hostWindow() const { return m_host; }
    // That window's size (the primary screen's available size without one).
    QSize hostSize() const;

    // Recomputes the card's size and the dialog's position.
    void refit();

Q_SIGNALS:
    // The host window changed size while the dialog is open (before the refit).
    void hostResized(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBarrier();
    // A press outside the card (byPointer) or Escape: closes the dialog when it may.
    void pressedOutside(bool byPointer);
    void removeBarrier();
    void noteTyping(QObject *receiver, const QEvent *event);

    QWidget *m_card = nullptr;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_dimmed;
    QPointer<QAbstractButton> m_enterButton;
    QPointer<QWidget> m_barrier;
    qreal m_radius = 14;
    QColor m_cardColor;
    QColor m_borderColor;
    qreal m_borderWidth = 0;
    QColor m_shadowColor{0, 0, 0, 46};
    QPointF m_shadowOffset{0, 6};
    qreal m_shadowBlur = 18;
    QColor m_barrierColor{0, 0, 0, 138};
    QString m_barrierLabel;
    int m_growInMs = 0;
    bool m_dismissible = true;
    bool m_busy = false;
    bool m_askBeforeDiscarding = true;
    bool m_typed = false;
    bool m_askingToDiscard = false;
    bool m_closesOnOutsidePress = true;
    bool m_fillWidth = false;
    bool m_followContent = false;
    bool m_refitQueued = false;
    bool m_flat = false; // drawn without the shadow margin: no transparency to show it
    int m_margin = 0;
    std::optional<int> m_bottomGap;
    std::function<QSize(const QSize &)> m_maxRule;
};

} // namespace mirvanto
