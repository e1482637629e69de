/*
 * Shows a sideways row of painted account cards, three money actions and the latest transactions.
 * bootstrap() reads the currencies, the rate, the accounts and the transactions in that order, and
 * render() then picks the loading, failure or content page. The poll and an accepted money dialog
 * go through refreshLive(), which reads only accounts and transactions again; both paths take
 * tickets from m_loads so that overtaken replies are dropped. Cards are replaced, not updated:
 * rebuildCards() makes a new set and carries over the old texts for the fade, while m_cardIndex
 * keeps the place in the row.
 */
#include "features/admin/wallet/wallet_home.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/wallet/wallet_clock.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_kit.h"
#include "features/admin/wallet/wallet_money_dialog.h"
#include "features/admin/wallet/wallet_palette.h"
#include "features/admin/wallet/wallet_rows.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace mirvanto {

namespace {

// The height includes the room paintEvent() leaves under the card for its shadow.
constexpr int kCardHeight = 196;
constexpr int kCardMaxWidth = 400;

// A raised tile with an icon over a one-line label.
class ActionTile : public QAbstractButton
{
public:
    ActionTile(const QString &label, const QString &icon, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(84);
        // The width grows with the row while the height stays at the 84 of sizeHint(), so the
        // three tiles share the width evenly.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return QSize(110, 84); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keeps 4 px free below, because the shadow is the same shape drawn 2 px lower and would
        // be cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -4);
        QColor shadow = ThemeController::palette().primary;
        shadow.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(r.translated(0, 2), 16, 16);
        p.setBrush(isDown() ? OperationsThemeColors::operationsTableHeader()
                            : OperationsThemeColors::operationsSurface());
        p.setPen(QPen(OperationsThemeColors::operationsBorder(), 1));
        p.drawRoundedRect(r, 16, 16);
        p.setFont(TilloraIcons::font(28));
        p.setPen(ThemeController::palette().icon);
        p.drawText(QRectF(r.left(), r.top() + 10, r.width(), 34), Qt::AlignCenter,
                   TilloraIcons::glyph(m_icon));
        p.setFont(wallet::pxFont(13, 600));
        p.setPen(OperationsThemeColors::operationsText());
        p.drawText(QRectF(r.left() + 4, r.top() + 48, r.width() - 8, 22), Qt::AlignCenter, text());
    }

private:
    QString m_icon;
};

// The single tile shown when there are no accounts.
class EmptyCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -6);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeController::palette().brandGradient.toLinearGradient(r));
        p.drawRoundedRect(r, 20, 20);
        p.setPen(Qt::white);
        p.setFont(wallet::pxFont(16, 600));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("No accounts"));
    }
};

// An absent field becomes an empty text, which the card tests for: an empty name is replaced by
// "Account" and an empty part is left out of the pill.
QString textOf(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QString() : payments::safeStr(value);
}

} // namespace

// ---- Card ---------------------------------------------------------------------------------

WalletBalanceCard::WalletBalanceCard(const QJsonObject &account,
                                     const wallet::Currencies &currencies, bool balanceShown,
                                     std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent)
    , m_shown(balanceShown)
    , m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("walletCard"));
    // All texts are worked out once, here. A new balance, rate or visibility therefore needs a new
    // card, which rebuildCards() makes.
    m_name = textOf(account.value(QStringLiteral("name")));
    if (m_name.isEmpty()) m_name = QStringLiteral("Account");
    QStringList pill;
    for (const char *key : {"code", "currency"}) {
        const QString part = textOf(account.value(QLatin1String(key)));
        if (!part.isEmpty()) pill << part;
    }
    // Code "1001" and currency "USD" give "1001  USD"; with one of them missing, the other stands
    // alone.
    m_pill = pill.join(QStringLiteral("  "));
    m_code = wallet::currencyOf(account).trimmed();
    m_masked = wallet::maskedNumber(account);
    m_texts = wallet::balanceTexts(account, currencies);
    setFixedHeight(kCardHeight);
    setCursor(Qt::ArrowCursor);
}

// The text as shown, masked or not. rebuildCards() compares these texts between the old and the
// new card, so hiding the balance fades just like a changed amount.
QString WalletBalanceCard::balanceText() const
{
    return m_shown ? m_texts.primary : QStringLiteral("******");
}

// Goes empty together with the hidden balance; the base value would otherwise give the amount
// away.
QString WalletBalanceCard::secondaryText() const
{
    return m_shown ? m_texts.secondary : QString();
}

// Shared by paintEvent() and mouseReleaseEvent(), so the part that reacts to a click moves with
// the drawing. On a card 400 px wide it is 364 px wide and runs from y = 92 to y = 148.
QRect WalletBalanceCard::balanceArea() const
{
    return QRect(18, 92, width() - 36, 56);
}

// Blends from the text of the card this one replaces. An equal text starts nothing, so a poll that
// brings the same balance causes no flicker.
void WalletBalanceCard::fadeFrom(const QString &previousText)
{
    if (previousText == balanceText()) return;
    m_fadeFrom = previousText;
    m_fade = 0;
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(kBalanceFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fade = value.toDouble();
        update();
    });
    // Without the old text paintEvent() goes back to drawing the amount once, at full strength.
    connect(fade, &QVariantAnimation::finished, this, [this] {
        m_fadeFrom.reset();
        m_fade = 1;
        update();
    });
    // The animation frees itself at the end. As a child of the card it also goes when the card is
    // replaced halfway through.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WalletBalanceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // On a height of 196 the card's body runs from y = 2 to 188 and its shadow, 5 px lower, to
    // 193, which still lies inside the widget.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -8);
    QColor shadow = ThemeController::palette().primary;
    shadow.setAlphaF(0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(r.translated(0, 5), 20, 20);
    p.setBrush(ThemeController::palette().brandGradient.toLinearGradient(r));
    p.drawRoundedRect(r, 20, 20);

    const QColor ink(Qt::white);
    QColor soft = ink;
    soft.setAlphaF(0.8);
    const int left = int(r.left()) + 16;
    const int right = int(r.right()) - 16;

    // Name and pill.
    QFont nameFont = wallet::pxFont(15, 700);
    QFont pillFont = wallet::pxFont(11, 600);
    const int pillWidth =
        m_pill.isEmpty() ? 0 : QFontMetrics(pillFont).horizontalAdvance(m_pill) + 16;
    // The name gets what the pill leaves. Of 364 px inside a 400 px card, a pill of 76 px and the
    // gap of 8 leave 280, and a longer name is cut with an ellipsis.
    const int nameWidth = right - left - pillWidth - (pillWidth ? 8 : 0);
    p.setFont(nameFont);
    p.setPen(ink);
    p.drawText(QRect(left, int(r.top()) + 14, nameWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, nameWidth));
    if (pillWidth) {
        const QRectF pill(right - pillWidth, r.top() + 14, pillWidth, 22);
        QColor fill(Qt::white);
        fill.setAlphaF(0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(pill, 11, 11);
        p.setPen(ink);
        p.setFont(pillFont);
        p.drawText(pill, Qt::AlignCenter, m_pill);
    }

    // Chip and wallet mark.
    const QRectF chip(left, r.top() + 46, 40, 30);
    QLinearGradient gold(chip.topLeft(), chip.bottomRight());
    gold.setColorAt(0, wallet_palette::chipGoldLight());
    gold.setColorAt(1, wallet_palette::chipGoldDeep());
    p.setPen(QPen(wallet_palette::chipEdge(), 1));
    p.setBrush(gold);
    p.drawRoundedRect(chip, 6, 6);
    p.drawLine(QPointF(chip.left() + 13, chip.top()), QPointF(chip.left() + 13, chip.bottom()));
    p.drawLine(QPointF(chip.right() - 13, chip.top()), QPointF(chip.right() - 13, chip.bottom()));
    p.drawLine(QPointF(chip.left(), chip.center().y()), QPointF(chip.right(), chip.center().y()));
    const QRectF mark(right - 34, r.top() + 44, 34, 34);
    QColor markFill(Qt::white);
    markFill.setAlphaF(0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(markFill);
    p.drawEllipse(mark);
    p.setPen(ink);
    p.setFont(TilloraIcons::font(20));
    p.drawText(mark, Qt::AlignCenter,
               TilloraIcons::glyph(QStringLiteral("account_balance_wallet")));

    // Balance.
    const QRect area = balanceArea();
    p.setFont(wallet::pxFont(12, 500));
    p.setPen(soft);
    p.drawText(QRect(area.left(), area.top(), 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Balance"));
    p.setFont(TilloraIcons::font(15));
    p.drawText(QRect(area.left() + 52, area.top(), 18, 16), Qt::AlignCenter,
               TilloraIcons::glyph(m_shown ? QStringLiteral("visibility")
                                           : QStringLiteral("visibility_off")));
    const QFont big = wallet::pxFont(24, 700);
    p.setFont(big);
    p.setPen(ink);
    const QString amount = balanceText();
    const int amountWidth = QFontMetrics(big).horizontalAdvance(amount);
    const QRect amountRect(area.left(), area.top() + 18, area.width(), 34);
    // Old and new text share one rectangle: at m_fade = 0.25 the old one is drawn at 75 % and the
    // new one at 25 %.
    if (m_fadeFrom) {
        p.setOpacity(1 - m_fade);
        p.drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, *m_fadeFrom);
        p.setOpacity(m_fade);
    }
    p.drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, amount);
    // The painter keeps its opacity, so without this reset the code and the number below would
    // fade too.
    p.setOpacity(1);
    if (!m_code.isEmpty()) {
        p.setFont(wallet::pxFont(13, 600));
        p.setPen(soft);
        // Placed from the width of the new amount, so the code stands at its final position from
        // the start of a fade.
        p.drawText(QRect(area.left() + amountWidth + 8, area.top() + 26, 80, 22),
                   Qt::AlignLeft | Qt::AlignVCenter, m_code);
    }

    // Number and the balance in the base currency.
    p.setFont(wallet::pxFont(13, 500));
    p.setPen(soft);
    const QRect bottom(left, int(r.bottom()) - 30, right - left, 20);
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, m_masked);
    if (!secondaryText().isEmpty()) {
        p.setPen(ink);
        p.setFont(wallet::pxFont(13, 700));
        p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, secondaryText());
    }
}

void WalletBalanceCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The callback may lead to rebuildCards(), which takes this very card out of the row. The card
    // is freed with deleteLater(), so the base class call below still has a living object.
    if (balanceArea().contains(event->position().toPoint()) && m_onToggle) m_onToggle();
    QWidget::mouseReleaseEvent(event);
}

// ---- Tab ----------------------------------------------------------------------------------

WalletHomeTab::WalletHomeTab(WalletClock &clock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("walletHomeTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    const TilloraListStates states =
        tilloraListStates(this, QString(), QStringLiteral("Could not load the wallet"),
                          QStringLiteral("walletHome"), [self] {
                              if (self) self->bootstrap();
                          });
    m_stack = states.stack;
    outer->addWidget(m_stack);
    m_loadingView = states.loading;
    m_errorView = states.failure;

    m_content = new QScrollArea;
    m_content->setObjectName(QStringLiteral("walletHomeContent"));
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    m_carousel = new QScrollArea(inner);
    m_carousel->setObjectName(QStringLiteral("walletCards"));
    m_carousel->setFrameShape(QFrame::NoFrame);
    // The holder keeps the size rebuildCards() gives it. A resizable one would be fitted to the
    // view, and the row would lose the length it scrolls over.
    m_carousel->setWidgetResizable(false);
    m_carousel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_carousel->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_carousel->setFixedHeight(kCardHeight + 14);
    m_carousel->viewport()->setAutoFillBackground(false);
    m_cardsHolder = new QWidget;
    m_cardsHolder->setAutoFillBackground(false);
    m_cardsRow = new QHBoxLayout(m_cardsHolder);
    m_cardsRow->setContentsMargins(0, 0, 0, 0);
    m_cardsRow->setSpacing(12);
    m_carousel->setWidget(m_cardsHolder);
    // eventFilter() takes Resize from the scroll area and Wheel from its viewport, so both need
    // the filter.
    m_carousel->installEventFilter(this);
    m_carousel->viewport()->installEventFilter(this);
    // The row's length changes with the window and the accounts: the card shown stays at the left.
    connect(m_carousel->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // A running slide heads for a position worked out for the old range and would move the row
        // away again.
        if (m_cardSlide) m_cardSlide->stop();
        m_cardIndex = qBound(0, m_cardIndex, lastCard());
        QScrollBar *bar = m_carousel->horizontalScrollBar();
        bar->setValue(qMin(cardOffset(m_cardIndex), bar->maximum()));
    });
    connect(m_carousel->horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        // After a drag the row settles on the nearest card. With a step of 380, a bar at 500 gives
        // (500 + 190) / 380 = 1 and a bar at 600 gives 2.
        const int step = cardWidth() + m_cardsRow->spacing();
        showCard(step > 0 ? (m_carousel->horizontalScrollBar()->value() + step / 2) / step : 0);
    });
    column->addWidget(m_carousel);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    // Label, icon and the transaction type handed to openMoneyAction(). The label also becomes
    // part of the tile's object name.
    const QList<std::tuple<QString, QString, QString>> kinds{
        {QStringLiteral("Deposit"), QStringLiteral("savings"), QStringLiteral("RECEIPT")},
        {QStringLiteral("Withdraw"), QStringLiteral("wallet"), QStringLiteral("PAYMENT")},
        {QStringLiteral("Transfer"), QStringLiteral("sync_alt"), QStringLiteral("TRANSFER")}};
    for (const auto &[label, icon, type] : kinds) {
        auto *tile = new ActionTile(label, icon, inner);
        tile->setObjectName(QStringLiteral("walletAction") + label);
        // A copy for the click handler: type refers into the local list, which is gone once the
        // constructor returns.
        const QString kind = type;
        connect(tile, &QAbstractButton::clicked, this, [self, kind] {
            if (self) self->openMoneyAction(kind);
        });
        actions->addWidget(tile, 1);
    }
    column->addLayout(actions);

    auto *header = new QHBoxLayout;
    header->addWidget(
        wallet::label(QStringLiteral("Transaction History"), 16, 700, module_kit::text, inner));
    header->addStretch(1);
    auto *seeAll = new TilloraButton(
        QStringLiteral("See all"),
        [self] {
            if (self) self->bootstrap();
        },
        TilloraButtonVariant::ghost);
    seeAll->setObjectName(QStringLiteral("walletSeeAll"));
    seeAll->setButtonHeight(32);
    header->addWidget(seeAll);
    column->addLayout(header);

    m_history = new WalletRowsModel(WalletRowsModel::Kind::Named, this);
    m_historyView = makeWalletRowsView(m_history, new WalletRowDelegate(), inner);
    m_historyView->setObjectName(QStringLiteral("walletHistory"));
    // The history does not scroll by itself: render() gives it the height of its rows, and the
    // page around it scrolls.
    m_historyView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_historyView);
    column->addStretch(1);
    m_content->setWidget(inner);
    m_stack->addWidget(m_content);

    clock.every(this, kPollMs, [self] {
        if (self) self->refreshLive();
    });
    // Only now do all the widgets exist that render() and a finished load work on. bootstrap()
    // renders again at its start and then waits for the server.
    render();
    bootstrap();
}

// Direct children only, which is why rebuildCards() takes old cards off the holder at once: cards
// still waiting to be freed are not found here. The tile for no accounts is of another class and
// is not included.
QList<WalletBalanceCard *> WalletHomeTab::cards() const
{
    return m_cardsHolder->findChildren<WalletBalanceCard *>(Qt::FindDirectChildrenOnly);
}

// One flag serves all cards, so a click on any of them hides or shows every balance. Nothing is
// asked from the server.
void WalletHomeTab::toggleBalance()
{
    m_balanceShown = !m_balanceShown;
    rebuildCards();
}

// Loads everything from the start with the lists emptied. Failing to read the currencies or the
// rate does not stop it; only the accounts or the transactions can bring up the failure page.
// After each wait it leaves if the tab is gone or a newer load has begun.
QCoro::Task<> WalletHomeTab::bootstrap()
{
    QPointer self(this);
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.clear();
    m_accounts.clear();
    m_transactions.clear();
    render();

    // The business's base currency and the one the latest rate converts it into.
    if (!m_currenciesRead) {
        // The settings are read until it succeeds once. After a failure m_currenciesRead stays
        // false, so the next bootstrap() asks again.
        try {
            QCoro::Task<TilloraBusinessCurrencySettings> call =
                TilloraCurrencies::businessSettings();
            const TilloraBusinessCurrencySettings settings = co_await std::move(call);
            if (!self || !m_loads.isCurrent(ticket)) co_return;
            m_currencies = wallet::Currencies::fromSettings(settings);
            m_currenciesRead = true;
        } catch (...) {
            if (!self || !m_loads.isCurrent(ticket)) co_return;
            // The defaults fill in only when no base is known yet; values from an earlier attempt
            // stay.
            if (m_currencies.base.isEmpty())
                m_currencies =
                    wallet::Currencies::fromSettings(TilloraBusinessCurrencySettings::defaults());
        }
    }
    // The old rate goes before the new one is asked for. If that request fails, the cards leave
    // out the base value and do not show one from an outdated rate.
    m_currencies.rate.reset();
    // With a single currency there is nothing to convert, so no request is made.
    if (!m_currencies.conversion.isEmpty()) {
        try {
            QCoro::Task<HttpResponse> call =
                m_api.latestFx(m_currencies.base, m_currencies.conversion);
            const HttpResponse reply = co_await std::move(call);
            if (!self || !m_loads.isCurrent(ticket)) co_return;
            const auto rate =
                payments::amountOf(payments::readObject(reply).value(QStringLiteral("rate")));
            // Zero, negative or unreadable rates are left out, so the division in
            // wallet::balanceTexts() does not meet them.
            if (rate && rate->isPositive()) m_currencies.rate = rate;
        } catch (...) {
            if (!self || !m_loads.isCurrent(ticket)) co_return;
        }
    }

    try {
        // The accounts come first and the transactions only after their reply. If either request
        // fails, m_error is set and render() shows the failure page, even if the accounts were
        // already read.
        QCoro::Task<HttpResponse> accounts = m_api.listAccounts();
        const HttpResponse accountsReply = co_await std::move(accounts);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_accounts.append(payments::readListPage(accountsReply).rows);
        QCoro::Task<HttpResponse> rows = m_api.listTransactions();
        const HttpResponse rowsReply = co_await std::move(rows);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_transactions.append(payments::readListPage(rowsReply).rows);
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = wallet::failureText(std::current_exception());
    }
    // Cleared before render(), which would otherwise keep showing the loading page.
    m_loading = false;
    render();
}

// Reads accounts and transactions again while the old ones stay on screen. Currencies and rate are
// left as bootstrap() set them. A failure is dropped without a message, and the next tick tries
// again.
QCoro::Task<> WalletHomeTab::refreshLive()
{
    if (m_loading || m_refreshing) co_return;
    QPointer self(this);
    // A full load started meanwhile takes a newer ticket: this poll's rows are then dropped.
    const int ticket = m_loads.next();
    m_refreshing = true;
    try {
        QCoro::Task<HttpResponse> accounts = m_api.listAccounts();
        const HttpResponse accountsReply = co_await std::move(accounts);
        // The ticket is not tested yet: leaving here with a stale one would keep m_refreshing set,
        // and no later refresh would run.
        if (!self) co_return;
        const QList<QJsonObject> accountRows = payments::readListPage(accountsReply).rows;
        QCoro::Task<HttpResponse> rows = m_api.listTransactions();
        const HttpResponse rowsReply = co_await std::move(rows);
        if (!self) co_return;
        const QList<QJsonObject> txnRows = payments::readListPage(rowsReply).rows;
        // Both replies are held in locals until this point, so the two lists change together. If
        // the second request fails, neither does.
        if (m_loads.isCurrent(ticket)) {
            m_accounts = accountRows;
            m_transactions = txnRows;
            // A passing failure of the first load gives way to the rows.
            m_error.clear();
            render();
        }
    } catch (...) {
        if (!self) co_return;
    }
    m_refreshing = false;
}

// Opens the money dialog for one transaction type and waits until it closes. Only an accepted
// dialog leads to a refresh, and that refresh returns at once if a load or a poll is already
// running.
QCoro::Task<> WalletHomeTab::openMoneyAction(QString type)
{
    QPointer self(this);
    auto *dialog = new WalletMoneyDialog(this, type, m_accounts, m_api, m_currencies);
    // Remembered so that render() can hand accounts read in the meantime to the open dialog.
    m_dialog = dialog;
    QCoro::Task<int> closing = awaitDialog(dialog);
    const int result = co_await std::move(closing);
    if (!self || result != QDialog::Accepted) co_return;
    QCoro::Task<> refresh = refreshLive();
    co_await std::move(refresh);
}

void WalletHomeTab::rebuildCards()
{
    // What each account's card shows now, so a changed balance text fades into the new one.
    QHash<QString, QString> shownBefore;
    for (WalletBalanceCard *card : cards())
        shownBefore.insert(card->property("walletAccountKey").toString(), card->balanceText());
    // takeAt() hands over the layout item but does not free its widget, so the two are released
    // separately.
    while (QLayoutItem *item = m_cardsRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The card may be the one whose click got us here: gone from the row now, freed later.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const int width = cardWidth();
    QPointer self(this);
    if (m_accounts.isEmpty()) {
        auto *empty = new EmptyCard(m_cardsHolder);
        empty->setObjectName(QStringLiteral("walletNoAccounts"));
        empty->setFixedSize(width, kCardHeight);
        m_cardsRow->addWidget(empty);
    }
    for (const QJsonObject &account : m_accounts) {
        auto *card = new WalletBalanceCard(
            account, m_currencies, m_balanceShown,
            [self] {
                if (self) self->toggleBalance();
            },
            m_cardsHolder);
        card->setFixedWidth(width);
        // The id in compact JSON, so that any kind of id makes a key: the number 5 gives [5] and
        // the text "5" gives ["5"], which stay distinct. It is wrapped in an array because a JSON
        // document needs an array or object at the top.
        const QString key =
            QString::fromUtf8(QJsonDocument(QJsonArray{account.value(QStringLiteral("id"))})
                                  .toJson(QJsonDocument::Compact));
        card->setProperty("walletAccountKey", key);
        // An account without an earlier card appears at once, with no fade.
        if (const auto before = shownBefore.constFind(key); before != shownBefore.cend())
            card->fadeFrom(*before);
        m_cardsRow->addWidget(card);
    }
    // At least 1, since the tile for no accounts takes a place as well.
    const int count = qMax(1, int(m_accounts.size()));
    // Sized by hand because the scroll area does not do it: three cards of 368 px with gaps of 12
    // make 3 * 368 + 2 * 12 = 1128. The scroll bar gets its range from this width.
    m_cardsHolder->resize(count * width + (count - 1) * m_cardsRow->spacing(), kCardHeight);
    // The pager keeps its card across redraws (and its place when the width changes).
    if (m_cardSlide) m_cardSlide->stop();
    m_cardIndex = qBound(0, m_cardIndex, lastCard());
    QScrollBar *bar = m_carousel->horizontalScrollBar();
    bar->setValue(qMin(cardOffset(m_cardIndex), bar->maximum()));
}

// Where the card's left edge lies in the row. With cards of 368 px and gaps of 12, card 2 starts
// at 760.
int WalletHomeTab::cardOffset(int index) const
{
    return index * (cardWidth() + m_cardsRow->spacing());
}

int WalletHomeTab::lastCard() const
{
    // The first card that brings the row to its end: the ones after it cannot stand at the left.
    const int maximum = m_carousel->horizontalScrollBar()->maximum();
    // With 3 cards of 400 px, gaps of 12 and a view of 1000 px, the row is 1224 long and the bar
    // ends at 224. Card 1 starts at 412, beyond that end, so 1 is the answer. With no accounts, or
    // just one, it is 0.
    const int last = qMax(0, int(m_accounts.size()) - 1);
    for (int i = 0; i < last; ++i)
        if (cardOffset(i) >= maximum) return i;
    return last;
}

void WalletHomeTab::showCard(int index)
{
    // An index outside the row is pulled back to its ends, so a swipe past the last card stays
    // there.
    m_cardIndex = qBound(0, index, lastCard());
    QScrollBar *bar = m_carousel->horizontalScrollBar();
    // The last card may start beyond the end of the bar; the target is then the end itself.
    const int target = qMin(cardOffset(m_cardIndex), bar->maximum());
    // Stopped before the comparison below: a slide still running would otherwise carry the row
    // past a target it has just reached.
    if (m_cardSlide) m_cardSlide->stop();
    if (bar->value() == target) return;
    auto *slide = new QVariantAnimation(this);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(bar->value());
    slide->setEndValue(target);
    // The bar is the context of the connection, so no value is set on it after it is gone.
    connect(slide, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant &value) { bar->setValue(value.toInt()); });
    m_cardSlide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// A carousel 300 px wide gives cards of 276. At 200 px the lower limit of 220 applies, and from
// about 435 px the upper one of 400.
int WalletHomeTab::cardWidth() const
{
    // Each card takes most of the row so the next one peeks in.
    return qBound(220, int(m_carousel->width() * 0.92), kCardMaxWidth);
}

bool WalletHomeTab::eventFilter(QObject *watched, QEvent *event)
{
    // A sideways swipe moves one card: once per touch-pad gesture, once per step of a wheel.
    if (event->type() == QEvent::Wheel && watched == m_carousel->viewport()) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta =
            wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        // The start or end of a touch-pad gesture frees the next swipe. The flag is reset before
        // the direction is looked at, so a vertical gesture resets it too.
        if (wheel->phase() == Qt::ScrollBegin || wheel->phase() == Qt::ScrollEnd)
            m_swipeUsed = false;
        if (qAbs(delta.x()) <= qAbs(delta.y())) return false; // the page scrolls on
        const bool gesture =
            wheel->phase() == Qt::ScrollUpdate || wheel->phase() == Qt::ScrollMomentum;
        // A movement to the left (negative x) goes to the next card. A gesture that sends -12, -30
        // and -8 moves one card: the first step sets m_swipeUsed and the others are only
        // swallowed. A wheel without phases moves one card per event.
        if (!gesture || !m_swipeUsed) showCard(m_cardIndex + (delta.x() < 0 ? 1 : -1));
        if (gesture) m_swipeUsed = true;
        // Consumed, so the scroll area does not move the row a second time by itself.
        return true;
    }
    // The card width follows the carousel's width, so a resize needs new cards. While loading or
    // after a failure the content page is not shown, and the next successful render() builds them.
    if (watched == m_carousel && event->type() == QEvent::Resize && !m_loading && m_error.isEmpty())
        rebuildCards();
    return QWidget::eventFilter(watched, event);
}

// Brings the widgets in line with the members. Loading goes before an error and an error before
// the content, so the cards and the history are rebuilt only when there are rows to show or a
// clean empty result.
void WalletHomeTab::render()
{
    if (m_dialog) m_dialog->setAccounts(m_accounts);
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingView);
    } else if (!m_error.isEmpty()) {
        m_errorView->setMessage(m_error);
        m_stack->setCurrentWidget(m_errorView);
    } else {
        rebuildCards();
        m_history->setAccounts(m_accounts);
        // mid() simply gives fewer rows when there are not enough.
        m_history->setRows(m_transactions.mid(0, kHistoryRows));
        // Follows the number of rows, since the history has no scroll bar and rows beyond its
        // height could not be reached.
        m_historyView->setFixedHeight(int(m_history->rowCount()) * WalletRowDelegate::kRowHeight +
                                      2);
        m_stack->setCurrentWidget(m_content);
    }
    // Sent for every page, loading and failure included. toggleBalance() and a resize call
    // rebuildCards() directly and do not send it.
    Q_EMIT rendered();
}

} // namespace mirvanto
