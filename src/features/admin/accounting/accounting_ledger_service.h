#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

#include <exception>
#include <optional>

namespace mirvanto {

// One account of the chart of accounts.
struct LedgerAccount
{
    qint64 id = 0;
    std::optional<qint64> parent;
    QString parentCode;
    QString parentName;
    QString code;
    QString name;
    QString accountType = QStringLiteral("ASSET");
    QString normalBalance = QStringLiteral("DEBIT");
    QString description;
    bool isPosting = true;
    bool isSystem = false;
    bool isActive = true;

    static LedgerAccount fromJson(const QJsonObject &json);

    // The five account types in their order.
    static const QStringList &accountTypes();
    // "Asset", "Liability", ...; any other text as it is.
    static QString typeLabel(const QString &type);
    // "DEBIT" for assets and expenses, "CREDIT" for everything else.
    static QString defaultNormalBalance(const QString &type);
    // "Debit", "Credit"; any other text as it is.
    static QString normalBalanceLabel(const QString &code);
};

// The chart-of-accounts client: every account (all pages, sorted by code), create, update and
// the server's default chart. Failures reach the caller as they are; ledgerErrorMessage words
// them.
class AccountingLedgerService
{
public:
    AccountingLedgerService();

    // Told after each page of a listing: the pages and the accounts read so far.
    using ListProgress = std::function<void(int pages, int accounts)>;

    // Every page of "ledger/accounts/", sorted by code. However many pages there are, the
    // listing ends by listDeadlineMs(): a chart still not read whole by then fails with a
    // text that says how far it got, never a cut list shown as the whole. A reply that holds
    // no list of accounts fails too.
    QCoro::Task<QList<LedgerAccount>> list(QString q = {}, ListProgress progress = {}) const;
    QCoro::Task<LedgerAccount> create(QJsonObject body) const;
    QCoro::Task<LedgerAccount> update(qint64 id, QJsonObject body) const;
    QCoro::Task<QList<LedgerAccount>> ensureDefaults() const;

    static int listDeadlineMs();
    static void setListDeadlineMsForTests(int ms);
    // The body of a create or an update, keys in the server's order, as JSON text.
    static QByteArray bodyText(const QJsonObject &body);
};

// One line of text for a failure of the ledger calls: the server's "detail", else its first
// field with a value ("code: This code exists."), else the body's text, else the failure's own
// message, else "Request failed.".
QString ledgerErrorMessage(std::exception_ptr error);

} // namespace mirvanto
