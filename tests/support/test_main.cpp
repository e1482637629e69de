#include "support/test_main.h"

#include "app/module_seams.h"
#include "core/branch/branch_controller.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/image_cache.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/sales/sales_service_api.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/auth_service.h"
#include "features/auth/session_hooks.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/app_folders.h"
#include "platform/dialogs.h"
#include "platform/native_notification_channel.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/document_highlight_fades.h"
#include "shared/widgets/tillora_calendar.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "support/build_speed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace mirvanto::test {

void prepareEnvironment(const char *testName)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own for every run: test-mode paths live under $HOME/.qttest, and the same
    // test built in two folders may run at the same time.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mirvanto-test-XXXXXX"));
    if (home.isValid()) qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Mirvanto"));
    // One preferences file per test executable, so tests may run in parallel.
    QCoreApplication::setApplicationName(QStringLiteral("mirvanto-test-") +
                                         QString::fromLatin1(testName).toLower());
}

void prepareApplication()
{
    QLocale::setDefault(QLocale::c());
    // The factories the app installs at start-up, so a module's screen finds the others'.
    installModuleSeams();
    resetProcessState();
}

QString defaultSecretsFile()
{
    return QDir::home().filePath(QStringLiteral("test-secrets.json"));
}

void resetProcessState()
{
    // Features first: their resets may still reach the holders below them.
    SalesOfflineSync::resetForTests();
    SalesOfflineStore::resetForTests();
    SalesChrome::resetForTests();
    SalesInvoiceSessionGuard::resetForTests();
    SalesServiceApi::setTimeoutForTests(std::nullopt);
    EmployeePermissionsProvider::resetForTests();
    AuthNotifier::resetForTests();
    AuthService::resetForTests();
    SessionHooks::resetForTests();

    // The kit.
    HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
    ImageCache::resetForTests();
    TilloraFeedback::setClockForTests({});
    TilloraFeedback::resetForTests();
    TilloraToasts::setTimeScaleForTests(kSlowdown);
    TilloraProfileHooks::resetForTests();
    TilloraCalendar::setTodayForTests(QDate());
    TilloraDateRangePeriods::setTimeoutForTests(0);
    TilloraKeyboardWedge::setClockForTests({});
    DocumentHighlightFades::setClockForTests({});

    // Core holders.
    BranchController::resetForTests();
    TilloraCurrencyState::resetForTests();
    TilloraBusinessSettingsState::resetForTests();
    TilloraUserSettingsState::resetForTests();
    ThemeController::resetForTests();
    ApiClient::resetForTests();

    // Platform.
    DialogResponder::clear();
    NativeNotificationChannel::resetForTests();
    AppFolders::resetForTests();
    PreferencesStore::resetForTests();
    // Secrets go to a file of this run's own, never to a credential store another test (or
    // the person running the tests) shares; tst_secret_store asks for the keyring itself.
    SecretStore::resetForTests();
    QFile::remove(defaultSecretsFile());
    SecretStore::useFileBackendForTests(defaultSecretsFile());
}

namespace {

std::map<std::string, TestRunner> &registeredTests()
{
    static std::map<std::string, TestRunner> tests;
    return tests;
}

// The name of the test a grouped program runs; empty in a program of one test.
QString &runningGroupedTest()
{
    static QString name;
    return name;
}

} // namespace

bool registerTest(const char *sourceFile, TestRunner run)
{
    const std::string name =
        QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName().toStdString();
    if (!registeredTests().emplace(name, run).second) {
        std::fprintf(stderr, "two tests are named %s\n", name.c_str());
        std::abort();
    }
    return true;
}

int runRegisteredTest(int argc, char **argv)
{
    const auto &tests = registeredTests();
    const auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s TEST [QtTest arguments...]\ntests:\n", argv[0]);
        for (const auto &test : tests)
            std::fprintf(stderr, "  %s\n", test.first.c_str());
        return 2;
    }
    runningGroupedTest() = QString::fromStdString(found->first);
    // QtTest sees the program and the arguments after the test's name.
    argv[1] = argv[0];
    return found->second(argc - 1, argv + 1);
}

QStringList selfArguments(const QStringList &arguments)
{
    const QString &grouped = runningGroupedTest();
    return grouped.isEmpty() ? arguments : QStringList{grouped} + arguments;
}

} // namespace mirvanto::test
