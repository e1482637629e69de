#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/products/products_import_validator.h"
#include "features/admin/products/products_service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraLoadingBar;
class TilloraLoadingDialog;
class ImportPreviewModel;

// The content of the products import dialog: save the template, pick an .xlsx workbook, see
// it checked row by row (read off the GUI thread, so a large file never freezes the window),
// and upload it unchanged once nothing is wrong. The upload shows a progress dialog that the
// user cannot dismiss and ends in a result card with the server's counts and row errors.
class ProductsExcelUploader : public QWidget
{
    Q_OBJECT
public:
    struct PickedFile
    {
        QString name;
        QByteArray bytes;
    };
    // Asks the user for one .xlsx file; none when the user cancels.
    using FilePicker = std::function<QCoro::Task<std::optional<PickedFile>>(QWidget *parent)>;

    static constexpr int kPreviewRows = ProductsImportValidator::kPreviewRows;
    static constexpr int kProgressTickMs = 100;

    // Without a picker the system's file dialog is used.
    explicit ProductsExcelUploader(bool canViewCost, FilePicker picker = {},
                                   QWidget *parent = nullptr);
    ~ProductsExcelUploader() override;

    // Called after the server accepted an import.
    std::function<void()> onUploaded;
    // Called by "Close".
    std::function<void()> onClose;

    // Clears the preview and lets the user pick a file.
    QCoro::Task<> pickFile();
    // Takes a picked file: checks its bytes and name, then reads and checks it. (Name and
    // bytes travel apart: GCC 12 destroys a braced aggregate passed to a coroutine twice.)
    QCoro::Task<> selectFile(QString name, QByteArray bytes);
    QCoro::Task<> downloadTemplate();
    // Asks for confirmation and uploads.
    QCoro::Task<> confirmAndUpload();
    QCoro::Task<> uploadWithProgress();
    // Stops the reading of the picked file and drops it.
    void cancelReading();

    bool canViewCost() const { return m_canViewCost; }
    std::optional<QString> fileName() const { return m_fileName; }
    bool hasFile() const { return m_fileBytes.has_value(); }
    bool isReading() const { return m_reading; }
    // How far the reading has come, 0 to 1.
    double readProgress() const;
    bool isUploading() const { return m_uploading; }
    const ProductImportCheck &check() const { return m_check; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QJsonObject> result() const { return m_result; }
    double progress() const { return m_progress; }
    bool stillWorking() const { return m_stillWorking; }
    // "Upload" is enabled: a file whose check ended without a problem, no upload running.
    bool canUpload() const;

    // "Excel read failed: ..." style texts without a leading "Exception:".
    static QString cleanError(const QString &text);

Q_SIGNALS:
    // The state shown changed (tests wait on it).
    void stateChanged();

private:
    void build();
    void refresh();
    void refreshPreview();
    void refreshResult();
    void tick();
    // Drops the picked file, its check and any read still running.
    void forgetFile();
    QString readingText() const;
    QCoro::Task<std::optional<PickedFile>> pickWithDialog();

    bool m_canViewCost;
    FilePicker m_picker;
    ProductsService m_service;
    std::optional<QString> m_fileName;
    std::optional<QByteArray> m_fileBytes;
    bool m_reading = false;
    bool m_uploading = false;
    std::optional<QJsonObject> m_result;
    ProductImportCheck m_check;
    // m_check is the finished check of m_fileBytes.
    bool m_checked = false;
    std::optional<QString> m_error;
    double m_progress = 0.0;
    bool m_stillWorking = false;
    LoadSerial m_reads;
    // Shared with the worker reading the file; replaced for every read.
    std::shared_ptr<XlsxReadControl> m_readControl;
    QTimer m_readTimer;
    QTimer m_progressTimer;
    QPointer<TilloraLoadingDialog> m_progressDialog;

    TilloraButton *m_templateButton = nullptr;
    TilloraButton *m_chooseButton = nullptr;
    TilloraButton *m_uploadButton = nullptr;
    TilloraButton *m_closeButton = nullptr;
    TilloraLabel *m_fileLabel = nullptr;
    TilloraLabel *m_errorLabel = nullptr;
    QStackedWidget *m_previewStack = nullptr;
    TilloraLabel *m_previewMessage = nullptr;
    QWidget *m_readingPanel = nullptr;
    TilloraLabel *m_readingText = nullptr;
    QWidget *m_previewPanel = nullptr;
    QVBoxLayout *m_issuesLayout = nullptr;
    QWidget *m_issuesBox = nullptr;
    TilloraLabel *m_rowsChip = nullptr;
    TilloraLabel *m_errorsChip = nullptr;
    QLabel *m_errorsChipIcon = nullptr;
    QTableView *m_previewTable = nullptr;
    ImportPreviewModel *m_previewModel = nullptr;
    TilloraLabel *m_moreRowsNote = nullptr;
    QWidget *m_resultCard = nullptr;
    TilloraLabel *m_resultCounts = nullptr;
    TilloraLabel *m_resultNoErrors = nullptr;
    QWidget *m_serverErrors = nullptr;
    QListWidget *m_serverErrorList = nullptr;
};

} // namespace mirvanto
