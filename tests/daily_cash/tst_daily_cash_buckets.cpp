/*
 * Drives the daily cash buckets against a fake HTTP server: matching names to presets, the brand
 * marks, the page with its filters, and the dialog that creates or edits a bucket. setUp starts
 * the server with default replies, and a test registers a different reply for an address before it
 * triggers the load. showPage keeps the page in m_page, which tearDown destroys before stopping
 * the server. Dialogs opened by the page are answered by a callback handed to DialogResponder,
 * which must be set before the click or task that opens them. Outcomes are read from widgets found
 * by object name and from the recorded requests.
 */
#include "core/network/api_client.h"
#include "core/theme/tillora_theme_palette.h"
#include "features/admin/daily_cash/bucket_brand_mark.h"
#include "features/admin/daily_cash/bucket_dialog.h"
#include "features/admin/daily_cash/bucket_preset.h"
#include "features/admin/daily_cash/daily_buckets_page.h"
#include "features/admin/daily_cash/daily_cash_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_switch.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The rows differ on purpose, and tests pick them by position as well as by id. Row 1 has a known
// account and no "is_active"; row 2 is active, has no account and is the one in SLSH; row 3 is
// inactive; row 4 points to account 99, which the accounts reply in setUp does not contain.
// Changing a row shifts the expected lists in the filter, sheet and edit tests.
QJsonArray bucketsJson()
{
    return QJsonArray{
        QJsonObject{{"id", 1}, {"name", "Cash Drawer"}, {"currency_kind", "USD"}, {"account", 10}},
        QJsonObject{{"id", 2}, {"name", "ZAAD"}, {"currency_kind", "SLSH"}, {"is_active", true}},
        QJsonObject{
            {"id", 3}, {"name", "amal bank"}, {"currency_kind", "USD"}, {"is_active", false}},
        QJsonObject{{"id", 4}, {"name", "Safe"}, {"currency_kind", "USD"}, {"account", 99}}};
}

// Keeps the order of the rows, so the comparisons below check sorting as well as filtering.
QStringList names(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &r : rows)
        out << r.value("name").toString();
    return out;
}

} // namespace

class TestDailyCashBuckets : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owned here rather than by the test function, so the page is also destroyed when a failed
    // check returns early.
    std::unique_ptr<DailyBucketsPage> m_page;

    void setUp() override
    {
        // The server is started before its url is read for the client below.
        QVERIFY(m_server.start());
        // Resets the client first, so the address and token set next are not wiped and nothing
        // carries over from the previous test.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_server.on("GET", "buckets/", FakeReply::json(200, bucketsJson()));
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", 10},
                                                                    {"name", "Main till account"},
                                                                    {"currency", "USD"}}}}}));
    }

    void tearDown() override
    {
        // Callbacks capture locals of the test by reference. A test that returns early skips its
        // own clear(), so the callback is dropped here before another dialog could run it.
        DialogResponder::clear();
        m_page.reset();
        m_server.stop();
        // Routes go too, so a failing reply registered by one test does not answer the next one.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Opens a page and waits until its first load has ended with at least one bucket; otherwise it
    // returns null, which callers check. Tests that expect an error or an empty list build the
    // page themselves, since this wait could not succeed for them. The page belongs to m_page, so
    // a second call destroys the previous page and leaves pointers into it dangling.
    DailyBucketsPage *showPage(QSize size = {1000, 640})
    {
        m_page = std::make_unique<DailyBucketsPage>();
        m_page->resize(size);
        m_page->show();
        if (!waitFor([&] { return !m_page->isLoading() && !m_page->buckets().isEmpty(); }))
            return nullptr;
        return m_page.get();
    }

private slots:
    // The rows cover matching on part of a name, an alias, and names that could fit more than one
    // preset. In "before bank" the name also contains "Bank", yet the more specific preset has to
    // win over the general one. An empty name and a name that matches nothing both end at "bank".
    void presetsFromNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("petty cash") << "Petty cash"
                                    << "cash";
        QTest::newRow("drawer") << "Main Drawer"
                                << "cash";
        QTest::newRow("alias") << "Telesom"
                               << "zaad";
        QTest::newRow("before bank") << "Darasalaam Bank"
                                     << "salaam";
        QTest::newRow("earlier row") << "Golis Sahal"
                                     << "sahal";
        QTest::newRow("dahab") << "Dahab"
                               << "dahabshiil";
        QTest::newRow("empty") << ""
                               << "bank";
        QTest::newRow("unknown") << "Safe"
                                 << "bank";
    }
    void presetsFromNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(BucketPreset::forName(name).key, key);
    }

    // A preset with a logo shows its picture 2.65 h wide (1.9 h on a chip); one without shows
    // its badge, whose text a chip cuts to two letters when it is longer than four.
    void brandMarks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("badge");
        // Worked sizes for the logo rows: 40 high gives 2.65 * 40 = 106 for a card, and 24 high
        // gives 1.9 * 24 = 45.6, rounded to 46, for a chip.
        QTest::newRow("zaad card") << "zaad" << 40 << true << 106 << "ZAAD";
        QTest::newRow("zaad chip") << "zaad" << 24 << true << 46 << "ZAAD";
        QTest::newRow("ibs card") << "ibs" << 40 << true << 106 << "IBS";
        // "Sahal" has five letters, so the chip cuts it to "Sa" while the card keeps it whole;
        // "CASH" has four and stays whole even on a chip.
        QTest::newRow("sahal chip") << "sahal" << 24 << false << 24 << "Sa";
        QTest::newRow("sahal card") << "sahal" << 40 << false << 84 << "Sahal";
        QTest::newRow("cash chip") << "cash" << 24 << false << 41 << "CASH";
        QTest::newRow("bank card") << "bank" << 40 << false << 68 << "BANK";
    }
    void brandMarks()
    {
        QFETCH(QString, key);
        QFETCH(int, height);
        QFETCH(bool, logo);
        QFETCH(int, width);
        QFETCH(QString, badge);
        // The result of byKey is dereferenced at once, so a row must name a preset that exists.
        BucketBrandMark mark(*BucketPreset::byKey(key), height);
        QCOMPARE(mark.showsLogo(), logo);
        QCOMPARE(mark.size(), QSize(width, height));
        QCOMPARE(mark.badgeText(), badge);
    }

    // Every preset with a logo finds its picture.
    void everyLogoIsShipped()
    {
        int logos = 0;
        for (const BucketPreset &p : BucketPreset::all()) {
            // A preset without a logo asset draws its badge instead, so there is no picture to
            // look for.
            if (p.logoAsset.isEmpty()) continue;
            ++logos;
            QVERIFY2(BucketBrandMark(p, 40).showsLogo(), qPrintable(p.key));
        }
        // The fixed count keeps the loop from passing with nothing checked, for example if the
        // asset names were lost. It has to change whenever a preset gains or loses a logo.
        QCOMPARE(logos, 11);
    }

    void filtersSearchAndSort()
    {
        auto *page = showPage();
        QVERIFY(page);
        // Active by default; a bucket without "is_active" counts as active; A to Z.
        QCOMPARE(names(page->filtered()), (QStringList{"Cash Drawer", "Safe", "ZAAD"}));
        page->setSortAscending(false);
        QCOMPARE(names(page->filtered()), (QStringList{"ZAAD", "Safe", "Cash Drawer"}));
        page->setSortAscending(true);
        // Matches no bucket name: "till acc" is found inside "Main till account", the name of
        // account 10, so the search covers the account's name too.
        page->setSearch(QStringLiteral("till acc"));
        QCOMPARE(names(page->filtered()), (QStringList{"Cash Drawer"}));
        // An unknown account reads as a dash.
        page->setSearch(QString(QChar(0x2014)));
        // Safe has an account id missing from the accounts reply and ZAAD has no account at all;
        // both show the dash and so both match it.
        QCOMPARE(names(page->filtered()), (QStringList{"Safe", "ZAAD"}));
        page->setSearch(QStringLiteral("nothing"));
        // With no rows left, the wording depends on the status filter: under the default one the
        // page speaks of active buckets, and with "ALL" it says that no bucket matches the
        // filters.
        QTRY_COMPARE(widgetText(findByName<QWidget>(page, "bucketsMessage")),
                     QStringLiteral("No active buckets"));
        page->setStatusFilter(QStringLiteral("ALL"));
        QCOMPARE(widgetText(findByName<QWidget>(page, "bucketsMessage")),
                 QStringLiteral("No buckets match filters"));
        // The search is emptied first, since it still holds "nothing" and would hide the inactive
        // bucket as well.
        page->setSearch(QString());
        page->setStatusFilter(QStringLiteral("INACTIVE"));
        QCOMPARE(names(page->filtered()), (QStringList{"amal bank"}));
        page->setStatusFilter(QStringLiteral("ALL"));
        // Tested with status "ALL", so the currency alone reduces the list to one bucket.
        page->setCurrencyFilter(QStringLiteral("SLSH"));
        QCOMPARE(names(page->filtered()), (QStringList{"ZAAD"}));
        page->setCurrencyFilter(QStringLiteral("ALL"));
        QTRY_VERIFY(findByName<QWidget>(page, "bucketCard_3")->isVisible());
        saveScreenshot(page, QStringLiteral("daily_buckets_wide"));
        page->resize(420, 760);
        // The filters button appears at this width in place of the wide layout's controls; the
        // sheet it opens is covered by filterSheet.
        QTRY_VERIFY(findByName<QWidget>(page, "bucketsFiltersButton")->isVisible());
        QTRY_VERIFY(findByName<QWidget>(page, "bucketCard_1")->isVisible());
        saveScreenshot(page, QStringLiteral("daily_buckets_narrow"));
    }

    // Opened in light, the bucket list (wide, with an inactive bucket, and narrow), its filters
    // and the bucket dialog follow a switch to dark and back.
    void followsThemeSwitch()
    {
        auto *page = showPage();
        QVERIFY(page);
        // The check reports its own failure and returns false, so the test stops here instead of
        // going on with a page in an unknown state.
        if (!checkFollowsTheme(page, QStringLiteral("daily_buckets"))) return;
        // An inactive bucket's pill too.
        page->setStatusFilter(QStringLiteral("INACTIVE"));
        QTRY_VERIFY(findByName<QWidget>(page, "bucketCard_3")->isVisible());
        if (!checkFollowsTheme(page, QStringLiteral("daily_buckets_inactive"))) return;
        page->setStatusFilter(QStringLiteral("ACTIVE"));
        // The status is back to "ACTIVE" before the wait below, because bucketCard_1 is filtered
        // out while the page shows inactive buckets.
        page->resize(420, 760);
        QTRY_VERIFY(findByName<QWidget>(page, "bucketCard_1")->isVisible());
        if (!checkFollowsTheme(page, QStringLiteral("daily_buckets_narrow"))) return;
        bool filtered = false;
        // Runs when the sheet opens. The sheet is rejected once checked, so it closes without
        // changing the page's filters.
        DialogResponder::set([&](QDialog *sheet) {
            filtered = checkFollowsTheme(sheet, QStringLiteral("daily_buckets_filters"));
            sheet->reject();
        });
        click(findByName<QWidget>(page, "bucketsFiltersButton"));
        // The flag stays false when the sheet did not open or did not follow the theme, so both
        // cases fail here.
        QTRY_VERIFY(filtered);
        DialogResponder::clear();
        auto *dialog = new BucketDialog(page, {}, std::nullopt);
        dialog->show();
        // A preset is applied first so that the dialog has a chosen chip next to unchosen ones
        // while the theme changes.
        dialog->applyPreset(QStringLiteral("zaad"));
        // The presets not chosen keep their frame in the theme's colours too.
        checkFollowsTheme(dialog, QStringLiteral("daily_bucket_dialog"),
                          {daily_cash_ui::chipBorderIn});
        dialog->deleteLater();
    }

    // The buckets, their filter sheet in a narrow window and the new bucket dialog fit 420, 800
    // and 1400 px windows in both themes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // A named local lives until the end of the test, so the appearance covers the page and
        // both dialogs; an unnamed temporary would be gone after this line.
        const InAppearance appearance(dark);
        auto *page = showPage({fitWidths().first(), 900});
        QVERIFY(page);
        // With "ALL" the inactive bucket's card is measured as well.
        page->setStatusFilter(QStringLiteral("ALL"));
        if (!checkFitsAtEveryWidth(page, QStringLiteral("fit_daily_buckets"), 900, dark)) return;
        // Back to the narrowest width after the sweep, since the filters button used below belongs
        // to the narrow layout.
        page->resize(fitWidths().first(), 900);
        bool filtered = false;
        DialogResponder::set([&](QDialog *sheet) {
            filtered =
                checkFits(sheet, QStringLiteral("fit_daily_buckets_filters"), 420, 900, dark);
            sheet->reject();
        });
        QTRY_VERIFY(findByName<QWidget>(page, "bucketsFiltersButton")->isVisible());
        click(findByName<QWidget>(page, "bucketsFiltersButton"));
        QTRY_VERIFY(filtered);
        DialogResponder::clear();
        auto *dialog = new BucketDialog(page, {}, std::nullopt);
        dialog->show();
        dialog->applyPreset(QStringLiteral("zaad"));
        if (checkFitsAtEveryWidth(dialog, QStringLiteral("fit_daily_bucket_dialog"), 900, dark)) {
            // A window as high as this one holds the whole form: it does not scroll.
            auto *scroll = findByName<QScrollArea>(dialog, "bucketScroll");
            QVERIFY(scroll);
            // A scroll bar maximum of 0 means that the content is no taller than the viewport. It
            // is awaited because the layout can still be settling after the last resize.
            QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
        }
        delete dialog;
    }

    void failedLoadIsShown()
    {
        // Takes the place of the list reply from setUp, and does so before the page exists, so the
        // very first load fails.
        m_server.on("GET", "buckets/", FakeReply::json(500, QJsonObject{{"detail", "Down."}}));
        m_page = std::make_unique<DailyBucketsPage>();
        m_page->show();
        QTRY_VERIFY(m_page->loadError().has_value());
        QVERIFY(widgetText(findByName<QWidget>(m_page.get(), "bucketsMessage")).contains("Down."));
        // A failure must not read as an empty list: the two states share one message widget but
        // need different texts.
        QVERIFY(!showsText(m_page.get(), QStringLiteral("No buckets yet.")));

        // A page object is no bucket list either.
        m_server.on("GET", "buckets/",
                    FakeReply::json(200, QJsonObject{{"results", QJsonArray{}}}));
        waitForTask(m_page->loadAll());
        QVERIFY(m_page->loadError().has_value());
        // A bare empty array is a valid reply, so it clears the earlier error and leads to the
        // empty text instead of a failure.
        m_server.on("GET", "buckets/", FakeReply::json(200, QJsonArray{}));
        waitForTask(m_page->loadAll());
        QVERIFY(!m_page->loadError());
        auto *message = findByName<QLabel>(m_page.get(), "bucketsMessage");
        QTRY_COMPARE(widgetText(message), QStringLiteral("No buckets yet."));
        // In the middle of the body, the title above it centred on the narrow bar.
        m_page->resize(420, 700);
        QTRY_VERIFY(findByName<QWidget>(m_page.get(), "bucketsTitle")->isVisible());
        const QWidget *body = findByName<QWidget>(m_page.get(), "bucketsBody");
        const QRect text = message->geometry();
        // The expected middle leaves 64 px of the body's height out. For a body 600 px high it is
        // (600 - 64) / 2 = 268, and a text centre from 249 to 287 passes.
        QVERIFY2(qAbs(text.center().y() - (body->height() - 64) / 2) < 20,
                 qPrintable(QStringLiteral("%1 of %2").arg(text.center().y()).arg(body->height())));
        const QWidget *title = findByName<QWidget>(m_page.get(), "bucketsTitle");
        // QRect::center() works on inclusive edges and rounds down, so a centred title of even
        // width lies one pixel left of half the window: 420 / 2 - 1 = 209.
        QCOMPARE(title->mapTo(m_page.get(), title->rect().center()).x(), m_page->width() / 2 - 1);
        auto *scroll = m_page->findChild<QScrollArea *>(QStringLiteral("bucketsScroll"));
        // The empty text alone must not make the page scroll.
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        saveScreenshot(m_page.get(), QStringLiteral("daily_buckets_empty_420"));
    }

    // A bucket list that cannot be read (buckets of nulls, no list, a cut reply, an error page,
    // nothing) shows its failure with Retry, never blank buckets; Retry after a fair reply shows
    // what a first load shows.
    void unreadableBucketsShowAFailure_data()
    {
        // Each row breaks the reply in a different way: a list whose rows hold nulls, an object
        // where a list belongs, JSON cut in the middle, an HTML error page, and a 200 with no
        // body. The first one parses without error, so it is the content of the rows that has to
        // be refused.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(R"([{"id":null,"name":null,"currency_kind":null,"account":null},)"
                          R"({"id":null,"name":null,"currency_kind":null,"account":null}])");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"id":1,"name":"Cash"})");
        QTest::newRow("truncated json") << 200 << QByteArray("[{\"id\":1,\"name\":\"Ca");
        QTest::newRow("html 500") << 500
                                  << QByteArray("<html><body>Internal Server Error</body></html>");
        QTest::newRow("empty 200") << 200 << QByteArray();
    }
    void unreadableBucketsShowAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The first byte decides how the reply is sent: a body starting with '<' goes out as HTML,
        // and the rest, including the empty one, as JSON.
        m_server.on("GET", "buckets/",
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        m_page = std::make_unique<DailyBucketsPage>();
        // The same size as showPage's default. The texts of this page are later compared with
        // those of a page from showPage, and a different layout could show different ones.
        m_page->resize(1000, 640);
        m_page->show();
        QTRY_VERIFY(m_page->loadError().has_value() && !m_page->isLoading());
        QVERIFY(m_page->buckets().isEmpty());
        const QString message = widgetText(findByName<QWidget>(m_page.get(), "bucketsMessage"));
        QVERIFY(message.startsWith(QStringLiteral("Could not load the buckets: ")));
        // The markup of the HTML error page must not leak into the text shown to the user.
        QVERIFY(!message.contains(QLatin1Char('<')));
        auto *retry = findByName<QWidget>(m_page.get(), "bucketsRetry");
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        QVERIFY(!m_page->findChild<QWidget *>(QStringLiteral("bucketCard_1")));
        saveScreenshot(m_page.get(), QStringLiteral("daily_buckets_failed"));

        // The good reply is registered before the click, because Retry sends its request as a
        // result of it.
        m_server.on("GET", "buckets/", FakeReply::json(200, bucketsJson()));
        click(retry);
        QTRY_VERIFY(!m_page->isLoading() && !m_page->loadError() && !m_page->buckets().isEmpty());
        QTRY_VERIFY(!retry->isVisible());
        // Widgets released with deleteLater() still exist until this event is handled. Delivering
        // it now keeps leftovers of the failed state out of the texts collected below; the second
        // call then delivers the remaining posted events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(m_page.get());
        // Replaces m_page with a page whose first load succeeds. From here on retry points into
        // the destroyed page and must not be used.
        QVERIFY(showPage());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(shownTexts(m_page.get()), retried);
    }

    // On a narrow window the cards share its width, opened there or shrunk from a wide one:
    // nothing runs past the right edge, and a logo gives way to the card's menu button.
    void narrowCardsFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fromWide");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("420 from wide") << 420 << true;
        QTest::newRow("360 from wide") << 360 << true;
        QTest::newRow("320") << 320 << false;
    }
    void narrowCardsFit()
    {
        QFETCH(int, width);
        QFETCH(bool, fromWide);
        // A page opened narrow is laid out once for its width, while one opened at 1000 has to lay
        // its cards out again when it shrinks, so both ways are tried.
        auto *page = showPage(fromWide ? QSize(1000, 640) : QSize(width, 700));
        QVERIFY(page);
        // The loop below looks up the cards of ids 1 to 4, and card 3 exists on the page only once
        // inactive buckets are shown.
        page->setStatusFilter(QStringLiteral("ALL"));
        if (fromWide) page->resize(width, 700);
        QTRY_VERIFY(findByName<QWidget>(page, "bucketCard_2")->isVisible());
        // Gives the layout time to settle after the resize, as the positions below are read once
        // and not retried.
        QTest::qWait(50);
        // Shows that the page really took this width; a larger minimum size in some child would
        // have kept it wider.
        QCOMPARE(page->width(), width);
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("bucketsScroll"));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        const int right = scroll->viewport()->width();
        for (int id : {1, 2, 3, 4}) {
            auto *card = findByName<QWidget>(page, QStringLiteral("bucketCard_%1").arg(id));
            // right() is the last pixel inside the card, so being less than the viewport's width
            // means that the card ends within it.
            QVERIFY2(card->geometry().right() < right, qPrintable(QString::number(id)));
            // As few columns as keep a card at most 205 wide, sharing the width.
            const int columns = (right + 10 + 214) / 215;
            // 215 is a 205 px card plus a 10 px gap, and adding 214 before dividing rounds up. A
            // viewport of 400 gives 624 / 215 = 2 columns of (400 - 10) / 2 = 195 px each; one of
            // 440 gives 664 / 215 = 3 columns of (440 - 20) / 3 = 140.
            const int share = qMin(205, (right - (columns - 1) * 10) / columns);
            // Two pixels are allowed for the remainder when the width does not divide evenly among
            // the columns.
            QVERIFY2(qAbs(card->width() - share) <= 2,
                     qPrintable(QStringLiteral("%1 != %2").arg(card->width()).arg(share)));
            auto *menu = findByName<QWidget>(card, QStringLiteral("bucketMenu_%1").arg(id));
            const QWidget *mark = card->findChild<BucketBrandMark *>();
            QVERIFY(mark->geometry().right() < menu->geometry().left());
            QVERIFY(menu->geometry().right() < card->width());
        }
        saveScreenshot(page, QStringLiteral("daily_buckets_narrow_%1%2")
                                 .arg(width)
                                 .arg(fromWide ? QStringLiteral("_from_wide") : QString()));
    }

    // The narrow window's filter sheet stands on the window's bottom edge; "Reset" sets its
    // copy back without closing, "Apply" hands all four values to the page, "Close" none.
    void filterSheet()
    {
        auto *page = showPage({420, 760});
        QVERIFY(page);
        // Turns null when the sheet is destroyed, so the waits below can test it whether the sheet
        // was deleted or merely hidden.
        QPointer<QDialog> shown;
        QRect card;
        // Tells the one callback which round it is in: 0 resets and then closes the sheet, 1
        // applies it. answered counts how often a sheet came up, so a wait cannot pass on the
        // previous round.
        int step = 0;
        int answered = 0;
        DialogResponder::set([&](QDialog *sheet) {
            shown = sheet;
            ++answered;
            const QWidget *c = qobject_cast<TilloraDialogShell *>(sheet)->card();
            // Taken in global coordinates while the sheet is open, because the card may be gone by
            // the time it is compared with the page's window.
            card = QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
            auto *search = findByName<QLineEdit>(sheet, "bucketsSheetSearch");
            auto *currency = findByName<QComboBox>(sheet, "bucketsSheetCurrency");
            auto *status = findByName<QComboBox>(sheet, "bucketsSheetStatus");
            auto *sort = findByName<TilloraSwitch>(sheet, "bucketsSheetSort");
            // All four values are moved away from their defaults in both rounds, so that Reset has
            // something to undo and Apply something to hand over.
            search->setText(QStringLiteral("za"));
            currency->setCurrentIndex(currency->findData(QStringLiteral("SLSH")));
            status->setCurrentIndex(status->findData(QStringLiteral("ALL")));
            sort->setChecked(false);
            if (step == 0) {
                click(findByName<QWidget>(sheet, "bucketsSheetReset"));
                // Still visible after Reset: the button changes the fields of the sheet and leaves
                // closing to the user.
                QVERIFY(sheet->isVisible());
                QCOMPARE(search->text(), QString());
                QCOMPARE(currency->currentData().toString(), QStringLiteral("ALL"));
                QCOMPARE(status->currentData().toString(), QStringLiteral("ACTIVE"));
                QVERIFY(sort->isChecked());
                sheet->reject();
            } else {
                click(findByName<QWidget>(sheet, "bucketsSheetApply"));
            }
        });
        click(findByName<QWidget>(page, "bucketsFiltersButton"));
        QTRY_VERIFY(answered == 1 && (!shown || !shown->isVisible()));
        const QRect window(page->mapToGlobal(QPoint(0, 0)), page->size());
        // Up to 24 px between the card's bottom edge and the window's is accepted, and a single
        // pixel sideways for the rounding of the centres.
        QVERIFY2(qAbs(card.bottom() - window.bottom()) <= 24,
                 qPrintable(QStringLiteral("%1 / %2").arg(card.bottom()).arg(window.bottom())));
        QVERIFY(qAbs(card.center().x() - window.center().x()) <= 1);
        // Closed: nothing taken.
        QCOMPARE(names(page->filtered()), (QStringList{"Cash Drawer", "Safe", "ZAAD"}));

        step = 1;
        click(findByName<QWidget>(page, "bucketsFiltersButton"));
        QTRY_VERIFY(answered == 2 && (!shown || !shown->isVisible()));
        // "za" finds "ZAAD" despite the case, and SLSH with "ALL" keeps it. The page's own search
        // field has to show the text as well, or it would disagree with the filter in force.
        QTRY_COMPARE(names(page->filtered()), (QStringList{"ZAAD"}));
        QCOMPARE(findByName<QLineEdit>(page, "bucketsSearch")->text(), QStringLiteral("za"));
        DialogResponder::clear();
    }

    // A pull past the top of the cards, or F5, reloads, as the failed load's message says.
    void pullAndF5Reload()
    {
        auto *page = showPage();
        QVERIFY(page);
        const auto loads = [this] { return m_server.requestsTo("GET", "buckets/").size(); };
        // Counted relative to the loads already made, so the test does not depend on how many the
        // opening took.
        const qsizetype before = loads();
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("bucketsScroll"));
        QVERIFY(scroll);
        // A turn of 120 is one notch of a standard wheel, and the positive sign scrolls up. The
        // list already stands at its top, so there is nothing left to scroll and the turn counts
        // as a pull.
        QWheelEvent wheel(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QTRY_COMPARE(loads(), before + 1);
        // The first reload has to end before F5 is pressed, so that the two are counted apart.
        QTRY_VERIFY(!page->isLoading());
        page->activateWindow();
        // Waits for activation so that the key press reaches a window that can take shortcuts.
        QVERIFY(QTest::qWaitForWindowActive(page));
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_COMPARE(loads(), before + 2);
        QTRY_VERIFY(!page->isLoading());
    }

    void dialogRefusesBlankNamesAndAppliesPresets()
    {
        QWidget host;
        host.resize(800, 700);
        host.show();
        // Without a bucket the dialog creates a new one; editFallsBackOnlyForMissingAddress passes
        // a bucket and so gets the edit form.
        auto *dialog = new BucketDialog(&host, {}, std::nullopt);
        dialog->show();
        // No chip is chosen at first, although BucketPreset::forName gives "bank" for an empty
        // name.
        QCOMPARE(dialog->selectedPresetKey(), QString());
        auto *name = findByName<QLineEdit>(dialog, "bucketName");
        typeText(name, QStringLiteral("   "));
        // Three spaces count as no name: the save ends with the error under the field, and no
        // request leaves the dialog. The count of 0 holds because this test opens no page, whose
        // loads would be recorded too.
        waitForTask(dialog->save());
        QVERIFY(findByName<QWidget>(dialog, "bucketNameError")->isVisibleTo(dialog));
        QCOMPARE(m_server.requestCount(), 0);

        // Typing alone selects the preset, here through the alias at the start of the name, with
        // no click on a chip.
        typeText(name, QStringLiteral("Telesom merchant"));
        QCOMPARE(dialog->selectedPresetKey(), QStringLiteral("zaad"));
        // The chosen chip is framed in the brand's primary, 1.5 px; the others in grey.
        const QString chosen = findByName<QWidget>(dialog, "bucketChip_zaad")->styleSheet();
        QVERIFY2(chosen.contains(QStringLiteral("1.5px solid ") + kPrimary.name()),
                 qPrintable(chosen));
        QVERIFY(!findByName<QWidget>(dialog, "bucketChip_cash")
                     ->styleSheet()
                     .contains(kPrimary.name()));
        // Applying a preset overwrites the typed name and sets the currency. The account stays
        // null, the account number empty and the bucket active, which are the values a new bucket
        // is sent with.
        dialog->applyPreset(QStringLiteral("premier"));
        const QJsonObject body = dialog->body();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Premier Wallet"));
        QCOMPARE(body.value("currency_kind").toString(), QStringLiteral("USD"));
        QVERIFY(body.value("account").isNull());
        QCOMPARE(body.value("account_number").toString(), QString());
        QVERIFY(body.value("is_active").toBool());
        dialog->deleteLater();
    }

    // A shilling business with dollars enabled keeps its buckets in its own currencies: the
    // filter lists them, a new bucket is offered them and starts in the base, and a preset in a
    // currency the business does not use keeps the one chosen.
    void currenciesAreTheBusinesss()
    {
        // Registered before the page opens, so the business's currencies are known by the time the
        // filter is read.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "KES"},
                                             {"enabled_currencies", QJsonArray{"KES", "USD"}}}));
        auto *page = showPage();
        QVERIFY(page);
        const auto items = [](const QComboBox *box) {
            QStringList out;
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
            return out;
        };
        // The filter puts "All" in front of the business's currencies, while the dialog below
        // offers the currencies alone, since a bucket needs one of them.
        QCOMPARE(items(findByName<QComboBox>(page, "bucketsCurrency")),
                 (QStringList{"All", "KES", "USD"}));
        QStringList offered;
        QString chosen;
        QString afterPreset;
        // Runs while openForm is waiting for the dialog. The values are copied to locals because
        // the form may be gone once it is rejected, and other kinds of dialog are left alone.
        DialogResponder::set([&](QDialog *dialog) {
            auto *form = qobject_cast<BucketDialog *>(dialog);
            if (!form) return;
            auto *currency = findByName<QComboBox>(form, "bucketCurrency");
            offered = items(currency);
            chosen = currency->currentText();
            form->applyPreset(QStringLiteral("zaad"));
            afterPreset = form->body().value("currency_kind").toString();
            form->reject();
        });
        // The task ends when the callback rejects the form, so the copied values are ready for the
        // checks that follow.
        waitForTask(page->openForm(std::nullopt));
        QCOMPARE(offered, (QStringList{"KES", "USD"}));
        QCOMPARE(chosen, QStringLiteral("KES"));
        QCOMPARE(afterPreset, QStringLiteral("KES"));
    }

    // PATCH falls back to POST only when the server has no such address.
    void editFallsBackOnlyForMissingAddress_data()
    {
        // 404 and 405 say that the address or the method does not exist, so one POST follows and
        // its success closes the dialog. 400 and 500 come from a server that knows the address;
        // sending the data again as a POST could create a second bucket, so the edit counts as
        // failed.
        QTest::addColumn<int>("patchStatus");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("saved") << 200 << 0 << true;
        QTest::newRow("no such address") << 404 << 1 << true;
        QTest::newRow("not allowed") << 405 << 1 << true;
        QTest::newRow("refused") << 400 << 0 << false;
        QTest::newRow("server error") << 500 << 0 << false;
    }
    void editFallsBackOnlyForMissingAddress()
    {
        QFETCH(int, patchStatus);
        QFETCH(int, posts);
        QFETCH(bool, accepted);
        m_server.on("PATCH", "buckets/2/", FakeReply::json(patchStatus, QJsonObject{}));
        // POST would succeed in every row, so the count of posts shows the dialog's decision and
        // not the server's answer.
        m_server.on("POST", "buckets/", FakeReply::json(201, QJsonObject{}));
        QWidget host;
        host.resize(800, 700);
        host.show();
        auto *dialog = new BucketDialog(&host, {}, bucketsJson()[1].toObject());
        dialog->show();
        // The preset is worked out from the saved bucket's name, as nothing in the bucket's JSON
        // stores a preset key.
        QCOMPARE(dialog->selectedPresetKey(), QStringLiteral("zaad"));
        QSignalSpy done(dialog, &QDialog::accepted);
        waitForTask(dialog->save());
        QCOMPARE(m_server.requestsTo("POST", "buckets/").size(), posts);
        // The fallback must carry the id, since the address "buckets/" does not say which bucket
        // is meant. Without a post there is no request to index.
        if (posts)
            QCOMPARE(m_server.requestsTo("POST", "buckets/")[0].jsonObject().value("id").toInt(),
                     2);
        QCOMPARE(done.size(), accepted ? 1 : 0);
        // A refused save keeps the dialog open, shows the general text because the reply holds no
        // detail, and leaves the saving state so the user can try again.
        if (!accepted) {
            QVERIFY(activeTilloraSnackBar(dialog));
            QCOMPARE(activeTilloraSnackBar(dialog)->property("text").toString(),
                     QStringLiteral("Save failed."));
            QVERIFY(!dialog->isSaving());
        }
        dialog->deleteLater();
    }

    void deactivateAndRestore()
    {
        auto *page = showPage();
        QVERIFY(page);
        m_server.on("PATCH", "buckets/1/", FakeReply::json(500, QJsonObject{}));
        // Accepts the dialog that asks for confirmation, so that deactivate goes on to its
        // request.
        DialogResponder::set([](QDialog *d) { d->accept(); });
        waitForTask(page->deactivate(bucketsJson()[0].toObject()));
        // Unlike a dialog edit, which falls back to POST on 404 or 405, a deactivation that gets a
        // 500 has to end with the failure message and no POST.
        QCOMPARE(m_server.requestsTo("POST", "buckets/").size(), 0);
        QCOMPARE(activeTilloraSnackBar(page)->property("text").toString(),
                 QStringLiteral("Deactivate failed."));
        // Read after the failed attempt, so the difference at the end comes from restore alone.
        const int loads = m_server.requestsTo("GET", "buckets/").size();
        m_server.on("PATCH", "buckets/3/", FakeReply::json(200, QJsonObject{}));
        waitForTask(page->restore(bucketsJson()[2].toObject()));
        // The whole body is compared: restoring sends the flag by itself and so cannot overwrite
        // the name or the account with old values.
        QCOMPARE(m_server.requestsTo("PATCH", "buckets/3/")[0].jsonObject(),
                 (QJsonObject{{"is_active", true}}));
        QCOMPARE(activeTilloraSnackBar(page)->property("text").toString(),
                 QStringLiteral("Restored."));
        // Checked without waiting, so the reload has to be part of the task that restore returns.
        QCOMPARE(m_server.requestsTo("GET", "buckets/").size(), loads + 1);
    }
};

// As the class is declared in this .cpp file, its moc output is included below, after the class is
// complete.
MIRVANTO_TEST_MAIN(TestDailyCashBuckets)
#include "tst_daily_cash_buckets.moc"
