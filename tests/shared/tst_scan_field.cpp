/*
 * Feeds made-up key strokes to a barcode scan field and to the keyboard wedge behind it, and
 * checks which bursts become a scan, which keys are consumed and what is left in the buffer.
 * Strokes go to the widget that has the focus, after the test clock has moved on by the gap of the
 * stroke, so gaps between keys are exact and cost no real time. The quiet spell that ends a burst
 * without an end key is waited for in real time instead. setUp builds a window with the scan field
 * and a plain line edit, gives the scan field the focus and must have run before a stroke is sent.
 * An event filter on the window counts the end keys that nobody below it consumed.
 */
#include "shared/widgets/tillora_barcode_scan_field.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include "support/test_main.h"

#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace mirvanto;

// One stroke of a test burst. `text` is what the key types and may be empty, as for Shift; the gap
// is the time since the stroke before it.
struct Key
{
    Qt::Key key;
    QString text;
    int gapBeforeMs = 5;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// Lets Key travel in the QList<Key> column of the test data. The macro has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Key)

namespace {

// A clock the test moves by hand (microseconds).
qint64 g_nowUs = 0;

// Counts the end keys that travel past the scan box to the window (not consumed).
class EndKeyCounter : public QObject
{
public:
    // Set back to 0 in setUp, because the counter lives as long as the test object and not just
    // for one window.
    int count = 0;

protected:
    // Qt hands a key press that the focused widget ignores on to its parent, so a press seen here
    // was not consumed. Returning false leaves the event to the window, so that counting changes
    // nothing.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) ++count;
        }
        return false;
    }
};

// Turns a string into strokes with the same gap before each one, the first included.
QList<Key> typed(const QString &chars, int gapMs = 5)
{
    QList<Key> keys;
    for (const QChar c : chars) {
        // Qt's key codes for letters are those of the capitals, so "a" becomes Key_A while its
        // text stays "a". A digit is counted up from Key_0: "7" gives Key_0 + 7, which is Key_7.
        const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue())
                            : c == u' ' ? Qt::Key_Space
                                        : Qt::Key(c.toUpper().unicode());
        keys.push_back({key, QString(c), gapMs});
    }
    return keys;
}

} // namespace

class TestScanField : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // The layout makes the window the parent of both fields, so deleting the window in tearDown
    // frees them too.
    QWidget *m_window = nullptr;
    TilloraBarcodeScanField *m_field = nullptr;
    QLineEdit *m_other = nullptr;
    EndKeyCounter m_passed;

    // Sends one whole stroke in the order Qt uses for a real key: shortcut override, press,
    // release.
    void send(const Key &k)
    {
        // The clock must move before the press is sent, since the gap is judged when the press
        // arrives. A gap of 450 ms adds 450,000 us.
        g_nowUs += qint64(k.gapBeforeMs) * 1000;
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QKeyEvent pressEvent(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QKeyEvent releaseEvent(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QKeyEvent overrideEvent(QEvent::ShortcutOverride, k.key, k.modifiers, k.text);
        QApplication::sendEvent(target, &overrideEvent);
        QApplication::sendEvent(target, &pressEvent);
        QApplication::sendEvent(target, &releaseEvent);
    }

    void sendAll(const QList<Key> &keys)
    {
        for (const Key &k : keys)
            send(k);
    }

    void focusField()
    {
        m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(m_field->lineEdit()->hasFocus());
    }

private Q_SLOTS:
    void initTestCase() {}

protected:
    void setUp() override
    {
        // With this clock the gap between two keys depends on `gapBeforeMs` alone and not on how
        // fast the machine runs the test.
        TilloraKeyboardWedge::setClockForTests([] { return g_nowUs; });
        g_nowUs = 1'000'000;
        m_passed.count = 0;
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        TilloraBarcodeScanField::Options options;
        options.hint = QStringLiteral("Scan barcode");
        options.focusable = true;
        options.focusOnTap = true;
        options.captureScans = true;
        m_field = new TilloraBarcodeScanField(options);
        m_other = new QLineEdit;
        m_other->setObjectName(QStringLiteral("other"));
        layout->addWidget(m_field);
        layout->addWidget(m_other);
        // The filter sits on the window and not on the field, so it sees only those presses that
        // travelled up.
        m_window->installEventFilter(&m_passed);
        m_window->show();
        // A line edit gets the keyboard focus only in an active window, so this wait has to come
        // before focusField().
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        focusField();
    }
    void tearDown() override
    {
        delete m_window;
        m_window = nullptr;
    }

private Q_SLOTS:
    // Bursts ended by an end key: what reaches the controller and whether the key is consumed.
    void endKeys_data()
    {
        // `expected` is the text left in the field, empty for a burst that is no scan; `consumed`
        // tells whether the end key must stop before the window.
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("consumed");

        QTest::newRow("13 digits + Enter")
            << (typed("5901234123457") << Key{Qt::Key_Return, "\r"}) << "5901234123457" << true;
        QTest::newRow("keypad Enter")
            << (typed("40170725") << Key{Qt::Key_Enter, "\r"}) << "40170725" << true;
        // Three characters make no scan, so Enter passes on and the window's counter must show 1.
        QTest::newRow("three letters: too short")
            << (typed("abc") << Key{Qt::Key_Return, "\r"}) << "" << false;
        // Nine keys are typed and eight collected; the space neither counts nor breaks the burst.
        QTest::newRow("space is not collected")
            << (typed("1234 5678") << Key{Qt::Key_Return, "\r"}) << "12345678" << true;
        // The 1 comes 500 ms after the 7, longer than the 450 ms allowed, so the 7 is dropped and
        // 1234 remains.
        QTest::newRow("slow first digit is dropped")
            << QList<Key>{{Qt::Key_7, "7"}, {Qt::Key_1, "1", 500}, {Qt::Key_2, "2"},
                          {Qt::Key_3, "3"}, {Qt::Key_4, "4"},      {Qt::Key_Return, "\r"}}
            << "1234" << true;
        QTest::newRow("gap of exactly 450 ms keeps the burst")
            << (QList<Key>{{Qt::Key_9, "9"}, {Qt::Key_8, "8", 450}} << typed("76")
                                                                    << Key{Qt::Key_Return, "\r"})
            << "9876" << true;
        // One millisecond over the limit drops the 9. The burst then starts at the 8, and 765
        // brings it to four characters, enough for a scan.
        QTest::newRow("gap of 451 ms starts again")
            << (QList<Key>{{Qt::Key_9, "9"}, {Qt::Key_8, "8", 451}} << typed("765")
                                                                    << Key{Qt::Key_Return, "\r"})
            << "8765" << true;
        // The Shift press has no text of its own, so it must not end the burst or add to it. This
        // row also covers Tab as an end key.
        QTest::newRow("shift presses between characters")
            << (QList<Key>{{Qt::Key_A, "A", 5, Qt::ShiftModifier},
                           {Qt::Key_Shift, "", 5, Qt::ShiftModifier},
                           {Qt::Key_B, "B", 5, Qt::ShiftModifier}}
                << typed("12") << Key{Qt::Key_Tab, "\t"})
            << "AB12" << true;
        // The X arrives with an empty text, so its character has to come from the key code.
        QTest::newRow("letter key without text uses its label")
            << (QList<Key>{{Qt::Key_X, ""}} << typed("123") << Key{Qt::Key_Return, "\r"}) << "X123"
            << true;
    }

    void endKeys()
    {
        QFETCH(QList<Key>, keys);
        QFETCH(QString, expected);
        QFETCH(bool, consumed);
        QSignalSpy scans(m_field, &TilloraBarcodeScanField::scanned);
        sendAll(keys);
        QCOMPARE(m_field->text(), expected);
        // A scan is signalled once; a burst that was too short is not signalled at all.
        QCOMPARE(scans.size(), expected.isEmpty() ? 0 : 1);
        QCOMPARE(m_passed.count, consumed ? 0 : 1);
        if (!expected.isEmpty())
            QCOMPARE(m_field->lineEdit()->cursorPosition(), int(expected.size()));
        // The end key empties the buffer whether or not the burst was a scan, so leftovers cannot
        // join the next code.
        QVERIFY(m_field->wedge()->buffer().isEmpty());
    }

    // No end key is sent and the test clock stands still after the last digit, so the scan can
    // only come from the real time that passes. Right after typing the field must still be empty.
    void quietSpellEndsTheScan()
    {
        sendAll(typed("12345678"));
        QCOMPARE(m_field->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(m_field->text(), QStringLiteral("12345678"), 2000);
    }

    void quietSpellDropsShortBursts()
    {
        sendAll(typed("12"));
        // A fixed wait, since the test looks for something that must not happen: it lasts 150 ms
        // longer than the key gap, so the quiet spell is surely over.
        QTest::qWait(TilloraBarcodeScanField::kKeyGapMs + 150);
        QCOMPARE(m_field->text(), QString());
        QVERIFY(m_field->wedge()->buffer().isEmpty());
    }

    void clearKeysClearAndAreConsumed_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("Delete") << int(Qt::Key_Delete);
    }

    void clearKeysClearAndAreConsumed()
    {
        QFETCH(int, key);
        // Inside a dialog, so Escape would close it if it got through.
        auto *dialog = new QDialog(m_window);
        // The dialog gets a scan field of its own, as the one in the window loses the focus when
        // the dialog becomes active.
        auto *layout = new QVBoxLayout(dialog);
        TilloraBarcodeScanField::Options options;
        options.focusable = options.focusOnTap = options.captureScans = true;
        auto *field = new TilloraBarcodeScanField(options);
        layout->addWidget(field);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        field->lineEdit()->setFocus();
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        field->setText(QStringLiteral("OLD-1"));
        sendAll(typed("1234"));
        // Shows that there is a burst to clear; without it the empty buffer checked below would
        // prove nothing.
        QCOMPARE(field->wedge()->buffer(), QStringLiteral("1234"));
        send({Qt::Key(key), key == Qt::Key_Escape ? "\x1b" : ""});
        QVERIFY(field->wedge()->buffer().isEmpty());
        QVERIFY(dialog->isVisible());
        QCOMPARE(field->text(), QStringLiteral("OLD-1")); // the key had no other effect
        // Had the 1234 survived the clear key, this Enter would turn it into a scan and replace
        // OLD-1.
        send({Qt::Key_Return, "\r"});
        QCOMPARE(field->text(), QStringLiteral("OLD-1"));
        delete dialog;
    }

    // The release carries the text "3", yet only presses may add to the buffer, so it stays at 12.
    void keyUpLeavesTheBufferAlone()
    {
        sendAll(typed("12"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        QCOMPARE(m_field->wedge()->buffer(), QStringLiteral("12"));
    }

    void focusLossDropsTheBurst()
    {
        sendAll(typed("1234"));
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
        send({Qt::Key_5, "5"});
        QVERIFY(m_field->wedge()->buffer().isEmpty());
        QCOMPARE(m_other->text(), QStringLiteral("5")); // typing elsewhere is untouched
        // Waits past the quiet spell, so that a burst merely held back would have shown up in the
        // field by now.
        QTest::qWait(TilloraBarcodeScanField::kKeyGapMs + 150);
        QCOMPARE(m_field->text(), QString());
    }

    // With capture off the digits go to the read-only line edit, which does not take them, and
    // Enter travels on to the window.
    void captureOffPassesEverything()
    {
        m_field->setCaptureScans(false);
        m_field->setText(QStringLiteral("KEEP"));
        sendAll(typed("12345678") << Key{Qt::Key_Return, "\r"});
        QCOMPARE(m_field->text(), QStringLiteral("KEEP")); // the box is read-only
        QCOMPARE(m_passed.count, 1);
    }

    void notFocusableNeverCaptures()
    {
        TilloraBarcodeScanField::Options options;
        options.captureScans = true; // but not focusable
        // The window is the parent, so this second field is freed in tearDown as well.
        auto *field = new TilloraBarcodeScanField(options, m_window);
        m_window->layout()->addWidget(field);
        field->show();
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        QVERIFY(!field->lineEdit()->hasFocus());
        QCOMPARE(field->lineEdit()->focusPolicy(), Qt::NoFocus);
        // Even focused by code, a box that may not take focus never captures.
        field->lineEdit()->setFocus();
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        sendAll(typed("12345678") << Key{Qt::Key_Return, "\r"});
        QCOMPARE(field->text(), QString());
        QVERIFY(field->wedge()->buffer().isEmpty());
    }

    void scanReplacesEarlierText()
    {
        m_field->setText(QStringLiteral("111111"));
        sendAll(typed("2222") << Key{Qt::Key_Return, "\r"});
        QCOMPARE(m_field->text(), QStringLiteral("2222"));
    }

    void shortcutsPassThrough()
    {
        m_field->setText(QStringLiteral("COPYME"));
        m_field->lineEdit()->selectAll();
        // Ctrl+C carries the control character 0x03 as its text. It must stay out of the buffer
        // and still reach the line edit, which copies the selection.
        send({Qt::Key_C, "\x03", 5, Qt::ControlModifier});
        QVERIFY(m_field->wedge()->buffer().isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("COPYME"));
    }

    void wedgeTakesItsOwnFigures()
    {
        // Another screen's figures: 6 characters at least, digits only, 100 ms gap.
        TilloraKeyboardWedge::Settings settings;
        settings.keyGapMs = 100;
        settings.minUnit = u'0';
        settings.maxUnit = u'9';
        settings.minLength = 6;
        // This wedge watches the whole window, so it also takes keys meant for the plain line
        // edit. Being a local, it is gone before tearDown deletes its parent.
        TilloraKeyboardWedge wedge(m_window, settings);
        QSignalSpy scans(&wedge, &TilloraKeyboardWedge::scanned);
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
        sendAll(typed("12345") << Key{Qt::Key_Return, "\r"});
        QCOMPARE(scans.size(), 0);
        QCOMPARE(m_other->text(), QString()); // digits were taken by the wedge
        // The "a" lies outside 0 to 9 and goes through to the line edit, but it does not end the
        // burst: 12 and 3456 join to the six digits needed.
        sendAll(typed("12a3456") << Key{Qt::Key_Return, "\r"});
        QCOMPARE(scans.size(), 1);
        QCOMPARE(scans.first().first().toString(), QStringLiteral("123456"));
        QCOMPARE(m_other->text(), QStringLiteral("a"));
    }

    // A page's settings: the keys reach the focused control as typing, only the end key of a
    // code is taken; a text field with the focus turns the wedge off; its own end key; dialogs
    // over the window count with `includeDialogs`.
    void wedgeLetsKeysThroughOnAPage()
    {
        TilloraKeyboardWedge::Settings settings;
        settings.keyGapMs = 120;
        settings.consumeKeys = false;
        settings.ignoreTextInputs = true;
        settings.includeDialogs = true;
        settings.endKeys = {Qt::Key_F9};
        // Turns off the scan field's own capture, so that only the wedge made below collects keys.
        m_field->setCaptureScans(false);
        // A local child of the window: it is destroyed at the end of the test and leaves its
        // parent then, so tearDown does not delete it again.
        QPushButton button(QStringLiteral("page"), m_window);
        button.show();
        TilloraKeyboardWedge wedge(m_window, settings);
        QSignalSpy scans(&wedge, &TilloraKeyboardWedge::scanned);
        button.setFocus();
        QTRY_VERIFY(button.hasFocus());
        sendAll(typed("4006381") << Key{Qt::Key_Return, "\r"});
        QCOMPARE(scans.size(), 0); // Return is no end key here
        QCOMPARE(wedge.buffer(), QStringLiteral("4006381"));
        // Return left the seven digits in the buffer. Without this call the next code would be
        // added to them and come out as 40063814006381.
        wedge.clear();
        sendAll(typed("4006381") << Key{Qt::Key_F9, QString()});
        QCOMPARE(scans.size(), 1);
        QCOMPARE(scans.last().first().toString(), QStringLiteral("4006381"));

        // Typing into a field is typing: it keeps every character, nothing is scanned.
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
        sendAll(typed("1234") << Key{Qt::Key_F9, QString()});
        QCOMPARE(m_other->text(), QStringLiteral("1234"));
        // Still the one scan from the button, so F9 after 1234 in the text field ended nothing.
        QCOMPARE(scans.size(), 1);

        // A dialog over the window: its keys count.
        QDialog dialog(m_window);
        // A button and not a text field, because `ignoreTextInputs` would switch the wedge off
        // again.
        auto *ok = new QPushButton(QStringLiteral("ok"), &dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ok->setFocus();
        QTRY_VERIFY(ok->hasFocus());
        sendAll(typed("ABCD") << Key{Qt::Key_F9, QString()});
        QCOMPARE(scans.size(), 2);
        QCOMPARE(scans.last().first().toString(), QStringLiteral("ABCD"));
    }
};

MIRVANTO_TEST_MAIN(TestScanField)
#include "tst_scan_field.moc"
