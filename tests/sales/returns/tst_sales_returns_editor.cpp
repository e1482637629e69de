// The return editor and its approval dialog: a saved return loads read-write or read-only,
// edited lines are saved with their quantities, a new return is created and reopened, approval
// waits for unsaved edits, and the dialog reports success, refusal and an unknown outcome.

#include "features/admin/sales/returns/approve_sales_return_dialog.h"
#include "features/admin/sales/returns/pick_sale_invoice_dialog.h"
#include "features/admin/sales/returns/sales_return_editor_screen.h"
#include "features/admin/sales/returns/sales_return_line_dialog.h"
#include "sales/returns/sales_returns_fixture.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Runs the return editor, its line dialog, its approval dialog and the invoice picker against a
// fake server, and judges them by widget state and by the requests recorded. savedReturn builds
// return 9, which setUp serves for loading and saving; a case that needs another answer registers
// it for the same path, and it applies to the requests that follow. Cases open the editor through
// show, which waits until it is loaded. Dialogs opened by an editor task are answered by a
// DialogResponder set beforehand, while the others are built and shown directly.
QJsonObject savedReturn(const QString &status = QStringLiteral("DRAFT"))
{
    return QJsonObject{
        {"id", 9},
        {"status", status},
        {"return_no", "RET-00009"},
        {"return_date", "2026-12-14"},
        {"reason", "Damaged"},
        {"sale", 41},
        {"sale_invoice_no", "INV-0041"},
        {"customer", 7},
        {"customer_name", "Blue Sky Trading"},
        {"warehouse", 3},
        {"warehouse_name", "Main Store"},
        {"refund_account", 1},
        {"refund_account_name", "Main Store cash drawer"},
        {"refund_account_currency", "USD"},
        {"drawer_session", 12},
        {"drawer_session_status", "OPEN"},
        {"total_amount_usd", "12.50"},
        {"total_refund_native", "12.50"},
        {"items", QJsonArray{QJsonObject{{"sale_item", 501},
                                         {"product_name", "Cooking oil 5L"},
                                         {"sale_item_qty", "3.000"},
                                         {"sale_item_returned_qty", "0.000"},
                                         {"sale_item_remaining_returnable_qty", "3.000"},
                                         {"unit_currency", "USD"},
                                         {"unit_price_usd", "12.50"},
                                         {"qty", "1.000"},
                                         {"note", ""},
                                         {"line_total_usd", "12.50"}},
                             QJsonObject{{"sale_item", 503},
                                         {"service_item", 4},
                                         {"service_item_name", "Delivery"},
                                         {"sale_item_qty", "4"},
                                         {"sale_item_remaining_returnable_qty", 0},
                                         {"unit_currency", "USD"},
                                         {"unit_price_usd", "0.10"}}}}};
}

} // namespace

class TestSalesReturnsEditor : public TestCase
{
    Q_OBJECT

private:
    // Holds both the replies and the record of requests. A case that counts requests clears the
    // record first where earlier loading would be counted too.
    FakeServer m_server;
    using Shown = ShownInScopes<SalesReturnEditorScreen>;

    // Opens return 9 unless told otherwise; nullopt opens a new return. The wait has two
    // conditions because the refund accounts come from a request of their own, and a case that
    // reads or sets the account needs them to be there. The editor lives as long as the returned
    // object.
    Shown show(std::optional<qint64> id = 9, int width = 1500)
    {
        Shown s(new SalesReturnEditorScreen(id), width);
        waitFor([&s] { return !s.widget->isLoading() && !s.widget->refundBuckets().isEmpty(); });
        return s;
    }

protected:
    // Gives the default replies that cases such as approvedReturnIsReadOnly replace with their
    // own.
    void setUp() override
    {
        startReturnsServer(m_server);
        m_server.on("GET", "sale-returns/9/", FakeReply::json(200, savedReturn()));
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, refundAccounts()));
        // Session 13 differs from the 12 in savedReturn, so a case can tell which one the editor
        // took: 12 for the saved return, 13 for a new one.
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(200, QJsonObject{{"id", 13}, {"shift_name", "Morning"}}));
        m_server.on("PATCH", "sale-returns/9/", FakeReply::json(200, savedReturn()));
    }
    void tearDown() override { stopReturnsServer(m_server); }

private Q_SLOTS:
    // The saved return: its own session wins over the current one, the account is the
    // offered one, and a line with nothing left stays as it was saved.
    void loadsASavedReturn()
    {
        Shown s = show();
        QCOMPARE(s.widget->status(), QStringLiteral("DRAFT"));
        QCOMPARE(s.widget->returnNoField()->text(), QStringLiteral("RET-00009"));
        QCOMPARE(s.widget->sessionInfo(), QStringLiteral("Session #12 / OPEN"));
        QCOMPARE(s.widget->refundAccount().value("name").toString(),
                 QStringLiteral("Main Store cash drawer"));
        QCOMPARE(s.widget->lines().size(), 2);
        QVERIFY(s.widget->lines()[0].selected);
        // The reply has no key for the type. The line that carries service_item reads as SERVICE.
        QCOMPARE(s.widget->lines()[1].lineType, QStringLiteral("SERVICE"));
        QVERIFY(!s.widget->lines()[1].returnable());
        // Agrees with the first line alone: 1.000 at 12.50 gives 12.5. The delivery line has
        // nothing left to return and no quantity in the reply.
        QCOMPARE(s.widget->refundTotal(), *Decimal::parse(u"12.5"));
        // Filling the fields from the server must not count as an edit, because unsaved edits
        // block the approval.
        QVERIFY(!s.widget->isDirty());
        s.widget->redrawNow();
        QTRY_VERIFY(s.widget->editor()->showsSideRail());
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(s.scope.get(), QStringLiteral("sales_return_editor")).isEmpty());
    }

    // The list of invoices a new return is picked from fits at every width in both appearances.
    void pickSaleFits_data() { addFitRows(FitRows::widthsInOne); }
    void pickSaleFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow()}));
        Shown s = show(std::nullopt, fitWidths().first());
        bool checked = false;
        // The picker is open only while the pickSale task runs, so the widths are checked from
        // inside the responder. checked becomes true only there, which makes the case fail as well
        // when the picker never appears. Another kind of dialog is rejected so that the task can
        // end.
        DialogResponder::set([&](QDialog *dialog) {
            auto *pick = qobject_cast<PickSaleInvoiceDialog *>(dialog);
            if (!pick) return dialog->reject();
            waitFor([pick] { return !pick->isLoading(); });
            checked = checkFitsAtEveryWidth(pick, QStringLiteral("fit_sales_return_pick_sale"), 800,
                                            dark);
            pick->reject();
        });
        waitForTask(s.widget->pickSale());
        // The responder refers to locals of this function, so it is removed before they go out of
        // scope.
        DialogResponder::clear();
        QVERIFY(checked);
    }

    // The editor, its line dialog and its approval fit at every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        Shown s = show(9, fitWidths().first());
        s.widget->redrawNow();
        if (!checkFitsAtEveryWidth(s.scope.get(), QStringLiteral("fit_sales_return_editor"), 900,
                                   dark))
            return;
        // Gives the window the first width again before the dialogs are opened over it.
        s.scope->resize(fitWidths().first(), 900);
        {
            // Lives on the stack inside this block, so it is gone before the approval dialog opens
            // and before its parent, the editor, is destroyed.
            SalesReturnLineDialog line(s.widget->lines().first(), s.widget);
            line.show();
            if (!checkFitsAtEveryWidth(&line, QStringLiteral("fit_sales_return_line"), 800, dark))
                return;
        }
        // Built directly and not through openApprove, so the case can keep it open while it is
        // measured. The editor is its parent and cleans it up if a check below ends the case
        // before the delete.
        auto *approve = new ApproveSalesReturnDialog(9, s.widget);
        approve->show();
        QTRY_VERIFY(!approve->isLoading());
        checkFitsAtEveryWidth(approve, QStringLiteral("fit_sales_return_approve"), 800, dark);
        delete approve;
    }

    // Opened in light, the return editor and the approval dialog follow a switch to dark and
    // back.
    void followsThemeSwitch()
    {
        Shown s = show();
        s.widget->redrawNow();
        // A failed check ends the case here, before the approval dialog is opened.
        if (!checkFollowsTheme(s.scope.get(), QStringLiteral("sales_return_editor"))) return;
        auto *approve = new ApproveSalesReturnDialog(9, s.widget);
        approve->show();
        QTRY_VERIFY(!approve->isLoading());
        checkFollowsTheme(approve, QStringLiteral("sales_return_approve"));
        delete approve;
    }

    // Opened in light, a line's dialog (with its refusal shown) and the invoice picker follow a
    // switch to dark and back.
    void dialogsFollowThemeSwitch_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("line") << false;
        QTest::newRow("invoice picker") << true;
    }
    // Two paths share one responder. With picker set, a new return is opened and pickSale brings
    // up the invoice picker; otherwise return 9 is opened and editLine brings up the dialog of its
    // first line. The type of the dialog decides which check runs.
    void dialogsFollowThemeSwitch()
    {
        QFETCH(bool, picker);
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow()}));
        // The 9 is wrapped in an optional because both branches of the conditional need a common
        // type with nullopt.
        Shown s = show(picker ? std::nullopt : std::optional<qint64>(9));
        bool followed = false;
        DialogResponder::set([&followed](QDialog *dialog) {
            if (auto *line = qobject_cast<SalesReturnLineDialog *>(dialog)) {
                // 25 is above the 3 left, so confirm refuses it and the dialog stays open with its
                // error text, which the theme check then covers.
                line->qtyField()->setText(QStringLiteral("25"));
                line->confirm();
                followed = checkFollowsTheme(line, QStringLiteral("sales_return_line"));
            } else if (auto *pick = qobject_cast<PickSaleInvoiceDialog *>(dialog)) {
                // Waits for rows, not only for the end of loading, so that the check covers a
                // filled list.
                QTRY_VERIFY(!pick->isLoading() && !pick->rows().isEmpty());
                followed = checkFollowsTheme(pick, QStringLiteral("sales_return_pick_invoice"));
            }
            // Closes either dialog after its check; the task waited for below ends only once the
            // dialog is closed.
            dialog->reject();
        });
        waitForTask(picker ? s.widget->pickSale() : s.widget->editLine(0));
        QVERIFY(followed);
    }

    // A line's refusal reads on the dialog in dark.
    void lineRefusalReadsInDark()
    {
        // Declared before the editor, so dark applies while the widgets are built and until they
        // are destroyed.
        const InAppearance appearance(true);
        Shown s = show();
        SalesReturnLineDialog line(s.widget->lines().first(), s.widget);
        line.show();
        line.qtyField()->setText(QStringLiteral("25"));
        line.confirm();
        auto *error = findByName<QLabel>(&line, "returnLineError");
        QVERIFY(error);
        QTRY_VERIFY(error->isVisible());
        const QColor ink = error->palette().color(QPalette::WindowText);
        // The ground is read from the painted dialog, two pixels in from the left edge at half
        // height, clear of the fields and texts. The ink comes from the label's palette, since
        // pixels of drawn text are blended at their edges.
        const QColor ground = line.grab().toImage().pixelColor(2, line.height() / 2);
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        QVERIFY2(contrastRatio(ink, ground) >= 4.5,
                 qPrintable(ink.name() + QStringLiteral(" on ") + ground.name()));
    }

    void approvedReturnIsReadOnly()
    {
        m_server.on("GET", "sale-returns/9/", FakeReply::json(200, savedReturn("APPROVED")));
        Shown s = show();
        s.widget->redrawNow();
        QVERIFY(!s.widget->isDraft());
        QVERIFY(!s.widget->returnNoField()->isEnabled());
        // isVisibleTo asks whether the field would show if the editor did, so the answer does not
        // depend on the state of the window.
        QVERIFY(!s.widget->reasonField()->isVisibleTo(s.widget));
        // The edit and the save are tried through the editor's own methods as well as its fields.
        // The quantity must stay 1.000 as loaded and no PATCH may go out, so the rule does not
        // rest on disabled controls alone.
        s.widget->setLineQty(0, QStringLiteral("2"));
        QCOMPARE(s.widget->lines()[0].qtyText, QStringLiteral("1.000"));
        waitForTask(s.widget->save());
        QVERIFY(m_server.requestsTo("PATCH", "sale-returns/9/").isEmpty());
    }

    // An edited line (through its dialog) is saved with three decimals, and the page reloads.
    void editedLinesAreSaved()
    {
        Shown s = show();
        DialogResponder::set([](QDialog *dialog) {
            auto *line = qobject_cast<SalesReturnLineDialog *>(dialog);
            if (!line) return dialog->reject();
            // The comma is read as a digit group mark and not as a decimal point, so 2,5 becomes
            // 25.
            line->qtyField()->setText(QStringLiteral("2,5"));
            line->confirm();
            // 25 is more than the 3 left: refused in place.
            QVERIFY(line->isVisible());
            line->qtyField()->setText(QStringLiteral("2.5"));
            line->noteField()->setText(QStringLiteral(" dented "));
            line->confirm();
        });
        waitForTask(s.widget->editLine(0));
        QCOMPARE(s.widget->lines()[0].qtyText, QStringLiteral("2.5"));
        QVERIFY(s.widget->isDirty());
        // Drops the opening load from the record, so the single GET counted below is the reload
        // after the save.
        m_server.clearRequests();
        waitForTask(s.widget->save());
        const auto sent = m_server.requestsTo("PATCH", "sale-returns/9/");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent[0].jsonObject();
        QCOMPARE(
            body.value("items").toArray(),
            (QJsonArray{QJsonObject{{"sale_item", 501}, {"qty", "2.500"}, {"note", "dented"}}}));
        QCOMPARE(body.value("drawer_session").toInt(), 12);
        QCOMPARE(body.value("return_no").toString(), QStringLiteral("RET-00009"));
        QCOMPARE(body.value("reason").toString(), QStringLiteral("Damaged"));
        // The saved return carries no rate, and the key is then left out altogether. A new return
        // with a rate does send it, as newReturnIsCreated shows.
        QVERIFY(!body.contains("fx_rate_used"));
        QCOMPARE(toastText(), QStringLiteral("Sales return saved."));
        QCOMPARE(m_server.requestsTo("GET", "sale-returns/9/").size(), 1);
        QVERIFY(!s.widget->isDirty());
    }

    // Both rows must be stopped before a request is made. The first asks for 4 with 3 left, and
    // the warning prints the numbers without the trailing zeros of 3.000. In the second, 0 on the
    // first line leaves no line with a quantity, as the other has none.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("warning");
        QTest::newRow("above what is left")
            << "4"
            << "Cooking oil 5L: return quantity (4) is greater than remaining quantity (3).";
        QTest::newRow("no quantity") << "0"
                                     << "Enter at least one return quantity.";
    }
    void saveChecks()
    {
        QFETCH(QString, qty);
        QFETCH(QString, warning);
        Shown s = show();
        s.widget->setLineQty(0, qty);
        waitForTask(s.widget->save());
        QCOMPARE(toastText(), warning);
        QVERIFY(m_server.requestsTo("PATCH", "sale-returns/9/").isEmpty());
    }

    // A new return: picking an invoice offers its lines, the current session fills in, and the
    // created id is adopted; a create reply without an id is a failure, not a return 0.
    void newReturnIsCreated()
    {
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{invoiceRow()}));
        m_server.on("GET", "sales/41/", FakeReply::json(200, invoiceDetail()));
        // The first create reply has no id on purpose of the failure check; a second reply, with
        // id 9, replaces it further down.
        m_server.on("POST", "sale-returns/",
                    FakeReply::json(201, QJsonObject{{"status", "DRAFT"}}));
        Shown s = show(std::nullopt);
        QCOMPARE(s.widget->sessionInfo(), QStringLiteral("Morning #13 / OPEN"));
        QVERIFY(showsText(s.widget, QStringLiteral("No return items have been loaded yet.")));
        DialogResponder::set([](QDialog *dialog) {
            auto *pick = qobject_cast<PickSaleInvoiceDialog *>(dialog);
            if (!pick) return dialog->reject();
            waitFor([pick] { return !pick->isLoading(); });
            // With no rows, first() would not be valid. Rejecting lets the case fail on the line
            // count below instead.
            if (pick->rows().isEmpty()) return pick->reject();
            pick->pick(pick->rows().first());
        });
        waitForTask(s.widget->pickSale());
        // The lines come with the invoice's own request, sales/41/, so their number is awaited and
        // not read at once.
        QTRY_COMPARE(s.widget->lines().size(), 3);
        QCOMPARE(s.widget->fxText(), QStringLiteral("8500"));
        s.widget->setRefundAccountId(1);
        // No quantity is typed here, yet the save gets past the check for at least one quantity,
        // so a selected line brings its own.
        s.widget->toggleLine(0, true);
        waitForTask(s.widget->save());
        QCOMPARE(toastText(), QStringLiteral("Save failed: The server did not say which return it "
                                             "created. Reload the returns list before trying "
                                             "again."));
        // The id must stay empty after the failure. That keeps the editor on a new return, and the
        // next save is a POST again.
        QVERIFY(!s.widget->returnId());

        m_server.on("POST", "sale-returns/", FakeReply::json(201, QJsonObject{{"id", 9}}));
        waitForTask(s.widget->save());
        QCOMPARE(s.widget->returnId().value_or(0), 9);
        // The count falls from the 3 lines of the invoice to the 2 of savedReturn, which shows
        // that the editor now holds return 9 as loaded from the server.
        QTRY_COMPARE(s.widget->lines().size(), 2);
        // Both attempts are on record, so the last one is taken.
        const QJsonObject body = m_server.requestsTo("POST", "sale-returns/").last().jsonObject();
        QCOMPARE(body.value("drawer_session").toInt(), 13);
        QCOMPARE(body.value("fx_rate_used").toString(), QStringLiteral("8500"));
        // A key that is absent reads as undefined, not null, so this also demands that return_no
        // is sent.
        QVERIFY(body.value("return_no").isNull());
    }

    // The approval dialog loads the stored return by its id, so an unsaved quantity of 2 would not
    // be what gets approved. The editor therefore has to stop with a warning and create no dialog.
    void approvalWaitsForUnsavedEdits()
    {
        Shown s = show();
        s.widget->setLineQty(0, QStringLiteral("2"));
        waitForTask(s.widget->openApprove());
        QCOMPARE(toastText(), QStringLiteral("Save your changes before approving the return."));
        QVERIFY(!s.widget->findChild<ApproveSalesReturnDialog *>());
    }

    void approvalDialogOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("statusAfter"); // what a reload after a time-out reads
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("error");
        QTest::newRow("approved") << 200 << 0 << "" << true << "";
        QTest::newRow("refused") << 400 << 0 << "" << false << "Refund account has no funds.";
        // The answer takes 3000 ms and the limit is 300 ms, so the dialog gives up first and reads
        // the return again. DRAFT leaves it unapproved, with the status named in the error.
        QTest::newRow("no answer in time, still a draft")
            << 200 << 3000 << "DRAFT" << false
            << "The server did not answer the approval in time, so its outcome is unknown. The "
               "return now reads DRAFT.";
        // The same late answer, but the status read afterwards is APPROVED. That counts as
        // success, with no error text.
        QTest::newRow("no answer in time, approved meanwhile")
            << 200 << 3000 << "APPROVED" << true << "";
    }
    void approvalDialogOutcomes()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(QString, statusAfter);
        QFETCH(bool, approved);
        QFETCH(QString, error);
        // Only the row whose answer comes late meets the limit: on a loaded machine a prompt
        // answer can take longer than a short limit.
        SalesReturnApproval::setLimitForTests(delayMs > 0 ? 300 : 20000);
        const QJsonValue body =
            status == 200 ? QJsonValue(QJsonObject{})
                          : QJsonValue(QJsonObject{{"detail", "Refund account has no funds."}});
        m_server.on("POST", "sale-returns/9/approve/",
                    FakeReply::json(status, body).delayed(delayMs));
        Shown s = show();
        auto *dialog = new ApproveSalesReturnDialog(9, s.widget);
        dialog->show();
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(findByName<QLabel>(dialog, "approveReturnNo")->text(),
                 QStringLiteral("RET-00009"));
        if (status == 200 && delayMs == 0)
            QVERIFY(!saveScreenshot(dialog, QStringLiteral("sales_return_approval")).isEmpty());
        // Set only after the dialog has loaded, so the first load reads DRAFT and the reload after
        // the time-out reads statusAfter.
        if (!statusAfter.isEmpty())
            m_server.on("GET", "sale-returns/9/", FakeReply::json(200, savedReturn(statusAfter)));
        // The task is kept and not awaited yet, so the state can be checked and a second press
        // made while the first approval runs.
        auto approving = dialog->approve();
        QVERIFY(dialog->isApproving());
        waitForTask(dialog->approve()); // a second press sends nothing
        waitForTask(std::move(approving));
        QCOMPARE(m_server.requestsTo("POST", "sale-returns/9/approve/").size(), 1);
        QCOMPARE(dialog->approved(), approved);
        QCOMPARE(dialog->errorText(), error);
        // The dialog is accepted exactly when the return is approved; refusals and unknown
        // outcomes must not close it as a success.
        QCOMPARE(dialog->result() == QDialog::Accepted, approved);
        // After a failure the dialog has to leave its approving state.
        if (!approved) QVERIFY(!dialog->isApproving());
        delete dialog;
    }

    // Closing the approval dialog without approving still reloads the return.
    void closingTheApprovalReloads()
    {
        Shown s = show();
        m_server.clearRequests();
        DialogResponder::set([this](QDialog *dialog) {
            auto *approval = qobject_cast<ApproveSalesReturnDialog *>(dialog);
            // The dialog loads return 9 from the same path that is counted below. Its load has to
            // finish and be cleared from the record first, so that the one GET left is the
            // editor's reload after the close.
            if (approval) waitFor([approval] { return !approval->isLoading(); });
            m_server.clearRequests();
            dialog->reject();
        });
        waitForTask(s.widget->openApprove());
        QCOMPARE(m_server.requestsTo("GET", "sale-returns/9/").size(), 1);
        QVERIFY(m_server.requestsTo("POST", "sale-returns/9/approve/").isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestSalesReturnsEditor)
#include "tst_sales_returns_editor.moc"
