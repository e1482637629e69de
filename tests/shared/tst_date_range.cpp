/*
 * Checks the calendar arithmetic, the date, time and range dialogs, the accounting period presets
 * and the date fields. Today is pinned to a fixed Wednesday, so expected dates can be written out.
 * Some tests call the preset functions or build a dialog directly, while others go through the
 * picker functions, whose dialogs are answered by a responder while the task is waited for. The
 * range picker asks the server for accounting periods before its dialog opens, so routes, delays
 * and the time limit have to be set before the picker is called. One server serves the whole
 * class, and its routes and recorded requests are cleared in the set-up.
 */
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_calendar_parts.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_date_field.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_date_range_field.h"
#include "shared/widgets/tillora_time_picker.h"
#include "shared/widgets/tillora_year_calendar.h"

#include "core/network/api_client.h"
#include "platform/dialogs.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace mirvanto;

Q_DECLARE_METATYPE(std::optional<mirvanto::TilloraDateRange>)

namespace {

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// Accepts a list or an object at the top level, the two shapes the period parser is given. Text
// that is neither ends up as an empty object.
QJsonValue periodsJson(const char *text)
{
    return QJsonDocument::fromJson(text).isArray()
               ? QJsonValue(QJsonDocument::fromJson(text).array())
               : QJsonValue(QJsonDocument::fromJson(text).object());
}

// Keeps the order of the presets, which the tests compare as well.
QStringList labels(const QList<TilloraDateRangePreset> &presets)
{
    QStringList out;
    for (const auto &p : presets)
        out << p.label;
    return out;
}

// Takes the first preset with the label. An empty result means either that the label is missing or
// that the preset carries no range, so callers check it before use.
std::optional<TilloraDateRange> presetRange(const QList<TilloraDateRangePreset> &presets,
                                            const QString &label)
{
    for (const auto &p : presets) {
        if (p.label == label) return p.range;
    }
    return std::nullopt;
}

// Bounds wide enough not to cut the ordinary presets. Tests about cutting pass narrower ones.
const QDate kFirst(2020, 1, 1);
const QDate kLast(2027, 12, 31);

} // namespace

class TestDateRange : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    QWidget *m_window = nullptr;
    // Lives as long as the test object and is started once, unlike the window, which is made anew
    // in the set-up.
    test::FakeServer m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        ApiClient::setServerAddress(m_server.url());
        // Every "today", "this week" and default range below counts from this day. Tests that need
        // another weekday set it again before they build their dialog.
        TilloraCalendar::setTodayForTests(d(2025, 3, 12)); // a Wednesday
        // The server outlives the single test, so old routes would still answer and old requests
        // would spoil the request count in dialogUsesPeriodsThatCome().
        m_server.clearRoutes();
        m_server.clearRequests();
        m_window = new QWidget;
        // Wider than the 640 and 760 limits, so dialogs open in their full layout unless a test
        // narrows the window.
        m_window->resize(1300, 860);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void tearDown() override
    {
        // Takes with it any child widgets a test left in the window.
        delete m_window;
        m_window = nullptr;
    }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    // --- calendar arithmetic shared with the single-date dialog ---

    void monthCells_data()
    {
        // Weeks start on Sunday here, so the number of blanks is the weekday of the 1st counted
        // from Sunday = 0. August 2025 starts on a Friday: 5 blanks + 31 days = 36 cells, one more
        // than five rows hold, hence six rows.
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("rows");
        QTest::newRow("31 days from a Friday: six rows") << d(2025, 8, 1) << 5 << 6;
        QTest::newRow("31 days from a Saturday") << d(2025, 3, 1) << 6 << 6;
        // 28 days without a blank would fit into four rows. The grid still has five, its minimum.
        QTest::newRow("28-day February from a Sunday") << d(2026, 2, 1) << 0 << 5;
        QTest::newRow("first on a Sunday: no blank") << d(2025, 6, 1) << 0 << 5;
    }

    void monthCells()
    {
        QFETCH(QDate, month);
        QFETCH(int, leading);
        QFETCH(int, rows);
        const auto cells = TilloraCalendar::monthCells(month);
        QCOMPARE(cells.size(), rows * 7);
        // Cells before the 1st are empty optionals, not days of the previous month.
        for (int i = 0; i < leading; ++i)
            QVERIFY(!cells.at(i));
        QCOMPARE(*cells.at(leading), month);
        // Index 28 is the first cell of the fifth row, which a 28-day month starting on a Sunday
        // leaves empty.
        if (rows == 5 && month.daysInMonth() == 28) QVERIFY(!cells.at(28)); // last row empty
    }

    void singleDatePresetsAndBounds()
    {
        QStringList all;
        for (const auto &p : tilloraDatePresets(d(2025, 3, 12), kFirst, kLast))
            all << p.label;
        QCOMPARE(all, (QStringList{"Today", "Yesterday", "Tomorrow", "Month Start", "Month End"}));
        QStringList inside;
        // With 10 to 20 March as bounds, Month Start (1 March) and Month End (31 March) fall
        // outside and are left out. Range presets differ: they are cut to the bounds and kept.
        for (const auto &p : tilloraDatePresets(d(2025, 3, 12), d(2025, 3, 10), d(2025, 3, 20)))
            inside << p.label;
        QCOMPARE(inside, (QStringList{"Today", "Yesterday", "Tomorrow"}));
        // Calendar days, not 24-hour steps: correct across the spring clock change.
        const auto dst = tilloraDatePresets(d(2025, 3, 31), kFirst, kLast);
        QCOMPARE(dst.at(1).date, d(2025, 3, 30));
        QCOMPARE(dst.at(2).date, d(2025, 4, 1));
        QCOMPARE(dst.at(4).date, d(2025, 3, 31));
    }

    void dateDialogClampsAndNavigates()
    {
        // The initial date lies after the last allowed one, so the dialog opens on 31 December
        // 2029. The visible month is always given as its first day.
        TilloraDateDialog dialog(m_window, d(2031, 6, 1), kFirst, d(2029, 12, 31));
        QCOMPARE(dialog.selectedDate(), d(2029, 12, 31));
        QCOMPARE(dialog.visibleMonth(), d(2029, 12, 1));
        // Choosing a day in another month moves the calendar to that month.
        dialog.selectDate(d(2025, 3, 11));
        QCOMPARE(dialog.visibleMonth(), d(2025, 3, 1));
        // The bounds lie within March, so there is no month to go to on either side and both
        // buttons are off.
        TilloraDateDialog bounded(m_window, d(2025, 3, 12), d(2025, 3, 10), d(2025, 3, 20));
        QVERIFY(!bounded.calendar()
                     ->findChild<QWidget *>(QStringLiteral("previousButton"))
                     ->isEnabled());
        QVERIFY(
            !bounded.calendar()->findChild<QWidget *>(QStringLiteral("nextButton"))->isEnabled());
    }

    void dateTimePickerReturnsMidnight()
    {
        // The cast relies on the date-time picker showing the plain date dialog, which has no time
        // to choose.
        DialogResponder::Scope responder([](QDialog *dialog) {
            auto *date = static_cast<TilloraDateDialog *>(dialog);
            QCOMPARE(date->selectedDate(), d(2025, 3, 5));
            QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("applyButton")),
                              Qt::LeftButton);
        });
        const auto picked = test::waitForTask(
            showTilloraDateTimePicker(m_window, QDateTime(d(2025, 3, 5), QTime(14, 30))));
        QVERIFY(picked);
        // The 14:30 passed in is not carried over: the result is the chosen day at midnight.
        QCOMPARE(*picked, QDateTime(d(2025, 3, 5), QTime(0, 0)));
    }

    // The time dialog opens on the hour, so the keys choose a time; on Cancel, Enter would throw
    // the choice away.
    void timeDialogOpensOnTheHour()
    {
        TilloraTimeDialog dialog(m_window, QTime(9, 30), QStringLiteral("Choose the time"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *hour = dialog.findChild<QWidget *>(QStringLiteral("timePickerHour"));
        QVERIFY(hour);
        // Focus may arrive a little after the window is exposed, so it is waited for.
        QTRY_COMPARE(dialog.focusWidget(), hour);
        // Down steps the hour forward, from 9 to 10, and leaves the minutes at 30.
        QTest::keyClick(hour, Qt::Key_Down);
        QCOMPARE(dialog.selectedTime(), QTime(10, 30));
        // The key changed the time without accepting or rejecting the dialog.
        QVERIFY(dialog.isVisible());
    }

    void dateDialogLayoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // The full layout starts at exactly 640, so one pixel less is the widest compact case.
        QTest::newRow("639") << 639 << true;
        QTest::newRow("640") << 640 << false;
    }

    void dateDialogLayoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        // The width is set before the dialog is made, since the layout is read right after
        // construction and the dialog is never shown.
        m_window->resize(width, 800);
        TilloraDateDialog dialog(m_window, d(2025, 3, 12), kFirst, kLast);
        QCOMPARE(dialog.isCompact(), compact);
    }

    // --- range presets ---

    void presets_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // Preset weeks run from Monday to Sunday, although the month grid starts on Sunday. "This"
        // periods end today and not at the end of the period.
        QTest::newRow("this week from Monday")
            << d(2025, 3, 12) << "This Week" << d(2025, 3, 10) << d(2025, 3, 12);
        QTest::newRow("last week Monday to Sunday")
            << d(2025, 3, 12) << "Last Week" << d(2025, 3, 3) << d(2025, 3, 9);
        QTest::newRow("this week on a Monday")
            << d(2025, 3, 10) << "This Week" << d(2025, 3, 10) << d(2025, 3, 10);
        // One month back from the 31st cannot keep the day number, so the whole of February is
        // expected: 29 days in 2024, 28 in 2025.
        QTest::newRow("last month on 31 March, leap year")
            << d(2024, 3, 31) << "Last Month" << d(2024, 2, 1) << d(2024, 2, 29);
        QTest::newRow("last month on 31 March")
            << d(2025, 3, 31) << "Last Month" << d(2025, 2, 1) << d(2025, 2, 28);
        // From January, the previous month lies in the previous year.
        QTest::newRow("last month in January")
            << d(2025, 1, 15) << "Last Month" << d(2024, 12, 1) << d(2024, 12, 31);
        QTest::newRow("yesterday by calendar day")
            << d(2025, 3, 31) << "Yesterday" << d(2025, 3, 30) << d(2025, 3, 30);
        // Both ends count: 18 days from 11 to 28 February plus 12 in March make 30.
        QTest::newRow("last 30 days")
            << d(2025, 3, 12) << "Last 30 Days" << d(2025, 2, 11) << d(2025, 3, 12);
        QTest::newRow("this year")
            << d(2025, 3, 12) << "This Year" << d(2025, 1, 1) << d(2025, 3, 12);
    }

    void presets()
    {
        QFETCH(QDate, today);
        QFETCH(QString, label);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        // No accounting periods are passed in, so only the fixed presets can match the label.
        const auto list = tilloraDateRangePresets(today, kFirst, kLast, {}, std::nullopt);
        const auto range = presetRange(list, label);
        QVERIFY(range);
        QCOMPARE(range->start, start);
        QCOMPARE(range->end, end);
    }

    void presetsAreCutToTheBounds()
    {
        const auto list = tilloraDateRangePresets(d(2025, 3, 12), d(2025, 3, 5), d(2025, 3, 20), {},
                                                  std::nullopt);
        // February lies wholly before the first allowed day, so both ends move to 5 March and a
        // one-day range remains. Last 30 Days loses only its start.
        QCOMPARE(*presetRange(list, "Last Month"),
                 (TilloraDateRange{d(2025, 3, 5), d(2025, 3, 5)}));
        QCOMPARE(*presetRange(list, "Last 30 Days"),
                 (TilloraDateRange{d(2025, 3, 5), d(2025, 3, 12)}));
    }

    void activePreset_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        // The opening range is the last seven days, and several presets can describe the same
        // range. On Sunday 16 March it runs from Monday the 10th to the 16th and so equals This
        // Week. On 7 May it runs from the 1st to the 7th and equals This Month. The more specific
        // label wins over Last 7 Days.
        QTest::newRow("Sunday: This Week") << d(2025, 3, 16) << "This Week";
        QTest::newRow("the 7th: This Month") << d(2025, 5, 7) << "This Month";
        QTest::newRow("otherwise: Last 7 Days") << d(2025, 3, 12) << "Last 7 Days";
    }

    void activePreset()
    {
        QFETCH(QDate, today);
        QFETCH(QString, label);
        // Replaces the day from the set-up and must come before the dialog, which works out its
        // presets from it.
        TilloraCalendar::setTodayForTests(today);
        TilloraDateRangeDialog dialog(m_window, std::nullopt, kFirst, kLast, {});
        // Today is included, so going back six days gives seven in all.
        QCOMPARE(*dialog.currentRange(), (TilloraDateRange{today.addDays(-6), today}));
        QCOMPARE(dialog.activePresetLabel(), label);
    }

    void mondayThisWeekHighlightsToday()
    {
        // On a Monday, This Week is that single day and equals Today. The label follows from the
        // range, so the preset that was applied need not be the one highlighted.
        TilloraCalendar::setTodayForTests(d(2025, 3, 10));
        TilloraDateRangeDialog dialog(m_window, std::nullopt, kFirst, kLast, {});
        QVERIFY(dialog.applyPresetLabel("This Week"));
        QCOMPARE(dialog.activePresetLabel(), QStringLiteral("Today"));
        // Carries out pending deleteLater() calls, so findChild() cannot return a button that has
        // already been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *today = dialog.findChild<TilloraDatePresetButton *>(QStringLiteral("preset_Today"));
        auto *week =
            dialog.findChild<TilloraDatePresetButton *>(QStringLiteral("preset_This Week"));
        QVERIFY(today && week);
        QVERIFY(today->isSelected());
        QVERIFY(!week->isSelected());
    }

    void tapsMakeARange()
    {
        TilloraDateRangeDialog dialog(m_window, std::nullopt, kFirst, kLast, {});
        // The first tap drops the opening seven days and starts a one-day range, which a second
        // tap will complete.
        dialog.selectDate(d(2025, 3, 10));
        QVERIFY(dialog.isAwaitingEnd());
        QCOMPARE(*dialog.currentRange(), (TilloraDateRange{d(2025, 3, 10), d(2025, 3, 10)}));
        QCOMPARE(dialog.activePresetLabel(), QStringLiteral("Custom Range"));
        // The second tap is earlier than the first, so the ends are put in order: 4 to 10 March.
        dialog.selectDate(d(2025, 3, 4));
        QVERIFY(!dialog.isAwaitingEnd());
        QCOMPARE(*dialog.currentRange(), (TilloraDateRange{d(2025, 3, 4), d(2025, 3, 10)}));
        // Tapping does not move the year shown.
        QCOMPARE(dialog.calendarYear(), 2025);
        // Custom Range keeps the current range and ends a half-made one.
        dialog.selectDate(d(2025, 1, 20));
        QVERIFY(dialog.applyPresetLabel("Custom Range"));
        QVERIFY(!dialog.isAwaitingEnd());
        QCOMPARE(*dialog.currentRange(), (TilloraDateRange{d(2025, 1, 20), d(2025, 1, 20)}));
        // Days outside the bounds are clamped.
        TilloraDateRangeDialog bounded(m_window, std::nullopt, d(2025, 3, 1), d(2025, 3, 31), {});
        // 10 February lies before the first allowed day, so it counts as 1 March.
        bounded.selectDate(d(2025, 2, 10));
        QCOMPARE(bounded.currentRange()->start, d(2025, 3, 1));
    }

    void clickOnTheYearCalendar()
    {
        // Runs once the picker has opened its dialog. No accounting-periods route is installed
        // here, and the dialog has to open all the same.
        DialogResponder::Scope responder([](QDialog *dialog) {
            auto *range = static_cast<TilloraDateRangeDialog *>(dialog);
            QVERIFY(!range->isCompact());
            TilloraYearCalendar *year = range->yearCalendar();
            // The day's rectangle depends on the calendar's size, so the layout has to be finished
            // first.
            QTRY_VERIFY(year->isVisible() && year->width() > 0);
            const QRect day = year->dayRect(d(2025, 1, 10));
            QVERIFY(!day.isEmpty());
            QTest::mouseClick(year, Qt::LeftButton, {}, day.center());
            // Applying after a single tap is allowed and gives a range of one day.
            QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("applyButton")),
                              Qt::LeftButton);
        });
        const auto result = test::waitForTask(showTilloraDateRangePickerResult(m_window));
        QVERIFY(result);
        // The result tells clearing from choosing, so the flag is checked before the range is
        // used.
        QVERIFY(!result->cleared);
        QCOMPARE(*result->range, (TilloraDateRange{d(2025, 1, 10), d(2025, 1, 10)}));
    }

    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // The range dialog needs more room than the single-date one: its full layout starts at
        // 760.
        QTest::newRow("759") << 759 << true;
        QTest::newRow("760") << 760 << false;
    }

    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        m_window->resize(width, 800);
        TilloraDateRangeDialog dialog(m_window, std::nullopt, kFirst, kLast, {});
        QCOMPARE(dialog.isCompact(), compact);
        // The year calendar goes from three to four columns at 1040.
        QCOMPARE(TilloraYearCalendar::columnsFor(1039), 3);
        QCOMPARE(TilloraYearCalendar::columnsFor(1040), 4);
    }

    // --- accounting periods ---

    void parsePeriods()
    {
        // Two entries have names to tidy: Q1 loses its spaces, and the empty name is replaced by
        // the dates. The entries with an unreadable or missing date, the one wholly before the
        // bounds and the one that is no object are dropped without spoiling the others.
        const auto presets = parseAccountingPeriodPresets(periodsJson(R"({"results": [
            {"name": "  Q1  ", "start_date": "2025-01-01", "end_date": "2025-03-31"},
            {"name": "", "start_date": "2025-04-01T00:00:00", "end_date": "2025-06-30"},
            {"name": "Future", "start_date": "2027-01-01", "end_date": "2029-12-31"},
            {"name": "Broken", "start_date": "soon", "end_date": "2025-06-30"},
            {"name": "Missing end", "start_date": "2025-01-01"},
            {"name": "Too old", "start_date": "2010-01-01", "end_date": "2010-12-31"},
            "not a map"
        ]})"),
                                                          kFirst, d(2027, 12, 31));
        // Latest period first, whatever the order in the reply.
        QCOMPARE(
            labels(presets),
            (QStringList{"Period: Future", "Period: Apr 1, 2025 - Jun 30, 2025", "Period: Q1"}));
        // Cut to the last date of the bounds.
        QCOMPARE(*presets.at(0).range, (TilloraDateRange{d(2027, 1, 1), d(2027, 12, 31)}));
        QCOMPARE(*presets.at(2).range, (TilloraDateRange{d(2025, 1, 1), d(2025, 3, 31)}));

        // An object without "results" gives no presets and no error.
        QVERIFY(parseAccountingPeriodPresets(periodsJson(R"({"detail": "x"})"), kFirst, kLast)
                    .isEmpty());
        // A bare list is accepted as well as one wrapped in "results".
        QCOMPARE(
            parseAccountingPeriodPresets(
                periodsJson(
                    R"([{"name": "A", "start_date": "2025-01-01", "end_date": "2025-01-31"}])"),
                kFirst, kLast)
                .size(),
            1);
        // A zone designator is read in UTC.
        QCOMPARE(*parseTilloraServerDate(QJsonValue("2025-03-31T23:30:00Z")), d(2025, 3, 31));
        // 01:00 at +03:00 is 22:00 UTC on the day before, so the date is 31 March and not 1 April.
        QCOMPARE(*parseTilloraServerDate(QJsonValue("2025-04-01T01:00:00+03:00")), d(2025, 3, 31));
        // Blank text counts as no date.
        QVERIFY(!parseTilloraServerDate(QJsonValue("  ")));
    }

    void dialogUsesPeriodsThatCome()
    {
        // The reply takes 300 ms, well within the limit, so the dialog has to wait for it and show
        // the periods from the start.
        m_server.on("GET", "accounting-periods/",
                    test::FakeReply::json(200, QJsonDocument::fromJson(R"([
                        {"name": "Q1", "start_date": "2025-01-01", "end_date": "2025-03-31"},
                        {"name": "Q4", "start_date": "2024-10-01", "end_date": "2024-12-31"}
                    ])")
                                                   .array())
                        .delayed(300));
        QStringList shown;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            shown = labels(static_cast<TilloraDateRangeDialog *>(dialog)->presets());
            QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("preset_Period: Q1")));
            dialog->reject();
        });
        // The responder runs inside this wait. It copies the labels out because the dialog may be
        // gone afterwards.
        const auto result = test::waitForTask(showTilloraDateRangePickerResult(m_window));
        QVERIFY(!result); // cancelled
        // The first nine are the fixed presets. The periods follow, latest first, and Custom Range
        // stays last.
        QCOMPARE(shown.mid(9), (QStringList{"Period: Q1", "Period: Q4", "Custom Range"}));
        QCOMPARE(m_server.requestsTo("GET", "accounting-periods/").size(), 1);
    }

    void dialogWorksWithoutPeriods_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        // With the limit lowered to 300 ms, a good reply after 1500 ms comes too late. The other
        // two rows answer at once but with an error status, and their body is the same valid list,
        // so only the status can rule it out.
        QTest::newRow("too slow") << 200 << 1500;
        QTest::newRow("server error") << 500 << 0;
        QTest::newRow("not found") << 404 << 0;
    }

    void dialogWorksWithoutPeriods()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        // The limit is 4 s; the test waits 300 ms.
        QCOMPARE(TilloraDateRangePeriods::timeoutMs(), 4000);
        TilloraDateRangePeriods::setTimeoutForTests(300);
        m_server.on("GET", "accounting-periods/",
                    test::FakeReply::json(status, QJsonDocument::fromJson(R"([
                        {"name": "Late", "start_date": "2025-01-01", "end_date": "2025-03-31"}])")
                                                      .array())
                        .delayed(delayMs));
        QStringList shown;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            shown = labels(static_cast<TilloraDateRangeDialog *>(dialog)->presets());
            QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("preset_Yesterday")),
                              Qt::LeftButton);
            QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("applyButton")),
                              Qt::LeftButton);
        });
        // Measures the whole call, including the clicks in the dialog.
        QElapsedTimer clock;
        clock.start();
        const auto result = test::waitForTask(showTilloraDateRangePickerResult(m_window));
        // Below the 1500 ms of the slow reply, which shows that the picker stopped waiting for it.
        QVERIFY(clock.elapsed() < 1400);
        QVERIFY(result);
        QCOMPARE(*result->range, (TilloraDateRange{d(2025, 3, 11), d(2025, 3, 11)}));
        QCOMPARE(shown.size(), 10); // nine fixed presets and Custom Range
    }

    void screenGoneWhileLoadingGivesNothing()
    {
        TilloraDateRangePeriods::setTimeoutForTests(300);
        // The reply comes within the limit but after the screen has been deleted, so loading
        // itself succeeds.
        m_server.on("GET", "accounting-periods/",
                    test::FakeReply::json(200, QJsonArray()).delayed(150));
        int opened = 0;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            ++opened;
            dialog->reject();
        });
        auto *screen = new QWidget(m_window);
        auto task = showTilloraDateRangePickerResult(screen);
        // Deletes the parent while the request is still running. The task must notice this and
        // neither use the parent nor open a dialog.
        delete screen;
        // The task still has to finish, with an empty result as after a cancel.
        const auto result = test::waitForTask(std::move(task));
        QVERIFY(!result);
        QCOMPARE(opened, 0);
    }

    // --- the field ---

    void fieldClearAndApply()
    {
        TilloraDateRangeField field(QStringLiteral("Period"), QStringLiteral("Select date range"));
        int cleared = 0;
        QList<TilloraDateRange> changes;
        connect(&field, &TilloraDateRangeField::rangeChanged, this,
                [&](const TilloraDateRange &r) { changes << r; });

        // The responder captures this by reference and reads it when a dialog opens, so changing
        // the name selects the button for the next pick().
        QString answer = QStringLiteral("clearButton");
        DialogResponder::Scope responder([&](QDialog *dialog) {
            QTest::mouseClick(dialog->findChild<QWidget *>(answer), Qt::LeftButton);
        });
        // Without an on-cleared action "Clear" does nothing.
        test::waitForTask(field.pick());
        // Clearing must not be reported as a change of range, either here or once the action is
        // set.
        QCOMPARE(changes.size(), 0);
        field.setOnCleared([&] { ++cleared; });
        test::waitForTask(field.pick());
        QCOMPARE(cleared, 1);
        QCOMPARE(changes.size(), 0);

        answer = QStringLiteral("applyButton");
        test::waitForTask(field.pick());
        QCOMPARE(changes.size(), 1);
        // The field has no value yet, so the dialog opens on its default, the seven days up to 12
        // March, and Apply takes them as they are.
        QCOMPARE(changes.first(), (TilloraDateRange{d(2025, 3, 6), d(2025, 3, 12)}));
        QCOMPARE(field.value(), changes.first());

        answer = QStringLiteral("cancelButton");
        // Cancel neither changes the value nor counts as clearing, so both counts stay as they
        // were.
        test::waitForTask(field.pick());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(cleared, 1);
        QCOMPARE(tilloraRangeText({d(2025, 3, 1), d(2025, 3, 7)}),
                 QStringLiteral("Mar 1, 2025 - Mar 7, 2025"));
    }

    void disabledFieldsDoNotOpen()
    {
        // Counts dialogs and rejects them, so an unwanted one shows up as a failed comparison and
        // does not block the test.
        int opened = 0;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            ++opened;
            dialog->reject();
        });
        TilloraDateField date(QStringLiteral("Due"), QStringLiteral("Choose a date"));
        date.setFieldEnabled(false);
        // pick() on a disabled field must still finish, only without a dialog. The range field
        // below keeps the same rule.
        test::waitForTask(date.pick());
        TilloraDateRangeField range(QStringLiteral("Period"));
        range.setFieldEnabled(false);
        test::waitForTask(range.pick());
        QCOMPARE(opened, 0);
    }
};

MIRVANTO_TEST_MAIN(TestDateRange)
#include "tst_date_range.moc"
