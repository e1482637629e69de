/*
 * Shows the backup and restore controls of the business settings and runs the two server exchanges
 * behind them. The view is drawn again by rebuild() from the member fields, so an action sets its
 * fields first and redraws after. download() fetches the bytes and hands them to saveBytes;
 * pickFile() keeps the chosen bytes and name, which restore() sends with the password after a
 * confirmation. During a restore, the timer and the upload callback both move m_progress. The
 * actions are coroutines, so they hold a QPointer to the section and check it after a wait before
 * touching a member.
 */
#include "features/admin/settings/backup_restore_section.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/settings/business_settings_page.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_dashboard_accents.h"
#include "shared/ui/tillora_fit_label.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mirvanto {

using settings_ui::text;

QWidget *makeBackupFilePill(const QString &fileName, QWidget *parent)
{
    auto *pill = new settings_ui::Panel(parent, 0);
    pill->setObjectName(QStringLiteral("backupFilePill"));
    pill->setFill(settings_ui::primary(0.08));
    pill->setBorderColor(settings_ui::primary(0.18));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(new TilloraIcon(QStringLiteral("insert_drive_file"), 18, false, pill));
    // One line, at most 420 wide, cut with an ellipsis to the room the tab leaves it.
    auto *name = new TilloraFitLabel(fileName, 12, 12, 600, pill);
    name->setObjectName(QStringLiteral("backupFileName"));
    dashboard_accents::setTextColor(name, settings_ui::primary());
    name->setMaximumWidth(420);
    row->addWidget(name, 1);
    // The cast relies on the panel having a QVBoxLayout as its layout; with another kind the call
    // would be undefined.
    static_cast<QVBoxLayout *>(pill->layout())->addLayout(row);
    // Maximum stops the pill from growing past its size hint, so a short name gives a short pill.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

QWidget *makeRestoreProgressLine(double progress, const QString &label, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("restoreProgressLine"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(new TilloraIcon(QStringLiteral("restore"), 18, false, box));
    auto *status =
        text(label.isEmpty() ? QStringLiteral("Restoring backup...") : label, 12, 500, true, box);
    status->setObjectName(QStringLiteral("restoreProgressLabel"));
    row->addWidget(status, 1);
    row->addSpacing(4);
    // arg() fills the %1 marker and leaves the last percent sign as text, so a percentOf result of
    // 41 reads "41%".
    auto *percent =
        settings_ui::coloured(QStringLiteral("%1%").arg(backup_rules::percentOf(progress)), 12, 600,
                              settings_ui::primary(), box);
    percent->setObjectName(QStringLiteral("restoreProgressPercent"));
    row->addWidget(percent);
    column->addLayout(row);
    // The bar's fraction is held within 0 and 1, so a progress of 1.2 draws a full bar.
    column->addWidget(new TilloraLoadingBar(8, qBound(0.0, progress, 1.0), box));
    return box;
}

QWidget *makeRestoreSummaryLine(const backup_rules::RestoreSums &sums, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("restoreSummaryLine"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Aligned to the top so the icon stays beside the first line when the summary takes several.
    row->addWidget(new TilloraIcon(QStringLiteral("check_circle"), 18, false, box), 0,
                   Qt::AlignTop);
    auto *label = text(backup_rules::summaryText(sums), 12, 500, true, box);
    label->setObjectName(QStringLiteral("restoreSummaryText"));
    row->addWidget(label, 1);
    return box;
}

// `page` is kept as a plain pointer and used without a check, so it must not be null and must
// outlive the section's use of it. The widget starts without a parent.
BackupRestoreSection::BackupRestoreSection(BusinessSettingsPage *page)
    : QWidget(nullptr)
    , m_page(page)
{
    setObjectName(QStringLiteral("backupRestoreSection"));
    setMaximumWidth(980);
    // The owner password is masked with bullets; the field's own sheet follows the theme, so
    // the rule lives here.
    setStyleSheet(QStringLiteral("QLineEdit#ownerPassword { lineedit-password-character: 8226; }"));
    // The timer is set up here but not started; restore() starts it once the user has confirmed.
    m_timer.setInterval(RestoreProgress::kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

BackupRestoreSection::~BackupRestoreSection()
{
    m_timer.stop();
}

QString BackupRestoreSection::password() const
{
    return m_password;
}

// Switches to tab 0 (Backup) or 1 (Restore). The current tab or a number outside that range, such
// as 2, changes nothing and plays no fade.
void BackupRestoreSection::setTab(int tab)
{
    if (tab == m_tab || tab < 0 || tab > 1) return;
    m_tab = tab;
    // The old tab's picture lies over the new one and fades out.
    const TilloraCrossFade::Picture before = TilloraCrossFade::take(m_body);
    // A quick second switch can come while the last fade still runs; its ghost is removed so two
    // pictures never overlap. m_ghost is a QPointer, so it is null again once the ghost is gone.
    if (m_ghost) delete m_ghost;
    // The picture had to be taken before this call, because rebuild() replaces the body it shows.
    rebuild();
    m_ghost = TilloraCrossFade::play(this, before, kTabFadeMs, QStringLiteral("backupTabGhost"));
}

void BackupRestoreSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Below 640 the restore controls stack, so 639 is narrow and 640 is wide. Redrawing only when
    // this flips spares a rebuild for each step of a window drag.
    const bool narrow = event->size().width() < 640;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuild();
    }
}

// Tries three names in turn: the profile's name, the "name" of the business record when it is a
// string, then "Business". A profile name of blanks counts as empty, so it falls through to the
// record.
QString BackupRestoreSection::backupFileName(const QDateTime &when) const
{
    QString name = m_page->profile().name.trimmed();
    if (name.isEmpty()) {
        const QJsonValue stored = m_page->business().value(QStringLiteral("name"));
        name = stored.isString() ? stored.toString() : QString();
    }
    if (name.trimmed().isEmpty()) name = QStringLiteral("Business");
    return backup_rules::fileName(name, when);
}

void BackupRestoreSection::tick()
{
    m_progress.tick();
    rebuild();
}

void BackupRestoreSection::stopTimer()
{
    m_timer.stop();
}

// Passes the upload's byte counts to m_progress. A report with an unknown or zero total, or one
// that comes when no progress is shown, is dropped.
void BackupRestoreSection::uploadProgress(qint64 sent, qint64 total)
{
    if (total <= 0 || !m_progress.value) return;
    // The shown percent and label are noted before the update, to compare with afterwards. If both
    // stay the same, say 41 and the same label, the view is left alone.
    const int percent = backup_rules::percentOf(*m_progress.value);
    const QString label = m_progress.label;
    m_progress.upload(sent, total);
    // The upload reports often: redraw only when what the line shows changed.
    if (m_progress.value && backup_rules::percentOf(*m_progress.value) == percent &&
        m_progress.label == label)
        return;
    rebuild();
}

// Fetches the backup and saves it under backupFileName(). Success, an empty reply and an exception
// all reach the same end, which clears m_downloading so the button works again.
QCoro::Task<> BackupRestoreSection::download()
{
    QPointer<BackupRestoreSection> self(this);
    // A second call while one is running ends here, before it can ask the server again.
    if (m_downloading) co_return;
    m_downloading = true;
    rebuild();
    try {
        QCoro::Task<QByteArray> loading = SettingsApi::downloadBackup();
        const QByteArray bytes = co_await loading;
        // The section may have been destroyed during the wait, and then no member may be touched.
        if (!self) co_return;
        if (bytes.isEmpty()) {
            m_page->notify(QStringLiteral("Backup file could not be created."), true);
        } else {
            QCoro::Task<QString> saving =
                saveBytes(bytes, backupFileName(QDateTime::currentDateTime()));
            const QString path = co_await saving;
            if (!self) co_return;
            // An empty path still counts as a success, but the message then names no place.
            m_page->notify(path.isEmpty() ? QStringLiteral("Backup downloaded.")
                                          : QStringLiteral("Backup saved: ") + path);
        }
    } catch (...) {
        if (self) m_page->notify(SettingsApi::message(std::current_exception()), true);
    }
    if (!self) co_return;
    m_downloading = false;
    rebuild();
}

QCoro::Task<> BackupRestoreSection::pickFile()
{
    QPointer<BackupRestoreSection> self(this);
    QCoro::Task<std::optional<settings_ui::PickedFile>> picking = settings_ui::pickFile(
        this, QStringLiteral("Choose a backup"), QStringLiteral("Mirvanto backups (*.mirvanto)"));
    const std::optional<settings_ui::PickedFile> picked = co_await picking;
    // A cancelled pick keeps the file there was, and says nothing.
    if (!self || !picked) co_return;
    // An empty file is reported and the earlier choice stays, since m_picked is not yet
    // overwritten.
    if (picked->bytes.isEmpty()) {
        m_page->notify(QStringLiteral("Backup file could not be read."), true);
        co_return;
    }
    m_picked = picked->bytes;
    m_pickedName = picked->name;
    // The old summary and progress belong to the previous file, so they go before the new name is
    // shown.
    m_result.reset();
    m_progress.stop();
    rebuild();
}

// Checks the file and password, asks for confirmation, uploads, and on success reloads the page.
// The bytes and file name stay after either outcome; the password is cleared only on success, so a
// failed try can be repeated without typing it again.
QCoro::Task<> BackupRestoreSection::restore()
{
    QPointer<BackupRestoreSection> self(this);
    if (m_restoring) co_return;
    if (m_picked.isEmpty() || !m_pickedName) {
        m_page->notify(QStringLiteral("Choose a backup file first."), true);
        co_return;
    }
    // Trimming serves this check alone: a password of blanks is refused, but one with outer spaces
    // is sent as typed.
    if (m_password.trimmed().isEmpty()) {
        m_page->notify(QStringLiteral("Enter the business owner password."), true);
        co_return;
    }
    const QString fileName = *m_pickedName;
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Restore backup?"),
        QStringLiteral("This will apply \"%1\" to the current business account after verifying "
                       "the owner password.")
            .arg(fileName),
        QStringLiteral("Restore"));
    const bool yes = co_await asking;
    // m_restoring is tested again because another call could have started a restore while this one
    // waited for the answer.
    if (!self || !yes || m_restoring) co_return;
    m_timer.stop();
    m_progress.start();
    m_timer.start();
    // Set before the redraw, so the new buttons show the loading state and get no handlers.
    m_restoring = true;
    rebuild();
    const QString password = m_password;
    try {
        // The callback holds the guarded pointer, so a report that arrives after the section is
        // gone does nothing.
        const auto sent = [self](qint64 done, qint64 total) {
            if (self) self->uploadProgress(done, total);
        };
        QCoro::Task<QJsonObject> sending =
            SettingsApi::restoreBackup(m_picked, fileName, password, sent);
        const QJsonObject reply = co_await sending;
        if (!self) co_return;
        m_timer.stop();
        m_progress.finish();
        m_result = reply;
        // Both the field and its stored copy are emptied before the redraw, which would otherwise
        // fill the new field from m_password.
        m_password.clear();
        if (m_passwordEdit) m_passwordEdit->clear();
        const QJsonValue detail = reply.value(QStringLiteral("detail"));
        const QString detailText = detail.isString() ? detail.toString().trimmed() : QString();
        m_page->notify(detailText.isEmpty() ? QStringLiteral("Backup restored.") : detailText);
        // The flag is cleared and the view redrawn before the reload, so the controls are usable
        // again while the page loads. An exception from the reload lands in the catch below and is
        // shown like a failed restore.
        m_restoring = false;
        rebuild();
        QCoro::Task<> reloading = m_page->load();
        co_await reloading;
        co_return;
    } catch (...) {
        if (!self) co_return;
        m_timer.stop();
        m_progress.stop();
        m_page->notify(SettingsApi::message(std::current_exception()), true);
    }
    m_restoring = false;
    rebuild();
}

// Builds the current tab anew from the members. Widgets do not survive this call, so anything that
// must last, such as the typed password, has to live in a member.
void BackupRestoreSection::rebuild()
{
    QPointer<BackupRestoreSection> self(this);
    // Keep the typed password when the view is redrawn.
    QVBoxLayout *column = settings_ui::replaceBody(this, m_body, 12);
    QVBoxLayout *panelColumn = nullptr;
    QWidget *panel = settings_ui::formBody(
        QStringLiteral("Backup & Restore"),
        QStringLiteral("Create encrypted backups and restore saved Mirvanto backup files."), m_body,
        &panelColumn);
    column->addWidget(panel);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    const auto tabButton = [&](int index, const QString &label, const QString &icon,
                               const QString &name) {
        auto *b = new TilloraButton(
            label,
            [self, index] {
                if (self) self->setTab(index);
            },
            m_tab == index ? TilloraButtonVariant::primary : TilloraButtonVariant::ghost, icon,
            panel);
        b->setObjectName(name);
        tabs->addWidget(b);
    };
    tabButton(0, QStringLiteral("Backup"), QStringLiteral("cloud_download"),
              QStringLiteral("backupTab"));
    tabButton(1, QStringLiteral("Restore"), QStringLiteral("restore"),
              QStringLiteral("restoreTab"));
    tabs->addStretch(1);
    panelColumn->addLayout(tabs);

    if (m_tab == 0) {
        panelColumn->addWidget(text(QStringLiteral("Business backup"), 14, 600, false, panel));
        panelColumn->addWidget(
            text(QStringLiteral("Backups download as encrypted .mirvanto files."), 12, 400, true,
                 panel));
        auto *button = new TilloraButton(QStringLiteral("Download Backup"), panel);
        button->setObjectName(QStringLiteral("downloadBackup"));
        button->setIconName(QStringLiteral("cloud_download"));
        button->setButtonHeight(44);
        button->setLoading(m_downloading);
        // While a download or restore runs the button gets no handler, so pressing it starts
        // nothing.
        if (!m_downloading && !m_restoring)
            button->setOnPressed([self] {
                if (self) self->download();
            });
        if (m_narrow) {
            button->setExpanded(true);
            panelColumn->addWidget(button);
        } else {
            panelColumn->addWidget(button, 0, Qt::AlignLeft);
        }
        // The Backup tab ends here. A restore that is under way keeps its state in the members,
        // and its progress line appears when the Restore tab is drawn.
        return;
    }

    panelColumn->addWidget(text(QStringLiteral("Restore backup"), 14, 600, false, panel));
    panelColumn->addWidget(
        text(QStringLiteral("Choose an .mirvanto file and enter the business owner password."), 12,
             400, true, panel));
    auto *choose = new TilloraButton(QStringLiteral("Choose Backup"), panel);
    choose->setObjectName(QStringLiteral("chooseBackup"));
    choose->setVariant(TilloraButtonVariant::outline);
    choose->setIconName(QStringLiteral("cloud_upload"));
    if (!m_restoring)
        choose->setOnPressed([self] {
            if (self) self->pickFile();
        });
    auto *password = new QLineEdit(panel);
    password->setObjectName(QStringLiteral("ownerPassword"));
    password->setPlaceholderText(QStringLiteral("Owner password"));
    password->setEchoMode(QLineEdit::Password);
    password->setMinimumHeight(44);
    styleTilloraInput(password, 14);
    // A lock before the text (the bullets that mask it are the section's sheet).
    QAction *lock = password->addAction(
        TilloraIcons::icon(QStringLiteral("lock"), OperationsThemeColors::operationsMuted(), 18),
        QLineEdit::LeadingPosition);
    lock->setObjectName(QStringLiteral("ownerPasswordLock"));
    password->setText(m_password);
    password->setEnabled(!m_restoring);
    // Each edit is copied to m_password at once, because a timer tick or resize may replace this
    // field at any moment. Connecting after setText() keeps the first fill from being written
    // back.
    connect(password, &QLineEdit::textChanged, this, [this](const QString &t) { m_password = t; });
    m_passwordEdit = password;
    auto *restoreButton = new TilloraButton(QStringLiteral("Restore Backup"), panel);
    restoreButton->setObjectName(QStringLiteral("restoreBackup"));
    restoreButton->setVariant(TilloraButtonVariant::danger);
    restoreButton->setIconName(QStringLiteral("restore"));
    restoreButton->setLoading(m_restoring);
    // A missing password does not hold the handler back: typing causes no redraw, so restore()
    // checks for it when pressed.
    if (!m_restoring && !m_downloading && !m_picked.isEmpty())
        restoreButton->setOnPressed([self] {
            if (self) self->restore();
        });
    if (m_narrow) {
        // The casts give the list one element type, which the loop needs because the three widgets
        // have different classes.
        for (QWidget *w : {static_cast<QWidget *>(choose), static_cast<QWidget *>(password),
                           static_cast<QWidget *>(restoreButton)})
            panelColumn->addWidget(w);
        choose->setExpanded(true);
        restoreButton->setExpanded(true);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(choose);
        password->setFixedWidth(260);
        row->addWidget(password);
        row->addWidget(restoreButton);
        row->addStretch(1);
        panelColumn->addLayout(row);
    }
    // The name, progress and summary are independent optionals, so several of these lines can show
    // together, as after a finished restore.
    if (m_pickedName)
        panelColumn->addWidget(makeBackupFilePill(*m_pickedName, panel), 0, Qt::AlignLeft);
    if (m_progress.value)
        panelColumn->addWidget(makeRestoreProgressLine(*m_progress.value, m_progress.label, panel));
    if (m_result)
        panelColumn->addWidget(makeRestoreSummaryLine(backup_rules::sumsOf(*m_result), panel));
}

} // namespace mirvanto
