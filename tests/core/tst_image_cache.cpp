/*
 * Loads generated PNG pictures through the shared ImageCache from a fake HTTP server and checks
 * size, colour, sharing, failure and reset. The server runs for the whole case, while setUp points
 * ApiClient at it and clears routes and logged requests. Each test registers its routes first,
 * then starts loads, which come back as coroutine tasks, and only then waits for them. That order
 * lets several callers be pending on one address at once.
 */
#include "core/network/image_cache.h"

#include "core/network/api_client.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImage>

using namespace mirvanto;

namespace {

// PNG is lossless, so a pixel read back after decoding can be compared with the fill colour
// exactly. The buffer writes straight into the byte array that is returned.
QByteArray pngOf(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0xFF2563EB));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestImageCache : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    test::FakeServer m_server;

    QUrl urlOf(const QString &path) const { return QUrl(m_server.url() + path); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        ApiClient::setServerAddress(m_server.url());
        // Routes and the log must not leak from one data row to the next: decodesAndKeeps counts
        // exactly one request for the same path in every row.
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void cleanupTestCase() { m_server.stop(); }

    // Decoding runs off the GUI thread and is awaited; the picture is scaled down to cover the
    // decode size, never up, and kept for the next caller.
    void decodesAndKeeps_data()
    {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("decode");
        QTest::addColumn<QSize>("expected");
        // To cover 40x40 the larger factor wins: 40/100 = 0.4 for the height against 40/200 = 0.2
        // for the width, which gives 80x40.
        QTest::newRow("scaled to cover") << QSize(200, 100) << QSize(40, 40) << QSize(80, 40);
        // Covering would need a factor of 40/10 = 4, so the picture keeps its own 20x10.
        QTest::newRow("never scaled up") << QSize(20, 10) << QSize(40, 40) << QSize(20, 10);
        QTest::newRow("full size") << QSize(64, 48) << QSize() << QSize(64, 48);
    }

    void decodesAndKeeps()
    {
        QFETCH(QSize, natural);
        QFETCH(QSize, decode);
        QFETCH(QSize, expected);
        m_server.on("GET", "/media/p.png",
                    test::FakeReply::bytes(200, pngOf(natural), "image/png"));

        // Both loads start before either is awaited, so the request count below tests sharing of a
        // running download and not only the kept picture.
        auto first = ImageCache::instance().load(urlOf("/media/p.png"), decode);
        auto second = ImageCache::instance().load(urlOf("/media/p.png"), decode);
        const QImage a = test::waitForTask(std::move(first));
        const QImage b = test::waitForTask(std::move(second));
        QCOMPARE(a.size(), expected);
        QCOMPARE(b.size(), expected);
        QCOMPARE(a.pixelColor(0, 0), QColor(0xFF2563EB));
        // One download served both callers; the third is answered from memory.
        const QImage again =
            test::waitForTask(ImageCache::instance().load(urlOf("/media/p.png"), decode));
        QCOMPARE(again.size(), expected);
        QCOMPARE(m_server.requestsTo("GET", "/media/p.png").size(), 1);
    }

    void failuresGiveNullAndAreNotKept_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Status 200 and an image type are sent with this body, so only the decoding can turn it
        // down. The next row is the reverse: a valid PNG that must be refused for its status.
        QTest::newRow("not a picture") << 200 << QByteArray("<html>nope</html>");
        QTest::newRow("server error") << 500 << pngOf(QSize(8, 8));
    }

    void failuresGiveNullAndAreNotKept()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "/media/bad.png", test::FakeReply::bytes(status, body, "image/png"));
        const QImage image =
            test::waitForTask(ImageCache::instance().load(urlOf("/media/bad.png"), QSize(8, 8)));
        QVERIFY(image.isNull());
        QVERIFY(ImageCache::instance().cached(urlOf("/media/bad.png"), QSize(8, 8)).isNull());
    }

    // Many pictures finishing at once, each awaited by two callers: every caller gets its own
    // picture, and none is resumed after it has gone.
    void manyDownloadsFinishingTogether()
    {
        constexpr int kCount = 24;
        for (int i = 0; i < kCount; ++i) {
            // Widths run from 10 to 33, one per picture, so a width alone tells which picture a
            // caller received.
            m_server.on("GET", QString("/media/%1.png").arg(i),
                        test::FakeReply::bytes(200, pngOf(QSize(10 + i, 10)), "image/png"));
        }
        std::vector<QCoro::Task<QImage>> tasks;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < kCount; ++i)
                tasks.push_back(
                    ImageCache::instance().load(urlOf(QString("/media/%1.png").arg(i))));
        }
        // The second round repeats the addresses in the same order, so task 30 belongs to picture
        // 30 % 24 = 6 and must be 16 wide.
        for (int n = 0; n < int(tasks.size()); ++n)
            QCOMPARE(test::waitForTask(std::move(tasks[n])).width(), 10 + n % kCount);
    }

    // A reset answers the callers still waiting instead of leaving them hanging.
    void resetAnswersWaiters()
    {
        m_server.on("GET", "/media/slow.png",
                    test::FakeReply::bytes(200, pngOf(QSize(8, 8)), "image/png").delayed(500));
        auto waiting = ImageCache::instance().load(urlOf("/media/slow.png"));
        // Lets the event loop run so the request gets under way, yet stays far below the 500 ms
        // delay, so the load is still waiting when the reset comes.
        QTest::qWait(50);
        ImageCache::resetForTests();
        QVERIFY(test::waitForTask(std::move(waiting)).isNull());
    }
};

MIRVANTO_TEST_MAIN(TestImageCache)
#include "tst_image_cache.moc"
