#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace mirvanto {

// Opens `url` in the default browser. Only absolute https URLs with a host are opened;
// anything else returns false without launching anything.
bool openUrlInBrowser(const QUrl &url);
// Opens an existing local file in its default application. Returns false when `path` is not
// an existing file or nothing could open it.
bool openLocalFile(const QString &path);

// The test seam: while a recorder lives, the two calls above record what they would open
// instead of launching anything, and answer `launchResult` for what passes their checks.
// In test mode (QStandardPaths::isTestModeEnabled) nothing is launched even without one.
class DesktopLaunchRecorder
{
public:
    DesktopLaunchRecorder();
    ~DesktopLaunchRecorder();
    DesktopLaunchRecorder(const DesktopLaunchRecorder &) = delete;
    DesktopLaunchRecorder &operator=(const DesktopLaunchRecorder &) = delete;

    // Browser URLs that passed the https check, in order.
    QList<QUrl> openedUrls;
    // Absolute paths of local files that would have been opened, in order.
    QStringList openedFiles;
    bool launchResult = true;

private:
    DesktopLaunchRecorder *m_previous = nullptr;
};

} // namespace mirvanto
