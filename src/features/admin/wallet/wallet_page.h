#pragma once

#include <QWidget>

class QStackedWidget;

namespace mirvanto {

class WalletApproveTab;
class WalletClock;
class WalletHomeTab;
class WalletTransactionsTab;

// The bottom navigation of the wallet: "Home", "Transactions" and "Approve".
class WalletNavBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    explicit WalletNavBar(QWidget *parent = nullptr);

    int selected() const { return m_selected; }
    void setSelected(int index);
    QRect destinationRect(int index) const;

Q_SIGNALS:
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_selected = 0;
};

// The wallet: its three tabs stay alive side by side (each polls the server every 3 s), one
// shows at a time, chosen from the navigation bar at the bottom. Opens on Home.
class WalletPage : public QWidget
{
    Q_OBJECT
public:
    // `clock` must outlive the page; none: Qt's timers.
    explicit WalletPage(WalletClock *clock = nullptr, QWidget *parent = nullptr);

    int selectedTab() const;
    void selectTab(int index);
    WalletHomeTab *home() const { return m_home; }
    WalletTransactionsTab *transactions() const { return m_transactions; }
    WalletApproveTab *approvals() const { return m_approvals; }
    WalletNavBar *navigation() const { return m_nav; }
    QWidget *backButton() const { return m_back; }
    // Leaves the wallet: to the page under it, else to the admin home.
    void goBack();

private:
    QWidget *m_back = nullptr;
    QStackedWidget *m_stack = nullptr;
    WalletNavBar *m_nav = nullptr;
    WalletHomeTab *m_home = nullptr;
    WalletTransactionsTab *m_transactions = nullptr;
    WalletApproveTab *m_approvals = nullptr;
};

// The page the admin route opens.
QWidget *createWalletPage();

} // namespace mirvanto
