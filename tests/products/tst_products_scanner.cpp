#include "core/network/api_client.h"
#include "features/admin/products/products_page.h"
#include "features/admin/products/products_scan_buffer.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_text_field.h"
#include "support/fake_server.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeRequest;
using mirvanto::test::FakeServer;

// The barcode-scanner search: a fast burst of printable characters with no text field
// focused becomes the products search; typing, short bursts and slow keys do not. The burst
// test (used while the editor is open) and the repair of characters a scanner typed into a
// focused field.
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
    // buffer's clock.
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

    std::unique_ptr<AdminProductsPage> openPage()
    {
        auto page = std::make_unique<AdminProductsPage>();
        page->resize(1300, 800);
        page->setFocusPolicy(Qt::StrongFocus);
        page->show();
        page->scanBuffer()->setClock([this] { return m_nowUs; });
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
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRequests();
    }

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
        ProductsScanBuffer buffer;
        qint64 now = 0;
        buffer.setClock([&now] { return now; });
        for (int i = 0; i < length; ++i) {
            now = length > 1 ? qint64(spanMs) * 1000 * i / (length - 1) : 0;
            buffer.append(QChar(u'0' + i % 10));
        }
        QCOMPARE(buffer.looksLikeScan(false), scan);
        QCOMPARE(buffer.looksLikeScan(true), burst);
        QCOMPARE(buffer.take().size(), length);
        QVERIFY(!buffer.isCollecting());
    }

    void slowKeysStartNewBursts()
    {
        ProductsScanBuffer buffer;
        qint64 now = 0;
        buffer.setClock([&now] { return now; });
        for (const QChar c : QStringLiteral("abcd")) {
            now += 150'000;
            buffer.append(c);
        }
        QCOMPARE(buffer.buffer(), QStringLiteral("d"));
        QVERIFY(!ProductsScanBuffer::looksLikeBarcode(QStringLiteral("12 34")));
        QVERIFY(ProductsScanBuffer::looksLikeBarcode(QStringLiteral(" 1234 ")));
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

        ProductsScanBuffer buffer;
        for (const QChar c : QStringLiteral("4006381333931")) {
            buffer.appendCapturingSpill(c);
            QTest::keyClick(field, c.toLatin1());
        }
        QVERIFY(buffer.looksLikeScan(true));
        QCOMPARE(buffer.spillTarget(), field);
        const QString spilled = multiLine ? text->toPlainText() : line->text();
        QCOMPARE(spilled, QStringLiteral("T4006381333931ea"));
        buffer.restoreSpill();
        QCOMPARE(multiLine ? text->toPlainText() : line->text(), QStringLiteral("Tea"));
        QCOMPARE(multiLine ? text->textCursor().position() : line->cursorPosition(), 1);
        QVERIFY(!buffer.spillTarget());
        // A field that is excluded (the editor's own barcode) is never remembered.
        buffer.captureSpillTarget(field);
        QVERIFY(!buffer.spillTarget());
    }

    void keyEventCharacters()
    {
        QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
        QCOMPARE(ProductsScanBuffer::eventCharacter(&digit), std::optional<QChar>(u'5'));
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QVERIFY(!ProductsScanBuffer::eventCharacter(&space));
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(!ProductsScanBuffer::eventCharacter(&shift));
        QKeyEvent label(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCOMPARE(ProductsScanBuffer::eventCharacter(&label), std::optional<QChar>(u'A'));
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

    // While the editor is open every key goes to its handler, and an accepted burst to its
    // barcode, judged with the burst test.
    void theEditorTakesTheKeys()
    {
        auto page = openPage();
        int keys = 0;
        QString barcode;
        page->setEditorOpen(true);
        page->setEditorKeyHandler([&keys, &page](QKeyEvent *event) {
            ++keys;
            if (const auto c = ProductsScanBuffer::eventCharacter(event))
                page->scanBuffer()->appendCapturingSpill(*c);
            return false;
        });
        page->setEditorBarcodeHandler([&barcode](const QString &code) { barcode = code; });
        type(page.get(), "12345", 100); // 100 ms a gap: too slow for the burst test
        QTest::qWait(250);
        QVERIFY(barcode.isEmpty());
        type(page.get(), "98765432", 20);
        QTRY_COMPARE(barcode, QStringLiteral("98765432"));
        QCOMPARE(keys, 13);
        QCOMPARE(searches(), QStringList());
    }
};

MIRVANTO_TEST_MAIN(TestProductsScanner)
#include "tst_products_scanner.moc"
