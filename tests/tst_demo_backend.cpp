#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The demo backend as a user runs it: its own process on a free port.
class TestDemoBackend : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    mirvanto::test::DemoBackendProcess m_backend;
    QString m_url;
    QNetworkAccessManager m_network;

    static std::unique_ptr<QNetworkReply> waitFor(QNetworkReply *sent)
    {
        std::unique_ptr<QNetworkReply> reply(sent);
        QDeadlineTimer deadline(5000);
        while (!reply->isFinished() && !deadline.hasExpired())
            QTest::qWait(1);
        return reply;
    }

    std::unique_ptr<QNetworkReply> get(const QString &path, const QByteArray &acceptEncoding = {})
    {
        QNetworkRequest request(QUrl(m_url + path));
        // Set by hand, the header leaves the reply's body as it came.
        if (!acceptEncoding.isEmpty()) request.setRawHeader("Accept-Encoding", acceptEncoding);
        return waitFor(m_network.get(request));
    }

    // A request with the owner's token to another backend at `url`.
    static QNetworkRequest asOwner(const QString &url, const QByteArray &token)
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
        return request;
    }

    // The owner's access token from the backend whose API is at `api`; empty when the sign-in
    // fails.
    static QByteArray ownerToken(QNetworkAccessManager &network, const QString &api)
    {
        auto login =
            waitFor(network.post(asOwner(api + QStringLiteral("accounts/login/"), {}),
                                 QByteArray(R"({"identity":"owner","password":"demo-owner"})")));
        return QJsonDocument::fromJson(login->readAll())
            .object()
            .value(QStringLiteral("access"))
            .toString()
            .toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_url = m_backend.url();
    }

    void cleanupTestCase()
    {
        m_network.clearConnectionCache(); // idle keep-alive connections would delay its stop
        QVERIFY(m_backend.stop());        // SIGTERM: the backend stops cleanly, exit code 0
    }

    void healthAnswersOk()
    {
        auto reply = get(QStringLiteral("/api/health/"));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("status").toString(),
                 QStringLiteral("ok"));
    }

    // A development stand-in on 127.0.0.1: compressing would only make the client wait.
    void repliesAreNotCompressed_data()
    {
        QTest::addColumn<QByteArray>("accepted");
        QTest::newRow("br") << QByteArray("br");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("what a client sends") << QByteArray("gzip, deflate, br");
    }
    void repliesAreNotCompressed()
    {
        QFETCH(QByteArray, accepted);
        auto reply = get(QStringLiteral("/api/health/"), accepted);
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY2(!reply->hasRawHeader("Content-Encoding"), reply->rawHeader("Content-Encoding"));
        QCOMPARE(reply->readAll(), QByteArray(R"({"status":"ok"})"));
    }

    // A read on a kept-alive connection is answered as soon as the server has it. With Nagle's
    // algorithm on the server's socket, the second half of a reply on a reused connection
    // waited for the client's delayed acknowledgement of the first: about 40 ms every read. A
    // busy machine makes some reads slow, never all of them: the fastest of nine tells.
    void keptAliveReadsAreNotHeldBack()
    {
        get(QStringLiteral("/api/health/")); // the connection is open and kept
        std::vector<qint64> took;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer clock;
            clock.start();
            auto reply = get(QStringLiteral("/api/health/"));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            took.push_back(clock.elapsed());
        }
        std::sort(took.begin(), took.end());
        QVERIFY2(took.front() < 30, qPrintable(QString::number(took.front())));
    }

    // Started to remember its reads, the backend answers a read again as it did, and a write of
    // any kind makes it read its tables afresh: no answer is ever older than the last write.
    void rememberedReadsEndAtAWrite()
    {
        mirvanto::test::DemoBackendProcess remembering;
        QString error;
        QVERIFY2(remembering.start(&error, {QStringLiteral("--remember-reads")}),
                 qPrintable(error));
        const QString api = remembering.url() + QStringLiteral("/api/");
        QNetworkAccessManager network;
        const QByteArray token = ownerToken(network, api);
        QVERIFY(!token.isEmpty());
        const auto customers = [&] {
            auto reply = waitFor(
                network.get(asOwner(api + QStringLiteral("customers/?page_size=1000"), token)));
            return QJsonDocument::fromJson(reply->readAll()).object();
        };
        const QJsonObject before = customers();
        QVERIFY(before.contains(QStringLiteral("count")));
        QCOMPARE(customers(), before);
        auto added = waitFor(network.post(asOwner(api + QStringLiteral("customers/"), token),
                                          QByteArray(R"({"full_name":"Remembered Reads"})")));
        QCOMPARE(added->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        const QJsonObject after = customers();
        QCOMPARE(after.value(QStringLiteral("count")).toInt(),
                 before.value(QStringLiteral("count")).toInt() + 1);
        QCOMPARE(customers(), after);
        network.clearConnectionCache();
        QVERIFY(remembering.stop());
    }

    // The owner's own rate is the one every screen reads next: "latest" answers the newest row
    // of the pair, not the seeded one (either way round).
    void latestRateIsTheNewest()
    {
        const QString api = m_url + QStringLiteral("/api/");
        const QByteArray token = ownerToken(m_network, api);
        QVERIFY(!token.isEmpty());
        const auto latest = [&](const char *query) {
            auto reply = waitFor(m_network.get(asOwner(
                api + QStringLiteral("payments/fxrates/latest/?") + QLatin1String(query), token)));
            return QJsonDocument::fromJson(reply->readAll()).object().value("rate").toDouble();
        };
        QCOMPARE(latest("base=USD&quote=SLSH"), 8500.0);
        auto added = waitFor(m_network.post(
            asOwner(api + QStringLiteral("payments/fxrates/"), token),
            QByteArray(R"({"base_currency":"USD","quote_currency":"SLSH","rate":"9000"})")));
        QCOMPARE(added->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(latest("base=USD&quote=SLSH"), 9000.0);
        QCOMPARE(latest("base=SLSH&quote=USD"), 1.0 / 9000.0);
    }

    // On a dollar business and on a shilling one, a countable bucket counts in its money
    // account's currency, and its code names no other currency than that.
    void bucketsAgreeWithTheirAccounts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("dollar base") << QStringList{};
        QTest::newRow("shilling base") << QStringList{"--base-currency", "KES"};
    }
    void bucketsAgreeWithTheirAccounts()
    {
        QFETCH(QStringList, arguments);
        mirvanto::test::DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error, arguments), qPrintable(error));
        const QString api = backend.url() + QStringLiteral("/api/");
        QNetworkAccessManager network;
        const QByteArray token = ownerToken(network, api);
        QVERIFY(!token.isEmpty());
        const auto rows = [&](const QString &path) {
            auto reply = waitFor(network.get(asOwner(api + path, token)));
            const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
            return doc.isArray() ? doc.array()
                                 : doc.object().value(QStringLiteral("results")).toArray();
        };
        QHash<qint64, QString> accountCurrency;
        for (const QJsonValue &v : rows(QStringLiteral("payments/accounts/?page_size=500")))
            accountCurrency.insert(v.toObject().value("id").toInteger(),
                                   v.toObject().value("currency").toString());
        QVERIFY(!accountCurrency.isEmpty());
        const QStringList codes{"USD", "KES", "SLSH", "SOS", "ETB", "EUR"};
        int checked = 0;
        for (const QJsonValue &v : rows(QStringLiteral("countable-accounts/"))) {
            const QJsonObject bucket = v.toObject();
            const QString name = bucket.value("name").toString();
            const QString kind = bucket.value("currency_kind").toString();
            const QJsonValue account = bucket.value("account");
            if (account.isNull() || account.isUndefined()) continue;
            QVERIFY2(accountCurrency.contains(account.toInteger()), qPrintable(name));
            QCOMPARE(kind, accountCurrency.value(account.toInteger()));
            const QString code = bucket.value("code").toString();
            for (const QString &other : codes)
                QVERIFY2(
                    other == kind || !code.contains(other),
                    qPrintable(name + QStringLiteral(": ") + code + QStringLiteral(" in ") + kind));
            ++checked;
        }
        QVERIFY(checked >= 4);
        network.clearConnectionCache();
        QVERIFY(backend.stop());
    }

    // A shilling business reads its closing checklist's preview report in its own base, as it
    // reads the report itself: no figure or row of it names the dollar.
    void closingPreviewIsInTheBase()
    {
        mirvanto::test::DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error, {"--base-currency", "KES"}), qPrintable(error));
        const QString api = backend.url() + QStringLiteral("/api/");
        QNetworkAccessManager network;
        const QByteArray token = ownerToken(network, api);
        QVERIFY(!token.isEmpty());
        const auto object = [&](const QString &path) {
            auto reply = waitFor(network.get(asOwner(api + path, token)));
            return QJsonDocument::fromJson(reply->readAll()).object();
        };
        const QJsonObject preview = object(QStringLiteral("accounting-periods/1/pre-close/"))
                                        .value(QStringLiteral("preview_report"))
                                        .toObject();
        QVERIFY(!preview.isEmpty());
        QCOMPARE(preview.value("balances").toObject().value("base_currency").toString(),
                 QStringLiteral("KES"));
        const QByteArray text = QJsonDocument(preview).toJson(QJsonDocument::Compact);
        QVERIFY2(!text.contains("\"USD\""), text.constData());
        network.clearConnectionCache();
        QVERIFY(backend.stop());
    }

    // The open session a branch asks for is its own, as "sessions/current/" answers it: the
    // Harbour branch has none until its cashier opens one, whatever the Main branch holds open.
    void openSessionsAreTheBranchs()
    {
        const QString api = m_url + QStringLiteral("/api/");
        const QByteArray token = ownerToken(m_network, api);
        QVERIFY(!token.isEmpty());
        const auto openIds = [&](const QByteArray &branch) {
            QNetworkRequest request = asOwner(api + QStringLiteral("sessions/?status=OPEN"), token);
            if (!branch.isEmpty()) request.setRawHeader("X-Branch-ID", branch);
            auto reply = waitFor(m_network.get(request));
            QList<qint64> ids;
            for (const QJsonValue &v : QJsonDocument::fromJson(reply->readAll()).array())
                ids << v.toObject().value(QStringLiteral("id")).toInteger();
            return ids;
        };
        QCOMPARE(openIds("1"), QList<qint64>{1});
        QCOMPARE(openIds("2"), QList<qint64>{});
        QCOMPARE(openIds({}), QList<qint64>{1});
    }

    // Each invoice says whether it is paid, as the server does: the printed invoice's payment
    // block and the customer's history read it.
    void invoicesSayWhetherTheyArePaid()
    {
        const QString api = m_url + QStringLiteral("/api/");
        const QByteArray token = ownerToken(m_network, api);
        QVERIFY(!token.isEmpty());
        const auto json = [&](const QString &path) {
            auto reply = waitFor(m_network.get(asOwner(api + path, token)));
            return QJsonDocument::fromJson(reply->readAll());
        };
        const auto cents = [](const QJsonValue &v) {
            return qRound64(v.toVariant().toString().toDouble() * 100);
        };
        const QJsonArray rows = json(QStringLiteral("sales/")).object().value("results").toArray();
        QVERIFY(!rows.isEmpty());
        QSet<QString> seen;
        for (const QJsonValue &v : rows) {
            const QJsonObject sale =
                json(QStringLiteral("sales/%1/").arg(v.toObject().value("id").toInteger()))
                    .object();
            const qint64 total = cents(sale.value("grand_total_usd"));
            const qint64 paid = cents(sale.value("amount_paid_usd"));
            const QString expected = total > 0 && paid >= total ? QStringLiteral("PAID")
                                     : paid > 0                 ? QStringLiteral("PARTIAL")
                                                                : QStringLiteral("UNPAID");
            QCOMPARE(sale.value("payment_status").toString(), expected);
            QVERIFY(!v.toObject().value("payment_status").toString().isEmpty());
            seen.insert(expected);
        }
        QVERIFY2(seen.contains(QStringLiteral("PAID")), "no paid invoice among the seeded ones");
    }

    // Killed (SIGKILL) while writes stream in, eight at a time, the backend started again on its
    // database holds every write it answered, each one whole: a customer with all its fields, a
    // sign-in whose token still opens its own session (three tables). Of the writes it had not
    // answered, at most those under way at the kill are there.
    void aKilledBackendKeepsEveryAnsweredWrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList data{QStringLiteral("--data"), dir.filePath(QStringLiteral("demo.db"))};
        mirvanto::test::DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error, data), qPrintable(error));
        QString api = backend.url() + QStringLiteral("/api/");
        QNetworkAccessManager network;
        const QByteArray token = ownerToken(network, api);
        QVERIFY(!token.isEmpty());

        constexpr int kInFlight = 8;
        QSet<QString> sent;
        QSet<QString> answered;
        QList<QByteArray> signIns; // the tokens of answered sign-ins
        int next = 0;
        bool killed = false;
        QObject guard; // goes before the network: no reply reaches the handlers below after
        std::function<void()> send = [&] {
            const int n = next++;
            QNetworkReply *reply = nullptr;
            if (n % 4 == 3) {
                reply = network.post(asOwner(api + QStringLiteral("accounts/login/"), {}),
                                     QByteArray(R"({"identity":"owner","password":"demo-owner"})"));
            } else {
                const QString name = QStringLiteral("Streamed %1").arg(n);
                sent.insert(name);
                reply = network.post(
                    asOwner(api + QStringLiteral("customers/"), token),
                    QJsonDocument(QJsonObject{{"full_name", name}, {"phone", QString::number(n)}})
                        .toJson(QJsonDocument::Compact));
            }
            QObject::connect(reply, &QNetworkReply::finished, &guard, [&, reply, n] {
                reply->deleteLater();
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
                if (killed) return;
                if (status == 201) answered.insert(QStringLiteral("Streamed %1").arg(n));
                if (status == 200 && body.contains(QStringLiteral("access")))
                    signIns << body.value(QStringLiteral("access")).toString().toUtf8();
                // The kill comes as the 60th customer is answered, with the others under way.
                if (answered.size() == 60) {
                    backend.kill();
                    killed = true;
                } else if (reply->error() == QNetworkReply::NoError) {
                    send();
                }
            });
        };
        for (int i = 0; i < kInFlight; ++i)
            send();
        QTRY_VERIFY_WITH_TIMEOUT(killed, 60000);
        const auto answeredAtKill = answered;
        const auto signInsAtKill = signIns;
        QTRY_COMPARE_WITH_TIMEOUT(network.findChildren<QNetworkReply *>().size(), 0, 10000);

        QVERIFY2(backend.start(&error, data), qPrintable(error));
        api = backend.url() + QStringLiteral("/api/");
        auto list =
            waitFor(network.get(asOwner(api + QStringLiteral("customers/?page_size=1000"), token)));
        QCOMPARE(list->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QSet<QString> found;
        for (const QJsonValue &v :
             QJsonDocument::fromJson(list->readAll()).object().value("results").toArray()) {
            const QString name = v.toObject().value("full_name").toString();
            if (!name.startsWith(QStringLiteral("Streamed "))) continue;
            QVERIFY2(!found.contains(name), qPrintable(name + " twice"));
            QVERIFY2(sent.contains(name), qPrintable(name));
            QCOMPARE(v.toObject().value("phone").toString(), name.section(' ', 1));
            found.insert(name);
        }
        for (const QString &name : answeredAtKill)
            QVERIFY2(found.contains(name), qPrintable(name + " was answered, then lost"));
        QVERIFY2(found.size() - answeredAtKill.size() <= kInFlight,
                 qPrintable(QStringLiteral("%1 found, %2 answered")
                                .arg(found.size())
                                .arg(answeredAtKill.size())));
        QVERIFY(!signInsAtKill.isEmpty());
        for (const QByteArray &signedIn : signInsAtKill) {
            auto sessions = waitFor(network.get(
                asOwner(api + QStringLiteral("accounts/security/sessions/"), signedIn)));
            QCOMPARE(sessions->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            const QJsonArray rows =
                QJsonDocument::fromJson(sessions->readAll()).object().value("sessions").toArray();
            QVERIFY(std::any_of(rows.begin(), rows.end(), [](const QJsonValue &row) {
                return row.toObject().value("is_current").toBool();
            }));
        }
        network.clearConnectionCache();
        QVERIFY(backend.stop());
    }

    // A database is read only by the seed it was made from: started with another base currency
    // it is refused, named, with the way to start afresh, and left as it was; --reset seeds it
    // anew.
    void aDatabaseOfAnotherSeedIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList data{QStringLiteral("--data"), dir.filePath(QStringLiteral("demo.db"))};
        const QStringList kes = data + QStringList{QStringLiteral("--base-currency"), "KES"};
        mirvanto::test::DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error, kes), qPrintable(error));
        QNetworkAccessManager network;
        QString api = backend.url() + QStringLiteral("/api/");
        QByteArray token = ownerToken(network, api);
        auto added = waitFor(network.post(asOwner(api + QStringLiteral("customers/"), token),
                                          QByteArray(R"({"full_name":"Kept Customer"})")));
        QCOMPARE(added->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        network.clearConnectionCache();
        QVERIFY(backend.stop());

        QVERIFY(!backend.start(&error, data));
        QVERIFY2(error.contains(QStringLiteral("another seed")) &&
                     error.contains(QStringLiteral("seeded in KES")) &&
                     error.contains(QStringLiteral("--reset")),
                 qPrintable(error));

        const auto customers = [&] {
            api = backend.url() + QStringLiteral("/api/");
            token = ownerToken(network, api);
            auto reply = waitFor(network.get(
                asOwner(api + QStringLiteral("customers/?search=Kept%20Customer"), token)));
            return QJsonDocument::fromJson(reply->readAll()).object().value("count").toInt();
        };
        QVERIFY2(backend.start(&error, kes), qPrintable(error));
        QCOMPARE(customers(), 1);
        network.clearConnectionCache();
        QVERIFY(backend.stop());
        QVERIFY2(backend.start(&error, data + QStringList{QStringLiteral("--reset")}),
                 qPrintable(error));
        QCOMPARE(customers(), 0);
        network.clearConnectionCache();
        QVERIFY(backend.stop());
    }

    // A picture uploaded to a backend on its database is served again after a restart, as the
    // product naming it is.
    void anUploadedPictureOutlivesARestart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList data{QStringLiteral("--data"), dir.filePath(QStringLiteral("demo.db"))};
        mirvanto::test::DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.start(&error, data), qPrintable(error));
        QNetworkAccessManager network;
        const QByteArray token = ownerToken(network, backend.url() + QStringLiteral("/api/"));
        const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p');
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral(R"(form-data; name="image"; filename="shelf.png")"));
        part.setBody(picture);
        form->append(part);
        QNetworkRequest upload(
            QUrl(backend.url() + QStringLiteral("/api/products/products/1/image/")));
        upload.setRawHeader("Authorization", "Bearer " + token);
        auto uploaded = waitFor(network.post(upload, form));
        form->setParent(uploaded.get());
        QCOMPARE(uploaded->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QString path =
            QJsonDocument::fromJson(uploaded->readAll()).object().value("image_url").toString();
        QVERIFY(path.startsWith(QStringLiteral("/media/products/")));
        network.clearConnectionCache();
        QVERIFY(backend.stop());

        QVERIFY2(backend.start(&error, data), qPrintable(error));
        auto served = waitFor(network.get(QNetworkRequest(QUrl(backend.url() + path))));
        QCOMPARE(served->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(served->readAll(), picture);
        network.clearConnectionCache();
        QVERIFY(backend.stop());
    }

    void unknownPathIsJsonNotFound()
    {
        auto reply = get(QStringLiteral("/api/no-such-thing/"));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("detail").toString(),
                 QStringLiteral("Not found."));
    }
};

MIRVANTO_TEST_MAIN(TestDemoBackend)
#include "tst_demo_backend.moc"
