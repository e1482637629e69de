#include "support/test_main.h"

#include "core/network/api_client.h"
#include "platform/preferences_store.h"

#include <QLocale>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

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
    PreferencesStore::resetForTests();
    ApiClient::resetForTests();
}

} // namespace mirvanto::test
