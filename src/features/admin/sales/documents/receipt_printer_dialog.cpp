/*
 * Builds the dialog's card in the constructor, filled from the settings passed in, and then starts
 * looking up the system's print queues on a worker. That lookup ends in setPrinterNames, which
 * swaps the placeholder entry for real ones and picks a selection. Save follows the data of the
 * selected printer entry, not its visible text, so it stays off while that data is empty.
 * settings() reads the widgets back over a copy of the initial settings. Nothing here writes to
 * storage, so whoever opened the dialog has to save the result.
 */
#include "features/admin/sales/documents/receipt_printer_dialog.h"

#include "core/theme/app_text_styles.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/print_queues.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace mirvanto {

namespace {

TilloraLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return new TilloraLabel(text, AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(),
                            parent);
}

} // namespace

ReceiptPrinterDialog::ReceiptPrinterDialog(QWidget *context, ReceiptSettings settings)
    : TilloraDialogShell(context)
    , m_initial(std::move(settings))
{
    setObjectName(QStringLiteral("receiptPrinterDialog"));
    // Leaves a margin around the card in small windows: a window 400 wide allows min(520, 368) =
    // 368, while one 1000 wide stops at 520.
    setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(520, w.width() - 32), w.height() - 48); });
    setFillWidth(true);
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->addWidget(new TilloraLabel(QStringLiteral("Receipt printer"), AppTextStyles::title(),
                                     TilloraLabel::onSurface(), card()),
                    1);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    close->setObjectName(QStringLiteral("receiptPrinterClose"));
    head->addWidget(close);
    column->addLayout(head);
    auto *intro =
        new TilloraLabel(QStringLiteral("Receipts print on this printer without a print "
                                        "dialog. The choice is kept on this device."),
                         AppTextStyles::caption(), TilloraLabel::onSurfaceVariant(), card());
    intro->setWordWrap(true);
    column->addWidget(intro);

    column->addWidget(fieldLabel(QStringLiteral("Printer"), card()));
    m_printer = new QComboBox(card());
    m_printer->setObjectName(QStringLiteral("receiptPrinterChoice"));
    styleTilloraInput(m_printer);
    // The placeholder carries an empty string as its data, so settings() reports no printer while
    // the lookup still runs.
    m_printer->addItem(QStringLiteral("Looking for printers..."), QString());
    m_printer->setEnabled(false);
    column->addWidget(m_printer);
    m_printerNote = new TilloraLabel(QString(), AppTextStyles::caption(),
                                     TilloraLabel::onSurfaceVariant(), card());
    m_printerNote->setObjectName(QStringLiteral("receiptPrinterNote"));
    m_printerNote->setWordWrap(true);
    m_printerNote->hide();
    column->addWidget(m_printerNote);

    column->addWidget(fieldLabel(QStringLiteral("Roll width"), card()));
    m_paper = new QComboBox(card());
    m_paper->setObjectName(QStringLiteral("receiptPaperChoice"));
    styleTilloraInput(m_paper);
    m_paper->addItem(QStringLiteral("80 mm"), 80);
    m_paper->addItem(QStringLiteral("58 mm"), 58);
    // Matches the rule in settings(): 58 picks the narrow roll and every other width falls back to
    // 80 mm.
    m_paper->setCurrentIndex(m_initial.paper.widthMm == 58 ? 1 : 0);
    column->addWidget(m_paper);

    column->addWidget(fieldLabel(QStringLiteral("Receipt footer"), card()));
    m_footer = new QLineEdit(m_initial.footer, card());
    m_footer->setObjectName(QStringLiteral("receiptFooterText"));
    m_footer->setPlaceholderText(QStringLiteral("Thank you for shopping with us"));
    m_footer->setMaxLength(300);
    styleTilloraInput(m_footer);
    column->addWidget(m_footer);

    m_onApproval = new QCheckBox(QStringLiteral("Print a receipt on every approval"), card());
    m_onApproval->setObjectName(QStringLiteral("receiptPrintOnApproval"));
    m_onApproval->setChecked(m_initial.printOnApproval);
    column->addSpacing(4);
    column->addWidget(m_onApproval);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
        card());
    cancel->setObjectName(QStringLiteral("receiptPrinterCancel"));
    m_save = new TilloraButton(
        QStringLiteral("Save"), [this] { accept(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), card());
    m_save->setObjectName(QStringLiteral("receiptPrinterSave"));
    m_save->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addSpacing(8);
    column->addLayout(buttons);

    // Clearing and refilling the list also fires this signal, so Save may flip while
    // setPrinterNames works; that method sets the final state itself.
    connect(m_printer, &QComboBox::currentIndexChanged, this,
            [this] { m_save->setEnabled(!m_printer->currentData().toString().isEmpty()); });
    // The task starts running at once and is not awaited, so the dialog can show while the worker
    // still asks for printers.
    loadPrinters();
}

// Both queue calls run in one worker job, and the widgets are touched after the await, back in the
// dialog's own method. If the job throws, `found` keeps its empty list and empty default, which
// setPrinterNames handles like a computer without printers.
QCoro::Task<> ReceiptPrinterDialog::loadPrinters()
{
    QPointer<ReceiptPrinterDialog> self(this);
    std::pair<QStringList, QString> found;
    try {
        found = co_await runPdfWork([] {
            return std::pair<QStringList, QString>(PrintQueues::names(),
                                                   PrintQueues::defaultName());
        });
    } catch (...) {
    }
    // The dialog can be closed and deleted during the await; past that point no member may be used
    // before this check.
    if (!self) co_return;
    setPrinterNames(found.first, found.second);
}

// The saved printer wins over the system default, which counts only when none was saved. With
// names A and B and a saved C, the list becomes A, B and "C (not found)", whose data is still
// plain C. findData then gives index 2, so C stays selected and can be saved again unchanged.
void ReceiptPrinterDialog::setPrinterNames(const QStringList &names, const QString &systemDefault)
{
    const QString chosen = m_initial.printerName.isEmpty() ? systemDefault : m_initial.printerName;
    m_printer->clear();
    for (const QString &name : names)
        m_printer->addItem(name, name);
    const bool gone = !m_initial.printerName.isEmpty() && !names.contains(m_initial.printerName);
    if (gone)
        m_printer->addItem(m_initial.printerName + QStringLiteral(" (not found)"),
                           m_initial.printerName);
    m_printer->setEnabled(m_printer->count() > 0);
    const int index = m_printer->findData(chosen);
    // An unknown default falls back to the first entry; on an empty list index 0 does not exist
    // and nothing is selected.
    m_printer->setCurrentIndex(index >= 0 ? index : 0);
    // Set directly because setCurrentIndex emits no signal when the index is already current.
    m_save->setEnabled(!m_printer->currentData().toString().isEmpty());
    QString note;
    // An empty list takes precedence over a missing saved printer, so just one of the two notes
    // shows.
    if (names.isEmpty())
        note = QStringLiteral("No printer is set up on this computer. Add the receipt printer "
                              "in the system's printer settings, then open this again.");
    else if (gone)
        note = QStringLiteral("The printer chosen before is not on this computer now.");
    m_printerNote->setText(note);
    m_printerNote->setVisible(!note.isEmpty());
}

ReceiptSettings ReceiptPrinterDialog::settings() const
{
    // Starting from the initial settings keeps the value of a field that has no widget here,
    // should one be added.
    ReceiptSettings s = m_initial;
    s.printerName = m_printer->currentData().toString();
    s.paper =
        m_paper->currentData().toInt() == 58 ? ReceiptPaper::roll58() : ReceiptPaper::roll80();
    s.printOnApproval = m_onApproval->isChecked();
    s.footer = m_footer->text().trimmed();
    return s;
}

} // namespace mirvanto
