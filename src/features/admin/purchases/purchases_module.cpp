/*
 * Runs the purchases area as one widget: a sidebar, a header and a stack with a dashboard, an
 * invoice list, an order list and, when a document is open, an editor. The module holds the state
 * (section, filters, one list state for invoices and one for orders) and the pages are handed it
 * by refreshPages(), so a change is made in the members first and shown afterwards. List loads
 * draw a ticket, and a reply overtaken by a newer load is dropped. Code that touches the module
 * after a wait first checks a QPointer, because the module can be destroyed meanwhile. Creating a
 * draft is the delicate path: when the answer is lost, the server's list is searched before the
 * same draft is sent again.
 */
#include "features/admin/purchases/purchases_module.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/limited_wait.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/purchases/purchase_dashboard_screen.h"
#include "features/admin/purchases/purchase_documents_model.h"
#include "features/admin/purchases/purchase_filters_sheet.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/purchase_new_dialog.h"
#include "features/admin/purchases/supplier_payment_screen.h"
#include "features/admin/suppliers/supplier_form_hooks.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

// Given to the frame as its wide breakpoint. It is separate from the 780 in pageSizeFor(), so a
// window 850 px wide is compact but still loads 50 rows a page.
constexpr int kCompact = 900;

// Reads the base-currency figure and turns to the USD one only when the first is missing or null.
// A base figure of 0 is a real value and is kept: {"total_base": 0, "total_usd": 5} gives 0. An
// empty summary ends at the Decimal() fallback, so callers need not check for one.
Decimal summaryFigure(const QJsonObject &summary, const char *base, const char *usd)
{
    QJsonValue v = summary.value(QLatin1String(base));
    if (v.isUndefined() || v.isNull()) v = summary.value(QLatin1String(usd));
    return lenient::toDecimalStrippingCommas(v, Decimal());
}

// The supplier payment screen in a dialog of its own, closed by its close button or a tap
// outside: as large as the window allows, up to 980 by 720, 22 px from the sides and 28 from
// the top and bottom.
class SupplierPaymentDialog : public TilloraDialogShell
{
public:
    // A 1000 by 700 window gives 956 by 644, and a 1440 by 900 window reaches the limit of 980 by
    // 720. The outer max keeps a window narrower than 44 px or lower than 56 px from producing a
    // negative size.
    static QSize capFor(const QSize &window)
    {
        return QSize(std::max(0, std::min(980, window.width() - 44)),
                     std::max(0, std::min(720, window.height() - 56)));
    }

    SupplierPaymentDialog(QWidget *context, SupplierPaymentScreen::OnSaved onSaved)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("purchaseSupplierPaymentDialog"));
        setDismissible(true);
        setCardRadius(10);
        setFillWidth(true);
        setMaximumCardSize(&SupplierPaymentDialog::capFor);
        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *top = new QHBoxLayout;
        top->setContentsMargins(8, 6, 8, 0);
        top->addStretch(1);
        auto *close = new TilloraIconButton(
            QStringLiteral("close"), QStringLiteral("Close"), [this] { reject(); }, card());
        close->setObjectName(QStringLiteral("supplierPaymentClose"));
        top->addWidget(close);
        column->addLayout(top);
        // onSaved is moved into the panel here, so the constructor must not use it after this
        // line.
        m_panel = createSupplierPaymentPanel(std::move(onSaved), std::nullopt, card());
        column->addWidget(m_panel, 1);
        // Sets the height for the window as it is now; the connection below only covers later size
        // changes.
        fitToCap(hostSize());
        connect(this, &TilloraDialogShell::hostResized, this,
                [this](const QSize &size) { fitToCap(size); });
    }

private:
    // The card asks for its whole cap, so the payables table gets the room there is.
    void fitToCap(const QSize &window) { card()->setMinimumHeight(capFor(window).height()); }

    QWidget *m_panel = nullptr;
};

// A function-local static handed out by reference, so there is one wait, in milliseconds, for the
// whole process. A value set through setCreateWaitForTests() holds for every module until it is
// set again.
int &createWait()
{
    static int ms = 25000;
    return ms;
}

// Compares one field of a listed row with what was sent, as trimmed text, so a number and the same
// number sent as a string can match. A field that was not sent, or that the row lacks or holds as
// null, counts as equal: only a stated difference rules a row out.
bool sameText(const QJsonObject &row, const QJsonObject &body, const char *key)
{
    const QJsonValue wanted = body.value(QLatin1String(key));
    if (wanted.isUndefined()) return true;
    const QJsonValue have = row.value(QLatin1String(key));
    if (have.isUndefined() || have.isNull()) return true; // the row does not say
    return lenient::toTrimmedString(have) == lenient::toTrimmedString(wanted);
}

} // namespace

// The draft a create of `body` made after `since`, when the server holds one: the newest
// documents of its supplier and type with the same number and note. Throws when they cannot
// be read.
QCoro::Task<std::optional<QJsonObject>> findCreatedPurchase(QJsonObject body, QDateTime since)
{
    const QString type = lenient::toTrimmedString(body.value(QStringLiteral("document_type")));
    const auto supplier = lenient::serverIdOf(body.value(QStringLiteral("supplier")));
    const QDate today = QDate::currentDate();
    // Starts with a day on each side of today, in case the server's date is not the local one, and
    // is then widened to take in the invoice date. With today 10 May and an invoice dated 2 May
    // the range is 2 May to 11 May.
    QDate from = today.addDays(-1);
    QDate to = today.addDays(1);
    const QDate invoiceDate = QDate::fromString(
        lenient::toTrimmedString(body.value(QStringLiteral("invoice_date"))), Qt::ISODate);
    if (invoiceDate.isValid()) {
        from = std::min(from, invoiceDate);
        to = std::max(to, invoiceDate);
    }
    // One page of 50 rows is read, already narrowed by supplier and type, so the lookup costs a
    // single request. A failure here is left to reach the caller, which must not mistake it for
    // "not found".
    QCoro::Task<PurchasePage> reading = PurchasesApi::listPage(from, to, 1, 50, supplier, type);
    const PurchasePage page = co_await std::move(reading);
    // False only for an order sent without a po_number. Such a row may carry a number that the
    // body never had: comparing "PO-17" with an empty text would reject the very draft being
    // looked for, so the numbers are then left out of the match.
    const bool ownNumber =
        !lenient::toTrimmedString(body.value(QStringLiteral("po_number"))).isEmpty() ||
        type != QStringLiteral("ORDER");
    for (const QJsonObject &row : page.results) {
        // The caller opens the draft by its id, so a row without a usable one is no match.
        if (!lenient::serverIdOf(row.value(QStringLiteral("id")))) continue;
        // A row whose time cannot be read is not excluded by it; the other fields decide. With
        // since at 10:00:00, a row made at 09:58:59 is skipped and one made at 09:59:00 is kept.
        // Qt reads an ISO text without an offset as local time.
        const QDateTime at = QDateTime::fromString(
            lenient::toTrimmedString(row.value(QStringLiteral("created_at"))), Qt::ISODate);
        // A minute of slack for the server's clock.
        if (at.isValid() && at < since.addSecs(-60)) continue;
        if (!sameText(row, body, "warehouse") || !sameText(row, body, "note")) continue;
        if (ownNumber &&
            (!sameText(row, body, "supplier_invoice_no") || !sameText(row, body, "po_number")))
            continue;
        // The first row that passes every test wins, so among several equal drafts the order of
        // the reply decides.
        co_return row;
    }
    co_return std::nullopt;
}

namespace {

// findCreatedPurchase() that tells a list it cannot read (none) from a draft not found.
QCoro::Task<std::optional<std::optional<QJsonObject>>> lookForCreatedPurchase(QJsonObject body,
                                                                              QDateTime since)
{
    try {
        QCoro::Task<std::optional<QJsonObject>> finding = findCreatedPurchase(body, since);
        const std::optional<QJsonObject> found = co_await std::move(finding);
        // The outer optional is set even when found is empty. That is the "list was read, draft is
        // not in it" case, the only one in which the caller may send the create again; an empty
        // outer optional means nothing is known.
        co_return std::optional<std::optional<QJsonObject>>(found);
    } catch (...) {
    }
    co_return std::nullopt;
}

// A dropped connection or a time-out: the server may have made what was sent.
bool answerLost(const std::exception_ptr &error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr, which must therefore hold
    // an exception. Other HttpFailure kinds and other exception types give false: they are treated
    // as a definite failure, so the create is not looked up.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return failure.kind() == HttpFailure::Kind::Connection ||
               failure.kind() == HttpFailure::Kind::Timeout;
    } catch (...) {
    }
    return false;
}

} // namespace

void PurchasesModule::setCreateWaitForTests(int ms)
{
    createWait() = ms;
}

int PurchasesModule::createWaitMs()
{
    return createWait();
}

// Builds the frame and the three lasting pages, draws them empty and leaves the first loads to the
// event loop. m_access has to be set before the body runs, since the start section and the offered
// actions depend on it.
PurchasesModule::PurchasesModule(PurchasesAccess access, bool openNewInvoice, QWidget *parent)
    : QWidget(parent)
    , m_access(std::move(access))
{
    setObjectName(QStringLiteral("purchasesModule"));
    const QDate today = QDate::currentDate();
    // The range starts as the current month so far: on 17 March it is 1 to 17 March.
    m_filters.from = QDate(today.year(), today.month(), 1);
    m_filters.to = today;
    m_section = startSection();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scope = new TilloraCurrencyDisplayScope(nullptr, this);
    column->addWidget(scope);
    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("purchases");
    options.sidebarTitle = QStringLiteral("Purchases");
    options.wideBreakpoint = kCompact;
    options.sidebarWidth = 250;
    options.background = OperationsThemeColors::operationsBackground();
    m_frame = new TilloraModuleFrame(options);
    scope->setChild(m_frame);
    applyOperationsModuleTheme(m_frame);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("purchasesPages"));
    // The callbacks below hold this guarded pointer instead of a bare this, so one that fires
    // after the module is gone does nothing.
    QPointer self(this);
    PurchaseDashboardScreen::Actions da;
    da.reload = [self] {
        if (self) self->loadInvoices();
    };
    // Without the right to create, the action stays unset. openNewPurchaseDialog() checks the
    // right again, so it does not depend on this.
    if (m_access.canCreate)
        da.create = [self] {
            if (self) self->openNewPurchaseDialog(false);
        };
    da.openFilters = [self] {
        if (self) self->openFilters();
    };
    m_dashboard = new PurchaseDashboardScreen(da);
    m_pages->addWidget(m_dashboard);
    // Builds the actions of either list, with the flag deciding which list is loaded, paged or
    // opened. The bare this is only used while the constructor runs; the stored callbacks keep
    // self. Removing needs no flag because deleteDocument() reads the type from the row.
    auto listActions = [self, this](bool orders) {
        PurchaseInvoiceListScreen::Actions a;
        a.reload = [self, orders] {
            if (self) orders ? self->loadOrders() : self->loadInvoices();
        };
        if (m_access.canCreate)
            a.create = [self, orders] {
                if (self) self->openNewPurchaseDialog(orders);
            };
        a.openFilters = [self] {
            if (self) self->openFilters();
        };
        a.nextPage = [self, orders] {
            if (self) self->nextPage(orders);
        };
        a.previousPage = [self, orders] {
            if (self) self->previousPage(orders);
        };
        a.open = [self, orders](const QJsonObject &row) {
            if (self) self->openDocument(row, orders);
        };
        a.remove = [self](const QJsonObject &row) {
            if (self) self->deleteDocument(row);
        };
        return a;
    };
    m_invoiceList =
        new PurchaseInvoiceListScreen(true, m_access.canViewReports, listActions(false));
    m_orderList = new PurchaseInvoiceListScreen(false, m_access.canViewReports, listActions(true));
    m_pages->addWidget(m_invoiceList);
    m_pages->addWidget(m_orderList);
    m_frame->setContent(m_pages);
    // Both the header's menu button and its desktop look depend on the width, so crossing the
    // breakpoint rebuilds them.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    new TilloraBranchChangeListener(this, [this] { handleBranchChanged(); });

    rebuildChrome();
    refreshPages();
    // The first loads wait for the module to be in its window, whose width sets the page size.
    QTimer::singleShot(0, this, [self, openNewInvoice] {
        if (!self) return;
        self->loadSuppliers();
        // Invoices are loaded even when the dashboard comes first, because the dashboard is drawn
        // from the same m_invoices and m_summary.
        self->loadInvoices();
        if (openNewInvoice && self->m_access.canCreate) self->openNewPurchaseDialog(false);
    });
}

PurchasesModule::~PurchasesModule() = default;

// Used at construction and after a branch change. The dashboard needs the reports right, and
// openSection() applies the same rule by redirecting to the invoices.
PurchasesModule::Section PurchasesModule::startSection() const
{
    return m_access.canViewReports ? Section::dashboard : Section::invoices;
}

QString PurchasesModule::titleFor(Section section)
{
    switch (section) {
    case Section::dashboard:
        return QStringLiteral("Purchases Dashboard");
    case Section::invoices:
        return QStringLiteral("Purchase Invoices");
    case Section::orders:
        return QStringLiteral("Purchase Order");
    case Section::invoiceEditor:
        return QStringLiteral("Purchase Invoice");
    case Section::orderEditor:
        return QStringLiteral("Purchase Order");
    }
    return QString();
}

// Until the module sits in a visible window, the first visible top-level window that is not a
// dialog stands in for it. With none there the result is 0, which pageSizeFor() takes as "not
// known".
int PurchasesModule::windowWidth() const
{
    const QWidget *w = window();
    if (w && w->isVisible()) return w->width();
    for (const QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->inherits("QDialog")) return top->width();
    return 0;
}

// 779 gives 500 rows, 780 gives 50, and an unknown width of 0 also gives 50.
int PurchasesModule::pageSizeFor(int windowWidth)
{
    return windowWidth > 0 && windowWidth < 780 ? 500 : 50;
}

QWidget *PurchasesModule::currentPage() const
{
    return m_pages->currentWidget();
}

// Makes the sidebar entries and the header anew from m_section, the access rights and the frame's
// width. Call it after changing m_section, otherwise the highlight and the title stay those of the
// previous section.
void PurchasesModule::rebuildChrome()
{
    QList<TilloraSidebarItem> entries;
    QPointer self(this);
    const auto is = [this](Section s) { return m_section == s; };
    if (m_access.canViewReports)
        entries << sidebarItem(
            QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
            [self] {
                if (self) self->openSection(Section::dashboard);
            },
            is(Section::dashboard));
    if (m_access.canCreate) {
        entries << sidebarItem(QStringLiteral("add_shopping_cart"), QStringLiteral("New Invoice"),
                               [self] {
                                   if (self) self->openNewPurchaseDialog(false);
                               });
        entries << sidebarItem(QStringLiteral("note_add"), QStringLiteral("New Order"), [self] {
            if (self) self->openNewPurchaseDialog(true);
        });
    }
    entries << sidebarItem(
        QStringLiteral("receipt_long"), QStringLiteral("Purchase Invoices"),
        [self] {
            // While an editor is open, the entry of its list stays highlighted, and choosing it
            // leaves the editor through openSection().
            if (self) self->openSection(Section::invoices);
        },
        is(Section::invoices) || is(Section::invoiceEditor));
    entries << sidebarItem(
        QStringLiteral("assignment"), QStringLiteral("Purchase Order"),
        [self] {
            if (self) self->openSection(Section::orders);
        },
        is(Section::orders) || is(Section::orderEditor));
    if (m_access.canPay)
        entries << sidebarItem(QStringLiteral("payments"), QStringLiteral("Supplier Payment"),
                               [self] {
                                   if (self) self->openSupplierPaymentDialog();
                               });
    const QString home = m_access.homeRoute;
    entries << sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [self, home] {
        if (!self) return;
        if (Navigator *root = Navigator::rootOf(self)) root->replaceAll(home);
    });
    m_frame->setEntries(entries);

    // An editor takes the whole width: its sidebar is the drawer, on wide windows too.
    const bool editing = m_section == Section::invoiceEditor || m_section == Section::orderEditor;
    m_frame->setSidebarHidden(editing);
    TilloraModuleHeader::Fields fields;
    fields.title = titleFor(m_section);
    // On a 1200 px window a list gets the desktop header, but an editor does not: its sidebar is
    // hidden, so the header must offer the menu button that opens the drawer.
    fields.desktop = m_frame->isWide() && !editing;
    if (!fields.desktop) fields.onMenu = [this] { m_frame->openDrawer(); };
    fields.onRefresh = [self] {
        if (self) self->reloadCurrentList();
    };
    auto *header = new TilloraModuleHeader(fields);
    header->setObjectName(QStringLiteral("purchasesHeader"));
    m_frame->setHeader(header);
}

// Hands the current state to all three lasting pages, hidden ones too, then brings up the page of
// m_section. It loads nothing, so it can be called at any point of a load. If an editor section
// has no editor, the page already showing stays.
void PurchasesModule::refreshPages()
{
    const int pageSize = pageSizeFor(windowWidth());
    m_invoices.pageSize = pageSize;
    m_orders.pageSize = pageSize;
    m_dashboard->setState(m_invoices, m_filters, m_summary, m_baseCurrency);
    m_invoiceList->setState(m_invoices, m_filters);
    m_orderList->setState(m_orders, m_filters);
    switch (m_section) {
    case Section::dashboard:
        m_pages->setCurrentWidget(m_dashboard);
        break;
    case Section::invoices:
        m_pages->setCurrentWidget(m_invoiceList);
        break;
    case Section::orders:
        m_pages->setCurrentWidget(m_orderList);
        break;
    case Section::invoiceEditor:
    case Section::orderEditor:
        if (m_editor) m_pages->setCurrentWidget(m_editor);
        break;
    }
}

// The section is set and drawn before the load starts, so the page appears at once in its loading
// state. Opening the dashboard starts no load; it shows the invoice state already held.
void PurchasesModule::openSection(Section section)
{
    if (section == Section::dashboard && !m_access.canViewReports) section = Section::invoices;
    if (section != Section::invoiceEditor && section != Section::orderEditor && m_editor) {
        // deleteLater, because this can run inside the editor's own onBack callback, and deleting
        // it on the spot would destroy the object whose code is still running.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_section = section;
    rebuildChrome();
    refreshPages();
    if (section == Section::invoices) loadInvoices();
    if (section == Section::orders) loadOrders();
}

// QCoro tasks start when called and go on when the returned task is dropped, so callbacks may call
// this without awaiting it.
QCoro::Task<> PurchasesModule::loadInvoices()
{
    return loadList(false);
}

QCoro::Task<> PurchasesModule::loadOrders()
{
    return loadList(true);
}

// An editor counts as its list, and the dashboard falls under invoices.
QCoro::Task<> PurchasesModule::reloadCurrentList()
{
    const bool orders = m_section == Section::orders || m_section == Section::orderEditor;
    return loadList(orders);
}

// Loads the current page of one list with the current filters. Its failures end up in the list's
// error text and are not thrown, so a caller can await it without a handler of its own.
QCoro::Task<> PurchasesModule::loadList(bool orders)
{
    QPointer self(this);
    LoadSerial &serial = orders ? m_orderLoads : m_invoiceLoads;
    // Each list has its own counter, so loading orders does not discard a running invoice load. If
    // loads 1 and 2 of the same list overlap, only the reply to 2 is applied, even when 1 arrives
    // last.
    const int ticket = serial.next();
    PurchaseListState &state = orders ? m_orders : m_invoices;
    state.loading = true;
    state.error.clear();
    refreshPages();
    const int pageSize = pageSizeFor(windowWidth());
    try {
        QCoro::Task<PurchasePage> call = PurchasesApi::listPage(
            m_filters.from, m_filters.to, state.page, pageSize, m_filters.supplierId,
            orders ? QStringLiteral("ORDER") : QStringLiteral("INVOICE"));
        const PurchasePage page = co_await std::move(call);
        // The order of the two tests matters: serial refers to a member of the module and may only
        // be read once self is known to be alive. A superseded load leaves "loading" alone, as it
        // now belongs to the newer one.
        if (!self || !serial.isCurrent(ticket)) co_return;
        PurchaseListState &s = orders ? m_orders : m_invoices;
        s.rows = page.results;
        s.count = page.count;
        s.hasNext = page.hasNext();
        s.hasPrevious = page.hasPrevious();
        const QJsonObject summary = page.summary.value_or(QJsonObject());
        if (page.summary) {
            const QString base =
                lenient::toTrimmedString(summary.value(QStringLiteral("base_currency"))).toUpper();
            // A reply without a summary or with an empty currency keeps the base currency known so
            // far.
            if (!base.isEmpty()) m_baseCurrency = base;
        }
        s.total = summaryFigure(summary, "total_base", "total_usd");
        s.paid = summaryFigure(summary, "paid_base", "paid_usd");
        s.balance = summaryFigure(summary, "balance_base", "balance_usd");
        // Only the invoice summary is kept for the dashboard; an orders load must not replace it.
        if (!orders) m_summary = summary;
        s.loading = false;
        refreshPages();
    } catch (...) {
        if (!self || !serial.isCurrent(ticket)) co_return;
        PurchaseListState &s = orders ? m_orders : m_invoices;
        // The rows and figures of the last good load stay in place; only the error and the loading
        // flag change.
        s.error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to load purchases."));
        s.loading = false;
        refreshPages();
    }
}

// A failure is not reported but leaves the list empty, which makes openNewPurchaseDialog() try
// again before it shows its dialog.
QCoro::Task<> PurchasesModule::loadSuppliers()
{
    QPointer self(this);
    try {
        QCoro::Task<QList<PurchaseIdLabel>> call = PurchasesApi::suppliers();
        const QList<PurchaseIdLabel> rows = co_await std::move(call);
        if (!self) co_return;
        m_filters.suppliers = rows;
    } catch (...) {
        if (!self) co_return;
        m_filters.suppliers.clear();
    }
    refreshPages();
}

QCoro::Task<> PurchasesModule::setFilters(QDate from, QDate to, std::optional<qint64> supplierId)
{
    m_filters.from = from;
    m_filters.to = to;
    m_filters.supplierId = supplierId;
    // Both lists go back to page 1, since page 4 of the old range may not exist in the new one.
    // Only the list in view is reloaded here; the other is loaded when its section is opened.
    m_invoices.page = 1;
    m_orders.page = 1;
    co_await reloadCurrentList();
}

void PurchasesModule::nextPage(bool orders)
{
    PurchaseListState &s = orders ? m_orders : m_invoices;
    // The loading test keeps quick repeated clicks from moving on several pages before the first
    // reply says whether there is a next one.
    if (!s.hasNext || s.loading) return;
    ++s.page;
    loadList(orders);
}

void PurchasesModule::previousPage(bool orders)
{
    PurchaseListState &s = orders ? m_orders : m_invoices;
    // The page test holds even if a reply claims a previous page, so page 0 is not requested.
    if (!s.hasPrevious || s.loading || s.page <= 1) return;
    --s.page;
    loadList(orders);
}

// Replaces whatever editor is open; without an id the new one starts an empty document. The old
// editor goes through deleteLater because the call may come from its own conversion callback.
void PurchasesModule::openEditor(bool order, std::optional<qint64> id, bool readOnly)
{
    if (m_editor) m_editor->deleteLater();
    m_editingId = id;
    m_editorReadOnly = readOnly;
    QPointer self(this);
    PurchaseInvoiceCreateScreen::Args args;
    args.purchaseId = id;
    args.readOnly = readOnly;
    args.canReceive = m_access.canReceive;
    args.canPay = m_access.canPay;
    args.canEditApproved = m_access.canEditApproved;
    args.documentType = order ? QStringLiteral("ORDER") : QStringLiteral("INVOICE");
    // The captures live in the closure, not in the coroutine, and the closure may be gone once the
    // wait ends. Nothing is read from them after the co_await.
    args.onChanged = [self, order]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await self->loadList(order);
    };
    if (order)
        args.onOrderConverted = [self](qint64 invoiceId) {
            if (self) self->handleOrderConverted(invoiceId);
        };
    args.onBack = [self, order] {
        if (self) self->openSection(order ? Section::orders : Section::invoices);
    };
    auto *editor = new PurchaseInvoiceCreateScreen(args);
    // For example "purchase-order-42-false" for an editable order 42 and "purchase-new-false" for
    // a new invoice.
    editor->setObjectName(
        (order ? QStringLiteral("purchase-order-") : QStringLiteral("purchase-")) +
        (id ? QString::number(*id) : QStringLiteral("new")) + QLatin1Char('-') +
        (readOnly ? QStringLiteral("true") : QStringLiteral("false")));
    m_editor = editor;
    m_pages->addWidget(editor);
    // m_editor and the section must both be set before refreshPages(), which looks up the page to
    // show from them.
    m_section = order ? Section::orderEditor : Section::invoiceEditor;
    rebuildChrome();
    refreshPages();
}

void PurchasesModule::openDocument(const QJsonObject &row, bool order)
{
    const auto id = lenient::toIntFromDecimalOrNull(row.value(QStringLiteral("id")));
    if (!id) return;
    const bool approved = purchase_rows::isApproved(row);
    if (approved && !m_access.canViewApproved) {
        showTilloraWarning(this, QStringLiteral("You do not have access to approved purchases."));
        return;
    }
    // An approved document is editable only with the right to edit approved ones, a draft only
    // with the right to create. Someone who may edit approved purchases but not create them
    // therefore sees drafts read-only.
    const bool readOnly = approved ? !m_access.canEditApproved : !m_access.canCreate;
    openEditor(order, qint64(*id), readOnly);
}

// The row is taken by value because it is still needed after the confirmation, when the list that
// supplied it may have been reloaded.
QCoro::Task<> PurchasesModule::deleteDocument(QJsonObject row)
{
    const auto id = lenient::toIntFromDecimalOrNull(row.value(QStringLiteral("id")));
    if (!id) co_return;
    // Deleting a draft is part of creating purchases.
    if (!m_access.canCreate || !purchase_rows::canDelete(row)) co_return;
    // A row that does not state its type is treated as an invoice, which decides both the wording
    // and the list reloaded afterwards.
    const QString type =
        lenient::toString(row.value(QStringLiteral("document_type")), QStringLiteral("INVOICE"))
            .toUpper();
    const bool order = type == QStringLiteral("ORDER");
    const QString kind = order ? QStringLiteral("order") : QStringLiteral("invoice");
    // Names the document by its supplier invoice number, else its PO number, else by kind and id,
    // such as "Purchase invoice #42".
    QString label = lenient::toTrimmedString(row.value(QStringLiteral("supplier_invoice_no")));
    if (label.isEmpty()) label = lenient::toTrimmedString(row.value(QStringLiteral("po_number")));
    if (label.isEmpty())
        label = QStringLiteral("Purchase ") + kind + QStringLiteral(" #") + QString::number(*id);
    QPointer self(this);
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Delete draft ") + kind + QStringLiteral("?"),
        QStringLiteral("Delete ") + label + QStringLiteral("? This is only allowed for draft ") +
            kind + QStringLiteral("s with no items."),
        QStringLiteral("Delete"), true);
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return;
    try {
        QCoro::Task<> call = PurchasesApi::deletePurchase(*id);
        co_await std::move(call);
        if (!self) co_return;
        showTilloraSuccess(this, QStringLiteral("Draft ") + kind + QStringLiteral(" deleted."));
        // loadList() keeps its own failures, so a reload that fails is not reported as a failed
        // delete.
        co_await loadList(order);
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Delete failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Network error")));
    }
}

// Gathers what the dialog needs, shows it, and opens the editor on the created draft. Warehouses
// are required and a failure to load them ends the attempt; suppliers and currency settings are
// not.
QCoro::Task<> PurchasesModule::openNewPurchaseDialog(bool order)
{
    if (!m_access.canCreate) co_return;
    QPointer self(this);
    if (m_filters.suppliers.isEmpty()) {
        co_await loadSuppliers();
        if (!self) co_return;
    }
    QList<PurchaseIdLabel> warehouses;
    try {
        QCoro::Task<QList<PurchaseIdLabel>> call = PurchasesApi::warehouses();
        warehouses = co_await std::move(call);
    } catch (...) {
        if (self)
            showTilloraError(this, QStringLiteral("Warehouses could not be loaded: ") +
                                       tilloraErrorMessage(std::current_exception(),
                                                           QStringLiteral("Network error")));
        co_return;
    }
    if (!self) co_return;
    // If the settings cannot be read, the dialog offers just the base currency known so far. The
    // same happens with the newly read one when no currency is enabled.
    QStringList currencies{m_baseCurrency};
    try {
        QCoro::Task<TilloraBusinessCurrencySettings> call = TilloraCurrencies::businessSettings();
        const TilloraBusinessCurrencySettings settings = co_await std::move(call);
        if (!self) co_return;
        m_baseCurrency = settings.baseCurrency.trimmed().toUpper();
        currencies = settings.enabledCurrencies.isEmpty() ? QStringList{m_baseCurrency}
                                                          : settings.enabledCurrencies;
    } catch (...) {
    }
    // Needed after the catch as well: the settings call may have failed after the module was
    // destroyed.
    if (!self) co_return;
    auto addSupplier = [self]() -> QCoro::Task<std::optional<PurchaseIdLabel>> {
        if (!self) co_return std::nullopt;
        QCoro::Task<std::optional<SavedSupplier>> sheet = SupplierFormHooks::addSupplier(self);
        const std::optional<SavedSupplier> saved = co_await std::move(sheet);
        if (!self || !saved) co_return std::nullopt;
        co_await self->loadSuppliers();
        if (!self) co_return std::nullopt;
        const PurchaseIdLabel row{saved->id, saved->companyName};
        const bool listed =
            std::any_of(self->m_filters.suppliers.begin(), self->m_filters.suppliers.end(),
                        [&row](const PurchaseIdLabel &r) { return r.id == row.id; });
        // The reload may have failed and left the list empty, or may not contain the new supplier;
        // adding it here keeps it available either way.
        if (!listed) self->m_filters.suppliers.prepend(row);
        co_return row;
    };
    auto *dialog = new PurchaseNewDialog(this, order, m_filters.suppliers, warehouses, currencies,
                                         m_baseCurrency, addSupplier);
    const QString kind = order ? QStringLiteral("order") : QStringLiteral("invoice");
    // The dialog stays open while the draft is created; it closes once the server has it.
    auto created = std::make_shared<std::optional<qint64>>();
    // Kept apart from the id because a reply may arrive without a readable one. Then answered is
    // true and created is empty, which leads to the warning and the list instead of the editor.
    auto answered = std::make_shared<bool>(false);
    // A create whose answer was lost may still have been made: before it is sent again the
    // list is read for it.
    auto unknown = std::make_shared<bool>(false);
    // Taken once, before the dialog is shown, so it lies before every attempt made from it. It is
    // the lower time limit of each lookup.
    const QDateTime openedAt = QDateTime::currentDateTimeUtc();
    dialog->setSubmit([self, kind, created, answered, unknown,
                       openedAt](QJsonObject body) -> QCoro::Task<bool> {
        if (!self) co_return false;
        const auto take = [&](const QJsonObject &record) {
            *created = lenient::serverIdOf(record.value(QStringLiteral("id")));
            *answered = true;
        };
        // An earlier attempt is unresolved. If the list cannot be read, nothing is sent and the
        // state stays unknown; if the draft is found it is adopted as the result; only when it is
        // certainly not listed does the code go on to send.
        if (*unknown) {
            QCoro::Task<std::optional<std::optional<QJsonObject>>> finding =
                lookForCreatedPurchase(body, openedAt);
            const std::optional<std::optional<QJsonObject>> found = co_await std::move(finding);
            if (!self) co_return false;
            if (!found) {
                showTilloraError(self,
                                 QStringLiteral("It is not known whether the ") + kind +
                                     QStringLiteral(" was created: the list cannot be read."));
                co_return false;
            }
            if (*found) {
                take(**found);
                co_return true;
            }
            *unknown = false;
        }
        // Shared because the request can finish after the wait has given up. The coroutine then
        // still writes to an object that exists, not to a local of a finished submit.
        auto reply = std::make_shared<QJsonObject>();
        // It captures nothing and takes its data as parameters, which are copied into the
        // coroutine and so outlive this lambda.
        auto request = [](QJsonObject b, std::shared_ptr<QJsonObject> out) -> QCoro::Task<> {
            QCoro::Task<QJsonObject> call = PurchasesApi::saveHeader(std::move(b), std::nullopt);
            *out = co_await std::move(call);
        };
        QCoro::Task<> sending = request(body, reply);
        QCoro::Task<LimitedWait> waiting =
            LimitedWait::within(std::move(sending), PurchasesModule::createWaitMs());
        const LimitedWait outcome = co_await std::move(waiting);
        if (!self) co_return false;
        if (outcome.outcome == LimitedWait::Outcome::Done) {
            take(*reply);
            co_return true;
        }
        // A failure that is not a lost connection or time-out settles the attempt. The unknown
        // flag stays false, so the next try is sent straight away without a lookup.
        if (outcome.outcome == LimitedWait::Outcome::Failed && !answerLost(outcome.error)) {
            showTilloraError(
                self, QStringLiteral("Create ") + kind + QStringLiteral(" failed: ") +
                          tilloraErrorMessage(outcome.error, QStringLiteral("Network error")));
            co_return false;
        }
        // No answer: find out whether the server made it.
        *unknown = true;
        // The flag is raised before this wait, so if the lookup fails too, it stays raised and the
        // next submit begins by searching the list.
        QCoro::Task<std::optional<std::optional<QJsonObject>>> finding =
            lookForCreatedPurchase(body, openedAt);
        const std::optional<std::optional<QJsonObject>> found = co_await std::move(finding);
        if (!self) co_return false;
        if (!found) {
            showTilloraError(self, QStringLiteral("The server did not answer and the ") + kind +
                                       QStringLiteral(" could not be looked up. Create again "
                                                      "checks the list first."));
            co_return false;
        }
        if (*found) {
            take(**found);
            co_return true;
        }
        *unknown = false;
        // The list was read and does not hold the draft, so the flag is lowered and a new try
        // sends at once.
        showTilloraError(self, QStringLiteral("The server did not answer; the ") + kind +
                                   QStringLiteral(" was not created. Try again."));
        co_return false;
    });
    // The dialog's result code is not used: answered tells whether a draft exists, and closing
    // without one leaves it false.
    QCoro::Task<int> asking = awaitDialog(dialog);
    co_await std::move(asking);
    if (!self || !*answered) co_return;
    if (!*created) {
        // The server made something without telling which: the list shows it.
        showTilloraWarning(this, QStringLiteral("The ") + kind +
                                     QStringLiteral(" was created; find it in the list."));
        openSection(order ? Section::orders : Section::invoices);
        co_return;
    }
    // Editable without a further test, since the right to create was checked at the start.
    openEditor(order, **created, false);
    co_await loadList(order);
}

QCoro::Task<> PurchasesModule::openSupplierPaymentDialog()
{
    if (!m_access.canPay) co_return;
    QPointer self(this);
    // The callback handed to the panel reloads the invoices, whose paid and balance figures depend
    // on supplier payments.
    auto *dialog = new SupplierPaymentDialog(this, [self]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await self->loadInvoices();
    });
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
}

QCoro::Task<> PurchasesModule::openFilters()
{
    QPointer self(this);
    auto *sheet = new PurchaseFiltersSheet(
        this, m_filters.from, m_filters.to, m_filters.supplierId, m_filters.suppliers,
        m_section == Section::dashboard ? PurchaseFiltersSheet::Calendar::dashboard
                                        : PurchaseFiltersSheet::Calendar::lists);
    struct Picked
    {
        QDate from;
        QDate to;
        std::optional<qint64> supplier;
    };
    // Copies the choices out of the sheet, so nothing refers to the widget once it has closed.
    auto reading = [](PurchaseFiltersSheet *s) {
        return Picked{s->from(), s->to(), s->supplierId()};
    };
    QCoro::Task<std::optional<Picked>> asking = awaitDialogResult(sheet, reading);
    const std::optional<Picked> picked = co_await std::move(asking);
    // Without a result the filters and the list stay as they were.
    if (!self || !picked) co_return;
    co_await setFilters(picked->from, picked->to, picked->supplier);
}

// Swaps the order's editor for one on the new invoice, then reloads both lists, because a
// conversion concerns both. Whether the invoice can be edited follows the right to create, as for
// any draft.
void PurchasesModule::handleOrderConverted(qint64 invoiceId)
{
    openEditor(false, invoiceId, !m_access.canCreate);
    loadOrders();
    loadInvoices();
}

// Drops what belonged to the previous branch: the open editor, the chosen supplier, the supplier
// list, rows, page numbers and figures. The date range is kept. The new invoice load takes a fresh
// ticket, so an invoice reply still under way for the old branch is ignored; orders are loaded
// when their section is opened.
void PurchasesModule::handleBranchChanged()
{
    if (m_editor) {
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_section = startSection();
    m_editingId.reset();
    m_editorReadOnly = false;
    m_filters.supplierId.reset();
    m_filters.suppliers.clear();
    m_invoices = PurchaseListState();
    m_orders = PurchaseListState();
    m_summary = QJsonObject();
    rebuildChrome();
    refreshPages();
    loadSuppliers();
    loadInvoices();
}

QWidget *createPurchasesModule(bool openNewInvoice, QWidget *parent)
{
    return new PurchasesModule(PurchasesAccess::admin(), openNewInvoice, parent);
}

// Differs from createPurchasesModule() only in the access it passes, worked out here from the
// employee's codes; every difference in what is offered follows from that.
QWidget *createEmployeePurchasesModule(const QSet<QString> &codes, bool fullAccess,
                                       bool openNewInvoice, QWidget *parent)
{
    return new PurchasesModule(PurchasesAccess::employee(codes, fullAccess), openNewInvoice,
                               parent);
}

} // namespace mirvanto
