#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/editor/sale_editor_loader.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "sales/sales_test_support.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QJsonObject bucket(qint64 id, const QString &currency, const QJsonValue &active = QJsonValue())
{
    QJsonObject b{{"id", id},
                  {"account", id},
                  {"name", currency + " till"},
                  {"currency", currency},
                  {"bucket_currency", currency}};
    if (!active.isNull()) b.insert("is_active", active);
    return b;
}

// An account row of a branch as the server lists it (before the invoice-receipt filter).
QJsonObject account(qint64 id, const QString &currency, bool active = true)
{
    return QJsonObject{
        {"id", id},    {"name", currency + " till"}, {"currency", currency}, {"is_active", active},
        {"branch", 1}, {"account_type", "CASH"}};
}

std::optional<qint64> idOf(const std::optional<QJsonObject> &b)
{
    if (!b) return std::nullopt;
    return b->value("id").toInteger();
}

} // namespace

class TestSaleEditorBuckets : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        resetSales(m_server.url());
    }
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
    }

private Q_SLOTS:
    void activeRows_data()
    {
        QTest::addColumn<QJsonValue>("isActive");
        QTest::addColumn<bool>("kept");
        QTest::newRow("absent") << QJsonValue() << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow(" Yes ") << QJsonValue(" Yes ") << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("no") << QJsonValue("no") << false;
        QTest::newRow("off") << QJsonValue("off") << false;
    }
    void activeRows()
    {
        QFETCH(QJsonValue, isActive);
        const auto rows = SaleEditorPaymentBuckets::activeBuckets({bucket(1, "USD", isActive)});
        QTEST(rows.size() == 1, "kept");
    }

    // The default: the settings receipt account, else the one already chosen, else one in the
    // invoice currency, else the first.
    void defaultAccount()
    {
        SaleEditorPaymentBuckets p;
        p.apply({bucket(1, "USD"), bucket(2, "SLSH")}, "SLSH", "USD");
        QCOMPARE(idOf(p.defaultBucket), std::optional<qint64>(2));
        p.apply({bucket(1, "USD"), bucket(3, "USD")}, "USD", "USD");
        QCOMPARE(idOf(p.defaultBucket), std::optional<qint64>(2)); // kept though gone

        // A receipt account no bucket has leaves the default; a later list that holds it wins.
        p.applySettingsReceiptAccount(
            QJsonObject{{"default_sales_receipt_account", QJsonObject{{"id", "9"}}}});
        QCOMPARE(p.settingsReceiptAccountId, std::optional<qint64>(9));
        QCOMPARE(idOf(p.defaultBucket), std::optional<qint64>(2));
        p.apply({bucket(1, "USD"), bucket(9, "SOS")}, "USD", "USD");
        QCOMPARE(idOf(p.defaultBucket), std::optional<qint64>(9));

        // No active account: the list empties, the default stays.
        p.apply({bucket(1, "USD", false)}, "USD", "USD");
        QVERIFY(p.buckets.isEmpty());
        QCOMPARE(idOf(p.defaultBucket), std::optional<qint64>(9));

        SaleEditorPaymentBuckets fresh;
        fresh.apply({bucket(1, "USD"), bucket(2, "SLSH")}, "SOS", "USD");
        QCOMPARE(idOf(fresh.defaultBucket), std::optional<qint64>(1));
        QCOMPARE(fresh.defaultPaymentBucket("slsh", "USD").has_value(), true);
        QCOMPARE(SaleEditorPaymentBuckets::bucketCurrency(std::nullopt, "USD"), QString("USD"));
    }

    // A bucket names its currency under any of four keys, read in this order; none gives the
    // base currency. A cached bucket that names it only as its kind is no base-currency account.
    void bucketCurrencyKeys_data()
    {
        QTest::addColumn<QJsonObject>("bucket");
        QTest::addColumn<QString>("currency");
        QTest::newRow("currency") << QJsonObject{{"id", 1}, {"currency", "sos"}} << "SOS";
        QTest::newRow("kind only") << QJsonObject{{"id", 1}, {"currency_kind", "SOS"}} << "SOS";
        QTest::newRow("account currency")
            << QJsonObject{{"id", 1}, {"account_currency", " slsh "}} << "SLSH";
        QTest::newRow("bucket currency")
            << QJsonObject{{"id", 1}, {"bucket_currency", "SOS"}} << "SOS";
        QTest::newRow("currency first")
            << QJsonObject{{"id", 1}, {"currency", "SOS"}, {"bucket_currency", "SLSH"}} << "SOS";
        QTest::newRow("none") << QJsonObject{{"id", 1}} << "KES";
        QTest::newRow("blank") << QJsonObject{{"id", 1}, {"currency", " "}} << "KES";
    }
    void bucketCurrencyKeys()
    {
        QFETCH(QJsonObject, bucket);
        QTEST(SaleEditorPaymentBuckets::bucketCurrency(bucket, "KES"), "currency");
    }

    // The server's list, else the offline cache; then the invoice's remembered account and
    // currency.
    void loadAndRestore()
    {
        SaleEditorState state;
        QPointer<SaleEditorState> guard(&state);
        state.currencies.applyBusinessSettings(
            {{"base_currency", "USD"}, {"enabled_currencies", QJsonArray{"USD", "SLSH"}}});
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{account(1, "USD"), account(2, "SLSH"),
                                                        account(3, "SOS", false)}}}));
        RowViewStore::setInvoiceDefault(12, 2, QStringLiteral("SLSH"));
        waitForTask(SaleEditorLoader::restoreInvoiceDefaultMoneyAccount(guard, 12));
        QCOMPARE(state.payments.buckets.size(), 2);
        QCOMPARE(idOf(state.payments.defaultBucket), std::optional<qint64>(2));
        QCOMPARE(state.currencies.uiCurrency, QStringLiteral("SLSH"));

        // A remembered account that is gone still lets its currency through, when enabled.
        RowViewStore::setInvoiceDefault(13, 77, QStringLiteral("slsh"));
        state.currencies.uiCurrency = QStringLiteral("USD");
        waitForTask(SaleEditorLoader::restoreInvoiceDefaultMoneyAccount(guard, 13));
        QCOMPARE(state.currencies.uiCurrency, QStringLiteral("SLSH"));
        RowViewStore::setInvoiceDefault(14, std::nullopt, QStringLiteral("ETB"));
        waitForTask(SaleEditorLoader::restoreInvoiceDefaultMoneyAccount(guard, 14));
        QCOMPARE(state.currencies.uiCurrency, QStringLiteral("USD")); // not enabled

        // The server failing falls back to the cached list (cached by the load above).
        SaleEditorState offline;
        m_server.on("GET", "payments/accounts/", FakeReply::json(500, "{}"));
        waitForTask(SaleEditorLoader::loadPaymentBuckets(QPointer(&offline)));
        QCOMPARE(offline.payments.buckets.size(), 2);
    }

private:
    FakeServer m_server;
};

MIRVANTO_TEST_MAIN(TestSaleEditorBuckets)
#include "tst_sale_editor_buckets.moc"
