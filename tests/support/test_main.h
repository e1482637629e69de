#pragma once

#include <QApplication>
#include <QtTest>

#include "support/task_wait.h"

namespace mirvanto::test {

// Before the application object: offscreen platform, throw-away standard paths.
void prepareEnvironment(const char *testName);
// After it: C locale, empty preferences store, fresh shared HTTP client.
void prepareApplication();

} // namespace mirvanto::test

// The main() of every test executable.
#define MIRVANTO_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        mirvanto::test::prepareEnvironment(#TestClass);                                            \
        QApplication app(argc, argv);                                                              \
        mirvanto::test::prepareApplication();                                                      \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
