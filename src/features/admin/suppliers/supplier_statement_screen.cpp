/*
 * Shows one supplier's purchases over a date range, as a table on wide screens and as cards on
 * narrow ones, with paging, a filter dialog and a purchase editor. State lives in the screen's
 * members: coroutines change them and then call render(), which picks the visible page and redraws
 * the rows. After construction bootstrap() loads the suppliers and then either opens the wanted
 * supplier or the filter dialog. The dialog sets the supplier on the screen directly and hands
 * back only the range, which applyFilter() uses to start fetchHistory(). Loads take a ticket, so
 * that a reply overtaken by a newer request is dropped.
 */
#include "features/admin/suppliers/supplier_statement_screen.h"

#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "features/admin/suppliers/suppliers_api.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_table_sheet.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace mirvanto {

// ---- Row readers -----------------------------------------------------------------------------

namespace supplier_statement {

// Falls back from the supplier's invoice number to the purchase order number and then to the id,
// so the label is not blank. A row with only id "41" reads "PO#41"; one without an id reads
// "PO#-".
QString invoiceLabel(const QJsonObject &row)
{
    const QString invoice =
        lenient::toTrimmedString(row.value(QStringLiteral("supplier_invoice_no")));
    if (!invoice.isEmpty()) return invoice;
    const QString po = lenient::toTrimmedString(row.value(QStringLiteral("po_number")));
    if (!po.isEmpty()) return po;
    return QStringLiteral("PO#") +
           lenient::toTrimmedString(row.value(QStringLiteral("id")), QStringLiteral("-"));
}

// Cuts the timestamp as text instead of parsing it: "yyyy-MM-ddTHH:mm:ss" keeps its first ten
// characters, "yyyy-MM-dd". No time zone conversion takes place, so the day is the one the server
// wrote.
QString dateText(const QJsonObject &row)
{
    const QString text = lenient::toTrimmedString(row.value(QStringLiteral("created_at")));
    if (text.isEmpty()) return QStringLiteral("-");
    return text.left(10);
}

// Returns a Decimal rather than a double, so that money is not rounded in binary. Callers pass the
// result to moneyFromBase(), which formats it in the currency on display.
Decimal amount(const QJsonObject &row, const QString &key)
{
    return lenient::toDecimalStrippingCommas(row.value(key));
}

// The payment status wins over the document status. The result is upper case because rowTint()
// compares exact upper-case words: "partial" has to become "PARTIAL" to get its tint.
QString status(const QJsonObject &row)
{
    QString text = lenient::toTrimmedString(row.value(QStringLiteral("payment_status")));
    if (text.isEmpty()) text = lenient::toTrimmedString(row.value(QStringLiteral("status")));
    return text.isEmpty() ? QStringLiteral("-") : text.toUpper();
}

// Tries the keys in order and returns the first positive id, so a link to a purchase outranks the
// row's own "id". A value that is 0, negative or unreadable does not end the search: {"purchase":
// 0, "id": 41} gives 41. Without a positive id the result is none, which openInvoiceEditor()
// reports to the user.
std::optional<qint64> purchaseId(const QJsonObject &row)
{
    for (const char *key : {"purchase", "purchase_id", "purchaseId", "id"}) {
        const QJsonValue v = row.value(QString::fromLatin1(key));
        std::optional<qint64> id;
        if (v.isDouble())
            id = qint64(v.toDouble());
        else if (v.isString())
            id = lenient::toInt64OrNull(v);
        if (id && *id > 0) return id;
    }
    return std::nullopt;
}

// Reads only the document status, unlike status(), because being paid or unpaid does not tell
// whether the document is still a draft. A row without a status counts as "DRAFT".
QString editingStatus(const QJsonObject &row)
{
    return lenient::toTrimmedString(row.value(QStringLiteral("status")), QStringLiteral("DRAFT"))
        .toUpper();
}

// Expects the upper-case text that status() returns. Only unpaid and partly paid rows stand out,
// with a colour at 8% opacity; other values, "-" included, get the plain surface colour.
QColor rowTint(const QString &status)
{
    if (status == QStringLiteral("UNPAID"))
        return module_kit::withAlpha(theme_role::danger(), 0.08);
    if (status == QStringLiteral("PARTIAL"))
        return module_kit::withAlpha(theme_role::warning(), 0.08);
    return module_kit::surface();
}

} // namespace supplier_statement

namespace {

// The two limits are measured differently: this one against the width inside the content margins,
// kBarBreakpoint against the full width of the screen.
constexpr int kCardBreakpoint = 640;
constexpr int kBarBreakpoint = 620;

// Adapts the supplier search to the picker, which works on JSON rows. The "id" and "label" keys
// written here are the ones pickSupplier() reads back, so both places must change together. No
// query is treated as an empty search.
QCoro::Task<QList<QJsonObject>> searchSupplierRows(std::optional<QString> query)
{
    QCoro::Task<QList<SupplierChoice>> call = PurchasesApi::suppliers(query.value_or(QString()));
    const QList<SupplierChoice> choices = co_await std::move(call);
    QList<QJsonObject> rows;
    for (const SupplierChoice &c : choices)
        rows << QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("label"), c.label}};
    co_return rows;
}

// Tells two empty cases apart: no choice gives an empty string, while a choice with a blank label
// gives "Supplier", so a selected supplier still has a visible name.
QString choiceName(const std::optional<SupplierChoice> &choice)
{
    if (!choice) return QString();
    const QString label = choice->label.trimmed();
    return label.isEmpty() ? QStringLiteral("Supplier") : label;
}

// A card that reports a tap.
class TapCard : public QFrame
{
public:
    // The handler may be empty; it is tested before each call.
    explicit TapCard(std::function<void()> onTap, QWidget *parent = nullptr)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only with the pointer still inside the card, so a press can be called
    // off by dragging away before letting go. Other mouse buttons do nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    // Owned by the card, so whatever the handler captures lives as long as the card does.
    std::function<void()> m_onTap;
};

// "Statement Filter": the supplier, the pending range and Clear / Close / Apply Filter.
class StatementFilterDialog : public TilloraDialogShell
{
public:
    // Starts from the screen's current range, so reopening the dialog shows what is in force. The
    // range is edited as a copy in m_pending, whereas the supplier is read from and written to the
    // screen itself.
    explicit StatementFilterDialog(SupplierStatementScreen *screen)
        : TilloraDialogShell(screen)
        , m_screen(screen)
        , m_pending(screen->range())
    {
        setObjectName(QStringLiteral("statementFilterDialog"));
        setFillWidth(true);
        // The card is at most 460 px wide and leaves 32 px of the window's width and 48 px of its
        // height free. A window of 1000 x 700 gives 460 x 652, one of 400 x 700 gives 368 x 652.
        setMaximumCardSize(
            [](const QSize &w) { return QSize(qMin(460, w.width() - 32), w.height() - 48); });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(18, 14, 18, 16);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        head->addWidget(new TilloraIcon(QStringLiteral("filter_list"), 20, false, card()));
        head->addWidget(module_kit::label(QStringLiteral("Statement Filter"), 16, 600, {}, card()),
                        1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
        close->setObjectName(QStringLiteral("statementFilterClose"));
        head->addWidget(close);
        column->addLayout(head);

        column->addWidget(
            module_kit::label(QStringLiteral("Supplier"), 12, 600, module_kit::muted, card()));
        TilloraSelectField::Options select;
        select.prefixIcon = new TilloraIcon(QStringLiteral("local_shipping"), 18);
        select.onTap = [this] { chooseSupplier(); };
        m_supplier = new TilloraSelectField(select, card());
        m_supplier->setObjectName(QStringLiteral("statementFilterSupplier"));
        m_supplier->setFixedHeight(50);
        column->addWidget(m_supplier);

        column->addWidget(
            module_kit::label(QStringLiteral("Date Range"), 12, 600, module_kit::muted, card()));
        m_rangeField = new TilloraDateRangeField(QString(), QStringLiteral("Select date range"),
                                                 m_pending, card());
        m_rangeField->setObjectName(QStringLiteral("statementFilterRange"));
        // A new range stays in the dialog until Apply Filter. Closing the dialog drops it and the
        // screen keeps its own range.
        connect(m_rangeField, &TilloraDateRangeField::rangeChanged, this,
                [this](const TilloraDateRange &range) { m_pending = range; });
        column->addWidget(m_rangeField);

        m_error = module_kit::label(QString(), 12, 400, theme_role::danger, card());
        m_error->setObjectName(QStringLiteral("statementFilterError"));
        // Hidden until Apply Filter is pressed without a supplier; choosing a supplier or clearing
        // hides it again.
        m_error->hide();
        column->addWidget(m_error);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto *clear = new TilloraButton(
            QStringLiteral("Clear"), [this] { clearFilters(); }, TilloraButtonVariant::outline,
            QStringLiteral("refresh"), card());
        clear->setObjectName(QStringLiteral("statementFilterClear"));
        auto *closeButton = new TilloraButton(
            QStringLiteral("Close"), [this] { reject(); }, TilloraButtonVariant::outline, QString(),
            card());
        closeButton->setObjectName(QStringLiteral("statementFilterCloseButton"));
        auto *apply = new TilloraButton(
            QStringLiteral("Apply Filter"), [this] { applyFilter(); },
            TilloraButtonVariant::primary, QStringLiteral("filter_list"), card());
        apply->setObjectName(QStringLiteral("statementFilterApply"));
        for (TilloraButton *b : {clear, closeButton, apply}) {
            b->setButtonHeight(40);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        // Has to come after m_supplier is created, since it writes to that field.
        refreshSupplier();
    }

    // Read by openFilterPopup() as the dialog's result.
    TilloraDateRange pending() const { return m_pending; }

private:
    // Takes the supplier from the screen instead of keeping a copy, so the field cannot drift from
    // what the screen has selected. It must be called again after each change made through the
    // dialog.
    void refreshSupplier()
    {
        if (!m_screen) return;
        const auto selected = m_screen->selectedSupplier();
        if (selected)
            m_supplier->setValue(choiceName(selected));
        else
            m_supplier->setValue(QStringLiteral("Select supplier"), true);
        m_supplier->setLoading(m_screen->isLoadingSuppliers());
    }

    // The dialog and the screen are guarded separately because either can be destroyed while the
    // picker is open. The choice goes to the screen before the dialog is checked, so it still
    // counts when only the dialog has gone. Cancelling the picker leaves the supplier as it was.
    QCoro::Task<> chooseSupplier()
    {
        QPointer self(this);
        QPointer<SupplierStatementScreen> screen = m_screen;
        if (!screen) co_return;
        QCoro::Task<std::optional<SupplierChoice>> picking = screen->pickSupplier();
        const std::optional<SupplierChoice> picked = co_await std::move(picking);
        if (picked && screen) screen->selectSupplier(*picked);
        if (!self) co_return;
        m_error->hide();
        refreshSupplier();
    }

    // Resets the screen at once, not on Apply Filter, so closing the dialog afterwards does not
    // bring the old filter back.
    void clearFilters()
    {
        if (!m_screen) return;
        m_screen->resetFilters();
        // The pending range is read back from the screen after the reset. Without this, a
        // following Apply Filter would return the range chosen before Clear.
        m_pending = m_screen->range();
        m_rangeField->setValue(m_pending);
        m_error->hide();
        refreshSupplier();
    }

    // Without a supplier the dialog stays open and says why, because fetchHistory() does nothing
    // when none is selected. Accepting is what lets openFilterPopup() receive the range.
    void applyFilter()
    {
        if (!m_screen || !m_screen->selectedSupplier()) {
            m_error->setText(QStringLiteral("Select a supplier to load statement."));
            m_error->show();
            return;
        }
        accept();
    }

    // Becomes null when the screen is destroyed, hence the test before each use outside the
    // constructor.
    QPointer<SupplierStatementScreen> m_screen;
    TilloraDateRange m_pending;
    TilloraSelectField *m_supplier = nullptr;
    TilloraDateRangeField *m_rangeField = nullptr;
    QLabel *m_error = nullptr;
};

// The purchase editor in a dialog: a header with the document's label and a close button.
class InvoiceDialog : public TilloraDialogShell
{
public:
    // Only frames the editor. What may be done with the document is decided by the args, which
    // openInvoiceEditor() fills in.
    InvoiceDialog(QWidget *context, const QString &label, const PurchaseEditorArgs &args)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("supplierInvoiceDialog"));
        setFillWidth(true);
        setMaximumCardSize([](const QSize &w) {
            // Below 700 px the dialog covers the whole window. Above that it takes 88% of the
            // width, up to 1180 px, and leaves 40 px of height: 1000 x 800 gives 880 x 760, and a
            // width of 1600 is capped at 1180.
            if (w.width() < 700) return w;
            return QSize(qMin(1180, int(w.width() * 0.88)), w.height() - 40);
        });
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = module_kit::box(QStringLiteral("supplierInvoiceHeader"), 0, {}, {}, card());
        header->setFixedHeight(50);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(14, 0, 8, 0);
        row->addWidget(new TilloraIcon(QStringLiteral("receipt_long"), 20, false, header));
        auto *title = module_kit::label(label, 15, 600, {}, header);
        title->setObjectName(QStringLiteral("supplierInvoiceTitle"));
        row->addWidget(title, 1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, header);
        close->setObjectName(QStringLiteral("supplierInvoiceClose"));
        row->addWidget(close);
        column->addWidget(header);
        // The editor is created through the hook with the card as its parent and takes the height
        // left under the 50 px header.
        m_editor = PurchaseScreenHooks::editor(args, card());
        column->addWidget(m_editor, 1);
    }

    // The editor belongs to the dialog's widget tree; callers must not keep the pointer beyond the
    // dialog's life.
    QWidget *editor() const { return m_editor; }

private:
    QWidget *m_editor = nullptr;
};

} // namespace

// ---- Screen ----------------------------------------------------------------------------------

TilloraDateRange SupplierStatementScreen::defaultRange(const QDate &today)
{
    return TilloraDateRange{today.addDays(-30), today};
}

// Builds the widgets once; later changes go through render(). Nothing is requested from the server
// here, since loading starts from the timer at the end.
SupplierStatementScreen::SupplierStatementScreen(std::optional<qint64> initialSupplierId,
                                                 SuppliersAccess access, QWidget *parent)
    : QWidget(parent)
    , m_initialSupplierId(initialSupplierId)
    , m_access(std::move(access))
    , m_range(defaultRange())
{
    setObjectName(QStringLiteral("supplierStatementScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = module_kit::box(QStringLiteral("statementActionsBar"), 0, {}, {}, this);
    // A plain QBoxLayout instead of a QHBoxLayout, because resizeEvent() turns its direction on
    // narrow screens.
    auto *barLayout = new QBoxLayout(QBoxLayout::LeftToRight, bar);
    barLayout->setContentsMargins(14, 10, 14, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = module_kit::label(QString(), 16, 600, {}, bar);
    m_name->setObjectName(QStringLiteral("statementSupplierName"));
    m_rangeLabel = module_kit::label(QString(), 12, 400, module_kit::muted, bar);
    m_rangeLabel->setObjectName(QStringLiteral("statementRange"));
    texts->addWidget(m_name);
    texts->addWidget(m_rangeLabel);
    barLayout->addLayout(texts, 1);
    m_filter = new TilloraButton(
        QStringLiteral("Filter"), [this] { openFilterPopup(); }, TilloraButtonVariant::primary,
        QStringLiteral("filter_list"), bar);
    m_filter->setObjectName(QStringLiteral("statementFilterButton"));
    m_filter->setButtonHeight(40);
    barLayout->addWidget(m_filter, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(bar);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(10);
    m_errorBox = new QLabel(this);
    m_errorBox->setObjectName(QStringLiteral("statementError"));
    m_errorBox->setAlignment(Qt::AlignCenter);
    m_errorBox->setWordWrap(true);
    module_kit::themedSheet(m_errorBox, [] {
        return QStringLiteral("QLabel#statementError { color: %1; background: %2; "
                              "border: 1px solid %3; border-radius: 8px; padding: 10px; }")
            .arg(theme_role::dangerText().name(), module_kit::surface().name(),
                 theme_role::dangerBorder().name());
    });
    m_errorBox->hide();
    inner->addWidget(m_errorBox);

    // The order in which pages are added is fixed: 0 message, 1 loading, 2 table, 3 cards, 4
    // failure. render() selects the message, the table and the cards by index, so a page inserted
    // before them would make it show the wrong one.
    m_body = new QStackedWidget(this);
    m_message = new QLabel(m_body);
    m_message->setObjectName(QStringLiteral("statementMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    module_kit::themedSheet(m_message, [] {
        // The border colour is written as #AARRGGBB to keep its transparency; name() without a
        // format gives #RRGGBB and would draw it opaque.
        return QStringLiteral("QLabel#statementMessage { color: %1; background: %2; border: 1px "
                              "solid %3; border-radius: 8px; padding: 14px; }")
            .arg(module_kit::muted().name(), module_kit::surface().name(),
                 module_kit::border().name(QColor::HexArgb));
    });
    auto *messageHolder = new QWidget(m_body);
    auto *messageColumn = new QVBoxLayout(messageHolder);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->addWidget(m_message);
    // The stretch holds the message box at the top at its own height instead of letting it fill
    // the page.
    messageColumn->addStretch(1);
    m_body->addWidget(messageHolder);
    m_loadingPanel =
        new TilloraLoadingPanel(QStringLiteral("Loading supplier statement..."), 160, m_body);
    m_loadingPanel->setObjectName(QStringLiteral("statementLoading"));
    m_body->addWidget(m_loadingPanel);

    m_table = new QTableWidget(0, 6, m_body);
    m_table->setObjectName(QStringLiteral("statementTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("INVOICE"), QStringLiteral("DATE"),
                                        QStringLiteral("TOTAL"), QStringLiteral("PAID"),
                                        QStringLiteral("BALANCE"), QStringLiteral("STATUS")});
    // Columns 2 to 4 hold amounts, so their headers are aligned right like the cells that
    // renderRows() puts below them.
    for (int c = 0; c < 6; ++c)
        m_table->horizontalHeaderItem(c)->setTextAlignment(
            Qt::AlignVCenter | (c >= 2 && c <= 4 ? Qt::AlignRight : Qt::AlignLeft));
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->horizontalHeader()->setFixedHeight(46);
    // Columns of 130, 116, 132, 132, 132 and 116 px share out equally what the table has
    // beyond them, over at least 980 px: a narrower table scrolls sideways.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setMinimumSectionSize(40);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport is watched rather than the screen because the column widths depend on it, and
    // it also changes width when a vertical scroll bar appears.
    m_table->viewport()->installEventFilter(this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    module_kit::themedSheet(m_table, [] {
        return module_kit::tableSheet(QStringLiteral("QTableWidget#statementTable"), 10,
                                      QStringLiteral("gridline-color: transparent; "));
    });
    // The index is checked against m_rows because the table can hold older items: clearing m_rows
    // does not empty the table until renderRows() runs again.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < m_rows.size()) openInvoiceEditor(m_rows.at(row));
    });
    m_body->addWidget(m_table);

    auto *cardsScroll = new QScrollArea(m_body);
    cardsScroll->setObjectName(QStringLiteral("statementCards"));
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet; setWidget() below takes ownership. The layout is installed before that
    // call because QScrollArea needs it there to size and show the widget.
    m_cards = new QWidget;
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    cardsScroll->setWidget(m_cards);
    m_body->addWidget(cardsScroll);
    // A failed load with nothing to show: the reason and Retry, not "No statement found".
    m_failurePanel = new TilloraLoadFailurePanel(
        QStringLiteral("Supplier statement could not be loaded."), 160, m_body);
    m_failurePanel->setObjectName(QStringLiteral("statementLoadFailure"));
    // fetchHistory() stores the page number before it sends the request, so Retry repeats the page
    // that failed rather than the first one.
    m_failurePanel->setOnRetry([this] { fetchHistory(m_page); });
    m_body->addWidget(m_failurePanel);
    inner->addWidget(m_body, 1);

    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("statementPager"));
    auto *pagerRow = new QHBoxLayout(m_pager);
    pagerRow->setContentsMargins(0, 0, 0, 0);
    m_pagerText = module_kit::label(QString(), 13, 400, module_kit::muted, m_pager);
    m_pagerText->setObjectName(QStringLiteral("statementPagerText"));
    pagerRow->addWidget(m_pagerText, 1);
    // Neither pager button has an action yet; render() assigns them according to the current page.
    m_prev =
        new TilloraIconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous"), m_pager);
    m_prev->setObjectName(QStringLiteral("statementPrevious"));
    m_pageText = module_kit::label(QString(), 13, 600, {}, m_pager);
    m_pageText->setObjectName(QStringLiteral("statementPageText"));
    m_next =
        new TilloraIconButton(QStringLiteral("chevron_right"), QStringLiteral("Next"), m_pager);
    m_next->setObjectName(QStringLiteral("statementNext"));
    pagerRow->addWidget(m_prev);
    pagerRow->addWidget(m_pageText);
    pagerRow->addWidget(m_next);
    inner->addWidget(m_pager);
    column->addLayout(inner, 1);

    // A change of branch calls for new data and so reloads. A change of currency or theme only
    // affects how the stored rows look, so the two watchers below just redraw them.
    new TilloraBranchChangeListener(this, [this] { handleBranchChanged(); });
    TilloraCurrencyDisplayScope::watch(this, [this] { renderRows(); });
    // The rows' tints and the cards are painted in the theme's colours: again after a switch.
    followTheme(this, [this] { renderRows(); });
    // Gives the widgets a consistent first state, with no supplier selected, before anything is
    // loaded.
    render();
    QPointer self(this);
    // Waits for the event loop, so that bootstrap() begins after the constructor has finished. The
    // guarded pointer covers a screen destroyed before then.
    QTimer::singleShot(0, this, [self] {
        if (self) self->bootstrap();
    });
}

// Only stores the text. The error box changes with the next render(), so callers have to see to
// that call themselves.
void SupplierStatementScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
}

// Loads the first supplier choices, then looks for the supplier the screen was opened with: first
// among those choices, then by a request for that id. Once found, it is selected and its first
// page is loaded. With no supplier given, or none found, the filter dialog opens instead.
QCoro::Task<> SupplierStatementScreen::bootstrap()
{
    QPointer self(this);
    m_range = defaultRange();
    QCoro::Task<> loading = loadSuppliers();
    co_await std::move(loading);
    // The screen may have been destroyed during the wait, so members must not be touched before
    // this test. The other coroutines here follow the same rule.
    if (!self) co_return;
    if (m_initialSupplierId) {
        const qint64 wanted = *m_initialSupplierId;
        for (const SupplierChoice &c : std::as_const(m_suppliers)) {
            if (c.id == wanted) {
                selectSupplier(c);
                fetchHistory(1);
                co_return;
            }
        }
        // Beyond the first choices: ask the server for that one supplier.
        std::optional<SupplierChoice> found;
        // A failed lookup is not reported: found stays empty and control falls through to the
        // filter dialog, where the user can choose a supplier by hand.
        try {
            QCoro::Task<Supplier> call = SuppliersApi::fetchSupplier(wanted);
            const Supplier s = co_await std::move(call);
            found = SupplierChoice{s.id, s.companyName};
        } catch (const std::exception &) {
        }
        if (!self) co_return;
        if (found) {
            selectSupplier(*found);
            fetchHistory(1);
            co_return;
        }
    }
    // The flag limits the automatic opening to one per screen; the Filter button is not affected
    // by it.
    if (!m_filterShownOnce) {
        m_filterShownOnce = true;
        QTimer::singleShot(0, this, [self] {
            if (self) self->openFilterPopup();
        });
    }
}

// Refreshes the choices that bootstrap() searches. On failure the earlier choices are kept and
// only the error text is set.
QCoro::Task<> SupplierStatementScreen::loadSuppliers()
{
    QPointer self(this);
    // Supplier loads and history loads use separate ticket counters, so starting one kind does not
    // cancel the other.
    const int ticket = m_supplierLoads.next();
    m_loadingSuppliers = true;
    setError(std::nullopt);
    render();
    try {
        QCoro::Task<QList<SupplierChoice>> call = PurchasesApi::suppliers();
        QList<SupplierChoice> choices = co_await std::move(call);
        // An overtaken call leaves without clearing the loading flag, because that flag now
        // belongs to the newer call.
        if (!self || !m_supplierLoads.isCurrent(ticket)) co_return;
        m_suppliers = std::move(choices);
    } catch (const std::exception &) {
        if (!self || !m_supplierLoads.isCurrent(ticket)) co_return;
        setError(QStringLiteral("Suppliers could not be loaded."));
    }
    m_loadingSuppliers = false;
    render();
}

// Loads one page for the selected supplier and the current range, and does nothing without a
// supplier. Rows are replaced only on success; a failure keeps the earlier rows and total, so
// render() can show the error above them. Selection and range must be set before the call, as they
// are read when it starts.
QCoro::Task<> SupplierStatementScreen::fetchHistory(int page)
{
    if (!m_selected) co_return;
    QPointer self(this);
    const qint64 supplierId = m_selected->id;
    const int ticket = m_historyLoads.next();
    m_loadingStatement = true;
    m_statementFailed = false;
    setError(std::nullopt);
    // Set before the reply arrives, so that the pager and Retry already refer to the requested
    // page.
    m_page = page;
    render();
    try {
        QCoro::Task<PurchasePage> call =
            PurchasesApi::listPage(m_range.start, m_range.end, page, kPageSize, supplierId);
        PurchasePage result = co_await std::move(call);
        // Replies can arrive out of order. If page 2 is requested while page 1 is still loading,
        // page 1 holds an outdated ticket and its late reply is dropped instead of overwriting
        // page 2.
        if (!self || !m_historyLoads.isCurrent(ticket)) co_return;
        m_rows = std::move(result.results);
        m_total = result.count;
    } catch (const std::exception &) {
        // An outdated failure is dropped too; otherwise it would put an error over the newer
        // request.
        if (!self || !m_historyLoads.isCurrent(ticket)) co_return;
        // Lets render() tell a load that failed from one that succeeded with no rows, since m_rows
        // is empty in both cases.
        m_statementFailed = true;
        setError(QStringLiteral("Supplier statement could not be loaded."));
    }
    m_loadingStatement = false;
    render();
}

// Changes the selection and redraws but loads nothing. bootstrap() follows it with
// fetchHistory(1), while the filter dialog leaves loading to Apply Filter.
void SupplierStatementScreen::selectSupplier(const SupplierChoice &choice)
{
    m_selected = choice;
    render();
}

// Returns the screen to its state without a supplier. The ticket is invalidated first, so that a
// reply still under way cannot bring back the cleared rows.
void SupplierStatementScreen::resetFilters()
{
    m_historyLoads.invalidate();
    // Cleared by hand because the invalidated load leaves early and will not do it.
    m_loadingStatement = false;
    m_statementFailed = false;
    m_selected.reset();
    m_range = defaultRange();
    m_rows.clear();
    m_total = 0;
    m_page = 1;
    setError(std::nullopt);
    render();
}

// The old rows are dropped before loading, so that a failure shows the failure panel rather than
// rows from the previous range under the new dates. The total and page go with them, since they
// described the old result.
void SupplierStatementScreen::applyFilter(const TilloraDateRange &range)
{
    m_range = range;
    m_rows.clear();
    m_total = 0;
    m_page = 1;
    setError(std::nullopt);
    fetchHistory(1);
}

// Completes without loading when the dialog is closed unapplied. Only the range comes back as the
// result, because the dialog has already put the supplier on the screen.
QCoro::Task<> SupplierStatementScreen::openFilterPopup()
{
    QPointer self(this);
    ++m_filterOpens;
    auto *dialog = new StatementFilterDialog(this);
    const auto read = [](StatementFilterDialog *d) { return d->pending(); };
    auto closing = awaitDialogResult(dialog, read);
    const std::optional<TilloraDateRange> applied = co_await std::move(closing);
    if (!self || !applied) co_return;
    applyFilter(*applied);
}

// Returns none both when the picker is cancelled and when the picked row has no valid id, so
// callers need a single test.
QCoro::Task<std::optional<SupplierChoice>> SupplierStatementScreen::pickSupplier()
{
    const AsyncPickerText title = [](const QJsonObject &row) {
        // The id 0 is a filler: choiceName() looks only at the label.
        return choiceName(SupplierChoice{0, lenient::toString(row.value(QStringLiteral("label")))});
    };
    QCoro::Task<std::optional<QJsonObject>> picking =
        showAsyncSearchPicker(this, QStringLiteral("local_shipping"), title, &searchSupplierRows,
                              QStringLiteral("Select Supplier"));
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    if (!picked) co_return std::nullopt;
    const auto id = lenient::serverIdOf(picked->value(QStringLiteral("id")));
    if (!id) co_return std::nullopt;
    co_return SupplierChoice{*id, lenient::toString(picked->value(QStringLiteral("label")))};
}

// Takes the row by value, because m_rows can be replaced by a refresh while the dialog is open and
// a reference into it would then dangle.
QCoro::Task<> SupplierStatementScreen::openInvoiceEditor(QJsonObject row)
{
    const auto id = supplier_statement::purchaseId(row);
    if (!id) {
        showTilloraSnackBar(this,
                            tilloraSnackBar(QStringLiteral("Invoice id was not found."), true));
        co_return;
    }
    QPointer self(this);
    PurchaseEditorArgs args;
    args.purchaseId = *id;
    // Anything but a draft opens read-only: "APPROVED" does, while "draft" or a missing status
    // stays editable. The permissions below are passed on separately.
    args.readOnly = supplier_statement::editingStatus(row) != QStringLiteral("DRAFT");
    args.allowReceive = m_access.canReceive;
    args.allowPay = m_access.canPay;
    args.allowEditApproved = m_access.canEditApproved;
    args.documentType = QStringLiteral("INVOICE");
    // Refreshes the current page behind the dialog while it is still open. The editor may report a
    // change after the screen has gone, hence the guarded pointer.
    args.onChanged = [self] {
        if (self && self->m_selected) self->fetchHistory(self->m_page);
    };
    auto *dialog = new InvoiceDialog(this, supplier_statement::invoiceLabel(row), args);
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    // Loads the page once more after closing, whether or not the editor reported a change.
    if (self && m_selected) fetchHistory(m_page);
}

// Starts both loads without waiting for either. The supplier stays selected, but its history
// restarts at page 1 because the new result may have fewer pages.
void SupplierStatementScreen::handleBranchChanged()
{
    loadSuppliers();
    if (m_selected) fetchHistory(1);
}

// The base widths add up to 758 px. A viewport of 1000 px leaves 242 to share: five columns get 40
// each and the last takes the remaining 42, so rounding leaves no gap. Below 980 px the sum stays
// 980 and the table scrolls.
void SupplierStatementScreen::spreadColumns()
{
    static constexpr int kBase[6] = {130, 116, 132, 132, 132, 116};
    const int baseSum = 130 + 116 + 132 * 3 + 116;
    const int extra = std::max(980, m_table->viewport()->width()) - baseSum;
    int used = 0;
    for (int c = 0; c < 6; ++c) {
        const int share = c == 5 ? extra - used : extra / 6;
        m_table->setColumnWidth(c, kBase[c] + share);
        used += share;
    }
}

// Only observes the resize; the event is passed on, so the table still handles it.
bool SupplierStatementScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_table && watched == m_table->viewport())
        spreadColumns();
    return QWidget::eventFilter(watched, event);
}

// The bar is reached through the button's parent because the screen keeps no pointer to it. Below
// 620 px the Filter button moves under the texts.
void SupplierStatementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (auto *bar = qobject_cast<QBoxLayout *>(m_filter->parentWidget()->layout()))
        bar->setDirection(width() < kBarBreakpoint ? QBoxLayout::TopToBottom
                                                   : QBoxLayout::LeftToRight);
    // The width decides between table and cards, so the body is chosen anew after each resize.
    render();
}

// Brings the widgets in line with the members and starts no load itself. Call it after changing
// any state it reads. The order of the body's branches matters: a missing supplier outranks
// loading, loading outranks a failure, and "No statement found" is left for a load that succeeded
// without rows.
void SupplierStatementScreen::render()
{
    if (m_selected) {
        m_name->setText(choiceName(m_selected));
        module_kit::dressLabel(m_name, 16, 600);
    } else {
        m_name->setText(QStringLiteral("Select supplier"));
        module_kit::dressLabel(m_name, 16, 600, module_kit::muted);
    }
    m_rangeLabel->setText(tilloraRangeText(m_range));
    const bool failedEmpty =
        m_selected && !m_loadingStatement && m_rows.isEmpty() && m_statementFailed;
    // The failure panel says it in the body; the box above says it over rows kept from before.
    m_errorBox->setVisible(m_error.has_value() && !failedEmpty);
    m_errorBox->setText(m_error.value_or(QString()));

    if (!m_selected) {
        m_message->setText(QStringLiteral("Select a supplier and date range to load statement."));
        m_body->setCurrentIndex(0);
    } else if (m_loadingStatement) {
        m_body->setCurrentWidget(m_loadingPanel);
    } else if (failedEmpty) {
        m_body->setCurrentWidget(m_failurePanel);
    } else if (m_rows.isEmpty()) {
        m_message->setText(QStringLiteral("No statement found for this date range."));
        m_body->setCurrentIndex(0);
    } else {
        renderRows();
        // The 24 px are the left and right content margins of 12 px each. A screen 664 px wide
        // leaves 640 and shows the table; at 663 px it shows the cards.
        m_body->setCurrentIndex(width() - 24 >= kCardBreakpoint ? 2 : 3);
    }

    m_pager->setVisible(m_total > kPageSize);
    // With 20 rows a page and 45 in total, page 3 shows 41 to 45, as the upper end is capped at
    // the total. A total of 0 would read "1 to 0", but the pager is hidden then.
    const int first = (m_page - 1) * kPageSize + 1;
    const int last = qMin(m_page * kPageSize, m_total);
    m_pagerText->setText(
        QStringLiteral("Showing %1 to %2 of %3 history").arg(first).arg(last).arg(m_total));
    m_pageText->setText(QStringLiteral("%1 / %2").arg(m_page).arg(pageCount()));
    QPointer self(this);
    // The handlers are replaced on each render to match the new page. On the first page this
    // button gets an empty function instead of one that would ask for page 0; Next does the same
    // on the last page.
    m_prev->setOnPressed(m_page > 1 ? std::function<void()>([self] {
        if (self) self->fetchHistory(self->m_page - 1);
    })
                                    : std::function<void()>());
    m_next->setOnPressed(m_page < pageCount() ? std::function<void()>([self] {
        if (self) self->fetchHistory(self->m_page + 1);
    })
                                              : std::function<void()>());
}

// Fills the table and the cards from the same rows, whichever of them is visible. Amounts are
// formatted here and not when loading, which is why a currency change needs only this call.
void SupplierStatementScreen::renderRows()
{
    const TilloraCurrencyDisplayData money = TilloraCurrencyDisplay::of(this);
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const QJsonObject &row = m_rows.at(r);
        const QString status = supplier_statement::status(row);
        const QStringList cells = {
            supplier_statement::invoiceLabel(row),
            supplier_statement::dateText(row),
            money.moneyFromBase(supplier_statement::amount(row, QStringLiteral("grand_total")),
                                true),
            money.moneyFromBase(supplier_statement::amount(row, QStringLiteral("paid_amount")),
                                true),
            money.moneyFromBase(supplier_statement::amount(row, QStringLiteral("balance_amount")),
                                true),
            status};
        const QColor tint = supplier_statement::rowTint(status);
        for (int c = 0; c < cells.size(); ++c) {
            // The spaces on both sides serve as padding within the cell.
            auto *item =
                new QTableWidgetItem(QStringLiteral("  ") + cells.at(c) + QStringLiteral("  "));
            item->setToolTip(QStringLiteral("Double click to open invoice"));
            item->setBackground(tint);
            item->setTextAlignment(Qt::AlignVCenter |
                                   (c >= 2 && c <= 4 ? Qt::AlignRight : Qt::AlignLeft));
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // renders do not pile up items.
            m_table->setItem(r, c, item);
        }
    }
    // Empties the column, including the stretch at its end, which has no widget. Deleting a layout
    // item does not delete its widget, so the two are released separately. deleteLater() keeps a
    // card alive until control is back in the event loop, in case the redraw was reached from that
    // card's own tap.
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const QJsonObject &row : std::as_const(m_rows))
        m_cardColumn->addWidget(card(row));
    // Keeps a short list at the top instead of spreading the cards over the height.
    m_cardColumn->addStretch(1);
}

// Uses the same row readers as the table, so both views agree on label, date, status and amounts.
// The card is created without a parent and gets one when renderRows() adds it to the column.
QWidget *SupplierStatementScreen::card(const QJsonObject &row)
{
    const TilloraCurrencyDisplayData money = TilloraCurrencyDisplay::of(this);
    QPointer self(this);
    // Captures a copy of the row, so the tap still has its data after m_rows has been replaced.
    auto *card = new TapCard([self, row] {
        if (self) self->openInvoiceEditor(row);
    });
    card->setObjectName(QStringLiteral("statementCard"));
    const QString status = supplier_statement::status(row);
    module_kit::styleBox(card, 8, supplier_statement::rowTint(status), {});
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(module_kit::label(supplier_statement::invoiceLabel(row), 14, 600, {}, card), 1);
    top->addWidget(module_kit::label(status, 11, 600, module_kit::muted, card));
    column->addLayout(top);
    column->addWidget(
        module_kit::label(supplier_statement::dateText(row), 12, 400, module_kit::muted, card));
    auto *figures = new QHBoxLayout;
    // Pairs each caption with the JSON key of its amount, in the order of the table's money
    // columns.
    const QList<std::pair<QString, QString>> parts = {
        {QStringLiteral("Total"), QStringLiteral("grand_total")},
        {QStringLiteral("Paid"), QStringLiteral("paid_amount")},
        {QStringLiteral("Balance"), QStringLiteral("balance_amount")}};
    for (const auto &[caption, key] : parts) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(1);
        cell->addWidget(module_kit::label(caption, 11, 400, module_kit::muted, card));
        cell->addWidget(module_kit::label(
            money.moneyFromBase(supplier_statement::amount(row, key), true), 13, 600, {}, card));
        figures->addLayout(cell, 1);
    }
    column->addLayout(figures);
    return card;
}

} // namespace mirvanto
