/*
 * Drives the daily cash count page in a real window against a fake HTTP server, and checks the
 * pure money and text helpers behind it. The fixture points the shared ApiClient at the server and
 * registers a default reply for each GET route; a test replaces the routes it cares about, opens a
 * page, answers its dialogs through DialogResponder, and then compares page state, shown text and
 * recorded requests. Routes and dialog handlers have to be in place before the step that uses
 * them, because the page starts loading and may open its session picker on its own.
 */
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "features/admin/daily_cash/daily_count_page.h"
#include "features/admin/daily_cash/session_choice_box.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_toasts.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

using Figures = DailyCountFigures;

// An amount counted in cents.
Decimal cents(qint64 n)
{
    // The 2 is the number of decimal places, so cents(20010) is 200.10. The totals test uses it
    // for SLSH too, although that currency is shown without decimals: 85000000 there means
    // 850,000.00.
    return Decimal::fromMinorUnits(n, 2);
}

// A bucket built here is active, and a cash drawer unless a type is given, so a test that needs an
// inactive one has to spell out the whole object.
QJsonObject bucket(int id, const char *name, const char *currency, const char *type = "CASH_DRAWER")
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"currency", currency},
                       {"type", type},
                       {"code", QStringLiteral("C%1").arg(id)},
                       {"is_active", true}};
}

// The approval dialog, when one is open anywhere.
bool approvalDialogOpen()
{
    // findChild searches at any depth below each window, so the dialog is found wherever it is
    // nested.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->findChild<QWidget *>(QStringLiteral("dailyCountApproveDialog"))) return true;
    return false;
}

QString toastText()
{
    // With no toast showing the result is an empty string, so a contains() check on it fails
    // instead of dereferencing null.
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Focus moves as a person's Tab would (offscreen windows do not always pass focus on).
void focusIn(QWidget *w)
{
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the page has already reacted when this returns. Tests rely on that when they read the
    // input's text on the next line.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &in);
}
void focusOut(QWidget *w)
{
    // Sent after typing, this is what makes the page write the finished form of an amount, such as
    // 100.1 turning into 100.10.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// The draft the server keeps for session 5: 200 counted in the first bucket.
QJsonObject draftCount()
{
    // The amount equals the 200.00 that the default preview expects, so a page filled from this
    // draft balances. Id 31 is the one that the PATCH and approve routes carry in their paths.
    return QJsonObject{{"id", 31},
                       {"session", 5},
                       {"status", "DRAFT"},
                       {"lines", QJsonArray{QJsonObject{{"account", 1}, {"amount_native", 200}}}}};
}

} // namespace

// Each private slot is a test, and a slot ending in _data feeds rows to the test of the same name.
// Registering a method and path again replaces the earlier reply, which is how tests depart from
// the defaults given in setUp.
class TestDailyCashCount : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

    // The figures set here are the ones many assertions below are computed from: session 5,
    // buckets 1 to 3, 200.00 expected and 8500 SLSH to the dollar. Changing one of them means
    // working those results out again.
    void setUp() override
    {
        // The server has to be running before its address is read, and the client is reset before
        // it gets the address and the token, so both land on a fresh client.
        QVERIFY(m_server.start());
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // Base USD, SLSH enabled, two buckets, one open session, no count yet.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SLSH"}}}));
        // Bucket 3 holds the base currency but is listed after the SLSH bucket on purpose: the
        // payload test expects it to move ahead of bucket 2.
        m_server.on("GET", "countable-accounts/",
                    FakeReply::json(200, QJsonArray{bucket(1, "Drawer", "USD"),
                                                    bucket(2, "ZAAD", "SLSH", "MOBILE_MONEY"),
                                                    bucket(3, "Old", "USD")}));
        // The page takes its count date from opened_at, so tests can expect 2024-05-01 on whatever
        // day they run.
        m_server.on(
            "GET", "sessions/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 5},
                                                        {"shift_name", "Morning Shift"},
                                                        {"opened_at", "2024-05-01T08:00:00Z"},
                                                        {"shift_start_time", "08:00:00"},
                                                        {"shift_end_time", "16:00:00"}}}));
        // An empty list means that no count exists yet, so the first save has to create one with a
        // POST.
        m_server.on("GET", "counts/", FakeReply::json(200, QJsonArray{}));
        // The figures agree with each other: 215.00 paid less 15 returned leaves the 200.00
        // expected. The amounts come as text, one of them without decimals, while the numbers of
        // payments and returns are plain numbers.
        m_server.on("GET", "expected-preview/",
                    FakeReply::json(200, QJsonObject{{"expected_usd", "200.00"},
                                                     {"invoice_paid_usd", "215.00"},
                                                     {"invoice_payment_count", 3},
                                                     {"sales_returns_usd", "15"},
                                                     {"sales_return_count", 2}}));
        // At this rate 850,000 SLSH is worth 100.00 USD, which keeps the converted totals easy to
        // follow.
        m_server.on("GET", "payments/fxrates/latest/",
                    FakeReply::json(200, QJsonObject{{"rate", 8500}}));
    }

    void tearDown() override
    {
        // The page lies inside the scope widget and is deleted with it, so it goes first, while
        // the server and the dialog handler still exist.
        m_scope.reset();
        // Handlers set by the tests often capture local variables by reference; dropping them here
        // keeps a later dialog from calling into a finished test.
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Owns the window under test. A page pointer returned by makePage stays valid only until this
    // is reset or the next makePage call replaces it.
    std::unique_ptr<SalesAccessScope> m_scope;

    // An editor shown inside an access scope.
    DailyCountPage *makePage(QSize size, SalesAccessPtr access = SalesAccess::admin())
    {
        // Returns as soon as the window is active, without waiting for any load, so callers wait
        // for the state they need. Tests in which loading cannot finish normally use this instead
        // of openPage.
        auto *page = new DailyCountPage;
        m_scope = std::make_unique<SalesAccessScope>(access, page);
        m_scope->resize(size);
        m_scope->show();
        m_scope->activateWindow();
        // Focus and typing depend on an active window. If it never becomes active the caller gets
        // null, and most tests turn that into a failure with QVERIFY(page).
        if (!QTest::qWaitForWindowActive(m_scope.get())) return nullptr;
        return page;
    }

    // A shown editor past its start-up, the first session picked in the picker (which
    // `onPicker` sees first, when given).
    DailyCountPage *openPage(QSize size = {1100, 760},
                             const std::function<void(QDialog *)> &onPicker = {})
    {
        // The responder is set before the page exists, because the picker opens during start-up.
        // It stays installed after this method returns, hence the copy of onPicker; a reference to
        // the parameter would dangle. Dialogs other than the picker are left unanswered.
        DialogResponder::set([onPicker](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("dailyCountSessionPicker")) return;
            if (onPicker) onPicker(dialog);
            dialog->accept();
        });
        auto *page = makePage(size);
        if (!page) return nullptr;
        // Start-up counts as done when loading has ended, a session is chosen, an SLSH rate is
        // known and the expected value is not zero. A test whose routes give no rate or an
        // expected value of zero would time out here and get null.
        if (!waitFor([&] {
                return !page->isLoading() && page->selectedSessionId() &&
                       page->fxRates().contains(QStringLiteral("SLSH")) &&
                       !page->expected().isZero();
            }))
            return nullptr;
        return page;
    }

    // The server creates, lists and saves the draft count.
    void serveDraft()
    {
        // All three routes answer with the same draft whatever the page sends. After a save the
        // inputs therefore show the server's 200, not what was typed, so a test that compares
        // amounts should type 200 as well.
        const QJsonObject draft = draftCount();
        m_server.on("POST", "counts/", FakeReply::json(201, draft));
        m_server.on("GET", "counts/", FakeReply::json(200, QJsonArray{draft}));
        m_server.on("PATCH", "counts/31/", FakeReply::json(200, draft));
    }

    // After the session picker: opens the first line's note dialog and then approves a draft,
    // `check` seeing each dialog before it is dismissed; `seen` is what `check` has kept.
    void noteThenApproval(DailyCountPage *page, const std::function<void(QDialog *)> &check,
                          const QStringList &seen)
    {
        // This replaces the handler that accepted the picker. Rejecting both dialogs means that no
        // note is kept and no approve request is sent, so that route is not needed.
        DialogResponder::set([check](QDialog *dialog) {
            check(dialog);
            dialog->reject();
        });
        click(findByName<QWidget>(page, QStringLiteral("dailyCountNoteButton_1")));
        // `seen` refers to the caller's own list, which already holds the picker, so the note
        // dialog makes it two. Waiting here keeps the approval from starting before the note
        // dialog has been checked.
        QTRY_COMPARE(seen.size(), 2);
        // Approving saves the count first, so the create, list and update routes must answer
        // before the approval dialog can open.
        serveDraft();
        waitForTask(page->approve());
    }

private slots:
    // Rows for text as it is being typed, which is cut and regrouped but never rounded, and for
    // the lighter form shown when a field gains focus.
    void editingAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("trimZeros");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << "1234567"
                                 << "USD" << false << "1,234,567";
        // The third decimal is dropped: rounding would give 1,234.57 and change a digit under the
        // person's hands.
        QTest::newRow("fraction cut") << "1234.567"
                                      << "USD" << false << "1,234.56";
        // SLSH takes no decimals, so the point and all that follows it go.
        QTest::newRow("no decimals") << "12.5"
                                     << "SLSH" << false << "12";
        QTest::newRow("leading zeros") << "0005"
                                       << "USD" << false << "5";
        QTest::newRow("bare point") << ".5"
                                    << "USD" << false << "0.5";
        // The point has to survive, or a person could never get from 12 to 12.5 by typing.
        QTest::newRow("trailing point") << "12."
                                        << "USD" << false << "12.";
        // Old commas are thrown away before grouping, so 12,34 is read as 1234 whatever place the
        // comma had.
        QTest::newRow("comma regrouped") << "12,34"
                                         << "USD" << false << "1,234";
        // Focus removes a fraction made only of zeros. The next row shows that 50 cents stay
        // whole, not shortened to .5.
        QTest::newRow("focus trims zeros") << "1,250.00"
                                           << "USD" << true << "1,250";
        QTest::newRow("focus keeps cents") << "1,250.50"
                                           << "USD" << true << "1,250.50";
        QTest::newRow("negative keeps sign") << "-1,250.00"
                                             << "USD" << true << "-1,250";
        // The sign must not be counted as a digit when grouping, or the comma would land in the
        // wrong place.
        QTest::newRow("negative other ccy") << "-8,500"
                                            << "SLSH" << false << "-8,500";
    }
    void editingAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, currency);
        QFETCH(bool, trimZeros);
        QFETCH(QString, shown);
        QCOMPARE(Figures::formatEditingAmount(typed, currency, trimZeros), shown);
    }

    // The caret is placed by how many characters other than commas stand in front of it, so it
    // stays beside the same digit while commas come and go.
    void caretKeepsDigitsInFront()
    {
        // Deleting the comma of 1,234 (caret after the 1) regroups to 1,234, caret after the 1.
        QCOMPARE(Figures::caretOffsetAfterAmountFormat(QStringLiteral("1234"), 1,
                                                       QStringLiteral("1,234")),
                 1);
        // At the end of the text, seven digits and the two commas added among them make 9.
        QCOMPARE(Figures::caretOffsetAfterAmountFormat(QStringLiteral("1234567"), 7,
                                                       QStringLiteral("1,234,567")),
                 9);
        // The decimal point counts like a digit: six characters in front plus one new comma make
        // 7.
        QCOMPARE(Figures::caretOffsetAfterAmountFormat(QStringLiteral("1234.5"), 6,
                                                       QStringLiteral("1,234.5")),
                 7);
    }

    // Halves round away from zero on both sides, and text that is not an amount reads as zero.
    void centsAreExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("grouped") << "1,234.50" << qint64(123450);
        // A double holds 2.675 slightly low and would round it to 2.67; exact decimals give 2.68.
        QTest::newRow("half up") << "2.675" << qint64(268);
        // Away from zero means -1.01 here; rounding halves upwards would give -1.00.
        QTest::newRow("half away neg") << "-1.005" << qint64(-101);
        // Text with two points is refused as a whole instead of being read as far as 1.2.
        QTest::newRow("many points") << "1.2.3" << qint64(0);
        // A lone minus is what the field holds just after a person starts a negative amount, so it
        // has to count as nothing yet.
        QTest::newRow("lone minus") << "-" << qint64(0);
        QTest::newRow("large") << "12,345,678,901.23" << qint64(1234567890123);
    }
    void centsAreExact()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        // The fetched variable `cents` hides the helper of the same name, which is why the amount
        // is built in full here.
        QCOMPARE(Figures::parseAmount(text), Decimal::fromMinorUnits(cents, 2));
    }

    // Server amounts are read exactly, exponent forms too, and rounded once to cents (through
    // a double, 10.005 became 1000.4999... cents and lost its half cent).
    void serverAmountsRoundOnce()
    {
        // 1.0005e1 is 10.005, and its half cent rounds up to 10.01.
        QCOMPARE(Figures::amountOf(QJsonValue(QStringLiteral("1.0005e1"))), cents(1001));
        // QJsonValue holds the number as a double, yet it must come to the same 1001 cents as the
        // text form.
        QCOMPARE(Figures::amountOf(QJsonValue(10.005)), cents(1001));
        QCOMPARE(Figures::amountOf(QJsonValue(QStringLiteral("-0.005"))), cents(-1));
        // Grouping commas are accepted in typed text by parseAmount but not in a server amount.
        // amountOrNull reports such a value as absent, so it cannot pass for a real zero.
        QCOMPARE(Figures::amountOrNull(QJsonValue(QStringLiteral("1,234"))), std::nullopt);
        QCOMPARE(Figures::amountOrNull(QJsonValue(true)), std::nullopt);
    }

    // `missing` lists currencies whose net amount cannot be converted for the total, while
    // `blocked` lists those in which some bucket needs a rate before saving. The net zero row is
    // where the two differ.
    void totals_data()
    {
        QTest::addColumn<QList<qint64>>("usd");
        QTest::addColumn<QList<qint64>>("slsh");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("blocked");
        // 100.00 USD plus 850,000.00 SLSH at 8500, another 100.00, makes 200.00.
        QTest::newRow("converted") << QList<qint64>{10000} << QList<qint64>{85000000} << 8500.0
                                   << qint64(20000) << QStringList{} << QStringList{};
        // Without a rate the SLSH amount is left out of the total, which stays at 100.00, and the
        // currency is named in both lists.
        QTest::newRow("no rate") << QList<qint64>{10000} << QList<qint64>{85000000} << 0.0
                                 << qint64(10000) << QStringList{"SLSH"} << QStringList{"SLSH"};
        // +5 and -5 net to nothing to convert, but each bucket still needs a rate to save.
        QTest::newRow("net zero") << QList<qint64>{} << QList<qint64>{500, -500} << 0.0 << qint64(0)
                                  << QStringList{} << QStringList{"SLSH"};
        // Cents that no binary double holds exactly still add up exactly.
        QTest::newRow("exact cents") << QList<qint64>{10, 20, 30, 40} << QList<qint64>{} << 0.0
                                     << qint64(100) << QStringList{} << QStringList{};
    }
    void totals()
    {
        QFETCH(QList<qint64>, usd);
        QFETCH(QList<qint64>, slsh);
        QFETCH(double, rate);
        QFETCH(qint64, counted);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, blocked);
        QList<Figures::BucketAmount> amounts;
        for (qint64 c : usd)
            amounts.append({QStringLiteral("USD"), cents(c)});
        for (qint64 c : slsh)
            amounts.append({QStringLiteral("SLSH"), cents(c)});
        Figures::Rates rates;
        // A rate of 0.0 in a row stands for no rate at all, so nothing is inserted and the lookup
        // misses, instead of finding a zero to divide by.
        if (rate > 0) rates.insert(QStringLiteral("SLSH"), {*Decimal::fromDouble(rate)});
        const QStringList enabled{QStringLiteral("USD"), QStringLiteral("SLSH")};
        const auto t = Figures::totals(amounts, enabled, QStringLiteral("USD"), rates);
        QCOMPARE(t.counted, cents(counted));
        QCOMPARE(t.missingFx, missing);
        // This reads the same buckets one by one, without netting them: +5.00 and -5.00 SLSH
        // cancel in the total but still name SLSH here.
        QCOMPARE(Figures::missingFxForAmounts(amounts, QStringLiteral("USD"), rates), blocked);
    }

    // There is no tolerance around zero: a single cent either way already reads as Over or Short.
    void varianceLabels()
    {
        QCOMPARE(Figures::varianceLabel(cents(0)), QStringLiteral("Balanced"));
        QCOMPARE(Figures::varianceLabel(cents(1)), QStringLiteral("Over"));
        QCOMPARE(Figures::varianceLabel(cents(-1)), QStringLiteral("Short"));
        QCOMPARE(Figures::formatForCcy(QStringLiteral("USD"), cents(-350)),
                 QStringLiteral("-3.50"));
        QCOMPARE(Figures::fmt2(cents(0)), QStringLiteral("0.00"));
    }

    // A session's second line: its shift in 12-hour form, its opening day and its business.
    void sessionSubtitle_data()
    {
        // Parts are joined by a bar, and a part with nothing to show is left out together with its
        // bar.
        QTest::addColumn<QJsonObject>("session");
        QTest::addColumn<QString>("subtitle");
        // 23:30 at two hours behind UTC is 01:30 UTC on the next day, which is why the subtitle
        // says 2024-05-02.
        QTest::newRow("seconds cut, zoned day in UTC")
            << QJsonObject{{"shift_start_time", "08:00:00"},
                           {"shift_end_time", "16:30:00"},
                           {"opened_at", "2024-05-01T23:30:00.123456-02:00"},
                           {"business_name", "Main"}}
            << "8:00am - 4:30pm | 2024-05-02 | Main";
        // With no zone in the opening time the written day is kept. A start that does not read as
        // a time is shown as it came, and the missing end becomes three dots.
        QTest::newRow("no time kept as written, day as written")
            << QJsonObject{{"shift_start_time", "8"}, {"opened_at", "2024-05-01T23:30:00"}}
            << "8 - ... | 2024-05-01";
        // A null start is treated like a missing one. With neither an opening time nor a business
        // name, the shift is all that is left.
        QTest::newRow("end only") << QJsonObject{{"shift_end_time", "17:00"},
                                                 {"shift_start_time", QJsonValue()}}
                                  << "... - 5:00pm";
        // With no shift times at all the shift part is dropped, not shown as dots on both sides.
        QTest::newRow("unreadable opening keeps its first ten characters")
            << QJsonObject{{"opened_at", "01/05/2024 08:00"}} << "01/05/2024";
        // The word has only five characters, too few for a ten-character date, so just the
        // business name remains.
        QTest::newRow("short unreadable opening left out")
            << QJsonObject{{"opened_at", "today"}, {"business_name", "Main"}} << "Main";
    }
    void sessionSubtitle()
    {
        QFETCH(QJsonObject, session);
        QFETCH(QString, subtitle);
        QCOMPARE(Figures::sessionSubtitle(session), subtitle);
    }

    // A draft is preferred to an approved count, an approved count to any other, and among the
    // rest the first listed wins.
    void countChoiceAndTitle()
    {
        const QJsonObject approved{{"id", 1}, {"status", "approved"}};
        const QJsonObject draft{{"id", 2}, {"status", "Draft"}};
        const QJsonObject other{{"id", 3}, {"status", "VOID"}};
        // The statuses are in mixed case and the draft comes second, so this checks both that case
        // is ignored and that rank beats list order.
        QCOMPARE(Figures::pickBestCount({approved, draft})->value("id").toInt(), 2);
        QCOMPARE(Figures::pickBestCount({other, approved})->value("id").toInt(), 1);
        // Neither a void count nor one without a status has a rank, so the first in the list is
        // taken.
        QCOMPARE(Figures::pickBestCount({other, QJsonObject{{"id", 4}}})->value("id").toInt(), 3);
        // No counts gives an empty result, which callers have to test before using.
        QVERIFY(!Figures::pickBestCount({}));
        // A name made only of spaces counts as no name, and the id takes its place; the next check
        // shows that a real name is trimmed.
        QCOMPARE(Figures::sessionTitle(QJsonObject{{"id", 7}, {"shift_name", "  "}}),
                 QStringLiteral("Session #7"));
        QCOMPARE(Figures::sessionTitle(QJsonObject{{"id", 7}, {"shift_name", " Night "}}),
                 QStringLiteral("Night"));
    }

    // A shilling business quotes its rates per shilling: a rate under one keeps its digits
    // instead of reading as 0.01 or 0.00.
    void fxSummaryRates_data()
    {
        // The number of decimals follows the size of the rate: none at 8500, two at 57.25, and
        // under one as many as the rate has, though at least two, so 0.5 reads 0.50.
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole from 100") << "8500"
                                        << "1 KES = 8,500 SLSH";
        QTest::newRow("two decimals from 1") << "57.25"
                                             << "1 KES = 57.25 SLSH";
        QTest::newRow("under one") << "0.007728"
                                   << "1 KES = 0.007728 SLSH";
        QTest::newRow("under one, two places") << "0.92"
                                               << "1 KES = 0.92 SLSH";
        QTest::newRow("under one, one place") << "0.5"
                                              << "1 KES = 0.50 SLSH";
    }

    void fxSummaryRates()
    {
        QFETCH(QString, rate);
        QFETCH(QString, shown);
        Figures::Rates rates;
        // With the Divide direction the rate is the number of SLSH for one KES, so the summary
        // shows it as it stands, without inverting it.
        rates.insert(QStringLiteral("SLSH"),
                     Figures::Rate{*Decimal::parse(rate), Decimal::RateDirection::Divide});
        QCOMPARE(Figures::fxSummary(QStringLiteral("KES"), {"KES", "SLSH"}, rates, {}, {}),
                 QStringLiteral("FX: ") + shown);
    }

    // The rows follow the order in which a message is looked for: detail, non_field_errors, the
    // first field, the plain text of the body and, when that is blank, the caller's fallback.
    void errorText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("detail") << QByteArray(R"({"detail":"Session closed."})")
                                << "Session closed.";
        QTest::newRow("non field")
            << QByteArray(R"({"non_field_errors":["Too late."]})") << "Too late.";
        // The first field is the first as written in the body. QJsonObject sorts its keys, so
        // reading the fields through it would put alpha ahead and show the wrong message.
        QTest::newRow("field order")
            << QByteArray(R"({"zeta":["First."],"alpha":["Second."]})") << "First.";
        QTest::newRow("text") << QByteArray("Bad gateway") << "Bad gateway";
        QTest::newRow("blank") << QByteArray("   ") << "Failed to save draft.";
    }
    void errorText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        // The error has to be a real one from the client, since the message is taken from the
        // exception that a failed request throws.
        m_server.on("POST", "counts/", FakeReply::text(400, body));
        std::exception_ptr error;
        try {
            waitForTask(ApiClient::client().post(QStringLiteral("counts/"), QJsonObject{}));
        } catch (...) {
            // Kept as an exception_ptr because that is what extractErrorMessage takes. Had the
            // request not thrown, it would stay null and the QVERIFY below would stop the test.
            error = std::current_exception();
        }
        QVERIFY(error);
        QCOMPARE(Figures::extractErrorMessage(error, QStringLiteral("Failed to save draft.")),
                 shown);
    }

    // A cashier of the Harbour branch closing the day starts on the Harbour session, not on
    // the owner's Main-branch one the server lists first; each choice and the header say which
    // session it is.
    void closingPreselectsThisBranchSession()
    {
        // session_count repeats the id, so the number in a label such as Session 8 is also the id
        // that the page should report.
        const auto session = [](int id, int branch, int user, const char *name) {
            return QJsonObject{{"id", id},
                               {"session_count", id},
                               {"shift_name", "Morning"},
                               {"opened_at", "2024-05-01T08:00:00Z"},
                               {"branch", branch},
                               {"user", user},
                               {"user_username", name}};
        };
        // The owner's session comes first, so a page that merely took the top entry would choose 3
        // and fail.
        m_server.on("GET", "sessions/",
                    FakeReply::json(
                        200, QJsonArray{session(3, 1, 1, "owner"), session(8, 2, 5, "harbour")}));
        // The branch and the user both point to session 8, and both are set before the page is
        // made because the preselection is worked out while it starts.
        ApiClient::setBranchId(2);
        PreferencesStore::setInt(QStringLiteral("user_id"), 5);
        qint64 preselected = 0;
        QStringList choices;
        QString shown;
        int listWidth = 0;
        int widestChoice = 0;
        // The responses are collected in locals captured by reference, and the test waits for both
        // choices before reading them.
        DialogResponder::set([&](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("dailyCountSessionPicker")) return;
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("dailyCountSessionCombo"));
            // Each entry carries its session id as data, so the preselection can be read without
            // parsing the label.
            preselected = combo->currentData().toLongLong();
            for (int i = 0; i < combo->count(); ++i) {
                choices << combo->itemText(i);
                // Measured with the font of the open list, since that is where each choice has to
                // fit whole.
                widestChoice = qMax(widestChoice,
                                    combo->view()->fontMetrics().horizontalAdvance(choices.last()));
            }
            // If the combo is not a SessionChoiceBox, `shown` stays empty and the startsWith check
            // further down fails.
            if (auto *box = dynamic_cast<SessionChoiceBox *>(combo)) shown = box->shownText();
            // The list takes its real width only when it is opened, so it is shown for the
            // measurement and closed again before the dialog is accepted.
            combo->showPopup();
            listWidth = combo->view()->width();
            combo->hidePopup();
            dialog->accept();
        });
        auto *page = makePage({1100, 760});
        QVERIFY(page);
        QTRY_COMPARE(page->selectedSessionId(), std::optional<qint64>(8));
        QTRY_COMPARE(choices.size(), 2);
        QCOMPARE(preselected, 8);
        // Preselecting changes only the current entry; the choices themselves stay in the order
        // the server gave them.
        QVERIFY2(choices.at(0).contains("Session 3 · Branch #1 · opened by owner"),
                 qPrintable(choices.at(0)));
        QVERIFY2(choices.at(1).contains("Session 8 · Branch #2 · opened by harbour"),
                 qPrintable(choices.at(1)));
        QTRY_VERIFY(showsText(page, QStringLiteral("Session 8 · Branch #2 · opened by harbour")));
        // The closed field shows which session it is, and ends a choice too long for it in an
        // ellipsis; the open list holds every choice whole.
        QVERIFY2(shown.startsWith(QStringLiteral("Morning  —  Session 8 · Branch #2 · opened by "
                                                 "harbour")),
                 qPrintable(shown));
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(listWidth >= widestChoice,
                 qPrintable(
                     QStringLiteral("list %1 px, choice %2 px").arg(listWidth).arg(widestChoice)));
    }

    void loadsSessionFiguresAndPayload()
    {
        auto *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->selectedSessionId(), std::optional<qint64>(5));
        // The day the session was opened, not the day the test runs.
        QCOMPARE(page->countDate(), QDate(2024, 5, 1));
        QCOMPARE(page->buckets().size(), 3);
        QCOMPARE(page->expected(), cents(20000));
        // The source records how a rate was found: "direct" here, while the fallback test below
        // sees "inverse" and "count.legacy".
        QCOMPARE(page->fxSources().value(QStringLiteral("SLSH")), QStringLiteral("direct"));
        // An untouched zero follows the decimals of its currency, two for USD and none for SLSH.
        QCOMPARE(page->amountInput(1)->text(), QStringLiteral("0.00"));
        QCOMPARE(page->amountInput(2)->text(), QStringLiteral("0"));

        // Entering a field that holds zero empties it, so typed digits do not end up beside the
        // 0.00.
        focusIn(page->amountInput(1));
        QCOMPARE(page->amountInput(1)->text(), QString());
        typeText(page->amountInput(1), QStringLiteral("100.1"));
        focusOut(page->amountInput(1));
        QCOMPARE(page->amountInput(1)->text(), QStringLiteral("100.10"));
        typeText(page->amountInput(2), QStringLiteral("850000"));
        // Commas appear while typing, with no focus change; only the padding to two decimals, seen
        // above in 100.10, waits for the field to be left.
        QCOMPARE(page->amountInput(2)->text(), QStringLiteral("850,000"));
        page->setNoteText(2, QStringLiteral("till roll"));
        // 100.10 USD plus 850,000 SLSH at 8500, which is 100.00, gives 200.10. Less the 200.00
        // expected, that leaves a variance of 0.10.
        QCOMPARE(page->counted(), cents(20010));
        QCOMPARE(page->variance(), cents(10));

        const QJsonObject body = page->buildPayload();
        QCOMPARE(body.value("date").toString(), QStringLiteral("2024-05-01"));
        QCOMPARE(body.value("session").toInt(), 5);
        // The expected value travels as text with two decimals, while rates and line amounts
        // travel as numbers.
        QCOMPARE(body.value("expected_usd").toString(), QStringLiteral("200.00"));
        // The SLSH rate is sent twice, in a field of its own and in the map by currency, and the
        // two have to agree.
        QCOMPARE(body.value("fx_rate_slsh_per_usd").toDouble(), 8500.0);
        QCOMPARE(body.value("fx_rates_used").toObject().value("SLSH").toDouble(), 8500.0);
        const QJsonArray lines = body.value("lines").toArray();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].toObject().value("amount_native").toDouble(), 100.1);
        // Base-currency buckets first; an untouched bucket is sent as 0 with an empty note.
        QCOMPARE(lines[1].toObject().value("account").toInt(), 3);
        QCOMPARE(lines[1].toObject().value("amount_native").toDouble(), 0.0);
        // A missing note must be an empty string: value() on an absent key or a null would fail
        // isString().
        QVERIFY(lines[1].toObject().value("note").isString());
        QCOMPARE(lines[2].toObject().value("account").toInt(), 2);
        QCOMPARE(lines[2].toObject().value("amount_native").toDouble(), 850000.0);
        QCOMPARE(lines[2].toObject().value("note").toString(), QStringLiteral("till roll"));

        QTRY_VERIFY(showsText(page, QStringLiteral("Sales Return (2)")));
        QTRY_VERIFY(showsText(page, QStringLiteral("- $ 15.00")));
        // The preview reply holds no opening balance, so no row for it may appear.
        QVERIFY(!showsText(page, QStringLiteral("Opening Balance")));
        saveScreenshot(m_scope.get(), QStringLiteral("daily_count_wide_light"));
        m_scope->resize(520, 900);
        // Waits until the new width has reached the page. The input is then asked for again, not
        // kept from before, because the rows are rebuilt.
        QTRY_VERIFY(page->width() < 700);
        // The narrow form: summary above the accounts, rows rebuilt without the note column.
        QTRY_VERIFY(page->amountInput(1)->isVisible());
        QTRY_VERIFY(findByName<QWidget>(page, QStringLiteral("dailyCountSummary"))->y() <
                    findByName<QWidget>(page, QStringLiteral("dailyCountAccounts"))->y());
        saveScreenshot(m_scope.get(), QStringLiteral("daily_count_narrow_light"));
    }

    // Opened in light with a balanced count, the count page follows a switch to dark and back,
    // its variance pill in the muted colour of each theme; so do its session picker, a note's
    // dialog and the approval.
    void followsThemeSwitch()
    {
        // Only dialogs that pass are recorded, so the comparison at the end checks that each one
        // opened, in this order, and followed the theme.
        QStringList followed;
        const auto check = [&](QDialog *dialog) {
            if (checkFollowsTheme(dialog, dialog->objectName())) followed << dialog->objectName();
        };
        auto *page = openPage({1100, 760}, check);
        QVERIFY(page);
        // Typing exactly the expected 200 gives a zero variance, the one case in which the pill is
        // muted.
        typeText(page->amountInput(1), QStringLiteral("200"));
        QTRY_VERIFY(widgetText(findByName<QWidget>(page, QStringLiteral("dailyCountVariance")))
                        .contains(QStringLiteral("Balanced")));
        if (!checkFollowsTheme(m_scope.get(), QStringLiteral("daily_count_balanced"))) return;
        noteThenApproval(page, check, followed);
        QCOMPARE(followed, (QStringList{QStringLiteral("dailyCountSessionPicker"),
                                        QStringLiteral("dailyCountNoteDialog"),
                                        QStringLiteral("dailyCountApproveDialog")}));
    }

    void darkScreens()
    {
        // The theme is set before the page is built, so this covers a page born dark, while
        // followsThemeSwitch covers one that changes while open.
        waitForTask(ThemeController::instance()->setAppearanceMode(TilloraAppearanceMode::dark));
        auto *page = openPage();
        QVERIFY(page);
        typeText(page->amountInput(1), QStringLiteral("180"));
        // 180.00 counted against 200.00 expected is 20.00 short.
        QCOMPARE(page->variance(), cents(-2000));
        QVERIFY(widgetText(findByName<QWidget>(page, QStringLiteral("dailyCountVariance")))
                    .contains(QStringLiteral("$ -20.00 | Short")));
        QTRY_VERIFY(showsText(page, QStringLiteral("Sales Return (2)")));
        saveScreenshot(m_scope.get(), QStringLiteral("daily_count_wide_dark"));
        m_scope->resize(520, 900);
        QTRY_VERIFY(page->width() < 700);
        // The narrow form: summary above the accounts, rows rebuilt without the note column.
        QTRY_VERIFY(page->amountInput(1)->isVisible());
        QTRY_VERIFY(findByName<QWidget>(page, QStringLiteral("dailyCountSummary"))->y() <
                    findByName<QWidget>(page, QStringLiteral("dailyCountAccounts"))->y());
        saveScreenshot(m_scope.get(), QStringLiteral("daily_count_narrow_dark"));
    }

    // The closing summary fits the window at 420 and 800 px: every label and figure inside
    // the card and the card inside the window, none drawn over another.
    void summaryFits_data()
    {
        // Two widths, each with ordinary and with very long figures, since a row that fits
        // 1,234,567.89 may still overflow with twelve digits before the point.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("large");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("800") << 800 << false;
        // Figures of a large business: twelve-digit amounts in every row and chip.
        QTest::newRow("420 large") << 420 << true;
        QTest::newRow("800 large") << 800 << true;
    }
    void summaryFits()
    {
        QFETCH(int, width);
        QFETCH(bool, large);
        // The larger preview has to replace the default before the page opens, as the page reads
        // it during start-up.
        if (large)
            m_server.on(
                "GET", "expected-preview/",
                FakeReply::json(200, QJsonObject{{"expected_usd", "123456789012.34"},
                                                 {"customer_debt_payments_usd", "98765432109.87"},
                                                 {"invoice_paid_usd", "234567890123.45"},
                                                 {"invoice_payment_count", 12345},
                                                 {"sales_returns_usd", "111111111111.11"},
                                                 {"sales_return_count", 6789}}));
        auto *page = openPage({width, 900});
        QVERIFY(page);
        typeText(page->amountInput(1),
                 large ? QStringLiteral("987654321098.76") : QStringLiteral("1234567.89"));
        // At 8500 this adds roughly 116 billion USD to the total, so the converted figures are
        // long as well.
        if (large) typeText(page->amountInput(2), QStringLiteral("987654321098765"));
        auto *summary = findByName<QWidget>(page, QStringLiteral("dailyCountSummary"));
        QTRY_VERIFY(summary->isVisible());
        QTest::qWait(50); // the queued relayout, before the picture
        // Taken before the checks, so that a failing layout still leaves a picture to look at.
        saveScreenshot(m_scope.get(), QStringLiteral("daily_count_summary_%1%2")
                                          .arg(width)
                                          .arg(large ? QStringLiteral("_large") : QString()));
        const QRect window = m_scope->rect();
        // The card is mapped into window coordinates, so it can be compared with the window's own
        // rectangle however deeply it is nested.
        const QRect card(summary->mapTo(m_scope.get(), QPoint(0, 0)), summary->size());
        QVERIFY2(card.left() >= 0 && card.right() <= window.right(),
                 qPrintable(QStringLiteral("card %1..%2 in %3")
                                .arg(card.left())
                                .arg(card.right())
                                .arg(window.width())));
        QList<QRect> texts;
        for (QLabel *label : summary->findChildren<QLabel *>()) {
            // Hidden and empty labels draw nothing, so they can neither overflow nor cover
            // another.
            if (!label->isVisible() || label->text().isEmpty()) continue;
            const QRect r(label->mapTo(summary, QPoint(0, 0)), label->size());
            QVERIFY2(r.left() >= 0 && r.right() <= summary->width(), qPrintable(label->text()));
            // The text itself fits its label (elided or wrapped labels aside).
            if (!label->wordWrap())
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                             label->contentsRect().width() + 1,
                         qPrintable(label->text()));
            // Each label is compared with all those before it, so every pair is checked once.
            // as_const keeps the loop from detaching the list.
            for (const QRect &other : std::as_const(texts))
                QVERIFY2(!r.intersects(other), qPrintable(label->text()));
            texts << r;
        }
    }

    // The count page and its dialogs (the session picker, a line's note, the approval) fit at
    // every width in both appearances, long account names included.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // This lives until the end of the test, so the page and all its dialogs are made under the
        // same appearance.
        const InAppearance appearance(dark);
        m_server.on(
            "GET", "countable-accounts/",
            FakeReply::json(200, QJsonArray{bucket(1, "Main Store cash drawer downstairs", "USD"),
                                            bucket(2, "ZAAD merchant wallet of the branch", "SLSH",
                                                   "MOBILE_MONEY"),
                                            bucket(3, "Old", "USD")}));
        QStringList checked;
        // A name is recorded only when its dialog fits at every width, so the list compared at the
        // end proves that each one opened and passed.
        auto check = [&](QDialog *dialog) {
            const QString name = QStringLiteral("fit_") + dialog->objectName();
            if (checkFitsAtEveryWidth(dialog, name, 800, dark)) checked << name;
            // Sets the window that holds the dialog back to the first fit width before the dialog
            // closes, so the page goes on from the size it was opened at.
            if (auto *shell = qobject_cast<TilloraDialogShell *>(dialog);
                shell && shell->hostWindow())
                shell->hostWindow()->resize(fitWidths().first(), 900);
        };
        auto *page = openPage({fitWidths().first(), 900}, check);
        QVERIFY(page);
        typeText(page->amountInput(1), QStringLiteral("1234567.89"));
        if (!checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_daily_count"), 900, dark))
            return;
        // The width check has resized the window, so it returns to the first fit width before the
        // remaining dialogs open.
        m_scope->resize(fitWidths().first(), 900);
        noteThenApproval(page, check, checked);
        QCOMPARE(checked, (QStringList{QStringLiteral("fit_dailyCountSessionPicker"),
                                       QStringLiteral("fit_dailyCountNoteDialog"),
                                       QStringLiteral("fit_dailyCountApproveDialog")}));
    }

    void negativeAmountKeepsItsSign()
    {
        // The amount arrives as text with a minus, so it passes through reading, display, focus
        // and sending, each of which could lose the sign.
        m_server.on("GET", "counts/",
                    FakeReply::json(
                        200, QJsonArray{QJsonObject{
                                 {"id", 9},
                                 {"session", 5},
                                 {"status", "DRAFT"},
                                 {"lines", QJsonArray{QJsonObject{
                                               {"account", 1}, {"amount_native", "-1250.00"}}}}}}));
        auto *page = openPage();
        QVERIFY(page);
        QLineEdit *input = page->amountInput(1);
        QTRY_COMPARE(input->text(), QStringLiteral("-1,250.00"));
        focusIn(input);
        // Focus drops the empty cents and leaving puts them back. The amount itself must not
        // change on the way, which the payload check then confirms.
        QCOMPARE(input->text(), QStringLiteral("-1,250"));
        focusOut(input);
        QCOMPARE(input->text(), QStringLiteral("-1,250.00"));
        QCOMPARE(page->buildPayload()
                     .value("lines")
                     .toArray()[0]
                     .toObject()
                     .value("amount_native")
                     .toDouble(),
                 -1250.0);
        // -1,250.00 less the 200.00 expected is -1,450.00. The figure may stand in a label of its
        // own or inside the variance pill.
        QVERIFY(showsText(page, QStringLiteral("$ -1,450.00")) ||
                widgetText(findByName<QWidget>(page, QStringLiteral("dailyCountVariance")))
                    .contains(QStringLiteral("-1,450.00")));
    }

    void fxFallsBackToInverseAndStoredRates()
    {
        // The dated direct rate fails; the dated reverse one answers 0.0001.
        m_server.on("GET", "payments/fxrates/latest/", [](const FakeRequest &r) {
            if (r.queryValue("base") == QStringLiteral("USD"))
                return FakeReply::json(500, QJsonObject{});
            return FakeReply::json(200, QJsonObject{{"rate", "0.0001"}});
        });
        DialogResponder::set([](QDialog *d) { d->accept(); });
        auto *page = makePage({1000, 700});
        QTRY_VERIFY(page->fxRates().contains(QStringLiteral("SLSH")));
        // Turned over, 1 / 0.0001 is 10,000 SLSH for one dollar. perBase() gives that reading
        // whichever way round the rate was stored.
        QCOMPARE(page->fxRates().value(QStringLiteral("SLSH")).perBase().toDouble(), 10000.0);
        QCOMPARE(page->fxSources().value(QStringLiteral("SLSH")), QStringLiteral("inverse"));

        // A count that carries the legacy rate needs no request.
        m_server.clearRequests();
        // The rate comes with the count itself, and the request log was emptied just before, so
        // the later check for zero rate requests covers this load alone.
        m_server.on("GET", "counts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 9},
                                                                {"session", 5},
                                                                {"status", "APPROVED"},
                                                                {"fx_rate_slsh_per_usd", 8500}}}));
        waitForTask(page->loadCountForSession(5));
        QCOMPARE(page->fxSources().value(QStringLiteral("SLSH")), QStringLiteral("count.legacy"));
        QCOMPARE(m_server.requestsTo("GET", "payments/fxrates/latest/").size(), 0);
        QVERIFY(page->isApproved());
        // An approved count is closed to changes, so its inputs are disabled even for an
        // administrator.
        QVERIFY(!page->amountInput(1)->isEnabled());
    }

    // Overlapping loads: the newer one's rates and expected value stay, however late the older
    // replies come; a line's account given as a text still fills its input.
    void newestLoadWinsAndIdsReadLeniently()
    {
        auto *page = openPage();
        QVERIFY(page);
        // The counters are atomic because both the server's handler and the test read them.
        std::atomic<int> rateCalls{0};
        m_server.on("GET", "payments/fxrates/latest/", [&rateCalls](const FakeRequest &) {
            // Only the first request sees 0 and gets the stale 1000, held back by 400 ms; later
            // ones get 9000 at once, so the newer reply arrives first.
            if (rateCalls++ == 0)
                return FakeReply::json(200, QJsonObject{{"rate", 1000}}).delayed(400);
            return FakeReply::json(200, QJsonObject{{"rate", 9000}});
        });
        std::atomic<int> expectedCalls{0};
        m_server.on("GET", "expected-preview/", [&expectedCalls](const FakeRequest &) {
            if (expectedCalls++ == 0)
                return FakeReply::json(200, QJsonObject{{"expected_usd", "1.00"}}).delayed(400);
            return FakeReply::json(200, QJsonObject{{"expected_usd", "300.00"}});
        });
        // Started but not awaited, so these loads are still running when the newer ones begin.
        auto olderFx = page->loadLatestFxForDate();
        auto olderExpected = page->loadExpectedValue();
        // The older requests must have reached the server before the newer ones are sent;
        // otherwise the newer load could be the first call and receive the late, stale answer.
        QTRY_COMPARE(rateCalls.load(), 1);
        QTRY_COMPARE(expectedCalls.load(), 1);
        waitForTask(page->loadLatestFxForDate());
        waitForTask(page->loadExpectedValue());
        // The late replies have to come in before anything is compared, or the test would pass
        // without their ever having had a chance to overwrite the newer values.
        waitForTask(std::move(olderFx));
        waitForTask(std::move(olderExpected));
        QCOMPARE(page->fxRates().value(QStringLiteral("SLSH")).perBase().toDouble(), 9000.0);
        QCOMPARE(page->expected(), cents(30000));
        // The payload is checked too, so a stale rate cannot be saved while the page shows the
        // right one.
        QCOMPARE(page->buildPayload().value("fx_rates_used").toObject().value("SLSH").toDouble(),
                 9000.0);

        m_server.on("GET", "counts/",
                    FakeReply::json(
                        200, QJsonArray{QJsonObject{
                                 {"id", 9},
                                 {"session", 5},
                                 {"status", "DRAFT"},
                                 {"lines", QJsonArray{QJsonObject{{"account", "2"},
                                                                  {"amount_native", "4250"}}}}}}));
        // The line names its account as the text "2", while the bucket's id is the number 2, so
        // the match must not depend on the JSON type.
        waitForTask(page->loadCountForSession(5));
        QCOMPARE(page->amountInput(2)->text(), QStringLiteral("4,250"));
        const QJsonArray lines = page->buildPayload().value("lines").toArray();
        // Without this flag the loop would pass quietly if the payload held no line for account 2.
        bool found = false;
        for (const QJsonValue &v : lines)
            if (v.toObject().value("account").toInt() == 2) {
                found = true;
                QCOMPARE(v.toObject().value("amount_native").toDouble(), 4250.0);
            }
        QVERIFY(found);
    }

    // Neither session query finds a count (the first fails): the day's counts are read, and
    // only this session's and drafts of no session are considered.
    void countFoundByDateForThisSession()
    {
        auto *page = openPage();
        QVERIFY(page);
        // Forgets the requests made at start-up, so the list compared below holds just the queries
        // of this load.
        m_server.clearRequests();
        // The reply depends on which query is set: session_id fails, session finds nothing, and
        // only the date query lists counts. Each amount equals the id of its count, so the amount
        // shown tells which count was chosen.
        m_server.on("GET", "counts/", [](const FakeRequest &r) {
            if (!r.queryValue("session_id").isEmpty()) return FakeReply::json(500, QJsonObject{});
            if (!r.queryValue("session").isEmpty()) return FakeReply::json(200, QJsonArray{});
            const auto line = [](int amount) {
                return QJsonArray{QJsonObject{{"account", 1}, {"amount_native", amount}}};
            };
            return FakeReply::json(
                200,
                QJsonArray{
                    QJsonObject{
                        {"id", 10}, {"session", 6}, {"status", "DRAFT"}, {"lines", line(10)}},
                    QJsonObject{{"id", 11},
                                {"session", QJsonValue()},
                                {"status", "APPROVED"},
                                {"lines", line(11)}},
                    QJsonObject{
                        {"id", 12}, {"session", 5}, {"status", "APPROVED"}, {"lines", line(12)}},
                    QJsonObject{{"id", 13},
                                {"session", QJsonValue()},
                                {"status", "draft"},
                                {"lines", line(13)}}});
        });
        waitForTask(page->loadCountForSession(5));
        // Count 10 belongs to session 6, and 11 is approved without a session, so both are out.
        // Between this session's approved 12 and the loose draft 13 the draft wins, though its
        // status is in lower case.
        QCOMPARE(page->amountInput(1)->text(), QStringLiteral("13.00"));
        QStringList asked;
        for (const FakeRequest &r : m_server.requestsTo("GET", "counts/"))
            asked << r.query.toString();
        // The order matters: the two session queries are tried first, and the date query, which
        // can return other sessions' counts, comes last.
        QCOMPARE(asked, (QStringList{"session_id=5", "session=5", "date=2024-05-01"}));

        // Only another session's draft and an approved count of no session: a new count.
        m_server.on("GET", "counts/", [](const FakeRequest &r) {
            if (r.queryValue("date").isEmpty()) return FakeReply::json(200, QJsonArray{});
            return FakeReply::json(
                200,
                QJsonArray{
                    QJsonObject{{"id", 10}, {"session", 6}, {"status", "DRAFT"}},
                    QJsonObject{{"id", 11}, {"session", QJsonValue()}, {"status", "APPROVED"}}});
        });
        waitForTask(page->loadCountForSession(5));
        // With nothing left to choose there is no current count, and the 13.00 of the previous
        // load has to be cleared so that it is not saved into a new one.
        QVERIFY(!page->count());
        QCOMPARE(page->amountInput(1)->text(), QStringLiteral("0.00"));
        QCOMPARE(page->amountInput(2)->text(), QStringLiteral("0"));
    }

    void accountsReplyShapes()
    {
        // A page object without currencies keeps the business's currencies in force.
        m_server.on(
            "GET", "countable-accounts/",
            FakeReply::json(200, QJsonObject{{"results", QJsonArray{bucket(1, "Drawer", "USD"),
                                                                    bucket(2, "ZAAD", "SLSH")}}}));
        // The list now comes wrapped in "results" instead of as a bare array, and the page has to
        // open just the same.
        auto *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->enabledCurrencies(), (QStringList{"USD", "SLSH"}));
        QCOMPARE(page->buckets().size(), 2);

        // An inactive bucket, an uncountable type and a currency not enabled are left out;
        // the base currency's buckets come first.
        const auto kept = DailyCountPage::countableBuckets(
            {bucket(4, "Bank B", "SLSH", "BANK"), bucket(5, "Safe", "USD", "SAFE"),
             QJsonObject{{"id", 6},
                         {"name", "Off"},
                         {"currency", "USD"},
                         {"type", "BANK"},
                         {"is_active", false}},
             bucket(7, "Euro", "EUR"), bucket(8, "Main", "usd", "BANK")},
            {QStringLiteral("USD"), QStringLiteral("SLSH")});
        // Of the five, the safe, the inactive bank account and the euro drawer drop out. The
        // lower-case "usd" still matches USD, so bucket 8 stays and moves ahead of bucket 4.
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].value("id").toInt(), 8);
        QCOMPARE(kept[1].value("id").toInt(), 4);
    }

    void failedSettingsBlockTheCount()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(503, QJsonObject{{"detail", "Maintenance."}}));
        // openPage would wait for a session that is never chosen here, so the page is made
        // directly and only the end of loading is awaited.
        auto *page = makePage({900, 600});
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->settingsFailed());
        QVERIFY(findByName<QWidget>(page, QStringLiteral("dailyCountSettingsError"))->isVisible());
        QVERIFY(showsText(page, QStringLiteral("Retry")));
        // Without settings the base currency is unknown, so approving must end without creating a
        // count. The accounts are not asked for either: loading stops at the settings.
        waitForTask(page->approve());
        QCOMPARE(m_server.requestsTo("POST", "counts/").size(), 0);
        QCOMPARE(m_server.requestsTo("GET", "countable-accounts/").size(), 0);

        // Once the settings load, the count goes on as usual.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "SLSH"},
                                                     {"enabled_currencies", QJsonArray{"SLSH"}}}));
        // Set before Retry is pressed, because the reload that follows opens the session picker.
        DialogResponder::set([](QDialog *d) { d->accept(); });
        click(findByName<QWidget>(page, QStringLiteral("dailyCountRetry")));
        QTRY_VERIFY(!page->settingsFailed() && page->selectedSessionId().has_value());
        QCOMPARE(page->baseCurrency(), QStringLiteral("SLSH"));
        // Only SLSH is enabled now, so of the three buckets just the ZAAD one remains.
        QCOMPARE(page->buckets().size(), 1);
    }

    void failedSaveKeepsTypedCountThenApproves()
    {
        auto *page = openPage();
        QVERIFY(page);
        typeText(page->amountInput(1), QStringLiteral("200"));
        m_server.on("POST", "counts/",
                    FakeReply::json(400, QJsonObject{{"non_field_errors",
                                                      QJsonArray{"Count date is locked."}}}));
        waitForTask(page->saveDraft());
        QCOMPARE(toastText().contains(QStringLiteral("Count date is locked.")), true);
        // Still exactly as typed, not 200.00: a failed save must not reload or reformat the
        // inputs.
        QCOMPARE(page->amountInput(1)->text(), QStringLiteral("200"));
        QVERIFY(!page->isBusy());
        // A refused draft must not be taken for an existing one, or the retry would try to update
        // a count that was never created.
        QVERIFY(!page->count());

        // The retry creates the draft; the approval saves it again (PATCH), then approves with
        // a blank note sent as null.
        serveDraft();
        QVERIFY(waitForTask(page->saveDraft()));
        // One refused and one accepted. The approval that follows must add no third.
        QCOMPARE(m_server.requestsTo("POST", "counts/").size(), 2);
        // The two decimals show that the field was filled again from the saved draft.
        QCOMPARE(page->amountInput(1)->text(), QStringLiteral("200.00"));

        m_server.on("POST", "counts/31/approve/", FakeReply::json(200, QJsonObject{}));
        QString namedSession;
        // The handler edits the dialog just before accepting it, as a person would, and keeps the
        // session label for the check at the end.
        DialogResponder::set([&namedSession](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("dailyCountApproveDialog")) return;
            if (auto *which =
                    dialog->findChild<QLabel *>(QStringLiteral("dailyCountApproveSession")))
                namedSession = which->text();
            auto *note = dialog->findChild<QPlainTextEdit *>(QStringLiteral("dailyCountCloseNote"));
            QVERIFY(note->toPlainText().startsWith(
                QStringLiteral("Morning Shift (2024-05-01) closed from Daily Cash Count.")));
            // Spaces only, where the suggested note stood: the page must treat this as no note and
            // send null.
            note->setPlainText(QStringLiteral("   "));
            // The second press of a double press lands beside the confirmation: it stays.
            auto *shell = qobject_cast<TilloraDialogShell *>(dialog);
            QVERIFY(shell && !shell->closesOnOutsidePress());
            dialog->accept();
        });
        // A second press while the approval runs starts nothing.
        auto running = page->approve();
        // Waits until the approval has marked the page busy. Only then does the saveDraft call
        // below test that a second action is turned away while the first runs.
        QTRY_VERIFY(page->isBusy());
        waitForTask(page->saveDraft());
        waitForTask(std::move(running));
        // The single PATCH is the approval's own save; the saveDraft made while the page was busy
        // sent nothing.
        QCOMPARE(m_server.requestsTo("PATCH", "counts/31/").size(), 1);
        const auto approvals = m_server.requestsTo("POST", "counts/31/approve/");
        QCOMPARE(approvals.size(), 1);
        QCOMPARE(approvals[0].jsonObject().value("session_id").toInt(), 5);
        QVERIFY(approvals[0].jsonObject().value("note").isNull());
        QVERIFY(!page->isBusy());
        // The confirmation named the session it closes.
        QCOMPARE(namedSession, QStringLiteral("Session #5"));
    }

    // Approving closes the session, so the server no longer lists it as open: the header still
    // names it as before, shift times and all.
    void approvedSessionKeepsItsName()
    {
        auto *page = openPage();
        QVERIFY(page);
        // Collects the header's labels in a fixed order, so the lists from before and after the
        // approval can be compared as a whole.
        const auto header = [page] {
            QStringList out;
            // The bar is built anew on every refresh: read the one shown.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (const char *name :
                 {"dailyCountSessionTitle", "dailyCountSessionIdentity", "dailyCountSessionDetail"})
                for (QLabel *l : page->findChildren<QLabel *>(QLatin1String(name)))
                    out << l->text();
            return out;
        };
        const QStringList before = header();
        // Makes sure that the shift times are there to begin with; two headers lacking them would
        // also compare equal.
        QVERIFY2(before.join(u'|').contains(QStringLiteral("8:00am - 4:00pm")),
                 qPrintable(before.join(u'|')));

        typeText(page->amountInput(1), QStringLiteral("200"));
        const QJsonObject draft = draftCount();
        // The approved count names the shift and its opening time but not its hours. The 8:00am -
        // 4:00pm in the header can then come only from what the page kept of the earlier session
        // list.
        QJsonObject approved = draft;
        approved.insert("status", "APPROVED");
        approved.insert("session_status", "CLOSED");
        approved.insert("session_opened_at", "2024-05-01T08:00:00Z");
        approved.insert("session_shift_name", "Morning Shift");
        const QJsonArray open = QJsonArray{QJsonObject{{"id", 5},
                                                       {"shift_name", "Morning Shift"},
                                                       {"opened_at", "2024-05-01T08:00:00Z"},
                                                       {"shift_start_time", "08:00:00"},
                                                       {"shift_end_time", "16:00:00"}}};
        // Shared because the handlers stay registered until tearDown, after this test's locals are
        // gone, and atomic because they may run while the test does.
        auto done = std::make_shared<std::atomic_bool>(false);
        m_server.on("POST", "counts/", FakeReply::json(201, draft));
        m_server.on("PATCH", "counts/31/", FakeReply::json(200, draft));
        m_server.on("GET", "counts/", [done, draft, approved](const FakeRequest &) {
            return FakeReply::json(200, QJsonArray{*done ? approved : draft});
        });
        m_server.on("GET", "sessions/", [done, open](const FakeRequest &) {
            return FakeReply::json(200, *done ? QJsonArray{} : open);
        });
        // Approving flips the flag, so from then on the count reads as approved and the session
        // list is empty, as the two change together on the server.
        m_server.on("POST", "counts/31/approve/", [done](const FakeRequest &) {
            *done = true;
            return FakeReply::json(200, QJsonObject{});
        });
        DialogResponder::set([](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("dailyCountApproveDialog")) dialog->accept();
        });
        waitForTask(page->approve());
        QTRY_VERIFY(page->isApproved() && !page->isBusy() && !page->isLoading());
        // The header is compared only after the empty session list has arrived; before that it
        // could still be drawn from the old one.
        QTRY_VERIFY(page->openSessions().isEmpty());
        QCOMPARE(m_server.requestsTo("POST", "counts/31/approve/").size(), 1);
        QCOMPARE(header(), before);
        QTRY_VERIFY(findByName<QLabel>(page, "dailyCountSessionTitle")->isVisible());
        saveScreenshot(m_scope.get(), QStringLiteral("daily_count_approved_header"));
    }

    // The draft was created but the lists that should show it fail: the next save updates it.
    void createdDraftIsNeverCreatedTwice()
    {
        auto *page = openPage();
        QVERIFY(page);
        m_server.on(
            "POST", "counts/",
            FakeReply::json(201, QJsonObject{{"id", 44}, {"session", 5}, {"status", "DRAFT"}}));
        // With both listing and lookup failing, the reply to the POST is the only place from which
        // the page can learn id 44.
        m_server.on("GET", "counts/", FakeReply::json(500, QJsonObject{}));
        m_server.on(
            "PATCH", "counts/44/",
            FakeReply::json(200, QJsonObject{{"id", 44}, {"session", 5}, {"status", "DRAFT"}}));
        // The save succeeds even though reading the counts back fails: the draft does exist on the
        // server.
        QVERIFY(waitForTask(page->saveDraft()));
        QVERIFY(waitForTask(page->saveDraft()));
        // A second POST would leave two counts for the same session; the repeat has to go to
        // counts/44/ instead.
        QCOMPARE(m_server.requestsTo("POST", "counts/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "counts/44/").size(), 1);
    }

    // The create right brings both the save button and editing; the approve right brings only its
    // own button.
    void permissions_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("saveShown");
        QTest::addColumn<bool>("approveShown");
        QTest::addColumn<bool>("editable");
        QTest::newRow("both") << QStringList{"dailycash.count.create", "dailycash.count.approve"}
                              << true << true << true;
        // The approve button is shown although the amounts are locked, the case in which pressing
        // it must go no further than the save.
        QTest::newRow("approve only")
            << QStringList{"dailycash.count.approve"} << false << true << false;
        QTest::newRow("neither") << QStringList{} << false << false << false;
    }
    void permissions()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, saveShown);
        QFETCH(bool, approveShown);
        QFETCH(bool, editable);
        DialogResponder::set([](QDialog *d) { d->accept(); });
        auto *page = makePage({1100, 760}, SalesAccess::fromPermissionCodes(
                                               false, QSet<QString>(codes.begin(), codes.end())));
        QVERIFY(page);
        // Permissions do not stop the page from loading, so even without any right a session is
        // chosen and its inputs are built. These waits keep the checks below from reading a
        // half-built page.
        QTRY_VERIFY(page->selectedSessionId().has_value() && page->amountInput(1));
        QTRY_VERIFY(!page->isLoading() && !page->expected().isZero());
        QCOMPARE(findByName<QWidget>(page, "dailyCountSave")->isVisible(), saveShown);
        QCOMPARE(findByName<QWidget>(page, "dailyCountApprove")->isVisible(), approveShown);
        // The read-only notice appears only when neither button does.
        QCOMPARE(findByName<QWidget>(page, "dailyCountReadOnly")->isVisible(),
                 !saveShown && !approveShown);
        QCOMPARE(page->amountInput(1)->isEnabled(), editable);
        // Approving without the right to save stops at the silent save: nothing is sent.
        waitForTask(page->approve());
        if (!saveShown) {
            QCOMPARE(m_server.requestsTo("POST", "counts/").size(), 0);
            // The dialog belongs after the save, so a save that is not allowed must also keep the
            // dialog from opening.
            QVERIFY(!approvalDialogOpen());
        }
    }

    void approvalFailureLeavesTheDraft()
    {
        auto *page = openPage();
        QVERIFY(page);
        QJsonObject draft{{"id", 31}, {"session", 5}, {"status", "DRAFT"}};
        m_server.on("POST", "counts/", FakeReply::json(201, draft));
        m_server.on("GET", "counts/", FakeReply::json(200, QJsonArray{draft}));
        // The body is empty, so there is no server message to show and the toast has to fall back
        // to its own wording.
        m_server.on("POST", "counts/31/approve/", FakeReply::json(500, QByteArray("")));
        DialogResponder::set([](QDialog *d) { d->accept(); });
        waitForTask(page->approve());
        // Approving a count that does not exist yet first creates its draft, and that draft is not
        // created again when the approval itself fails.
        QCOMPARE(m_server.requestsTo("POST", "counts/").size(), 1);
        QVERIFY(toastText().contains(QStringLiteral("Approve failed.")));
        // The page must be usable again after the failure, or the person could not retry.
        QVERIFY(!page->isBusy());
    }
};

// The class uses Q_OBJECT inside a .cpp, so the file that moc generates from it is included right
// after this line; without it the class's meta-object code would be undefined and the test would
// not link.
MIRVANTO_TEST_MAIN(TestDailyCashCount)
#include "tst_daily_cash_count.moc"
