/*
 * Shows the application version, server address and log path as selectable text in a titled
 * dialog. The content and options are put together before the dialog exists, so the constructor
 * connects the Close button afterwards. The labels carry numbered object names, through which the
 * shown text can be read back.
 */
#include "shared/widgets/tillora_about_dialog.h"

#include "core/network/api_client.h"
#include "platform/app_log.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QStringList aboutLines()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral("(unknown)");
    return {QStringLiteral("Version %1").arg(version),
            QStringLiteral("Server: %1").arg(ApiClient::serverAddress()),
            QStringLiteral("Log: %1").arg(AppLog::filePath())};
}

TilloraTitledDialog::Options aboutOptions(TilloraButton *close)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aboutContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QStringList lines = aboutLines();
    // The first line, the version, is larger and bolder than the rest.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto *line = new TilloraLabel(
            lines.at(i), tilloraTextStyle(i == 0 ? 14 : 13, i == 0 ? 600 : 400),
            i == 0 ? TilloraLabel::onSurface() : TilloraLabel::onSurfaceVariant(), content);
        // Numbers must run from 0 without a gap, because lines() stops at the first name it cannot
        // find.
        line->setObjectName(QStringLiteral("aboutLine%1").arg(i));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("About Mirvanto");
    o.icon = QStringLiteral("info_outline");
    o.content = content;
    o.actions = {close};
    o.closeButton = true;
    o.maxWidth = 480;
    return o;
}

} // namespace

// The button starts with an empty callback, since the dialog is not yet constructed while the base
// class arguments are evaluated.
TilloraAboutDialog::TilloraAboutDialog(QWidget *context)
    : TilloraTitledDialog(context,
                          aboutOptions(new TilloraButton(
                              QStringLiteral("Close"), [] {}, TilloraButtonVariant::primary)))
{
    setObjectName(QStringLiteral("aboutDialog"));
    setDismissible(true);
    const auto buttons = findChildren<TilloraButton *>();
    for (TilloraButton *button : buttons) {
        // The button is found by its text, so this string must match the one given to its
        // constructor; otherwise the empty callback stays.
        if (button->text() == QStringLiteral("Close")) button->setOnPressed([this] { reject(); });
    }
}

QStringList TilloraAboutDialog::lines() const
{
    QStringList out;
    // The missing name is the only way out: with three labels, 0 to 2 are read and the search for
    // 3 ends the loop.
    for (int i = 0;; ++i) {
        const auto *line = findChild<TilloraLabel *>(QStringLiteral("aboutLine%1").arg(i));
        if (!line) break;
        out.push_back(line->plainText());
    }
    return out;
}

} // namespace mirvanto
