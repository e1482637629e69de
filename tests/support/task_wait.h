#pragma once

#include "support/build_speed.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace mirvanto::test {

namespace detail {

template <typename T> struct TaskWait
{
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    QPointer<QEventLoop> loop;
};

// A free coroutine (not a lambda): its parameters live in its own frame, so a task that ends
// after the wait gave up touches nothing that is gone.
template <typename T> QCoro::Task<> runToEnd(QCoro::Task<T> task, std::shared_ptr<TaskWait<T>> wait)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            wait->result.emplace(co_await std::move(task));
    } catch (...) {
        wait->error = std::current_exception();
    }
    wait->done = true;
    if (wait->loop) wait->loop->quit();
}

} // namespace detail

// Runs a task to its end in a nested event loop and gives its result, or rethrows what it
// threw (QtTest then fails the test with the exception's text; use QVERIFY_THROWS_EXCEPTION or
// a try block where a failure is the expected outcome). After `timeoutMs` (for a plain build; a
// slower one waits longer, build_speed.h) it throws std::runtime_error instead of waiting on, and
// names the windows then shown (QtTest aborts on an exception that leaves a test function, and
// its text is not printed).
//
// This is the only way tests wait for a task: QCoro's own waitFor never returns when the
// task throws, so a failing test hangs until CTest kills it.
template <typename T> T waitForTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    auto wait = std::make_shared<detail::TaskWait<T>>();
    QCoro::Task<> running = detail::runToEnd(std::move(task), wait);
    if (!wait->done) {
        QEventLoop loop;
        wait->loop = &loop;
        QTimer::singleShot(scaledMs(timeoutMs), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!wait->done) {
        QStringList shown;
        for (const QWindow *window : QGuiApplication::topLevelWindows())
            if (window->isVisible()) shown << window->objectName();
        qWarning("waitForTask: the task did not finish in %d ms; windows shown: %s", timeoutMs,
                 qPrintable(shown.join(QStringLiteral(", "))));
        throw std::runtime_error("waitForTask: the task did not finish in time");
    }
    if (wait->error) std::rethrow_exception(wait->error);
    if constexpr (!std::is_void_v<T>) return std::move(*wait->result);
}

} // namespace mirvanto::test
