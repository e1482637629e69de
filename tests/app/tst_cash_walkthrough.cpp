// A cashier's day against the demo backend: the cashier opens a cash session from the sessions
// screen, makes an invoice from a product the picker finds, takes a payment and approves the
// invoice, which the owner's sales list then carries; the cashier counts the drawer on the
// closing page and approves the count, which closes the session, and the count list shows it.

#include "core/network/api_client.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/daily_cash_closing_page.h"
#include "features/admin/daily_cash/daily_cash_count_list_page.h"
#include "features/admin/daily_cash/daily_count_page.h"
#include "features/admin/daily_cash/new_session_tab.h"
#include "features/admin/daily_cash/session_history_tab.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/admin/sales/documents/invoice_document_loader.h"
#include "features/admin/sales/documents/standard_invoice_pdf.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/list/sales_list_state.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/sales_access.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/dialogs.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/preferences_store.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

#include <poppler-qt6.h>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The demo invoice's PDF and its first page under the screenshots folder, to be looked at.
void saveInvoiceShot(const QByteArray &pdf)
{
    // When the variable is unset or empty nothing is written. A file that can't be opened is
    // passed over, so the pictures never decide whether the test passes.
    const QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QFile page(QDir(folder).filePath(QStringLiteral("cash_walkthrough_invoice.png")));
    if (page.open(QIODevice::WriteOnly)) page.write(PdfRaster::renderPagePng(pdf, 0, 144));
    QFile whole(QDir(folder).filePath(QStringLiteral("cash_walkthrough_invoice.pdf")));
    if (whole.open(QIODevice::WriteOnly)) whole.write(pdf);
}

// Joins the text of the pages into one line. simplified() turns line breaks and runs of spaces
// into single spaces, so a phrase such as "Subtotal 0.00" is found even where the layout splits
// it. Bytes that Poppler can't load give an empty string.
QString pdfText(const QByteArray &bytes)
{
    auto doc = Poppler::Document::loadFromData(bytes);
    if (!doc) return QString();
    QStringList out;
    // A null QRectF asks Poppler for the text of the whole page.
    for (int i = 0; i < doc->numPages(); ++i)
        out << doc->page(i)->text(QRectF()).simplified();
    return out.join(u' ');
}

} // namespace

// Qt Test runs the slots in the order they are declared, and here that order matters: the first
// opens the session and sets m_session, the second sells into it and sets m_sale, and the last two
// look for those ids. A slot run alone would compare against 0. The case asks for
// Reset::OncePerCase because sign-in, backend and ids must last from slot to slot.
class TestCashWalkthrough : public TestCase
{
    Q_OBJECT

public:
    TestCashWalkthrough()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    SalesAccessPtr m_access;
    // Server ids, 0 until the slot that creates the record has run.
    qint64 m_session = 0;
    qint64 m_sale = 0;
    QString m_invoiceNo;

    // Swaps the token of the shared client, so requests made after it go out as this user until
    // the next signIn.
    void signIn(const QString &user, const QString &password)
    {
        const auto reply = waitForTask(
            ApiClient::client().post(QStringLiteral("accounts/login/"),
                                     QJsonObject{{"identity", user}, {"password", password}}));
        ApiClient::setAuthToken(reply.object().value("access").toString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the test slots too, but cleanupTestCase still runs, which is why it
        // asks available() again before it stops the backend.
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        PreferencesStore::resetForTests();
        ApiClient::resetForTests();
        // The backend has to be started before its url is read, and the address set before signIn
        // posts to a relative path.
        ApiClient::setServerAddress(m_backend.url());
        signIn("cashier", "demo-cashier");
        // Reads the permissions of whoever is signed in, so it has to follow signIn. The cashier's
        // screens later get their access from this snapshot.
        const EmployeePermissionSnapshot snapshot =
            waitForTask(EmployeePermissionsService::current());
        m_access = SalesAccess::fromPermissionCodes(snapshot.isFullAccess, snapshot.permissions);
        // Checked up front, because both the clean-up below and the last slot approve a count as
        // the cashier.
        QVERIFY(m_access->can("dailycash.count.approve"));

        // Yesterday's session is still open in the demo data: close it with its count first.
        const auto stale = waitForTask(DailyCashApi::currentSession());
        QVERIFY(stale);
        // An empty count, with no lines and 0.00 expected, dated on the day the session was opened
        // and not today.
        const QJsonObject draft = waitForTask(DailyCashApi::createCount(
            QJsonObject{{"date", stale->openedAt.date().toString("yyyy-MM-dd")},
                        {"session", stale->id},
                        {"fx_rates_used", QJsonObject{{"SLSH", 8500}}},
                        {"expected_usd", "0.00"},
                        {"lines", QJsonArray{}}}));
        // Approving the count is what closes the session. The check after it makes sure the day
        // starts with none open, so the session found later is the one the first slot opened.
        waitForTask(
            DailyCashApi::approveCount(draft.value("id").toInteger(), stale->id, QString()));
        QVERIFY(!waitForTask(DailyCashApi::currentSession()));
    }

    void cleanupTestCase()
    {
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // The sessions screen: "New Session" opens the sheet, the tab opens a session on the first
    // shift, and the history lists it as open.
    void theCashierOpensASession()
    {
        auto *screen = new SessionScreen;
        SalesAccessScope scope(m_access, screen);
        scope.resize(1280, 800);
        scope.show();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->history()->isLoading(), 10000);
        QTRY_VERIFY(findByName(screen, "sessionScreenNew")->isVisible());
        const QList<DailyCashShift> shifts = waitForTask(DailyCashApi::shifts(false));
        QVERIFY(!shifts.isEmpty());
        {
            // The responder must be in place before openNewSession() is awaited, since that wait
            // lasts until something closes the sheet. The braces end its scope once the sheet is
            // gone.
            DialogResponder::Scope respond([&shifts](QDialog *d) {
                if (d->objectName() != QStringLiteral("newSessionSheet")) return;
                auto *tab = d->findChild<NewSessionTab *>();
                // The sheet may be destroyed before openSession() finishes, so the continuation
                // checks this pointer before it rejects. The runner is a child of the dialog, so
                // the queued call is dropped if the dialog goes first.
                QPointer<QDialog> sheet(d);
                auto *runner = new QObject(d);
                QTimer::singleShot(0, runner, [tab, sheet, shift = shifts.first()] {
                    tab->openSession(shift, QStringLiteral("Sales (") + shift.name + ')')
                        .then([sheet] {
                            if (sheet) sheet->reject();
                        });
                });
            });
            waitForTask(screen->openNewSession(), 20000);
        }
        // The id comes from the server and not from the sheet, so the history is compared with an
        // independent answer.
        const auto open = waitForTask(DailyCashApi::currentSession());
        QVERIFY(open);
        m_session = open->id;
        // The history was loaded before the session existed, so it is fetched again; the new
        // session is then expected in the first row.
        waitForTask(screen->history()->refresh());
        const auto rows = screen->history()->inView();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first().id, m_session);
        QVERIFY(rows.first().isOpen());
        saveScreenshot(&scope, QStringLiteral("cash_walkthrough_sessions"));
    }

    // The picker finds a product of the warehouse; the invoice gets it, a cash payment in the
    // session's drawer and the approval.
    void theCashierSellsAndIsPaid()
    {
        const QList<QJsonObject> products = waitForTask(
            PickerCatalogue::fetchProducts(false, 1, false, QStringLiteral("a")), 30000);
        QVERIFY(!products.isEmpty());
        const QJsonObject product = products.first();
        // Takes product_id where the row has one, else id: a row with product_id 7 and id 31 gives
        // 7, a row with just id 31 gives 31. With neither the result is 0, which the next check
        // rejects.
        const qint64 productId =
            product.value("product_id").toInteger(product.value("id").toInteger());
        QVERIFY(productId > 0);

        // The request names no session. The server ties the sale to the cashier's open one, which
        // the comparison with m_session proves.
        const auto sale = waitForTask(ApiClient::client().post(
            QStringLiteral("sales/"), QJsonObject{{"warehouse", 1}, {"currency", "USD"}}));
        m_sale = sale.object().value("id").toInteger();
        m_invoiceNo = sale.object().value("invoice_no").toString();
        QCOMPARE(sale.object().value("session").toInteger(), m_session);
        // 2 pieces at 12.50 make 25.00, the amount paid below. The drawer, the sales list and the
        // count are all checked against that figure.
        waitForTask(ApiClient::client().post(
            QStringLiteral("sales/%1/add_item/").arg(m_sale),
            QJsonObject{{"product", productId}, {"qty", "2"}, {"unit_price", "12.50"}}));
        waitForTask(ApiClient::client().post(QStringLiteral("sale-payment-lines/"),
                                             QJsonObject{{"sale", m_sale},
                                                         {"account", 1},
                                                         {"currency", "USD"},
                                                         {"amount_native", "25.00"},
                                                         {"fx_rate_used", "1"}}));
        const auto approved = waitForTask(ApiClient::client().post(
            QStringLiteral("sales/%1/approve/").arg(m_sale), QJsonObject{}));
        QCOMPARE(approved.object().value("status").toString(), QStringLiteral("APPROVED"));
        // The session is new and holds this one sale, so the drawer should expect exactly its
        // 25.00.
        const QJsonValue expected = waitForTask(DailyCashApi::expectedPreview(m_session));
        QCOMPARE(expected.toObject().value("expected_usd").toString(), QStringLiteral("25.00"));

        // The invoice's PDF, read back: the business from its profile, the line by its name,
        // and a subtotal that agrees with the total.
        const LoadedInvoice loaded =
            waitForTask(InvoiceDocumentLoader::loadInvoiceData(m_sale), 20000);
        const QByteArray pdf = waitForTask(
            buildStandardInvoicePdf(loaded.business, loaded.logo, false, loaded.sale), 30000);
        // Saved before the text checks, so a failing check still leaves the PDF to look at.
        saveInvoiceShot(pdf);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Demo Traders")), qPrintable(text));
        QVERIFY2(text.contains(product.value("name").toString()), qPrintable(text));
        QVERIFY2(text.contains(m_invoiceNo), qPrintable(text));
        // This would also pass on empty text, but the checks above have already ruled that out.
        QVERIFY2(!text.contains(QStringLiteral("Subtotal 0.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("25.00")), qPrintable(text));
    }

    // What the owner's sales list reads: the approved invoice with its payment.
    void theOwnerSeesTheInvoice()
    {
        signIn("owner", "demo-owner");
        const auto list = waitForTask(ApiClient::client().get(QStringLiteral("sales/")));
        const QJsonValue body = list.json();
        // Accepts a plain array or an object that keeps its rows under "results". Any other shape
        // gives no rows, and the check on found then fails.
        const QJsonArray rows =
            body.isArray() ? body.toArray() : body.toObject().value("results").toArray();
        bool found = false;
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            if (row.value("id").toInteger() != m_sale) continue;
            found = true;
            QCOMPARE(row.value("status").toString(), QStringLiteral("APPROVED"));
            QCOMPARE(row.value("amount_paid_usd").toString(), QStringLiteral("25.00"));
        }
        // Without this a missing invoice would pass, because the comparisons in the loop would
        // never run.
        QVERIFY(found);

        // ...and the owner's sales list screen shows it, in the open session, approved.
        auto *screen = new SalesListScreen;
        auto *access = new SalesAccessScope(SalesAccess::admin(), screen);
        TilloraCurrencyDisplayScope scope(access);
        scope.resize(1440, 900);
        scope.show();
        // Waits for the sessions as well as the rows, because the selected session is read
        // straight afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->state()->rows.isEmpty() && !screen->state()->sessionsLoading, 15000);
        QCOMPARE(screen->state()->selectedSessionId, std::optional<qint64>(m_session));
        bool listed = false;
        for (const QJsonObject &row : screen->state()->rows)
            if (row.value("id").toInteger() == m_sale) {
                listed = true;
                QCOMPARE(row.value("status").toString(), QStringLiteral("APPROVED"));
                QCOMPARE(row.value("grand_total_usd").toString(), QStringLiteral("25.00"));
            }
        QVERIFY(listed);
        saveScreenshot(&scope, "cash_walkthrough_owner_sales_list");
        // The next slot counts and approves as the cashier, so the token is put back.
        signIn("cashier", "demo-cashier");
    }

    // The closing page: the count editor in its dialog counts the drawer and approves, which
    // closes the session; the count list, built anew, shows the approved count.
    void theCashierCountsAndCloses()
    {
        auto *page = new DailyCashSessionClosingPage;
        SalesAccessScope scope(m_access, page);
        scope.resize(1280, 800);
        scope.show();
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget *>("countListTable") ||
                                     page->findChild<QWidget *>("countListEmpty"),
                                 10000);

        QPointer<QDialog> countDialog;
        DialogResponder::Scope respond([&countDialog](QDialog *d) {
            if (d->objectName() == QStringLiteral("newCountDialog")) countDialog = d;
            // The editor asks which open session to count (the first is preselected), then
            // asks to confirm the approval.
            if (d->objectName() == QStringLiteral("dailyCountSessionPicker") ||
                d->objectName() == QStringLiteral("dailyCountApproveDialog"))
                d->accept();
        });
        // The task is kept and not awaited yet: it ends when the dialog closes, and the test has
        // to work inside the dialog first.
        QCoro::Task<> flow = page->openNewCountDialog();
        QTRY_VERIFY(countDialog);
        auto *editor = countDialog->findChild<DailyCountPage *>();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isLoading() && !editor->buckets().isEmpty() &&
                                     editor->selectedSessionId() == m_session,
                                 15000);
        // 2500 minor units with 2 decimals are 25.00, the cash from the sale.
        QTRY_COMPARE_WITH_TIMEOUT(editor->expected(), Decimal::fromMinorUnits(2500, 2), 10000);
        QLineEdit *drawer = editor->amountInput(1);
        QVERIFY(drawer);
        typeText(drawer, QStringLiteral("25"));
        QTRY_COMPARE(editor->counted(), Decimal::fromMinorUnits(2500, 2));
        saveScreenshot(countDialog, QStringLiteral("cash_walkthrough_count"));
        // The approval asks for confirmation, which the responder above accepts; without it the
        // wait would run out.
        waitForTask(editor->approve(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(editor->isApproved(), 10000);
        QVERIFY(!waitForTask(DailyCashApi::currentSession()));
        // Closing the dialog lets the flow finish. It is awaited before the counter is read, so
        // the page has had its one rebuild and countList() returns the new list.
        countDialog->reject();
        waitForTask(std::move(flow));
        QCOMPARE(page->rebuildCounter(), 1);

        DailyCashCountListPage *list = page->countList();
        // Looks through the rows afresh on every call, so QTRY can repeat it while the list loads.
        // It matches on the session because the count approved in initTestCase belongs to another
        // one.
        auto shownCount = [list, this]() -> std::optional<QJsonObject> {
            for (const QJsonObject &row : list->rows()) {
                if (row.value("session").toInteger() == m_session) return row;
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownCount().has_value(), 10000);
        QCOMPARE(shownCount()->value("status").toString(), QStringLiteral("APPROVED"));
        QCOMPARE(shownCount()->value("total_counted_usd").toString(), QStringLiteral("25.00"));
        QTRY_VERIFY(!list->isLoading());
        saveScreenshot(&scope, QStringLiteral("cash_walkthrough_count_list"));
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file.
MIRVANTO_TEST_MAIN(TestCashWalkthrough)
#include "tst_cash_walkthrough.moc"
