/*
 * Tests how session and shift replies are parsed, and how the new session tab shows the current
 * session and opens another one. Each test first registers the fake server's replies, then calls
 * showTab, which returns once the tab has made its first reading. Opening is then run as a task
 * while DialogResponder answers the dialogs it raises. Results are read from the tab's state, its
 * named widgets, the active toast and the requests the server recorded. Server, host widget and
 * API client are set up anew for each test.
 */
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/daily_cash/models/daily_cash_session.h"
#include "features/admin/daily_cash/new_session_tab.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// An open session whose values come in mixed forms: a padded label, a count sent as text, times
// with seconds, one amount as text and one as a number. Several tests expect results derived from
// it, such as "Cashier: amina", "-3.50" and "Sales (Morning)", so a change here has to be followed
// there.
QJsonObject sessionJson()
{
    return QJsonObject{{"id", 7},
                       {"business", 1},
                       {"user", 2},
                       {"user_username", "amina"},
                       {"business_name", "Demo Traders"},
                       {"status", "open"},
                       {"opened_at", "2024-05-01T08:00:00Z"},
                       {"shift", 1},
                       {"shift_name", "Morning"},
                       {"shift_start_time", "08:00:00"},
                       {"shift_end_time", "16:00:00"},
                       {"session_label", "  Till A  "},
                       {"counts_count", "2"},
                       {"opening_expected_usd", "125.50"},
                       {"closing_difference_usd", -3.5}};
}

// Shift 1 leaves out is_active, which the parser reads as active; shift 2 is explicitly inactive.
// The opening test accepts the picker without choosing and expects shift 1.
QJsonArray shiftsJson()
{
    return QJsonArray{QJsonObject{{"id", 1},
                                  {"name", "Morning"},
                                  {"order", 1},
                                  {"start_time", "08:00:00"},
                                  {"end_time", "16:00:00"}},
                      QJsonObject{{"id", 2}, {"name", "Night"}, {"is_active", false}}};
}

// Gives an empty string when no toast is up, so a comparison with the expected text fails cleanly
// instead of reading through a null pointer.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

} // namespace

class TestDailyCashSession : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the tab through Qt's parent and child tree. As a member it keeps the tab alive after
    // showTab returns, until tearDown destroys both.
    std::unique_ptr<QWidget> m_host;

    void setUp() override
    {
        QVERIFY(m_server.start());
        // The client is reset before it gets this test's address and token, so nothing set by an
        // earlier test stays in force. The server is already started when its url is read.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // This currency code ends up in the labels of the figures, as in "Opening expected
        // (SLSH)".
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "SLSH"}}));
    }

    void tearDown() override
    {
        // The responder goes first because its handler may hold references to locals of the test
        // that has just ended. The widgets are then destroyed while the server still runs, and
        // clearing routes and requests keeps replies and request counts from reaching the next
        // test.
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // The reply for sessions/current/ must be registered before this call, since the tab reads it
    // on its own. Returns null on a timeout, which callers have to check: QVERIFY cannot be used
    // here because it returns without a value.
    NewSessionTab *showTab()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(640, 620);
        auto *tab = new NewSessionTab(m_host.get());
        tab->resize(640, 620);
        m_host->show();
        // Past the first reading of the current session.
        if (!waitFor([&] {
                // Not loading could also be true before the reading has begun, so a recorded
                // request is required as well.
                return !tab->isLoading() &&
                       m_server.requestsTo("GET", "sessions/current/").size() >= 1;
            }))
            return nullptr;
        return tab;
    }

private slots:
    void readsSession()
    {
        const DailyCashSession s = DailyCashSession::fromJson(sessionJson());
        // The spaces around "  Till A  " are trimmed.
        QCOMPARE(s.sessionLabel(), QStringLiteral("Till A"));
        QCOMPARE(s.countsCount, 2);
        // The seconds are dropped: "08:00:00" is read as "08:00".
        QCOMPARE(s.shiftStartTime.value_or(QString()), QStringLiteral("08:00"));
        QCOMPARE(s.openingExpectedUsd, *Decimal::parse(u"125.5"));
        QVERIFY(s.isOpen());
        QVERIFY(!s.closedAt);

        // Missing or malformed optional fields fall back instead of failing the whole session. A
        // missing status reads as OPEN, a missing label becomes "Session 9" from the id, the
        // closing time "yesterday" counts as none, and the amount "abc" becomes zero.
        QJsonObject bare{{"id", 9},
                         {"business", 1},
                         {"user", 1},
                         {"closed_at", "yesterday"},
                         {"opening_expected_usd", "abc"},
                         {"shift_start_time", "8:30"}};
        const DailyCashSession b = DailyCashSession::fromJson(bare);
        QCOMPARE(b.status, QStringLiteral("OPEN"));
        QCOMPARE(b.sessionLabel(), QStringLiteral("Session 9"));
        // The reply has no opened_at at all, yet the parsed session still carries a valid opening
        // time.
        QVERIFY(b.openedAt.isValid());
        QVERIFY(!b.closedAt);
        QCOMPARE(b.openingExpectedUsd, Decimal());
        // A time not in the two-digit form is kept as it came, neither padded nor dropped.
        QCOMPARE(b.shiftStartTime.value_or(QString()), QStringLiteral("8:30"));
    }

    void refusesUnreadable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Text is refused for the id even when it holds digits, unlike counts_count, where "2" is
        // accepted.
        QTest::newRow("id as text") << "id" << QJsonValue("7");
        QTest::newRow("no business") << "business" << QJsonValue();
        QTest::newRow("status number") << "status" << QJsonValue(1);
        QTest::newRow("shift text") << "shift" << QJsonValue("1");
    }
    void refusesUnreadable()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = sessionJson();
        // A default QJsonValue is null and serves as the mark for "leave this key out", so the "no
        // business" row tests a missing key, not a null sent by the server.
        if (value.isNull())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(UserFacingError, DailyCashSession::fromJson(json));
    }

    void shiftsAndFormats()
    {
        const DailyCashShift shift = DailyCashShift::fromJson(QJsonObject{{"id", 3}});
        QVERIFY(shift.isActive);
        QCOMPARE(shift.name, QString());
        // The number 1 is not taken for true: a present is_active must be a real boolean, although
        // a missing one means active.
        QVERIFY_THROWS_EXCEPTION(
            UserFacingError, DailyCashShift::fromJson(QJsonObject{{"id", 3}, {"is_active", 1}}));
        QCOMPARE(
            DailyCashSession::shiftTimeRange(QStringLiteral("08:00:00"), QStringLiteral("16:00")),
            QStringLiteral("08:00–16:00"));
        // With one end unknown the form changes: dots stand for the missing time and an arrow
        // replaces the dash.
        QCOMPARE(DailyCashSession::shiftTimeRange(std::nullopt, QStringLiteral("16:00")),
                 QStringLiteral("... → 16:00"));
        QCOMPARE(NewSessionTab::formatAmount(*Decimal::parse(u"-3.5"), true),
                 QStringLiteral("-3.50"));
        // The second argument asks for a plus sign on positive amounts, so 2 gives "+2.00"; zero
        // stays unsigned. Without it, 1234.5 gives "1234.50", with no thousands separator.
        QCOMPARE(NewSessionTab::formatAmount(Decimal::fromInt(2), true), QStringLiteral("+2.00"));
        QCOMPARE(NewSessionTab::formatAmount(Decimal(), true), QStringLiteral("0.00"));
        QCOMPARE(NewSessionTab::formatAmount(*Decimal::parse(u"1234.5")),
                 QStringLiteral("1234.50"));
    }

    void showsTheOpenSession()
    {
        m_server.on("GET", "sessions/current/", FakeReply::json(200, sessionJson()));
        auto *tab = showTab();
        QVERIFY(tab && tab->session().has_value());
        QTRY_VERIFY(showsText(tab, QStringLiteral("Opening expected (SLSH)")));
        QVERIFY(showsText(tab, QStringLiteral("Cashier: amina")));
        // The fixture's -3.5 arrives as a JSON number and is shown with two decimals.
        QCOMPARE(widgetText(findByName<QWidget>(tab, QStringLiteral("newSessionDifference"))),
                 QStringLiteral("-3.50"));
        QCOMPARE(widgetText(findByName<QWidget>(tab, QStringLiteral("newSessionStatus"))),
                 QStringLiteral("open"));
        // The figures in their order, under the brand-gradient badge.
        QStringList order;
        for (const char *name :
             {"newSessionOpenedAt", "newSessionClosedAt", "newSessionOpeningExpected",
              "newSessionCounted", "newSessionExpected", "newSessionDifference"})
            order << QString::fromLatin1(name);
        // Starting at -1 lets the first figure sit at the very top. Each later one must then be
        // strictly lower, so two figures on the same row would fail.
        int above = -1;
        for (const QString &name : order) {
            QWidget *value = findByName<QWidget>(tab, name);
            QVERIFY2(value, qPrintable(name));
            // A widget's own y is relative to its direct parent, so positions are mapped to the
            // tab before they are compared.
            const int y = value->mapTo(tab, QPoint(0, 0)).y();
            QVERIFY2(y > above, qPrintable(name));
            above = y;
        }
        QWidget *badge = findByName<QWidget>(tab, QStringLiteral("newSessionBadge"));
        QVERIFY(badge);
        const QImage drawn = badge->grab().toImage();
        // The point lies a sixth of the way in from the top left, away from the centre. It is
        // worked out from the image because a grab may have more pixels than the widget's logical
        // size. Greys have a saturation of 0, so passing 80 on the 0 to 255 scale needs real
        // colour.
        const QColor corner = drawn.pixelColor(drawn.width() / 6, drawn.height() / 6);
        QVERIFY2(corner.saturation() > 80, qPrintable(corner.name()));
        saveScreenshot(m_host.get(), QStringLiteral("new_session_open"));
        // A switch builds the card again, its status chip included, in the new theme's colours.
        // The new card is shown a turn after the switch, so wait for it before looking.
        for (bool dark : {true, false}) {
            useAppearance(dark);
            // The chip is looked up by name on each try, since the card is rebuilt and a pointer
            // kept from before the switch could be left dangling.
            QTRY_VERIFY(findByName<QWidget>(tab, QStringLiteral("newSessionStatus")) &&
                        findByName<QWidget>(tab, QStringLiteral("newSessionStatus"))->isVisible());
            const QStringList left = themeLeftovers(m_host.get(), dark);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
            saveScreenshot(m_host.get(), dark ? QStringLiteral("new_session_open_switched_dark")
                                              : QStringLiteral("new_session_open_switched_light"));
        }
    }

    // With no session open, the unlocked padlock is drawn in the theme's warning colour.
    void noSessionPadlockWarns()
    {
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
        auto *tab = showTab();
        QVERIFY(tab);
        QLabel *padlock = nullptr;
        // The assignment is part of the polled expression, so padlock is set by the try that finds
        // the label.
        QTRY_VERIFY(padlock = findByName<QLabel>(tab, QStringLiteral("newSessionPadlock")));
        const QImage drawn = padlock->grab().toImage();
        const QColor warning = ThemeController::semantic().warning;
        bool found = false;
        // One exact match is enough, because smoothed edges blend the colour with the background
        // and only fully covered pixels keep it. The loops stop at the first hit.
        for (int y = 0; y < drawn.height() && !found; ++y)
            for (int x = 0; x < drawn.width() && !found; ++x)
                found = drawn.pixelColor(x, y).rgb() == warning.rgb();
        QVERIFY(found);
        saveScreenshot(m_host.get(), QStringLiteral("new_session_none_padlock"));
    }

    void currentSessionOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A 404 is the normal answer when no session is open, so no error text is expected, and
        // the tab offers "Open Session" instead.
        QTest::newRow("none open") << 404 << QByteArray(R"({"detail":"Not found."})") << QString();
        QTest::newRow("server error")
            << 500 << QByteArray("{}") << "Could not load current session.";
        // The status is fine but the id is text, so parsing fails; its message reaches the user
        // behind the "Connection failed: " prefix.
        QTest::newRow("unreadable")
            << 200 << QByteArray(R"({"id":"x"})") << "Connection failed: Unexpected session data.";
    }
    void currentSessionOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_server.on("GET", "sessions/current/", FakeReply::json(status, body));
        auto *tab = showTab();
        // Exactly one request is expected, so a failed reading must not have been repeated by the
        // tab itself.
        QTRY_VERIFY(!tab->isLoading() &&
                    m_server.requestsTo("GET", "sessions/current/").size() == 1);
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(tab->loadError().value_or(QString()), error);
        if (error.isEmpty()) QTRY_VERIFY(showsText(tab, QStringLiteral("Open Session")));
    }

    void opensOnAShiftWithTheDefaultNote()
    {
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
        m_server.on("GET", "shifts/", FakeReply::json(200, shiftsJson()));
        m_server.on("POST", "sessions/open/", FakeReply::json(201, sessionJson()));
        auto *tab = showTab();
        QVERIFY(tab);
        // One handler answers both dialogs. The shift picker has no note field and is simply
        // accepted; in the note dialog the text is replaced by blanks, which must count as no note
        // and give the default "Sales (Morning)".
        DialogResponder::set([](QDialog *dialog) {
            if (auto *field = dialog->findChild<TilloraTextField *>("newSessionNoteField"))
                field->setText(QStringLiteral("   "));
            dialog->accept();
        });
        // The tab has already read the 404, so from here on a new reading finds the session that
        // the opening is to create.
        m_server.on("GET", "sessions/current/", FakeReply::json(200, sessionJson()));
        waitForTask(tab->showShiftPickerAndOpen());
        const auto opens = m_server.requestsTo("POST", "sessions/open/");
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].jsonObject().value("note").toString(), QStringLiteral("Sales (Morning)"));
        QCOMPARE(opens[0].jsonObject().value("shift").toInt(), 1);
        // The amount is sent as text with two decimals, not as a JSON number.
        QCOMPARE(opens[0].jsonObject().value("opening_expected_usd").toString(),
                 QStringLiteral("0.00"));
        QCOMPARE(toastText(), QStringLiteral("Session opened successfully (Morning)."));
        QVERIFY(tab->session());
    }

    // Opened in light, the shift picker and the session note follow a switch to dark and back.
    void openingDialogsFollowThemeSwitch()
    {
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
        m_server.on("GET", "shifts/", FakeReply::json(200, shiftsJson()));
        m_server.on("POST", "sessions/open/", FakeReply::json(201, sessionJson()));
        auto *tab = showTab();
        QVERIFY(tab);
        QStringList followed;
        DialogResponder::set([&](QDialog *dialog) {
            // A name is added only when its dialog passes the theme check, so the final comparison
            // covers both the checks and the order of the dialogs. The dialog is accepted either
            // way, which lets the opening go on to its end.
            if (checkFollowsTheme(dialog, dialog->objectName())) followed << dialog->objectName();
            dialog->accept();
        });
        waitForTask(tab->showShiftPickerAndOpen());
        QCOMPARE(followed, (QStringList{QStringLiteral("newSessionShiftPicker"),
                                        QStringLiteral("newSessionNote")}));
    }

    // Empty shifts bytes mean that the usual two shifts are served, and openStatus 0 means that no
    // reply is registered for opening, because the flow has to stop at the shifts.
    void openingFailures_data()
    {
        QTest::addColumn<QByteArray>("shifts");
        QTest::addColumn<int>("shiftStatus");
        QTest::addColumn<int>("openStatus");
        QTest::addColumn<QByteArray>("openBody");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("actionError");
        QTest::newRow("no shifts") << QByteArray("[]") << 200 << 0 << QByteArray()
                                   << "No shifts found. Please create a shift first." << QString();
        QTest::newRow("shifts fail") << QByteArray("{}") << 500 << 0 << QByteArray()
                                     << "No shifts found. Please create a shift first."
                                     << "Could not load shifts.";
        // An object with a results list is not accepted in place of a plain array, so this gives
        // an error of its own, where "[]" is only an empty list.
        QTest::newRow("shifts page") << QByteArray(R"({"results":[]})") << 200 << 0 << QByteArray()
                                     << "No shifts found. Please create a shift first."
                                     << "No data found for shifts.";
        // Only a 201 counts as opened. A 200 is handled as a refusal, and the detail from its body
        // becomes the toast.
        QTest::newRow("200 is not created")
            << QByteArray() << 200 << 200 << QByteArray(R"({"detail":"Already open."})")
            << "Already open." << QString();
        // The body is not JSON and has no detail to show, so the general message is used.
        QTest::newRow("refused") << QByteArray() << 200 << 400 << QByteArray("<html></html>")
                                 << "Could not open this session." << QString();
    }
    void openingFailures()
    {
        QFETCH(QByteArray, shifts);
        QFETCH(int, shiftStatus);
        QFETCH(int, openStatus);
        QFETCH(QByteArray, openBody);
        QFETCH(QString, toast);
        QFETCH(QString, actionError);
        m_server.on("GET", "sessions/current/", FakeReply::json(404, QJsonObject{}));
        if (shifts.isEmpty())
            m_server.on("GET", "shifts/", FakeReply::json(200, shiftsJson()));
        else
            m_server.on("GET", "shifts/", FakeReply::json(shiftStatus, shifts));
        if (openStatus)
            m_server.on("POST", "sessions/open/", FakeReply::text(openStatus, openBody));
        auto *tab = showTab();
        QVERIFY(tab);
        DialogResponder::set([](QDialog *dialog) { dialog->accept(); });
        // Taken after showTab, whose first reading is already counted, so a refused opening must
        // add exactly one more.
        const int before = m_server.requestsTo("GET", "sessions/current/").size();
        waitForTask(tab->showShiftPickerAndOpen());
        QCOMPARE(toastText(), toast);
        QCOMPARE(tab->actionError().value_or(QString()), actionError);
        QVERIFY(!tab->session());
        // The opening flag has to be released on every one of these failures, or the tab would go
        // on reporting an opening in progress.
        QVERIFY(!tab->isOpening());
        // A refused opening reads the current session again before it says so.
        if (openStatus)
            QCOMPARE(m_server.requestsTo("GET", "sessions/current/").size(), before + 1);
        // Failures in loading the shifts are also written on the tab itself, while a refused
        // opening leaves only the toast.
        if (!actionError.isEmpty()) {
            QTRY_VERIFY(showsText(tab, actionError));
            saveScreenshot(m_host.get(), QStringLiteral("new_session_none"));
        }
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included after it.
MIRVANTO_TEST_MAIN(TestDailyCashSession)
#include "tst_daily_cash_session.moc"
