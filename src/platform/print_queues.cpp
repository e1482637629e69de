/*
 * Forwards queue calls to the print module's function table, which each call fetches again through
 * api(), and turns a queue's state into a sentence for the user. Without the module, the name
 * calls come back empty, while status() and print() answer Unreachable. problemText() then asks
 * available() which of two sentences fits that state.
 */
#include "platform/print_queues.h"

#include "platform/loadable_module.h"

namespace mirvanto {

namespace {

const PrintOutputApi *api()
{
    return loadableModule<PrintOutputApi>(kPrintOutputModule, kPrintOutputEntry);
}

// The state is set explicitly because a default Status says Missing, which problemText() would
// word as a printer not connected.
PrintQueues::Status unreachable()
{
    return {PrintQueues::State::Unreachable, {}};
}

} // namespace

bool PrintQueues::available()
{
    return api() != nullptr;
}

QStringList PrintQueues::names()
{
    const PrintOutputApi *printing = api();
    return printing ? printing->queueNames() : QStringList();
}

QString PrintQueues::defaultName()
{
    const PrintOutputApi *printing = api();
    return printing ? printing->defaultQueueName() : QString();
}

PrintQueues::Status PrintQueues::status(const QString &name)
{
    const PrintOutputApi *printing = api();
    return printing ? printing->queueStatus(name) : unreachable();
}

PrintQueues::Outcome PrintQueues::print(const QString &name, const PrintOutputApi::Pages &pages,
                                        int waitMs)
{
    const PrintOutputApi *printing = api();
    // Unreachable has to be given here: a default Outcome holds Ready, for which problemText()
    // returns no text at all.
    if (!printing) return {false, State::Unreachable, {}};
    return printing->printToQueue(name, pages, waitMs);
}

QString PrintQueues::problemText(const QString &name, State state, const QString &detail)
{
    const QString printer = QStringLiteral("The printer \u201c%1\u201d").arg(name);
    QString text;
    switch (state) {
    case State::Ready:
        return {};
    case State::Missing:
        text = printer + QStringLiteral(" is not connected to this computer.");
        break;
    case State::Paused:
        text = printer + QStringLiteral(" is paused.");
        break;
    case State::OutOfPaper:
        text = printer + QStringLiteral(" is out of paper.");
        break;
    case State::Rejecting:
        text = printer + QStringLiteral(" is not accepting jobs.");
        break;
    case State::Unreachable:
        text = available() ? QStringLiteral("The printing service of this computer does not "
                                            "answer.")
                           : QStringLiteral("Printing is not available on this computer.");
        break;
    }
    const QString said = detail.trimmed();
    // Missing drops the detail; the other problems add it trimmed, so "Till 1", Paused and " jam "
    // end in "is paused. (jam)".
    if (!said.isEmpty() && state != State::Missing)
        text += QStringLiteral(" (") + said + QLatin1Char(')');
    return text;
}

} // namespace mirvanto
