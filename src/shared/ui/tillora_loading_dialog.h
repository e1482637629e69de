#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QString>

#include <optional>

namespace mirvanto {

class TilloraLabel;
class TilloraLoadingBar;

// A progress dialog for long work: an icon tile, the title and message, a bar (indeterminate
// without a progress) and an optional caption under it. It cannot be dismissed by the user;
// whoever shows it closes it (finish()) when the work ends.
class TilloraLoadingDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    TilloraLoadingDialog(QWidget *context, const QString &title, const QString &message,
                         const QString &icon, const std::optional<QString> &caption = std::nullopt,
                         std::optional<double> progress = std::nullopt);

    void setTitle(const QString &title);
    void setMessage(const QString &message);
    void setCaption(const std::optional<QString> &caption);
    void setProgress(std::optional<double> progress);
    QString title() const;
    QString message() const;

    // Closes the dialog (the work ended).
    void finish() { accept(); }

private:
    TilloraLabel *m_title = nullptr;
    TilloraLabel *m_message = nullptr;
    TilloraLabel *m_caption = nullptr;
    TilloraLoadingBar *m_bar = nullptr;
};

// Opens a loading dialog over `context` without waiting and returns it; close it with finish().
// It is deleted once closed.
TilloraLoadingDialog *showTilloraLoadingDialog(QWidget *context, const QString &title,
                                               const QString &message, const QString &icon,
                                               const std::optional<QString> &caption = std::nullopt,
                                               std::optional<double> progress = std::nullopt);

} // namespace mirvanto
