#pragma once

#include <QApplication>
#include <QMetaMethod>
#include <QtTest>

#include "support/task_wait.h"
#include "support/test_case.h"

#include <type_traits>

namespace mirvanto::test {

// Before the application object: offscreen platform, throw-away standard paths.
void prepareEnvironment(const char *testName);
// After it: C locale and resetProcessState().
void prepareApplication();

// Every process-wide holder back to a first start: the shared HTTP client, the preferences
// store, the settings, currency, branch and theme holders, the session (auth notifier, auth
// service, session hooks), the employee permission snapshot, the sales offline store, sync and
// chrome, the image cache, the dialog responder, the kit's clocks and time scales, and a fresh
// owner-only secrets file (defaultSecretsFile()) in place of any credential store.
// TestCase runs it before each test function; call it yourself only to simulate a fresh start
// inside one test.
void resetProcessState();
// The file the secret store writes to after resetProcessState().
QString defaultSecretsFile();

// Fails (at start-up) when `TestClass` declares its own init() or cleanup() slot, which
// would hide TestCase's and skip the reset.
template <typename TestClass> bool keepsCommonHooks()
{
    const QMetaObject &mo = TestClass::staticMetaObject;
    for (const char *hook : {"init()", "cleanup()"}) {
        const int index = mo.indexOfMethod(hook);
        if (index < 0 || mo.method(index).enclosingMetaObject() != &TestCase::staticMetaObject) {
            qCritical("%s declares %s: override setUp()/tearDown() instead", mo.className(), hook);
            return false;
        }
    }
    return true;
}

} // namespace mirvanto::test

namespace mirvanto::test {

// A test program of several test classes (one per tst_*.cpp of a folder) runs one of them,
// named by its first argument: `tests_sales tst_sales_list [QtTest arguments...]`.
using TestRunner = int (*)(int argc, char **argv);
// Registers the test class of `sourceFile` (the name is the file's base name); returns true.
bool registerTest(const char *sourceFile, TestRunner run);
// The grouped program's main(): runs the registered test its first argument names.
int runRegisteredTest(int argc, char **argv);
// The arguments that start this test again in a child process with `arguments`: the test's
// name comes first when the program holds several tests.
QStringList selfArguments(const QStringList &arguments);

template <typename TestClass> int runTestClass(const char *className, int argc, char **argv)
{
    static_assert(std::is_base_of_v<TestCase, TestClass>,
                  "test classes derive from mirvanto::test::TestCase");
    prepareEnvironment(className);
    QApplication app(argc, argv);
    if (!keepsCommonHooks<TestClass>()) return 1;
    prepareApplication();
    TestClass tc;
    return QTest::qExec(&tc, argc, argv);
}

} // namespace mirvanto::test

// The main() of every test: in a program of its own, or registered with the folder's program.
#ifdef MIRVANTO_GROUPED_TESTS
#define MIRVANTO_TEST_MAIN(TestClass)                                                              \
    namespace {                                                                                    \
    const bool mirvantoRegistered##TestClass =                                                     \
        mirvanto::test::registerTest(__FILE__, [](int argc, char **argv) {                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            return mirvanto::test::runTestClass<TestClass>(#TestClass, argc, argv);                \
        });                                                                                        \
    }
#else
#define MIRVANTO_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return mirvanto::test::runTestClass<TestClass>(#TestClass, argc, argv);                    \
    }
#endif
