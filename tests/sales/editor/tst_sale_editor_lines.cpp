#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/quick_number_keypad.h"
#include "features/admin/sales/editor/quick_unit_chooser.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_line_payments.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/editor/sale_line_editor_dialog.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "sales/sales_fake_backend.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "support/appearance.h"
#include "support/build_speed.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// An amount or a rate as the server sends it, a JSON number.
Decimal dec(double v)
{
    return Decimal::fromDouble(v).value_or(Decimal::invalid());
}

QJsonObject picked(qint64 product, double priceUsd = 2.5)
{
    return QJsonObject{
        {"line_type", "PRODUCT"},
        {"product_id", product},
        {"name", QStringLiteral("Product %1").arg(product)},
        {"base_unit", "pcs"},
        {"selling_raw", priceUsd},
        {"units",
         QJsonArray{
             QJsonObject{{"unit_code", "pcs"}, {"unit_name", "Pieces"}, {"factor_to_base", 1}},
             QJsonObject{{"unit_code", "box"}, {"unit_name", "Box"}, {"factor_to_base", 12}}}},
        {"ui_currency", "USD"}};
}

struct Shown
{
    std::unique_ptr<SalesAccessScope> scope;
    SaleEditorScreen *screen = nullptr;
    SaleEditorLineSaver *saver() const { return screen->lineSaver(); }
    SaleEditorState *state() const { return screen->state(); }
};

Shown show(SaleEditorScreen::Params params, int width = 1600)
{
    Shown s;
    s.screen = new SaleEditorScreen(std::move(params));
    s.scope = std::make_unique<SalesAccessScope>(SalesAccess::admin(), s.screen);
    s.scope->resize(width, 900);
    s.scope->show();
    return s;
}

// (product, qty) of each line, sorted.
QStringList serverLines(const QJsonObject &sale)
{
    QStringList out;
    for (const QJsonValue &v : sale.value("items").toArray()) {
        const QJsonObject item = v.toObject();
        out << QStringLiteral("%1x%2")
                   .arg(item.value("product").toVariant().toLongLong())
                   .arg(item.value("qty").toVariant().toDouble());
    }
    out.sort();
    return out;
}

QStringList editorLines(const SaleEditorState &state)
{
    QStringList out;
    for (const CombinedRow &row : state.rows)
        out << QStringLiteral("%1x%2").arg(row.productId.value_or(0)).arg(row.qty().toText());
    out.sort();
    return out;
}

} // namespace

class TestSaleEditorLines : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTextStyles::ensureFontsLoaded(); }

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        // Short enough for a planned late reply (1.5 s) to time out, long enough that no other
        // request does on a loaded machine: one that did would take the invoice offline.
        resetSales(m_server.url(), 1, 1000);
        SaleEditorLineSaver::setRetryBaseForTests(40);
        const QJsonObject settings{{"base_currency", "USD"},
                                   {"secondary_currency", "SLSH"},
                                   {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                   {"default_sales_receipt_account", 1}};
        // The device has read them before: an offline invoice knows its base at once.
        SalesOfflineStore::cacheBusinessSettings(settings);
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, settings));
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(
                        200, QJsonObject{{"base", "USD"}, {"quote", "SLSH"}, {"rate", "8600"}}));
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Main till"},
                                                                {"currency", "USD"},
                                                                {"branch", 1},
                                                                {"is_active", true}},
                                                    QJsonObject{{"id", "2"},
                                                                {"name", "Shilling till"},
                                                                {"currency", "SLSH"},
                                                                {"branch", 1},
                                                                {"is_active", true}}}));
        m_backend = std::make_unique<SalesFakeBackend>(m_server);
        m_backend->install();
        m_saleId = m_backend->seedSale(QJsonObject{{"invoice_no", "INV-1"},
                                                   {"currency", "USD"},
                                                   {"warehouse", 7},
                                                   {"warehouse_name", "Main"},
                                                   {"business", 1}});
    }
    void tearDown() override
    {
        // A push a failed check left running would hold the queue's lock for the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!SalesOfflineSync::isPushRunning(), 10000);
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        m_backend.reset();
        useAppearance(false);
    }

    Shown openServer(int width = 1600)
    {
        SaleEditorScreen::Params p;
        p.saleId = m_saleId;
        Shown s = show(p, width);
        [&] {
            QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy &&
                        s.state()->payments.buckets.size() == 2);
        }();
        return s;
    }
    // The line editor of a newly picked product 10, shown once the line has its server id;
    // null when the line, the screen or the editor does not come.
    static std::unique_ptr<SaleLineEditorDialog> openLineEditor(Shown &s)
    {
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        if (!waitFor([&] { return s.state()->rowByKey(key)->itemId.has_value(); }) ||
            !QTest::qWaitForWindowExposed(s.scope.get()))
            return nullptr;
        std::unique_ptr<SaleLineEditorDialog> editor(
            new SaleLineEditorDialog(s.screen, s.state(), s.saver(), key));
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor.get())) return nullptr;
        return editor;
    }
    QJsonObject serverSale() const
    {
        for (const QJsonObject &sale : m_backend->sales())
            if (sale.value("id").toInteger() == m_saleId) return sale;
        return {};
    }
    int requests(const QByteArray &method, const QString &prefix) const
    {
        int n = 0;
        for (const FakeRequest &r : m_server.requests())
            if (r.method == method && r.path.contains(prefix)) ++n;
        return n;
    }

private Q_SLOTS:
    // A line is saved once after the user stops changing it, and saved lines are patched
    // only when changed.
    void autosaveAfterPause()
    {
        auto s = openServer();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QVERIFY(key);
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        QCOMPARE(requests("POST", "add_item"), 1);
        for (const QString qty : {"2", "3", "4"}) {
            s.state()->rowByKey(key)->qtyText = qty;
            s.saver()->scheduleRowAutoSave(key, 150);
            QTest::qWait(30);
        }
        QCOMPARE(requests("PATCH", "sale-items/"), 0);
        QTRY_COMPARE(requests("PATCH", "sale-items/"), 1);
        QTRY_VERIFY(!s.saver()->isSaving(key));
        QCOMPARE(serverLines(serverSale()), QStringList{"10x4"});
        // Unchanged: nothing is sent.
        waitForTask(s.saver()->saveRow(key));
        QCOMPARE(requests("PATCH", "sale-items/"), 1);
        // Draft save with force patches every saved line.
        QVERIFY(waitForTask(s.saver()->saveAll(true)));
        QCOMPARE(requests("PATCH", "sale-items/"), 2);
    }

    void invalidLinesAreNeverSent()
    {
        auto s = openServer();
        QJsonObject zero = picked(11, 0);
        const quint64 key = s.saver()->addPickedLine(zero, false);
        QTest::qWait(100);
        QCOMPARE(requests("POST", "add_item"), 0);
        QVERIFY(!waitForTask(s.saver()->saveAll(false)));
        QVERIFY(s.state()->rowByKey(key));
    }

    // A failed add keeps the line with its error and is tried again.
    void failedSaveRetries()
    {
        int left = 2;
        m_backend->setFaultPlan([&left](const FakeRequest &r) {
            if (r.path.contains("add_item") && left > 0) {
                --left;
                return SalesFakeBackend::Fault::Error500;
            }
            return SalesFakeBackend::Fault::None;
        });
        auto s = openServer();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->lineMaps.saveErrorByRow.contains(key));
        QVERIFY(!s.state()->rowByKey(key)->itemId);
        // The screen redraws after the event; draw it now.
        s.screen->redrawNow();
        QVERIFY(s.screen->editor()->inputs().lines.first().subtitle.contains("Not saved"));
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        QVERIFY(!s.state()->lineMaps.saveErrorByRow.contains(key));
        QCOMPARE(serverLines(serverSale()), QStringList{"10x1"});
    }

    // A line save that gets no reply turns the server draft into a pending offline invoice,
    // without an error: the cashier goes on, and the push later finds the line the lost add
    // made instead of adding it again (or removes it when the cashier removed the line).
    void timedOutAddGoesOfflineAndIsReconciled_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("removeLine");
        QTest::addColumn<QStringList>("pushed");
        using F = SalesFakeBackend::Fault;
        QTest::newRow("late reply") << int(F::TimeoutAfter) << false << QStringList{"10x5"};
        QTest::newRow("dropped after") << int(F::DropAfter) << false << QStringList{"10x5"};
        QTest::newRow("dropped before") << int(F::DropBefore) << false << QStringList{"10x5"};
        QTest::newRow("dropped after, line removed")
            << int(F::DropAfter) << true << QStringList{"11x1"};
    }
    void timedOutAddGoesOfflineAndIsReconciled()
    {
        QFETCH(int, fault);
        QFETCH(bool, removeLine);
        QFETCH(QStringList, pushed);
        m_backend->setLateReplyMs(1500);
        bool once = true;
        m_backend->setFaultPlan([&once, fault](const FakeRequest &r) {
            if (r.path.contains("add_item") && once) {
                once = false;
                return SalesFakeBackend::Fault(fault);
            }
            return SalesFakeBackend::Fault::None;
        });
        auto s = openServer();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY_WITH_TIMEOUT(s.state()->isOfflineDraft(), 8000);
        QVERIFY(!s.saver()->isSaving(key));
        QVERIFY(!s.state()->lineMaps.saveErrorByRow.contains(key));
        QVERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 QStringLiteral("Connection lost. Invoice saved offline and will sync later."));
        const QString clientId = s.state()->offlineClientId;
        QVERIFY(!clientId.isEmpty());
        auto record = [&clientId] { return *SalesOfflineStore::pendingInvoice(clientId); };
        QCOMPARE(record().value("offline_server_sale_id").toInteger(), m_saleId);
        QCOMPARE(record().value("items").toArray().size(), 1);
        QVERIFY(record().contains("offline_pending_item_add"));

        // Offline from here: nothing reaches the server until the push.
        const int sent = int(m_server.requests().size());
        if (removeLine)
            QVERIFY(waitForTask(s.saver()->removeRow(key)));
        else
            s.state()->rowByKey(key)->qtyText = "5";
        s.saver()->addPickedLine(picked(11), false);
        QVERIFY(waitForTask(s.saver()->saveAll(false)));
        QCOMPARE(record().value("items").toArray().size(), removeLine ? 1 : 2);
        QCOMPARE(int(m_server.requests().size()), sent);

        QVERIFY(waitForTask(s.screen->approval()->syncOfflineInvoice()));
        QVERIFY(!s.state()->isOfflineDraft());
        QVERIFY(!SalesOfflineStore::pendingInvoice(clientId));
        QStringList expected = pushed;
        if (!removeLine) expected << "11x1";
        expected.sort();
        QCOMPARE(serverLines(serverSale()), expected);
        QCOMPARE(editorLines(*s.state()), expected);
    }

    // At a link already found stalled a line saved to a server invoice is not sent: the invoice
    // is kept on the device at once, and the push later adds the line once.
    void stalledLinkKeepsAServerInvoiceOfflineAtOnce()
    {
        // The editor's catalogue fill gets no answer: its time-out finds the link stalled.
        const FakeReply hung = FakeReply::json(200, QJsonArray{}).delayed(scaledMs(10000));
        m_server.on("GET", "inventory/balances/", hung);
        m_server.on("GET", "products/products/", hung);
        auto s = openServer();
        QTRY_VERIFY_WITH_TIMEOUT(SalesLink::isStalled(), scaledMs(5000));
        QElapsedTimer clock;
        clock.start();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->isOfflineDraft());
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!s.saver()->isSaving(key));
        QCOMPARE(requests("POST", "add_item"), 0);
        const QString clientId = s.state()->offlineClientId;
        const auto record = SalesOfflineStore::pendingInvoice(clientId);
        QVERIFY(record);
        QCOMPARE(record->value("offline_server_sale_id").toInteger(), m_saleId);
        QCOMPARE(record->value("items").toArray().size(), 1);
        QVERIFY(!record->contains("offline_pending_item_add")); // nothing to look for

        SalesLink::noteAnswer();
        QVERIFY(waitForTask(s.screen->approval()->syncOfflineInvoice()));
        QVERIFY(!s.state()->isOfflineDraft());
        QCOMPARE(serverLines(serverSale()), QStringList{"10x1"});
        QCOMPARE(requests("POST", "add_item"), 1);
    }

    // When the invoice cannot be kept offline (a line's rate is unknown on this device), a lost
    // add stays an error on the line, and the retry finds the server's line instead of adding it
    // again; nothing is left in the offline queue.
    void lostAddThatCannotGoOfflineIsReconciledOnline()
    {
        bool once = true;
        m_backend->setFaultPlan([&once](const FakeRequest &r) {
            if (r.path.contains("add_item") && once) {
                once = false;
                return SalesFakeBackend::Fault::DropAfter;
            }
            return SalesFakeBackend::Fault::None;
        });
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(500, QJsonObject{{"detail", "Server error."}}));
        auto s = openServer();
        QVERIFY(!s.state()->currencies.fxRateForCurrency("SLSH"));
        QJsonObject shilling = picked(10);
        shilling.insert("ui_currency", "SLSH");
        shilling.insert("ui_fx_rate", 8600);
        // Made as the picker's record says, without the editor learning its rate (picking it
        // would keep the rate, and the line could then be stored offline).
        const quint64 key = s.saver()->appendRow(
            CombinedRow::fromPicker(shilling, "USD", "USD", Decimal::fromInt(8600)));
        QCOMPARE(s.state()->rowByKey(key)->currency, QStringLiteral("SLSH"));
        const auto toast = [] {
            QWidget *shown = TilloraToasts::activeToast();
            return shown ? shown->property("message").toString() : QString();
        };
        QTRY_VERIFY(toast().startsWith("Auto-save error: "));
        QTRY_VERIFY_WITH_TIMEOUT(s.state()->rowByKey(key)->itemId.has_value(), 8000);
        QVERIFY(!s.state()->isOfflineDraft());
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QTRY_VERIFY(!s.saver()->isSaving(key));
        QCOMPARE(m_backend->addedLines(), 1);
        QCOMPARE(serverLines(serverSale()), QStringList{"10x1"});
    }

    // A removal waits for the line's add under way and then removes the server line; lines
    // not yet on the server survive the rebuild.
    void removalDuringSave()
    {
        auto s = openServer();
        const quint64 saved = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->rowByKey(saved)->itemId.has_value());
        QJsonObject draft = picked(12, 0);
        const quint64 unsaved = s.saver()->addPickedLine(draft, false);
        const quint64 racing = s.saver()->addPickedLine(picked(11), false);
        QTRY_VERIFY(s.saver()->isSaving(racing));
        const bool removedRacing = waitForTask(s.saver()->removeRow(racing));
        QVERIFY(removedRacing);
        QCOMPARE(serverLines(serverSale()), QStringList{"10x1"});
        s.state()->rowByKey(saved)->qtyText = "3";
        s.saver()->scheduleRowAutoSave(saved, 5000);
        // Removing a saved line rebuilds the lines: the unsaved one and the pending change stay.
        const quint64 other = s.saver()->addPickedLine(picked(13), false);
        QTRY_VERIFY(s.state()->rowByKey(other)->itemId.has_value());
        QVERIFY(waitForTask(s.saver()->removeRow(other)));
        QVERIFY(s.state()->rowByKey(unsaved));
        QVERIFY(s.state()->rowByKey(saved));
        QCOMPARE(s.state()->rowByKey(saved)->qtyText, QStringLiteral("3"));
        QVERIFY(s.saver()->hasPendingAutoSave(saved));
        QVERIFY(!s.saver()->hasPendingAutoSave(other));
        QCOMPARE(serverLines(serverSale()), QStringList{"10x1"});
    }

    // A scan adds a line; a second scan of the same product raises its quantity.
    void scanAddsThenRaises()
    {
        auto s = openServer();
        s.state()->warehouse = QJsonObject{{"id", 7}};
        s.saver()->setBarcodeLookup([](QString code) -> QCoro::Task<std::optional<QJsonObject>> {
            if (code == QStringLiteral("SKU-10")) co_return picked(10);
            co_return std::nullopt;
        });
        QVERIFY(QTest::qWaitForWindowExposed(s.scope.get()));
        s.scope->activateWindow();
        // A text field with the focus keeps the keys to itself.
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        QElapsedTimer clock;
        quint64 key = 0;
        qint64 savedAfterMs = -1;
        // Timed where the line is saved: the wait below polls, and would add its own steps.
        connect(s.saver(), &SaleEditorLineSaver::rowSaved, this, [&](quint64 k) {
            if (!key) savedAfterMs = clock.elapsed();
            key = k;
        });
        clock.start();
        QTest::keyClicks(s.screen, "SKU-10");
        QTest::keyClick(s.screen, Qt::Key_Return);
        QTRY_VERIFY(key != 0);
        qInfo("scan to saved line: %lld ms", savedAfterMs);
        QCOMPARE(s.state()->rows.size(), 1);
        QCOMPARE(s.state()->lineMaps.pickedFeedback.value(key), 1);
        QTest::keyClicks(s.screen, "SKU-10");
        QTest::keyClick(s.screen, Qt::Key_Return);
        QTRY_COMPARE(serverLines(serverSale()), QStringList{"10x2"});
        QCOMPARE(s.state()->rows.size(), 1);
        QCOMPARE(s.state()->lineMaps.pickedFeedback.value(key), 2);
        // Three characters are no code; another unit is another line.
        QTest::keyClicks(s.screen, "ABC");
        QTest::keyClick(s.screen, Qt::Key_Return);
        QJsonObject box = picked(10);
        box.insert("preferred_unit_code", "box");
        s.saver()->addPickedLine(box, true);
        QCOMPARE(s.state()->rows.size(), 2);
        // The same product in another currency is another line too.
        QJsonObject shillings = picked(10);
        shillings.insert("ui_currency", "SLSH");
        shillings.insert("ui_fx_rate", 8600);
        s.saver()->addPickedLine(shillings, true);
        QCOMPARE(s.state()->rows.size(), 3);
        QCOMPARE(s.state()->rows.last().currency, QStringLiteral("SLSH"));
    }

    // Keys typed quickly without an end key are typing, not a scan: the quiet spell that
    // follows looks nothing up and adds nothing.
    void quickKeysWithoutEnterAddNothing()
    {
        auto s = openServer();
        s.state()->warehouse = QJsonObject{{"id", 7}};
        int lookups = 0;
        s.saver()->setBarcodeLookup([&lookups](QString) -> QCoro::Task<std::optional<QJsonObject>> {
            ++lookups;
            co_return picked(10);
        });
        QVERIFY(QTest::qWaitForWindowExposed(s.scope.get()));
        s.scope->activateWindow();
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        QTest::keyClicks(s.screen, "SKU1");
        auto *wedge = s.screen->findChild<TilloraKeyboardWedge *>();
        QVERIFY(wedge);
        QVERIFY(wedge->isCollecting());
        QTRY_VERIFY(!wedge->isCollecting()); // the quiet spell has passed
        QCOMPARE(lookups, 0);
        QVERIFY(s.state()->rows.isEmpty());
    }

    // Only a burst of letters, digits, ".", "_" and "-" of four or more ended by Enter is a code:
    // its Enter is taken from the focused control and the code looked up; after anything else
    // Enter goes on to the control and nothing is looked up. Ctrl combinations add nothing.
    void onlyAcceptedCodesTakeTheirEnter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("code") << "SKU-1.A_2" << true;
        QTest::newRow("slash") << "AB/CD" << false;
        QTest::newRow("three characters") << "ABC" << false;
    }
    void onlyAcceptedCodesTakeTheirEnter()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        auto s = openServer();
        s.state()->warehouse = QJsonObject{{"id", 7}};
        QStringList looked;
        s.saver()->setBarcodeLookup(
            [&looked](QString code) -> QCoro::Task<std::optional<QJsonObject>> {
                looked << code;
                co_return std::nullopt;
            });
        QVERIFY(QTest::qWaitForWindowExposed(s.scope.get()));
        s.scope->activateWindow();
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        auto *wedge = s.screen->findChild<TilloraKeyboardWedge *>();
        QVERIFY(wedge);
        QTest::keyClick(s.screen, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(s.screen, typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCOMPARE(wedge->handleKey(&enter), taken);
        QTRY_COMPARE(looked, taken ? QStringList{typed} : QStringList{});
    }

    // A scanned line's save leaves as the scan ends, not after the redraw the line asks for; a
    // scan of the same product while that add is under way raises the line once it is answered.
    void scannedLineSavesAtOnce()
    {
        auto s = openServer();
        s.state()->warehouse = QJsonObject{{"id", 7}};
        s.saver()->setBarcodeLookup(
            [](QString) -> QCoro::Task<std::optional<QJsonObject>> { co_return picked(10); });
        waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        QCOMPARE(s.state()->rows.size(), 1);
        const quint64 key = s.state()->rows.first().key;
        QVERIFY(s.saver()->isSaving(key));
        QVERIFY(!s.saver()->hasPendingAutoSave(key));
        waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        QTRY_COMPARE(serverLines(serverSale()), QStringList{"10x2"});
        QCOMPARE(s.state()->rows.size(), 1);
        QCOMPARE(requests("POST", "add_item"), 1);
    }

    // A scanned line flashes once: when its highlight has faded out its mark goes without the
    // editor being drawn again, as nothing it shows changes.
    void scannedLineFlashEndsWithoutRedraw()
    {
        auto s = openServer();
        s.state()->warehouse = QJsonObject{{"id", 7}};
        s.saver()->setBarcodeLookup(
            [](QString) -> QCoro::Task<std::optional<QJsonObject>> { co_return picked(10); });
        waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        const quint64 key = s.state()->rows.first().key;
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        s.screen->redrawNow();
        QVERIFY(s.state()->lineMaps.pickedFeedback.contains(key));
        QSignalSpy changes(s.state(), &SaleEditorState::changed);
        QTRY_VERIFY_WITH_TIMEOUT(!s.state()->lineMaps.pickedFeedback.contains(key),
                                 SaleEditorLineSaver::kFeedbackMs * 4);
        QCOMPARE(changes.count(), 0);
        // The next redraw shows the line plain.
        s.screen->redrawNow();
        const auto *editor = s.screen->findChild<TilloraDocumentEditor *>();
        QVERIFY(editor);
        QCOMPARE(editor->inputs().lines.size(), 1);
        QVERIFY(!editor->inputs().lines.first().highlightColor);
    }

    // "Add Item" opens the picker on the invoice's warehouse; the product and the service a
    // user picks there become saved lines: on the server, or in the pending offline invoice.
    void pickerAddsSavedLines_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("server invoice") << false;
        QTest::newRow("offline invoice") << true;
    }
    void pickerAddsSavedLines()
    {
        QFETCH(bool, offline);
        QJsonObject stock{
            {"id", 501},         {"product", 12}, {"product_name", "Cola"},  {"name", "Cola"},
            {"is_active", true}, {"qty", 40},     {"selling_price", "1.50"}, {"barcode", "COLA-1"}};
        m_server.on("GET", "inventory/balances/",
                    FakeReply::json(
                        200, QJsonObject{{"results", QJsonArray{stock}}, {"next", QJsonValue()}}));
        m_server.on("GET", "inventory/warehouses/7/",
                    FakeReply::json(200, QJsonObject{{"id", 7}, {"business", 1}}));
        m_server.on(
            "GET", "service-items/",
            FakeReply::json(
                200, QJsonArray{QJsonObject{
                         {"id", 9}, {"name", "Delivery"}, {"code", "DLV"}, {"base_price", "5"}}}));
        Shown s;
        if (offline) {
            SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-9", {}, {}, 1, 7));
            SaleEditorScreen::Params p;
            p.offlineClientId = "offline-9";
            s = show(p);
            QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy);
        } else {
            s = openServer();
        }
        s.screen->redrawNow();

        bool wantService = false;
        std::optional<qint64> pickerWarehouse;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *picker = qobject_cast<PickItemsDialog *>(dialog);
            if (!picker) return;
            pickerWarehouse = picker->options().warehouseId;
            if (wantService) {
                QVERIFY(picker->hasServiceTab());
                picker->setCurrentTab(1);
                QTRY_VERIFY(!picker->isLoadingServices() && !picker->services().isEmpty());
                picker->pickServiceRow(0);
            } else {
                QTRY_VERIFY(!picker->isLoadingProducts() && !picker->products().isEmpty());
                picker->pickProductRow(0);
            }
        });
        const auto addItem = [&] {
            s.screen->redrawNow();
            auto *button = findByName<QWidget>(s.screen, "documentFooterAddItem");
            QVERIFY(button->isEnabled());
            click(button);
        };
        addItem();
        QTRY_COMPARE(s.state()->rows.size(), 1);
        QCOMPARE(pickerWarehouse, std::optional<qint64>(7));
        QCOMPARE(s.state()->rows.at(0).productId, std::optional<qint64>(12));
        wantService = true;
        addItem();
        QTRY_COMPARE(s.state()->rows.size(), 2);
        QCOMPARE(s.state()->rows.at(1).serviceItemId, std::optional<qint64>(9));

        // Both lines saved where this invoice keeps them, each once.
        QStringList saved;
        if (offline) {
            QTRY_COMPARE(
                SalesOfflineStore::pendingInvoice("offline-9")->value("items").toArray().size(), 2);
            for (const QJsonValue &v :
                 SalesOfflineStore::pendingInvoice("offline-9")->value("items").toArray())
                saved << v.toObject().value("line_type").toString();
            QCOMPARE(requests("POST", "add_item"), 0);
        } else {
            QTRY_COMPARE(serverSale().value("items").toArray().size(), 2);
            for (const QJsonValue &v : serverSale().value("items").toArray())
                saved << v.toObject().value("line_type").toString();
            QCOMPARE(requests("POST", "add_item"), 2);
        }
        QCOMPARE(saved, (QStringList{"PRODUCT", "SERVICE"}));
        QTRY_VERIFY(!s.state()->hasUnsavedItems());
    }

    // A wide window adds a picked product at once, the same product twice as two lines; a
    // narrow one asks through the line editor first, and a line left there leaves nothing
    // behind, its preset account neither.
    void pickedLinesByWidth()
    {
        {
            auto s = openServer(1280);
            waitForTask(s.screen->addPickedLines({picked(10), picked(10)}));
            QCOMPARE(s.state()->rows.size(), 2);
            QTRY_COMPARE(serverLines(serverSale()), (QStringList{"10x1", "10x1"}));
        }
        // The same invoice, now with the two lines above.
        auto s = openServer(600);
        const qsizetype before = s.state()->rows.size();
        QCOMPARE(before, 2);
        bool accept = false;
        int editors = 0;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (!qobject_cast<SaleLineEditorDialog *>(dialog)) return;
            ++editors;
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        waitForTask(s.screen->addPickedLines({picked(11)}));
        QTRY_COMPARE(editors, 1);
        QTest::qWait(50);
        QCOMPARE(s.state()->rows.size(), before);
        QVERIFY2(s.state()->lineMaps.bucketByRow.isEmpty(),
                 qPrintable(QString::number(s.state()->lineMaps.bucketByRow.size())));
        accept = true;
        waitForTask(s.screen->addPickedLines({picked(11)}));
        QTRY_COMPARE(s.state()->rows.size(), before + 1);
        QCOMPARE(editors, 2);
        // The accepted line keeps its preset account: under its row until the server gives the
        // line an id, then under that id. Wait for the save, so the check does not race it.
        QTRY_VERIFY(!s.state()->hasUnsavedItems());
        const CombinedRow &added = s.state()->rows.last();
        QVERIFY(added.itemId);
        QVERIFY(s.state()->lineMaps.bucketByItemId.contains(*added.itemId));
    }

    void scanQuantities_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "3"
                               << "3";
        QTest::newRow("half") << "2.5"
                              << "2.5";
        QTest::newRow("three decimals") << "1.125"
                                        << "1.125";
        QTest::newRow("past three decimals") << "1.0004"
                                             << "1";
    }
    void scanQuantities()
    {
        QFETCH(QString, qty);
        QTEST(SaleEditorLineSaver::formatScanQty(CombinedRow::parse(qty)), "shown");
    }

    void scanWithoutWarehouseSendsNothing()
    {
        auto s = openServer();
        s.state()->warehouse.reset();
        bool asked = false;
        s.saver()->setBarcodeLookup([&asked](QString) -> QCoro::Task<std::optional<QJsonObject>> {
            asked = true;
            co_return picked(10);
        });
        waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        QVERIFY(!asked);
        QVERIFY(s.state()->rows.isEmpty());
    }

    void keypadKeys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digit replaces") << "1,250.5" << 4 << QStringList{"7"} << "7";
        QTest::newRow("00 replaces to 0") << "1,250.5" << 4 << QStringList{"00"} << "0";
        QTest::newRow("point replaces") << "12" << 4 << QStringList{"."} << "0.";
        QTest::newRow("+1 adds") << "1,250.5" << 4 << QStringList{"+1"} << "1,251.5";
        QTest::newRow("price 2 decimals")
            << "1" << 2 << QStringList{"1", "2", "3", "4", ".", "5", "6", "7"} << "1,234.56";
        QTest::newRow("qty 4 decimals")
            << "1" << 4 << QStringList{"1", "2", "3", "4", ".", "5", "6", "7"} << "1,234.567";
        QTest::newRow("whole 000") << "1" << 0 << QStringList{"5", "000"} << "5,000";
        QTest::newRow("back") << "1,234.56" << 2
                              << QStringList{"clear", "1", "2", "3", "4", ".", "5", "6", "back"}
                              << "1,234.5";
        QTest::newRow("back to point")
            << "1" << 2 << QStringList{"clear", "1", "2", "3", "4", ".", "back"} << "1,234";
        QTest::newRow("clear then digit") << "99" << 2 << QStringList{"3", "clear", "4"} << "4";
        QTest::newRow("leading zeros") << "9" << 4 << QStringList{"0", "0", "5"} << "5";
        QTest::newRow("zero point") << "9" << 4 << QStringList{"0", ".", "5"} << "0.5";
        QTest::newRow("too long") << "1" << 4 << QStringList{"clear", "99999999999999999999"}
                                  << "0";
    }
    void keypadKeys()
    {
        QFETCH(QString, start);
        QFETCH(int, decimals);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        QWidget host;
        QuickNumberKeypad keypad(&host, "Qty", "Item", start, decimals);
        for (const QString &key : keys)
            keypad.pressKey(key);
        QCOMPARE(keypad.text(), shown);
    }
    void keypadTyping()
    {
        QWidget host;
        QuickNumberKeypad price(&host, "Unit Price USD", "Item", "1", 2);
        QCOMPARE(price.formatInput("1234.567"), QStringLiteral("1,234.56"));
        QuickNumberKeypad whole(&host, "Total SLSH", "Item", "1", 0);
        QCOMPARE(whole.formatInput("12.5"), QStringLiteral("12"));
        QVERIFY(whole.findChild<QWidget *>("keypad_000"));
        QVERIFY(!whole.findChild<QWidget *>("keypad_."));
    }

    // The keypad's value on the line: the total keeps the quantity, a quantity of 0 becomes 1.
    void keypadValueOnLine_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("qtyAfter");
        QTest::addColumn<QString>("priceAfter");
        QTest::newRow("total over 4")
            << "4" << int(SaleEditorLineSaver::Field::total) << 100.0 << "4"
            << "25.00";
        QTest::newRow("total on 0") << "0" << int(SaleEditorLineSaver::Field::total) << 100.0 << "1"
                                    << "100.00";
        QTest::newRow("quantity") << "4" << int(SaleEditorLineSaver::Field::quantity) << 1250.5
                                  << "1,250.5"
                                  << "2.50";
        QTest::newRow("price") << "4" << int(SaleEditorLineSaver::Field::unitPrice) << 7.0 << "4"
                               << "7.00";
    }
    void keypadValueOnLine()
    {
        QFETCH(QString, qty);
        QFETCH(int, field);
        QFETCH(double, value);
        QFETCH(QString, qtyAfter);
        QFETCH(QString, priceAfter);
        auto s = openServer();
        CombinedRow row = s.saver()->rowFromPicked(picked(10));
        row.qtyText = qty;
        const quint64 key = row.key;
        s.state()->rows.append(row);
        QVERIFY(s.saver()->applyNumber(key, SaleEditorLineSaver::Field(field), dec(value)));
        QCOMPARE(s.state()->rowByKey(key)->qtyText, qtyAfter);
        QCOMPARE(s.state()->rowByKey(key)->usdText, priceAfter);
        QVERIFY(!s.saver()->applyNumber(key, SaleEditorLineSaver::Field::quantity, Decimal()));
        QCOMPARE(s.state()->rowByKey(key)->qtyText, qtyAfter);
    }

    void unitOptions()
    {
        CombinedRow row;
        row.units = {
            QJsonObject{{"unit_code", "pcs"}, {"unit_name", "Pieces"}},
            QJsonObject{{"unit_code", "dz"}, {"factor_to_base", 0}},
            QJsonObject{{"unit_code", "  "}, {"unit_name", "Blank"}},
            QJsonObject{{"unit_code", "box"}, {"unit_name", "Box"}, {"factor_to_base", 12}}};
        const auto options = QuickUnitChooser::unitOptions(row);
        QCOMPARE(options.size(), 3);
        QCOMPARE(options[0].subtitle, QStringLiteral("pcs  |  factor 1"));
        QCOMPARE(options[1].title, QStringLiteral("DZ"));
        QCOMPARE(options[1].subtitle, QStringLiteral("dz"));
        QCOMPARE(options[2].subtitle, QStringLiteral("box  |  factor 12"));
    }

    // A line gets a payment line only where the cashier made one: a keypad quantity, a unit and
    // the draft save that approval runs patch the line and post no payment; choosing the line's
    // account makes one for its total, and later edits of the line keep that one up to date.
    void paymentLinesOnlyWhereTheCashierMadeOne()
    {
        auto s = openServer();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        QVERIFY(s.saver()->applyNumber(key, SaleEditorLineSaver::Field::quantity, dec(3)));
        QTRY_COMPARE(requests("PATCH", "sale-items/"), 1);
        QVERIFY(!s.saver()->applyUnit(key, "pcs"));
        QVERIFY(s.saver()->applyUnit(key, "box"));
        QTRY_COMPARE(requests("PATCH", "sale-items/"), 2);
        QVERIFY(waitForTask(s.saver()->saveAll(true)));
        QCOMPARE(requests("POST", "sale-payment-lines"), 0);
        QVERIFY(serverSale().value("payment_lines").toArray().isEmpty());
        QCOMPARE(s.state()->figures().paid, Decimal());
        QTRY_VERIFY(s.state()->dirtyItemIds.isEmpty());

        const CombinedRow row = *s.state()->rowByKey(key);
        SaleEditorLinePayments::changeRowBucket(*s.state(), row,
                                                s.state()->payments.bucketById(QJsonValue(1)));
        QVERIFY(waitForTask(s.saver()->saveAll(false)));
        QCOMPARE(requests("POST", "sale-payment-lines"), 1);
        const QJsonObject body =
            m_server.requestsTo("POST", "sale-payment-lines/").last().jsonObject();
        QCOMPARE(body.value("amount_native").toString(),
                 s.state()->rowByKey(key)->totalUsd().fixed(2));
        QCOMPARE(body.value("account").toInteger(), 1);
        QVERIFY(!body.contains("fx_rate_used"));

        QVERIFY(s.saver()->applyNumber(key, SaleEditorLineSaver::Field::quantity, dec(5)));
        QTRY_COMPARE(requests("PATCH", "sale-payment-lines/"), 1);
        QCOMPARE(requests("POST", "sale-payment-lines"), 1);
        QCOMPARE(serverSale().value("payment_lines").toArray().size(), 1);
        QTRY_COMPARE(serverSale()
                         .value("payment_lines")
                         .toArray()
                         .first()
                         .toObject()
                         .value("amount_native")
                         .toString(),
                     s.state()->rowByKey(key)->totalUsd().fixed(2));
        // The editor takes the paid figure from the reply to the patch, which may come later.
        QTRY_COMPARE(s.state()->figures().paid, s.state()->rowByKey(key)->totalUsd());
    }

    // A removed line takes its payment line with it, on the server and in the editor: nothing
    // of it is paid any more, and a line added later starts unpaid.
    void removedLineTakesItsPayment()
    {
        auto s = openServer();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        SaleEditorLinePayments::changeRowBucket(*s.state(), *s.state()->rowByKey(key),
                                                s.state()->payments.bucketById(QJsonValue(1)));
        QVERIFY(waitForTask(s.saver()->saveAll(false)));
        QCOMPARE(serverSale().value("payment_lines").toArray().size(), 1);
        QVERIFY(s.state()->figures().paid.isPositive());

        QVERIFY(waitForTask(s.saver()->removeRow(key)));
        QCOMPARE(requests("DELETE", "sale-payment-lines/"), 1);
        QVERIFY(serverSale().value("payment_lines").toArray().isEmpty());
        QVERIFY(SaleEditorLinePayments::salePaymentLines(*s.state()).isEmpty());
        const quint64 next = s.saver()->addPickedLine(picked(11), false);
        QTRY_VERIFY(s.state()->rowByKey(next) && s.state()->rowByKey(next)->itemId.has_value());
        QCOMPARE(s.state()->figures().paid, Decimal());
        QCOMPARE(requests("POST", "sale-payment-lines"), 1);
    }

    // Several draft payment lines of one line end as one: the others are deleted, the last
    // updated; a non-draft one is left alone.
    void paymentLinesPerLine()
    {
        auto s = openServer();
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        const qint64 item = *s.state()->rowByKey(key)->itemId;
        QJsonArray lines;
        for (const auto &[id, status] :
             {std::pair{501, "DRAFT"}, {502, "POSTED"}, {503, "DRAFT"}, {504, "DRAFT"}})
            lines.append(QJsonObject{{"id", id},
                                     {"status", status},
                                     {"sale_item", QString::number(item)},
                                     {"account", 1}});
        s.state()->sale->insert("payment_lines", lines);
        for (const int id : {501, 503})
            m_server.on("DELETE", QStringLiteral("sale-payment-lines/%1/").arg(id),
                        FakeReply::empty(204));
        m_server.on("PATCH", "sale-payment-lines/504/", [](const FakeRequest &r) {
            QJsonObject o = r.jsonObject();
            o.insert("id", 504);
            o.insert("status", "DRAFT");
            return FakeReply::json(200, o);
        });
        s.state()->dirtyItemIds.insert(item);
        waitForTask(s.saver()->saveRow(key));
        QCOMPARE(m_server.requestsTo("DELETE", "sale-payment-lines/501/").size(), 1);
        QCOMPARE(m_server.requestsTo("DELETE", "sale-payment-lines/503/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "sale-payment-lines/504/").size(), 1);
        QVERIFY(!m_server.requestsTo("PATCH", "sale-payment-lines/504/")
                     .last()
                     .jsonObject()
                     .contains("paid_at"));
        QCOMPARE(SaleEditorLinePayments::draftLinePaymentsForItem(*s.state(), item).size(), 1);
        QCOMPARE(SaleEditorLinePayments::salePaymentLines(*s.state()).size(), 2);
    }

    void paymentBodyRates()
    {
        auto s = openServer();
        CombinedRow row = s.saver()->rowFromPicked(picked(10));
        row.currency = "SLSH";
        row.slshText = "17,200";
        row.itemId = 77;
        s.state()->rows.append(row);
        const auto body = SaleEditorLinePayments::paymentBody(*s.state(), row, dec(8600.0));
        QVERIFY(body);
        QCOMPARE(body->value("fx_rate_used").toString(), QStringLiteral("8600.000000"));
        QCOMPARE(body->value("amount_native").toString(), QStringLiteral("17200.00"));
        QCOMPARE(body->value("account").toInteger(), 2);
        QVERIFY_THROWS_EXCEPTION(
            UserFacingError, SaleEditorLinePayments::paymentBody(*s.state(), row, std::nullopt));
        QCOMPARE(SaleEditorLinePayments::apiDateTimeFromText("09:30 am", QDate(2024, 5, 1)),
                 std::optional<QString>("2024-05-01T09:30:00.000"));
        QCOMPARE(s.state()->payments.bucketById(QJsonValue(2)).has_value(), true);
    }

    // A payment confirmed with Done is kept before the dialog closes: on the server for a
    // server invoice, in the offline store for an offline one. The editor gone the moment after
    // (a sign-out, a crash) loses nothing, and the push sends the payment once.
    void paymentKeptAtOnce_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("server invoice") << false;
        QTest::newRow("offline invoice") << true;
    }
    void paymentKeptAtOnce()
    {
        QFETCH(bool, offline);
        Shown s;
        if (offline) {
            SalesOfflineStore::cachePaymentAccounts({QJsonObject{{"id", 1},
                                                                 {"name", "Main till"},
                                                                 {"currency", "USD"},
                                                                 {"branch", 1},
                                                                 {"is_active", true}}});
            QJsonObject record =
                pendingInvoice("offline-pay", QJsonArray{productItem(-5, 20, "2", 4)}, {}, 1, 7);
            record.insert("offline_create_payload",
                          QJsonObject{{"warehouse", 7}, {"business", 1}, {"currency", "USD"}});
            SalesOfflineStore::upsertPendingInvoice(record);
            SaleEditorScreen::Params p;
            p.offlineClientId = "offline-pay";
            s = show(p);
            QTRY_VERIFY(s.state()->hasInvoice() && s.state()->rows.size() == 1);
        } else {
            s = openServer();
            const quint64 key = s.saver()->addPickedLine(picked(10, 4.0), false);
            QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        }
        DialogResponder::Scope responder([](QDialog *dialog) {
            auto *d = qobject_cast<PaymentNoteEditorDialog *>(dialog);
            if (!d) return;
            d->editAmount(0, "3.50");
            d->finish(PaymentNoteEditorAction::primary);
        });
        waitForTask(s.screen->openPaymentNotes());
        s.scope.reset();

        const auto paid = [](const QJsonObject &sale) {
            QStringList out;
            for (const QJsonValue &v : sale.value("payment_lines").toArray())
                out << v.toObject().value("amount_native").toVariant().toString();
            return out;
        };
        if (offline) {
            const auto stored = SalesOfflineStore::pendingInvoice("offline-pay");
            QVERIFY(stored);
            const QJsonArray entries = stored->value("offline_payment_entries").toArray();
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.at(0).toObject().value("amount_native").toDouble(), 3.5);
            const auto result = waitForTask(SalesOfflineSync::syncPendingInvoices());
            QVERIFY2(result.synced == 1, qPrintable(SalesOfflineStore::pendingInvoice("offline-pay")
                                                        .value_or(QJsonObject())
                                                        .value("offline_sync_error")
                                                        .toString()));
            const auto pushed = m_backend->salesWithClientId("offline-pay");
            QCOMPARE(pushed.size(), 1);
            QCOMPARE(paid(pushed.first()), QStringList{"3.50"});
        } else {
            QCOMPARE(paid(serverSale()), QStringList{"3.50"});
        }
        QCOMPARE(m_server.requestsTo("POST", "sale-payment-lines/").size(), 1);
    }

    // A branch without an account in a currency: the line editor says so, and neither moves a
    // line to it nor applies a line in it (its payment would have nowhere to go).
    void lineInCurrencyWithoutAccount()
    {
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Main till"},
                                                                {"currency", "USD"},
                                                                {"branch", 1},
                                                                {"is_active", true}}}));
        SaleEditorScreen::Params p;
        p.saleId = m_saleId;
        Shown s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy &&
                    s.state()->payments.buckets.size() == 1);
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        const auto toast = [] {
            QWidget *t = TilloraToasts::activeToast();
            return t ? t->property("message").toString() : QString();
        };

        SaleLineEditorDialog editor(s.screen, s.state(), s.saver(), key);
        editor.show();
        QVERIFY(!findByName<QWidget>(&editor, "lineNoAccount")->isVisible());
        click(findByName<QWidget>(&editor, "lineCurrency_SLSH"));
        QTRY_COMPARE(toast(), QStringLiteral("This branch has no SLSH account."));
        QCOMPARE(s.state()->rowByKey(key)->currency, QStringLiteral("USD"));

        CombinedRow shillings = *s.state()->rowByKey(key);
        shillings.itemId.reset();
        shillings.currency = QStringLiteral("SLSH");
        shillings.slshText = QStringLiteral("8,600");
        SaleLineEditorDialog adding(s.screen, s.state(), s.saver(), 0, shillings);
        adding.show();
        QVERIFY(findByName<QWidget>(&adding, "lineNoAccount")->isVisible());
        QCOMPARE(widgetText(findByName<QWidget>(&adding, "lineNoAccount")),
                 QStringLiteral("This branch has no SLSH account."));
        saveScreenshot(&adding, QStringLiteral("sale_line_editor_no_account"));
        QSignalSpy accepted(&adding, &QDialog::accepted);
        adding.submitLine();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(adding.isVisible());
    }

    // On a pending offline invoice every line change is written to the stored record.
    void offlineInvoiceLines()
    {
        QJsonObject record = pendingInvoice("offline-7", QJsonArray{productItem(-5, 20, "1")});
        record.insert("offline_sync_error",
                      "Exception: A line has no product or service and cannot be synced.");
        SalesOfflineStore::upsertPendingInvoice(record);
        SalesOfflineStore::patchPendingInvoice("offline-7", [](QJsonObject &r) {
            r.insert("offline_sync_error",
                     "Exception: A line has no product or service and cannot be synced.");
        });
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-7";
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && s.state()->rows.size() == 1);
        s.screen->redrawNow();
        QVERIFY(s.screen->editor()->inputs().subtitle.startsWith("Sync failed: "));
        s.state()->warehouse = QJsonObject{{"id", 3}};
        s.saver()->setBarcodeLookup(
            [](QString) -> QCoro::Task<std::optional<QJsonObject>> { co_return picked(10); });
        waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        auto items = [] {
            return SalesOfflineStore::pendingInvoice("offline-7")->value("items").toArray();
        };
        QTRY_COMPARE(items().size(), 2);
        waitForTask(s.saver()->handleBarcodeScan("SKU-10"));
        QTRY_COMPARE(items().at(1).toObject().value("qty").toVariant().toDouble(), 2.0);
        QVERIFY(!SalesOfflineStore::pendingInvoice("offline-7")->contains("offline_sync_error"));
        QVERIFY(waitForTask(s.saver()->removeRow(s.state()->rows.first().key)));
        QCOMPARE(items().size(), 1);
        QCOMPARE(items().at(0).toObject().value("product").toInteger(), 10);
        QCOMPARE(requests("POST", "add_item"), 0);
        // A copy written without its lines keeps the stored ones.
        QJsonObject bare = *SalesOfflineStore::pendingInvoice("offline-7");
        bare.remove("items");
        SalesOfflineStore::upsertPendingInvoice(bare);
        QCOMPARE(items().size(), 1);
    }

    // A stored offline line carries what the list and a reopened editor show, worked out from
    // the line as it is now: a quantity changed offline gives new totals, a price typed below
    // the registered one is not discounted twice on reopening, a shilling line converts at its
    // rate; SKU, description and units come back.
    void offlineLineKeepsWhatItShows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("reopenedPrice");
        QTest::newRow("quantity changed from 1 to 2")
            << "qty"
            << QJsonObject{{"unit_price", "1.2000"},       {"unit_price_usd", "1.2000"},
                           {"unit_price_slsh", "0.0000"},  {"line_total", "2.40"},
                           {"line_total_slsh", "0.00"},    {"line_total_usd", "2.40"},
                           {"product_name", "Product 20"}, {"service_item_name", QJsonValue()},
                           {"product_sku", "SKU-20"},      {"product_description", "Twenty"},
                           {"product_base_unit", "pcs"}}
            << "1.2";
        QTest::newRow("price typed below the registered price")
            << "price" << QJsonObject{{"unit_price", "1.2000"},    {"unit_price_usd", "1.2000"},
                                      {"line_total", "1.20"},      {"line_total_usd", "1.20"},
                                      {"discount_percent", "0"},   {"product_sku", "SKU-10"},
                                      {"product_base_unit", "pcs"}}
            << "1.2";
        QTest::newRow("shilling line")
            << "slsh"
            << QJsonObject{{"unit_price", "17200.0000"},    {"unit_price_slsh", "17200.0000"},
                           {"unit_price_usd", "0.0000"},    {"line_total", "34400.00"},
                           {"line_total_slsh", "34400.00"}, {"line_total_usd", "4.00"},
                           {"unit_currency", "SLSH"},       {"product_sku", "SKU-10"}}
            << "17200";
    }
    void offlineLineKeepsWhatItShows()
    {
        QFETCH(QString, how);
        QFETCH(QJsonObject, stored);
        QFETCH(QString, reopenedPrice);
        QJsonObject serverItem = productItem(-5, 20, "1", 1.2);
        serverItem.insert("line_total_usd", "1.20");
        serverItem.insert("product_sku", "SKU-20");
        serverItem.insert("product_description", "Twenty");
        serverItem.insert("unit_code", "pcs");
        serverItem.insert("product_units",
                          QJsonArray{QJsonObject{{"unit_code", "pcs"}, {"factor_to_base", 1}},
                                     QJsonObject{{"unit_code", "box"}, {"factor_to_base", 12}}});
        const QJsonArray items = how == "qty" ? QJsonArray{serverItem} : QJsonArray{};
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-4", items, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-4";
        const auto item = [] {
            const QJsonArray all =
                SalesOfflineStore::pendingInvoice("offline-4")->value("items").toArray();
            return all.isEmpty() ? QJsonObject() : all.first().toObject();
        };
        {
            auto s = show(p);
            QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy);
            QTRY_VERIFY(s.state()->currencies.fxRateForCurrency("SLSH").has_value());
            if (how == "qty") {
                QTRY_COMPARE(s.state()->rows.size(), 1);
                const quint64 key = s.state()->rows.first().key;
                QVERIFY(s.saver()->applyNumber(key, SaleEditorLineSaver::Field::quantity, dec(2)));
            } else {
                QJsonObject line = picked(10, how == "slsh" ? 2.0 : 2.5);
                line.insert("sku", "SKU-10");
                if (how == "slsh") line.insert("ui_currency", "SLSH");
                const quint64 key = s.saver()->addPickedLine(line, false);
                if (how == "price")
                    QVERIFY(s.saver()->applyNumber(key, SaleEditorLineSaver::Field::unitPrice,
                                                   dec(1.2)));
                else
                    QVERIFY(
                        s.saver()->applyNumber(key, SaleEditorLineSaver::Field::quantity, dec(2)));
            }
            QTRY_VERIFY(!s.state()->hasUnsavedItems() && !item().isEmpty() &&
                        item().value("line_total") == stored.value("line_total"));
        }
        const QJsonObject saved = item();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QCOMPARE(saved.value(it.key()), it.value());
        QVERIFY(saved.value("offline_line_payload").isObject());
        QVERIFY(!saved.contains("service_name"));
        QCOMPARE(saved.value("product_units").toArray().size(), 2);

        auto again = show(p);
        QTRY_VERIFY(again.state()->hasInvoice() && again.state()->rows.size() == 1);
        const CombinedRow &row = again.state()->rows.first();
        QCOMPARE(row.sku, std::optional<QString>(saved.value("product_sku").toString()));
        QCOMPARE(row.units.size(), 2);
        QCOMPARE(row.enteredPrice().toText(), reopenedPrice);
        QCOMPARE(again.state()->lineUsdTotal(row).fixed(2),
                 saved.value("line_total_usd").toString());
    }

    // On a pending offline invoice typing reaches the stored record once the user paused, and
    // a keypad value and a unit choice at once; nothing goes to the server.
    void offlineEditsReachTheStore()
    {
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-8", {}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-8";
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy);
        const auto stored = [] {
            const QJsonArray items =
                SalesOfflineStore::pendingInvoice("offline-8")->value("items").toArray();
            return items.isEmpty() ? QJsonObject() : items.first().toObject();
        };
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_COMPARE(stored().value("product").toInteger(), 10);
        // Keys 30 ms apart; a loaded machine may stretch a gap past the pause, and then the save
        // in between is right: the record is still untouched only while no gap reached it.
        constexpr int pauseMs = 400;
        QElapsedTimer sinceLast;
        qint64 longestGap = 0;
        for (const QString qty : {"2", "3", "4"}) {
            if (sinceLast.isValid()) longestGap = std::max(longestGap, sinceLast.elapsed());
            s.state()->rowByKey(key)->qtyText = qty;
            s.saver()->scheduleRowAutoSave(key, pauseMs);
            sinceLast.start();
            QTest::qWait(30);
        }
        const double qtyNow = stored().value("qty").toString().toDouble();
        if (std::max(longestGap, sinceLast.elapsed()) < pauseMs) QCOMPARE(qtyNow, 1.0);
        QTRY_COMPARE(stored().value("qty").toString().toDouble(), 4.0);
        QVERIFY(s.saver()->applyNumber(key, SaleEditorLineSaver::Field::unitPrice, dec(7.0)));
        QTRY_COMPARE(stored().value("unit_price_usd").toString().toDouble(), 7.0);
        QVERIFY(s.saver()->applyUnit(key, "box"));
        QTRY_COMPARE(stored().value("unit_code").toString(), QStringLiteral("box"));
        QCOMPARE(stored().value("base_qty").toString().toDouble(), 48.0);
        QCOMPARE(SalesOfflineStore::pendingInvoice("offline-8")->value("items").toArray().size(),
                 1);
        QVERIFY(!s.state()->hasUnsavedItems());
        QCOMPARE(requests("POST", "add_item") + requests("PATCH", "sale-items/"), 0);
    }

    // A save of a pending offline invoice keeps what the cashier set on its header and its
    // payments, even without lines; a reopened editor shows them again, and the push sends them.
    void offlineHeaderAndPaymentsAreKept()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-5", QJsonArray{productItem(-5, 20, "10")}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-5";
        {
            auto s = show(p);
            QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy);
            SaleEditorState *state = s.state();
            state->customer = QJsonObject{{"id", 44}, {"name", "Amina"}, {"phone", "555"}};
            state->issueDate = "2026-12-01";
            state->dueDate = "2026-12-31";
            state->note->setPlainText("  deliver Friday ");
            DraftPaymentEntry cash;
            cash.bucket = 1;
            cash.currency = "USD";
            cash.amountNative = dec(12.5);
            state->draftPaymentEntries = {cash};
            state->draftPaymentReference = " R-7 ";
            QVERIFY(state->hasUnsavedItems());
            QVERIFY(waitForTask(s.screen->approval()->saveDraftChanges()));
            QVERIFY(!state->hasUnsavedItems());
        }
        const QJsonObject record = *SalesOfflineStore::pendingInvoice("offline-5");
        QCOMPARE(record.value("customer").toInteger(), 44);
        QCOMPARE(record.value("customer_name").toString(), QStringLiteral("Amina"));
        QCOMPARE(record.value("issue_date").toString(), QStringLiteral("2026-12-01"));
        QCOMPARE(record.value("note").toString(), QStringLiteral("deliver Friday"));
        QCOMPARE(record.value("draft_payment_note").toString(), QStringLiteral("R-7"));
        QCOMPARE(record.value("draft_amount_paid_usd").toString(), QStringLiteral("12.50"));
        QCOMPARE(record.value("items").toArray().size(), 1);
        QCOMPARE(record.value("amount_due").toString(), QStringLiteral("12.50"));
        const QJsonObject header = record.value("offline_header_payload").toObject();
        QCOMPARE(header.value("customer").toInteger(), 44);
        QCOMPARE(header.value("due_date").toString(), QStringLiteral("2026-12-31"));
        QCOMPARE(header.value("draft_payment_note").toString(), QStringLiteral("R-7"));
        const QJsonArray entries = record.value("offline_payment_entries").toArray();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).toObject().value("bucket").toInteger(), 1);
        QCOMPARE(entries.at(0).toObject().value("amount_native").toDouble(), 12.5);
        QCOMPARE(record.value("payment_lines").toArray().size(), 1);

        auto again = show(p);
        QTRY_VERIFY(again.state()->hasInvoice() && !again.state()->busy);
        QCOMPARE(again.state()->customer->value("id").toInteger(), 44);
        QCOMPARE(again.state()->noteText(), QStringLiteral("deliver Friday"));
        QCOMPARE(again.state()->draftPaymentEntries.size(), 1);
        QCOMPARE(again.state()->draftPaymentEntries.first().amountNative.toDouble(), 12.5);
        QCOMPARE(again.state()->draftPaymentReference, QStringLiteral("R-7"));
        QVERIFY(!again.state()->hasUnsavedItems());
        QCOMPARE(requests("PATCH", "sales/"), 0);
    }

    // An offline invoice the queue sent while it was open is queued again by its next save,
    // and that push updates the draft the first one made.
    // Leaving an offline draft asks nothing: what is on screen is kept on the device.
    void leavingAnOfflineDraftKeepsItOnTheDevice()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-9", QJsonArray{productItem(-5, 20, "1")}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-9";
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy && s.state()->rows.size() == 1);
        s.state()->rows.first().qtyText = "3";
        QVERIFY(s.state()->hasUnsavedItems());
        QStringList asked;
        DialogResponder::Scope responder([&asked](QDialog *dialog) {
            asked << dialog->objectName();
            dialog->reject();
        });
        QVERIFY(waitForTask(s.screen->confirmLeave()));
        QCOMPARE(asked, QStringList());
        const QJsonArray items =
            SalesOfflineStore::pendingInvoice("offline-9")->value("items").toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toObject().value("qty").toVariant().toDouble(), 3.0);
    }

    // The queue sends the open offline invoice: the editor goes on with the server's invoice
    // (its id, its state, no "Sync Draft"), and a later change goes to that draft.
    void offlineInvoiceSentMeanwhileIsFollowed()
    {
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-9", QJsonArray{productItem(-5, 20, "1")}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-9";
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy && s.state()->rows.size() == 1);
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices()).synced, 1);
        QVERIFY(!SalesOfflineStore::pendingInvoice("offline-9"));
        const QList<QJsonObject> sent = m_backend->salesWithClientId("offline-9");
        QCOMPARE(sent.size(), 1);
        const qint64 serverId = sent.first().value("id").toInteger();
        QTRY_VERIFY(s.state()->mode == SaleEditorState::Mode::server &&
                    s.state()->saleId == serverId && !s.state()->isOfflineDraft());
        QTRY_COMPARE(s.state()->rows.size(), 1);
        QTRY_VERIFY(!showsText(s.screen, QStringLiteral("Pending Sync")));
        for (const auto &action : s.screen->editor()->inputs().footerActions)
            QVERIFY(action.label != QStringLiteral("Sync Draft"));
        // The server invoice keeps the account and currency the editor showed.
        const auto &bucket = s.state()->payments.defaultBucket;
        QVERIFY(bucket);
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(serverId),
                 std::optional<qint64>(bucket->value("id").toInteger()));
        QCOMPARE(RowViewStore::getInvoiceDefaultCurrency(serverId),
                 std::optional<QString>(s.state()->currencies.uiCurrency));

        s.state()->rows.first().qtyText = "3";
        QVERIFY(waitForTask(s.saver()->saveAll(false)));
        QVERIFY(!SalesOfflineStore::pendingInvoice("offline-9"));
        QCOMPARE(m_backend->createdDrafts(), 1);
        QTRY_COMPARE(serverLines(m_backend->salesWithClientId("offline-9").first()),
                     QStringList{"20x3"});
    }

    // "Sync Draft" pressed while the queue's own push runs waits for that push: the invoice
    // goes to the server once, its real state is shown, and no false error is recorded. A
    // change still on screen goes too; a push that failed is tried again, and a create whose
    // reply was lost is found, not made twice.
    void syncDraftJoinsARunningPush_data()
    {
        QTest::addColumn<int>("fault"); // on the running push's creates of the draft
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("synced");
        using F = SalesFakeBackend::Fault;
        QTest::newRow("sent by the running push") << int(F::None) << false << true;
        QTest::newRow("changed on screen") << int(F::None) << true << true;
        QTest::newRow("its create's reply lost") << int(F::DropAfter) << false << true;
        QTest::newRow("refused") << int(F::Error500) << false << false;
    }
    void syncDraftJoinsARunningPush()
    {
        QFETCH(int, fault);
        QFETCH(bool, edited);
        QFETCH(bool, synced);
        const QString clientId = QStringLiteral("offline-9");
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice(clientId, QJsonArray{productItem(-5, 20, "1")}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = clientId;
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy && s.state()->rows.size() == 1);
        if (edited) s.state()->rows.first().qtyText = "3";
        int creates = 0;
        m_backend->setFaultPlan([&creates, fault](const FakeRequest &r) {
            if (r.method != "POST" || r.path != "/api/sales/") return SalesFakeBackend::Fault::None;
            const auto f = SalesFakeBackend::Fault(fault);
            return f == SalesFakeBackend::Fault::Error500 || creates++ == 0
                       ? f
                       : SalesFakeBackend::Fault::None;
        });
        m_server.clearRequests();

        auto running = SalesOfflineSync::syncPendingInvoices();
        QVERIFY(SalesOfflineSync::isPushRunning());
        QCOMPARE(waitForTask(s.screen->approval()->syncOfflineInvoice()), synced);
        waitForTask(std::move(running));
        QVERIFY(!s.state()->busy);
        const QString line = edited ? QStringLiteral("20x3") : QStringLiteral("20x1");
        const QList<QJsonObject> sent = m_backend->salesWithClientId(clientId);
        QWidget *toast = TilloraToasts::activeToast();
        QVERIFY(toast);
        if (synced) {
            QVERIFY(!SalesOfflineStore::pendingInvoice(clientId));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(m_backend->createdDrafts(), 1);
            QCOMPARE(serverLines(sent.first()), QStringList{line});
            QCOMPARE(s.state()->mode, SaleEditorState::Mode::server);
            QCOMPARE(s.state()->saleId,
                     std::optional<qint64>(sent.first().value("id").toInteger()));
            QCOMPARE(editorLines(*s.state()), QStringList{line});
            QCOMPARE(toast->property("message").toString(),
                     QStringLiteral("Offline draft synced. Approve it live when ready."));
            // One trip: the header went once, unless a change on screen had to follow it.
            QCOMPARE(requests("PATCH", "sales/"), edited ? 2 : 1);
            return;
        }
        QVERIFY(sent.isEmpty());
        QVERIFY(s.state()->isOfflineDraft());
        const auto record = SalesOfflineStore::pendingInvoice(clientId);
        QVERIFY(record);
        const QString error = record->value("offline_sync_error").toString();
        QVERIFY2(error.contains("500") && !error.contains("already running"), qPrintable(error));
        QVERIFY(toast->property("message").toString().startsWith("Sync error: "));
        QVERIFY(!toast->property("message").toString().contains("already running"));
        // Both pushes asked; neither left anything behind.
        QCOMPARE(requests("POST", "sales/"), 2);

        // After a restart the queue holds it once, whole; the server back, it goes once.
        SalesOfflineStore::resetForTests();
        QCOMPARE(SalesOfflineStore::pendingCount(), 1);
        QCOMPARE(SalesOfflineStore::pendingInvoice(clientId)->value("items").toArray().size(), 1);
        m_backend->setFaultPlan({});
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices()).synced, 1);
        QCOMPARE(m_backend->salesWithClientId(clientId).size(), 1);
        QCOMPARE(serverLines(m_backend->salesWithClientId(clientId).first()), QStringList{line});
    }

    // Once the editor follows the pushed invoice, a notice still on screen that says it is
    // kept on the device goes; any other notice stays.
    void offlineNoticeGoesWithThePush_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("goes");
        QTest::newRow("offline mode")
            << "Offline mode: invoice will be saved locally and synced later." << true;
        QTest::newRow("connection lost")
            << "Connection lost. Invoice saved offline and will sync later." << true;
        QTest::newRow("other notice") << "Customer saved." << false;
    }
    void offlineNoticeGoesWithThePush()
    {
        QFETCH(QString, notice);
        QFETCH(bool, goes);
        SalesOfflineStore::upsertPendingInvoice(
            pendingInvoice("offline-9", QJsonArray{productItem(-5, 20, "1")}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-9";
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy && s.state()->rows.size() == 1);
        TilloraToasts::setTimeScaleForTests(100);
        showTilloraWarning(s.screen, notice);
        QCOMPARE(waitForTask(SalesOfflineSync::syncPendingInvoices()).synced, 1);
        QTRY_VERIFY(s.state()->mode == SaleEditorState::Mode::server &&
                    s.state()->rows.size() == 1 && !s.state()->busy);
        QTest::qWait(50);
        QWidget *toast = TilloraToasts::activeToast();
        TilloraToasts::setTimeScaleForTests(1);
        QCOMPARE(toast && toast->property("message").toString() == notice, !goes);
    }

    // A line in another currency whose rate is unknown is not stored offline.
    void offlineSaveNeedsTheLineRate()
    {
        SalesOfflineStore::upsertPendingInvoice(pendingInvoice("offline-6", {}, {}, 1, 7));
        SaleEditorScreen::Params p;
        p.offlineClientId = "offline-6";
        auto s = show(p);
        QTRY_VERIFY(s.state()->hasInvoice() && !s.state()->busy);
        s.saver()->addPickedLine(picked(10), false);
        QTRY_COMPARE(
            SalesOfflineStore::pendingInvoice("offline-6")->value("items").toArray().size(), 1);
        // The line moved to a currency whose rate the device does not know.
        s.state()->rows.first().currency = "SLSH";
        s.state()->rows.first().slshText = "21250";
        s.state()->currencies.fxRates.remove("SLSH");
        s.state()->currencies.secondaryFxRate.reset();
        QVERIFY(!waitForTask(s.saver()->saveAll(true)));
        QWidget *toast = TilloraToasts::activeToast();
        QVERIFY(toast);
        QCOMPARE(toast->property("message").toString(),
                 QStringLiteral("FX rate is required for SLSH."));
        const QJsonArray stored =
            SalesOfflineStore::pendingInvoice("offline-6")->value("items").toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("unit_currency").toString(),
                 QStringLiteral("USD"));
    }

    // Lines are added, changed and removed while the server fails at random (500s), until an
    // add reaches the server and its reply is lost: the invoice goes on offline, and more lines
    // are added, changed and removed. The push, itself hit by drops, late replies and 500s and
    // then tried again, leaves the server with exactly the editor's lines: the lost add's line
    // once, not twice.
    void faultsEndWithServerEqualToEditor()
    {
        QRandomGenerator rng(20261215);
        std::mutex m;
        // Every request on its own takes far less than the client's limit, also on a loaded
        // machine, so only the planned late replies time out: a request that reached the server
        // after its successor (after a time-out of its own) would leave an older value there.
        SalesServiceApi::setTimeoutForTests(1500);
        m_backend->setLateReplyMs(2200);
        int adds = 0;
        bool lostAdd = false;
        bool pushing = false;
        m_backend->setFaultPlan([&](const FakeRequest &r) {
            std::lock_guard lock(m);
            if (r.method == "GET") return SalesFakeBackend::Fault::None;
            const int roll = int(rng.bounded(100));
            if (!pushing) {
                if (r.path.contains("add_item") && ++adds == 3) {
                    lostAdd = true;
                    return SalesFakeBackend::Fault::DropAfter;
                }
                return roll < 12 ? SalesFakeBackend::Fault::Error500
                                 : SalesFakeBackend::Fault::None;
            }
            if (roll < 8) return SalesFakeBackend::Fault::Error500;
            if (roll < 14) return SalesFakeBackend::Fault::DropBefore;
            if (roll < 20) return SalesFakeBackend::Fault::DropAfter;
            if (roll < 24) return SalesFakeBackend::Fault::TimeoutAfter;
            return SalesFakeBackend::Fault::None;
        });
        auto s = openServer();
        QRandomGenerator ops(7);
        int offlineSteps = 0;
        for (int step = 0; step < 60 && offlineSteps < 15; ++step) {
            if (s.state()->isOfflineDraft()) ++offlineSteps;
            const int op = int(ops.bounded(10));
            if (op < 5 || s.state()->rows.isEmpty()) {
                s.saver()->addPickedLine(picked(100 + ops.bounded(4)), true);
            } else if (op < 8) {
                CombinedRow &row = s.state()->rows[ops.bounded(int(s.state()->rows.size()))];
                row.qtyText = QString::number(1 + ops.bounded(5));
                s.saver()->scheduleRowAutoSave(row.key, 30);
            } else {
                const quint64 key = s.state()->rows[ops.bounded(int(s.state()->rows.size()))].key;
                s.saver()->removeRow(key);
            }
            QTest::qWait(int(ops.bounded(60)));
        }
        QVERIFY(lostAdd);
        QVERIFY(s.state()->isOfflineDraft());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const CombinedRow &row : s.state()->rows)
                    if (!row.itemId || s.saver()->isSaving(row.key) || row.isChanged())
                        return false;
                return true;
            }(),
            20000);
        QVERIFY(waitForTask(s.saver()->saveAll(false)));
        const QStringList lines = editorLines(*s.state());
        QVERIFY(!lines.isEmpty());

        {
            std::lock_guard lock(m);
            pushing = true;
        }
        waitForTask(s.screen->approval()->syncOfflineInvoice());
        {
            std::lock_guard lock(m);
            m_backend->setFaultPlan({});
        }
        for (int attempt = 0; attempt < 3 && s.state()->isOfflineDraft(); ++attempt) {
            QTest::qWait(2500); // late replies of the failed push have come
            waitForTask(s.screen->approval()->syncOfflineInvoice());
        }
        QVERIFY(!s.state()->isOfflineDraft());
        QCOMPARE(serverLines(serverSale()), lines);
        QCOMPARE(editorLines(*s.state()), lines);
        QVERIFY(m_backend->faultsInjected() > 1);
    }

    // The line editor shows its fields whole at its narrow and wide sizes, in either
    // appearance: each field at its full height, the buttons inside the card, the fields
    // scrolling between title and buttons when the window is too low for them, and the "Paid
    // at" field's frame drawn whole, its calendar button inside it rather than over its edge.
    void lineEditorShowsFieldsWhole_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("scrolls");
        for (const bool dark : {false, true}) {
            const char *tone = dark ? "dark" : "light";
            QTest::addRow("narrow_%s", tone) << QSize(380, 860) << dark << false;
            QTest::addRow("wide_%s", tone) << QSize(1200, 900) << dark << false;
            QTest::addRow("low_%s", tone) << QSize(380, 480) << dark << true;
        }
    }
    void lineEditorFits_data() { addFitRows(FitRows::widthsInOne); }
    void lineEditorFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        auto s = openServer(fitWidths().first());
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        checkFitsAtEveryWidth(editor.get(), QStringLiteral("fit_sale_line_editor"), 800, dark);
    }

    void lineEditorShowsFieldsWhole()
    {
        QFETCH(QSize, window);
        QFETCH(bool, dark);
        QFETCH(bool, scrolls);
        useAppearance(dark);
        auto s = openServer(window.width());
        s.scope->resize(window);
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        QTest::qWait(50);
        QVERIFY(
            !saveScreenshot(editor.get(), QStringLiteral("sale_line_editor_%1")
                                              .arg(QString::fromLatin1(QTest::currentDataTag())))
                 .isEmpty());
        QWidget *card = editor->card();
        QVERIFY(QRect(s.scope->mapToGlobal(QPoint()), s.scope->size())
                    .contains(QRect(card->mapToGlobal(QPoint()), card->size())));
        for (const char *button : {"lineCancel", "lineSubmit"}) {
            QWidget *b = findByName<QWidget>(card, button);
            QVERIFY2(card->rect().contains(QRect(b->mapTo(card, QPoint()), b->size())), button);
        }
        auto *scroll = card->findChild<QScrollArea *>();
        QVERIFY(scroll);
        for (QWidget *field : scroll->widget()->findChildren<QWidget *>()) {
            if (!field->isVisibleTo(card) || field->parentWidget() != scroll->widget()) continue;
            const QString what = field->objectName().isEmpty()
                                     ? QString::fromLatin1(field->metaObject()->className())
                                     : field->objectName();
            QVERIFY2(scroll->widget()->rect().contains(field->geometry()), qPrintable(what));
            QVERIFY2(field->height() >= field->minimumSizeHint().height(), qPrintable(what));
        }
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        auto *time = findByName<QDateTimeEdit>(editor.get(), "lineTime");
        QVERIFY(time);
        QVERIFY(time->height() >= time->sizeHint().height());
        // It is the last field: at the end of the scroll it shows whole.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(scroll->viewport()->rect().contains(
            QRect(time->mapTo(scroll->viewport(), QPoint()), time->size())));
        // The frame is as whole on the right as on the left.
        const QImage face = time->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const auto differs = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) > 40 || qAbs(qGreen(a) - qGreen(b)) > 40 ||
                   qAbs(qBlue(a) - qBlue(b)) > 40;
        };
        const int dpr = int(face.devicePixelRatio());
        for (int x = 0; x < 3 * dpr; ++x)
            for (int y = 0; y < face.height(); ++y)
                QVERIFY2(!differs(face.pixel(x, y), face.pixel(face.width() - 1 - x, y)),
                         qPrintable(QStringLiteral("column %1, row %2").arg(x).arg(y)));
    }

    // Opened in light, the line editor (with its discount and its invalid-line note shown)
    // follows a switch to dark and back.
    void lineEditorFollowsThemeSwitch()
    {
        auto s = openServer(1200);
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        typeText(findByName<QWidget>(editor.get(), "lineQty")->findChild<QLineEdit *>(), "0");
        QTRY_VERIFY(findByName<QWidget>(editor.get(), "lineInvalid")->isVisible());
        checkFollowsTheme(editor.get(), QStringLiteral("sale_line_editor"));
    }

    // The card grows and shrinks with the notice of an invalid line.
    void lineEditorFollowsInvalidNotice()
    {
        auto s = openServer(1200);
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        QWidget *card = editor->card();
        auto *scroll = card->findChild<QScrollArea *>();
        auto *notice = findByName<QWidget>(editor.get(), "lineInvalid");
        QVERIFY(scroll && notice && !notice->isVisible());
        const int before = card->height();
        typeText(findByName<QWidget>(editor.get(), "lineQty")->findChild<QLineEdit *>(), "0");
        QTRY_VERIFY(notice->isVisible());
        QTRY_VERIFY(card->height() >= before + notice->height());
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        typeText(findByName<QWidget>(editor.get(), "lineQty")->findChild<QLineEdit *>(), "2");
        QTRY_VERIFY(!notice->isVisible());
        QTRY_COMPARE(card->height(), before);
    }

    // By the window's width: below 600 px the footer's buttons share the row, else they sit at
    // its right end with Apply 180 px wide; a body narrower than 380 px puts the unit price above
    // the total, a wider one sets them side by side.
    void lineEditorLayoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("stacked");
        QTest::addRow("w360") << 360 << true << true;
        QTest::addRow("w420") << 420 << true << true;
        QTest::addRow("w560") << 560 << true << false;
        QTest::addRow("w800") << 800 << false << false;
    }
    void lineEditorLayoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QFETCH(bool, stacked);
        auto s = openServer(width);
        s.scope->resize(width, 800);
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        QTest::qWait(50);
        QVERIFY(
            !saveScreenshot(editor.get(), QStringLiteral("sale_line_editor_layout_%1")
                                              .arg(QString::fromLatin1(QTest::currentDataTag())))
                 .isEmpty());
        auto *price = findByName<QWidget>(editor.get(), "linePrice");
        auto *total = findByName<QWidget>(editor.get(), "lineTotal");
        auto *cancel = findByName<QWidget>(editor.get(), "lineCancel");
        auto *submit = findByName<QWidget>(editor.get(), "lineSubmit");
        QWidget *card = editor->card();
        const auto fieldsPlaced = [&] {
            const QPoint p = price->mapTo(card, QPoint());
            const QPoint t = total->mapTo(card, QPoint());
            if (stacked) return t.x() == p.x() && t.y() >= p.y() + price->height();
            return t.y() == p.y() && t.x() >= p.x() + price->width() &&
                   qAbs(price->width() - total->width()) <= 1;
        };
        const auto footerPlaced = [&] {
            const int right = card->width() - 18;
            if (submit->mapTo(card, QPoint(submit->width(), 0)).x() != right) return false;
            if (compact)
                return qAbs(cancel->width() - submit->width()) <= 1 &&
                       cancel->mapTo(card, QPoint()).x() <= 18;
            // Cancel stands just before Apply, at its natural width.
            const int cancelRight = cancel->mapTo(card, QPoint(cancel->width(), 0)).x();
            return submit->width() == 180 &&
                   submit->mapTo(card, QPoint()).x() - cancelRight <= 12 &&
                   cancel->width() < submit->width();
        };
        // Both settle with the layout pass that follows the fit to the window.
        QTRY_VERIFY(fieldsPlaced());
        QTRY_VERIFY(footerPlaced());
    }

    // A number field selects its whole text when it takes the focus, so typing replaces it;
    // Enter in the quantity goes on to the price, in the price to the total.
    void lineEditorFieldsSelectAndMoveOn()
    {
        auto s = openServer(1200);
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        auto *qty = findByName<QWidget>(editor.get(), "lineQty")->findChild<QLineEdit *>();
        auto *price = findByName<QWidget>(editor.get(), "linePrice")->findChild<QLineEdit *>();
        auto *total = findByName<QWidget>(editor.get(), "lineTotal")->findChild<QLineEdit *>();
        editor->activateWindow();
        qty->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(qty->selectedText(), qty->text());
        QTest::keyClick(qty, Qt::Key_Return);
        QTRY_VERIFY(price->hasFocus());
        QTRY_COMPARE(price->selectedText(), price->text());
        QTest::keyClick(price, Qt::Key_Return);
        QTRY_VERIFY(total->hasFocus());
    }

    // With discounts allowed the dialog shows the registered price and the automatic discount
    // of the line (amber once above 0); a business without discounts shows neither.
    void lineEditorShowsRegisteredAndDiscount_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addRow("allowed") << true;
        QTest::addRow("not allowed") << false;
    }
    void lineEditorShowsRegisteredAndDiscount()
    {
        QFETCH(bool, allowed);
        if (!allowed)
            m_server.on(
                "GET", "business-settings/me/",
                FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                                 {"secondary_currency", "SLSH"},
                                                 {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                                 {"sales_allow_discount", false},
                                                 {"default_sales_receipt_account", 1}}));
        auto s = openServer(1200);
        QTRY_COMPARE(s.state()->currencies.allowDiscount, allowed);
        const auto editor = openLineEditor(s);
        QVERIFY(editor);
        auto *registered = editor->findChild<QLabel *>("lineRegistered");
        auto *discount = editor->findChild<QLabel *>("lineDiscount");
        if (!allowed) {
            QVERIFY(!registered && !discount);
            return;
        }
        QVERIFY(registered && discount);
        QVERIFY2(registered->text().contains("2.50"), qPrintable(registered->text()));
        QVERIFY2(discount->text().contains("0.00"), qPrintable(discount->text()));
        QVERIFY(discount->styleSheet().isEmpty());
        auto *qty = findByName<QWidget>(editor.get(), "lineQty")->findChild<QLineEdit *>();
        auto *price = findByName<QWidget>(editor.get(), "linePrice")->findChild<QLineEdit *>();
        typeText(qty, "4");
        typeText(price, "2");
        // (2.50 - 2.00) x 4
        QTRY_VERIFY2(discount->text().contains("2.00"), qPrintable(discount->text()));
        QVERIFY(!discount->styleSheet().isEmpty());
        QVERIFY2(registered->text().contains("2.50"), qPrintable(registered->text()));
    }

    void screenshots()
    {
        auto s = openServer(1200);
        const quint64 key = s.saver()->addPickedLine(picked(10), false);
        QTRY_VERIFY(s.state()->rowByKey(key)->itemId.has_value());
        QVERIFY(QTest::qWaitForWindowExposed(s.scope.get()));
        auto *editor = new SaleLineEditorDialog(s.screen, s.state(), s.saver(), key);
        editor->show();
        QTest::qWait(80);
        QVERIFY(!saveScreenshot(editor, "sale_line_editor").isEmpty());
        editor->reject();
        delete editor;
        auto *keypad = new QuickNumberKeypad(s.screen, "Qty", "Product 10", "1", 4);
        keypad->show();
        QTest::qWait(80);
        QVERIFY(!saveScreenshot(keypad, "sale_quick_keypad").isEmpty());
        delete keypad;
        auto *chooser =
            new QuickUnitChooser(s.screen, "UOM", "Product 10",
                                 QuickUnitChooser::unitOptions(*s.state()->rowByKey(key)), "pcs");
        chooser->show();
        QTest::qWait(80);
        QVERIFY(!saveScreenshot(chooser, "sale_quick_unit_chooser").isEmpty());
        delete chooser;
    }

private:
    FakeServer m_server;
    std::unique_ptr<SalesFakeBackend> m_backend;
    qint64 m_saleId = 0;
};

MIRVANTO_TEST_MAIN(TestSaleEditorLines)
#include "tst_sale_editor_lines.moc"
