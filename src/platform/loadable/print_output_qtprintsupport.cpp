// The print module: the system print dialog and printers through Qt Print Support, behind
// PrintOutputApi. What a queue reports (paused, out of paper, its jobs) is asked of CUPS, which
// Qt Print Support prints through.

#include "platform/print_output_api.h"

#include <QDeadlineTimer>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <optional>

namespace mirvanto {

namespace {

// The cast is unchecked: `device` must come from createPrinter() or be null.
QPrinter *printerOf(QPagedPaintDevice *device)
{
    return static_cast<QPrinter *>(device);
}

// The caller owns the result and gives it back through destroyPrinter(), so that it is deleted by
// the module that made it.
QPagedPaintDevice *createPrinter(const QString &name, QPageLayout::Orientation orientation)
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(name);
    printer->setPageOrientation(orientation);
    return printer;
}

void destroyPrinter(QPagedPaintDevice *printer)
{
    delete printerOf(printer);
}

// The dialog writes the user's choices into `printer`, so the printer must outlive it; print()
// then reads the page range from there.
QDialog *createPrintDialog(QPagedPaintDevice *printer, QWidget *parent)
{
    return new QPrintDialog(printerOf(printer), parent);
}

void printToPdfFile(QPagedPaintDevice *device, const QString &path, int fromPage, int toPage)
{
    QPrinter *printer = printerOf(device);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    // Both ends must be positive for a range to be set; otherwise the printer's range stays as it
    // was.
    if (fromPage > 0 && toPage > 0) {
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(fromPage, toPage);
    }
}

PrintOutputApi::Result print(QPagedPaintDevice *device, const PrintOutputApi::Pages &pages)
{
    QPrinter &printer = *printerOf(device);
    // Full page puts the origin at the corner of the paper instead of the printable area, matching
    // the zero margins set next.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(pages.size, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    if (!pages.title.isEmpty()) printer.setDocName(pages.title);
    int from = 1;
    int to = pages.count;
    // The range chosen counts from 1 and is cut to the pages there are: 2 to 9 of a 5 page
    // document prints 2 to 5. An open end means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pages.count, printer.toPage() > 0 ? printer.toPage() : pages.count);
    }
    QPainter painter;
    if (!painter.begin(&printer)) return PrintOutputApi::PrinterUnusable;
    const double scale = printer.resolution() / 72.0;
    for (int page = from; page <= to; ++page) {
        if (page > from) printer.newPage();
        // Saving and restoring around each page keeps the scale, and whatever paint() sets, from
        // carrying over to the next one.
        painter.save();
        painter.scale(scale, scale);
        // paint() takes the page index from 0, while the printer's range starts at 1.
        pages.paint(painter, page - 1);
        painter.restore();
    }
    painter.end();
    return PrintOutputApi::Printed;
}

// ---- Queues ----------------------------------------------------------------------------------

using QueueState = PrintOutputApi::QueueState;

// An option the queue does not report comes back as null, which fromUtf8() turns into an empty
// string.
QString option(const cups_dest_t *dest, const char *name)
{
    return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options));
}

QStringList queueNames()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance) names << QString::fromUtf8(dests[i].name);
    cupsFreeDests(count, dests);
    // The list is made of queue names alone: entries with an instance, which are saved option sets
    // of a queue, were passed over above.
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

QString defaultQueueName()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // With neither name nor instance CUPS picks the default entry. The result points into `dests`,
    // so the name is copied before the list is freed.
    const cups_dest_t *found = cupsGetDest(nullptr, nullptr, count, dests);
    const QString name = found ? QString::fromUtf8(found->name) : QString();
    cupsFreeDests(count, dests);
    return name;
}

// Reads the queue's state once, without waiting for a change. A blank name returns the status as
// constructed, without asking CUPS.
PrintOutputApi::QueueStatus queueStatus(const QString &name)
{
    PrintOutputApi::QueueStatus status;
    if (name.trimmed().isEmpty()) return status;
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), nullptr);
    if (!dest) {
        // The last error tells a print service that cannot be reached from a queue that does not
        // exist.
        const ipp_status_t error = cupsLastError();
        status.state =
            error == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || error == IPP_STATUS_ERROR_INTERNAL
                ? QueueState::Unreachable
                : QueueState::Missing;
        status.reasons = QString::fromUtf8(cupsLastErrorString());
        return status;
    }
    const QString reasons = option(dest, "printer-state-reasons");
    const QString state = option(dest, "printer-state");
    const QString accepting = option(dest, "printer-is-accepting-jobs");
    // The options were copied into strings above, so the entry can be freed before they are
    // compared.
    cupsFreeDests(1, dest);
    // CUPS says "none" when there is nothing to report; callers get an empty string instead.
    status.reasons = reasons == QStringLiteral("none") ? QString() : reasons;
    // The order decides when several things hold at once: a stopped queue, state 5, with the
    // reason "media-empty-error" counts as OutOfPaper and not as Paused, because the cause tells
    // the user more.
    if (reasons.contains(QStringLiteral("media-empty")) ||
        reasons.contains(QStringLiteral("media-needed")))
        status.state = QueueState::OutOfPaper;
    else if (reasons.contains(QStringLiteral("offline")))
        status.state = QueueState::Missing;
    else if (state == QStringLiteral("5")) // IPP "stopped"
        status.state = QueueState::Paused;
    else if (accepting == QStringLiteral("false"))
        status.state = QueueState::Rejecting;
    else
        status.state = QueueState::Ready;
    return status;
}

struct Job
{
    int id = 0;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    QString title;
};

// The jobs of this user on the queue, every state.
QList<Job> jobsOf(const QString &name)
{
    cups_job_t *jobs = nullptr;
    // The 1 asks for the user's own jobs. Finished ones are included, as a short job may be
    // completed before the first look.
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.toUtf8().constData(), 1, CUPS_WHICHJOBS_ALL);
    QList<Job> out;
    for (int i = 0; i < count; ++i)
        out.push_back({jobs[i].id, jobs[i].state, QString::fromUtf8(jobs[i].title)});
    cupsFreeJobs(count, jobs);
    return out;
}

// Gives 0 when there are no jobs, so any later job id is higher.
int newestJobId(const QString &name)
{
    int newest = 0;
    for (const Job &job : jobsOf(name))
        newest = std::max(newest, job.id);
    return newest;
}

// The job this print made: the newest one after `before`, by its title when several are.
std::optional<Job> jobAfter(const QString &name, int before, const QString &title)
{
    std::optional<Job> found;
    for (const Job &job : jobsOf(name)) {
        // Older jobs are skipped by id, so an earlier print with the same title is not mistaken
        // for this one.
        if (job.id <= before) continue;
        // A matching title beats any other, and among equal titles the higher id wins. After 10,
        // when looking for "Receipt", the jobs 11 "Other", 12 "Receipt" and 13 "Other" give 12.
        const bool better = !found || (job.title == title && found->title != title) ||
                            (job.title == found->title && job.id > found->id);
        if (better) found = job;
    }
    return found;
}

// Builds a failed outcome; the queue's own reasons stand in when no `detail` is given.
PrintOutputApi::JobOutcome notPrinted(const PrintOutputApi::QueueStatus &status,
                                      const QString &detail = {})
{
    return {false, status.state, detail.isEmpty() ? status.reasons : detail};
}

// Prints and then follows the job for up to `waitMs`, blocking the calling thread. It works in
// steps: check the queue, note the newest job, send the pages, then look for a job with a higher
// id.
PrintOutputApi::JobOutcome printToQueue(const QString &name, const PrintOutputApi::Pages &pages,
                                        int waitMs)
{
    const PrintOutputApi::QueueStatus before = queueStatus(name);
    if (before.state != QueueState::Ready) return notPrinted(before);
    // This must be read before anything is sent; otherwise the new job would count as an old one
    // and never be found.
    const int lastJob = newestJobId(name);
    const QString title = pages.title.isEmpty() ? QStringLiteral("Document") : pages.title;
    {
        // The block ends the painter and then the printer before the job is looked for, so nothing
        // of this print is still open by then.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(name);
        // Printing goes ahead only if the printer took the name and still prints natively;
        // otherwise the output could end up in a file or on another queue.
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != name)
            return notPrinted({QueueState::Missing, {}});
        printer.setDocName(title);
        printer.setFullPage(true);
        // The page is the size the caller gives (a roll's receipt as long as its content), not
        // the nearest standard size.
        printer.setPageLayout(
            QPageLayout(QPageSize(pages.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&printer)) return notPrinted(queueStatus(name));
        const double scale = printer.resolution() / 72.0;
        for (int page = 0; page < pages.count; ++page) {
            if (page > 0) printer.newPage();
            painter.save();
            painter.scale(scale, scale);
            pages.paint(painter, page);
            painter.restore();
        }
        // A failure at the end is reported with the queue's state as it is now, since it may have
        // changed since the first check.
        if (!painter.end() || printer.printerState() == QPrinter::Error)
            return notPrinted(queueStatus(name));
    }
    // The job's outcome: finished, refused, or held by a queue that stopped meanwhile (then it
    // is cancelled, so a retry does not print the receipt twice once the queue goes on).
    const QDeadlineTimer deadline(std::max(0, waitMs));
    std::optional<Job> job;
    // The job is looked up before the deadline is tested, so even a wait of 0 gives it one look.
    for (;;) {
        job = jobAfter(name, lastJob, title);
        if (job) {
            if (job->state == IPP_JSTATE_COMPLETED) return {true, QueueState::Ready, {}};
            if (job->state == IPP_JSTATE_CANCELED || job->state == IPP_JSTATE_ABORTED) {
                PrintOutputApi::QueueStatus now = queueStatus(name);
                // The job failed although the queue looks fine; Ready is replaced so that a failed
                // outcome does not carry the state of a working queue.
                if (now.state == QueueState::Ready) now.state = QueueState::Unreachable;
                return notPrinted(now, now.reasons.isEmpty() ? QStringLiteral("job-aborted")
                                                             : now.reasons);
            }
            const PrintOutputApi::QueueStatus now = queueStatus(name);
            if (job->state == IPP_JSTATE_STOPPED || job->state == IPP_JSTATE_HELD ||
                now.state != QueueState::Ready) {
                // The last argument 0 cancels the job without purging it from the queue's records.
                cupsCancelJob2(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), job->id, 0);
                PrintOutputApi::QueueStatus reported = now;
                // A held job on a queue that reports Ready is passed on as Paused, for the same
                // reason as above.
                if (reported.state == QueueState::Ready) reported.state = QueueState::Paused;
                return notPrinted(reported);
            }
        }
        if (deadline.hasExpired()) break;
        QThread::msleep(50);
    }
    // Still waiting in a queue that reports nothing wrong: the queue has it.
    return {true, QueueState::Ready, {}};
}

// Filled by position, so a new function must take the same place here as its field has in
// PrintOutputApi.
const PrintOutputApi kApi{&createPrinter,    &destroyPrinter, &createPrintDialog,
                          &printToPdfFile,   &print,          &queueNames,
                          &defaultQueueName, &queueStatus,    &printToQueue};

} // namespace

} // namespace mirvanto

// The plain C name allows a lookup by symbol after loading. The caller gets an untyped pointer to
// a static table, which it must cast to PrintOutputApi and not free.
extern "C" __attribute__((visibility("default"))) const void *mirvanto_print_output_api()
{
    return &mirvanto::kApi;
}
