/*
 * Shows one stock count and carries it from draft through counting and review to being applied.
 * m_count holds the last count received; setCount() passes its lines to the table, and redraw()
 * brings the widgets in line with it and with the loading, error and busy state. Writes claim the
 * page with begin() and release it afterwards, so they run one at a time, and after an await a
 * QPointer tells whether the page still exists. Edits and deletions go through rewriteLines(),
 * which changes the lines just read from the server and sends the whole list.
 */
#include "features/admin/inventory/documents/count_detail_page.h"

#include "core/network/limited_wait.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/documents/count_items_table.h"
#include "features/admin/inventory/documents/count_text.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/documents/stock_status_pill.h"
#include "features/admin/inventory/inventory_dialog.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/inventory_floating_action.h"
#include "features/admin/inventory/inventory_module_theme.h"
#include "features/admin/inventory/inventory_panel.h"
#include "features/admin/inventory/widgets/count_upload_excel_popup.h"
#include "features/admin/inventory/widgets/inventory_product_picker.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_amount_input_formatter.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace mirvanto {

namespace {

// The quantity and note of one count line: "Add Item" for a picked product, "Edit Item" for a
// line on the count. Quantities are grouped as they are typed, with at most four decimals.
class CountLineDialog : public InventoryDialog
{
public:
    // requireQty tells the two uses apart: true gives the edit form, with muted product text and a
    // quantity check in confirm(); false gives the add form, with the product in a panel of its
    // own.
    CountLineDialog(QWidget *context, const QString &title, const QString &icon,
                    const QString &productText, const QString &sku, const QString &qty,
                    const QString &note, const QString &confirmLabel, const QString &confirmIcon,
                    bool requireQty)
        : InventoryDialog(context, title, icon, new QWidget, {},
                          requireQty ? InventoryDialog::kWidth : InventoryDialog::kWideWidth)
        , m_requireQty(requireQty)
    {
        setObjectName(requireQty ? QStringLiteral("editCountItem")
                                 : QStringLiteral("addCountItem"));
        auto *column = new QVBoxLayout(content());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *product = new QWidget;
        auto *productColumn = new QVBoxLayout(product);
        productColumn->setContentsMargins(0, 0, 0, 0);
        // "Add Item" names the picked product in its box (two lines at most); "Edit Item" names
        // the line's product in muted text.
        auto *name = requireQty ? new TilloraLabel(
                                      productText, AppTextStyles::body(),
                                      [] { return inventoryMutedText(); }, product)
                                : new TilloraLabel(
                                      productText, AppTextStyles::body().withWeight(600),
                                      [] { return inventoryText(); }, product);
        name->setWordWrap(true);
        if (!requireQty) name->setMaxLines(2);
        name->setObjectName(QStringLiteral("countItemProduct"));
        productColumn->addWidget(name);
        if (!sku.trimmed().isEmpty())
            productColumn->addWidget(new TilloraLabel(QStringLiteral("SKU: ") + sku,
                                                      AppTextStyles::caption(),
                                                      [] { return inventoryMutedText(); }));
        column->addWidget(requireQty ? product
                                     : new InventoryPanel(product, QMargins(12, 10, 12, 10)));

        TilloraTextField::Options qtyOptions;
        qtyOptions.label = QStringLiteral("Qty");
        m_qty = new TilloraTextField(qtyOptions, content());
        m_qty->setObjectName(QStringLiteral("countItemQty"));
        m_qty->setText(qty);
        static const TilloraAmountInputFormatter formatter(
            TilloraAmountInputFormatter::Kind::groupedDecimal, 4);
        formatter.attach(m_qty->lineEdit());
        m_qty->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(m_qty);
        TilloraTextField::Options noteOptions;
        noteOptions.label = QStringLiteral("Note (optional)");
        m_note = new TilloraTextField(noteOptions, content());
        m_note->setObjectName(QStringLiteral("countItemNote"));
        m_note->setText(note);
        column->addWidget(m_note);

        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        m_cancel = new TilloraButton(
            QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
        m_cancel->setObjectName(QStringLiteral("countItemCancel"));
        buttons->addWidget(m_cancel);
        m_confirm = new TilloraButton(
            confirmLabel, [this] { confirm(); }, TilloraButtonVariant::primary, confirmIcon);
        m_confirm->setObjectName(QStringLiteral("countItemConfirm"));
        buttons->addWidget(m_confirm);
        column->addLayout(buttons);
        connect(m_qty, &TilloraTextField::submitted, this, [this] { confirm(); });
        connect(m_note, &TilloraTextField::submitted, this, [this] { confirm(); });
        // Put off until control is back in the event loop, so the field gets the focus after the
        // dialog has been set up, with its text selected for overtyping. The line edit is the
        // context: if it is destroyed first, the call is dropped.
        QTimer::singleShot(0, m_qty->lineEdit(), [edit = m_qty->lineEdit()] {
            edit->setFocus();
            edit->selectAll();
        });
    }

    QString qtyText() const { return m_qty->text(); }
    QString noteText() const { return m_note->text(); }

    // With a submit, "Add" or "Save" hands the typed values to it and the dialog stays open and
    // busy until it answers: true closes it, false keeps what was typed.
    void setSubmit(std::function<QCoro::Task<bool>(QString, QString)> submit)
    {
        m_submit = std::move(submit);
    }
    bool isSaving() const { return m_saving; }

    // Without a submit function this just accepts, and the caller can read qtyText() and
    // noteText(). With one, the dialog stays open through the await and closes on true alone.
    QCoro::Task<> confirm()
    {
        // Enter in either field and the button all lead here, so a second press while saving must
        // not send the values twice.
        if (m_saving) co_return;
        // The add form skips this check, since addItem() parses the quantity and gives its own
        // warning.
        if (m_requireQty && !count_text::parseQuantity(m_qty->text())) {
            showTilloraWarning(this, QStringLiteral("Enter a valid quantity"));
            co_return;
        }
        if (!m_submit) {
            accept();
            co_return;
        }
        QPointer<CountLineDialog> self(this);
        setSaving(true);
        QCoro::Task<bool> saving = m_submit(m_qty->text(), m_note->text());
        const bool saved = co_await std::move(saving);
        if (!self) co_return;
        // Done for both answers and before accept(): on false the fields are usable again with
        // their text still in them.
        setSaving(false);
        if (saved) accept();
    }

    // While a save is awaited, closing is refused, so its answer still finds the dialog open.
    void reject() override
    {
        if (!m_saving) InventoryDialog::reject();
    }

private:
    void setSaving(bool saving)
    {
        m_saving = saving;
        TilloraDialogShell::setBusy(saving);
        m_confirm->setLoading(saving);
        m_cancel->setEnabled(!saving);
        m_qty->setEnabled(!saving);
        m_note->setEnabled(!saving);
    }

    std::function<QCoro::Task<bool>(QString, QString)> m_submit;
    bool m_saving = false;
    TilloraButton *m_confirm = nullptr;
    TilloraButton *m_cancel = nullptr;
    bool m_requireQty = false;
    TilloraTextField *m_qty = nullptr;
    TilloraTextField *m_note = nullptr;
};

// A line without a name is named by its product id: product 42 becomes "Product #42".
QString productNameOf(const QJsonObject &line)
{
    const QString name = lenient::textForm(line.value(QStringLiteral("product_name")));
    if (!name.isEmpty()) return name;
    return QStringLiteral("Product #") + lenient::textForm(line.value(QStringLiteral("product")));
}

// The line an edit writes back: the product as it was, the new quantity, the note when there
// is one.
QJsonObject editedLine(const QJsonObject &old, const Decimal &qty, const QString &note)
{
    // Just these keys go back; whatever else the old line carried is not sent. A note that was
    // emptied is left out instead of being sent as an empty text.
    QJsonObject out{{"product", old.value(QStringLiteral("product"))},
                    {"qty_counted", count_text::quantityJson(qty)}};
    if (!note.isEmpty()) out.insert(QStringLiteral("note"), note);
    return out;
}

QJsonArray arrayOf(const QList<QJsonObject> &lines)
{
    QJsonArray out;
    for (const QJsonObject &line : lines)
        out.append(line);
    return out;
}

} // namespace

// Makes the widgets for loading, error and content at once and leaves the data to load(). The
// table starts read-only, and setCount() opens it when the status and the right allow.
CountDetailPage::CountDetailPage(qint64 countId, bool mayCount, bool mayViewCost, QWidget *parent)
    : QWidget(parent)
    , m_id(countId)
    , m_picker([](QWidget *context, bool cost, qint64 warehouse) {
        InventoryProductPicker::Options options;
        options.allowCreateProduct = true;
        options.includeAllProducts = true;
        return showInventoryProductPicker(context, cost, warehouse, options);
    })
    , m_mayCount(mayCount)
    , m_mayViewCost(mayViewCost)
{
    setObjectName(QStringLiteral("countDetailPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OperationsThemeColors::operationsBackground());
    setPalette(pal);

    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(16, 16, 16, 16);
    m_stack = new QStackedWidget(this);
    m_outer->addWidget(m_stack);

    m_loadingPanel = new TilloraLoadingPanel(QStringLiteral("Loading stock count..."), 160);
    m_loadingPanel->setObjectName(QStringLiteral("countLoading"));
    m_stack->addWidget(m_loadingPanel);
    m_errorHolder = new QWidget;
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    m_errorLayout->setAlignment(Qt::AlignTop);
    m_stack->addWidget(m_errorHolder);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_icon = new QLabel(header);
    m_icon->setObjectName(QStringLiteral("countIcon"));
    paintIcon();
    // The icon's colour is baked into its pixmap, so a change of theme has to draw it again.
    followTheme(m_icon, [this] { paintIcon(); });
    titleRow->addWidget(m_icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_titles = titles;
    m_title = new TilloraLabel(
        QString(), AppTextStyles::body().withSize(16).withWeight(700),
        [] { return inventoryText(); }, header);
    m_title->setObjectName(QStringLiteral("countTitle"));
    titles->addWidget(m_title);
    m_subtitle = new TilloraLabel(
        QString(), AppTextStyles::caption(), [] { return inventoryMutedText(); }, header);
    m_subtitle->setObjectName(QStringLiteral("countSubtitle"));
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    m_actionsRow = new QWidget(header);
    m_actionsRow->setObjectName(QStringLiteral("countActions"));
    m_actionsLayout = new TilloraFlowLayout(m_actionsRow, 8);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_actionsRow, 0);
    m_pill = new StockStatusPill(QString(), QColor(), QColor(), header);
    m_pill->setObjectName(QStringLiteral("countStatus"));
    followTheme(m_pill, [this] { paintPill(); });
    titleRow->addWidget(m_pill);
    auto *close = new TilloraIconButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { Q_EMIT closeRequested(); },
        header);
    close->setObjectName(QStringLiteral("countClose"));
    titleRow->addWidget(close);
    headerColumn->addLayout(titleRow);
    m_titleRow = titleRow;
    m_headerColumn = headerColumn;
    m_headerPanel = new InventoryPanel(header, QMargins(14, 10, 10, 10));
    column->addWidget(m_headerPanel);

    m_table = new CountItemsTable(false, m_mayViewCost, m_content);
    connect(m_table, &CountItemsTable::editRequested, this, [this](int line) { editItem(line); });
    connect(m_table, &CountItemsTable::deleteRequested, this,
            [this](int line) { deleteItem(line); });
    column->addWidget(m_table, 1);
    m_stack->addWidget(m_content);

    // A child of the page and in no layout, so it can float over the table. In return redraw() has
    // to place, raise and hide it by hand.
    m_add = new InventoryFloatingAction(
        QStringLiteral("add"), QStringLiteral("Add Product"), [this] { openProductPicker(); },
        this);
    m_add->setObjectName(QStringLiteral("countAddProduct"));
    m_add->setToolTip(QStringLiteral("Add Product"));
    m_add->hide();

    redraw();
    // Started from the event loop, once the constructor has returned; if the page is destroyed
    // before that, the call is dropped.
    QTimer::singleShot(0, this, [this] { load(); });
}

CountDetailPage::~CountDetailPage()
{
    // Makes the ticket of a load still under way outdated, so its answer is discarded.
    ++m_loadTicket;
}

QString CountDetailPage::status() const
{
    // Empty while no count is loaded, which makes canEditItems() and canApply() false as well.
    // Code that has passed one of them may therefore dereference m_count.
    return m_count ? count_text::status(*m_count) : QString();
}

bool CountDetailPage::canEditItems() const
{
    // The lines stay open to change in these three states; with any other status they are
    // read-only, whatever the right.
    const QString s = status();
    return m_mayCount && (s == QStringLiteral("DRAFT") || s == QStringLiteral("COUNTING") ||
                          s == QStringLiteral("REVIEW"));
}

bool CountDetailPage::canApply() const
{
    return m_mayCount && status() == QStringLiteral("REVIEW");
}

QString CountDetailPage::titleText() const
{
    return count_text::title(m_count.value_or(QJsonObject()), m_id);
}

QString CountDetailPage::subtitleText() const
{
    // The warehouse's name wins over its id. With warehouse 7, no name and count 12 this gives
    // "Warehouse #7 | Count #12"; a missing or null id shows as a dash.
    const QJsonObject c = m_count.value_or(QJsonObject());
    const QString name = lenient::textForm(c.value(QStringLiteral("warehouse_name"))).trimmed();
    QString warehouse = name;
    if (warehouse.isEmpty()) {
        const QJsonValue w = c.value(QStringLiteral("warehouse"));
        warehouse = QStringLiteral("Warehouse #") +
                    (w.isUndefined() || w.isNull() ? QStringLiteral("-") : lenient::textForm(w));
    }
    const QJsonValue id = c.value(QStringLiteral("id"));
    return warehouse + QStringLiteral(" | Count #") +
           (id.isUndefined() || id.isNull() ? QStringLiteral("-") : lenient::textForm(id));
}

QStringList CountDetailPage::actionLabels() const
{
    return m_actionLabels;
}

// m_count is replaced first, because canEditItems() reads the status from it. The header, the pill
// and the buttons are not touched here: callers follow with end() or redraw().
void CountDetailPage::setCount(QJsonObject count)
{
    m_count = std::move(count);
    // The table gets a new list only when the count itself changed.
    m_table->setEditable(canEditItems());
    m_table->setLines(stock_document_text::itemsOf(*m_count));
}

// With the right to count, a draft offers Start Count, Refresh Snapshots and Upload Excel; while
// counting, Review takes the place of Start Count; in review, refresh and upload are followed by
// Apply Count. Any other status, or no right, gives no button and hides the row.
void CountDetailPage::rebuildActions()
{
    struct Action
    {
        QString label, icon;
        TilloraButtonVariant look;
        std::function<void()> run;
        QString name;
    };
    QList<Action> wanted;
    const QString s = status();
    const auto add = [&wanted](const QString &label, const QString &icon, TilloraButtonVariant look,
                               std::function<void()> action, const QString &name) {
        wanted.append({label, icon, look, std::move(action), name});
    };
    if (m_mayCount && s == QStringLiteral("DRAFT"))
        add(
            QStringLiteral("Start Count"), QStringLiteral("play_arrow"),
            TilloraButtonVariant::primary, [this] { setStatus(QStringLiteral("COUNTING")); },
            QStringLiteral("countStart"));
    if (m_mayCount && s == QStringLiteral("COUNTING"))
        add(
            QStringLiteral("Review"), QStringLiteral("rate_review"), TilloraButtonVariant::primary,
            [this] { setStatus(QStringLiteral("REVIEW")); }, QStringLiteral("countReview"));
    if (canEditItems()) {
        add(
            QStringLiteral("Refresh Snapshots"), QStringLiteral("refresh"),
            TilloraButtonVariant::outline, [this] { refreshSnapshots(); },
            QStringLiteral("countRefreshSnapshots"));
        add(
            QStringLiteral("Upload Excel"), QStringLiteral("upload_file"),
            TilloraButtonVariant::outline, [this] { upload(); }, QStringLiteral("countUpload"));
    }
    if (canApply())
        add(
            QStringLiteral("Apply Count"), QStringLiteral("done_all"),
            TilloraButtonVariant::primary, [this] { apply(); }, QStringLiteral("countApply"));

    // The labels stand for the whole set when it is compared below, so two different sets must
    // never share the same labels in the same order.
    QStringList labels;
    for (const Action &a : wanted)
        labels << a.label;
    // Redrawn on every resize: the buttons are made again only when the set changes, so they
    // never stand half-made (new and not yet shown) when the page is painted.
    if (labels != m_actionLabels || m_actionsLayout->count() != labels.size()) {
        // An old button goes at once, not only when it is deleted later: until then it would
        // still stand, at its old place, beside the new set.
        while (QLayoutItem *item = m_actionsLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                // Deletion waits for the event loop, so a handler still running on the button can
                // finish.
                w->deleteLater();
            }
            // takeAt() hands over the layout item, which does not own its widget; both have to be
            // disposed of.
            delete item;
        }
        QList<QWidget *> made;
        for (Action &a : wanted) {
            auto *button =
                new TilloraButton(a.label, std::move(a.run), a.look, a.icon, m_actionsRow);
            button->setObjectName(a.name);
            m_actionsLayout->addWidget(button);
            made << button;
        }
        // Shown only once the whole set is in place: showing one can resize the page and come
        // back here, which must find the new set complete instead of making another.
        m_actionLabels = labels;
        for (QWidget *button : std::as_const(made))
            button->show();
    }
    // Needed also when the buttons were kept: begin() and end() change the busy flag and not the
    // set.
    for (int i = 0; i < m_actionsLayout->count(); ++i)
        if (QWidget *w = m_actionsLayout->itemAt(i)->widget()) w->setEnabled(!m_busy);
    m_actionsRow->setVisible(!m_actionLabels.isEmpty());
}

// Loading wins over an error, and an error over the content; the first two return early, so title,
// pill and actions keep their former state behind the other page.
void CountDetailPage::redraw()
{
    // The actions take their place for the width first, even while the count loads: a narrow
    // page that laid them out in the title row, if only for a moment, would widen its window.
    fitWidth();
    placeActions();
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPanel);
        m_add->hide();
        return;
    }
    if (m_error) {
        InventoryErrorPanel::showIn(
            m_errorLayout, *m_error, [this] { load(); }, QStringLiteral("countError"));
        m_stack->setCurrentWidget(m_errorHolder);
        m_add->hide();
        return;
    }
    m_stack->setCurrentWidget(m_content);
    m_title->setPlainText(titleText());
    m_subtitle->setPlainText(subtitleText());
    paintPill();
    rebuildActions();
    m_add->setVisible(canEditItems());
    m_add->setEnabled(!m_busy);
    if (m_add->isVisible()) {
        m_add->adjustSize();
        // Above the table's pager.
        const int inset = m_add->isRound() ? 16 : 24;
        // On a page of 1000 by 700, a wide button of 160 by 44 lands at x = 1000 - 160 - 24 = 816
        // and y = 700 - 44 - 76 = 580.
        m_add->move(width() - m_add->width() - inset, height() - m_add->height() - 76);
        m_add->raise();
    }
    leaveRoomForAdd();
    // Again once the items have taken their form for the new width (table or cards).
    QTimer::singleShot(0, this, [self = QPointer<CountDetailPage>(this)] {
        if (self) self->leaveRoomForAdd();
    });
}

// If the rows reach down to 660 and the button starts at 580, the room is 660 - 580 + 8 = 88,
// which leaves a gap of 8 above the button. Without an overlap, or with the button hidden, the
// room goes back to 0.
void CountDetailPage::leaveRoomForAdd()
{
    // The rows end above the floating "Add Product": the last one never lies under it.
    QWidget *view = m_table->isCompact() ? static_cast<QWidget *>(m_table->cards())
                                         : static_cast<QWidget *>(m_table->table());
    int room = 0;
    if (m_add->isVisible() && view->isVisible()) {
        // The table's own height already gives up the room left before.
        QRect viewRect(view->mapTo(this, QPoint(0, 0)), view->size());
        // Without adding the old room back, a table shortened by 88 would end at 572, no longer
        // meet the button at 580 and be given room 0, so the next call would bring the overlap
        // back.
        if (!m_table->isCompact()) viewRect.setBottom(viewRect.bottom() + m_table->tableRoom());
        const QRect button = m_add->geometry();
        if (button.intersects(viewRect)) room = viewRect.bottom() - button.top() + 8;
    }
    m_table->setBottomRoom(std::max(room, 0));
}

// Below a width of 620 the margin is 8 and the button round; the header turns compact when less
// than 520 is left between the margins. At 536 exactly 520 is left and the header stays normal, at
// 535 it is compact.
void CountDetailPage::fitWidth()
{
    const bool narrow = width() < 620;
    const int margin = narrow ? 8 : 16;
    m_outer->setContentsMargins(margin, margin, margin, margin);
    m_add->setRound(narrow);
    const bool compact = width() - 2 * margin < 520;
    if (compact == m_compactHeader) return;
    m_compactHeader = compact;
    // m_compactHeader is already switched here, because paintIcon() takes the size from it, 20 or
    // 26.
    paintIcon();
    m_titleRow->setSpacing(compact ? 8 : 12);
    m_headerColumn->setSpacing(compact ? 6 : 8);
    m_titles->setSpacing(compact ? 0 : 2);
    m_headerPanel->layout()->setContentsMargins(compact ? QMargins(10, 8, 6, 8)
                                                        : QMargins(14, 10, 10, 10));
}

void CountDetailPage::paintIcon()
{
    m_icon->setPixmap(TilloraIcons::pixmap(QStringLiteral("checklist"),
                                           ThemeController::theme().iconColor,
                                           m_compactHeader ? 20 : 26, devicePixelRatioF()));
}

void CountDetailPage::paintPill()
{
    // A change of theme can call this before a count has arrived.
    if (!m_count) return;
    const count_text::StatusLook look =
        count_text::detailLook(lenient::textForm(m_count->value(QStringLiteral("status"))));
    m_pill->set(look.label, look.text, look.fill);
}

void CountDetailPage::placeActions()
{
    const bool below = width() < 900;
    // The row moves only when the 900 px limit is crossed, so a resize within one form leaves the
    // layouts alone.
    if (below == m_actionsBelow) return;
    m_actionsBelow = below;
    // Taken out of both layouts, whichever holds it: removing a widget that a layout lacks does
    // nothing. Index 2 puts it back behind the icon and the titles and before the pill.
    m_titleRow->removeWidget(m_actionsRow);
    m_headerColumn->removeWidget(m_actionsRow);
    if (below)
        m_headerColumn->addWidget(m_actionsRow);
    else
        m_titleRow->insertWidget(2, m_actionsRow, 0);
}

void CountDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    redraw();
}

// Claims the page for one write and disables the actions. False means nothing was claimed and the
// caller must simply leave; after true, each path on which the page lives has to reach end() or
// clear m_busy itself, or the page stays locked.
bool CountDetailPage::begin()
{
    if (m_busy || m_loading) return false;
    m_busy = true;
    redraw();
    return true;
}

void CountDetailPage::end()
{
    m_busy = false;
    redraw();
}

// Reads the count without touching the page; a failure reaches the caller as an exception.
QCoro::Task<QJsonObject> CountDetailPage::fresh() const
{
    co_return co_await InventoryApi().getCount(m_id);
}

// The newest call wins. If load 1 still waits when load 2 starts, the ticket is 2; answer 1 then
// finds 1 != 2 and leaves without touching the page, and load 2 is the one that ends the loading
// state.
QCoro::Task<> CountDetailPage::load()
{
    QPointer<CountDetailPage> self(this);
    const int ticket = ++m_loadTicket;
    m_loading = true;
    m_error.reset();
    redraw();
    try {
        QCoro::Task<QJsonObject> request = InventoryApi().getCount(m_id);
        QJsonObject count = co_await std::move(request);
        if (!self || ticket != m_loadTicket) co_return;
        setCount(std::move(count));
    } catch (...) {
        if (!self || ticket != m_loadTicket) co_return;
        // A count from an earlier load stays in m_count behind the error panel.
        m_error = stock_document_text::failureText(std::current_exception());
    }
    m_loading = false;
    redraw();
}

// The target is taken by value: a coroutine keeps its own copy over the awaits, where a reference
// could dangle. writeCount() shows a failure itself, so end() follows for either result.
QCoro::Task<> CountDetailPage::setStatus(QString target)
{
    if (!m_mayCount || !begin()) co_return;
    QPointer<CountDetailPage> self(this);
    std::optional<QDateTime> startedAt;
    // The start time goes along with the change to COUNTING; the move to REVIEW sends none.
    if (target.toUpper() == QStringLiteral("COUNTING")) startedAt = QDateTime::currentDateTime();
    QCoro::Task<bool> writing = writeCount(InventoryApi().patchCount(m_id, target, startedAt));
    co_await std::move(writing);
    if (!self) co_return;
    end();
}

QCoro::Task<> CountDetailPage::openProductPicker()
{
    // The page stays claimed while the picker and the dialog are open, so no other write can start
    // beneath them.
    if (!canEditItems() || !begin()) co_return;
    QPointer<CountDetailPage> self(this);
    const auto warehouse = lenient::toInt64OrNull(m_count->value(QStringLiteral("warehouse")));
    if (!warehouse) {
        showTilloraError(this, QStringLiteral("Warehouse was not found"));
        end();
        co_return;
    }
    QCoro::Task<std::optional<QJsonObject>> picking = m_picker(this, m_mayViewCost, *warehouse);
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    if (!self) co_return;
    if (!picked) {
        end();
        co_return;
    }
    const QJsonValue rawId = picked->value(QStringLiteral("product"));
    std::optional<qint64> product;
    // The id may come as a number or as text: 42 and " 42 " both give product 42. Nothing usable,
    // or an id below 1, is refused before the dialog opens.
    if (rawId.isDouble())
        product = qint64(rawId.toDouble());
    else
        product = lenient::toInt64OrNull(QJsonValue(lenient::textForm(rawId).trimmed()));
    if (!product || *product < 1) {
        showTilloraError(this, QStringLiteral("Product selection is missing an id"));
        end();
        co_return;
    }
    const QString name = lenient::textForm(picked->value(QStringLiteral("product_name")));
    auto *dialog = new CountLineDialog(
        this, QStringLiteral("Add Item"), QStringLiteral("inventory_2"),
        name.isEmpty() ? QStringLiteral("Product #%1").arg(*product) : name,
        lenient::textForm(picked->value(QStringLiteral("sku"))), QStringLiteral("1"), QString(),
        QStringLiteral("Add"), QStringLiteral("add"), false);
    // The dialog stays open while the line is added and closes once the server has it.
    const qint64 productId = *product;
    // Called later, when "Add" is pressed, so it holds the page through the QPointer and takes the
    // id by value.
    dialog->setSubmit([self, productId](QString qty, QString note) -> QCoro::Task<bool> {
        if (!self) co_return false;
        // addItem() claims the page by itself through begin(), which would refuse while this flow
        // still holds it.
        self->m_busy = false;
        QCoro::Task<bool> adding = self->addItem(productId, qty, note);
        const bool added = co_await std::move(adding);
        // addItem() leaves the page released, but after a failure the dialog is still open for
        // another try, so the claim is taken up again.
        if (self && !added) self->m_busy = true;
        co_return added;
    });
    QCoro::Task<int> asking = awaitDialog(dialog);
    co_await std::move(asking);
    if (!self) co_return;
    m_busy = false;
    redraw();
}

// Returns true when the line is known to be on the server, by its reply or by a look at the count
// after the wait ran out. Warnings and errors are shown here, and on false the caller can keep
// what was typed.
QCoro::Task<bool> CountDetailPage::addItem(qint64 productId, QString qtyText, QString note)
{
    if (!canEditItems() || m_busy) co_return false;
    const std::optional<Decimal> qty = count_text::parseQuantity(qtyText);
    if (!qty) {
        showTilloraWarning(this, QStringLiteral("Quantity must be greater than zero"));
        co_return false;
    }
    if (!begin()) co_return false;
    QPointer<CountDetailPage> self(this);
    // Counts the lines of this product, as one product may stand on several. If there was 1 before
    // and a fresh count has 2, the line arrived.
    const auto linesOf = [productId](const QJsonObject &count) {
        int n = 0;
        for (const QJsonObject &line : stock_document_text::itemsOf(count))
            if (lenient::toInt64OrNull(line.value(QStringLiteral("product"))) == productId) ++n;
        return n;
    };
    const int before = linesOf(*m_count);
    bool added = false;
    try {
        const QString trimmed = note.trimmed();
        // Shared, because the request may go on after the wait is over: a late reply must still
        // have a place to go when this frame has ended.
        auto reply = std::make_shared<QJsonObject>();
        // Captures nothing and takes all it needs as parameters: a coroutine copies its parameters
        // into its own frame, while captures stay in the lambda object, which ends with this
        // block.
        auto request = [](qint64 id, std::optional<QString> n, qint64 product, QJsonValue q,
                          std::shared_ptr<QJsonObject> out) -> QCoro::Task<> {
            QCoro::Task<QJsonObject> call = InventoryApi().addItemToCount(id, n, product, q);
            *out = co_await std::move(call);
        };
        QCoro::Task<> sending =
            request(m_id, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed),
                    productId, count_text::quantityJson(*qty), reply);
        QCoro::Task<LimitedWait> waiting = LimitedWait::within(std::move(sending), writeWaitMs());
        const LimitedWait outcome = co_await std::move(waiting);
        if (!self) co_return false;
        // Thrown again, so that a failed request ends in the catch below together with a failed
        // read.
        if (outcome.outcome == LimitedWait::Outcome::Failed) std::rethrow_exception(outcome.error);
        if (outcome.outcome == LimitedWait::Outcome::Done) {
            // The reply is the new line and not the whole count, so it is appended to a copy of
            // what the page holds, and no second read is needed.
            QJsonObject count = *m_count;
            QJsonArray items = count.value(QStringLiteral("items")).toArray();
            items.append(*reply);
            count.insert(QStringLiteral("items"), items);
            setCount(std::move(count));
            added = true;
        } else {
            // No answer in time: the count as the server holds it tells whether the line came.
            QCoro::Task<QJsonObject> reading = fresh();
            const QJsonObject current = co_await std::move(reading);
            if (!self) co_return false;
            setCount(current);
            added = linesOf(current) > before;
            if (!added)
                showTilloraError(this, QStringLiteral("The server did not answer in time; the "
                                                      "item was not added. Try again."));
        }
    } catch (...) {
        if (!self) co_return false;
        showFailure(QStringLiteral("Error: "));
    }
    end();
    co_return added;
}

namespace {

// A function's static, so the limit is one value for all pages; 25000 ms are 25 seconds.
int &writeWait()
{
    static int ms = 25000;
    return ms;
}

} // namespace

int CountDetailPage::writeWaitMs()
{
    return writeWait();
}

void CountDetailPage::setWriteWaitForTests(int ms)
{
    writeWait() = ms;
}

int CountDetailPage::matchLine(const QList<QJsonObject> &mine, int line,
                               const QList<QJsonObject> &items)
{
    if (line < 0 || line >= mine.size()) return -1;
    const QJsonValue product = mine.at(line).value(QStringLiteral("product"));
    int occurrence = 0;
    for (int i = 0; i < line; ++i)
        if (mine.at(i).value(QStringLiteral("product")) == product) ++occurrence;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).value(QStringLiteral("product")) != product) continue;
        if (occurrence-- == 0) return i;
    }
    return -1;
}

// Reads the count, lets change edit its lines and writes the result back. nullopt means the page
// is gone; a change that gives nullopt sends nothing and returns the count as read; otherwise the
// count from the server's answer is returned. Failures pass through as exceptions, so callers need
// a catch.
QCoro::Task<std::optional<QJsonObject>> CountDetailPage::rewriteLines(QList<QJsonObject> mine,
                                                                      int line, LinesChange change)
{
    QPointer<CountDetailPage> self(this);
    QCoro::Task<QJsonObject> reading = fresh();
    const QJsonObject current = co_await std::move(reading);
    if (!self) co_return std::nullopt;
    QList<QJsonObject> items = stock_document_text::itemsOf(current);
    const int at = matchLine(mine, line, items);
    // Called after an await, so whatever it captures by reference has to live until this task is
    // finished. The index is -1 when the line is no longer there, and change must handle that.
    const std::optional<QList<QJsonObject>> changed = change(std::move(items), at);
    if (!changed) co_return current;
    // The patch carries the complete list; built from the lines just read, it keeps those that
    // were added elsewhere since the page last loaded.
    QCoro::Task<QJsonObject> request =
        InventoryApi().patchCount(m_id, std::nullopt, std::nullopt, arrayOf(*changed));
    QJsonObject count = co_await std::move(request);
    if (!self) co_return std::nullopt;
    co_return count;
}

// Runs a request that answers with the whole count and takes that over. The failure is shown here,
// so callers get a bool and need no catch; releasing the page stays with them.
QCoro::Task<bool> CountDetailPage::writeCount(QCoro::Task<QJsonObject> request)
{
    QPointer<CountDetailPage> self(this);
    try {
        QJsonObject count = co_await std::move(request);
        if (!self) co_return false;
        setCount(std::move(count));
        co_return true;
    } catch (...) {
        if (self) showFailure(QStringLiteral("Error: "));
    }
    co_return false;
}

// Claims the page for a change to one line and returns the lines as they are now. This copy is
// what matchLine() later compares, even if m_count is replaced in between. On nullopt the page is
// not held by this call, so the caller just leaves.
std::optional<QList<QJsonObject>> CountDetailPage::beginOnLine(int line)
{
    if (!canEditItems() || !begin()) return std::nullopt;
    QList<QJsonObject> mine = stock_document_text::itemsOf(*m_count);
    if (line < 0 || line >= mine.size()) {
        end();
        return std::nullopt;
    }
    return mine;
}

// To be called inside a catch block: current_exception() is empty outside of one.
void CountDetailPage::showFailure(const QString &prefix)
{
    showTilloraError(this, prefix + stock_document_text::failureText(std::current_exception()));
}

// Opens the edit dialog on a copy of the line and keeps the page claimed until it closes; the
// writing is done in the submit function, which can run again after a failed save.
QCoro::Task<> CountDetailPage::editItem(int line)
{
    const std::optional<QList<QJsonObject>> lines = beginOnLine(line);
    if (!lines) co_return;
    QPointer<CountDetailPage> self(this);
    const QList<QJsonObject> mine = *lines;
    const QJsonObject old = mine.at(line);
    auto *dialog = new CountLineDialog(
        this, QStringLiteral("Edit Item"), QStringLiteral("edit"), productNameOf(old), QString(),
        count_text::formatQuantity(lenient::textForm(old.value(QStringLiteral("qty_counted")))),
        lenient::textForm(old.value(QStringLiteral("note"))), QStringLiteral("Save"),
        QStringLiteral("save"), true);
    // The dialog stays open while the list is written and closes once the server has it.
    dialog->setSubmit([self, mine, line](QString qtyText, QString note) -> QCoro::Task<bool> {
        if (!self) co_return false;
        const std::optional<Decimal> qty = count_text::parseQuantity(qtyText);
        if (!qty) co_return false;
        try {
            const QString trimmed = note.trimmed();
            bool gone = false;
            // The inner lambda captures by reference, which holds because this frame awaits the
            // task to its end.
            QCoro::Task<std::optional<QJsonObject>> writing = self->rewriteLines(
                mine, line,
                [&](QList<QJsonObject> items, int at) -> std::optional<QList<QJsonObject>> {
                    if (at < 0) {
                        gone = true;
                        return std::nullopt;
                    }
                    items[at] = editedLine(items.at(at), *qty, trimmed);
                    return items;
                });
            std::optional<QJsonObject> count = co_await std::move(writing);
            if (!self || !count) co_return false;
            // Taken over before the check of gone: in that case the count is the one just read,
            // and the table drops the missing line.
            self->setCount(std::move(*count));
            if (gone) {
                // Removed on the server meanwhile: nothing was sent, and what was typed stays.
                showTilloraError(self, QStringLiteral("This item is no longer on the count: it "
                                                      "was removed meanwhile. Nothing was saved."));
                co_return false;
            }
            co_return true;
        } catch (...) {
            if (self) self->showFailure(QStringLiteral("Edit error: "));
        }
        co_return false;
    });
    QCoro::Task<int> asking = awaitDialog(dialog);
    co_await std::move(asking);
    if (!self) co_return;
    end();
}

QCoro::Task<> CountDetailPage::deleteItem(int line)
{
    const std::optional<QList<QJsonObject>> lines = beginOnLine(line);
    if (!lines) co_return;
    QPointer<CountDetailPage> self(this);
    const QList<QJsonObject> mine = *lines;
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete item?"),
        QStringLiteral("Delete ") + productNameOf(mine.at(line)) + QStringLiteral("?"),
        QStringLiteral("Delete"), true);
    const bool yes = co_await std::move(asking);
    if (!self) co_return;
    if (!yes) {
        end();
        co_return;
    }
    try {
        QCoro::Task<std::optional<QJsonObject>> writing = rewriteLines(
            mine, line, [](QList<QJsonObject> items, int at) -> std::optional<QList<QJsonObject>> {
                // With the line already gone the list is sent back unchanged, and no error is
                // shown.
                if (at >= 0) items.removeAt(at);
                return items;
            });
        std::optional<QJsonObject> count = co_await std::move(writing);
        // Here nullopt comes only with the page gone, since this change always returns a list; so
        // no end() is due.
        if (!self || !count) co_return;
        setCount(std::move(*count));
    } catch (...) {
        if (!self) co_return;
        showFailure(QStringLiteral("Delete error: "));
    }
    end();
}

QCoro::Task<> CountDetailPage::refreshSnapshots()
{
    if (!canEditItems() || !begin()) co_return;
    QPointer<CountDetailPage> self(this);
    try {
        // The request answers without a count, so the page is loaded again afterwards.
        QCoro::Task<> request = InventoryApi().refreshCountSnapshots(m_id);
        co_await std::move(request);
        if (!self) co_return;
    } catch (...) {
        if (!self) co_return;
        showFailure(QStringLiteral("Error: "));
        end();
        co_return;
    }
    // Cleared without end(): load() draws the page at once, and its m_loading keeps begin()
    // refusing until the answer is in.
    m_busy = false;
    QCoro::Task<> again = load();
    co_await std::move(again);
}

QCoro::Task<> CountDetailPage::upload()
{
    if (!canEditItems() || !begin()) co_return;
    QPointer<CountDetailPage> self(this);
    auto *popup = new CountUploadExcelPopup(this, m_id);
    std::optional<QJsonObject> result;
    bool sent = false;
    // Read before the popup goes.
    DialogFinishedHook read = [&result, &sent](QDialog *dialog, int) {
        const auto *upload = static_cast<CountUploadExcelPopup *>(dialog);
        result = upload->result();
        sent = upload->uploadWasSent();
    };
    QCoro::Task<int> closing = awaitDialog(popup, std::move(read));
    co_await std::move(closing);
    if (!self) co_return;
    m_busy = false;
    if (result)
        showTilloraSuccess(this,
                           QStringLiteral("Excel imported | added: %1 | updated: %2")
                               .arg(lenient::toInt64(result->value(QStringLiteral("added")), 0))
                               .arg(lenient::toInt64(result->value(QStringLiteral("updated")), 0)));
    // Whatever the popup ended with, a sent file may have changed the lines.
    if (result || sent) {
        QCoro::Task<> again = load();
        co_await std::move(again);
        co_return;
    }
    // Nothing was sent, so there is nothing to read again; this just enables the buttons.
    redraw();
}

// The question is asked with the page already claimed, so no other write can start from this page
// while it is open.
QCoro::Task<> CountDetailPage::apply()
{
    if (!canApply() || !begin()) co_return;
    QPointer<CountDetailPage> self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Apply count?"), QStringLiteral("This cannot be undone. Continue?"),
        QStringLiteral("Apply"));
    const bool yes = co_await std::move(asking);
    if (!self) co_return;
    if (!yes) {
        end();
        co_return;
    }
    QCoro::Task<bool> writing = writeCount(InventoryApi().applyCount(m_id));
    const bool written = co_await std::move(writing);
    if (!self) co_return;
    // On false writeCount() has already shown the error. On true the count from the answer is in
    // place, and end() draws the buttons that fit its status.
    if (written) showTilloraSuccess(this, QStringLiteral("Stock count applied"));
    end();
}

} // namespace mirvanto
