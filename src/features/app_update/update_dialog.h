#pragma once

#include "core/app_update/app_release_info.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QUrl>

#include <functional>

namespace mirvanto {

class TilloraButton;

// The offer of a newer release: version, the client's own version, notes, and "Update", which
// opens the download link in the browser (https links only) and leaves the dialog open. A
// required release has no "Later" and cannot be dismissed; when it has no usable link, "Quit"
// ends the program instead.
class UpdateDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    UpdateDialog(const AppReleaseInfo &release, QWidget *context);

    // The trimmed download link when it is an absolute https URL with a host.
    static std::optional<QUrl> usableLink(const QString &downloadUrl);

    // What "Quit" runs (default: QCoreApplication::quit). Tests replace it.
    static void setQuitHandler(std::function<void()> handler);

private:
    AppReleaseInfo m_release;
};

} // namespace mirvanto
