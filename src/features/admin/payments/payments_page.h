#pragma once

#include "features/admin/payments/payments_routes.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {

class TilloraModuleFrame;

// One entry of the payments sidebar.
struct PaymentsMenuItem
{
    int section;
    QString title;
    QString icon;
};

// The payments sidebar: "Accounts", "Transactions", "FX Rates" and "Back Home".
class PaymentsSidebar
{
public:
    PaymentsSidebar() = delete;

    static const QList<PaymentsMenuItem> &items();
    static QList<TilloraSidebarItem> entries(int selected, std::function<void(int)> navigate,
                                             std::function<void()> goHome);
};

// The payments module: the money accounts, the money transactions and the FX rates, one section
// at a time, in the module frame (sidebar docked from 1000 px, a drawer below). A section is
// built anew each time it is shown, so it loads its data again.
class PaymentsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 1000;
    static constexpr int kFadeMs = 180;

    explicit PaymentsPage(int initialTab = 0, QWidget *parent = nullptr);

    int section() const { return m_section; }
    QString title() const;
    TilloraModuleFrame *frame() const { return m_frame; }
    QWidget *currentPage() const { return m_page; }

    // Closes an open drawer, then shows `section` unless it is already shown.
    void navigate(int section);
    // The admin home becomes the only page of the window.
    void goHome();

private:
    QWidget *buildPage(int section);
    void showSection();
    void rebuildChrome();

    int m_section = PaymentsRoutes::kAccounts;
    TilloraModuleFrame *m_frame = nullptr;
    QWidget *m_holder = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_sectionFade;
};

// The admin route "/admin/payments".
QWidget *createPaymentsModule(int initialTab, QWidget *parent = nullptr);
// The money accounts in manage mode inside a scrolling page with a back button, as the
// business settings embed them.
QWidget *createMoneyAccountsSettingsPage(QWidget *parent = nullptr);

} // namespace mirvanto
