// The create-return dialog: the approved invoices of a day, the lines of the chosen invoice
// capped by what is left to return, the checks before "Create", the request it sends, and
// failures (a refusal, a reply without an id), one create at a time.

#include "features/admin/sales/returns/create_sales_return_dialog.h"
#include "sales/returns/sales_returns_fixture.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

class TestSalesReturnsCreate : public TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    using Shown = ShownInScopes<QWidget>;

    // The dialog over a shown page; `invoice` opens it on that invoice.
    struct Open
    {
        std::unique_ptr<Shown> page;
        QPointer<CreateSalesReturnDialog> dialog;
    };
    Open open(std::optional<QJsonObject> invoice = std::nullopt)
    {
        Open o;
        o.page = std::make_unique<Shown>(new QWidget, 1100, 820);
        o.dialog = new CreateSalesReturnDialog(invoice, o.page->widget);
        o.dialog->show();
        waitFor([&o] {
            return !o.dialog->isLoadingSupport() && !o.dialog->isLoadingInvoices() &&
                   !o.dialog->isLoadingLines();
        });
        return o;
    }

    // The warning or error a press of "Create" gives after the lines were set as in `typed`.
    QString createWith(CreateSalesReturnDialog *d, const QStringList &typed)
    {
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (typed[i].isEmpty()) continue;
            d->toggleLine(i, true);
            d->setLineQty(i, typed[i]);
        }
        waitForTask(d->save());
        return toastText();
    }

protected:
    void setUp() override
    {
        startReturnsServer(m_server);
        CreateSalesReturnDialog::setTodayForTests(QDate(2026, 12, 14));
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow()}));
        m_server.on("GET", "sales/41/", FakeReply::json(200, invoiceDetail()));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, refundAccounts()));
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(200, QJsonObject{{"id", 12}, {"status", "OPEN"}}));
        m_server.on("POST", "sale-returns/", FakeReply::json(201, QJsonObject{{"id", 77}}));
    }
    void tearDown() override
    {
        CreateSalesReturnDialog::setTodayForTests(std::nullopt);
        stopReturnsServer(m_server);
    }

private Q_SLOTS:
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        Open o = open(invoiceRow());
        QVERIFY(o.dialog);
        checkFitsAtEveryWidth(o.dialog, QStringLiteral("fit_sales_return_create"), 800, dark);
    }

    void invoicesOfTheDay()
    {
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{}));
        Open o = open();
        const auto sent = m_server.requestsTo("GET", "sales/");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue("status"), QStringLiteral("APPROVED"));
        QCOMPARE(sent[0].queryValue("date"), QStringLiteral("2026-12-14"));
        QVERIFY(showsText(o.dialog, QStringLiteral("No invoices found for 2026-12-14.")));
        // A search keeps the day.
        o.dialog->setSearchText(QStringLiteral(" INV-0041 "));
        waitForTask(o.dialog->loadInvoices());
        const auto searched = m_server.requestsTo("GET", "sales/");
        QCOMPARE(searched.last().queryValue("invoice_no"), QStringLiteral("INV-0041"));
        QCOMPARE(searched.last().queryValue("date"), QStringLiteral("2026-12-14"));
    }

    // Lines show what is left: a line with nothing left cannot be ticked; one without the
    // figure offers all it sold; one with nothing sold is not offered.
    void pickingAnInvoiceOffersWhatIsLeft()
    {
        Open o = open();
        QCOMPARE(o.dialog->invoices().size(), 1);
        QVERIFY(
            !saveScreenshot(o.dialog, QStringLiteral("sales_return_create_invoices")).isEmpty());
        waitForTask(o.dialog->pickInvoice(invoiceRow()));
        QCOMPARE(o.dialog->lines().size(), 3);
        QCOMPARE(o.dialog->fxText(), QStringLiteral("8500"));
        o.dialog->toggleLine(0, true);
        o.dialog->toggleLine(1, true);
        QCOMPARE(o.dialog->lines()[0].qtyText, QStringLiteral("1"));
        QVERIFY(!o.dialog->lines()[1].selected);
        QCOMPARE(o.dialog->lines()[2].remaining, Decimal::fromInt(4));
        // Only active accounts, the first chosen.
        QCOMPARE(o.dialog->refundAccounts().size(), 2);
        QCOMPARE(o.dialog->refundAccount()->value("id").toInt(), 1);
        o.dialog->setLineQty(2, QStringLiteral("3"));
        o.dialog->toggleLine(2, true);
        QCOMPARE(o.dialog->totalUsd(), *Decimal::parse(u"12.8"));
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(o.dialog, QStringLiteral("sales_return_create_lines")).isEmpty());
    }

    // A tap anywhere on a line but its check box ticks it (filling the quantity), a second tap
    // unticks it; a line with nothing left does not tick.
    void rowTapTogglesTheLine()
    {
        Open o = open();
        waitForTask(o.dialog->pickInvoice(invoiceRow()));
        QTRY_COMPARE(o.dialog->findChildren<QWidget *>(QStringLiteral("createReturnLine")).size(),
                     3);
        const auto rowAt = [&o](int index) {
            return o.dialog->findChildren<QWidget *>(QStringLiteral("createReturnLine")).at(index);
        };
        // On the line's name, left of the quantities.
        const auto tapRow = [&](int index) {
            QWidget *row = rowAt(index);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 4, row->height() / 2));
        };
        tapRow(0);
        QTRY_VERIFY(o.dialog->lines()[0].selected);
        QCOMPARE(o.dialog->lines()[0].qtyText, QStringLiteral("1"));
        tapRow(0);
        QTRY_VERIFY(!o.dialog->lines()[0].selected);
        tapRow(1);
        QTest::qWait(20);
        QVERIFY(!o.dialog->lines()[1].selected);
    }

    // The invoice step at 1280 px: the day is a date picker showing the whole day and the
    // number search has its search icon.
    void invoiceBarAt1280()
    {
        Open o = open();
        o.page->widget->window()->resize(1280, 800);
        o.dialog->resize(std::min(o.dialog->maximumWidth(), 1240), o.dialog->height());
        auto *day = findByName<QWidget>(o.dialog, "createReturnDay");
        QVERIFY(day && day->inherits("mirvanto::TilloraDateTimeField"));
        QVERIFY(showsText(day, QStringLiteral("Select date")) == false);
        auto *search = findByName<QWidget>(o.dialog, "createReturnSearch");
        QVERIFY(search);
        QVERIFY(search->findChild<QWidget *>(QStringLiteral("tilloraInputLeadingIcon")));
        QVERIFY(
            !saveScreenshot(o.dialog, QStringLiteral("sales_return_create_bar_1280")).isEmpty());
    }

    // Opened in light, the dialog on its list of invoices and on an invoice's lines follows a
    // switch to dark and back.
    void followsThemeSwitch_data()
    {
        QTest::addColumn<bool>("lines");
        QTest::newRow("invoices") << false;
        QTest::newRow("lines") << true;
    }
    void followsThemeSwitch()
    {
        QFETCH(bool, lines);
        Open o = lines ? open(invoiceRow()) : open();
        QVERIFY(o.dialog);
        QTRY_VERIFY(lines ? !o.dialog->lines().isEmpty() : !o.dialog->invoices().isEmpty());
        if (lines) o.dialog->toggleLine(0, true);
        checkFollowsTheme(o.dialog, lines ? QStringLiteral("sales_return_create_lines")
                                          : QStringLiteral("sales_return_create_invoices"));
    }

    void checksBeforeCreate_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("warning");
        QTest::newRow("more than is left")
            << QStringList{"2", "", "1"} << "Cooking oil 5L: quantity is too high.";
        QTest::newRow("nothing typed") << QStringList{"", "", "0"} << "Select at least one item.";
    }
    void checksBeforeCreate()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, warning);
        Open o = open(invoiceRow());
        QCOMPARE(createWith(o.dialog, typed), warning);
        QVERIFY(m_server.requestsTo("POST", "sale-returns/").isEmpty());
    }

    void slshRefundNeedsARate()
    {
        Open o = open(invoiceRow());
        o.dialog->setRefundAccount(1);
        o.dialog->setFxText(QStringLiteral("  "));
        QCOMPARE(createWith(o.dialog, {"1"}),
                 QStringLiteral("FX rate is required for SLSH refunds."));
        QVERIFY(m_server.requestsTo("POST", "sale-returns/").isEmpty());
    }

    // With a base currency other than USD, a refund in the base needs no rate, one in USD does,
    // and prices in the base are named by it.
    void baseOtherThanUsd()
    {
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "KES"},
                                             {"enabled_currencies", QJsonArray{"KES", "USD"}},
                                             {"currency_symbols", QJsonObject{{"KES", "Ksh"}}}}));
        QJsonObject detail = invoiceDetail();
        detail.remove("fx_rate_used");
        QJsonArray items;
        for (const QJsonValue &v : detail.value("items").toArray()) {
            QJsonObject item = v.toObject();
            if (item.contains("unit_currency")) item.insert("unit_currency", "KES");
            items.append(item);
        }
        detail.insert("items", items);
        m_server.on("GET", "sales/41/", FakeReply::json(200, detail));
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(
                200, QJsonArray{
                         QJsonObject{{"id", 1}, {"name", "Shilling drawer"}, {"currency", "KES"}},
                         QJsonObject{{"id", 2}, {"name", "Dollar drawer"}, {"currency", "USD"}}}));
        Open o = open(invoiceRow());
        QVERIFY(showsText(o.dialog, QStringLiteral("12.5 KES")));
        o.dialog->setRefundAccount(1);
        QCOMPARE(createWith(o.dialog, {"1"}),
                 QStringLiteral("FX rate is required for USD refunds."));
        QVERIFY(m_server.requestsTo("POST", "sale-returns/").isEmpty());
        o.dialog->setRefundAccount(0);
        waitForTask(o.dialog->save());
        const auto sent = m_server.requestsTo("POST", "sale-returns/");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].jsonObject().value("refund_account").toInt(), 1);
        QVERIFY(!sent[0].jsonObject().contains("fx_rate_used"));
    }

    void noCashSession()
    {
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(404, QJsonObject{{"detail", "No open session."}}));
        Open o = open(invoiceRow());
        QCOMPARE(createWith(o.dialog, {"1"}), QStringLiteral("No open cash session was found."));
    }

    // The request: the invoice, its customer and warehouse, the account and session, the rate
    // copied from the invoice, today, and three-decimal quantities; one request for two presses.
    void createSendsOneReturn()
    {
        m_server.on("POST", "sale-returns/",
                    FakeReply::json(201, QJsonObject{{"id", 77}}).delayed(200));
        Open o = open(invoiceRow());
        o.dialog->toggleLine(0, true);
        o.dialog->toggleLine(2, true);
        o.dialog->setLineQty(2, QStringLiteral("0.5"));
        auto first = o.dialog->save();
        QVERIFY(o.dialog->isSaving());
        waitForTask(o.dialog->save());
        waitForTask(std::move(first));
        const auto sent = m_server.requestsTo("POST", "sale-returns/");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent[0].jsonObject();
        QCOMPARE(body.value("sale").toInt(), 41);
        QCOMPARE(body.value("customer").toInt(), 7);
        QCOMPARE(body.value("warehouse").toInt(), 3);
        QCOMPARE(body.value("refund_account").toInt(), 1);
        QCOMPARE(body.value("drawer_session").toInt(), 12);
        QCOMPARE(body.value("fx_rate_used").toString(), QStringLiteral("8500"));
        QCOMPARE(body.value("return_date").toString(), QStringLiteral("2026-12-14"));
        QCOMPARE(body.value("items").toArray(),
                 (QJsonArray{QJsonObject{{"sale_item", 501}, {"qty", "1.000"}, {"note", ""}},
                             QJsonObject{{"sale_item", 503}, {"qty", "0.500"}, {"note", ""}}}));
        QCOMPARE(o.dialog->createdId().value_or(0), 77);
        QCOMPARE(o.dialog->result(), int(QDialog::Accepted));
    }

    void failedCreates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused line")
            << 400 << QByteArray(R"({"items":[{"qty":["More than is left to return."]}]})")
            << "items[0].qty: More than is left to return.";
        QTest::newRow("second line, two messages")
            << 400 << QByteArray(R"({"items":[{},{"qty":["Too many.","Not a number."]}]})")
            << "items[1].qty: Too many.\nitems[1].qty: Not a number.";
        QTest::newRow("detail is a field")
            << 400 << QByteArray(R"({"detail":"Session closed.","drawer_session":["Required."]})")
            << "detail: Session closed.\ndrawer_session: Required.";
    }
    void failedCreates()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        m_server.on("POST", "sale-returns/", FakeReply::json(status, reply));
        Open o = open(invoiceRow());
        QString errorText;
        DialogResponder::set([&errorText](QDialog *dialog) {
            if (auto *text = dialog->findChild<QLabel *>(QStringLiteral("returnNotCreatedText")))
                errorText = text->text();
            dialog->accept();
        });
        createWith(o.dialog, {"1"});
        QCOMPARE(errorText, shown);
        QVERIFY(o.dialog->isVisible());
        QVERIFY(!o.dialog->isSaving());
        QVERIFY(!o.dialog->createdId());
        QVERIFY(o.dialog->lines()[0].selected);
    }

    // A create answered without an id may have made the return: the dialog says so and closes,
    // so the list is read again before the cashier could send it a second time.
    void createdWithoutAnId()
    {
        m_server.on("POST", "sale-returns/",
                    FakeReply::json(201, QJsonObject{{"status", "DRAFT"}}));
        Open o = open(invoiceRow());
        QString heading;
        DialogResponder::set([&heading](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("returnNotCreatedDialog"))
                heading = dialog->windowTitle();
            dialog->accept();
        });
        createWith(o.dialog, {"1"});
        QCOMPARE(heading, QStringLiteral("Return may have been created"));
        QCOMPARE(o.dialog->result(), CreateSalesReturnDialog::kOutcomeUnknown);
        QVERIFY(!o.dialog->createdId());
        QCOMPARE(m_server.requestsTo("POST", "sale-returns/").size(), 1);
    }
};

MIRVANTO_TEST_MAIN(TestSalesReturnsCreate)
#include "tst_sales_returns_create.moc"
