/*
 * Runs the editor screen of a purchase order or invoice: it loads the look-ups and the document,
 * holds the header, lines and exchange rates, and saves the header. A deferred loadLookups()
 * starts after construction; with a purchase id it goes on to loadPurchase(), applyRecord() and
 * reloadItems(), without one it offers the header dialog. That dialog writes into the screen with
 * applyHeaderForm() and then calls saveHeader(), whose reply gives a new document its id. Requests
 * run in coroutines, which have to check after a wait that the screen still exists.
 */
#include "features/admin/purchases/purchase_invoice_create_screen.h"

#include "core/network/error_message.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_api.h"
#include "features/admin/purchases/purchase_header_dialog.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

using namespace purchase_amounts;

namespace {

// Text other than "ORDER" counts as an invoice, empty text included: " order " gives ORDER, "PO"
// gives INVOICE. m_documentType thus holds one of two values.
QString documentTypeOf(const QString &text)
{
    return text.trimmed().toUpper() == QStringLiteral("ORDER") ? QStringLiteral("ORDER")
                                                               : QStringLiteral("INVOICE");
}

} // namespace

// The document type is settled before the pages are built, since documentSingular() puts it into
// their captions. m_note also has to exist early: note() and headerForm() read it without a null
// check.
PurchaseInvoiceCreateScreen::PurchaseInvoiceCreateScreen(Args args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("purchaseInvoiceCreateScreen"));
    m_documentType = documentTypeOf(m_args.documentType);
    m_note = new QTextDocument(this);
    applyOperationsModuleTheme(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_loadingPage = new TilloraLoadingPanel(
        QStringLiteral("Loading ") + documentSingular().toLower() + QStringLiteral("..."), 160,
        m_stack);
    m_loadingPage->setObjectName(QStringLiteral("purchaseEditorLoading"));
    m_stack->addWidget(m_loadingPage);

    m_failurePanel = new TilloraLoadFailurePanel(
        QStringLiteral("Could not load the ") + documentSingular().toLower(), 160, m_stack);
    m_failurePanel->setObjectName(QStringLiteral("purchaseEditorError"));
    m_failurePanel->setOnRetry([this] { loadLookups(); });
    m_stack->addWidget(m_failurePanel);

    m_newPage = buildNewDocumentPage();
    m_stack->addWidget(m_newPage);

    m_editor = new TilloraDocumentEditor(m_stack);
    m_editor->setObjectName(QStringLiteral("purchaseDocumentEditor"));
    m_stack->addWidget(m_editor);

    m_wedge = new TilloraKeyboardWedge(this, barcodeWedgeSettings(), this);
    QPointer<PurchaseInvoiceCreateScreen> self(this);
    m_wedge->setActiveCondition([self] { return self && self->barcodeCaptureAllowed(); });
    connect(m_wedge, &TilloraKeyboardWedge::scanned, this, [self](const QString &code) {
        if (self) self->handleBarcodeScan(code);
    });
    refresh();
    // Runs from the event loop, after the constructor has returned. As `this` is the context, a
    // screen destroyed before then never starts the load.
    QTimer::singleShot(0, this, [this] { loadLookups(); });
}

PurchaseInvoiceCreateScreen::~PurchaseInvoiceCreateScreen() = default;

QWidget *PurchaseInvoiceCreateScreen::buildNewDocumentPage()
{
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("purchaseEditorNewPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(new TilloraLabel(
                           QStringLiteral("New ") + documentSingular(),
                           AppTextStyles::title().withWeight(700),
                           [] { return module_kit::text(); }, page),
                       1);
    auto *create = new TilloraButton(
        QStringLiteral("Create"), [this] { openCreateDialog(); }, TilloraButtonVariant::primary,
        QStringLiteral("add"), page);
    create->setObjectName(QStringLiteral("purchaseEditorToolbarCreate"));
    toolbar->addWidget(create);
    m_toolbarCreate = create;
    column->addLayout(toolbar);

    // Drawn on the page's own background.
    QFrame *prompt =
        module_kit::box(QStringLiteral("purchaseEditorCreatePrompt"), 8, Qt::transparent, {}, page);
    auto *promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(24, 24, 24, 24);
    promptColumn->setSpacing(12);
    promptColumn->addWidget(new TilloraIcon(QStringLiteral("receipt_long"), 34, false, prompt), 0,
                            Qt::AlignHCenter);
    auto *text = new TilloraLabel(
        QStringLiteral("Create ") + documentSingular().toLower() + QStringLiteral(" header first."),
        AppTextStyles::body().withWeight(600), [] { return module_kit::text(); }, prompt);
    text->setAlignment(Qt::AlignHCenter);
    promptColumn->addWidget(text);
    auto *promptButton = new TilloraButton(
        QStringLiteral("Create ") + documentSingular(), [this] { openCreateDialog(); },
        TilloraButtonVariant::primary, QStringLiteral("add"), prompt);
    promptButton->setObjectName(QStringLiteral("purchaseEditorPromptCreate"));
    promptColumn->addWidget(promptButton, 0, Qt::AlignHCenter);
    column->addWidget(prompt);
    column->addStretch();
    return page;
}

// ---- State -----------------------------------------------------------------------------------

QString PurchaseInvoiceCreateScreen::note() const
{
    return m_note->toPlainText();
}

// Saved lines come first, then pending ones. The pointers are borrowed from the shared pointers in
// the two lists, and reloadItems() or a change of warehouse drops such lines, so the result must
// not be kept across an await.
QList<const PurchaseDraftLine *> PurchaseInvoiceCreateScreen::allLines() const
{
    QList<const PurchaseDraftLine *> out;
    for (const auto &l : m_savedLines)
        out << l.get();
    for (const auto &l : m_pendingLines)
        out << l.get();
    return out;
}

// True while one of these actions runs. Loading (m_loading) and saving the header (m_savingHeader)
// have flags of their own and do not count here.
bool PurchaseInvoiceCreateScreen::isBusy() const
{
    return m_posting || m_addingItems || m_removingLine || m_exporting || m_returningToDraft ||
           m_converting;
}

TilloraDocumentStatus PurchaseInvoiceCreateScreen::documentStatus() const
{
    return purchase_editor::documentStatus(m_status);
}

// Despite the name this also covers orders: there is no check of the document type. saveHeader()
// and openCreateDialog() ask it for a document that already has an id.
bool PurchaseInvoiceCreateScreen::canEditDraftInvoice() const
{
    const TilloraDocumentStatus s = documentStatus();
    return !m_args.readOnly &&
           (s == TilloraDocumentStatus::draft || s == TilloraDocumentStatus::pending);
}

bool PurchaseInvoiceCreateScreen::hasInventoryLines() const
{
    for (const PurchaseDraftLine *l : allLines())
        if (!l->isFixedAsset()) return true;
    return false;
}

// Needs a saved invoice with at least one line, in status APPROVED or PARTIAL. Pending lines count
// too, as allLines() includes them.
bool PurchaseInvoiceCreateScreen::canReceiveItemsOnly() const
{
    return !isOrder() && m_args.canReceive && m_purchaseId &&
           m_status != QStringLiteral("RECEIVED") && !allLines().isEmpty() &&
           (m_status == QStringLiteral("APPROVED") || m_status == QStringLiteral("PARTIAL"));
}

bool PurchaseInvoiceCreateScreen::canReturnToDraft() const
{
    return !isOrder() && m_args.canEditApproved && m_purchaseId &&
           (m_status == QStringLiteral("APPROVED") || m_status == QStringLiteral("PARTIAL") ||
            m_status == QStringLiteral("RECEIVED"));
}

QString PurchaseInvoiceCreateScreen::documentNumber() const
{
    return purchase_editor::documentNumber(isOrder(), m_poNumber, m_supplierInvoiceNo,
                                           m_purchaseId);
}

QString PurchaseInvoiceCreateScreen::documentSingular() const
{
    return isOrder() ? QStringLiteral("Purchase Order") : QStringLiteral("Purchase Invoice");
}

// The result is in the base currency, whatever that is; the name fits only when the base is USD.
Decimal PurchaseInvoiceCreateScreen::invoiceTotalUsd() const
{
    return m_currencies.invoiceTotalForCurrency(allLines(), m_currencies.baseCurrency);
}

Decimal PurchaseInvoiceCreateScreen::paidBaseAmount() const
{
    return m_purchase ? purchase_editor::paidBaseAmount(*m_purchase, invoiceTotalUsd()) : Decimal();
}

Decimal PurchaseInvoiceCreateScreen::paymentBalanceBase() const
{
    return purchase_editor::clampPaymentBalance(invoiceTotalUsd() - paidBaseAmount());
}

// The balance must exceed 0.005, so a tiny remainder does not count as unpaid: 0.005 is refused,
// 0.006 is accepted. Payments are for saved invoices, not for orders.
bool PurchaseInvoiceCreateScreen::canAddPaymentFromFooter() const
{
    if (!m_args.canPay || isOrder() || !m_purchaseId) return false;
    if (!(paymentBalanceBase() > *Decimal::parse(u"0.005"))) return false;
    return !m_posting && !m_addingItems && !m_exporting && !m_returningToDraft && !m_converting;
}

// ---- Loading ---------------------------------------------------------------------------------

QCoro::Task<> PurchaseInvoiceCreateScreen::loadLookups()
{
    QPointer self(this);
    // Each run takes a new ticket, and a run whose ticket is no longer current stops at its next
    // check. When two loads overlap, the older one therefore does not write its look-ups over
    // those of the newer.
    const int ticket = m_loads.next();
    m_loading = true;
    m_loadError.clear();
    refresh();
    try {
        // The look-ups do not depend on one another: their requests go out together, and each
        // is awaited in turn.
        QCoro::Task<TilloraCurrencyBundle> bundleCall = TilloraCurrencies::businessBundle();
        QCoro::Task<QList<PurchaseIdLabel>> suppliersCall = PurchasesApi::suppliers();
        QCoro::Task<QList<PurchaseIdLabel>> warehousesCall = PurchasesApi::warehouses();
        QCoro::Task<QList<PurchaseMoneyAccount>> accountsCall = PurchasesApi::moneyAccounts();
        const FixedAssetsApi assetsApi;
        QCoro::Task<QList<QJsonObject>> categoriesCall = assetsApi.categories(true);
        // A QCoro task starts when it is called, so the other requests are already under way
        // during this wait. A failure of the bundle, suppliers, warehouses or accounts goes to the
        // outer catch and fails the whole load.
        const TilloraCurrencyBundle bundle = co_await std::move(bundleCall);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const QList<PurchaseIdLabel> suppliers = co_await std::move(suppliersCall);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const QList<PurchaseIdLabel> warehouses = co_await std::move(warehousesCall);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const QList<PurchaseMoneyAccount> accounts = co_await std::move(accountsCall);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // The categories only serve fixed-asset lines: without them the editor still opens.
        QList<QJsonObject> categories;
        QString categoriesFailure;
        try {
            categories = co_await std::move(categoriesCall);
        } catch (...) {
            categoriesFailure =
                QStringLiteral("Asset categories could not be loaded: ") +
                tilloraErrorMessage(std::current_exception(), QStringLiteral("Network error"));
        }
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // The look-up members are written from here on, after the last reply: a request that fails
        // earlier leaves the previous lists and currencies as they were.
        const TilloraBusinessCurrencySettings &settings = bundle.settings;
        m_currencies.baseCurrency = settings.baseCurrency.trimmed().toUpper();
        if (m_currencies.baseCurrency.isEmpty())
            m_currencies.baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
        m_currencies.enabledCurrencies.clear();
        // Codes are trimmed, upper-cased and listed once, and the base currency is put in front
        // when missing. With base EUR the settings "usd", " USD " and "" give EUR, USD.
        for (const QString &c : settings.enabledCurrencies) {
            const QString code = c.trimmed().toUpper();
            if (!code.isEmpty() && !m_currencies.enabledCurrencies.contains(code))
                m_currencies.enabledCurrencies << code;
        }
        if (!m_currencies.enabledCurrencies.contains(m_currencies.baseCurrency))
            m_currencies.enabledCurrencies.prepend(m_currencies.baseCurrency);
        m_currencyField = m_currencies.baseCurrency;
        m_invoiceCurrency = m_currencies.baseCurrency;
        m_suppliers = suppliers;
        m_warehouses = warehouses;
        m_accounts = accounts;
        m_assetCategories = categories;
        m_assetCategoriesFailure = categoriesFailure;
        if (m_args.purchaseId) {
            // m_loading stays set through this second stage; loadPurchase() clears it and reports
            // its own errors. Returning afterwards also keeps an existing document from reaching
            // the create prompt.
            co_await loadPurchase(*m_args.purchaseId, true);
            co_return;
        }
        m_loading = false;
        refresh();
        maybeOpenCreatePrompt();
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_loadError =
            tilloraErrorMessage(std::current_exception(), QStringLiteral("Unable to load."));
        m_loading = false;
        refresh();
    }
}

// Copies the server's record into the screen's fields and sends no request. The look-ups must have
// been applied first, because the base currency in m_currencies is the last fallback for the
// document's currency.
void PurchaseInvoiceCreateScreen::applyRecord(const QJsonObject &record)
{
    m_purchase = record;
    m_supplierId = lenient::idOf(record.value(QStringLiteral("supplier")));
    m_warehouseId = lenient::idOf(record.value(QStringLiteral("warehouse")));
    const QJsonValue type = record.value(QStringLiteral("document_type"));
    m_documentType = documentTypeOf(type.isUndefined() || type.isNull() ? m_args.documentType
                                                                        : lenient::toString(type));
    m_status = lenient::toString(record.value(QStringLiteral("status")), QStringLiteral("DRAFT"))
                   .toUpper();
    if (m_status.isEmpty()) m_status = QStringLiteral("DRAFT");
    m_poNumber = lenient::toString(record.value(QStringLiteral("po_number")));
    m_supplierInvoiceNo = lenient::toString(record.value(QStringLiteral("supplier_invoice_no")));
    // invoice_date, then created_at, then today: m_invoiceDate is a plain QDate and has to hold a
    // valid day. The due date has no fallback and stays unset.
    QDate invoiceDate = purchase_editor::parseApiDate(record.value(QStringLiteral("invoice_date")));
    if (!invoiceDate.isValid())
        invoiceDate = purchase_editor::parseApiDate(record.value(QStringLiteral("created_at")));
    m_invoiceDate = invoiceDate.isValid() ? invoiceDate : QDate::currentDate();
    const QDate due = purchase_editor::parseApiDate(record.value(QStringLiteral("due_date")));
    m_dueDate = due.isValid() ? std::optional<QDate>(due) : std::nullopt;
    // The document's own currency first: a foreign invoice reopens in its currency.
    QString currency = lenient::toTrimmedString(record.value(QStringLiteral("currency")));
    if (currency.isEmpty())
        currency = lenient::toTrimmedString(record.value(QStringLiteral("base_currency")));
    if (currency.isEmpty()) currency = m_currencies.baseCurrency;
    m_currencyField = currency.toUpper();
    const QJsonArray enabled = record.value(QStringLiteral("enabled_currencies")).toArray();
    if (!enabled.isEmpty()) {
        QStringList codes;
        for (const QJsonValue &v : enabled) {
            const QString c = lenient::toString(v).trimmed().toUpper();
            if (!c.isEmpty() && !codes.contains(c)) codes << c;
        }
        if (!codes.isEmpty()) m_currencies.enabledCurrencies = codes;
    }
    // Comes after the enabled list may have been replaced, so the code is normalized with the
    // document's own currencies in place.
    m_invoiceCurrency = m_currencies.normalize(m_currencyField);
    m_note->setPlainText(lenient::toString(record.value(QStringLiteral("note"))));
}

// Loads one document in order: the record, the rate of its currency, then its lines. The id is
// stored before the lines are asked for, because reloadItems() returns at once without it. With
// showLoader false m_loading is not raised, but a failure still sets m_loadError.
QCoro::Task<> PurchaseInvoiceCreateScreen::loadPurchase(qint64 id, bool showLoader)
{
    QPointer self(this);
    if (showLoader) m_loading = true;
    m_loadError.clear();
    refresh();
    try {
        QCoro::Task<QJsonObject> call = PurchasesApi::getPurchase(id);
        const QJsonObject record = co_await std::move(call);
        if (!self) co_return;
        m_purchaseId = id;
        applyRecord(record);
        co_await ensureFxRateForCurrency(m_invoiceCurrency);
        if (!self) co_return;
        co_await reloadItems();
        if (!self) co_return;
        m_loading = false;
        refresh();
    } catch (...) {
        if (!self) co_return;
        m_loadError =
            tilloraErrorMessage(std::current_exception(), QStringLiteral("Unable to load."));
        m_loading = false;
        refresh();
    }
}

QCoro::Task<> PurchaseInvoiceCreateScreen::reloadItems()
{
    if (!m_purchaseId) co_return;
    QPointer self(this);
    QCoro::Task<QList<QJsonObject>> call = PurchasesApi::items(*m_purchaseId);
    QList<QJsonObject> items = co_await std::move(call);
    if (!self) co_return;
    std::stable_sort(items.begin(), items.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return asInt(a.value(QStringLiteral("id"))) < asInt(b.value(QStringLiteral("id")));
    });
    QList<std::shared_ptr<PurchaseDraftLine>> lines;
    const QString fallback = m_currencyField.trimmed().isEmpty()
                                 ? m_currencies.baseCurrency
                                 : m_currencies.normalize(m_currencyField);
    for (const QJsonObject &item : items) {
        auto line = std::make_shared<PurchaseDraftLine>(
            PurchaseDraftLine::fromItem(item, purchase_editor::lineItemName(item), fallback));
        // Taken before the rate step below can fill in fxRateText, so it describes the line as it
        // was read from the server.
        line->savedBody = lineBodyJson(*line);
        lines << line;
    }
    // The saved lines are replaced as a whole and not before the reply is in, so a failed request
    // keeps the old ones. Pending lines are untouched.
    m_savedLines = lines;
    refresh();
    // A line in another currency saved without its rate takes the known one, so the totals
    // count it before the document is approved.
    QStringList unrated;
    // A currency is collected once: unrated lines in EUR, GBP and EUR lead to two look-ups, EUR
    // and GBP.
    for (const auto &line : std::as_const(lines)) {
        const QString c = m_currencies.normalize(line->currency);
        if (!m_currencies.lineFxRate(*line) && !unrated.contains(c)) unrated << c;
    }
    for (const QString &c : std::as_const(unrated)) {
        QCoro::Task<> rating = ensureFxRateForCurrency(c);
        co_await std::move(rating);
        if (!self) co_return;
    }
}

// Asks for the pair directly and, when that gives no positive rate, for the reverse pair, whose
// rate is inverted: a reverse rate of 4 gives 1 / 4 = 0.25. The result is empty when neither gives
// a positive number. The codes are taken by value because a reference parameter could dangle once
// the coroutine is suspended.
QCoro::Task<std::optional<Decimal>> PurchaseInvoiceCreateScreen::lookupFxRate(QString base,
                                                                              QString quote)
{
    // A missing reply becomes a default Decimal, which the isPositive() tests below turn away.
    // "fx_rate" is read when "rate" is absent or null, not when it is zero.
    auto read = [](const std::optional<QJsonObject> &reply) {
        if (!reply) return Decimal();
        QJsonValue v = reply->value(QStringLiteral("rate"));
        if (v.isUndefined() || v.isNull()) v = reply->value(QStringLiteral("fx_rate"));
        return asDecimal(v);
    };
    QCoro::Task<std::optional<QJsonObject>> direct = PurchasesApi::latestFxRate(base, quote);
    const Decimal rate = read(co_await std::move(direct));
    if (rate.isPositive()) co_return rate;
    QCoro::Task<std::optional<QJsonObject>> inverse = PurchasesApi::latestFxRate(quote, base);
    const Decimal back = read(co_await std::move(inverse));
    if (back.isPositive()) {
        const Decimal r = Decimal::fromInt(1) / back;
        if (r.isValid() && r.isPositive()) co_return r;
    }
    co_return std::nullopt;
}

// Makes the rate of one currency known and passes it on to the invoice and its lines. The base
// currency and a currency that already has a rate return without a request, so callers need not
// check first. When no rate is found nothing changes and no message is shown.
QCoro::Task<> PurchaseInvoiceCreateScreen::ensureFxRateForCurrency(QString code)
{
    const QString c = m_currencies.normalize(code);
    if (m_currencies.isBase(c)) co_return;
    if (m_currencies.fxRateForCurrency(c)) co_return;
    QPointer self(this);
    QCoro::Task<std::optional<Decimal>> lookup = lookupFxRate(m_currencies.baseCurrency, c);
    const std::optional<Decimal> rate = co_await std::move(lookup);
    if (!self || !rate) co_return;
    m_currencies.rates.insert(c, *rate);
    // Compared after the wait, since the user may have chosen another currency while the request
    // was out; the rate must then not become the invoice's.
    if (m_currencies.normalize(m_invoiceCurrency) == c) m_invoiceFxRateText = rate->fixed(6);
    for (const auto &line : m_savedLines + m_pendingLines) {
        if (m_currencies.normalize(line->currency) != c) continue;
        // A positive rate already on the line is kept; the looked-up one fills in where there is
        // none.
        if (!moneyValue(line->fxRateText).isPositive()) line->fxRateText = rate->fixed(6);
    }
    refresh();
}

// ---- The header --------------------------------------------------------------------------------

PurchaseInvoiceCreateScreen::HeaderForm PurchaseInvoiceCreateScreen::headerForm() const
{
    HeaderForm f;
    f.supplierId = m_supplierId;
    f.warehouseId = m_warehouseId;
    f.supplierInvoiceNo = m_supplierInvoiceNo;
    f.invoiceDate = m_invoiceDate;
    f.dueDate = m_dueDate;
    f.poNumber = m_poNumber;
    f.currency = m_currencyField.trimmed().isEmpty() ? m_currencies.baseCurrency
                                                     : m_currencies.normalize(m_currencyField);
    f.note = note();
    return f;
}

void PurchaseInvoiceCreateScreen::applyHeaderForm(const HeaderForm &form)
{
    // Compared before m_warehouseId is overwritten, or the change would go unseen. Another
    // warehouse drops the pending lines; saved lines stay.
    if (form.warehouseId != m_warehouseId) m_pendingLines.clear();
    m_supplierId = form.supplierId;
    m_warehouseId = form.warehouseId;
    m_supplierInvoiceNo = form.supplierInvoiceNo;
    m_invoiceDate = form.invoiceDate;
    m_dueDate = form.dueDate;
    // The rule the dialog's date fields keep, applied again so that it holds for whatever form is
    // handed in.
    if (m_dueDate && *m_dueDate < m_invoiceDate) m_dueDate = m_invoiceDate;
    m_poNumber = form.poNumber;
    // setPlainText() resets the document's undo history, so an unchanged note is left alone.
    if (m_note->toPlainText() != form.note) m_note->setPlainText(form.note);
    const QString currency = m_currencies.normalize(form.currency);
    if (currency != m_currencyField) {
        m_currencyField = currency;
        m_invoiceCurrency = currency;
        // Not awaited: the coroutine runs on by itself and refreshes again when a rate arrives.
        // The currency members are set before it, as it compares against m_invoiceCurrency on its
        // return.
        ensureFxRateForCurrency(currency);
    }
    refresh();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::adoptNewSupplier(qint64 id, QString name)
{
    QPointer self(this);
    QList<PurchaseIdLabel> rows;
    try {
        QCoro::Task<QList<PurchaseIdLabel>> call = PurchasesApi::suppliers();
        rows = co_await std::move(call);
    } catch (...) {
        rows = m_suppliers;
    }
    if (!self) co_return;
    // The list may lack the new supplier. It is then put on top with the given name, so the
    // dialog's drop-down can find the id it has to select.
    const bool listed = std::any_of(rows.begin(), rows.end(),
                                    [id](const PurchaseIdLabel &r) { return r.id == id; });
    if (!listed) rows.prepend(PurchaseIdLabel{id, name});
    m_suppliers = rows;
    m_supplierId = id;
    refresh();
}

// Checks and sends the header, takes over the server's reply and reloads the lines. True tells the
// dialog it may close, false leaves it open. The values come from the members, so the dialog's
// form has to be applied before the call.
QCoro::Task<bool> PurchaseInvoiceCreateScreen::saveHeader()
{
    // A document without an id passes: nothing is saved yet whose status could forbid the change.
    if (!canEditDraftInvoice() && m_purchaseId) co_return false;
    if (m_savingHeader) co_return false;
    if (!m_supplierId || !m_warehouseId) {
        showTilloraWarning(this, QStringLiteral("Select supplier and warehouse."));
        co_return false;
    }
    QPointer self(this);
    m_savingHeader = true;
    refresh();
    QJsonObject body;
    body.insert(QStringLiteral("supplier"), *m_supplierId);
    body.insert(QStringLiteral("warehouse"), *m_warehouseId);
    body.insert(QStringLiteral("document_type"), m_documentType);
    body.insert(QStringLiteral("po_number"), m_poNumber.trimmed());
    body.insert(QStringLiteral("supplier_invoice_no"), m_supplierInvoiceNo.trimmed());
    // An order sends neither date. For an invoice without a due date the key still goes out, as an
    // explicit null.
    if (!isOrder()) {
        body.insert(QStringLiteral("invoice_date"),
                    m_invoiceDate.toString(QStringLiteral("yyyy-MM-dd")));
        body.insert(QStringLiteral("due_date"),
                    m_dueDate ? QJsonValue(m_dueDate->toString(QStringLiteral("yyyy-MM-dd")))
                              : QJsonValue());
    }
    const QString currency = m_currencyField.trimmed().toUpper();
    body.insert(QStringLiteral("currency"),
                currency.isEmpty() ? m_currencies.baseCurrency : currency);
    body.insert(QStringLiteral("note"), note().trimmed());
    try {
        QCoro::Task<QJsonObject> call = PurchasesApi::saveHeader(body, m_purchaseId);
        const QJsonObject reply = co_await std::move(call);
        if (!self) co_return false;
        // A created document is the one being edited from now on, whatever comes after, so a
        // retry never creates a second one.
        const auto id = lenient::serverIdOf(reply.value(QStringLiteral("id")));
        if (id) m_purchaseId = id;
        m_purchase = reply;
        // For the type, the status and the two numbers, a key missing from the reply keeps the
        // local value. An invoice date that cannot be read does the same.
        if (reply.contains(QStringLiteral("document_type")))
            m_documentType = documentTypeOf(lenient::toString(reply.value("document_type")));
        if (reply.contains(QStringLiteral("status")))
            m_status = lenient::toString(reply.value(QStringLiteral("status"))).toUpper();
        if (reply.contains(QStringLiteral("po_number")))
            m_poNumber = lenient::toString(reply.value(QStringLiteral("po_number")));
        if (reply.contains(QStringLiteral("supplier_invoice_no")))
            m_supplierInvoiceNo = lenient::toString(reply.value("supplier_invoice_no"));
        const QDate invoiceDate = purchase_editor::parseApiDate(reply.value("invoice_date"));
        if (invoiceDate.isValid()) m_invoiceDate = invoiceDate;
        const QDate due = purchase_editor::parseApiDate(reply.value(QStringLiteral("due_date")));
        m_dueDate = due.isValid() ? std::optional<QDate>(due) : std::nullopt;
        m_invoiceCurrency = m_currencies.normalize(m_currencyField);
        m_savingHeader = false;
        refresh();
        // Thrown inside the try so that the catch below reports it and returns false. Without an
        // id reloadItems() would return quietly and the save would look complete.
        if (!m_purchaseId)
            throw UserFacingError(
                QStringLiteral("The server did not say which document it saved."));
        co_await reloadItems();
        if (!self) co_return false;
        // The callback is awaited, so the header dialog stays open until it has finished.
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return false;
        // After the header dialog has closed: a toast shown over it would go with it.
        QTimer::singleShot(0, this, [this, text = documentSingular() + QStringLiteral(" saved.")] {
            showTilloraSuccess(this, text);
        });
        co_return true;
    } catch (...) {
        if (!self) co_return false;
        m_savingHeader = false;
        refresh();
        showTilloraError(this, QStringLiteral("Save failed: ") +
                                   tilloraErrorMessage(std::current_exception(),
                                                       QStringLiteral("Network error")));
        co_return false;
    }
}

// Opens the header dialog for a new document or for a saved one that is still editable. The
// dialog's result is not used, since saveHeader() has by then put the saved values into the
// screen.
QCoro::Task<> PurchaseInvoiceCreateScreen::openCreateDialog()
{
    if (m_args.readOnly) co_return;
    if (m_purchaseId && !canEditDraftInvoice()) co_return;
    QPointer self(this);
    auto *dialog = new PurchaseHeaderDialog(this);
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    if (!self) co_return;
    refresh();
}

// m_createPromptOpened lets the dialog open by itself once in the screen's life, so a later
// loadLookups() does not bring it back after the user cancelled.
void PurchaseInvoiceCreateScreen::maybeOpenCreatePrompt()
{
    if (m_purchaseId || m_args.readOnly || m_createPromptOpened) return;
    m_createPromptOpened = true;
    QTimer::singleShot(0, this, [this] {
        // Checked again because the document may have gained its id between the scheduling and
        // this call.
        if (!m_purchaseId) openCreateDialog();
    });
}
} // namespace mirvanto
