#include "platform/gui_turns.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>

namespace mirvanto::gui_turns {

namespace {

struct Job
{
    bool guarded = false; // dropped when its context goes
    QPointer<QObject> context;
    std::function<void()> run;
};

struct Queue
{
    std::deque<Job> jobs;
    QTimer *timer = nullptr;
    bool armed = false; // the next job is on its way (a timer, or a call behind a job's events)
};

Queue &jobQueue()
{
    static Queue queue;
    return queue;
}

void runOne()
{
    Queue &q = jobQueue();
    // The first job whose context is still there; the others go.
    while (!q.jobs.empty()) {
        Job job = std::move(q.jobs.front());
        q.jobs.pop_front();
        if (job.guarded && !job.context) continue;
        job.run();
        break;
    }
    if (q.jobs.empty() || !q.timer) {
        q.armed = false;
        return;
    }
    // The next job waits behind whatever this one posted (its widgets' shows and layouts, the
    // window's repaint), then for the timer, so that the window's input comes between too.
    QMetaObject::invokeMethod(
        q.timer,
        [] {
            if (jobQueue().timer) jobQueue().timer->start();
        },
        Qt::QueuedConnection);
}

} // namespace

void queue(QObject *context, std::function<void()> job)
{
    Queue &q = jobQueue();
    if (!q.timer) {
        q.timer = new QTimer(QCoreApplication::instance());
        q.timer->setSingleShot(true);
        q.timer->setInterval(1);
        QObject::connect(q.timer, &QTimer::timeout, q.timer, [] { runOne(); });
        QObject::connect(q.timer, &QObject::destroyed, [] {
            jobQueue().timer = nullptr;
            jobQueue().armed = false;
        });
    }
    q.jobs.push_back(Job{context != nullptr, context, std::move(job)});
    if (!q.armed) {
        q.armed = true;
        q.timer->start();
    }
}

int pending()
{
    return int(jobQueue().jobs.size());
}

} // namespace mirvanto::gui_turns
