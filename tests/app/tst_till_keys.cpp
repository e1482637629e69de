// A whole sale at the till from the keyboard alone, in the program's window against the demo
// backend: sign in, the sales list, a new invoice, a scanned line, a searched line, quantity 3,
// a discount, a payment, approve; then the sheet of keys, which lists every key used here.
// No mouse event is sent.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/documents/receipt_printing.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/list/sales_list_screen.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/sales_nav.h"
#include "features/auth/login_screen.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_till_keys.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Sells at the till through key events alone and checks the result on the server, then holds the
// sheet of keys against the keys pressed. Keys go to the focused widget or to the window in front,
// so nearly every step first waits for the right window to be active. After each change to the
// lines the test waits until nothing is unsaved, so the next key meets a settled editor. The keys
// used gather in m_used, which the sheet is compared with near the end. A second, short test
// checks the key table itself. The constant is the patience, in milliseconds, for steps that wait
// on the server or on a new window.
constexpr int kSlow = 30000;

// Whether the keyboard is in `w` (its window is the active one).
bool hasKeyboard(const QWidget *w)
{
    // True for any widget of the active window, focused or not, and false for null. Where one
    // field must have the focus, the test asks focusWidget() as well.
    return w && QApplication::activeWindow() == w->window();
}

// The window that has the keyboard now: a dialog in front, else the main window.
QWidget *front()
{
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

} // namespace

// The sale is one long test because each step builds on the invoice the steps before it made. Keys
// sent without press() have to be added to m_used by hand, or the sheet would not be checked for
// them.
class TestTillKeys : public TestCase
{
    Q_OBJECT

public:
    TestTillKeys()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    std::unique_ptr<MirvantoBootstrap> m_window;
    // Every till key this test pressed.
    QSet<TilloraTillKey> m_used;

    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // Presses `key` (its sequence) on the window in front.
    void press(TilloraTillKey key)
    {
        m_used.insert(key);
        const QKeySequence seq = TilloraTillKeys::sequence(key);
        // Only the first chord of the sequence is sent, so press() suits keys that consist of a
        // single chord.
        const QKeyCombination combo = seq[0];
        QWidget *target = front();
        // A failure here leaves only press(); it is recorded, and the caller goes on with its next
        // line.
        QVERIFY(target);
        QTest::keyClick(target, combo.key(), combo.keyboardModifiers());
    }

    // A plain key on the widget with the keyboard (Enter, digits, arrows).
    static void key(Qt::Key k)
    {
        // With no focused widget the key goes to the window in front, where the window's own
        // shortcuts can still take it.
        QWidget *target = QApplication::focusWidget();
        if (!target) target = front();
        QTest::keyClick(target, k);
    }

    static void type(const QString &text)
    {
        // The target is taken once for the whole text, so the characters stay together even if the
        // focus moves while they are typed.
        QWidget *target = QApplication::focusWidget();
        if (!target) target = front();
        QTest::keyClicks(target, text);
    }

    SaleEditorScreen *editor() const { return shownOfType<SaleEditorScreen>(); }

    // Reads the sale from the server and not from the editor's state, so the checks show what was
    // really stored.
    QJsonObject serverSale(qint64 id)
    {
        return waitForTask(ApiClient::client().get(QStringLiteral("sales/%1/").arg(id)), kSlow)
            .object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        resetSession(m_backend.url());
        // The scale applies to the whole process; cleanupTestCase() sets it back to 1.
        TilloraToasts::setTimeScaleForTests(20);
    }

    void cleanupTestCase()
    {
        // The window goes before the client is reset and the backend stopped, because its screens
        // use both.
        m_window.reset();
        ApiClient::resetForTests();
        TilloraToasts::setTimeScaleForTests(1);
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    void aWholeSaleFromTheKeyboard()
    {
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{"#/auth/login"});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // An exposed window need not be the active one, and front() and hasKeyboard() both rely on
        // the active window.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isReady(), kSlow);

        // Sign in: the name, Enter, the password, Enter.
        LoginScreen *login = nullptr;
        QTRY_VERIFY((login = m_window->findChild<LoginScreen *>()) && login->isVisible());
        QLineEdit *identity = findByName<TilloraTextField>(login, "identityField")->lineEdit();
        // The only focus set by code. From here on Enter must move it: the password is typed into
        // whatever has the focus, so a focus that stayed put would make the sign-in fail.
        identity->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), identity);
        type(QStringLiteral("owner"));
        key(Qt::Key_Return);
        type(QStringLiteral("demo-owner"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{"/admin"}, kSlow);
        QVERIFY(waitForTheSignedInBranch());

        // The sales list, opened by its route (as the home's tile does).
        nav()->push(QStringLiteral("/admin/sales"));
        // The sales section has a navigator of its own, which must exist before go() can use it.
        QTRY_VERIFY_WITH_TIMEOUT(SalesNav::nav(), kSlow);
        SalesNav::go(QStringLiteral("/sales"));
        SalesListScreen *list = nullptr;
        // The single = is meant: each try looks the screen up again and keeps it in list, and null
        // counts as not yet.
        QTRY_VERIFY_WITH_TIMEOUT(list = shownOfType<SalesListScreen>(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == m_window.get(), kSlow);
        QVERIFY(shown(QStringLiteral("newInvoiceButton"))
                    ->toolTip()
                    .contains(TilloraTillKeys::keyText(TilloraTillKey::newInvoice)));

        // A new invoice: Enter on the warehouse opens its picker, Down and Enter pick the
        // first one, Ctrl+Enter creates the invoice.
        press(TilloraTillKey::newInvoice);
        QWidget *create = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(create = shown(QStringLiteral("salesInvoiceCreateDialog")), kSlow);
        // Waits for the invoice number to be filled in, so that the dialog is not confirmed before
        // it has one.
        QTRY_VERIFY_WITH_TIMEOUT(
            widgetText(findByName(create, "salesCreateNumber")).startsWith(QStringLiteral("INV")),
            kSlow);
        QTRY_VERIFY(QApplication::activeModalWidget() == create);
        // The focus may sit on a widget inside the warehouse field, so the field is asked whether
        // it contains it.
        QTRY_VERIFY(
            QApplication::focusWidget() &&
            findByName(create, "salesCreateWarehouse")->isAncestorOf(QApplication::focusWidget()));
        key(Qt::Key_Return);
        QWidget *warehouses = nullptr;
        // The picker can be open before its rows arrive. Without a first row, Down and Enter would
        // have nothing to pick.
        QTRY_VERIFY_WITH_TIMEOUT((warehouses = shown(QStringLiteral("asyncSearchPicker"))) &&
                                     shown(QStringLiteral("asyncPickerRow_0")),
                                 kSlow);
        QTRY_VERIFY(QApplication::activeModalWidget() == warehouses && hasKeyboard(warehouses));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(!shown(QStringLiteral("asyncSearchPicker")));
        QTRY_VERIFY(QApplication::activeModalWidget() == create);
        // Until a choice has been taken over, the field shows a text starting with "Select";
        // Ctrl+Enter must not come before that.
        QTRY_VERIFY_WITH_TIMEOUT(!findByName<TilloraSelectField>(create, "salesCreateWarehouse")
                                      ->value()
                                      .startsWith(QStringLiteral("Select")),
                                 kSlow);
        saveScreenshot(create, QStringLiteral("till_keys_new_invoice"));
        m_used.insert(TilloraTillKey::confirm);
        QTest::keyClick(front(), Qt::Key_Return, Qt::ControlModifier);
        SaleEditorScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = editor()) && screen->state()->hasInvoice() && !screen->state()->busy, kSlow);
        // A missing id becomes 0, which the next check turns into a failure.
        const qint64 sale = screen->state()->saleId.value_or(0);
        QVERIFY(sale > 0);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), kSlow);
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());

        // A scan: F2 gives the lines the keyboard, the scanner types the code and Enter.
        const QJsonArray stock = lenient::listOf(
            waitForTask(ApiClient::client().get(QStringLiteral("inventory/balances/"),
                                                QUrlQuery{{"warehouse", "1"}}),
                        kSlow)
                .json());
        // Looks for a product that can be scanned: the first with at least 5 in stock and a
        // barcode. The barcode of a unit with factor 1 is preferred, then the product's own. With
        // a box of 12 under code A and a piece under code B, B is taken, so the scan adds one base
        // unit. A unit without a factor counts as 1.
        QString code;
        QString scannedName;
        for (const QJsonValue &v : stock) {
            const QJsonObject row = v.toObject();
            if (lenient::toDecimal(row, QStringLiteral("qty")) < Decimal::fromInt(5)) continue;
            for (const QJsonValue &unit : row.value("units").toArray()) {
                const QJsonObject u = unit.toObject();
                if (lenient::toDecimal(u, QStringLiteral("factor_to_base"), Decimal::fromInt(1)) ==
                        Decimal::fromInt(1) &&
                    !u.value("barcode").toString().isEmpty())
                    code = u.value("barcode").toString();
            }
            if (code.isEmpty()) code = row.value("barcode").toString();
            if (!code.isEmpty()) {
                scannedName = row.value("product_name").toString();
                break;
            }
        }
        QVERIFY2(!code.isEmpty(), "the warehouse has no product with a barcode");
        press(TilloraTillKey::scan);
        qDebug() << "scan" << code << QApplication::focusWidget();
        // Goes to the focused widget with no fallback to the window: the scan key must have put
        // the focus where a code can be typed.
        QTest::keyClicks(QApplication::focusWidget(), code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.size(), 1, kSlow);
        // The line appears in the editor before it is saved; the next key waits for the save as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);

        // A searched line: F3, the name typed, Down to the rows, Enter.
        press(TilloraTillKey::addItem);
        PickItemsDialog *picker = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picker = shownOfType<PickItemsDialog>()) &&
                                     !picker->isLoadingProducts() && !picker->products().isEmpty(),
                                 kSlow);
        // Takes the first product whose name differs from the scanned one, so that the search adds
        // a second line. If all names are the same, searched ends up equal to scannedName and the
        // check below fails.
        QString searched;
        for (const QJsonObject &product : picker->products())
            if ((searched = product.value("name").toString()) != scannedName) break;
        QVERIFY(!searched.isEmpty() && searched != scannedName);
        QTRY_VERIFY(hasKeyboard(picker) && QApplication::focusWidget());
        // Typed at a person's pace (the scanner's clock moves 40 ms a key) is a search, not a
        // scan.
        {
            // The test sends the keys far faster than a person would, so the wedge reads this
            // clock instead, in microseconds: 40'000 a key, or 400 ms for a name of ten letters.
            // The guard gives the real clock back even when a check in the block returns early.
            qint64 nowUs = 0;
            TilloraKeyboardWedge::setClockForTests([&nowUs] { return nowUs; });
            const auto clock = qScopeGuard([] { TilloraKeyboardWedge::setClockForTests({}); });
            for (const QChar c : std::as_const(searched)) {
                nowUs += 40'000;
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            }
            auto *wedge = picker->findChild<TilloraKeyboardWedge *>();
            QVERIFY(wedge);
            // While the wedge is still collecting, the Enter that follows could be taken for the
            // end of a scan.
            QTRY_VERIFY(!wedge->isCollecting());
        }
        // The list must have narrowed until the wanted product is first, because Down and Enter
        // pick by position.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->products().isEmpty() &&
                                     picker->products().first().value("name").toString() ==
                                         searched,
                                 kSlow);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!shownOfType<PickItemsDialog>(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.size(), 2, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
        // The line added is the selected one.
        QCOMPARE(screen->state()->selectedLineKey, screen->state()->rows.at(1).key);

        // Quantity 3 of the searched line.
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        // The key works on the selected line, which was just shown to be the searched one at index
        // 1.
        press(TilloraTillKey::quantity);
        QWidget *keypad = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(keypad = QApplication::activeModalWidget(), kSlow);
        QTRY_VERIFY(hasKeyboard(keypad));
        type(QStringLiteral("3"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The typed digit must replace the old quantity: a 3 appended to a 1 would give 13 and
        // fail here.
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.at(1).qty(), Decimal::fromInt(3), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);

        // Up to the scanned line, and a discount of 10 % on it.
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        // Added by hand, since the arrow is sent directly and not through press().
        m_used.insert(TilloraTillKey::moveLines);
        QTest::keyClick(front(), Qt::Key_Up);
        QTRY_COMPARE(screen->state()->selectedLineKey, screen->state()->rows.at(0).key);
        // Read before the discount changes it, as the expected price is worked out from this one.
        const Decimal registered = screen->state()->rows.at(0).enteredPrice();
        press(TilloraTillKey::discount);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("saleEditorDiscountKeypad")), kSlow);
        QTRY_VERIFY(hasKeyboard(shown(QStringLiteral("saleEditorDiscountKeypad"))));
        type(QStringLiteral("10"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Ten percent off, rounded to two places: 250.00 becomes 225.00, and 9.99 becomes 8.991
        // and then 8.99. The editor's price is rounded the same way before the two are compared.
        const Decimal discounted = (registered - registered / Decimal::fromInt(10)).rounded(2);
        QTRY_COMPARE_WITH_TIMEOUT(screen->state()->rows.at(0).enteredPrice().rounded(2), discounted,
                                  kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->hasUnsavedItems(), kSlow);
        saveScreenshot(m_window.get(), QStringLiteral("till_keys_lines"));

        // The payment: F9, full paid with F10, Enter.
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        press(TilloraTillKey::paymentNote);
        QWidget *payment = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(payment = shown(QStringLiteral("paymentNoteEditorDialog")), kSlow);
        QTRY_VERIFY(QApplication::activeModalWidget() == payment && hasKeyboard(payment));
        press(TilloraTillKey::fullPaid);
        // The key must have ticked the box before Enter saves the note; the balance of 0.00
        // checked on the server depends on it.
        QTRY_VERIFY(shown<QCheckBox>(QStringLiteral("paymentNoteFullPaid"))->isChecked());
        saveScreenshot(payment, QStringLiteral("till_keys_payment"));
        m_used.insert(TilloraTillKey::confirm);
        QTest::keyClick(front(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("paymentNoteEditorDialog")), kSlow);

        // Approve: F12, Enter on the summary.
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        press(TilloraTillKey::approve);
        QWidget *summary = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(summary = shown(QStringLiteral("saleEditorApproveSummary")),
                                 kSlow);
        QTRY_VERIFY(QApplication::activeModalWidget() == summary && hasKeyboard(summary));
        // Made before Enter is pressed, so that the approve request cannot finish unnoticed.
        NetworkWatch watch;
        QTest::keyClick(front(), Qt::Key_Return);
        // Waits for the client's own deadline and 30 seconds more, so a slow request is ended by
        // the client before the test gives up.
        QTRY_COMPARE_WITH_TIMEOUT(watch.finished(QStringLiteral("/approve/")), 1,
                                  HttpClient::kDefaultDeadlineMs + kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(screen->state()->isApprovedInvoice() && !screen->state()->busy,
                                 kSlow);

        // The server holds what the keys made: two lines, 3 of the second, the discount, paid.
        const QJsonObject held = serverSale(sale);
        QCOMPARE(held.value("status").toString(), QStringLiteral("APPROVED"));
        const QJsonArray items = held.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(lenient::toDecimal(items.at(1).toObject(), QStringLiteral("qty")),
                 Decimal::fromInt(3));
        // Only the sign is checked, since the exact discount depends on the price of the product
        // that was found; a failure prints the whole sale.
        QVERIFY2(lenient::toDecimal(held, QStringLiteral("discount_total_usd")).isPositive(),
                 QJsonDocument(held).toJson().constData());
        // Compared as text with two places, so a balance of 0 and one of 0.00 both pass.
        QCOMPARE(lenient::toDecimal(held, QStringLiteral("balance_usd")).fixed(2),
                 QStringLiteral("0.00"));
        saveScreenshot(m_window.get(), QStringLiteral("till_keys_approved"));

        // Print: Ctrl+P sends the receipt to the device's receipt printer with no print dialog.
        // The one named here is not there, which the till says with Retry.
        ReceiptPrinting::setSettingsAnswerForTests([](const ReceiptSettings &shown) {
            // Keeps the settings it is handed and changes only the printer's name, which no
            // printer is expected to have.
            ReceiptSettings chosen = shown;
            chosen.printerName = QStringLiteral("till-keys-absent-printer");
            return std::optional<ReceiptSettings>(chosen);
        });
        // The answer is set for the whole process; the guard removes it however the test ends.
        const auto answer = qScopeGuard([] { ReceiptPrinting::setSettingsAnswerForTests({}); });
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("printReceiptButton")), kSlow);
        QVERIFY(shown(QStringLiteral("printReceiptButton"))
                    ->toolTip()
                    .contains(TilloraTillKeys::keyText(TilloraTillKey::printReceipt)));
        press(TilloraTillKey::printReceipt);
        // Searches every widget of the program for the property, so it does not matter which
        // window shows the problem. A widget without the property yields false.
        const auto problemShown = [] {
            for (QWidget *w : QApplication::allWidgets())
                if (w->isVisible() && w->property("receiptProblem").toBool()) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(problemShown(), kSlow);
        // A receipt that could not be printed must leave the sale approved on the server.
        QCOMPARE(serverSale(sale).value("status").toString(), QStringLiteral("APPROVED"));

        // The sheet of keys lists every key this sale used; Escape closes it.
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        // press() records this key too, so the sheet has to list the key that opens it.
        press(TilloraTillKey::keysSheet);
        QWidget *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(sheet = shown(QStringLiteral("tillKeysSheet")), kSlow);
        QStringList listed;
        // Rows are known by the start of their object name, and the text of each one's "key" child
        // is collected for the comparison.
        for (QWidget *row : sheet->findChildren<QWidget *>()) {
            if (!row->objectName().startsWith(QStringLiteral("tillKeysRow_"))) continue;
            listed << widgetText(row->findChild<QWidget *>(QStringLiteral("key")));
        }
        // Compares the displayed text of each key, the same text the tooltips were checked
        // against; a failure names the key and all that was listed.
        for (const TilloraTillKey used : std::as_const(m_used))
            QVERIFY2(listed.contains(TilloraTillKeys::keyText(used)),
                     qPrintable(TilloraTillKeys::keyText(used) + " | " + listed.join(", ")));
        saveScreenshot(sheet, QStringLiteral("till_keys_sheet"));
        m_used.insert(TilloraTillKey::close);
        QTest::keyClick(front(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("tillKeysSheet")));
        // The keyboard is back in the window: the next key still works.
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        QVERIFY(QApplication::focusWidget());
    }

    // No key of the till is a plain character: a scanner's burst fires none of them.
    void keysAreFunctionKeysOrCtrl()
    {
        for (const TilloraTillKeyInfo &info : TilloraTillKeys::all()) {
            // An entry without a sequence has no chord to look at. Of the others the first chord
            // counts: F2 passes by its range and Ctrl+P by its modifier, while P or Shift+P would
            // fail, as a scanner could type them.
            if (info.sequence.isEmpty()) continue;
            const QKeyCombination combo = info.sequence[0];
            const bool function = combo.key() >= Qt::Key_F1 && combo.key() <= Qt::Key_F35;
            const bool ctrl = combo.keyboardModifiers().testFlag(Qt::ControlModifier);
            QVERIFY2(function || ctrl, qPrintable(info.keyText));
        }
    }
};

MIRVANTO_TEST_MAIN(TestTillKeys)
#include "tst_till_keys.moc"
