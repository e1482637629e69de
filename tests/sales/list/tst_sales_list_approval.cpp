// The invoice approval dialog: its base-currency figures, approval, refusal, and an approval
// whose answer does not come in time (outcome unknown: the status is reloaded).

#include "features/admin/sales/list/approve_invoice_detail.h"
#include "features/admin/sales/list/approve_invoice_dialog.h"
#include "sales/list/sales_list_test_support.h"
#include "support/appearance.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Made so that derived values show: the empty issue_date leaves created_at to give the date, there
// is no invoice number, and the paid amount of a DRAFT is 50 + 10 = 60.
QJsonObject sale(const QString &status = QStringLiteral("DRAFT"))
{
    return QJsonObject{{"id", 15},
                       {"status", status},
                       {"customer_name", "Amina Hassan"},
                       {"currency", "USD"},
                       {"issue_date", ""},
                       {"created_at", "2024-05-01T09:30:00Z"},
                       {"grand_total", "100"},
                       {"amount_paid_usd", "50"},
                       {"draft_amount_paid_usd", "10"}};
}

} // namespace

// Covers ApproveInvoiceDetail, which works out the figures from a sale's JSON, with plain data,
// and ApproveInvoiceDialog against the fake server. The dialog tests serve sale 15, open the
// dialog over the harness's context and wait for it to load before they act on it.
class TestSalesListApproval : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        startServer(m_server);
        // The limit is set on the class and not on a dialog, so it would carry over from one test
        // to the next. It is cleared here and again in tearDown.
        ApproveInvoiceDialog::setApprovalLimitForTests(std::nullopt);
    }
    void tearDown() override
    {
        ApproveInvoiceDialog::setApprovalLimitForTests(std::nullopt);
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Shows the dialog and waits until it has loaded the sale. Returns null on a timeout, because
    // QVERIFY cannot be used in a function that returns a value; callers check the pointer
    // themselves.
    std::unique_ptr<ApproveInvoiceDialog> open(ListHarness &list)
    {
        // The returned pointer owns the dialog although list.context is handed to it as well.
        // Callers declare the dialog after the list, so it is destroyed before the widget it was
        // opened over.
        auto dialog = std::make_unique<ApproveInvoiceDialog>(15, list.context);
        dialog->show();
        if (!waitFor([&] { return !dialog->isLoading(); })) return nullptr;
        return dialog;
    }

private slots:
    void figures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("label");
        // No status counts as a draft, so the draft payment is added: 50 + 10 = 60 paid, and 100 -
        // 60 = 40 is left.
        QTest::newRow("partial draft")
            << QByteArray(
                   R"({"id":1,"grand_total":100,"amount_paid_usd":50,"draft_amount_paid_usd":10})")
            << "100.00"
            << "60.00"
            << "40.00"
            << "Partial";
        // The status is matched by case here: "draft" is not "DRAFT", so the 10 is ignored, 50 is
        // paid and 50 is left.
        QTest::newRow("lower-case draft adds no draft paid")
            << QByteArray(
                   R"({"id":1,"status":"draft","grand_total":100,"amount_paid_usd":50,"draft_amount_paid_usd":10})")
            << "100.00"
            << "50.00"
            << "50.00"
            << "Partial";
        // 850000 is in SLSH and must not be shown as if it were USD. With no total in the base
        // currency the figures stay at zero.
        QTest::newRow("SLSH without base totals")
            << QByteArray(
                   R"({"id":1,"currency":"SLSH","base_currency":"USD","grand_total":850000})")
            << "0.00"
            << "0.00"
            << "0.00"
            << "Unpaid";
        // The combined total of 90.5 is taken over grand_total_usd, so the balance is 90.5 - 90.5
        // = 0. Against 80 the sale would be overpaid.
        QTest::newRow("combined wins, paid in full")
            << QByteArray(
                   R"({"id":1,"status":"APPROVED","grand_total_usd":"80","combined_grand_usd":"90.5","amount_paid_usd":"90.5"})")
            << "90.50"
            << "90.50"
            << "0.00"
            << "Paid";
        // Missing amounts read as zero, and a zero balance on a zero total is labelled Unpaid, not
        // Paid.
        QTest::newRow("nothing at all") << QByteArray(R"({"id":1})") << "0.00"
                                        << "0.00"
                                        << "0.00"
                                        << "Unpaid";
    }
    void figures()
    {
        QFETCH(QByteArray, json);
        const auto d = ApproveInvoiceDetail::fromJson(QJsonDocument::fromJson(json).object());
        // The false asks for the full form with two decimals; compactAmounts covers the short one.
        QTEST(ApproveInvoiceDetail::amountText(d.baseGrandTotal(), false), "total");
        QTEST(ApproveInvoiceDetail::amountText(d.paid(), false), "paid");
        QTEST(ApproveInvoiceDetail::amountText(d.balance(), false), "balance");
        QTEST(d.headerLabel(), "label");
    }

    // A sale that names no base currency takes the business's, never "USD"; with neither known
    // the dialog names no currency.
    void baseCurrencyOfASaleThatNamesNone()
    {
        const QJsonObject sale{{"id", 1}, {"grand_total", "250.00"}};
        const auto kes = ApproveInvoiceDetail::fromJson(sale, QStringLiteral("kes"));
        // The business's code is put in upper case, and it fills the sale's own currency too when
        // that is missing.
        QCOMPARE(kes.baseCurrency, QStringLiteral("KES"));
        QCOMPARE(kes.currency, QStringLiteral("KES"));
        QCOMPARE(ApproveInvoiceDetail::amountText(kes.baseGrandTotal(), false),
                 QStringLiteral("250.00"));
        QCOMPARE(ApproveInvoiceDetail::fromJson(sale).baseCurrency, QString());
        QJsonObject named = sale;
        named.insert("base_currency", "SLSH");
        // A base currency named by the sale wins over the one passed in.
        QCOMPARE(ApproveInvoiceDetail::fromJson(named, QStringLiteral("KES")).baseCurrency,
                 QStringLiteral("SLSH"));
    }

    void compactAmounts()
    {
        // The parse result is used without a check, so the texts given here must be valid
        // decimals.
        auto text = [](const char *v) {
            return ApproveInvoiceDetail::amountText(*Decimal::parse(QString::fromLatin1(v)), true);
        };
        // 1234567 / 1000000 = 1.234567, shown with one decimal.
        QCOMPARE(text("1234567"), QStringLiteral("1.2M"));
        // Below a thousand there is no suffix and both decimals are kept.
        QCOMPARE(text("999.5"), QStringLiteral("999.50"));
        // 123.456 thousand loses its decimals, while the shorter -1.5 in the next case keeps one.
        QCOMPARE(text("123456"), QStringLiteral("123K"));
        QCOMPARE(text("-1500"), QStringLiteral("-1.5K"));
        // Divided exactly, never rounded up through a double first.
        QCOMPARE(text("99949999.999999999999"), QStringLiteral("99.9M"));
        // The width does not simply grow with the window: at 699 the dialog takes the full width,
        // at 900 it takes 620 and at 1000 it is narrower again, 520.
        QCOMPARE(ApproveInvoiceDialog::dialogWidth(699), 699);
        QCOMPARE(ApproveInvoiceDialog::dialogWidth(900), 620);
        QCOMPARE(ApproveInvoiceDialog::dialogWidth(1000), 520);
    }

    // The dialog takes its size from the window it opens over: it is opened over a window of
    // each width, a long customer name included, and fits at the size it takes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // A named local, so that it lasts through every width in the loop.
        const InAppearance appearance(dark);
        QJsonObject named = sale();
        named.insert("customer_name",
                     "Farah & Sons General Trading, Import, Export and Logistics of Hargeisa");
        m_server.on("GET", "sales/15/", FakeReply::json(200, named));
        ListHarness list;
        for (const int width : fitWidths()) {
            list.scope->resize(width, 800);
            auto dialog = open(list);
            QVERIFY(dialog);
            // Stops at the first width that does not fit. The 800 is the height given to the
            // window above.
            if (!checkFits(dialog.get(), QStringLiteral("fit_approve_invoice_over_%1").arg(width),
                           ApproveInvoiceDialog::dialogWidth(width), 800, dark))
                return;
        }
    }

    // In a narrow, short window a long value takes at most two lines, the second cut with an
    // ellipsis, and the card is no taller than the window: its rows scroll.
    void narrowCapsValuesAndHeight()
    {
        QJsonObject named = sale();
        named.insert("customer_name",
                     "Farah & Sons General Trading, Import, Export, Shipping, Clearing and "
                     "Forwarding and Logistics Company of Hargeisa and Berbera");
        m_server.on("GET", "sales/15/", FakeReply::json(200, named));
        ListHarness list;
        list.scope->resize(420, 360);
        auto dialog = open(list);
        QVERIFY(dialog);
        auto *customer = findByName<QLabel>(dialog.get(), "approveCustomer");
        QVERIFY(customer);
        // Polled, because the text is cut to size some time after the dialog has loaded. U+2026 is
        // the ellipsis.
        QTRY_VERIFY(customer->text().endsWith(QChar(0x2026)));
        // One line break means two lines.
        QCOMPARE(customer->text().count(u'\n'), 1);
        QVERIFY(dialog->height() <= 360);
        saveScreenshot(dialog.get(), QStringLiteral("approve_invoice_narrow_short"));
    }

    // Opened in light, the approval dialog follows a switch to dark and back. A switch builds
    // its content again, shown a turn later: the check waits for the new header.
    void followsThemeSwitch()
    {
        m_server.on("GET", "sales/15/", FakeReply::json(200, sale()));
        ListHarness list;
        list.scope->resize(1000, 800);
        auto dialog = open(list);
        QVERIFY(dialog);
        // Dark first and then light, so both directions of the switch are checked on the same open
        // dialog.
        for (bool dark : {true, false}) {
            useAppearance(dark);
            // The header is looked up again on each try, since a pointer kept from before the
            // switch could belong to content that has been replaced. The first lookup guards the
            // second against null.
            QTRY_VERIFY(findByName<QWidget>(dialog.get(), "approveInvoiceHeader") &&
                        findByName<QWidget>(dialog.get(), "approveInvoiceHeader")->isVisible());
            // Lists what still has the look of the previous theme; it must be empty, and its
            // entries become the failure message.
            const QStringList left = themeLeftovers(dialog.get(), dark);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
            saveScreenshot(dialog.get(), dark ? QStringLiteral("approve_invoice_switched_dark")
                                              : QStringLiteral("approve_invoice_switched_light"));
        }
    }

    void approves()
    {
        m_server.on("GET", "sales/15/", FakeReply::json(200, sale()));
        m_server.on("POST", "sales/15/approve/",
                    FakeReply::json(200, QJsonObject{{"status", "APPROVED"}}));
        ListHarness list;
        auto dialog = open(list);
        QVERIFY(dialog);
        // The sale has no invoice number, so the header is made from its id.
        QCOMPARE(widgetText(findByName<QWidget>(dialog.get(), "approveInvoiceNo")),
                 QStringLiteral("INV#15"));
        // The date part of created_at, as issue_date is empty.
        QCOMPARE(widgetText(findByName<QWidget>(dialog.get(), "approveDate")),
                 QStringLiteral("2024-05-01"));
        QCOMPARE(widgetText(findByName<QWidget>(dialog.get(), "approvePaid")),
                 QStringLiteral("60.00"));
        // Goes through the real button, where the tests below call approve() themselves. There is
        // no task to wait for after a click, so the result is polled.
        click(findByName<QWidget>(dialog.get(), "approveButton"));
        QTRY_VERIFY(dialog->approved());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QTRY_COMPARE(m_server.requestsTo("POST", "/api/sales/15/approve/").size(), 1);
        // The approval is sent with no fields; the sale's id in the path says it all.
        QCOMPARE(m_server.requestsTo("POST", "/api/sales/15/approve/").first().jsonObject(),
                 QJsonObject());
        QCOMPARE(toastText(), QStringLiteral("Invoice approved."));
    }

    void refusalStaysOpen()
    {
        m_server.on("GET", "sales/15/", FakeReply::json(200, sale()));
        m_server.on("POST", "sales/15/approve/",
                    FakeReply::json(400, QJsonObject{{"detail", "Stock is short."}}));
        ListHarness list;
        auto dialog = open(list);
        QVERIFY(dialog);
        waitForTask(dialog->approve());
        QVERIFY(!dialog->approved());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isApproving());
        QCOMPARE(toastText(), QStringLiteral("Approve failed: Stock is short."));
        // A second try reaches the server again, which shows that a refusal leaves the dialog
        // usable.
        waitForTask(dialog->approve());
        QCOMPARE(m_server.requestsTo("POST", "/api/sales/15/approve/").size(), 2);
    }

    // The lower-case "draft" is not taken as DRAFT, as in the figures above, so approve() finishes
    // without sending anything.
    void notDraftCannotBeApproved()
    {
        m_server.on("GET", "sales/15/", FakeReply::json(200, sale(QStringLiteral("draft"))));
        ListHarness list;
        auto dialog = open(list);
        QVERIFY(dialog);
        waitForTask(dialog->approve());
        QCOMPARE(m_server.requestsTo("POST", "/api/sales/15/approve/").size(), 0);
    }

    // A late answer is not a failure: the dialog reloads the invoice and reports what the server
    // holds, closing as approved when the approval went through.
    void lateAnswerReloadsTheStatus_data()
    {
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<bool>("approved");
        QTest::newRow("went through") << "APPROVED" << true;
        QTest::newRow("still a draft") << "DRAFT" << false;
    }
    void lateAnswerReloadsTheStatus()
    {
        QFETCH(QString, statusAfter);
        QFETCH(bool, approved);
        // Far shorter than the delay of 1500 on the approval's reply, so the dialog stops waiting
        // before the answer comes.
        ApproveInvoiceDialog::setApprovalLimitForTests(200);
        m_server.on("GET", "sales/15/", FakeReply::json(200, sale()));
        m_server.on("POST", "sales/15/approve/", FakeReply::json(200, QJsonObject{}).delayed(1500));
        ListHarness list;
        auto dialog = open(list);
        QVERIFY(dialog);
        // What the server holds once the approval is sent, read back by the reload whenever the
        // approval reaches the server, however late on a loaded machine.
        m_server.on("GET", "sales/15/", FakeReply::json(200, sale(statusAfter)));
        waitForTask(dialog->approve());
        QCOMPARE(dialog->approved(), approved);
        // One load when the dialog opened and one after the limit ran out.
        QCOMPARE(m_server.requestsTo("GET", "/api/sales/15/").size(), 2);
        // Polled, as the server may record the approval after the dialog has given up on it. The
        // count of one also shows that it was not sent again.
        QTRY_COMPARE(m_server.requestsTo("POST", "/api/sales/15/approve/").size(), 1);
        // Still a draft after the reload: the dialog says so in its own notice, shows no failure
        // toast and can be used again.
        if (!approved) {
            QVERIFY(dialog->notice().contains(QStringLiteral("outcome is unknown")));
            QVERIFY(!toastText().startsWith(QStringLiteral("Approve failed")));
            QVERIFY(!dialog->isApproving());
        }
    }
};

MIRVANTO_TEST_MAIN(TestSalesListApproval)
#include "tst_sales_list_approval.moc"
