#pragma once

#include "shared/ui/tillora_dialog_shell.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;
class TilloraLoadingBar;

// Fills the counted quantities of one stock count from a workbook: the user picks an .xlsx
// file, sees the first 30 rows of its first sheet, confirms, and the whole file goes to the
// server, which matches the rows to products. The file is read and previewed off the GUI
// thread. While the upload runs the popup cannot be closed; it closes with the server's reply.
class CountUploadExcelPopup : public TilloraDialogShell
{
    Q_OBJECT
public:
    struct PickedFile
    {
        QString name;
        QByteArray bytes;
    };
    using Picker = std::function<QCoro::Task<std::optional<PickedFile>>(QWidget *parent)>;

    CountUploadExcelPopup(QWidget *context, qint64 countId);

    // The rows to show of a workbook: the first sheet's first 30 rows, each as wide as the
    // sheet's widest row, empty cells as "". Throws XlsxError for a file that is no workbook.
    static QList<QStringList> previewOf(const QByteArray &bytes);

    // Replaces the file dialog (tests).
    void setPicker(Picker picker) { m_picker = std::move(picker); }
    QCoro::Task<> pickFile();
    // Takes a picked file: its preview is built off the GUI thread; a file without bytes or one
    // that is no workbook is refused with a toast and the former file stays.
    QCoro::Task<> selectFile(QString name, QByteArray bytes);
    QCoro::Task<> upload();

    std::optional<QString> fileName() const { return m_fileName; }
    const QList<QStringList> &preview() const { return m_preview; }
    bool isUploading() const { return m_uploading; }
    bool isReading() const { return m_reading; }
    double progress() const { return m_progress; }
    // The server's reply once an upload succeeded.
    const std::optional<QJsonObject> &result() const { return m_result; }
    // Whether a file was sent, whatever came back.
    bool uploadWasSent() const { return m_sent; }
    QTableWidget *grid() const { return m_grid; }
    TilloraButton *uploadButton() const { return m_upload; }
    TilloraIconButton *closeButton() const { return m_close; }

    static constexpr int kPreviewRows = 30;

protected:
    void reject() override;

private:
    void refresh();

    qint64 m_countId = 0;
    Picker m_picker;
    std::optional<QString> m_fileName;
    QByteArray m_bytes;
    QList<QStringList> m_preview;
    int m_previewSerial = 0; // counts the previews taken
    int m_shownPreview = 0;  // the one the grid shows
    bool m_reading = false;
    bool m_uploading = false;
    bool m_sent = false;
    double m_progress = 0;
    std::optional<QJsonObject> m_result;

    TilloraLoadingBar *m_bar = nullptr;
    TilloraIconButton *m_close = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_name = nullptr;
    QTableWidget *m_grid = nullptr;
    TilloraButton *m_closeButton = nullptr;
    TilloraButton *m_upload = nullptr;
    TilloraButton *m_change = nullptr;
    TilloraButton *m_choose = nullptr;
};

} // namespace mirvanto
