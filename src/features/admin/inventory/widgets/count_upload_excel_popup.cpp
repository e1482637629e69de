/*
 * Takes a workbook from picking through preview to upload. pickFile() gets name and bytes from the
 * picker and hands them to selectFile(), which builds the preview on a worker thread and stores
 * file and preview only on success; upload() sends the stored bytes after a confirmation. The
 * coroutines share m_reading and m_uploading, which block a new pick and set the state of the
 * widgets through refresh(). As the popup may be destroyed while a coroutine is suspended, each
 * one checks a QPointer before it touches members again.
 */
#include "features/admin/inventory/widgets/count_upload_excel_popup.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_panel.h"
#include "platform/dialogs.h"
#include "platform/xlsx/xlsx_reader.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <variant>

namespace mirvanto {

namespace {

const QString kDefaultName = QStringLiteral("products_count.xlsx");

// The workbook reads (the file, then its preview) run here, not on the global pool: the raster
// paint engine splits large fills over the global pool's threads and the GUI thread waits for
// them, so a long read there would hold up painting (with few free cores, for the whole read).
QThreadPool *readerPool()
{
    // Made on first use and owned by the application object. Two reads can run at once; a third
    // waits in the pool's queue.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setObjectName(QStringLiteral("countWorkbookReaders"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// The default picker: asks for a path, then reads the file. Cancelling, or losing the parent while
// the dialog is open, gives nullopt; a file that cannot be opened still gives a PickedFile, but
// with no bytes.
QCoro::Task<std::optional<CountUploadExcelPopup::PickedFile>> pickWithDialog(QWidget *parent)
{
    QPointer<QWidget> guard(parent);
    QCoro::Task<std::optional<QString>> picking = pickExistingFile(
        parent, QStringLiteral("Choose a workbook"), QStringLiteral("Excel workbook (*.xlsx)"));
    const std::optional<QString> path = co_await std::move(picking);
    if (!guard || !path) co_return std::nullopt;
    const QString file = *path;
    // Read off the GUI thread: a large workbook on a slow disk or share takes a while.
    QFuture<QByteArray> reading = QtConcurrent::run(readerPool(), [file] {
        QFile f(file);
        // An open failure looks the same as an empty file here; selectFile() refuses both with its
        // toast.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    });
    const QByteArray bytes = co_await reading;
    co_return CountUploadExcelPopup::PickedFile{QFileInfo(file).fileName(), bytes};
}

// The body takes all the height the popup may have.
class TallStack : public QStackedWidget
{
public:
    using QStackedWidget::QStackedWidget;
    // The exaggerated height makes the layout stretch the card up to its maximum size, which then
    // sets the real height.
    QSize sizeHint() const override { return {QStackedWidget::sizeHint().width(), 4000}; }
    // The wrapping labels in the pages would otherwise bring in height-for-width, and the layout
    // would use that height instead of the hint above.
    bool hasHeightForWidth() const override { return false; }
};

// What a preview read ends with: the rows, or the reader's message.
using PreviewResult = std::variant<QList<QStringList>, QString>;

} // namespace

CountUploadExcelPopup::CountUploadExcelPopup(QWidget *context, qint64 countId)
    : TilloraDialogShell(context)
    , m_countId(countId)
    , m_picker(pickWithDialog)
{
    setObjectName(QStringLiteral("countUploadExcelPopup"));
    setDismissible(false);
    setCardRadius(16);
    // The colours are looked up inside the function, so each run takes those of the moment; it
    // runs once now and is then handed to followTheme.
    const auto paintCard = [this] {
        setCardColor(inventorySurface());
        setCardBorder(inventoryBorder(), 1);
    };
    paintCard();
    followTheme(this, paintCard);
    setFillWidth(true);
    // Leaves 48 px of the window free in each direction until the fixed limits apply: a 600 x 800
    // window gives 552 x 700, a 1000 x 700 one gives 820 x 652.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(820, window.width() - 48), qMin(700, window.height() - 48));
    });

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(card());
    module_kit::themedPixmap(icon, [icon] {
        return TilloraIcons::pixmap(QStringLiteral("upload_file"),
                                    ThemeController::theme().iconColor, 22,
                                    icon->devicePixelRatioF());
    });
    header->addWidget(icon);
    auto *title = new TilloraLabel(
        QStringLiteral("Upload Products Excel (Qty Only)"),
        AppTextStyles::body().withSize(16).withWeight(600), [] { return inventoryText(); }, card());
    // Two lines at most on a narrow window.
    title->setWordWrap(true);
    title->setMaxLines(2);
    header->addWidget(title, 1);
    m_bar = new TilloraLoadingBar(4, std::nullopt, card());
    m_bar->setObjectName(QStringLiteral("uploadProgress"));
    m_bar->setFixedWidth(96);
    header->addWidget(m_bar);
    m_close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    m_close->setObjectName(QStringLiteral("uploadClose"));
    header->addWidget(m_close);
    column->addLayout(header);

    // refresh() picks the pages by index, so the order in which they are added counts: 0 is the
    // page without a file, 1 the one with the preview.
    m_body = new TallStack(card());
    // No file yet.
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto *hint =
        new TilloraLabel(QStringLiteral("Choose a products export Excel file to preview it."),
                         AppTextStyles::body(), [] { return inventoryMutedText(); });
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    m_choose = new TilloraButton(
        QStringLiteral("Choose file"), [this] { pickFile(); }, TilloraButtonVariant::primary,
        QStringLiteral("folder_open"));
    m_choose->setObjectName(QStringLiteral("uploadChooseFile"));
    emptyColumn->addWidget(m_choose, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);
    // A file.
    auto *picked = new QWidget;
    auto *pickedColumn = new QVBoxLayout(picked);
    pickedColumn->setContentsMargins(0, 0, 0, 0);
    pickedColumn->setSpacing(10);
    auto *fileLine = new QHBoxLayout;
    m_name = new QLabel(picked);
    m_name->setObjectName(QStringLiteral("uploadFileName"));
    // An explicit minimum lets the layout squeeze the label below the width of its text, so a long
    // file name cannot force the popup wider.
    m_name->setMinimumWidth(40);
    fileLine->addWidget(m_name, 1);
    m_change = new TilloraButton(
        QStringLiteral("Change file"), [this] { pickFile(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"));
    m_change->setObjectName(QStringLiteral("uploadChangeFile"));
    fileLine->addWidget(m_change);
    pickedColumn->addLayout(fileLine);
    m_grid = new QTableWidget(picked);
    m_grid->setObjectName(QStringLiteral("uploadPreview"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setFrameShape(QFrame::NoFrame);
    pickedColumn->addWidget(new InventoryPanel(m_grid, QMargins(1, 1, 1, 1)), 1);
    auto *headersHint = new TilloraLabel(
        QStringLiteral("The first row contains headers. Quantity is matched by SKU, barcode or "
                       "product and category."),
        AppTextStyles::caption(), [] { return inventoryMutedText(); });
    headersHint->setWordWrap(true);
    pickedColumn->addWidget(headersHint);
    m_body->addWidget(picked);
    column->addWidget(m_body, 1);

    auto *footer = new QHBoxLayout;
    m_closeButton = new TilloraButton(
        QStringLiteral("Close"), [this] { reject(); }, TilloraButtonVariant::outline,
        QStringLiteral("close"));
    m_closeButton->setObjectName(QStringLiteral("uploadCloseButton"));
    footer->addWidget(m_closeButton);
    footer->addStretch(1);
    m_upload = new TilloraButton(
        QStringLiteral("Upload"), [this] { upload(); }, TilloraButtonVariant::primary,
        QStringLiteral("cloud_upload"));
    m_upload->setObjectName(QStringLiteral("uploadSend"));
    footer->addWidget(m_upload);
    column->addLayout(footer);
    // Must come last, as refresh() touches the widgets created above; it also sets the first
    // state, with Upload disabled.
    refresh();
}

// Runs on a reader thread when called from selectFile(), so it must stay free of widgets and popup
// members.
QList<QStringList> CountUploadExcelPopup::previewOf(const QByteArray &bytes)
{
    const XlsxReader reader(bytes);
    if (reader.sheetCount() < 1) throw XlsxError(QStringLiteral("The workbook has no sheet."));
    QList<QStringList> shown;
    int width = 0;
    // Every row counts for the width, only the first rows are kept.
    reader.readSheetRows(0, [&shown, &width](int rowIndex, XlsxRow &row) {
        width = qMax(width, int(row.size()));
        // The reader may skip rows, so gaps are filled to keep each row at its own index: if row 3
        // follows row 0, `shown` has one entry, two empty rows are added and row 3 lands at index
        // 3.
        if (rowIndex < kPreviewRows) {
            while (shown.size() < rowIndex)
                shown.push_back({});
            QStringList cells;
            for (const XlsxValue &cell : row)
                cells << XlsxReader::textOf(cell);
            shown.push_back(cells);
        }
        return true;
    });
    // The final width is known only now. With a widest row of 5 cells, a row of 2 gets 3 empty
    // strings; refresh() relies on this when it takes the column count from the first row.
    for (QStringList &row : shown)
        while (row.size() < width)
            row << QString();
    return shown;
}

void CountUploadExcelPopup::reject()
{
    // An upload that runs ends with its reply; the page must hear of it.
    if (m_uploading) return;
    TilloraDialogShell::reject();
}

QCoro::Task<> CountUploadExcelPopup::pickFile()
{
    // Neither flag is set while the file dialog is open, so selectFile() tests them again once a
    // file has been chosen.
    if (m_uploading || m_reading) co_return;
    QPointer<CountUploadExcelPopup> self(this);
    QCoro::Task<std::optional<PickedFile>> picking = m_picker(this);
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    QCoro::Task<> taking = selectFile(picked->name, picked->bytes);
    co_await std::move(taking);
}

QCoro::Task<> CountUploadExcelPopup::selectFile(QString name, QByteArray bytes)
{
    if (m_uploading || m_reading) co_return;
    // Tested before any state changes, so the former file and its preview remain usable.
    if (bytes.isEmpty()) {
        showTilloraError(this, QStringLiteral("The selected file could not be read. Try again."));
        co_return;
    }
    QPointer<CountUploadExcelPopup> self(this);
    // Set before the first suspension, so another pick or upload started during the read returns
    // at once.
    m_reading = true;
    refresh();
    // The task captures the bytes and not the popup, so it can finish even if the popup is closed
    // meanwhile. Exceptions become text on the worker, and the GUI side only has to see which
    // alternative of the variant came back.
    QFuture<PreviewResult> reading = QtConcurrent::run(readerPool(), [bytes]() -> PreviewResult {
        try {
            return previewOf(bytes);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    });
    const PreviewResult read = co_await reading;
    // Closing is allowed during a read, unlike during an upload, so the popup may be gone by now.
    if (!self) co_return;
    m_reading = false;
    if (const QString *failure = std::get_if<QString>(&read)) {
        showTilloraError(this,
                         QStringLiteral("This file is not a readable Excel workbook: ") + *failure);
        refresh();
        co_return;
    }
    // Name, bytes and preview change together with no suspension in between, so what upload()
    // sends belongs to the preview on screen.
    m_fileName = name;
    m_bytes = bytes;
    m_preview = std::get<QList<QStringList>>(read);
    // Tells refresh() to fill the grid again even when the new preview has the same number of rows
    // and columns as the last one.
    ++m_previewSerial;
    refresh();
}

QCoro::Task<> CountUploadExcelPopup::upload()
{
    // m_bytes is set only after a successful preview, so having bytes means the workbook could be
    // read.
    if (m_bytes.isEmpty() || m_uploading || m_reading) co_return;
    QPointer<CountUploadExcelPopup> self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Upload Excel?"),
        QStringLiteral("Review the preview. Uploading will update the counted quantities."),
        QStringLiteral("Upload"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    m_uploading = true;
    // Set before the request starts and not cleared on failure: an error does not prove that the
    // server left the counts unchanged.
    m_sent = true;
    // A retry after a failed upload must not start from the earlier attempt's progress.
    m_progress = 0;
    refresh();
    // A missing name and an empty one both fall back to the default, so m_fileName is dereferenced
    // only when it holds a value.
    const QString name = m_fileName.value_or(QString()).isEmpty() ? kDefaultName : *m_fileName;
    try {
        QCoro::Task<QJsonObject> sending = InventoryApi().uploadCountExcel(
            m_countId, InventoryApi::multipartFromBytes(m_bytes, name),
            [self](qint64 sent, qint64 total) {
                // A total that is zero or negative gives no usable fraction and is skipped.
                // Otherwise 512 of 2048 bytes gives 0.25.
                if (!self || total <= 0) return;
                self->m_progress = double(sent) / double(total);
                self->refresh();
            });
        const QJsonObject reply = co_await std::move(sending);
        if (!self) co_return;
        // The result is stored before accept(), so code that reacts to the closing can already
        // read it.
        m_result = reply;
        m_uploading = false;
        accept();
        co_return;
    } catch (...) {
        // After a failure the popup stays open with file and preview kept; clearing m_uploading
        // below makes Upload and both close buttons usable again for a retry.
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Upload error: ") +
                                   stock_document_text::failureText(std::current_exception()));
    }
    m_uploading = false;
    refresh();
}

// Derives the state of the widgets from the fields, so it can be called after any change and
// repeated without harm.
void CountUploadExcelPopup::refresh()
{
    m_bar->setVisible(m_uploading || m_reading);
    // The bar gets a fraction only once some bytes are reported sent; during a read, and at the
    // start of an upload, it is visible without a value.
    m_bar->setValue(m_uploading && m_progress > 0 ? std::optional<double>(m_progress)
                                                  : std::nullopt);
    m_close->setEnabled(!m_uploading);
    m_closeButton->setEnabled(!m_uploading);
    m_upload->setEnabled(!m_bytes.isEmpty() && !m_uploading && !m_reading);
    m_upload->setLoading(m_uploading);
    m_choose->setEnabled(!m_reading && !m_uploading);
    m_change->setEnabled(!m_reading && !m_uploading);
    // True until the first workbook has been read successfully; m_fileName is not reset after
    // that, so the popup does not return to the empty page.
    if (!m_fileName) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_body->setCurrentIndex(1);
    const QString name = m_fileName->isEmpty() ? kDefaultName : *m_fileName;
    // At least 80 px are assumed, as the label may not have its final width yet. The tooltip
    // carries the full name.
    m_name->setText(
        m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, qMax(80, m_name->width())));
    m_name->setToolTip(name);
    // The first row stands for all of them, since previewOf() pads rows to one width. A sheet
    // without rows gives an empty grid.
    const int columns = m_preview.isEmpty() ? 0 : int(m_preview.first().size());
    // Filled once per preview (refresh runs on every upload progress step).
    if (m_grid->rowCount() != m_preview.size() || m_grid->columnCount() != columns ||
        m_shownPreview != m_previewSerial) {
        // Drops the former cells and headers before resizing, so nothing of the previous workbook
        // remains.
        m_grid->clear();
        m_grid->setRowCount(int(m_preview.size()));
        m_grid->setColumnCount(columns);
        QStringList headers;
        for (int c = 0; c < columns; ++c)
            headers << QStringLiteral("Col %1").arg(c + 1);
        m_grid->setHorizontalHeaderLabels(headers);
        for (int r = 0; r < m_preview.size(); ++r)
            for (int c = 0; c < columns; ++c)
                m_grid->setItem(r, c, new QTableWidgetItem(m_preview.at(r).value(c)));
        m_shownPreview = m_previewSerial;
    }
}

} // namespace mirvanto
