#pragma once

// The small control in module headers that chooses the display currency and switches the two
// money-display settings of the user's profile (compact money, automatic exchange). It shows the
// display currency's code; a click opens a menu with a header, the two switches and one entry per
// currency the business works with. It only changes settings: the display-currency holder and
// the user settings holder announce the change, and every currency display scope reloads.

#include "shared/data/tillora_currencies.h"
#include "shared/widgets/tillora_pressable_face.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraCurrencySelector : public TilloraPressableFace
{
    Q_OBJECT
public:
    static constexpr const char *kCompactMoneyValue = "__tillora_compact_money_display__";
    static constexpr const char *kAutoExchangeValue = "__tillora_auto_exchange_money_display__";

    // One entry of the menu as it would be built now.
    struct MenuEntry
    {
        QString value; // a currency code or one of the two reserved values
        QString title;
        QString subtitle; // empty: none
        bool enabled = true;
        bool selected = false; // the selected currency (check mark)
        bool switchOn = false; // the two switches
        bool busy = false;     // a save of that switch is running (spinner)
        int height = 54;
    };

    // `compact`: the narrow face; `width`: the widest the face may grow when not compact.
    explicit TilloraCurrencySelector(bool compact = false, qreal width = 98,
                                     QWidget *parent = nullptr);
    ~TilloraCurrencySelector() override;

    bool isReady() const { return m_ready; }
    QString selectedCode() const { return m_selected; }
    QStringList menuCodes() const { return m_menuCodes; }
    QString baseCode() const { return m_base; }
    bool isSwitchingAllowed() const { return m_switchingAllowed; }
    bool businessAllowsAutoExchange() const { return m_businessAllows; }
    bool compactMoney() const { return m_compactMoney; }
    bool autoExchange() const { return m_autoExchange; }
    bool isSavingCompactMoney() const { return m_savingCompact; }
    bool isSavingAutoExchange() const { return m_savingAutoExchange; }
    std::optional<QString> errorMessage() const { return m_error; }
    bool isLoading() const { return m_loading > 0; }

    QList<MenuEntry> menuEntries() const;
    // The open menu (object name "currencySelectorMenu"), or nullptr.
    QWidget *menu() const { return m_menu; }
    void openMenu();
    void closeMenu();

    // What choosing an entry does: a reserved value flips its switch, a code selects it.
    QCoro::Task<> choose(QString value);
    // Loads the business's currencies and the user's settings again.
    QCoro::Task<> reload();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool canActivate() const override { return m_ready; }
    void activateFace() override { openMenu(); }

private:
    QCoro::Task<> load();
    QCoro::Task<> selectCurrency(QString code);
    QCoro::Task<> setCompactMoneyDisplay(bool value);
    QCoro::Task<> setAutoExchangeMoneyDisplay(bool value);
    void handleGlobalCurrencyChanged();
    void handleUserSettingsChanged();
    void setReady(bool ready);
    void refreshFace();
    int targetFaceWidth() const;
    void refreshMenu();

    bool m_compact;
    qreal m_maxWidth;

    std::optional<QString> m_error;
    // Until the settings are read: the base the device last read, else none.
    QString m_base = TilloraCurrencies::cachedBaseCurrency();
    QString m_selected = m_base;
    QStringList m_menuCodes = m_base.isEmpty() ? QStringList() : QStringList{m_base};
    bool m_switchingAllowed = false;
    bool m_businessAllows = false;
    bool m_ready = false;
    bool m_compactMoney = false;
    bool m_autoExchange = false;
    bool m_savingCompact = false;
    bool m_savingAutoExchange = false;

    int m_loadTicket = 0;
    int m_loading = 0;
    int m_faceWidth = 0;
    QVariantAnimation m_widthAnimation;
    QPointer<QWidget> m_menu;
};

} // namespace mirvanto
