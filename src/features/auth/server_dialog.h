#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QCoroTask>

class QComboBox;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraTextField;

// "Server": the scheme, host and port of the server the client talks to. "Connect" checks the
// address (safe for this run, and a server answers there) before it is kept; the dialog stays
// open and busy meanwhile, and keeps what was typed when the check fails. A new server signs
// out and drops the old one's session and caches (ServerSwitch).
class ServerDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    explicit ServerDialog(QWidget *context);

    QString errorText() const;
    bool isChecking() const { return m_checking; }
    QCoro::Task<> connectToServer();

private:
    struct Parts;
    ServerDialog(QWidget *context, const Parts &parts);
    static Parts makeParts();
    void setError(const QString &text);
    void setChecking(bool checking);

    QComboBox *m_scheme = nullptr;
    TilloraTextField *m_host = nullptr;
    TilloraTextField *m_port = nullptr;
    TilloraLabel *m_error = nullptr;
    TilloraButton *m_connect = nullptr;
    TilloraButton *m_cancel = nullptr;
    bool m_checking = false;
};

} // namespace mirvanto
