// A till through an outage, in the program's window against the demo backend. The cashier opens
// a session and an invoice of the second warehouse of the branch; the connection drops (the
// client's server address stops answering) and a product of that warehouse still scans. Two
// invoices made offline in a row get their own "OFF-" numbers and the list's totals are their
// lines'. While the connection is down the server loses the first invoice; back online, its push
// is refused and the list shows it with the server's error. Last, the client is restarted with
// the server unreachable and the cashier still gets into sales and makes an offline sale.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/list/sales_list_figures.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/list/sales_list_state.h"
#include "features/auth/login_screen.h"
#include "features/employee/employee_dashboard_screen.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <optional>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Milliseconds, used as the ceiling of a wait: a polling wait ends as soon as its condition holds,
// so a large value costs time only when something fails.
constexpr int kSlow = 30000; // a debug build on a loaded machine
// Nothing listens there: every request fails at once without a reply.
const QString kUnreachable = QStringLiteral("http://127.0.0.1:1");
// The cashier's branch: the drawer's warehouse, and a second one the branch sells from.
const QString kMainWarehouse = QStringLiteral("Harbour Warehouse");
// Picker rows and the chosen field are matched on this text by substring. The warehouse must also
// stock a barcoded product that the main one has none of, or the offline scan case fails.
const QString kSecondWarehouse = QStringLiteral("Transit Depot");

// Looks the widget up afresh on each poll and clicks it once it is both shown and enabled. A
// timeout returns false instead of failing the test, so a caller can try another name, as
// openEntry does, or report the step, as newInvoice does.
bool press(const QString &name, int timeoutMs = kSlow)
{
    QWidget *target = nullptr;
    if (!waitFor([&] { return (target = shown(name)) && target->isEnabled(); }, timeoutMs))
        return false;
    click(target);
    return true;
}

// The row of the open search picker whose text holds `text`, pressed.
bool pressPickerRow(const QString &text)
{
    QWidget *target = nullptr;
    // Rows are numbered from 0 without gaps, so the first missing number ends the search, and an
    // empty or still loading list just gives false until the next poll. At most 50 rows are looked
    // at, and the text is sought in the widgets inside a row, not in the row itself.
    const auto find = [&] {
        for (int i = 0; i < 50; ++i) {
            QWidget *row = shown(QStringLiteral("asyncPickerRow_%1").arg(i));
            if (!row) return false;
            for (QWidget *w : row->findChildren<QWidget *>())
                if (widgetText(w).contains(text)) {
                    target = row;
                    return true;
                }
        }
        return false;
    };
    if (!waitFor(find, kSlow)) return false;
    click(target);
    return true;
}

// Waits for a select field that is shown and accepts taps, then opens it with a click at its
// centre.
bool tap(const QString &name)
{
    TilloraSelectField *field = nullptr;
    if (!waitFor([&] { return (field = shown<TilloraSelectField>(name)) && field->isTappable(); },
                 kSlow))
        return false;
    // The click goes to the child lying under the centre point, as a real mouse press would;
    // childAt gives null where no child covers it, and then the field itself is clicked.
    QWidget *under = field->childAt(field->rect().center());
    click(under ? under : field);
    return true;
}

// Gives an empty string when no toast is up, so callers can search it or put it in a failure
// message without a check.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Asks the server through the application's own client, so it has to be called while that client's
// address still points at the backend.
QJsonArray stockOf(qint64 warehouse)
{
    return lenient::listOf(
        waitForTask(ApiClient::client().get(QStringLiteral("inventory/balances/"),
                                            QUrlQuery{{"warehouse", QString::number(warehouse)}}),
                    kSlow)
            .json());
}

// A product the warehouse has in stock, with a barcode; with `notIn`, one that warehouse has
// none of.
QJsonObject stockedProduct(qint64 warehouse, std::optional<qint64> notIn = {})
{
    // Collects the products the other warehouse really holds. A balance row of zero or less does
    // not count: if that warehouse has 3 of product 7 and 0 of product 9, only 7 is ruled out and
    // 9 may still be returned.
    QSet<qint64> elsewhere;
    if (notIn)
        for (const QJsonValue &v : stockOf(*notIn))
            if (lenient::toDecimal(v.toObject(), QStringLiteral("qty")).isPositive())
                elsewhere.insert(v.toObject().value("product").toInteger());
    for (const QJsonValue &v : stockOf(warehouse)) {
        const QJsonObject row = v.toObject();
        if (elsewhere.contains(row.value("product").toInteger())) continue;
        if (!lenient::toDecimal(row, QStringLiteral("qty")).isPositive()) continue;
        // What is returned is the balance row, with the product's id under "product", and not a
        // product record. If no row qualifies the result is an empty object, whose barcode reads
        // as an empty string; the callers check for that.
        if (!row.value("barcode").toString().trimmed().isEmpty()) return row;
    }
    return {};
}

} // namespace

// The cases tell one story and depend on their order: Qt Test runs the slots as declared, and each
// case takes over the window, the pending invoices and the members the earlier ones left behind.
// Moving a case, or running one alone, takes away what it starts from.
class TestOfflineTill : public TestCase
{
    Q_OBJECT

public:
    TestOfflineTill()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    std::unique_ptr<MirvantoBootstrap> m_window;
    // Server id of the invoice opened online before the outage; the refused push case deletes that
    // sale by it.
    qint64 m_lostSale = 0;
    // Key of the same invoice in the offline store, known once the scan has turned it into an
    // offline draft.
    QString m_lostClientId;
    // Barcode of a product the main warehouse stocks. It is fetched while the server still
    // answers, because the later cases scan it during the outage, when stockOf can't be asked.
    QString m_mainCode;
    // Set by tearDown after a failure and read by setUp, so the cases that build on the failed one
    // are skipped instead of failing for the same cause.
    bool m_broken = false;

protected:
    void setUp() override
    {
        if (m_broken) QSKIP("an earlier step of the outage failed");
    }
    void tearDown() override
    {
        // The window is still open at this point, so the screenshot shows the state the case
        // failed in. The case's name ends the file name, as in
        // offline_till_failed_twoInvoicesMadeOfflineInARow.
        if (!QTest::currentTestFailed()) return;
        m_broken = true;
        if (m_window)
            saveScreenshot(m_window.get(), QStringLiteral("offline_till_failed_") +
                                               QString::fromLatin1(QTest::currentTestFunction()));
    }

private:
    // Null while there is no window or its app is not built yet, so polls during start-up can test
    // it first.
    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }
    SaleEditorScreen *editor() const { return shownOfType<SaleEditorScreen>(); }

    // Tries the title as a top-level entry and then as a sub-entry, each for up to 5 seconds; a
    // title found as neither takes about 10 seconds to give false.
    bool openEntry(const QString &title)
    {
        return press(QStringLiteral("sidebarItem_") + title, 5000) ||
               press(QStringLiteral("sidebarSubItem_") + title, 5000);
    }

    // The QTRY macros return from this function alone when they fail, so a caller has to check
    // currentTestFailed() before it goes on. The same holds for scan.
    void openTheSalesTile()
    {
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((home = shownOfType<EmployeeDashboardScreen>()) &&
                                     home->tileLabels().contains("Sales"),
                                 kSlow);
        // The label's index picks the tile, so labels and tiles must run in the same order. The
        // wait above has made sure "Sales" is among the labels, so indexOf does not give -1 here.
        click(home->tileGrid()->tiles().at(home->tileLabels().indexOf("Sales")));
        EmployeeSalesModule *entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((entry = shownOfType<EmployeeSalesModule>()) &&
                                     entry->state() == QStringLiteral("module"),
                                 kSlow);
    }

    // The invoice list: "Back" out of the editor (else Escape), or the sidebar's "Invoices".
    bool toTheList()
    {
        // Three starting points are handled: an open editor is left, a list already shown is kept,
        // and from elsewhere the sidebar entry is used. The final wait covers all three.
        if (SaleEditorScreen *screen = editor()) {
            // The button gets one second rather than the long limit, since Escape is there as the
            // second way out.
            if (!press(QStringLiteral("documentAction_Back"), 1000)) {
                m_window->activateWindow();
                QTest::keyClick(screen, Qt::Key_Escape);
            }
        } else if (!shownOfType<SalesListScreen>() && !openEntry(QStringLiteral("Invoices"))) {
            return false;
        }
        return waitFor([] { return shownOfType<SalesListScreen>() != nullptr; }, kSlow);
    }

    // "Invoices", "+", a warehouse by name, "Create Invoice": the editor on the new invoice.
    SaleEditorScreen *newInvoice(const QString &warehouse)
    {
        // Returns a null pointer, so each step can log its name with the current toast and leave
        // newInvoice in one statement.
        const auto failed = [](const char *step) {
            qWarning("new invoice: %s did not happen (toast: %s)", step, qPrintable(toastText()));
            return nullptr;
        };
        if (!toTheList()) return failed("the list");
        if (!press(QStringLiteral("newInvoiceButton"))) return failed("+");
        if (!waitFor([] { return shown(QStringLiteral("salesInvoiceCreateDialog")) != nullptr; },
                     kSlow))
            return failed("the create dialog");
        if (!tap(QStringLiteral("salesCreateWarehouse"))) return failed("the warehouse field");
        if (!pressPickerRow(warehouse)) return failed("the warehouse row");
        // The picker has to be gone and the field has to show the chosen warehouse before the form
        // is submitted; otherwise the invoice could be created for whatever the field held before.
        if (!waitFor([] { return !shown(QStringLiteral("asyncSearchPicker")); }, kSlow))
            return failed("closing the picker");
        if (!waitFor(
                [&] {
                    auto *field = shown<TilloraSelectField>(QStringLiteral("salesCreateWarehouse"));
                    return field && field->value().contains(warehouse);
                },
                kSlow))
            return failed("the warehouse chosen");
        if (!press(QStringLiteral("salesCreateSubmit"))) return failed("Create Invoice");
        // The editor does not exist until the invoice is created, so it is looked up inside the
        // poll. Waiting for busy and loadingOffline to clear keeps callers from scanning into an
        // editor that is still loading. The pointer is tested again afterwards because the poll
        // may run out with no editor.
        SaleEditorScreen *screen = nullptr;
        waitFor(
            [&] {
                return (screen = editor()) && screen->state()->hasInvoice() &&
                       !screen->state()->busy && !screen->state()->loadingOffline;
            },
            kSlow);
        if (!screen || !screen->state()->hasInvoice()) return failed("the editor");
        return screen;
    }

    // A scan at the editor, as the scanner types it.
    void scan(SaleEditorScreen *screen, const QString &code)
    {
        // The scan is judged by the row count growing by exactly one, so the code must be of a
        // product that gets a line of its own on this invoice.
        const qsizetype before = screen->state()->rows.size();
        m_window->activateWindow();
        // No input field should hold the focus while the code is typed, so the keys are a scan and
        // not an edit of that field.
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        QTest::keyClicks(screen, code);
        QTest::keyClick(screen, Qt::Key_Return);
        QVERIFY2(
            waitFor([&] { return screen->state()->rows.size() == before + 1; }, kSlow),
            qPrintable(QStringLiteral("the scan of %1 added no line: %2").arg(code, toastText())));
        // Callers read the offline store or leave the editor right after a scan, so the new line
        // has to be saved first.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
    }

    // Pending invoices that began offline. An invoice opened online and continued offline carries
    // "offline_server_sale_id" and is left out, so with that one and two new ones pending this
    // gives two.
    static QList<QJsonObject> madeOffline()
    {
        QList<QJsonObject> out;
        for (const QJsonObject &invoice : SalesOfflineStore::pendingInvoices())
            if (!invoice.contains("offline_server_sale_id")) out << invoice;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here makes Qt Test skip the cases too, so none of them has to check for the
        // backend.
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        resetSession(m_backend.url());
        TilloraToasts::setTimeScaleForTests(20);

        // The seed leaves a session of the morning open; the day starts with it closed.
        const auto login = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        ApiClient::setAuthToken(login.object().value("access").toString());
        // An open session is closed by creating a count for it and then approving that count; the
        // approval needs the id the first call returns. The count is dated on the day the session
        // was opened, which need not be today.
        if (const auto stale = waitForTask(DailyCashApi::currentSession())) {
            const QJsonObject draft = waitForTask(DailyCashApi::createCount(
                QJsonObject{{"date", stale->openedAt.date().toString("yyyy-MM-dd")},
                            {"session", stale->id},
                            {"fx_rates_used", QJsonObject{{"SLSH", 8500}}},
                            {"expected_usd", "0.00"},
                            {"lines", QJsonArray{}}}));
            waitForTask(
                DailyCashApi::approveCount(draft.value("id").toInteger(), stale->id, QString()));
        }
        // The login above served the set-up calls alone; the next case signs in through the login
        // screen.
        resetSession(m_backend.url());
    }

    void cleanupTestCase()
    {
        // The window goes first, so no screen is left using the client while it is reset.
        m_window.reset();
        ApiClient::resetForTests();
        TilloraToasts::setTimeScaleForTests(1);
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    void theCashierOpensASession()
    {
        // This start is given the login route; the restart in the last case gets no route and has
        // to find its own way to the dashboard.
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isReady(), kSlow);
        LoginScreen *login = nullptr;
        QTRY_VERIFY((login = m_window->findChild<LoginScreen *>()) && login->isVisible());
        typeText(findByName<TilloraTextField>(login, "identityField")->lineEdit(), "cashier");
        typeText(findByName<TilloraTextField>(login, "passwordField")->lineEdit(), "demo-cashier");
        click(findByName(login, "loginButton"));
        // The whole route list is compared, so a login page left underneath the dashboard would
        // fail here.
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/employee"}, kSlow);
        openTheSalesTile();
        if (QTest::currentTestFailed()) return;

        // Each press waits for its own button, so these lines must follow the order of the sheet's
        // steps. The sheet is closed after the new session's card has appeared, and must be gone
        // before the case ends.
        QVERIFY(openEntry(QStringLiteral("Cash Sessions")));
        QTRY_VERIFY_WITH_TIMEOUT(shownOfType<SessionScreen>(), kSlow);
        QVERIFY(press(QStringLiteral("sessionScreenNew")));
        QVERIFY(press(QStringLiteral("newSessionOpen")));
        QVERIFY(press(QStringLiteral("newSessionShiftOk")));
        QVERIFY(press(QStringLiteral("newSessionNoteOk")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("newSessionCard")), kSlow);
        QVERIFY(press(QStringLiteral("newSessionSheetClose")));
        QTRY_VERIFY(!shown(QStringLiteral("newSessionSheet")));
        // The sign-in's sync has cached what an offline sale needs, the catalogue last.
        QTRY_VERIFY_WITH_TIMEOUT(!SalesOfflineStore::loadWarehouses().isEmpty() &&
                                     !SalesOfflineStore::loadProducts(true).isEmpty(),
                                 kSlow);
    }

    // An invoice of the branch's second warehouse, opened online; the connection drops and a
    // product of that warehouse still scans, into the invoice kept offline.
    void aProductOfTheSecondWarehouseScansOffline()
    {
        SaleEditorScreen *screen = newInvoice(kSecondWarehouse);
        QVERIFY(screen);
        // A positive id shows that the invoice was created on the server; a missing one becomes 0
        // and fails the check.
        m_lostSale = screen->state()->saleId.value_or(0);
        QVERIFY(m_lostSale > 0);
        const qint64 warehouse =
            lenient::toInt64OrNull(screen->state()->warehouse->value("id")).value_or(0);
        // Stays 0 when the cache holds no such warehouse, which the check below catches.
        qint64 main = 0;
        for (const QJsonObject &row : SalesOfflineStore::loadWarehouses(kMainWarehouse))
            main = lenient::toInt64OrNull(row.value("id")).value_or(0);
        QVERIFY(main > 0 && warehouse > 0 && warehouse != main);
        // Both product lookups need the server, so they come before the address is changed. Taking
        // a product the main warehouse has none of ties the scan to the invoice's own warehouse.
        const QJsonObject product = stockedProduct(warehouse, main);
        const QString code = product.value("barcode").toString();
        QVERIFY2(!code.isEmpty(), "the second warehouse stocks nothing of its own");
        m_mainCode = stockedProduct(main).value("barcode").toString();
        QVERIFY(!m_mainCode.isEmpty());
        // Opening the invoice cached its warehouse's products.
        QTRY_VERIFY_WITH_TIMEOUT(!SalesOfflineStore::loadProducts(false, code, warehouse).isEmpty(),
                                 kSlow);

        // Only the client's address changes; the backend keeps running, which lets a later case
        // delete the sale behind the application's back.
        ApiClient::setServerAddress(kUnreachable);
        scan(screen, code);
        QVERIFY(screen->state()->isOfflineDraft());
        QCOMPARE(screen->state()->rows.first().productId,
                 lenient::toInt64OrNull(product.value("product")));
        m_lostClientId = screen->state()->sale->value("offline_client_id").toString();
        const auto stored = SalesOfflineStore::pendingInvoice(m_lostClientId);
        QVERIFY(stored);
        // The draft keeps the id of its server sale, so it stands for a change to an existing sale
        // and not a new one. That link is what the later push fails on once the sale is deleted.
        QCOMPARE(stored->value("offline_server_sale_id").toInteger(), m_lostSale);
        QCOMPARE(stored->value("items").toArray().size(), 1);
        saveScreenshot(m_window.get(), "offline_till_second_warehouse");
    }

    // Two invoices made offline in a row: two "OFF-" numbers, and the list's totals are the
    // lines', after a quantity changed offline.
    void twoInvoicesMadeOfflineInARow()
    {
        // Both turns use the same barcode on separate invoices, and newInvoice leaves the previous
        // editor by itself. The first invoice is raised to a quantity of 2, so a total that
        // ignored the quantity would show up in the list.
        for (int n = 0; n < 2; ++n) {
            SaleEditorScreen *screen = newInvoice(kMainWarehouse);
            QVERIFY(screen);
            QVERIFY(screen->state()->isOfflineDraft());
            scan(screen, m_mainCode);
            if (QTest::currentTestFailed()) return;
            if (n == 0) {
                const quint64 key = screen->state()->rows.first().key;
                QVERIFY(screen->lineSaver()->applyNumber(key, SaleEditorLineSaver::Field::quantity,
                                                         Decimal::fromInt(2)));
                // The next turn leaves this editor, so the changed quantity must be saved before
                // then.
                QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
            }
        }
        const QList<QJsonObject> made = madeOffline();
        QCOMPARE(made.size(), 2);
        const QString first = made.at(0).value("invoice_no").toString();
        const QString second = made.at(1).value("invoice_no").toString();
        QVERIFY2(first.startsWith("OFF-") && second.startsWith("OFF-") && first != second,
                 qPrintable(first + QLatin1Char(' ') + second));

        QVERIFY(toTheList());
        SalesListScreen *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = shownOfType<SalesListScreen>()) && !list->state()->loading,
                                 kSlow);
        int checked = 0;
        // At least the invoice opened online and the two made offline.
        QTRY_VERIFY_WITH_TIMEOUT(list->state()->rows.size() >= 3, kSlow);
        for (const QJsonObject &row : std::as_const(list->state()->rows)) {
            if (!row.value("invoice_no").toString().startsWith("OFF-")) continue;
            Decimal lines;
            // Line totals are compared at two decimals: 2 pieces at 3.50 must give 7.00. The lines
            // are then added up and the sum is set against the total the list works out for the
            // row.
            for (const QJsonValue &v : row.value("items").toArray()) {
                const QJsonObject item = v.toObject();
                QCOMPARE(lenient::toDecimal(item, QStringLiteral("line_total_usd")).fixed(2),
                         (lenient::toDecimal(item, QStringLiteral("qty")) *
                          lenient::toDecimal(item, QStringLiteral("unit_price_usd")))
                             .fixed(2));
                lines += lenient::toDecimal(item, QStringLiteral("line_total_usd"));
            }
            QVERIFY(lines.isPositive());
            QCOMPARE(SalesListFigures::totalUsd(row, list->state()->figures).fixed(2),
                     lines.fixed(2));
            ++checked;
        }
        // Without this count the loop would also pass if no row had an "OFF-" number.
        QCOMPARE(checked, 2);
        saveScreenshot(m_window.get(), "offline_till_list_offline");
    }

    // While the connection is down the server loses the first invoice; back online its push is
    // refused, and the list shows it with the server's error while the others are sent.
    void aRefusedPushIsShownWithItsError()
    {
        // A second client with its own address and headers reaches the backend while the
        // application's client is still cut off, so the window gets no sign of the deletion.
        HttpClient side{QUrl(m_backend.url() + QStringLiteral("/api/"))};
        const auto login = waitForTask(
            side.post(QStringLiteral("accounts/login/"),
                      QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        setHeader(side.headers(), QStringLiteral("Authorization"),
                  QStringLiteral("Bearer ") + login.object().value("access").toString());
        // The sale must be gone before the address is restored, or the push could find it and
        // succeed.
        waitForTask(side.deleteResource(QStringLiteral("sales/%1/").arg(m_lostSale)), kSlow);

        ApiClient::setServerAddress(m_backend.url());
        QVERIFY(press(QStringLiteral("syncPendingButton")));
        // The two invoices that began offline leave the pending store when they are sent. The
        // deleted one is not counted here, as it has a server sale id.
        QTRY_VERIFY_WITH_TIMEOUT(madeOffline().isEmpty(), kSlow);
        SalesListScreen *list = shownOfType<SalesListScreen>();
        QVERIFY(list);
        // The error is read after the sync has finished, so it is the outcome of this push.
        QTRY_VERIFY_WITH_TIMEOUT(!list->state()->syncingPending, kSlow);
        const auto held = SalesOfflineStore::pendingInvoice(m_lostClientId);
        QVERIFY(held);
        const QString error = held->value("offline_sync_error").toString();
        QVERIFY2(error.contains("404"), qPrintable(error));
        QWidget *notice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(notice = shown(QStringLiteral("heldBackNotice")), kSlow);
        QVERIFY2(widgetText(notice).contains(held->value("invoice_no").toString()) &&
                     widgetText(notice).contains(error),
                 qPrintable(widgetText(notice)));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(list->state()->rows.cbegin(), list->state()->rows.cend(),
                        [this](const QJsonObject &row) {
                            return row.value("offline_client_id").toString() == m_lostClientId;
                        }),
            kSlow);
        // A refusal is an answer from the server, so the cashier must not be told that the invoice
        // is waiting for a connection.
        QVERIFY2(!toastText().contains("waiting for connection"), qPrintable(toastText()));
        saveScreenshot(m_window.get(), "offline_till_refused_push");
    }

    // The client starts again with the server unreachable: the last answers the server gave let
    // the cashier into sales, and an invoice is made and sold offline.
    void aTillRestartedDuringAnOutageSells()
    {
        // The refused invoice is still pending, so the new sale is measured against this count and
        // not against zero.
        const int before = SalesOfflineStore::pendingCount();
        // A restart within one process: the old window is destroyed first, then the state that
        // outlives it is reset, and the new window is built last so that it starts from what was
        // stored.
        m_window.reset();
        resetSession(kUnreachable, true);
        EmployeePermissionsProvider::resetForTests();
        PreferencesStore::reopenForTests();
        m_window = std::make_unique<MirvantoBootstrap>();
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isReady(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/employee"}, kSlow);
        QVERIFY(!shown(QStringLiteral("accessGatePanel")));
        openTheSalesTile();
        if (QTest::currentTestFailed()) return;
        SaleEditorScreen *screen = newInvoice(kMainWarehouse);
        QVERIFY(screen);
        QVERIFY(screen->state()->isOfflineDraft());
        scan(screen, m_mainCode);
        // Exactly one more pending invoice: the new sale was added and the refused one was not
        // dropped by the restart.
        QCOMPARE(SalesOfflineStore::pendingCount(), before + 1);
        const auto stored = SalesOfflineStore::pendingInvoice(
            screen->state()->sale->value("offline_client_id").toString());
        QVERIFY(stored);
        QCOMPARE(stored->value("items").toArray().size(), 1);
        saveScreenshot(m_window.get(), "offline_till_restarted");
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after the class
// definition.
MIRVANTO_TEST_MAIN(TestOfflineTill)
#include "tst_offline_till.moc"
