#pragma once

#include "shared/ui/tillora_titled_dialog.h"

namespace mirvanto {

// "About Mirvanto": the version, the server the client talks to and where its log is (to send
// along when something went wrong), each selectable, and Close.
class TilloraAboutDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    explicit TilloraAboutDialog(QWidget *context);

    // The lines as shown: version, server, log.
    QStringList lines() const;
};

} // namespace mirvanto
