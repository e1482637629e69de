/*
 * Drives toasts, snack bars and feedback sounds through their public functions and checks what a
 * user would see or hear. A toast case raises a message on a real, shown window, then reads it
 * back through TilloraToasts' static accessors, as the show functions hand nothing back. That
 * active toast is shared between cases, so each one starts with a fresh window and ends by waiting
 * until no toast is left. Time is not waited out: a toast's timer is fired by hand, and the sound
 * case supplies its own clock.
 */
#include "platform/tillora_sound_player.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_toasts.h"

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_kit_style.h"
#include "support/appearance.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

using namespace mirvanto;

// Registers the enum with the metatype system, which carries the type column of kindsAndDurations
// from addColumn to QFETCH.
Q_DECLARE_METATYPE(mirvanto::TilloraMessageType)

class TestToasts : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // Has no parent, so tearDown must delete it; setUp makes a new one for each case.
    QWidget *m_window = nullptr;

    // Asks afresh on each call, so two calls in one case may give different toasts, or null once
    // the toast has closed.
    QWidget *toast() const { return TilloraToasts::activeToast(); }
    // Finds the countdown by its object name. Gives null both for a null toast and for one without
    // such a child, so a caller can test the result alone.
    static QTimer *timerOf(QWidget *toast)
    {
        return toast ? toast->findChild<QTimer *>(QStringLiteral("toastTimer")) : nullptr;
    }
    // The toast's time is up now, whatever the clock says.
    static void expire(QTimer *timer) { QMetaObject::invokeMethod(timer, "timeout"); }

protected:
    void setUp() override
    {
        // The stays as users get them, whatever the build's speed.
        TilloraToasts::setTimeScaleForTests(1.0);
        m_window = new QWidget;
        m_window->resize(1000, 700);
        m_window->show();
        // The cases grab pixels and read geometry, so the window has to be on screen before they
        // start.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void tearDown() override
    {
        // The toast must go once its window is gone. The wait below keeps a leftover from being
        // taken for the next case's active toast.
        delete m_window;
        QTRY_VERIFY(!toast());
    }

private Q_SLOTS:
    // A toast on screen during a theme switch is repainted in the new theme: its card, its
    // texts and its dismiss glyph.
    void followsThemeSwitch()
    {
        // A stay of 60000 ms outlasts both theme switches, so the countdown cannot end the toast
        // in the middle of the check.
        showTilloraInfo(m_window, QStringLiteral("Stock synced."), 60000);
        QWidget *shown = toast();
        QVERIFY(shown);
        // The card's fill, left of the badge and half way down.
        const auto fill = [shown] {
            const QImage shot = shown->grab().toImage();
            return shot.pixelColor(QPoint(4, shot.height() / 2));
        };
        // Dark comes first and light second, so the fill has to change and then change back. The
        // comparison retries because a repaint may only come with a later turn of the event loop.
        for (const bool dark : {true, false}) {
            mirvanto::test::useAppearance(dark);
            QTRY_COMPARE(fill(), TilloraKitColors::current().surface);
        }
        mirvanto::test::checkFollowsTheme(m_window, QStringLiteral("toast"));
    }

    void blankTextShowsNothing()
    {
        showTilloraInfo(m_window, QStringLiteral("   "));
        QVERIFY(!toast());
        // From here on a toast is showing, and neither a blank message nor a null context may
        // replace or close it. The QPointer turns null if the toast is deleted, where a plain
        // pointer would keep a stale address that a new toast could happen to reuse.
        showTilloraSuccess(m_window, QStringLiteral("Saved."));
        QPointer<QWidget> shown = toast();
        QVERIFY(shown);
        showTilloraError(m_window, QStringLiteral(" \t "));
        QCOMPARE(toast(), shown.data());
        showTilloraError(nullptr, QStringLiteral("No context"));
        QCOMPARE(toast(), shown.data());
    }

    void kindsAndDurations_data()
    {
        QTest::addColumn<TilloraMessageType>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("durationMs");
        // The stay depends on the kind: an error is left up longest, 5000 ms, and a success
        // shortest, 2000 ms. The info kind is titled Notice, not after its enum name.
        QTest::newRow("success") << TilloraMessageType::success << "Success" << 2000;
        QTest::newRow("error") << TilloraMessageType::error << "Error" << 5000;
        QTest::newRow("warning") << TilloraMessageType::warning << "Warning" << 4000;
        QTest::newRow("info") << TilloraMessageType::info << "Notice" << 3000;
    }

    void kindsAndDurations()
    {
        QFETCH(TilloraMessageType, type);
        QFETCH(QString, title);
        QFETCH(int, durationMs);
        // No duration is passed, so the stay must come from the kind. The blanks around the text
        // must be gone from the message property.
        showTilloraMessage(m_window, QStringLiteral("  Something happened  "), type);
        QVERIFY(toast());
        QCOMPARE(toast()->property("title").toString(), title);
        QCOMPARE(toast()->property("message").toString(), QStringLiteral("Something happened"));
        QCOMPARE(TilloraToasts::activeDurationMs(), durationMs);
        QTimer *timer = timerOf(toast());
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), durationMs);
        // Emits timeout directly, so even the 5000 ms row ends at once. The toast must already be
        // inactive when the next statement asks.
        expire(timer);
        QVERIFY(!toast());
    }

    void timeScaleShortensTheStay()
    {
        // The scale shortens the real countdown but not the reported stay: 2000 ms stays 2000 in
        // activeDurationMs, while the timer runs 2000 * 0.05 = 100 ms. setUp puts the scale back
        // to 1.0 for the next case.
        TilloraToasts::setTimeScaleForTests(0.05);
        showTilloraSuccess(m_window, QStringLiteral("Saved."));
        QCOMPARE(TilloraToasts::activeDurationMs(), 2000);
        QCOMPARE(timerOf(toast())->interval(), 100);
    }

    void givenDurationWins()
    {
        // A given stay beats the kind's own in both directions: 1000 is below an error's 5000, and
        // 9000 is above a success's 2000.
        showTilloraError(m_window, QStringLiteral("Short error"), 1000);
        QCOMPARE(TilloraToasts::activeDurationMs(), 1000);
        showTilloraSuccess(m_window, QStringLiteral("Long success"), 9000);
        QCOMPARE(TilloraToasts::activeDurationMs(), 9000);
    }

    void newToastReplacesTheShownOne()
    {
        showTilloraSuccess(m_window, QStringLiteral("First"));
        // The replaced toast may be deleted at once or only hidden until later, and both are
        // accepted. The QPointers let the checks below tell these cases apart without touching a
        // deleted object.
        QPointer<QWidget> first = toast();
        QPointer<QTimer> firstTimer = timerOf(first);
        QVERIFY(firstTimer);
        showTilloraInfo(m_window, QStringLiteral("Second"));
        QPointer<QWidget> second = toast();
        QVERIFY(second && second != first);
        QVERIFY(!first || first->isHidden()); // gone at once, no exit animation
        // A first toast that still awaits deletion is found by name too, so it is taken off the
        // count. Exactly one toast, the second, must remain.
        QCOMPARE(m_window->findChildren<QWidget *>(QStringLiteral("tilloraToast")).size() -
                     (first ? 1 : 0),
                 1);
        QVERIFY(!firstTimer || !firstTimer->isActive());
        // The first toast's timer, should it still fire, closes nothing.
        if (firstTimer) expire(firstTimer);
        QCOMPARE(toast(), second.data());
        QVERIFY(timerOf(second)->isActive());
        expire(timerOf(second));
        QVERIFY(!toast());
    }

    void dismissButtonCloses()
    {
        showTilloraWarning(m_window, QStringLiteral("Check the amount"), 60000);
        QWidget *dismiss = toast()->findChild<QWidget *>(QStringLiteral("toastDismissButton"));
        QVERIFY(dismiss);
        QCOMPARE(dismiss->toolTip(), QStringLiteral("Dismiss"));
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QVERIFY(!toast());
    }

    void placement_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QRect>("expected");
        // Only x, y and width are compared, so the height of 0 is a filler. At 559 the toast spans
        // the window less 14 px on each side, 531 wide; one pixel more gives a fixed 380 px card
        // with its left edge at 560 - 22 - 380 = 158.
        QTest::newRow("559 is compact") << 559 << QRect(14, 14, 559 - 28, 0);
        QTest::newRow("560 is wide") << 560 << QRect(560 - 22 - 380, 18, 380, 0);
        QTest::newRow("wide window") << 1400 << QRect(1400 - 22 - 380, 18, 380, 0);
    }

    void placement()
    {
        QFETCH(int, windowWidth);
        QFETCH(QRect, expected);
        m_window->resize(windowWidth, 600);
        showTilloraInfo(m_window, QStringLiteral("Placed"), 60000);
        QTRY_COMPARE(toast()->y(), expected.y()); // after the 8 px slide-in
        QCOMPARE(toast()->x(), expected.x());
        QCOMPARE(toast()->width(), expected.width());
        // It follows the window.
        m_window->resize(windowWidth + 400, 600);
        // Both kinds of start end up wide here: 559 + 400 = 959 puts the toast at x = 557. The
        // first row therefore also checks the change from the compact to the wide placement while
        // the toast is up.
        QTRY_COMPARE(toast()->x(), windowWidth + 400 - 22 - 380);
    }

    void longMessageKeepsThreeLines()
    {
        // The line limit shows as a height that stops growing: 1000 and 3000 characters must give
        // equally high toasts, while a single word gives a lower one.
        const QString longText = QStringLiteral("word ").repeated(200);
        showTilloraError(m_window, longText, 60000);
        const int threeLineHeight = toast()->height();
        showTilloraError(m_window, longText.repeated(3), 60000);
        QCOMPARE(toast()->height(), threeLineHeight);
        showTilloraError(m_window, QStringLiteral("short"), 60000);
        QVERIFY(toast()->height() < threeLineHeight);
    }

    void showsAboveAModalDialog()
    {
        auto *dialog = new QDialog(m_window);
        dialog->resize(600, 400);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        showTilloraError(m_window, QStringLiteral("Behind a dialog"), 60000);
        // The context passed is the main window, yet the toast must live inside the open modal
        // dialog. It is therefore destroyed together with the dialog below.
        QCOMPARE(toast()->window(), dialog);
        delete dialog;
    }

    void infoFollowsThePalette()
    {
        // The info accent is read from the active palette, while the error accent is a fixed
        // colour that no palette changes.
        QCOMPARE(tilloraMessageAccent(TilloraMessageType::info),
                 ThemeController::palette().primary);
        QCOMPARE(tilloraMessageAccent(TilloraMessageType::error), QColor(0xFFDC2626));
    }

    void snackBar()
    {
        const TilloraSnackBar error = tilloraSnackBar(QStringLiteral("Failed"), true);
        QCOMPARE(error.background, QColor(0xFFDC2626));
        QCOMPARE(error.radius, 10.0);
        // The default palette's primary, whatever palette is active.
        QCOMPARE(tilloraSnackBar(QStringLiteral("Done")).background, QColor(0xFF6A5AE0));
        QWidget *bar = showTilloraSnackBar(m_window, error);
        QVERIFY(bar);
        QCOMPARE(activeTilloraSnackBar(m_window), bar);
        // The newest bar becomes the window's active one. The first pointer is not used after
        // this, since its bar may be gone.
        QWidget *next = showTilloraSnackBar(m_window, tilloraSnackBar(QStringLiteral("Again")));
        QCOMPARE(activeTilloraSnackBar(m_window), next);
        QCOMPARE(next->property("text").toString(), QStringLiteral("Again"));
    }

    // A bar raised by a page leaves with that page (a page switch, or the page closed), and not
    // with another page of the window; one raised by the window itself stays its time.
    void snackBarLeavesWithItsPage()
    {
        // Long enough that only leaving the page can take it away.
        const auto lasting = [](const QString &text) {
            TilloraSnackBar bar = tilloraSnackBar(text);
            bar.durationMs = 60'000;
            return bar;
        };
        auto *page = new QWidget(m_window);
        auto *other = new QWidget(m_window);
        page->show();
        other->show();
        QPointer<QWidget> bar = showTilloraSnackBar(page, lasting(QStringLiteral("Saved")));
        QVERIFY(bar);
        // Hiding a page that did not raise the bar must leave it alone. Events are processed
        // first, so that a removal queued by mistake would run before the check.
        other->hide();
        QApplication::processEvents();
        QVERIFY(bar && bar->isVisible());
        page->hide();
        // The bar may be deleted or just hidden, but the window must no longer count it as active.
        QTRY_VERIFY(!bar || !bar->isVisible());
        QCOMPARE(activeTilloraSnackBar(m_window), nullptr);

        page->show();
        bar = showTilloraSnackBar(page, lasting(QStringLiteral("Saved again")));
        // This time the page is destroyed without being hidden first, and the bar must be deleted
        // too, not merely hidden.
        delete page;
        QTRY_VERIFY(!bar);

        // A bar raised by the window itself belongs to no page, so deleting one must not touch it.
        QPointer<QWidget> own = showTilloraSnackBar(m_window, lasting(QStringLiteral("Hi")));
        delete other;
        QApplication::processEvents();
        QVERIFY(own && own->isVisible());
    }

    // A bar keeps above a row of actions it was told to keep clear of, while that row shows;
    // elsewhere, or with the row hidden, it sits at the window's foot.
    void snackBarKeepsClearOfActions()
    {
        auto *actions = new QWidget(m_window);
        // The row covers y 630 to 685 of a 700 px high window. A bar at its usual place, with its
        // bottom at 684, would fall into that band.
        actions->setGeometry(600, 630, 380, 56);
        actions->show();
        keepTilloraSnackBarsClearOf(actions);
        QWidget *bar = showTilloraSnackBar(m_window, tilloraSnackBar(QStringLiteral("Failed")));
        QVERIFY(bar);
        QVERIFY(!bar->geometry().intersects(actions->geometry()));
        QVERIFY(bar->geometry().bottom() < actions->y());

        // A resized window lays its actions out anew: the bar follows them.
        m_window->resize(1000, 500);
        // The row moves only after the window has shrunk, so the bar must end up above the new
        // top, 430, and not settle for the position it could read during the resize.
        actions->move(600, 430);
        QTRY_VERIFY(bar->geometry().bottom() < actions->y());

        actions->hide();
        bar = showTilloraSnackBar(m_window, tilloraSnackBar(QStringLiteral("Again")));
        // QRect::bottom() is the last row inside the rectangle, so in this 500 px high window it
        // is 484, which leaves 15 free pixel rows below the bar.
        QCOMPARE(bar->geometry().bottom(), m_window->height() - 16);
    }

    void feedbackSounds()
    {
        TilloraSoundPlayer::Recorder recorder;
        // The clock lambda holds this variable by reference, so adding to it moves the time that
        // TilloraFeedback sees.
        qint64 now = 10'000;
        TilloraFeedback::setClockForTests([&now] { return now; });
        TilloraFeedback::resetForTests();

        TilloraFeedback::playPickProduct();
        TilloraFeedback::playPickProduct();   // quick picks each restart the sound
        TilloraFeedback::playMoneyApproved(); // no sound
        QCOMPARE(recorder.plays().size(), 2);
        QCOMPARE(recorder.plays().at(0).source, QStringLiteral(":/sounds/PickProduct.mp3"));
        QCOMPARE(recorder.plays().at(0).volume, 0.16f);

        // Plays at 10000, is refused at 12500 and plays again at 13000, exactly 3000 ms after the
        // first. The refused call must not restart the wait, or the last one would come only 500
        // ms after it. With the two picks that makes four plays.
        QVERIFY(TilloraFeedback::playNotification());
        now += 2500;
        QVERIFY(!TilloraFeedback::playNotification()); // within 3 s: one sound
        now += 500;
        QVERIFY(TilloraFeedback::playNotification());
        QCOMPARE(recorder.plays().size(), 4);
        QCOMPARE(recorder.plays().last().source,
                 QStringLiteral(":/sounds/MirvantoNotification.mp3"));
        QCOMPARE(recorder.plays().last().volume, 0.65f);
        // The clock refers to a local variable, so it has to be taken out before this function
        // returns.
        TilloraFeedback::setClockForTests({});
    }
};

MIRVANTO_TEST_MAIN(TestToasts)
#include "tst_toasts.moc"
