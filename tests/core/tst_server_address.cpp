/*
 * Checks how a server address is picked, cleaned up and allowed. The first table covers the
 * precedence of the four sources in resolve, the second what normalize rewrites or refuses, the
 * third when refusal turns an address down for using plain http. Each part is a data function
 * paired with the test of the same name, and none of them needs a network.
 */
#include "core/network/server_address.h"
#include "support/test_main.h"

using namespace mirvanto;

class TestServerAddress : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("source");
        const QString cli = "https://cli.example.com", env = "https://env.example.com",
                      chosen = "https://chosen.example.com";
        QTest::newRow("command line first")
            << cli << env << chosen << cli << int(ServerAddress::Source::CommandLine);
        QTest::newRow("then the environment")
            << "" << env << chosen << env << int(ServerAddress::Source::Environment);
        QTest::newRow("then the user's choice")
            << ""
            << "" << chosen << chosen << int(ServerAddress::Source::Chosen);
        QTest::newRow("the build's last")
            << ""
            << ""
            << ""
            << "http://127.0.0.1:8765" << int(ServerAddress::Source::Build);
        // These strings hold spaces, so they are not empty and reach resolve as given values. The
        // row therefore checks that resolve itself passes over blanks, not the helper in the test.
        QTest::newRow("blank counts as not given")
            << "  "
            << " " << chosen << chosen << int(ServerAddress::Source::Chosen);
    }
    void order()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, environment);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QFETCH(int, source);
        // An empty column stands for a source that was not given at all and becomes nullopt.
        const auto given = [](const QString &s) {
            return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
        };
        const auto choice = ServerAddress::resolve(given(commandLine), given(environment),
                                                   given(chosen), "http://127.0.0.1:8765");
        QCOMPARE(choice.address, expected);
        QCOMPARE(int(choice.source), source);
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        // Scheme and host are lower-cased and the closing slash goes, while 8443 stays because it
        // is not the default port of https.
        QTest::newRow("case and slash") << "HTTPS://Pos.Example.COM:8443/"
                                        << "https://pos.example.com:8443";
        QTest::newRow("scheme's own port dropped") << "https://pos.example.com:443"
                                                   << "https://pos.example.com";
        // The /api/ path is accepted and cut off; a path such as /shop further down is refused.
        QTest::newRow("api path") << "http://127.0.0.1:8765/api/"
                                  << "http://127.0.0.1:8765";
        QTest::newRow("ipv6 loopback") << "http://[::1]:9000"
                                       << "http://[::1]:9000";
        QTest::newRow("no scheme") << "pos.example.com"
                                   << "";
        QTest::newRow("other scheme") << "ftp://pos.example.com"
                                      << "";
        QTest::newRow("user and password") << "https://admin:pw@pos.example.com"
                                           << "";
        QTest::newRow("another path") << "https://pos.example.com/shop"
                                      << "";
        // The path is a bare slash, which alone would pass, so the query is what gets this
        // refused.
        QTest::newRow("query") << "https://pos.example.com/?next=x"
                               << "";
        // Ports end at 65535.
        QTest::newRow("bad port") << "https://pos.example.com:99999"
                                  << "";
        QTest::newRow("empty") << "  "
                               << "";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const auto normal = ServerAddress::normalize(text, &error);
        QCOMPARE(normal.value_or(QString()), expected);
        // An error text must be present exactly when the address is refused. For the ftp row
        // expected is empty, so error must not be; for an accepted row expected has text, so error
        // must be empty.
        QCOMPARE(error.isEmpty(), !expected.isEmpty());
    }

    // Plain http only for this computer, unless the run allows insecure servers.
    void insecureServers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowInsecure");
        QTest::addColumn<bool>("refused");
        QTest::newRow("https anywhere") << "https://pos.example.com" << false << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8765" << false << false;
        QTest::newRow("http to 127.x") << "http://127.4.5.6:8765" << false << false;
        QTest::newRow("http to localhost") << "http://localhost:8765" << false << false;
        QTest::newRow("http to ::1") << "http://[::1]:8765" << false << false;
        QTest::newRow("http to the LAN") << "http://192.168.1.20:8000" << false << true;
        QTest::newRow("http to a name") << "http://pos.example.com" << false << true;
        // This is an ordinary host name that merely begins like a loopback address. Comparing
        // prefixes would let it through, so the host has to be judged as a whole.
        QTest::newRow("loopback-looking name") << "http://127.0.0.1.example.com" << false << true;
        QTest::newRow("localhost-looking name") << "http://localhost.example.com" << false << true;
        QTest::newRow("http allowed by the flag") << "http://192.168.1.20:8000" << true << false;
        // The flag lifts the rule on plain http but does not make unreadable text an address.
        QTest::newRow("no address at all") << "not an address" << true << true;
    }
    void insecureServers()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowInsecure);
        QFETCH(bool, refused);
        const auto refusal = ServerAddress::refusal(address, allowInsecure);
        QCOMPARE(refusal.has_value(), refused);
        // The flag is a way out for plain http alone, so the message has to name it just there.
        // Reading refusal is valid at this point because the QCOMPARE above leaves the function on
        // a mismatch.
        if (refused && address.startsWith("http://"))
            QVERIFY(refusal->contains("--allow-insecure-server"));
    }
};

MIRVANTO_TEST_MAIN(TestServerAddress)
#include "tst_server_address.moc"
