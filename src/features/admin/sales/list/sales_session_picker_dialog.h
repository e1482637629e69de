#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QJsonObject>
#include <QList>

#include <optional>

class QListWidget;

namespace mirvanto {

// The session picker of the sales list: "Latest 20 Sessions" or "Select Session", one entry per
// session with its note, its subtitle and a check on the selected one. Accepted with the
// session tapped. Opens over a dimmed window like the other dialogs of the kit.
class SalesSessionPickerDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    SalesSessionPickerDialog(QList<QJsonObject> sessions, std::optional<qint64> selectedId,
                             bool latestMode, QWidget *parent = nullptr);

    std::optional<QJsonObject> picked() const { return m_picked; }
    QListWidget *list() const { return m_list; }
    void pick(int index);

private:
    QList<QJsonObject> m_sessions;
    std::optional<QJsonObject> m_picked;
    QListWidget *m_list = nullptr;
};

} // namespace mirvanto
