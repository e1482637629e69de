/*
 * Lets a user pick an .xlsx workbook of products, checks it on a worker thread, previews the rows
 * with their problems and sends a clean file to the import service. Data runs from pickFile
 * through selectFile, which fills m_check, to confirmAndUpload and uploadWithProgress, which fill
 * m_result or m_error. The methods change member state first and then call refresh, which redraws
 * the controls from that state. Coroutines hold a QPointer to the widget and test it after
 * waiting, before they touch members again. A ticket and a shared read control keep an abandoned
 * check from overwriting a newer file.
 */
#include "features/admin/products/products_excel_uploader.h"

#include "core/theme/theme_roles.h"
#include "features/admin/products/editor/product_units.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_import_template.h"
#include "features/admin/products/products_theme_colors.h"
#include "platform/dialogs.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_dialog.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <array>
#include <cmath>

namespace mirvanto {

namespace {

// The preview's table: the columns before "Errors" keep their widths while there is room and
// narrow together when the dialog is narrower, so the errors column stays in sight; only below
// its least width does the table scroll sideways.
constexpr std::array<int, 7> kPreviewWidths{56, 150, 220, 70, 90, 120, 130};
// The widths add up to 836, so at full share the table needs 836 + 240 = 1076 px of viewport
// before the errors column gets more than its least width.
constexpr int kPreviewWidthsTotal = [] {
    int total = 0;
    for (int width : kPreviewWidths)
        total += width;
    return total;
}();

// The array holds one width for each column but the last. The errors column has no entry, because
// the header stretches its last section over whatever the others leave.
class PreviewTable : public QTableView
{
public:
    static constexpr int kLeastErrorsWidth = 240;
    static constexpr double kLeastShare = 0.6;
    // With the current widths this is int(836 * 0.6) + 240 = 501 + 240 = 741 px. build() sets it
    // as the table's minimum width, so a narrower dialog scrolls the surrounding area instead of
    // squeezing the columns further.
    static constexpr int kLeastWidth = int(kPreviewWidthsTotal * kLeastShare) + kLeastErrorsWidth;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTableView::resizeEvent(event);
        // Measured on the viewport, so a vertical scroll bar inside the table is already taken
        // off.
        const int room = viewport()->width() - kLeastErrorsWidth;
        // For example, a viewport of 826 px leaves 586 px of room, a share of about 0.70, and the
        // 220 px name column becomes 154 px. From 1076 px up the share stays at 1.0, and the
        // errors column takes the surplus.
        const double share = std::clamp(double(room) / kPreviewWidthsTotal, kLeastShare, 1.0);
        const QFontMetrics metrics(horizontalHeader()->font());
        for (size_t column = 0; column < kPreviewWidths.size(); ++column) {
            // Never narrower than the column's heading.
            const QString heading =
                model() ? model()->headerData(int(column), Qt::Horizontal).toString() : QString();
            // The heading's width is measured in the header's own font, and the extra 24 px leave
            // space around the text. Without a model the heading is empty and 24 px is the floor.
            const int least = metrics.horizontalAdvance(heading) + 24;
            setColumnWidth(int(column),
                           std::max(least, int(std::lround(kPreviewWidths[column] * share))));
        }
    }
};

// `color` at a share of opacity given as the sheet writes it ("0.08").
QString rgbaText(const QColor &color, const QString &alpha)
{
    // The alpha comes in as text and is placed unchanged, so no number formatting can alter it.
    // Any alpha held by the colour itself is ignored.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

// The label has no parent yet: the caller must add it to a layout or a widget, which then owns it.
// The colour is drawn into the pixmap at the time of the call.
QLabel *glyphLabel(const QString &name, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(TilloraIcons::pixmap(name, color, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// The first rows of the checked file, as the preview table shows them.
class ImportPreviewModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<ProductImportRow> &rows)
    {
        // The reset tells the view to drop everything it knows about the old rows, so the swap of
        // m_rows has to stay between these two calls.
        beginResetModel();
        // mid() stops at the end of a shorter list, so a file with fewer rows than the limit is
        // kept whole. Only this slice is held here; the counts beside the table come from the full
        // check.
        m_rows = rows.mid(0, ProductsExcelUploader::kPreviewRows);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table has no child rows, so a valid parent must report zero, as Qt's model rules ask.
        // The same holds for columnCount.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        // The seven columns of kPreviewWidths plus the errors column. The headings and the switch
        // in data() follow the same order, so a new column has to be added in all of these places.
        return parent.isValid() ? 0 : 8;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList headers{QStringLiteral("#"),       QStringLiteral("Category"),
                                         QStringLiteral("Name"),    QStringLiteral("UOM"),
                                         QStringLiteral("Price"),   QStringLiteral("SKU"),
                                         QStringLiteral("Barcode"), QStringLiteral("Errors")};
        // value() gives an empty string for a section outside the list, where at() would assert.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headers.value(section);
        if (orientation == Qt::Horizontal && role == Qt::FontRole) return tilloraFont(12, 700);
        return {};
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) return {};
        // Safe to index because rowCount is the size of this same list, and a reset makes the view
        // ask for new indexes.
        const ProductImportRow &row = m_rows.at(index.row());
        const ProductImportValues &v = row.values;
        const bool ok = row.errors.isEmpty();
        // Several problems in one row are joined into a single line, since the table does not
        // wrap. The tooltip returns the same text, which is how a user reads one that was cut off.
        const QString errors = ok ? QStringLiteral("OK") : row.errors.join(QStringLiteral(" • "));
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return QString::number(row.rowNumber);
            case 1:
                return v.category.value_or(QString());
            case 2:
                return v.name.value_or(QString());
            case 3:
                return v.uom.value_or(QString());
            case 4:
                return ProductUnits::numberText(v.sellingPrice);
            case 5:
                return v.sku.value_or(QString());
            case 6:
                return v.barcode.value_or(QString());
            case 7:
                return errors;
            }
        }
        // The remaining roles apply to the errors column alone; other cells keep the view's
        // default look.
        if (index.column() != 7) return {};
        if (role == Qt::ToolTipRole) return errors;
        if (role == Qt::ForegroundRole) return ok ? theme_role::success() : theme_role::danger();
        if (role == Qt::DecorationRole)
            return ok ? TilloraIcons::icon(QStringLiteral("check_circle"), theme_role::success(),
                                           16)
                      : TilloraIcons::icon(QStringLiteral("error"), kTilloraDanger, 16);
        return {};
    }

private:
    QList<ProductImportRow> m_rows;
};

// An empty picker means pickFile opens the file dialog; a given one replaces that dialog. build()
// must run before refresh(), because refresh() uses the widgets build() creates. Both timers are
// only set up here and are started by selectFile and uploadWithProgress.
ProductsExcelUploader::ProductsExcelUploader(bool canViewCost, FilePicker picker, QWidget *parent)
    : QWidget(parent)
    , m_canViewCost(canViewCost)
    , m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("productsExcelUploader"));
    m_progressTimer.setInterval(kProgressTickMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &ProductsExcelUploader::tick);
    m_readTimer.setInterval(kProgressTickMs);
    // The worker only updates a number in the read control, so this timer polls it and rewrites
    // the text. It leaves the rest of the widget alone instead of running a full refresh() on each
    // tick.
    connect(&m_readTimer, &QTimer::timeout, this, [this] {
        m_readingText->setPlainText(readingText());
        Q_EMIT stateChanged();
    });
    build();
    refresh();
}

ProductsExcelUploader::~ProductsExcelUploader()
{
    // Asks a check that is still running to stop. The worker holds its own share of the control,
    // so the flag stays valid after this widget is gone.
    if (m_readControl) m_readControl->cancel = true;
    m_progressTimer.stop();
    if (m_progressDialog) m_progressDialog->finish();
}

// The control counts in thousandths: 437 gives 0.437, which readingText rounds to 44%. The result
// is 0 when nothing is being read, and the clamp keeps a stray value within 0 to 1.
double ProductsExcelUploader::readProgress() const
{
    if (!m_reading || !m_readControl) return 0.0;
    return std::clamp(m_readControl->permille.load() / 1000.0, 0.0, 1.0);
}

QString ProductsExcelUploader::readingText() const
{
    return QStringLiteral("Reading the workbook... %1%").arg(std::lround(readProgress() * 100));
}

// Does nothing unless a check is running. forgetFile makes the running check's ticket stale, so
// when the worker returns, selectFile ends without changing anything.
void ProductsExcelUploader::cancelReading()
{
    if (!m_reading) return;
    forgetFile();
    refresh();
}

QString ProductsExcelUploader::cleanError(const QString &text)
{
    return ProductDisplay::stripExceptionPrefix(text);
}

// The one condition for sending a file, used both for the button's state and as the last test
// before the upload. m_fileBytes is already set while the file is being read, so the bytes alone
// are not enough: the check must have finished and come out clean.
bool ProductsExcelUploader::canUpload() const
{
    return m_fileBytes && m_checked && !m_reading && !m_uploading && m_check.isClean();
}

// Creates the whole widget tree once; afterwards refresh() and its helpers only change texts,
// visibility and the issue lines. Widgets made without a parent get one when their layout or
// scroll area takes them.
void ProductsExcelUploader::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("uploaderScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(10);

    auto *title =
        new TilloraLabel(QStringLiteral("Import Products (Excel)"), tilloraTextStyle(16, 700),
                         [] { return ProductsThemeColors::text(); });
    title->setObjectName(QStringLiteral("uploaderTitle"));
    column->addWidget(title);

    auto *notice = new QFrame;
    // The style sheet selects by this object name, so the border stays off the widgets inside the
    // frame. Renaming one without the other drops the styling.
    notice->setObjectName(QStringLiteral("uploaderNotice"));
    module_kit::themedSheet(notice, [] {
        const QColor info = theme_role::info();
        return QStringLiteral("#uploaderNotice { background: %1; border: 1px solid %2; "
                              "border-radius: 10px; }")
            .arg(rgbaText(info, QStringLiteral("0.08")), rgbaText(info, QStringLiteral("0.35")));
    });
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    noticeRow->addWidget(glyphLabel(QStringLiteral("info"), theme_role::info(), 18));
    auto *noticeText = new TilloraLabel(
        QStringLiteral(
            "This importer is intended for desktop (Windows/Mac/Linux). Please use a computer."),
        tilloraTextStyle(12.5, 500), [] { return ProductsThemeColors::text(); });
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1);
    column->addWidget(notice);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    // The button starts a coroutine and drops the returned task. A QCoro task runs on without its
    // handle, which is why these methods must guard against the widget being destroyed while they
    // wait.
    m_templateButton = new TilloraButton(
        QStringLiteral("Download Template"), [this] { downloadTemplate(); },
        TilloraButtonVariant::outline, QStringLiteral("download"));
    m_templateButton->setObjectName(QStringLiteral("downloadTemplateButton"));
    m_templateButton->setButtonHeight(40);
    m_chooseButton = new TilloraButton(
        QStringLiteral("Choose .xlsx"), [this] { pickFile(); }, TilloraButtonVariant::primary,
        QStringLiteral("attach_file"));
    m_chooseButton->setObjectName(QStringLiteral("chooseFileButton"));
    m_chooseButton->setButtonHeight(40);
    TilloraTextStyle italic = tilloraTextStyle(13, 400);
    m_fileLabel = new TilloraLabel(QStringLiteral("No file selected"), italic,
                                   [] { return ProductsThemeColors::mutedText(); });
    m_fileLabel->setObjectName(QStringLiteral("uploaderFileName"));
    m_fileLabel->setMaximumWidth(320);
    controls->addWidget(m_templateButton);
    controls->addWidget(m_chooseButton);
    controls->addWidget(m_fileLabel);
    controls->addStretch(1);
    column->addLayout(controls);

    // The lists of headings and the row limit come from the validator, so they follow its rules.
    // The allowed units and is_active values are written out here and must be kept in step by
    // hand. The cost permission decides which optional headings are listed.
    const QString rules =
        QStringLiteral("Validation rules:\n- Required: ") +
        ProductsImportValidator::requiredHeaders().join(QStringLiteral(", ")) +
        QStringLiteral("\n- Optional: ") +
        ProductsImportValidator::optionalHeaders(m_canViewCost).join(QStringLiteral(", ")) +
        QStringLiteral("\n- UOM allowed: pcs, unit, box, pack, carton, dozen | is_active: "
                       "true/false/1/0/yes/no\n- At most ") +
        QLocale::system().toString(ProductsImportValidator::kMaxRows) +
        QStringLiteral(" rows per file\n");
    auto *rulesLabel = new TilloraLabel(rules, tilloraTextStyle(12, 400),
                                        [] { return ProductsThemeColors::mutedText(); });
    rulesLabel->setObjectName(QStringLiteral("uploaderRules"));
    rulesLabel->setWordWrap(true);
    column->addWidget(rulesLabel);

    m_errorLabel =
        new TilloraLabel(QString(), tilloraTextStyle(13, 500), TilloraLabel::fixed(kTilloraDanger));
    m_errorLabel->setObjectName(QStringLiteral("uploaderError"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);

    // The preview: a message, the reading indicator, or the checked rows.
    m_previewStack = new QStackedWidget;
    m_previewStack->setObjectName(QStringLiteral("uploaderPreview"));
    m_previewMessage = new TilloraLabel(QString(), tilloraTextStyle(13, 400),
                                        [] { return ProductsThemeColors::mutedText(); });
    m_previewMessage->setObjectName(QStringLiteral("uploaderPreviewMessage"));
    m_previewMessage->setAlignment(Qt::AlignCenter);
    m_previewMessage->setMinimumHeight(80);
    m_previewStack->addWidget(m_previewMessage);

    m_readingPanel = new QWidget;
    m_readingPanel->setObjectName(QStringLiteral("uploaderReading"));
    auto *readingColumn = new QVBoxLayout(m_readingPanel);
    readingColumn->addStretch(1);
    auto *readingBar = new TilloraLoadingBar(4);
    readingBar->setFixedWidth(220);
    readingColumn->addWidget(readingBar, 0, Qt::AlignHCenter);
    m_readingText =
        new TilloraLabel(QStringLiteral("Reading the workbook..."), tilloraTextStyle(13, 500),
                         [] { return ProductsThemeColors::mutedText(); });
    m_readingText->setObjectName(QStringLiteral("uploaderReadingText"));
    readingColumn->addWidget(m_readingText, 0, Qt::AlignHCenter);
    // The local variable has the same name as the method, so the lambda has to call it through
    // this->.
    auto *cancelReading = new TilloraButton(
        QStringLiteral("Cancel"), [this] { this->cancelReading(); }, TilloraButtonVariant::outline);
    cancelReading->setObjectName(QStringLiteral("cancelReadingButton"));
    cancelReading->setButtonHeight(34);
    readingColumn->addWidget(cancelReading, 0, Qt::AlignHCenter);
    readingColumn->addStretch(1);
    m_readingPanel->setMinimumHeight(120);
    m_previewStack->addWidget(m_readingPanel);

    m_previewPanel = new QWidget;
    auto *previewColumn = new QVBoxLayout(m_previewPanel);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(8);
    // Filled anew by refreshPreview for each checked file, and hidden when the file has no issues
    // of its own.
    m_issuesBox = new QFrame;
    m_issuesBox->setObjectName(QStringLiteral("uploaderIssues"));
    module_kit::themedSheet(m_issuesBox, [] {
        const QColor caution = theme_role::caution();
        return QStringLiteral("#uploaderIssues { background: %1; border: 1px solid %2; "
                              "border-radius: 10px; }")
            .arg(rgbaText(caution, QStringLiteral("0.10")),
                 rgbaText(caution, QStringLiteral("0.55")));
    });
    m_issuesLayout = new QVBoxLayout(m_issuesBox);
    m_issuesLayout->setContentsMargins(12, 10, 12, 10);
    previewColumn->addWidget(m_issuesBox);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Builds one rounded box with an optional icon and hands its text label back through the last
    // argument, so refreshPreview can set the text later. The name serves as both object name and
    // style selector and must therefore differ from chip to chip.
    auto chip = [](const QString &name, QLabel *icon, TilloraLabel **label) {
        auto *box = new QFrame;
        box->setObjectName(name);
        module_kit::themedSheet(box, [name] {
            return QStringLiteral("#%1 { border: 1px solid %2; border-radius: 14px; }")
                .arg(name, rgbaText(theme_role::neutral(), QStringLiteral("0.35")));
        });
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(6);
        if (icon) row->addWidget(icon);
        *label = new TilloraLabel(QString(), tilloraTextStyle(12.5, 600),
                                  [] { return ProductsThemeColors::text(); });
        row->addWidget(*label);
        return box;
    };
    chips->addWidget(chip(QStringLiteral("rowsChip"),
                          glyphLabel(QStringLiteral("table_rows"), theme_role::info(), 16),
                          &m_rowsChip));
    // Kept as a member because its picture depends on the check: refreshPreview swaps it between
    // the error and the check mark.
    m_errorsChipIcon = new QLabel;
    m_errorsChipIcon->setFixedSize(16, 16);
    chips->addWidget(chip(QStringLiteral("errorsChip"), m_errorsChipIcon, &m_errorsChip));
    chips->addStretch(1);
    previewColumn->addLayout(chips);

    auto *tableScroll = new QScrollArea;
    tableScroll->setObjectName(QStringLiteral("uploaderTableScroll"));
    tableScroll->setWidgetResizable(true);
    // The table scrolls its own rows, so the outer area is there only for sideways scrolling and
    // shows no second vertical bar.
    tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_previewModel = new ImportPreviewModel(this);
    m_previewTable = new PreviewTable;
    m_previewTable->setObjectName(QStringLiteral("uploaderPreviewTable"));
    m_previewTable->setModel(m_previewModel);
    m_previewTable->setMinimumWidth(PreviewTable::kLeastWidth);
    m_previewTable->verticalHeader()->hide();
    m_previewTable->verticalHeader()->setDefaultSectionSize(30);
    m_previewTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewTable->setFocusPolicy(Qt::NoFocus);
    m_previewTable->setWordWrap(false);
    m_previewTable->setTextElideMode(Qt::ElideRight);
    // Gives the errors column the space left after PreviewTable has sized the others.
    m_previewTable->horizontalHeader()->setStretchLastSection(true);
    tableScroll->setWidget(m_previewTable);
    // Without a primary screen the sizes below are worked out for 1280 by 800.
    const QSize screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableSize()
                             : QSize(1280, 800);
    // Half the screen height, held between 360 and 600, less 110. A height of 1080 gives 540 - 110
    // = 430 px; the result always lies between 250 and 490.
    tableScroll->setFixedHeight(std::clamp(screen.height() / 2, 360, 600) - 110);
    previewColumn->addWidget(tableScroll);

    // The number in this text is written out, while the model cuts at kPreviewRows, so the two
    // have to change together.
    m_moreRowsNote = new TilloraLabel(QStringLiteral("Only the first 50 rows are shown."),
                                      tilloraTextStyle(12, 400),
                                      [] { return ProductsThemeColors::mutedText(); });
    m_moreRowsNote->setObjectName(QStringLiteral("uploaderMoreRows"));
    QFont noteFont = m_moreRowsNote->font();
    noteFont.setItalic(true);
    m_moreRowsNote->setFont(noteFont);
    previewColumn->addWidget(m_moreRowsNote);
    m_previewStack->addWidget(m_previewPanel);
    column->addWidget(m_previewStack);

    // The server's reply.
    m_resultCard = new QFrame;
    m_resultCard->setObjectName(QStringLiteral("uploaderResult"));
    module_kit::themedSheet(m_resultCard, [] {
        const QColor success = theme_role::success();
        return QStringLiteral("#uploaderResult { border: 1px solid %1; border-radius: 10px; "
                              "background: %2; }")
            .arg(rgbaText(success, QStringLiteral("0.45")),
                 rgbaText(success, QStringLiteral("0.06")));
    });
    auto *resultRow = new QHBoxLayout(m_resultCard);
    resultRow->setContentsMargins(12, 10, 12, 10);
    resultRow->addWidget(glyphLabel(QStringLiteral("check_circle"), theme_role::success(), 20));
    m_resultCounts = new TilloraLabel(QString(), tilloraTextStyle(13, 600),
                                      [] { return ProductsThemeColors::text(); });
    m_resultCounts->setObjectName(QStringLiteral("uploaderResultCounts"));
    resultRow->addWidget(m_resultCounts, 1);
    m_resultNoErrors = new TilloraLabel(QStringLiteral("No errors"), tilloraTextStyle(13, 600),
                                        theme_role::success);
    m_resultNoErrors->setObjectName(QStringLiteral("uploaderResultNoErrors"));
    resultRow->addWidget(m_resultNoErrors);
    column->addWidget(m_resultCard);

    m_serverErrors = new QWidget;
    m_serverErrors->setObjectName(QStringLiteral("uploaderServerErrors"));
    auto *errorsColumn = new QVBoxLayout(m_serverErrors);
    errorsColumn->setContentsMargins(0, 0, 0, 0);
    errorsColumn->addWidget(new TilloraLabel(QStringLiteral("Server Errors"),
                                             tilloraTextStyle(13, 700),
                                             [] { return ProductsThemeColors::text(); }));
    m_serverErrorList = new QListWidget;
    m_serverErrorList->setObjectName(QStringLiteral("uploaderServerErrorList"));
    m_serverErrorList->setFixedHeight(200);
    m_serverErrorList->setWordWrap(true);
    errorsColumn->addWidget(m_serverErrorList);
    column->addWidget(m_serverErrors);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    m_closeButton = new TilloraButton(
        QStringLiteral("Close"),
        [this] {
            if (onClose) onClose();
        },
        TilloraButtonVariant::outline);
    m_closeButton->setObjectName(QStringLiteral("uploaderCloseButton"));
    m_closeButton->setButtonHeight(40);
    m_uploadButton = new TilloraButton(
        QStringLiteral("Upload"), [this] { confirmAndUpload(); }, TilloraButtonVariant::primary,
        QStringLiteral("upload"));
    m_uploadButton->setObjectName(QStringLiteral("uploadButton"));
    m_uploadButton->setButtonHeight(40);
    actions->addWidget(m_closeButton);
    actions->addWidget(m_uploadButton);
    column->addLayout(actions);
    column->addStretch(1);

    // As wide as the screen allows (720 to 1200, never closer than 60 px to its edges), at most
    // as high as the screen less 160.
    const int maxWidth = std::min(std::clamp(screen.width(), 720, 1200), screen.width() - 120);
    // The margin wins over the 720 floor: a 1280 px screen gives min(1200, 1160) = 1160, and an
    // 800 px screen gives min(800, 680) = 680. The height keeps a floor of 320 px even on a very
    // low screen.
    setMaximumWidth(maxWidth);
    setMaximumHeight(std::max(320, screen.height() - 160));
}

// Redraws everything from the members and then emits stateChanged. Call it after a group of
// changes is complete, since it shows whatever state it finds.
void ProductsExcelUploader::refresh()
{
    m_templateButton->setEnabled(!m_uploading);
    m_chooseButton->setEnabled(!m_uploading);
    m_closeButton->setEnabled(!m_uploading);
    m_uploadButton->setLoading(m_uploading);
    // canUpload() is false while an upload runs, so the second term keeps the button enabled under
    // its loading state. A click in that time ends at the first test in confirmAndUpload.
    m_uploadButton->setEnabled(canUpload() || m_uploading);

    const QString name = m_fileName.value_or(QStringLiteral("No file selected"));
    // 320 is also the label's maximum width set in build(), so a long name ends in an ellipsis
    // instead of being clipped.
    m_fileLabel->setPlainText(m_fileLabel->fontMetrics().elidedText(name, Qt::ElideRight, 320));
    QFont fileFont = tilloraFont(13, m_fileName ? 500 : 400);
    fileFont.setItalic(!m_fileName);
    m_fileLabel->setFont(fileFont);

    m_errorLabel->setPlainText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    refreshPreview();
    refreshResult();
    Q_EMIT stateChanged();
}

void ProductsExcelUploader::refreshPreview()
{
    // Tested first because m_fileBytes is already set and m_check still empty during a read; the
    // later tests would otherwise report that no data was found.
    if (m_reading) {
        m_readingText->setPlainText(readingText());
        m_previewStack->setCurrentWidget(m_readingPanel);
        return;
    }
    if (!m_fileBytes) {
        m_previewMessage->setPlainText(QStringLiteral("Choose a .xlsx file to preview it."));
        m_previewStack->setCurrentWidget(m_previewMessage);
        return;
    }
    // A refused file also lands here, because selectFile empties its counts and issues; the reason
    // then stands in the error label above.
    if (m_check.rowCount == 0 && m_check.issues.isEmpty()) {
        m_previewMessage->setPlainText(QStringLiteral("No data found."));
        m_previewStack->setCurrentWidget(m_previewMessage);
        return;
    }
    m_previewStack->setCurrentWidget(m_previewPanel);
    // takeAt() hands the item over, so it must be deleted along with its widget. The lines are
    // added with addWidget, so layout() is null here and deleting it has no effect.
    while (QLayoutItem *item = m_issuesLayout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    for (const QString &issue : m_check.issues) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(glyphLabel(QStringLiteral("warning"), theme_role::caution(), 16));
        auto *text = new TilloraLabel(issue, tilloraTextStyle(12.5, 600),
                                      [] { return ProductsThemeColors::text(); });
        text->setObjectName(QStringLiteral("uploaderIssue"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_issuesLayout->addWidget(line);
        line->show();
    }
    m_issuesBox->setVisible(!m_check.issues.isEmpty());
    // Both counts cover the whole file, not just the rows shown in the table.
    m_rowsChip->setPlainText(QStringLiteral("Rows: ") + QString::number(m_check.rowCount));
    m_errorsChip->setPlainText(QStringLiteral("Errors: ") + QString::number(m_check.totalErrors));
    m_errorsChipIcon->setPixmap(
        m_check.totalErrors > 0
            ? TilloraIcons::pixmap(QStringLiteral("error"), kTilloraDanger, 16)
            : TilloraIcons::pixmap(QStringLiteral("check_circle"), theme_role::success(), 16));
    m_previewModel->setRows(m_check.rows);
    m_moreRowsNote->setVisible(m_check.rowCount > kPreviewRows);
}

// Reads the reply loosely, since its fields may be missing, null, numbers or strings. Without a
// reply both the card and the error list stay hidden.
void ProductsExcelUploader::refreshResult()
{
    m_resultCard->setVisible(m_result.has_value());
    m_serverErrors->setVisible(false);
    if (!m_result) return;
    auto count = [this](const char *key) {
        const QJsonValue v = m_result->value(QString::fromLatin1(key));
        if (v.isUndefined() || v.isNull()) return QStringLiteral("0");
        return ProductDisplay::stripExceptionPrefix(v.isString() ? v.toString()
                                                                 : QString::number(v.toDouble()));
    };
    m_resultCounts->setPlainText(QStringLiteral("Created: ") + count("created") +
                                 QStringLiteral(", Updated: ") + count("updated"));
    const QJsonValue errors = m_result->value(QStringLiteral("errors"));
    const QJsonArray list = errors.toArray();
    // A missing field, null and an empty array all count as no errors. A value of another type
    // shows neither this label nor the list, because only an array can be listed.
    const bool noErrors =
        errors.isUndefined() || errors.isNull() || (errors.isArray() && list.isEmpty());
    m_resultNoErrors->setVisible(noErrors);
    m_serverErrorList->clear();
    if (!errors.isArray() || list.isEmpty()) return;
    // A reply can list thousands of rows: the first ones, then how many more.
    constexpr qsizetype kShownServerErrors = 200;
    // A reply with 250 errors gives 200 entries and then a line saying "and 50 more".
    for (qsizetype at = 0; at < std::min(list.size(), kShownServerErrors); ++at) {
        const QJsonValue item = list.at(at);
        // An entry that is not an object turns into an empty one here, so both lookups find
        // nothing and the entry's own text is used as the error below. An object without a string
        // under "error" leaves that text empty.
        const QJsonObject entry = item.toObject();
        const QJsonValue rowValue = entry.value(QStringLiteral("row"));
        const QString rowText = rowValue.isString()   ? rowValue.toString()
                                : rowValue.isDouble() ? QString::number(rowValue.toDouble())
                                                      : QString();
        const QJsonValue errorValue = entry.value(QStringLiteral("error"));
        const QString errorText = errorValue.isString() ? errorValue.toString()
                                  : item.isObject()     ? QString()
                                                        : item.toVariant().toString();
        auto *listItem =
            new QListWidgetItem(TilloraIcons::icon(QStringLiteral("error"), kTilloraDanger, 18),
                                QStringLiteral("Row ") + rowText + u'\n' + errorText);
        m_serverErrorList->addItem(listItem);
    }
    if (list.size() > kShownServerErrors)
        m_serverErrorList->addItem(
            QStringLiteral("and %1 more").arg(list.size() - kShownServerErrors));
    // Reached only when there is something to list; the early returns above leave the section
    // hidden.
    m_serverErrors->setVisible(true);
}

QCoro::Task<std::optional<ProductsExcelUploader::PickedFile>>
ProductsExcelUploader::pickWithDialog()
{
    QPointer self(this);
    QCoro::Task<std::optional<QString>> picking = pickExistingFile(
        this, QStringLiteral("Choose a workbook"), QStringLiteral("Excel workbook (*.xlsx)"));
    const std::optional<QString> path = co_await picking;
    // The dialog can outlive this widget, so self is tested before going on. A cancelled dialog
    // also gives no path and ends as "nothing picked".
    if (!self || !path) co_return std::nullopt;
    // Read off the GUI thread: a workbook on a slow disk or share can take a while.
    const QString file = *path;
    // The future is a named local: GCC 12 destroys a temporary awaited here twice.
    QFuture<QByteArray> reading = QtConcurrent::run([file] {
        QFile f(file);
        // A file that cannot be opened gives empty bytes instead of an exception; selectFile turns
        // those into its "could not be read" message.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    });
    const QByteArray bytes = co_await reading;
    // No member is used after the second wait, so there is no test of self here; pickFile makes
    // one when it resumes.
    co_return PickedFile{QFileInfo(file).fileName(), bytes};
}

QCoro::Task<> ProductsExcelUploader::pickFile()
{
    QPointer self(this);
    if (m_uploading) co_return;
    m_error.reset();
    m_result.reset();
    // The old file is dropped before the dialog opens, which also stops a check in progress.
    // Cancelling the dialog therefore leaves no file selected rather than bringing the earlier one
    // back.
    forgetFile();
    refresh();
    // No co_await inside "?:": GCC 12 miscompiles it.
    std::optional<PickedFile> picked;
    if (m_picker)
        picked = co_await m_picker(this);
    else
        picked = co_await pickWithDialog();
    if (!self || !picked) co_return;
    co_await selectFile(picked->name, picked->bytes);
}

// Name and bytes are taken by value because the coroutine's frame must own them across the wait;
// references could outlive the caller's objects.
QCoro::Task<> ProductsExcelUploader::selectFile(QString name, QByteArray bytes)
{
    QPointer self(this);
    if (m_uploading) co_return;
    m_result.reset();
    // A refused file replaces the earlier one: nothing unchecked is ever left to upload.
    if (bytes.isEmpty()) {
        forgetFile();
        m_error = QStringLiteral("The file could not be read.");
        refresh();
        co_return;
    }
    if (!name.toLower().endsWith(QStringLiteral(".xlsx"))) {
        forgetFile();
        m_error = QStringLiteral("Please choose a .xlsx file.");
        refresh();
        co_return;
    }
    // Must come before the new name, bytes and ticket are set, since it clears the first two and
    // makes earlier tickets stale.
    forgetFile();
    m_fileName = name;
    m_fileBytes = bytes;
    m_error.reset();
    m_reading = true;
    // Marks this read as the current one. If file B is chosen while A is still being checked, A's
    // coroutine later finds its ticket stale and returns without touching B's timer, control or
    // result.
    const int ticket = m_reads.next();
    // Shared between the widget and the worker, so it stays alive until both have let go,
    // whichever ends first.
    auto control = std::make_shared<XlsxReadControl>();
    m_readControl = control;
    m_readTimer.start();
    refresh();

    const bool cost = m_canViewCost;
    // The worker gets copies of what it needs and no pointer to the widget, which may be destroyed
    // while the check runs. QByteArray shares its data, so capturing the bytes does not copy the
    // workbook.
    QFuture<ProductImportCheck> checking = QtConcurrent::run([bytes, cost, control] {
        return ProductsImportValidator::readAndValidate(bytes, cost, control.get());
    });
    ProductImportCheck check = co_await checking;
    if (!self || !m_reads.isCurrent(ticket)) co_return;
    // Has to be cleared before refresh(), or the reading panel would stay in front and canUpload()
    // would remain false.
    m_reading = false;
    m_readTimer.stop();
    m_readControl.reset();
    if (check.error) {
        // A refused file shows no counts: never "Rows: 20000" with "Errors: 0" beside it.
        m_error = cleanError(*check.error);
        // Only the figures are cleared; check.error itself stays set so that confirmAndUpload can
        // give the reason again.
        check.rows.clear();
        check.issues.clear();
        check.rowCount = 0;
        check.totalErrors = 0;
    }
    m_check = std::move(check);
    m_checked = true;
    refresh();
}

// Returns to the state with no file and abandons a running check. It leaves m_error and m_result
// alone and does not redraw, so callers set those as they need and then call refresh().
void ProductsExcelUploader::forgetFile()
{
    m_reads.invalidate();
    // The flag has to be set before the pointer is dropped on the next line, because afterwards
    // the widget can no longer reach the control.
    if (m_readControl) m_readControl->cancel = true;
    m_readControl.reset();
    m_readTimer.stop();
    m_reading = false;
    m_fileName.reset();
    m_fileBytes.reset();
    m_check = {};
    m_checked = false;
}

QCoro::Task<> ProductsExcelUploader::downloadTemplate()
{
    QPointer self(this);
    if (m_uploading) co_return;
    std::exception_ptr failure;
    try {
        const QByteArray bytes = ProductsImportTemplate::buildBytes(m_canViewCost);
        co_await saveBytes(bytes, ProductsImportTemplate::fileName());
    } catch (...) {
        // The exception is only stored here, so that success and failure both pass the test of
        // self below before a toast is shown on this widget.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure)
        showTilloraError(this, QStringLiteral("Template download failed: ") +
                                   ProductDisplay::friendlyError(failure));
    else
        showTilloraSuccess(this, QStringLiteral("Template downloaded."));
}

// Repeats in words the conditions the button's state already covers, so a call made at a wrong
// moment ends with an explanation instead of an upload. The tests go from no file, to unreadable
// file, to a file with errors.
QCoro::Task<> ProductsExcelUploader::confirmAndUpload()
{
    QPointer self(this);
    if (m_uploading || m_reading) co_return;
    if (!m_fileBytes) {
        m_error = QStringLiteral("Choose an Excel file first.");
        refresh();
        co_return;
    }
    // Needs its own test ahead of the next one, because selectFile empties the rows and issues of
    // a refused file.
    if (m_check.error) {
        // The file could not be read: keep saying why, never upload it.
        m_error = cleanError(*m_check.error);
        refresh();
        co_return;
    }
    if (!m_check.issues.isEmpty() || m_check.hasRowErrors()) {
        m_error = QStringLiteral("The preview has errors. Fix them before uploading.");
        refresh();
        co_return;
    }
    const QString message = QStringLiteral("File: ") + m_fileName.value_or(QStringLiteral("-")) +
                            QStringLiteral("\nRows: ") + QString::number(m_check.rowCount) +
                            QStringLiteral("    Errors: ") + QString::number(m_check.totalErrors) +
                            QStringLiteral("\n\nDo you want to import this data?");
    const bool yes = co_await showTilloraConfirmDialog(this, QStringLiteral("Confirm import?"),
                                                       message, QStringLiteral("Yes, upload"));
    // The state may have changed while the question was open, so uploadWithProgress tests
    // canUpload() again before sending.
    if (!self || !yes) co_return;
    co_await uploadWithProgress();
}

// The percentage is an estimate driven by the timer, not a report from the server. It grows by
// 0.01 a tick and reaches 100% after 100 ticks; if the upload is still running at the next one,
// the dialog changes to a bar without a value.
void ProductsExcelUploader::tick()
{
    if (!m_progressDialog) return;
    // Repeated additions of 0.01 need not land exactly on 1.0, so a tiny tolerance decides when
    // the end is reached.
    if (m_progress >= 1.0 - 1e-9) {
        m_stillWorking = true;
        m_progressDialog->setMessage(
            QStringLiteral("Still working. Large files can take a little longer."));
        m_progressDialog->setProgress(std::nullopt);
        m_progressDialog->setCaption(QStringLiteral("Please wait"));
    } else {
        m_progress = std::min(1.0, m_progress + 0.01);
        m_progressDialog->setProgress(m_progress);
        m_progressDialog->setCaption(
            QString::number(std::clamp<long>(std::lround(m_progress * 100), 0, 100)) + u'%');
    }
    Q_EMIT stateChanged();
}

// Sends the file and keeps m_uploading set until the reply or failure has been handled. In that
// time pickFile and selectFile return early, so the file's bytes and name stay as they are during
// the wait.
QCoro::Task<> ProductsExcelUploader::uploadWithProgress()
{
    QPointer self(this);
    // Only a file whose check passed is ever sent.
    if (!canUpload()) co_return;
    m_uploading = true;
    m_error.reset();
    m_result.reset();
    m_progress = 0.0;
    m_stillWorking = false;
    refresh();

    m_progressDialog =
        showTilloraLoadingDialog(this, QStringLiteral("Uploading products"),
                                 QStringLiteral("Importing the Excel file into your catalog."),
                                 QStringLiteral("upload"), QStringLiteral("0%"), 0.0);
    m_progressDialog->setObjectName(QStringLiteral("uploadProgressDialog"));
    m_progressTimer.start();

    std::optional<QJsonObject> reply;
    std::exception_ptr failure;
    try {
        // Either a reply arrives or an exception is stored, and the branch below relies on exactly
        // one of the two being present.
        reply = co_await m_service.importProductsExcel(
            *m_fileBytes, m_fileName.value_or(QStringLiteral("products_import.xlsx")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (reply) {
        m_result = reply;
        // Shows the result before the callback runs. m_uploading is still set here, so the other
        // buttons stay disabled until the end of the method.
        refresh();
        if (onUploaded) onUploaded();
    } else {
        m_error = cleanError(ProductDisplay::friendlyError(failure));
    }
    // Tested again because onUploaded is the owner's code and may have destroyed this widget.
    if (!self) co_return;
    m_uploading = false;
    m_progressTimer.stop();
    if (m_progressDialog) m_progressDialog->finish();
    // With the pointer cleared, a late tick returns at once and the destructor does not finish the
    // same dialog twice.
    m_progressDialog.clear();
    refresh();
}

} // namespace mirvanto
