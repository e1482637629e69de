// Stock transfers and adjustments: the line list written back (replace and move to the end,
// kept overrides as stored, the cost flag, signed quantities), the line prompt's rules, the
// texts of tags and dates, the server's word on a failed write, and the lists and dialogs
// against the fake server, with screenshots.

#include "core/network/http_failure.h"
#include "features/admin/inventory/api/transfers_api.h"
#include "features/admin/inventory/documents/adjustment_detail_page.h"
#include "features/admin/inventory/documents/adjustments_page.h"
#include "features/admin/inventory/documents/stock_document_lines.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/documents/stock_line_prompt.h"
#include "features/admin/inventory/documents/stock_status_pill.h"
#include "features/admin/inventory/documents/transfer_detail_page.h"
#include "features/admin/inventory/documents/transfers_page.h"
#include "features/admin/inventory/pages/inventory_filter_select.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_text_field.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimeZone>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Builds the reply body for transfer 7, the id the detail tests load. The ids and the two name
// fields are fixed, so a test that needs several rows or another document overwrites "id" with
// insert(). Source warehouse 1 is also the one the fake product picker checks for, and the
// creation time ends in Z, so its own clock reads 14:07.
QJsonObject transfer(const QString &status, const QJsonArray &items)
{
    return QJsonObject{{"id", 7},
                       {"status", status},
                       {"warehouse_from", 1},
                       {"warehouse_to", 2},
                       {"warehouse_from_name", "Main"},
                       {"warehouse_to_name", "Harbour"},
                       {"note", "Weekly"},
                       {"created_at", "2025-03-05T14:07:00Z"},
                       {"items", items}};
}

// The adjustment counterpart, with id 4. It carries one warehouse instead of two and has an
// effective date beside the creation time, so the tests can tell the "Posting Date" text from the
// "Created" text. There is no "note" key; callers that need one insert it.
QJsonObject adjustment(const QString &status, const QJsonArray &items)
{
    return QJsonObject{{"id", 4},
                       {"status", status},
                       {"warehouse", 1},
                       {"warehouse_name", "Main"},
                       {"effective_date", "2025-03-07"},
                       {"created_at", "2025-03-07T14:05:00Z"},
                       {"items", items}};
}

// Makes `count` distinct lines: products 100, 101, 102 and so on with quantities 1.5, 3, 4.5. The
// first, fourth and seventh lines have a note, so long lists mix rows with and without one. A
// count of 0 gives an empty array. The quantity is under "qty"; detailDialogs() adds "qty_delta"
// for adjustments.
QJsonArray manyLines(int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"product", 100 + i},
                               {"product_name", QStringLiteral("Product %1").arg(i + 1)},
                               {"qty", 1.5 * (i + 1)},
                               {"unit_cost", 2.25},
                               {"note", i % 3 == 0 ? "Shelf" : ""}});
    return out;
}

// The object a fake product picker hands back. `standing` is the product's present cost, which the
// line prompt puts in its cost field: the default 4.5 shows there as "4.5".
QJsonObject picked(int product, const QString &name, const QJsonValue &standing = 4.5)
{
    return QJsonObject{{"product", product}, {"product_name", name}, {"standing_raw", standing}};
}

// Answers the next line prompt with the texts given, pressing "Add".
DialogResponder::Respond answerPrompt(QString qty, QString cost = {}, QString note = {})
{
    // The texts are captured by value because the responder runs later, when a dialog opens, long
    // after the arguments of answerPrompt() are gone.
    return [qty, cost, note](QDialog *dialog) {
        // The cast tells the two kinds of dialog apart. Anything that is not a line prompt is
        // treated as a question, so the same responder also serves the approval test.
        auto *prompt = qobject_cast<StockLinePrompt *>(dialog);
        if (!prompt) {
            // The approval question: yes.
            if (auto *confirm = dialog->findChild<QWidget *>(QStringLiteral("confirmButton")))
                click(confirm);
            return;
        }
        prompt->qtyField()->setText(qty);
        // The cost field is null when the prompt is opened without cost view. Where it exists it
        // is overwritten even by an empty text, which clears the prefilled cost and so leaves the
        // line without an override.
        if (prompt->costField()) prompt->costField()->setText(cost);
        prompt->noteField()->setText(note);
        prompt->add();
    };
}

} // namespace

// QTest keeps data columns in QVariants, so addColumn() and QFETCH need the line type registered
// as a metatype. The macro has to stand outside any namespace and before the first use of the type
// in a column.
Q_DECLARE_METATYPE(StockDocumentLine)

class TestInventoryDocuments : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Gives the tests their fake server and the widget tree that the list pages are shown in.
    // setUp() starts it and tearDown() stops it; the tests register their replies on its server
    // before they open a page or dialog.
    InventoryPagesHarness m_harness;

protected:
    void setUp() override { QVERIFY(m_harness.start()); }
    void tearDown() override
    {
        // The responder is cleared through its class, not through an object of this test, so it is
        // reset here explicitly before the harness is stopped.
        DialogResponder::clear();
        m_harness.stop();
    }

    // Two warehouses, and six transfers and six adjustments that alternate between draft and
    // approved; the third adjustment has `note`, and with `crossing` the transfers alternate
    // their direction between the two warehouses.
    void serveDocumentLists(const char *note, bool crossing)
    {
        m_harness.server().on("GET", "inventory/warehouses/",
                              FakeReply::json(200, page({warehouseRow(1, "Main Store"),
                                                         warehouseRow(2, "Harbour")})));
        QJsonArray transfers;
        QJsonArray adjustments;
        for (int i = 0; i < 6; ++i) {
            // Even indexes are drafts and odd ones approved, so ids 1, 3 and 5 are drafts and 2, 4
            // and 6 are approved.
            QJsonObject t = transfer(i % 2 ? "APPROVED" : "DRAFT", {});
            // Replaces the fixed id of the helper's record, so the six rows have the distinct ids
            // 1 to 6.
            t.insert("id", i + 1);
            if (crossing) {
                // With i = 0 this gives 1 to 2, with i = 1 it gives 2 to 1. The two values add up
                // to 3, so source and target differ in each row.
                t.insert("warehouse_from", 1 + i % 2);
                t.insert("warehouse_to", 2 - i % 2);
            }
            transfers.append(t);
            // The adjustment at index i has i lines, from none to five. listsAsTablesAndCards()
            // relies on this when it expects the count "2" in row 2.
            QJsonObject a = adjustment(i % 2 ? "APPROVED" : "DRAFT", manyLines(i));
            a.insert("id", i + 1);
            a.insert("note", i == 2 ? note : "");
            adjustments.append(a);
        }
        m_harness.server().on("GET", "inventory/transfers/", FakeReply::json(200, page(transfers)));
        m_harness.server().on("GET", "inventory/adjustments/",
                              FakeReply::json(200, page(adjustments)));
    }

private Q_SLOTS:
    // ---- The line list ---------------------------------------------------------------------

    void lineList_data()
    {
        // `qtyKey` is the field the quantity is written to: "qty" for transfers, "qty_delta" for
        // adjustments. `stored` is what the server holds, `added` the new line, and `sent` the
        // whole list expected to go back.
        QTest::addColumn<QString>("qtyKey");
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<StockDocumentLine>("added");
        QTest::addColumn<QJsonArray>("sent");

        // The undefined cost means no override, so the sent line has no "unit_cost_override" key
        // at all. The note is just blanks: it is trimmed to nothing, and its key is left out too.
        StockDocumentLine five{5, Decimal::parse(u"3").value(), QJsonValue(QJsonValue::Undefined),
                               QStringLiteral("  ")};
        // Product 5 is stored with 2 and added with 3. The old entry goes, product 6 moves up, and
        // 5 comes last with 3, not with the sum 5. The stored text "1.5" goes back as the number
        // 1.5.
        QTest::newRow("a product already there is replaced and moves to the end")
            << "qty"
            << QJsonArray{QJsonObject{{"product", 5}, {"qty", 2}},
                          QJsonObject{{"product", 6}, {"qty", "1.5"}}}
            << five
            << QJsonArray{QJsonObject{{"product", 6}, {"qty", 1.5}},
                          QJsonObject{{"product", 5}, {"qty", 3}}};
        // Product 1 has just a plain "unit_cost", which is no override and is not sent back.
        // Product 2 keeps its override as the text "4.20", without being turned into 4.2, while
        // its note is trimmed. The new cost 1.25 goes out as a number under "unit_cost_override".
        QTest::newRow("kept overrides go back as stored, absent stays absent")
            << "qty"
            << QJsonArray{QJsonObject{{"product", 1}, {"qty", 1}, {"unit_cost", 4.2}},
                          QJsonObject{{"product", 2},
                                      {"qty", 1},
                                      {"unit_cost_override", "4.20"},
                                      {"note", " keep "}}}
            << StockDocumentLine{9, Decimal::fromInt(2), QJsonValue(1.25), QString()}
            << QJsonArray{QJsonObject{{"product", 1}, {"qty", 1}},
                          QJsonObject{{"product", 2},
                                      {"qty", 1},
                                      {"unit_cost_override", "4.20"},
                                      {"note", "keep"}},
                          QJsonObject{{"product", 9}, {"qty", 2}, {"unit_cost_override", 1.25}}};
        // The product "x" cannot be read as an id, yet its line is kept and sent with a null
        // product. Its change is found under "quantity" although the key is "qty_delta", and it is
        // written back under "qty_delta" as -1.5. Product 3 takes the new -2 in place of 3.
        QTest::newRow("signed changes, a line without a readable product")
            << "qty_delta"
            << QJsonArray{QJsonObject{{"product", "x"}, {"quantity", "-1.5"}},
                          QJsonObject{{"product", 3}, {"qty_delta", 3}}}
            << StockDocumentLine{3, Decimal::parse(u"-2").value(),
                                 QJsonValue(QJsonValue::Undefined), QStringLiteral("broken")}
            << QJsonArray{QJsonObject{{"product", QJsonValue()}, {"qty_delta", -1.5}},
                          QJsonObject{{"product", 3}, {"qty_delta", -2}, {"note", "broken"}}};
        // The line with "abc" is not dropped; it stays in the list with quantity 0. The new line
        // shows that three decimals, 0.125, arrive unrounded.
        QTest::newRow("a quantity that reads as no number goes as 0")
            << "qty" << QJsonArray{QJsonObject{{"product", 1}, {"qty", "abc"}}}
            << StockDocumentLine{2, Decimal::parse(u"0.125").value(),
                                 QJsonValue(QJsonValue::Undefined), QString()}
            << QJsonArray{QJsonObject{{"product", 1}, {"qty", 0}},
                          QJsonObject{{"product", 2}, {"qty", 0.125}}};
    }
    void lineList()
    {
        QFETCH(QString, qtyKey);
        QFETCH(QJsonArray, stored);
        QFETCH(StockDocumentLine, added);
        QFETCH(QJsonArray, sent);
        const StockDocumentLines lines(qtyKey);
        QList<QJsonObject> items;
        for (const QJsonValue &v : stored)
            items << v.toObject();
        // read() turns the stored objects into lines, and items() merges the new line and builds
        // the array. Arrays compare by position, so this also checks the order; the order of keys
        // inside an object does not matter.
        QCOMPARE(lines.items(lines.read(items), added), sent);
    }

    // The prompt's cost follows the user's cost flag: none without it, the typed one with it.
    void promptLines_data()
    {
        QTest::addColumn<bool>("signedQty");
        QTest::addColumn<bool>("cost");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("costText");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QJsonValue>("override");

        // Undefined is not the same as null in a QJsonValue, and the comparison at the end tells
        // them apart: a line without an override must carry the undefined value.
        const QJsonValue none(QJsonValue::Undefined);
        // The typed "4.20" becomes the number 4.2. Unlike an override read from the server, a cost
        // typed here is not kept as text.
        QTest::newRow("transfer 2.5") << false << true << "2.5"
                                      << "4.20" << true << QJsonValue(4.2);
        // The unsigned rules: zero, a negative number and a text that is no number are all
        // refused, so the prompt yields no line.
        QTest::newRow("transfer 0") << false << true << "0"
                                    << "" << false << none;
        QTest::newRow("transfer -1") << false << true << "-1"
                                     << "" << false << none;
        QTest::newRow("transfer abc") << false << true << "abc"
                                      << "" << false << none;
        // Blanks around the quantity are ignored, so " 3 " is accepted. A cost of blanks counts as
        // no cost, not as 0.
        QTest::newRow("transfer, blank cost") << false << true << " 3 "
                                              << " " << true << none;
        QTest::newRow("no cost view") << false << false << "3"
                                      << "" << true << none;
        // With signed quantities a negative one is accepted. The cost "x" does not stop the line;
        // it is treated as no override.
        QTest::newRow("adjustment -0.5") << true << true << "-0.5"
                                         << "x" << true << none;
        // Zero is refused for signed quantities as well, since a change of 0 changes nothing. An
        // empty quantity is refused in the same way.
        QTest::newRow("adjustment 0") << true << false << "0"
                                      << "" << false << none;
        QTest::newRow("adjustment empty") << true << false << ""
                                          << "" << false << none;
    }
    void promptLines()
    {
        QFETCH(bool, signedQty);
        QFETCH(bool, cost);
        QFETCH(QString, qty);
        QFETCH(QString, costText);
        QFETCH(bool, accepted);
        QFETCH(QJsonValue, override);
        QWidget host;
        StockLinePrompt::Options options;
        options.signedQty = signedQty;
        options.showCost = cost;
        StockLinePrompt prompt(&host, picked(5, "Tea"), options);
        // The cost field is created just when the option asks for it. Code that uses the prompt
        // must therefore check the pointer first, as the lines below do.
        QCOMPARE(prompt.costField() != nullptr, cost);
        // Before anything is typed the field shows the picked product's standing cost, 4.5. The
        // row's own text then replaces it.
        if (prompt.costField()) QCOMPARE(prompt.costField()->text(), QString("4.5"));
        prompt.qtyField()->setText(qty);
        if (prompt.costField()) prompt.costField()->setText(costText);
        const auto line = prompt.line();
        QCOMPARE(line.has_value(), accepted);
        // For the refused rows there is no line to look into. The optional must not be
        // dereferenced, and the check above has already said all there is to say.
        if (!line) return;
        QCOMPARE(line->product, std::optional<qint64>(5));
        QCOMPARE(line->costOverride, override);
    }

    // ---- Texts -----------------------------------------------------------------------------

    void texts()
    {
        using namespace stock_document_text;
        // Tags are matched without regard to case and shown in capitals. A status that is not
        // known falls back to DRAFT, whereas a missing one gives UNKNOWN; isDraft() is false for a
        // missing status, which keeps such a document read-only.
        QCOMPARE(statusTag(QJsonValue("approved")), QString("APPROVED"));
        QCOMPARE(statusTag(QJsonValue("CANCELLED")), QString("DRAFT"));
        QCOMPARE(statusTag(QJsonValue()), QString("UNKNOWN"));
        QCOMPARE(statusTagColor(QJsonValue("approved")), QColor(0xFF16A34A));
        QVERIFY(isDraft(QJsonValue("draft")));
        QVERIFY(!isDraft(QJsonValue()));

        // The moment is built in local time and then written as UTC, so turning it back gives
        // 00:05 in whatever time zone the test runs. Five past midnight must read 12:05 AM, not
        // 00:05 or 0:05.
        const QDateTime midnight(QDate(2025, 3, 5), QTime(0, 5));
        QCOMPARE(localTime12(midnight.toUTC().toString(Qt::ISODate)), QString("12:05 AM"));
        // The other edge of the 12-hour clock: half past noon stays 12 and gets PM.
        const QDateTime noon(QDate(2025, 3, 5), QTime(12, 30));
        QCOMPARE(localTime12(noon.toUTC().toString(Qt::ISODate)), QString("12:30 PM"));
        QCOMPARE(localDate(QJsonValue("nope")), QString("-"));
        // Here the hours are shown as they stand in the text, without going to local time: 14:05
        // stays 14:05.
        QCOMPARE(ownClockDateTime(QJsonValue("2025-03-07T14:05:00Z")),
                 QString("2025-03-07  14:05"));
        // With the flag set, the time is first taken to UTC: 14:05 at +03:00 is 11:05. Without it
        // the offset would play no part in the shown hours.
        QCOMPARE(ownClockDateTime(QJsonValue("2025-03-07T14:05:00+03:00"), true),
                 QString("2025-03-07  11:05"));
        // A text that is no date is shown unchanged, and a missing value becomes a dash. dayText()
        // keeps the same rule, but localDate() above gives a dash for unreadable text as well.
        QCOMPARE(ownClockDateTime(QJsonValue("yesterday")), QString("yesterday"));
        QCOMPARE(ownClockDateTime(QJsonValue()), QString("-"));
        QCOMPARE(dayText(QJsonValue("2025-03-07")), QString("2025-03-07"));
        QCOMPARE(dayText(QJsonValue("soon")), QString("soon"));
        QCOMPARE(dayText(QJsonValue()), QString("-"));

        const QList<QJsonObject> warehouses{QJsonObject{{"id", 1}, {"name", "Main"}}};
        // Ids match by value across types, so the text "1" finds the warehouse with the number 1.
        // An id not in the list gets a name made from it, and a missing id gives a dash.
        QCOMPARE(warehouseName(warehouses, QJsonValue("1")), QString("Main"));
        QCOMPARE(warehouseName(warehouses, QJsonValue(9)), QString("Warehouse #9"));
        QCOMPARE(warehouseName(warehouses, QJsonValue()), QString("-"));

        // The array wins over the counter: three items are counted although "items_count" says 9.
        // The counter is used when there is no array, even when it is a text such as "4", and with
        // neither the result is 0.
        QCOMPARE(itemsCount(QJsonObject{{"items", QJsonArray{1, 2, 3}}, {"items_count", 9}}), 3);
        QCOMPARE(itemsCount(QJsonObject{{"items_count", "4"}}), 4);
        QCOMPARE(itemsCount(QJsonObject{}), 0);
    }

    void serverMessages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("detail") << QByteArray(R"({"detail":"Not a draft."})") << "Not a draft.";
        // QJsonObject keeps its keys sorted, so going through a parsed object would meet "alpha"
        // first. The expected text comes from "warehouse", which means the order has to be taken
        // from the reply's bytes.
        QTest::newRow("first field in the server's order")
            << QByteArray(R"({"warehouse":["Pick one."],"alpha":["Later."]})") << "[Pick one.]";
        QTest::newRow("a bare list") << QByteArray(R"(["A","B"])") << "[A, B]";
    }
    void serverMessages()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // The body is served as raw bytes, so the field order written in the data row is the order
        // the client receives.
        m_harness.server().on("POST", "inventory/transfers/7/approve/", FakeReply::json(400, body));
        std::exception_ptr failure;
        try {
            // Waiting for the task rethrows what it failed with. The exception is kept as a
            // pointer because serverMessage() takes it in that form, after the catch block has
            // ended.
            waitForTask(TransfersApi().approveTransfer(7));
        } catch (...) {
            failure = std::current_exception();
        }
        // If the call went through without an exception the pointer is still null, and the test
        // stops here.
        QVERIFY(failure);
        QCOMPARE(stock_document_text::serverMessage(failure), text);
    }

    // ---- The transfer dialog -----------------------------------------------------------------

    // "Add Items" reads the transfer again before it builds the list: a line another user added
    // meanwhile stays. Kept overrides go back as stored, the new line last.
    void addingReadsTheTransferAgain()
    {
        // Counts the reads and also drives the reply: the first read gives one line, while later
        // ones have product 8 too, as if another user had added it in between.
        int gets = 0;
        m_harness.server().on("GET", "inventory/transfers/7/", [&gets](const FakeRequest &) {
            ++gets;
            QJsonArray items{QJsonObject{{"product", 5}, {"qty", 2}, {"unit_cost", 4.2}}};
            if (gets > 1)
                items.append(QJsonObject{{"product", 8}, {"qty", 1}, {"unit_cost_override", 3}});
            return FakeReply::json(200, transfer("DRAFT", items));
        });
        m_harness.server().on("PATCH", "inventory/transfers/7/",
                              FakeReply::json(200, QJsonObject{{"id", 7}}));
        QWidget host;
        auto *dialog = new TransferDetailPage(&host, 7, true, true);
        dialog->setProductPicker(
            [](QWidget *, bool cost, qint64 warehouse) -> QCoro::Task<std::optional<QJsonObject>> {
                // Checks what the dialog passes to the picker: its cost flag and the transfer's
                // source warehouse. With other values nothing is picked, so no PATCH is sent and
                // the count below fails.
                if (!cost || warehouse != 1) co_return std::nullopt;
                co_return picked(5, "Tea");
            });
        dialog->show();
        QTRY_VERIFY(dialog->record().has_value());
        QCOMPARE(dialog->metaTexts(),
                 (QStringList{"Date: 2025-03-05  14:07", "Items: 1", "Note: Weekly"}));
        QCOMPARE(dialog->subtitleLabel()->plainText(), QString("Main -> Harbour"));

        // The responder has to be in place before addItems() opens the prompt. The empty cost
        // clears the prefilled 4.5, which is why the new line below carries no override.
        DialogResponder::Scope answer(answerPrompt("3", "", "new"));
        waitForTask(dialog->addItems());
        const auto patches = m_harness.server().requestsTo("PATCH", "inventory/transfers/7/");
        QCOMPARE(patches.size(), 1);
        // Product 8, unknown to the dialog when it opened, is still in the list. Product 5 is
        // replaced with the typed 3 and moves to the end, and its plain "unit_cost" of 4.2 is not
        // sent.
        QCOMPARE(patches.first().jsonObject(),
                 (QJsonObject{
                     {"items",
                      QJsonArray{QJsonObject{{"product", 8}, {"qty", 1}, {"unit_cost_override", 3}},
                                 QJsonObject{{"product", 5}, {"qty", 3}, {"note", "new"}}}}}));
        QCOMPARE(gets, 3); // the first load, the read before the PATCH, the reload
        delete dialog;
    }

    // The line prompt stays open and busy while the line is written: a failed write keeps it
    // open with what was typed, a good one closes it.
    // A press outside the line prompt keeps the typed quantity, typed on the keys or through
    // an input method: it asks first.
    void outsidePressKeepsTheTypedQuantity_data()
    {
        QTest::addColumn<bool>("inputMethod");
        QTest::newRow("keys") << false;
        QTest::newRow("input method") << true;
    }
    void outsidePressKeepsTheTypedQuantity()
    {
        QFETCH(bool, inputMethod);
        QWidget host;
        host.resize(900, 700);
        host.show();
        // The window must really be on screen before focus and mouse events can be relied on.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        StockLinePrompt::Options options;
        options.qtyLabel = QStringLiteral("Quantity");
        options.qtyInitial = QStringLiteral("1");
        // The prompt is started but not awaited: the task stays pending in `asking` while the test
        // works the dialog, and its result is collected on the last line.
        auto asking = promptStockLine(&host, picked(5, "Tea"), options);
        StockLinePrompt *prompt = nullptr;
        // The assignment sits inside the condition, so each retry looks again until the prompt is
        // shown. The extra parentheses mark it as an assignment on purpose.
        QTRY_VERIFY((prompt = shownOfType<StockLinePrompt>()));
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QTRY_VERIFY(prompt->qtyField()->lineEdit()->hasFocus());
        if (inputMethod) {
            // Selecting all makes the committed text replace the initial "1". The keys branch
            // types straight away and also ends with "5", so there the prompt itself must have
            // selected the text when it took the focus.
            prompt->qtyField()->lineEdit()->selectAll();
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("5"));
            // Committed text comes as one event without key presses. Code that notices edits just
            // through key events would miss it, and this row covers that.
            QApplication::sendEvent(prompt->qtyField()->lineEdit(), &commit);
        } else {
            QTest::keyClicks(prompt->qtyField()->lineEdit(), "5");
        }
        QWidget *dim = host.findChild<QWidget *>(QStringLiteral("tilloraDialogBarrier"));
        QVERIFY(dim);
        // A point near the corner of the barrier, away from the prompt, so the press counts as
        // outside it.
        QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(10, 10));
        // The question is a separate top-level window, so it is looked for among those and not
        // under `host`. Visibility is checked too, because a closed one may still exist.
        const auto findQuestion = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("tilloraConfirmDialog") && w->isVisible())
                    return w;
            // The cast gives both returns of the lambda the same type, which the deduced return
            // type needs.
            return static_cast<QWidget *>(nullptr);
        };
        QWidget *question = nullptr;
        QTRY_VERIFY((question = findQuestion()));
        QVERIFY(prompt->isVisible());
        QCOMPARE(prompt->qtyField()->text(), QStringLiteral("5"));
        // Turning the question down means staying: the question goes and the prompt is still
        // there.
        static_cast<QDialog *>(question)->reject();
        QTRY_VERIFY(!question->isVisible());
        QVERIFY(prompt->isVisible());
        prompt->reject();
        // Closing the prompt itself ends the task without a line. Waiting for it here also makes
        // sure the coroutine is finished before `host` is destroyed.
        QCOMPARE(waitForTask(std::move(asking)), std::nullopt);
    }

    void promptStaysOpenUntilTheLineIsSaved_data()
    {
        // Two ways to fail: an answer with status 500, or a connection that ends without an
        // answer. The prompt must behave the same for both.
        QTest::addColumn<bool>("dropped");
        QTest::newRow("500") << false;
        QTest::newRow("dropped") << true;
    }
    void promptStaysOpenUntilTheLineIsSaved()
    {
        QFETCH(bool, dropped);
        m_harness.server().on("GET", "inventory/transfers/7/",
                              FakeReply::json(200, transfer("DRAFT", QJsonArray{})));
        m_harness.server().on("PATCH", "inventory/transfers/7/",
                              dropped ? FakeReply::dropped()
                                      : FakeReply::json(500, QJsonObject{{"detail", "Down"}}));
        QWidget host;
        auto *dialog = new TransferDetailPage(&host, 7, true, true);
        dialog->setProductPicker(
            [](QWidget *, bool, qint64) -> QCoro::Task<std::optional<QJsonObject>> {
                co_return picked(5, "Tea");
            });
        dialog->show();
        QTRY_VERIFY(dialog->record().has_value());
        // The guarded pointer turns null if the prompt is deleted, so the checks below can ask
        // whether it still exists.
        QPointer<StockLinePrompt> shown;
        DialogResponder::Scope answer([&shown](QDialog *d) {
            auto *prompt = qobject_cast<StockLinePrompt *>(d);
            if (!prompt) return;
            shown = prompt;
            prompt->qtyField()->setText("3");
            prompt->noteField()->setText("fragile");
            prompt->add();
        });
        // Not awaited here, because the task cannot end while the prompt is open; it ends after
        // the second add() succeeds.
        auto task = dialog->addItems();
        // First wait until the write has reached the server, then until the prompt is no longer
        // saving. Checking just the second could pass before the write had even begun.
        QTRY_VERIFY(shown &&
                    m_harness.server().requestsTo("PATCH", "inventory/transfers/7/").size() == 1);
        QTRY_VERIFY(shown && !shown->isSaving());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->qtyField()->text(), QStringLiteral("3"));
        QCOMPARE(shown->noteField()->text(), QStringLiteral("fragile"));
        m_harness.server().on("PATCH", "inventory/transfers/7/",
                              FakeReply::json(200, QJsonObject{{"id", 7}}));
        // Presses "Add" again without typing anything, so the second write works with what the
        // prompt kept.
        shown->add();
        waitForTask(std::move(task));
        // One failed write and one good one. The count also shows that a dropped connection does
        // not lead to a further write by itself.
        QCOMPARE(m_harness.server().requestsTo("PATCH", "inventory/transfers/7/").size(), 2);
        // Once saved, the prompt may be hidden or already deleted; both count as closed.
        QVERIFY(!shown || !shown->isVisible());
        delete dialog;
    }

    // "New Transfer" and "New Adjustment" stay open and keep what was chosen and typed while
    // the create fails, and close once the server has the document.
    void newDocumentDialogsStayUntilCreated_data()
    {
        QTest::addColumn<bool>("adjusting");
        QTest::addColumn<bool>("dropped");
        // After a lost answer the list is read first: the document found there is not made again.
        QTest::addColumn<bool>("madeAnyway");
        QTest::newRow("transfer, 500") << false << false << false;
        QTest::newRow("transfer, dropped") << false << true << false;
        QTest::newRow("transfer, dropped but made") << false << true << true;
        QTest::newRow("adjustment, 500") << true << false << false;
        QTest::newRow("adjustment, dropped") << true << true << false;
        QTest::newRow("adjustment, dropped but made") << true << true << true;
    }
    void newDocumentDialogsStayUntilCreated()
    {
        QFETCH(bool, adjusting);
        QFETCH(bool, dropped);
        QFETCH(bool, madeAnyway);
        const QString path = adjusting ? QStringLiteral("inventory/adjustments/")
                                       : QStringLiteral("inventory/transfers/");
        m_harness.server().on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200, page({warehouseRow(1, "Main"), warehouseRow(2, "Harbour")})));
        m_harness.server().on("GET", path, FakeReply::json(200, page({})));
        m_harness.server().on("POST", path,
                              dropped ? FakeReply::dropped()
                                      : FakeReply::json(500, QJsonObject{{"detail", "Down"}}));
        // Document 9 is the one the create answers with. The list opens its detail dialog
        // afterwards, so this address needs a reply too.
        m_harness.server().on(
            "GET", path + "9/",
            FakeReply::json(200, adjusting ? adjustment("DRAFT", {}) : transfer("DRAFT", {})));
        // The two arms of the conditional have different page types, so one is cast to the common
        // base for the expression to have a type.
        StockDocumentsPage *list = adjusting ? static_cast<StockDocumentsPage *>(m_harness.show(
                                                   new AdjustmentsPage(true, true), 1000))
                                             : m_harness.show(new TransfersPage(true, true), 1000);
        QTRY_VERIFY(!list->isLoading());
        const QString prefix =
            adjusting ? QStringLiteral("newAdjustment") : QStringLiteral("newTransfer");
        QPointer<QDialog> shown;
        QPointer<QDialog> opened;
        DialogResponder::Scope answer([&](QDialog *d) {
            // The responder meets two dialogs in turn: the "New" dialog, told by its name, and
            // later the detail of the created document. The second is just remembered here and
            // closed at the end of the test.
            if (d->objectName() != prefix + "Dialog") {
                opened = d;
                return;
            }
            shown = d;
            if (adjusting) {
                d->findChild<InventoryFilterSelect *>(prefix + "Warehouse")->choose(1);
            } else {
                // The source is chosen first. The same position then means different warehouses: 1
                // in the source field and 2 in the target field, as the checks of the sent body
                // below confirm.
                d->findChild<InventoryFilterSelect *>(prefix + "From")->choose(1);
                d->findChild<InventoryFilterSelect *>(prefix + "To")->choose(1);
            }
            d->findChild<TilloraTextField *>(prefix + "Note")->setText("Shelf 4");
            click(d->findChild<QWidget *>(prefix + "Create"));
        });
        auto task = list->create();
        QTRY_VERIFY(shown && m_harness.server().requestsTo("POST", path).size() == 1);
        auto *create = shown->findChild<TilloraButton *>(prefix + "Create");
        // The button being enabled and no longer loading shows that the failure has been dealt
        // with. Pressing it earlier could do nothing.
        QTRY_VERIFY(shown && create->isEnabled() && !create->isLoading());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->findChild<TilloraTextField *>(prefix + "Note")->text(),
                 QStringLiteral("Shelf 4"));
        const QJsonObject sent = m_harness.server().requestsTo("POST", path).first().jsonObject();
        if (adjusting) {
            QCOMPARE(sent.value("warehouse").toInt(), 1);
        } else {
            QCOMPARE(sent.value("warehouse_from").toInt(), 1);
            QCOMPARE(sent.value("warehouse_to").toInt(), 2);
        }
        // A document that matches what was sent: same warehouses, same note, created just now.
        // These are set so that the dialog can recognise it as the one whose answer was lost.
        QJsonObject made = adjusting ? adjustment("DRAFT", {}) : transfer("DRAFT", {});
        made.insert("id", 9);
        made.insert("note", "Shelf 4");
        made.insert("created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        // From here on the list holds either that document or an unrelated approved transfer. The
        // second POST is set to succeed in both cases, so the number of POSTs shows which way was
        // taken.
        m_harness.server().on(
            "GET", path,
            FakeReply::json(200, page({madeAnyway ? made : transfer("APPROVED", {})})));
        m_harness.server().on("POST", path, FakeReply::json(201, QJsonObject{{"id", 9}}));
        click(create);
        QTRY_VERIFY(!shown || !shown->isVisible());
        // When the document is found in the list it is not posted again, which leaves the single
        // first POST. Otherwise the second press sends another, making 2.
        QCOMPARE(m_harness.server().requestsTo("POST", path).size(), madeAnyway ? 1 : 2);
        // The detail dialog opens in both cases, whether the document was found or newly made. It
        // has to be closed for the create task to end.
        QTRY_VERIFY(opened);
        opened->reject();
        waitForTask(std::move(task));
    }

    void approvingTurnsTheDialogReadOnly()
    {
        // Shared by both handlers: the approve call sets it and later reads answer by it. The
        // dialog can learn the new status by reading the transfer again, as the approve reply
        // holds just the id.
        bool approved = false;
        m_harness.server().on("GET", "inventory/transfers/7/", [&approved](const FakeRequest &) {
            // The status is in lower case before approval, and the dialog must still take it as a
            // draft that can be edited.
            return FakeReply::json(200, transfer(approved ? "APPROVED" : "draft", {}));
        });
        m_harness.server().on("POST", "inventory/transfers/7/approve/",
                              [&approved](const FakeRequest &) {
                                  approved = true;
                                  return FakeReply::json(200, QJsonObject{{"id", 7}});
                              });
        QWidget host;
        auto *dialog = new TransferDetailPage(&host, 7, true, false);
        dialog->show();
        QTRY_VERIFY(dialog->record().has_value());
        QVERIFY(dialog->isEditable());
        QVERIFY(dialog->actionBar()->isVisible());
        // No line prompt opens here. The responder's other branch presses the confirm button of
        // the approval question, so the empty quantity is not used.
        DialogResponder::Scope yes(answerPrompt({}));
        waitForTask(dialog->approve());
        QVERIFY(approved);
        QVERIFY(!dialog->isEditable());
        QVERIFY(!dialog->actionBar()->isVisible());
        QCOMPARE(dialog->statusPill()->label(), QString("APPROVED"));
        // Without cost view the lines have no cost column.
        QCOMPARE(dialog->linesModel()->columnOf("Unit Cost (USD)"), -1);
        delete dialog;
    }

    void readOnlyRules_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<bool>("may");
        QTest::addColumn<bool>("editable");
        // A document can be edited when it is a draft and the user may do so. The four rows break
        // one condition at a time, with the missing status counted as not a draft.
        QTest::newRow("draft, may") << QJsonValue("DRAFT") << true << true;
        QTest::newRow("draft, may not") << QJsonValue("DRAFT") << false << false;
        QTest::newRow("approved") << QJsonValue("APPROVED") << true << false;
        QTest::newRow("no status") << QJsonValue() << true << false;
    }
    void readOnlyRules()
    {
        QFETCH(QJsonValue, status);
        QFETCH(bool, may);
        QFETCH(bool, editable);
        QJsonObject record = adjustment("DRAFT", {});
        record.insert("status", status);
        m_harness.server().on("GET", "inventory/adjustments/4/", FakeReply::json(200, record));
        QWidget host;
        auto *dialog = new AdjustmentDetailPage(&host, 4, may, true);
        dialog->show();
        QTRY_VERIFY(dialog->record().has_value());
        QCOMPARE(dialog->isEditable(), editable);
        QCOMPARE(dialog->actionBar()->isVisible(), editable);
        // The button for the posting date does not exist at all in a read-only dialog, while the
        // action bar exists but is hidden.
        QCOMPARE(dialog->findChild<QWidget *>("editPostingDate") != nullptr, editable);
        QCOMPARE(dialog->statusPill()->label(), status == QJsonValue("APPROVED")
                                                    ? QString("APPROVED")
                                                : status.isNull() ? QString("UNKNOWN")
                                                                  : QString("DRAFT"));
        delete dialog;
    }

    // An HTML page or malformed JSON in place of the record: the error panel and Retry.
    void badRepliesShowTheErrorPanel_data()
    {
        QTest::addColumn<FakeReply>("reply");
        // Status 200 alone does not make a record: the body must also parse. This row and the next
        // fail on the body, the last one on the status.
        QTest::newRow("html") << FakeReply::html(200, "<html>oops</html>");
        QTest::newRow("malformed") << FakeReply::json(200, "{\"id\": ");
        QTest::newRow("500") << FakeReply::htmlErrorPage(500);
    }
    void badRepliesShowTheErrorPanel()
    {
        QFETCH(FakeReply, reply);
        m_harness.server().on("GET", "inventory/adjustments/4/", reply);
        QWidget host;
        auto *dialog = new AdjustmentDetailPage(&host, 4, true, true);
        dialog->show();
        QTRY_VERIFY(dialog->error().has_value());
        QVERIFY(dialog->findChild<QWidget *>("documentError"));
        // Without a record there is no id to show, so the title has a dash although the dialog was
        // opened for 4.
        QCOMPARE(dialog->titleLabel()->plainText(), QString("Adjustment #-"));
        m_harness.server().on("GET", "inventory/adjustments/4/",
                              FakeReply::json(200, adjustment("DRAFT", {})));
        // load() is called directly instead of pressing the button. A good reply must clear the
        // error and fill in the title.
        waitForTask(dialog->load());
        QVERIFY(!dialog->error());
        QCOMPARE(dialog->titleLabel()->plainText(), QString("Adjustment #4"));
        delete dialog;
    }

    void adjustmentWritesSignedLinesAndThePostingDate()
    {
        m_harness.server().on(
            "GET", "inventory/adjustments/4/",
            FakeReply::json(200, adjustment("DRAFT", QJsonArray{QJsonObject{{"product", 5},
                                                                            {"qty_delta", 3}}})));
        m_harness.server().on("PATCH", "inventory/adjustments/4/",
                              FakeReply::json(200, QJsonObject{{"id", 4}}));
        QWidget host;
        auto *dialog = new AdjustmentDetailPage(&host, 4, true, false);
        dialog->setProductPicker(
            [](QWidget *, bool, qint64) -> QCoro::Task<std::optional<QJsonObject>> {
                co_return picked(5, "Tea");
            });
        dialog->show();
        QTRY_VERIFY(dialog->record().has_value());
        QCOMPARE(dialog->metaTexts().at(0), QString("Created: 2025-03-07  14:05"));
        QCOMPARE(dialog->metaTexts().at(1), QString("Posting Date: 2025-03-07"));
        // Row 0, column 2 holds the change, shown with three decimals.
        QCOMPARE(dialog->linesModel()->cellText(0, 2), QString("3.000"));
        DialogResponder::Scope answer(answerPrompt("-2"));
        waitForTask(dialog->addItems());
        const auto patches = m_harness.server().requestsTo("PATCH", "inventory/adjustments/4/");
        QCOMPARE(patches.size(), 1);
        // The typed -2 replaces the stored 3 instead of being added to it, so the line goes out as
        // -2 and not as 1. The key is "qty_delta", and without cost view no override is sent.
        QCOMPARE(
            patches.first().jsonObject(),
            (QJsonObject{{"items", QJsonArray{QJsonObject{{"product", 5}, {"qty_delta", -2}}}}}));
        delete dialog;
    }

    // ---- The lists ---------------------------------------------------------------------------

    void transferFiltersGoToTheServer()
    {
        m_harness.server().on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200, page({warehouseRow(1, "Main"), warehouseRow(2, "Harbour")})));
        m_harness.server().on("GET", "inventory/transfers/",
                              FakeReply::json(200, page({transfer("DRAFT", {})})));
        auto *list = m_harness.show(new TransfersPage(true, true), 1000);
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->rows().size(), 1);
        // A search text of blanks counts as no search: the last query below has no parameter for
        // it.
        list->setSearchText("   ");
        list->chooseStatus(QString("DRAFT"));
        // Each filter loads the list again. Waiting after each change makes the last recorded
        // request the one with both filters.
        QTRY_VERIFY(!list->isLoading());
        list->chooseSource(2);
        QTRY_VERIFY(!list->isLoading());
        const auto lists = m_harness.requestsTo("inventory/transfers/");
        // The query is compared as a whole, so the order of the parameters matters here and no
        // empty filter may be sent along.
        QCOMPARE(lists.first().query.toString(QUrl::FullyDecoded),
                 QString("page=1&page_size=100&ordering=-created_at"));
        QCOMPARE(
            lists.last().query.toString(QUrl::FullyDecoded),
            QString("page=1&page_size=100&ordering=-created_at&status=DRAFT&warehouse_from=2"));
        QVERIFY(list->hasFilters());
        list->clearFilters();
        QTRY_VERIFY(!list->isLoading());
        QVERIFY(!list->hasFilters());
        QCOMPARE(list->model()->cellText(0, 2), QString("Main"));
        QCOMPARE(list->model()->cellText(0, 4), QString("DRAFT"));
    }

    void listsAsTablesAndCards_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << false << 1100;
        QTest::newRow("dark narrow") << true << 420;
        // The page is made 32 pixels wider than the 759 in the row's name, 791 in all, to test a
        // width close to the change from table to cards.
        QTest::newRow("light 759") << false << 759 + 2 * 16;
    }
    void listsAsTablesAndCards()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        useAppearance(dark);
        serveDocumentLists("Breakage in aisle 3", true);
        const QString suffix = QStringLiteral("_%1_%2").arg(dark ? "dark" : "light").arg(width);

        auto *transfersList = m_harness.show(new TransfersPage(true, true), width, 700);
        QTRY_VERIFY(!transfersList->isLoading());
        InventoryPagesHarness::settle();
        // The expected layout is worked out from the real width of the rows view, not from the
        // page's, since that is the width the limit applies to. Settling first makes sure the
        // width is final.
        const bool narrow = transfersList->rowsView()->width() < StockDocumentsPage::kTableFrom;
        QCOMPARE(transfersList->rowsView()->isNarrow(), narrow);
        QVERIFY(!saveScreenshot(m_harness.scope(), "transfers_list" + suffix).isEmpty());

        auto *adjustmentsList = m_harness.show(new AdjustmentsPage(true, true), width, 700);
        QTRY_VERIFY(!adjustmentsList->isLoading());
        InventoryPagesHarness::settle();
        QCOMPARE(adjustmentsList->model()->cellText(2, 4), QString("2"));
        QVERIFY(!saveScreenshot(m_harness.scope(), "adjustments_list" + suffix).isEmpty());
        useAppearance(false);
    }

    // The transfer and adjustment lists, their "New" dialogs, a document's dialog and its line
    // prompt fit at every width in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Holds the appearance for the length of the test, also when one of the early returns
        // below is taken.
        const InAppearance appearance(dark);
        serveDocumentLists("Breakage in aisle 3 by the loading bay doors", false);
        m_harness.server().on("GET", "inventory/transfers/7/",
                              FakeReply::json(200, transfer("DRAFT", manyLines(8))));
        m_harness.server().on("GET", "inventory/adjustments/4/",
                              FakeReply::json(200, adjustment("DRAFT", manyLines(5))));
        const int narrow = fitWidths().first();
        QStringList checked;
        // Checks each dialog as it opens, notes it if it fits, and rejects it, so the awaited
        // calls that opened it can end. Nothing is created or written on the way.
        DialogResponder::Scope answer([&](QDialog *d) {
            if (checkFitsAtEveryWidth(d, QStringLiteral("fit_") + d->objectName(), 800, dark))
                checked << d->objectName();
            d->reject();
        });
        for (const bool adjusting : {false, true}) {
            StockDocumentsPage *list =
                adjusting ? static_cast<StockDocumentsPage *>(
                                m_harness.show(new AdjustmentsPage(true, true), narrow, 900))
                          : m_harness.show(new TransfersPage(true, true), narrow, 900);
            QTRY_VERIFY(!list->isLoading());
            if (!checkFitsAtEveryWidth(m_harness.scope(),
                                       adjusting ? QStringLiteral("fit_inventory_adjustments")
                                                 : QStringLiteral("fit_inventory_transfers"),
                                       900, dark))
                return;
            // The table's status tags read whole at the widths that show it.
            for (const int width : {800, 1400}) {
                // The fit check goes through many widths, so the size is set again here. At both
                // widths the view must be a table, or there would be no status column to look at.
                m_harness.scope()->resize(width, 900);
                InventoryPagesHarness::settle();
                QVERIFY(!list->rowsView()->isNarrow());
                const int status = list->model()->columnOf(QStringLiteral("Status"));
                // Compares the text as drawn with the full text of the cell: a tag cut short would
                // differ.
                for (int row = 0; row < list->model()->rowCount(); ++row)
                    QCOMPARE(list->rowsView()->shownText(row, status),
                             list->model()->cellText(row, status));
            }
            // Back to the narrow width before the dialogs open, as the loop above left the page at
            // 1400.
            m_harness.scope()->resize(narrow, 900);
            waitForTask(list->create());
            if (auto *transfers = qobject_cast<TransfersPage *>(list)) {
                m_harness.scope()->resize(narrow, 900);
                waitForTask(transfers->showFilterDialog());
            }
        }
        // The names are in the order in which the dialogs were opened, transfers first. One that
        // did not open or did not fit is absent and fails the comparison.
        QCOMPARE(checked, (QStringList{"newTransferDialog", "transferFiltersDialog",
                                       "newAdjustmentDialog"}));
        m_harness.scope()->resize(narrow, 900);
        auto *transferDialog = new TransferDetailPage(m_harness.scope(), 7, true, true);
        transferDialog->setProductPicker(
            [](QWidget *, bool, qint64) -> QCoro::Task<std::optional<QJsonObject>> {
                co_return picked(5, "Tea");
            });
        transferDialog->show();
        QTRY_VERIFY(transferDialog->record().has_value());
        // The result is kept so that the dialog can be deleted before the test returns on a
        // failure.
        const bool transferFits =
            checkFitsAtEveryWidth(transferDialog, QStringLiteral("fit_transfer_detail"), 800, dark);
        if (transferFits) {
            m_harness.scope()->resize(narrow, 900);
            waitForTask(transferDialog->addItems());
        }
        delete transferDialog;
        if (!transferFits) return;
        // The three dialogs from the loop plus the line prompt, which the same responder checked
        // and rejected.
        QCOMPARE(checked.size(), 4); // and the quantity prompt of an added item
        auto *adjustmentDialog = new AdjustmentDetailPage(m_harness.scope(), 4, true, true);
        adjustmentDialog->show();
        QTRY_VERIFY(adjustmentDialog->record().has_value());
        checkFitsAtEveryWidth(adjustmentDialog, QStringLiteral("fit_adjustment_detail"), 800, dark);
        delete adjustmentDialog;
    }

    void detailDialogs_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << false << 1200;
        QTest::newRow("dark narrow") << true << 560;
        QTest::newRow("light 1400") << false << 1400;
        QTest::newRow("light 800") << false << 800;
        QTest::newRow("dark 420") << true << 420;
    }
    void detailDialogs()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        useAppearance(dark);
        m_harness.server().on("GET", "inventory/transfers/7/",
                              FakeReply::json(200, transfer("DRAFT", manyLines(8))));
        QJsonArray changes = manyLines(5);
        for (qsizetype i = 0; i < changes.size(); ++i) {
            // at() gives a copy, so the changed line has to be put back with replace(). Even lines
            // get 2 and odd ones -1.5, which is why row 1 is expected to read "-1.500" further
            // down.
            QJsonObject line = changes.at(i).toObject();
            line.insert("qty_delta", i % 2 ? -1.5 : 2);
            changes.replace(i, line);
        }
        m_harness.server().on("GET", "inventory/adjustments/4/",
                              FakeReply::json(200, adjustment("DRAFT", changes)));
        const QString suffix = QStringLiteral("_%1_%2").arg(dark ? "dark" : "light").arg(width);
        QWidget window;
        window.resize(width, 760);
        window.show();
        auto *scope = new InventoryCurrencyScope(nullptr, &window);
        // The scope is placed in the window without a layout, so it does not follow the window's
        // size and is given it by hand.
        scope->resize(window.size());
        scope->show();

        // Every part of the meta line is drawn whole.
        const auto metaShown = [](StockDocumentDialog *dialog) {
            auto *meta = dialog->findChild<QWidget *>(QStringLiteral("documentMeta"));
            const auto labels = meta->findChildren<QLabel *>();
            if (labels.size() < 2) return false;
            for (QLabel *label : labels)
                if (!label->isVisible() || !label->text().contains(":</b> ") ||
                    label->width() < label->sizeHint().width() ||
                    label->height() < label->sizeHint().height() ||
                    !meta->rect().contains(label->geometry()))
                    return false;
            return true;
        };
        auto *transferDialog = new TransferDetailPage(scope, 7, true, true);
        transferDialog->show();
        QTRY_VERIFY(transferDialog->record().has_value());
        // The card leaves at least 16 pixels of the window's width free: at 420 it may be 404 wide
        // at most.
        QVERIFY(transferDialog->card()->width() <= width - 16);
        InventoryPagesHarness::settle();
        QTRY_VERIFY(metaShown(transferDialog));
        QVERIFY(!saveScreenshot(transferDialog, "transfer_detail" + suffix).isEmpty());
        delete transferDialog;

        auto *adjustmentDialog = new AdjustmentDetailPage(scope, 4, true, true);
        adjustmentDialog->show();
        QTRY_VERIFY(adjustmentDialog->record().has_value());
        QCOMPARE(adjustmentDialog->linesModel()->cellText(1, 2), QString("-1.500"));
        InventoryPagesHarness::settle();
        QTRY_VERIFY(metaShown(adjustmentDialog));
        QVERIFY(!saveScreenshot(adjustmentDialog, "adjustment_detail" + suffix).isEmpty());
        delete adjustmentDialog;
        useAppearance(false);
    }

    // Opened in light, a transfer's and an adjustment's detail follow a switch to dark and back.
    void detailDialogsFollowThemeSwitch_data()
    {
        QTest::addColumn<bool>("isTransfer");
        QTest::newRow("transfer") << true;
        QTest::newRow("adjustment") << false;
    }
    void detailDialogsFollowThemeSwitch()
    {
        QFETCH(bool, isTransfer);
        useAppearance(false);
        m_harness.server().on("GET", "inventory/transfers/7/",
                              FakeReply::json(200, transfer("DRAFT", manyLines(4))));
        m_harness.server().on("GET", "inventory/adjustments/4/",
                              FakeReply::json(200, adjustment("DRAFT", manyLines(4))));
        QWidget window;
        window.resize(1200, 760);
        window.show();
        auto *scope = new InventoryCurrencyScope(nullptr, &window);
        scope->resize(window.size());
        scope->show();
        // As the two dialog types differ, one arm is cast to their common base. The rest of the
        // test works on that base alone.
        StockDocumentDialog *dialog =
            isTransfer
                ? static_cast<StockDocumentDialog *>(new TransferDetailPage(scope, 7, true, true))
                : new AdjustmentDetailPage(scope, 4, true, true);
        dialog->show();
        QTRY_VERIFY(dialog->record().has_value());
        InventoryPagesHarness::settle();
        // The card is checked just when the dialog as a whole has passed.
        if (checkFollowsTheme(dialog, isTransfer ? QStringLiteral("inventory_transfer_detail")
                                                 : QStringLiteral("inventory_adjustment_detail")))
            checkCardFollowsTheme(dialog);
        useAppearance(false);
        delete dialog;
    }

    void dialogSizeFollowsTheWindow()
    {
        // In the smaller window the dialog is 16 less in each direction, 700 to 684 and 600 to
        // 584. In the larger one it is 80 less, 1000 to 920 and 800 to 720.
        QCOMPARE(StockDocumentDialog::sizeFor(QSize(700, 600)), QSize(684, 584));
        QCOMPARE(StockDocumentDialog::sizeFor(QSize(1000, 800)), QSize(920, 720));
    }
};

// Supplies the program's main() for this class. The moc file is included after it because a class
// with Q_OBJECT that is declared in a source file needs its generated code in the same file.
MIRVANTO_TEST_MAIN(TestInventoryDocuments)
#include "tst_inventory_documents.moc"
