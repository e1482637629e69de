#include "core/network/api_client.h"
#include "features/admin/products/admin_products_page.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeRequest;
using mirvanto::test::FakeServer;

// The barcode-scanner search: a fast burst of printable characters with no text field
// focused becomes the products search; typing, short bursts and slow keys do not. The burst
// test (used while the editor is open) and the repair of characters a scanner typed into a
// focused field. The page's scanner is the kit's keyboard wedge with the page's settings.
class TestProductsScanner : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    qint64 m_nowUs = 0;

    // Product-list requests with a search, in order.
    QStringList searches() const
    {
        QStringList out;
        for (const FakeRequest &r : m_server.requestsTo("GET", "products/products/"))
            out << r.queryValue("search");
        return out;
    }

    // Types `text` as key presses to the focus widget (or the window), `gapMs` apart on the
    // wedge's clock.
    void type(QWidget *window, const QString &text, int gapMs)
    {
        for (const QChar c : text) {
            m_nowUs += qint64(gapMs) * 1000;
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QTest::keyClick(target, c.toLatin1());
        }
    }

    // One key press as the page's key handler sees it; whether the page consumed it.
    static bool press(AdminProductsPage *page, Qt::Key key, const QString &text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        return page->handleBarcodeKey(&event);
    }

    std::unique_ptr<AdminProductsPage> openPage(int width = 1300)
    {
        auto page = std::make_unique<AdminProductsPage>();
        page->resize(width, 800);
        page->setFocusPolicy(Qt::StrongFocus);
        page->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(page.get())); }();
        // The first load.
        [&] {
            QTRY_VERIFY(!page->isLoading() &&
                        m_server.requestsTo("GET", "products/products/").size() == 1);
        }();
        page->setFocus();
        m_server.clearRequests();
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, QJsonObject{{"count", 0}, {"results", QJsonArray()}}));
        m_server.on("GET", "products/categories/", FakeReply::json(200, QJsonArray()));
    }

protected:
    void setUp() override
    {
        TilloraKeyboardWedge::setClockForTests([this] { return m_nowUs; });
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRequests();
    }

    void tearDown() override { TilloraKeyboardWedge::setClockForTests({}); }

private Q_SLOTS:
    void burstTest_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("spanMs"); // first to last character
        QTest::addColumn<bool>("scan");  // without the burst test
        QTest::addColumn<bool>("burst"); // with it
        QTest::newRow("8 in 300 ms") << 8 << 300 << true << true;
        QTest::newRow("8 over 450 ms") << 8 << 450 << true << false;
        QTest::newRow("4 over 200 ms") << 4 << 200 << true << false;
        QTest::newRow("5 over 240 ms") << 5 << 240 << true << false;
        QTest::newRow("5 over 200 ms") << 5 << 200 << true << true;
        QTest::newRow("13 at once") << 13 << 0 << true << true;
        QTest::newRow("3 characters") << 3 << 20 << false << false;
    }
    void burstTest()
    {
        QFETCH(int, length);
        QFETCH(int, spanMs);
        QFETCH(bool, scan);
        QFETCH(bool, burst);
        QWidget window;
        TilloraKeyboardWedge page(&window, AdminProductsPage::scanSettings(false, nullptr));
        TilloraKeyboardWedge editor(&window, AdminProductsPage::scanSettings(true, nullptr));
        for (int i = 0; i < length; ++i) {
            m_nowUs = length > 1 ? qint64(spanMs) * 1000 * i / (length - 1) : 0;
            page.append(QChar(u'0' + i % 10));
            editor.append(QChar(u'0' + i % 10));
        }
        QCOMPARE(page.holdsCode(), scan);
        QCOMPARE(editor.holdsCode(), burst);
        QCOMPARE(page.take().size(), length);
        QVERIFY(!page.isCollecting());
    }

    void slowKeysStartNewBursts()
    {
        QWidget window;
        TilloraKeyboardWedge wedge(&window, AdminProductsPage::scanSettings(false, nullptr));
        for (const QChar c : QStringLiteral("abcd")) {
            m_nowUs += 150'000;
            wedge.append(c);
        }
        QCOMPARE(wedge.buffer(), QStringLiteral("d"));
        QVERIFY(!wedge.isCode(QStringLiteral("12 34")));
        QVERIFY(wedge.isCode(QStringLiteral(" 1234 ")));
    }

    // Characters a scanner typed into the focused field are taken back out, cursor included.
    void spilledCharactersAreRepaired_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::newRow("line edit") << false;
        QTest::newRow("text edit") << true;
    }
    void spilledCharactersAreRepaired()
    {
        QFETCH(bool, multiLine);
        QWidget window;
        auto *line = new QLineEdit("Tea", &window);
        auto *text = new QPlainTextEdit("Tea", &window);
        QWidget *field = multiLine ? static_cast<QWidget *>(text) : line;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        line->setCursorPosition(1);
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(1);
        text->setTextCursor(cursor);

        // The editor's settings: the wedge watches the window's keys, lets them through and
        // takes the code's characters back out of the field when the burst ends in Enter.
        TilloraKeyboardWedge wedge(&window, AdminProductsPage::scanSettings(true, nullptr));
        QSignalSpy scans(&wedge, &TilloraKeyboardWedge::scanned);
        for (const QChar c : QStringLiteral("4006381333931")) {
            m_nowUs += 10'000;
            QTest::keyClick(field, c.toLatin1());
        }
        QVERIFY(wedge.holdsCode());
        QCOMPARE(wedge.spillTarget(), field);
        const QString spilled = multiLine ? text->toPlainText() : line->text();
        QCOMPARE(spilled, QStringLiteral("T4006381333931ea"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(scans.size(), 1);
        QCOMPARE(scans.first().first().toString(), QStringLiteral("4006381333931"));
        QCOMPARE(multiLine ? text->toPlainText() : line->text(), QStringLiteral("Tea"));
        QCOMPARE(multiLine ? text->textCursor().position() : line->cursorPosition(), 1);
        QVERIFY(!wedge.spillTarget());
        // A field that is excluded (the editor's own barcode) is never remembered.
        wedge.setSettings(AdminProductsPage::scanSettings(true, &window));
        wedge.captureSpillTarget();
        QVERIFY(!wedge.spillTarget());
    }

    void keyEventCharacters()
    {
        QWidget window;
        const TilloraKeyboardWedge wedge(&window, AdminProductsPage::scanSettings(false, nullptr));
        QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
        QCOMPARE(wedge.collectedCharacter(&digit), std::optional<QChar>(u'5'));
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QVERIFY(!wedge.collectedCharacter(&space));
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(!wedge.collectedCharacter(&shift));
        QKeyEvent label(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCOMPARE(wedge.collectedCharacter(&label), std::optional<QChar>(u'A'));
    }

    // ---- On the page ---------------------------------------------------------------------

    void scanWithEnterSearches()
    {
        auto page = openPage();
        type(page.get(), "4006381333931", 10);
        QVERIFY(press(page.get(), Qt::Key_Return, "\r"));
        QTRY_COMPARE(searches(), QStringList{"4006381333931"});
        QCOMPARE(page->scannedSearch().value_or(QString()), QStringLiteral("4006381333931"));
        QCOMPARE(page->searchQuery(), QString());
        QVERIFY(page->hasProductFilters());
        // The same code again reloads page 1 again.
        type(page.get(), "4006381333931", 10);
        QVERIFY(press(page.get(), Qt::Key_Tab));
        QTRY_COMPARE(searches().size(), 2);
        QCOMPARE(m_server.lastRequest().queryValue("page"), QStringLiteral("1"));
    }

    // In the narrow layout the search field stays empty after a scan: the scanned code is
    // shown under it with a "Clear" that brings the whole list back.
    void narrowScanOffersClear_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
    }
    void narrowScanOffersClear()
    {
        QFETCH(int, width);
        auto page = openPage(width);
        auto *row = mirvanto::test::findByName(page.get(), "mobileScannedSearch");
        QVERIFY(row);
        QVERIFY(!row->isVisible());
        type(page.get(), "4006381333931", 10);
        QVERIFY(press(page.get(), Qt::Key_Return, "\r"));
        QTRY_COMPARE(searches(), QStringList{"4006381333931"});
        QTRY_VERIFY(row->isVisible());
        QVERIFY(mirvanto::test::showsText(page.get(), QStringLiteral("Scanned: 4006381333931")));
        mirvanto::test::saveScreenshot(page.get(),
                                       QStringLiteral("products_scanned_search_%1").arg(width));
        auto *clear =
            mirvanto::test::findByName<QAbstractButton>(page.get(), "mobileProductsClearButton");
        QVERIFY(clear && clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QTRY_COMPARE(searches(), (QStringList{"4006381333931", QString()}));
        QVERIFY(!page->scannedSearch());
        QTRY_VERIFY(!row->isVisible());
    }

    void scanWithoutEnterSearchesAfterAPause()
    {
        auto page = openPage();
        type(page.get(), "SKU-1234", 10);
        QCOMPARE(searches(), QStringList());
        QTRY_COMPARE(searches(), QStringList{"SKU-1234"});
    }

    void typingIsNoScan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("escapeMidway");
        QTest::newRow("three characters") << "123" << 10 << false;
        QTest::newRow("keys 200 ms apart") << "123456" << 200 << false;
        QTest::newRow("escape drops the burst") << "123456" << 10 << true;
    }
    void typingIsNoScan()
    {
        QFETCH(QString, text);
        QFETCH(int, gapMs);
        QFETCH(bool, escapeMidway);
        auto page = openPage();
        type(page.get(), text, gapMs);
        if (escapeMidway) QVERIFY(!press(page.get(), Qt::Key_Escape));
        QVERIFY(!press(page.get(), Qt::Key_Return, "\r")); // not consumed
        QTest::qWait(300);
        QCOMPARE(searches(), QStringList());
        QVERIFY(!page->scannedSearch());
    }

    void spacesAndModifiersAreSkipped()
    {
        auto page = openPage();
        type(page.get(), "1234", 10);
        QVERIFY(!press(page.get(), Qt::Key_Space, " "));
        QVERIFY(!press(page.get(), Qt::Key_Shift));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_9, Qt::NoModifier, "9");
        qApp->notify(page.get(), &release);
        type(page.get(), "5678", 10);
        QVERIFY(press(page.get(), Qt::Key_Enter, "\r"));
        QTRY_COMPARE(searches(), QStringList{"12345678"});
    }

    void aFocusedFieldGetsTheKeysAsTyping()
    {
        auto page = openPage();
        auto *field = mirvanto::test::findByName<QLineEdit>(page.get(), "productsSearchFieldEdit");
        QVERIFY(field);
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        type(page.get(), "4006381333931", 10);
        QCOMPARE(field->text(), QStringLiteral("4006381333931"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(searches(), QStringList{"4006381333931"});
        QCOMPARE(page->searchQuery(), QStringLiteral("4006381333931"));
        QVERIFY(!page->scannedSearch());
    }

    // While the editor is open a scan goes to its barcode, judged with the burst test, even
    // with a text field focused; the page's search stays as it was.
    void theEditorTakesTheScans()
    {
        auto page = openPage();
        QString barcode;
        page->setEditorOpen(true);
        page->setEditorBarcodeHandler([&barcode](const QString &code) { barcode = code; });
        type(page.get(), "12345", 100); // 100 ms a gap: too slow for the burst test
        QVERIFY(!press(page.get(), Qt::Key_Return, "\r"));
        QVERIFY(barcode.isEmpty());
        auto *field = new QLineEdit(page.get()); // a field of the editor, say
        field->show();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        type(page.get(), "98765432", 20);
        QTRY_COMPARE(barcode, QStringLiteral("98765432")); // after the quiet spell
        QCOMPARE(field->text(), QString()); // the scanner's characters were taken back out
        QCOMPARE(searches(), QStringList());
        page->setEditorOpen(false);
        page->setFocus();
        QTRY_VERIFY(page->hasFocus());
        type(page.get(), "4006381333931", 10);
        QVERIFY(press(page.get(), Qt::Key_Return, "\r"));
        QTRY_COMPARE(searches(), QStringList{"4006381333931"});
        QCOMPARE(barcode, QStringLiteral("98765432"));
    }
};

MIRVANTO_TEST_MAIN(TestProductsScanner)
#include "tst_products_scanner.moc"
