/*
 * Builds the whole update card in the constructor from one AppReleaseInfo. Two facts shape it:
 * release.required decides whether the dialog can be dismissed, and usableLink() decides whether
 * the update button gets an action. Together they choose which button stands beside it. Text
 * colours are passed as functions, which read the current theme whenever they are called. The quit
 * handler is one process-wide value, shared by all dialogs and looked up when "Quit" is pressed.
 */
#include "features/app_update/update_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_roles.h"
#include "core/theme/tillora_theme_palette.h"
#include "features/app_update/update_colors.h"
#include "platform/desktop.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Returns a reference to a static created on first use, so setQuitHandler() and the button work on
// the same object.
std::function<void()> &quitHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The 38 x 38 tinted box with the update glyph.
class UpdateBadge : public QWidget
{
public:
    explicit UpdateBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kPrimary, 0.10));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // A 20 px glyph in a 38 px box leaves 9 px on each side.
        paintGlyph(p, QRectF(9, 9, 20, 20), QStringLiteral("system_update"), kPrimary, 20);
    }
};

} // namespace

std::optional<QUrl> UpdateDialog::usableLink(const QString &downloadUrl)
{
    const QString trimmed = downloadUrl.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Strict mode makes a malformed link invalid, where Qt's tolerant default would try to repair
    // it.
    const QUrl url(trimmed, QUrl::StrictMode);
    // The scheme is compared without regard to case, so "HTTPS" passes while "http" or a missing
    // scheme does not. The host is tested separately because a URL can be valid without one.
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

void UpdateDialog::setQuitHandler(std::function<void()> handler)
{
    // The handler stays in force for later dialogs too. Setting an empty function brings back the
    // default.
    quitHandler() = std::move(handler);
}

UpdateDialog::UpdateDialog(const AppReleaseInfo &release, QWidget *context)
    : TilloraDialogShell(context)
    , m_release(release)
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Update cusub"));
    setDismissible(!release.required);
    // 420 is the widest text and 48 the two side margins of 24. A window 600 wide gives a card of
    // 468, one 400 wide gives 352.
    setMaximumCardSize([](const QSize &window) {
        return QSize(std::min(420 + 48, window.width() - 48), window.height() - 48);
    });

    auto *layout = new QVBoxLayout(card());
    layout->addStrut(380); // wrapped lines would otherwise make the card narrow
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(new UpdateBadge(card()));
    auto *title = new TilloraLabel(QStringLiteral("Update cusub"), tilloraTextStyle(18, 600),
                                   TilloraLabel::onSurface(), card());
    title->setObjectName(QStringLiteral("updateTitle"));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(6);

    auto *version = new TilloraLabel(QStringLiteral("Version %1+%2 ayaa diyaar ah.")
                                         .arg(release.versionName)
                                         .arg(release.buildNumber),
                                     tilloraTextStyle(14, 400), TilloraLabel::onSurface(), card());
    version->setObjectName(QStringLiteral("updateVersion"));
    version->setWordWrap(true);
    version->setMaximumWidth(420);
    layout->addWidget(version);
    auto *current = new TilloraLabel(
        QStringLiteral("Hadda: %1+%2").arg(QLatin1String(kAppVersionName)).arg(kAppBuildNumber),
        tilloraTextStyle(12, 400),
        [] { return update_colors::currentVersion(ThemeController::theme()); }, card());
    current->setObjectName(QStringLiteral("updateCurrentVersion"));
    layout->addWidget(current);

    // Notes made only of white space count as none and add no label.
    const QString notes = release.notes.trimmed();
    if (!notes.isEmpty()) {
        const TilloraTextStyle style = tilloraTextStyle(13, 400);
        // The lines are measured for a width of 420, so the label's maximum width below has to
        // stay in step with this number.
        const QStringList lines = elidedLines(notes, style.font(), 420, 4);
        auto *label = new TilloraLabel(
            lines.join(QLatin1Char('\n')), style,
            [] { return update_colors::notes(ThemeController::theme()); }, card());
        label->setObjectName(QStringLiteral("updateNotes"));
        label->setMaximumWidth(420);
        layout->addWidget(label);
    }
    if (release.required) {
        auto *required = new TilloraLabel(QStringLiteral("Update-kan waa qasab."),
                                          tilloraTextStyle(13, 600), &theme_role::danger, card());
        required->setObjectName(QStringLiteral("updateRequired"));
        layout->addWidget(required);
    }
    layout->addSpacing(10);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    // An optional release gets "Later" with or without a link. A required one with a link has the
    // update button alone, and a required one without a link gets "Quit", as the dialog cannot be
    // dismissed.
    const auto link = usableLink(release.downloadUrl);
    if (!release.required) {
        auto *later = new TilloraButton(
            QStringLiteral("Later"), [this] { reject(); }, TilloraButtonVariant::ghost, {}, card());
        later->setObjectName(QStringLiteral("updateLaterButton"));
        actions->addWidget(later);
    } else if (!link) {
        // A release that must be installed but cannot be fetched from here: the only way on.
        auto *quit = new TilloraButton(
            QStringLiteral("Quit"),
            [] {
                // Looked up at the press, so a handler set after the dialog was built still
                // applies.
                if (quitHandler())
                    quitHandler()();
                else
                    QCoreApplication::quit();
            },
            TilloraButtonVariant::outline, QStringLiteral("power_settings_new"), card());
        quit->setObjectName(QStringLiteral("updateQuitButton"));
        actions->addWidget(quit);
    }
    // Without a link this stays an empty function, and the button is still added, with a text that
    // says so. With one, the lambda keeps its own copy of the URL, as `link` is gone once the
    // constructor returns.
    std::function<void()> open;
    if (link) open = [url = *link] { openUrlInBrowser(url); };
    auto *update =
        new TilloraButton(link ? QStringLiteral("Update") : QStringLiteral("Link ma jiro"), open,
                          TilloraButtonVariant::primary, QStringLiteral("open_in_new"), card());
    update->setObjectName(QStringLiteral("updateButton"));
    actions->addWidget(update);
    layout->addLayout(actions);
}

} // namespace mirvanto
