// The server of a run, from what the program was started with: the command line, then the
// environment, then the address chosen on the sign-in screen, then the build's.

#include "app/launch_options.h"
#include "app/mirvanto_client_boot.h"
#include "core/network/api_client.h"
#include "core/network/server_address.h"
#include "platform/preferences_store.h"
#include "support/test_main.h"

using namespace mirvanto;

// Checks which server a run ends up with for each mix of command line, environment variable and
// stored choice, and that the start address survives among the options. A row of order() writes
// its sources, parses the arguments, lets chooseServer() decide, and reads the outcome back from
// ApiClient and ServerAddress. All of that is state of the whole process, so tearDown() has to
// clear it.
class TestServerChoice : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    // order() writes only the sources that are not empty, so it never clears an old one. A
    // variable left set would win over the stored address in "then the chosen one".
    void tearDown() override
    {
        qunsetenv("MIRVANTO_SERVER_URL");
        PreferencesStore::resetForTests();
        ApiClient::resetForTests();
    }

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("source");
        const QString env = "https://env.example.com", chosen = "https://chosen.example.com:8443";
        QTest::newRow("--server first")
            << QStringList{"--server", "https://CLI.example.com/", "#/auth/login"} << env << chosen
            << "https://cli.example.com" << int(ServerAddress::Source::CommandLine);
        // The joined spelling gives the same source, and plain http to the loopback address is
        // accepted without --allow-insecure-server.
        QTest::newRow("--server=")
            << QStringList{"--server=http://127.0.0.1:9001"} << env << chosen
            << "http://127.0.0.1:9001" << int(ServerAddress::Source::CommandLine);
        QTest::newRow("then the environment")
            << QStringList{} << env << chosen << env << int(ServerAddress::Source::Environment);
        // An empty string in a row means that the source is not set at all.
        QTest::newRow("then the chosen one")
            << QStringList{} << "" << chosen << chosen << int(ServerAddress::Source::Chosen);
        // The expected address is asked of ServerAddress, so the row holds whatever address the
        // build carries.
        QTest::newRow("then the build's")
            << QStringList{} << ""
            << "" << ServerAddress::buildAddress() << int(ServerAddress::Source::Build);
        // Chosen under --allow-insecure-server: not used by a run without it.
        QTest::newRow("insecure choice passed over")
            << QStringList{} << ""
            << "http://192.168.1.9:8000" << ServerAddress::buildAddress()
            << int(ServerAddress::Source::Build);
        // The same stored address as in the row above; only the option differs, and it turns the
        // source from Build to Chosen.
        QTest::newRow("insecure choice allowed")
            << QStringList{"--allow-insecure-server"} << ""
            << "http://192.168.1.9:8000"
            << "http://192.168.1.9:8000" << int(ServerAddress::Source::Chosen);
    }
    void order()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QFETCH(int, source);
        if (!environment.isEmpty()) qputenv("MIRVANTO_SERVER_URL", environment.toUtf8());
        if (!chosen.isEmpty()) PreferencesStore::setString(ServerAddress::kChosenKey, chosen);

        const auto options = LaunchOptions::parse(arguments);
        QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        MirvantoClientBoot::chooseServer(options);
        QCOMPARE(ApiClient::serverAddress(), expected);
        QCOMPARE(int(ServerAddress::runSource()), source);
        QCOMPARE(ApiClient::baseUrl().toString(), expected + "/api/");
    }

    // The start address stays the first of the rest, whatever options stand around it.
    void startAddressBesideOptions()
    {
        // One option stands before the start address and one with a value after it; that value
        // must not be counted among the positional arguments.
        const auto options = LaunchOptions::parse(
            {"--verbose", "#/admin/products", "--server", "https://pos.example.com"});
        QVERIFY(options.error.isEmpty());
        QVERIFY(options.verbose);
        QCOMPARE(options.positional, QStringList{"#/admin/products"});
        // An unknown option and an option without its value are both reported through the error
        // text.
        QVERIFY(!LaunchOptions::parse({"--no-such-option"}).error.isEmpty());
        QVERIFY(!LaunchOptions::parse({"--server"}).error.isEmpty());
    }
};

MIRVANTO_TEST_MAIN(TestServerChoice)
#include "tst_server_choice.moc"
