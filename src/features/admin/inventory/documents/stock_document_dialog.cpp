/*
 * Runs the life of one stock document on screen: it reads the document, shows it, and lets a
 * permitted user add a line or approve it while it is a draft. State lives in a few fields (the
 * record, the loading flag, the error, the busy flag), and redraw() derives the whole view from
 * them, so a method changes the fields first and then redraws. load() fills the record or the
 * error. addItems() and approve() claim the busy flag, wait for the user and the server, and after
 * a successful write load again instead of patching the view. A subclass supplies the requests and
 * texts through virtual methods and must call start() once it is fully built. The dialog can be
 * destroyed during any wait, so the coroutines check a QPointer to it after waiting, before they
 * touch it again.
 */
#include "features/admin/inventory/documents/stock_document_dialog.h"

#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/documents/stock_status_pill.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/pages/inventory_rows_model.h"
#include "features/admin/inventory/pages/inventory_rows_view.h"
#include "features/admin/inventory/pages/inventory_stock_text.h"
#include "features/admin/inventory/widgets/inventory_product_picker.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// A top border over the action bar.
class ActionBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colour is read on each paint, so a theme change needs no stored copy here, only a
    // repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), inventoryBorder());
    }
};

// The body takes all the height the dialog may have.
class TallStack : public QStackedWidget
{
public:
    using QStackedWidget::QStackedWidget;
    // The height is deliberately larger than a normal window offers; the maximum card size set in
    // the constructor is what limits it.
    QSize sizeHint() const override { return {QStackedWidget::sizeHint().width(), 4000}; }
    // Without this, a page whose height depends on its width, such as the one with the flow line,
    // would make the parent layout ask for that height and ignore the hint above.
    bool hasHeightForWidth() const override { return false; }
};

// Passes a numeric 0 as the fallback, so a row with none of the keys is still formatted as an
// amount. The order of the keys is their priority.
QJsonValue firstValue(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    return lenient::firstPresent(row, keys, QJsonValue(0));
}

} // namespace

// Builds the three pages and the buttons but neither draws nor loads: redraw() and load() call
// pure virtual methods, which cannot run before the subclass exists. m_lines takes its key from
// m_kind, not from the moved-from parameter, which works because m_kind is declared before m_lines
// in the class; keep that order.
StockDocumentDialog::StockDocumentDialog(QWidget *context, qint64 id, bool mayEdit,
                                         bool mayViewCost, Kind kind)
    : TilloraDialogShell(context)
    , m_id(id)
    , m_picker([](QWidget *context, bool cost, qint64 warehouse) {
        return showInventoryProductPicker(context, cost, warehouse);
    })
    , m_mayEdit(mayEdit)
    , m_mayViewCost(mayViewCost)
    , m_kind(std::move(kind))
    , m_lines(m_kind.qtyKey)
{
    setObjectName(m_kind.objectName);
    // Only the close button ends it: no tap outside, no Escape.
    setDismissible(false);
    setCardRadius(16);
    const auto paintCard = [this] {
        setCardColor(inventorySurface());
        setCardBorder(inventoryBorder(), 1);
    };
    paintCard();
    followTheme(this, paintCard);
    setFillWidth(true);
    setMaximumCardSize([](const QSize &window) { return sizeFor(window); });

    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);

    // The header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel(card());
    // The pixmap has the theme's colour baked in, so it must be rendered again when the theme
    // changes.
    const auto paintIcon = [this, icon] {
        icon->setPixmap(TilloraIcons::pixmap(m_kind.icon, ThemeController::theme().iconColor, 24,
                                             devicePixelRatioF()));
    };
    paintIcon();
    followTheme(icon, paintIcon);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new TilloraLabel(
        m_kind.titlePrefix + QStringLiteral("-"),
        AppTextStyles::body().withSize(16).withWeight(700), [] { return inventoryText(); }, card());
    m_title->setObjectName(QStringLiteral("documentTitle"));
    titles->addWidget(m_title);
    m_subtitle = new TilloraLabel(
        QStringLiteral("-"), AppTextStyles::caption(), [] { return inventoryMutedText(); }, card());
    m_subtitle->setObjectName(QStringLiteral("documentSubtitle"));
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_pill = StockStatusPill::forDocument(QJsonValue(), card());
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
    m_close->setObjectName(QStringLiteral("documentClose"));
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_body = new TallStack(card());
    column->addWidget(m_body, 1);

    m_loadingPanel = new TilloraLoadingPanel(m_kind.loadingText, 160);
    m_loadingPanel->setObjectName(QStringLiteral("documentLoading"));
    m_body->addWidget(m_loadingPanel);

    // Stays empty until a load fails; redraw() then builds the error panel inside its layout.
    m_errorHolder = new QWidget;
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_errorHolder);

    m_content = new QWidget;
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(10);
    m_meta = new QWidget(m_content);
    m_meta->setObjectName(QStringLiteral("documentMeta"));
    // The layout installs itself on m_meta through its parent argument; redraw() gets it back with
    // m_meta->layout().
    new TilloraFlowLayout(m_meta, 16);
    contentColumn->addWidget(m_meta);
    contentColumn->addWidget(new TilloraDivider(Qt::Horizontal, 0, m_content));

    m_emptyLines = new TilloraLabel(
        QStringLiteral("No items added"), AppTextStyles::body(),
        [] { return inventoryMutedText(); }, m_content);
    m_emptyLines->setObjectName(QStringLiteral("documentNoItems"));
    // The field is a plain QWidget pointer, so the label just made is cast back to reach
    // setAlignment().
    static_cast<QLabel *>(m_emptyLines)->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(m_emptyLines, 1);

    m_model = new InventoryRowsModel(this);
    InventoryRowsView::Options view;
    view.narrowBelow = 0;
    view.rowHeight = 48;
    view.headerHeight = 42;
    view.fitHeight = false;
    view.minStretchWidth = 120;
    m_rowsView = new InventoryRowsView(m_model, view, m_content);
    m_rowsView->setObjectName(QStringLiteral("documentLines"));
    // Has the same stretch as the "No items added" label. redraw() shows just one of the two, so
    // whichever is visible takes the free height.
    contentColumn->addWidget(m_rowsView, 1);

    m_actions = new ActionBar(m_content);
    m_actions->setObjectName(QStringLiteral("documentActions"));
    auto *actionLine = new QHBoxLayout(m_actions);
    actionLine->setContentsMargins(0, 10, 0, 0);
    actionLine->addStretch(1);
    m_add = new TilloraButton(
        QStringLiteral("Add Items"), [this] { addItems(); }, TilloraButtonVariant::outline,
        QStringLiteral("add"), m_actions);
    m_add->setObjectName(QStringLiteral("documentAddItems"));
    actionLine->addWidget(m_add);
    m_approve = new TilloraButton(
        QStringLiteral("Approve"), [this] { approve(); }, TilloraButtonVariant::primary,
        QStringLiteral("check"), m_actions);
    m_approve->setObjectName(QStringLiteral("documentApprove"));
    actionLine->addWidget(m_approve);
    contentColumn->addWidget(m_actions);
    m_body->addWidget(m_content);

    // Needs m_model and m_kind in place. It runs again on a currency change because both the cost
    // heading and the cost formatter hold a copy of the currency data.
    buildLinesColumns();
    InventoryCurrency::watch(this, [this] { buildLinesColumns(); });
}

StockDocumentDialog::~StockDocumentDialog()
{
    ++m_loadTicket;
}

// The first redraw shows the loading page, since m_loading starts as true. The timer has the
// dialog as its context, so the load is dropped if the dialog is destroyed before the event loop
// gets to it.
void StockDocumentDialog::start()
{
    redraw();
    QTimer::singleShot(0, this, [this] { load(); });
}

// A window of 700 by 600 gives 684 by 584, and one of 1000 by 800 gives 920 by 720. A width of
// exactly 720 already uses the percentages.
QSize StockDocumentDialog::sizeFor(const QSize &window)
{
    if (window.width() < 720) return QSize(window.width() - 16, window.height() - 16);
    return QSize(qRound(window.width() * 0.92), qRound(window.height() * 0.90));
}

// False until a first load has succeeded, because there is no record to take the status from. A
// later failed load keeps the old record, so this answer can outlive the page that showed it.
bool StockDocumentDialog::isEditable() const
{
    return m_mayEdit && m_record &&
           stock_document_text::isDraft(m_record->value(QStringLiteral("status")));
}

// Replaces the whole column set and leaves the rows alone. The lambdas capture copies of the key
// and the currency, not the dialog, so a change to either takes effect only by building the
// columns again.
void StockDocumentDialog::buildLinesColumns()
{
    const InventoryCurrencyData currency = InventoryCurrency::of(this);
    QList<InventoryColumn> columns;
    InventoryColumn position{QStringLiteral("#")};
    position.fixedWidth = 54;
    position.text = [](const QJsonObject &, int position) { return QString::number(position); };
    columns << position;
    InventoryColumn product{QStringLiteral("Product"), 5};
    product.text = [](const QJsonObject &row, int) {
        return stock_document_text::firstText(
            row, {QStringLiteral("product_name"), QStringLiteral("name")}, QStringLiteral("-"));
    };
    columns << product;
    InventoryColumn qty{m_kind.qtyColumn, 2};
    qty.numeric = true;
    const QString qtyKey = m_kind.qtyKey;
    qty.text = [qtyKey](const QJsonObject &row, int) {
        QJsonValue v = row.value(qtyKey);
        // Only a missing or null value falls back to "quantity"; a stored 0 stays 0. A row with
        // just "quantity" 5 therefore shows 5.
        if (v.isUndefined() || v.isNull()) v = row.value(QStringLiteral("quantity"));
        return inventory_text::quantity(v);
    };
    columns << qty;
    // Without the right to see costs the column is left out altogether, so not even its heading
    // appears.
    if (m_mayViewCost) {
        InventoryColumn cost{currency.columnLabel(QStringLiteral("Unit Cost")), 2};
        cost.numeric = true;
        cost.text = [currency](const QJsonObject &row, int) {
            return currency.money(firstValue(row, {"unit_cost_override", "unit_cost"}));
        };
        columns << cost;
    }
    InventoryColumn note{QStringLiteral("Note"), 3};
    note.text = [](const QJsonObject &row, int) {
        // Trimmed before the test, so a note of spaces alone also shows as a dash.
        const QString text = lenient::textForm(row.value(QStringLiteral("note"))).trimmed();
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    columns << note;
    m_model->setColumns(columns);
}

// Read from a property because the labels' own text carries markup.
QStringList StockDocumentDialog::metaTexts() const
{
    QStringList out;
    for (const QLabel *label : m_metaLabels)
        out << label->property("metaText").toString();
    return out;
}

// Safe to call repeatedly. The header is refreshed in every state; then loading wins over an
// error, and an error wins over the content. The early returns leave the content page as it was
// last drawn, which does no harm while it is hidden.
void StockDocumentDialog::redraw()
{
    const QJsonObject record = m_record.value_or(QJsonObject());
    const QJsonValue id = record.value(QStringLiteral("id"));
    // A missing or null id becomes a dash, as before the first load. With the prefix "Transfer #"
    // and id 7 the title reads "Transfer #7".
    m_title->setPlainText(m_kind.titlePrefix + (id.isUndefined() || id.isNull()
                                                    ? QStringLiteral("-")
                                                    : lenient::textForm(id)));
    m_subtitle->setPlainText(subtitleText());
    const QJsonValue status = record.value(QStringLiteral("status"));
    m_pill->set(stock_document_text::statusTag(status), stock_document_text::statusTagColor(status),
                [&] {
                    // The fill is the status colour at a tenth of its opacity, so text and
                    // background stay matched.
                    QColor fill = stock_document_text::statusTagColor(status);
                    fill.setAlphaF(0.10f);
                    return fill;
                }());
    // The close button is the user's only way out, so disabling it keeps the dialog open for the
    // whole of a write, including its prompts.
    m_close->setEnabled(!m_busy);

    if (m_loading) {
        m_body->setCurrentWidget(m_loadingPanel);
        return;
    }
    if (m_error) {
        InventoryErrorPanel::showIn(
            m_errorLayout, *m_error, [this] { load(); }, QStringLiteral("documentError"));
        m_body->setCurrentWidget(m_errorHolder);
        return;
    }
    m_body->setCurrentWidget(m_content);

    // The meta line.
    QLayout *flow = m_meta->layout();
    // takeAt() hands over the layout item but not the widget, so both are released here.
    // deleteLater() lets a widget whose own handler led to this redraw finish first.
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    // The old labels are about to be deleted, so their pointers must not stay in the list that
    // metaTexts() reads.
    m_metaLabels.clear();
    const bool editable = isEditable();
    for (const auto &[label, value] : metaPairs()) {
        // A plain label: the kit's label writes its own plain text back on every theme change,
        // which would wipe this one's markup.
        auto *text = new QLabel(m_meta);
        text->setTextFormat(Qt::RichText);
        // Both parts are escaped because the label is rich text; a value with angle brackets would
        // otherwise be read as markup. The two-argument arg() fills both places in one pass, so a
        // "%2" inside the label is not replaced.
        text->setText(
            QStringLiteral("<b>%1:</b> %2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()));
        const auto colour = [text] {
            text->setFont(AppTextStyles::caption().font());
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, inventoryMutedText());
            text->setPalette(pal);
        };
        colour();
        followTheme(text, colour);
        text->setProperty("metaText", label + QStringLiteral(": ") + value);
        m_metaLabels << text;
        // Shown at once: a label made inside a shown holder would stay hidden until the next
        // turn of the event loop, and the flow line would measure it as empty.
        text->show();
        flow->addWidget(text);
        // Matched by the exact label text, so a kind that words it differently gets no action. The
        // loop above deletes the widget on the next redraw, so metaAction() must return a new one
        // each time, or null for none.
        if (editable && label == QStringLiteral("Posting Date"))
            if (QWidget *action = metaAction()) flow->addWidget(action);
    }
    // The flow line does not tell its holder when its labels change: the holder asks for the
    // height of its new rows here, so the meta line is never squeezed to nothing.
    flow->invalidate();
    m_meta->updateGeometry();

    const QList<QJsonObject> lines = stock_document_text::itemsOf(record);
    m_model->setRows(lines);
    m_emptyLines->setVisible(lines.isEmpty());
    m_rowsView->setVisible(!lines.isEmpty());
    m_actions->setVisible(editable);
    m_add->setEnabled(!m_busy);
    m_approve->setEnabled(!m_busy);
    m_add->setLoading(false);
}

// Each call takes a new ticket, and only the newest may change the state. If load 3 is still
// waiting when load 4 starts, the answer to 3 finds the ticket at 4 and is dropped, leaving the
// loading flag to 4. A failure ends up in m_error instead of being thrown, so callers look there.
QCoro::Task<> StockDocumentDialog::load()
{
    QPointer<StockDocumentDialog> self(this);
    const int ticket = ++m_loadTicket;
    m_loading = true;
    m_error.reset();
    redraw();
    try {
        QCoro::Task<QJsonObject> request = fetch();
        QJsonObject record = co_await std::move(request);
        if (!self || ticket != m_loadTicket) co_return;
        m_record = std::move(record);
    } catch (...) {
        // A late failure is dropped like a late answer, or it would put an error over newer data.
        if (!self || ticket != m_loadTicket) co_return;
        m_error = stock_document_text::failureText(std::current_exception());
    }
    m_loading = false;
    redraw();
}

// The test and the set happen with no wait between them, so two presses cannot both get through.
// After true, the caller must clear m_busy on every path where the dialog survives, or the close
// button stays disabled.
bool StockDocumentDialog::beginWrite()
{
    if (m_busy) return false;
    m_busy = true;
    redraw();
    return true;
}

void StockDocumentDialog::endWrite()
{
    m_busy = false;
    redraw();
}

QCoro::Task<> StockDocumentDialog::addItems()
{
    // beginWrite() comes last, so a refusal by the other tests leaves the flag untouched.
    if (!m_mayEdit || !isEditable() || !beginWrite()) co_return;
    QPointer<StockDocumentDialog> self(this);
    const std::optional<qint64> warehouse = pickerWarehouse();
    if (!warehouse) {
        showTilloraError(this, m_kind.missingWarehouse);
        endWrite();
        co_return;
    }
    QCoro::Task<std::optional<QJsonObject>> picking = m_picker(this, m_mayViewCost, *warehouse);
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    if (!self) co_return;
    // No product was picked: nothing has been sent, so the write just ends without a reload.
    if (!picked) {
        endWrite();
        co_return;
    }
    // The prompt stays open while the line is written and closes once the server has it; a
    // failure leaves it open with the line as typed.
    auto submit = [self](StockDocumentLine line) -> QCoro::Task<bool> {
        if (!self) co_return false;
        try {
            // The list is built from the document as it is now, so lines added elsewhere since
            // it was shown are kept.
            QCoro::Task<QJsonObject> reading = self->fetch();
            const QJsonObject current = co_await std::move(reading);
            if (!self) co_return false;
            // The new line is merged into the lines just read, and the whole resulting list is
            // what gets saved. This runs again on every retry from the prompt, so each attempt
            // starts from fresh lines.
            const QJsonArray items = self->m_lines.items(
                self->m_lines.read(stock_document_text::itemsOf(current)), line);
            QCoro::Task<> saving = self->saveItems(items);
            co_await std::move(saving);
            co_return true;
        } catch (...) {
            if (self) showTilloraError(self, self->writeFailureText(std::current_exception()));
        }
        co_return false;
    };
    QCoro::Task<std::optional<StockDocumentLine>> asking =
        promptStockLine(this, *picked, m_kind.prompt, submit);
    const std::optional<StockDocumentLine> line = co_await std::move(asking);
    if (!self) co_return;
    // No line came back from the prompt, so the dialog is released and keeps showing the document
    // it had.
    if (!line) {
        endWrite();
        co_return;
    }
    // The flag is cleared directly, without endWrite(), because load() redraws at once; endWrite()
    // would first redraw the lines from before the write.
    m_busy = false;
    QCoro::Task<> again = load();
    co_await std::move(again);
    if (!self) co_return;
    // If the reading back failed, the error page is showing and the success toast is left out.
    if (!m_error) showTilloraSuccess(this, QStringLiteral("Items saved successfully."));
}

// Follows the same pattern as addItems(): claim the write, ask, send, read again. The reload
// brings the new status, and once that is no longer a draft redraw() hides the action bar.
QCoro::Task<> StockDocumentDialog::approve()
{
    if (!m_mayEdit || !isEditable() || !beginWrite()) co_return;
    QPointer<StockDocumentDialog> self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, m_kind.approveTitle, m_kind.approveMessage, QStringLiteral("Approve"));
    const bool yes = co_await std::move(asking);
    if (!self) co_return;
    // The flag was held while the question was open, so declining must release it too.
    if (!yes) {
        endWrite();
        co_return;
    }
    try {
        QCoro::Task<> sending = sendApproval();
        co_await std::move(sending);
        if (!self) co_return;
    } catch (...) {
        // Checked here as well, since the request can fail after the dialog is gone and the toast
        // needs it as parent.
        if (!self) co_return;
        showTilloraError(this, writeFailureText(std::current_exception()));
        // The old record is kept and the buttons come back, so the user can try again without a
        // reload.
        endWrite();
        co_return;
    }
    m_busy = false;
    QCoro::Task<> again = load();
    co_await std::move(again);
    if (!self) co_return;
    if (!m_error) showTilloraSuccess(this, m_kind.approvedToast);
}

} // namespace mirvanto
