/*
 * Hands links and files to the desktop once they pass their checks. Both openers work in the same
 * order: check, then the active recorder if there is one, then launch(). A refused request is
 * therefore never recorded, and a recorded one never reaches launch().
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcDesktop, "mirvanto.desktop")

namespace mirvanto {

namespace {

// Returns a reference to the pointer itself, so that a recorder can put itself in place by
// assignment.
DesktopLaunchRecorder *&activeRecorder()
{
    static DesktopLaunchRecorder *recorder = nullptr;
    return recorder;
}

bool launch(const QUrl &url)
{
    if (QStandardPaths::isTestModeEnabled()) {
        qCWarning(lcDesktop) << "test mode: not launching anything";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

bool openUrlInBrowser(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() ||
        url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        // Only the scheme: a query may carry a token.
        qCWarning(lcDesktop) << "refusing to open a non-https link, scheme" << url.scheme();
        return false;
    }
    if (auto *recorder = activeRecorder()) {
        recorder->openedUrls.append(url);
        return recorder->launchResult;
    }
    return launch(url);
}

bool openLocalFile(const QString &path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        qCWarning(lcDesktop) << "no file to open at" << path;
        return false;
    }
    // Recorded and launched in absolute form, whatever the working directory.
    const QString absolute = info.absoluteFilePath();
    if (auto *recorder = activeRecorder()) {
        recorder->openedFiles.append(absolute);
        return recorder->launchResult;
    }
    return launch(QUrl::fromLocalFile(absolute));
}

DesktopLaunchRecorder::DesktopLaunchRecorder()
    : m_previous(activeRecorder())
{
    // Recorders nest: the newest one records, and its destructor brings back the one before, so
    // they must end in reverse order of creation.
    activeRecorder() = this;
}

DesktopLaunchRecorder::~DesktopLaunchRecorder()
{
    activeRecorder() = m_previous;
}

} // namespace mirvanto
