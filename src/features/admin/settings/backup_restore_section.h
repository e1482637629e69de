#pragma once

#include "features/admin/settings/models/backup_restore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLineEdit;

namespace mirvanto {

class BusinessSettingsPage;

// The file pill, the progress line and the summary line under the restore controls.
QWidget *makeBackupFilePill(const QString &fileName, QWidget *parent);
QWidget *makeRestoreProgressLine(double progress, const QString &label, QWidget *parent);
QWidget *makeRestoreSummaryLine(const backup_rules::RestoreSums &sums, QWidget *parent);

// "Backup & Restore": the Backup tab downloads the server's encrypted backup into the
// downloads folder; the Restore tab sends a chosen backup back with the owner's password. It
// lives as long as the page, so a running restore survives the page's redraws.
class BackupRestoreSection : public QWidget
{
    Q_OBJECT
public:
    explicit BackupRestoreSection(BusinessSettingsPage *page);
    ~BackupRestoreSection() override;

    // A change of tab cross-fades from the old tab's content to the new one over this long.
    static constexpr int kTabFadeMs = 160;

    int tab() const { return m_tab; }
    void setTab(int tab);
    // The picture of the tab shown before, while it fades out.
    bool isCrossFading() const { return m_ghost != nullptr; }
    bool isDownloading() const { return m_downloading; }
    bool isRestoring() const { return m_restoring; }
    const RestoreProgress &progress() const { return m_progress; }
    const std::optional<QJsonObject> &result() const { return m_result; }
    QString pickedName() const { return m_pickedName.value_or(QString()); }
    QString password() const;
    QString backupFileName(const QDateTime &when) const;

    QCoro::Task<> download();
    QCoro::Task<> pickFile();
    QCoro::Task<> restore();
    // The upload's progress (sent of total bytes).
    void uploadProgress(qint64 sent, qint64 total);
    // Tests: one tick of the progress timer.
    void tickForTests() { tick(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void tick();
    void stopTimer();

    BusinessSettingsPage *m_page;
    int m_tab = 0;
    bool m_downloading = false;
    bool m_restoring = false;
    QByteArray m_picked;
    std::optional<QString> m_pickedName;
    std::optional<QJsonObject> m_result;
    RestoreProgress m_progress;
    QString m_password;
    QTimer m_timer;
    QWidget *m_body = nullptr;
    QPointer<QLineEdit> m_passwordEdit;
    QPointer<QWidget> m_ghost;
    bool m_narrow = false;
};

} // namespace mirvanto
