#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace mirvanto::test {

// A CUPS daemon of the test's own: its configuration, spool, logs and output in a temporary
// folder, listening on a unix socket there, and CUPS_SERVER pointing this process's print
// clients (libcups, Qt Print Support) at it. Its queues are PDF printers of roll paper.
//
// Run as root, the queues are cups-pdf printers (printer-driver-cups-pdf): the daemon runs in a
// mount namespace of its own in which the folder's configuration stands in for /etc/cups, since
// cups-pdf reads its configuration (and the folder it writes to) only from there and refuses to
// run without root. Otherwise (or where no mount namespace can be made) the queues are PDF
// printers (CUPS's pdftopdf filter) writing each job to a file, which CUPS lets a daemon of any
// user do (a raw queue writes nothing to a file device).
//
// Queues can also be given a backend that reports the printer out of paper.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();

    // Starts the daemon and waits for it to answer; false (and error()) when it did not.
    bool start();
    void stop();
    QString error() const { return m_error; }
    // "cups-pdf" or "file".
    QString mode() const { return m_mode; }

    // A queue of `widthMm` roll paper; false when lpadmin refused it.
    bool addRollQueue(const QString &name, int widthMm);
    // A queue whose printer always reports "media-empty" and stops.
    bool addOutOfPaperQueue(const QString &name);
    // Runs a CUPS command (cupsdisable, cupsreject...) against the daemon; true on exit 0.
    bool run(const QString &program, const QStringList &arguments);

    // The PDFs the queues wrote so far, oldest first (call once the job is done).
    QStringList outputs();
    QString outputFolder() const;
    QString logText() const;

private:
    QString path(const QString &name) const;
    bool writeConfig();
    // The cups-pdf printer's description with the roll as its paper; `pdfOut`: a PDF printer.
    bool writeRollPpd(const QString &file, int widthMm, bool pdfOut);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_mode;
    QString m_error;
    QByteArray m_previousServer;
    bool m_hadServer = false;
    int m_jobFiles = 0;
};

// Runs a program to its end (at most 60 s) and gives its standard output; empty on failure.
QString runTool(const QString &program, const QStringList &arguments);

} // namespace mirvanto::test
