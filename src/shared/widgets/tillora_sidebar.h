#pragma once

#include "shared/widgets/tillora_sidebar_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace mirvanto {

class TilloraPopupPanel;
class TilloraUserProfileButton;

// The left-hand navigation of the module screens: the brand logo and the module's title, the
// module's entries (one level of sub-entries in a pop-up to the right of their entry), an
// optional extra view, and a footer with the notification bell (drawer form only) and the
// user's profile button. The caller decides the entries, which one is selected and what each
// does; the sidebar only draws them and calls back.
//
// Docked: a panel of `width` beside the page with a soft shadow to its right. Not docked: the
// same content styled as a drawer (see TilloraDrawer to show it over a window).
class TilloraSidebar : public QWidget
{
    Q_OBJECT
public:
    TilloraSidebar(QList<TilloraSidebarItem> items, const QString &title, QWidget *extra = nullptr,
                   bool docked = true, int width = 250, QWidget *parent = nullptr);

    // Replaces the entries (for a new selection, say).
    void setItems(QList<TilloraSidebarItem> items);
    const QList<TilloraSidebarItem> &items() const { return m_items; }
    QString title() const { return m_title; }
    bool isDocked() const { return m_docked; }

    // The entry buttons, top to bottom ("sidebarItem_<title>").
    QList<QAbstractButton *> entries() const;
    // Opens the pop-up of the entry at `index` as a tap does (nullptr when it has no children).
    TilloraPopupPanel *openPopup(int index);
    TilloraUserProfileButton *profileButton() const { return m_profile; }
    // The notification bell of the drawer form, or nullptr.
    QWidget *bell() const { return m_bell; }

private:
    void rebuildEntries();

    QList<TilloraSidebarItem> m_items;
    QString m_title;
    bool m_docked;
    QVBoxLayout *m_entriesLayout = nullptr;
    QList<QAbstractButton *> m_entries;
    TilloraUserProfileButton *m_profile = nullptr;
    QWidget *m_bell = nullptr;
};

// Shows a widget (a drawer-form sidebar) over the left edge of `window` with a dimmed scrim;
// a click on the scrim or Escape closes it. The drawer takes over `content`.
class TilloraDrawer : public QWidget
{
    Q_OBJECT
public:
    TilloraDrawer(QWidget *window, QWidget *content);

    void open();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    void finish();

    QWidget *m_content;
};

} // namespace mirvanto
