#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/wallet/wallet_api.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_money_dialog.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <QCoroTask>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QListView;

namespace mirvanto {

class TilloraButton;
class TilloraLoadFailurePanel;
class WalletClock;
class WalletRowsModel;

// One account as a bank card: name and code pill, chip, balance (or "******") with its code,
// the masked number and, for the conversion currency, the balance in the base currency.
class WalletBalanceCard : public QWidget
{
    Q_OBJECT
public:
    WalletBalanceCard(const QJsonObject &account, const wallet::Currencies &currencies,
                      bool balanceShown, std::function<void()> onToggle, QWidget *parent);

    QString nameText() const { return m_name; }
    QString pillText() const { return m_pill; }
    QString balanceText() const;
    QString secondaryText() const;
    QString currencyText() const { return m_code; }
    QString maskedText() const { return m_masked; }
    QRect balanceArea() const;
    // The balance text a card of the same account showed before this one: a different text
    // fades into this card's over kBalanceFadeMs.
    static constexpr int kBalanceFadeMs = 160;
    void fadeFrom(const QString &previousText);
    bool isFading() const { return m_fadeFrom.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_name;
    QString m_pill;
    QString m_code;
    QString m_masked;
    wallet::BalanceTexts m_texts;
    bool m_shown = true;
    std::function<void()> m_onToggle;
    std::optional<QString> m_fadeFrom;
    double m_fade = 1; // 0: the old text, 1: this card's
};

// The wallet's first tab: the accounts as swipeable cards, "Deposit", "Withdraw" and "Transfer",
// and the ten newest transactions. It refreshes the accounts and the transactions every 3 s.
class WalletHomeTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 3000;
    static constexpr int kHistoryRows = 10;

    explicit WalletHomeTab(WalletClock &clock, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    QString errorText() const { return m_error; }
    const QList<QJsonObject> &accounts() const { return m_accounts; }
    const QList<QJsonObject> &transactions() const { return m_transactions; }
    const wallet::Currencies &currencies() const { return m_currencies; }
    bool balanceShown() const { return m_balanceShown; }
    QList<WalletBalanceCard *> cards() const;
    WalletRowsModel *historyModel() const { return m_history; }
    WalletMoneyDialog *moneyDialog() const { return m_dialog; }

    void toggleBalance();
    // The carousel is a pager: the card that stands at its left, kept across redraws; a
    // sideways swipe (or tilt of the wheel) moves one card, a dragged scroll bar snaps to one.
    int currentCard() const { return m_cardIndex; }
    void showCard(int index);
    // The full load: the business's currencies and latest rate, the accounts, the transactions.
    QCoro::Task<> bootstrap();
    // One poll: the accounts and the transactions, replaced together.
    QCoro::Task<> refreshLive();
    // Opens the money dialog for "RECEIPT", "PAYMENT" or "TRANSFER".
    QCoro::Task<> openMoneyAction(QString type);

Q_SIGNALS:
    void rendered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void rebuildCards();
    int cardWidth() const;
    int cardOffset(int index) const;
    int lastCard() const;

    WalletHomeApi m_api;
    LoadSerial m_loads;
    bool m_loading = true;
    bool m_refreshing = false;
    QString m_error;
    bool m_balanceShown = true;
    bool m_currenciesRead = false;
    wallet::Currencies m_currencies;
    QList<QJsonObject> m_accounts;
    QList<QJsonObject> m_transactions;
    QPointer<WalletMoneyDialog> m_dialog;
    int m_cardIndex = 0;
    bool m_swipeUsed = false;
    QPointer<QVariantAnimation> m_cardSlide;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    TilloraLoadFailurePanel *m_errorView = nullptr;
    QScrollArea *m_content = nullptr;
    QScrollArea *m_carousel = nullptr;
    QWidget *m_cardsHolder = nullptr;
    QHBoxLayout *m_cardsRow = nullptr;
    WalletRowsModel *m_history = nullptr;
    QListView *m_historyView = nullptr;
};

} // namespace mirvanto
