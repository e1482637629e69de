#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/accounting/accounting_ledger_service.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class TilloraLoadingPanel;

class TilloraButton;
class TilloraTextField;

// The "Chart of Accounts" section: every ledger account in one table with a count per type,
// a server search, the default chart on request, and the account dialog to add or edit one.
class ChartOfAccountsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTableMinWidth = 760;
    // An account name's full text shows after the pointer rests on it this long.
    static constexpr int kNameTipMs = 450;

    explicit ChartOfAccountsPage(QWidget *parent = nullptr);

    const QList<LedgerAccount> &accounts() const { return m_accounts; }
    bool isLoading() const { return m_loading; }
    bool isEnsuring() const { return m_ensuring; }
    std::optional<QString> error() const { return m_error; }
    // The loading panel's text: how much of a long chart has arrived.
    QString loadingText() const;
    // Accounts per type text.
    QHash<QString, int> typeCounts() const;
    TilloraTextField *searchField() const { return m_search; }

    QCoro::Task<> load();
    QCoro::Task<> ensureDefaults();
    QCoro::Task<> openAccountDialog(std::optional<LedgerAccount> account = std::nullopt);

    // The second line of an account's cell ("Parent: 1000 Cash | Tills"), empty when none.
    static QString accountSubline(const LedgerAccount &account);
    // "Posting", "System", "Header", "Header / System".
    static QString kindsText(const LedgerAccount &account);
    // The icon of an account type.
    static QString typeIcon(const QString &type);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *toolbar();
    QWidget *table();
    QWidget *emptyState();

    AccountingLedgerService m_service;
    QList<LedgerAccount> m_accounts;
    bool m_loading = true;
    int m_pagesRead = 0;
    int m_accountsRead = 0;
    QPointer<TilloraLoadingPanel> m_loadingPanel;
    bool m_ensuring = false;
    std::optional<QString> m_error;
    LoadSerial m_loads;
    TilloraTextField *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_toolbarHolder = nullptr;
    QVBoxLayout *m_body = nullptr;
    QPointer<QWidget> m_bodyContent;
    QPointer<QWidget> m_toolbar;
    bool m_wideToolbar = true;
};

} // namespace mirvanto
