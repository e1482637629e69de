// A day at the till in the program's window against the demo backend, pressed as a person
// would. The cashier signs in, opens a cash session, sells one product from the picker and a
// box of another by its barcode, takes the payment, approves, downloads the invoice PDF, finds
// the sale in the list, counts the drawer, which closes the session, and signs out. The owner
// then finds the sale, returns part of it (created and approved, each confirmed) and turns a
// quotation into an invoice. The figures are checked at every step, on the screen and on the
// server.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/utils/lenient.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/daily_cash_closing_page.h"
#include "features/admin/daily_cash/daily_count_page.h"
#include "features/admin/daily_cash/new_session_tab.h"
#include "features/admin/daily_cash/session_screen.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/list/sales_list_state.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/quotations/quotation_editor_screen.h"
#include "features/admin/sales/quotations/quotation_list_screen.h"
#include "features/admin/sales/returns/create_sales_return_dialog.h"
#include "features/admin/sales/returns/sales_return_list_screen.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/sales/sales_service_api.h"
#include "features/auth/login_screen.h"
#include "features/employee/employee_dashboard_screen.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_shown_name.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "shared/widgets/tillora_user_profile_button.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

#include <poppler-qt6.h>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

constexpr int kSlow = 30000; // a debug build on a loaded machine

// Waits for the visible, enabled widget `name` and clicks it; false when it never came.
bool press(const QString &name, int timeoutMs = kSlow)
{
    QWidget *target = nullptr;
    if (!waitFor([&] { return (target = shown(name)) && target->isEnabled(); }, timeoutMs))
        return false;
    click(target);
    return true;
}

// Presses the first of `names` that shows (the wide and the compact footer name their
// actions apart); false when none came.
bool pressAny(const QStringList &names, int timeoutMs = kSlow)
{
    QWidget *target = nullptr;
    const auto find = [&] {
        for (const QString &name : names)
            if ((target = shown(name)) && target->isEnabled()) return true;
        return false;
    };
    if (!waitFor(find, timeoutMs)) return false;
    click(target);
    return true;
}

// Waits until the select field `name` takes a tap (not loading), then taps it.
bool tap(const QString &name)
{
    TilloraSelectField *field = nullptr;
    if (!waitFor([&] { return (field = shown<TilloraSelectField>(name)) && field->isTappable(); },
                 kSlow))
        return false;
    // Into the frame that takes the tap, where a finger would land.
    QWidget *under = field->childAt(field->rect().center());
    click(under ? under : field);
    return true;
}

// An amount as the screens write it: "1,234.50".
QString money(const Decimal &amount)
{
    QString text = amount.fixed(2);
    const bool negative = text.startsWith(u'-');
    if (negative) text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    for (qsizetype i = point - 3; i > 0; i -= 3)
        text.insert(i, u',');
    return negative ? u'-' + text : text;
}

// Every text a person reads under `root`, in order.
QStringList textsOf(const QWidget *root)
{
    QStringList out;
    for (const QWidget *w : root->findChildren<QWidget *>())
        if (w->isVisible() && !widgetText(w).isEmpty()) out << widgetText(w);
    return out;
}

// Whether the label `name` under `root` reads `amount` ("1,234.50", with or without a sign).
bool readsAmount(const QWidget *root, const QString &name, const Decimal &amount)
{
    const QWidget *label = root->findChild<QWidget *>(name);
    return label && widgetText(label).contains(money(amount));
}

// The message of the toast on screen, or "".
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

QString pdfText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    auto doc = Poppler::Document::loadFromData(file.readAll());
    if (!doc) return QString();
    QStringList out;
    for (int i = 0; i < doc->numPages(); ++i)
        out << doc->page(i)->text(QRectF()).simplified();
    return out.join(u' ');
}

QJsonObject objectOf(const HttpResponse &reply)
{
    return reply.object();
}

} // namespace

class TestCashierDay : public TestCase
{
    Q_OBJECT

public:
    // One day over several functions: each goes on in the window the last one left.
    TestCashierDay()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    std::unique_ptr<MirvantoBootstrap> m_window;
    DesktopLaunchRecorder m_launches;
    qint64 m_session = 0;
    qint64 m_sale = 0;
    QString m_invoiceNo;
    QString m_customer;
    Decimal m_total;
    QStringList m_itemNames;
    QString m_boxCode;
    qint64 m_paidAccount = 0;

    // Each step goes on from the last one: after a failure the rest of the day is skipped.
    bool m_broken = false;

protected:
    void setUp() override
    {
        if (m_broken) QSKIP("an earlier step of the day failed");
    }
    void tearDown() override
    {
        if (!QTest::currentTestFailed()) return;
        m_broken = true;
        if (m_window)
            saveScreenshot(m_window.get(), QStringLiteral("cashier_day_failed_") +
                                               QString::fromLatin1(QTest::currentTestFunction()));
    }

private:
    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // The server's view, read with the signed-in user's token.
    QJsonObject serverSale(qint64 id)
    {
        return objectOf(
            waitForTask(ApiClient::client().get(QStringLiteral("sales/%1/").arg(id)), kSlow));
    }

    void signIn(const QString &user, const QString &password, const QString &home)
    {
        m_window.reset();
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isReady(), kSlow);
        LoginScreen *screen = nullptr;
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), user);
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(), password);
        click(findByName(screen, "loginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{home}, kSlow);
        QVERIFY(waitForTheSignedInBranch());
    }

    // A sidebar entry of the module shown, by its title.
    bool openEntry(const QString &title)
    {
        return press(QStringLiteral("sidebarItem_") + title, 5000) ||
               press(QStringLiteral("sidebarSubItem_") + title, 5000);
    }

    // "Cash Sessions", then "New Session": a shift, the note, "Open Session". The session the
    // server then holds open.
    void openSessionFromTheSessionsScreen()
    {
        QVERIFY(openEntry(QStringLiteral("Cash Sessions")));
        SessionScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(screen = shownOfType<SessionScreen>(), kSlow);
        QVERIFY(press(QStringLiteral("sessionScreenNew")));
        QVERIFY(press(QStringLiteral("newSessionOpen")));
        QVERIFY(press(QStringLiteral("newSessionShiftOk")));
        QVERIFY(press(QStringLiteral("newSessionNoteOk")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("newSessionCard")), kSlow);
        const auto open = waitForTask(DailyCashApi::currentSession(), kSlow);
        QVERIFY(open && open->isOpen());
        m_session = open->id;
        QVERIFY(press(QStringLiteral("newSessionSheetClose")));
        QTRY_VERIFY(!shown(QStringLiteral("newSessionSheet")));
    }

    SaleEditorScreen *editor() const { return shownOfType<SaleEditorScreen>(); }

    // "Back" where the footer has it, else Escape; true once the sales list shows.
    bool leaveTheEditor(SaleEditorScreen *screen)
    {
        if (!press(QStringLiteral("documentAction_Back"), 1000)) {
            m_window->activateWindow();
            if (!QTest::qWaitForWindowActive(m_window.get())) return false;
            screen->setFocus(); // a scan leaves no field focused
            QTest::keyClick(screen, Qt::Key_Escape);
        }
        return waitFor([] { return shownOfType<SalesListScreen>() != nullptr; }, kSlow);
    }

    // The names the editor's lines show.
    static QStringList lineNames(SaleEditorScreen *screen)
    {
        QStringList out;
        for (const CombinedRow &row : screen->state()->rows)
            out << row.name.value_or(QString());
        return out;
    }

    // The totals strip of the wide editor: "Total USD", "Paid", "Balance" and their values.
    QString totalShown(const QString &label) const
    {
        auto *pair = shown(QStringLiteral("saleEditorTotal_") + label);
        auto *value = pair ? pair->findChild<QWidget *>(QStringLiteral("value")) : nullptr;
        return value ? widgetText(value) : QString();
    }

    // A value of the editor's header: "Customer", "Warehouse", "Invoice", "Status".
    QString infoShown(const QString &label) const
    {
        auto *pair = shown(QStringLiteral("saleEditorInfo_") + label);
        auto *value = pair ? pair->findChild<QWidget *>(QStringLiteral("value")) : nullptr;
        return value ? value->toolTip() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        resetSession(m_backend.url());
        TilloraToasts::setTimeScaleForTests(20);

        // The seed opens a session in the morning; the day starts with it counted and closed.
        const auto login = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        ApiClient::setAuthToken(login.object().value("access").toString());
        const auto stale = waitForTask(DailyCashApi::currentSession());
        QVERIFY(stale);
        const QJsonObject draft = waitForTask(DailyCashApi::createCount(
            QJsonObject{{"date", stale->openedAt.date().toString("yyyy-MM-dd")},
                        {"session", stale->id},
                        {"fx_rates_used", QJsonObject{{"SLSH", 8500}}},
                        {"expected_usd", "0.00"},
                        {"lines", QJsonArray{}}}));
        waitForTask(
            DailyCashApi::approveCount(draft.value("id").toInteger(), stale->id, QString()));
        QVERIFY(!waitForTask(DailyCashApi::currentSession()));
        resetSession(m_backend.url());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        // The shared client lets its kept-alive connections go, so the backend stops at once.
        ApiClient::resetForTests();
        TilloraToasts::setTimeScaleForTests(1);
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // ---- The cashier ------------------------------------------------------------------------

    void theCashierSignsInAndOpensASession()
    {
        signIn("cashier", "demo-cashier", "/employee");
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((home = shownOfType<EmployeeDashboardScreen>()) &&
                                     home->tileLabels().contains("Sales"),
                                 kSlow);
        click(home->tileGrid()->tiles().at(home->tileLabels().indexOf("Sales")));
        EmployeeSalesModule *entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((entry = shownOfType<EmployeeSalesModule>()) &&
                                     entry->state() == QStringLiteral("module"),
                                 kSlow);
        openSessionFromTheSessionsScreen();
        if (QTest::currentTestFailed()) return;
        saveScreenshot(m_window.get(), "cashier_day_session_open");
    }

    // "Invoices", "+": the new invoice dialog previews the number the server then gives, for
    // the customer picked; "Add Item" picks a product, a scan adds a box of another.
    void theCashierSellsByPickerAndScan()
    {
        QVERIFY(openEntry(QStringLiteral("Invoices")));
        SalesListScreen *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(list = shownOfType<SalesListScreen>(), kSlow);
        QVERIFY(press(QStringLiteral("newInvoiceButton")));

        QWidget *create = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(create = shown(QStringLiteral("salesInvoiceCreateDialog")), kSlow);
        QWidget *number = findByName(create, "salesCreateNumber");
        QTRY_VERIFY_WITH_TIMEOUT(widgetText(number).startsWith(QStringLiteral("INV")), kSlow);
        const QString previewed = widgetText(number);
        // The warehouse first (the customers are the warehouse's business's), then a customer.
        QVERIFY(tap(QStringLiteral("salesCreateWarehouse")));
        QVERIFY(press(QStringLiteral("asyncPickerRow_0")));
        QTRY_VERIFY(!shown(QStringLiteral("asyncSearchPicker")));
        QVERIFY(tap(QStringLiteral("salesCreateCustomer")));
        // The picker opens ready for typing: its search has the focus.
        TilloraTextField *search = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            search = shown<TilloraTextField>(QStringLiteral("asyncPickerSearch")), kSlow);
        QTRY_VERIFY(search->lineEdit()->hasFocus());
        QVERIFY(press(QStringLiteral("asyncPickerRow_1"))); // the first after "Walk-in Customer"
        QTRY_VERIFY(!shown(QStringLiteral("asyncSearchPicker")));
        QTRY_VERIFY(!findByName<TilloraSelectField>(create, "salesCreateCustomer")
                         ->value()
                         .startsWith(QStringLiteral("Walk-in")));
        saveScreenshot(create, "cashier_day_new_invoice");
        QVERIFY(press(QStringLiteral("salesCreateSubmit")));

        SaleEditorScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = editor()) && screen->state()->hasInvoice() && !screen->state()->busy, kSlow);
        m_sale = screen->state()->saleId.value_or(0);
        QVERIFY(m_sale > 0);
        m_invoiceNo = screen->state()->invoiceNo;
        QCOMPARE(m_invoiceNo, previewed);
        const QJsonObject created = serverSale(m_sale);
        QCOMPARE(created.value("session").toInteger(), m_session);
        m_customer = lenient::toString(created.value("customer_name")).trimmed();
        QVERIFY2(!m_customer.isEmpty(), QJsonDocument(created).toJson().constData());
        // The header names the warehouse chosen, not the word.
        QTRY_VERIFY(!infoShown(QStringLiteral("Warehouse")).isEmpty());
        QVERIFY2(infoShown(QStringLiteral("Warehouse")) != QStringLiteral("Warehouse") &&
                     infoShown(QStringLiteral("Warehouse")) != QStringLiteral("-"),
                 qPrintable(infoShown(QStringLiteral("Warehouse"))));
        QCOMPARE(infoShown(QStringLiteral("Customer")), shown_name::isolated(m_customer));

        // The picker: the first product the warehouse stocks.
        QVERIFY(pressAny({"documentFooterAddItem", "documentAction_Add"}));
        PickItemsDialog *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker = shownOfType<PickItemsDialog>()) &&
                                     !picker->isLoadingProducts() && !picker->products().isEmpty(),
                                 kSlow);
        // A name of two words or more typed at an ordinary pace (30 ms a key) is searched as
        // typed, spaces and all.
        QString words;
        for (const QJsonObject &product : picker->allProducts())
            if ((words = product.value("name").toString()).contains(u' ')) break;
        QVERIFY2(words.contains(u' '), "the warehouse stocks no product named in two words");
        {
            qint64 nowUs = 0;
            TilloraKeyboardWedge::setClockForTests([&nowUs] { return nowUs; });
            const auto clock = qScopeGuard([] { TilloraKeyboardWedge::setClockForTests({}); });
            // The picker's settings too have come (with pictures it lists fewer rows).
            QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), kSlow);
            const qsizetype listed = picker->products().size();
            QLineEdit *search = findByName<TilloraTextField>(picker, "pickerSearch")->lineEdit();
            search->setFocus();
            for (const QChar c : std::as_const(words)) {
                nowUs += 30'000;
                QTest::keyClick(search, c.toLatin1());
            }
            auto *wedge = picker->findChild<TilloraKeyboardWedge *>();
            QVERIFY(wedge);
            QTRY_VERIFY(!wedge->isCollecting());
            QCOMPARE(search->text(), words);
            // The picker shows that product, and not the whole list.
            const auto shownNames = [&] {
                QStringList out;
                for (const QJsonObject &product : picker->products())
                    out << product.value("name").toString();
                return out;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(shownNames().contains(words) && shownNames().size() < listed,
                                      qPrintable(shownNames().join(QStringLiteral(" | "))), kSlow);
            picker->setSearchText(QString());
            QTRY_COMPARE_WITH_TIMEOUT(picker->products().size(), listed, kSlow);
        }
        const QJsonObject picked = picker->products().first();
        picker->pickProductRow(0);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.size(), 1, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
        QTRY_VERIFY(!shownOfType<PickItemsDialog>());
        m_itemNames << picked.value("name").toString();

        // Four quick keys in the editor without an Enter are typing, not a scan: nothing added.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        QTest::keyClicks(screen, QStringLiteral("FRSH"));
        auto *editorWedge = screen->findChild<TilloraKeyboardWedge *>();
        QVERIFY(editorWedge);
        QTRY_VERIFY(!editorWedge->isCollecting());
        QCOMPARE(screen->state()->rows.size(), 1);

        // A scan of a box barcode: another product, in its box of 12.
        const QJsonArray stock = lenient::listOf(
            waitForTask(ApiClient::client().get(QStringLiteral("inventory/balances/"),
                                                QUrlQuery{{"warehouse", "1"}, {"search", "Fresh"}}),
                        kSlow)
                .json());
        QString boxCode;
        QString boxName;
        for (const QJsonValue &v : stock) {
            const QJsonObject row = v.toObject();
            if (row.value("product_name").toString() == m_itemNames.first()) continue;
            if (lenient::toDecimal(row, QStringLiteral("qty")) < Decimal::fromInt(12)) continue;
            for (const QJsonValue &unit : row.value("units").toArray())
                if (unit.toObject().value("unit_code") == QJsonValue("box"))
                    boxCode = unit.toObject().value("barcode").toString();
            if (!boxCode.isEmpty()) {
                boxName = row.value("product_name").toString();
                break;
            }
        }
        QVERIFY2(!boxCode.isEmpty(), "the warehouse has no product in boxes");
        m_window->activateWindow();
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        QTest::keyClicks(screen, boxCode);
        QTest::keyClick(screen, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.size(), 2, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
        m_itemNames << boxName;
        m_boxCode = boxCode;

        // The server's lines and total; the editor shows the same total.
        QJsonObject sale;
        QTRY_COMPARE_WITH_TIMEOUT((sale = serverSale(m_sale)).value("items").toArray().size(), 2,
                                  kSlow);
        const QJsonArray items = sale.value("items").toArray();
        Decimal sum;
        for (const QJsonValue &v : items) {
            const QJsonObject item = v.toObject();
            sum += lenient::toDecimal(item, QStringLiteral("line_total_usd"));
        }
        QVERIFY2(sum > Decimal(), QJsonDocument(sale).toJson().constData());
        m_total = sum.rounded(2);
        QCOMPARE(lenient::toDecimal(sale, QStringLiteral("grand_total_usd")).fixed(2),
                 m_total.fixed(2));
        QCOMPARE(screen->state()->rows.at(1).unitName, QStringLiteral("Box of 12"));
        QTRY_VERIFY2(totalShown(QStringLiteral("Total USD")).contains(money(m_total)),
                     qPrintable(totalShown(QStringLiteral("Total USD"))));
        saveScreenshot(m_window.get(), "cashier_day_editor_lines");

        // On a small screen the cashier still sees what the customer owes.
        for (const int width : {420, 800}) {
            m_window->resize(width, 800);
            QTRY_VERIFY2(totalShown(QStringLiteral("Total USD")).contains(money(m_total)),
                         qPrintable(totalShown(QStringLiteral("Total USD"))));
            QTRY_VERIFY(!totalShown(QStringLiteral("Amount Paid")).isEmpty());
            QTRY_VERIFY(totalShown(QStringLiteral("Balance")).contains(money(m_total)));
            // The picture once the shell has settled into its narrow form: its own bar, titled
            // "Invoice", gives way to the editor's header.
            QTRY_VERIFY_WITH_TIMEOUT(!textsOf(m_window.get()).contains(QStringLiteral("Invoice")),
                                     kSlow);
            saveScreenshot(m_window.get(), QStringLiteral("cashier_day_editor_%1").arg(width));
        }
        m_window->resize(1280, 800);
    }

    // "Add payment": the dialog asks for the whole total and "Full paid" fills it; the editor
    // then has nothing left to pay.
    void theCashierTakesThePayment()
    {
        SaleEditorScreen *screen = editor();
        QVERIFY(screen);
        QVERIFY(pressAny({"saleEditorPaymentLink", "documentAction_Addpayment"}));
        QWidget *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(dialog = shown(QStringLiteral("paymentNoteEditorDialog")), kSlow);
        saveScreenshot(dialog, "cashier_day_payment_open");
        QTRY_VERIFY2(readsAmount(dialog, QStringLiteral("paymentNoteBalance"), m_total) ||
                         textsOf(dialog).join(u'|').contains(money(m_total)),
                     qPrintable(textsOf(dialog).join(u'|')));
        auto *fullPaid = shown<QCheckBox>(QStringLiteral("paymentNoteFullPaid"));
        QVERIFY(fullPaid);
        // On its box, where a person ticks it.
        QTest::mouseClick(fullPaid, Qt::LeftButton, {}, QPoint(8, fullPaid->height() / 2));
        QVERIFY(fullPaid->isChecked());
        auto *amount = shown<TilloraTextField>(QStringLiteral("paymentNoteAmount_0"));
        QVERIFY(amount);
        QTRY_COMPARE(
            lenient::toDecimalStrippingCommas(QJsonValue(amount->text())).rounded(2).fixed(2),
            m_total.fixed(2));
        saveScreenshot(dialog, "cashier_day_payment");
        QVERIFY(press(QStringLiteral("paymentNotePrimary")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("paymentNoteEditorDialog")), kSlow);

        QTRY_VERIFY(totalShown(QStringLiteral("Balance")).contains(QStringLiteral("0.00")));
        // Done kept the payment on the server at once: a sign-out or a crash now loses nothing.
        const QJsonArray lines = serverSale(m_sale).value("payment_lines").toArray();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lenient::toDecimal(lines.at(0).toObject(), QStringLiteral("amount_native"))
                     .rounded(2)
                     .fixed(2),
                 m_total.fixed(2));
    }

    // "Approve Invoice": the summary shows the total and nothing due; the invoice is approved
    // with its lines named.
    void theCashierApproves()
    {
        SaleEditorScreen *screen = editor();
        QVERIFY(screen);
        QVERIFY(pressAny({"documentAction_ApproveInvoice", "documentAction_Approve"}));
        QWidget *summary = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(summary = shown(QStringLiteral("saleEditorApproveSummary")),
                                 kSlow);
        QVERIFY2(textsOf(summary).join(u'|').contains(money(m_total)),
                 qPrintable(textsOf(summary).join(u'|')));
        const QString balanceAfter = widgetText(summary->findChild<QWidget *>(
            QStringLiteral("approveSummaryValue_Balance after approve")));
        QVERIFY2(balanceAfter.contains(QStringLiteral("0.00")), qPrintable(balanceAfter));
        saveScreenshot(summary, "cashier_day_approve_summary");
        NetworkWatch watch;
        QVERIFY(press(QStringLiteral("approveSummaryApprove")));
        // The server answers the approval within the client's own deadline, however loaded the
        // machine: wait for that answer, then for the editor to show it.
        QTRY_COMPARE_WITH_TIMEOUT(watch.finished(QStringLiteral("/approve/")), 1,
                                  HttpClient::kDefaultDeadlineMs + kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(screen->state()->isApprovedInvoice() && !screen->state()->busy,
                                 kSlow);
        const QJsonObject sale = serverSale(m_sale);
        QCOMPARE(sale.value("status").toString(), QStringLiteral("APPROVED"));
        // The payment went out with the approval, into the drawer's account.
        Decimal paid;
        for (const QJsonValue &v : sale.value("payment_lines").toArray()) {
            const QJsonObject line = v.toObject();
            const Decimal rate =
                lenient::toDecimal(line, QStringLiteral("fx_rate_used"), Decimal::fromInt(1));
            paid += Decimal::convert(lenient::toDecimal(line, QStringLiteral("amount_native")),
                                     rate, Decimal::RateDirection::Divide);
            m_paidAccount = lenient::serverIdOf(v.toObject().value("account")).value_or(0);
        }
        QCOMPARE(paid.rounded(2).fixed(2), m_total.fixed(2));
        // What the summary announced is what the server holds: nothing due.
        QVERIFY(lenient::toDecimal(sale, QStringLiteral("amount_due_usd")).rounded(2).isZero());
        QCOMPARE(lenient::toDecimal(sale, QStringLiteral("amount_paid_usd")).fixed(2),
                 m_total.fixed(2));
        QVERIFY(m_paidAccount > 0);
        QCOMPARE(lineNames(screen), m_itemNames);
        saveScreenshot(m_window.get(), "cashier_day_approved");
    }

    // "Download Invoice": the PDF names the business, the customer and the items, and its
    // subtotal and total are the invoice's.
    void theCashierDownloadsTheInvoice()
    {
        SaleEditorScreen *screen = editor();
        QVERIFY(screen);
        const qsizetype before = m_launches.openedFiles.size();
        waitForTask(screen->download(QStringLiteral("pdf")), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_launches.openedFiles.size(), before + 1, kSlow);
        const QString text = pdfText(m_launches.openedFiles.last());
        QVERIFY2(text.contains(QStringLiteral("Demo Traders")), qPrintable(text));
        QVERIFY2(text.contains(m_invoiceNo), qPrintable(text));
        QVERIFY2(text.contains(m_customer), qPrintable(text));
        for (const QString &name : std::as_const(m_itemNames))
            QVERIFY2(text.contains(name), qPrintable(name + " in " + text));
        QVERIFY2(text.count(money(m_total)) >= 2, qPrintable(text)); // subtotal and total
    }

    // Back from the editor: the list, still on the session, carries the approved sale.
    void theCashierFindsTheSale()
    {
        // "Back" where the footer has it, else Escape.
        if (!press(QStringLiteral("documentAction_Back"), 1000)) {
            SaleEditorScreen *screen = editor();
            QVERIFY(screen);
            m_window->activateWindow();
            QTest::keyClick(screen, Qt::Key_Escape);
        }
        SalesListScreen *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(list = shownOfType<SalesListScreen>(), kSlow);
        const auto listed = [this]() -> std::optional<QJsonObject> {
            SalesListScreen *shownList = shownOfType<SalesListScreen>();
            if (!shownList) return std::nullopt;
            for (const QJsonObject &row : shownList->state()->rows)
                if (row.value("id").toInteger() == m_sale) return row;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed().has_value(), kSlow);
        QCOMPARE(listed()->value("status").toString(), QStringLiteral("APPROVED"));
        QCOMPARE(lenient::toDecimal(*listed(), QStringLiteral("grand_total_usd")).fixed(2),
                 m_total.fixed(2));
        QCOMPARE(list->state()->selectedSessionId, std::optional<qint64>(m_session));
        saveScreenshot(m_window.get(), "cashier_day_sales_list");
    }

    // The server stalls (the backend stopped, its replies held). The new-invoice dialog's first
    // request costs one time-out; then the sales reads answer from the device at once, the
    // dialog previews the OFF- number the invoice will take and Create Invoice keeps it
    // offline without waiting again; a product picked and a box scanned are kept on the device
    // at once. When the server answers again the sync's probe hears it, the queue pushes the
    // invoice once, with its lines, and the open editor follows the server's copy.
    void theCashierSellsThroughAStall()
    {
        constexpr int kTimeout = 3000;
        SalesServiceApi::setTimeoutForTests(kTimeout);
        SalesOfflineSync::Timing timing = SalesOfflineSync::timing();
        const SalesOfflineSync::Timing before = timing;
        timing.retryIntervalMs = 1000;
        SalesOfflineSync::setTiming(timing);
        const auto restore = qScopeGuard([before] {
            SalesServiceApi::setTimeoutForTests(std::nullopt);
            SalesOfflineSync::setTiming(before);
        });
        QVERIFY(shownOfType<SalesListScreen>());
        QVERIFY(m_backend.pause());
        auto resumed = qScopeGuard([this] { m_backend.resume(); });

        QElapsedTimer clock;
        clock.start();
        QVERIFY(press(QStringLiteral("newInvoiceButton")));
        QWidget *create = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(create = shown(QStringLiteral("salesInvoiceCreateDialog")), kSlow);
        // The session check is the one request that waits.
        QVERIFY2(clock.elapsed() < 2 * kTimeout, qPrintable(QString::number(clock.elapsed())));
        QWidget *number = findByName(create, "salesCreateNumber");
        QTRY_VERIFY_WITH_TIMEOUT(SalesLink::isStalled(), kSlow);
        QTRY_VERIFY2_WITH_TIMEOUT(widgetText(number).startsWith(QStringLiteral("OFF-")),
                                  qPrintable(widgetText(number)), kSlow);
        // The warehouses the device keeps, offered at once.
        QVERIFY2(clock.elapsed() < 2 * kTimeout, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        QVERIFY(tap(QStringLiteral("salesCreateWarehouse")));
        QVERIFY(press(QStringLiteral("asyncPickerRow_0")));
        QTRY_VERIFY(!shown(QStringLiteral("asyncSearchPicker")));
        auto *warehouse = findByName<TilloraSelectField>(create, "salesCreateWarehouse");
        QTRY_VERIFY(!warehouse->isVisible() || !warehouse->isPlaceholder());
        QVERIFY2(clock.elapsed() < kTimeout, qPrintable(QString::number(clock.elapsed())));
        saveScreenshot(create, "cashier_day_stalled_new_invoice");
        clock.restart();
        QVERIFY(press(QStringLiteral("salesCreateSubmit")));
        SaleEditorScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = editor()) && screen->state()->hasInvoice() &&
                                     !screen->state()->busy && !screen->state()->loadingOffline,
                                 kSlow);
        // Kept offline at once: no second time-out.
        QVERIFY2(clock.elapsed() < kTimeout, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(screen->state()->isOfflineDraft());
        const QString offlineNo = screen->state()->invoiceNo;
        QVERIFY2(offlineNo.startsWith(QStringLiteral("OFF-")), qPrintable(offlineNo));

        // The lines: the picker lists what the device keeps and a scan finds the box it knows,
        // each at once and each kept on the device.
        clock.restart();
        QVERIFY(pressAny({"documentFooterAddItem", "documentAction_Add"}));
        PickItemsDialog *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker = shownOfType<PickItemsDialog>()) &&
                                     !picker->isLoadingProducts() && !picker->products().isEmpty(),
                                 kSlow);
        QVERIFY2(clock.elapsed() < kTimeout, qPrintable(QString::number(clock.elapsed())));
        const QString pickedName = picker->products().first().value("name").toString();
        picker->pickProductRow(0);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.size(), 1, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
        QTRY_VERIFY(!shownOfType<PickItemsDialog>());
        QVERIFY2(clock.elapsed() < kTimeout, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        QTest::keyClicks(screen, m_boxCode);
        QTest::keyClick(screen, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.size(), 2, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
        QVERIFY2(clock.elapsed() < kTimeout, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(screen->state()->rows.at(1).unitName, QStringLiteral("Box of 12"));
        const QStringList offlineLines = lineNames(screen);
        QCOMPARE(offlineLines.first(), pickedName);
        const std::optional<QJsonObject> kept =
            SalesOfflineStore::pendingInvoice(screen->state()->offlineClientId);
        QVERIFY2(kept && kept->value("items").toArray().size() == 2,
                 kept ? QJsonDocument(*kept).toJson().constData() : "not on the device");
        QVERIFY(SalesLink::isStalled());
        saveScreenshot(m_window.get(), "cashier_day_stalled_lines");
        const QString firstClientId = screen->state()->offlineClientId;

        // Back to the list, asked nothing (the draft is kept on the device), and a second
        // invoice at once: its own OFF- number, no time-out.
        QVERIFY(leaveTheEditor(screen));
        QVERIFY(!shown(QStringLiteral("saleEditorUnsavedItems")));
        clock.restart();
        QVERIFY(press(QStringLiteral("newInvoiceButton")));
        QTRY_VERIFY_WITH_TIMEOUT(create = shown(QStringLiteral("salesInvoiceCreateDialog")), kSlow);
        number = findByName(create, "salesCreateNumber");
        QTRY_VERIFY2_WITH_TIMEOUT(widgetText(number).startsWith(QStringLiteral("OFF-")),
                                  qPrintable(widgetText(number)), kSlow);
        QVERIFY(tap(QStringLiteral("salesCreateWarehouse")));
        QVERIFY(press(QStringLiteral("asyncPickerRow_0")));
        QTRY_VERIFY(!shown(QStringLiteral("asyncSearchPicker")));
        warehouse = findByName<TilloraSelectField>(create, "salesCreateWarehouse");
        QTRY_VERIFY(!warehouse->isVisible() || !warehouse->isPlaceholder());
        QVERIFY(press(QStringLiteral("salesCreateSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT((screen = editor()) && screen->state()->isOfflineDraft() &&
                                     screen->state()->offlineClientId != firstClientId &&
                                     !screen->state()->busy && !screen->state()->loadingOffline,
                                 kSlow);
        QVERIFY2(clock.elapsed() < kTimeout, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(screen->state()->invoiceNo.startsWith(QStringLiteral("OFF-")) &&
                     screen->state()->invoiceNo != offlineNo,
                 qPrintable(screen->state()->invoiceNo + QStringLiteral(" after ") + offlineNo));
        QCOMPARE(SalesOfflineStore::pendingCount(), 2);

        // The server answers again: the queue sends each invoice once, the first with its lines.
        const auto posts = [this] {
            return QString::fromUtf8(m_backend.output()).count(QStringLiteral("POST /api/sales/ "));
        };
        const qsizetype postedBefore = posts();
        resumed.dismiss();
        QVERIFY(m_backend.resume());
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->state()->isOfflineDraft() && screen->state()->saleId.value_or(0) > 0, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!SalesLink::isStalled(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(SalesOfflineStore::pendingCount() == 0, kSlow);
        const qint64 pushed = screen->state()->saleId.value_or(0);
        const QJsonObject onServer = serverSale(pushed);
        QCOMPARE(onServer.value("status").toString(), QStringLiteral("DRAFT"));
        QCOMPARE(onServer.value("session").toInteger(), m_session);
        QTRY_COMPARE(screen->state()->invoiceNo, onServer.value("invoice_no").toString());
        QVERIFY(!screen->state()->hasUnsavedItems());
        const QJsonArray first = lenient::listOf(
            waitForTask(ApiClient::client().get(QStringLiteral("sales/"),
                                                QUrlQuery{{"offline_client_id", firstClientId}}),
                        kSlow)
                .json());
        QCOMPARE(first.size(), 1);
        const QJsonObject firstOnServer =
            serverSale(first.at(0).toObject().value("id").toInteger());
        QVERIFY(firstOnServer.value("id").toInteger() != pushed);
        QCOMPARE(firstOnServer.value("session").toInteger(), m_session);
        QStringList serverLines;
        for (const QJsonValue &v : firstOnServer.value("items").toArray())
            serverLines << lenient::toString(v.toObject().value("product_name"));
        QCOMPARE(serverLines, offlineLines);
        // Another turn of the queue sends nothing more.
        QTest::qWait(3 * timing.retryIntervalMs);
        QCOMPARE(posts() - postedBefore, 2);
        const auto says = [this](const QString &words) {
            const QStringList texts = textsOf(m_window.get());
            return std::any_of(texts.cbegin(), texts.cend(),
                               [&](const QString &t) { return t.contains(words); });
        };
        QTRY_VERIFY(!says(QStringLiteral("Pending Sync")) && !says(QStringLiteral("Sync Draft")));
        saveScreenshot(m_window.get(), "cashier_day_stalled_pushed");
        QVERIFY(leaveTheEditor(screen));
    }

    // "Session Closing": the count expects what the sale took; counting it into the drawer the
    // payment went to and approving closes the session.
    void theCashierCountsAndCloses()
    {
        QVERIFY(openEntry(QStringLiteral("Session Closing")));
        DailyCashSessionClosingPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(page = shownOfType<DailyCashSessionClosingPage>(), kSlow);
        // The count asks which open session to count (this branch's is preselected, not the
        // owner's in the Main branch), then asks to confirm the approval.
        DialogResponder::Scope respond([](QDialog *d) {
            if (d->objectName() == QStringLiteral("dailyCountSessionPicker") ||
                d->objectName() == QStringLiteral("dailyCountApproveDialog"))
                d->accept();
        });
        QVERIFY(press(QStringLiteral("closingPageNew")));
        DailyCountPage *count = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((count = shownOfType<DailyCountPage>()) && !count->isLoading() &&
                                     !count->buckets().isEmpty() &&
                                     count->selectedSessionId() == m_session,
                                 kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(count->expected(), m_total, kSlow);
        qint64 bucket = 0;
        for (const QJsonObject &b : count->buckets())
            if (lenient::serverIdOf(b.value("account_id"))
                    .value_or(lenient::serverIdOf(b.value("account")).value_or(0)) == m_paidAccount)
                bucket = b.value("id").toInteger();
        QVERIFY2(bucket, "the payment's account has no bucket to count");
        QLineEdit *input = count->amountInput(bucket);
        QVERIFY(input);
        typeText(input, m_total.fixed(2));
        QTRY_COMPARE(count->counted(), m_total);
        saveScreenshot(m_window.get(), "cashier_day_count");
        waitForTask(count->approve(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(count->isApproved(), kSlow);
        QVERIFY(!waitForTask(DailyCashApi::currentSession()));
        QVERIFY(press(QStringLiteral("newCountDialogClose")));
    }

    // The profile menu's "Logout", confirmed: the landing page, signed out.
    void theCashierSignsOut()
    {
        DialogResponder::Scope respond([](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("tilloraConfirmDialog") ||
                dialog->objectName() == QStringLiteral("logoutDialog"))
                click(findByName<QWidget>(dialog, "confirmButton"));
        });
        TilloraUserProfileButton *profile = nullptr;
        QTRY_VERIFY(profile = shownOfType<TilloraUserProfileButton>());
        waitForTask(profile->confirmLogout(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!authProvider()->state().isAuthenticated, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{"/landing"}, kSlow);
    }

    // ---- The owner --------------------------------------------------------------------------

    void theOwnerFindsTheSale()
    {
        signIn("owner", "demo-owner", "/admin");
        nav()->push(QStringLiteral("/admin/sales"), QVariantMap{{"salesRoute", "/sales"}});
        // The module may build its list page more than once while it settles: each look is
        // at the page shown now.
        const auto list = [] { return shownOfType<SalesListScreen>(); };
        QTRY_VERIFY_WITH_TIMEOUT(list() && !list()->state()->sessionsLoading &&
                                     !list()->state()->sessions.isEmpty(),
                                 kSlow);
        if (list()->state()->selectedSessionId != std::optional<qint64>(m_session)) {
            std::optional<QJsonObject> session;
            for (const QJsonObject &s : list()->state()->sessions)
                if (s.value("id").toInteger() == m_session) session = s;
            QVERIFY2(session, "the session of the sale is not offered");
            waitForTask(list()->state()->selectSession(*session), kSlow);
        }
        const auto listed = [&list, this]() -> std::optional<QJsonObject> {
            if (!list()) return std::nullopt;
            for (const QJsonObject &row : list()->state()->rows)
                if (row.value("id").toInteger() == m_sale) return row;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed().has_value(), kSlow);
        QCOMPARE(listed()->value("status").toString(), QStringLiteral("APPROVED"));
        QCOMPARE(lenient::toDecimal(*listed(), QStringLiteral("amount_paid_usd")).fixed(2),
                 m_total.fixed(2));
        saveScreenshot(m_window.get(), "cashier_day_owner_sales_list");
    }

    // A return of one piece of the first line: created from the returns page ("Sales return
    // created."), approved there ("Sales return approved."); the invoice line has one piece
    // less left, and the refund leaves the owner's session.
    void theOwnerReturnsAPiece()
    {
        openSessionFromTheSessionsScreen();
        if (QTest::currentTestFailed()) return;
        QVERIFY(openEntry(QStringLiteral("Returns")));
        SalesReturnListScreen *returns = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(returns = shownOfType<SalesReturnListScreen>(), kSlow);
        QVERIFY(press(QStringLiteral("salesReturnCreate")));
        CreateSalesReturnDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownOfType<CreateSalesReturnDialog>()) &&
                                     !dialog->isLoadingInvoices(),
                                 kSlow);
        std::optional<QJsonObject> invoice;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonObject &row : dialog->invoices())
                    if (row.value("id").toInteger() == m_sale) invoice = row;
                return invoice.has_value();
            }(),
            kSlow);
        waitForTask(dialog->pickInvoice(*invoice), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoadingLines() && !dialog->lines().isEmpty() &&
                                     !dialog->isLoadingSupport(),
                                 kSlow);
        const QString lineName = dialog->lines().first().name;
        QCOMPARE(lineName, m_itemNames.first());
        dialog->toggleLine(0, true);
        dialog->setLineQty(0, QStringLiteral("1"));
        qsizetype usd = -1;
        const QList<QJsonObject> accounts = dialog->refundAccounts();
        for (qsizetype i = 0; i < accounts.size() && usd < 0; ++i)
            if (CreateSalesReturnDialog::accountCurrency(accounts.at(i)) == QStringLiteral("USD"))
                usd = i;
        QVERIFY(usd >= 0);
        dialog->setRefundAccount(usd);
        const Decimal refund = dialog->totalUsd().rounded(2);
        QVERIFY(refund > Decimal());
        saveScreenshot(dialog, "cashier_day_return_dialog");
        QVERIFY(press(QStringLiteral("createReturnButton")));
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Sales return created."), kSlow);
        QTRY_VERIFY(!shownOfType<CreateSalesReturnDialog>());

        {
            DialogResponder::Scope respond([](QDialog *d) {
                if (QWidget *ok = d->findChild<QWidget *>(QStringLiteral("confirmButton")))
                    QTimer::singleShot(0, ok, [ok] { click(ok); });
            });
            QVERIFY(press(QStringLiteral("salesReturnApprove")));
            QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Sales return approved."), kSlow);
        }
        const QJsonArray items = serverSale(m_sale).value("items").toArray();
        bool found = false;
        for (const QJsonValue &v : items) {
            const QJsonObject item = v.toObject();
            if (item.value("approved_returned_qty").isUndefined()) continue;
            found = true;
            QCOMPARE(lenient::toDecimal(item, QStringLiteral("approved_returned_qty")),
                     Decimal::fromInt(1));
        }
        QVERIFY(found);
        const QJsonValue expected = waitForTask(DailyCashApi::expectedPreview(m_session), kSlow);
        QCOMPARE(lenient::toDecimal(expected.toObject(), QStringLiteral("expected_usd")).fixed(2),
                 (-refund).fixed(2));
        saveScreenshot(m_window.get(), "cashier_day_owner_returns");
    }

    // A draft quotation of products, "Convert to Invoice", confirmed: a draft invoice of the
    // same lines and total opens in the sale editor.
    void theOwnerConvertsAQuotation()
    {
        QVERIFY(openEntry(QStringLiteral("Quotations")));
        QuotationListScreen *quotations = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(quotations = shownOfType<QuotationListScreen>(), kSlow);
        const QJsonValue reply =
            waitForTask(ApiClient::client().get(QStringLiteral("sales/quotations/")), kSlow).json();
        std::optional<QJsonObject> draft;
        for (const QJsonValue &v : lenient::listOf(reply)) {
            const QJsonObject q = v.toObject();
            if (q.value("status").toString() != QStringLiteral("DRAFT")) continue;
            bool products = !q.value("items").toArray().isEmpty();
            for (const QJsonValue &i : q.value("items").toArray())
                products = products && !i.toObject().value("product").isNull() &&
                           !i.toObject().value("product").isUndefined();
            if (products) {
                draft = q;
                break;
            }
        }
        QVERIFY2(draft, "the demo has no draft quotation of products");
        quotations->openEditor(*draft); // done when the editor leaves
        QuotationEditorScreen *editorScreen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(editorScreen = shownOfType<QuotationEditorScreen>(), kSlow);
        {
            DialogResponder::Scope respond([](QDialog *d) {
                if (QWidget *ok = d->findChild<QWidget *>(QStringLiteral("confirmButton")))
                    QTimer::singleShot(0, ok, [ok] { click(ok); });
            });
            QVERIFY(press(QStringLiteral("quotationConvert")));
            SaleEditorScreen *screen = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((screen = editor()) && screen->state()->hasInvoice() &&
                                         !screen->state()->busy,
                                     kSlow);
        }
        SaleEditorScreen *screen = editor();
        const QJsonObject sale = serverSale(screen->state()->saleId.value_or(0));
        QCOMPARE(sale.value("status").toString(), QStringLiteral("DRAFT"));
        const QJsonArray quoted = draft->value("items").toArray();
        QCOMPARE(sale.value("items").toArray().size(), quoted.size());
        QCOMPARE(screen->state()->rows.size(), quoted.size());
        for (const QJsonValue &v : sale.value("items").toArray()) {
            const QString name = lenient::toString(v.toObject().value("product_name"));
            QVERIFY2(!name.isEmpty() && name != QStringLiteral("Item"), qPrintable(name));
            QVERIFY2(lineNames(screen).contains(name), qPrintable(name));
        }
        QCOMPARE(lenient::toDecimal(sale, QStringLiteral("grand_total_usd")).fixed(2),
                 lenient::toDecimal(*draft, QStringLiteral("total_usd")).fixed(2));
        saveScreenshot(m_window.get(), "cashier_day_owner_quotation_invoice");
        waitForTask(authProvider()->logout(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!authProvider()->state().isAuthenticated, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(nav()->routeNames() == QStringList{"/landing"} ||
                                     nav()->routeNames() == QStringList{"/auth/login"},
                                 kSlow);
    }
};

MIRVANTO_TEST_MAIN(TestCashierDay)
#include "tst_cashier_day.moc"
