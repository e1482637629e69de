// The editor's money on a shilling business with dollars enabled, against the demo backend: a
// payment from the dollar drawer that pays the balance as the server counts it, and a line moved
// to dollars and back that keeps its worth in shillings.

#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

constexpr int kSlow = 30000;

Decimal dec(const QJsonValue &v)
{
    return Decimal::fromJson(v, Decimal::Commas::Strip).value_or(Decimal::invalid());
}

struct Shown
{
    std::unique_ptr<SalesAccessScope> scope;
    SaleEditorScreen *screen = nullptr;
    SaleEditorState *state() const { return screen->state(); }
};

} // namespace

class TestSaleEditorKesMoney : public TestCase
{
    Q_OBJECT

public:
    // One backend and one sign-in for the whole case.
    TestSaleEditorKesMoney()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

    QJsonObject call(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        auto &client = ApiClient::client();
        if (verb == "GET") return waitForTask(client.get(path), kSlow).object();
        return waitForTask(client.post(path, body), kSlow).object();
    }

    // A draft of one shilling line, made on the server.
    qint64 draftOf(const QString &qty, const QString &price)
    {
        const qint64 id =
            call("POST", "sales/", QJsonObject{{"warehouse", 1}}).value("id").toInteger();
        call("POST", QStringLiteral("sales/%1/add_item/").arg(id),
             QJsonObject{{"line_type", "PRODUCT"},
                         {"product", 1},
                         {"qty", qty},
                         {"unit_currency", "KES"},
                         {"unit_price_usd", price}});
        return id;
    }

    Shown open(qint64 saleId)
    {
        Shown s;
        SaleEditorScreen::Params p;
        p.saleId = saleId;
        s.screen = new SaleEditorScreen(p);
        s.scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), s.screen);
        s.scope->resize(1500, 900);
        s.scope->show();
        waitFor(
            [&] {
                return s.state()->hasInvoice() && !s.state()->busy && !s.state()->rows.isEmpty() &&
                       !s.state()->payments.buckets.isEmpty();
            },
            kSlow);
        return s;
    }

    // The row of the dollar drawer in the account chooser.
    static std::optional<qsizetype> dollarDrawer(const SaleEditorState &state)
    {
        const auto &buckets = state.payments.buckets;
        for (qsizetype i = 0; i < buckets.size(); ++i)
            if (buckets[i].value("currency").toString() == QStringLiteral("USD")) return i;
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        AppTextStyles::ensureFontsLoaded();
        QString error;
        QVERIFY2(
            m_backend.start(&error, {QStringLiteral("--base-currency"), QStringLiteral("KES")}),
            qPrintable(error));
        resetSales(m_backend.url(), 1, kSlow);
        const auto login = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "owner"}, {"password", "demo-owner"}}));
        ApiClient::setAuthToken(login.object().value("access").toString());
    }

    void cleanupTestCase()
    {
        ApiClient::resetForTests();
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // "Full paid" from the dollar drawer on a 68.31 KES invoice fills the dollars that pay it
    // as the server counts them (0.5279, not 0.53 = 68.58 KES, which the limit refused); Done
    // writes them, and the approved invoice owes nothing on the server, as its summary said.
    void fullPaidInDollarsSettles()
    {
        const qint64 saleId = draftOf("1", "68.31");
        Shown s = open(saleId);
        const auto dollars = dollarDrawer(*s.state());
        QVERIFY(dollars);

        QString filled;
        QString summaryBalance;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (auto *d = qobject_cast<PaymentNoteEditorDialog *>(dialog)) {
                waitForTask(d->pickAccount(0));
                d->setFullPaid(true);
                filled = d->amountText(0);
                QTest::qWait(50);
                saveScreenshot(d, QStringLiteral("sale_editor_kes_dollar_full_paid"));
                d->finish(PaymentNoteEditorAction::primary);
            } else if (dialog->objectName() == QStringLiteral("saleEditorAccountChooser")) {
                click(findByName<QWidget>(dialog,
                                          QStringLiteral("saleEditorAccountRow_%1").arg(*dollars)));
            } else if (dialog->objectName() == QStringLiteral("saleEditorApproveSummary")) {
                summaryBalance = widgetText(
                    findByName<QWidget>(dialog, "approveSummaryValue_Balance after approve"));
                click(findByName<QWidget>(dialog, "approveSummaryApprove"));
            }
        });
        waitForTask(s.screen->openPaymentNotes(), kSlow);
        QCOMPARE(filled, QStringLiteral("0.5279"));
        // Kept on the server by Done.
        const QJsonObject paid = call("GET", QStringLiteral("sales/%1/").arg(saleId));
        QCOMPARE(paid.value("payment_lines").toArray().size(), 1);
        QCOMPARE(paid.value("payment_lines").toArray().at(0).toObject().value("amount_native"),
                 QJsonValue("0.5279"));
        QVERIFY(dec(paid.value("amount_due_usd")).isZero());

        waitForTask(s.screen->approval()->approve(), kSlow);
        QCOMPARE(summaryBalance, QStringLiteral("0.00KSh"));
        const QJsonObject approved = call("GET", QStringLiteral("sales/%1/").arg(saleId));
        QCOMPARE(approved.value("status").toString(), QStringLiteral("APPROVED"));
        QVERIFY2(dec(approved.value("amount_due_usd")).isZero(),
                 qPrintable(approved.value("amount_due_usd").toString()));
        QCOMPARE(approved.value("payment_lines").toArray().size(), 1);
    }

    // 10 x 105.57 KES moved to dollars is 10 x 0.815842 USD (not 0.82: 1,061.08 KES), worth
    // 1,055.70 KES on the screen and on the server; moved back it is 105.57 again. Approved in
    // dollars, the summary announces no balance that the server does not hold, and the header
    // works out the dollar total from the line the server sends without one.
    void lineMovedToDollarsKeepsItsWorth()
    {
        const qint64 saleId = draftOf("10", "105.57");
        Shown s = open(saleId);
        SaleEditorLineSaver *saver = s.screen->lineSaver();
        const quint64 key = s.state()->rows.first().key;
        const Decimal worth = *Decimal::parse(u"1055.70");
        const auto serverGrand = [&] {
            return dec(
                call("GET", QStringLiteral("sales/%1/").arg(saleId)).value("grand_total_usd"));
        };
        const auto shownWorth = [&] {
            return s.state()->lineUsdTotal(*s.state()->rowByKey(key)).rounded(2);
        };

        for (const QString &code : {QStringLiteral("USD"), QStringLiteral("KES")}) {
            QVERIFY(waitForTask(saver->changeRowCurrencyWithRate(key, code), kSlow));
            QVERIFY(waitForTask(saver->saveAll(false), kSlow));
            QCOMPARE(shownWorth(), worth);
            QCOMPARE(serverGrand(), worth);
        }
        QCOMPARE(s.state()->rowByKey(key)->usdText, QStringLiteral("105.57"));

        QVERIFY(waitForTask(saver->changeRowCurrencyWithRate(key, "USD"), kSlow));
        QVERIFY(waitForTask(saver->saveAll(false), kSlow));
        QString summaryBalance;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("saleEditorApproveSummary")) return;
            summaryBalance = widgetText(
                findByName<QWidget>(dialog, "approveSummaryValue_Balance after approve"));
            click(findByName<QWidget>(dialog, "approveSummaryApprove"));
        });
        waitForTask(s.screen->approval()->approve(), kSlow);
        const QJsonObject approved = call("GET", QStringLiteral("sales/%1/").arg(saleId));
        QCOMPARE(approved.value("status").toString(), QStringLiteral("APPROVED"));
        QCOMPARE(dec(approved.value("amount_due_usd")), worth);
        QCOMPARE(summaryBalance, QStringLiteral("1,055.70KSh"));
        QTRY_VERIFY(s.state()->isApprovedInvoice());
        QCOMPARE(s.state()->currencyTotal("USD").rounded(2), *Decimal::parse(u"8.16"));
    }
};

MIRVANTO_TEST_MAIN(TestSaleEditorKesMoney)
#include "tst_sale_editor_kes_money.moc"
