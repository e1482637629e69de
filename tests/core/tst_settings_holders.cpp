/*
 * Checks the holders of the display currency, the business settings and the user settings, which
 * keep values in memory, mirror them in PreferencesStore and report moves through a change
 * counter. The tests prepare mirror values and fake server routes, run a holder's coroutine to its
 * end, then compare snapshot, mirror, request count and counter. Handlers on the counter read the
 * store during the signal, which pins the order: mirror first, counter after. Many counter checks
 * use absolute numbers, so those tests need holders that start in their initial state.
 */
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/preferences_store.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

const QString kSettings = QStringLiteral("business-settings/me/");
const QString kProfile = QStringLiteral("accounts/profile/");

QString key(const char *k)
{
    return QString::fromLatin1(k);
}

// Records, at each move of a counter, what the store held then.
struct StoreAtBump
{
    // Entries are optional so that a missing key (nullopt) can be told from a stored false.
    QList<std::optional<bool>> flags;
    QList<std::optional<QString>> texts;
};

} // namespace

class TestSettingsHolders : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // One server serves the whole class, so routes and recorded requests would carry over from
    // test to test if they were not cleared.
    FakeServer m_server;

private Q_SLOTS:
    // Qt Test runs this once ahead of the test functions and skips them all if it fails.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        // The holders reach the server through ApiClient, so it is pointed at the fake one.
        // Clearing the requests lets each test compare absolute counts, such as exactly 1 GET.
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // ---- display currency -----------------------------------------------------------------

    void normalizeCodes()
    {
        // " usd" and "USD" become the same code and are kept once, the null and missing entries
        // drop out, and "slsh" is upper-cased. The order of first appearance is kept.
        const QList<std::optional<QString>> codes{QStringLiteral(" usd"), QStringLiteral("USD"),
                                                  QString(), std::nullopt, QStringLiteral("slsh")};
        QCOMPARE(TilloraCurrencyState::normalizeCodes(codes),
                 QStringList({QStringLiteral("USD"), QStringLiteral("SLSH")}));
        // Nothing given names no currency: never a guessed dollar.
        QCOMPARE(TilloraCurrencyState::normalizeCodes(QList<std::optional<QString>>{QString()}),
                 QStringList());
        QCOMPARE(TilloraCurrencyState::normalize(std::nullopt), QString());
    }

    void resolveAndSelect()
    {
        // EUR is deliberately outside the enabled list below, so a later move to USD is a real
        // change.
        waitForTask(TilloraCurrencyState::selectCurrency(QStringLiteral("eur")));
        const QStringList enabled{QStringLiteral("SLSH"), QStringLiteral("USD")};
        QCOMPARE(TilloraCurrencyState::resolve(enabled, QStringLiteral(" usd ")),
                 QStringLiteral("USD"));
        // A preferred code that is not enabled gives way to the first enabled one.
        QCOMPARE(TilloraCurrencyState::resolve(enabled, QStringLiteral("GBP")),
                 QStringLiteral("SLSH"));
        // With no enabled list there is nothing to check against, so the preferred code is
        // returned trimmed and upper-cased.
        QCOMPARE(TilloraCurrencyState::resolve({}, QStringLiteral(" kes ")), QStringLiteral("KES"));
        QCOMPARE(TilloraCurrencyState::resolve({}, QString()), QString());
        // With no code to choose from, the user's choice is kept.
        QCOMPARE(waitForTask(TilloraCurrencyState::ensureSelection({}, QString())), QString());
        QCOMPARE(TilloraCurrencyState::selectedCode(), std::optional<QString>("EUR"));

        // Selecting EUR has already moved the counter, so the checks that follow count from here.
        const int before = TilloraCurrencyState::changes().value();
        QCOMPARE(waitForTask(TilloraCurrencyState::ensureSelection(enabled, "usd")),
                 QStringLiteral("USD"));
        QCOMPARE(TilloraCurrencyState::changes().value(), before + 1);
        QCOMPARE(PreferencesStore::getString(key(TilloraCurrencyState::kStorageKey)),
                 std::optional<QString>(QStringLiteral("USD")));
        // The current code in lower case is no change; an empty code removes the stored key.
        waitForTask(TilloraCurrencyState::selectCurrency(QStringLiteral("usd")));
        QCOMPARE(TilloraCurrencyState::changes().value(), before + 1);
        waitForTask(TilloraCurrencyState::selectCurrency(QString()));
        // Going from USD to no selection is a change too, hence the second move since before.
        QCOMPARE(TilloraCurrencyState::changes().value(), before + 2);
        QVERIFY(!PreferencesStore::contains(key(TilloraCurrencyState::kStorageKey)));
        QCOMPARE(TilloraCurrencyState::selectedCode(), std::nullopt);
    }

    void currencyRestoresOncePerRunAndBumpsAfterWrite()
    {
        PreferencesStore::setString(key(TilloraCurrencyState::kStorageKey),
                                    QStringLiteral(" slsh "));
        waitForTask(TilloraCurrencyState::restore());
        QCOMPARE(TilloraCurrencyState::selectedCode(),
                 std::optional<QString>(QStringLiteral("SLSH")));
        // Restoring fills the value from the mirror without counting as a change.
        QCOMPARE(TilloraCurrencyState::changes().value(), 0);
        // Read once per run: a later store value is not read again.
        PreferencesStore::setString(key(TilloraCurrencyState::kStorageKey), QStringLiteral("EUR"));
        waitForTask(TilloraCurrencyState::restore());
        QCOMPARE(TilloraCurrencyState::selectedCode(),
                 std::optional<QString>(QStringLiteral("SLSH")));

        // Filled by the handler below, so it shows what the store held at the moment of the
        // signal. If the counter moved before the write, it would hold the old EUR instead of USD.
        std::optional<QString> storedAtBump;
        // Declared after the variable the handler captures by reference, so it is destroyed first
        // and the connection ends while that variable still exists.
        QObject ctx;
        connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, &ctx, [&] {
            storedAtBump = PreferencesStore::getString(key(TilloraCurrencyState::kStorageKey));
        });
        waitForTask(TilloraCurrencyState::selectCurrency(QStringLiteral("usd")));
        QCOMPARE(storedAtBump, std::optional<QString>(QStringLiteral("USD")));
    }

    // ---- business settings ----------------------------------------------------------------

    void businessFromMap_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<bool>("services");
        QTest::addColumn<bool>("autoExchange");
        // The two defaults differ: services start off and the exchange starts on. Only a JSON
        // boolean moves either one, so the text "true", the number 1, null and the text "false" in
        // the rows below all leave the default in place.
        QTest::newRow("empty") << QJsonObject{} << false << true;
        QTest::newRow("text true") << QJsonObject{{"services_enabled", "true"}} << false << true;
        QTest::newRow("number 1") << QJsonObject{{"services_enabled", 1}} << false << true;
        QTest::newRow("true") << QJsonObject{{"services_enabled", true}} << true << true;
        QTest::newRow("null exchange")
            << QJsonObject{{"auto_currency_exchange_enabled", QJsonValue()}} << false << true;
        QTest::newRow("text false exchange")
            << QJsonObject{{"auto_currency_exchange_enabled", "false"}} << false << true;
        QTest::newRow("false exchange")
            << QJsonObject{{"auto_currency_exchange_enabled", false}} << false << false;
    }
    void businessFromMap()
    {
        QFETCH(QJsonObject, map);
        QFETCH(bool, services);
        QFETCH(bool, autoExchange);
        const auto s = TilloraBusinessSettingsSnapshot::fromMap(map);
        QCOMPARE(s.servicesEnabled, services);
        QCOMPARE(s.autoCurrencyExchangeEnabled, autoExchange);
    }

    void businessReadsMirrorOnceAndServerOnce()
    {
        // Both mirror values are the opposite of the defaults, so passing checks prove that they
        // came from the store.
        PreferencesStore::setBool(key(TilloraBusinessSettingsState::kServicesEnabledKey), true);
        PreferencesStore::setBool(key(TilloraBusinessSettingsState::kAutoExchangeKey), false);
        waitForTask(TilloraBusinessSettingsState::restore());
        QVERIFY(TilloraBusinessSettingsState::snapshot().servicesEnabled);
        QVERIFY(!TilloraBusinessSettingsState::autoCurrencyExchangeEnabled());
        QCOMPARE(TilloraBusinessSettingsState::changes().value(), 0);
        // The store now disagrees with memory. A second restore that read it again would turn
        // services off, and the check below would fail.
        PreferencesStore::setBool(key(TilloraBusinessSettingsState::kServicesEnabledKey), false);
        waitForTask(TilloraBusinessSettingsState::restore());
        QVERIFY(TilloraBusinessSettingsState::snapshot().servicesEnabled);

        // The reply flips both values restored above, so the load has something to change in each
        // of them.
        m_server.on("GET", kSettings,
                    FakeReply::json(200, QJsonObject{{"services_enabled", false},
                                                     {"auto_currency_exchange_enabled", true}}));
        StoreAtBump seen;
        QObject ctx;
        connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, &ctx, [&] {
            // Each signal adds two entries, services first and exchange second.
            seen.flags << PreferencesStore::getBool(
                key(TilloraBusinessSettingsState::kServicesEnabledKey));
            seen.flags << PreferencesStore::getBool(
                key(TilloraBusinessSettingsState::kAutoExchangeKey));
        });
        const auto s = waitForTask(TilloraBusinessSettingsState::load());
        QVERIFY(!s.servicesEnabled);
        QVERIFY(s.autoCurrencyExchangeEnabled);
        QCOMPARE(TilloraBusinessSettingsState::changes().value(), 1);
        // Two entries mean a single move for both changed values, and both new values were already
        // in the store by then. A move per value would have left four entries.
        QCOMPARE(seen.flags, (QList<std::optional<bool>>{false, true}));
        waitForTask(TilloraBusinessSettingsState::load());
        QCOMPARE(m_server.requestsTo("GET", kSettings).size(), 1);
        // The same values again: no move. A forced load asks again.
        waitForTask(TilloraBusinessSettingsState::apply(QJsonObject{{"services_enabled", false}}));
        waitForTask(TilloraBusinessSettingsState::load(true));
        QCOMPARE(m_server.requestsTo("GET", kSettings).size(), 2);
        QCOMPARE(TilloraBusinessSettingsState::changes().value(), 1);
    }

    // The mirror is written (and its file rewritten) only when the settings it holds change:
    // every screen with money applies the settings it reads.
    void businessMirrorWrittenOnlyWhenItChanges()
    {
        // Gives an identity for the file on disk: its inode number, which stays the same while the
        // file is left alone and changes when a rewrite puts a new file in its place.
        const auto fileId = [] {
            // Pending values have to reach the disk first, or the inode would say nothing about
            // the latest apply.
            PreferencesStore::sync();
            struct stat st
            {
            };
            return ::stat(QFile::encodeName(PreferencesStore::filePath()).constData(), &st) == 0
                       ? qint64(st.st_ino)
                       : qint64(-1);
        };
        const QJsonObject on{{"services_enabled", true}, {"auto_currency_exchange_enabled", false}};
        waitForTask(TilloraBusinessSettingsState::apply(on));
        const qint64 written = fileId();
        // Rules out -1, the result of a failed stat. Without this, two failed calls would compare
        // as equal below and pass as an unchanged file.
        QVERIFY(written >= 0);
        waitForTask(TilloraBusinessSettingsState::apply(on));
        QCOMPARE(fileId(), written);

        // The exchange key is left out on purpose. Business settings are taken from the map as a
        // whole, so the missing key returns to its default: the stored false becomes true. The
        // user settings behave differently and keep what a map does not mention.
        waitForTask(TilloraBusinessSettingsState::apply(QJsonObject{{"services_enabled", false}}));
        QVERIFY(fileId() != written);
        QCOMPARE(PreferencesStore::getBool(key(TilloraBusinessSettingsState::kServicesEnabledKey)),
                 std::optional<bool>(false));
        QCOMPARE(PreferencesStore::getBool(key(TilloraBusinessSettingsState::kAutoExchangeKey)),
                 std::optional<bool>(true));
    }

    void businessSharesRunningLoad()
    {
        m_server.on("GET", kSettings,
                    FakeReply::json(200, QJsonObject{{"services_enabled", true}}).delayed(150));
        // QCoro tasks start running when called, not when awaited. With the reply held back for
        // 150 ms, the second load begins while the first is still under way and has to join it,
        // which the single recorded request confirms.
        auto a = TilloraBusinessSettingsState::load();
        auto b = TilloraBusinessSettingsState::load();
        const auto sa = waitForTask(std::move(a));
        const auto sb = waitForTask(std::move(b));
        QVERIFY(sa.servicesEnabled && sb.servicesEnabled);
        QCOMPARE(m_server.requestsTo("GET", kSettings).size(), 1);
        QCOMPARE(TilloraBusinessSettingsState::changes().value(), 1);
    }

    void businessFailedLoadReachesEveryWaiter()
    {
        // The delay keeps the first request open until the second load has joined it, so one
        // failure has two waiters.
        m_server.on("GET", kSettings, FakeReply::json(500, R"({"detail":"Down."})").delayed(100));
        auto a = TilloraBusinessSettingsState::load();
        auto b = TilloraBusinessSettingsState::load();
        int failures = 0;
        // QCoro tasks can be moved but not copied, so the loop goes over pointers and moves each
        // task out when its turn comes.
        for (auto *task : {&a, &b}) {
            try {
                waitForTask(std::move(*task));
            } catch (const HttpFailure &f) {
                ++failures;
                QCOMPARE(f.status(), 500);
            }
        }
        // Catching proves nothing by itself if a task ends normally, so the count makes sure that
        // both of them threw.
        QCOMPARE(failures, 2);
        QVERIFY(!TilloraBusinessSettingsState::isLoaded());
        QCOMPARE(TilloraBusinessSettingsState::changes().value(), 0);
        // The record is cleared: the next load asks again.
        m_server.on("GET", kSettings, FakeReply::json(200, QJsonObject{}));
        waitForTask(TilloraBusinessSettingsState::load());
        QCOMPARE(m_server.requestsTo("GET", kSettings).size(), 2);
        // An empty object is still a successful answer: it sets the loaded flag although every
        // value stays at its default.
        QVERIFY(TilloraBusinessSettingsState::isLoaded());
    }

    // ---- user settings --------------------------------------------------------------------

    void dashboardMode_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("mode");
        // Blanks are trimmed and case is folded before the comparison. Whatever is not "pro" after
        // that, including null and numbers, falls back to "lite".
        QTest::newRow("PRO with blanks") << QJsonValue(" PRO ") << "pro";
        QTest::newRow("lite") << QJsonValue("lite") << "lite";
        QTest::newRow("other") << QJsonValue("expert") << "lite";
        QTest::newRow("null") << QJsonValue() << "lite";
        QTest::newRow("number") << QJsonValue(1) << "lite";
    }
    void dashboardMode()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, mode);
        QCOMPARE(TilloraUserSettingsSnapshot::normalizeDashboardMode(value), mode);
    }

    void userApplyAndLoad()
    {
        // No restore is called before apply, so the check on compactMoneyDisplay shows that apply
        // takes the mirror into account for keys missing from its map.
        PreferencesStore::setBool(key(TilloraUserSettingsState::kCompactKey), true);
        waitForTask(TilloraUserSettingsState::apply(QJsonObject{{"dashboard_mode", " PRO "}}));
        auto s = TilloraUserSettingsState::snapshot();
        QCOMPARE(s.dashboardMode, QStringLiteral("pro"));
        QVERIFY(s.compactMoneyDisplay); // from the mirror, kept
        QVERIFY(!s.autoExchangeMoneyDisplay);
        QCOMPARE(PreferencesStore::getString(key(TilloraUserSettingsState::kDashboardModeKey)),
                 std::optional<QString>(QStringLiteral("pro")));
        QCOMPARE(TilloraUserSettingsState::changes().value(), 1);

        // A profile with none of the keys leaves the loaded flag clear.
        TilloraUserSettingsState::resetForTests();
        waitForTask(TilloraUserSettingsState::apply(QJsonObject{{"username", "x"}}));
        QVERIFY(!TilloraUserSettingsState::isLoaded());
        // The text "true" is sent against a mirror that holds compact as true. The key is present,
        // so it replaces the mirror value, but it is not a boolean and therefore counts as false.
        // The dashboard mode is absent and stays "pro".
        m_server.on("GET", kProfile,
                    FakeReply::json(200, QJsonObject{{"compact_money_display", "true"},
                                                     {"auto_exchange_money_display", true}})
                        .delayed(120));
        // Both calls are made before the delayed reply can arrive, so they share one request.
        auto a = TilloraUserSettingsState::load();
        auto b = TilloraUserSettingsState::load();
        const auto first = waitForTask(std::move(a));
        s = waitForTask(std::move(b));
        // Both waiters get the whole snapshot (the mode from the mirror), and the holder keeps it.
        QCOMPARE(first, s);
        QCOMPARE(s.dashboardMode, QStringLiteral("pro"));
        QCOMPARE(TilloraUserSettingsState::snapshot(), s);
        QCOMPARE(m_server.requestsTo("GET", kProfile).size(), 1);
        QVERIFY(!s.compactMoneyDisplay); // only the boolean true counts
        QVERIFY(s.autoExchangeMoneyDisplay);
        // The holder is loaded by now, so this call is answered from memory and the request count
        // stays at 1.
        waitForTask(TilloraUserSettingsState::load());
        QCOMPARE(m_server.requestsTo("GET", kProfile).size(), 1);
    }

    void userCounterMovesAfterMirrorWritten()
    {
        StoreAtBump seen;
        QObject ctx;
        connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, &ctx, [&] {
            seen.flags << PreferencesStore::getBool(key(TilloraUserSettingsState::kCompactKey));
            seen.texts << PreferencesStore::getString(
                key(TilloraUserSettingsState::kDashboardModeKey));
        });
        // The reply is a map that lacks the setting just sent. The server's map has precedence
        // over the sent value, so compact stays false although true was sent.
        m_server.on("PATCH", kProfile, FakeReply::json(200, QJsonObject{{"id", 1}}));
        // A map reply without the keys changes nothing locally.
        waitForTask(TilloraUserSettingsState::setCompactMoneyDisplay(true));
        QVERIFY(!TilloraUserSettingsState::snapshot().compactMoneyDisplay);
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 (QJsonObject{{"compact_money_display", true}}));

        // A reply that is not a map: the sent value is applied.
        m_server.on("PATCH", kProfile, FakeReply::empty(204));
        // "Pro" is normalized before it is sent, so the request body and the local value both read
        // "pro".
        waitForTask(TilloraUserSettingsState::setDashboardMode(QStringLiteral("Pro")));
        QCOMPARE(m_server.lastRequest().jsonObject(), (QJsonObject{{"dashboard_mode", "pro"}}));
        QCOMPARE(TilloraUserSettingsState::snapshot().dashboardMode, QStringLiteral("pro"));
        // One entry shows that the earlier PATCH, whose reply changed nothing, did not move the
        // counter.
        QCOMPARE(seen.texts, (QList<std::optional<QString>>{QStringLiteral("pro")}));
        // The stored value is false and not nullopt: the mirror receives the whole snapshot,
        // including settings that did not change.
        QCOMPARE(seen.flags, (QList<std::optional<bool>>{false}));

        // A failed PATCH reaches the caller; nothing local changes.
        m_server.on("PATCH", kProfile, FakeReply::json(400, R"({"detail":"No."})"));
        QVERIFY_THROWS_EXCEPTION(
            HttpFailure, waitForTask(TilloraUserSettingsState::setAutoExchangeMoneyDisplay(true)));
        // The single move is the one from setDashboardMode; the failed call added none.
        QCOMPARE(TilloraUserSettingsState::changes().value(), 1);
    }

    void userResetMovesOnlyWhenNotDefault()
    {
        // The holder is at its defaults here, so the reset has nothing to announce.
        waitForTask(TilloraUserSettingsState::reset());
        QCOMPARE(TilloraUserSettingsState::changes().value(), 0);
        QVERIFY(!PreferencesStore::contains(key(TilloraUserSettingsState::kDashboardModeKey)));
        waitForTask(TilloraUserSettingsState::apply(QJsonObject{{"dashboard_mode", "pro"}}));
        QCOMPARE(TilloraUserSettingsState::changes().value(), 1);
        // Going from "pro" back to the default is a change, so this reset does move the counter,
        // from 1 to 2. It also removes the stored key and clears the loaded flag.
        waitForTask(TilloraUserSettingsState::reset());
        QCOMPARE(TilloraUserSettingsState::changes().value(), 2);
        QVERIFY(TilloraUserSettingsState::snapshot().isDefault());
        QVERIFY(!TilloraUserSettingsState::isLoaded());
        QVERIFY(!PreferencesStore::contains(key(TilloraUserSettingsState::kDashboardModeKey)));
    }

    // ---- the session wipe ------------------------------------------------------------------

    // A second sign-in in the same run must not see the first business's values.
    void sessionWipeForgetsLoadedValues()
    {
        m_server.on("GET", kSettings,
                    FakeReply::json(200, QJsonObject{{"services_enabled", true}}));
        m_server.on("GET", kProfile, FakeReply::json(200, QJsonObject{{"dashboard_mode", "pro"}}));
        // All three holders get values that differ from their defaults, so anything that survives
        // the wipe would show in the checks below.
        waitForTask(TilloraBusinessSettingsState::load());
        waitForTask(TilloraUserSettingsState::load());
        waitForTask(TilloraCurrencyState::selectCurrency(QStringLiteral("SLSH")));

        // This empties the store except for the two named keys. The holders keep their own copies
        // in memory, so the store alone is not enough and each holder is reset as well.
        PreferencesStore::wipeExcept(
            {QStringLiteral("theme_name"), QStringLiteral("appearance_mode")});
        TilloraBusinessSettingsState::resetForSessionWipe();
        TilloraUserSettingsState::resetForSessionWipe();
        TilloraCurrencyState::resetForSessionWipe();
        QVERIFY(!TilloraBusinessSettingsState::isLoaded());
        QVERIFY(!TilloraBusinessSettingsState::snapshot().servicesEnabled);
        QVERIFY(TilloraUserSettingsState::snapshot().isDefault());
        QCOMPARE(TilloraCurrencyState::selectedCode(), std::nullopt);
        // The load moved services from false to true, and the wipe moved it back: two moves.
        QCOMPARE(TilloraBusinessSettingsState::changes().value(), 2);

        m_server.on("GET", kSettings,
                    FakeReply::json(200, QJsonObject{{"services_enabled", false}}));
        const auto s = waitForTask(TilloraBusinessSettingsState::load());
        QVERIFY(!s.servicesEnabled);
        // The second request shows that the wipe cleared the loaded flag. Had it stayed set, load
        // would have answered from memory without asking for the new session's values.
        QCOMPARE(m_server.requestsTo("GET", kSettings).size(), 2);
    }

    void lateReplyAfterWipeIsDropped()
    {
        m_server.on("GET", kSettings,
                    FakeReply::json(200, QJsonObject{{"services_enabled", true}}).delayed(200));
        auto running = TilloraBusinessSettingsState::load();
        // The reset has to fall between request and reply. Waiting until the server has seen the
        // request makes sure that the load is really in flight when the wipe comes.
        QVERIFY(m_server.waitForRequests(1));
        TilloraBusinessSettingsState::resetForSessionWipe();
        // The load still runs to its end without throwing. Its reply says true, so a holder that
        // accepted it would show services on, be marked as loaded and write the key back into the
        // store; the checks below rule out all three.
        waitForTask(std::move(running));
        QVERIFY(!TilloraBusinessSettingsState::snapshot().servicesEnabled);
        QVERIFY(!TilloraBusinessSettingsState::isLoaded());
        QVERIFY(
            !PreferencesStore::contains(key(TilloraBusinessSettingsState::kServicesEnabledKey)));
    }
};

MIRVANTO_TEST_MAIN(TestSettingsHolders)
#include "tst_settings_holders.moc"
