#pragma once

#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace mirvanto {

// What the print module (libmirvanto_print_output.so, loaded on first use) offers
// DocumentPrinter. A printer is the module's QPrinter, handed out as its paint device; the
// client only passes it back.
struct PrintOutputApi
{
    // The pages of one job, painted by the caller.
    struct Pages
    {
        QSizeF size;   // every page, in points
        QString title; // the job's name when not empty
        int count = 0;
        // Paints page `index` (from 0) with the painter in points, origin at the top-left.
        std::function<void(QPainter &painter, int index)> paint;
    };

    enum Result { Printed = 0, PrinterUnusable };

    // A new high-resolution printer for the job `name`, its pages in `orientation`.
    QPagedPaintDevice *(*createPrinter)(const QString &name, QPageLayout::Orientation orientation);
    void (*destroyPrinter)(QPagedPaintDevice *printer);
    // The system print dialog for `printer`, parented to `parent` and not shown yet.
    QDialog *(*createPrintDialog)(QPagedPaintDevice *printer, QWidget *parent);
    // Sends the printer's job to the PDF file at `path` in place of a print queue, limited to
    // pages `fromPage` to `toPage` (from 1) when both are set: what "Print to file" and a page
    // range in the dialog choose.
    void (*printToPdfFile)(QPagedPaintDevice *printer, const QString &path, int fromPage,
                           int toPage);
    // Every page, or the printer's page range, to `printer`, scaled from points.
    Result (*print)(QPagedPaintDevice *printer, const Pages &pages);

    // ---- Queues of the system, printed to without a dialog; any thread ----------------------

    // What keeps a queue from printing, as the print system reports it.
    enum class QueueState { Ready, Missing, Paused, OutOfPaper, Rejecting, Unreachable };
    struct QueueStatus
    {
        QueueState state = QueueState::Missing;
        QString reasons; // the print system's own words ("media-empty-error, ..."), if any
    };
    struct JobOutcome
    {
        bool printed = false;
        // Why not, when not printed: the queue's state then, and the print system's words.
        QueueState state = QueueState::Ready;
        QString detail;
    };

    // The queues this computer can print to, and the one the system names its default (empty
    // when none).
    QStringList (*queueNames)();
    QString (*defaultQueueName)();
    QueueStatus (*queueStatus)(const QString &name);
    // Paints `pages` (each page its own size) into a job on queue `name` and waits up to `waitMs`
    // for the job to finish. A job still waiting in a queue that reports nothing wrong counts as
    // printed: the queue has it.
    JobOutcome (*printToQueue)(const QString &name, const Pages &pages, int waitMs);
};

inline constexpr char kPrintOutputModule[] = "mirvanto_print_output";
inline constexpr char kPrintOutputEntry[] = "mirvanto_print_output_api";

} // namespace mirvanto
