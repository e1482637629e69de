/*
 * Pins down how TilloraMoneyAccounts reads loosely structured account JSON: currency, active flag,
 * sharing and branch, balance, account type, and the choice of accounts that can take an invoice
 * receipt. Qt Test runs each private slot and, where a slot of the same name ending in _data
 * exists, calls it first and repeats the test for each row. Rows carry raw JSON text, which is
 * parsed just before the call under test. The last two tests have no rows: one follows a single
 * account through conversion and filtering, the other passes no account at all.
 */
#include "shared/data/tillora_money_accounts.h"

#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;

namespace {

// Text that fails to parse, or whose root is not an object, gives an empty object rather than an
// error. A typo in a row's JSON therefore behaves like "{}" and can pass where the defaults are
// expected.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class MoneyAccountsTest : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void currencyCode_data();
    void currencyCode();
    void isActive_data();
    void isActive();
    void isSharedAndBranch_data();
    void isSharedAndBranch();
    void balance_data();
    void balance();
    void savingOrVault_data();
    void savingOrVault();
    void receiptAccounts();
    void noAccount();
};

void MoneyAccountsTest::currencyCode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    // A blank value does not end the search: "  " is passed over, then "slsh" is found under the
    // next key and upper-cased.
    QTest::newRow("blank skipped")
        << QByteArray(R"({"currency":"  ","currency_code":"slsh"})") << ""
        << "SLSH";
    // The word "null" as text counts as no value, so the result is empty and not "NULL".
    QTest::newRow("null text") << QByteArray(R"({"currency":"null"})") << ""
                               << "";
    QTest::newRow("nested") << QByteArray(R"({"account":{"bucket_currency":"usd"}})") << ""
                            << "USD";
    QTest::newRow("deeply nested")
        << QByteArray(R"({"bucket":{"money_account":{"ui_currency":"kes"}}})") << ""
        << "KES";
    // Both levels hold a usable code here, and the outer "eur" must beat the nested "usd".
    QTest::newRow("top level wins")
        << QByteArray(R"({"ui_currency":"eur","account":{"currency":"usd"}})") << ""
        << "EUR";
    QTest::newRow("number") << QByteArray(R"({"currency":840})") << ""
                            << "840";
    QTest::newRow("fallback") << QByteArray("{}") << "usd"
                              << "USD";
    QTest::newRow("no fallback") << QByteArray("{}") << ""
                                 << "";
}

void MoneyAccountsTest::currencyCode()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, fallback);
    QTEST(TilloraMoneyAccounts::currencyCode(obj(json), fallback), "expected");
}

void MoneyAccountsTest::isActive_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expected");
    // Absent, null and blank flags all mean active; an account is inactive only when the flag says
    // so.
    QTest::newRow("absent") << QByteArray("{}") << true;
    QTest::newRow("null") << QByteArray(R"({"is_active":null})") << true;
    QTest::newRow("Inactive") << QByteArray(R"({"is_active":"Inactive"})") << false;
    QTest::newRow("blank") << QByteArray(R"({"is_active":" "})") << true;
    QTest::newRow("zero") << QByteArray(R"({"is_active":0})") << false;
    QTest::newRow("no") << QByteArray(R"({"is_active":"NO"})") << false;
    QTest::newRow("false") << QByteArray(R"({"is_active":false})") << false;
    QTest::newRow("other text") << QByteArray(R"({"is_active":"open"})") << true;
}

void MoneyAccountsTest::isActive()
{
    QFETCH(QByteArray, json);
    QTEST(TilloraMoneyAccounts::isActive(obj(json)), "expected");
}

void MoneyAccountsTest::isSharedAndBranch_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<qint64>("branch"); // 0: none
    QTest::newRow("branch") << QByteArray(R"({"branch":4})") << false << qint64(4);
    QTest::newRow("nested branch text")
        << QByteArray(R"({"branch":{"id":"4"}})") << false << qint64(4);
    QTest::newRow("branch zero") << QByteArray(R"({"branch":0})") << true << qint64(0);
    QTest::newRow("none") << QByteArray("{}") << true << qint64(0);
    // The flag decides sharing even when a branch is set, yet the branch id 4 must still be
    // readable.
    QTest::newRow("marked shared")
        << QByteArray(R"({"is_shared":"Shared","branch":4})") << true << qint64(4);
    QTest::newRow("shared number") << QByteArray(R"({"is_shared":2})") << true << qint64(0);
    QTest::newRow("fraction truncated") << QByteArray(R"({"branch":3.9})") << false << qint64(3);
    QTest::newRow("branch_id text") << QByteArray(R"({"branch_id":" 7 "})") << false << qint64(7);
    QTest::newRow("not a number") << QByteArray(R"({"branch":"abc"})") << true << qint64(0);
    // A null under the first key lets the search go on to branchId, giving 5.
    QTest::newRow("null falls through")
        << QByteArray(R"({"branch":null,"branchId":5})") << false << qint64(5);
}

void MoneyAccountsTest::isSharedAndBranch()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, branch);
    QTEST(TilloraMoneyAccounts::isShared(obj(json)), "shared");
    // value_or(0) folds an empty result into 0, matching the column's convention for no branch.
    QCOMPARE(TilloraMoneyAccounts::branchId(obj(json)).value_or(0), branch);
}

void MoneyAccountsTest::balance_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped text") << QByteArray(R"({"balance":"1,250.75"})") << "1250.75";
    QTest::newRow("amount") << QByteArray(R"({"amount":10})") << "10.00";
    QTest::newRow("null falls through") << QByteArray(R"({"balance":null,"amount":5})") << "5.00";
    // Unlike null, unreadable text ends the search: the result is 0.00 and the amount of 5 is not
    // used.
    QTest::newRow("unreadable") << QByteArray(R"({"balance":"n/a","amount":5})") << "0.00";
    QTest::newRow("missing") << QByteArray("{}") << "0.00";
    QTest::newRow("available") << QByteArray(R"({"available_balance":"-3.5"})") << "-3.50";
    // Every digit of a large balance is kept.
    QTest::newRow("large exact") << QByteArray(R"({"balance":"12,345,678,901,234.57"})")
                                 << "12345678901234.57";
}

void MoneyAccountsTest::balance()
{
    QFETCH(QByteArray, json);
    // Comparing fixed-point text checks every digit and the padding, so 10 must come out as
    // "10.00".
    QTEST(TilloraMoneyAccounts::balance(obj(json)).fixed(2), "expected");
}

void MoneyAccountsTest::savingOrVault_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Saving Account") << "Saving Account" << true;
    QTest::newRow("savings-account") << "savings-account" << true;
    QTest::newRow("safe vault") << " safe  vault " << true;
    QTest::newRow("VAULT") << "VAULT" << true;
    QTest::newRow("CASH") << "CASH" << false;
    // "Safe" alone is not enough to match; compare the "safe vault" row.
    QTest::newRow("SAFE_DEPOSIT") << "SAFE_DEPOSIT" << false;
}

void MoneyAccountsTest::savingOrVault()
{
    QFETCH(QString, type);
    QJsonObject account;
    account.insert(QStringLiteral("account_type"), type);
    QTEST(TilloraMoneyAccounts::isSavingOrVault(account), "expected");
}

void MoneyAccountsTest::receiptAccounts()
{
    // Baseline account that passes the filter. The variants below are copies, so changing one
    // leaves this object intact.
    const QJsonObject drawer =
        obj(R"({"id":9,"name":"","currency":"usd","branch":2,"type":"CASH","note":"kept"})");
    QVERIFY(TilloraMoneyAccounts::isInvoiceReceiptSelectable(drawer));
    const QJsonObject bucket = TilloraMoneyAccounts::paymentBucketFromAccount(drawer);
    QCOMPARE(bucket.value(u"id").toInt(), 9);
    QCOMPARE(bucket.value(u"account").toInt(), 9);
    // The empty name is replaced by a label built from the id.
    QCOMPARE(bucket.value(u"name").toString(), u"Account #9"_qs);
    for (const char *key : {"currency", "currency_kind", "bucket_currency"})
        QCOMPARE(bucket.value(QLatin1String(key)).toString(), u"USD"_qs);
    // Comparing QJsonValue objects checks the type too, so the text "true" would fail.
    QCOMPARE(bucket.value(u"is_active"), QJsonValue(true));
    QCOMPARE(bucket.value(u"is_shared"), QJsonValue(false));
    QCOMPARE(bucket.value(u"note").toString(), u"kept"_qs);

    // Each of the next four variants breaks one condition, so each must be dropped for its own
    // reason.
    QJsonObject noBranch = drawer;
    noBranch.remove(u"branch"_qs);
    QJsonObject inactive = drawer;
    inactive.insert(u"is_active"_qs, false);
    QJsonObject vault = drawer;
    vault.insert(u"type"_qs, u"VAULT"_qs);
    QJsonObject noCurrency = drawer;
    noCurrency.remove(u"currency"_qs);
    QJsonObject named = drawer;
    named.insert(u"id"_qs, 10);
    named.insert(u"name"_qs, u"  Till 2 "_qs);

    // Of seven entries, the four broken variants and the bare number 5 are dropped. The two left
    // keep their input order, named before drawer.
    const QJsonArray accounts{noBranch, inactive, vault, noCurrency, named, QJsonValue(5), drawer};
    const QList<QJsonObject> receipt =
        TilloraMoneyAccounts::invoiceReceiptAccountsFromAccounts(accounts);
    QCOMPARE(receipt.size(), 2);
    QCOMPARE(receipt[0].value(u"name").toString(), u"Till 2"_qs);
    QCOMPARE(receipt[1].value(u"id").toInt(), 9);
}

void MoneyAccountsTest::noAccount()
{
    QCOMPARE(TilloraMoneyAccounts::currencyCode(std::nullopt, u"kes"_qs), u"KES"_qs);
    // No account differs from an empty one: "{}" is active and shared, while nullopt is neither.
    QVERIFY(!TilloraMoneyAccounts::isActive(std::nullopt));
    QVERIFY(!TilloraMoneyAccounts::isShared(std::nullopt));
    QCOMPARE(TilloraMoneyAccounts::balance(std::nullopt).fixed(2), u"0.00"_qs);
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition.
MIRVANTO_TEST_MAIN(MoneyAccountsTest)
#include "tst_currency_accounts.moc"
