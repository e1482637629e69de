/*
 * Runs `tell` on its own thread while a nested event loop keeps the GUI thread responsive. Either
 * a true answer ends the loop with 0, or closing the notice ends it with 1; a false answer shows
 * the notice at once, without waiting for the timer.
 */
#include "app/second_copy_notice.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace mirvanto {

const char *SecondCopyNotice::text()
{
    return "Mirvanto is already open. Switch to its window, or close it before starting "
           "Mirvanto again.";
}

const char *SecondCopyNotice::objectName()
{
    return "alreadyOpenNotice";
}

int SecondCopyNotice::handOver(std::function<bool()> tell, int noticeAfterMs, bool *stillAsking)
{
    // Shared with the thread, which can outlive this call: -1 is no answer yet, 0 unheard, 1
    // heard.
    auto heard = std::make_shared<std::atomic<int>>(-1);
    QThread *asking = QThread::create([tell = std::move(tell), heard] { *heard = tell() ? 1 : 0; });
    auto notice =
        std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Mirvanto"),
                                      QString::fromUtf8(text()), QMessageBox::Ok);
    notice->setObjectName(QString::fromLatin1(objectName()));
    QMessageBox *box = notice.get();
    const auto showNotice = [box] {
        if (!box->isVisible()) box->open();
    };

    QEventLoop loop;
    int code = 1;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, box, showNotice);
    QObject::connect(asking, &QThread::finished, &loop, [&] {
        if (heard->load() == 1) {
            code = 0;
            loop.quit();
        } else {
            // Nobody answered: the notice stays until it is read.
            showNotice();
        }
    });
    QObject::connect(box, &QDialog::finished, &loop, [&loop] { loop.quit(); });
    asking->start();
    later.start(noticeAfterMs);
    loop.exec();
    later.stop();
    // The slot captures locals by reference, so a thread that ends later must not reach it.
    QObject::disconnect(asking, nullptr, &loop, nullptr);
    box->hide();

    const bool running = asking->isRunning();
    if (stillAsking) *stillAsking = running;
    // A thread still asking is left to the end of the process; one that ended is let go.
    if (!running) delete asking;
    return code;
}

} // namespace mirvanto
